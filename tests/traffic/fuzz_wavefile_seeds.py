"""Seeds for fuzz_wavefile: a sound as our wavwriter writes it; its format
and first samples again behind a chunk of odd size, and with the samples
first; and an 8-bit stereo sound, which no writer of ours makes, framed here.
fuzz_wavefile_seeds.py DIR"""
import struct

import fuzzseeds

RIFF_HEAD = 12


def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunks(wave):
    """{tag: body} of a RIFF file's chunks."""
    out, at = {}, RIFF_HEAD
    while at + 8 <= len(wave):
        tag, size = wave[at:at + 4], struct.unpack_from("<I", wave, at + 4)[0]
        out[tag] = wave[at + 8:at + 8 + size]
        at += 8 + size + size % 2
    return out


if __name__ == "__main__":
    mono = fuzzseeds.made("wavwriter", "rattle", "OUT")
    parts = chunks(mono)
    fmt, data = chunk(b"fmt ", parts[b"fmt "]), chunk(b"data", parts[b"data"][:64])
    stereo8 = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 2, 11025, 11025 * 2, 2, 8))
    fuzzseeds.write({
        "mono": mono,
        "stereo8": riff(stereo8, chunk(b"data", bytes(range(33)))),
        "list": riff(chunk(b"LIST", b"INFOabc"), fmt, data),
        "datafirst": riff(data, fmt),
    })
