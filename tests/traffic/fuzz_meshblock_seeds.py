"""Seeds for fuzz_meshblock: model blocks of none, one and two meshes.
fuzz_meshblock_seeds.py DIR"""
import os
import sys

import trafficformats as tf


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {
        "empty": tf.model_block([]),
        "one": tf.model_block([tf.sample_mesh("jet.x")]),
        "two": tf.model_block([tf.sample_mesh("jet.x"), tf.sample_mesh("wing.x", "")]),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
