"""/t on the demo data draws the landscape: with the camera brought down to
the ground, the upper part of the view is sky (the dome's smooth blue) and the
lower part is ground (colours unlike the sky's, varying from place to place).
A resize of the window resets the device; the picture comes back the same way
and the saver goes on running."""
import os
import shutil
import subprocess
import tempfile
import time

import winerig


# The bare landscape: no trees or houses over the sky band or the ground's colours.
BARE = ["--set", "general.treeAmount=1", "--set", "general.buildingAmount=30"]


def skyish(p):
    """The demo's sky ("Sky" 0xff304090 towards "Fog2" 0xff3070cf) and its haze
    are blue; one run in 128 has a rose horizon, whose upper sky is a violet
    still well above green and a little above red."""
    r, g, b = p
    return b > r + 10 and b > g + 20


def bands(img, rect, rows, cols=(0.0, 1.0)):
    """Pixels of the given fractions of the client area's height (and width)."""
    left, top, right, bottom = rect
    w, h = right - left, bottom - top
    return list(img.region(max(left + int(cols[0] * w), left + 4), top + int(rows[0] * h),
                           min(left + int(cols[1] * w), right - 4), top + int(rows[1] * h)))


def distinct(pixels, step=8):
    return len({(r // step, g // step, b // step) for r, g, b in pixels})


def client_rect(s):
    ws = [w for w in s.windows() if w["visible"]]
    assert ws, "no visible saver window"
    return ws[0]["rect"]


def wait_drawn(s):
    """The saver's first frames: the upper view is the sky."""
    def drawn():
        rect = client_rect(s)
        sky = bands(s.screenshot("start"), rect, (0.04, 0.22))
        return sum(1 for p in sky if skyish(p)) > 0.95 * len(sky)
    s.poll(drawn, timeout=60, interval=0.5, what="the saver's first frames")


def descend(s, ready, what, timeout=120):
    """Holds Shift+Home (down, fast) until ready() gives a result, and returns
    it. A press made before the saver's window has the focus is lost, so the
    keys go to its focused window, and are pressed again every 15 s while the
    view is not ready."""
    ids = subprocess.run(["xdotool", "search", "--name", "^Corvanel$"], env=s.env, capture_output=True,
                         text=True, timeout=30).stdout.split()
    assert ids, "no X window of the saver"
    presses = [0.0]

    def press():
        s.key_up("Home")
        s.key_up("Shift_L")
        s.xdotool("windowfocus", ids[-1])
        s.key_down("Shift_L")
        s.key_down("Home")
        presses[0] = time.monotonic()

    def down():
        result = ready()
        if result is None and time.monotonic() - presses[0] > 15:
            press()
        return result
    try:
        press()
        return s.poll(down, timeout=timeout, interval=1.0, what=what)
    finally:
        s.key_up("Home")
        s.key_up("Shift_L")


def landscape(s, label):
    """The picture when the upper part of the view is sky and the lower part
    ground of many shades; else None."""
    rect = client_rect(s)
    img = s.screenshot(label)
    sky = bands(img, rect, (0.04, 0.22))
    ground = bands(img, rect, (0.80, 0.96))
    sky_share = sum(1 for p in sky if skyish(p)) / len(sky)
    ground_sky = sum(1 for p in ground if skyish(p)) / len(ground)
    winerig.log(f"{label} {rect}: sky band {sky_share:.2f} sky-coloured, {distinct(sky)} shades; ground band "
                f"{ground_sky:.2f} sky-coloured, {distinct(ground)} shades")
    if sky_share > 0.95 and ground_sky < 0.05 and distinct(ground) >= 12 and distinct(sky) <= 40:
        return img, rect
    return None


def check_picture(s, label):
    img, rect = s.poll(lambda: landscape(s, label), timeout=60, interval=1.0,
                       what=f"sky above and ground below ({label})")
    # The ground is not one flat colour: the brightest and darkest rows differ.
    ground = bands(img, rect, (0.60, 0.98))
    lum = sorted(r + g + b for r, g, b in ground)
    spread = lum[len(lum) * 95 // 100] - lum[len(lum) * 5 // 100]
    assert spread > 30, f"{label}: ground brightness spread {spread}"


def check():
    demo = os.path.join(winerig.BUILD, "demo")
    assert os.path.isfile(os.path.join(demo, "tem", "demo.tem")), "the demo data has no tem\\demo.tem"
    with tempfile.TemporaryDirectory(prefix="corvanel-screen-") as parent, winerig.Session("terrain-screen") as s:
        data = os.path.join(parent, "demo")
        shutil.copytree(demo, data)
        # The fewest clouds, at alpha 0 (drawn, but leaving every pixel as it
        # was): the sky band must show the dome alone.
        s.run_exe(os.path.join(winerig.BIN, "configwriter.exe"),
                  BARE + ["--set", "general.cloudAmount=1", "--set", "general.cloudColor=0x00ffffff",
                          "--map", "demo.tem", winerig.to_windows_path(os.path.join(data, "config.ini"))],
                  check=True)
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        s.wait_window(timeout=60)
        wait_drawn(s)
        descend(s, lambda: landscape(s, "descent"), "the camera down at the ground")
        check_picture(s, "first-device")

        ids = subprocess.run(["xdotool", "search", "--name", "^Corvanel$"], env=s.env, capture_output=True,
                             text=True, timeout=30).stdout.split()
        assert ids, "no X window of the saver"
        for i in ids:
            s.xdotool("windowsize", i, "700", "500")

        def resized():
            ws = [x for x in s.windows() if x["visible"]]
            return ws if ws and ws[0]["rect"][2] - ws[0]["rect"][0] == 700 else None
        s.poll(resized, timeout=20, interval=0.3, what="the resized window")
        check_picture(s, "after-reset")
        assert s.is_running(p), "the saver ended at the device reset"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"


if __name__ == "__main__":
    winerig.main_guard(check)
