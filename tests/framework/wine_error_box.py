"""A forced device failure ("Disable Hardware" on an adapter without a
software device) shows the floating error box, and input still ends the
full-screen saver."""
import os

import childrun
import winerig

KEY = r"HKCU\Software\CorvanelTest\Framework"


def light_box(image):
    """Bounding box and size of the light pixels (the error box), or None."""
    xs, ys, n = [], [], 0
    for y in range(0, image.height, 2):
        for x in range(0, image.width, 2):
            if childrun.light(image.pixel(x, y)):
                xs.append(x)
                ys.append(y)
                n += 1
    if not n:
        return None
    return (min(xs), min(ys), max(xs), max(ys)), n * 4


def main():
    with winerig.Session("framework-error-box") as s:
        s.reg_delete_key(KEY)
        s.reg("add", KEY + r"\Screen 1", "/v", "Disable Hardware", "/t", "REG_DWORD", "/d", "1", "/f")
        try:
            p = childrun.start_child(s, "/s", "ForcedFailureShowsTheErrorBox")
            w = s.wait_window(timeout=60)[0]
            assert w["topmost"] and w["rect"] == (0, 0, 1024, 768), w

            def box_seen(label):
                found = light_box(s.screenshot(label))
                if found and 250 <= found[0][2] - found[0][0] <= 310 and 120 <= found[0][3] - found[0][1] <= 160:
                    return found
                return None

            first = s.poll(lambda: box_seen("error-box"), timeout=30, interval=0.5, what="the error box")
            # The box floats: a later picture shows it elsewhere.
            moved = s.poll(lambda: (lambda b: b if b and b[0] != first[0] else None)(box_seen("error-box-later")),
                           timeout=30, interval=0.5, what="the error box to move")
            winerig.log("error box at", first[0], "then", moved[0])
            assert s.is_running(p)
            s.key("a")
            rc = s.wait_exit(p, timeout=30)
            assert rc == 0, childrun.log_of(p)
        finally:
            s.reg_delete_key(childrun.TEST_ROOT_KEY)


if __name__ == "__main__":
    winerig.main_guard(main)
