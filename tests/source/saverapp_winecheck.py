"""What the saver's Wine checks read back: the view-state file's camera
record and the banner's yellows."""
import os
import struct

VIEW_STATE = "Fennick.ini"
CAMERA_RECORD_TOTAL = 1345
CAMERA_TAG = b"$savecamera$\0"
# The camera image follows the length word and the tag; its view orientation
# matrix starts at image offset 320, the position being its fourth row.
_IMAGE = 4 + len(CAMERA_TAG)
_EYE = _IMAGE + 320 + 48


def read_view_state(folder):
    """The file's bytes, or None when there is none."""
    path = os.path.join(folder, VIEW_STATE)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def check_camera_record(data, what):
    assert data is not None, f"no {VIEW_STATE} after {what}"
    # A cut file keeps its first length word: the whole record must be there.
    assert len(data) >= CAMERA_RECORD_TOTAL, f"{what}: only {len(data)} bytes"
    total = struct.unpack_from("<i", data, 0)[0]
    assert total == CAMERA_RECORD_TOTAL, f"{what}: first record {total} bytes"
    assert data[4:_IMAGE] == CAMERA_TAG, f"{what}: first tag {data[4:_IMAGE]!r}"


def saved_eye(data):
    """Eye position of the saved free view (x, y, z)."""
    return struct.unpack_from("<3f", data, _EYE)


def banner_yellow(pixel):
    r, g, b = pixel
    return r > 150 and g > 150 and b < 90


def banner_solid(pixel):
    """The banner's opaque glyph cores, (255, 255, 0). The interface's yellows (widget
    text and frames, the music bars) hold over a third as much blue as red, so over any background
    they stay off this: a stray pixel of it was drawn by the banner."""
    r, g, b = pixel
    return r >= 230 and g >= 230 and b <= 40
