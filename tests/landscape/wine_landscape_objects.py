"""/t on the demo data with trees and buildings at their maximum shows both.
The check's copy of the demo pack holds a flat green house texture and a
flat magenta tree sheet, and the config white tree and grass colours, so
that on screen the houses are pure green and the near trees bright magenta.
A second run with neither trees nor buildings, from the same data, shows
(almost) none of either colour: what the first run finds is the objects."""
import os
import shutil
import subprocess
import tempfile
import time

import winerig
from winecheck import CLEAR_SKY, bands, client_rect, demo_copy, demo_maker, descend, host_tool, sky_share, wait_drawn

SIGNALS = {"building.jpg": "signal-green", "tree2x2.tga": "signal-trees"}
# Pixels of each colour a screenshot must hold (of about 300,000).
FOUND = 150
# What the run without objects may show of them.
STRAY = 30


def house_green(p):
    """Green walls and roofs, a little hazed: nothing else on screen is this green."""
    r, g, b = p
    return g > 80 and g > r + 50 and g > b + 40


def tree_magenta(p):
    r, g, b = p
    return r > 150 and b > 150 and g < 70


def signal_pack(folder):
    """The demo's pack again, with the two signal images in place of the objects' own."""
    work = os.path.join(folder, "images")
    os.makedirs(work)
    cmd = [host_tool("imagewriter")]
    names = []
    for seed, (name, pattern, size, fmt, extra) in enumerate(demo_maker().IMAGES, start=1):
        cmd += ["--pattern", SIGNALS.get(name, pattern), "--size", size, "--format", fmt, "--seed", str(seed),
                "--quality", "90"] + extra + ["-o", name]
        names.append(name)
    subprocess.run(cmd, cwd=work, check=True, capture_output=True, timeout=300)
    out = os.path.join(folder, "pack.dat")
    subprocess.run([host_tool("packwriter"), "-o", out] + names, cwd=work, check=True,
                   capture_output=True, timeout=300)
    return out


def counts(s, label):
    rect = client_rect(s)
    # Below the sky and left of where the interface's panels may show.
    pixels = bands(s.screenshot(label), rect, (0.25, 0.98), (0.0, 0.48))
    green = sum(1 for p in pixels if house_green(p))
    magenta = sum(1 for p in pixels if tree_magenta(p))
    winerig.log(f"{label} {rect}: {green} house-green, {magenta} tree-magenta of {len(pixels)}")
    return green, magenta


def run(parent, pack, trees, buildings, name, judge):
    """One saver run from the signal data, the camera brought down to the ground, judged there."""
    data = demo_copy(parent, ["--set", f"general.treeAmount={trees}", "--set", f"general.buildingAmount={buildings}",
                              "--set", "general.treeColor1=16777215", "--set", "general.treeColor2=16777215",
                              "--set", "general.grassColor1=16777215", "--set", "general.grassColor2=16777215",
                              # The first frames are known by a sky band of sky alone.
                              "--map", "demo.tem"] + CLEAR_SKY, name)
    shutil.copyfile(pack, os.path.join(data, "pack.dat"))
    with winerig.Session(name) as s:
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        wait_drawn(s)
        judge(s)
        assert s.is_running(p), f"{name}: the saver ended"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"{name}: exit code {rc}"


def check():
    demo = os.path.join(winerig.BUILD, "demo")
    assert os.path.isfile(os.path.join(demo, "tem", "demo.tem")), "the demo data has no tem\\demo.tem"
    with tempfile.TemporaryDirectory(prefix="corvanel-objects-") as parent:
        pack = signal_pack(parent)

        def both(s):
            # Down towards the ground until one picture shows both.
            def found():
                green, magenta = counts(s, "objects")
                return True if green >= FOUND and magenta >= FOUND else None
            descend(s, found, "houses and trees on screen", timeout=180)

        run(parent, pack, 200, 90, "objects-on", both)

        def down(s):
            # The signal sheet paints the ground dark, so it is known by not
            # being sky-coloured, left of where the interface's panels show.
            rect = client_rect(s)
            img = s.screenshot("descent")
            sky = bands(img, rect, (0.04, 0.22))
            ground = bands(img, rect, (0.80, 0.96), (0.0, 0.45))
            upper, lower = sky_share(sky), sky_share(ground)
            winerig.log(f"descent {rect}: sky band {upper:.2f} sky-coloured, ground band {lower:.2f}")
            return img if upper > 0.95 and lower < 0.05 else None

        def neither(s):
            descend(s, lambda: down(s), "the camera down at the ground")
            for i in range(5):
                green, magenta = counts(s, f"no-objects-{i}")
                assert green < STRAY, f"house-green without houses: {green}"
                assert magenta < STRAY, f"tree-magenta without trees: {magenta}"
                time.sleep(1.0)

        run(parent, pack, 1, 30, "objects-off", neither)


if __name__ == "__main__":
    winerig.main_guard(check)
