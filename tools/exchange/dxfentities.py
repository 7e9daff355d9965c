#!/usr/bin/python3
"""Reads DXF files with ezdxf and prints, after a line "FILE <path>" for each, the model-space entities that Quillarc's import
turns into figures, one line each, in file order (block references are not expanded):

  LINE     <layer> x1 y1 x2 y2
  CIRCLE   <layer> cx cy r
  ARC      <layer> cx cy r start end
  TEXT     <layer> <text> x y height rotation [width, except for aligned and fitted texts]
  POLYLINE <layer> closed n x1 y1 ... xn yn         (2-D POLYLINE and LWPOLYLINE)
  OTHER    <type>                                   anything else of the model space, and
                                                    circles and arcs of radius 0 or less

Entities on layers that are switched off are left out. Names and texts are printed as the
hexadecimal code page 932 bytes they were read as; numbers with 17 digits. A file ezdxf
cannot read gives "ERROR <reason>" instead of the VERSION line.
"""
import sys

import ezdxf


def hexed(text):
    return text.encode("cp932", errors="replace").hex() or "-"


def num(v):
    return repr(float(v))


def declares_code_page(path):
    with open(path, "rb") as f:
        return b"$DWGCODEPAGE" in f.read(65536)


def dump(path):
    doc = ezdxf.readfile(path, encoding=None if declares_code_page(path) else "cp932")
    off = {layer.dxf.name.upper() for layer in doc.layers if layer.is_off()}
    out = ["VERSION " + doc.dxfversion]
    for e in doc.modelspace():
        t = e.dxftype()
        layer = e.dxf.get("layer", "0")
        if layer.upper() in off:
            continue
        d = e.dxf
        head = [t, hexed(layer)]
        if t == "LINE":
            values = [d.start.x, d.start.y, d.end.x, d.end.y]
        elif t in ("CIRCLE", "ARC") and d.radius <= 0:
            out.append("OTHER %s(radius<=0)" % t)
            continue
        elif t == "CIRCLE":
            values = [d.center.x, d.center.y, d.radius]
        elif t == "ARC":
            values = [d.center.x, d.center.y, d.radius, d.start_angle, d.end_angle]
        elif t == "TEXT":
            # Aligned and fitted texts take the width factor their alignment points give.
            values = [d.insert.x, d.insert.y, d.height, d.rotation]
            head.append(hexed(d.text))
            if d.get("halign", 0) not in (3, 5):
                values.append(d.width)
        elif t == "LWPOLYLINE" or (t == "POLYLINE" and e.is_2d_polyline):
            points = [(p[0], p[1]) for p in e.get_points("xy")] if t == "LWPOLYLINE" else \
                [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
            head = ["POLYLINE", hexed(layer), "1" if e.is_closed else "0", str(len(points))]
            values = [c for p in points for c in p]
        else:
            out.append("OTHER " + t)
            continue
        out.append(" ".join(head + [num(v) for v in values]))
    return out


def main(paths):
    for path in paths:
        try:
            out = dump(path)
        except Exception as error:  # a damaged drawing ezdxf refuses
            out = ["ERROR " + type(error).__name__]
        sys.stdout.write("FILE " + path + "\n" + "\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
