#!/usr/bin/python3
"""Reference pictures of figures, drawn independently of Quillarch's drawing code.

Reads a figure table (golden_figures.txt beside this script, or the file given), writes the
figures as a DXF drawing with ezdxf and renders it with ezdxf's matplotlib backend,
antialiasing off, to a PNG of exactly the page's pixels. The drawing tests build the same
figures from the same table and compare their own picture with this one.

Table lines (page coordinates: mm, origin top left, y down; '#' starts a comment):
  page W H S                    page of W x H mm drawn at S pixels per mm
  line x1 y1 x2 y2
  arc cx cy r sx sy ex ey dir   dir 0: anticlockwise as seen from start to end; 1: the rest
  circle cx cy r
  arrow x0 y0 x1 y1 x2 y2       strokes from the tip (x1, y1) to the other two points
  oval cx cy a b rot            a-axis along (cos rot, sin rot) on the page (rot in degrees)
  earc cx cy a b rot sx sy ex ey dir
  poly open|closed x y x y ...
  fill x y x y ...              a solid filled polygon

Usage: golden_draw.py OUT.png [--table T] [--dxf OUT.dxf]
"""

import argparse
import math
import os
import sys

import ezdxf
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.config import Configuration  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402

DPI = 100


def read_table(path):
    page = None
    figures = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            kind, args = line[0], line[1:]
            if kind == "page":
                page = tuple(float(v) for v in args)
            elif kind == "poly":
                figures.append((kind, [args[0]] + [float(v) for v in args[1:]]))
            else:
                figures.append((kind, [float(v) for v in args]))
            if kind not in ("page", "line", "arc", "circle", "arrow", "oval", "earc", "poly", "fill"):
                sys.exit(f"{path}:{number}: unknown figure '{kind}'")
    if page is None:
        sys.exit(f"{path}: no page line")
    return page, figures


def page_angle(cx, cy, x, y):
    """Anticlockwise angle as seen, in degrees: the DXF angle once y points up."""
    return math.degrees(math.atan2(-(y - cy), x - cx))


def ellipse_parameter(cx, cy, a, b, rot, x, y):
    """The page parameter t of a point: centre + a cos t u + b sin t v."""
    c, s = math.cos(rot), math.sin(rot)
    dx, dy = x - cx, y - cy
    return math.atan2((-dx * s + dy * c) / b, (dx * c + dy * s) / a)


def write_dxf(page, figures):
    width, height, _ = page
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()

    def p(x, y):
        return (x, height - y)

    for kind, v in figures:
        if kind == "line":
            msp.add_line(p(v[0], v[1]), p(v[2], v[3]))
        elif kind == "arc":
            cx, cy, r, sx, sy, ex, ey, direction = v
            start, end = page_angle(cx, cy, sx, sy), page_angle(cx, cy, ex, ey)
            if direction:
                start, end = end, start
            msp.add_arc(p(cx, cy), r, start, end)
        elif kind == "circle":
            msp.add_circle(p(v[0], v[1]), v[2])
        elif kind == "arrow":
            msp.add_line(p(v[2], v[3]), p(v[0], v[1]))
            msp.add_line(p(v[2], v[3]), p(v[4], v[5]))
        elif kind in ("oval", "earc"):
            cx, cy, a, b, rot = v[:5]
            rot = math.radians(rot)
            # The page's a axis turned to y up; a DXF parameter s is the page's -t.
            major = (a * math.cos(rot), -a * math.sin(rot), 0)
            start, end = 0.0, 2 * math.pi
            if kind == "earc":
                sx, sy, ex, ey, direction = v[5:]
                ts, te = ellipse_parameter(cx, cy, a, b, rot, sx, sy), ellipse_parameter(cx, cy, a, b, rot, ex, ey)
                start, end = -ts, -te
                if direction:
                    start, end = end, start
            msp.add_ellipse(p(cx, cy), major_axis=major, ratio=b / a, start_param=start, end_param=end)
        elif kind == "poly":
            closed = v[0] == "closed"
            points = [p(v[i], v[i + 1]) for i in range(1, len(v) - 1, 2)]
            msp.add_lwpolyline(points, close=closed)
        elif kind == "fill":
            points = [p(v[i], v[i + 1]) for i in range(0, len(v) - 1, 2)]
            hatch = msp.add_hatch(color=7)
            hatch.set_solid_fill(color=7)
            hatch.paths.add_polyline_path(points, is_closed=True)
    for entity in msp:
        entity.rgb = (0, 0, 0)
    return doc


def render(doc, page, out_png):
    width, height, scale = page
    wpx, hpx = int(round(width * scale)), int(round(height * scale))
    for key in ("lines.antialiased", "patch.antialiased"):
        matplotlib.rcParams[key] = False
    fig = plt.figure(figsize=(wpx / DPI, hpx / DPI), dpi=DPI)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ctx = RenderContext(doc)
    ctx.set_current_layout(doc.modelspace())
    config = Configuration.defaults()
    backend = MatplotlibBackend(ax, adjust_figure=False)
    properties = LayoutProperties.from_layout(doc.modelspace())
    properties.set_colors("#ffffff")
    Frontend(ctx, backend, config=config).draw_layout(doc.modelspace(), finalize=True, layout_properties=properties)
    # Strokes of one pixel in points, none smoothed: Agg draws them two to three pixels
    # wide, about the ink of our one-pixel lines plus rounding.
    for artist in ax.get_children():
        if hasattr(artist, "set_antialiased"):
            artist.set_antialiased(False)
        if hasattr(artist, "set_linewidth"):
            artist.set_linewidth(72 / DPI)
    # Pixel i of our pictures shows the page point i / scale: centre the pixels there.
    half = 0.5 / scale
    ax.set_xlim(-half, width - half)
    ax.set_ylim(half, height + half)
    ax.set_aspect("auto")
    fig.patch.set_facecolor("white")
    ax.set_facecolor("white")
    fig.savefig(out_png, dpi=DPI, facecolor="white")
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_png")
    parser.add_argument("--table", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden_figures.txt"))
    parser.add_argument("--dxf")
    args = parser.parse_args()
    page, figures = read_table(args.table)
    doc = write_dxf(page, figures)
    if args.dxf:
        doc.saveas(args.dxf)
    render(doc, page, args.out_png)


if __name__ == "__main__":
    main()
