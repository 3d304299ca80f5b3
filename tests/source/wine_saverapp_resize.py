"""A resize of the test window resets the device and restores the scene, but
does not read "Fennick.ini" again: the camera flown before the resize is not
snapped back to the saved view, and the banner is drawn again on the new
device."""
import math
import tempfile
import time

import winerig
from winecheck import banner_yellow as yellow, check_camera_record, read_view_state, resize_saver, saved_eye


def eye(folder, what):
    data = read_view_state(folder)
    check_camera_record(data, what)
    return saved_eye(data)


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-resize-") as folder, \
            winerig.Session("saverapp-resize") as s:
        s.set_installdir(folder)
        # A first run leaves the saved view.
        p = s.start_saver("/t", cwd=folder)
        s.wait_window(timeout=60)
        time.sleep(1.0)
        s.key("Escape")
        assert s.wait_exit(p, timeout=30) == 0
        saved = eye(folder, "the first run")

        p = s.start_saver("/t", cwd=folder)
        s.wait_window(timeout=60)
        time.sleep(1.5)
        # Fly forward for a while, then resize the window.
        s.key_down("Up")
        time.sleep(3.0)
        s.key_up("Up")
        w = resize_saver(s, 700, 500)[0]
        left, top = w["rect"][0], w["rect"][1]

        def banner():
            img = s.screenshot("after-resize")
            return img.count(yellow, left, top, left + 460, top + 50) > 300 or None
        s.poll(banner, timeout=10, interval=0.5, what="the banner on the reset device")
        assert s.is_running(p), "the saver ended at the resize"
        s.key("Escape")
        assert s.wait_exit(p, timeout=30) == 0

        flown = eye(folder, "the run with the resize")
        moved = math.hypot(flown[0] - saved[0], flown[2] - saved[2])
        winerig.log("saved", saved, "final", flown, "moved", round(moved, 1))
        # About 3 s of Up reach some 150 m, and the glide after it more; a
        # view re-read at the resize would leave only the glide after it.
        assert moved > 120, f"camera only {moved:.1f} m from the saved view: the resize re-read it"


if __name__ == "__main__":
    winerig.main_guard(check)
