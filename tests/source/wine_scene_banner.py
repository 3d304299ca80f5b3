"""/t draws the start banner: yellow text in the top-left corner of the
window during the first seconds, drawn as glyphs (not filled blocks), and
nothing of the banner's own yellow elsewhere (the interface's widgets, which
pile up near the centre as they appear, draw paler yellows whose blended
edges may pass for the banner's)."""
import tempfile

import winerig
from winecheck import banner_solid as solid, banner_yellow as yellow


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-banner-") as data, \
            winerig.Session("scene-banner") as s:
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        w = s.wait_window(timeout=60)[0]
        left, top, right, bottom = w["rect"]
        assert right - left >= 500 and bottom - top >= 300, w

        shots = []

        def banner():
            img = s.screenshot(f"banner-{len(shots)}")
            shots.append(img)
            # The banner starts at (10, 10) of the client area: 29 characters
            # of 24-point Arial, about 380 pixels wide and 30 high.
            inside = img.count(yellow, left, top, left + 460, top + 50)
            return (img, inside) if inside > 300 else None

        img, inside = s.poll(banner, timeout=30, interval=0.5, what="yellow banner text")
        box = 460 * 50
        # Glyphs, not a solid yellow box: most of the box stays unlit.
        assert inside < box * 0.5, f"{inside} of {box} pixels yellow"
        # Text begins near (10, 10): nothing yellow in the margin above it.
        assert img.count(yellow, left, top, left + 460, top + 6) == 0
        # The glyphs' cores carry the banner's own colour...
        cores = img.count(solid, left, top, left + 460, top + 50)
        assert cores > 0.5 * inside, f"{cores} of {inside} yellow pixels in the banner's own colour"
        # ...and none of it lands away from the banner. Widget text edges over the HUD's
        # green lines blend to a yellow too, at any time the widgets move there.
        below = img.count(solid, left, top + 80, right, bottom)
        assert below == 0, f"{below} pixels of the banner's yellow below the banner"

        assert s.is_running(p), "the test window ended by itself"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"


if __name__ == "__main__":
    winerig.main_guard(check)
