"""/t on the demo data as installed, its settings untouched: the first of
its three songs plays (the captured sound's energy per semitone is that
song's, not another's), and the music panel shows the song's number, its title and a
running time: once the widgets have glided in, the number and title fields
hold steady text while the elapsed time's field shows at least three
different texts in five screenshots a second apart (up to fifteen while it
has shown fewer), all taken before the first song can have ended. The saver
is started from another folder, so the songs' relative paths resolve in the
data folder."""
import math
import os
import subprocess
import tempfile
import time

import winerig
from musicpanel_winecheck import ELAPSED, NUMBER, TITLE, screen_box, text_columns
from winecheck import demo_copy, demo_maker, end_saver, layout, read_view_state

SECONDS = 6.0  # of each song's beginning compared
FRAME = 0.25  # seconds per analysed frame
LOUD = 300  # RMS over 50 ms where the capture's sound begins
NOTES = range(40, 80)  # the semitones compared (82 to 784 Hz), which the songs' keys weigh differently
FIELDS = (ELAPSED, NUMBER, TITLE)
SHOTS = 5  # screenshots at least a second apart, more while the elapsed time has shown fewer than 3 texts
MOST_SHOTS = 15
# Every screenshot is taken this long before the first song can have ended:
# a grab takes a moment, and the song began no earlier than the saver.
SONG_END_MARGIN = 2.0
# The capture goes on at least this long after the window shows (the song's
# first SECONDS are compared, wherever the sound begins in it).
CAPTURE_SECONDS = 15.0
SETTLE_LIMIT = 90.0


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
    """The pitch profile and the length in seconds of a song as Debian's mpg123 decodes it."""
    wav = os.path.join(folder, os.path.basename(path) + ".wav")
    subprocess.run(["mpg123", "-q", "-w", wav, path], check=True, timeout=120, stdin=subprocess.DEVNULL)
    rate, channels, samples = winerig.read_wav(wav)
    return pitch_profile(rate, channels, samples), len(samples) / channels / rate


def ink(pixel):
    """"text" for the core of a letter, "field" for the panel between letters,
    None for the letters' edges, whose shade follows what lies behind."""
    r, g, b = pixel
    if min(r, g) >= 235 and b < r - 30:
        return "text"
    return "field" if min(r, g) < 175 else None


def inks(box, shot):
    return [ink(shot.pixel(x, y)) for y in range(box[1], box[3]) for x in range(box[0], box[2])]


def apart(a, b):
    # The panel is translucent: the edges of its letters take on the moving
    # ground behind them, so only solid ink against plain field counts.
    return sum(1 for x, y in zip(a, b) if {x, y} == {"text", "field"})


def boxes_of(data, rect, what):
    block, children = layout(data, what)
    for wid in FIELDS:
        assert wid in children and children[wid]["flags"] & 1, f"panel field {wid} is not shown in {what}"
    return {wid: screen_box(block, children, rect, wid, 0.02, 0.98, 0.1, 0.9) for wid in FIELDS}


def filled(shot, boxes):
    """Whether every field shows text over most of its width."""
    return all(text_columns(shot, box) >= 0.6 * (box[2] - box[0]) for box in boxes.values())


def steady(a, b, boxes):
    """Whether the song's number and title read the same in two screenshots."""
    for wid in (NUMBER, TITLE):
        first = inks(boxes[wid], a)
        if apart(first, inks(boxes[wid], b)) > 0.01 * len(first):
            return False
    return True


def elapsed_texts(shots, box):
    texts = []
    for shot in shots:
        seen = inks(box, shot)
        # Solid ink does not flicker (the fixed fields above differ by none), and
        # the seconds' digit lies partly past the box's edge: two pixels tell texts apart.
        if all(apart(seen, t) >= 2 for t in texts):
            texts.append(seen)
    return texts


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-songs-") as parent:
        data = demo_copy(parent, name="data")
        # Decoded before the run, so that the decoding does not slow the saver.
        songs = [reference(os.path.join(data, "music", name), parent) for name, *_ in demo_maker().SONGS]
        first_song_ends = songs[0][1] - SONG_END_MARGIN
        with winerig.Session("demo-songs", audio=True) as s:
            capture = os.path.join(s.dir, "capture.wav")
            rect, shots = run(s, parent, data, capture, first_song_ends)

        # Judged by where the run saved the fields.
        boxes = boxes_of(read_view_state(data), rect, "the run")
        for wid, least in ((NUMBER, 0.6), (TITLE, 0.6), (ELAPSED, 0.6)):
            columns, width = text_columns(shots[-1], boxes[wid]), boxes[wid][2] - boxes[wid][0]
            winerig.log(f"field {wid} {boxes[wid]}: text in {columns} of {width} columns")
            assert columns >= least * width, f"field {wid} shows text in only {columns} of {width} columns"
        for wid in (NUMBER, TITLE):
            seen = [inks(boxes[wid], shot) for shot in shots]
            changed = max(apart(seen[0], m) for m in seen)
            winerig.log(f"field {wid}: at most {changed} of {len(seen[0])} pixels changed")
            assert changed <= 0.01 * len(seen[0]), f"field {wid} changed while one song played"
        texts = elapsed_texts(shots, boxes[ELAPSED])
        winerig.log(f"the elapsed time showed {len(texts)} texts in {len(shots)} screenshots")
        assert len(texts) >= 3, f"the elapsed time showed only {len(texts)} texts in {len(shots)} screenshots"

        heard = pitch_profile(*winerig.read_wav(capture))
        scores = [similarity(heard, profile) for profile, _ in songs]
        winerig.log("capture against the songs' pitch profiles:", ", ".join(f"{v:.2f}" for v in scores))
        assert scores[0] >= 0.9, f"the capture does not sound like the first song ({scores[0]:.2f})"
        assert scores[0] >= max(scores[1:]) + 0.1, f"the capture sounds like another song as well: {scores}"


def probe_layout(s, parent):
    """The layout a short run on another copy of the demo data saves: where
    the widgets come to rest, with the view's scale for this window (the
    demo's own file has none)."""
    probe = demo_copy(parent, name="probe")
    s.set_installdir(probe)
    p = s.start_saver("/t", cwd=parent)
    left, top, right, bottom = s.wait_window(timeout=60)[0]["rect"]
    # First frames, whatever the load: a window still black has drawn nothing yet.
    s.poll(lambda: s.screenshot("probe").count(lambda px: sum(px) > 60, left, top, right, bottom)
           > 0.1 * (right - left) * (bottom - top), timeout=90, interval=0.5, what="the first run's first frames")
    assert end_saver(s, p) == 0, "the first run's exit code"
    return read_view_state(probe)


def run(s, parent, data, capture, first_song_ends):
    """Runs /t, capturing the sound, and returns the client rect and the
    screenshots of the panel once its widgets have glided in, all taken
    while the first song plays."""
    placed = probe_layout(s, parent)
    s.set_installdir(data)
    s.record_start(capture)
    started = time.monotonic()
    deadline = started + first_song_ends
    p = s.start_saver("/t", cwd=parent)
    rect = s.wait_window(timeout=60)[0]["rect"]
    shown = time.monotonic()
    boxes = boxes_of(placed, rect, "the first run")

    def shot(label):
        if time.monotonic() > deadline:
            raise winerig.RigError(f"{label}: {time.monotonic() - started:.0f} s after the start the first song "
                                   "may have ended")
        return s.screenshot(label)

    # The widgets glide to their places: wait until every field holds text
    # and the number and title stand still between two screenshots.
    last = [shot("settling")]

    def settled():
        now = shot("settling")
        ready = filled(now, boxes) and steady(last[0], now, boxes)
        last[0] = now
        return now if ready else None
    shots = [s.poll(settled, timeout=SETTLE_LIMIT, interval=0.5, what="the music panel in its place")]
    taken = time.monotonic()
    winerig.log(f"the panel in its place {taken - shown:.1f} s after the window showed, "
                f"{taken - started:.1f} s after the start")
    while len(shots) < SHOTS or (len(elapsed_texts(shots, boxes[ELAPSED])) < 3 and len(shots) < MOST_SHOTS):
        time.sleep(max(0.0, 1.0 - (time.monotonic() - taken)))
        if len(shots) >= SHOTS and time.monotonic() + 1.0 > deadline:
            break  # the elapsed time is judged on what was seen
        taken = time.monotonic()
        shots.append(shot(f"panel{len(shots)}"))
    time.sleep(max(0.0, shown + CAPTURE_SECONDS - time.monotonic()))
    s.record_stop()
    assert s.is_running(p), "the test window ended by itself"
    s.key("Escape")
    assert s.wait_exit(p, timeout=30) == 0, "the saver's exit code"
    return rect, shots


if __name__ == "__main__":
    winerig.main_guard(check)
