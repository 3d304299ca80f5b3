"""Key presses that the saver is sure to see, for the traffic's Wine checks.

The saver drains its window messages between frames and the camera polls its
one-shot keys once per frame, so a key that goes down and up within one frame
is never seen. Under load a frame can take long (the first frames that draw
smoke, for one), so a press here lasts at least two seconds and until the
screen has shown enough new frames: the device shows a frame up to three
frames after the saver issued it, so five changes of the screen mean that a
frame begun after the key arrived has been drawn. The display's auto-repeat
is off, so a long hold is still one press, and the saver's window holds the X
input focus (without a window manager the focus follows the pointer, and
presses were lost)."""
import ctypes
import hashlib
import subprocess
import time

import winerig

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


def saver_x_window(s):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{SAVER_TITLE}$"], env=s.env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30)
    found = r.stdout.split()
    if len(found) != 1:
        raise winerig.RigError(f"{len(found)} visible windows named {SAVER_TITLE}")
    return found[0]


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
