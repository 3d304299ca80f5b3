"""Seeds for fuzz_widgetlayout: a layout as the saver writes it (the gauges,
a panel button and the progress widget), cut short, with a list window's
record among the widgets, with a place that is not a number, and with a
child record longer than its kind."""
import os
import struct
import sys


def record(tag, payload):
    body = tag + b"\0" + payload
    return struct.pack("<i", 4 + len(body)) + body


def widget(wid, kind, x, y, z, w, h, flags=3):
    payload = struct.pack("<I i I i 3f 3f 2f i i I 4I I 4i 12x", 0, kind, flags, 0, 0, 0, 100, x, y, z, w, h, 1, wid,
                          0, 0x90808080, 0x90808080, 0xFF80FFFF, 0xFFA0A0A0, 0, 20, 10, 0, 200)
    assert len(payload) == 108
    return record(b"savecbutton", payload)


def layout(children):
    block = struct.pack("<40i", *([0, 160, 0, 50] + [0] * 36))
    return record(b"savecbuttons", block + b"".join(children))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    gauges = [widget(0x300 + i, 1, -2.0 + i, 0.125, 15, 0.5, 0.25, 3 | (0x20 if i % 2 else 0)) for i in range(7)]
    panel = [widget(512, 2, 0.0, -3.9, 8, 0.5, 0.25), widget(11, 1, 6.3, -3.1, 8, 1.6, 0.25)]
    good = layout(gauges + panel)
    lst = record(b"savecbuttonlist", struct.pack("<i", 1281) + bytes(48) + record(b"savecblistdisplay", bytes(60)))
    nan = bytearray(good)
    struct.pack_into("<f", nan, 177 + 124 + 44, float("nan"))
    long_child = bytearray(good)
    struct.pack_into("<i", long_child, 177, 200)
    seeds = {
        "good": good,
        "short": good[:600],
        "list": layout(gauges[:3] + [lst] + panel),
        "nan": bytes(nan),
        "long-child": bytes(long_child),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
