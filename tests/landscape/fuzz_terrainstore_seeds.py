"""Seeds for fuzz_terrainstore: tiled stores written by our mapwriter with
raw, run-length and mixed tiles over two levels, a whole grid, and from
those an empty directory, short files and whole-grid sides whose product
overflowed before they were checked.
fuzz_terrainstore_seeds.py DIR"""
import struct

import fuzzseeds

DIRECTORY_END = 56 + 4 * 21846
SIDES = 40  # of the header: the map's and the grid's sides


def store(*options):
    return fuzzseeds.made("mapwriter", "--kind", "tem", "--region", "0,0,128,128", *options, "-o", "OUT")


if __name__ == "__main__":
    mixed = store("--levels", "0-1", "--tiles", "mixed")
    grid = fuzzseeds.made("mapwriter", "--kind", "grid", "--size", "40x30", "--spacing", "25", "-o", "OUT")
    overflowing = bytearray(grid[:DIRECTORY_END])
    struct.pack_into("<iiii", overflowing, SIDES, 0, 0, -2**31, -2**31)
    fuzzseeds.write({
        "tiled": mixed,
        "rle": store("--levels", "0-0", "--tiles", "rle"),
        "raw": store("--levels", "0-0", "--tiles", "raw"),
        "whole-grid": grid,
        "empty-directory": mixed[:SIDES + 16] + bytes(DIRECTORY_END - SIDES - 16),
        "short": mixed[:30],
        "overflowing-grid": bytes(overflowing),
    })
