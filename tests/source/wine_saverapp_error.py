"""A test window whose device cannot be made shows the floating error box and
nothing else: no message box comes up over it (the maximised window's resize
has no device to reset), and Escape still ends the run."""
import os

import winerig

WINTEST = os.path.join(winerig.BUILD, "wintest_source.exe")
MESSAGE_BOX_CLASS = "#32770"


def light_box(image, left, top, right, bottom):
    """Bounding box of the light pixels (the error box) inside the window, or None."""
    xs, ys = [], []
    for y in range(max(top, 0), min(bottom, image.height), 2):
        for x in range(max(left, 0), min(right, image.width), 2):
            if min(image.pixel(x, y)) >= 160:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def main():
    if not os.path.exists(WINTEST):
        raise winerig.RigError(f"{WINTEST} has not been built")
    with winerig.Session("saverapp-error") as s:
        p = s.start(WINTEST, ["/t", "--gtest_also_run_disabled_tests",
                              "--gtest_filter=SaverAppChild.DISABLED_TestWindowWithoutDeviceShowsTheErrorBox"],
                    name="child-error")
        w = s.wait_window(timeout=60)[0]
        left, top, right, bottom = w["rect"]

        def box_seen(label):
            b = light_box(s.screenshot(label), left, top, right, bottom)
            return b if b and 250 <= b[2] - b[0] <= 310 and 120 <= b[3] - b[1] <= 160 else None

        first = s.poll(lambda: box_seen("error-box"), timeout=30, interval=0.5, what="the error box")
        s.poll(lambda: (lambda b: b if b and b != first else None)(box_seen("error-box-later")),
               timeout=30, interval=0.5, what="the error box to move")
        assert not s.windows(MESSAGE_BOX_CLASS), "a message box over the error box"
        assert s.is_running(p), "the error run ended by itself"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        with open(p.logfile, errors="replace") as f:
            out = f.read()
        assert rc == 0, out


if __name__ == "__main__":
    winerig.main_guard(main)
