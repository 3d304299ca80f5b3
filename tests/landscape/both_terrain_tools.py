"""The map writer and the terrain probe: every map kind the writer makes loads
by its name as the saver loads it, and the probe answers the map's heights at
its samples (the sea level of "config.ini" over the water); the demo data
holds a tiled map with land around the start points.

Runs the tools as a user would (through the Wine runner in the cross tree)."""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

BIN = os.environ["CORVANEL_BIN"]
BUILD = os.environ["CORVANEL_BUILD"]
SUFFIX = os.environ.get("CORVANEL_EXE_SUFFIX", "")
RUNNER = [os.environ["CORVANEL_RUNNER"]] if os.environ.get("CORVANEL_RUNNER") else []
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


SCALE = f32(0.166666)


def tool(name, *args, cwd):
    cmd = RUNNER + [os.path.join(BIN, name + SUFFIX)] + [str(a) for a in args]
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)


def write_map(d, out, *args):
    os.makedirs(os.path.dirname(os.path.join(d, out)), exist_ok=True)
    r = tool("mapwriter", *args, "-o", out, cwd=d)
    check(r.returncode == 0, f"mapwriter {' '.join(map(str, args))}: {r.stderr}")


def probe(d, name, points):
    """{(x, z): height} from one probe run, None when it failed."""
    texts = [(f"{x:.9g}", f"{z:.9g}") for x, z in points]
    r = tool("terrainprobe", name, *[t for pair in texts for t in pair], cwd=d)
    check(r.returncode == 0, f"terrainprobe {name}: {r.stderr}")
    if r.returncode != 0:
        return None
    lines = r.stdout.strip().split("\n")
    heights = {}
    for p, (x, z), line in zip(points, texts, lines):
        fields = line.split()
        check(fields[:2] == [x, z] and len(fields) == 3, f"{name}: line {line!r} for {x} {z}")
        heights[p] = float(fields[2]) if len(fields) == 3 else math.nan
    check(len(heights) == len(points), f"{name}: {len(lines)} lines for {len(points)} points")
    return heights


def expect(d, name, spacing, units, points, tolerance=0.002):
    """Probes the points (in samples of the map) and compares with units(column, row)."""
    metres = [(c * spacing, r * spacing) for c, r in points]
    got = probe(d, name, metres)
    if got is None:
        return
    for (c, r), p in zip(points, metres):
        want = f32(units(c, r) * SCALE)
        check(abs(got[p] - want) <= tolerance, f"{name} at sample {c},{r}: {got[p]} m, want {want}")


def mirror(v, n):
    a = abs(v)
    return n - 1 - a % n if (a // n) % 2 else a % n


def main():
    with tempfile.TemporaryDirectory() as d:
        ramp = lambda x, z: min(max(40 + 3 * x + 2 * z, 0), 65535)
        inside = [(0, 0), (1, 0), (0, 1), (37, 5), (100, 100), (255, 300), (-2, 0), (400, -1)]

        # Tiled store, raw and run-length tiles, only where the region is.
        write_map(d, "tem/ramp.tem", "--kind", "tem", "--heights", "ramp", "--ramp", "40,3,2",
                  "--region", "0,0,384,384", "--tiles", "mixed", "--spacing", "100")
        expect(d, "ramp.tem", 100, lambda c, r: ramp(c, r) if 0 <= c <= 384 and 0 <= r <= 384 else 0, inside)

        # Whole grid after the directory, repeated mirrored.
        write_map(d, "tem/grid.tem", "--kind", "grid", "--heights", "ramp", "--ramp", "7,5,11", "--size", "50x40",
                  "--spacing", "30")
        grid = lambda c, r: 7 + 5 * mirror(c, 50) + 11 * mirror(r, 40)
        expect(d, "grid.tem", 30, grid, [(3, 4), (49, 39), (50, 40), (-1, -1), (120, 77), (-77, 130)])

        # Elevation files in metres; raw grids in units.
        hgt = lambda c, r: int(min(max(c + r, 0), 9000) * (1.0001 / SCALE))
        write_map(d, "tem/m.hgt", "--kind", "hgt", "--heights", "ramp", "--ramp", "0,1,1")
        expect(d, "m.hgt", f32(5.01), hgt, [(10, 10), (1000, 20), (3000, 3000)], tolerance=0.05)
        dem = lambda c, r: int(min(max(2 * c + r, 0), 9000) * (1.00001 / SCALE))
        write_map(d, "tem/m.dem", "--kind", "dem", "--heights", "ramp", "--ramp", "0,2,1")
        expect(d, "m.dem", 70, dem, [(3, 4), (600, 100), (1100, 1150)])
        write_map(d, "tem/terrain.raw", "--kind", "raw", "--heights", "ramp", "--ramp", "9,4,3")
        expect(d, "terrain.raw", 70, lambda c, r: 9 + 4 * c + 3 * r, [(2, 2), (5000, 10), (100, 2800)])

        # An image map from the data folder's "pack\", and the name "bmp".
        write_map(d, "pack/gray.jpg", "--kind", "jpg", "--heights", "constant", "--value", "128", "--size", "64x32")
        write_map(d, "pack/bmp.jpg", "--kind", "jpg", "--heights", "constant", "--value", "200", "--size", "8x8")

        def image(grey):
            def units(c, r):
                a = math.sin(r * 0.1 + c * 0.045) * 0.511 + 1.1
                b = grey / 255 + grey / 255 * 0.3 + grey / 255 * 0.1
                return int(min(a * b * 500 / SCALE + 1 / SCALE, 60000))
            return units
        expect(d, "gray.jpg", 100, image(128), [(3, 4), (20, 10), (63, 31)])
        expect(d, "bmp", 100, lambda c, r: image(200)(mirror(c, 8), mirror(r, 8)), [(1, 1), (7, 0), (9, 3)])

        # Without a usable map the ground is flat at 0.
        expect(d, "nothing.tem", 100, lambda c, r: 0, [(5, 5)])

        # The sea level of config.ini covers what lies below it.
        r = tool("configwriter", "--set", "general.seaLevel=50", "config.ini", cwd=d)
        check(r.returncode == 0, "configwriter: " + r.stderr)
        sea = int(50 / SCALE)
        expect(d, "ramp.tem", 100, lambda c, r: max(ramp(c, r), sea), [(0, 0), (37, 5), (300, 10)])
        os.remove(os.path.join(d, "config.ini"))

        # Errors are one line and a failure code.
        for args in (["ramp.tem", "1"], ["ramp.tem", "1", "x"], ["--data", os.path.join(d, "none"), "ramp.tem", "1", "2"]):
            r = tool("terrainprobe", *args, cwd=d)
            check(r.returncode != 0 and len(r.stderr.strip().split("\n")) == 1 and not r.stdout,
                  f"terrainprobe {args}: {r.returncode} {r.stderr!r}")
        check(tool("mapwriter", "--kind", "png", "-o", "x", cwd=d).returncode != 0, "mapwriter refuses a kind")
        check(tool("mapwriter", "--kind", "tem", "--levels", "3-9", "-o", "x", cwd=d).returncode != 0,
              "mapwriter refuses levels beyond 8")

        # The demo data: a tiled map under "tem\" with land where the camera
        # starts and sea beyond the map.
        demo = os.path.join(BUILD, "demo")
        check(os.path.isfile(os.path.join(demo, "tem", "demo.tem")), "the demo data holds tem\\demo.tem")
        if os.path.isfile(os.path.join(demo, "tem", "demo.tem")):
            data = os.path.join(d, "demo")
            shutil.copytree(demo, data)
            with open(os.path.join(data, "tem", "demo.tem"), "rb") as f:
                head = f.read(56)
            check(struct.unpack_from("<f", head, 20)[0] == 100 and struct.unpack_from("<i", head, 40)[0] == 128,
                  "demo.tem is a tiled store of 100 m")
            got = probe(data, "demo.tem", [(50000, 50000), (20000, 60000), (-5000, -5000)])
            if got:
                check(got[(50000, 50000)] > 50 and got[(20000, 60000)] > 0, f"land on the demo map: {got}")
                check(got[(-5000, -5000)] == 0, f"sea beyond the demo map: {got}")
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
