"""Seeds for fuzz_rawgridimport: short big-endian grids, even and odd lengths.
fuzz_rawgridimport_seeds.py DIR"""
import os
import sys


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {"even": bytes(range(256)) * 4, "odd": bytes([0x12, 0x34, 0x56])}
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
