#!/usr/bin/python3
"""The two-layer fixture scan: two bilevel pages of a drawing and their reductions.

  two_layer_scan.py pages DIR [--size W H] [--dpi D] [--seed S]
      Writes DIR/layer0.tif and DIR/layer1.tif (CCITT G4 at D dpi, W x H pixels; A0 at
      400 dpi by default) and DIR/layer0.npy, DIR/layer1.npy (the ink as packed rows,
      most significant bit first). Layer 0 is the drawing: a frame, long lines of 1 to 5
      pixels, circles, short strokes and lettering; layer 1 is sparser annotation.

  two_layer_scan.py reduce DIR WIDTH HEIGHT OUT_PREFIX LEFT TOP STEP_X STEP_Y [...]
      Reduces both pages onto a WIDTH x HEIGHT view, once for each group of four values:
      the page origin at (LEFT, TOP), a device pixel spanning STEP_X x STEP_Y page pixels.
      Device pixel (x, y) covers the page columns floor(a) .. ceil(b) - 1 with
      a = (x - LEFT) * STEP_X and b = (x + 1 - LEFT) * STEP_X (rows likewise) and is black
      when any of them is. Writes OUT_PREFIX<group>_<layer>.pbm (binary PBM, 1 = ink).

Needs python3-numpy and python3-pil.
"""
import argparse
import math
import os

import numpy as np
from PIL import Image, ImageDraw

A0_400DPI = (18724, 13244)


def draw_page(width, height, rng, layer):
    # Mode "1": 1 is white paper, 0 is ink.
    page = Image.new("1", (width, height), 1)
    d = ImageDraw.Draw(page)
    scale = width / A0_400DPI[0]

    def px(v):
        return max(1, int(round(v * scale)))

    def between(low, high):  # high is at least low + 1 on small pages
        return int(rng.integers(low, max(high, low + 1)))

    def point():
        return int(rng.integers(0, width)), int(rng.integers(0, height))

    if layer == 0:
        m = px(300)
        d.rectangle([m, m, width - 1 - m, height - 1 - m], outline=0, width=px(8))
        for _ in range(70):  # long horizontal and vertical lines
            w = int(rng.integers(1, 6))
            x, y = point()
            length = int(rng.integers(width // 8, width // 2))
            if rng.integers(0, 2):
                d.line([x, y, min(width - 1, x + length), y], fill=0, width=w)
            else:
                d.line([x, y, x, min(height - 1, y + length)], fill=0, width=w)
        for _ in range(40):
            x, y = point()
            r = between(px(80), px(1500))
            d.ellipse([x - r, y - r, x + r, y + r], outline=0, width=int(rng.integers(1, 4)))
        strokes, letters = 600, 4000
    else:
        for _ in range(25):
            x, y = point()
            d.line([x, y] + list(point()), fill=0, width=int(rng.integers(1, 4)))
        strokes, letters = 150, 1500
    for _ in range(strokes):  # short strokes in every direction
        x, y = point()
        a = rng.uniform(0, 2 * math.pi)
        length = rng.uniform(px(40), px(600))
        d.line([x, y, x + length * math.cos(a), y + length * math.sin(a)], fill=0, width=int(rng.integers(1, 4)))
    for _ in range(letters):  # letter-sized outlines and bars
        x, y = point()
        w, h = between(px(15), px(60)), between(px(20), px(70))
        if rng.integers(0, 3):
            d.rectangle([x, y, x + w, y + h], outline=0, width=int(rng.integers(1, 4)))
        else:
            d.rectangle([x, y, x + w // 4, y + h], fill=0)
    return page


def ink_rows(page):
    """The ink of a mode-"1" page as packed rows, MSB first."""
    width, height = page.size
    white = np.frombuffer(page.tobytes(), np.uint8).reshape(height, (width + 7) // 8)
    ink = np.bitwise_not(white)
    if width % 8:
        ink[:, -1] &= np.uint8((0xFF << (8 - width % 8)) & 0xFF)
    return ink


def pages(args):
    os.makedirs(args.dir, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    for layer in (0, 1):
        page = draw_page(args.size[0], args.size[1], rng, layer)
        page.save(os.path.join(args.dir, "layer%d.tif" % layer), compression="group4", dpi=(args.dpi, args.dpi))
        np.save(os.path.join(args.dir, "layer%d.npy" % layer), ink_rows(page))
        np.save(os.path.join(args.dir, "size.npy"), np.array(args.size))
        del page


def cover(origin, step, count, size):
    """First and last page index covered by each device index, and which cover any."""
    i = np.arange(count, dtype=np.float64)
    a = (i - origin) * step
    b = (i + 1 - origin) * step
    lo = np.floor(a + 1e-9)
    hi = np.maximum(lo, np.ceil(b - 1e-9) - 1)
    lo = np.maximum(lo, 0)
    hi = np.minimum(hi, size - 1)
    valid = lo <= hi
    return lo.astype(np.int64), hi.astype(np.int64), valid


def reduce_axis0(data, lo, hi):
    """OR of data[lo[k] .. hi[k]] for each k (lo ascending, hi[k] <= lo[k + 1])."""
    if len(lo) == 0:
        return np.zeros((0,) + data.shape[1:], data.dtype)
    part = data[: hi[-1] + 1]
    return np.bitwise_or.reduceat(part, lo, axis=0) | part[hi]


def reduce(args):
    width, height = (int(v) for v in np.load(os.path.join(args.dir, "size.npy")))
    if len(args.mappings) % 4:
        raise SystemExit("reduce: the mappings come in groups of LEFT TOP STEP_X STEP_Y")
    layers = [np.load(os.path.join(args.dir, "layer%d.npy" % layer), mmap_mode="r") for layer in (0, 1)]
    for group in range(len(args.mappings) // 4):
        left, top, step_x, step_y = args.mappings[4 * group : 4 * group + 4]
        ylo, yhi, yvalid = cover(top, step_y, args.height, height)
        xlo, xhi, xvalid = cover(left, step_x, args.width, width)
        for layer, packed in enumerate(layers):
            rows = reduce_axis0(packed, ylo[yvalid], yhi[yvalid])
            bits = np.unpackbits(rows, axis=1)[:, :width]
            cols = reduce_axis0(bits.T, xlo[xvalid], xhi[xvalid]).T
            view = np.zeros((args.height, args.width), np.uint8)
            view[np.ix_(yvalid, xvalid)] = cols
            with open("%s%d_%d.pbm" % (args.out_prefix, group, layer), "wb") as f:
                f.write(b"P4\n%d %d\n" % (args.width, args.height))
                f.write(np.packbits(view, axis=1).tobytes())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("pages")
    p.add_argument("dir")
    p.add_argument("--size", type=int, nargs=2, default=list(A0_400DPI))
    p.add_argument("--dpi", type=int, default=400)
    p.add_argument("--seed", type=int, default=23)
    r = sub.add_parser("reduce")
    r.add_argument("dir")
    r.add_argument("width", type=int)
    r.add_argument("height", type=int)
    r.add_argument("out_prefix")
    r.add_argument("mappings", type=float, nargs="+")
    args = parser.parse_args()
    pages(args) if args.command == "pages" else reduce(args)


if __name__ == "__main__":
    main()
