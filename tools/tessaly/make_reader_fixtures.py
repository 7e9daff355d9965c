"""Writes the small drawings of testdata/tessaly that show how other programs'
files are read (ezdxf 0.18 writes the drawings, the script changes them as the
programs do):

    make_reader_fixtures.py <testdata/tessaly folder>

optional-groups.dxf       R2000 entities, each without one group a reader may
                          leave out (it has a default); each entity lies on a
                          layer named after its type and the missing group
                          ("MTEXT_71")
r12-spline-no-markers.dxf an R12 drawing holding two SPLINEs (by fit points,
                          by control points) written without subclass markers
                          (as R12 writers copy them)
r12-hatch-no-markers.dxf  the same with a HATCH
r14-acadmaintver.dxf      an AC1014 drawing with $ACADMAINTVER and subclass
                          markers, without R14-only entities
nested-section.dxf        an R2000 drawing whose ENTITIES section holds, after
                          its first LINE, a HEADER section of an R12 drawing
                          ($ACADVER AC1009) that is not closed before it
binary.dxf                an R2000 drawing in binary DXF
bom.dxf                   an R2000 drawing with MTEXT, HATCH, SPLINE, ELLIPSE,
                          LWPOLYLINE and LINE, its file starting with a UTF-8
                          byte order mark
block-cycles.dxf          block SELF inserts itself; A inserts B, B inserts C,
                          C inserts A; the model space inserts SELF and A
duplicate-handles.dxf     an R2000 drawing of five LINEs written with repeated
                          handles (as some writers do): the second LINE holds
                          the first one's handle, the fourth the third one's,
                          and the fifth the handle of layer "0"
"""
import os
import sys

import ezdxf

# (type, group left out): each entity keeps every other group.
OPTIONAL = [
    ("MTEXT", 71), ("MTEXT", 40), ("MTEXT", 41), ("MTEXT", 72),
    ("TEXT", 40),
    ("CIRCLE", 40),
    ("ELLIPSE", 40), ("ELLIPSE", 41), ("ELLIPSE", 42),
    ("ATTDEF", 70), ("ATTDEF", 3),
    ("INSERT", 41),
    ("LEADER", 3),
    ("TOLERANCE", 1),
    ("MLINE", 2), ("MLINE", 40), ("MLINE", 70), ("MLINE", 71),
    ("LWPOLYLINE", 70),
]


def layer(kind, code):
    return "%s_%d" % (kind, code)


def add(doc, msp, kind, code):
    at = {"layer": layer(kind, code)}
    x = 20.0 * OPTIONAL.index((kind, code))
    if kind == "MTEXT":
        msp.add_mtext("note\\Psecond", dxfattribs=dict(at, insert=(x, 0), char_height=2.5, width=30))
    elif kind == "TEXT":
        msp.add_text("label", dxfattribs=dict(at, insert=(x, 0), height=2.5))
    elif kind == "CIRCLE":
        msp.add_circle((x, 0), 1.0, dxfattribs=at)
    elif kind == "ELLIPSE":
        msp.add_ellipse((x, 0), major_axis=(5, 0), ratio=1.0 if code == 40 else 0.5, start_param=0,
                        end_param=6.283185307179586 if code == 42 else 3.0, dxfattribs=at)
    elif kind == "ATTDEF":
        block = doc.blocks.new("TAG_%d" % code)
        block.add_attdef("NO", (0, 0), dxfattribs=dict(at, height=1, prompt=""))
        block.add_line((0, 0), (2, 0), dxfattribs=at)
        msp.add_blockref("TAG_%d" % code, (x, 0), dxfattribs=at)
    elif kind == "INSERT":
        block = doc.blocks.new("MARK")
        block.add_line((0, 0), (1, 1))
        msp.add_blockref("MARK", (x, 0), dxfattribs=at)
    elif kind == "LEADER":
        msp.add_leader([(x, 0), (x + 5, 5), (x + 10, 5)], dxfattribs=at)
    elif kind == "TOLERANCE":
        msp.new_entity("TOLERANCE", dict(at, insert=(x, 0), x_axis_vector=(1, 0, 0), content=""))
    elif kind == "MLINE":
        msp.add_mline([(x, 0), (x + 10, 0), (x + 10, 5)], dxfattribs=dict(at, style_name="Standard"))
    elif kind == "LWPOLYLINE":
        msp.add_lwpolyline([(x, 0), (x + 5, 0), (x + 5, 5)], dxfattribs=at)


def pairs_of(path):
    with open(path, newline="") as f:
        lines = f.read().split("\n")
    return [(lines[k], lines[k + 1]) for k in range(0, len(lines) - 1, 2)]


def write_pairs(path, pairs, newline="\n"):
    with open(path, "w", newline="") as f:
        f.write("".join(c + newline + v + newline for c, v in pairs))


def entities(pairs, start=0):
    """(begin, end) of every group-0 run from start on."""
    heads = [k for k in range(start, len(pairs)) if pairs[k][0].strip() == "0"]
    return list(zip(heads, heads[1:]))


def optional_groups(folder):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for kind, code in OPTIONAL:
        doc.layers.add(layer(kind, code))
        add(doc, msp, kind, code)
    path = os.path.join(folder, "optional-groups.dxf")
    doc.saveas(path)
    pairs = pairs_of(path)
    dropped = set()
    out, k = [], 0
    runs = dict(entities(pairs))
    while k < len(pairs):
        if k in runs:
            end = runs[k]
            run = pairs[k:end]
            kind = run[0][1].strip()
            names = [v for c, v in run if c.strip() == "8"]
            case = next(((t, c) for t, c in OPTIONAL if names and names[0] == layer(t, c) and t == kind), None)
            if case:
                run = [p for p in run if int(p[0]) != case[1]]
                dropped.add(case)
            out += run
            k = end
        else:
            out.append(pairs[k])
            k += 1
    assert dropped == set(OPTIONAL), set(OPTIONAL) - dropped
    write_pairs(path, out)


def r12_with(folder, name, fill):
    """An R12 drawing (a LINE) with the entities fill() adds to an R2000 one
    copied into it without their markers, owners and handles."""
    source = ezdxf.new("R2000")
    fill(source.modelspace())
    path = os.path.join(folder, name)
    source.saveas(path)
    pairs = pairs_of(path)
    start = pairs.index(("  2", "ENTITIES"))
    copied = []
    for begin, end in entities(pairs, start + 1):
        if pairs[begin][1] in ("SPLINE", "HATCH"):
            run, inside = [], False
            for code, value in pairs[begin:end]:
                if code.strip() == "102":
                    inside = value.startswith("{")
                    continue
                if inside or code.strip() in ("100", "330", "5"):
                    continue
                run.append((code, value))
            copied += run
    doc = ezdxf.new("R12")
    doc.modelspace().add_line((0, 0), (10, 0))
    doc.saveas(path)
    pairs = pairs_of(path)
    end = pairs.index(("  0", "ENDSEC"), pairs.index(("  2", "ENTITIES")))
    write_pairs(path, pairs[:end] + copied + pairs[end:])


def spline(msp):
    msp.add_spline([(0, 0), (3, 4), (7, 2), (10, 6)])  # by fit points
    msp.add_open_spline([(0, 10), (3, 14), (7, 12), (10, 16)])  # by control points and knots


def hatch(msp):
    h = msp.add_hatch(color=3)
    h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)])


def r14(folder):
    header = [("  9", "$ACADVER"), ("  1", "AC1014"), ("  9", "$ACADMAINTVER"), (" 70", "0"),
              ("  9", "$DWGCODEPAGE"), ("  3", "ANSI_1252"), ("  9", "$HANDSEED"), ("  5", "20")]
    line = [("  0", "LINE"), ("  5", "10"), ("100", "AcDbEntity"), ("  8", "0"), ("100", "AcDbLine"),
            (" 10", "0.0"), (" 20", "0.0"), (" 30", "0.0"), (" 11", "10.0"), (" 21", "5.0"), (" 31", "0.0")]
    pairs = ([("  0", "SECTION"), ("  2", "HEADER")] + header + [("  0", "ENDSEC")] +
             [("  0", "SECTION"), ("  2", "ENTITIES")] + line + [("  0", "ENDSEC"), ("  0", "EOF")])
    write_pairs(os.path.join(folder, "r14-acadmaintver.dxf"), pairs)


def nested(folder):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for i in range(6):
        msp.add_line((0, i), (10, i))
    path = os.path.join(folder, "nested-section.dxf")
    doc.saveas(path)
    pairs = pairs_of(path)
    start = pairs.index(("  2", "ENTITIES"))
    first = entities(pairs, start + 1)[0]
    inner = [("  0", "SECTION"), ("  2", "HEADER"), ("  9", "$ACADVER"), ("  1", "AC1009"), ("  9", "$INSBASE"),
             (" 10", "0.0"), (" 20", "0.0"), (" 30", "0.0"), ("  0", "ENDSEC")]
    write_pairs(path, pairs[:first[1]] + inner + pairs[first[1]:])


def binary(folder):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0), (10, 0))
    doc.saveas(os.path.join(folder, "binary.dxf"), fmt="bin")


def bom(folder):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_mtext("note", dxfattribs={"insert": (0, 5), "char_height": 2.5})
    msp.add_ellipse((20, 0), major_axis=(5, 0), ratio=0.5)
    msp.add_lwpolyline([(0, 10), (5, 10), (5, 15)])
    spline(msp)
    hatch(msp)
    path = os.path.join(folder, "bom.dxf")
    doc.saveas(path)
    with open(path, "rb") as f:
        text = f.read()
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text)


def cycles(folder):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for name in ("SELF", "A", "B", "C"):
        doc.blocks.new(name).add_line((0, 0), (1, 0))
    doc.blocks.get("SELF").add_blockref("SELF", (2, 0))
    doc.blocks.get("A").add_blockref("B", (2, 0))
    doc.blocks.get("B").add_blockref("C", (2, 0))
    doc.blocks.get("C").add_blockref("A", (2, 0))
    msp.add_blockref("SELF", (0, 0))
    msp.add_blockref("A", (0, 10))
    doc.saveas(os.path.join(folder, "block-cycles.dxf"))


def duplicate_handles(folder):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    lines = [msp.add_line((0, i), (10, i)) for i in range(5)]
    repeated = {lines[1].dxf.handle: lines[0].dxf.handle, lines[3].dxf.handle: lines[2].dxf.handle,
                lines[4].dxf.handle: doc.layers.get("0").dxf.handle}
    path = os.path.join(folder, "duplicate-handles.dxf")
    doc.saveas(path)
    pairs = pairs_of(path)
    start = pairs.index(("  2", "ENTITIES"))
    for k in range(start, len(pairs)):
        if pairs[k][0].strip() == "5" and pairs[k][1] in repeated:
            pairs[k] = (pairs[k][0], repeated[pairs[k][1]])
    write_pairs(path, pairs)


def main():
    folder = sys.argv[1]
    optional_groups(folder)
    r12_with(folder, "r12-spline-no-markers.dxf", spline)
    r12_with(folder, "r12-hatch-no-markers.dxf", hatch)
    r14(folder)
    nested(folder)
    binary(folder)
    bom(folder)
    cycles(folder)
    duplicate_handles(folder)


main()
