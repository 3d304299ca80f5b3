"""Seeds for fuzz_wavefile: a mono and a stereo sound, one with a chunk
before its format and an odd-sized one, and one whose samples come first.
fuzz_wavefile_seeds.py DIR"""
import os
import struct
import sys


def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def fmt(channels, bits, rate=22050):
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits))


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    seeds = {
        "mono": riff(fmt(1, 16), chunk(b"data", bytes(range(64)))),
        "stereo8": riff(fmt(2, 8, 11025), chunk(b"data", bytes(range(33)))),
        "list": riff(chunk(b"LIST", b"INFOabc"), fmt(1, 16), chunk(b"data", b"\1\2\3\4")),
        "datafirst": riff(chunk(b"data", b"\0\1\0\1"), fmt(1, 16)),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
