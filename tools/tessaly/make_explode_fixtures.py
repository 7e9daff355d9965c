"""Writes the small drawings of testdata/tessaly whose entities older DXF
versions do not have, so that a conversion must explode them (ezdxf 0.18
writes them all, R2000):

    make_explode_fixtures.py <testdata/tessaly folder>

explode-solid.dxf   a 10 x 10 SOLID, a triangle SOLID and a degenerate one
explode-group.dxf   two LINEs in a named GROUP, a CIRCLE outside it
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


FIXTURES = {"explode-solid.dxf": solid, "explode-group.dxf": group}


def main():
    folder = sys.argv[1]
    for name, fill in FIXTURES.items():
        doc = ezdxf.new("R2000")
        fill(doc, doc.modelspace())
        doc.saveas(os.path.join(folder, name))


main()
