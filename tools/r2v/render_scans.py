#!/usr/bin/env python3
"""Draws test scans for the raster-to-vector recovery test: pages of lines, arcs, circles
and polylines with round caps, pens 0.25 to 1.0 mm, at 200, 300 and 400 dpi, clean, with
speckles (1 to 3 pixel dots and holes) and turned by 0.5 degrees (the geometry is turned
before drawing, so the truth stays exact). Each page is a bilevel G4 TIFF beside a JSON
file with its truth in pixels; pixel (i, j) is black when its centre (i, j) lies within
half the pen of the geometry.

usage: render_scans.py OUTPUT_FOLDER
"""
import json
import math
import os
import random
import sys

import numpy as np
from PIL import Image

PAGE_MM = (120.0, 90.0)
DPIS = (200, 300, 400)
VARIANTS = ("clean", "speckled", "skewed")
PENS = (0.25, 0.35, 0.5, 0.7, 1.0)


def page_entities():
    """The drawing in millimetres: one fixed layout, every kind and pen, apart from each other."""
    rnd = random.Random(19)
    ents = []
    # Lines in many directions, in a band at the top.
    for i in range(10):
        x, y = 8 + 10.5 * i, 10
        ang = math.radians(rnd.uniform(0, 180))
        length = rnd.uniform(8, 14)
        ents.append({"kind": "line", "pen": PENS[i % 5],
                     "points": [[x, y], [x + length * math.cos(ang) * 0.45, y + length * math.sin(ang)]]})
    for i in range(4):
        y = 26 + 3.5 * i
        ents.append({"kind": "line", "pen": PENS[(i + 2) % 5], "points": [[8, y], [60, y + 0.8 * i]]})
    # Arcs and circles in the middle band.
    for i in range(5):
        cx, cy, r = 72 + 10 * (i % 4), 32 + (i // 4) * 10, 3.5 + i * 0.4
        a0 = rnd.uniform(0, 360)
        ents.append({"kind": "arc", "pen": PENS[i % 5], "centre": [cx, cy], "radius": r,
                     "start": a0, "sweep": rnd.uniform(100, 250)})
    for i in range(5):
        cx, cy, r = 12 + 19 * i, 55, 4 + i * 0.9
        ents.append({"kind": "circle", "pen": PENS[(i + 1) % 5], "centre": [cx, cy], "radius": r})
    # Polylines at the bottom.
    for i in range(4):
        x0, y0 = 8 + 28 * i, 70
        pts = [[x0, y0]]
        for k in range(3):
            pts.append([pts[-1][0] + rnd.uniform(5, 8), y0 + (8 if k % 2 == 0 else 0) + rnd.uniform(-1, 1)])
        ents.append({"kind": "polyline", "pen": PENS[(i + 3) % 5], "points": pts})
    return ents


def transform(ents, dpi, skew_deg):
    """Millimetres to pixels, turned about the page centre."""
    k = dpi / 25.4
    cx, cy = PAGE_MM[0] / 2 * k, PAGE_MM[1] / 2 * k
    c, s = math.cos(math.radians(skew_deg)), math.sin(math.radians(skew_deg))

    def tp(p):
        x, y = p[0] * k - cx, p[1] * k - cy
        return [cx + c * x - s * y, cy + s * x + c * y]

    out = []
    for e in ents:
        t = {"kind": e["kind"], "pen": e["pen"] * k}
        if "points" in e:
            t["points"] = [tp(p) for p in e["points"]]
        if "centre" in e:
            t["centre"] = tp(e["centre"])
            t["radius"] = e["radius"] * k
        if e["kind"] == "arc":
            # Angles in the image's frame (y down): the turn adds the skew.
            t["start"] = math.radians(e["start"] + skew_deg)
            t["sweep"] = math.radians(e["sweep"])
            cxp, cyp = t["centre"]
            r = t["radius"]
            ends = [t["start"], t["start"] + t["sweep"], t["start"] + t["sweep"] / 2]
            t["start_point"], t["end_point"], t["mid_point"] = [
                [cxp + r * math.cos(a), cyp + r * math.sin(a)] for a in ends]
        out.append(t)
    return out


def segment_distance(xs, ys, a, b):
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    ll = dx * dx + dy * dy
    t = np.clip(((xs - ax) * dx + (ys - ay) * dy) / ll, 0, 1) if ll > 0 else 0
    return np.hypot(xs - ax - t * dx, ys - ay - t * dy)


def arc_distance(xs, ys, e):
    cx, cy = e["centre"]
    r = e["radius"]
    ang = np.mod(np.arctan2(ys - cy, xs - cx) - e["start"], 2 * math.pi)
    inside = ang <= e["sweep"]
    d_circle = np.abs(np.hypot(xs - cx, ys - cy) - r)
    d_ends = np.minimum(np.hypot(xs - e["start_point"][0], ys - e["start_point"][1]),
                        np.hypot(xs - e["end_point"][0], ys - e["end_point"][1]))
    return np.where(inside, d_circle, d_ends)


def draw(ents, width, height):
    black = np.zeros((height, width), dtype=bool)
    for e in ents:
        h = e["pen"] / 2
        if e["kind"] in ("line", "polyline"):
            pts = e["points"]
            xs0 = [p[0] for p in pts]
            ys0 = [p[1] for p in pts]
        else:
            cx, cy = e["centre"]
            xs0, ys0 = [cx - e["radius"], cx + e["radius"]], [cy - e["radius"], cy + e["radius"]]
        x0, x1 = max(int(min(xs0) - h - 2), 0), min(int(max(xs0) + h + 3), width)
        y0, y1 = max(int(min(ys0) - h - 2), 0), min(int(max(ys0) + h + 3), height)
        ys, xs = np.mgrid[y0:y1, x0:x1].astype(float)
        if e["kind"] in ("line", "polyline"):
            d = np.full(xs.shape, np.inf)
            for a, b in zip(pts, pts[1:]):
                d = np.minimum(d, segment_distance(xs, ys, a, b))
        elif e["kind"] == "circle":
            d = np.abs(np.hypot(xs - cx, ys - cy) - e["radius"])
        else:
            d = arc_distance(xs, ys, e)
        black[y0:y1, x0:x1] |= d <= h
    return black


def speckle(black, rnd, dpi):
    """Dots of 1 to 3 pixels on the white and holes of 1 pixel in strokes at least 4 wide."""
    h, w = black.shape
    area = w * h
    for _ in range(area // 4000):
        x, y, s = rnd.randrange(w - 3), rnd.randrange(h - 3), rnd.randint(1, 3)
        if not black[max(y - 4, 0):y + s + 4, max(x - 4, 0):x + s + 4].any():
            black[y:y + s, x:x + s] = True
    ys, xs = np.nonzero(black)
    for i in rnd.sample(range(len(xs)), min(len(xs) // 400, len(xs))):
        x, y = xs[i], ys[i]
        if black[max(y - 2, 0):y + 3, max(x - 2, 0):x + 3].all():
            black[y, x] = False


def truth_lines(ents):
    """The truth as text, one entity a line, for readers without JSON: kind, pen, then the
    points (line and polyline: count and vertices; arc: centre, radius, start, end and middle
    point; circle: centre and radius), all in pixels."""
    rows = []
    for e in ents:
        head = [e["kind"], "%.4f" % e["pen"]]
        if e["kind"] in ("line", "polyline"):
            head.append("%d" % len(e["points"]))
            vals = [c for p in e["points"] for c in p]
        elif e["kind"] == "arc":
            vals = e["centre"] + [e["radius"]] + e["start_point"] + e["end_point"] + e["mid_point"]
        else:
            vals = e["centre"] + [e["radius"]]
        rows.append(" ".join(head + ["%.4f" % v for v in vals]))
    return "\n".join(rows) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ents_mm = page_entities()
    for dpi in DPIS:
        width = int(round(PAGE_MM[0] / 25.4 * dpi))
        height = int(round(PAGE_MM[1] / 25.4 * dpi))
        for variant in VARIANTS:
            ents = transform(ents_mm, dpi, 0.5 if variant == "skewed" else 0.0)
            black = draw(ents, width, height)
            if variant == "speckled":
                speckle(black, random.Random(dpi), dpi)
            name = "scan_%d_%s" % (dpi, variant)
            image = Image.fromarray(~black).convert("1")
            image.save(os.path.join(out, name + ".tif"), compression="group4", dpi=(dpi, dpi))
            with open(os.path.join(out, name + ".json"), "w") as f:
                json.dump({"dpi": dpi, "width": width, "height": height, "entities": ents}, f, indent=1)
            with open(os.path.join(out, name + ".truth"), "w") as f:
                f.write(truth_lines(ents))
    print("render_scans: %d pages in %s" % (len(DPIS) * len(VARIANTS), out))


if __name__ == "__main__":
    main()
