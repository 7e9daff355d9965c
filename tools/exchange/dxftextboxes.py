#!/usr/bin/python3
"""Reads a DXF file with ezdxf and prints the model space's lines and texts as ezdxf lays
them out, one line each:

  LINE <x1> <y1> <x2> <y2>
  TEXT <insert x> <insert y> <align x> <align y> <height> <rotation> <halign> <valign>
       <min x> <min y> <max x> <max y> <descender> <text>

The box is the one ezdxf's own layout gives the text (its border path), from the
descender's depth below the baseline to the cap height above it; <descender> is that
depth, so that a caller can take the glyphs' own box of characters that do not descend.
The text is printed as the hexadecimal code page 932 bytes it was read as.
"""
import sys

import ezdxf
from ezdxf import bbox
from ezdxf.tools import fonts
from ezdxf.entities import get_font_name


def main(path):
    doc = ezdxf.readfile(path)
    for e in doc.modelspace():
        d = e.dxf
        if e.dxftype() == "LINE":
            print("LINE", d.start.x, d.start.y, d.end.x, d.end.y)
        elif e.dxftype() == "TEXT":
            box = bbox.extents([e])
            font = fonts.make_font(get_font_name(e), d.height, d.width)
            align = d.align_point if d.hasattr("align_point") else d.insert
            print("TEXT", d.insert.x, d.insert.y, align.x, align.y, d.height, d.rotation, d.halign, d.valign,
                  box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y, font.measurements.descender_height,
                  d.text.encode("cp932").hex() or "-")


if __name__ == "__main__":
    main(sys.argv[1])
