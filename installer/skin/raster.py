"""A small RGBA canvas with anti-aliased shapes and a PNG encoder (stdlib only).

Shapes are given as signed-distance functions (negative inside); the coverage of a
pixel is its distance clamped to one pixel, which gives smooth edges without
supersampling.
"""

import math
import struct
import zlib


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, color, coverage):
        """Paints `color` (RGBA, 0-255) over the pixel with the given coverage 0..1."""
        if coverage <= 0.0:
            return
        src_a = color[3] / 255.0 * min(coverage, 1.0)
        dst = self.pixels[y * self.width + x]
        dst_a = dst[3] / 255.0
        out_a = src_a + dst_a * (1.0 - src_a)
        if out_a <= 0.0:
            return
        for i in range(3):
            dst[i] = (color[i] * src_a + dst[i] * dst_a * (1.0 - src_a)) / out_a
        dst[3] = out_a * 255.0

    def fill_sdf(self, sdf, color, box=None):
        """Fills where sdf(px, py) < 0; `color` may be a function of (x, y)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                d = sdf(x + 0.5, y + 0.5)
                if d < 0.5:
                    c = color(x, y) if callable(color) else color
                    self.blend(x, y, c, 0.5 - d)

    def png(self):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # filter: none
            for x in range(self.width):
                raw.extend(int(round(max(0.0, min(255.0, v)))) for v in self.pixels[y * self.width + x])
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
                + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def _chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def rounded_rect(x, y, w, h, r):
    """Signed distance to a rectangle with corners of radius r."""
    cx, cy = x + w / 2.0, y + h / 2.0
    hx, hy = w / 2.0 - r, h / 2.0 - r

    def sdf(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return sdf


def ring(sdf, width):
    """The band of `width` pixels just inside the outline of a shape."""
    return lambda px, py: max(sdf(px, py), -sdf(px, py) - width)


def segment(ax, ay, bx, by, thickness):
    """Signed distance to a line segment drawn with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(px, py):
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
        return math.hypot(px - ax - t * dx, py - ay - t * dy) - thickness / 2.0

    return sdf


def union(*sdfs):
    return lambda px, py: min(s(px, py) for s in sdfs)


def circle(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) - r


def vertical_gradient(top, bottom, y0, y1):
    """A colour function running from `top` at y0 to `bottom` at y1."""

    def color(_x, y):
        t = max(0.0, min(1.0, (y - y0) / float(max(1, y1 - y0))))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))

    return color
