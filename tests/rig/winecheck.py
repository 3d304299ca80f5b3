"""What the saver's Wine checks share: a copy of the demo data with their
settings, key presses the saver is sure to see, resizing and descending, the
picture predicates, and the view-state records read back after a run."""
import ctypes
import hashlib
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import time

import winerig

# --- data -------------------------------------------------------------

# The bare landscape: no trees or houses over the sky band or the ground's colours.
BARE = ["--set", "general.treeAmount=1", "--set", "general.buildingAmount=30"]
# The fewest clouds, at alpha 0 (drawn, but leaving every pixel as it was):
# the sky band shows the dome alone.
CLEAR_SKY = ["--set", "general.cloudAmount=1", "--set", "general.cloudColor=0x00ffffff"]


def host_tool(name):
    """One of our tools built for this machine (the cross tree's native build)."""
    return os.path.join(os.environ.get("CORVANEL_HOST_BIN", winerig.BIN), name)


def demo_copy(parent, settings=None, name="demo"):
    """A copy of the built demo data in parent/name; with settings (the
    configwriter's arguments) its "config.ini" is written from them. Returns
    the folder."""
    demo = os.path.join(winerig.BUILD, "demo")
    assert os.path.isfile(os.path.join(demo, "config.ini")), f"no demo data in {demo}"
    folder = os.path.join(parent, name)
    shutil.copytree(demo, folder)
    if settings is not None:
        write_config(folder, settings)
    return folder


def write_config(folder, settings):
    subprocess.run([host_tool("configwriter")] + list(settings) + [os.path.join(folder, "config.ini")],
                   check=True, capture_output=True, timeout=60)


def rewrite_config(folder, settings):
    """Writes the folder's "config.ini" again from the defaults and settings,
    with the aircraft it listed; returns their names."""
    dump = subprocess.run([host_tool("configwriter"), "--dump", os.path.join(folder, "config.ini")], check=True,
                          capture_output=True, text=True, timeout=60).stdout
    aircraft = [line.split("=", 1)[1] for line in dump.splitlines() if line.startswith("aircraft.name=")]
    args = ["--defaults"] + list(settings)
    for name in aircraft:
        args += ["--aircraft", name]
    write_config(folder, args)
    return aircraft


def demo_maker():
    """The module that makes the demo data, for the tables it makes it from."""
    path = os.path.join(winerig.SOURCE, "tools", "demodata", "make_demo_data.py")
    found = importlib.util.spec_from_file_location("make_demo_data", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# --- the saver's window and keys --------------------------------------
#
# The saver drains its window messages between frames and the camera polls
# its one-shot keys once per frame, so a key that goes down and up within one
# frame is never seen. Under load a frame can take long (the first frames
# that draw smoke, for one), so a press here lasts at least two seconds and
# until the screen has shown enough new frames: the device shows a frame up
# to three frames after the saver issued it, so five changes of the screen
# mean that a frame begun after the key arrived has been drawn. The display's
# auto-repeat is off, so a long hold is still one press, and the saver's
# window holds the X input focus (without a window manager the focus follows
# the pointer, and presses were lost).

# Frames the device may keep queued ahead of what the screen shows.
QUEUED_FRAMES = 3
SAVER_TITLE = "Corvanel"
# The shortest hold, longer than the slow frames seen under load.
HOLD_SECONDS = 2.0


def repeat_off(s):
    """Turns the auto-repeat of the session's display off (X repeats a key held
    for more than 660 ms, and each repeat is another press for the saver)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(s.display.encode())
    if not display:
        raise winerig.RigError(f"cannot open display {s.display}")
    x11.XAutoRepeatOff(display)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def saver_x_window(s, settle=10.0):
    """The saver's one visible X window. Windows may call the window shown before
    the X server has mapped it (a soak under load found none just after the saver's
    window showed, and its screenshot was still black): look again for settle
    seconds before that counts as a fault."""
    deadline = time.monotonic() + settle
    while True:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{SAVER_TITLE}$"], env=s.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30)
        found = r.stdout.split()
        if len(found) == 1:
            return found[0]
        if time.monotonic() >= deadline:
            raise winerig.RigError(f"{len(found)} visible windows named {SAVER_TITLE} after {settle:.0f} s")
        time.sleep(0.3)


def focus_saver(s):
    """Gives the saver's window the X input focus: without a window manager
    the focus is wherever the pointer is."""
    s.xdotool("windowfocus", "--sync", saver_x_window(s))


def saver_picture(s):
    """The screen rectangle (left, top, right, bottom) of the saver's X
    window, where its frames are shown."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", saver_x_window(s)], env=s.env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30)
    g = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return x, y, x + w, y + h


def client_rect(s, settle=3.0):
    """The client rectangle of the saver's visible window, as Windows sees it.
    Under load a probe has now and then seen no visible window of a saver
    that went on drawing; the probe looks again for settle seconds, and says
    what it saw, before that counts as the window gone."""
    deadline = time.monotonic() + settle
    misses = []
    while True:
        ws = [w for w in s.windows() if w["visible"]]
        if ws:
            if misses:
                winerig.log(f"the saver's window was seen again after {len(misses)} probes without it: {misses[0]}")
            return ws[0]["rect"]
        r = s.last_probe
        misses.append(f"exit {r.returncode}, out {r.stdout.strip()!r}, err {r.stderr.strip()[-300:]!r}")
        assert time.monotonic() < deadline, f"no visible saver window ({len(misses)} probes; the last: {misses[-1]})"
        time.sleep(0.3)


def screen_digest(s):
    """A digest of the whole screen's pixels."""
    for _ in range(4):
        r = subprocess.run(["xwd", "-root", "-silent", "-display", s.display], env=s.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        if r.returncode == 0:
            return hashlib.sha1(r.stdout).digest()
        time.sleep(0.2)  # a window went away during xwd's walk
    raise winerig.RigError("xwd failed four times")


def wait_frames(s, count, timeout=60, what="frames"):
    """Waits until the screen has changed count times (the moving scene and
    the panel's clock change it); bounded."""
    last = screen_digest(s)
    seen = 0
    deadline = time.monotonic() + timeout
    while seen < count:
        if time.monotonic() > deadline:
            raise winerig.RigError(f"{what}: the screen changed {seen} of {count} times in {timeout} s")
        time.sleep(0.02)
        now = screen_digest(s)
        if now != last:
            seen += 1
            last = now


def press(s, key):
    """With repeat_off done: down until the saver has drawn a frame with it,
    then up until a frame has gone by, so a next press of the same key is a
    new one."""
    s.key_down(key)
    held = time.monotonic()
    wait_frames(s, QUEUED_FRAMES + 2, what=f"{key} down")
    time.sleep(max(0.0, HOLD_SECONDS - (time.monotonic() - held)))
    s.key_up(key)
    wait_frames(s, 1, what=f"{key} up")


def end_saver(s, p, timeout=60):
    """Escape until the saver has ended (under load a press can still go
    astray between X and Wine); returns its exit code."""
    deadline = time.monotonic() + timeout
    while s.is_running(p) and time.monotonic() < deadline:
        s.key("Escape")
        try:
            return s.wait_exit(p, timeout=10)
        except winerig.RigError:
            pass
    return s.wait_exit(p, timeout=1)


def resize_saver(s, w, h):
    """Resizes the saver's window (a device reset) and waits until Windows sees the new size."""
    s.xdotool("windowsize", saver_x_window(s), str(w), str(h))

    def resized():
        ws = [x for x in s.windows() if x["visible"]]
        return ws if ws and ws[0]["rect"][2] - ws[0]["rect"][0] == w else None
    return s.poll(resized, timeout=20, interval=0.5, what=f"the window resized to {w}x{h}")


def descend(s, ready, what, timeout=120):
    """Holds Shift+Home (down, fast) until ready() gives a result, and returns
    it. A press made before the saver's window has the focus is lost, so the
    keys go to its focused window, and are pressed again every 15 s while the
    view is not ready."""
    ids = subprocess.run(["xdotool", "search", "--name", f"^{SAVER_TITLE}$"], env=s.env, capture_output=True,
                         text=True, timeout=30).stdout.split()
    assert ids, "no X window of the saver"
    presses = [0.0]

    def down_keys():
        s.key_up("Home")
        s.key_up("Shift_L")
        s.xdotool("windowfocus", ids[-1])
        s.key_down("Shift_L")
        s.key_down("Home")
        presses[0] = time.monotonic()

    def down():
        result = ready()
        if result is None and time.monotonic() - presses[0] > 15:
            down_keys()
        return result
    try:
        down_keys()
        return s.poll(down, timeout=timeout, interval=1.0, what=what)
    finally:
        s.key_up("Home")
        s.key_up("Shift_L")


# --- drawing and the data folder ----------------------------------------

# Wine's frame trace (CORVANEL_WINEDEBUG=-all,+fps): one line per 1.5 s of
# frames, written at a presented frame, so a still view counts as well as a
# moving one.
FRAME_TRACE = "-all,+fps"
PRESENT = b"trace:fps:wined3d_cs_exec_present"


def presents(logfile):
    with open(logfile, "rb") as f:
        return f.read().count(PRESENT)


def wait_saver_window(s, p, timeout=60):
    """Waits for the saver's visible window; a saver that ends first (a library
    it cannot start without) fails at once, with its exit code."""
    s.poll(lambda: not s.is_running(p) or any(w["visible"] for w in s.windows()), timeout=timeout, interval=0.3,
           what="the saver's window")
    assert s.is_running(p), f"the saver ended at its start with exit code {p.returncode}"


def watch_drawing(s, p, seconds, gap_limit=5.0, start_limit=90.0):
    """Waits until the saver, started with FRAME_TRACE, has presented frames for
    seconds with no gap longer than gap_limit; returns a line that says so.
    Fails when it ends by itself, does not begin within start_limit or stalls."""
    deadline = time.monotonic() + start_limit
    seen, first, last, longest = 0, None, None, 0.0
    while True:
        now = time.monotonic()
        assert s.is_running(p), f"the saver ended by itself with exit code {p.returncode} after {seen} frame lines"
        count = presents(p.logfile)
        if count > seen:
            if last is not None:
                longest = max(longest, now - last)
            first = first or now
            seen, last = count, now
        elif last is not None:
            assert now - last <= gap_limit, f"no frame for {now - last:.1f} s after {now - first:.1f} s of drawing"
        if first is not None and now - first >= seconds:
            return f"{seen} frame lines over {now - first:.1f} s, longest gap {longest:.1f} s"
        assert first is not None or now <= deadline, f"no frame within {start_limit:.0f} s"
        time.sleep(0.25)


def folder_snapshot(folder):
    """{relative path: digest of the file, or "folder"}."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(root, d), folder)] = "folder"
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                out[os.path.relpath(os.path.join(root, name), folder)] = hashlib.sha1(f.read()).hexdigest()
    return out


# Run by a guard that outlives the check: it waits for the check's end of a
# pipe to close, however the check ends (a failure, a kill at a time-out),
# and then takes the immutable attribute off again. It forks once more and
# leaves, so that a kill of the check's process tree does not reach it.
_UNLOCK_GUARD = """
import os, subprocess, sys
if os.fork():
    os._exit(0)
os.setsid()
try:
    while os.read(int(sys.argv[1]), 1):
        pass
except OSError:
    pass
subprocess.run(["chattr", "-i", "--"] + sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
"""


def immutable_refused(folder):
    """Why a path in folder cannot be made immutable on this machine (chattr +i
    needs root with the capability for it and a file system that keeps the
    attribute), or None when it can. Tried on a file of its own, removed after."""
    if not shutil.which("chattr"):
        return "chattr is not installed"
    probe = os.path.join(folder, "immutable-probe")
    with open(probe, "w"):
        pass
    try:
        r = subprocess.run(["chattr", "+i", "--", probe], capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            return f"chattr +i is refused here: {r.stderr.strip()}"
        try:
            with open(probe, "a"):
                pass
        except PermissionError:
            return None
        return "chattr +i does not keep a file from being written here"
    finally:
        subprocess.run(["chattr", "-i", "--", probe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)
        os.remove(probe)


class Immutable:
    """Makes paths immutable (chattr +i, which binds root too: nothing in a
    folder so marked can be created, removed or renamed, and a file so marked
    cannot be changed) for a with block, and always takes it off again: at the
    block's end, and through a guard process should the check be killed."""

    def __init__(self, paths):
        self.paths = [os.path.abspath(p) for p in paths]
        self._pipe = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        try:
            subprocess.run([sys.executable, "-c", _UNLOCK_GUARD, str(read_end)] + self.paths, pass_fds=(read_end,),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True, timeout=30)
        finally:
            os.close(read_end)
        self._pipe = write_end
        try:
            r = subprocess.run(["chattr", "+i", "--"] + self.paths, capture_output=True, text=True, timeout=30)
            if r.returncode != 0:
                raise winerig.RigError(f"chattr +i failed (the check needs root and a file system that has the "
                                       f"attribute): {r.stderr.strip()}")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        subprocess.run(["chattr", "-i", "--"] + self.paths, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)
        if self._pipe is not None:
            os.close(self._pipe)  # the guard takes it off once more and ends
            self._pipe = None
        return False


# --- pictures ---------------------------------------------------------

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


def assert_ground_varied(img, rect, label):
    """The ground is not one flat colour: its brightest and darkest rows differ."""
    lum = sorted(r + g + b for r, g, b in bands(img, rect, (0.60, 0.98)))
    spread = lum[len(lum) * 95 // 100] - lum[len(lum) * 5 // 100]
    assert spread > 30, f"{label}: ground brightness spread {spread}"


def distinct(pixels, step=8):
    return len({(r // step, g // step, b // step) for r, g, b in pixels})


def sky_share(pixels):
    return sum(1 for p in pixels if skyish(p)) / len(pixels)


def wait_drawn(s):
    """The saver's first frames: the upper view is the sky."""
    def drawn():
        sky = bands(s.screenshot("start"), client_rect(s), (0.04, 0.22))
        return sky_share(sky) > 0.95
    s.poll(drawn, timeout=60, interval=0.5, what="the saver's first frames")


def landscape(s, label):
    """The picture when the upper part of the view is sky and the lower part
    ground of many shades; else None."""
    rect = client_rect(s)
    img = s.screenshot(label)
    sky = bands(img, rect, (0.04, 0.22))
    ground = bands(img, rect, (0.80, 0.96))
    upper, lower = sky_share(sky), sky_share(ground)
    winerig.log(f"{label} {rect}: sky band {upper:.2f} sky-coloured, {distinct(sky)} shades; ground band "
                f"{lower:.2f} sky-coloured, {distinct(ground)} shades")
    if upper > 0.95 and lower < 0.05 and distinct(ground) >= 12 and distinct(sky) <= 40:
        return img, rect
    return None


def banner_yellow(pixel):
    r, g, b = pixel
    return r > 150 and g > 150 and b < 90


def banner_solid(pixel):
    """The banner's opaque glyph cores, (255, 255, 0). The interface's yellows (widget
    text and frames, the music bars) hold over a third as much blue as red, so over any background
    they stay off this: a stray pixel of it was drawn by the banner."""
    r, g, b = pixel
    return r >= 230 and g >= 230 and b <= 40


# --- the view-state file ----------------------------------------------

VIEW_STATE = "Fennick.ini"
CAMERA_RECORD_TOTAL = 1345
CAMERA_TAG = b"$savecamera$\0"
# The camera image follows the length word and the tag; its view orientation
# matrix starts at image offset 320, the position being its fourth row.
CAMERA_IMAGE = 4 + len(CAMERA_TAG)
_EYE = CAMERA_IMAGE + 320 + 48
# Widget flags kept in the layout record.
VISIBLE, TOGGLED = 0x1, 0x20


def read_view_state(folder):
    """The file's bytes, or None when there is none."""
    path = os.path.join(folder, VIEW_STATE)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def check_camera_record(data, what):
    assert data is not None, f"no {VIEW_STATE} after {what}"
    # A cut file keeps its first length word: the whole record must be there.
    assert len(data) >= CAMERA_RECORD_TOTAL, f"{what}: only {len(data)} bytes"
    total = struct.unpack_from("<i", data, 0)[0]
    assert total == CAMERA_RECORD_TOTAL, f"{what}: first record {total} bytes"
    assert data[4:CAMERA_IMAGE] == CAMERA_TAG, f"{what}: first tag {data[4:CAMERA_IMAGE]!r}"


def saved_eye(data):
    """Eye position of the saved free view (x, y, z)."""
    return struct.unpack_from("<3f", data, _EYE)


def layout(data, what):
    """The widget layout after the camera record: (block words, {id: child fields})."""
    check_camera_record(data, what)
    at = CAMERA_RECORD_TOTAL
    total = struct.unpack_from("<i", data, at)[0]
    assert data[at + 4:at + 17] == b"savecbuttons\0", f"{what}: no layout record"
    assert at + total <= len(data), f"{what}: the layout record passes the file's end"
    block = data[at + 17:at + 177]
    assert struct.unpack_from("<i", block, 4)[0] == 160, f"{what}: block size"
    children = {}
    p = at + 177
    while p < at + total:
        size = struct.unpack_from("<i", data, p)[0]
        if data[p + 4:p + 20] == b"savecbuttonlist\0":  # the help viewer
            assert size > 68, f"{what}: list window record at {p}"
            p += size
            continue
        assert size == 124 and data[p + 4:p + 16] == b"savecbutton\0", f"{what}: child at {p}"
        kind, flags = struct.unpack_from("<iI", data, p + 20)
        target = struct.unpack_from("<3f", data, p + 44)
        w, h = struct.unpack_from("<2f", data, p + 56)
        wid = struct.unpack_from("<i", data, p + 68)[0]
        colours = struct.unpack_from("<4I", data, p + 76)
        children[wid] = {"kind": kind, "flags": flags & (VISIBLE | TOGGLED), "target": target, "size": (w, h),
                         "colours": colours}
        p += size
    return block, children


def view_state_valid(folder):
    """Whether "Fennick.ini" holds a whole camera record and a layout record that reads to its end."""
    try:
        layout(read_view_state(folder), "Fennick.ini")
        return True, ""
    except (AssertionError, struct.error, TypeError) as e:
        return False, str(e)
