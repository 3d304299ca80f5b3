"""/t on the demo data as installed, its settings untouched: the first of
its three songs plays (the captured sound follows that song's loudness, not
another's), and the music panel shows the song's number, its title and a
running time: the number and title fields hold steady text while the
elapsed time's field shows at least three different texts in five
screenshots a second apart. The saver is started
from another folder, so the songs' relative paths resolve in the data folder."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import winerig

from wine_hud_layout import layout  # noqa: E402  (the same record walk)
from saverapp_winecheck import read_view_state  # noqa: E402  (on the path wine_hud_layout sets)
from musicpanel_winecheck import ELAPSED, NUMBER, TITLE, screen_box, text_columns, text_mask  # noqa: E402

sys.path.insert(0, os.path.join(winerig.SOURCE, "tools", "demodata"))
from make_demo_data import SONGS  # noqa: E402

WINDOW = 0.05  # seconds per loudness window
COMPARED = 8.0  # seconds of the song compared with the capture


def loudness(rate, channels, samples):
    """RMS per window of a read_wav result."""
    return [rms for _, rms, _ in winerig.sound_windows(samples, rate, channels, WINDOW)]


def reference(path, folder):
    """The loudness of a song as Debian's mpg123 decodes it."""
    wav = os.path.join(folder, os.path.basename(path) + ".wav")
    subprocess.run(["mpg123", "-q", "-w", wav, path], check=True, timeout=120, stdin=subprocess.DEVNULL)
    return loudness(*winerig.read_wav(wav))


def best_match(capture, song):
    """The highest correlation of the song's first seconds with any stretch of the capture."""
    n = int(COMPARED / WINDOW)
    ref = song[:n]
    mr = sum(ref) / n
    dr = [v - mr for v in ref]
    nr = sum(v * v for v in dr) ** 0.5
    best = -1.0
    for lag in range(0, len(capture) - n + 1):
        part = capture[lag:lag + n]
        mc = sum(part) / n
        dc = [v - mc for v in part]
        nc = sum(v * v for v in dc) ** 0.5
        if nc > 0 and nr > 0:
            best = max(best, sum(a * b for a, b in zip(dr, dc)) / (nr * nc))
    return best


def check():
    demo = os.path.join(winerig.BUILD, "demo")
    with tempfile.TemporaryDirectory(prefix="corvanel-songs-") as parent, \
            winerig.Session("demo-songs", audio=True) as s:
        data = os.path.join(parent, "data")
        shutil.copytree(demo, data)
        s.set_installdir(data)
        capture = os.path.join(s.dir, "capture.wav")
        s.record_start(capture)
        p = s.start_saver("/t", cwd=parent)
        win = s.wait_window(timeout=60)[0]
        time.sleep(10.0)  # the widgets glide to their places
        shots = []
        for k in range(5):
            shots.append(s.screenshot(f"panel{k}"))
            time.sleep(1.0)
        s.record_stop()
        assert s.is_running(p), "the test window ended by itself"
        s.key("Escape")
        assert s.wait_exit(p, timeout=30) == 0, "the saver's exit code"

        block, children = layout(read_view_state(data), "the run")
        for wid in (ELAPSED, NUMBER, TITLE):
            assert wid in children and children[wid]["flags"] & 1, f"panel field {wid} is not shown"
        boxes = {wid: screen_box(block, children, win["rect"], wid, 0.02, 0.98, 0.1, 0.9)
                 for wid in (ELAPSED, NUMBER, TITLE)}
        for wid, least in ((NUMBER, 0.6), (TITLE, 0.6), (ELAPSED, 0.6)):
            columns, width = text_columns(shots[-1], boxes[wid]), boxes[wid][2] - boxes[wid][0]
            winerig.log(f"field {wid} {boxes[wid]}: text in {columns} of {width} columns")
            assert columns >= least * width, f"field {wid} shows text in only {columns} of {width} columns"
        for wid in (NUMBER, TITLE):
            masks = [text_mask(shot, boxes[wid]) for shot in shots]
            changed = max(sum(1 for x, y in zip(masks[0], m) if x != y) for m in masks)
            winerig.log(f"field {wid}: at most {changed} of {len(masks[0])} pixels changed")
            assert changed <= 0.01 * len(masks[0]), f"field {wid} changed while one song played"
        texts = {tuple(text_mask(shot, boxes[ELAPSED])) for shot in shots}
        winerig.log(f"the elapsed time showed {len(texts)} texts in {len(shots)} screenshots")
        assert len(texts) >= 3, f"the elapsed time showed only {len(texts)} texts in {len(shots)} screenshots"

        heard = loudness(*winerig.read_wav(capture))
        assert len(heard) * WINDOW > COMPARED + 4, f"only {len(heard) * WINDOW:.1f} s captured"
        scores = [best_match(heard, reference(os.path.join(data, "music", name), parent)) for name, *_ in SONGS]
        winerig.log("capture against the songs' loudness:", ", ".join(f"{v:.2f}" for v in scores))
        assert scores[0] >= 0.6, f"the capture does not follow the first song ({scores[0]:.2f})"
        assert scores[0] >= max(scores[1:]) + 0.3, f"the capture follows another song as well: {scores}"


if __name__ == "__main__":
    winerig.main_guard(check)
