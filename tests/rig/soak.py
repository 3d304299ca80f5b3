"""The long run: /t on a copy of the demo data with everything on (the demo
aircraft with trails and engine sound, the music player on a list of short
songs of every kind it plays), a window resize every 30 s (each one a device
reset) and a view key every 20 s, until Escape. The minutes count from the
end of a warm-up: every aircraft followed, every camera view, the other
view keys and both window sizes, a minute from the window's showing at least.

    soak.py [MINUTES]      (default 60; prints one line of figures, exits 1 on a fault)

While it runs, a thread takes a digest of the screen twice a second (a new
frame changes it: the scene moves and the music panel's clock and bars run);
every 10 s the main loop samples the saver's resident memory and reads what
the null sink's capture has gained. Each song is one tone of its own, so the
capture tells which song sounds and where the music falls silent. The engine
sound and the "S" key do not hide a silence: only the songs' tones count.
"""
import array
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import winerig
from winecheck import (demo_copy, focus_saver, host_tool, press, repeat_off, resize_saver, rewrite_config,
                       screen_digest, view_state_valid)

# The faults the run looks for.
FRAME_GAP_LIMIT = 5.0
MEMORY_RISE_LIMIT = 0.02
# In the first minutes after the warm-up the heaps still settle (the land's
# caches fill, Wine's and the driver's heaps grow to their working size): short
# runs have seen one step of 2.5 % on the 32-bit path and of up to 11 % on the
# 64-bit one, flat afterwards; the growth lay in the host C library's heaps
# (Wine's host side and the driver), while the rest stayed flat. A short
# run catches a gross leak, one that is still growing at its end; the long one
# holds the tight limit from the middle to the end.
SHORT_RUN = 10.0
SHORT_RUN_RISE_LIMIT = 0.05
MEMORY_WINDOW = 60.0
WARM_UP = 60.0
SILENCE_LIMIT = 1.5
ESCAPE_LIMIT = 5.0
# How far the capture may trail the run's end (parecord writes in 20 ms pieces).
CAPTURE_LAG = 5.0

SAMPLE_EVERY = 10.0
RESIZE_EVERY = 30.0
KEY_EVERY = 20.0
DIGEST_EVERY = 0.5
SIZES = [(800, 600), (1000, 700)]
# lower case: xdotool sends "F" as Shift+F.
VIEW_KEYS = ["f", "Tab", "c", "s", "d", "F1"]
# Views that "C" steps through.
CAMERA_VIEWS = 8

# The capture: one channel at a quarter of the sink's rate is enough for the tones.
RATE = 11025
TONE_WINDOW = 0.1
SONG_SECONDS = 6
LEVEL = 0.3
# A window holds a song when its tone reaches this share of the songs' level.
HEARD = 0.25
# (file name, tone in Hz, the command that makes it from a 44.1 kHz WAV (IN) or, for
# a rate of its own, from a WAV at that rate). Tones are whole multiples of 10 Hz, so
# each holds whole cycles in a window and the others do not leak into it.
SONGS = [
    ("mpeg1-l3.mp3", 400, 44100, ["lame", "--quiet", "--noreplaygain", "-b", "128", "IN", "OUT"]),
    ("mpeg1-l3-48k-mono.mp3", 520, 48000, ["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", "96", "IN", "OUT"]),
    ("mpeg2-l3-22k.mp3", 660, 22050, ["lame", "--quiet", "--noreplaygain", "-b", "64", "IN", "OUT"]),
    ("mpeg2-l3-16k.mp3", 800, 16000, ["lame", "--quiet", "--noreplaygain", "-b", "48", "IN", "OUT"]),
    ("mpeg25-l3-11k.mp3", 950, 11025, ["lame", "--quiet", "--noreplaygain", "-b", "32", "IN", "OUT"]),
    ("mpeg25-l3-8k.mp3", 1100, 8000, ["lame", "--quiet", "--noreplaygain", "-b", "24", "IN", "OUT"]),
    ("mpeg1-l2.mp2", 1300, 44100, ["twolame", "--quiet", "-b", "192", "IN", "OUT"]),
    ("mpeg2-l2-24k.mp2", 1500, 24000, ["twolame", "--quiet", "-b", "64", "IN", "OUT"]),
]


def make_songs(folder):
    """The songs, made here with Debian's encoders; returns their paths."""
    paths = []
    for name, tone, rate, command in SONGS:
        wav = os.path.join(folder, name + ".wav")
        subprocess.run(["sox", "-n", "-r", str(rate), "-c", "2", "-b", "16", wav, "synth", str(SONG_SECONDS),
                        "sine", str(tone), "vol", str(LEVEL)], check=True, timeout=60)
        out = os.path.join(folder, name)
        subprocess.run([out if a == "OUT" else wav if a == "IN" else a for a in command], check=True, timeout=120,
                       stdout=subprocess.DEVNULL)
        os.remove(wav)
        paths.append(out)
    return paths


def write_config(folder, songs):
    """The demo's "config.ini" with everything on: sound, trails, the player on the songs in order."""
    args = ["--set", "general.sound=1", "--set", "aircraft.trail=1", "--set", "mp3.playerOn=1",
            "--set", "mp3.playMode=1", "--set", "mp3.randomOrder=0"]
    for song in songs:
        args += ["--file", winerig.to_windows_path(song)]
    return rewrite_config(folder, args)


def config_valid(folder):
    r = subprocess.run([host_tool("configwriter"), "--dump", os.path.join(folder, "config.ini")],
                       capture_output=True, text=True, timeout=60)
    return r.returncode == 0, r.stderr.strip()


def resident(pid):
    """(VmRSS, RssAnon, RssFile) in kB of a process."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile"):
                fields[key] = int(value.split()[0])
    return fields.get("VmRSS", 0), fields.get("RssAnon", 0), fields.get("RssFile", 0)


def warm_up_keys(aircraft):
    """Follow, each aircraft in turn, each camera view, then the other view keys, each toggle
    pressed twice so the run starts as the saver does."""
    toggles = [k for k in VIEW_KEYS if k not in ("f", "Tab", "c")]
    return ["f"] + ["Tab"] * aircraft + ["c"] * CAMERA_VIEWS + toggles + toggles


class FrameWatch(threading.Thread):
    """Digests of the screen while the saver runs: the longest time without a change."""

    def __init__(self, s):
        super().__init__(daemon=True)
        self.s = s
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.last_change = None
        self.longest = 0.0
        self.longest_at = None
        self.error = None

    def run(self):
        previous = None
        while not self.stop.is_set():
            try:
                digest = screen_digest(self.s)
            except Exception as e:  # a screen that cannot be read is a fault of the run
                self.error = str(e)
                return
            now = time.monotonic()
            with self.lock:
                if digest != previous:
                    if self.last_change is not None and now - self.last_change > self.longest:
                        self.longest, self.longest_at = now - self.last_change, self.last_change
                    self.last_change = now
                    previous = digest
            self.stop.wait(DIGEST_EVERY)

    def gap_now(self):
        """The longest gap so far, counting the one still open."""
        with self.lock:
            if self.last_change is None:
                return self.longest, self.longest_at
            open_gap = time.monotonic() - self.last_change
            if open_gap > self.longest:
                return open_gap, self.last_change
            return self.longest, self.longest_at


class SongEar:
    """Reads the growing capture: per window of TONE_WINDOW s, which song's tone sounds."""

    def __init__(self, path):
        self.path = path
        self.offset = None
        self.carry = array.array("h")
        self.windows = []  # song index or None, one per window from the capture's start
        n = int(RATE * TONE_WINDOW)
        self.n = n
        self.tables = []
        for _, tone, _, _ in SONGS:
            w = 2 * math.pi * tone / RATE
            self.tables.append(([math.cos(w * i) for i in range(n)], [math.sin(w * i) for i in range(n)]))
        self.least = HEARD * LEVEL * 32767

    def read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, "rb") as f:
            if self.offset is None:
                head = f.read(4096)
                at = head.find(b"data")
                if at < 0:
                    return
                self.offset = at + 8
            f.seek(self.offset)
            raw = f.read()
        raw = raw[:len(raw) // 2 * 2]
        self.offset += len(raw)
        data = array.array("h", raw)
        if sys.byteorder != "little":
            data.byteswap()
        self.carry.extend(data)
        n = self.n
        whole = len(self.carry) // n * n
        for at in range(0, whole, n):
            chunk = self.carry[at:at + n]
            best, loudest = None, self.least
            for index, (cos, sin) in enumerate(self.tables):
                re = sum(v * c for v, c in zip(chunk, cos))
                im = sum(v * s for v, s in zip(chunk, sin))
                level = 2 * math.hypot(re, im) / n
                if level >= loudest:
                    best, loudest = index, level
            self.windows.append(best)
        del self.carry[:whole]

    def figures(self, until):
        """(songs played, longest silence in s, where it began) from the first song to `until` s of capture.
        A song is a run of one tone longer than half a second; the same song twice in a row is one."""
        last = min(len(self.windows), int(until / TONE_WINDOW))
        songs, previous, run, run_song = 0, None, 0, None
        silence, longest, longest_at, started = 0, 0, None, False
        for i in range(last):
            song = self.windows[i]
            if song is None:
                if started:
                    silence += 1
                    if silence > longest:
                        longest, longest_at = silence, (i + 1 - silence) * TONE_WINDOW
                run, run_song = 0, None
                continue
            started = True
            silence = 0
            run = run + 1 if song == run_song else 1
            run_song = song
            if run * TONE_WINDOW > 0.5 and song != previous:
                songs += 1
                previous = song
        return songs, longest * TONE_WINDOW, longest_at


def memory_levels(memory, duration):
    """The resident memory at the middle of the run and at its end, each the lowest sample of a
    window there: it swings by some 5 % from sample to sample as buffers come and go (the floor
    that a leak raises is what counts, not where a swing stands at one sample)."""
    span = max(MEMORY_WINDOW, duration * 0.1)
    middle = [m[1] for m in memory if abs(m[0] - duration / 2) <= span / 2]
    end = [m[1] for m in memory if m[0] >= duration - span]
    return min(middle), min(end)


def memory_fault(memory, duration):
    """What the memory samples (seconds, VmRSS, ...) say of a leak, or None.
    A long run fails when the floor rose more than 2 % from the middle to the end.
    A short run's second half is judged in two quarters: it fails only when the floor
    rose in both by more than half its limit, as a leak does. A cache that fills to
    its size in one step rises in one quarter only. Over the same 3 minutes this
    catches the same steady leak as judging the whole second half at 5 % did."""
    middle, end = memory_levels(memory, duration)
    if duration >= SHORT_RUN * 60:
        rise = (end - middle) / middle
        if rise > MEMORY_RISE_LIMIT:
            return (f"resident memory rose {rise * 100:.1f} % in the second half "
                    f"({middle / 1024:.1f} MB at the middle, {end / 1024:.1f} MB at the end)")
        return None
    span = max(duration / 6, SAMPLE_EVERY)

    def floor(centre):
        return min(m[1] for m in memory if abs(m[0] - centre) <= span / 2)

    floors = [floor(duration / 2), floor(duration * 3 / 4), min(m[1] for m in memory if m[0] >= duration - span)]
    rises = [(b - a) / a for a, b in zip(floors, floors[1:])]
    if min(rises) > SHORT_RUN_RISE_LIMIT / 2:
        return ("resident memory was still growing at the end: " +
                ", ".join(f"{f / 1024:.1f}" for f in floors) + " MB at the middle, three quarters and the end, "
                f"rises of {rises[0] * 100:.1f} % and {rises[1] * 100:.1f} %")
    return None


def soak(minutes):
    demo = os.path.join(winerig.BUILD, "demo")
    assert os.path.isfile(os.path.join(demo, "pack.dat")), "the demo data has not been made"
    duration = minutes * 60.0
    faults = []
    # Runs of different lengths keep apart (their screens, capture and prefix), so a
    # long one can go on beside the short check of the same tree.
    with tempfile.TemporaryDirectory(prefix="soak-", dir=winerig.BUILD) as work, \
            winerig.Session(f"soak-{minutes:g}min", audio=True, prefix=f"wineprefix-soak-{minutes:g}min") as s:
        folder = demo_copy(work)
        songs_dir = os.path.join(work, "songs")
        os.makedirs(songs_dir)
        songs = make_songs(songs_dir)
        aircraft = write_config(folder, songs)
        assert aircraft, "the demo data chooses no aircraft"
        s.set_installdir(folder)
        repeat_off(s)

        cap = os.path.join(s.dir, "capture.wav")
        s.record_start(cap, rate=RATE, channels=1)
        recording = time.monotonic()
        p = s.start_saver("/t", cwd=folder)
        s.wait_window(timeout=120)
        shown = time.monotonic()
        pid = p.popen.pid
        memory = [(0.0,) + resident(pid)]  # (seconds, VmRSS, RssAnon, RssFile)
        frames = FrameWatch(s)
        frames.start()
        ear = SongEar(cap)
        log_path = os.path.join(s.dir, "memory.csv")
        memory_log = open(log_path, "w")
        memory_log.write("seconds,rss_kb,anon_kb,file_kb\n")
        resets, key_index, size_index = 0, 0, 0
        try:
            # A first pass through every view, every aircraft followed and both sizes, and a
            # minute in all, so that what the renderer keeps on first sight of a view or an
            # aircraft close up and the land streamed around the start are in memory before the
            # measured minutes begin (a short run would otherwise judge those first fills as
            # growth: they came as steps of 2 to 4 % after Tab and C).
            for key in warm_up_keys(len(aircraft)):
                focus_saver(s)
                press(s, key)
            for w, h in SIZES:
                resize_saver(s, w, h)
                resets += 1
            # The land and the objects around the start stream in over the first minute.
            while time.monotonic() - shown < WARM_UP:
                if not s.is_running(p):
                    raise winerig.RigError(f"the saver ended by itself while warming up (exit code {p.returncode})")
                time.sleep(1.0)
            started = time.monotonic()
            warm = started - shown
            memory[0] = (-warm,) + memory[0][1:]
            memory_log.write("%.0f,%d,%d,%d\n" % memory[0])
            winerig.log("warmed up in %.0f s: every aircraft followed, every view and both sizes shown" % warm)
            next_sample, next_resize, next_key = 0.0, RESIZE_EVERY, KEY_EVERY / 4
            while True:
                t = time.monotonic() - started
                if t >= duration:
                    break
                if not s.is_running(p):
                    raise winerig.RigError(f"the saver ended by itself after {t:.0f} s "
                                           f"(exit code {p.returncode})")
                if frames.error:
                    raise winerig.RigError(f"the screen could not be read: {frames.error}")
                if t >= next_sample:
                    rss = resident(pid)
                    memory.append((t,) + rss)
                    memory_log.write("%.0f,%d,%d,%d\n" % ((t,) + rss))
                    memory_log.flush()
                    ear.read()
                    gap, _ = frames.gap_now()
                    played, silent, _ = ear.figures(time.monotonic() - recording)
                    winerig.log("%4.0f s: %.1f MB resident (anon %.1f, file %.1f), longest frame gap %.1f s, "
                                "%d songs, longest silence %.1f s, %d resets" %
                                (t, rss[0] / 1024, rss[1] / 1024, rss[2] / 1024, gap, played, silent, resets))
                    next_sample += SAMPLE_EVERY
                elif t >= next_resize:
                    resize_saver(s, *SIZES[size_index % len(SIZES)])
                    size_index += 1
                    resets += 1
                    next_resize += RESIZE_EVERY
                elif t >= next_key:
                    focus_saver(s)
                    press(s, VIEW_KEYS[key_index % len(VIEW_KEYS)])
                    key_index += 1
                    next_key += KEY_EVERY
                else:
                    time.sleep(min(next_sample, next_resize, next_key) - t)

            rss = resident(pid)
            memory.append((time.monotonic() - started,) + rss)
            memory_log.write("%.0f,%d,%d,%d\n" % memory[-1])
            gap, gap_at = frames.gap_now()
            focus_saver(s)
            escape = time.monotonic()
            s.key("Escape")
            try:
                rc = s.wait_exit(p, timeout=ESCAPE_LIMIT)
            except winerig.RigError:
                rc = None
            took = time.monotonic() - escape
        finally:
            frames.stop.set()
            frames.join(timeout=30)
            memory_log.close()
        time.sleep(0.5)
        s.record_stop()
        ear.read()

        if gap > FRAME_GAP_LIMIT:
            faults.append(f"no new frame for {gap:.1f} s from {gap_at - shown:.0f} s after the window showed")
        first, last = memory[0][1], memory[-1][1]
        middle, end = memory_levels(memory, duration)
        leak = memory_fault(memory, duration)
        if leak:
            faults.append(leak)
        played, silent, silent_at = ear.figures(escape - recording)
        # Sound that was never captured cannot show a silence: a capture that stopped early is a fault.
        captured = len(ear.windows) * TONE_WINDOW
        if captured < escape - recording - CAPTURE_LAG:
            faults.append(f"the capture of the null sink ends at {captured:.0f} s of {escape - recording:.0f} s: "
                          "what played after it went unheard")
        if played == 0:
            faults.append("no song was heard")
        if silent > SILENCE_LIMIT:
            faults.append(f"the music fell silent for {silent:.1f} s from {silent_at:.0f} s of the capture")
        if rc is None:
            faults.append(f"Escape did not end the saver within {ESCAPE_LIMIT:.0f} s")
        elif rc != 0:
            faults.append(f"the saver ended with exit code {rc} after Escape")
        for what, (ok, why) in (("config.ini", config_valid(folder)), ("Fennick.ini", view_state_valid(folder))):
            if not ok:
                faults.append(f'"{what}" is not a valid file afterwards: {why}')

        print("soak: %.0f min, %d resets, %d songs played, memory %.0f/%.0f MB (first/last; %.1f/%.1f MB middle/end "
              "floor), longest frame gap %.1f s, longest silence %.1f s, Escape %s" %
              (minutes, resets, played, first / 1024, last / 1024, middle / 1024, end / 1024, gap, silent,
               "not obeyed" if rc is None else "%.1f s, exit code %d" % (took, rc)), flush=True)
        winerig.log("memory samples in", log_path)
    if faults:
        raise winerig.RigError("; ".join(faults))


def end_on_term(*_):
    # A run stopped from outside still ends its saver, display and sound server.
    raise winerig.RigError("stopped by SIGTERM")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, end_on_term)
    winerig.main_guard(lambda: soak(float(sys.argv[1]) if len(sys.argv) > 1 else 60.0))
