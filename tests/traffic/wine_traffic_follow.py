"""/t over a copy of the demo data flies the demo aircraft for 60 s while the
camera follows them: F to the follow views, C through all seven, Tab from
aircraft to aircraft, A with Down to fly one and the throttle keys. The saver
keeps running, ends on Escape with 0, and the view state it saves is the
chase of a moving aircraft: a follow view, the minimum distance of an
aircraft's size, and the speed of flight."""
import math
import os
import struct
import tempfile
import time

import winerig
from winecheck import (CAMERA_IMAGE, check_camera_record, demo_copy, end_saver, focus_saver, press, read_view_state,
                       repeat_off, wait_frames)

RUN_SECONDS = 60
MIN_FOLLOW = CAMERA_IMAGE + 100  # float, after the follow distance
VELOCITY = CAMERA_IMAGE + 100 + 4 + 12
EYE = CAMERA_IMAGE + 100 + 4 + 12 + 12 + 48  # the world matrix's position row
VIEW_INDEX = CAMERA_IMAGE + 400
# The demo aircraft are 3 to 15 m in radius; the camera keeps 1.5 radii.
MIN_FOLLOW_RANGE = (4.5, 22.5)


def check():
    assert os.path.isfile(os.path.join(winerig.BUILD, "demo", "aircraft", "kestrel.cu")), \
        "the demo aircraft have not been made"
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as work, \
            winerig.Session("traffic-follow") as s:
        folder = demo_copy(work)
        s.set_installdir(folder)
        repeat_off(s)
        p = s.start_saver("/t", cwd=folder)
        s.wait_window(timeout=60)
        started = time.monotonic()
        wait_frames(s, 10, what="the first frames")
        focus_saver(s)
        press(s, "f")  # the free view to follow view 1

        # The C presses run through every follow view (7 goes back to 1);
        # Tab, control and the throttle in between.
        actions = ["c", "Tab", "c", "c", "plus", "c", "Tab", "a", "Down", "c", "a", "c", "minus", "c",
                   "Tab", "c", "c", "Tab", "c"]
        expected_view = actions.count("c") % 7 + 1
        step = (RUN_SECONDS - 8) / len(actions)
        for action in actions:
            time.sleep(step)
            assert s.is_running(p), f"the saver ended by itself after {time.monotonic() - started:.0f} s"
            if action == "Down":
                # Held while the aircraft flies some frames under control.
                s.key_down("Down")
                wait_frames(s, 10, what="Down held")
                s.key_up("Down")
            elif action == "c":
                press(s, "c")
            else:
                s.key(action)
        time.sleep(max(0.0, RUN_SECONDS - (time.monotonic() - started)))
        assert s.is_running(p), "the saver ended by itself"
        rc = end_saver(s, p)
        assert rc == 0, f"exit code {rc}"

        state = read_view_state(folder)
        check_camera_record(state, "the traffic run")
        view = struct.unpack_from("<i", state, VIEW_INDEX)[0]
        assert view == expected_view, f"saved view {view}, not view {expected_view} that the C presses end in"
        low, high = MIN_FOLLOW_RANGE
        min_follow = struct.unpack_from("<f", state, MIN_FOLLOW)[0]
        assert low <= min_follow <= high, f"minimum follow distance {min_follow}: no aircraft was followed"
        velocity = struct.unpack_from("<3f", state, VELOCITY)
        eye = struct.unpack_from("<3f", state, EYE)
        assert all(math.isfinite(v) for v in velocity + eye), f"eye {eye}, velocity {velocity}"
        speed = math.sqrt(sum(v * v for v in velocity))
        assert speed > 30, f"the camera moved at {speed:.1f} m/s: it is not chasing an aircraft"
        assert eye[1] > 0, f"eye {eye}"
        winerig.log(f"view {view}, minimum follow distance {min_follow:.2f} m, camera speed {speed:.0f} m/s, eye {eye}")


if __name__ == "__main__":
    winerig.main_guard(check)
