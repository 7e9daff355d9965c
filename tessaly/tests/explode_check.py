"""Reads drawings the engine wrote after exploding entities, with ezdxf, an
independent DXF library:

    explode_check.py facts <result file> <dxf file>...

One line per file, fields separated by tabs: the path; "ok" or "unreadable";
$ACADVER; the audit's error codes ("|"-separated); the model space's entity
types with their counts ("LINE=3|INSERT=1"); the same after every INSERT of
the model space is exploded by ezdxf, nested ones too; and the box of the
exploded LINEs' end points ("xmin ymin xmax ymax", "-" when none). Exits 3
when ezdxf is not installed.
"""
import collections
import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def counts(entities):
    c = collections.Counter(e.dxftype() for e in entities)
    return "|".join("%s=%d" % (t, n) for t, n in sorted(c.items()))


def flatten(entities, depth=0):
    for e in entities:
        if e.dxftype() in ("INSERT", "MLINE") and depth < 16:
            yield from flatten(list(e.virtual_entities()), depth + 1)
        else:
            yield e


def acadver(path):
    # The version as written: ezdxf reports the one it reads the file as.
    with open(path, "rb") as f:
        lines = f.read(4096).decode("ascii", "replace").splitlines()
    for i, line in enumerate(lines):
        if line.strip() == "$ACADVER" and i + 2 < len(lines):
            return lines[i + 2].strip()
    return "-"


def facts(path):
    try:
        doc = ezdxf.readfile(path, encoding="cp932")
    except Exception as error:
        return ["unreadable", type(error).__name__]
    auditor = doc.audit()
    codes = "|".join(str(c) for c in sorted({int(e.code) for e in auditor.errors}))
    msp = doc.modelspace()
    flat = list(flatten(list(msp)))
    points = []
    for e in flat:
        if e.dxftype() == "LINE":
            points += [e.dxf.start, e.dxf.end]
    box = "-"
    if points:
        box = "%.6f %.6f %.6f %.6f" % (min(p.x for p in points), min(p.y for p in points),
                                       max(p.x for p in points), max(p.y for p in points))
    segments = []
    for e in flat:
        if e.dxftype() == "LINE":
            a = (round(e.dxf.start.x, 6) + 0.0, round(e.dxf.start.y, 6) + 0.0)
            b = (round(e.dxf.end.x, 6) + 0.0, round(e.dxf.end.y, 6) + 0.0)
            segments.append("%g %g %g %g" % (min(a, b) + max(a, b)))
        elif e.dxftype() == "ARC":
            # Centre, radius and the point halfway along: the side it bulges to,
            # whichever way the arc runs.
            start, sweep = e.dxf.start_angle, (e.dxf.end_angle - e.dxf.start_angle) % 360 or 360
            c, r, half = e.dxf.center, e.dxf.radius, math.radians(start + sweep / 2)
            values = (c.x, c.y, r, c.x + r * math.cos(half), c.y + r * math.sin(half))
            segments.append("A %g %g %g %g %g" % tuple(round(v, 6) + 0.0 for v in values))
    lines = "|".join(sorted(segments)) if len(segments) <= 200 else "many"
    return ["ok", acadver(path), codes, counts(msp), counts(flat), box, lines]


def main():
    result = sys.argv[2]
    with open(result, "w", encoding="utf-8") as out:
        for path in sys.argv[3:]:
            out.write("\t".join([path] + facts(path)) + "\n")


main()
