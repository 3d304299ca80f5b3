"""The air traffic's file formats, written for fuzz seeds."""
import struct

PACK_MAGIC = 123456789
RECORD_MAGIC = 7341156


def pack_image(items):
    """Header, 24-byte entries, items."""
    data_start = 12 + 24 * len(items)
    total = data_start + sum(len(b) for _, b in items)
    out = struct.pack("<III", PACK_MAGIC, total, len(items))
    offset = data_start
    for name, body in items:
        out += name.encode().ljust(16, b"\0") + struct.pack("<II", offset, len(body))
        offset += len(body)
    return out + b"".join(b for _, b in items)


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


def unit_record(name, models, parts=(), block=b"", sub_pack=b""):
    m, p = len(models), len(parts)
    head = struct.pack("<III", RECORD_MAGIC, 0, 0) + name.encode().ljust(32, b"\0")
    head += struct.pack("<iiii", len(models), 0, 2, m) + bytes(16) + struct.pack("<ii", p, 0)
    head += struct.pack("<i16sf4sffi4sfff", 40, bytes(16), 250.0, bytes(4), 1.0, 3.0, 1, bytes(4), 3000.0, 2000.0,
                        5.0)
    head += bytes(968) + struct.pack("<iiiii", 0, 1 if block else 0, 0, 1 if sub_pack else 0, 0) + bytes(4)
    arrays = struct.pack("<%di" % m, *([0] * m)) + b"".join(n.encode().ljust(16, b"\0") for n in models)
    arrays += bytes(64 * m) + b"".join(struct.pack("<9fI", *part) for part in parts) + struct.pack("<%dI" % m,
                                                                                                *([0] * m))
    record = head + arrays + block + sub_pack
    return record[:4] + struct.pack("<I", len(record)) + record[8:]


def unit_pack(records, gap=0):
    return bytes(44) + struct.pack("<I", len(records)) + bytes(136 - 48) + bytes(gap) + b"".join(records)
