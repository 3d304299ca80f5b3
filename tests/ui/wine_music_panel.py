"""/t on the demo data with a song of the music list playing (player on,
"Show Play buttons" on): the music panel shows the song's path in its title
field, and its spectrum bars stand over the two frames and move: two
screenshots a second apart differ in the bars' columns. The song begins
with silence, in which no bar stands over the frames, so that what the
bars are told apart from is the same scene without them."""
import os
import tempfile
import time

import mpa_fixtures as mf
import winerig
from musicpanel_winecheck import TITLE, screen_box, text_columns
from winecheck import demo_copy, layout, read_view_state, write_config

RATE = 44100
SILENCE = 8.0  # seconds before the noise; the panel is seen without bars in them
NOISE = 30.0
LEFT_FRAME, RIGHT_FRAME = 524, 525
BARS = 32


def make_song(folder):
    """Silence, then loud noise on both channels whose loudness swells and falls."""
    wav = os.path.join(folder, "panel.wav")
    mf.run_tool(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", wav, "synth", str(NOISE), "whitenoise",
                 "tremolo", "0.7", "80", "vol", "0.6", "pad", str(SILENCE), "0"])
    mp3 = os.path.join(folder, "panel.mp3")
    mf.run_tool(["lame", "--quiet", "--noreplaygain", "-b", "192", "-m", "s", wav, mp3])
    os.remove(wav)
    return mp3


def bar_like(pixel):
    # The bars' cyan under the frames' translucent blue; the demo's ground and sky are neither.
    r, g, b = pixel
    return g > 150 and b > 150 and r < 150 and g - r > 50


def check():
    with tempfile.TemporaryDirectory(prefix="corvanel-panel-") as parent, winerig.Session("music-panel", audio=True) as s:
        data = demo_copy(parent)
        song = make_song(data)
        write_config(data, ["--defaults", "--set", "mp3.playerOn=1", "--set", "mp3.showPlayButtons=1",
                            "--set", "mp3.playMode=1", "--set", "mp3.randomOrder=0", "--set", "general.sound=0",
                            "--file", winerig.to_windows_path(song)])
        s.set_installdir(data)

        # Where the demo layout puts the frames and the title, and the view's scale from a short run.
        with open(os.path.join(data, "Fennick.ini"), "rb") as f:
            _, demo_children = layout(f.read(), "the demo data")
        for wid in (TITLE, LEFT_FRAME, RIGHT_FRAME):
            assert wid in demo_children, f"the demo layout has no widget {wid}"

        p = s.start_saver("/t", cwd=data)
        win = s.wait_window(timeout=60)[0]
        shown = time.monotonic()
        time.sleep(3.0)  # the widgets glide to their places
        silent = s.screenshot("silent")
        silent_at = time.monotonic() - shown

        # The boxes need the view's scale, which the saved layout carries: read after exit. Shots are
        # taken first, judged later; the noise follows the silence within SILENCE + a bounded wait.
        time.sleep(max(0.0, SILENCE + 2.0 - (time.monotonic() - shown)))
        first = s.screenshot("bars-first")
        time.sleep(1.0)
        second = s.screenshot("bars-second")
        assert s.is_running(p), "the test window ended by itself"
        s.key("Escape")
        rc = s.wait_exit(p, timeout=30)
        assert rc == 0, f"exit code {rc}"
        assert silent_at < SILENCE - 1.0, f"the first screenshot came {silent_at:.1f} s after the window"

        block, children = layout(read_view_state(data), "the run")

        def box(wid, x0=0.0, x1=1.0, y0=0.0, y1=1.0):
            return screen_box(block, children, win["rect"], wid, x0, x1, y0, y1)

        for wid in (TITLE, LEFT_FRAME, RIGHT_FRAME):
            flags = children[wid]["flags"]
            assert flags & 1, f"widget {wid} was hidden in the run"

        # The title: the song's path in the field's text colour, across much of the field.
        title_box = box(TITLE, 0.02, 0.98, 0.1, 0.9)
        columns = text_columns(second, title_box)
        width = title_box[2] - title_box[0]
        winerig.log(f"title field {title_box}: text in {columns} of {width} columns")
        assert columns >= 0.3 * width, f"the title field shows text in only {columns} of {width} columns"

        # The bars: per bar column, the bar-coloured pixels of each frame.
        frame_boxes = [box(LEFT_FRAME, 0.0, 1.0, 0.0, 0.95), box(RIGHT_FRAME, 0.0, 1.0, 0.0, 0.95)]

        def profile(shot):
            counts = []
            for (x0, y0, x1, y1) in frame_boxes:
                for k in range(BARS):
                    c0 = x0 + (x1 - x0) * k // BARS
                    c1 = x0 + (x1 - x0) * (k + 1) // BARS
                    counts.append(shot.count(bar_like, c0, y0, c1, y1))
            return counts

        quiet, a, b = profile(silent), profile(first), profile(second)
        winerig.log(f"bar pixels: silent {sum(quiet)}, first {sum(a)}, second {sum(b)}")
        area = sum((x1 - x0) * (y1 - y0) for (x0, y0, x1, y1) in frame_boxes)
        assert sum(quiet) <= 0.002 * area, f"{sum(quiet)} bar-coloured pixels over the frames before any sound"
        for name, counts in (("first", a), ("second", b)):
            standing = sum(1 for c in counts if c > 0)
            assert sum(counts) >= 0.03 * area, f"{name}: only {sum(counts)} bar pixels over {area}"
            assert standing >= BARS, f"{name}: bars stand in only {standing} of {2 * BARS} columns"
        moved = sum(abs(x - y) for x, y in zip(a, b))
        changed = sum(1 for x, y in zip(a, b) if abs(x - y) > 2)
        winerig.log(f"between the two: {moved} bar pixels moved, {changed} columns changed")
        assert changed >= 8, f"the bars stood still: only {changed} columns changed in a second"


if __name__ == "__main__":
    winerig.main_guard(check)
