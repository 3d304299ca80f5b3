#!/usr/bin/env python3
"""Writes the decoder's constant tables (music/decoder/mpa_tables.h/.cpp) from
the reference facts in tables.json.

    gen.py [--json PATH] [--out DIR]

The facts are taken as they stand; the Huffman codes are turned into
multi-level lookup tables (peek a few bits, take a leaf or a link). The
decoder's derived tables (factors, powers, windows, cosines) are computed
here with the arithmetic the decoder once did at its start: doubles through
the C library's pow, sin, cos and sqrt (Python's math calls the same
functions), rounded once to float where the table is float."""
import argparse
import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
# A copy of the reference facts lives beside the generator, so the tree is
# self-contained; the table test compares the copy with the reference tables.
DEFAULT_JSON = os.path.join(HERE, "tables.json")
REFERENCE_JSON = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "reference",
                                               "mpeg-audio", "tables.json"))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "music", "decoder"))

ROOT_BITS = 8   # widest first level
SUB_BITS = 7    # widest deeper level (three bits in a link)


def build_lookup(codes):
    """codes: list of (bit string, value). Returns (flat entries, root width)."""
    out = []
    maxlen = max(len(c) for c, _ in codes)

    def level(group, width):
        base = len(out)
        out.extend([None] * (1 << width))
        deeper = {}
        for bits, value in group:
            if len(bits) <= width:
                pad = width - len(bits)
                first = int(bits, 2) << pad
                for i in range(1 << pad):
                    assert out[base + first + i] is None
                    out[base + first + i] = (len(bits) << 8) | value
            else:
                deeper.setdefault(int(bits[:width], 2), []).append((bits[width:], value))
        for idx, sub in sorted(deeper.items()):
            subw = min(max(len(b) for b, _ in sub), SUB_BITS)
            off = level(sub, subw)
            assert off < 4096 and 1 <= subw <= 7
            out[base + idx] = 0x8000 | (subw << 12) | off
        return base

    root = min(maxlen, ROOT_BITS)
    level(codes, root)
    assert all(e is not None for e in out), "code set is not complete"
    return out, root


def fmt_list(values, per_line=16, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def f32(x):
    """x rounded to the nearest float, as static_cast<float> does."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def float_literal(x):
    """The shortest decimal that reads back as the same float (sign of zero kept)."""
    v = f32(x)
    for digits in range(1, 10):
        text = "%.*g" % (digits, v)
        if f32_bits(float(text)) == f32_bits(v):
            break
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def nested(values, shape, leaf, per_line=8, indent="    "):
    """A C initialiser of the nested lists `values` with the given shape; the
    innermost rows are written per_line values to a line."""
    if len(shape) == 1:
        if len(values) > per_line and all(isinstance(v, int) and v == 0 for v in values):
            return "{}"
        items = [leaf(v) for v in values]
        if len(items) <= per_line:
            return "{" + ", ".join(items) + "}"
        return "{\n" + fmt_list(items, per_line, indent + "    ") + "\n" + indent + "}"
    inner = [nested(v, shape[1:], leaf, per_line, indent + "    ") for v in values]
    if any("\n" in x for x in inner):
        return "{\n" + "".join(indent + "    " + x + ",\n" for x in inner) + indent + "}"
    if sum(len(x) + 2 for x in inner) + len(indent) < 100:
        return "{" + ", ".join(inner) + "}"
    # Short rows share lines.
    lines = []
    for x in inner:
        if lines and len(lines[-1]) + len(x) + 2 <= 110:
            lines[-1] += " " + x + ","
        else:
            lines.append(indent + "    " + x + ",")
    return "{\n" + "\n".join(lines) + "\n" + indent + "}"


def define(h, c, ctype, name, shape, values, leaf, comment=None, per_line=8):
    dims = "".join("[%d]" % n for n in shape)
    if comment:
        h.append("// " + comment)
    h.append("extern const %s %s%s;" % (ctype, name, dims))
    c.append("const %s %s%s = %s;" % (ctype, name, dims, nested(values, shape, leaf, per_line, "")))
    c.append("")


def derived_tables(data, h, c, flat, info):
    """The tables the decoder computes from the facts and from formulas."""
    pi = math.pi
    F = float_literal
    I = str

    # Layer II.
    classes = data["layer2_quant_classes"]["classes"]
    h.append("")
    h.append("// Layer II: the step factor 2 / N and the bits of a granule of three samples, per class")
    define(h, c, "float", "mpa_l2_step_factors", [17], [f32(2.0 / k["steps"]) for k in classes], F)
    define(h, c, "int32_t", "mpa_l2_sample_bits", [17],
           [k["bits_per_codeword"] if k["grouping"] else 3 * k["bits_per_codeword"] for k in classes], I,
           per_line=17)
    sf = [float(v) for v in data["layer2_scale_factors"]["values"]]
    scales = [f32(32768.0 * v) for v in sf] + [f32(65536.0 * math.pow(2.0, -63.0 / 3.0))]
    define(h, c, "float", "mpa_l2_scales", [64], scales, F,
           "The scale factors x 32768 (the PCM range); 63, which the standard leaves out, is 2^-21 x 65536")
    digits = []
    for g, n in enumerate((3, 5, 9)):
        codes = (32, 128, 1024)[g]
        rows = []
        for code in range(1024):
            row = [0, 0, 0]
            if code < codes:
                v = code
                for d in range(3):
                    row[d] = v % n - (n - 1) // 2
                    v //= n
            rows.append(row)
        digits.append(rows)
    h.append("// Grouped codes of 3, 5 and 9 levels: the three signed samples of each code word")
    define(h, c, "int8_t", "mpa_l2_group_digits", [3, 1024, 3], digits, I)
    h.append("// The same as floats")
    define(h, c, "float", "mpa_l2_group_values", [3, 1024, 3], digits, lambda v: F(float(v)))

    # Layer III Huffman: codes of up to kMpaHuffWideBits bits in one look-up.
    wide_bits = 10
    mask = (1 << 64) - 1
    wide = []
    for off, root, _, _ in info:
        row = [0] * (1 << wide_bits)
        if root:
            for code in range(1 << wide_bits):
                bits = code << (64 - wide_bits)
                used = 0
                w = root
                level = off
                e = flat[level + (bits >> (64 - w))]
                while (e & 0x8000) and used + w <= wide_bits:
                    used += w
                    w = (e >> 12) & 7
                    level = off + (e & 0xFFF)
                    e = flat[level + (((bits << used) & mask) >> (64 - w))]
                total = used + ((e >> 8) & 0x7F)
                row[code] = 0x8000 if (e & 0x8000) or total > wide_bits else (total << 8) | (e & 0xFF)
        wide.append(row)
    h.append("")
    h.append("constexpr int kMpaHuffWideBits = 10;")
    h.append("// Per table, the next kMpaHuffWideBits bits: a leaf as in mpa_huff_entries with the")
    h.append("// whole code length, or 0x8000 for a longer code, which walks the table's levels")
    define(h, c, "uint16_t", "mpa_huff_wide", [32, 1 << wide_bits], wide, lambda v: "0x%04x" % v, per_line=12)

    # Layer III requantisation.
    max_linbits = max(t["linbits"] for t in data["layer3_huffman_big_values"]["tables"] if t["exists"])
    pow43_size = 15 + (1 << max_linbits)
    h.append("")
    h.append("// Layer III: 2^((g - 156) / 4) for global gain g + 6 from 0 to 261")
    define(h, c, "float", "mpa_l3_gain_pow", [262], [f32(math.pow(2.0, (i - 156) / 4.0)) for i in range(262)], F)
    h.append("// |x|^(4/3) for every magnitude the Huffman codes can give (15 + 2^13 - 1)")
    h.append("constexpr int kMpaPow43Size = %d;" % pow43_size)
    define(h, c, "float", "mpa_l3_pow43", [pow43_size],
           [f32(math.pow(float(a), 4.0 / 3.0)) for a in range(pow43_size)], F)
    define(h, c, "float", "mpa_l3_scale_pow", [2, 4, 32],
           [[[f32(math.pow(2.0, -(1 + sfs) * (sf_ + p) / 2.0)) for sf_ in range(32)] for p in range(4)]
            for sfs in range(2)], F, "[scalefac_scale][pretab value][scale factor] = 2^(-(1 + scale) (sf + p) / 2)")
    define(h, c, "float", "mpa_l3_subblock_gain", [8], [f32(math.pow(2.0, -2.0 * k)) for k in range(8)], F,
           "2^(-2 g) for subblock gain g")
    ci = [float(x) for x in data["layer3_alias_ci"]["ci"]]
    cs = [f32(1.0 / math.sqrt(1.0 + x * x)) for x in ci]
    ca = [f32(x / math.sqrt(1.0 + x * x)) for x in ci]
    define(h, c, "float", "mpa_l3_alias_cs", [8], cs, F, "Alias-reduction butterflies 1 / sqrt(1 + c^2), c / sqrt(1 + c^2)")
    define(h, c, "float", "mpa_l3_alias_ca", [8], ca, F)

    # Intensity stereo.
    root2 = math.sqrt(2.0)
    mpeg1 = [[[0.0, 0.0] for _ in range(8)] for _ in range(2)]
    for pos in range(7):
        a = pos * pi / 12.0
        l = math.sin(a) / (math.sin(a) + math.cos(a))
        r = math.cos(a) / (math.sin(a) + math.cos(a))
        mpeg1[0][pos] = [f32(l), f32(r)]
        mpeg1[1][pos] = [f32(l * root2), f32(r * root2)]
    mpeg1[0][7] = [1.0, 0.0]
    mpeg1[1][7] = [1.0, 1.0]
    define(h, c, "float", "mpa_l3_intensity_mpeg1", [2, 8, 2], mpeg1, F,
           "MPEG-1 intensity [mid/side][position] = (left, right); 7 is no position")
    lsf = [[[[0.0, 0.0] for _ in range(63)] for _ in range(2)] for _ in range(2)]
    for scale in range(2):
        k = math.pow(2.0, -0.5) if scale else math.pow(2.0, -0.25)
        for ms in range(2):
            v = root2 if ms else 1.0
            for slen in range(6):
                n = 1 << slen
                for q in range(n):
                    if q == n - 1:
                        l, r = 1.0, (1.0 if ms else 0.0)
                    elif q == 0:
                        l, r = v, v
                    elif q & 1:
                        l, r = math.pow(k, float((q + 1) // 2)) * v, v
                    else:
                        l, r = v, math.pow(k, float(q // 2)) * v
                    lsf[scale][ms][n - 1 + q] = [f32(l), f32(r)]
    define(h, c, "float", "mpa_l3_intensity_lsf", [2, 2, 63, 2], lsf, F,
           "MPEG-2 intensity [intensity_scale][mid/side][2^slen - 1 + position] = (left, right)")

    # IMDCT.
    win = [[0.0] * 36 for _ in range(4)]
    for i in range(36):
        long_win = math.sin(pi / 36.0 * (i + 0.5))
        win[0][i] = f32(long_win)
        if i < 18:
            start = long_win
        elif i < 24:
            start = 1.0
        elif i < 30:
            start = math.sin(pi / 12.0 * (i - 18 + 0.5))
        else:
            start = 0.0
        win[1][i] = f32(start)
        if i < 6:
            stop = 0.0
        elif i < 12:
            stop = math.sin(pi / 12.0 * (i - 6 + 0.5))
        elif i < 18:
            stop = 1.0
        else:
            stop = long_win
        win[3][i] = f32(stop)
        win[2][i] = f32(math.sin(pi / 12.0 * (i + 0.5))) if i < 12 else 0.0
    define(h, c, "float", "mpa_l3_imdct_window", [4, 36], win, F, "IMDCT windows by block type: long, start, short, stop")
    define(h, c, "float", "mpa_l3_cos12", [6, 6],
           [[f32(math.cos(pi / 24.0 * (2 * m + 1) * (2 * k + 1))) for k in range(6)] for m in range(6)], F,
           "12-point IMDCT cos((2m + 1)(2k + 1) pi / 24)")
    define(h, c, "float", "mpa_l3_imdct_scale18", [18],
           [f32(0.5 / math.cos(pi * (2 * n + 1) / 72.0)) for n in range(18)], F,
           "18-point DCT-IV by two 9-point DCTs: 0.5 / cos((2n + 1) pi / 72) and 0.5 / cos((2n + 1) pi / 36)")
    define(h, c, "float", "mpa_l3_imdct_scale9", [9],
           [f32(0.5 / math.cos(pi * (2 * n + 1) / 36.0)) for n in range(9)], F)
    define(h, c, "float", "mpa_l3_dct9_cos", [9, 4],
           [[f32(math.cos(pi * (2 * n + 1) * m / 18.0)) for n in range(4)] for m in range(9)], F,
           "cos((2n + 1) m pi / 18), n < 4; n and 8 - n pair up")

    # Synthesis.
    h.append("")
    h.append("// Synthesis butterflies 0.5 / cos((2k + 1) pi / (4 N)) for N = 16, 8, 4, 2, 1")
    for n in (16, 8, 4, 2, 1):
        define(h, c, "float", "mpa_synth_dct_coef%d" % (2 * n), [n],
               [f32(0.5 / math.cos((2 * k + 1) * pi / (4.0 * n))) for k in range(n)], F)
    dint = data["synthesis_window"]["D_int"]
    h.append("// The synthesis window in the order the sums read it, per output rate (M = 32, 16, 8).")
    h.append("// For 0 < j < M/2 one pass over the ring yields samples j and M - j, and")
    h.append("// the first sum of j = 0 is sample 0.")
    h.append("struct MpaSynthWindow {")
    h.append("    float p[8][16], q[8][16], r[8][16], s[8][16];")
    h.append("    float middle[8];  // sample M/2")
    h.append("};")
    h.append("extern const MpaSynthWindow mpa_synth_windows[3];")
    c.append("const MpaSynthWindow mpa_synth_windows[3] = {")
    for rate in range(3):
        M = 32 >> rate

        def D(n):
            return f32(dint[n << rate] / 65536.0)

        p = [[0.0] * 16 for _ in range(8)]
        q = [[0.0] * 16 for _ in range(8)]
        r = [[0.0] * 16 for _ in range(8)]
        s_ = [[0.0] * 16 for _ in range(8)]
        middle = [0.0] * 8
        for i in range(8):
            for j in range(1, M // 2):
                p[i][j] = D(2 * M * i + j)
                q[i][j] = -D(2 * M * i + M + j)
                r[i][j] = -D(2 * M * i + M - j)
                s_[i][j] = -D(2 * M * i + 2 * M - j)
            # Sample 0 rides in lane 0 of the first vector: the second ring
            # half's first value is the slot's value at M/2 as well.
            p[i][0] = D(2 * M * i)
            q[i][0] = -D(2 * M * i + M)
            middle[i] = -D(2 * M * i + 3 * M // 2)
        c.append("    {")
        for part in (p, q, r, s_):
            c.append("        " + nested(part, [8, 16], F, 8, "        ") + ",")
        c.append("        " + nested(middle, [8], F, 8, "        ") + ",")
        c.append("    },")
    c.append("};")
    c.append("")


def generate(data):
    h = []
    c = []
    h.append("// Generated by tools/mpa_tables/gen.py from the reference tables. Do not edit.")
    h.append("// clang-format off")
    h.append("#pragma once")
    h.append("#include <cstdint>")
    h.append("")
    c.append("// Generated by tools/mpa_tables/gen.py from the reference tables. Do not edit.")
    c.append("// clang-format off")
    c.append('#include "music/decoder/mpa_tables.h"')
    c.append("")

    # Bitrates [id 1 = MPEG-1 / 0 = MPEG-2 and 2.5][layer I, II, III][index]; index 15 reads 0.
    br = data["bitrates_kbps"]
    rows = []
    for ver in ("mpeg2_lsf", "mpeg1"):
        for layer in ("I", "II", "III"):
            rows.append([v if v is not None else 0 for v in br[ver][layer]])
    h.append("// [id][layer I, II, III][bitrate index] in kbit/s; index 15 reads 0")
    h.append("extern const int16_t mpa_bitrate_kbps[2][3][16];")
    c.append("const int16_t mpa_bitrate_kbps[2][3][16] = {")
    for v in range(2):
        c.append("    {")
        for l in range(3):
            c.append("        {" + ", ".join(str(x) for x in rows[v * 3 + l]) + "},")
        c.append("    },")
    c.append("};")
    c.append("")

    sr = data["sample_rates_hz"]
    h.append("// [MPEG-1, MPEG-2, MPEG 2.5][sample-rate index]; index 3 reads 0")
    h.append("extern const int32_t mpa_sample_rates[3][4];")
    c.append("const int32_t mpa_sample_rates[3][4] = {")
    for ver in ("mpeg1", "mpeg2_lsf", "mpeg2_5"):
        c.append("    {" + ", ".join(str(x if x is not None else 0) for x in sr[ver]) + "},")
    c.append("};")
    c.append("")

    # Layer II classes of quantisation.
    classes = data["layer2_quant_classes"]["classes"]
    h.append("struct MpaLayer2Class {")
    h.append("    int32_t steps;         // quantisation levels N")
    h.append("    int32_t grouped;       // three samples share one code word")
    h.append("    int32_t codeBits;      // bits of one code word (grouped) or one sample")
    h.append("};")
    h.append("extern const MpaLayer2Class mpa_l2_classes[17];")
    c.append("const MpaLayer2Class mpa_l2_classes[17] = {")
    for k in classes:
        c.append("    {%d, %d, %d}," % (k["steps"], 1 if k["grouping"] else 0, k["bits_per_codeword"]))
    c.append("};")
    c.append("")

    sf = data["layer2_scale_factors"]["values"]
    h.append("// The standard's Layer I/II scale factors 2^(1 - i/3), i = 0..62")
    h.append("extern const double mpa_l2_scale_factors[63];")
    c.append("const double mpa_l2_scale_factors[63] = {")
    c.append(fmt_list(sf, 4))
    c.append("};")
    c.append("")

    # Allocation tables: per subband the field width and, per allocation value,
    # the class number + 1 (0 = nothing transmitted).
    steps_to_class = {k["steps"]: i for i, k in enumerate(classes)}
    names = ["B.2a", "B.2b", "B.2c", "B.2d", "LSF"]
    h.append("struct MpaLayer2Table {")
    h.append("    int32_t subbands;")
    h.append("    uint8_t nbal[32];")
    h.append("    uint8_t classOf[32][16];   // class + 1 per allocation value; 0 = none")
    h.append("};")
    h.append("enum { kMpaTableA, kMpaTableB, kMpaTableC, kMpaTableD, kMpaTableLsf };")
    h.append("extern const MpaLayer2Table mpa_l2_tables[5];")
    c.append("const MpaLayer2Table mpa_l2_tables[5] = {")
    for n in names:
        t = data["layer2_alloc_tables"][n]
        c.append("    {%d, {%s}, {" % (t["sblimit"], ", ".join(str(x) for x in t["nbal"])))
        for sb in range(t["sblimit"]):
            row = [0] * 16
            for a, s in enumerate(t["steps"][sb]):
                row[a] = 0 if s == 0 else steps_to_class[s] + 1
            c.append("        {" + ", ".join(str(x) for x in row) + "},")
        c.append("    }},")
    c.append("};")
    c.append("")

    # MPEG-1 table choice [rate index][0 two channels, 1 mono][bitrate index], -1 refused.
    sel = data["layer2_table_select"]["by_bitrate_index"]
    allowed = data["layer2_allowed_modes"]["modes"]
    h.append("// MPEG-1 Layer II table by [rate index][two channels, mono][bitrate index]; -1 refused")
    h.append("extern const int8_t mpa_l2_table_choice[3][2][16];")
    c.append("const int8_t mpa_l2_table_choice[3][2][16] = {")
    for fs in ("44100", "48000", "32000"):
        c.append("    {")
        for kind in ("stereo", "mono"):
            row = []
            for idx in range(16):
                name = sel[fs][kind][idx]
                ok = allowed[idx] is not None and (allowed[idx] == "all" or allowed[idx] == kind)
                row.append(names.index(name) if (name is not None and ok) else -1)
            c.append("        {" + ", ".join(str(x) for x in row) + "},")
        c.append("    },")
    c.append("};")
    c.append("")

    dint = data["synthesis_window"]["D_int"]
    assert data["synthesis_window"]["scale"] == 65536
    h.append("// Synthesis window D[i] x 65536, i = 0..511 in the standard's order")
    h.append("extern const int32_t mpa_synth_window[512];")
    c.append("const int32_t mpa_synth_window[512] = {")
    c.append(fmt_list(dint, 16))
    c.append("};")
    c.append("")

    # Layer III Huffman: one lookup per distinct code set.
    big = data["layer3_huffman_big_values"]["tables"]
    flat = []
    info = []
    starts = {}
    for t in big:
        n = t["table"]
        if not t["exists"] or t["xlen"] == 0:
            info.append((0, 0, 0, 0))
            continue
        src = t.get("codes_of_table", n)
        if src not in starts:
            codes = [(e[2], (e[0] << 4) | e[1]) for e in big[src]["entries"]]
            for e in big[src]["entries"]:
                assert len(e[2]) == e[3]
            entries, root = build_lookup(codes)
            starts[src] = (len(flat), root)
            flat.extend(entries)
        off, root = starts[src]
        info.append((off, root, t["linbits"], 1))
    h.append("// Big-value Huffman lookups: entry = leaf (length << 8 | x << 4 | y) or")
    h.append("// link (0x8000 | width << 12 | offset from the table's first entry)")
    h.append("struct MpaHuffTable {")
    h.append("    int32_t offset;     // first entry in mpa_huff_entries")
    h.append("    int32_t rootBits;   // 0: the table decodes as all zero")
    h.append("    int32_t linbits;")
    h.append("    int32_t exists;")
    h.append("};")
    h.append("extern const MpaHuffTable mpa_huff_tables[32];")
    h.append("extern const uint16_t mpa_huff_entries[%d];" % len(flat))
    c.append("const MpaHuffTable mpa_huff_tables[32] = {")
    for i in info:
        c.append("    {%d, %d, %d, %d}," % i)
    c.append("};")
    c.append("")
    c.append("const uint16_t mpa_huff_entries[%d] = {" % len(flat))
    c.append(fmt_list(["0x%04x" % e for e in flat], 12))
    c.append("};")
    c.append("")

    # Count1 table A over a six-bit peek: length << 8 | v w x y as four bits.
    qa = data["layer3_huffman_count1"]["A"]["entries"]
    table_a = [None] * 64
    for v, w, x, y, code, length in qa:
        assert len(code) == length <= 6
        pad = 6 - length
        first = int(code, 2) << pad
        for i in range(1 << pad):
            table_a[first + i] = (length << 8) | (v << 3) | (w << 2) | (x << 1) | y
    assert all(e is not None for e in table_a)
    qb = data["layer3_huffman_count1"]["B"]["entries"]
    for v, w, x, y, code, length in qb:
        # table B is the four bits inverted
        assert length == 4 and int(code, 2) ^ 15 == (v << 3) | (w << 2) | (x << 1) | y
    h.append("// Count1 table A over six peeked bits: length << 8 | v w x y")
    h.append("extern const uint16_t mpa_count1_a[64];")
    c.append("const uint16_t mpa_count1_a[64] = {")
    c.append(fmt_list(["0x%04x" % e for e in table_a], 8))
    c.append("};")
    c.append("")

    bands = data["layer3_sfb_bands"]
    order = ["44100", "48000", "32000", "22050", "24000", "16000", "11025", "12000", "8000"]
    h.append("// Scale-factor band edges by [MPEG-1 44.1/48/32, MPEG-2 22.05/24/16, MPEG 2.5 11.025/12/8 kHz]")
    h.append("struct MpaBandEdges {")
    h.append("    int16_t longEdges[23];")
    h.append("    int16_t shortEdges[14];")
    h.append("};")
    h.append("extern const MpaBandEdges mpa_band_edges[9];")
    c.append("const MpaBandEdges mpa_band_edges[9] = {")
    for k in order:
        c.append("    {{%s}, {%s}}," % (", ".join(str(x) for x in bands[k]["long"]),
                                       ", ".join(str(x) for x in bands[k]["short"])))
    c.append("};")
    c.append("")

    h.append("extern const uint8_t mpa_pretab[22];")
    c.append("const uint8_t mpa_pretab[22] = {%s};" %
             ", ".join(str(x) for x in data["layer3_pretab"]["values"]))
    s1 = data["layer3_slen_mpeg1"]
    h.append("extern const uint8_t mpa_slen_mpeg1[2][16];")
    c.append("const uint8_t mpa_slen_mpeg1[2][16] = {{%s}, {%s}};" %
             (", ".join(str(x) for x in s1["slen1"]), ", ".join(str(x) for x in s1["slen2"])))
    nr = data["layer3_nr_of_sfb_block"]["values"]
    h.append("// [table][long, short, mixed][partition]")
    h.append("extern const uint8_t mpa_lsf_partitions[6][3][4];")
    c.append("const uint8_t mpa_lsf_partitions[6][3][4] = {")
    for t in nr:
        c.append("    {" + ", ".join("{" + ", ".join(str(x) for x in k) + "}" for k in t) + "},")
    c.append("};")
    lsf = data["layer3_lsf_slen"]
    h.append("// [scalefac_compress] = slen1..4, partition table, preflag")
    h.append("extern const uint8_t mpa_lsf_slen_normal[512][6];")
    h.append("// [scalefac_compress >> 1] = slen1..4, partition table (right channel, intensity)")
    h.append("extern const uint8_t mpa_lsf_slen_intensity[256][5];")
    c.append("const uint8_t mpa_lsf_slen_normal[512][6] = {")
    c.append(fmt_list(["{" + ", ".join(str(x) for x in r) + "}" for r in lsf["normal"]], 8))
    c.append("};")
    c.append("const uint8_t mpa_lsf_slen_intensity[256][5] = {")
    c.append(fmt_list(["{" + ", ".join(str(x) for x in r) + "}" for r in lsf["intensity_right"]], 8))
    c.append("};")
    c.append("")
    ci = data["layer3_alias_ci"]["ci"]
    h.append("extern const double mpa_alias_ci[8];")
    c.append("const double mpa_alias_ci[8] = {%s};" % ", ".join(ci))
    c.append("")
    derived_tables(data, h, c, flat, info)
    return "\n".join(h) + "\n", "\n".join(c) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--json", default=DEFAULT_JSON)
    ap.add_argument("--out", default=DEFAULT_OUT)
    a = ap.parse_args()
    with open(a.json) as f:
        data = json.load(f)
    header, source = generate(data)
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "mpa_tables.h"), "w") as f:
        f.write(header)
    with open(os.path.join(a.out, "mpa_tables.cpp"), "w") as f:
        f.write(source)


if __name__ == "__main__":
    main()
