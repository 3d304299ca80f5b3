"""/t on the demo data with its tiled map: the camera, pressed down with
Shift+Home until it rests, stays above the ground of the demo map. The saved
eye height minus the ground that terrainprobe finds at that point is the
camera's clearance of 1.5 m, so the camera's ground is the map's."""
import os
import tempfile
import time

import winerig
from winecheck import (BARE, check_camera_record, demo_copy, descend, landscape, read_view_state, saved_eye,
                       wait_drawn)

CLEARANCE = 1.5


def check():
    assert os.path.isfile(os.path.join(winerig.BUILD, "demo", "tem", "demo.tem")), "the demo data has no tem\\demo.tem"
    with tempfile.TemporaryDirectory(prefix="corvanel-ground-") as parent, winerig.Session("terrain-ground") as s:
        # The demo's own settings with the tiled map chosen ("random" may pick
        # the image map "bmp" instead).
        # The fewest clouds, so that they slow no frame of the descent.
        data = demo_copy(parent, BARE + ["--set", "general.cloudAmount=1", "--map", "demo.tem"])
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        wait_drawn(s)
        # Down until the ground shows below with thin haze, then on for as
        # long again (at least 3 s): the last metres take longer where the
        # saver draws fewer frames.
        started = time.monotonic()
        near = []

        def rested():
            if not near:
                if landscape(s, "descent"):
                    near.append(time.monotonic())
                return None
            return time.monotonic() - near[0] >= max(3.0, near[0] - started) or None
        descend(s, rested, "the camera down at the ground", timeout=180)
        assert s.is_running(p), "the test window ended by itself"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"

        state = read_view_state(data)
        check_camera_record(state, "the run")
        x, y, z = saved_eye(state)
        r = s.run_exe(os.path.join(winerig.BIN, "terrainprobe.exe"),
                      ["--data", winerig.to_windows_path(data), "demo.tem", f"{x:.9g}", f"{z:.9g}"], check=True)
        ground = float(r.stdout.split()[2])
        winerig.log(f"eye {x:.2f} {y:.4f} {z:.2f}, ground {ground:.4f}")
        assert ground > 50, f"the camera came down over water at {x:.1f},{z:.1f} (ground {ground} m)"
        assert y - ground >= CLEARANCE - 0.01, f"eye {y} m is below the ground {ground} m plus the clearance"
        assert y - ground <= CLEARANCE + 0.01, f"eye {y} m did not come down to the ground {ground} m"


if __name__ == "__main__":
    winerig.main_guard(check)
