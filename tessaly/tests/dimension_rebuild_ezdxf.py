"""Dimensions rendered by ezdxf (an independent DXF library) against the
DIMENSIONs the engine rebuilds from their blocks.

    dimension_rebuild_ezdxf.py make <dxf file> <expected file> [<version>]
        writes a drawing (R12 unless a version such as R2000 is given) with a dimension of every kind ezdxf renders
        (horizontal, vertical, rotated and aligned linear dimensions, angular
        by two lines and by three points, diameter, radius, ordinate), drawn
        with extension lines 1.0 off their origins and 1.0 past their dimension
        lines, and a plain block with its insert. The expected file holds one
        line per dimension or insert, in drawing order: what its rebuilt data must be, found from
        the construction (origins, dimension line ends, centre, arc point).
    dimension_rebuild_ezdxf.py check|check-guessed <result file> <expected file> <output>...
        one line per output: its path, then "audit <n>" (ezdxf's audit errors),
        then "same <n>" when every expected dimension is found as expected,
        else "differs <k> of <n>" and the first difference. check-guessed holds
        the outputs whose dimensions were inserts turned back, whose kinds were
        guessed from their texts: an angular dimension by two lines comes back
        as one by three points.

Values are compared at 13 significant digits of the dimension's size. Exits 3
when ezdxf is not installed.
"""
import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

STYLE = "EZDXF"


def foot(p, a, direction):
    """The foot of p on the line through a with the direction (unit vector)."""
    t = (p[0] - a[0]) * direction[0] + (p[1] - a[1]) * direction[1]
    return (a[0] + t * direction[0], a[1] + t * direction[1])


def unit(angle):
    return (math.cos(math.radians(angle)), math.sin(math.radians(angle)))


def deg(v):
    return math.degrees(math.atan2(v[1], v[0])) % 360.0


def fold(angle):
    """A linear dimension's rotation: the direction of its line in (0, 180]."""
    while angle > 180:
        angle -= 180
    return angle


def linear(msp, p1, p2, base, angle, expected):
    dim = msp.add_linear_dim(base=base, p1=p1, p2=p2, angle=angle, dimstyle=STYLE).render().dimension
    direction = unit(angle)
    d1, d2 = foot(p1, base, direction), foot(p2, base, direction)
    expected.append((dim.dxf.handle, "DIMENSION", 32, {10: d1, 13: p1, 14: p2, 50: fold(deg((d2[0] - d1[0],
                                                                                                 d2[1] - d1[1])))}))


def aligned(msp, p1, p2, distance, expected):
    dim = msp.add_aligned_dim(p1=p1, p2=p2, distance=distance, dimstyle=STYLE).render().dimension
    direction = unit(deg((p2[0] - p1[0], p2[1] - p1[1])))
    on_line = tuple(dim.dxf.defpoint)[:2]
    d1, d2 = foot(p1, on_line, direction), foot(p2, on_line, direction)
    # ezdxf writes an aligned dimension of R12 as a rotated one (type 32) along p1-p2.
    expected.append((dim.dxf.handle, "DIMENSION", dim.dxf.dimtype, {10: d1, 13: p1, 14: p2, 50: fold(deg((
        d2[0] - d1[0], d2[1] - d1[1])))}))


def arc_point(centre, radius, a1, a2):
    """The point of the arc halfway between the directions a1 and a2 (counter-clockwise)."""
    sweep = (a2 - a1) % 360.0
    theta = math.radians(a1 + sweep / 2)
    return (centre[0] + radius * math.cos(theta), centre[1] + radius * math.sin(theta))


def angular(msp, expected):
    # Two lines from (120, 0): the angle from the one along x to the one at 45 degrees.
    centre, far1, far2 = (120.0, 0.0), (130.0, 0.0), (128.0, 8.0)
    base = (126.0, 4.0)
    # The texts carry their degree sign as "%%d", which reads the same in every code page.
    dim = msp.add_angular_dim_2l(base=base, line1=(centre, far2), line2=(centre, far1), text="45%%d",
                                 dimstyle=STYLE).render().dimension
    radius = math.dist(centre, base)
    expected.append((dim.dxf.handle, "DIMENSION", 34, {10: far1, 14: far2, 13: centre, 15: centre,
                                                       16: arc_point(centre, radius, 0.0, 45.0)}))
    # Three points about (160, 0).
    centre, p1, p2 = (160.0, 0.0), (165.0, 0.0), (164.0, 4.0)
    base = (167.0, 3.0)
    dim = msp.add_angular_dim_3p(base=base, center=centre, p1=p1, p2=p2, text="38.66%%d",
                                 dimstyle=STYLE).render().dimension
    radius = math.dist(centre, base)
    a2 = deg((p2[0] - centre[0], p2[1] - centre[1]))
    expected.append((dim.dxf.handle, "DIMENSION", 37, {10: arc_point(centre, radius, 0.0, a2), 13: p1, 14: p2,
                                                       15: centre}))


def diameter(msp, expected):
    dim = msp.add_diameter_dim(center=(200, 0), radius=5, angle=30, dimstyle=STYLE).render().dimension
    # The ends in the order of the block's terminators: its 15 first, then its 10.
    expected.append((dim.dxf.handle, "DIMENSION", 35, {10: tuple(dim.dxf.defpoint4)[:2],
                                                       15: tuple(dim.dxf.defpoint)[:2]}))


def make(path, expected_path, version="R12"):
    doc = ezdxf.new(version, setup=True)
    style = doc.dimstyles.get(STYLE)
    style.dxf.dimexo = 1.0
    style.dxf.dimexe = 1.0
    msp = doc.modelspace()
    expected = []
    linear(msp, (0, 0), (30, 0), (15, 5), 0, expected)
    linear(msp, (50, 0), (50, 20), (60, 10), 90, expected)
    linear(msp, (0, 30), (20, 40), (5, 48), 30, expected)
    linear(msp, (80, 0), (100, 0), (90, -6), 0, expected)
    aligned(msp, (0, 60), (20, 75), 4, expected)
    angular(msp, expected)
    diameter(msp, expected)
    radius = msp.add_radius_dim(center=(230, 0), radius=5, angle=30, dimstyle=STYLE).render().dimension
    expected.append((radius.dxf.handle, "INSERT", -1, {}))
    ordinate = msp.add_ordinate_x_dim(feature_location=(250, 5), offset=(0, 6), dimstyle=STYLE).render().dimension
    expected.append((ordinate.dxf.handle, "INSERT", -1, {}))
    plain = doc.blocks.new("PLAIN")
    plain.add_line((0, 0), (4, 0))
    plain.add_line((4, 0), (4, 4))
    plain.add_text("R5", dxfattribs={"height": 1})
    ref = msp.add_blockref("PLAIN", (300, 0))
    expected.append((ref.dxf.handle, "INSERT", "PLAIN", {}))
    doc.saveas(path)
    with open(expected_path, "w") as out:
        for handle, kind, value, points in expected:
            fields = [handle, kind, str(value)]
            for code, v in points.items():
                fields.append("%d=%s" % (code, ",".join(repr(float(x)) for x in (v if isinstance(v, tuple) else (v,)))))
            out.write("\t".join(fields) + "\n")


def read_expected(path):
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            points = {}
            for item in fields[3:]:
                code, values = item.split("=")
                points[int(code)] = tuple(float(x) for x in values.split(","))
            rows.append((fields[0], fields[1], fields[2], points))
    return rows


def actual(dim, code):
    if code == 50:
        return (dim.dxf.get("angle", 0.0),)
    name = {10: "defpoint", 13: "defpoint2", 14: "defpoint3", 15: "defpoint4", 16: "defpoint5"}[code]
    return tuple(dim.dxf.get(name, (0, 0, 0)))[:2]


def as_guessed(value, points):
    """An angular dimension by two lines as an insert turns back into: its kind
    guessed from the degree sign, three points (5) for R12 and later."""
    if int(value) & ~0xA0 != 2:
        return value, points
    return "5", {10: points[16], 13: points[10], 14: points[14], 15: points[15]}


def differences(doc, rows, guessed):
    found = []
    # R12 drawings carry no handles: dimensions and inserts are matched in drawing order.
    entities = [e for e in doc.modelspace() if e.dxftype() in ("DIMENSION", "INSERT")]
    if len(entities) != len(rows):
        return ["%d dimensions and inserts, not %d" % (len(entities), len(rows))]
    for e, (handle, kind, value, points) in zip(entities, rows):
        if guessed and kind == "DIMENSION":
            value, points = as_guessed(value, points)
        if e.dxftype() != kind:
            found.append("%s is %s, not %s" % (handle, e.dxftype(), kind))
            continue
        if kind == "INSERT":
            name = e.dxf.name
            if (value == "-1" and not name.startswith("SD")) or (value != "-1" and name != value):
                found.append("%s inserts %s" % (handle, name))
            continue
        if e.dxf.dimtype & ~0xA0 != int(value) & ~0xA0:
            found.append("%s is of kind %d, not %d" % (handle, e.dxf.dimtype & ~0xA0, int(value) & ~0xA0))
        scale = max([1.0] + [abs(x) for p in points.values() for x in p])
        for code, want in points.items():
            got = actual(e, code)
            if code == 50:
                close = abs((got[0] - want[0] + 180) % 360 - 180) <= 1e-11 * 360
            else:
                close = all(abs(g - w) <= 1e-12 * scale for g, w in zip(got, want))
            if not close:
                found.append("%s group %d is %s, not %s" % (handle, code, got, want))
        # The text middle point of a block of one horizontal TEXT lies half its height above the text.
        texts = [t for t in doc.blocks.get(e.dxf.geometry) if t.dxftype() == "TEXT"]
        if len(texts) == 1 and texts[0].dxf.rotation == 0:
            mid = tuple(e.dxf.text_midpoint)
            start = tuple(texts[0].dxf.insert)
            if abs(mid[1] - (start[1] + texts[0].dxf.height / 2)) > 1e-12 * scale or mid[0] <= start[0]:
                found.append("%s text middle %s for a text at %s" % (handle, mid[:2], start[:2]))
        # An MTEXT attached at its middle centre has its middle there.
        mtexts = [t for t in doc.blocks.get(e.dxf.geometry) if t.dxftype() == "MTEXT"]
        if len(mtexts) == 1 and not texts and mtexts[0].dxf.attachment_point == 5:
            mid = tuple(e.dxf.text_midpoint)[:2]
            at = tuple(mtexts[0].dxf.insert)[:2]
            if any(abs(m - a) > 1e-12 * scale for m, a in zip(mid, at)):
                found.append("%s text middle %s for a text centred at %s" % (handle, mid, at))
    return found


def check(result_path, expected_path, guessed, outputs):
    rows = read_expected(expected_path)
    with open(result_path, "w") as out:
        for path in outputs:
            try:
                doc = ezdxf.readfile(path)
                auditor = doc.audit()
                errors = len(auditor.errors)
                found = differences(doc, rows, guessed)
            except Exception as error:
                out.write("%s\tunreadable\t%s: %s\n" % (path, type(error).__name__, error))
                continue
            verdict = "same %d" % len(rows) if not found else "differs %d of %d" % (len(found), len(rows))
            out.write("%s\taudit %d\t%s\t%s\n" % (path, errors, verdict, found[0] if found else ""))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(*sys.argv[2:5])
    else:
        check(sys.argv[2], sys.argv[3], sys.argv[1] == "check-guessed", sys.argv[4:])
