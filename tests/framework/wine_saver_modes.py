"""The saver's run modes under Wine: a test window that presents frames, the
full-screen windows and what ends them, and the preview's two ways out."""
import os
import time

import childrun
import winerig

SCREEN = (0, 0, 1024, 768)


def check_test_window(s):
    p = childrun.start_child(s, "/t", "PresentsFrames")
    w = s.wait_window(timeout=60)[0]
    assert not w["topmost"], w
    left, top, right, bottom = w["rect"]
    cx, cy = (left + right) // 2, (top + bottom) // 2
    s.poll(lambda: s.screenshot("test-window").pixel(cx, cy) == (32, 192, 64), timeout=30, interval=0.5,
           what="frames cleared to the test colour")
    # Keys, clicks and mouse moves do not end a test window.
    s.key("a", "space", "Escape")
    s.click(cx, cy)
    for i in range(10):
        s.mouse_move(100 + 30 * i, 200 + 10 * i)
        time.sleep(0.05)
    time.sleep(1.0)
    assert s.is_running(p), "input ended the test window"
    childrun.close_saver_windows(s)
    rc = s.wait_exit(p, timeout=30)
    assert rc == 0, childrun.log_of(p)

    # The saver itself: a window of its class that keys do not end, exit 0
    # once closed.
    p = s.start_saver("/t")
    s.wait_window(timeout=60)
    s.key("space", "b")
    time.sleep(1.0)
    assert s.is_running(p), "a key ended the saver's test window"
    s.screenshot("saver-test-window")
    childrun.close_saver_windows(s)
    assert s.wait_exit(p, timeout=30) == 0


def check_full_screen_ends_on_a_key(s, switch):
    p = s.start_saver(switch)
    ws = s.wait_window(timeout=60)
    assert len(ws) == 1 and ws[0]["topmost"] and ws[0]["popup"] and ws[0]["rect"] == SCREEN, ws
    s.screenshot("full-screen" + switch.strip("/"))
    time.sleep(1.0)
    assert s.is_running(p), "the full-screen saver ended without input"
    s.key("a")
    assert s.wait_exit(p, timeout=30) == 0


def check_full_screen_ends_on_mouse_moves(s):
    p = s.start_saver("/s")
    s.wait_window(timeout=60)
    time.sleep(1.0)
    assert s.is_running(p), "the full-screen saver ended without input"
    # Moves are spaced so that none is merged with the next. A few distinct
    # positions (Wine may add one of its own when the window appears) stay
    # under the threshold ...
    moves = 0
    for _ in range(2):
        s.mouse_move(200 + 13 * moves, 150 + 7 * moves)
        moves += 1
        time.sleep(0.25)
    time.sleep(1.0)
    assert s.is_running(p), f"{moves} mouse moves ended the saver"
    # ... and more of them end it.
    while moves < 60 and s.is_running(p):
        s.mouse_move(200 + 13 * moves, 150 + 7 * (moves % 40))
        moves += 1
        time.sleep(0.25)
    assert s.wait_exit(p, timeout=30) == 0
    winerig.log(f"full screen ended after {moves} mouse moves")


def check_preview(s):
    start = time.monotonic()
    p = s.start_saver("/p", "12345")
    assert s.wait_exit(p, timeout=20) == 0
    winerig.log("bogus preview parent: ended after %.1f s" % (time.monotonic() - start))
    s.env["CORVANEL_TEST_SCR"] = winerig.to_windows_path(winerig.SCR)
    childrun.run_child(s, "/c", "PreviewEndsWithItsParent")


def check_password_change(s):
    # Without "PwdChangePasswordA" (Wine's MPR has none) the mode just ends.
    p = s.start_saver("/a", "1234")
    assert s.wait_exit(p, timeout=30) == 0


def main():
    with winerig.Session("framework-modes") as s:
        # The saver's own runs keep their files (config.ini, Fennick.ini) here.
        data = os.path.join(s.dir, "data")
        os.makedirs(data, exist_ok=True)
        s.set_installdir(data)
        check_test_window(s)
        check_full_screen_ends_on_a_key(s, "/s")
        check_full_screen_ends_on_a_key(s, "/x")
        check_full_screen_ends_on_mouse_moves(s)
        check_preview(s)
        check_password_change(s)


if __name__ == "__main__":
    winerig.main_guard(main)
