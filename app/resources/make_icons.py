#!/usr/bin/env python3
"""Draws the application icon and writes the two icon files of the Windows
program: the large group (256, 128, 64, 48, 32 and 16 pixels) and the small
group (48, 32 and 16 pixels), every image 32-bit BGRA with alpha; or, for the
Linux desktop, the large group's sizes as PNG files in a hicolor icon theme
tree (DIR/<size>x<size>/apps/NAME.png); or, for the Linux window's own icon,
a C++ header with the small sizes as 8-bit RGBA arrays.

The artwork: a teal sphere and a smaller orange one, lit from the upper left,
on a rounded near-black tile, the colours of the window's theme.

    make_icons.py LARGE.ico SMALL.ico
    make_icons.py --hicolor DIR NAME
    make_icons.py --rgba-header OUT.h
"""

import math
import os
import struct
import sys
import zlib

LARGE_SIZES = (256, 128, 64, 48, 32, 16)
SMALL_SIZES = (48, 32, 16)

TILE_TOP = (38, 38, 38)
TILE_BOTTOM = (13, 13, 13)
TILE_INSET = 0.03
TILE_CORNER = 0.2
TEAL = (0, 212, 170)
ORANGE = (255, 107, 53)
# (centre x, centre y, radius, colour) in units of the icon's side; far first.
SPHERES = ((0.70, 0.68, 0.17, ORANGE), (0.42, 0.44, 0.28, TEAL))
LIGHT = (-0.5, -0.6, 0.62)


def normalised(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


LIGHT_DIR = normalised(LIGHT)
HALF_VECTOR = normalised((LIGHT_DIR[0], LIGHT_DIR[1], LIGHT_DIR[2] + 1.0))


def inside_tile(u, v):
    lo, hi, r = TILE_INSET, 1.0 - TILE_INSET, TILE_CORNER
    if u < lo or u > hi or v < lo or v > hi:
        return False
    cx = min(max(u, lo + r), hi - r)
    cy = min(max(v, lo + r), hi - r)
    return (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def sphere_colour(u, v):
    """The colour of the nearest sphere at (u, v), or None."""
    for cx, cy, radius, base in reversed(SPHERES):
        dx, dy = (u - cx) / radius, (v - cy) / radius
        d2 = dx * dx + dy * dy
        if d2 > 1.0:
            continue
        n = (dx, dy, math.sqrt(1.0 - d2))
        diffuse = max(0.0, sum(a * b for a, b in zip(n, LIGHT_DIR)))
        specular = max(0.0, sum(a * b for a, b in zip(n, HALF_VECTOR))) ** 40
        return tuple(min(255.0, c * (0.22 + 0.78 * diffuse) + 255.0 * 0.55 * specular) for c in base)
    return None


def sample(u, v):
    """Premultiplied (r, g, b, a) of one point, a in 0..1."""
    if not inside_tile(u, v):
        return (0.0, 0.0, 0.0, 0.0)
    colour = sphere_colour(u, v)
    if colour is None:
        colour = tuple(t + (b - t) * v for t, b in zip(TILE_TOP, TILE_BOTTOM))
    return (colour[0], colour[1], colour[2], 1.0)


def render(size):
    """Rows top to bottom of (r, g, b, a) bytes, each pixel averaged over a grid."""
    grid = 4 if size <= 64 else 3
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(grid):
                for i in range(grid):
                    s = sample((x + (i + 0.5) / grid) / size, (y + (j + 0.5) / grid) / size)
                    for k in range(4):
                        acc[k] += s[k]
            n = grid * grid
            alpha = acc[3] / n
            if alpha <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            rgb = [round(min(255.0, acc[k] / n / alpha)) for k in range(3)]
            row.append((rgb[0], rgb[1], rgb[2], round(alpha * 255.0)))
        rows.append(row)
    return rows


def dib(size):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_icon(path, sizes):
    images = [dib(size) for size in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(path, "wb") as f:
        f.write(out)


def png(size):
    """One icon image as a PNG file: 8-bit RGBA, not premultiplied."""
    raw = bytearray()
    for row in render(size):
        raw.append(0)  # filter type None
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_hicolor(directory, name):
    for size in LARGE_SIZES:
        apps = os.path.join(directory, "%dx%d" % (size, size), "apps")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, name + ".png"), "wb") as f:
            f.write(png(size))


WINDOW_ICON_SIZES = (64, 48, 32, 16)


def write_rgba_header(path):
    lines = ["// Drawn by make_icons.py: the window icon, 8-bit RGBA rows top to bottom.",
             "#pragma once", "", "namespace quilvane::window_icon {", ""]
    for size in WINDOW_ICON_SIZES:
        data = [str(c) for row in render(size) for pixel in row for c in pixel]
        lines.append("inline constexpr unsigned char kPixels%d[] = {" % size)
        for i in range(0, len(data), 24):
            lines.append("    " + ", ".join(data[i:i + 24]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("struct Image {")
    lines.append("    int size;")
    lines.append("    const unsigned char* pixels;")
    lines.append("};")
    lines.append("inline constexpr Image kImages[] = {" +
                 ", ".join("{%d, kPixels%d}" % (s, s) for s in WINDOW_ICON_SIZES) + "};")
    lines.append("")
    lines.append("}  // namespace quilvane::window_icon")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    if len(argv) == 4 and argv[1] == "--hicolor":
        write_hicolor(argv[2], argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "--rgba-header":
        write_rgba_header(argv[2])
        return 0
    if len(argv) != 3:
        sys.stderr.write("usage: make_icons.py LARGE.ico SMALL.ico\n"
                         "       make_icons.py --hicolor DIR NAME\n"
                         "       make_icons.py --rgba-header OUT.h\n")
        return 2
    write_icon(argv[1], LARGE_SIZES)
    write_icon(argv[2], SMALL_SIZES)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
