"""config.ini, Fennick.ini and pack.dat are the same bytes from the Windows
build as from the native one (so from the 32-bit and the 64-bit build alike):
each writer runs in both with the same arguments and the files are compared."""
import os
import subprocess
import sys
import tempfile

BIN = os.environ["CORVANEL_BIN"]
HOST_BIN = os.environ["CORVANEL_HOST_BIN"]
RUNNER = os.environ["CORVANEL_RUNNER"]

# (what, tool, arguments, file it writes)
CASES = [
    ("default settings", "configwriter", ["--defaults", "config.ini"], "config.ini"),
    ("settings with lists", "configwriter",
     ["--set", "general.seaLevel=-321", "--set", "general.skyColor=0x80ff4020", "--set", "mp3.maxFiles=77",
      "--map", "alps.tem", "--dir", "C:\\music", "--dir", "D:\\more music", "--select", "1", "--select", "0",
      "--file", "C:\\a b.mp3", "--aircraft", "hawk", "--aircraft", "heron", "config.ini"], "config.ini"),
    ("default view state", "viewstatewriter", ["Fennick.ini"], "Fennick.ini"),
    ("moved view state", "viewstatewriter", ["--eye", "1234.5,-20.25,98765", "--view", "3", "Fennick.ini"],
     "Fennick.ini"),
    ("view state with the demo layout", "viewstatewriter", ["--demo-layout", "Fennick.ini"], "Fennick.ini"),
    ("pack", "packwriter", ["--garbage", "13", "-o", "pack.dat", "readme.txt", "DATA.BIN=blob.bin", "empty.txt"],
     "pack.dat"),
]


def make_inputs(folder):
    with open(os.path.join(folder, "readme.txt"), "wb") as f:
        f.write(b"keys\r\nF1 help\r\n")
    with open(os.path.join(folder, "blob.bin"), "wb") as f:
        f.write(bytes(range(256)) * 9)
    open(os.path.join(folder, "empty.txt"), "wb").close()


def written(command, folder, name):
    make_inputs(folder)
    r = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, f"{command[:2]} exited {r.returncode}: {r.stderr}"
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def main():
    failures = []
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as tmp:
        for i, (what, tool, args, name) in enumerate(CASES):
            native_dir = os.path.join(tmp, f"{i}-native")
            windows_dir = os.path.join(tmp, f"{i}-windows")
            os.makedirs(native_dir)
            os.makedirs(windows_dir)
            native = written([os.path.join(HOST_BIN, tool)] + args, native_dir, name)
            windows = written([RUNNER, os.path.join(BIN, tool + ".exe")] + args, windows_dir, name)
            if not native:
                failures.append(f"{what}: the native {tool} wrote an empty {name}")
            elif native != windows:
                at = next((k for k, (a, b) in enumerate(zip(native, windows)) if a != b), min(len(native), len(windows)))
                failures.append(f"{what}: {name} differs from byte {at} (native {len(native)} bytes, "
                                f"Windows {len(windows)} bytes)")
            else:
                print(f"{what}: {name}, {len(native)} bytes, the same")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
