"""Seeds for fuzz_meshblock: model blocks of none, one and two meshes, each
subset laid out here (our writer makes meshes only from its shapes).
fuzz_meshblock_seeds.py DIR"""
import struct

import fuzzseeds


def mesh_entry(name, subsets):
    """subsets: [(texture, vertices [(x, y, z, nx, ny, nz, u, v)], indices)]."""
    nv = sum(len(v) for _, v, _ in subsets)
    ni = sum(len(i) for _, _, i in subsets)
    out = struct.pack("<II", 0, 104) + name.encode().ljust(16, b"\0") + struct.pack("<i", len(subsets))
    out += struct.pack("<9f", -1, -1, -1, 0, 0, 0, 1, 1, 1) + struct.pack("<iif", nv, ni, 1.5) + bytes(28)
    out += b"".join(struct.pack("<i", len(i)) for _, _, i in subsets)
    out += b"".join(struct.pack("<i", len(v)) for _, v, _ in subsets)
    for texture, vertices, indices in subsets:
        out += texture.encode().ljust(32, b"\0") + bytes(4) + struct.pack("<17f", *([0.5] * 16 + [10])) + bytes(8)
        out += b"".join(struct.pack("<8f", *v) for v in vertices)
        out += b"".join(struct.pack("<H", i) for i in indices)
    return out


def model_block(meshes):
    return bytes(44) + struct.pack("<I", len(meshes)) + bytes(8) + b"".join(meshes)


QUAD = [(0, 0, 0, 0, 1, 0, 0, 0), (1, 0, 0, 0, 1, 0, 1, 0), (0, 0, 1, 1, 0, 0, 0, 1), (1, 0, 1, 0, 0, 0, 1, 1)]


def sample_mesh(name, texture="skin.bmp"):
    return mesh_entry(name, [(texture, QUAD, [0, 1, 2, 2, 1, 3]), ("", QUAD[:3], [0, 1, 2])])


if __name__ == "__main__":
    fuzzseeds.write({
        "empty": model_block([]),
        "one": model_block([sample_mesh("jet.x")]),
        "two": model_block([sample_mesh("jet.x"), sample_mesh("wing.x", "")]),
    })
