"""Seeds for fuzz_packindex: packs written by our unitpackwriter at the start,
inside a file, and empty, and one behind a decoy of the pack's magic.
fuzz_packindex_seeds.py DIR"""
import fuzzseeds

MAGIC = 4


def pack(items, *options, before=b""):
    return fuzzseeds.made("unitpackwriter", "--pack", "-o", "OUT", *options, *items,
                          files=dict(items, **{"before": before}))


if __name__ == "__main__":
    items = {"a.bmp": b"alpha", "B.JPG": b"\xff\xd8\xff\xd9", "empty": b""}
    whole = pack(items)
    fuzzseeds.write({
        "pack": whole,
        "embedded": pack(items, "--append-to", "before", before=b"MZ" + bytes(300)) + bytes(50),
        "empty-pack": pack({}),
        "decoy-then-pack": whole[:MAGIC] + bytes(20) + whole,
    })
