#!/usr/bin/env python3
"""Writes seed inputs for fuzz_decoderstage into DIR: the first bytes of
small encoder-made streams of each layer and version, one behind an ID3v2
tag, one with a Xing header, and a stream of two frames."""
import os
import sys

import mpa_fixtures as mf

SEEDS = [
    ("l3_44k_cbr", "lame", 44100, 2, "tones", ["-b", "128", "-m", "j"]),
    ("l3_44k_vbr_xing", "lame", 44100, 2, "sweep", ["-V", "4"]),
    ("l3_22k_mono", "lame", 22050, 1, "impulses", ["-b", "32", "-m", "m"]),
    ("l3_8k_mpeg25", "lame", 8000, 2, "tones", ["-b", "16"]),
    ("l3_id3", "lame", 44100, 2, "tones", ["-b", "96", "--add-id3v2", "--tt", "T"]),
    ("l2_44k", "twolame", 44100, 2, "sweep", ["-b", "192"]),
    ("l2_24k_lsf", "twolame", 24000, 1, "tones", ["-b", "64", "-m", "m"]),
]


def main():
    out = mf.ensure_dir(sys.argv[1])
    work = mf.ensure_dir(os.path.join(mf.FIXTURES, "fuzz-stage-seeds"))
    for name, enc, rate, ch, kind, opts in SEEDS:
        src = mf.make_signal_wav(work, kind, rate, 0.5, ch)
        if enc == "lame":
            command = ["lame", "--quiet", "--noreplaygain"] + opts + [mf.IN, mf.OUT]
        else:
            command = ["twolame", "--quiet"] + opts + [mf.IN, mf.OUT]
        stream = mf.tool_output(work, name, ".mp3" if enc == "lame" else ".mp2", command, src)
        with open(stream, "rb") as f:
            data = f.read()
        for label, part in (("start", data[:6000]), ("short", data[:1500])):
            with open(os.path.join(out, "%s_%s" % (name, label)), "wb") as f:
                f.write(part)
    return 0


if __name__ == "__main__":
    sys.exit(main())
