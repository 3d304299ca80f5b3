"""Seeds for fuzz_tilerle: run-length streams of each packet kind.
fuzz_tilerle_seeds.py DIR"""
import os
import sys


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {
        "packets": bytes([3, 7, 0xfe, 1, 2, 0]),
        "runs": b"".join(bytes([127, i & 255]) for i in range(270)),
        "copies": b"".join(bytes([0x80]) + bytes(range(128)) for _ in range(10)),
        "cut-copy": bytes([0xf0, 1, 2]),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
