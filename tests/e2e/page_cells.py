#!/usr/bin/env python3
"""page_cells.py SHOT CELL...: the state shown by each cell of the grid of a
-mapview page in the screenshot SHOT (a PNG), one word a line: rescued,
untried, untrimmed, unscraped, bad, or the colour found.

The grid is the first band of rows of state colours at least a row of cells
wide; cells are 10 pixels square, 100 to a row, at a device scale of 1.
Only the standard library: the PNG is read with zlib."""

import struct
import sys
import zlib

STATES = {
    (0x2E, 0x9E, 0x44): "rescued",
    (0xC9, 0xD3, 0xDF): "untried",
    (0xF2, 0xC1, 0x2E): "untrimmed",
    (0x3A, 0x6F, 0xD8): "unscraped",
    (0xD7, 0x26, 0x3D): "bad",
}
CELL = 10
COLUMNS = 100


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat = 8, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind = data[at + 4 : at + 8]
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(
                ">IIBBBBB", body
            )
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"{path}: only 8-bit RGB or RGBA, not interlaced")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 255
        rows.append(
            [tuple(line[x * step : x * step + 3]) for x in range(width)]
        )
        previous = line
    return rows


def main():
    rows = read_png(sys.argv[1])
    top = next(
        (y for y, row in enumerate(rows)
         if sum(pixel in STATES for pixel in row) >= CELL * 10),
        None,
    )
    if top is None:
        sys.exit(f"{sys.argv[1]}: no grid of cells")
    middle = rows[top + CELL // 2]
    left = next(x for x, pixel in enumerate(middle) if pixel in STATES)
    # A frame around the first cell hides its first pixels.
    left -= left % CELL if left % CELL <= 2 else 0
    for cell in map(int, sys.argv[2:]):
        x = left + cell % COLUMNS * CELL + CELL // 2
        y = top + cell // COLUMNS * CELL + CELL // 2
        pixel = rows[y][x]
        print(STATES.get(pixel, "#%02x%02x%02x" % pixel))


main()
