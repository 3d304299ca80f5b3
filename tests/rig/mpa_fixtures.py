"""Shared helpers of the decoder's script checks: signals, encoders, reference
decodes, running mpadec in either tree, and the comparison measures."""
import array
import functools
import hashlib
import inspect
import json
import math
import os
import random
import struct
import subprocess
import sys
import threading
import wave

BUILD = os.environ.get("CORVANEL_BUILD", os.getcwd())
BIN = os.environ.get("CORVANEL_BIN", os.path.join(BUILD, "bin"))
RUNNER = os.environ.get("CORVANEL_RUNNER", "")
SUFFIX = os.environ.get("CORVANEL_EXE_SUFFIX", "")
FIXTURES = os.path.join(BUILD, "fixtures", "mpa")


def mpadec_command(args):
    exe = os.path.join(BIN, "mpadec" + SUFFIX)
    cmd = [exe] + list(args)
    if RUNNER:
        cmd = [RUNNER] + cmd
    return cmd


def run_mpadec(args, timeout=120):
    """Returns (exit code, stderr text)."""
    p = subprocess.run(mpadec_command(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def ensure_dir(path):
    os.makedirs(path, exist_ok=True)
    return path


# ---------------------------------------------------------------- signals

def write_wav(path, rate, channels, frames):
    """frames: list of per-sample tuples (one float per channel, -1..1)."""
    data = array.array("h")
    for fr in frames:
        for v in fr:
            data.append(max(-32768, min(32767, int(round(v * 32767)))))
    if sys.byteorder != "little":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def signal(kind, rate, seconds, channels, seed=1):
    n = int(rate * seconds)
    rnd = random.Random(seed)
    out = []
    top = min(0.45 * rate, 16000.0)
    for i in range(n):
        t = i / rate
        if kind == "sweep":
            # exponential sweep 60 Hz .. top, left; the right channel lags a quarter
            f0, f1 = 60.0, top
            k = math.log(f1 / f0) / seconds
            ph = 2 * math.pi * f0 * (math.exp(k * t) - 1) / k
            l = 0.5 * math.sin(ph)
            r = 0.5 * math.sin(ph + 1.3)
        elif kind == "tones":
            l = 0.3 * math.sin(2 * math.pi * 440 * t) + 0.2 * math.sin(2 * math.pi * 3150 * t)
            r = 0.3 * math.sin(2 * math.pi * 660 * t) + 0.15 * math.sin(2 * math.pi * 5000 * t)
        elif kind == "low":
            l = 0.3 * math.sin(2 * math.pi * 440 * t) + 0.2 * math.sin(2 * math.pi * 1900 * t)
            r = 0.3 * math.sin(2 * math.pi * 710 * t) + 0.15 * math.sin(2 * math.pi * 2600 * t)
        elif kind == "loud":
            # a full-scale square: the decoded overshoot passes 32767
            l = 1.0 if math.sin(2 * math.pi * 220 * t) >= 0 else -1.0
            r = -l
        elif kind == "noise":
            l = rnd.uniform(-0.3, 0.3)
            r = 0.6 * l + rnd.uniform(-0.12, 0.12)
        elif kind == "impulses":
            # clicks every 90 ms over a quiet tone: short blocks
            ph = i % int(rate * 0.09)
            click = (0.8 if ph < 3 else 0.0) * (1 if (i // 7) % 2 else -1)
            l = 0.05 * math.sin(2 * math.pi * 300 * t) + click
            r = 0.04 * math.sin(2 * math.pi * 500 * t) + (click if ph < 2 else 0.0)
        else:
            raise ValueError(kind)
        out.append((l, r) if channels == 2 else ((l + r) * 0.5,))
    return out


# ---------------------------------------------------------------- cached fixtures

# Stand-ins for the input and the output file in a tool's command.
IN = "<in>"
OUT = "<out>"


@functools.lru_cache(maxsize=None)
def tool_version(tool):
    """The line in which the tool names its version (lame, twolame, ffmpeg, mpg123)."""
    flag = {"twolame": "--help", "ffmpeg": "-version"}.get(tool, "--version")
    p = subprocess.run([tool, flag], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = p.stdout.decode("utf-8", "replace").splitlines()
    named = [l.strip() for l in lines if "version" in l.lower() or l.strip().startswith(tool)]
    if not named:
        raise RuntimeError("%s names no version" % tool)
    return named[0]


def cached(directory, stem, ext, key, make):
    """The file make(path) writes for this key, made once. The name carries a
    digest of the whole key, so a changed command, tool version or input makes
    a file of its own instead of reusing one made otherwise."""
    digest = hashlib.sha256(json.dumps(key, sort_keys=True).encode()).hexdigest()[:16]
    path = os.path.join(directory, "%s.%s%s" % (stem, digest, ext))
    if not os.path.exists(path):
        # several workers may make the same file: each writes its own
        tmp = "%s.%d.%d.tmp%s" % (path, os.getpid(), threading.get_ident(), ext)
        make(tmp)
        os.replace(tmp, path)
    return path


def make_signal_wav(directory, kind, rate, seconds, channels):
    """A test signal as a 16-bit WAV, keyed by its parameters and the code that makes it."""
    code = hashlib.sha256((inspect.getsource(signal) + inspect.getsource(write_wav)).encode()).hexdigest()
    key = ["signal", kind, rate, seconds, channels, code]
    return cached(directory, "%s_%d_%d_%s" % (kind, rate, channels, seconds), ".wav", key,
                  lambda path: write_wav(path, rate, channels, signal(kind, rate, seconds, channels)))


def tool_output(directory, stem, ext, command, source):
    """What a tool makes of source: command holds IN and OUT for the two
    files. Keyed by the whole command, the tool's version and the source's
    own cached name (which carries its key)."""
    key = {"command": command, "version": tool_version(command[0]), "source": os.path.basename(source)}
    return cached(directory, stem, ext, key,
                  lambda path: run_tool([source if a == IN else path if a == OUT else a for a in command]))


def run_tool(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], p.stderr.decode("utf-8", "replace")[-400:]))


# ---------------------------------------------------------------- reading output

def read_wav(path):
    """Returns (rate, channels, bits, samples as a list of ints)."""
    with open(path, "rb") as f:
        b = f.read()
    assert b[:4] == b"RIFF" and b[8:12] == b"WAVE", path
    pos = 12
    fmt = None
    while pos + 8 <= len(b):
        cid = b[pos:pos + 4]
        size = struct.unpack_from("<I", b, pos + 4)[0]
        body = b[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body, 0)
        elif cid == b"data":
            tag, ch, rate, _, _, bits = fmt
            if bits == 16:
                a = array.array("h")
                a.frombytes(body[:len(body) // 2 * 2])
                if sys.byteorder != "little":
                    a.byteswap()
                return rate, ch, bits, a
            if bits == 8:
                return rate, ch, bits, array.array("B", body)
            if bits == 32 and tag == 3:
                a = array.array("f")
                a.frombytes(body[:len(body) // 4 * 4])
                return rate, ch, bits, a
            raise ValueError("unexpected format %r" % (fmt,))
        pos += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


def read_floats(path):
    a = array.array("f")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a


def diff_stats(a, b):
    """(max |a - b|, RMS of a - b) over equal-length sequences."""
    assert len(a) == len(b)
    mx = 0.0
    acc = 0.0
    for x, y in zip(a, b):
        d = x - y
        if d < 0:
            d = -d
        if d > mx:
            mx = d
        acc += d * d
    return mx, math.sqrt(acc / max(1, len(a)))


def best_lag(a, b, span=1200, step=1, window=20000):
    """Lag (in samples) of b against a with the smallest squared difference."""
    n = min(len(a), len(b), window)
    best = (None, 0)
    for lag in range(-span, span + 1, step):
        acc = 0.0
        cnt = 0
        for i in range(max(0, -lag), min(n, n - lag), 7):
            d = a[i] - b[i + lag]
            acc += d * d
            cnt += 1
        if cnt and (best[0] is None or acc / cnt < best[0]):
            best = (acc / cnt, lag)
    return best[1]


def energy(a):
    return math.sqrt(sum(float(x) * x for x in a) / max(1, len(a)))
