"""The pack and image tools, and the demo data folder they make.

Runs the tools as a user would (through the Wine runner in the cross tree)
and reads what they wrote byte by byte; the demo folder is made by the
tree's native tools."""
import os
import struct
import subprocess
import sys
import tempfile

SIGNATURE = bytes.fromhex("dc8a671555785622aa6d35f35934a2ee0c3b45411aa86c16")
BIN = os.environ["CORVANEL_BIN"]
SUFFIX = os.environ.get("CORVANEL_EXE_SUFFIX", "")
RUNNER = [os.environ["CORVANEL_RUNNER"]] if os.environ.get("CORVANEL_RUNNER") else []
SOURCE = os.environ["CORVANEL_SOURCE"]
HOST_BIN = os.environ.get("CORVANEL_HOST_BIN") or BIN
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def tool(name, *args, cwd):
    cmd = RUNNER + [os.path.join(BIN, name + SUFFIX)] + list(args)
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)


def read_pack(data):
    """(signature offset, [(name, bytes)]) the way the saver reads it."""
    at = data.find(SIGNATURE)
    if at < 0:
        return -1, []
    (count,) = struct.unpack_from("<i", data, at + 32)
    start = at + 44 + 96 * count
    entries = []
    for i in range(count):
        e = at + 44 + 96 * i
        name = data[e:e + 72].split(b"\0", 1)[0].decode()
        offset, size = struct.unpack_from("<ii", data, e + 72)
        entries.append((name, data[start + offset:start + offset + size]))
    return at, entries


def image_size(name, b):
    """(width, height, kind) from the file's own header."""
    if name.lower().endswith(".tga"):
        check(b[2] == 2 and b[16] == 32, f"{name}: uncompressed 32-bit TGA")
        w, h = struct.unpack_from("<HH", b, 12)
        check(len(b) == 18 + 4 * w * h, f"{name}: TGA length")
        return w, h, "tga"
    if b[:2] == b"BM":
        w, h = struct.unpack_from("<ii", b, 18)
        (bits,) = struct.unpack_from("<H", b, 28)
        return w, h, f"bmp{bits}"
    check(b[:2] == b"\xff\xd8", f"{name}: JPEG start")
    i = 2
    while i + 9 < len(b):
        if b[i] != 0xFF:
            break
        marker = b[i + 1]
        (length,) = struct.unpack_from(">H", b, i + 2)
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack_from(">HH", b, i + 5)
            return w, h, f"jpeg{'-progressive' if marker == 0xC2 else ''}-{b[i + 9]}"
        i += 2 + length
    return 0, 0, "?"


# The demo songs: file, ID3 title, (MPEG version, layer, sampling rate) of the first frame.
DEMO_SONGS = [("lowland.mp3", "Lowland Morning", (1, 3, 44100)), ("harbour.mp3", "Harbour Lights", (2, 3, 22050)),
              ("ridge.mp2", "Ridge Run", (1, 2, 48000))]


def id3_title(b):
    """(TIT2 text, bytes after the ID3v2.3 tag), or (None, b) without a tag."""
    if b[:4] != b"ID3\3":
        return None, b
    size = (b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]
    p, title = 10, None
    while p + 10 <= 10 + size:
        frame_id, n = b[p:p + 4], int.from_bytes(b[p + 4:p + 8], "big")
        if frame_id == b"TIT2":
            title = b[p + 11:p + 10 + n].decode("latin-1")
        p += 10 + n
    return title, b[10 + size:]


def first_frame(b):
    """(version, layer, rate, mode) of the MPEG audio frame the file starts with."""
    if len(b) < 4 or b[0] != 0xFF or (b[1] & 0xE0) != 0xE0:
        return None
    version = {3: 1, 2: 2}.get((b[1] >> 3) & 3)
    layer = 4 - ((b[1] >> 1) & 3)
    rates = {1: (44100, 48000, 32000), 2: (22050, 24000, 16000)}.get(version)
    index = (b[2] >> 2) & 3
    return version, layer, rates[index] if rates and index < 3 else None, b[3] >> 6


def check_demo_songs(out):
    """Three stereo songs of 20 to 40 s with ID3 titles, listed relatively and in order by config.ini."""
    for name, title, form in DEMO_SONGS:
        path = os.path.join(out, "music", name)
        if not os.path.exists(path):
            check(False, f"demo song {name} made")
            continue
        got_title, audio = id3_title(open(path, "rb").read())
        check(got_title == title, f"demo song {name}: ID3 title {got_title!r}")
        frame = first_frame(audio)
        check(frame is not None and frame[:3] == form and frame[3] != 3, f"demo song {name}: first frame {frame}")
        r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                           capture_output=True, text=True, timeout=60)
        seconds = float(r.stdout.strip() or 0)
        check(20 <= seconds <= 40, f"demo song {name}: {seconds:.1f} s")
    r = subprocess.run([os.path.join(HOST_BIN, "configwriter"), "--dump", os.path.join(out, "config.ini")],
                       capture_output=True, text=True, timeout=60)
    lines = r.stdout.splitlines()
    check([line for line in lines if line.startswith("mp3.file=")] ==
          ["mp3.file=music\\" + name for name, *_ in DEMO_SONGS], "demo config.ini lists the songs in order")
    for field in ("mp3.playerOn=1", "mp3.playMode=1", "mp3.randomOrder=0"):
        check(field in lines, f"demo config.ini: {field}")


def main():
    with tempfile.TemporaryDirectory() as d:
        # Image writer: one run, several pictures.
        r = tool("imagewriter", "--pattern", "gradient", "--size", "37x11", "--format", "tga", "-o", "g.tga",
                 "--format", "bmp8", "-o", "g8.bmp", "--format", "bmp", "-o", "g.bmp",
                 "--format", "jpg-grey", "-o", "grey.jpg", "--progressive", "--format", "jpg", "-o", "p.jpg",
                 "--baseline", "--format", "jpg-cmyk", "-o", "cmyk.jpg", cwd=d)
        check(r.returncode == 0, "imagewriter runs: " + r.stderr)
        want = {"g.tga": (37, 11, "tga"), "g8.bmp": (37, 11, "bmp8"), "g.bmp": (37, 11, "bmp24"),
                "grey.jpg": (37, 11, "jpeg-1"), "p.jpg": (37, 11, "jpeg-progressive-3"),
                "cmyk.jpg": (37, 11, "jpeg-4")}
        for name, w in want.items():
            p = os.path.join(d, name)
            check(os.path.exists(p) and image_size(name, open(p, "rb").read()) == w, f"imagewriter {name}")
        check(tool("imagewriter", "--pattern", "nonsense", "--format", "jpg", "-o", "x.jpg", cwd=d).returncode != 0,
              "unknown pattern refused")
        check(tool("imagewriter", "--pattern", "water", "--format", "png", "-o", "x.png", cwd=d).returncode != 0,
              "unknown format refused")

        # Pack writer: names, garbage before the signature, appending.
        with open(os.path.join(d, "host.bin"), "wb") as f:
            f.write(b"MZ" + bytes(1000))
        os.makedirs(os.path.join(d, "sub"))
        with open(os.path.join(d, "sub", "note.txt"), "wb") as f:
            f.write(b"note")
        r = tool("packwriter", "--garbage", "77", "-o", "a.dat", "sub/note.txt", "RENAMED.TGA=g.tga", cwd=d)
        check(r.returncode == 0, "packwriter runs: " + r.stderr)
        at, entries = read_pack(open(os.path.join(d, "a.dat"), "rb").read())
        check(at == 77, f"signature after 77 garbage bytes, at {at}")
        check([n for n, _ in entries] == ["note.txt", "RENAMED.TGA"], f"entry names {entries and [n for n, _ in entries]}")
        check(entries and entries[0][1] == b"note", "entry bytes")
        r = tool("packwriter", "--append-to", "host.bin", "-o", "b.dat", "g.bmp", cwd=d)
        data = open(os.path.join(d, "b.dat"), "rb").read()
        check(r.returncode == 0 and data.startswith(b"MZ" + bytes(1000)), "appended after the host file")
        check(read_pack(data)[0] == 1002, "signature right after the host file")
        check(tool("packwriter", "-o", "c.dat", "missing.txt", cwd=d).returncode != 0, "missing input refused")
        check(tool("packwriter", "-o", "c.dat", "x" * 72 + "=g.bmp", cwd=d).returncode != 0, "overlong name refused")

        # The demo data folder, which the tree's native tools make.
        out = os.path.join(d, "demo")
        r = subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "demodata", "make_demo_data.py"),
                            "--bin", HOST_BIN, "--out", out], capture_output=True, text=True, timeout=600)
        check(r.returncode == 0, "make_demo_data runs: " + r.stderr)
        at, entries = read_pack(open(os.path.join(out, "pack.dat"), "rb").read())
        got = {n: b for n, b in entries}
        sizes = {f"land20{i}.jpg": (512, 512, "jpeg-3") for i in range(8)}
        sizes.update({"landtex_s6.jpg": (256, 256, "jpeg-1"), "tree2x2.tga": (256, 256, "tga"),
                      "building.jpg": (256, 256, "jpeg-3"), "clouds.bmp": (256, 256, "bmp24"),
                      "button.jpg": (256, 256, "jpeg-3"), "r_fire02.bmp": (64, 64, "bmp24"),
                      "trailfog.bmp": (64, 64, "bmp24"), "bmp.jpg": (256, 256, "jpeg-3")})
        for name, w in sizes.items():
            check(name in got and image_size(name, got[name]) == w, f"demo {name}: {name in got and image_size(name, got[name])}")
        check(b"F1" in got.get("readme.txt", b""), "demo readme.txt names the keys")
        check(set(got) == set(sizes) | {"readme.txt"}, f"demo pack holds only its own files: {sorted(got)}")
        check_demo_songs(out)
        for args in (["4", "44100"], ["1", "4000"], ["12", "44100"]):
            check(tool("tunewriter", *args, "x.wav", cwd=d).returncode != 0, f"tunewriter refuses {args}")
        tga = got["tree2x2.tga"]
        alphas = {tga[18 + 4 * i + 3] for i in range(256 * 256)}
        check(0 in alphas and 255 in alphas, "tree sprites have cut-out alpha")

    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
