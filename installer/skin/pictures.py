"""The installer window's pictures, each sized to the control that shows it.

Pictures sized to their controls need no stretching, whatever way the kit scales an
image into a control's rectangle.
"""

from raster import (Canvas, circle, ring, rounded_rect, segment, union, vertical_gradient)

WHITE = (255, 255, 255, 255)
BLUE_TOP = (22, 96, 206, 255)
BLUE_BOTTOM = (52, 146, 242, 255)
BUTTON_BLUE = (38, 132, 240, 255)
BUTTON_BLUE_DARK = (24, 106, 214, 255)
BORDER = (196, 208, 224, 255)
BORDER_HOT = (52, 139, 242, 255)


def top():
    c = Canvas(600, 230)
    c.fill_sdf(lambda _x, _y: -1.0, vertical_gradient(BLUE_TOP, BLUE_BOTTOM, 0, 230))
    # Soft light discs for depth.
    for cx, cy, r, a in ((520, -40, 170, 16), (60, 250, 140, 14), (330, 260, 90, 10)):
        c.fill_sdf(circle(cx, cy, r), (255, 255, 255, a), _box(cx, cy, r))
    _shield(c, 300, 92)
    return c


def _shield(c, cx, cy):
    """A shield with a check mark: the product's sign."""
    body = union(rounded_rect(cx - 42, cy - 52, 84, 60, 10), _shield_point(cx, cy))
    c.fill_sdf(body, (255, 255, 255, 235), (cx - 50, cy - 60, cx + 50, cy + 76))
    c.fill_sdf(ring(body, 4), (255, 255, 255, 255), (cx - 50, cy - 60, cx + 50, cy + 76))
    tick = union(segment(cx - 22, cy - 2, cx - 6, cy + 14, 9),
                 segment(cx - 6, cy + 14, cx + 24, cy - 18, 9))
    c.fill_sdf(tick, BUTTON_BLUE_DARK, (cx - 30, cy - 26, cx + 32, cy + 22))


def _shield_point(cx, cy):
    """The lower half of the shield: two arcs meeting in a point."""
    left, right = circle(cx + 54, cy - 10, 96), circle(cx - 54, cy - 10, 96)
    band = lambda px, py: max(cy - 8 - py, py - (cy + 72))
    return lambda px, py: max(left(px, py), right(px, py), band(px, py))


def _box(cx, cy, r):
    return (int(cx - r - 1), int(cy - r - 1), int(cx + r + 2), int(cy + r + 2))


def shadow():
    """The soft line below the blue area."""
    c = Canvas(600, 6)
    c.fill_sdf(lambda _x, _y: -1.0, vertical_gradient((10, 60, 140, 70), (10, 60, 140, 0), 0, 6))
    return c


def caption_button(kind, hot):
    c = Canvas(18, 18)
    if hot:
        c.fill_sdf(circle(9, 9, 9), (255, 255, 255, 70))
    if kind == "close":
        mark = union(segment(5, 5, 13, 13, 1.8), segment(13, 5, 5, 13, 1.8))
    else:
        mark = segment(4.5, 9.5, 13.5, 9.5, 1.8)
    c.fill_sdf(mark, WHITE)
    return c


def plain_button(width, height, hot):
    c = Canvas(width, height)
    shape = rounded_rect(0.5, 0.5, width - 1, height - 1, 4)
    c.fill_sdf(shape, (234, 243, 255, 255) if hot else WHITE)
    c.fill_sdf(ring(shape, 1), BORDER_HOT if hot else BORDER)
    return c


def edit_box():
    c = Canvas(366, 32)
    shape = rounded_rect(0.5, 0.5, 365, 31, 3)
    c.fill_sdf(shape, WHITE)
    c.fill_sdf(ring(shape, 1), BORDER)
    return c


def install_button(busy):
    c = Canvas(123, 42)
    shape = rounded_rect(0.5, 0.5, 122, 41, 6)
    if busy:
        c.fill_sdf(shape, (150, 178, 214, 255))
    else:
        c.fill_sdf(shape, vertical_gradient(BUTTON_BLUE, BUTTON_BLUE_DARK, 0, 42))
    return c


def option_box(selected):
    """The option's box at its left; the rest of the control stays clear for its text."""
    c = Canvas(140, 20)
    box = rounded_rect(1.5, 3.5, 13, 13, 2.5)
    if selected:
        c.fill_sdf(box, BUTTON_BLUE)
        tick = union(segment(4.5, 10, 7.2, 12.8, 1.7), segment(7.2, 12.8, 12, 7, 1.7))
        c.fill_sdf(tick, WHITE)
    else:
        c.fill_sdf(box, WHITE)
        c.fill_sdf(ring(box, 1), (150, 164, 184, 255))
    return c


def all_pictures():
    """Name (without ".png") -> canvas, in the archive's order."""
    return {
        "close_no": caption_button("close", False),
        "close_hot": caption_button("close", True),
        "min_no": caption_button("min", False),
        "min_hot": caption_button("min", True),
        "dir_no": plain_button(79, 34, False),
        "dir_hot": plain_button(79, 34, True),
        "ed": edit_box(),
        "installation_no": install_button(False),
        "installation_start": install_button(True),
        "select_no": option_box(False),
        "select_hot": option_box(True),
        "top": top(),
        "shadow": shadow(),
    }
