"""/t with "Trail" on over a copy of the demo data whose aircraft wear a flat
magenta livery (their packs made again from the demo's descriptions): in the
follow view the followed aircraft puts magenta pixels in the middle of the
picture, lit side or shaded side, as light and shade scale the colour but keep
its hue. A second run over the demo's own aircraft, in the same view, shows
(almost) no magenta: what the first run finds is the aircraft. Both runs end
on Escape with 0 and save the follow view."""
import os
import shutil
import struct
import subprocess
import tempfile
import time

import winerig
from winecheck import (CAMERA_IMAGE, check_camera_record, demo_copy, demo_maker, end_saver, focus_saver, host_tool,
                       press, read_view_state, repeat_off, saver_picture, wait_frames)

VIEW_INDEX = CAMERA_IMAGE + 400
# Magenta pixels the middle of a follow view must hold (a followed aircraft
# covers about a thousand or more).
FOUND = 200
# What the run without the magenta livery may show of it.
STRAY = 20
# Screenshots of the run without it, a second apart.
CONTROL_SHOTS = 6


def magenta(rgb):
    """The signal livery, lit or in shade (the ambient light leaves about a
    fifth of it) and a little hazed: red and blue alike, green at most half
    of them. The sky is blue, the ground green, brown, grey or white, the
    banner yellow, smoke grey and fire orange; the music panel's grey over
    brown ground comes out a dull purple, with far more green."""
    r, g, b = rgb
    low, high = min(r, b), max(r, b)
    return low >= g + 28 and 2 * g <= low and 3 * low >= 2 * high


def middle(rect):
    """The middle of the picture, above the music panel and below the banner."""
    left, top, right, bottom = rect
    w, h = right - left, bottom - top
    return left + w // 4, top + int(0.15 * h), right - w // 4, top + int(0.62 * h)


def signal_aircraft(parent, data):
    """The demo's aircraft packs again, each with the magenta livery in place of its own."""
    work = os.path.join(parent, "signal-aircraft")
    os.makedirs(work)
    maker = demo_maker()
    cmd = [host_tool("imagewriter")]
    for name, _ in maker.AIRCRAFT:
        cmd += ["--pattern", "signal-aircraft", "--size", "256x256", "--format", "bmp", "-o", name + ".bmp"]
    subprocess.run(cmd, cwd=work, check=True, capture_output=True, timeout=300)
    for name, _ in maker.AIRCRAFT:
        description = os.path.join(maker.HERE, "aircraft", name + ".txt")
        subprocess.run([host_tool("unitpackwriter"), "-o", name + ".cu", description], cwd=work,
                       check=True, capture_output=True, timeout=300)
        shutil.copyfile(os.path.join(work, name + ".cu"), os.path.join(data, "aircraft", name + ".cu"))


def run(parent, name, signal, judge):
    """One saver run from a copy of the demo data, judged in follow view 1."""
    data = demo_copy(parent, name=name)
    if signal:
        signal_aircraft(parent, data)
    with winerig.Session(name) as s:
        s.set_installdir(data)
        repeat_off(s)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        wait_frames(s, 10, what="the first frames")
        focus_saver(s)
        rect = saver_picture(s)
        press(s, "f")  # the free view to follow view 1
        judge(s, rect)
        assert s.is_running(p), f"{name}: the saver ended by itself"
        rc = end_saver(s, p)
        assert rc == 0, f"{name}: exit code {rc}"
    state = read_view_state(data)
    check_camera_record(state, name)
    view = struct.unpack_from("<i", state, VIEW_INDEX)[0]
    assert view == 1, f"{name}: saved view {view}, not follow view 1"


def counts(s, rect, label):
    """Magenta pixels in the middle, and in the whole width above the music panel."""
    img = s.screenshot(label)
    box = middle(rect)
    n, whole = img.count(magenta, *box), img.count(magenta, rect[0], rect[1], rect[2], box[3])
    winerig.log(f"{label} {rect}: {n} magenta pixels in the middle, {whole} above the panel")
    return n, whole


def check():
    demo = os.path.join(winerig.BUILD, "demo")
    assert os.path.isfile(os.path.join(demo, "aircraft", "kestrel.cu")), "the demo aircraft have not been made"
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as parent:

        def aircraft(s, rect):
            shots = []
            started = time.monotonic()

            def found():
                n, whole = counts(s, rect, f"signal-{len(shots)}")
                shots.append(n)
                return (n, whole) if n >= FOUND else None

            n, whole = s.poll(found, timeout=60, interval=0.5, what="the magenta aircraft in the follow view")
            box = middle(rect)
            area = (box[2] - box[0]) * (box[3] - box[1])
            # An aircraft, not a flood (a surface drawn over everything).
            assert n < area // 2, f"{n} of {area} pixels in the middle are magenta"
            winerig.log(f"the magenta aircraft: {n} pixels in the middle, {whole} above the panel, "
                        f"screenshot {len(shots)}, {time.monotonic() - started:.1f} s after the follow view")

        run(parent, "aircraft-signal", True, aircraft)

        def none(s, rect):
            for i in range(CONTROL_SHOTS):
                n, whole = counts(s, rect, f"control-{i}")
                assert whole < STRAY, f"{whole} magenta pixels with the demo's own liveries"
                time.sleep(1.0)

        run(parent, "aircraft-control", False, none)


if __name__ == "__main__":
    winerig.main_guard(check)
