"""Damaged data folders: /t (and /s for "config.ini" and "Fennick.ini": /s
reads both but writes no view state at its end) on copies of the demo data,
each with one file damaged: cut to
half, cut to zero bytes, filled with random bytes of its length, or replaced
by a folder of its name. In every case the saver draws frames for at least
10 s (Wine's frame trace names each presented frame, so a still view counts
as well as a moving one), Escape ends it with exit code 0 (pressed again
every 10 s, as a press can go astray under load), and no file of the
folder has changed except "Fennick.ini", which must then be a valid file.

The data copy has a song in its playlist (the player on) and the help text
as a plain "readme.txt" beside a pack without it, so the saver reads both
from the folder. Cases run in a few rig sessions at once, each session with
its own display, server and prefix, one case per saver start."""
import os
import queue
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

import winerig
from winecheck import demo_copy, end_saver, focus_saver, folder_snapshot, host_tool, rewrite_config, view_state_valid

RUN_SECONDS = 10.0
FRAME_GAP_LIMIT = 5.0
START_LIMIT = 90
ESCAPE_LIMIT = 30
SESSIONS = 6
SONG = os.path.join("music", "song.mp3")
# Wine's frame trace: one line per 1.5 s of frames, written at a presented frame.
PRESENT = b"trace:fps:wined3d_cs_exec_present"

DAMAGES = ("half", "empty", "random", "folder")
# The files to damage, beside the modes each is run in.
TARGETS = [
    ("pack.dat", ("/t",)),
    ("config.ini", ("/t", "/s")),
    ("Fennick.ini", ("/t", "/s")),
    (os.path.join("tem", "demo.tem"), ("/t",)),
    (os.path.join("aircraft", "kestrel.cu"), ("/t",)),
    ("texpk.dat", ("/t",)),
    (os.path.join("wav", "tkkp.wav"), ("/t",)),
    (SONG, ("/t",)),
    ("readme.txt", ("/t",)),
]


def pack_entries(path):
    """The members of a pack: [(name, bytes)]."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<i", data, 32)[0]
    start = 44 + count * 96
    out = []
    for i in range(count):
        at = 44 + i * 96
        name = data[at:at + 72].split(b"\0", 1)[0].decode()
        offset, size = struct.unpack_from("<II", data, at + 72)
        out.append((name, data[start + offset:start + offset + size]))
    return out


def prepare_base(work):
    """The demo data with a song and the help text as plain files."""
    base = demo_copy(work, name="base")
    os.makedirs(os.path.join(base, "music"), exist_ok=True)  # the demo has songs of its own there
    wav = os.path.join(work, "song.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3", "sine", "600", "vol", "0.3"],
                   check=True, timeout=60)
    subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", "128", wav, os.path.join(base, SONG)], check=True,
                   timeout=60)
    members = os.path.join(work, "members")
    os.makedirs(members)
    names = []
    readme = None
    for name, data in pack_entries(os.path.join(base, "pack.dat")):
        if name == "readme.txt":
            readme = data
            continue
        with open(os.path.join(members, name), "wb") as f:
            f.write(data)
        names.append(f"{name}={os.path.join(members, name)}")
    assert readme, "the demo pack has no readme.txt"
    with open(os.path.join(base, "readme.txt"), "wb") as f:
        f.write(readme)
    subprocess.run([host_tool("packwriter"), "-o", os.path.join(base, "pack.dat")] + names, check=True,
                   capture_output=True, timeout=60)
    return base


def play_song(folder):
    """The demo's settings with the player on the folder's song."""
    rewrite_config(folder, ["--set", "mp3.playerOn=1", "--set", "mp3.playMode=1",
                            "--file", winerig.to_windows_path(os.path.join(folder, SONG))])


def damage(path, how, seed):
    if how == "half":
        with open(path, "r+b") as f:
            f.truncate(os.path.getsize(path) // 2)
    elif how == "empty":
        open(path, "wb").close()
    elif how == "random":
        size = os.path.getsize(path)
        with open(path, "wb") as f:
            f.write(random.Random(seed).randbytes(size))
    else:
        os.remove(path)
        os.mkdir(path)


def presents(logfile):
    with open(logfile, "rb") as f:
        return f.read().count(PRESENT)


def run_case(s, folder, target, how, mode):
    """Runs one case in a session; returns a fault, or None."""
    before = folder_snapshot(folder)
    s.set_installdir(folder)
    name = f"{target.replace(os.sep, '-')}-{how}-{mode.strip('/')}"
    p = s.start(winerig.SCR, [mode], name=name, cwd=folder)
    try:
        return watch(s, p, folder, before, name, mode)
    finally:
        # A case that failed leaves no saver behind for the next one.
        s.kill(p)


def watch(s, p, folder, before, name, mode):
    deadline = time.monotonic() + START_LIMIT
    seen, first, last, longest = 0, None, None, 0.0
    while True:
        now = time.monotonic()
        if not s.is_running(p):
            return f"ended by itself with exit code {p.returncode} after {seen} frame lines"
        count = presents(p.logfile)
        if count > seen:
            if last is not None:
                longest = max(longest, now - last)
            first = first or now
            seen, last = count, now
        elif last is not None and now - last > FRAME_GAP_LIMIT:
            return f"no frame for {now - last:.1f} s after {now - first:.1f} s of drawing"
        if first is not None and now - first >= RUN_SECONDS:
            break
        if first is None and now > deadline:
            return f"no frame within {START_LIMIT} s"
        time.sleep(0.25)
    drawn = f"{seen} frame lines over {time.monotonic() - first:.1f} s, longest gap {longest:.1f} s"
    focus_saver(s)
    try:
        rc = end_saver(s, p, timeout=ESCAPE_LIMIT)
    except winerig.RigError:
        return f"Escape did not end it within {ESCAPE_LIMIT} s ({drawn})"
    if rc != 0:
        return f"exit code {rc} after Escape ({drawn})"
    after = folder_snapshot(folder)
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    others = [k for k in changed if k != "Fennick.ini"]
    if others:
        return f"changed {others}"
    if changed:
        valid, why = view_state_valid(folder)
        if not valid:
            return f"left an invalid Fennick.ini: {why}"
    winerig.log(f"{name}: {drawn}; Escape ended it; changed {changed or 'nothing'}")
    return None


def check(only=()):
    with tempfile.TemporaryDirectory(prefix="damaged-", dir=winerig.BUILD) as work:
        base = prepare_base(work)
        cases = queue.Queue()
        skipped = []
        total = 0
        for target, modes in TARGETS:
            if only and target not in only:
                continue
            if not os.path.exists(os.path.join(base, target)):
                skipped.append(target)
                continue
            for how in DAMAGES:
                for mode in modes:
                    total += 1
                    cases.put((target, how, mode, total))
        if skipped:
            winerig.log("not in the demo data, not damaged:", ", ".join(skipped))
        faults = []
        lock = threading.Lock()

        def worker(index):
            try:
                with winerig.Session(f"damaged-{index}", audio=True, prefix=f"wineprefix-damaged-{index}") as s:
                    s.env["CORVANEL_WINEDEBUG"] = "-all,+fps"
                    # Several savers draw at once: keep each to a few rasteriser threads.
                    s.env["LP_NUM_THREADS"] = "2"
                    while True:
                        try:
                            target, how, mode, number = cases.get_nowait()
                        except queue.Empty:
                            return
                        folder = os.path.join(work, f"case-{number}")
                        shutil.copytree(base, folder)
                        play_song(folder)
                        damage(os.path.join(folder, target), how, number)
                        fault = run_case(s, folder, target, how, mode)
                        if fault:
                            with lock:
                                faults.append(f"{target} {how} {mode}: {fault}")
                        shutil.rmtree(folder, ignore_errors=True)
            except Exception as e:  # a session that cannot run its cases fails them
                with lock:
                    faults.append(f"session {index}: {type(e).__name__}: {e}")

        threads = [threading.Thread(target=worker, args=(i,)) for i in range(SESSIONS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        winerig.log(f"{total} cases, {len(faults)} faults")
        assert not faults, "\n  ".join([f"{len(faults)} of {total} cases failed:"] + sorted(faults))


if __name__ == "__main__":
    # Targets named on the command line run alone (to look at one file's cases).
    winerig.main_guard(lambda: check(sys.argv[1:]))
