"""The demo data's aircraft in the saver's settings: corvanel.scr /c over a
copy of the demo folder; the "Aircraft Settings" page offers the generated
packs of "aircraft\\" and shows the choices of the demo config.ini."""
import os
import re
import tempfile

import winerig
from winecheck import demo_copy

DIALOG_CLASS = "#32770"
AVAILABLE, ADDED = 1083, 1084  # the page's list boxes
PACKS = ["kestrel", "lancer", "wren", "heron"]
CHOSEN = PACKS * 3
# The main dialog is 186 x 110 dialog units; "Aircraft Settings" spans 28-158 x 30-46.
MAIN_UNITS = (186, 110)
AIRCRAFT_BUTTON = (93, 38)


def entries(lines):
    """The list-box lines "%3d  name" as names, checking the numbering."""
    names = []
    for i, line in enumerate(lines):
        m = re.match(r"^\s*(\d+)  (.*)$", line)
        assert m and int(m.group(1)) == i + 1, f"line {i}: {line!r}"
        names.append(m.group(2))
    return names


def click_in_dialog(s, dialog, units, point):
    # Without a window manager the client area starts 4 pixels in and 23 down.
    left, top, right, bottom = dialog["rect"]
    x = left + 4 + point[0] * (right - left - 8) / units[0]
    y = top + 23 + point[1] * (bottom - top - 27) / units[1]
    s.click(int(x), int(y))


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("CORVANEL_BUILD")) as work, \
            winerig.Session("demo_aircraft") as s:
        folder = demo_copy(work)
        config = open(os.path.join(folder, "config.ini"), "rb").read()
        s.set_installdir(folder)

        p = s.start_saver("/c", cwd=folder)
        main_dialog = s.wait_window(DIALOG_CLASS, timeout=60)[0]
        click_in_dialog(s, main_dialog, MAIN_UNITS, AIRCRAFT_BUTTON)
        s.poll(lambda: len(s.windows(DIALOG_CLASS)) == 2 or None, timeout=30, what="the aircraft page")
        available = s.poll(lambda: s.list_lines(DIALOG_CLASS, AVAILABLE) or None, timeout=30,
                           what="the packs on offer")
        added = s.list_lines(DIALOG_CLASS, ADDED)
        s.screenshot("aircraft-page")

        offered = entries(available)
        assert offered[0] == "null", offered
        assert sorted(offered[1:]) == sorted(PACKS), f"packs on offer: {offered}"
        assert entries(added) == CHOSEN, f"chosen: {entries(added)}"

        s.key("Escape")  # the page
        s.poll(lambda: len(s.windows(DIALOG_CLASS)) == 1 or None, timeout=30, what="the page to close")
        s.key("Escape")  # the main dialog
        s.wait_exit(p, timeout=30)
        assert open(os.path.join(folder, "config.ini"), "rb").read() == config, "Cancel changed config.ini"
    print("demo aircraft on the settings page: ok")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
