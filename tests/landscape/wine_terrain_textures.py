"""/t on the demo data covers the ground with its land tiles: once they are
built, the ground near the camera shows the land images' colours, not the
grey of the untextured ground, and varies from place to place. Each of two
device resets (window resizes) drops every tile; the tiles are built again
and the ground, drawn at the new size, is textured once more."""
import os
import tempfile

import winerig
from winecheck import (BARE, CLEAR_SKY, assert_ground_varied, bands, client_rect, demo_copy, descend, distinct,
                       resize_saver, sky_share, wait_drawn)

# The untextured ground is the vertex colour (grey, less the haze) times the
# grey detail texture; the demo's land images are coloured.
CHROMA = 24


def coloured(p):
    return max(p) - min(p) >= CHROMA


def textured(s, label, width):
    """The picture when the window is the given width, the upper view sky
    and the lower view coloured ground of many shades; else None."""
    rect = client_rect(s)
    if rect[2] - rect[0] != width:
        return None
    img = s.screenshot(label)
    sky = bands(img, rect, (0.04, 0.22))
    ground = bands(img, rect, (0.80, 0.96))
    upper, lower = sky_share(sky), sky_share(ground)
    # The interface's panels may show over the middle and the right of the
    # lower view; the left of it is ground alone.
    left = bands(img, rect, (0.80, 0.96), (0.0, 0.45))
    ground_colour = sum(1 for p in left if coloured(p)) / len(left)
    winerig.log(f"{label} {rect}: sky band {upper:.2f} sky-coloured; ground band {lower:.2f} "
                f"sky-coloured, {ground_colour:.2f} coloured, {distinct(ground)} shades")
    if upper > 0.95 and lower < 0.05 and ground_colour > 0.9 and distinct(ground) >= 12:
        return img, rect
    return None


def wait_textured(s, label, width):
    img, rect = s.poll(lambda: textured(s, label, width), timeout=120, interval=1.0,
                       what=f"textured ground ({label})")
    assert_ground_varied(img, rect, label)  # texture detail


def check():
    assert os.path.isfile(os.path.join(winerig.BUILD, "demo", "tem", "demo.tem")), "the demo data has no tem\\demo.tem"
    with tempfile.TemporaryDirectory(prefix="corvanel-textures-") as parent, winerig.Session("terrain-textures") as s:
        data = demo_copy(parent, BARE + CLEAR_SKY + ["--map", "demo.tem"])
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        wait_drawn(s)
        rect = client_rect(s)
        width = rect[2] - rect[0]
        descend(s, lambda: textured(s, "descent", width), "the camera down at textured ground")
        wait_textured(s, "first-device", width)

        # Each size is larger than the last: the uncovered part stays black
        # until the saver draws again after its reset.
        for n, (w, h) in enumerate(((700, 500), (800, 600)), 1):
            resize_saver(s, w, h)
            wait_textured(s, f"reset-{n}", w)
            assert s.is_running(p), f"the saver ended at device reset {n}"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"


if __name__ == "__main__":
    winerig.main_guard(check)
