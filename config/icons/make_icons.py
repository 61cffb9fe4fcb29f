#!/usr/bin/env python3
"""Draws the QIRO icon (a light "Q" ring on the app's dark background) and
writes the packaging PNGs and the raw 32 x 32 RGBA window icon.
Run from anywhere: python3 config/icons/make_icons.py"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BACKGROUND = (0x12, 0x15, 0x1B)
RING_INNER = (0x4F, 0xD1, 0xC5)
RING_OUTER = (0x7A, 0x8C, 0xFF)
SUPERSAMPLE = 4


def coverage(x, y):
    """Which shape covers the unit-square point (x, y): 'ring', 'tile' or None."""
    cx, cy = 0.5, 0.47
    r = math.hypot(x - cx, y - cy)
    if 0.22 <= r <= 0.33:
        return "ring"
    # The Q's tail: a short bar running to the lower right.
    tx, ty = x - 0.64, y - 0.70
    along = (tx + ty) / math.sqrt(2)
    across = (tx - ty) / math.sqrt(2)
    if -0.06 <= along <= 0.17 and abs(across) <= 0.055:
        return "ring"
    # A rounded square tile behind it.
    corner = 0.18
    qx = max(abs(x - 0.5) - (0.5 - corner), 0.0)
    qy = max(abs(y - 0.5) - (0.5 - corner), 0.0)
    if math.hypot(qx, qy) <= corner:
        return "tile"
    return None


def pixel(px, py, size):
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            x = (px + (sx + 0.5) / SUPERSAMPLE) / size
            y = (py + (sy + 0.5) / SUPERSAMPLE) / size
            shape = coverage(x, y)
            if shape is None:
                continue
            if shape == "ring":
                t = min(max((x + y) / 2, 0.0), 1.0)
                colour = [a + (b - a) * t for a, b in zip(RING_INNER, RING_OUTER)]
            else:
                colour = list(BACKGROUND)
            for i in range(3):
                total[i] += colour[i]
            total[3] += 255
    samples = SUPERSAMPLE * SUPERSAMPLE
    alpha = total[3] / samples
    if alpha == 0:
        return (0, 0, 0, 0)
    covered = total[3] / 255
    return tuple(round(c / covered) for c in total[:3]) + (round(alpha),)


def rgba(size):
    return bytes(v for py in range(size) for px in range(size) for v in pixel(px, py, size))


def png(size, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\x00" + data[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    for size, name in ((32, "32x32.png"), (128, "128x128.png"), (256, "128x128@2x.png")):
        data = rgba(size)
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(png(size, data))
        if size == 32:
            with open(os.path.join(HERE, "window_icon_32x32.rgba"), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
