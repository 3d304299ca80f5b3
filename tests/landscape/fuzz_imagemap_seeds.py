"""Seeds for fuzz_imagemap: the image decoders' own seeds (JPEG and BMP).
fuzz_imagemap_seeds.py DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "coms"))
import fuzz_images_seeds  # noqa: E402


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {"bmp24-5x3": fuzz_images_seeds.bmp(5, 3, 24, 0), "bmp8-5x3": fuzz_images_seeds.bmp(5, 3, 8, 4)}
    for i, h in enumerate(fuzz_images_seeds.JPEGS):
        seeds[f"jpeg-{i}"] = bytes.fromhex(h)
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
