#!/usr/bin/python3
"""Copies the close-pair pages users met into testdata/r2v for the batch converter's tests:

  pairs-vertical-300dpi.tif   six pairs of vertical 20 mm lines 0.5 mm apart, some with one white
                              pixel between their ink (../shared/repro/recognition-pairs/pair6_300.tif)
  pairs-fused-300dpi.tif      two 20 mm lines 0.5 mm apart, turned 1 degree and speckled, fused into
                              one stroke with pinholes along its middle (err59_one_pair_300.tif there)

usage: pair_pages.py
"""
import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.environ.get("QUILLARCH_SHARED", os.path.join(ROOT, "..", "shared")) + "/repro/recognition-pairs"
OUT = os.path.join(ROOT, "testdata", "r2v")

for src, dst in (("pair6_300.tif", "pairs-vertical-300dpi.tif"), ("err59_one_pair_300.tif", "pairs-fused-300dpi.tif")):
    shutil.copyfile(os.path.join(SRC, src), os.path.join(OUT, dst))
    os.chmod(os.path.join(OUT, dst), 0o644)
    print(dst)
