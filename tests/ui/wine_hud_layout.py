"""/t on the demo data: the demo layout keeps the gauges hidden; "D" shows
them where the layout places them (the speed and altitude tapes' centre
lines, the heading tape's baseline), a second "D" hides them again, and the
layout saved at exit reads back the same as the demo's for every gauge."""
import os
import struct
import tempfile
import time

import winerig
from winecheck import VISIBLE, demo_copy, layout, read_view_state

GAUGES = range(0x300, 0x307)
ALTITUDE, SPEED, HEADING = 0x300, 0x301, 0x302


def tape_green(pixel):
    r, g, b = pixel
    return g > 180 and r < 100 and b < 100


def check():
    _, placed = layout(read_view_state(os.path.join(winerig.BUILD, "demo")), "the demo data")
    for gid in GAUGES:
        assert gid in placed, f"the demo layout does not place gauge {gid:#x}"
        assert not placed[gid]["flags"] & VISIBLE, f"the demo layout shows gauge {gid:#x}"

    with tempfile.TemporaryDirectory(prefix="corvanel-hud-") as parent, winerig.Session("hud-layout") as s:
        data = demo_copy(parent)
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        win = s.wait_window(timeout=60)[0]
        left, top, right, bottom = win["rect"]
        # First frames, whatever the load: a window still black has drawn nothing yet.
        s.poll(lambda: s.screenshot("start").count(lambda px: sum(px) > 60, left, top, right, bottom)
               > 0.1 * (right - left) * (bottom - top), timeout=90, interval=0.5, what="the saver's first frames")
        time.sleep(3.0)  # the loaded widgets glide in from far behind the screen

        shots = []

        def screen(label, wanted):
            """A screenshot when its count of tape pixels is as wanted, else None."""
            img = s.screenshot(f"{label}-{len(shots)}")
            shots.append(img)
            return img if wanted(img.count(tape_green, left, top, right, bottom)) else None

        hidden = screen("hidden", lambda n: True)
        before = hidden.count(tape_green, left, top, right, bottom)
        assert before < 30, f"{before} tape pixels before D"
        s.type_text("d")
        shown = s.poll(lambda: screen("shown", lambda n: n > 400), timeout=60, interval=0.5,
                       what="the gauges after D")
        s.type_text("d")
        s.poll(lambda: screen("hidden-again", lambda n: n < 30), timeout=60, interval=0.5,
               what="the gauges hidden by the second D")
        assert s.is_running(p), "the test window ended by itself"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"

        block, saved = layout(read_view_state(data), "the run")
        for gid in GAUGES:
            assert gid in saved, f"gauge {gid:#x} missing from the saved layout"
            assert saved[gid] == placed[gid], f"gauge {gid:#x} saved as {saved[gid]}, placed as {placed[gid]}"

        # Where the tapes must be: a view-space point (x, y, z) lies at
        # half size + x / (z * pixel scale), the viewport at the client's corner.
        half_w, half_h = struct.unpack_from("<2i", block, 40)
        scale = struct.unpack_from("<f", block, 52)[0]
        assert half_w > 0 and half_h > 0 and scale > 0, (half_w, half_h, scale)

        def pixel(x, y, z):
            return left + half_w + x / (z * scale), top + half_h - y / (z * scale)

        def column(img, x, y0, y1):
            return img.count(tape_green, int(x) - 2, int(min(y0, y1)), int(x) + 3, int(max(y0, y1)))

        for gid in (SPEED, ALTITUDE):
            x, y, z = placed[gid]["target"]
            w, h = placed[gid]["size"]
            cx, cy = pixel(x + w / 2, y - h / 2, z)
            _, top_y = pixel(0, y - h / 2 + 3.5, z)
            _, bottom_y = pixel(0, y - h / 2 - 3.5, z)
            lit = column(shown, cx, top_y, bottom_y) - column(hidden, cx, top_y, bottom_y)
            winerig.log(f"gauge {gid:#x}: centre line at x {cx:.0f}, {lit} green pixels")
            assert lit >= 0.5 * (bottom_y - top_y), f"gauge {gid:#x}: only {lit} green pixels on its centre line"
        x, y, z = placed[HEADING]["target"]
        w, h = placed[HEADING]["size"]
        x0, base = pixel(x + w / 2 - 5.5, y - h / 2, z)
        x1, _ = pixel(x + w / 2 + 5.5, y - h / 2, z)
        row = shown.count(tape_green, int(x0), int(base) - 2, int(x1), int(base) + 3)
        winerig.log(f"heading baseline at y {base:.0f}: {row} green pixels")
        assert row >= 0.8 * (x1 - x0), f"the heading tape's baseline has only {row} green pixels"


if __name__ == "__main__":
    winerig.main_guard(check)
