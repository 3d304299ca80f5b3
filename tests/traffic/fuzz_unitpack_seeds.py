"""Seeds for fuzz_unitpack: unit packs with model blocks and sub-packs.
fuzz_unitpack_seeds.py DIR"""
import os
import sys

import trafficformats as tf

SMOKE = (-1, 0, 0, 0, 0, 0, 1, 1, 1, 1)
ROTOR = (1, 2, 0, 0, 0, -1.57, 5, 5, 5, 8)


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    block = tf.model_block([tf.sample_mesh("a.x"), tf.sample_mesh("b.x")])
    sub = tf.pack_image([("skin.bmp", b"BM skin"), ("notes.txt", b"notes")])
    seeds = {
        "plain": tf.unit_pack([tf.unit_record("plain.cu", ["null.x"])]),
        "block": tf.unit_pack([tf.unit_record("a.cu", ["a.x", "b.x"], [SMOKE, ROTOR], block)]),
        "sub-pack": tf.unit_pack([tf.unit_record("s.cu", ["a.x"], [SMOKE], block, sub),
                                  tf.unit_record("t.cu", ["b.x"], [], b"", sub)], gap=12),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
