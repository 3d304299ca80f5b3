"""Seeds for fuzz_configchain: config.ini files written by configwriter."""
import os
import struct
import subprocess
import sys


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    tool = os.path.join(os.environ.get("CORVANEL_BIN", ""), "configwriter")
    made = False
    if os.path.exists(tool):
        subprocess.run([tool, "--defaults", os.path.join(out, "defaults.ini")], check=True, timeout=60)
        subprocess.run([tool, "--file", "C:\\m\\a.mp3", "--dir", "C:\\m", "--select", "0", "--aircraft", "hawk",
                        "--map", "alps.tem", os.path.join(out, "lists.ini")], check=True, timeout=60)
        made = True
    if not made:
        # The fuzz tree builds no tools: frame the four records by hand.
        def record(tag, payload):
            t = tag.encode() + b"\0"
            return struct.pack("<i", 4 + len(t) + len(payload)) + t + payload

        def block(entries):
            body = b"".join(e.encode() + b"\0" for e in entries) + (b"\0" if entries else b"")
            head = struct.pack("<14i", 56 + len(body), 0, len(entries), 0, 260, 10, 0, 650, 0, 0, 0, 0, 0, 0)
            return head + body

        def image(size, words):
            return struct.pack("<3i", 0, size, 0) + words + b"\0" * (size - 12 - len(words))

        data = record("$saveconfig$", image(28, b""))
        mp3 = struct.pack("<6i", 0, 1, 1, 99, 8, 1) + struct.pack("<256i", *([0] + [-1] * 255))
        data += record("$saveconfigfilelist$", image(1068, mp3) + block(["C:\\m\\a.mp3"]) + block(["C:\\m"]))
        data += record("$saveconfigaircraft$", image(24, struct.pack("<2i", 1, 50)) + block(["hawk", "kite"]))
        general = struct.pack("<7i", 1, 90, 200, 70, 50, 1, 0)
        data += record("$saveconfiggeneral$", image(292, general) + block([]))
        with open(os.path.join(out, "handmade.ini"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
