"""Ending rules with the interactive mode, and when "Fennick.ini" is written:
- /s: after F1 neither keys, clicks nor mouse moves end the saver, Escape
  does, and the view state is written;
- /s without F1: a key ends it and no view state is written;
- /t: keys do not end it, Escape does, and the view state is written; the
  next run reads it back without damage and writes it again."""
import os
import tempfile
import time

import winerig
from winecheck import VIEW_STATE, check_camera_record, read_view_state as view_state


def assert_view_state(folder, what):
    data = view_state(folder)
    check_camera_record(data, what)
    assert not os.path.exists(os.path.join(folder, VIEW_STATE + ".new")), f"{what}: temporary file left"
    return data


def still_running(s, p, what, settle=2.0):
    # The ending rule acts within the message that triggers it; give the
    # saver a bounded time to react before judging.
    deadline = time.monotonic() + settle
    while time.monotonic() < deadline:
        if not s.is_running(p):
            raise AssertionError(f"the saver ended after {what}")
        time.sleep(0.2)


def start(s, folder, switch):
    s.set_installdir(folder)
    p = s.start_saver(switch, cwd=folder)
    w = s.wait_window(timeout=60)[0]
    # Let the device come up and a few frames run.
    time.sleep(2.0)
    assert s.is_running(p), f"{switch} ended by itself"
    return p, w


def interactive_full_screen(s, folder):
    p, w = start(s, folder, "/s")
    left, top, right, bottom = w["rect"]
    s.key("F1")
    still_running(s, p, "F1")
    s.key("a", "Up", "space")
    still_running(s, p, "keys after F1")
    for i in range(10):
        s.mouse_move(left + 100 + 37 * i, top + 100 + 23 * i)
    still_running(s, p, "mouse moves after F1")
    s.click(left + 300, top + 300)
    still_running(s, p, "a click after F1")
    s.key("Escape")
    rc = s.wait_exit(p, timeout=30)
    assert rc == 0, f"exit code {rc}"
    assert_view_state(folder, "an interactive full-screen run")


def plain_full_screen(s, folder):
    p, w = start(s, folder, "/s")
    s.key("a")
    rc = s.wait_exit(p, timeout=30)
    assert rc == 0, f"exit code {rc}"
    assert view_state(folder) is None, "Fennick.ini written after a plain full-screen run"


def test_window(s, folder):
    p, w = start(s, folder, "/t")
    s.key("a", "Up")
    still_running(s, p, "keys in /t")
    s.key("Escape")
    assert s.wait_exit(p, timeout=30) == 0
    first = assert_view_state(folder, "a /t run")
    # Damage the file: the next run keeps its defaults and writes a good one.
    with open(os.path.join(folder, VIEW_STATE), "wb") as f:
        f.write(first[:700])
    p, w = start(s, folder, "/t")
    s.key("Escape")
    assert s.wait_exit(p, timeout=30) == 0
    assert_view_state(folder, "a /t run over a damaged file")


def check():
    with winerig.Session("saverapp-modes") as s:
        for name, run in (("interactive", interactive_full_screen), ("plain", plain_full_screen),
                          ("test", test_window)):
            with tempfile.TemporaryDirectory(prefix=f"corvanel-{name}-") as folder:
                winerig.log("case", name)
                run(s, folder)


if __name__ == "__main__":
    winerig.main_guard(check)
