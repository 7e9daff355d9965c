"""Small drawings of one kind of figure each, made by ezdxf, for the preview's tests.

    make_figures.py <kind> <output.dxf>

kinds:
    solids   filled SOLIDs and TRACEs, one of them far narrower than the others, and
             3DFACEs, one with hidden edges
    curves   ELLIPSEs (whole, partial and turned), SPLINEs, POINTs, a LEADER
             and an MLINE
    blocks   block references turned, scaled, nested and in rows and columns, with
             items on layer 0 and in BYBLOCK colour, attributes, and a dimension
    mtext    multi-line texts wrapped at their width, with inline heights and colours
    texts    TEXTs in every justification (aligned and fitted ones between two points,
             one turned) and a justified attribute
"""
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment


def solids(msp):
    msp.add_solid([(0, 0), (20, 0), (0, 10), (20, 10)], dxfattribs={"color": 1})
    msp.add_solid([(30, 0), (50, 0), (40, 15)], dxfattribs={"color": 3})
    msp.add_trace([(0, 20), (50, 20), (0, 24), (50, 24)], dxfattribs={"color": 2})
    msp.add_trace([(0, 30), (50, 30), (0, 30.05), (50, 30.05)], dxfattribs={"color": 4})
    msp.add_3dface([(60, 0), (80, 0), (80, 20), (60, 20)], dxfattribs={"color": 5})
    msp.add_3dface([(60, 25), (80, 25), (80, 35), (60, 35)], dxfattribs={"color": 6, "invisible": 2 | 8})


def curves(doc, msp):
    msp.add_ellipse((20, 20), major_axis=(15, 0), ratio=0.5, dxfattribs={"color": 1})
    msp.add_ellipse((60, 20), major_axis=(0, 12), ratio=0.4, start_param=0.5, end_param=4.0,
                    dxfattribs={"color": 2})
    msp.add_ellipse((60, 50), major_axis=(10, 10), ratio=0.3, start_param=1, end_param=5,
                    dxfattribs={"color": 6, "extrusion": (0, 0, -1)})
    msp.add_open_spline([(0, 40), (10, 60), (25, 35), (40, 60), (45, 40)], degree=3, dxfattribs={"color": 3})
    msp.add_rational_spline([(0, 70), (20, 90), (40, 70)], [1, 3, 1], degree=2, dxfattribs={"color": 5})
    doc.dimstyles.get("Standard").dxf.dimasz = 4
    msp.add_leader([(90, 40), (100, 55), (115, 55)], dxfattribs={"color": 1})
    # Its elements take the colours of the style's elements (by layer).
    msp.add_mline([(80, 0), (110, 0), (110, 25)], dxfattribs={"scale_factor": 3})
    # A frame within the extents (set by two points), which ezdxf's picture shows whole.
    msp.add_lwpolyline([(-10, -10), (155, -10), (155, 95), (-10, 95)], close=True)
    msp.add_point((-12, -12))
    msp.add_point((157, 97))
    for x in (80, 90, 100):
        msp.add_point((x, 80), dxfattribs={"color": 4})


def blocks(doc, msp):
    doc.layers.new("PARTS", dxfattribs={"color": 3})
    mark = doc.blocks.new("MARK", base_point=(1, 1))
    mark.add_line((0, 1), (2, 1), dxfattribs={"color": 0})
    mark.add_line((1, 0), (1, 2), dxfattribs={"color": 0})
    part = doc.blocks.new("PART", base_point=(5, 5))
    part.add_lwpolyline([(5, 5), (25, 5), (25, 15), (5, 15)], close=True)
    part.add_circle((15, 10), 3, dxfattribs={"color": 1})
    part.add_arc((15, 10), 5, 0, 180, dxfattribs={"color": 0})
    part.add_solid([(6, 6), (9, 6), (6, 9), (9, 9)], dxfattribs={"color": 2})
    part.add_blockref("MARK", (22, 12), dxfattribs={"color": 5})
    part.add_attdef("NO", (6, 16), dxfattribs={"height": 2})
    ref = msp.add_blockref("PART", (0, 0), dxfattribs={"layer": "PARTS"})
    ref.add_attrib("NO", "A1", (1, 12), dxfattribs={"height": 2})
    msp.add_blockref("PART", (60, 0), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 0.8, "color": 4})
    msp.add_blockref("PART", (0, 40), dxfattribs={"row_count": 2, "column_count": 3, "row_spacing": 15,
                                                   "column_spacing": 25})
    msp.add_blockref("MARK", (110, 50), dxfattribs={"xscale": 4, "yscale": 4, "color": 6})
    dim = msp.add_linear_dim(base=(0, 80), p1=(0, 75), p2=(60, 75))
    dim.render()


def mtext(msp):
    # A frame, so that every reader fits the same extents.
    msp.add_lwpolyline([(-5, 0), (125, 0), (125, 70), (-5, 70)], close=True)
    msp.add_mtext("The quick brown fox jumps over the lazy dog near the river bank",
                  dxfattribs={"insert": (0, 60), "char_height": 2.5, "width": 40, "color": 2})
    msp.add_mtext("Small {\\H2x;tall} and {\\C1;red} words",
                  dxfattribs={"insert": (0, 20), "char_height": 2.5, "width": 100, "color": 7})
    msp.add_mtext("Centred notes wrap here too",
                  dxfattribs={"insert": (90, 40), "char_height": 2.5, "width": 30, "attachment_point": 5,
                              "color": 3})


def texts(doc, msp):
    # A frame within the extents (set by two points).
    msp.add_lwpolyline([(0, 0), (150, 0), (150, 100), (0, 100)], close=True)
    msp.add_point((-3, -3))
    msp.add_point((153, 103))
    rows = {"TOP": 90, "MIDDLE": 70, "BOTTOM": 50, "": 30}
    for row, y in rows.items():
        for column, x in (("LEFT", 10), ("CENTER", 75), ("RIGHT", 140)):
            name = row + "_" + column if row else column
            text = msp.add_text("Hxg" + name[:3], dxfattribs={"height": 4, "color": 2})
            text.set_placement((x, y), align=TextEntityAlignment[name])
    msp.add_text("Middle", dxfattribs={"height": 4}).set_placement((20, 12), align=TextEntityAlignment.MIDDLE)
    msp.add_text("Aligned text", dxfattribs={"height": 4, "color": 3}).set_placement(
        (45, 5), (95, 20), align=TextEntityAlignment.ALIGNED)
    msp.add_text("Fitted", dxfattribs={"height": 3, "color": 4}).set_placement(
        (100, 10), (145, 10), align=TextEntityAlignment.FIT)
    msp.add_text("Turned", dxfattribs={"height": 4, "rotation": 30, "color": 5}).set_placement(
        (120, 20), align=TextEntityAlignment.TOP_RIGHT)
    tag = doc.blocks.new("TAG")
    tag.add_attdef("NO", (0, 0), dxfattribs={"height": 4})
    ref = msp.add_blockref("TAG", (40, 40))
    ref.add_attrib("NO", "Tag", (40, 40), dxfattribs={"height": 4, "color": 6}).set_placement(
        (40, 40), align=TextEntityAlignment.MIDDLE_CENTER)


def main(kind, path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    if kind == "solids":
        solids(msp)
    elif kind == "curves":
        curves(doc, msp)
    elif kind == "blocks":
        blocks(doc, msp)
    elif kind == "mtext":
        mtext(msp)
    elif kind == "texts":
        texts(doc, msp)
    else:
        sys.exit("unknown kind " + kind)
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
