#!/usr/bin/python3
"""Renders the model space of a DXF file with ezdxf's drawing add-on (matplotlib backend)
into a PNG of width x height pixels, fitted as Quillarc's drawing preview fits it: the
header's extents when they have a size, hold the objects and are not much larger than the
drawing (else those ezdxf measures), centred and shown whole, touching the picture on the
tighter side.

  dxfrender.py <drawing.dxf> <out.png> <width> <height>
"""
import sys

import ezdxf
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf import bbox  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402


TEXTS = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF"}


def extents(doc):
    msp = doc.modelspace()
    box = bbox.extents(msp)
    try:
        lo, hi = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
        if (lo[0] <= hi[0] and lo[1] <= hi[1] and (hi[0] > lo[0] or hi[1] > lo[1])
                and max(abs(v) for v in (*lo[:2], *hi[:2])) < 1e19):
            # A header that leaves objects out is stale (texts' boxes are estimates and
            # do not count), and so is one over twice as wide and over twice as high as the
            # drawing; one without a size says nothing.
            objects = bbox.extents(e for e in msp if e.dxftype() not in TEXTS)
            slack = 1e-6 * max(hi[0] - lo[0], hi[1] - lo[1])
            holds = not objects.has_data or (objects.extmin.x >= lo[0] - slack and objects.extmin.y >= lo[1] - slack
                                             and objects.extmax.x <= hi[0] + slack
                                             and objects.extmax.y <= hi[1] + slack)
            fits = (not box.has_data or hi[0] - lo[0] <= 2 * box.size.x + slack
                    or hi[1] - lo[1] <= 2 * box.size.y + slack)
            if holds and fits:
                return lo[0], lo[1], hi[0], hi[1]
    except (KeyError, IndexError):
        pass
    return box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y


def main(path, out, width, height):
    doc = ezdxf.readfile(path)
    x0, y0, x1, y1 = extents(doc)
    w, h = x1 - x0, y1 - y0
    # The preview draws what lies on the extents' edges in the outer pixels. Matplotlib
    # snaps a line to the pixel its coordinate rounds into (the middle of pixel k at k in
    # the picture's coordinates, downwards), so that one on the right or lower border of
    # the picture would vanish: the extents span from the middle of the first pixel to
    # the middle of the last one.
    across, up = max(width - 1, 1), max(height - 1, 1)
    view_height = h if across * h >= w * up else w * up / across
    if view_height <= 0:
        view_height = up
    scale = up / view_height
    left = (x0 + x1) / 2 - (width - 1) / 2 / scale
    bottom = (y0 + y1) / 2 - (height + 1) / 2 / scale
    fig = plt.figure(figsize=(width / 100, height / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(doc.modelspace(), finalize=False)
    ax.set_facecolor("black")
    fig.patch.set_facecolor("black")
    ax.set_xlim(left, left + width / scale)
    ax.set_ylim(bottom, bottom + height / scale)
    fig.savefig(out, dpi=100, facecolor="black")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
