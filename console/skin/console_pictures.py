"""The console window's pictures, each sized to the control that shows it.

Drawn with the installer skin's raster helpers, in the same blues, so the two windows
of the product look alike.
"""

from raster import Canvas, circle, ring, rounded_rect, segment, union, vertical_gradient

from pictures import (BORDER, BLUE_BOTTOM, BLUE_TOP, BUTTON_BLUE, BUTTON_BLUE_DARK, WHITE,
                      caption_button, plain_button)

WIDTH = 820
PANEL = (244, 248, 253, 255)
HEADER = (228, 237, 249, 255)


def top():
    """The caption band with a small shield at its left."""
    c = Canvas(WIDTH, 64)
    c.fill_sdf(lambda _x, _y: -1.0, vertical_gradient(BLUE_TOP, BLUE_BOTTOM, 0, 64))
    c.fill_sdf(circle(750, -30, 90), (255, 255, 255, 14), (650, 0, WIDTH, 64))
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


def tab_bar():
    """The band under the caption: pale, with the line the selected tab stands on."""
    c = Canvas(WIDTH, 44, PANEL)
    c.fill_sdf(lambda _x, y: 42.5 - y, BORDER, (0, 42, WIDTH, 44))
    return c


def tab(state):
    """A tab of 110 x 36: plain, hot (outlined) or selected (white, joined to the page)."""
    c = Canvas(110, 36)
    shape = rounded_rect(0.5, 0.5, 109, 40, 5)
    if state == "sel":
        c.fill_sdf(shape, WHITE)
        c.fill_sdf(ring(shape, 1), BORDER)
        c.fill_sdf(rounded_rect(2, 0.5, 106, 3, 1.5), BUTTON_BLUE)
    elif state == "hot":
        c.fill_sdf(shape, (234, 243, 255, 255))
    return c


def radio(width, selected):
    """An option's round mark at its left; the rest stays clear for its text."""
    c = Canvas(width, 28)
    mark = circle(9, 14, 7)
    if selected:
        c.fill_sdf(mark, BUTTON_BLUE)
        c.fill_sdf(circle(9, 14, 3), WHITE)
    else:
        c.fill_sdf(mark, WHITE)
        c.fill_sdf(ring(mark, 1), (150, 164, 184, 255))
    return c


def edit(width):
    c = Canvas(width, 30)
    shape = rounded_rect(0.5, 0.5, width - 1, 29, 3)
    c.fill_sdf(shape, WHITE)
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
        "tab_bar": tab_bar(),
        "tab_no": tab("no"),
        "tab_hot": tab("hot"),
        "tab_sel": tab("sel"),
        "status_panel": panel(780, 84, PANEL),
        "list_header": panel(780, 30, HEADER),
        "btn_no": plain_button(80, 30, False),
        "btn_hot": plain_button(80, 30, True),
        "radio_no": radio(100, False),
        "radio_sel": radio(100, True),
        "radio_narrow_no": radio(80, False),
        "radio_narrow_sel": radio(80, True),
        "radio_wide_no": radio(164, False),
        "radio_wide_sel": radio(164, True),
        "ed_path": edit(566),
        "ed_except": edit(478),
        "ed_pass": edit(260),
        "ed_day": edit(120),
        "ed_proc": edit(160),
        "ed_logpath": edit(304),
    }
