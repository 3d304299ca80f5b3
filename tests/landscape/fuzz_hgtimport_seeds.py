"""Seeds for fuzz_hgtimport: rows of big-endian metres with voids, whole and cut.
fuzz_hgtimport_seeds.py DIR"""
import os
import struct
import sys

SIDE = 61  # the harness's grid side


def rows(n):
    values = []
    for r in range(n):
        values += [0 if (c % 97) < 5 else (c * 3 + r) % 12000 - 200 for c in range(SIDE)]
    return struct.pack(">%dh" % len(values), *values)


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {"three-rows": rows(3), "cut-row": rows(2)[:SIDE * 2 + 11], "tiny": struct.pack(">hhh", 0, 0, 30)}
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
