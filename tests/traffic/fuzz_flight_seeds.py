"""Seeds for fuzz_flight: the demo types' parameter blocks, a model's lowest
corner and radius, and a few seconds of keys and frame times.
fuzz_flight_seeds.py DIR"""
import os
import struct
import sys


def parameters(speed, agility, side, ceiling, rng):
    return (struct.pack("<i16sf4sffi4sfff", 40, b"", speed, b"", agility, 3.0, side, b"", ceiling, rng, 5.0))


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    corner = struct.pack("<4f", -4.0, -1.2, -3.0, 6.5)
    steady = bytes([0x00] * 120)
    turning = bytes([0x01, 0x01, 0x11, 0x12, 0x04, 0x08, 0x20, 0x81, 0x41, 0x10] * 30)
    seeds = {
        "kestrel": parameters(300, 1.0, 1, 12000, 2500) + corner + steady,
        "lancer": parameters(1000, 1.2, 1, 20000, 4000) + corner + turning,
        "wren": parameters(120, 0.8, 2, 4000, 2000) + corner + turning,
        "heron": parameters(75, 0.6, 0, 3000, 1500) + corner + steady + turning,
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
