"""Independent check of DXF files with ezdxf, run by the DXF writer tests.

    ezdxf_check.py audit <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the audit's error codes
    ezdxf_check.py fixes <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the code of each error
        and fix of the audit, as often as it occurs
    ezdxf_check.py names <result file> <dxf file>...
        one line per file: path, layer names, texts (TEXT, MTEXT, ATTRIB), read
        as code page 932

    ezdxf_check.py facts <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", $ACADVER, $DWGCODEPAGE,
        the audit's error codes, the text style the STANDARD dimension style
        names by its handle ("-" none), the SORTENTSTABLE pairs ("" none,
        "balanced" or "unbalanced"), the layers' colours ("name=colour")
    ezdxf_check.py kinds <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the entities of every
        layout and block but ezdxf's own arrow blocks counted by layer and type
        ("layer:TYPE=count"), the
        number of $ACADVER variables the file's header holds
    ezdxf_check.py blocks <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the names of the blocks
        but the anonymous ones and ezdxf's own arrow blocks, sorted
    ezdxf_check.py texts <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the layer names, the
        named blocks' names and the texts (TEXT, MTEXT) of every layout and
        block, each list sorted, with
        their \\U+XXXX escapes as the characters they stand for
    ezdxf_check.py plain <result file> <dxf file>...
        as texts, but read as ezdxf.readfile reads the file (its own guess of
        the code page) and with the escapes left as they stand
    ezdxf_check.py layouts <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the entities of each
        layout ("name=count", sorted), the entities whose owner is not their
        layout's block record ("name=count", "" none)
    ezdxf_check.py dimensions <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", then per DIMENSION of the
        model space its type and the texts of its block ("type:text|text", "type:-"
        without a block)
    ezdxf_check.py colours <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", then per entity of the model
        space its handle and colour ("handle=colour"), then whether any entity
        keeps a true colour ("true" or "none")
    ezdxf_check.py figures <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", then per entity of the model
        space, in file order, its type and size: TEXT "[text]@height", LINE its
        length, CIRCLE its radius, ARC "radius/sweep", POLYLINE and LWPOLYLINE
        their vertex count
    ezdxf_check.py compare <result file> <input> <output>...
        one line per pair: the input's path, then "same" when the output holds
        every entity of the input (counts by type over all layouts and blocks;
        lines, arcs and circles by their geometry; texts by their strings),
        else what differs

Fields are separated by tabs, lists by "|"; the result file is UTF-8. Exits 3
when ezdxf is not installed.
"""
import collections
import re
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def declares_code_page(path):
    with open(path, "rb") as f:
        return b"$DWGCODEPAGE" in f.read(65536)


def audit(path, fixes=False):
    # A Japanese R12 file carries no code page: its text is code page 932.
    encoding = None if declares_code_page(path) else "cp932"
    try:
        doc = ezdxf.readfile(path, encoding=encoding)
    except Exception as error:  # a file ezdxf cannot read at all
        return ["unreadable", type(error).__name__]
    try:
        auditor = doc.audit()
    except Exception as error:  # the audit itself gave up
        return ["ok", "audit-failed:" + type(error).__name__]
    if fixes:
        return ["ok", "|".join(str(c) for c in sorted(int(e.code) for e in list(auditor.errors) + list(auditor.fixes)))]
    return ["ok", "|".join(str(c) for c in sorted({int(e.code) for e in auditor.errors}))]


def names(path):
    doc = read(path)
    layers = sorted(layer.dxf.name for layer in doc.layers)
    texts = []
    for entity in doc.modelspace():
        if entity.dxftype() in ("TEXT", "ATTRIB"):
            texts.append(entity.dxf.text)
        elif entity.dxftype() == "MTEXT":
            texts.append(entity.text)
    return ["|".join(layers), "|".join(sorted(texts))]


def read(path):
    return ezdxf.readfile(path, encoding=None if declares_code_page(path) else "cp932")


def sortents_pairs(path):
    """"balanced" when every SORTENTSTABLE's 331 groups pair with 5 groups, as the file stands."""
    with open(path, "rb") as f:
        lines = [line.strip() for line in f.read().splitlines()]
    state, found = "", ""
    for code, value in zip(lines[0::2], lines[1::2]):
        if code == b"0":
            state = "table" if value == b"SORTENTSTABLE" else ""
            found = found or ("balanced" if state else "")
            expect = None
            continue
        if state != "table" or code not in (b"331", b"5"):
            continue
        if code == b"331":
            if expect == b"5":
                return "unbalanced"
            expect = b"5"
        elif expect == b"5":
            expect = b"331"
        elif expect == b"331":
            return "unbalanced"
        else:
            expect = b"331"  # the table's own handle
    return found


def facts(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    try:
        codes = "|".join(str(c) for c in sorted({int(e.code) for e in doc.audit().errors}))
    except Exception as error:  # the audit itself gave up
        codes = "audit-failed:" + type(error).__name__
    # ezdxf resolves the handle of group 340 to the style's name.
    dimstyle = doc.dimstyles.get("Standard") if doc.dimstyles.has_entry("Standard") else None
    style = dimstyle.dxf.get("dimtxsty", "-") if dimstyle else "-"
    layers = "|".join(sorted("%s=%d" % (layer.dxf.name, layer.dxf.color) for layer in doc.layers))
    # ezdxf upgrades the versions it reads: the header variables as the file has them.
    header = raw_header(path)
    return ["ok", header.get("$ACADVER", ""), header.get("$DWGCODEPAGE", ""), codes, style,
            sortents_pairs(path), layers]


def raw_header(path):
    with open(path, "rb") as f:
        lines = [line.strip().decode("cp932", "replace") for line in f.read(65536).splitlines()]
    header = {}
    for i in range(1, len(lines) - 2):
        if lines[i - 1] == "9" and lines[i] in ("$ACADVER", "$DWGCODEPAGE"):
            header.setdefault(lines[i], lines[i + 2])
    return header


def plain(text):
    """A text with its \\U+XXXX escapes as the characters they stand for."""
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)


def entities(doc, names=None):
    """Counts by type and the geometry of a drawing's entities in every layout and
    block (of the names given: ezdxf adds blocks of its own to what it reads)."""
    spaces = list(doc.layouts) + [b for b in doc.blocks if not b.block_record.is_any_layout and
                                  (names is None or b.name.upper() in names)]
    counts, shapes = collections.Counter(), collections.Counter()
    r = lambda v: round(float(v), 5) + 0.0
    for space in spaces:
        for e in space:
            kind = e.dxftype()
            counts[kind] += 1
            if kind == "LINE":
                shapes[(kind, tuple(map(r, e.dxf.start)), tuple(map(r, e.dxf.end)))] += 1
            elif kind == "CIRCLE":
                shapes[(kind, tuple(map(r, e.dxf.center)), r(e.dxf.radius))] += 1
            elif kind == "ARC":
                shapes[(kind, tuple(map(r, e.dxf.center)), r(e.dxf.radius), r(e.dxf.start_angle % 360),
                        r(e.dxf.end_angle % 360))] += 1
            elif kind in ("TEXT", "ATTDEF"):
                shapes[(kind, plain(e.dxf.text))] += 1
            elif kind == "MTEXT":
                shapes[(kind, plain(e.text))] += 1
    return counts, shapes


def kinds(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    # ezdxf adds arrow blocks ("_OPEN30", ...) of its own to the R12 to R14 drawings it reads.
    counts = collections.Counter(e.dxf.layer + ":" + e.dxftype() for block in doc.blocks
                                 if not block.name.startswith("_") for e in block)
    with open(path, "rb") as f:
        acadvers = sum(1 for line in f.read().splitlines() if line.strip() == b"$ACADVER")
    return ["ok", "|".join("%s=%d" % item for item in sorted(counts.items())), str(acadvers)]


def blocks(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    return ["ok", "|".join(sorted(b.name for b in doc.blocks if not b.name.startswith(("*", "_"))))]


def texts(path, as_read=False):
    try:
        doc = ezdxf.readfile(path) if as_read else read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    show = (lambda text: text) if as_read else plain
    layers = sorted(show(layer.dxf.name) for layer in doc.layers if layer.dxf.name.upper() != "DEFPOINTS")
    names = sorted(show(b.name) for b in doc.blocks if not b.name.startswith(("*", "_", "MTEXT_")))
    strings = sorted(show(e.dxf.text if e.dxftype() == "TEXT" else e.text) for b in doc.blocks for e in b
                     if e.dxftype() in ("TEXT", "MTEXT"))
    return ["ok", "|".join(layers), "|".join(names), "|".join(strings)]


def placed(path):
    """The model space's texts, those of its INSERTs as placed, with their insertion
    point, layer and colour (a block's own for those inside one), in file order."""
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    r = lambda v: "%g" % round(float(v), 3)
    out = []
    for e in doc.modelspace():
        for t in e.virtual_entities() if e.dxftype() == "INSERT" else [e]:
            if t.dxftype() in ("TEXT", "MTEXT"):
                out.append("%s@%s,%s:%s:%d" % (plain(t.dxf.text if t.dxftype() == "TEXT" else t.text),
                                               r(t.dxf.insert.x), r(t.dxf.insert.y), e.dxf.layer, e.dxf.color))
    return ["ok"] + out


def layouts(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    counts, strays = [], []
    for name in sorted(doc.layouts.names()):
        layout = doc.layouts.get(name)
        found = list(layout)
        counts.append("%s=%d" % (name, len(found)))
        stray = sum(1 for e in found if e.dxf.owner != layout.block_record_handle)
        if stray:
            strays.append("%s=%d" % (name, stray))
    return ["ok", "|".join(counts), "|".join(strays)]


def compare(source, output):
    try:
        doc = read(source)
        before = entities(doc)
    except Exception:
        return ["unreadable input"]
    try:
        after = entities(read(output), {b.name.upper() for b in doc.blocks})
    except Exception as error:
        return ["unreadable output: " + type(error).__name__]
    differences = []
    for kind in sorted(set(before[0]) | set(after[0])):
        if before[0][kind] != after[0][kind]:
            differences.append("%s %d -> %d" % (kind, before[0][kind], after[0][kind]))
    lost = before[1] - after[1]
    differences += ["lost %r" % (shape,) for shape in list(lost)[:3]]
    return ["|".join(differences) if differences else "same"]


def dimensions(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    found = []
    for dim in doc.modelspace().query("DIMENSION"):
        block = dim.get_geometry_block()
        texts = [e.dxf.text if e.dxftype() == "TEXT" else e.text for e in block.query("TEXT MTEXT")] if block else None
        found.append("%d:%s" % (dim.dimtype, "|".join(texts) if texts is not None else "-"))
    return ["ok"] + found


def colours(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    found = ["%s=%d" % (e.dxf.handle, e.dxf.color) for e in doc.modelspace()]
    true = any(e.dxf.hasattr("true_color") for e in doc.modelspace())
    return ["ok"] + found + ["true" if true else "none"]


def attribs(path):
    """The model space INSERTs' attributes, each as its tag and text, in file order."""
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    return ["ok"] + ["%s=%s" % (a.dxf.tag, plain(a.dxf.text)) for e in doc.modelspace().query("INSERT")
                     for a in e.attribs]


def figures(path):
    try:
        doc = read(path)
    except Exception as error:
        return ["unreadable", type(error).__name__]
    g = lambda v: "%g" % round(float(v), 6)
    found = []
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "TEXT":
            size = "[%s]@%s" % (e.dxf.text, g(e.dxf.height))
        elif kind == "LINE":
            size = g((e.dxf.end - e.dxf.start).magnitude)
        elif kind == "CIRCLE":
            size = g(e.dxf.radius)
        elif kind == "ARC":
            size = "%s/%s" % (g(e.dxf.radius), g((e.dxf.end_angle - e.dxf.start_angle) % 360))
        elif kind == "POLYLINE":
            size = str(len(list(e.vertices)))
        elif kind == "LWPOLYLINE":
            size = str(len(e))
        else:
            size = ""
        found.append("%s %s" % (kind, size))
    return ["ok"] + found


def main():
    mode, result, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(result, "w", encoding="utf-8") as out:
        if mode == "compare":
            for source, output in zip(files[0::2], files[1::2]):
                out.write("\t".join([source] + compare(source, output)) + "\n")
            return
        check = {"audit": audit, "fixes": lambda path: audit(path, True), "names": names, "facts": facts,
                 "kinds": kinds, "blocks": blocks, "texts": texts,
                 "plain": lambda path: texts(path, True), "layouts": layouts, "placed": placed,
                 "dimensions": dimensions, "colours": colours, "attribs": attribs,
                 "figures": figures}[mode]
        for path in files:
            out.write("\t".join([path] + check(path)) + "\n")


main()
