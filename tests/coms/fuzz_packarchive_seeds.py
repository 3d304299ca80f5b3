"""Seeds for fuzz_packarchive: sound archives written by our packwriter, with
and without bytes before them, and the signature alone.
fuzz_packarchive_seeds.py DIR"""
import fuzzseeds

SIGNATURE_BYTES = 24


def pack(files, *options):
    names = [name for name, _ in files]
    return fuzzseeds.made("packwriter", *options, "-o", "OUT", *names, files=dict(files))


if __name__ == "__main__":
    empty = pack([])
    fuzzseeds.write({
        "empty-archive": empty,
        "two-files": pack([("readme.txt", b"help text"), ("CLOUDS.BMP", b"BM" + bytes(40))]),
        "prefixed": pack([("a.jpg", b"\xff\xd8\xff\xd9")], "--garbage", "63"),
        "zero-size": pack([("empty.bin", b""), ("x", b"x")]),
        "signature-only": empty[:SIGNATURE_BYTES],
    })
