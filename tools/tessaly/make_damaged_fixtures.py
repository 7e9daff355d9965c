"""Writes the small drawings of testdata/tessaly that the converter program
mevrand meets cut short or holding what the engine does not write (ezdxf 0.18
writes them, R2000):

    make_damaged_fixtures.py <testdata/tessaly folder>

cut-layout-plot.dxf     cut inside the last LAYOUT's AcDbPlotSettings part,
                        before its AcDbLayout part
cut-layout-owner.dxf    cut inside the last LAYOUT's AcDbLayout part, before
                        its block record (330)
cut-thumbnail.dxf       a preview image (THUMBNAILIMAGE) cut inside a 310
                        line, leaving it an odd number of digits long
table-xdict.dxf         an ACAD_TABLE (which the engine writes as the INSERT of
                        its block) with an extension dictionary, beside a line
groups-two.dxf          two named GROUPs of lines and a circle
whole.dxf               lines, a circle, a text, a polyline, two groups and a
                        preview image: the drawing the tests cut at every tenth
"""
import io
import os
import sys

import ezdxf
from ezdxf.entities.acad_table import AcadTableBlockContent
from ezdxf.lldxf.extendedtags import ExtendedTags

TABLE = """0
ACAD_TABLE
5
0
100
AcDbEntity
8
0
100
AcDbBlockReference
2
*T1
10
20.0
20
0.0
30
0.0
100
AcDbTable
280
0
91
1
92
1
"""


def drawing(fill):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5))
    fill(doc, msp)
    stream = io.StringIO()
    doc.write(stream)
    return stream.getvalue()


def nothing(doc, msp):
    pass


def table(doc, msp):
    block = doc.blocks.new("*T1")
    block.add_line((0, 0), (5, 5))
    entity = AcadTableBlockContent.load(ExtendedTags.from_text(TABLE), doc)
    entity.dxf.handle = None
    doc.entitydb.add(entity)
    msp.add_entity(entity)
    entity.dxf.owner = msp.block_record_handle
    entity.new_extension_dict()


def groups(doc, msp):
    a = msp.add_line((0, 0), (0, 10))
    b = msp.add_line((0, 10), (10, 10))
    c = msp.add_circle((5, 5), 2)
    doc.groups.new("FIRST").extend([a, b])
    doc.groups.new("SECOND").extend([c])


def whole(doc, msp):
    groups(doc, msp)
    msp.add_text("label", dxfattribs={"height": 2.5, "insert": (2, 8)})
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 4)], close=True)


def with_thumbnail(text):
    """The drawing with a preview image section of 200 bytes before its EOF."""
    image = bytes(range(200)).hex().upper()
    lines = ["  0", "SECTION", "  2", "THUMBNAILIMAGE", " 90", "200"]
    for at in range(0, len(image), 128):
        lines += ["310", image[at:at + 128]]
    lines += ["  0", "ENDSEC"]
    end = text.rindex("  0\nEOF")
    return text[:end] + "\n".join(lines) + "\n" + text[end:]


def cut_in_last_layout(text, before):
    """The drawing cut at the last LAYOUT's line `before` (a subclass marker or a group code)."""
    layout = text.rindex("\nLAYOUT\n")
    return text[:text.index(before, layout)]


def main():
    folder = sys.argv[1]
    thumbnail = with_thumbnail(drawing(nothing))
    files = {
        "cut-layout-plot.dxf": cut_in_last_layout(drawing(nothing), "AcDbPlotSettings\n") + "AcDbPlotSettings\n  1\n",
        "cut-layout-owner.dxf": cut_in_last_layout(drawing(nothing), "\n 71\n") + "\n 71\n1\n 10\n0.0\n",
        # Cut one digit into the second 310 line.
        "cut-thumbnail.dxf": thumbnail[:thumbnail.index("310\n", thumbnail.index("310\n") + 4) + 5],
        "table-xdict.dxf": drawing(table),
        "groups-two.dxf": drawing(groups),
        "whole.dxf": with_thumbnail(drawing(whole)),
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", newline="\r\n") as f:
            f.write(text)


main()
