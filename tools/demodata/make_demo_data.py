"""Builds the demo data folder from generated content only, with our own tools.

make_demo_data.py --bin DIR --out DIR

DIR for --bin holds the native tools (imagewriter, packwriter, configwriter,
mapwriter, unitpackwriter, viewstatewriter, wavwriter, tunewriter): the data is the
same from every build, so making it never needs Wine. The folder gets "pack.dat" (procedural
images and the help text), the terrain map "tem\\demo.tem", the generated
aircraft in "aircraft\\" when the unit-pack writer exists, the effect sounds in
"wav\\" when the wav writer exists, the demo songs in "music\\" when the
tune writer exists (encoded with Debian's lame and twolame), and, when the
config writer exists, "config.ini" choosing those aircraft and listing the
songs by paths relative to the folder, so that they play wherever it is
installed. With the view-state writer it
also gets "Fennick.ini", whose widget layout places the gauges and the music
panel (no code places them).
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

README = """Corvanel screen saver - keys

F1          open or close this help; makes a running saver interactive
Escape      end the saver
Arrow keys  fly the camera in the free view (or steer the aircraft you control)
Shift       with the camera keys: move fast
Ctrl        with the camera keys: move slowly
Insert/Delete       move sideways
Home/End            down / up (in a follow view: nearer / farther)
Page Up/Page Down   pitch
L / R               roll
= and -     camera speed in the free view; throttle of the followed aircraft
+ and _     throttle of the followed aircraft
Z / X       yaw of the aircraft you control
A           take or give back control of the followed aircraft
S           engine sound on or off
Tab         follow the next aircraft
C           next camera view
F           switch between the free view and the last follow view
M           solid or wireframe drawing
D           show or hide the gauges

In full-screen mode any key, click or mouse movement ends the saver until F1
has made it interactive.
"""

# (name in the archive, pattern, size, format, extra options)
IMAGES = [
    ("land200.jpg", "water", "512x512", "jpg", []),
    ("land201.jpg", "grass", "512x512", "jpg", []),
    ("land202.jpg", "soil", "512x512", "jpg", []),
    ("land203.jpg", "rock", "512x512", "jpg", []),
    ("land204.jpg", "forest", "512x512", "jpg", []),
    ("land205.jpg", "meadow", "512x512", "jpg", []),
    ("land206.jpg", "town", "512x512", "jpg", []),
    ("land207.jpg", "snow", "512x512", "jpg", []),
    ("landtex_s6.jpg", "detail", "256x256", "jpg-grey", []),
    ("tree2x2.tga", "trees", "256x256", "tga", []),
    ("building.jpg", "building", "256x256", "jpg", []),
    ("clouds.bmp", "clouds", "256x256", "bmp", []),
    ("bmp.jpg", "earth", "256x256", "jpg", []),  # the image map that the map choice "bmp" names
    ("button.jpg", "buttons", "256x256", "jpg", ["--quality", "95"]),
    ("r_fire02.bmp", "fire", "64x64", "bmp", []),
    ("trailfog.bmp", "smoke", "64x64", "bmp", []),
]

# The generated aircraft: (pack name, livery seed); each pack is made from
# aircraft/<name>.txt and carries its livery "<name>.bmp" in its sub-pack.
AIRCRAFT = [("kestrel", 0), ("lancer", 1), ("wren", 2), ("heron", 3)]
# How often config.ini chooses each pack: one aircraft of the first squadron per choice.
AIRCRAFT_CHOSEN = 3


# Lowland of 17 to 580 m: forest and town ground with flat house sites
# wherever the saver's random start point falls.
DEMO_MAP = ["--kind", "tem", "--seed", "1", "--base", "1800", "--amplitude", "1700", "--wavelength", "200",
            "--region", "0,0,768,768", "--spacing", "100", "--tiles", "smaller"]


# The wav writer's sound for each effect file.
EFFECT_SOUNDS = [("rattle", "tkkp.wav"), ("buzz", "tkbz.wav"), ("rush", "fjfs.wav")]


# The demo songs: (file in "music\\", ID3 title, tune, sampling rate of the tune, encoder command).
SONGS = [
    ("lowland.mp3", "Lowland Morning", 1, 44100, ["lame", "--quiet", "--noreplaygain", "-b", "128", "-m", "j"]),
    ("harbour.mp3", "Harbour Lights", 2, 22050,
     ["lame", "--quiet", "--noreplaygain", "-b", "64", "-m", "j", "--resample", "22.05"]),
    ("ridge.mp2", "Ridge Run", 3, 48000, ["twolame", "--quiet", "-b", "192", "-m", "j"]),
]
ARTIST = "Corvanel"


def id3_tag(title, artist):
    """An ID3v2.3 tag with the title and artist frames (ISO-8859-1 text)."""
    frames = b""
    for frame_id, text in (("TIT2", title), ("TPE1", artist)):
        body = b"\0" + text.encode("latin-1")
        frames += frame_id.encode() + len(body).to_bytes(4, "big") + b"\0\0" + body
    n = len(frames)
    size = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    return b"ID3\3\0\0" + size + frames


def make_songs(bin_dir, work, out):
    """The songs, written by the tune writer and encoded; their names in the folder, in play order."""
    tunewriter = tool(bin_dir, "tunewriter")
    if not tunewriter:
        return []
    for encoder in sorted({cmd[0] for *_, cmd in SONGS}):
        if not shutil.which(encoder):
            raise SystemExit(f"make_demo_data: {encoder} is needed for the demo songs (scripts/setup installs it)")
    os.makedirs(os.path.join(out, "music"), exist_ok=True)
    names = []
    for name, title, tune, rate, encoder in SONGS:
        wav, coded = f"tune{tune}.wav", f"tune{tune}.coded"
        run(tunewriter + [str(tune), str(rate), wav], work)
        run(encoder + [wav, coded], work)
        with open(os.path.join(work, coded), "rb") as f:
            audio = f.read()
        with open(os.path.join(out, "music", name), "wb") as f:
            f.write(id3_tag(title, ARTIST) + audio)
        names.append("music\\" + name)
    return names


def tool(bin_dir, name):
    """The command that runs one of our tools, or None when it is not built."""
    native = os.path.join(bin_dir, name)
    if os.path.isfile(native) and os.access(native, os.X_OK):
        return [native]
    return None


def run(cmd, cwd):
    r = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.stderr.write(r.stdout + r.stderr)
        raise SystemExit(f"make_demo_data: {os.path.basename(cmd[-1] if cmd else '?')} failed: {' '.join(cmd)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    bin_dir = os.path.abspath(a.bin)
    out = os.path.abspath(a.out)

    imagewriter = tool(bin_dir, "imagewriter")
    packwriter = tool(bin_dir, "packwriter")
    if not imagewriter or not packwriter:
        raise SystemExit(f"make_demo_data: no native imagewriter and packwriter in {bin_dir}")

    work = out + ".work"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.makedirs(out, exist_ok=True)

    # One image-writer run writes every picture (each -o ends one picture).
    cmd = list(imagewriter)
    for seed, (name, pattern, size, fmt, extra) in enumerate(IMAGES, start=1):
        cmd += ["--pattern", pattern, "--size", size, "--format", fmt, "--seed", str(seed), "--quality", "90"]
        cmd += extra + ["-o", name]
    run(cmd, work)
    with open(os.path.join(work, "readme.txt"), "w", newline="\r\n") as f:
        f.write(README)

    names = [name for name, *_ in IMAGES] + ["readme.txt"]
    run(packwriter + ["-o", "pack.dat"] + names, work)
    os.replace(os.path.join(work, "pack.dat"), os.path.join(out, "pack.dat"))

    # A 100 m tiled map of 77 km around the start points, sea all round it.
    mapwriter = tool(bin_dir, "mapwriter")
    if not mapwriter:
        raise SystemExit("make_demo_data: mapwriter must be built first")
    run(mapwriter + DEMO_MAP + ["-o", "demo.tem"], work)
    os.makedirs(os.path.join(out, "tem"), exist_ok=True)
    os.replace(os.path.join(work, "demo.tem"), os.path.join(out, "tem", "demo.tem"))

    unitpackwriter = tool(bin_dir, "unitpackwriter")
    chosen = []
    if unitpackwriter:
        livery = list(imagewriter)
        for name, seed in AIRCRAFT:
            livery += ["--pattern", "livery", "--size", "256x256", "--format", "bmp", "--seed", str(seed),
                       "-o", name + ".bmp"]
        run(livery, work)
        os.makedirs(os.path.join(out, "aircraft"), exist_ok=True)
        for name, _ in AIRCRAFT:
            run(unitpackwriter + ["-o", name + ".cu", os.path.join(HERE, "aircraft", name + ".txt")], work)
            os.replace(os.path.join(work, name + ".cu"), os.path.join(out, "aircraft", name + ".cu"))
        for _ in range(AIRCRAFT_CHOSEN):
            for name, _ in AIRCRAFT:
                chosen += ["--aircraft", name]

    # The effect sounds of the "wav" folder (the engine loop is the program's resource).
    wavwriter = tool(bin_dir, "wavwriter")
    if wavwriter:
        run(wavwriter + [sound for pair in EFFECT_SOUNDS for sound in pair], work)
        os.makedirs(os.path.join(out, "wav"), exist_ok=True)
        for _, name in EFFECT_SOUNDS:
            os.replace(os.path.join(work, name), os.path.join(out, "wav", name))

    songs = make_songs(bin_dir, work, out)

    configwriter = tool(bin_dir, "configwriter")
    if configwriter:
        # The songs in their order from the file list, the player's buttons shown.
        music = ["--set", "mp3.playMode=1", "--set", "mp3.randomOrder=0", "--set", "mp3.showPlayButtons=1"]
        for song in songs:
            music += ["--file", song]
        run(configwriter + ["--defaults"] + chosen + (music if songs else []) + ["config.ini"], work)
        os.replace(os.path.join(work, "config.ini"), os.path.join(out, "config.ini"))

    viewstatewriter = tool(bin_dir, "viewstatewriter")
    if viewstatewriter:
        run(viewstatewriter + ["--demo-layout", "Fennick.ini"], work)
        os.replace(os.path.join(work, "Fennick.ini"), os.path.join(out, "Fennick.ini"))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
