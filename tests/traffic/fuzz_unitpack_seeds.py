"""Seeds for fuzz_unitpack: unit packs written by our unitpackwriter, a
plain type, an aircraft with a model block and parts, and two types with
sub-packs, once more with bytes between the pack's header and its records.
fuzz_unitpack_seeds.py DIR"""
import fuzzseeds

SKIN = {"skin.bmp": b"BM skin", "notes.txt": b"notes"}
DESCRIPTIONS = {
    "plain": "type plain.cu\nkind 1\nmodel null.x\n",
    "block": "type a.cu\nkind 2\nshape jet 10 skin.bmp a.x b.x\npart smoke 0 0 0\n"
             "part mainrotor 2 0 0 angle -1.57 scale 5 5 5\n",
    "sub-pack": "type s.cu\nkind 2\nshape delta 8 skin.bmp a.x\npart smoke 0 0 0\n"
                "file skin.bmp skin.bmp\nfile notes.txt notes.txt\n"
                "type t.cu\nmodel b.x\nfile skin.bmp skin.bmp\n",
}

HEADER = 136

if __name__ == "__main__":
    seeds = {name: fuzzseeds.made("unitpackwriter", "-o", "OUT", "unit.txt",
                                  files=dict(SKIN, **{"unit.txt": text.encode()}))
             for name, text in DESCRIPTIONS.items()}
    seeds["gap"] = seeds["sub-pack"][:HEADER] + bytes(12) + seeds["sub-pack"][HEADER:]
    fuzzseeds.write(seeds)
