"""Held arrow keys fly the free camera: the eye that closing saves in
"Fennick.ini" has moved forward along the saved view's nose, and the next /t
run starts at that saved view."""
import struct
import tempfile
import time

import winerig
from winecheck import CAMERA_IMAGE, check_camera_record, read_view_state, saved_eye

FORWARD = CAMERA_IMAGE + 320 + 32


def run(s, data, what, hold=None, seconds=2.5):
    p = s.start_saver("/t", cwd=data)
    s.wait_window(timeout=60)
    time.sleep(1.0)
    if hold:
        s.key_down(hold)
        time.sleep(seconds)
        s.key_up(hold)
    else:
        time.sleep(seconds)
    s.key("Escape")
    rc = s.wait_exit(p, timeout=30)
    assert rc == 0, f"{what}: exit code {rc}"
    state = read_view_state(data)
    check_camera_record(state, what)
    return saved_eye(state), struct.unpack_from("<3f", state, FORWARD)


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-camkeys-") as data, \
            winerig.Session("camera-keys") as s:
        s.set_installdir(data)
        eye0, nose0 = run(s, data, "the first run")
        eye1, _ = run(s, data, "the run with Up held", hold="Up")
        eye2, _ = run(s, data, "the run without keys")

        ahead = sum((a - b) * n for a, b, n in zip(eye1, eye0, nose0))
        assert ahead > 20.0, f"Up moved the eye {ahead:.1f} m along the nose ({eye0} -> {eye1})"
        # The next run starts where the last one was saved: without keys the
        # free view holds its horizontal position (it only sinks towards the ground).
        drift = ((eye2[0] - eye1[0]) ** 2 + (eye2[2] - eye1[2]) ** 2) ** 0.5
        assert drift < 1.0, f"the next run did not start at the saved view ({eye1} -> {eye2})"


if __name__ == "__main__":
    winerig.main_guard(check)
