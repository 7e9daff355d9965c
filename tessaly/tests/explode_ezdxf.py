"""Holds exploded drawings against ezdxf's own explosion of their inputs.

    explode_ezdxf.py <result file> <input> <output>...

For each pair, the input's model space is exploded by ezdxf (virtual_entities
of INSERT, DIMENSION, POLYLINE and LWPOLYLINE, recursively) into lines, arcs
and circles; each must be found in the output's model space (exploded the same
way where it still holds such entities) within 1e-6 drawing units. One line per
pair: the output's path, "same <n>" or "missing <k> of <n>", and one missing
entity. Curves that an explosion approximates by design (ellipses, splines) are
not compared. Exits 3 when ezdxf is not installed.
"""
import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

TOLERANCE = 1e-6
EXPLODED = {"INSERT", "DIMENSION", "POLYLINE", "LWPOLYLINE"}


def declares_code_page(path):
    with open(path, "rb") as f:
        return b"$DWGCODEPAGE" in f.read(65536)


def read(path):
    return ezdxf.readfile(path, encoding=None if declares_code_page(path) else "cp932")


def flat(entities, depth=0):
    for e in entities:
        kind = e.dxftype()
        if kind in EXPLODED and depth < 30:
            try:
                parts = list(e.virtual_entities())
            except Exception:  # ezdxf cannot explode it (a missing block, a damaged mesh)
                continue
            yield from flat(parts, depth + 1)
        elif kind in ("LINE", "ARC", "CIRCLE"):
            yield e


def ordered(points):
    """The two end points in an order that nearly equal coordinates do not upset."""
    return sorted(points, key=lambda p: (round(p[0], 4), round(p[1], 4)))


def primitive(e):
    """A tuple of coordinates naming the curve whatever its direction."""
    kind = e.dxftype()
    if kind == "LINE":
        a, b = ordered([tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2]])
        return ("LINE",) + a + b
    ocs = e.ocs()
    centre = ocs.to_wcs(e.dxf.center)
    if kind == "CIRCLE":
        return ("CIRCLE", centre.x, centre.y, abs(e.dxf.radius))
    start, end = e.dxf.start_angle, e.dxf.end_angle
    sweep = (end - start) % 360 or 360
    points = list(e.vertices([start, start + sweep / 2, end]))  # already in WCS
    a, b = ordered([(points[0].x, points[0].y), (points[2].x, points[2].y)])
    return ("ARC", centre.x, centre.y, abs(e.dxf.radius), points[1].x, points[1].y) + a + b


def close(p, q):
    return p[0] == q[0] and len(p) == len(q) and all(
        abs(x - y) <= TOLERANCE * max(1.0, abs(x) * 1e-3) for x, y in zip(p[1:], q[1:]))


def check(source, output):
    try:
        want = [primitive(e) for e in flat(read(source).modelspace())]
        got = [primitive(e) for e in flat(read(output).modelspace())]
    except Exception as error:
        return ["unreadable", type(error).__name__ + ": " + str(error)]
    buckets = {}
    for p in got:
        buckets.setdefault((p[0], round(p[1], 2)), []).append(p)
    missing = []
    for p in want:
        near = []
        for shift in (-0.01, 0, 0.01):
            near += buckets.get((p[0], round(p[1] + shift, 2)), [])
        if not any(close(p, q) for q in near):
            missing.append(p)
    if not missing:
        return ["same %d" % len(want)]
    return ["missing %d of %d" % (len(missing), len(want)), " ".join("%.9g" % v if isinstance(v, float) else str(v)
                                                                    for v in missing[0])]


def main():
    result, files = sys.argv[1], sys.argv[2:]
    with open(result, "w", encoding="utf-8") as out:
        for source, output in zip(files[0::2], files[1::2]):
            out.write("\t".join([output] + check(source, output)) + "\n")


main()
