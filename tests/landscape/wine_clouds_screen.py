"""/t on the demo data draws the clouds: with the "Cloud" amount at its
largest and the cloud colour a magenta that nothing else in the landscape
has, the picture shows magenta cloud shapes (the cloud sheet's soft masks:
many shades, not one flat colour) over the sky and the ground, and keeps
showing them after a device reset. With the same colour at alpha 0 the
landscape is drawn without a single magenta pixel, so the colour came from
the clouds."""
import os
import tempfile
import time

import winerig
from winecheck import client_rect, demo_copy, resize_saver, sky_share, write_config

MAGENTA = 0xffff00ff


def magenta(p):
    """Cloud texels (near white) times the magenta colour, blended over the
    blue sky or the ground: red and blue well above green."""
    r, g, b = p
    return r > g + 60 and b > g + 60


def shares(img, rect):
    """Magenta share, sky share and magenta shades of the client area; none
    while part of it is black (not drawn since the window grew)."""
    left, top, right, bottom = rect
    pixels = list(img.region(left + 2, top + 2, right - 2, bottom - 2))
    if sum(1 for p in pixels if max(p) < 8) > 0.01 * len(pixels):
        return 0, 0, 0
    clouds = [p for p in pixels if magenta(p)]
    return (len(clouds) / len(pixels), sky_share(pixels),
            len({(r // 8, g // 8, b // 8) for r, g, b in clouds}))


def run_saver(s, data, colour, label, wanted):
    """Starts /t with the largest cloud amount and the given cloud colour,
    polls its picture until `wanted` accepts it, and returns the saver."""
    write_config(data, ["--map", "demo.tem", "--set", "general.cloudAmount=500", "--set", f"general.cloudColor={colour}"])
    p = s.start_saver("/t", cwd=data)
    s.wait_window(timeout=60)

    def picture():
        rect = client_rect(s)
        img = s.screenshot(label)
        cloud, sky, shades = shares(img, rect)
        winerig.log(f"{label} {rect}: {cloud:.4f} magenta in {shades} shades, {sky:.2f} sky-coloured")
        return (img, rect) if wanted(cloud, sky, shades) else None
    return p, s.poll(picture, timeout=120, interval=1.0, what=f"the picture ({label})")


def stop(s, p):
    assert s.is_running(p), "the saver ended by itself"
    s.key("Escape")
    rc = s.wait_exit(p, timeout=30)
    assert rc == 0, f"exit code {rc}"


def check():
    assert os.path.isfile(os.path.join(winerig.BUILD, "demo", "pack.dat")), "the demo data has no pack.dat"
    with tempfile.TemporaryDirectory(prefix="corvanel-clouds-") as parent, winerig.Session("clouds-screen") as s:
        data = demo_copy(parent)
        s.set_installdir(data)

        # 2000 clouds over a 288 km field repeated around the camera: some
        # always lie in view, as shapes of many shades.
        def clouds_shown(cloud, sky, shades):
            return cloud > 0.003 and shades >= 6 and sky > 0.02
        p, _ = run_saver(s, data, MAGENTA, "clouds", clouds_shown)

        resize_saver(s, 700, 500)

        def resized_with_clouds():
            rect = client_rect(s)
            if rect[2] - rect[0] != 700:
                return None
            img = s.screenshot("clouds-after-reset")
            cloud, sky, shades = shares(img, rect)
            winerig.log(f"after reset {rect}: {cloud:.4f} magenta in {shades} shades, {sky:.2f} sky-coloured")
            return img if clouds_shown(cloud, sky, shades) else None
        s.poll(resized_with_clouds, timeout=90, interval=1.0, what="clouds after the device reset")
        stop(s, p)

        # The control: the same colour at alpha 0. Once the whole view is
        # drawn, three pictures a second apart hold no magenta at all.
        p, _ = run_saver(s, data, MAGENTA & 0x00ffffff, "transparent", lambda cloud, sky, shades: sky > 0.02)
        for n in range(3):
            time.sleep(1.0)
            rect = client_rect(s)
            img = s.screenshot(f"transparent-{n}")
            cloud = img.count(magenta, rect[0], rect[1], rect[2], rect[3])
            assert cloud == 0, f"{cloud} magenta pixels with transparent clouds"
        stop(s, p)


if __name__ == "__main__":
    winerig.main_guard(check)
