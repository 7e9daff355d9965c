#!/usr/bin/env python3
"""Renders a DXF drawing to a bilevel G4 TIFF page, as a scanner would deliver it.

The lines, arcs, circles and light-weight polylines of the model space are fitted into a
page of WIDTH x HEIGHT mm (5 mm margin, y up in the drawing and down on the page) and
drawn with a 0.35 mm pen at DPI; the page is written with Pillow and recompressed to
CCITT G4 by tiffcp. A second output, when given, is the page reduced by FACTOR (a pixel
is black when any pixel of its FACTOR x FACTOR block is), as a PBM file.

usage: render_scan.py DXF OUTPUT.tif [--mm WIDTH HEIGHT] [--dpi DPI] [--reduced OUT.pbm FACTOR]
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
from PIL import Image, ImageDraw


def segments(doc):
    """Polylines (lists of points) of the supported entities, in drawing units."""
    out = []
    for e in doc.modelspace():
        t = e.dxftype()
        if t == "LINE":
            out.append([tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2]])
        elif t in ("ARC", "CIRCLE"):
            c, r = e.dxf.center, e.dxf.radius
            if r <= 0:
                continue
            a0, a1 = (e.dxf.start_angle, e.dxf.end_angle) if t == "ARC" else (0.0, 360.0)
            if a1 <= a0:
                a1 += 360.0
            n = max(8, int((a1 - a0) / 5))
            out.append([(c[0] + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                         c[1] + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)])
        elif t == "LWPOLYLINE":
            pts = [(p[0], p[1]) for p in e.get_points("xy")]
            if e.closed and pts:
                pts.append(pts[0])
            if len(pts) > 1:
                out.append(pts)
    return out


def main():
    args = sys.argv[1:]
    src, dst = args[0], args[1]
    width_mm, height_mm, dpi, reduced = 150.0, 100.0, 200, None
    i = 2
    while i < len(args):
        if args[i] == "--mm":
            width_mm, height_mm = float(args[i + 1]), float(args[i + 2])
            i += 3
        elif args[i] == "--dpi":
            dpi = int(args[i + 1])
            i += 2
        elif args[i] == "--reduced":
            reduced = (args[i + 1], int(args[i + 2]))
            i += 3
        else:
            sys.exit("unknown option " + args[i])
    polys = segments(ezdxf.readfile(src))
    if not polys:
        sys.exit("no drawable entities in " + src)
    xs = [p[0] for poly in polys for p in poly]
    ys = [p[1] for poly in polys for p in poly]
    minx, maxx, miny, maxy = min(xs), max(xs), min(ys), max(ys)
    px_per_mm = dpi / 25.4
    w, h = int(width_mm * px_per_mm), int(height_mm * px_per_mm)
    margin = 5 * px_per_mm
    scale = min((w - 2 * margin) / max(maxx - minx, 1e-9), (h - 2 * margin) / max(maxy - miny, 1e-9))
    pen = max(1, round(0.35 * px_per_mm))
    img = Image.new("1", (w, h), 1)
    draw = ImageDraw.Draw(img)
    for poly in polys:
        pts = [(margin + (x - minx) * scale, h - margin - (y - miny) * scale) for x, y in poly]
        draw.line(pts, fill=0, width=pen)
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.tif")
        img.save(plain, dpi=(dpi, dpi))
        subprocess.run(["tiffcp", "-c", "g4", plain, dst], check=True)
    if reduced:
        path, factor = reduced
        rw, rh = (w + factor - 1) // factor, (h + factor - 1) // factor
        small = Image.new("1", (rw, rh), 1)
        src_px, dst_px = img.load(), small.load()
        for y in range(h):
            for x in range(w):
                if src_px[x, y] == 0:
                    dst_px[x // factor, y // factor] = 0
        small.save(path)


if __name__ == "__main__":
    main()
