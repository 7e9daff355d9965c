#!/usr/bin/python3
"""Reads a DXF file with ezdxf, audits it and prints what it holds, one line each:

  VERSION <acadver>
  ENCODING <python codec the text was read with>
  HEADER <name> <value>               for $INSUNITS, $MEASUREMENT and $CLAYER (hexadecimal) when present
  AUDIT <errors> <fixes>             followed by one "MESSAGE <text>" per error or fix
  LAYER <name>                        per layer table entry
  IMAGEDEF <file name>                per image definition
  <entity> <layer> <linetype> <colour> <values...>

With --shown, a TEXT's values end with its text as a reader shows it besides: the
characters its codes stand for, in UTF-8 hexadecimal ("-" when empty).

Entities are those of the model space, block references expanded into their entities.
Names and texts are printed as the hexadecimal code page 932 bytes they were read as,
so that a caller compares them byte for byte. Numbers are printed with 17 digits.
"""
import re
import sys

import ezdxf
from ezdxf.tools.text import plain_text


SHOWN = "--shown" in sys.argv[2:]


def hexed(text):
    # Bytes read that code page 932 lacks come back as they stood, characters it lacks as
    # their Python escapes.
    for errors in ("strict", "surrogateescape"):
        try:
            return text.encode("cp932", errors=errors).hex() or "-"
        except UnicodeEncodeError:
            pass
    return text.encode("cp932", errors="backslashreplace").hex()


def shown(text):
    """A TEXT's characters as readers of release 2000 on show them: "\\U+XXXX" escapes, "%%%"
    a percent sign and "^ " a caret (ezdxf's plain_text leaves the one and drops the other
    at the end), then caret notation and %%c, %%d, %%p."""
    text = re.sub(r"\\[Uu]\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)
    text = text.replace("%%%", "\x01").replace("^ ", "\x02")
    return plain_text(text).replace("\x01", "%").replace("\x02", "^").encode("utf-8").hex() or "-"


def num(v):
    return repr(float(v))


def values(e):
    t = e.dxftype()
    d = e.dxf
    if t == "LINE":
        return [d.start.x, d.start.y, d.end.x, d.end.y]
    if t == "ARC":
        return [d.center.x, d.center.y, d.radius, d.start_angle, d.end_angle]
    if t == "CIRCLE":
        return [d.center.x, d.center.y, d.radius]
    if t == "TEXT":
        return [d.insert.x, d.insert.y, d.height, d.width, d.rotation, hexed(d.text)] + ([shown(d.text)] if SHOWN else [])
    if t == "POLYLINE":
        points = [v.dxf.location for v in e.vertices]
        out = [1 if e.is_closed else 0, len(points)]
        for p in points:
            out += [p.x, p.y, p.z]
        return out
    if t == "ELLIPSE":
        return [d.center.x, d.center.y, d.major_axis.x, d.major_axis.y, d.ratio, d.start_param, d.end_param]
    if t == "HATCH":
        out = [d.pattern_name, len(e.paths)]
        for path in e.paths:
            edges = path.edges
            out.append(len(edges))
            for edge in edges:
                out += [edge.start.x, edge.start.y, edge.end.x, edge.end.y]
        return out
    if t == "IMAGE":
        return [d.insert.x, d.insert.y, d.u_pixel.x, d.u_pixel.y, d.v_pixel.x, d.v_pixel.y, d.image_size.x,
                d.image_size.y]
    return []


def dump(e, out):
    if e.dxftype() == "INSERT":
        for v in e.virtual_entities():
            dump(v, out)
        return
    fields = [e.dxftype(), hexed(e.dxf.layer), e.dxf.get("linetype", "BYLAYER"), e.dxf.get("color", 256)]
    fields += [num(v) if isinstance(v, float) else str(v) for v in values(e)]
    out.append(" ".join(str(f) for f in fields))


def declares_code_page(path):
    with open(path, "rb") as f:
        return b"$DWGCODEPAGE" in f.read(65536)


def main(path):
    # A Japanese R12 file that carries no code page holds code page 932 text.
    doc = ezdxf.readfile(path, encoding=None if declares_code_page(path) else "cp932")
    auditor = doc.audit()
    out = ["VERSION " + doc.dxfversion, "ENCODING " + doc.encoding]
    for name in ("$INSUNITS", "$MEASUREMENT", "$CLAYER"):
        if name in doc.header:
            value = doc.header[name]
            out.append("HEADER %s %s" % (name, hexed(value) if name == "$CLAYER" else value))
    out.append("AUDIT %d %d" % (len(auditor.errors), len(auditor.fixes)))
    for entry in auditor.errors + auditor.fixes:
        out.append("MESSAGE " + str(entry.message).replace("\n", " "))
    for layer in doc.layers:
        out.append("LAYER " + hexed(layer.dxf.name))
    for entity in doc.objects:
        if entity.dxftype() == "IMAGEDEF":
            out.append("IMAGEDEF " + hexed(entity.dxf.filename))
    for e in doc.modelspace():
        dump(e, out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
