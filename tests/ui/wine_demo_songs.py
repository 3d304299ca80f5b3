"""/t on the demo data as installed, its settings untouched: the first of
its three songs plays (the captured sound's energy per semitone is that
song's, not another's), and the music panel shows the song's number, its title and a
running time: the number and title fields hold steady text while the
elapsed time's field shows at least three different texts in five
screenshots a second apart. The saver is started
from another folder, so the songs' relative paths resolve in the data folder."""
import math
import os
import subprocess
import tempfile
import time

import winerig
from musicpanel_winecheck import ELAPSED, NUMBER, TITLE, screen_box, text_columns
from winecheck import demo_copy, demo_maker, layout, read_view_state

SECONDS = 6.0  # of each song's beginning compared
FRAME = 0.25  # seconds per analysed frame
LOUD = 300  # RMS over 50 ms where the capture's sound begins
NOTES = range(40, 80)  # the semitones compared (82 to 784 Hz), which the songs' keys weigh differently


def pitch_profile(rate, channels, samples):
    """The energy per semitone of the first SECONDS after the sound begins
    (first channel, brought near 11 kHz, summed over short frames). A
    summary over time: dropouts and an uneven play cursor under load barely
    change it, while another song in another key does."""
    mono = samples[0::channels]
    step = rate // 20
    start = next((i for i in range(0, len(mono) - step, step)
                  if (sum(v * v for v in mono[i:i + step]) / step) ** 0.5 > LOUD), None)
    assert start is not None, "no sound was captured"
    factor = max(1, rate // 11025)
    low = rate / factor
    part = mono[start:start + int(SECONDS * rate)]
    assert len(part) >= 0.95 * SECONDS * rate, f"only {len(part) / rate:.1f} s of sound captured"
    x = [sum(part[i:i + factor]) / factor for i in range(0, len(part) - factor + 1, factor)]
    frame = int(FRAME * low)
    profile = []
    for note in NOTES:
        c = 2 * math.cos(2 * math.pi * 440 * 2 ** ((note - 69) / 12) / low)
        total = 0.0
        for f0 in range(0, len(x) - frame + 1, frame):
            a = b = 0.0
            for v in x[f0:f0 + frame]:
                a, b = v + c * a - b, a
            total += a * a + b * b - c * a * b
        profile.append(math.sqrt(max(total, 0.0)))
    return profile


def similarity(p, q):
    return sum(a * b for a, b in zip(p, q)) / math.sqrt(sum(a * a for a in p) * sum(b * b for b in q) or 1)


def reference(path, folder):
    """The pitch profile of a song as Debian's mpg123 decodes it."""
    wav = os.path.join(folder, os.path.basename(path) + ".wav")
    subprocess.run(["mpg123", "-q", "-w", wav, path], check=True, timeout=120, stdin=subprocess.DEVNULL)
    return pitch_profile(*winerig.read_wav(wav))


def ink(pixel):
    """"text" for the core of a letter, "field" for the panel between letters,
    None for the letters' edges, whose shade follows what lies behind."""
    r, g, b = pixel
    if min(r, g) >= 235 and b < r - 30:
        return "text"
    return "field" if min(r, g) < 175 else None


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-songs-") as parent, \
            winerig.Session("demo-songs", audio=True) as s:
        data = demo_copy(parent, name="data")
        s.set_installdir(data)
        capture = os.path.join(s.dir, "capture.wav")
        s.record_start(capture)
        p = s.start_saver("/t", cwd=parent)
        win = s.wait_window(timeout=60)[0]
        time.sleep(10.0)  # the widgets glide to their places; the song's first seconds are captured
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

        def inks(wid, shot):
            box = boxes[wid]
            return [ink(shot.pixel(x, y)) for y in range(box[1], box[3]) for x in range(box[0], box[2])]

        def apart(a, b):
            # The panel is translucent: the edges of its letters take on the moving
            # ground behind them, so only solid ink against plain field counts.
            return sum(1 for x, y in zip(a, b) if {x, y} == {"text", "field"})

        for wid in (NUMBER, TITLE):
            seen = [inks(wid, shot) for shot in shots]
            changed = max(apart(seen[0], m) for m in seen)
            winerig.log(f"field {wid}: at most {changed} of {len(seen[0])} pixels changed")
            assert changed <= 0.01 * len(seen[0]), f"field {wid} changed while one song played"
        texts = []
        for shot in shots:
            seen = inks(ELAPSED, shot)
            # Solid ink does not flicker (the fixed fields above differ by none), and
            # the seconds' digit lies partly past the box's edge: two pixels tell texts apart.
            if all(apart(seen, t) >= 2 for t in texts):
                texts.append(seen)
        winerig.log(f"the elapsed time showed {len(texts)} texts in {len(shots)} screenshots")
        assert len(texts) >= 3, f"the elapsed time showed only {len(texts)} texts in {len(shots)} screenshots"

        heard = pitch_profile(*winerig.read_wav(capture))
        scores = [similarity(heard, reference(os.path.join(data, "music", name), parent)) for name, *_ in demo_maker().SONGS]
        winerig.log("capture against the songs' pitch profiles:", ", ".join(f"{v:.2f}" for v in scores))
        assert scores[0] >= 0.9, f"the capture does not sound like the first song ({scores[0]:.2f})"
        assert scores[0] >= max(scores[1:]) + 0.1, f"the capture sounds like another song as well: {scores}"


if __name__ == "__main__":
    winerig.main_guard(check)
