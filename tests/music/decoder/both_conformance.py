#!/usr/bin/env python3
"""Decodes encoder-made Layer II and Layer III streams with mpadec and compares
them with mpg123: equal length at zero lag, 16-bit PCM within 2 LSB (RMS 0.8)
and the synthesis output before truncation within 0.5 LSB of mpg123's float
output. Each stream is low-passed under the decoder's band limits."""
import concurrent.futures
import os
import sys

import mpa_fixtures as mf

# name, encoder, rate, channels, signal, seconds, encoder options
CASES = [
    ("l3_44k_cbr128_joint_sweep", "lame", 44100, 2, "sweep", 3, ["-b", "128", "-m", "j"]),
    ("l3_44k_cbr320_stereo_noise", "lame", 44100, 2, "noise", 2, ["-b", "320", "-m", "s"]),
    ("l3_48k_vbr_joint_tones", "lame", 48000, 2, "tones", 2, ["-V", "2", "-m", "j"]),
    ("l3_32k_forced_ms_impulses", "lame", 32000, 2, "impulses", 3, ["-b", "96", "-m", "f", "--lowpass", "12"]),
    ("l3_44k_mono_crc_impulses", "lame", 44100, 1, "impulses", 3, ["-b", "64", "-m", "m", "-p"]),
    ("l3_44k_vbr_stereo_impulses", "lame", 44100, 2, "impulses", 2, ["-V", "5", "-m", "s"]),
    ("l3_22k_cbr64_joint_sweep", "lame", 22050, 2, "sweep", 3, ["-b", "64", "-m", "j", "--lowpass", "8"]),
    ("l3_24k_vbr_mono_tones", "lame", 24000, 1, "tones", 2, ["-V", "4", "-m", "m", "--lowpass", "9"]),
    ("l3_16k_stereo_crc_impulses", "lame", 16000, 2, "impulses", 3, ["-b", "32", "-m", "s", "-p", "--lowpass", "5.5"]),
    ("l3_11k_joint_tones", "lame", 11025, 2, "tones", 3, ["-b", "32", "-m", "j", "--lowpass", "3.8"]),
    ("l3_12k_forced_ms_noise", "lame", 12000, 2, "noise", 2, ["-b", "24", "-m", "f", "--lowpass", "4"]),
    ("l3_8k_mono_impulses", "lame", 8000, 1, "impulses", 3, ["-b", "16", "-m", "m", "--lowpass", "2.8"]),
    ("l3_8k_vbr_joint_sweep", "lame", 8000, 2, "sweep", 3, ["-V", "3", "-m", "j", "--lowpass", "2.8"]),
    # Layer II: tables A, B, C, D and the low-rate table.
    ("l2_44k_192_joint_sweep_b", "twolame", 44100, 2, "sweep", 3, ["-b", "192", "-m", "j"]),
    ("l2_48k_128_stereo_noise_a", "twolame", 48000, 2, "noise", 2, ["-b", "128", "-m", "s"]),
    ("l2_48k_64_stereo_tones_c", "twolame", 48000, 2, "tones", 2, ["-b", "64", "-m", "s"]),
    ("l2_32k_96_joint_impulses_d", "twolame", 32000, 2, "impulses", 2, ["-b", "96", "-m", "j"]),
    ("l2_44k_56_mono_crc_tones_a", "twolame", 44100, 1, "tones", 2, ["-b", "56", "-m", "m", "-p"]),
    ("l2_44k_32_mono_sweep_c", "twolame", 44100, 1, "sweep", 2, ["-b", "32", "-m", "m"]),
    ("l2_22k_64_joint_sweep_lsf", "twolame", 22050, 2, "sweep", 2, ["-b", "64", "-m", "j"]),
    ("l2_24k_96_stereo_crc_noise_lsf", "twolame", 24000, 2, "noise", 2, ["-b", "96", "-m", "s", "-p"]),
    ("l2_16k_32_mono_impulses_lsf", "twolame", 16000, 1, "impulses", 2, ["-b", "32", "-m", "m"]),
    ("l2_44k_160_stereo_ffmpeg", "ffmpeg", 44100, 2, "tones", 2, ["-b:a", "160k"]),
]


def encode(case):
    name, enc, rate, ch, kind, secs, opts = case
    d = mf.ensure_dir(os.path.join(mf.FIXTURES, "conformance"))
    src = mf.make_signal_wav(d, kind, rate, secs, ch)
    if enc == "lame":
        command = ["lame", "--quiet", "-t", "--noreplaygain"] + opts + [mf.IN, mf.OUT]
    elif enc == "twolame":
        command = ["twolame", "--quiet"] + opts + [mf.IN, mf.OUT]
    else:
        command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", mf.IN, "-c:a", "mp2"] + opts + \
                  ["-f", "mp2", mf.OUT]
    out = mf.tool_output(d, name, ".mp3" if enc == "lame" else ".mp2", command, src)
    refs = {}
    for enc_name, fmt in (("s16", ["-e", "s16"]), ("f32", ["-e", "f32"])):
        refs[enc_name] = mf.tool_output(d, name + "." + enc_name, ".wav",
                                        ["mpg123", "-q", "--no-gapless"] + fmt + ["-w", mf.OUT, mf.IN], out)
    return out, refs


def check(case, stream, refs):
    name = case[0]
    ours = stream + ".ours.wav"
    floats = stream + ".ours.f32"
    rc, err = mf.run_mpadec(["--float", floats, stream, ours])
    if rc != 0:
        return "%s: mpadec failed (%d): %s" % (name, rc, err.strip())
    _, ch, _, pcm = mf.read_wav(ours)
    rrate, rch, _, rpcm = mf.read_wav(refs["s16"])
    _, _, _, rflt = mf.read_wav(refs["f32"])
    tap = mf.read_floats(floats)
    problems = []
    if ch != rch:
        problems.append("channels %d, reference %d" % (ch, rch))
    if len(pcm) != len(rpcm) or len(tap) != len(rflt):
        problems.append("length %d/%d, reference %d/%d" % (len(pcm), len(tap), len(rpcm), len(rflt)))
    else:
        mx, rms = mf.diff_stats(pcm, rpcm)
        fmx, frms = mf.diff_stats(tap, [v * 32768.0 for v in rflt])
        if mx > 2 or rms > 0.8:
            problems.append("16-bit max %d RMS %.3f" % (mx, rms))
        if fmx >= 0.5:
            problems.append("float max %.4f RMS %.4f" % (fmx, frms))
        if mf.energy(rpcm) < 200:
            problems.append("reference is nearly silent")
        print("%-36s max %d rms %.3f | float max %.4f rms %.5f" % (name, mx, rms, fmx, frms))
    return ("%s: %s" % (name, "; ".join(problems))) if problems else None


def main():
    only = sys.argv[1:]
    cases = [c for c in CASES if not only or any(o in c[0] for o in only)]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        encoded = list(pool.map(encode, cases))
        results = list(pool.map(lambda cr: check(cr[0], cr[1][0], cr[1][1]), zip(cases, encoded)))
    failures = [r for r in results if r]
    for f in failures:
        print("FAIL " + f)
    print("%d of %d streams match" % (len(cases) - len(failures), len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
