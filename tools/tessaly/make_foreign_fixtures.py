"""Writes the small drawings of testdata/tessaly that other programs write the
way they do (ezdxf 0.18 writes them all):

    make_foreign_fixtures.py <testdata/tessaly folder>

dimstyle-style-by-name.dxf        DIMSTYLE group 340 holds the text style's name
                                  "Standard" instead of its handle (R2007)
dimstyle-style-by-unknown-name.dxf  the same with a name no STYLE record has
mtext-without-width.dxf           MTEXT without the optional groups 41 and 72
sortents-wipeout.dxf              a SORTENTSTABLE that lists a WIPEOUT, which
                                  versions before 2000 do not have
paper-space-viewport.dxf          a layout with a VIEWPORT of its own
layout-block-missing.dxf          a second layout whose block definition is
                                  missing from the BLOCKS section (its record
                                  and the LAYOUT's link to it stay)
placeholder-bare.dxf              the plot-style dictionary's ACDBPLACEHOLDER
                                  with nothing but its handle, as LibreCAD
                                  writes it; a layout with an extension dictionary
objects-unknown.dxf               R2007 objects older versions lack (MATERIAL,
                                  MLEADERSTYLE, ...), one with an extension
                                  dictionary, and a DIMENSION whose extension
                                  dictionary and reactors name its DIMASSOC
dimension-in-block.dxf            a block holding a DIMENSION of the style
                                  "ISO-25", inserted in the model space
sequences.dxf                     POLYLINEs with VERTEXes in a block, the model
                                  and the paper space, and an INSERT with ATTRIBs
"""
import os
import sys

import ezdxf


def base(version, folder, name, fill):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5))
    msp.add_circle((3, 4), 2.5)
    msp.add_arc((1, 1), 1.5, 10, 200)
    msp.add_text("label", dxfattribs={"height": 2.5, "insert": (2, 8)})
    fill(doc, msp)
    doc.saveas(os.path.join(folder, name))


def style_by_name(name):
    def fill(doc, msp):
        doc.dimstyles.get("Standard").dxf.dimtxsty_handle = name
    return fill


def mtext(doc, msp):
    msp.add_mtext("first\\Psecond", dxfattribs={"char_height": 2.5, "insert": (1, 2)})
    msp.add_mtext("third", dxfattribs={"char_height": 3.0, "insert": (4, 6)})


def sortents(doc, msp):
    wipeout = msp.add_wipeout([(0, 0), (4, 0), (4, 3)])
    line = msp.add_line((0, 1), (5, 1))
    msp.set_redraw_order({wipeout.dxf.handle: "A0", line.dxf.handle: "A1"})


def viewport(doc, msp):
    layout = doc.layout("Layout1")
    layout.add_viewport(center=(100, 100), size=(150, 100), view_center_point=(5, 5), view_height=20)
    layout.add_line((0, 0), (200, 0))


def second_layout(doc, msp):
    doc.layouts.new("Layout2").add_line((0, 0), (2, 0))


def layout_dictionary(doc, msp):
    doc.layout("Layout1").dxf_layout.new_extension_dict().add_xrecord("NOTE").reset([(1, "kept")])


def unknown_objects(doc, msp):
    doc.materials.get("Global").new_extension_dict().add_xrecord("NOTE").reset([(1, "material")])
    dim = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0))
    dim.render()
    assoc = dim.dimension.new_extension_dict().add_xrecord("ACAD_DIMASSOC")
    assoc.reset([(90, 1), (70, 0)])
    dim.dimension.append_reactor_handle(assoc.dxf.handle)


def dimension_in_block(doc, msp):
    doc.dimstyles.new("ISO-25")
    block = doc.blocks.new("FRAME")
    block.add_line((0, 0), (10, 0))
    block.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0), dimstyle="ISO-25").render()
    msp.add_blockref("FRAME", (20, 20))


def sequences(doc, msp):
    block = doc.blocks.new("TAG")
    block.add_polyline2d([(0, 0), (4, 0), (4, 2)])
    block.add_attdef("NO", (0, 3), dxfattribs={"height": 1})
    block.add_attdef("NAME", (0, 5), dxfattribs={"height": 1})
    ref = msp.add_blockref("TAG", (20, 20))
    ref.add_attrib("NO", "7", (20, 23))
    ref.add_attrib("NAME", "valve", (20, 25))
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])
    doc.layout("Layout1").add_polyline2d([(0, 0), (10, 10)])


def rewrite_records(path, kind, rewrite):
    """Rewrites each record of a kind: rewrite(pairs) gives its new pairs."""
    with open(path) as f:
        lines = f.read().split("\n")
    pairs = [(lines[k], lines[k + 1]) for k in range(0, len(lines) - 1, 2)]
    out, k = [], 0
    while k < len(pairs):
        if pairs[k] == ("  0", kind):
            j = k + 1
            while pairs[j][0] != "  0":
                j += 1
            out += rewrite(pairs[k:j])
            k = j
        else:
            out.append(pairs[k])
            k += 1
    with open(path, "w") as f:
        f.write("\n".join(c + "\n" + v for c, v in out) + "\n")


def bare(record):
    return [p for p in record if p[0] in ("  0", "  5")]


def as_dimassoc(record):
    """The ACAD_DIMASSOC xrecord becomes the DIMASSOC object it stands for."""
    if (" 90", "1") not in record:
        return record
    return [("  0", "DIMASSOC") if p == ("  0", "XRECORD") else ("100", "AcDbDimAssoc") if p[1] == "AcDbXrecord" else p
            for p in record if p != ("280", "1")]


def drop_block(path, name):
    """Removes the BLOCK ... ENDBLK of a block from a written file."""
    with open(path) as f:
        lines = f.read().split("\n")
    pairs = [(lines[k], lines[k + 1]) for k in range(0, len(lines) - 1, 2)]
    kept, dropping = [], False
    for k, (code, value) in enumerate(pairs):
        if code.strip() == "0":
            if value == "BLOCK":
                j = k + 1
                while pairs[j][0].strip() not in ("0", "2"):
                    j += 1
                dropping = pairs[j] == ("  2", name)
            elif dropping and kept and kept[-1] == ("DROPPED", "ENDBLK"):
                dropping = False
                kept.pop()
            elif dropping and value == "ENDBLK":
                kept.append(("DROPPED", "ENDBLK"))
        if not dropping:
            kept.append((code, value))
    with open(path, "w") as f:
        f.write("\n".join(c + "\n" + v for c, v in kept) + "\n")


def main():
    folder = sys.argv[1]
    base("R2007", folder, "dimstyle-style-by-name.dxf", style_by_name("Standard"))
    base("R2007", folder, "dimstyle-style-by-unknown-name.dxf", style_by_name("NoSuchStyle"))
    base("R2000", folder, "mtext-without-width.dxf", mtext)
    base("R2000", folder, "sortents-wipeout.dxf", sortents)
    base("R2000", folder, "paper-space-viewport.dxf", viewport)
    base("R2000", folder, "layout-block-missing.dxf", second_layout)
    drop_block(os.path.join(folder, "layout-block-missing.dxf"), "*Paper_Space0")
    base("R2000", folder, "placeholder-bare.dxf", layout_dictionary)
    rewrite_records(os.path.join(folder, "placeholder-bare.dxf"), "ACDBPLACEHOLDER", bare)
    base("R2007", folder, "objects-unknown.dxf", unknown_objects)
    rewrite_records(os.path.join(folder, "objects-unknown.dxf"), "XRECORD", as_dimassoc)
    base("R2000", folder, "dimension-in-block.dxf", dimension_in_block)
    base("R2000", folder, "sequences.dxf", sequences)


main()
