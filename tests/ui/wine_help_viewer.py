"""/t on the demo data: the help viewer waits hidden; F1 shows the lines of
"readme.txt" from the demo pack (white text on many rows of the list's text
column, where the "Help" fallback would give one), and the layout saved at
exit keeps it shown."""
import os
import struct
import tempfile
import time

import winerig
from winecheck import VISIBLE, demo_copy, demo_maker, layout, read_view_state

HELP = 1281


def help_record(data, what):
    """(flags, target, width, height) of the help viewer's record in a view-state file."""
    layout(data, what)
    at = data.find(b"savecbuttonlist\0")
    while at >= 0:
        start = at - 4
        if struct.unpack_from("<i", data, start + 20)[0] == HELP:
            flags = struct.unpack_from("<I", data, start + 28)[0]
            target = struct.unpack_from("<3f", data, start + 32)
            w, h = struct.unpack_from("<2f", data, start + 44)
            return flags, target, w, h
        at = data.find(b"savecbuttonlist\0", at + 1)
    raise AssertionError(f"{what}: no help viewer record")


def white(pixel):
    r, g, b = pixel
    return r > 225 and g > 225 and b > 225


def check():
    flags, _, _, _ = help_record(read_view_state(os.path.join(winerig.BUILD, "demo")), "the demo data")
    assert not flags & VISIBLE, "the demo layout shows the help viewer"

    with tempfile.TemporaryDirectory(prefix="corvanel-help-") as parent, winerig.Session("help-viewer") as s:
        data = demo_copy(parent)
        s.set_installdir(data)
        p = s.start_saver("/t", cwd=data)
        win = s.wait_window(timeout=60)[0]
        left, top, right, bottom = win["rect"]
        time.sleep(3.0)
        before = s.screenshot("before")
        s.key("F1")
        time.sleep(3.0)  # the viewer glides to its place
        after = s.screenshot("after")
        assert s.is_running(p), "the test window ended by itself"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"

        saved = read_view_state(data)
        block, _ = layout(saved, "the run")
        flags, (x, y, z), w, h = help_record(saved, "the run")
        assert flags & VISIBLE, "F1 left the help viewer hidden in the saved layout"
        half_w, half_h = struct.unpack_from("<2i", block, 40)
        scale = struct.unpack_from("<f", block, 52)[0]
        assert half_w > 0 and half_h > 0 and scale > 0, (half_w, half_h, scale)

        def pixel(vx, vy):
            return left + half_w + vx / (z * scale), top + half_h - vy / (z * scale)

        # The list's text column and its 24 full rows.
        d = h / 27
        pitch = (h - 2 * d) / 24
        list_w = w - d
        fractions = [0.003, 0.06, 0.93, 0.03, 0.003]
        total = sum(fractions)
        x0 = x + list_w * sum(fractions[:2]) / total
        x1 = x0 + list_w * fractions[2] / total
        rows = 0
        for j in range(24):
            px0, py0 = pixel(x0, y - d - j * pitch)
            px1, py1 = pixel(x1, y - d - (j + 1) * pitch)
            box = (int(px0), int(py0) + 1, min(int(px1), right), min(int(py1), bottom))
            if box[1] >= box[3] or box[0] >= box[2]:
                continue
            lit = after.count(white, *box) - before.count(white, *box)
            if lit > 10:
                rows += 1
        winerig.log(f"help viewer at {x:.1f},{y:.1f},{z:.1f}: {rows} rows of text")
        lines = sum(1 for line in demo_maker().README.splitlines() if line.strip())
        assert rows >= min(lines, 24) // 2, f"only {rows} rows of text; the readme has {lines} lines"


if __name__ == "__main__":
    winerig.main_guard(check)
