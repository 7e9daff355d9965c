#!/usr/bin/python3
"""Pages for the gap closer's tests in testdata/r2v, each a bilevel TIFF with a truth file
(NAME.truth: one figure a line in pixels of the page, y down: "L x1 y1 x2 y2" or
"C cx cy r" or "A cx cy r start end", the arc's angles in degrees growing from start to end):

  gap-row-300dpi      rows of four separate 30 x 8 mm rectangles 1.0, 1.6 and 2.5 mm apart,
                      as users met it (../shared/repro/gap-closer/row_300.tif, made by
                      make_row.py beside it; its DXF and ground truth are copied beside it)
  gap-boxes-200dpi    columns of 20 x 9.7 mm rectangles stacked 2, 4 and 6 mm apart and
                      L-shaped corner marks with 9.4 mm arms, noisy
  gap-dashed-200dpi   circles drawn as their dashes (4.2 mm arcs 1.05 mm apart) of radius 4 to
                      25 mm, alone and inside a solid circle and a square; noisy
  gap-circles-200dpi  circles of radius 61.6 and 37.8 mm crossed by dashed centre lines,
                      inside tangent squares, with short radial strokes near them, and one of
                      40 mm alone (A3); noisy and turned by 1 degree
  gap-rounded-200dpi  rounded rectangles 40 mm wide whose ends are nearly round: corners of
                      radius 3 to 8 mm with 0.6 to 2 mm of straight side between them; noisy
                      and turned by -1 degree

Drawn and degraded by the outside harness (../shared/verify beside the checkout: render_scan.py
and degrade.py, as make_corpus.sh makes its noisy and skewed pages).

usage: gap_pages.py
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import ezdxf

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHARED = os.path.join(ROOT, "..", "shared")
VERIFY = os.path.join(SHARED, "verify")
OUT = os.path.join(ROOT, "testdata", "r2v")


def boxes(msp):
    for c, gap in enumerate((2.0, 4.0, 6.0)):
        x = 10 + c * 32
        for i in range(4):
            y = 10 + i * (9.7 + gap)
            msp.add_lwpolyline([(x, y), (x + 20, y), (x + 20, y + 9.7), (x, y + 9.7)], close=True)
    x0, y0, w, h = 110, 12, 50, 40
    for cx, cy, sx, sy in ((x0, y0, 1, 1), (x0 + w, y0, -1, 1), (x0, y0 + h, 1, -1), (x0 + w, y0 + h, -1, -1)):
        msp.add_lwpolyline([(cx + sx * 9.4, cy), (cx, cy), (cx, cy + sy * 9.4)])


def circles(msp):
    def dashed(p, q, dash=4.2, gap=1.05):
        n = math.dist(p, q)
        ux, uy = (q[0] - p[0]) / n, (q[1] - p[1]) / n
        t = 0
        while t < n:
            e = min(n, t + dash)
            msp.add_line((p[0] + ux * t, p[1] + uy * t), (p[0] + ux * e, p[1] + uy * e))
            t = e + gap
    for cx, cy, r in ((90, 160, 61.6), (250, 170, 37.8)):
        msp.add_circle((cx, cy), r)
        dashed((cx - r - 8, cy), (cx + r + 8, cy))
        dashed((cx, cy - r - 8), (cx, cy + r + 8))
        msp.add_lwpolyline([(cx - r, cy - r), (cx + r, cy - r), (cx + r, cy + r), (cx - r, cy + r)], close=True)
        for k in range(12):
            a = math.radians(30 * k + 7)
            msp.add_line((cx + (r + 1.2) * math.cos(a), cy + (r + 1.2) * math.sin(a)),
                         (cx + (r + 6) * math.cos(a), cy + (r + 6) * math.sin(a)))
    msp.add_circle((330, 160), 40)


def dashed_circles(msp):
    # Hidden-line circles drawn as their dashes (4.2 mm arcs 1.05 mm apart), alone, beside a
    # solid circle and inside a square, as a drawing exploded to plain figures holds them.
    def dashed(cx, cy, r, dash=4.2, gap=1.05):
        step = math.degrees((dash + gap) / r)
        n = max(1, round(360 / step))
        sweep = 360 / n * dash / (dash + gap)
        for k in range(n):
            a = 360 / n * k + 10
            msp.add_arc((cx, cy), r, a, a + sweep)
    for i, r in enumerate((4, 6, 10, 16, 25)):
        dashed(20 + 60 * i, 40, r)
    for i, r in enumerate((8, 14, 20)):
        cx, cy = 30 + 90 * i, 110
        dashed(cx, cy, r)
        msp.add_circle((cx, cy), r + 6)
        msp.add_lwpolyline([(cx - r - 10, cy - r - 10), (cx + r + 10, cy - r - 10), (cx + r + 10, cy + r + 10),
                            (cx - r - 10, cy + r + 10)], close=True)


def rounded(msp):
    # Slots whose rounded end is two quarter arcs with a short straight side between them.
    for i, r in enumerate((3.0, 4.9, 8.0)):
        for j, side in enumerate((0.6, 1.1, 2.0)):
            x, y, w = 15 + 60 * j, 15 + 30 * i, 40
            h = 2 * r + side
            msp.add_lwpolyline([(x + r, y, 0), (x + w - r, y, 0.41421356), (x + w, y + r, 0),
                                (x + w, y + h - r, 0.41421356), (x + w - r, y + h, 0), (x + r, y + h, 0.41421356),
                                (x, y + h - r, 0), (x, y + r, 0.41421356)], format="xyb", close=True)


def run(*args):
    subprocess.run([sys.executable] + list(args), check=True, stdout=subprocess.DEVNULL)


def write_truth(gt_json, path):
    with open(gt_json) as f:
        prims = json.load(f)["primitives"]
    with open(path, "w") as f:
        for p in prims:
            q = p["px"]
            if p["kind"] in ("line", "dash"):
                f.write("L %.3f %.3f %.3f %.3f\n" % (q["x1"], q["y1"], q["x2"], q["y2"]))
            elif p["kind"] == "circle":
                f.write("C %.3f %.3f %.3f\n" % (q["cx"], q["cy"], q["r"]))
            elif p["kind"] == "arc":   # degrees, from start to end, the page's y down
                f.write("A %.3f %.3f %.3f %.3f %.3f\n" % (q["cx"], q["cy"], q["r"], q["start"], q["end"]))
            else:
                raise SystemExit("%s: no truth line for a %s" % (gt_json, p["kind"]))


def drawn(name, draw, paper, seed, skew):
    with tempfile.TemporaryDirectory() as tmp:
        doc = ezdxf.new("R2000")
        draw(doc.modelspace())
        dxf = os.path.join(tmp, name + ".dxf")
        doc.saveas(dxf)
        clean, gt = os.path.join(tmp, "clean.tif"), os.path.join(tmp, "clean.json")
        run(os.path.join(VERIFY, "render_scan.py"), dxf, "--scale", "1", "--dpi", "200", "--paper", paper,
            "-o", clean, "--gt", gt)
        out = os.path.join(OUT, name + ".tif")
        args = ["--speckles", "40", "--holes", "10", "--speckle-size", "1", "3", "--seed", str(seed)]
        if skew:
            args += ["--skew", str(skew)]
        run(os.path.join(VERIFY, "degrade.py"), clean, out, "--gt", gt, "--gt-out", os.path.join(tmp, "out.json"),
            *args)
        write_truth(os.path.join(tmp, "out.json"), os.path.join(OUT, name + ".truth"))


def main():
    repro = os.path.join(SHARED, "repro", "gap-closer")
    for src, dst in (("row_300.tif", "gap-row-300dpi.tif"), ("row_300.json", "gap-row-300dpi.json"),
                     ("row.dxf", "gap-row.dxf")):
        shutil.copyfile(os.path.join(repro, src), os.path.join(OUT, dst))
    write_truth(os.path.join(repro, "row_300.json"), os.path.join(OUT, "gap-row-300dpi.truth"))
    drawn("gap-boxes-200dpi", boxes, "180x70", 11, 0)
    drawn("gap-circles-200dpi", circles, "A3", 7, 1.0)
    drawn("gap-dashed-200dpi", dashed_circles, "300x150", 5, 0)
    drawn("gap-rounded-200dpi", rounded, "200x110", 5, -1.0)


if __name__ == "__main__":
    main()
