"""Seeds for fuzz_terrainmesh: a 20-byte head (spacing, height scale, level
count, level width, store offset, ring size, sea level, fog, haze, detail
period, camera and moves), then little-endian heights.
fuzz_terrainmesh_seeds.py DIR"""
import os
import random
import struct
import sys


def seed(spacing, scale, levels, cap, offset, x, z, above, heights, heading=30, pitch=110, move=(3, 4)):
    head = bytes([spacing, scale, levels, cap, offset, 0, 10, 0x40, 12]) + struct.pack("<hhhh", 16, 0, x, z)
    head = head[:7] + struct.pack("<h", above) + head[9:]
    head = (head + bytes(20))[:16] + bytes([heading, pitch, move[0], move[1]])
    return head + b"".join(struct.pack("<H", h) for h in heights)


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    rnd = random.Random(13)
    seeds = {
        # 10 m and 0.166 m per unit over hills: 15 levels up to 127 cells.
        "hills": seed(93, 73, 14, 60, 2, 40, -12, 200, [rnd.randrange(8000, 30000) for _ in range(576)]),
        # Cliffs of the whole 16-bit range, the camera low and looking down.
        "cliffs": seed(93, 73, 10, 20, 3, -5, 7, 4, [rnd.choice((0, 65535)) for _ in range(576)], 200, 20),
        # Huge spacing and a tiny height scale: the saturating paths.
        "huge": seed(255, 0, 17, 39, 12, 30000, -30000, 20000, [rnd.randrange(65536) for _ in range(64)], 90, 128),
        # One level only, and a flat grid.
        "one": seed(0, 0, 0, 0, 0, 1, 1, 10, [1000, 1000, 1000], 0, 128, (0, 0)),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
