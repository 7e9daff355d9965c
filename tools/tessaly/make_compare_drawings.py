#!/usr/bin/python3
"""Makes the small drawings dxfcompare.py runs mevrand on: one row per drawing.

    make_compare_drawings.py <folder>    writes them and lists them

Each row names its drawing, the exit status mevrand must give when one is fixed, and
why it is expected to fail when it is (a fault not mended yet). Drawings are made with
ezdxf, and by hand where ezdxf writes no such file (line ends, a broken layout).
"""
import os
import shutil
import sys

import ezdxf
from ezdxf.tools.codepage import toencoding

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]

# A text of each code page's own script, and a name in it; ending on a letter.
CODE_PAGES = {
    "ANSI_1250": "Łódź žluť", "ANSI_1251": "Привет мир", "ANSI_1252": "Café crème", "ANSI_1253": "Καλημέρα",
    "ANSI_1254": "Günaydın şişe", "ANSI_1255": "שלום עולם", "ANSI_1256": "مرحبا بالعالم",
    "ANSI_1257": "Labas rytas ąžuolas", "ANSI_1258": "Xin chào bà", "ANSI_874": "สวัสดี",
    "ANSI_936": "你好世界", "ANSI_949": "안녕하세요", "ANSI_950": "你好世界繁體", "ANSI_932": "こんにちは世界",
}

# Names of every character class the tables take from R2000 on.
NAMES = ["PLAIN", "with space", "dot.name", "dash-name", "dollar$name", "under_score", "名前", "Äccent", "9digits"]


class Row:
    """A drawing for mevrand; dwg: read as a DWG source, through a converter that copies it."""

    def __init__(self, name, path, status=None, xfail=None, dwg=False, dimensions=None):
        self.name, self.path, self.status, self.xfail, self.dwg = name, path, status, xfail, dwg
        # What the dimensions saved without a block must show once mevrand drew them: per
        # space, the sorted texts of each dimension's block.
        self.dimensions = dimensions


def basic(doc, text="Hello"):
    msp = doc.modelspace()
    doc.layers.add("WALLS", color=3)
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "WALLS"})
    msp.add_circle((5, 5), 2, dxfattribs={"color": 1})
    msp.add_text(text, dxfattribs={"height": 2.5, "layer": "WALLS"})
    if doc.dxfversion > "AC1009":
        msp.add_mtext("first line\\Psecond line", dxfattribs={"char_height": 2.5})
    block = doc.blocks.new("B1")
    block.add_circle((0, 0), 1)
    block.add_attdef("TAG", (0, 0), text="default")
    msp.add_blockref("B1", (20, 0)).add_attrib("TAG", "value", (20, 0))


def with_line_ends(path, source, ending):
    with open(source, "rb") as f:
        lines = f.read().replace(b"\r\n", b"\n").split(b"\n")
    with open(path, "wb") as f:
        f.write(ending.join(lines))


def make_versions(folder, rows):
    for version in VERSIONS:
        doc = ezdxf.new(version)
        basic(doc)
        doc.appids.add("MYAPP")
        doc.modelspace().add_point((1, 1)).set_xdata("MYAPP", [(1000, "note"), (1040, 2.5)])
        path = os.path.join(folder, "version-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("version " + version, path))
        # A drawing as ezdxf makes it, one LINE: only the version may change.
        doc = ezdxf.new(version)
        doc.modelspace().add_line((0, 0), (1, 1))
        path = os.path.join(folder, "line-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("one line " + version, path, status=6 if version >= "R2004" else 0))


def make_code_pages(folder, rows):
    for page, text in CODE_PAGES.items():
        for version in ("R12", "R2000"):
            doc = ezdxf.new(version)
            doc.encoding = toencoding(page)
            msp = doc.modelspace()
            name = text.split()[0]
            doc.layers.add(name if version != "R12" else "L" + str(len(rows)))
            msp.add_text(text, dxfattribs={"layer": name if version != "R12" else "0"})
            msp.add_text(text[-1])  # one letter
            path = os.path.join(folder, "codepage-%s-%s.dxf" % (page, version))
            try:
                doc.saveas(path)
            except UnicodeEncodeError:
                continue
            rows.append(Row("code page %s %s" % (page, version), path))


def make_line_ends(folder, rows):
    doc = ezdxf.new("R2000")
    basic(doc)
    source = os.path.join(folder, "lineends-source.dxf")
    doc.saveas(source)
    for name, ending in (("LF", b"\n"), ("CR LF", b"\r\n"), ("CR", b"\r"), ("CR CR LF", b"\r\r\n")):
        path = os.path.join(folder, "lineends-%s.dxf" % name.replace(" ", ""))
        with_line_ends(path, source, ending)
        rows.append(Row("line ends " + name, path, status=0))
    os.remove(source)


def make_attributes(folder, rows):
    for lines in (1, 2, 3):
        text = "\\P".join("line %d" % (i + 1) for i in range(lines))
        for place in ("ATTRIB", "nested", "ATTDEF"):
            doc = ezdxf.new("R2018")
            msp = doc.modelspace()
            inner = doc.blocks.new("INNER")
            attdef = inner.add_attdef("TAG", (0, 0), text="x")
            if place == "ATTDEF":
                attdef.set_mtext(ezdxf.entities.MText.new(dxfattribs={"text": text}, doc=doc)) \
                    if hasattr(attdef, "set_mtext") else attdef.embed_mtext(_mtext(doc, text))
                msp.add_blockref("INNER", (0, 0))
            elif place == "ATTRIB":
                ref = msp.add_blockref("INNER", (0, 0))
                ref.add_attrib("TAG", "x", (0, 0)).embed_mtext(_mtext(doc, text))
            else:
                outer = doc.blocks.new("OUTER")
                ref = outer.add_blockref("INNER", (0, 0))
                ref.add_attrib("TAG", "x", (0, 0)).embed_mtext(_mtext(doc, text))
                msp.add_blockref("OUTER", (5, 5))
            path = os.path.join(folder, "attribute-%s-%d.dxf" % (place, lines))
            doc.saveas(path)
            rows.append(Row("attribute %s of %d lines" % (place, lines), path))


def _mtext(doc, text):
    from ezdxf.entities import MText
    mtext = MText.new(dxfattribs={"char_height": 2.5}, doc=doc)
    mtext.text = text
    return mtext


def make_names(folder, rows):
    for version in ("R12", "R2000", "R2018"):
        doc = ezdxf.new(version)
        msp = doc.modelspace()
        for i, name in enumerate(NAMES):
            doc.layers.add("L " + name if name != "PLAIN" else "LPLAIN", color=i + 1)
            doc.linetypes.add("T" + name, pattern=[0.5, 0.25, -0.25], description="dashes")
            doc.styles.add("S" + name, font="txt")
            doc.dimstyles.add("D" + name)
            doc.appids.add("A" + name)
            doc.blocks.new("B" + name).add_line((0, 0), (1, 0))
            layer = "L " + name if name != "PLAIN" else "LPLAIN"
            msp.add_line((i, 0), (i, 1), dxfattribs={"layer": layer, "linetype": "T" + name})
            msp.add_text(name, dxfattribs={"style": "S" + name, "layer": layer})
            msp.add_blockref("B" + name, (i, 2)).set_xdata("A" + name, [(1000, name)])
        path = os.path.join(folder, "names-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("names " + version, path))


def make_xdata(folder, rows):
    for version in ("R12", "R2000", "R2018"):
        doc = ezdxf.new(version)
        doc.appids.add("MY.APP")
        doc.appids.add("PLAINAPP")
        layer = doc.layers.add("NOTED")
        layer.set_xdata("PLAINAPP", [(1000, "on the layer"), (1070, 3)])
        line = doc.modelspace().add_line((0, 0), (1, 0), dxfattribs={"layer": "NOTED"})
        line.set_xdata("MY.APP", [(1000, "renamed app"), (1040, 1.5)])
        path = os.path.join(folder, "xdata-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("xdata " + version, path, status=5))


def make_cycle(folder, rows):
    doc = ezdxf.new("R2000")
    a = doc.blocks.new("CYCLE_A")
    b = doc.blocks.new("CYCLE_B")
    a.add_line((0, 0), (1, 0))
    a.add_blockref("CYCLE_B", (1, 1))
    b.add_circle((0, 0), 1)
    b.add_blockref("CYCLE_A", (2, 2))
    doc.modelspace().add_blockref("CYCLE_A", (0, 0))
    path = os.path.join(folder, "insert-cycle.dxf")
    doc.saveas(path)
    rows.append(Row("insert cycle", path, status=5))


def make_header_repairs(folder, rows):
    for variable, value in (("$CECOLOR", 300), ("$LTSCALE", -2.0)):
        doc = ezdxf.new("R2000")
        doc.modelspace().add_line((0, 0), (1, 1))
        doc.header[variable] = value
        path = os.path.join(folder, "header-%s.dxf" % variable[1:])
        doc.saveas(path)
        rows.append(Row("header %s %s" % (variable, value), path, status=5))
        # The same as a DWG source: its repairs are said as a DXF source's.
        dwg = path[:-4] + ".dwg"
        shutil.copyfile(path, dwg)
        rows.append(Row("DWG header %s %s" % (variable, value), dwg, status=5,
                        dwg=True))


# Dimension styles over an imperial style's values (ezdxf's own are metric), and the
# dimensions measured through them: each saved without a block, what its block must show.
# Where ezdxf formats a variable, its own drawing of the dimension gives the text;
# elsewhere the text is written out. (ezdxf writes no DIMPOST from R2007 on: the
# drawings are R2000 and R2004.)
IMPERIAL = {"dimdec": 4, "dimzin": 0, "dimdsep": 46, "dimlunit": 2, "dimaunit": 0, "dimadec": 0}
DIMENSION_STYLES = [
    # style, its variables, the length measured, the override (code, value group) pairs, text
    ("SCALE2", {"dimlfac": 2.0, "dimdec": 3}, 101.2345, [], None),
    ("ZIN", {"dimzin": 8}, 12.5, [], None),
    ("ZIN", {"dimzin": 8}, 0.5, [(1070, 78), (1070, 12)], None),
    ("POST", {"dimpost": "<> mm", "dimdsep": 44, "dimdec": 2}, 12.5, [], None),
    ("RND", {"dimrnd": 0.25, "dimdec": 2}, 12.6, [], None),
    ("POST", {"dimpost": "<> mm", "dimdsep": 44, "dimdec": 2}, 101.2345,
     [(1070, 3), (1000, "<> cm"), (1070, 271), (1070, 1), (1070, 278), (1070, 46)], None),
    ("ARCH", {"dimlunit": 4, "dimdec": 4}, 101.25, [], "8'-5 1/4\""),
    ("FRAC", {"dimlunit": 5, "dimdec": 3}, 2.375, [], "2 3/8"),
    ("ALT", {"dimalt": 1, "dimaltf": 25.4, "dimaltd": 2}, 1.0, [], "1.0000 [25.40]"),
]
ANGULAR_STYLES = [("RAD", {"dimaunit": 3, "dimadec": 4}, 90, None),
                  ("DMS", {"dimaunit": 1, "dimadec": 4}, 45 + 30 / 60 + 15 / 3600, "45%%d30'15\"")]


def _blockless(layout, dxftype, attribs, overrides):
    dim = layout.new_entity("DIMENSION", dxfattribs=dict(attribs, dimtype=dxftype))
    if overrides:
        dim.set_xdata("ACAD", [(1000, "DSTYLE"), (1002, "{")] + overrides + [(1002, "}")])
    return dim


def _ezdxf_text(doc, layout, dim):
    """The texts ezdxf's own drawing of the dimension shows, drawn on a copy."""
    copy = layout.new_entity("DIMENSION", dxfattribs=dim.dxfattribs(drop={"handle", "owner"}))
    if dim.xdata:
        copy.set_xdata("ACAD", list(dim.get_xdata("ACAD")))
    copy.override().render()
    block = copy.get_geometry_block()
    texts = tuple(sorted(line for e in block if e.dxftype() in ("TEXT", "MTEXT") for line in (
        e.plain_text(split=True) if e.dxftype() == "MTEXT" else [e.dxf.text])))
    layout.delete_entity(copy)
    doc.blocks.delete_block(block.name, safe=False)
    return texts


def make_dimension_styles(folder, rows):
    import collections
    import math
    for version in ("R2000", "R2004"):
        doc = ezdxf.new(version)
        msp = doc.modelspace()
        holder = doc.blocks.new("HOLDER")
        expected = {"model": collections.Counter(), "block HOLDER": collections.Counter()}
        for name, variables in [(s[0], s[1]) for s in DIMENSION_STYLES] + [(s[0], s[1]) for s in ANGULAR_STYLES]:
            if name not in doc.dimstyles:
                doc.dimstyles.new(name, dxfattribs=dict(IMPERIAL, **variables))
        for i, (style, _, length, overrides, text) in enumerate(DIMENSION_STYLES):
            y = 20 * i
            attribs = {"dimstyle": style, "defpoint": (0, y + 5), "text_midpoint": (length / 2, y + 6),
                       "defpoint2": (0, y), "defpoint3": (length, y), "angle": 0}
            dim = _blockless(msp, 32, attribs, overrides)
            expected["model"][(text,) if text else _ezdxf_text(doc, msp, dim)] += 1
        for i, (style, _, degrees, text) in enumerate(ANGULAR_STYLES):
            y, a = -40 - 30 * i, math.radians(degrees)
            attribs = {"dimstyle": style, "defpoint": (10 * math.cos(a / 2), y + 10 * math.sin(a / 2)),
                       "text_midpoint": (12, y + 3), "defpoint2": (20, y),
                       "defpoint3": (20 * math.cos(a), y + 20 * math.sin(a)), "defpoint4": (0, y)}
            dim = _blockless(msp, 32 + 5, attribs, [])
            expected["model"][(text,) if text else _ezdxf_text(doc, msp, dim)] += 1
        # One inside a block definition, which is drawn as well.
        dim = _blockless(holder, 32, {"dimstyle": "ZIN", "defpoint": (0, 5), "text_midpoint": (3, 6),
                                      "defpoint2": (0, 0), "defpoint3": (7.5, 0), "angle": 0}, [])
        expected["block HOLDER"][_ezdxf_text(doc, holder, dim)] += 1
        msp.add_blockref("HOLDER", (0, -200))
        path = os.path.join(folder, "dimension-styles-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("dimension styles " + version, path, dimensions=expected))


def make_true_colours(folder, rows):
    """Entities and a layer in true colours, among them colours between the standard ones."""
    for version in ("R2004", "R2018"):
        doc = ezdxf.new(version)
        msp = doc.modelspace()
        layer = doc.layers.add("TINTED")
        layer.rgb = (100, 150, 200)
        for i, rgb in enumerate([(0, 0, 255), (255, 128, 0), (255, 127, 127), (165, 82, 82), (200, 200, 200),
                                 (10, 20, 200), (0, 0, 0)]):
            msp.add_line((0, i), (10, i), dxfattribs={"true_color": ezdxf.rgb2int(rgb)})
        msp.add_circle((0, 0), 1, dxfattribs={"layer": "TINTED"})
        path = os.path.join(folder, "true-colours-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("true colours " + version, path))


def without_records(source, path, drop):
    """Writes the DXF file source without the objects drop(kind, groups by code) selects."""
    with open(source) as f:
        lines = f.read().split("\n")
    objects, current = [], []
    for i in range(0, len(lines) - 1, 2):
        if lines[i].strip() == "0" and current:
            objects.append(current)
            current = []
        current.append((lines[i], lines[i + 1]))
    objects.append(current)
    with open(path, "w") as f:
        for obj in objects:
            if not drop(obj[0][1], {code.strip(): value for code, value in obj}):
                f.write("".join("%s\n%s\n" % pair for pair in obj))


def make_broken_layouts(folder, rows):
    """A LAYOUT whose block record is missing (its block kept, or gone too): as ezdxf cannot
    write it, the records are cut from a drawing it wrote."""
    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0), (1, 1))
    layout = doc.layouts.new("Second")
    layout.add_circle((0, 0), 1)
    record = layout.block_record_handle
    source = os.path.join(folder, "layout-source.dxf")
    doc.saveas(source)
    path = os.path.join(folder, "layout-no-record.dxf")
    without_records(source, path, lambda kind, tags: kind == "BLOCK_RECORD" and tags.get("5") == record)
    rows.append(Row("layout without its block record", path, status=5))
    path = os.path.join(folder, "layout-no-block.dxf")
    without_records(source, path, lambda kind, tags: (kind == "BLOCK_RECORD" and tags.get("5") == record) or
                    (kind != "LAYOUT" and tags.get("330") == record))
    rows.append(Row("layout without its block", path, status=5))
    os.remove(source)


def make_dimensions(folder, rows):
    """Dimensions with the block that shows them, and one without: the rebuilt one's text
    is left to the formatting rows."""
    for version in ("R2000", "R2018"):
        doc = ezdxf.new(version)
        msp = doc.modelspace()
        msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(12.5, 0)).render()
        msp.add_aligned_dim(p1=(0, 0), p2=(3, 4), distance=1).render()
        msp.add_radius_dim(center=(20, 0), radius=2.5, angle=45).render()
        msp.add_linear_dim(base=(0, -5), p1=(0, -8), p2=(7, -8), override={"dimpost": "<> mm"}).render()
        path = os.path.join(folder, "dimensions-%s.dxf" % version)
        doc.saveas(path)
        rows.append(Row("dimensions " + version, path))


def make_all(folder):
    os.makedirs(folder, exist_ok=True)
    rows = []
    for make in (make_versions, make_code_pages, make_line_ends, make_attributes, make_names, make_xdata,
                 make_cycle, make_header_repairs, make_broken_layouts, make_dimensions, make_dimension_styles,
                 make_true_colours):
        make(folder, rows)
    return rows


if __name__ == "__main__":
    for row in make_all(sys.argv[1]):
        print("%s\t%s\t%s\t%s" % (row.name, row.path, row.status, row.xfail or ""))
