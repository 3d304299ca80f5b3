"""configwriter writes the default "config.ini" and variants that read back."""
import os
import struct
import subprocess
import sys
import tempfile

BIN = os.environ["CORVANEL_BIN"]
RUNNER = os.environ.get("CORVANEL_RUNNER", "")
TOOL = os.path.join(BIN, "configwriter" + os.environ.get("CORVANEL_EXE_SUFFIX", ""))


def run(*args):
    cmd = ([RUNNER] if RUNNER else []) + [TOOL, *args]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as tmp:
        defaults = os.path.join(tmp, "config.ini")
        r = run("--defaults", defaults)
        assert r.returncode == 0, r.stderr
        data = open(defaults, "rb").read()
        at, records = 0, []
        while at < len(data):
            total = struct.unpack_from("<i", data, at)[0]
            tag = data[at + 4:data.index(b"\0", at + 4)].decode()
            records.append((tag, total))
            at += total
        assert records == [("$saveconfig$", 45), ("$saveconfigfilelist$", 1205),
                           ("$saveconfigaircraft$", 105), ("$saveconfiggeneral$", 372)], records

        variant = os.path.join(tmp, "variant.ini")
        r = run("--set", "general.seaLevel=321", "--set", "mp3.playMode=3", "--map", "alps.tem",
                "--dir", "C:\\music", "--select", "0", "--file", "C:\\a.mp3", "--aircraft", "hawk", variant)
        assert r.returncode == 0, r.stderr
        r = run("--dump", variant)
        assert r.returncode == 0, r.stderr
        lines = set(r.stdout.replace("\r", "").splitlines())
        for want in ["general.seaLevel=321", "mp3.playMode=3", "general.terrainMap=alps.tem", "mp3.dir=C:\\music",
                     "mp3.select=0", "mp3.file=C:\\a.mp3", "aircraft.name=hawk", "general.fieldOfView=90"]:
            assert want in lines, (want, r.stdout)

        r = run("--set", "general.nothing=1", variant)
        assert r.returncode == 2, r.returncode
        r = run("--dump", os.path.join(tmp, "absent.ini"))
        assert r.returncode == 1, r.returncode
    print("configwriter: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
