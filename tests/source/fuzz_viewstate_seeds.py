"""Seeds for fuzz_viewstate: a view-state file as the saver writes it (the
camera record and one widget record), cut short, and with a foreign tag."""
import os
import struct
import sys

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def camera_image():
    image = bytearray(1328)
    struct.pack_into("<3i", image, 0, 0, 1328, 0)
    struct.pack_into("<f", image, 76, 0.0)        # hold altitude
    struct.pack_into("<f", image, 96, 90.0)       # follow distance
    view = IDENTITY[:12] + [50000, 5000, 50000, 1]
    struct.pack_into("<16f", image, 320, *view)   # view orientation
    struct.pack_into("<i", image, 400, 0)         # view index
    for i in range(8):
        struct.pack_into("<f16f", image, 404 + 68 * i, 90.0, *IDENTITY)
    return bytes(image)


def record(tag, payload):
    body = tag + b"\0" + payload
    return struct.pack("<i", 4 + len(body)) + body


def main(folder):
    os.makedirs(folder, exist_ok=True)
    good = record(b"$savecamera$", camera_image()) + record(b"savecbuttons", struct.pack("<4i", 0, 1, 2, 3))
    seeds = {
        "good": good,
        "short": good[:700],
        "foreign": record(b"$saveother$", camera_image()) + good,
        "header": good[:17],
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
