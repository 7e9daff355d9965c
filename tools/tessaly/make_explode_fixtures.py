"""Writes the small drawings of testdata/tessaly whose entities older DXF
versions do not have, so that a conversion must explode them (ezdxf 0.18
writes them all, R2000):

    make_explode_fixtures.py <testdata/tessaly folder>

explode-solid.dxf   a 10 x 10 SOLID, a triangle SOLID and a degenerate one
explode-group.dxf   two LINEs in a named GROUP, a CIRCLE outside it
explode-hatch.dxf   a solid HATCH over a square, ANSI31 over a square with a
                    square island, a HATCH of line and arc edges, one of an
                    elliptic edge and one of a spline edge
explode-mline.dxf   an MLINE of the STANDARD style with a corner
explode-mline-closed.dxf  a closed MLINE of the STANDARD style, a triangle
explode-mline-capped.dxf  an MLINE whose style has two coloured elements, joints
                    and line caps at both ends
explode-mline-round.dxf  a straight MLINE whose style has round caps at both ends
explode-tolerance.dxf  a TOLERANCE with a symbol, a separator and a value
explode-mtext.dxf   an MTEXT of two paragraphs with a height change, a colour
                    and a stacked fraction, wrapped in a reference width
"""
import os
import sys

import ezdxf


def solid(doc, msp):
    msp.add_solid([(0, 0), (10, 0), (0, 10), (10, 10)])
    msp.add_solid([(20, 0), (24, 0), (20, 4)])
    msp.add_solid([(30, 0), (31, 1), (32, 2), (33, 3)])


def group(doc, msp):
    a = msp.add_line((0, 0), (10, 0))
    b = msp.add_line((0, 0), (0, 10))
    msp.add_circle((5, 5), 1)
    doc.groups.new("PAIR").extend([a, b])


def hatch(doc, msp):
    solid = msp.add_hatch(color=1)
    solid.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True, flags=1)
    pattern = msp.add_hatch(color=2)
    pattern.set_pattern_fill("ANSI31", scale=1)
    pattern.paths.add_polyline_path([(20, 0), (30, 0), (30, 10), (20, 10)], is_closed=True, flags=1)
    pattern.paths.add_polyline_path([(23, 3), (27, 3), (27, 7), (23, 7)], is_closed=True, flags=0)
    edges = msp.add_hatch(color=3)
    path = edges.paths.add_edge_path(flags=1)
    path.add_line((35, 0), (45, 0))
    path.add_arc((40, 0), 5, 0, 180)
    ellipse = msp.add_hatch(color=4)
    ellipse.paths.add_edge_path(flags=1).add_ellipse((55, 5), major_axis=(5, 0), ratio=0.5)
    spline = msp.add_hatch(color=5)
    path = spline.paths.add_edge_path(flags=1)
    path.add_spline(control_points=[(60, 0), (65, 8), (70, 0)], knot_values=[0, 0, 0, 1, 1, 1], degree=2)
    path.add_line((70, 0), (60, 0))


def mline(doc, msp):
    msp.add_mline([(0, 0), (10, 0), (10, 10)])


def mline_closed(doc, msp):
    msp.add_mline([(0, 0), (10, 0), (10, 10)], close=True)


def mline_capped(doc, msp):
    style = doc.mline_styles.new("CAPPED")
    style.elements.append(0.5, 1)
    style.elements.append(-0.5, 3)
    style.dxf.flags = 2 | 16 | 256  # joints, start and end line caps
    msp.add_mline([(0, 0), (10, 0), (10, 10)], dxfattribs={"style_name": "CAPPED"})


def mline_round(doc, msp):
    style = doc.mline_styles.new("ROUND")
    style.elements.append(0.5, 1)
    style.elements.append(-0.5, 3)
    style.dxf.flags = 64 | 1024  # round caps at the start and at the end
    msp.add_mline([(0, 0), (10, 0)], dxfattribs={"style_name": "ROUND"})


def tolerance(doc, msp):
    msp.new_entity("TOLERANCE", dxfattribs={"content": "{\\Fgdt;j}%%v0.1", "insert": (2, 3),
                                            "dimstyle": "Standard"})


def mtext(doc, msp):
    msp.add_mtext("first line {\\H2x;big} and \\C1;red\\Pa fraction \\S1/2; here",
                  dxfattribs={"insert": (5, 20), "char_height": 1.0, "width": 12.0, "attachment_point": 5})


FIXTURES = {"explode-solid.dxf": solid, "explode-group.dxf": group, "explode-hatch.dxf": hatch,
            "explode-mline.dxf": mline, "explode-mline-closed.dxf": mline_closed,
            "explode-mline-capped.dxf": mline_capped, "explode-mline-round.dxf": mline_round,
            "explode-tolerance.dxf": tolerance, "explode-mtext.dxf": mtext}


def main():
    folder = sys.argv[1]
    for name, fill in FIXTURES.items():
        doc = ezdxf.new("R2000")
        fill(doc, doc.modelspace())
        doc.saveas(os.path.join(folder, name))


main()
