#!/usr/bin/env python3
"""The checked-in decoder tables are what the generator makes from the
reference facts today."""
import os
import subprocess
import sys
import tempfile

src = os.environ.get("CORVANEL_SOURCE", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
gen = os.path.join(src, "tools", "mpa_tables", "gen.py")
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, gen, "--out", out], check=True)
    stale = []
    for name in ("mpa_tables.h", "mpa_tables.cpp"):
        with open(os.path.join(out, name), "rb") as a, open(os.path.join(src, "music", "decoder", name), "rb") as b:
            if a.read() != b.read():
                stale.append(name)
# The copy beside the generator must equal the reference tables wherever
# those are at hand (CORVANEL_MPA_REFERENCE names the file).
copy = os.path.join(src, "tools", "mpa_tables", "tables.json")
reference = os.environ.get("CORVANEL_MPA_REFERENCE") or os.path.normpath(
    os.path.join(src, "..", "shared", "reference", "mpeg-audio", "tables.json"))
if os.path.exists(reference):
    with open(copy, "rb") as a, open(reference, "rb") as b:
        if a.read() != b.read():
            stale.append("tools/mpa_tables/tables.json (not the reference)")
if stale:
    print("regenerate with tools/mpa_tables/gen.py: %s differ" % ", ".join(stale))
    sys.exit(1)
print("tables current")
