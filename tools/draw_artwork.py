#!/usr/bin/env python3
"""Draws the window's logo and the program icon; the results are committed.

Writes src/ui/logo.bmp (170 x 65, 8 bits per pixel, 256-entry colour table),
src/ui/icons/zelkora-flash-<n>.png (n = 16 ... 256) and src/win32_window/zelkora-flash.ico
(the six sizes, 256 stored as PNG). Standard library only, so that any Python 3 redraws them.
Usage: tools/draw_artwork.py [repository root]
"""

import os
import struct
import sys
import zlib

NAVY = (0, 0, 128)
ORANGE = (240, 128, 16)
WHITE = (255, 255, 255)

# 5 x 7 cells per glyph, '#' is ink.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    " ": ["....."] * 7,
}

# The bolt of the icon, in units of the icon's side.
BOLT = [(0.58, 0.12), (0.28, 0.55), (0.47, 0.55), (0.38, 0.88), (0.72, 0.42), (0.53, 0.42),
        (0.64, 0.12)]


def inside_polygon(x, y, poly):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


class Canvas:
    """RGBA floats, painted through coverage masks sampled SS x SS times per pixel."""

    SS = 4

    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.pixels = [list(background) for _ in range(width * height)]

    def paint(self, colour, alpha_of, box):
        left, top, right, bottom = (max(0, int(box[0])), max(0, int(box[1])),
                                    min(self.width, int(box[2]) + 1),
                                    min(self.height, int(box[3]) + 1))
        n = self.SS
        for py in range(top, bottom):
            for px in range(left, right):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if alpha_of(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if hits:
                    self.blend(px, py, colour, hits / (n * n))

    def blend(self, x, y, colour, coverage):
        p = self.pixels[y * self.width + x]
        a = p[3]
        out_a = coverage + a * (1 - coverage)
        for c in range(3):
            p[c] = (colour[c] * coverage + p[c] * a * (1 - coverage)) / out_a if out_a else 0
        p[3] = out_a

    def text(self, message, left, top, cell, colour):
        """Each glyph is painted as one shape, so that its cells join without seams."""
        x = left
        for ch in message:
            rows = GLYPHS[ch]

            def ink(px, py, x0=x, rows=rows):
                c, r = int((px - x0) // cell), int((py - top) // cell)
                return 0 <= r < 7 and 0 <= c < 5 and rows[r][c] == "#"

            self.paint(colour, ink, (x, top, x + 5 * cell, top + 7 * cell))
            x += 6 * cell

    def rgba_bytes(self):
        out = bytearray()
        for r, g, b, a in self.pixels:
            out += bytes((clamp8(r), clamp8(g), clamp8(b), clamp8(a * 255)))
        return bytes(out)


def clamp8(value):
    return int(round(min(max(value, 0.0), 255.0)))


def draw_mark(canvas, left, top, side):
    """The navy tile with the white bolt: the icon, and the left part of the logo."""
    radius = side * 0.2
    canvas.paint(NAVY, lambda x, y: inside_rounded_rect(x, y, left, top, left + side, top + side,
                                                        radius),
                 (left, top, left + side, top + side))
    bolt = [(left + u * side, top + v * side) for u, v in BOLT]
    canvas.paint(WHITE, lambda x, y: inside_polygon(x, y, bolt),
                 (left, top, left + side, top + side))
    dot = side * 0.09
    cx, cy = left + side * 0.78, top + side * 0.78
    canvas.paint(ORANGE, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= dot * dot,
                 (cx - dot, cy - dot, cx + dot, cy + dot))


def png_bytes(width, height, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def dib_bytes(width, height, rgba):
    """A 32-bit icon image: header with doubled height, BGRA rows bottom-up, then the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b, a = rgba[(y * width + x) * 4:(y * width + x) * 4 + 4]
            pixels += bytes((b, g, r, a))
    stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            if rgba[(y * width + x) * 4 + 3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(pixels) + bytes(mask)


def ico_bytes(images):
    """images: (side, data, bits) in directory order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, data, _ in images:
        dim = 0 if side >= 256 else side
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data, _ in images)


def logo_palette():
    """256 entries: the ramps between the three colours of the logo, which is all it blends."""
    entries = []
    for a, b, steps in ((WHITE, NAVY, 96), (WHITE, ORANGE, 96), (NAVY, ORANGE, 64)):
        for i in range(steps):
            t = i / (steps - 1)
            entries.append(tuple(int(round(a[c] + (b[c] - a[c]) * t)) for c in range(3)))
    return entries[:256]


def bmp8_bytes(width, height, rgba):
    palette = logo_palette()
    cache = {}

    def index_of(rgb):
        if rgb not in cache:
            cache[rgb] = min(range(len(palette)),
                             key=lambda i: sum((palette[i][c] - rgb[c]) ** 2 for c in range(3)))
        return cache[rgb]

    stride = (width + 3) & ~3
    rows = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            row[x] = index_of(tuple(rgba[(y * width + x) * 4:(y * width + x) * 4 + 3]))
        rows += row
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return head + info + table + bytes(rows)


def draw_logo():
    canvas = Canvas(170, 65, (255, 255, 255, 1.0))
    draw_mark(canvas, 4, 4, 57)
    canvas.text("ZELKORA", 69, 12, 2.35, NAVY)
    canvas.paint(ORANGE, lambda x, y: True, (69, 33, 165, 34.99))
    canvas.text("ESP8266 FLASH", 69, 41, 1.23, NAVY)
    return canvas.rgba_bytes()


def draw_icon(side):
    canvas = Canvas(side, side, (0, 0, 0, 0.0))
    inset = max(side / 32, 0.5)
    draw_mark(canvas, inset, inset, side - 2 * inset)
    return canvas.rgba_bytes()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote", path)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    write(os.path.join(root, "src/ui/logo.bmp"), bmp8_bytes(170, 65, draw_logo()))
    images = []
    for side in (256, 128, 64, 48, 32, 16):
        rgba = draw_icon(side)
        png = png_bytes(side, side, rgba)
        write(os.path.join(root, "src/ui/icons/zelkora-flash-%d.png" % side), png)
        images.append((side, png if side == 256 else dib_bytes(side, side, rgba), 32))
    write(os.path.join(root, "src/win32_window/zelkora-flash.ico"), ico_bytes(images))


if __name__ == "__main__":
    main()
