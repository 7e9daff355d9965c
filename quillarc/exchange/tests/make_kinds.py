"""Drawings of the kinds the import reads beyond lines, arcs, circles, texts and
polylines, made and read by ezdxf.

    make_kinds.py write <output.dxf> <R12|R2000>
        one entity of each kind, a block of them and the UCS, VIEW, VPORT and APPID
        tables, with the values the readers' test expects
    make_kinds.py dump <file.dxf>...
        "FILE <path>", then one line per SHAPE, ATTDEF, INSERT (its ATTRIBs after it),
        DIMENSION, TRACE and SOLID of model space and of the block "TAG" (prefixed
        "TAG"): texts as hex of their code page 932 bytes, numbers as Python prints them
    make_kinds.py vports <file.dxf>...
        "FILE <path> <x> <y> <height>": the centre and height of the first "*Active"
        viewport, or "FILE <path> -" when ezdxf cannot read the file or its VPORT table
        has none
"""
import sys

import ezdxf


def write(path, version):
    doc = ezdxf.new(version)
    doc.layers.new("PARTS", dxfattribs={"color": 3})
    doc.styles.new("NARROW", dxfattribs={"font": "txt.shx", "width": 0.7})
    doc.appids.new("QLTEST", dxfattribs={"flags": 0})

    active = doc.viewports.get("*Active")
    vport = active[0] if isinstance(active, list) else active
    vport.dxf.center = (50.0, 25.0)
    vport.dxf.height = 60.0
    vport.dxf.aspect_ratio = 1.5
    vport.dxf.snap_spacing = (2.5, 2.5)
    doc.ucs.new("TILTED", dxfattribs={"origin": (1, 2, 3), "xaxis": (0, 1, 0), "yaxis": (-1, 0, 0)})
    doc.views.new("DETAIL", dxfattribs={"center": (5, 6), "height": 7, "width": 8, "view_twist": 15})

    block = doc.blocks.new("TAG", base_point=(0, 0))
    block.add_line((0, 0), (4, 0), dxfattribs={"layer": "PARTS"})
    block.add_trace([(0, 0), (1, 0), (0, 1), (1, 1)], dxfattribs={"layer": "PARTS"})
    block.add_point((2, 2), dxfattribs={"layer": "PARTS"})
    block.add_attdef("NUMBER", (0, -3), "7", dxfattribs={"height": 2.5, "prompt": "Which number?", "layer": "PARTS"})

    msp = doc.modelspace()
    msp.add_shape("BOX", (10, 20), 3.5, dxfattribs={"rotation": 30, "xscale": 0.8, "oblique": 5, "layer": "PARTS"})
    msp.add_attdef("PART", (30, 40), "A-1", dxfattribs={"height": 2.0, "prompt": "Part?", "rotation": 90,
                                                          "flags": 8, "layer": "PARTS"})
    ref = msp.add_blockref("TAG", (100, 200), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 45, "layer": "PARTS"})
    ref.add_attrib("NUMBER", "42", (101, 197), dxfattribs={"height": 5.0, "rotation": 45, "style": "NARROW",
                                                           "flags": 2})
    dim = msp.add_linear_dim(base=(0, 60), p1=(0, 50), p2=(80, 50), dxfattribs={"layer": "PARTS"})
    dim.render()
    msp.add_trace([(0, 0), (5, 0), (0, 3), (5, 3)])
    doc.saveas(path)


def hexed(text):
    return text.encode("cp932").hex() or "-"


def xy(point):
    return [point[0], point[1]]


def words(e):
    kind, d = e.dxftype(), e.dxf
    if kind == "SHAPE":
        return [kind, hexed(d.layer), hexed(d.name), *xy(d.insert), d.size, d.rotation, d.xscale, d.oblique]
    if kind == "ATTDEF":
        return [kind, hexed(d.tag), hexed(d.prompt), hexed(d.text), *xy(d.insert), d.height, d.rotation, d.flags]
    if kind == "ATTRIB":
        return [kind, hexed(d.tag), hexed(d.text), *xy(d.insert), d.height, d.rotation, hexed(d.style), d.flags]
    if kind == "INSERT":
        return [kind, hexed(d.layer), hexed(d.name), *xy(d.insert), d.xscale, d.yscale, d.rotation]
    if kind == "DIMENSION":
        return [kind, hexed(d.layer), d.dimtype & 7, *xy(d.defpoint), *xy(d.text_midpoint), *xy(d.defpoint2),
                *xy(d.defpoint3), d.angle]
    if kind in ("TRACE", "SOLID"):
        return [kind, *xy(d.vtx0), *xy(d.vtx1), *xy(d.vtx2), *xy(d.vtx3)]
    if kind == "POINT":
        return [kind, *xy(d.location)]
    return None


def dump(paths):
    for path in paths:
        print("FILE", path)
        doc = ezdxf.readfile(path)
        for prefix, space in (([], doc.modelspace()), (["TAG"], doc.blocks.get("TAG") or [])):
            for e in space:
                w = words(e)
                if w:
                    print(" ".join(str(x) for x in prefix + w))
                if e.dxftype() == "INSERT":
                    for a in e.attribs:
                        print(" ".join(str(x) for x in prefix + words(a)))


def vports(paths):
    for path in paths:
        try:
            doc = ezdxf.readfile(path)
        except Exception:  # a damaged file ezdxf refuses
            print("FILE", path, "-")
            continue
        active = [v for v in doc.viewports if v.dxf.name.upper() == "*ACTIVE" and v.dxf.hasattr("height")]
        if not active:
            print("FILE", path, "-")
            continue
        centre = active[0].dxf.center
        print("FILE", path, centre[0], centre[1], active[0].dxf.height)


if sys.argv[1] == "write":
    write(sys.argv[2], sys.argv[3])
elif sys.argv[1] == "vports":
    vports(sys.argv[2:])
else:
    dump(sys.argv[2:])
