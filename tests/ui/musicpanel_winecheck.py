"""What the music panel's Wine checks read back: where a panel widget lies on
the screen, from the layout saved at exit, and the fields' text colour."""
import struct

# Panel widget ids: the fields of the elapsed time, the length, the song's number and its title.
ELAPSED, LENGTH, NUMBER, TITLE = 518, 519, 520, 521


def text_like(pixel):
    # The fields' light yellow text.
    r, g, b = pixel
    return r > 200 and g > 200 and b < r - 30


def screen_box(block, children, rect, wid, x0=0.0, x1=1.0, y0=0.0, y1=1.0):
    """Screen rectangle of a share of a widget (x from its left, y from its top)
    in the window's client rect, by the view's half size and scale in the layout block."""
    left, top, right, bottom = rect
    half_w, half_h = struct.unpack_from("<2i", block, 40)
    scale = struct.unpack_from("<f", block, 52)[0]
    assert half_w > 0 and half_h > 0 and scale > 0, (half_w, half_h, scale)
    (x, y, z), (w, h) = children[wid]["target"], children[wid]["size"]

    def px(vx, vy):
        return left + half_w + vx / (z * scale), top + half_h - vy / (z * scale)

    ax, ay = px(x + x0 * w, y - y0 * h)
    bx, by = px(x + x1 * w, y - y1 * h)
    return (max(int(ax) + 1, left), max(int(ay) + 1, top), min(int(bx), right), min(int(by), bottom))


def text_columns(shot, box):
    """How many pixel columns of a box hold text."""
    return sum(1 for cx in range(box[0], box[2]) if any(text_like(shot.pixel(cx, cy)) for cy in range(box[1], box[3])))


def text_mask(shot, box):
    return [text_like(shot.pixel(cx, cy)) for cy in range(box[1], box[3]) for cx in range(box[0], box[2])]
