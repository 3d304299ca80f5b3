"""A machine without Direct3D 9 (Wine's d3d9 taken away for the run): the
saver on the demo data shows its floating error box and no device. In the
test window (/t) the box is wholly inside the window in every one of 30
pictures over 15 s, keeps its size and moves; Escape ends it with exit code
0. Full screen (/s) shows the box on the screen, and a key ends it with 0.
In both the only text drawn is the box's, the program's text for a missing
Direct3D (Wine's text trace names each string drawn)."""
import re
import tempfile
import time

import childrun
import winerig
from winecheck import demo_copy, end_saver, focus_saver, wait_saver_window

WITHOUT_DIRECT3D = "d3d9="
# The program's string for the error "the Direct3D object cannot be created".
NO_DIRECT3D_TEXT = "Direct3D 9 is not installed on this computer."
TEXT_TRACE = "-all,+text"
# DrawTextExW's trace line: the string, its length, the rectangle and the
# flags; DT_CALCRECT (0x400) only measures.
DRAWN = re.compile(r'trace:text:DrawTextExW L"((?:[^"\\]|\\.)*)", -?\d+, \[[^]]*\] ([0-9a-f]+)')
DT_CALCRECT = 0x400
SAMPLES = 30
SAMPLE_SECONDS = 15.0
# The box is 300 x 150 pixels with a black frame; the light pixels inside,
# found on every second pixel, span a little less.
BOX_LIGHT = ((290, 300), (140, 150))


def light_box(image):
    """The bounding box (left, top, right, bottom) of the light pixels, or None."""
    xs, ys = [], []
    for y in range(0, image.height, 2):
        for x in range(0, image.width, 2):
            if childrun.light(image.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def whole_box(box):
    if box is None:
        return False
    (least_w, most_w), (least_h, most_h) = BOX_LIGHT
    return least_w <= box[2] - box[0] <= most_w and least_h <= box[3] - box[1] <= most_h


def inside(box, rect):
    return rect[0] <= box[0] and rect[1] <= box[1] and box[2] < rect[2] and box[3] < rect[3]


def drawn_texts(logfile):
    """{string: how often it was drawn} from the saver's text trace."""
    counts = {}
    with open(logfile, errors="replace") as f:
        for m in DRAWN.finditer(f.read()):
            if not int(m.group(2), 16) & DT_CALCRECT:
                counts[m.group(1)] = counts.get(m.group(1), 0) + 1
    return counts


def check_box_text(p, mode):
    texts = drawn_texts(p.logfile)
    winerig.log(f"{mode}: drawn texts {texts}")
    assert set(texts) == {NO_DIRECT3D_TEXT}, f"{mode}: the texts drawn were {texts}, not only {NO_DIRECT3D_TEXT!r}"


def saver_rect(s):
    ws = [w for w in s.windows() if w["visible"]]
    assert len(ws) == 1, f"{len(ws)} visible saver windows: {ws}"
    return ws[0]["rect"]


def check_test_window(s, folder):
    p = s.start_saver("/t", cwd=folder)
    wait_saver_window(s, p)
    s.poll(lambda: whole_box(light_box(s.screenshot("test-first"))), timeout=30, interval=0.5,
           what="the error box")
    outside = []
    places = set()
    started = time.monotonic()
    for i in range(SAMPLES):
        time.sleep(max(0.0, started + i * SAMPLE_SECONDS / SAMPLES - time.monotonic()))
        rect = saver_rect(s)
        box = light_box(s.screenshot(f"test-{i:02d}"))
        if not (whole_box(box) and inside(box, rect)):
            outside.append(f"{i}: box {box} in window {rect}")
        elif box:
            places.add(box[:2])
    assert s.is_running(p), f"the saver ended by itself with exit code {p.returncode}"
    winerig.log(f"/t: the box was whole and inside the window in {SAMPLES - len(outside)} of {SAMPLES} pictures, "
                f"at {len(places)} places")
    assert not outside, "the error box was not wholly inside the test window:\n  " + "\n  ".join(outside)
    assert len(places) >= SAMPLES // 2, f"the error box stood still: {sorted(places)}"
    focus_saver(s)
    rc = end_saver(s, p, timeout=30)
    assert rc == 0, f"/t: exit code {rc} after Escape"
    check_box_text(p, "/t")


def check_full_screen(s, folder):
    p = s.start_saver("/s", cwd=folder)
    wait_saver_window(s, p)
    w = s.wait_window(timeout=10)[0]
    assert w["topmost"] and w["rect"] == (0, 0, 1024, 768), w
    box = s.poll(lambda: (lambda b: b if whole_box(b) else None)(light_box(s.screenshot("full-screen"))),
                 timeout=30, interval=0.5, what="the error box on the screen")
    winerig.log("/s: the error box at", box)
    assert s.is_running(p), f"the saver ended by itself with exit code {p.returncode}"
    focus_saver(s)
    s.key("a")
    rc = s.wait_exit(p, timeout=30)
    assert rc == 0, f"/s: exit code {rc} after a key"
    check_box_text(p, "/s")


def main():
    with tempfile.TemporaryDirectory(prefix="no-direct3d-", dir=winerig.BUILD) as work, \
            winerig.Session("no-direct3d") as s:
        folder = demo_copy(work)
        s.set_installdir(folder)
        s.env["CORVANEL_WINEDLLOVERRIDES"] = WITHOUT_DIRECT3D
        s.env["CORVANEL_WINEDEBUG"] = TEXT_TRACE
        check_test_window(s, folder)
        check_full_screen(s, folder)


if __name__ == "__main__":
    winerig.main_guard(main)
