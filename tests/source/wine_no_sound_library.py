"""A machine without DirectSound (Wine's dsound taken away for the run): /t
on the demo data, with its music list and effect sounds on, starts and draws
frames for 10 s without a gap of more than 5 s, the player and the effects
stay silent (the null sink's capture holds no sound while it runs), and
Escape ends it with exit code 0. The same run with DirectSound first shows
that the capture hears the saver."""
import tempfile
import time

import winerig
from winecheck import FRAME_TRACE, demo_copy, end_saver, focus_saver, wait_saver_window, watch_drawing

WITHOUT_SOUND = "dsound="
DRAW_SECONDS = 10.0
# RMS over 50 ms: the demo's songs and the engine sound are far above it;
# a sink nobody plays into holds zeros.
HEARD = 300
SILENT = 30
# Of sound heard in the run with DirectSound, at least this long.
LEAST_HEARD = 1.0


def run(s, folder, label, overrides):
    """One /t run recorded from before its start to its end: (windows of the capture, drawing line)."""
    s.env["CORVANEL_WINEDLLOVERRIDES"] = overrides
    wav = f"{s.dir}/{label}.wav"
    s.record_start(wav)
    time.sleep(0.5)
    p = s.start_saver("/t", cwd=folder)
    try:
        wait_saver_window(s, p)
        drawn = watch_drawing(s, p, DRAW_SECONDS)
        focus_saver(s)
        rc = end_saver(s, p, timeout=30)
    finally:
        s.kill(p)
        time.sleep(0.3)
        s.record_stop()
    assert rc == 0, f"{label}: exit code {rc} after Escape"
    rate, channels, samples = winerig.read_wav(wav)
    windows = winerig.sound_windows(samples, rate, channels)
    winerig.log(f"{label}: {drawn}; {len(windows)} windows captured, loudest RMS "
                f"{max((w[1] for w in windows), default=0):.0f}")
    return windows, drawn


def main():
    with tempfile.TemporaryDirectory(prefix="no-sound-", dir=winerig.BUILD) as work, \
            winerig.Session("no-sound-library", audio=True) as s:
        folder = demo_copy(work)
        s.set_installdir(folder)
        s.env["CORVANEL_WINEDEBUG"] = FRAME_TRACE

        windows, _ = run(s, folder, "with-dsound", "")
        heard = sum(0.05 for _, rms, _ in windows if rms >= HEARD)
        assert heard >= LEAST_HEARD, f"with DirectSound only {heard:.2f} s of sound was heard"

        windows, _ = run(s, folder, "without-dsound", WITHOUT_SOUND)
        loud = [(round(t, 2), round(rms)) for t, rms, _ in windows if rms > SILENT]
        assert windows, "nothing was captured"
        assert not loud, f"without DirectSound the capture holds sound: {loud[:10]}"


if __name__ == "__main__":
    winerig.main_guard(main)
