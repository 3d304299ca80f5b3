"""The saver plays its music list: a config.ini whose list names three songs
made here (random order off) makes /t play them in order, each to its end,
and then start the first again (the playlist repeats). The capture of the
PulseAudio null sink holds the three tones in that order, each with as much
sound as our decoder's output of its file (within 50 ms; each song's edges
found on its own tone, so that a song that follows the last one at once is
not counted with it) and no stall inside it, then the first tone again (songs
told apart by their tone: a short silence inside one does not end it); and
Escape ends the saver within 2 s while the music plays."""
import math
import os
import tempfile
import time

import mpa_fixtures as mf
import winerig

# It times the sound it hears: it runs alone.
REAL_TIME = True
RATE = 44100
# One tone per song, far enough apart to be told from each other.
SONGS = [("first", 500, 2.0), ("second", 1000, 2.0), ("third", 750, 2.0)]
WINDOW = 0.05
# Windows of the tone measurement: 20 ms hold a whole number of cycles of each tone's difference to the others.
TONE_WINDOW = 0.02
TONE_STEP = 0.005
# Silence inside a song that the null sink may insert on a busy machine.
MAXIMUM_STALL = 0.3
LEVEL = 0.4
ESCAPE_LIMIT = 2.0


def make_song(folder, name, freq, secs):
    wav = os.path.join(folder, name + ".wav")
    frames = []
    for i in range(int(RATE * secs)):
        v = LEVEL * math.sin(2 * math.pi * freq * i / RATE)
        frames.append((v, v))
    mf.write_wav(wav, RATE, 2, frames)
    mp3 = os.path.join(folder, name + ".mp3")
    mf.run_tool(["lame", "--quiet", "--noreplaygain", "-b", "160", "-m", "j", wav, mp3])
    os.remove(wav)
    return mp3


def tone_span(samples, channels, freq, start=0.0, end=None):
    """First and last time (s) within [start, end) where the tone of `freq` is at half its level or more,
    to within TONE_STEP."""
    mono = samples[0::channels]
    n = int(TONE_WINDOW * RATE)
    step = int(TONE_STEP * RATE)
    first = max(0, int(start * RATE))
    last = len(mono) if end is None else min(len(mono), int(end * RATE))
    w = 2 * math.pi * freq / RATE
    cos = [math.cos(w * i) for i in range(n)]
    sin = [math.sin(w * i) for i in range(n)]
    levels = []
    for at in range(first, last - n + 1, step):
        chunk = mono[at:at + n]
        re = sum(v * c for v, c in zip(chunk, cos))
        im = sum(v * s for v, s in zip(chunk, sin))
        # The window's centre: a window across an edge reaches half the level there.
        levels.append(((at + n / 2) / RATE, 2 * math.hypot(re, im) / n))
    half = 0.5 * LEVEL * 32767
    loud = [i for i, (_, level) in enumerate(levels) if level >= half]
    if not loud:
        raise winerig.RigError("no %d Hz tone in %.2f-%s s" % (freq, start, end))
    return levels[loud[0]][0], levels[loud[-1]][0]


def sounding_time(samples, channels, start=0.0, end=None):
    """Seconds within [start, end) in blocks of 1 ms whose peak reaches half the songs' level: every
    1 ms holds a peak of each tone."""
    mono = samples[0::channels]
    n = int(0.001 * RATE)
    first = max(0, int(start * RATE))
    last = len(mono) if end is None else min(len(mono), int(end * RATE))
    half = 0.5 * LEVEL * 32767
    blocks = sum(1 for at in range(first, last - n + 1, n) if max(abs(v) for v in mono[at:at + n]) >= half)
    return blocks * n / RATE


def tone_windows(samples, channels):
    """Per window of WINDOW s of the first channel: (start seconds, RMS, the song whose tone is loudest
    in it at 0.3 of the songs' level or more, else None). A window cut by a short silence keeps its
    song's tone, which a count of zero crossings does not."""
    mono = samples[0::channels]
    n = int(WINDOW * RATE)
    tables = []
    for name, freq, _ in SONGS:
        w = 2 * math.pi * freq / RATE
        tables.append((name, [math.cos(w * i) for i in range(n)], [math.sin(w * i) for i in range(n)]))
    least = 0.3 * LEVEL * 32767
    out = []
    for at in range(0, len(mono) - n + 1, n):
        chunk = mono[at:at + n]
        rms = (sum(v * v for v in chunk) / n) ** 0.5
        best, loudest = None, least
        for name, cos, sin in tables:
            re = sum(v * c for v, c in zip(chunk, cos))
            im = sum(v * s for v, s in zip(chunk, sin))
            level = 2 * math.hypot(re, im) / n
            if level >= loudest:
                best, loudest = name, level
        out.append((at / RATE, rms, best))
    return out


def segments(windows):
    """Songs as runs of windows of one tone: [name, first window start, last window end]. A run of a
    window or two is the edge of a song, not a song, and is skipped; a silence inside one tone does not
    end its song (two songs of one tone in a row show as one run of twice the sound)."""
    runs = []
    previous = None
    for t, _, name in windows:
        if name is not None and name == previous:
            runs[-1][2] = t + WINDOW
        elif name is not None:
            runs.append([name, t, t + WINDOW])
        previous = name
    songs = []
    for run in runs:
        if run[2] - run[1] <= 3 * WINDOW:
            continue
        if songs and songs[-1][0] == run[0]:
            songs[-1][2] = run[2]
        else:
            songs.append(run)
    return songs


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-music-") as data, \
            winerig.Session("saver-music", audio=True) as s:
        songs = [make_song(data, name, freq, secs) for name, freq, secs in SONGS]
        reference = {}
        for (name, freq, _), song in zip(SONGS, songs):
            ref = os.path.join(s.dir, name + "-reference.wav")
            s.run_exe(os.path.join(winerig.BIN, "mpadec.exe"),
                      [winerig.to_windows_path(song), winerig.to_windows_path(ref)], timeout=120, check=True)
            rate, ch, samples = winerig.read_wav(ref)
            assert rate == RATE, rate
            r0, r1 = tone_span(samples, ch, freq)
            reference[name] = sounding_time(samples, ch, r0, r1)
        winerig.log("decoded sound", ", ".join("%s %.3f s" % (n, reference[n]) for n, _, _ in SONGS))

        args = ["--set", "mp3.playerOn=1", "--set", "mp3.playMode=1", "--set", "mp3.randomOrder=0",
                "--set", "general.sound=0"]
        for song in songs:
            args += ["--file", winerig.to_windows_path(song)]
        s.run_exe(os.path.join(winerig.BIN, "configwriter.exe"),
                  args + [winerig.to_windows_path(os.path.join(data, "config.ini"))], check=True)
        s.set_installdir(data)

        cap = os.path.join(s.dir, "capture.wav")
        s.record_start(cap)
        recording = time.monotonic()
        time.sleep(0.5)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        # Three songs of 2 s and the start of the fourth, with room for the start-up.
        time.sleep(10.0)
        assert s.is_running(p), "the test window ended by itself"
        escape = time.monotonic()
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        took = time.monotonic() - escape
        time.sleep(0.5)
        s.record_stop()
        winerig.log("the saver ended %.2f s after Escape with %s" % (took, rc))
        assert rc == 0, f"exit code {rc}"
        assert took <= ESCAPE_LIMIT, f"the saver took {took:.2f} s to end after Escape"

        rate, ch, samples = winerig.read_wav(cap)
        assert rate == RATE, rate
        windows = tone_windows(samples, ch)
        expected_rms = LEVEL * 32767 / math.sqrt(2)
        runs = segments(windows)
        winerig.log("heard", "; ".join("%s %.2f-%.2f s" % (n, a, b) for n, a, b in runs))
        order = [n for n, _, _ in runs]
        wanted = [n for n, _, _ in SONGS] + [SONGS[0][0]]
        assert order[:4] == wanted, f"the songs came as {order}, not {wanted}"

        freqs = {name: freq for name, freq, _ in SONGS}
        for name, start, end in runs[:3]:
            c0, c1 = tone_span(samples, ch, freqs[name], start - 0.3, end + 0.3)
            played = sounding_time(samples, ch, c0, c1)
            stalled = (c1 - c0) - played
            difference = played - reference[name]
            winerig.log("%s: %.3f s of sound over %.3f s (%+.1f ms against the decoded file, %.0f ms silent)" %
                        (name, played, c1 - c0, difference * 1000, stalled * 1000))
            # All of the song, no more and no less: nothing cut short, lost or played twice.
            assert abs(difference) <= 0.05, f"{name} has {difference * 1000:+.0f} ms of sound against the decoded"
            # On a busy machine the null sink now and then goes without sound for a few
            # milliseconds and the song goes on after it; a stall of the song is no such thing.
            assert stalled <= MAXIMUM_STALL, f"{name} stood silent for {stalled * 1000:.0f} ms inside it"
            # Windows of full sound carry the song's tone.
            whole = [(t, tone) for t, rms, tone in windows
                     if c0 <= t and t + WINDOW <= c1 and rms >= 0.9 * expected_rms]
            off = [round(t, 2) for t, tone in whole if tone != name]
            winerig.log("%s: %d windows of full sound, %d off its tone" % (name, len(whole), len(off)))
            assert len(whole) >= 0.5 * reference[name] / WINDOW, f"{name}: only {len(whole)} windows of full sound"
            assert len(off) <= 2, f"{name} is off its tone at {off} s"

        # The music was still playing when Escape came (the capture runs from its own start).
        escape_at = escape - recording
        last_end = runs[-1][2]
        winerig.log("last sound at %.2f s, Escape at %.2f s" % (last_end, escape_at))
        assert last_end >= escape_at - 0.6, "the music had stopped before Escape"


if __name__ == "__main__":
    winerig.main_guard(check)
