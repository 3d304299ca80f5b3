#!/usr/bin/env python3
"""The decoder fixtures are cached by everything that makes them: the same
command makes its file once, a changed option or tool version another file."""
import os
import sys
import tempfile

import mpa_fixtures as mf

made = []


def maker(text):
    def make(path):
        made.append(path)
        with open(path, "w") as f:
            f.write(text)
    return make


problems = []
with tempfile.TemporaryDirectory() as d:
    base = {"command": ["lame", "-b", "128", mf.IN, mf.OUT], "version": "LAME 3.100", "source": "tones.1.wav"}
    first = mf.cached(d, "stream", ".mp3", base, maker("a"))
    again = mf.cached(d, "stream", ".mp3", dict(base), maker("b"))
    if first != again or len(made) != 1 or open(again).read() != "a":
        problems.append("the same key made its file again")
    for what, change in (("option", {"command": ["lame", "-b", "160", mf.IN, mf.OUT]}),
                         ("tool version", {"version": "LAME 3.101"}),
                         ("source", {"source": "tones.2.wav"})):
        other = mf.cached(d, "stream", ".mp3", dict(base, **change), maker(what))
        if other == first or open(other).read() != what:
            problems.append("a changed %s reused the file made before" % what)
    if any(n.endswith(".tmp.mp3") for n in os.listdir(d)):
        problems.append("a temporary file was left")
for p in problems:
    print("FAIL " + p)
print("%d problems" % len(problems))
sys.exit(1 if problems else 0)
