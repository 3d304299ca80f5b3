"""/t over a copy of the demo data (the "Sound" setting on, its music player
off, so that only the engines are heard) with the PulseAudio null sink captured: the engines of the demo aircraft are heard once the
camera has come near them, at least four times as loud as from where the
camera starts, kilometres away (where most runs hear nothing); "s" silences
every engine and a second "s" brings them back.

The camera follows an aircraft (F) to come near it, then is left in the
free view where it stands: under Wine's 3D mixing a voice moving at a few
hundred m/s is silent or faint, whatever the listener does, so the engines
are listened to from a still camera, and the next aircraft (Tab) is chased
until one is heard. Every wait polls the capture as it grows, bounded."""
import array
import math
import os
import tempfile
import time

import winerig
from winecheck import demo_copy, rewrite_config

RATE = 44100
# A still capture is digital silence; an engine within a few hundred metres
# is thousands (the loop peaks at half of full scale).
SILENT = 30
HEARD = 400
WINDOW = 0.5
# How long the camera may take to reach an aircraft that is heard, how long
# it chases one each time, and how long a sound may take to change.
APPROACH_LIMIT = 180
CHASE = 8
CHANGE_LIMIT = 15
# How much louder the engines are near than from the start.
NEARER = 4


def captured(path):
    """The first channel of what parecord has written so far."""
    with open(path, "rb") as f:
        head = f.read(4096)
        at = head.find(b"data")
        if at < 0:
            return array.array("h")
        f.seek(at + 8)
        raw = f.read()
    data = array.array("h", raw[:len(raw) // 4 * 4])
    return data[0::2]


def level(path, seconds=WINDOW):
    """RMS of the last seconds of the capture."""
    c = captured(path)[-int(RATE * seconds):]
    return math.sqrt(sum(v * v for v in c) / len(c)) if len(c) else 0.0


def wait_level(s, cap, p, test, what, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        assert s.is_running(p), f"the saver ended by itself while waiting for {what}"
        time.sleep(WINDOW)
        value = level(cap)
        if test(value):
            return value
    raise winerig.RigError(f"no {what} within {limit} s (last level {level(cap):.0f})")


def check():
    assert os.path.isfile(os.path.join(winerig.BUILD, "demo", "aircraft", "kestrel.cu")), \
        "the demo aircraft have not been made"
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as work, \
            winerig.Session("engine-sound", audio=True) as s:
        # The same aircraft, the music player off.
        folder = demo_copy(work)
        rewrite_config(folder, ["--set", "mp3.playerOn=0"])
        s.set_installdir(folder)
        cap = os.path.join(s.dir, "capture.wav")
        s.record_start(cap)
        p = s.start_saver("/t", cwd=folder)
        s.wait_window(timeout=60)
        # The free view starts kilometres from the aircraft.
        time.sleep(2)
        far = level(cap, 1.5)
        winerig.log(f"far from the aircraft: level {far:.0f}")

        # Follow an aircraft for a while, then stand still where the chase got
        # to; again with the next aircraft until the engines are heard.
        started = time.monotonic()
        near = 0.0
        cycle = 0
        while near <= max(HEARD, NEARER * far):
            assert time.monotonic() - started < APPROACH_LIMIT, \
                f"no engine heard {NEARER} times as loud as from the start ({far:.0f}) " \
                f"within {APPROACH_LIMIT} s of following the aircraft (loudest {near:.0f})"
            if cycle:
                s.key("Tab")
            cycle += 1
            s.key("f")
            time.sleep(CHASE)
            s.key("f")
            for _ in range(4):
                time.sleep(WINDOW)
                near = max(near, level(cap))
        winerig.log(f"near the aircraft after {time.monotonic() - started:.0f} s: level {near:.0f}")

        s.key("s")
        off = wait_level(s, cap, p, lambda v: v <= SILENT, "silence after S", CHANGE_LIMIT)
        s.key("s")
        on = wait_level(s, cap, p, lambda v: v > HEARD, "engine sound after the second S", CHANGE_LIMIT)
        winerig.log(f"S: level {off:.0f}; S again: level {on:.0f}")

        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        s.record_stop()
        assert rc == 0, f"exit code {rc}"
        winerig.log(f"engine sound: far {far:.0f}, near {near:.0f}, off {off:.0f}, on again {on:.0f}")


if __name__ == "__main__":
    winerig.main_guard(check)
