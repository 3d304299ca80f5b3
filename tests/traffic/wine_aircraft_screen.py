"""/t over a copy of the demo data with "Trail" on: in the follow view the
followed aircraft (lit, with its smoke) is drawn around the middle of the
picture, against sky and ground that have no such pale grey pixels; the
run ends on Escape with 0 and saves its view state."""
import os
import shutil
import sys
import tempfile

import winerig
from traffic_winecheck import end_saver, focus_saver, press, repeat_off, saver_picture, wait_frames

sys.path.insert(0, os.path.join(winerig.SOURCE, "tests", "source"))
from saverapp_winecheck import check_camera_record, read_view_state  # noqa: E402


def lit(rgb):
    """A lit aircraft skin or smoke: bright and nearly grey (the sky is blue,
    the demo ground green and brown, the banner yellow)."""
    r, g, b = rgb
    return min(r, g, b) >= 150 and max(r, g, b) - min(r, g, b) <= 30


def middle(rect):
    """The middle of the picture, above the music panel and below the banner."""
    left, top, right, bottom = rect
    w, h = right - left, bottom - top
    return left + w // 4, top + int(0.15 * h), right - w // 4, top + int(0.62 * h)


def check():
    demo = os.path.join(winerig.BUILD, "demo")
    assert os.path.isfile(os.path.join(demo, "aircraft", "kestrel.cu")), "the demo aircraft have not been made"
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as work, \
            winerig.Session("aircraft-screen") as s:
        folder = os.path.join(work, "demo")
        shutil.copytree(demo, folder)
        s.set_installdir(folder)
        repeat_off(s)
        p = s.start_saver("/t", cwd=folder)
        s.wait_window(timeout=60)
        wait_frames(s, 10, what="the first frames")
        focus_saver(s)
        rect = saver_picture(s)
        press(s, "f")  # the free view to follow view 1
        box = middle(rect)
        area = (box[2] - box[0]) * (box[3] - box[1])
        shots = []

        def aircraft():
            img = s.screenshot(f"follow-{len(shots)}")
            shots.append(img)
            n = img.count(lit, *box)
            return (img, n) if n >= 20 else None

        # A followed aircraft seen against the light is dark; after a minute
        # without input the saver changes view and aircraft every 15 s.
        img, n = s.poll(aircraft, timeout=180, interval=0.5, what="a lit aircraft in the middle of the follow view")
        # An aircraft, not a pale flood (a white picture, a surface drawn over everything).
        assert n < area // 4, f"{n} of {area} pixels in the middle are pale grey"
        whole = img.count(lit, rect[0], rect[1], rect[2], rect[1] + box[3] - rect[1])
        winerig.log(f"{n} lit pixels in the middle of the follow view, {whole} above the panel, "
                    f"after {len(shots)} screenshots")

        assert s.is_running(p), "the saver ended by itself"
        rc = end_saver(s, p)
        assert rc == 0, f"exit code {rc}"
        check_camera_record(read_view_state(folder), "the follow run")


if __name__ == "__main__":
    winerig.main_guard(check)
