#!/usr/bin/env python3
"""Lays out a tiny .rvx drawing file from the file table, independently of the program.

Two layers of 16 x 10 pixels at 200 dpi: the first named "ground" with colour 2 and a black
first row, the second unnamed with colour 5 and a black last column. No figures. The pages
are uncompressed one-bit strips (white is zero), which every reader must take as well as G4.
The grid steps are stored as 0, which readers take as 100.

Usage: make_tiny_rvx.py OUTPUT
"""
import struct
import sys

WIDTH, HEIGHT, DPI = 16, 10, 200
STAMP = 20001005
HAS_RASTER = 2


def header(raster_offset):
    colours = [2, 5] + [0] * 62
    h = b"II" + struct.pack("<HII", 42, raster_offset, STAMP)
    h += struct.pack("<I", HAS_RASTER)
    h += struct.pack("<dddd", DPI, DPI, WIDTH, HEIGHT)
    h += struct.pack("<iii", 1, 100, 2)
    h += struct.pack("<64i", *colours)
    h += struct.pack("<ii", 7, 8)  # grid coordinates at the placement point
    h += struct.pack("<ddd", 0.0, 0.0, 0.0)
    h += struct.pack("<iiii", 0, 0, 0, 0)  # flip, steps 0 and 0, not placed
    assert len(h) == 364
    return h


def names():
    out = b""
    for name in (b"ground", b""):
        out += struct.pack("<H", len(name)) + name
    return out


def page_rows(layer):
    row_bytes = (WIDTH + 7) // 8
    rows = []
    for y in range(HEIGHT):
        bits = [0] * WIDTH
        if layer == 0 and y == 0:
            bits = [1] * WIDTH
        if layer == 1:
            bits[WIDTH - 1] = 1
        row = bytearray(row_bytes)
        for x, b in enumerate(bits):
            if b:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    return b"".join(rows)


def directory(at, data, last):
    """One image directory at offset `at` followed by its resolutions and one strip."""
    entries = 11
    ifd_size = 2 + entries * 12 + 4
    res_at = at + ifd_size
    strip_at = res_at + 16
    e = [
        (256, 4, 1, WIDTH),
        (257, 4, 1, HEIGHT),
        (258, 3, 1, 1),
        (259, 3, 1, 1),
        (262, 3, 1, 0),
        (273, 4, 1, strip_at),
        (277, 3, 1, 1),
        (278, 4, 1, HEIGHT),
        (279, 4, 1, len(data)),
        (282, 5, 1, res_at),
        (283, 5, 1, res_at + 8),
    ]
    out = struct.pack("<H", entries)
    for tag, typ, count, value in e:
        out += struct.pack("<HHII", tag, typ, count, value)
    end = strip_at + len(data)
    out += struct.pack("<I", 0 if last else end)
    out += struct.pack("<IIII", DPI, 1, DPI, 1)
    out += data
    return out


def main():
    prefix_len = 364 + len(names())
    body = b""
    at = prefix_len
    for layer in range(2):
        d = directory(at, page_rows(layer), layer == 1)
        body += d
        at += len(d)
    with open(sys.argv[1], "wb") as f:
        f.write(header(prefix_len) + names() + body)


if __name__ == "__main__":
    main()
