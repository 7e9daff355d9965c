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


def fan_warp(src, sx, sy, dx, dy):
    """Forward map of every black pixel through the four triangles fanning around one pair
    (source (sx, sy) to destination (dx, dy), pixels), in the order the warp lists them;
    the first triangle holding a point wins, else the last whose box holds it; a tile whose
    four corners agree uses that triangle for all its pixels; targets are clamped."""
    h, w = src.shape
    p, q = (sx / w, sy / h), (dx / w, dy / h)
    c00, c01, c11, c10 = (0.0, 0.0), (0.0, 1.0), (1.0, 1.0), (1.0, 0.0)
    fan = [((c00, c01, p), (c00, c01, q)), ((c00, p, c10), (c00, q, c10)),
           ((c10, p, c11), (c10, q, c11)), ((c11, p, c01), (c11, q, c01))]
    maps = []
    for (a, b, c), (da, db, dc) in fan:
        (x0, y0), (x1, y1), (x2, y2) = a, b, c
        d = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1)

        def row(s0, s1, s2):
            return (((y1 - y2) * s0 + (y2 - y0) * s1 + (y0 - y1) * s2) / d,
                    ((x2 - x1) * s0 + (x0 - x2) * s1 + (x1 - x0) * s2) / d,
                    ((x1 * y2 - x2 * y1) * s0 + (x2 * y0 - x0 * y2) * s1 + (x0 * y1 - x1 * y0) * s2) / d)
        maps.append(row(da[0], db[0], dc[0]) + row(da[1], db[1], dc[1]))

    def locate(px, py):
        last = None
        for i, (corners, _) in enumerate(fan):
            xs, ys = [c[0] for c in corners], [c[1] for c in corners]
            if px < min(xs) or px > max(xs) or py < min(ys) or py > max(ys):
                continue
            last = i
            plus = minus = False
            for k in range(3):
                (ax, ay), (bx, by) = corners[k], corners[(k + 1) % 3]
                sv = (px - ax) * (by - ay) - (bx - ax) * (py - ay)
                if abs(sv) < 1e-8:
                    continue
                if sv > 0:
                    plus = True
                else:
                    minus = True
            if not (plus and minus):
                return i
        return last

    def clamp(v, size):
        if not v >= 0:
            return 0
        if v >= size:
            return size - 1
        return int(v)

    out = np.zeros_like(src)
    for ty in range(0, h, 32):
        for tx in range(0, w, 32):
            corners = {locate((tx + 32 * (k & 1)) / w, (ty + 32 * (k >> 1)) / h) for k in range(4)}
            tile = corners.pop() if len(corners) == 1 else None
            for y in range(ty, min(ty + 32, h)):
                for x in range(tx, min(tx + 32, w)):
                    if not src[y, x]:
                        continue
                    nx, ny = x / w, y / h
                    i = tile if tile is not None else locate(nx, ny)
                    if i is None:
                        continue
                    a11, a12, a13, a21, a22, a23 = maps[i]
                    out[clamp((a21 * nx + a22 * ny + a23) * h, h), clamp((a11 * nx + a12 * ny + a13) * w, w)] = True
    return out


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
    big = page(100, 80, 9)
    write("warp_page.txt", big)
    write("warp_40_50_to_48_50.txt", fan_warp(big, 40, 50, 48, 50))
    write("warp_10_90_to_30_70.txt", fan_warp(big, 10, 90, 30, 70))
    write("outline_twelve_rings.txt", even_odd(40, 40, many), [v for r in many for v in closed(r)])


if __name__ == "__main__":
    main()
