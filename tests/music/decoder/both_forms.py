#!/usr/bin/env python3
"""The decoder's output forms through mpadec: reduced rates, 8-bit output,
mix-down and single channels, truncation and clamping of the synthesis
output, the Xing frame played as silence, and damaged or foreign input."""
import os
import random
import sys

import mpa_fixtures as mf

D = mf.ensure_dir(os.path.join(mf.FIXTURES, "forms"))
problems = []


def expect(ok, text):
    if not ok:
        problems.append(text)
        print("FAIL " + text)


def stream(name, enc, rate, ch, kind, secs, opts):
    src = mf.make_signal_wav(D, kind, rate, secs, ch)
    stem, ext = os.path.splitext(name)
    if enc == "lame":
        command = ["lame", "--quiet", "--noreplaygain"] + opts + [mf.IN, mf.OUT]
    else:
        command = ["twolame", "--quiet"] + opts + [mf.IN, mf.OUT]
    return mf.tool_output(D, stem, ext, command, src)


def decode(path, *options, tag=""):
    wav = path + tag + ".wav"
    rc, err = mf.run_mpadec(list(options) + [path, wav])
    if rc != 0:
        raise RuntimeError("mpadec %s %s: %s" % (" ".join(options), path, err))
    return mf.read_wav(wav)


def channel(samples, c, n=2):
    return samples[c::n]


def decimated(samples, k):
    frames = len(samples) // 2
    out = []
    for i in range(0, frames - frames % k, k):
        out.append(samples[2 * i])
        out.append(samples[2 * i + 1])
    return out


low3 = stream("low.mp3", "lame", 44100, 2, "low", 2, ["-t", "-b", "128", "-m", "s", "--lowpass", "4.5",
                                                         "--resample", "44.1"])
low2 = stream("low.mp2", "twolame", 44100, 2, "low", 2, ["-b", "192", "-m", "s"])
joint3 = stream("joint.mp3", "lame", 44100, 2, "impulses", 2, ["-t", "-b", "160", "-m", "j"])
loud3 = stream("loud.mp3", "lame", 44100, 2, "loud", 1, ["-t", "-b", "192", "-m", "s"])
tagged3 = stream("tagged.mp3", "lame", 44100, 2, "tones", 1, ["-b", "128"])   # with its Xing/LAME frame

for path in (low3, low2):
    rate, ch, bits, full = decode(path)
    energy = mf.energy(full)
    # Half and quarter rate keep the low band: about every second or fourth sample.
    for red, k in ((1, 2), (2, 4)):
        r, c, _, part = decode(path, "--reduction", str(red), tag=".r%d" % red)
        ref = decimated(full, k)
        expect(r == rate // k and c == 2, "%s reduction %d: rate %d channels %d" % (path, red, r, c))
        expect(len(part) == len(ref), "%s reduction %d: %d values, want %d" % (path, red, len(part), len(ref)))
        n = min(len(part), len(ref))
        mx, rms = mf.diff_stats(part[:n], ref[:n])
        expect(rms < 0.01 * energy, "%s reduction %d: RMS %.1f against %.1f" % (path, red, rms, energy))
    # 8-bit output is the 16-bit output's high byte around 0x80.
    _, _, b8, eight = decode(path, "--8bit", tag=".8")
    expect(b8 == 8 and len(eight) == len(full), "%s: 8-bit output has %d values" % (path, len(eight)))
    bad = sum(1 for a, b in zip(eight, full) if a != (((b >> 8) ^ 0x80) & 0xFF))
    expect(bad == 0, "%s: %d 8-bit values differ from the 16-bit ones" % (path, bad))
    # Single channels equal the stereo channels; the mix-down is their mean.
    _, c, _, left = decode(path, "--convert", "left", tag=".left")
    _, _, _, right = decode(path, "--convert", "right", tag=".right")
    _, _, _, mix = decode(path, "--convert", "mix", tag=".mix")
    expect(c == 1 and list(left) == list(channel(full, 0)), "%s: left channel differs" % path)
    expect(list(right) == list(channel(full, 1)), "%s: right channel differs" % path)
    mean = [(a + b) / 2.0 for a, b in zip(channel(full, 0), channel(full, 1))]
    mx, rms = mf.diff_stats(mix, mean) if len(mix) == len(mean) else (1e9, 1e9)
    expect(mx <= 3 and rms < 1.0, "%s: mix-down off the mean: max %.1f RMS %.2f" % (path, mx, rms))

# Joint stereo Layer III mix-down (mid/side and block switching, both mixing paths).
_, _, _, full = decode(joint3)
_, _, _, mix = decode(joint3, "--convert", "mix", tag=".mix")
mean = [(a + b) / 2.0 for a, b in zip(channel(full, 0), channel(full, 1))]
mx, rms = mf.diff_stats(mix, mean)
expect(mx <= 3 and rms < 1.0, "joint mix-down off the mean: max %.1f RMS %.2f" % (mx, rms))

# Truncation toward zero and clamping: the PCM is the synthesis output cut.
tap = loud3 + ".f32"
rc, err = mf.run_mpadec(["--float", tap, loud3, loud3 + ".wav"])
expect(rc == 0, "loud stream: " + err)
_, _, _, pcm = mf.read_wav(loud3 + ".wav")
floats = mf.read_floats(tap)
wrong = 0
clipped = 0
for p, f in zip(pcm, floats):
    want = 32767 if f >= 32767 else (-32768 if f <= -32768 else int(f))
    if f > 32767 or f < -32768:
        clipped += 1
    if p != want:
        wrong += 1
expect(len(pcm) == len(floats) and wrong == 0, "loud stream: %d samples not truncated and clamped" % wrong)
expect(clipped > 0, "loud stream never passes full scale")

# The Xing/LAME frame decodes as one silent frame before the music.
_, _, _, ours = decode(tagged3)
ref = mf.tool_output(D, "tagged.ref", ".wav", ["mpg123", "-q", "--no-gapless", "-e", "s16", "-w", mf.OUT, mf.IN],
                     tagged3)
_, _, _, theirs = mf.read_wav(ref)
expect(len(ours) == len(theirs) + 2304, "tagged stream: %d values, reference %d" % (len(ours), len(theirs)))
expect(not any(ours[:2304]), "tagged stream: the tag frame is not silent")
mx, _ = mf.diff_stats(ours[2304:2304 + len(theirs)], theirs) if len(ours) >= len(theirs) + 2304 else (1e9, 0)
expect(mx <= 2, "tagged stream: music after the tag frame differs by %d" % mx)

# A stream several times mpadec's input window (256 KiB) decodes as the
# reference does: nothing is lost or repeated where the window moves on.
with open(joint3, "rb") as f:
    piece = f.read()
long3 = os.path.join(D, "long.mp3")
with open(long3, "wb") as f:
    f.write(piece * max(2, (700 * 1024) // len(piece) + 1))
_, _, _, ours = decode(long3)
mf.run_tool(["mpg123", "-q", "--no-gapless", "-e", "s16", "-w", long3 + ".ref.wav", long3])
_, _, _, theirs = mf.read_wav(long3 + ".ref.wav")
mx, _ = mf.diff_stats(ours, theirs) if len(ours) == len(theirs) else (1e9, 0)
expect(mx <= 2, "long stream: %d values, reference %d, max difference %d" % (len(ours), len(theirs), mx))

# Damaged and foreign input: a clear outcome, never a crash.
rnd = random.Random(3)
with open(joint3, "rb") as f:
    good = f.read()
cases = []
noise = bytes(rnd.getrandbits(8) for _ in range(20000))
cases.append(("noise.bin", noise, False))
cases.append(("empty.bin", b"", False))
cases.append(("text.bin", b"not an mpeg audio file\n" * 100, False))
cases.append(("cut.mp3", good[:len(good) // 2 + 123], True))
damaged = bytearray(good)
for _ in range(300):
    damaged[rnd.randrange(100, len(damaged))] = rnd.getrandbits(8)
cases.append(("damaged.mp3", bytes(damaged), True))
spliced = good[:5000] + noise[:3000] + good[5000:]
cases.append(("spliced.mp3", spliced, True))
for name, data, decodable in cases:
    path = os.path.join(D, name)
    with open(path, "wb") as f:
        f.write(data)
    rc, err = mf.run_mpadec([path, path + ".wav"])
    if decodable:
        expect(rc == 0, "%s: exit %d %s" % (name, rc, err.strip()))
    else:
        lines = [l for l in err.splitlines() if l.strip()]
        expect(rc != 0 and len(lines) == 1 and lines[0].startswith("mpadec: "),
               "%s: exit %d with %r" % (name, rc, err))
_, _, _, cut = mf.read_wav(os.path.join(D, "cut.mp3.wav"))
expect(len(cut) % 2304 == 0 and 0 < len(cut) < len(full), "cut stream: %d values" % len(cut))

print("%d problems" % len(problems))
sys.exit(1 if problems else 0)
