#!/usr/bin/env python3
"""Plays encoder-made files through the whole engine pipeline (mpaplay into a
WAV file) and checks them against the file: the sound is our decoder's
output (mpadec) byte for byte, followed only by the silence of the end; the
track length and the format told to the Player match the stream; the
elapsed time ends at the seconds played. Among the files: Layer II of
MPEG-2, one shorter than the header search reads, one cut inside a frame,
and one with ID3v2 and ID3v1 tags."""
import os
import struct
import subprocess
import sys

import mpa_fixtures as mf

WORK = os.path.join(mf.BUILD, "fixtures", "engine")

# name, encoder, rate, channels, signal, seconds, options, bytes kept (None: all)
CASES = [
    ("l3_44k_cbr_joint", "lame", 44100, 2, "tones", 3, ["-b", "128", "-m", "j"], None),
    ("l3_44k_vbr_xing", "lame", 44100, 2, "sweep", 3, ["-V", "4", "-m", "j"], None),
    ("l3_22k_mpeg2", "lame", 22050, 2, "tones", 2, ["-b", "64", "-m", "s", "--lowpass", "8"], None),
    ("l2_48k_192", "twolame", 48000, 2, "sweep", 2, ["-b", "192", "-m", "j"], None),
    ("l2_24k_mpeg2", "twolame", 24000, 2, "tones", 2, ["-b", "96", "-m", "s"], None),
    ("l2_44k_mono", "twolame", 44100, 1, "tones", 2, ["-b", "64", "-m", "m"], None),
    ("l3_3k_short", "lame", 44100, 2, "tones", 0.12, ["-b", "128", "-m", "j"], None),
    ("l3_cut_mid_frame", "lame", 44100, 2, "sweep", 2, ["-b", "128", "-m", "j"], 20000),
    ("l3_id3_tags", "lame", 44100, 2, "tones", 2,
     ["-b", "128", "--add-id3v2", "--pad-id3v2-size", "3000", "--tt", "Title", "--ta", "Artist"], None),
]

RATES = {1: (44100, 48000, 32000), 0: (22050, 24000, 16000)}


def mpaplay(args):
    exe = os.path.join(mf.BIN, "mpaplay" + mf.SUFFIX)
    cmd = ([mf.RUNNER] if mf.RUNNER else []) + [exe] + list(args)
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def make(case):
    name, enc, rate, ch, kind, secs, opts, keep = case
    src = mf.make_signal_wav(WORK, kind, rate, secs, ch)
    if enc == "lame":
        command = ["lame", "--quiet", "--noreplaygain"] + opts + [mf.IN, mf.OUT]
    else:
        command = ["twolame", "--quiet"] + opts + [mf.IN, mf.OUT]
    ext = ".mp3" if enc == "lame" else ".mp2"
    out = mf.tool_output(WORK, name, ext, command, src)
    if keep is None:
        return out

    def cut(path):
        with open(out, "rb") as f:
            data = f.read()[:keep]
        with open(path, "wb") as f:
            f.write(data)
    return mf.cached(WORK, name + ".cut", ext, ["cut", keep, os.path.basename(out)], cut)


def audio_span(data):
    """The bytes between an ID3v2 tag and a trailing "TAG" block."""
    start = 0
    if data[:3] == b"ID3" and len(data) >= 10:
        size = (data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F)
        start = min(len(data), 10 + size + (10 if data[3] == 4 and data[5] & 0x10 else 0))
    end = len(data) - 128 if len(data) >= 128 and data[-128:-125] == b"TAG" else len(data)
    return start, max(start, end)


def first_header(data, start):
    """(version 1/2/3, layer, rate, channels) of the first frame from `start`."""
    for i in range(start, len(data) - 3):
        b1, b2, b3 = data[i + 1], data[i + 2], data[i + 3]
        if data[i] == 0xFF and b1 & 0xE0 == 0xE0 and (b1 >> 1) & 3 and (b2 >> 2) & 3 != 3 and b2 >> 4 not in (0, 15):
            ident = (b1 >> 3) & 1
            version = 1 if ident else (2 if b1 & 0x10 else 3)
            rate = RATES[ident][(b2 >> 2) & 3] // (2 if version == 3 else 1)
            return version, 4 - ((b1 >> 1) & 3), rate, 1 if b3 >> 6 == 3 else 2
    raise ValueError("no frame header")


def parse_events(text):
    ev = {}
    for line in text.splitlines():
        word, _, rest = line.partition(" ")
        if word in ("track", "format"):
            ev[word] = dict(kv.split("=", 1) for kv in rest.split(" ") if "=" in kv)
        elif word == "elapsed":
            ev["elapsed"] = int(rest)
        elif word in ("done", "failed"):
            ev["end"] = word
    return ev


def check(case):
    name = case[0]
    stream = make(case)
    ref = stream + ".ref.wav"
    rc, err = mf.run_mpadec([stream, ref])
    if rc != 0:
        return ["%s: mpadec failed: %s" % (name, err.strip())]
    rate, ch, _, pcm = mf.read_wav(ref)
    ours = stream + ".pipeline.wav"
    rc, out, err = mpaplay(["--events", "--wav", ours, stream])
    ev = parse_events(out)
    problems = []
    if rc != 0 or ev.get("end") != "done":
        return ["%s: mpaplay exit %d (%s): %s" % (name, rc, ev.get("end"), err.strip())]
    prate, pch, _, played = mf.read_wav(ours)
    if (prate, pch) != (rate, ch):
        problems.append("%s: played %d Hz %d ch, decoded %d Hz %d ch" % (name, prate, pch, rate, ch))
    if played[:len(pcm)] != pcm:
        problems.append("%s: the sound played differs from the decoder's (%d of %d samples)" %
                        (name, len(played), len(pcm)))
    tail = played[len(pcm):]
    # The end is told after a tenth of a second of silence (and at most a frame's wait).
    most = int((0.1 + 0.01) * rate) * ch + 1152 * ch
    if any(tail) or len(tail) > most:
        problems.append("%s: %d samples after the end, %d of them not silent" %
                        (name, len(tail), sum(1 for v in tail if v)))

    with open(stream, "rb") as f:
        data = f.read()
    start, _ = audio_span(data)
    version, layer, hrate, hch = first_header(data, start)
    fmt, track = ev.get("format", {}), ev.get("track", {})
    want = {"version": version, "layer": layer, "rate": hrate, "channels": hch}
    got = {k: int(fmt.get(k, -1)) for k in want}
    if got != want:
        problems.append("%s: format %s, the file says %s" % (name, got, want))
    samples = 1152 if layer == 2 or version == 1 else 576
    if abs(float(fmt.get("seconds_per_frame", 0)) - samples / hrate) > 1e-6:
        problems.append("%s: %s s a frame, not %g" % (name, fmt.get("seconds_per_frame"), samples / hrate))
    seconds = len(pcm) / ch / rate
    length = float(track.get("length", -1))
    # Without a Xing header the length is bytes over the frame size without its pad byte.
    if abs(length - seconds) > 0.01 * seconds + 2 * samples / hrate:
        problems.append("%s: track length %.3f s, the stream holds %.3f s" % (name, length, seconds))
    if ev.get("elapsed") != int(seconds):
        problems.append("%s: elapsed time ends at %s s after %.3f s of sound" % (name, ev.get("elapsed"), seconds))
    return problems


def main():
    mf.ensure_dir(WORK)
    short = make([c for c in CASES if c[0] == "l3_3k_short"][0])
    assert os.path.getsize(short) < 4323, "the short file has %d bytes" % os.path.getsize(short)
    problems = []
    for case in CASES:
        problems += check(case)
    for p in problems:
        print("FAIL", p)
    print("%d files played, %d problems" % (len(CASES), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
