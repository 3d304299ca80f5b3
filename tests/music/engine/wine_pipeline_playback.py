"""A song made here plays through the real pipeline (mpaplay: file input,
decoder stage, DirectSound output) into the rig's PulseAudio null sink, and
the capture matches our decoder's output of the same file: the sound lasts
as long (within 50 ms: the end is not cut off), has no gap, and each of its
three tones is heard at its frequency, in order."""
import math
import os
import time

import mpa_fixtures as mf
import winerig

# It times the sound it hears: it runs alone.
REAL_TIME = True
RATE = 44100
# (frequency in Hz, seconds): each tone long enough to be measured apart from the edges.
TONES = [(600, 1.5), (1200, 1.5), (900, 1.5)]
WINDOW = 0.05


def make_song(folder):
    wav = os.path.join(folder, "tones.wav")
    frames, t0 = [], 0.0
    for freq, secs in TONES:
        for i in range(int(RATE * secs)):
            v = 0.4 * math.sin(2 * math.pi * freq * (t0 + i / RATE))
            frames.append((v, v))
        t0 += secs
    mf.write_wav(wav, RATE, 2, frames)
    mp3 = os.path.join(folder, "tones.mp3")
    mf.run_tool(["lame", "--quiet", "--noreplaygain", "-b", "160", "-m", "j", wav, mp3])
    return mp3


def loud_span(samples, channels, threshold):
    """First and last sample time (s) of the first channel whose magnitude passes the threshold."""
    mono = samples[0::channels]
    idx = [i for i, v in enumerate(mono) if abs(v) > threshold]
    if not idx:
        raise winerig.RigError("no sound above %d" % threshold)
    return idx[0] / RATE, idx[-1] / RATE


def check():
    with winerig.Session("pipeline-playback", audio=True) as s:
        song = make_song(s.dir)
        ref = os.path.join(s.dir, "reference.wav")
        s.run_exe(os.path.join(winerig.BIN, "mpadec.exe"), [winerig.to_windows_path(song),
                                                              winerig.to_windows_path(ref)], timeout=120, check=True)
        cap = os.path.join(s.dir, "capture.wav")
        s.record_start(cap)
        time.sleep(0.5)
        started = time.monotonic()
        r = s.run_exe(os.path.join(winerig.BIN, "mpaplay.exe"), ["--events", winerig.to_windows_path(song)],
                      timeout=90)
        took = time.monotonic() - started
        time.sleep(0.5)
        s.record_stop()
        winerig.log("mpaplay exit", r.returncode, "after %.2f s:" % took, r.stdout.strip().replace("\n", "; "),
                    r.stderr.strip())
        assert r.returncode == 0 and "done" in r.stdout.split(), f"mpaplay: {r.stdout} {r.stderr}"

        rrate, rch, rsamples = winerig.read_wav(ref)
        crate, cch, csamples = winerig.read_wav(cap)
        assert (rrate, crate) == (RATE, RATE), (rrate, crate)
        threshold = 0.4 * 32767 * 0.3
        r0, r1 = loud_span(rsamples, rch, threshold)
        c0, c1 = loud_span(csamples, cch, threshold)
        difference = (c1 - c0) - (r1 - r0)
        winerig.log("sound lasts %.3f s captured, %.3f s decoded: %+.1f ms" % (c1 - c0, r1 - r0, difference * 1000))
        assert abs(difference) <= 0.05, f"the captured sound lasts {difference * 1000:+.0f} ms longer"
        assert took >= r1 - r0, f"mpaplay ended after {took:.2f} s, before the {r1 - r0:.2f} s of sound"

        windows = [(t, rms, f) for t, rms, f in winerig.sound_windows(csamples, RATE, cch, WINDOW)
                   if c0 <= t and t + WINDOW <= c1]
        expected_rms = 0.4 * 32767 / math.sqrt(2)
        gaps = [t - c0 for t, rms, f in windows if rms < 0.3 * expected_rms]
        winerig.log("%d windows of %d ms, %d below 30%% of the tone's level" % (len(windows), WINDOW * 1000,
                                                                                 len(gaps)))
        assert not gaps, f"gaps at {['%.2f' % g for g in gaps]} s into the sound"

        off, start = [], 0.0
        for freq, secs in TONES:
            inside = [(t, f) for t, rms, f in windows if start + 0.1 <= t - c0 and t - c0 + WINDOW <= start + secs - 0.1]
            assert len(inside) >= int((secs - 0.3) / WINDOW), f"{freq} Hz: {len(inside)} windows"
            off += [(round(t - c0, 2), f) for t, f in inside if abs(f - freq) > 0.05 * freq]
            start += secs
        winerig.log("%d windows off their tone's frequency" % len(off))
        assert len(off) <= 2, f"windows off their tone: {off}"


if __name__ == "__main__":
    winerig.main_guard(check)
