"""Seeds for fuzz_widgetlayout: the demo's layout record as our
viewstatewriter writes it (the gauges, the music panel, the help viewer's
list window), cut short, with a place that is not a number, and with a
child record longer than its kind."""
import struct

import fuzzseeds

CAMERA_RECORD = 1345
FIRST_CHILD = 177  # after the record's length, tag and block
PLACE = 44  # of a widget's record: its target

if __name__ == "__main__":
    good = fuzzseeds.made("viewstatewriter", "--demo-layout", "OUT")[CAMERA_RECORD:]
    assert good[4:17] == b"savecbuttons\0", "no layout record after the camera's"
    widget = good.find(b"savecbutton\0", FIRST_CHILD) - 4  # the first plain widget, after the list window
    nan = bytearray(good)
    struct.pack_into("<f", nan, widget + PLACE, float("nan"))
    long_child = bytearray(good)
    struct.pack_into("<i", long_child, widget, 200)
    fuzzseeds.write({"good": good, "short": good[:600], "nan": bytes(nan), "long-child": bytes(long_child)})
