"""Seeds for fuzz_images: TGA, BMP and JPEG files of each kind the loaders read,
written by our imagewriter; the BMP kinds it does not write are framed here.
fuzz_images_seeds.py DIR"""
import struct

import fuzzseeds


def bmp(w, h, bits, colours, core=False):
    stride = (bits * w + 31) // 32 * 4
    header = 12 if core else 40
    entry = 3 if core else 4
    offset = 14 + header + colours * entry
    size = offset + stride * h
    out = b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    if core:
        out += struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        out += struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, stride * h, 0, 0, colours, 0)
    out += bytes((i * 53) & 255 for i in range(colours * entry))
    out += bytes((i * 29) & 255 for i in range(stride * h))
    return out


def main():
    seeds = {
        "tga-2x2": fuzzseeds.picture("2x2", "tga", pattern="gradient"),
        "tga-5x3": fuzzseeds.picture("5x3", "tga", pattern="gradient"),
        "bmp4-7x2": bmp(7, 2, 4, 16), "bmp1-9x2": bmp(9, 2, 1, 2), "bmp32-2x2": bmp(2, 2, 32, 0),
        "bmpcore-3x3": bmp(3, 3, 8, 256, core=True),
    }
    seeds.update(fuzzseeds.pictures())
    fuzzseeds.write(seeds)


if __name__ == "__main__":
    main()
