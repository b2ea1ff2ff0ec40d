#!/usr/bin/env python3
"""Draws the installer's window icon (a white shield on a blue disc) as an .ico file with
16x16 and 32x32 32-bit images. Standard library only; the same bytes on every run.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

BLUE = (0x1E, 0x6F, 0xD9)
WHITE = (0xFF, 0xFF, 0xFF)


def pixel(size, x, y):
    """BGRA of one pixel: a disc, with a shield inside it."""
    c = (size - 1) / 2.0
    dx, dy = (x - c) / c, (y - c) / c
    if dx * dx + dy * dy > 1.0:
        return (0, 0, 0, 0)
    # Shield: straight top half, narrowing to a point at the bottom.
    top, bottom = -0.55, 0.65
    if top <= dy <= bottom:
        half = 0.45 if dy <= 0.1 else 0.45 * (bottom - dy) / (bottom - 0.1)
        if abs(dx) <= half:
            r, g, b = WHITE
            return (b, g, r, 255)
    r, g, b = BLUE
    return (b, g, r, 255)


def image(size):
    """A BITMAPINFOHEADER image: XOR bitmap bottom-up, then an all-zero AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):
        rows.append(b"".join(bytes(pixel(size, x, y)) for x in range(size)))
    mask_row = ((size + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_row * size)


def main():
    sizes = (16, 32)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
