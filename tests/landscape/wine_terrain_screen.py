"""/t on the demo data draws the landscape: with the camera brought down to
the ground, the upper part of the view is sky (the dome's smooth blue) and the
lower part is ground (colours unlike the sky's, varying from place to place).
A resize of the window resets the device; the picture comes back the same way
and the saver goes on running."""
import os
import tempfile

import winerig
from winecheck import BARE, CLEAR_SKY, assert_ground_varied, demo_copy, descend, landscape, resize_saver, wait_drawn


def check_picture(s, label):
    img, rect = s.poll(lambda: landscape(s, label), timeout=60, interval=1.0,
                       what=f"sky above and ground below ({label})")
    assert_ground_varied(img, rect, label)


def check():
    assert os.path.isfile(os.path.join(winerig.BUILD, "demo", "tem", "demo.tem")), "the demo data has no tem\\demo.tem"
    with tempfile.TemporaryDirectory(prefix="corvanel-screen-") as parent, winerig.Session("terrain-screen") as s:
        data = demo_copy(parent, BARE + CLEAR_SKY + ["--map", "demo.tem"])
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        wait_drawn(s)
        descend(s, lambda: landscape(s, "descent"), "the camera down at the ground")
        check_picture(s, "first-device")

        resize_saver(s, 700, 500)
        check_picture(s, "after-reset")
        assert s.is_running(p), "the saver ended at the device reset"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"


if __name__ == "__main__":
    winerig.main_guard(check)
