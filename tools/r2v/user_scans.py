#!/usr/bin/env python3
"""Copies the scans users met trouble with (300 dpi A4 pages, G4) into testdata: the turned
grid pages whole, for the batch converter's deskew tests, and the drawings of the arc pages
cut out of them (the conversion of a whole page is too slow for the tests under the
sanitizers), for the recognition tests.

usage: user_scans.py [SCANS_FOLDER]   (default ../shared/repro/scans beside the checkout)
"""
import os
import shutil
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WHOLE = ["grid-34mm-turned", "grid-34mm-strokes-turned"]
# name: (left, top, right, bottom) in pixels of the page
CUTS = {
    "kin13-clean-arcs-lost-with-gap": (940, 940, 2570, 1800),
    "noisy-skewed-arc-lost-with-gap": (1500, 150, 2400, 650),
    "noisy-skewed-d-arc-crossed-by-line": (1200, 700, 2300, 1420),
}


def main():
    scans = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "repro", "scans")
    for name in WHOLE:
        shutil.copyfile(os.path.join(scans, name + ".tif"), os.path.join(ROOT, "testdata", "plenmarch", name + ".tif"))
    for name, box in CUTS.items():
        page = Image.open(os.path.join(scans, name + ".tif"))
        dpi = page.info.get("dpi", (300, 300))
        page.convert("1").crop(box).save(os.path.join(ROOT, "testdata", "r2v", name + "-cut.tif"),
                                          compression="group4", dpi=dpi)


if __name__ == "__main__":
    main()
