#!/usr/bin/python3
"""Writes the pixel references of the raster edit tests into testdata/raster/.

Each file holds a line "rows columns", optionally a line "vertices x y x y ..." (the
shape drawn), then the rows of the picture as '#' (black) and '.' (white). The references
are built with numpy alone: flips of whole 32-pixel tiles, quarter turns, shifted canvases,
inversion, cropping and the even-odd fill of pixel centres.
Run: /usr/bin/python3 tools/raster/make_fixtures.py
"""
import os

import numpy as np

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "testdata", "raster")


def write(name, image, vertices=None):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("%d %d\n" % image.shape)
        if vertices is not None:
            f.write("vertices " + " ".join("%g %g" % v for v in vertices) + "\n")
        for row in image:
            f.write("".join("#" if b else "." for b in row) + "\n")


def page(rows, cols, seed):
    rng = np.random.default_rng(seed)
    img = np.zeros((rows, cols), bool)
    for _ in range(14):
        y, x = rng.integers(0, rows), rng.integers(0, cols)
        h, w = rng.integers(1, 12), rng.integers(1, 25)
        img[y:y + h, x:x + w] = True
    img[0, :] = True  # a full first row and last column mark the edges
    img[:, cols - 1] = True
    return img


def tiles_up(n):
    return (n + 31) // 32 * 32


def flip_rows(img):
    """Tile-wise mirror of the rows: the height grows to whole tiles, new rows on top."""
    grown = np.zeros((tiles_up(img.shape[0]), img.shape[1]), bool)
    grown[:img.shape[0]] = img
    return np.flipud(grown)


def flip_columns(img):
    grown = np.zeros((img.shape[0], tiles_up(img.shape[1])), bool)
    grown[:, :img.shape[1]] = img
    return np.fliplr(grown)


def resized(img, width, height, ox, oy):
    out = np.zeros((height, width), bool)
    for y, x in zip(*np.nonzero(img)):
        if 0 <= y + oy < height and 0 <= x + ox < width:
            out[y + oy, x + ox] = True
    return out


def even_odd(rows, cols, rings):
    """Pixels inside an odd number of rings; shape coordinates name pixel centres, so
    pixel (x, y) is tested at the point (x, y)."""
    ys, xs = np.mgrid[0:rows, 0:cols]
    cx, cy = xs.astype(float), ys.astype(float)
    inside = np.zeros((rows, cols), bool)
    for ring in rings:
        pts = ring + [ring[0]]
        for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
            crosses = (y1 > cy) != (y2 > cy)
            with np.errstate(divide="ignore", invalid="ignore"):
                xs_cross = x1 + (cy - y1) * (x2 - x1) / (y2 - y1)
            inside ^= crosses & (cx < xs_cross)
    return inside


def square(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def closed(ring):
    return ring + [ring[0]]


def main():
    os.makedirs(OUT, exist_ok=True)
    src = page(100, 40, 5)
    write("page.txt", src)
    write("flip_rows.txt", flip_rows(src))
    write("flip_rows_twice.txt", flip_rows(flip_rows(src)))
    write("flip_columns.txt", flip_columns(src))
    write("turn_quarter.txt", np.rot90(src))
    write("turn_half.txt", np.rot90(src, 2))
    write("resize_30x120_at_10_5.txt", resized(src, 30, 120, 10, 5))
    write("resize_50x200_at_10_0.txt", resized(src, 50, 200, 10, 0))
    write("resize_20x60_at_-4_-7.txt", resized(src, 20, 60, -4, -7))
    write("invert.txt", ~src)
    crop = np.zeros_like(src)
    crop[10:61, 5:26] = src[10:61, 5:26]
    write("crop_5_10_25_60.txt", crop)
    # Outlines drawn as one list of closed rings: a square with a hole holding an island,
    # and twelve separate squares (more than ten rings).
    rings = [square(2.25, 2.25, 37.25, 37.25), square(8.25, 8.25, 30.25, 30.25),
             [(14.25, 14.25), (24.25, 15.25), (19.25, 25.25)]]
    vertices = [v for ring in rings for v in closed(ring)]
    write("outline_hole_island.txt", even_odd(40, 40, rings), vertices)
    many = [square(1.25 + 6 * (i % 6), 2.25 + 10 * (i // 6), 5.25 + 6 * (i % 6), 8.25 + 10 * (i // 6))
            for i in range(12)]
    write("outline_twelve_rings.txt", even_odd(40, 40, many), [v for r in many for v in closed(r)])


if __name__ == "__main__":
    main()
