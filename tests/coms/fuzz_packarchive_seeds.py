"""Seeds for fuzz_packarchive: sound archives with and without a prefix.
fuzz_packarchive_seeds.py DIR"""
import os
import struct
import sys

SIGNATURE = bytes.fromhex("dc8a671555785622aa6d35f35934a2ee0c3b45411aa86c16")


def pack(files, prefix=b""):
    head = SIGNATURE + struct.pack("<iiiii", 0, 0, len(files), 0, 0)
    directory = b""
    data = b""
    for name, body in files:
        directory += name.encode().ljust(72, b"\0") + struct.pack("<ii", len(data), len(body)) + bytes(16)
        data += body
    return prefix + head + directory + data


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {
        "empty-archive": pack([]),
        "two-files": pack([("readme.txt", b"help text"), ("CLOUDS.BMP", b"BM" + bytes(40))]),
        "prefixed": pack([("a.jpg", b"\xff\xd8\xff\xd9")], prefix=b"MZ" + bytes(61)),
        "zero-size": pack([("empty.bin", b""), ("x", b"x")]),
        "signature-only": SIGNATURE,
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
