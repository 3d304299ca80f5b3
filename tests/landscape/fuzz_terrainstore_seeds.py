"""Seeds for fuzz_terrainstore: tiled stores with raw and run-length tiles,
a whole grid, and short files.
fuzz_terrainstore_seeds.py DIR"""
import os
import struct
import sys

DIRECTORY_ENTRIES = 21846
DIRECTORY_END = 56 + 4 * DIRECTORY_ENTRIES
TILE = 129 * 129


def header(w, h, gw, gh, spacing=10.0, scale=0.166666):
    return bytes(20) + struct.pack("<ffi", spacing, scale, 256) + bytes(8) + struct.pack("<iiii", w, h, gw, gh)


def rle_ramp():
    """Runs of 127 bytes of rising values over both planes."""
    out = b""
    left = 2 * TILE
    v = 0
    while left:
        n = min(127, left)
        out += bytes([n, v & 255])
        left -= n
        v += 1
    return out + bytes([0xfd, 1, 2, 3, 0])


def tiled():
    directory = bytearray(4 * DIRECTORY_ENTRIES)
    body = bytearray()
    at = DIRECTORY_END

    def group(entry_index, tiles):
        nonlocal at
        struct.pack_into("<i", directory, 4 * entry_index, at)
        table = bytearray(512)
        data = bytearray()
        offset = at + 512
        for slot, payload, length in tiles:
            struct.pack_into("<ii", table, 8 * slot, offset + len(data), length)
            data += payload
        body.extend(table + data)
        at += len(table) + len(data)

    rle = rle_ramp()
    raw = bytes((i * 7) & 255 for i in range(2 * TILE))
    group(64 * 128 + 64, [(0, rle, len(rle)), (1, raw, 0), (9, rle[:100], 100)])
    level8 = DIRECTORY_ENTRIES - 1
    group(level8, [(10, rle, len(rle))])
    return header(128, 128, 8, 8) + bytes(directory) + bytes(body)


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    grid = struct.pack("<%dH" % (40 * 30), *[(i * 97) & 0xffff for i in range(40 * 30)])
    seeds = {
        "tiled": tiled(),
        "whole-grid": header(0, 0, 40, 30, 25.0, 1.0) + bytes(4 * DIRECTORY_ENTRIES) + grid,
        "empty-directory": header(128, 128, 8, 8) + bytes(4 * DIRECTORY_ENTRIES),
        "short": header(128, 128, 8, 8)[:30],
        # Whole-grid sides whose product overflowed before they were checked.
        "overflowing-grid": header(0, 0, -2**31, -2**31) + bytes(4 * DIRECTORY_ENTRIES),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
