#!/usr/bin/env python3
"""Cuts places where the converter failed out of development pages into testdata/r2v, for
the recognition tests. Each page is made by make_corpus.sh (../shared/verify beside the
checkout) as the development set makes it (A3, Kanungo noise and 1-3 px speckles, the seeds
make_corpus.sh derives from the page's name), then cut. A page is either a synthetic page of
40 features or the drawing of small arcs, door swings and symbols that arcs_drawing() writes.

usage: dev_page_cuts.py [VERIFY_FOLDER]   (run with Debian's /usr/bin/python3: ezdxf, Pillow)
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import ezdxf
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# name: (page: a synthetic seed or "arcs", dpi, condition, (left, top, right, bottom) in pixels)
CUTS = {
    # An arc of radius 1.8 mm sweeping 154 degrees, whose pieces fit circles of 15 pixels or less.
    "small-arc-noisy-200dpi": ("arcs", 200, "noisy", (433, 1834, 533, 1934)),
}


def arcs_drawing(path):
    """Arcs of radii 1 to 15 mm and four sweeps, door swings and half-circle symbols (mm)."""
    rnd = random.Random(5)
    doc = ezdxf.new("R2000")
    m = doc.modelspace()
    y = 10
    for a, b in [(0, 90), (0, 180), (30, 300), (200, 340)]:
        x = 10
        for r in [1, 1.5, 2, 2.5, 3, 4, 5, 7, 10, 15]:
            m.add_arc((x + r, y + r), r, a + rnd.uniform(0, 40), b + rnd.uniform(0, 40))
            x += 2 * r + 6
        y += 40
    for i in range(6):
        r, cx, cy = 8 + i * 3, 20 + i * 45, 190
        m.add_arc((cx, cy), r, 0, 90)
        m.add_line((cx, cy), (cx, cy + r))
        m.add_line((cx - 10, cy), (cx, cy))
        m.add_line((cx + r, cy), (cx + r + 10, cy))
    for i in range(10):
        cx, cy, r = 20 + i * 25, 240, 2 + 0.5 * (i % 4)
        m.add_arc((cx, cy), r, 90, 270)
        m.add_line((cx, cy - r), (cx + r * 2, cy - r))
        m.add_line((cx, cy + r), (cx + r * 2, cy + r))
        m.add_line((cx - 6, cy), (cx - r, cy))
    doc.saveas(path)


def main():
    verify = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "verify")
    with tempfile.TemporaryDirectory() as tmp:
        for name, (source, dpi, condition, box) in CUTS.items():
            out = os.path.join(tmp, "%s-%d" % (source, dpi))
            if source == "arcs":
                # The drawing's name seeds the noise: "own" gives the page the cut was found on.
                arcs_drawing(os.path.join(tmp, "own.dxf"))
                args, stem = ["-s", "", out, os.path.join(tmp, "own.dxf")], "own"
            else:
                args, stem = ["-s", str(source), "-n", "40", out], "syn%d" % source
            subprocess.run([os.path.join(verify, "make_corpus.sh"), "-d", str(dpi), "-p", "A3"] + args, check=True,
                           stdout=subprocess.DEVNULL)
            page = Image.open(os.path.join(out, "%s_%d_%s.tif" % (stem, dpi, condition)))
            page.convert("1").crop(box).save(os.path.join(ROOT, "testdata", "r2v", name + ".tif"),
                                             compression="group4", dpi=(dpi, dpi))


if __name__ == "__main__":
    main()
