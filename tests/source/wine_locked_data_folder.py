"""A data folder nothing may be written to (the folder and its record files
"config.ini" and "Fennick.ini" made immutable, which binds root too): /t on
the demo data draws frames for 10 s, and Escape, after which the test window
saves its view state, ends it with exit code 0; /c with a click on OK, which
saves the settings, says in a message box that they could not be saved, and
once that is closed ends with 0 as well. Afterwards every file of the folder
is as it was and none has come or gone (no temporary file left). The same
runs in a writable copy without the two files first show that each run
writes its file there. The attribute is always taken off again. A machine
that cannot set it skips the check and says why."""
import os
import tempfile

import winerig
from winecheck import (FRAME_TRACE, VIEW_STATE, Immutable, demo_copy, end_saver, focus_saver, folder_snapshot,
                       immutable_refused, view_state_valid, wait_saver_window, watch_drawing)

CONFIG = "config.ini"
DIALOG_CLASS = "#32770"
# The main settings dialog is 186 x 110 dialog units; OK spans 40-90 x 92-106.
OK_CENTRE = (65 / 186, 99 / 110)
DRAW_SECONDS = 10.0
# What the saver says when OK cannot write "config.ini", in its message box's text control.
NOT_SAVED = 'The settings could not be saved to "config.ini".'
MESSAGE_TEXT_ID = 65535


def winprobe():
    return os.path.join(winerig.BIN, "winprobe.exe")


def run_test_window(s, folder, label):
    p = s.start_saver("/t", cwd=folder)
    try:
        wait_saver_window(s, p)
        drawn = watch_drawing(s, p, DRAW_SECONDS)
        focus_saver(s)
        rc = end_saver(s, p, timeout=30)
    finally:
        s.kill(p)
    winerig.log(f"{label} /t: {drawn}; exit code {rc}")
    assert rc == 0, f"{label} /t: exit code {rc} after Escape"


def run_settings_ok(s, folder, label, refused):
    """/c and a click on OK; when refused, the saver says it could not save,
    and that message box is closed."""
    p = s.start_saver("/c", cwd=folder)
    try:
        s.poll(lambda: not s.is_running(p) or s.windows(DIALOG_CLASS), timeout=60, interval=0.3,
               what="the settings dialog")
        assert s.is_running(p), f"{label} /c: ended at its start with exit code {p.returncode}"
        left, top, right, bottom = s.windows(DIALOG_CLASS)[0]["rect"]
        s.click(int(left + OK_CENTRE[0] * (right - left)), int(top + OK_CENTRE[1] * (bottom - top)))
        if refused:
            s.poll(lambda: not s.is_running(p) or NOT_SAVED in s.control_texts(DIALOG_CLASS, MESSAGE_TEXT_ID),
                   timeout=30, interval=0.3, what="the message that the settings could not be saved")
            assert s.is_running(p), f"{label} /c: ended with exit code {p.returncode}, saying nothing"
            s.screenshot(f"{label}-not-saved")
            s.run_exe(winprobe(), ["close", DIALOG_CLASS], timeout=30)
        rc = s.wait_exit(p, timeout=30)
    finally:
        s.kill(p)
    winerig.log(f"{label} /c: exit code {rc}")
    assert rc == 0, f"{label} /c: exit code {rc} after OK"


def main():
    with tempfile.TemporaryDirectory(prefix="locked-", dir=winerig.BUILD) as work:
        refused = immutable_refused(work)
        if refused:
            raise winerig.Skip(f"no folder can be locked: {refused}")
        check(work)


def check(work):
    with winerig.Session("locked-data-folder") as s:
        s.env["CORVANEL_WINEDEBUG"] = FRAME_TRACE

        writable = demo_copy(work, name="writable")
        for name in (CONFIG, VIEW_STATE):
            os.remove(os.path.join(writable, name))
        s.set_installdir(writable)
        run_test_window(s, writable, "writable")
        valid, why = view_state_valid(writable)
        assert valid, f"the writable folder's {VIEW_STATE} after /t: {why}"
        run_settings_ok(s, writable, "writable", refused=False)
        assert os.path.isfile(os.path.join(writable, CONFIG)), f"OK wrote no {CONFIG} in the writable folder"

        locked = demo_copy(work, name="locked")
        before = folder_snapshot(locked)
        s.set_installdir(locked)
        with Immutable([locked] + [os.path.join(locked, n) for n in (CONFIG, VIEW_STATE)]):
            run_test_window(s, locked, "locked")
            run_settings_ok(s, locked, "locked", refused=True)
            after = folder_snapshot(locked)
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        assert not changed, f"the locked folder changed: {changed}"


if __name__ == "__main__":
    winerig.main_guard(main)
