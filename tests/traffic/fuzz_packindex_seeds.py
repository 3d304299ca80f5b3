"""Seeds for fuzz_packindex: packs at the start, inside a file, and empty.
fuzz_packindex_seeds.py DIR"""
import os
import sys

import trafficformats as tf


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    pack = tf.pack_image([("a.bmp", b"alpha"), ("B.JPG", b"\xff\xd8\xff\xd9"), ("empty", b"")])
    seeds = {
        "pack": pack,
        "embedded": b"MZ" + bytes(300) + pack + bytes(50),
        "empty-pack": tf.pack_image([]),
        "decoy-then-pack": pack[:4] + bytes(20) + pack,
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
