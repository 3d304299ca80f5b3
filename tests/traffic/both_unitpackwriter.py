"""The unit-pack writer as a user runs it (through the Wine runner in the
cross tree): the pack format of "texpk.dat", alone and after another file, a
description's types and parts, and descriptions it must refuse."""
import os
import struct
import subprocess
import sys
import tempfile

BIN = os.environ["CORVANEL_BIN"]
SUFFIX = os.environ.get("CORVANEL_EXE_SUFFIX", "")
RUNNER = [os.environ["CORVANEL_RUNNER"]] if os.environ.get("CORVANEL_RUNNER") else []
PACK_MAGIC, RECORD_MAGIC = 123456789, 7341156
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def tool(*args, cwd):
    cmd = RUNNER + [os.path.join(BIN, "unitpackwriter" + SUFFIX)] + list(args)
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)


def read_pack(data, at=0):
    magic, total, count = struct.unpack_from("<III", data, at)
    items = []
    for i in range(count):
        e = at + 12 + 24 * i
        name = data[e:e + 16].split(b"\0", 1)[0].decode()
        offset, size = struct.unpack_from("<II", data, e + 16)
        items.append((name, data[at + offset:at + offset + size]))
    return magic, total, items


def main():
    with tempfile.TemporaryDirectory() as d:
        def put(name, data):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())

        put("a.bin", b"alpha")
        put("skin.bmp", b"BM" + bytes(60))
        put("host.exe", b"MZ" + bytes(500))
        r = tool("--pack", "-o", "texpk.dat", "a.bin", "OTHER.CU=skin.bmp", cwd=d)
        check(r.returncode == 0, "--pack runs: " + r.stderr)
        data = open(os.path.join(d, "texpk.dat"), "rb").read()
        magic, total, items = read_pack(data)
        check(magic == PACK_MAGIC and total == len(data), f"pack header {magic} {total} of {len(data)}")
        check(items == [("a.bin", b"alpha"), ("OTHER.CU", b"BM" + bytes(60))], f"pack items {items}")
        r = tool("--pack", "--append-to", "host.exe", "-o", "big.exe", "a.bin", cwd=d)
        data = open(os.path.join(d, "big.exe"), "rb").read()
        check(r.returncode == 0 and data[:502] == b"MZ" + bytes(500), "--append-to keeps the host's bytes first")
        check(read_pack(data, 502)[2] == [("a.bin", b"alpha")], "the pack follows the host")
        check(tool("--pack", "-o", "x.dat", "sixteen-letters!=a.bin", cwd=d).returncode != 0,
              "a name of 16 characters is refused")

        put("two.txt", """# two types
type first.cu
kind 1
lods 2
speed 50
shape jet 10 skin.bmp j0.x j1.x
part smoke+fire -5 0 0 scale 2 2 2
type second.cu
model j0.x
part mainrotor 1 2 0 angle -1.5 scale 4 4 4
file skin.bmp skin.bmp
""")
        r = tool("-o", "two.cu", "two.txt", cwd=d)
        check(r.returncode == 0, "description runs: " + r.stderr)
        data = open(os.path.join(d, "two.cu"), "rb").read()
        check(struct.unpack_from("<I", data, 44)[0] == 2, "two records")
        first = 136
        size = struct.unpack_from("<I", data, first + 4)[0]
        second = first + size
        for at, name, kind, models, parts in ((first, "first.cu", 1, 2, 1), (second, "second.cu", 2, 1, 1)):
            check(struct.unpack_from("<I", data, at)[0] == RECORD_MAGIC, f"{name} magic")
            check(data[at + 12:at + 44].split(b"\0", 1)[0] == name.encode(), f"{name} name")
            check(struct.unpack_from("<i", data, at + 52)[0] == kind, f"{name} kind")
            check(struct.unpack_from("<i", data, at + 56)[0] == models, f"{name} models")
            check(struct.unpack_from("<i", data, at + 76)[0] == parts, f"{name} parts")
        part = struct.unpack_from("<9fI", data, first + 1132 + 2 * (4 + 16 + 64))
        check(part == (-5, 0, 0, 0, 0, 0, 2, 2, 2, 3), f"first part {part}")
        part = struct.unpack_from("<9fI", data, second + 1132 + 4 + 16 + 64)
        check(part[5] == -1.5 and part[9] == 8, f"rotor part {part}")
        check(struct.unpack_from("<ii", data, first + 1112)[0] == 1, "first has a model block")
        check(struct.unpack_from("<i", data, second + 1120)[0] == 1, "second has a sub-pack")
        check(second + struct.unpack_from("<I", data, second + 4)[0] == len(data), "the records fill the pack")

        bad = {
            "unknown.txt": "type a.cu\nwings 2\n",
            "before.txt": "kind 2\ntype a.cu\n",
            "number.txt": "type a.cu\nspeed fast\n",
            "shape.txt": "type a.cu\nshape saucer 10 - s.x\n",
            "flags.txt": "type a.cu\npart smoke+sparks 0 0 0\n",
            "file.txt": "type a.cu\nfile x.bmp missing.bmp\n",
            "empty.txt": "# nothing\n",
            "long.txt": "type " + "n" * 32 + "\n",
        }
        for name, text in bad.items():
            put(name, text)
            r = tool("-o", name + ".cu", name, cwd=d)
            check(r.returncode == 1 and not os.path.exists(os.path.join(d, name + ".cu")),
                  f"{name} refused without output: {r.returncode} {r.stderr.strip()}")
        r = tool("-o", "x.cu", "unknown.txt", cwd=d)
        check("line 2" in r.stderr, f"the error names its line: {r.stderr.strip()}")
        check(tool("-o", "x.cu", cwd=d).returncode == 2, "usage")

    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
