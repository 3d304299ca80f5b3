#!/usr/bin/env python3
"""Writes seed inputs for fuzz_mpa into DIR: the first frames of small
encoder-made streams (each behind one option byte), as the conformance
fixtures are made."""
import os
import sys

import mpa_fixtures as mf

SEEDS = [
    ("l3_44k_joint", "lame", 44100, 2, "impulses", ["-b", "128", "-m", "j"]),
    ("l3_44k_mono_crc", "lame", 44100, 1, "tones", ["-b", "64", "-m", "m", "-p"]),
    ("l3_22k_vbr", "lame", 22050, 2, "sweep", ["-V", "4", "-m", "f"]),
    ("l3_8k_mpeg25", "lame", 8000, 2, "impulses", ["-b", "16", "-m", "j"]),
    ("l2_44k_joint", "twolame", 44100, 2, "sweep", ["-b", "192", "-m", "j"]),
    ("l2_24k_lsf", "twolame", 24000, 1, "tones", ["-b", "64", "-m", "m", "-p"]),
]


def main():
    out = mf.ensure_dir(sys.argv[1])
    work = mf.ensure_dir(os.path.join(mf.FIXTURES, "fuzz-seeds"))
    for name, enc, rate, ch, kind, opts in SEEDS:
        src = mf.make_signal_wav(work, kind, rate, 0.4, ch)
        if enc == "lame":
            command = ["lame", "--quiet", "-t"] + opts + [mf.IN, mf.OUT]
        else:
            command = ["twolame", "--quiet"] + opts + [mf.IN, mf.OUT]
        stream = mf.tool_output(work, name, ".mp3" if enc == "lame" else ".mp2", command, src)
        with open(stream, "rb") as f:
            data = f.read()[:2500]
        for option in (0x00, 0x15, 0x4A):
            with open(os.path.join(out, "%s_%02x" % (name, option)), "wb") as f:
                f.write(bytes([option]) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
