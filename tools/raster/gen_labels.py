#!/usr/bin/python3
"""Writes the reference labellings of the selection tests: random bilevel pages with
scipy's 8-connected labels of the black objects and of the white regions.

Run from the repository's top: tools/raster/gen_labels.py
Each file testdata/raster/labels_<name>.txt holds "rows columns", the page as rows of
'.' (white) and '#' (black), a line "black <count>" followed by one row of labels per
page row (0 for white), and a line "white <count>" with the labels of the white regions.
"""
import numpy as np
from scipy import ndimage

EIGHT = np.ones((3, 3), dtype=int)


def page(rows, columns, seed, density):
    rng = np.random.default_rng(seed)
    img = rng.random((rows, columns)) < density
    # A few strokes and blocks so that objects span tiles and rows.
    for _ in range(6):
        y, x = rng.integers(0, rows), rng.integers(0, columns)
        if rng.random() < 0.5:
            img[y, max(0, x - 20):x + 20] = True
        else:
            img[max(0, y - 6):y + 6, x:x + 2] = True
    return img


def write(name, img):
    black, nb = ndimage.label(img, structure=EIGHT)
    white, nw = ndimage.label(~img, structure=EIGHT)
    with open(f"testdata/raster/labels_{name}.txt", "w") as f:
        f.write(f"{img.shape[0]} {img.shape[1]}\n")
        for row in img:
            f.write("".join("#" if v else "." for v in row) + "\n")
        for title, labels, n in (("black", black, nb), ("white", white, nw)):
            f.write(f"{title} {n}\n")
            for row in labels:
                f.write(" ".join(str(v) for v in row) + "\n")


write("sparse", page(70, 100, 1, 0.18))
write("dense", page(64, 90, 2, 0.42))
