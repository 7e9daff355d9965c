#!/usr/bin/python3
"""Expected values for the drawing model's geometry tests, computed independently.

clip.txt     Polygon clipping: random simple (star-shaped) integer polygons against
             integer rectangles; the expected value is Shapely's area of the
             intersection. Line "rect l t r b n x0 y0 ... area".
cross2.txt   Crossings of two infinite lines: Shapely's intersection of the two lines
             extended far beyond their points. Line "x0 y0 x1 y1 x2 y2 x3 y3 hit x y".
lncr.txt     Crossings of an infinite line with a circle, by NumPy's roots of the
             quadratic in the line parameter. Line "cx cy r x0 y0 x1 y1 n [x y x y]".
trans.txt    Combined transforms (mirror about an axis through the base, scale,
             rotation, move) as 3x3 matrices with NumPy, applied to a point, and the
             inverse matrix applied back. Line "bx by sin cos scale dx dy mirror ms mc px py qx qy".
spline.txt   Splines sampled without a device: SciPy's CubicHermiteSpline of each segment
             with Catmull-Rom tangents (half the difference of the neighbouring knots;
             zero at the ends of an open curve, wrapping on a closed one), at the step
             of an eighth of the mean knot distance. Each segment gives its first knot,
             the samples from t = 0 while t < 1, and its last knot.
             Line "closed n x y ... m x y ...".

Run: /usr/bin/python3 tools/ombrel/gen_cases.py (writes testdata/ombrel/).
"""

import math
import os
import random

import numpy as np
from shapely.geometry import LineString, Polygon, box

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "testdata", "ombrel")
rng = random.Random(20261213)


def star_polygon(cx, cy, rmin, rmax, n):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    pts = []
    for a in angles:
        r = rng.uniform(rmin, rmax)
        pts.append((int(round(cx + r * math.cos(a))), int(round(cy + r * math.sin(a)))))
    # drop repeats so the polygon stays simple
    out = []
    for p in pts:
        if not out or out[-1] != p:
            out.append(p)
    return out


def clip_cases():
    lines = []
    for i in range(60):
        l, t = rng.randint(0, 400), rng.randint(0, 400)
        r, b = l + rng.randint(100, 600), t + rng.randint(100, 600)
        cx, cy = rng.randint(-200, 1200), rng.randint(-200, 1200)
        n = rng.randint(3, 14)
        poly = star_polygon(cx, cy, 50, rng.choice([200, 500, 900]), n)
        if len(poly) < 3 or not Polygon(poly).is_valid:
            continue
        area = Polygon(poly).intersection(box(l, t, r, b)).area
        ring = poly + [poly[0]]
        coords = " ".join(f"{x} {y}" for x, y in ring)
        lines.append(f"rect {l} {t} {r} {b} {len(ring)} {coords} {area:.6f}")
    return lines


def cross2_cases():
    lines = []
    for i in range(40):
        pts = [(rng.uniform(-50, 50), rng.uniform(-50, 50)) for _ in range(4)]
        if i % 8 == 0:  # parallel, apart
            d = (pts[1][0] - pts[0][0], pts[1][1] - pts[0][1])
            pts[3] = (pts[2][0] + 2 * d[0], pts[2][1] + 2 * d[1])
        def far(a, b):
            dx, dy = b[0] - a[0], b[1] - a[1]
            return LineString([(a[0] - 1e4 * dx, a[1] - 1e4 * dy), (b[0] + 1e4 * dx, b[1] + 1e4 * dy)])
        x = far(pts[0], pts[1]).intersection(far(pts[2], pts[3]))
        coords = " ".join(f"{v!r}" for p in pts for v in p)
        if x.geom_type == "Point":
            lines.append(f"{coords} 1 {x.x!r} {x.y!r}")
        else:
            lines.append(f"{coords} 0 0 0")
    return lines


def lncr_cases():
    lines = []
    for i in range(40):
        cx, cy, r = rng.uniform(-20, 20), rng.uniform(-20, 20), rng.uniform(0.5, 30)
        p0 = np.array([rng.uniform(-60, 60), rng.uniform(-60, 60)])
        p1 = np.array([rng.uniform(-60, 60), rng.uniform(-60, 60)])
        d = p1 - p0
        f = p0 - np.array([cx, cy])
        roots = np.roots([d @ d, 2 * (f @ d), f @ f - r * r])
        real = [t.real for t in roots if abs(t.imag) < 1e-12]
        head = f"{cx!r} {cy!r} {r!r} {p0[0]!r} {p0[1]!r} {p1[0]!r} {p1[1]!r}"
        if len(real) == 2:
            pts = [p0 + t * d for t in real]
            lines.append(head + " 2 " + " ".join(f"{v!r}" for p in pts for v in p))
        else:
            lines.append(head + " 0")
    return lines


def matrix_mirror(ms, mc):
    c2, s2 = mc * mc - ms * ms, 2 * ms * mc
    return np.array([[c2, s2, 0], [s2, -c2, 0], [0, 0, 1.0]])


def about(base, m):
    t = np.array([[1, 0, base[0]], [0, 1, base[1]], [0, 0, 1.0]])
    ti = np.array([[1, 0, -base[0]], [0, 1, -base[1]], [0, 0, 1.0]])
    return t @ m @ ti


def trans_cases():
    lines = []
    for i in range(40):
        bx, by = rng.uniform(-10, 10), rng.uniform(-10, 10)
        a = rng.uniform(-math.pi, math.pi)
        s, c = math.sin(a), math.cos(a)
        scale = rng.choice([1.0, rng.uniform(0.2, 5)])
        dx, dy = rng.choice([(0.0, 0.0), (rng.uniform(-20, 20), rng.uniform(-20, 20))])
        mirror = i % 3 != 0
        ma = rng.uniform(-math.pi, math.pi)
        ms, mc = math.sin(ma), math.cos(ma)
        m = np.identity(3)
        if mirror:
            m = about((bx, by), matrix_mirror(ms, mc)) @ m
        m = about((bx, by), np.diag([scale, scale, 1.0])) @ m
        m = about((bx, by), np.array([[c, -s, 0], [s, c, 0], [0, 0, 1.0]])) @ m
        m = np.array([[1, 0, dx], [0, 1, dy], [0, 0, 1.0]]) @ m
        p = np.array([rng.uniform(-30, 30), rng.uniform(-30, 30), 1.0])
        q = m @ p
        lines.append(f"{bx!r} {by!r} {s!r} {c!r} {scale!r} {dx!r} {dy!r} {int(mirror)} {ms!r} {mc!r} "
                     f"{p[0]!r} {p[1]!r} {q[0]!r} {q[1]!r}")
    return lines


def spline_cases():
    from scipy.interpolate import CubicHermiteSpline

    cases = [
        (0, [(0, 0), (10, 0), (10, 10), (20, 10), (20, 20)]),  # a 40 mm polygon: a 1 mm step
        (1, [(0, 0), (30, 0), (30, 20), (0, 20)]),
        (0, [(rng.uniform(-50, 50), rng.uniform(-50, 50)) for _ in range(7)]),
        (1, [(rng.uniform(-50, 50), rng.uniform(-50, 50)) for _ in range(6)]),
        (0, [(0, 0), (5, 5), (5, 5), (10, 0)]),  # coincident knots: a segment of its end only
    ]
    lines = []
    for closed, pts in cases:
        p = np.array(pts, dtype=float)
        n = len(p)
        polygon = sum(math.dist(p[i], p[i + 1]) for i in range(n - 1))
        step = polygon / (8 * n)

        def tangent(i):
            if 0 < i < n - 1:
                return (p[i + 1] - p[i - 1]) / 2
            if not closed:
                return np.zeros(2)
            return (p[1] - p[n - 1]) / 2 if i == 0 else (p[0] - p[n - 2]) / 2

        segments = [(i - 1, i) for i in range(1, n)] + ([(n - 1, 0)] if closed else [])
        out = []
        for a, b in segments:
            t1 = tangent(a)
            t2 = tangent(b) if not (closed and b == 0) else tangent(0)
            out.append(p[a])
            chord = math.dist(p[a], p[b])
            if chord >= 0.000001:
                curve = CubicHermiteSpline([0.0, 1.0], np.array([p[a], p[b]]), np.array([t1, t2]))
                dt = step / chord
                t = 0.0
                while t < 1.0:
                    out.append(curve(t))
                    t += dt
            out.append(p[b])
        head = [str(closed), str(n)] + [repr(float(v)) for q in p for v in q]
        body = [str(len(out))] + [repr(float(v)) for q in out for v in q]
        lines.append(" ".join(head + body))
    return lines


def write(name, lines):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write("clip.txt", clip_cases())
    write("cross2.txt", cross2_cases())
    write("lncr.txt", lncr_cases())
    write("trans.txt", trans_cases())
    write("spline.txt", spline_cases())
