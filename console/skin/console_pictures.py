"""The console window's pictures, each sized to the control that shows it.

Drawn with the installer skin's raster helpers, in the same blues, so the two windows
of the product look alike.
"""

from raster import Canvas, circle, ring, rounded_rect, segment, union, vertical_gradient

from pictures import BORDER, BLUE_BOTTOM, BLUE_TOP, BUTTON_BLUE_DARK, caption_button, plain_button

WIDTH = 760
PANEL = (244, 248, 253, 255)
HEADER = (228, 237, 249, 255)


def top():
    """The caption band with a small shield at its left."""
    c = Canvas(WIDTH, 64)
    c.fill_sdf(lambda _x, _y: -1.0, vertical_gradient(BLUE_TOP, BLUE_BOTTOM, 0, 64))
    c.fill_sdf(circle(690, -30, 90), (255, 255, 255, 14), (590, 0, WIDTH, 64))
    shield = union(rounded_rect(20, 16, 24, 16, 3), _shield_point(32, 22))
    c.fill_sdf(shield, (255, 255, 255, 240), (16, 12, 48, 54))
    tick = union(segment(26, 26, 31, 31, 3), segment(31, 31, 39, 22, 3))
    c.fill_sdf(tick, BUTTON_BLUE_DARK, (22, 18, 44, 36))
    return c


def _shield_point(cx, cy):
    """The shield's lower half: two arcs meeting in a point."""
    left, right = circle(cx + 15, cy - 3, 27), circle(cx - 15, cy - 3, 27)
    band = lambda px, py: max(cy - 2 - py, py - (cy + 20))
    return lambda px, py: max(left(px, py), right(px, py), band(px, py))


def panel(width, height, fill):
    c = Canvas(width, height)
    shape = rounded_rect(0.5, 0.5, width - 1, height - 1, 6)
    c.fill_sdf(shape, fill)
    c.fill_sdf(ring(shape, 1), BORDER)
    return c


def all_pictures():
    """Name (without ".png") -> canvas, in the archive's order."""
    return {
        "close_no": caption_button("close", False),
        "close_hot": caption_button("close", True),
        "min_no": caption_button("min", False),
        "min_hot": caption_button("min", True),
        "top": top(),
        "status_panel": panel(720, 96, PANEL),
        "task_header": panel(720, 30, HEADER),
        "refresh_no": plain_button(80, 34, False),
        "refresh_hot": plain_button(80, 34, True),
    }
