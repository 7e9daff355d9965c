"""Dimensions saved without a block, made by ezdxf (an independent DXF library) with
their formatting set in a dimension style, in the header or in an override, and the
blocks mevrand draws for them read back.

    dimension_styles_ezdxf.py make <folder>
        writes styles-R2000.dxf and styles-R12.dxf and, beside them, expected.tsv:
        one line per dimension (those of the model space in order, then those of
        the blocks), its row name and what its block must show.
    dimension_styles_ezdxf.py check <result file> <expected file> <output>...
        one line per output: its path, then "same" or, per row that differs,
        "<row>: <shown> instead of <expected>".

What a block shows: its texts ("TEXT=..." or "MTEXT=...", "|" between them), then,
where the row names them, "#" and its figures by kind and colour ("LINE/3*2", sorted). Exits 3 when ezdxf is not
installed.
"""
import collections
import math
import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def rotated(msp, style, y, length, extra=None, text=None):
    attribs = {"dimstyle": style, "dimtype": 32, "defpoint": (0, y + 5), "text_midpoint": (length / 2, y + 6),
               "defpoint2": (0, y), "defpoint3": (length, y), "angle": 0}
    if text is not None:
        attribs["text"] = text
    dim = msp.new_entity("DIMENSION", dxfattribs=attribs)
    if extra:
        dim.set_xdata("ACAD", [(1000, "DSTYLE"), (1002, "{")] + extra + [(1002, "}")])
    return dim


def angular(msp, style, y, degrees):
    a = math.radians(degrees)
    msp.new_entity("DIMENSION", dxfattribs={
        "dimstyle": style, "dimtype": 32 + 5, "defpoint": (10 * math.cos(a / 2), y + 10 * math.sin(a / 2)),
        "text_midpoint": (12, y + 3), "defpoint2": (20, y), "defpoint3": (20 * math.cos(a), y + 20 * math.sin(a)),
        "defpoint4": (0, y)})


# The styles, each over an imperial style's values (ezdxf's own are metric).
IMPERIAL = {"dimdec": 4, "dimzin": 0, "dimdsep": 46, "dimlunit": 2, "dimaunit": 0, "dimadec": 0}
STYLES = {
    "SCALE2": {"dimlfac": 2.0, "dimdec": 3},
    "ARCH": {"dimlunit": 4, "dimdec": 4},
    "FRAC": {"dimlunit": 5, "dimdec": 3},
    "ZIN": {"dimzin": 8},
    "POST": {"dimpost": "<> mm", "dimdsep": 44, "dimdec": 2},
    "RND": {"dimrnd": 0.25, "dimdec": 2},
    "ALT": {"dimalt": 1, "dimaltf": 25.4, "dimaltd": 2},
    "DMS": {"dimaunit": 1, "dimadec": 4},
    "RAD": {"dimaunit": 3, "dimadec": 4},
    "COLOURS": {"dimclrd": 1, "dimclre": 3, "dimclrt": 5, "dimblk": "DOT"},
    "TICKS": {"dimtsz": 0.5},
    "SPLIT": {"dimsah": 1, "dimblk1": "NONE", "dimblk2": "OBLIQUE"},
}

# Each row: its name, how the dimension is made and what its block shows.
R2000_ROWS = [
    ("scale factor 2", lambda m, y: rotated(m, "SCALE2", y, 101.2345), "TEXT=202.469"),
    ("architectural", lambda m, y: rotated(m, "ARCH", y, 101.25), 'TEXT=8\'-5 1/4"'),
    ("fractional", lambda m, y: rotated(m, "FRAC", y, 2.375), "TEXT=2 3/8"),
    ("trailing zeros", lambda m, y: rotated(m, "ZIN", y, 12.5), "TEXT=12.5"),
    ("leading zero by override", lambda m, y: rotated(m, "ZIN", y, 0.5, [(1070, 78), (1070, 12)]), "TEXT=.5"),
    ("prefix, suffix and comma", lambda m, y: rotated(m, "POST", y, 12.5), "TEXT=12,50 mm"),
    ("rounding", lambda m, y: rotated(m, "RND", y, 12.6), "TEXT=12.50"),
    ("alternate units", lambda m, y: rotated(m, "ALT", y, 1), "TEXT=1.0000 [25.40]"),
    ("degrees, minutes, seconds", lambda m, y: angular(m, "DMS", y, 45 + 30 / 60 + 15 / 3600), "TEXT=45%%d30'15\""),
    ("radians", lambda m, y: angular(m, "RAD", y, 90), "TEXT=1.5708r"),
    ("override decimals and suffix",
     lambda m, y: rotated(m, "Standard", y, 101.2345, [(1070, 3), (1000, "<> cm"), (1070, 271), (1070, 1),
                                                         (1070, 278), (1070, 46)]),
     "TEXT=101.2 cm"),
    ("colours and dots", lambda m, y: rotated(m, "COLOURS", y, 30),
     "TEXT=30.0000#CIRCLE/1*2,LINE/1*1,LINE/3*2,TEXT/5*1"),
    ("ticks", lambda m, y: rotated(m, "TICKS", y, 30), "TEXT=30.0000#LINE/0*5,TEXT/0*1"),
    ("no arrow and an oblique stroke", lambda m, y: rotated(m, "SPLIT", y, 30), "TEXT=30.0000#LINE/0*4,TEXT/0*1"),
    ("override text with MTEXT codes", lambda m, y: rotated(m, "ZIN", y, 12.5, text="{\\H0.7x;<>}\\Pmax"),
     "MTEXT={\\H0.7x;12.5}\\Pmax"),
]


def make_r2000(folder, expected):
    doc = ezdxf.new("R2000")
    for name, variables in STYLES.items():
        doc.dimstyles.new(name, dxfattribs=dict(IMPERIAL, **variables))
    msp = doc.modelspace()
    for i, (row, make, shows) in enumerate(R2000_ROWS):
        make(msp, 20 * i)
        expected.append(("R2000", row, shows))
    # A block-less dimension inside a block definition, inserted once.
    block = doc.blocks.new("HOLDER")
    rotated(block, "ZIN", 0, 7.5)
    msp.add_blockref("HOLDER", (0, -50))
    expected.append(("R2000", "inside a block", "TEXT=7.5"))
    doc.saveas(os.path.join(folder, "styles-R2000.dxf"))


def make_r12(folder, expected):
    doc = ezdxf.new("R12")
    doc.header["$DIMLFAC"] = 2.0
    doc.header["$DIMZIN"] = 8
    msp = doc.modelspace()
    rotated(msp, "Standard", 0, 101.2345)
    expected.append(("R12", "scale factor from the header", "TEXT=202.469"))
    rotated(msp, "Standard", 20, 6, text="{\\H0.7x;<>}\\Pmax")
    expected.append(("R12", "override text with MTEXT codes, plain", "TEXT=12|TEXT=max"))
    # Without a dimension style table, as many R12 writers save it, the header formats.
    path = os.path.join(folder, "styles-R12.dxf")
    doc.saveas(path)
    with open(path, "rb") as f:
        text = f.read()
    start = text.index(b"TABLE\n  2\nDIMSTYLE\n")
    start = text.rindex(b"  0\n", 0, start)
    end = text.index(b"ENDTAB\n", start) + len(b"ENDTAB\n")
    with open(path, "wb") as f:
        f.write(text[:start] + text[end:])


def shown(doc, dim, figures):
    block = doc.blocks.get(dim.dxf.get("geometry", ""))
    if block is None:
        return "-"
    texts = ["%s=%s" % (e.dxftype(), e.dxf.text) for e in block if e.dxftype() in ("TEXT", "MTEXT")]
    text = "|".join(texts)
    if not figures:
        return text
    kinds = collections.Counter("%s/%d" % (e.dxftype(), e.dxf.get("color", 256)) for e in block)
    return text + "#" + ",".join("%s*%d" % (k, n) for k, n in sorted(kinds.items()))


def dimensions(doc):
    found = [e for e in doc.modelspace() if e.dxftype() == "DIMENSION"]
    for block in doc.blocks:
        if not block.name.startswith("*"):
            found += [e for e in block if e.dxftype() == "DIMENSION"]
    return found


def check(result, expected_file, outputs):
    rows = collections.defaultdict(list)
    with open(expected_file, encoding="utf-8") as f:
        for line in f:
            version, row, shows = line.rstrip("\n").split("\t")
            rows[version].append((row, shows))
    with open(result, "w", encoding="utf-8") as out:
        for path in outputs:
            version = "R12" if path.endswith("R12-out.dxf") else "R2000"
            doc = ezdxf.readfile(path)
            found = dimensions(doc)
            wrong = []
            if len(found) != len(rows[version]):
                wrong.append("%d dimensions instead of %d" % (len(found), len(rows[version])))
            for dim, (row, shows) in zip(found, rows[version]):
                got = shown(doc, dim, "#" in shows)
                if got != shows:
                    wrong.append("%s: %s instead of %s" % (row, got, shows))
            out.write("\t".join([path] + (wrong or ["same"])) + "\n")


def main():
    if sys.argv[1] == "make":
        expected = []
        make_r2000(sys.argv[2], expected)
        make_r12(sys.argv[2], expected)
        with open(os.path.join(sys.argv[2], "expected.tsv"), "w", encoding="utf-8") as f:
            for line in expected:
                f.write("\t".join(line) + "\n")
    else:
        check(sys.argv[2], sys.argv[3], sys.argv[4:])


if __name__ == "__main__":
    main()
