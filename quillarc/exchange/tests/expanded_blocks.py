"""Reads DXF files with ezdxf and prints, after a line "FILE <path>" for each, the lines,
arcs and circles of the model space with every block reference and dimension expanded
into the entities of its block (ezdxf's virtual entities, nested references expanded
too), one line each:

  LINE   - x1 y1 x2 y2
  CIRCLE - cx cy r
  ARC    - cx cy r start end

Only entities in the drawing plane (extrusion 0, 0, 1) on layers that are on are printed,
numbers with 17 digits; "REFERENCES n" then counts the references expanded. A file ezdxf
cannot read gives "ERROR <reason>".
"""
import sys

import ezdxf


def expand(entities, counter):
    for e in entities:
        if e.dxftype() in ("INSERT", "DIMENSION"):
            try:
                inner = list(e.virtual_entities())
            except Exception:  # a reference ezdxf cannot expand
                continue
            counter[0] += 1
            yield from expand(inner, counter)
        else:
            yield e


def dump(path):
    doc = ezdxf.readfile(path)
    off = {layer.dxf.name.upper() for layer in doc.layers if layer.is_off()}
    out, counter = [], [0]
    for e in expand(doc.modelspace(), counter):
        t, d = e.dxftype(), e.dxf
        if t not in ("LINE", "CIRCLE", "ARC") or d.get("layer", "0").upper() in off:
            continue
        if t != "LINE" and (tuple(d.get("extrusion", (0, 0, 1))) != (0, 0, 1) or d.radius <= 0):
            continue
        if t == "LINE":
            values = [d.start.x, d.start.y, d.end.x, d.end.y]
        elif t == "CIRCLE":
            values = [d.center.x, d.center.y, d.radius]
        else:
            values = [d.center.x, d.center.y, d.radius, d.start_angle, d.end_angle]
        out.append(" ".join([t, "-"] + [repr(float(v)) for v in values]))
    out.append("REFERENCES %d" % counter[0])
    return out


for path in sys.argv[1:]:
    try:
        lines = dump(path)
    except Exception as error:  # a damaged drawing ezdxf refuses
        lines = ["ERROR " + type(error).__name__]
    sys.stdout.write("FILE " + path + "\n" + "\n".join(lines) + "\n")
