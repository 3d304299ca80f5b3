"""Plug-in libraries built here load for real from the data folder's
"plugins": beside a metadata plug-in ("tags.cvm", with a product name in its
version resource) lie a library without "Initialize" ("nothing.cvf"), a copy
of the plug-in under a longer extension ("x.cvmx"), a folder named "y.cvm"
and a file that is no library ("broken.cvd"). Each registry holds only what
it should (one entry, described by the product name), nothing else stays
loaded, the playlist's metadata look-up calls the plug-in for a song added
to the list, and every library is unloaded once its registry or playlist is
gone. Run with the loading form of the running system and with the older
systems' form."""
import os
import shutil
import subprocess
import tempfile

import winerig

PROBE = os.path.join(winerig.BIN, "pluginprobe.exe")
FILES = ("tags.cvm", "nothing.cvf", "x.cvmx", "broken.cvd")
PRODUCT = "Corvanel Tag Check"


def make_data(base):
    data = os.path.join(base, "data")
    shutil.rmtree(data, ignore_errors=True)
    plugins = os.path.join(data, "plugins")
    os.makedirs(os.path.join(plugins, "y.cvm"))
    shutil.copy(os.path.join(winerig.BIN, "tagplugin.dll"), os.path.join(plugins, "tags.cvm"))
    shutil.copy(os.path.join(winerig.BIN, "tagplugin.dll"), os.path.join(plugins, "x.cvmx"))
    shutil.copy(os.path.join(winerig.BIN, "noinitlibrary.dll"), os.path.join(plugins, "nothing.cvf"))
    with open(os.path.join(plugins, "broken.cvd"), "wb") as f:
        f.write(b"MZ not a library")
    return data


def run_probe(args):
    # Output through files: Wine's helper processes may hold a pipe open.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        r = subprocess.run([winerig.WINE_RUN, PROBE] + args, stdout=out, stderr=err, timeout=240)
        out.seek(0)
        err.seek(0)
        return r.returncode, out.read().decode(errors="replace"), err.read().decode(errors="replace")


def loaded(lines, stage):
    """{name: loaded} of one stage's lines."""
    found = {}
    for line in lines:
        f = line.split(" ")
        if len(f) == 4 and f[0] == stage and f[1] == "loaded":
            found[f[2]] = f[3] == "1"
    return found


def check(data, song, altered):
    form = "older form" if altered else "running system's form"
    code, out, err = run_probe([winerig.to_windows_path(data), song] + (["--altered"] if altered else []))
    lines = out.replace("\r", "").splitlines()
    winerig.log(form, "exit", code, "; ".join(lines))
    assert code == 0, f"{form}: the probe exited {code}: {err.strip()}"
    # A name found only through its short name or a longer extension tells whether the search itself let it by.
    winerig.log(form, "the search matched", [l for l in lines if l.startswith("found ")])

    scans = [l for l in lines if l.startswith("scan ")]
    # Each scan is made twice in the older form (once for the report, once for the playlist).
    for pattern, want in (("*.cvf", "scan *.cvf 5 0"), ("*.cvm", "scan *.cvm 14 1"), ("*.cvd", "scan *.cvd 5 0")):
        got = [l for l in scans if l.split(" ")[1] == pattern]
        assert got and all(l == want for l in got), f"{form}: {pattern} scans {got}, expected {want}"
    entries = sorted(set(l for l in lines if l.startswith("entry ")))
    assert entries == [f"entry *.cvm tags.cvm|{PRODUCT}"], f"{form}: entries {entries}"

    want_scanned = {name: name == "tags.cvm" for name in FILES}
    for stage, want in (("scanned", want_scanned), ("released", dict.fromkeys(FILES, False)),
                        ("playing", want_scanned), ("ended", dict.fromkeys(FILES, False))):
        got = loaded(lines, stage)
        assert all(got.get(name) == state for name, state in want.items()), \
            f"{form}: loaded while {stage}: {got}, expected {want}"
    assert f"metadata 1|tagged {song}" in lines, f"{form}: the look-up did not come through the plug-in"


def main():
    base = os.path.join(winerig.BUILD, "fixtures", "plugin-scan")
    os.makedirs(base, exist_ok=True)
    data = make_data(base)
    song = winerig.to_windows_path(os.path.join(data, "music", "song.mp3"))
    subprocess.run([winerig.WINE_RUN, "--start"], timeout=300, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(data, song, altered=False)
    check(data, song, altered=True)


if __name__ == "__main__":
    winerig.main_guard(main)
