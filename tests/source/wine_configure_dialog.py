"""corvanel.scr /c opens the main settings dialog; a click on its OK writes
"config.ini" in the data folder, Escape (Cancel) leaves it as it was."""
import os
import struct
import tempfile

import winerig

DIALOG_CLASS = "#32770"
# The main dialog is 186 x 110 dialog units; OK spans 40-90 x 92-106.
OK_CENTRE = (65 / 186, 99 / 110)


def records(path):
    data = open(path, "rb").read()
    at, found = 0, []
    while at < len(data):
        total = struct.unpack_from("<i", data, at)[0]
        found.append((data[at + 4:data.index(b"\0", at + 4)].decode(), total))
        at += total
    return found


def run_dialog(s, folder, action, label):
    p = s.start_saver("/c", cwd=folder)
    dialog = s.wait_window(DIALOG_CLASS, timeout=60)[0]
    s.screenshot(label)
    if action == "ok":
        left, top, right, bottom = dialog["rect"]
        s.click(int(left + OK_CENTRE[0] * (right - left)), int(top + OK_CENTRE[1] * (bottom - top)))
    else:
        s.key("Escape")
    rc = s.wait_exit(p, timeout=30)
    assert not s.windows(DIALOG_CLASS), f"{label}: a dialog is still open"
    return rc


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as folder, \
            winerig.Session("configure_dialog") as s:
        s.set_installdir(folder)
        config = os.path.join(folder, "config.ini")

        run_dialog(s, folder, "cancel", "cancel-without-file")
        assert not os.path.exists(config), "Cancel wrote config.ini"

        run_dialog(s, folder, "ok", "ok")
        assert records(config) == [("$saveconfig$", 45), ("$saveconfigfilelist$", 1205),
                                   ("$saveconfigaircraft$", 105), ("$saveconfiggeneral$", 372)], records(config)
        before = open(config, "rb").read()

        run_dialog(s, folder, "cancel", "cancel-with-file")
        assert open(config, "rb").read() == before, "Cancel changed config.ini"
        assert not os.path.exists(config + ".new")
    print("configure dialog: ok")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
