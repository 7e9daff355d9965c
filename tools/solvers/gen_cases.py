#!/usr/bin/python3
"""Expected values for the solver tests, computed independently of the solvers.

Intersections: every curve is a conic (or a line); two conics are solved through the
resultant in y (SymPy, coefficients at 60 digits) and the roots of that quartic in x
(mpmath at 50 digits); a line is taken as P0 + t (P1 - P0) and solved as a quadratic
in t. Bounded cases keep the points inside segments and within the polar-angle sweep
of arcs. Every case is written twice: as given, and turned by 0.3 rad about the
origin and moved by (10000, -10000) with the same points moved.

Normal feet: the feet of the normals from P on a rotated ellipse are the real roots of
the quartic in the eccentric angle's tangent half-angle, found with NumPy; mode 0 is
the foot nearest Q, mode 1 the one farthest from Q.

Ring: the junction angles of the eight-arc approximation of the ellipse a = 2, b = 1.

Run: /usr/bin/python3 tools/solvers/gen_cases.py (writes testdata/solvers/).
"""

import math
import os

import mpmath as mp
import numpy as np
import sympy as sp

mp.mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "testdata", "solvers")

X, Y = sp.symbols("x y")
EPS_ANGLE = mp.mpf("1e-9")


def F(v):
    return sp.Float(mp.nstr(mp.mpf(v), 60), 60)


# ---- figures as dicts ------------------------------------------------------------


def line(x0, y0, x1, y1, kind="line"):
    return {"kind": kind, "p0": (x0, y0), "p1": (x1, y1)}


def circle(cx, cy, r):
    return {"kind": "circle", "c": (cx, cy), "r": r}


def arc(cx, cy, r, a0_deg, a1_deg, direction=1):
    s = (cx + r * math.cos(math.radians(a0_deg)), cy + r * math.sin(math.radians(a0_deg)))
    e = (cx + r * math.cos(math.radians(a1_deg)), cy + r * math.sin(math.radians(a1_deg)))
    return {"kind": "arc", "c": (cx, cy), "r": r, "s": s, "e": e, "dir": direction}


def oval(cx, cy, a, b, rot):
    return {"kind": "oval", "c": (cx, cy), "a": a, "b": b, "rot": rot}


def earc(cx, cy, a, b, rot, t0_deg, t1_deg, direction=1):
    def at(t):
        t = math.radians(t)
        lx, ly = a * math.cos(t), b * math.sin(t)
        return (cx + lx * math.cos(rot) - ly * math.sin(rot), cy + lx * math.sin(rot) + ly * math.cos(rot))

    return {"kind": "earc", "c": (cx, cy), "a": a, "b": b, "rot": rot, "s": at(t0_deg), "e": at(t1_deg),
            "dir": direction}


def text(f):
    k = f["kind"]
    r = lambda v: repr(float(v))
    if k in ("line", "guide"):
        vals = [*f["p0"], *f["p1"]]
    elif k == "circle":
        vals = [*f["c"], f["r"]]
    elif k == "arc":
        vals = [*f["c"], f["r"], *f["s"], *f["e"], f["dir"]]
    elif k == "oval":
        vals = [*f["c"], f["a"], f["b"], f["rot"]]
    else:
        vals = [*f["c"], f["a"], f["b"], f["rot"], *f["s"], *f["e"], f["dir"]]
    return k + " " + " ".join(r(v) if not isinstance(v, int) or k in ("line", "guide") else str(v) for v in vals)


def transform(f, ang, dx, dy):
    c, s = math.cos(ang), math.sin(ang)

    def tp(p):
        return (p[0] * c - p[1] * s + dx, p[0] * s + p[1] * c + dy)

    g = dict(f)
    for key in ("p0", "p1", "c", "s", "e"):
        if key in g:
            g[key] = tp(g[key])
    if "rot" in g:
        g["rot"] = g["rot"] + ang
    return g


# ---- exact geometry --------------------------------------------------------------


def conic(f):
    """The curve's implicit polynomial in x, y (SymPy, 60-digit coefficients)."""
    cx, cy = F(f["c"][0]), F(f["c"][1])
    if f["kind"] in ("circle", "arc"):
        return (X - cx) ** 2 + (Y - cy) ** 2 - F(f["r"]) ** 2
    c, s = F(mp.cos(f["rot"])), F(mp.sin(f["rot"]))
    lx = c * (X - cx) + s * (Y - cy)
    ly = -s * (X - cx) + c * (Y - cy)
    return sp.expand(lx ** 2 / F(f["a"]) ** 2 + ly ** 2 / F(f["b"]) ** 2 - 1)


def real_roots(coeffs):
    while coeffs and abs(coeffs[0]) < mp.mpf("1e-40"):
        coeffs = coeffs[1:]
    if len(coeffs) < 2:
        return []
    roots = mp.polyroots(coeffs, maxsteps=400, extraprec=400)
    out = []
    for r in roots:
        r = mp.mpc(r)
        if abs(r.imag) < mp.mpf("1e-12"):
            out.append(r.real)
    return out


def dedupe(points, tol=mp.mpf("1e-7")):
    out = []
    for p in points:
        if all(abs(p[0] - q[0]) > tol or abs(p[1] - q[1]) > tol for q in out):
            out.append(p)
    return out


def meet(fa, fb):
    la, lb = fa["kind"] in ("line", "guide"), fb["kind"] in ("line", "guide")
    if la and lb:
        p0, p1 = [mp.matrix([mp.mpf(v) for v in fa[k]]) for k in ("p0", "p1")]
        q0, q1 = [mp.matrix([mp.mpf(v) for v in fb[k]]) for k in ("p0", "p1")]
        d, e = p1 - p0, q1 - q0
        det = d[0] * (-e[1]) - d[1] * (-e[0])
        if abs(det) < mp.mpf("1e-30"):
            return []
        w = q0 - p0
        t = (w[0] * (-e[1]) - w[1] * (-e[0])) / det
        return [(p0[0] + t * d[0], p0[1] + t * d[1])]
    if lb:
        fa, fb = fb, fa
        la, lb = True, False
    if la:
        p0 = [mp.mpf(v) for v in fa["p0"]]
        p1 = [mp.mpf(v) for v in fa["p1"]]
        t = sp.symbols("t")
        g = sp.expand(conic(fb).subs({X: F(p0[0]) + t * F(p1[0] - p0[0]), Y: F(p0[1]) + t * F(p1[1] - p0[1])}))
        coeffs = [mp.mpf(str(c)) for c in sp.Poly(g, t).all_coeffs()]
        pts = []
        for tt in real_roots(coeffs):
            pts.append((p0[0] + tt * (p1[0] - p0[0]), p0[1] + tt * (p1[1] - p0[1])))
        return dedupe(pts)
    # Resultant in y of two quadratics A2 y^2 + A1 y + A0 and B2 y^2 + B1 y + B0.
    ca, cb = (sp.Poly(conic(f), Y).all_coeffs() for f in (fa, fb))
    a2, a1, a0 = [0] * (3 - len(ca)) + ca
    b2, b1, b0 = [0] * (3 - len(cb)) + cb
    res = sp.Poly(sp.expand((a2 * b0 - a0 * b2) ** 2 - (a2 * b1 - a1 * b2) * (a1 * b0 - a0 * b1)), X)
    coeffs = [mp.mpf(str(c)) for c in res.all_coeffs()]
    pts = []
    for x in real_roots(coeffs):
        ya = sp.Poly(conic(fa).subs(X, F(x)), Y).all_coeffs()
        for y in real_roots([mp.mpf(str(c)) for c in ya]):
            gv = mp.mpf(str(conic(fb).subs({X: F(x), Y: F(y)})))
            if abs(gv) < mp.mpf("1e-8"):
                pts.append((x, y))
    return dedupe(pts)


def polar(c, p):
    return mp.atan2(p[1] - mp.mpf(c[1]), p[0] - mp.mpf(c[0])) % (2 * mp.pi)


def on_figure(f, p):
    k = f["kind"]
    if k == "line":
        p0, p1 = [mp.mpf(v) for v in f["p0"]], [mp.mpf(v) for v in f["p1"]]
        d = (p1[0] - p0[0], p1[1] - p0[1])
        t = ((p[0] - p0[0]) * d[0] + (p[1] - p0[1]) * d[1]) / (d[0] ** 2 + d[1] ** 2)
        return -mp.mpf("1e-9") <= t <= 1 + mp.mpf("1e-9")
    if k in ("arc", "earc"):
        s, e = (f["s"], f["e"]) if f["dir"] == 1 else (f["e"], f["s"])
        a0, a1, ap = polar(f["c"], s), polar(f["c"], e), polar(f["c"], p)
        sweep = (a1 - a0) % (2 * mp.pi)
        if sweep < EPS_ANGLE:
            return True
        return (ap - a0) % (2 * mp.pi) <= sweep + EPS_ANGLE or (ap - a0) % (2 * mp.pi) > 2 * mp.pi - EPS_ANGLE
    return True


def expected(fa, fb, bounded):
    pts = meet(fa, fb)
    on_both = [p for p in pts if on_figure(fa, p) and on_figure(fb, p)]
    elliptic = {"oval", "earc"}
    if fa["kind"] in elliptic and fb["kind"] in elliptic and not bounded:
        return on_both if on_both else pts
    return on_both if bounded else pts


# ---- intersection cases ----------------------------------------------------------


def intersection_cases():
    r2 = 1 / math.sqrt(2)
    cases = [
        # name, figure A, figure B, bounded list, ordered
        ("line_line_cross", line(0, 0, 4, 4), line(0, 4, 4, 0), (0, 1), 1),
        ("line_line_apart_bounded", line(0, 0, 1, 1), line(3, 0, 4, -1), (0, 1), 1),
        ("guide_line_cross", line(-2, 1, 2, 1, "guide"), line(0, -3, 0.5, 3), (0, 1), 1),
        ("line_circle_cross", line(-5, 1, 5, 1), circle(0, 0, 2), (0, 1), 0),
        ("line_circle_through_centre", line(-5, -5, 5, 5), circle(0, 0, 3), (0, 1), 0),
        ("line_arc_cross", line(-5, 1, 5, 1), arc(0, 0, 2, 0, 90), (0, 1), 0),
        ("line_arc_cw", line(-5, 1, 5, 1), arc(0, 0, 2, 90, 0, 0), (0, 1), 0),
        ("segment_short_of_circle", line(-5, 1, -3, 1), circle(0, 0, 2), (0, 1), 0),
        ("circle_circle_cross", circle(0, 0, 2), circle(3, 1, 2.5), (0, 1), 1),
        ("arc_circle_cross", arc(0, 0, 2, 0, 90), circle(3, 1, 2.5), (0, 1), 0),
        ("circle_arc_cross", circle(0, 0, 2), arc(3, 1, 2.5, 90, 270), (0, 1), 0),
        ("arc_arc_cw_ccw", arc(0, 0, 2, 120, 10, 0), arc(3, 1, 2.5, 100, 250), (0, 1), 0),
        ("line_oval_cross", line(-5, 0.3, 5, 1.1), oval(0, 0, 3, 1.5, 0.4), (0, 1), 0),
        ("line_oval_vertical", line(1, -5, 1, 5), oval(0, 0, 3, 1.5, 0.0), (0, 1), 0),
        ("line_earc", line(-5, 0.3, 5, 1.1), earc(0, 0, 3, 1.5, 0.4, 0, 120), (0, 1), 0),
        ("line_earc_cw", line(-5, 0.3, 5, 1.1), earc(0, 0, 3, 1.5, 0.4, 120, 0, 0), (0, 1), 0),
        ("circle_oval_general", circle(1, 0.5, 1.6), oval(0, 0, 3, 1.5, 0.4), (0, 1), 0),
        ("circle_oval_concentric", circle(0, 0, 1.5), oval(0, 0, 2, 1, 0.0), (0,), 1),
        ("circle_oval_on_minor_axis", circle(0, 0.5, 1.7), oval(0, 0, 3, 1.5, 0.0), (0, 1), 0),
        ("circle_oval_on_major_axis", circle(1.2, 0, 1.0), oval(0, 0, 3, 1.5, 0.0), (0, 1), 0),
        ("arc_earc", arc(1, 0.5, 1.6, -90, 90), earc(0, 0, 3, 1.5, 0.4, -30, 200), (0, 1), 0),
        ("oval_oval_four", oval(0, 0, 2, 1, 0.0), oval(0, 0, 1, 2, 0.0), (0, 1), 0),
        ("oval_oval_rotated", oval(0, 0, 3, 1.2, 0.2), oval(1.5, 0.5, 2.5, 1.0, 1.1), (0, 1), 0),
        ("oval_earc", oval(0, 0, 3, 1.2, 0.2), earc(1.5, 0.5, 2.5, 1.0, 1.1, 30, 250), (0, 1), 0),
        ("earc_earc_quarter", earc(0, 0, 2, 1, 0.0, 0, 90), oval(0, 0, 1, 2, 0.0), (0, 1), 0),
        ("earc_earc_both", earc(0, 0, 3, 1.2, 0.2, -60, 160), earc(1.5, 0.5, 2.5, 1.0, 1.1, 30, 250), (0, 1), 0),
        ("ovals_concentric_rotated", oval(0, 0, 3, 1, 0.0), oval(0, 0, 3, 1, 0.9), (0, 1), 0),
        ("ovals_far_apart", oval(0, 0, 2, 1, 0.0), oval(10, 0, 2, 1, 0.3), (0, 1), 0),
        ("large_ovals", oval(0, 0, 3000, 1200, 0.2), oval(1500, 500, 2500, 1000, 1.1), (0, 1), 0),
        ("small_ovals", oval(0, 0, 3, 1.2, 0.2), oval(1.5, 0.5, 2.5, 1.0, 1.1), (0, 1), 0),
        ("tangent_line_circle", line(-5, 2, 5, 2), circle(0, 0, 2), (0, 1), 0),
        ("tangent_circles_outside", circle(0, 0, 2), circle(3, 0, 1), (0, 1), 0),
        ("tangent_circles_inside", circle(0, 0, 2), circle(1, 0, 1), (0, 1), 0),
        ("tangent_line_oval_axis_end", line(-5, 1.5, 5, 1.5), oval(0, 0, 3, 1.5, 0.0), (0, 1), 0),
        ("tangent_line_oval_off_axis", line(3 * r2 - 3 * r2, 1.5 * r2 + 1.5 * r2, 3 * r2 + 3 * r2, 1.5 * r2 - 1.5 * r2),
         oval(0, 0, 3, 1.5, 0.0), (0,), 0),
        ("tangent_circle_oval_double_root", circle(0, -1, 2.5), oval(0, 0, 3, 1.5, 0.0), (0,), 0),
        ("tangent_ovals_axis_end", oval(0, 0, 2, 1, 0.0), oval(3, 0, 1, 0.5, 0.0), (0, 1), 0),
        ("line_misses_oval", line(-5, 3, 5, 3), oval(0, 0, 3, 1.5, 0.3), (0, 1), 0),
        ("circles_apart", circle(0, 0, 1), circle(5, 0, 1), (0, 1), 0),
        ("circles_nested", circle(0, 0, 5), circle(1, 0, 1), (0, 1), 0),
        ("zero_radius_circle", line(-1, 0, 1, 0), circle(0, 0, 0.0), (0,), 0),
    ]
    rows = []
    for name, fa, fb, bounds, ordered in cases:
        for bounded in bounds:
            pts = ordered_points(fa, fb, expected(fa, fb, bounded))
            tol = 1e-5 if (fa["kind"] in ("oval", "earc") and fb["kind"] in ("oval", "earc")) else 1e-6
            for variant, (ang, dx, dy) in (("", (0.0, 0.0, 0.0)), ("_moved", (0.3, 10000.0, -10000.0))):
                ga, gb = transform(fa, ang, dx, dy), transform(fb, ang, dx, dy)
                c, s = mp.cos(ang), mp.sin(ang)
                moved = [(p[0] * c - p[1] * s + dx, p[0] * s + p[1] * c + dy) for p in pts]
                fields = [f"{name}{variant}", str(bounded), str(ordered), repr(tol), text(ga), text(gb),
                          str(len(moved))]
                fields += [f"{mp.nstr(p[0], 20)} {mp.nstr(p[1], 20)}" for p in moved]
                rows.append(";".join(fields))
    return rows


def ordered_points(fa, fb, pts):
    """The order the solvers fix: a circle pair's first point lies on the left of
    C1 -> C2; a circle concentric with an oval gives (x, y), (x, -y), (-x, y), (-x, -y)
    in the oval's frame."""
    kinds = (fa["kind"], fb["kind"])
    if kinds == ("circle", "circle"):
        c1, c2 = fa["c"], fb["c"]
        cross = lambda p: (c2[0] - c1[0]) * (p[1] - c1[1]) - (c2[1] - c1[1]) * (p[0] - c1[0])
        return sorted(pts, key=lambda p: -cross(p))
    if kinds == ("circle", "oval") and fa["c"] == fb["c"]:
        c, s = mp.cos(fb["rot"]), mp.sin(fb["rot"])
        local = lambda p: (c * (p[0] - fb["c"][0]) + s * (p[1] - fb["c"][1]),
                           -s * (p[0] - fb["c"][0]) + c * (p[1] - fb["c"][1]))
        return sorted(pts, key=lambda p: (-local(p)[0], -local(p)[1]))
    return pts


# ---- normal feet -----------------------------------------------------------------


def feet_cases():
    """Feet of normals from P on the ellipse (centre, a, b, rot): the roots of
    (a^2 - b^2) sin t cos t - a px sin t + b py cos t = 0 in local coordinates, as a
    quartic in u = tan(t/2) solved by NumPy, polished by mpmath."""
    rows = []
    rng = np.random.default_rng(1402)
    for i in range(24):
        a = float(rng.uniform(1.5, 6))
        b = float(rng.uniform(0.4, a * 0.8))
        if i % 2:
            a, b = b, a
        rot = float(rng.uniform(-3, 3))
        c = (float(rng.uniform(-50, 50)), float(rng.uniform(-50, 50)))
        p = (c[0] + float(rng.uniform(-2, 2) * max(a, b)), c[1] + float(rng.uniform(-2, 2) * max(a, b)))
        q = (c[0] + float(rng.uniform(-2, 2) * max(a, b)), c[1] + float(rng.uniform(-2, 2) * max(a, b)))
        cr, sr = mp.cos(rot), mp.sin(rot)
        px = cr * (p[0] - c[0]) + sr * (p[1] - c[1])
        py = -sr * (p[0] - c[0]) + cr * (p[1] - c[1])
        A, B = mp.mpf(a), mp.mpf(b)
        k = A * A - B * B
        # sin t = 2u/(1+u^2), cos t = (1-u^2)/(1+u^2); times (1+u^2)^2:
        # k 2u (1-u^2) - a px 2u (1+u^2) + b py (1-u^2)(1+u^2) = 0
        coeffs = [-B * py, -2 * k - 2 * A * px, 0, 2 * k - 2 * A * px, B * py]
        roots = np.roots([float(v) for v in coeffs])
        ts = []
        for r in roots:
            if abs(r.imag) < 1e-7:
                u = mp.findroot(lambda u: sum(cf * u ** (4 - j) for j, cf in enumerate(coeffs)), mp.mpf(r.real))
                ts.append(2 * mp.atan(u))
        feet = []
        for t in ts:
            lx, ly = A * mp.cos(t), B * mp.sin(t)
            feet.append((cr * lx - sr * ly + c[0], sr * lx + cr * ly + c[1]))
        for mode in (0, 1):
            key = lambda f: (f[0] - q[0]) ** 2 + (f[1] - q[1]) ** 2
            best = min(feet, key=key) if mode == 0 else max(feet, key=key)
            dist = mp.sqrt((best[0] - p[0]) ** 2 + (best[1] - p[1]) ** 2)
            rows.append(";".join([f"foot{i}_{mode}", repr(c[0]), repr(c[1]), repr(a), repr(b), repr(rot), repr(p[0]),
                                  repr(p[1]), repr(q[0]), repr(q[1]), str(mode), mp.nstr(best[0], 20),
                                  mp.nstr(best[1], 20), mp.nstr(dist, 20)]))
    return rows


def ring_rows():
    """Junction angles of the ring for a = 2, b = 1 in degrees (SymPy, exact)."""
    a, b = sp.Integer(2), sp.Integer(1)
    k1 = sp.Matrix([a - b ** 2 / a, 0])
    k2 = sp.Matrix([0, b - a ** 2 / b])
    R = sp.sqrt(a * b)
    r1, r2 = b ** 2 / a, a ** 2 / b
    tx, ty = sp.symbols("tx ty", real=True)
    sols = sp.solve([(tx - k1[0]) ** 2 + (ty - k1[1]) ** 2 - (R - r1) ** 2,
                     (tx - k2[0]) ** 2 + (ty - k2[1]) ** 2 - (r2 - R) ** 2], [tx, ty])
    t = min(sols, key=lambda s: sp.N(s[0] ** 2 + s[1] ** 2, 60))
    t = sp.Matrix(t)
    p1 = k1 + (k1 - t) / sp.sqrt(((k1 - t).T * (k1 - t))[0]) * r1
    p2 = t + (t - k2) / sp.sqrt(((t - k2).T * (t - k2))[0]) * R
    deg = lambda p: sp.N(sp.atan2(p[1], p[0]) * 180 / sp.pi, 30)
    return [f"ring;2;1;{deg(p1)};{deg(p2)};{sp.N(t[0], 30)};{sp.N(t[1], 30)}"]


def main():
    os.makedirs(OUT, exist_ok=True)
    header = "# Generated by tools/solvers/gen_cases.py; do not edit.\n"
    with open(os.path.join(OUT, "intersections.txt"), "w") as f:
        f.write(header + "# name;bounded;ordered;tolerance;figure A;figure B;count;points\n")
        f.write("\n".join(intersection_cases()) + "\n")
    with open(os.path.join(OUT, "feet.txt"), "w") as f:
        f.write(header + "# name;cx;cy;a;b;rotation;px;py;qx;qy;mode;foot x;foot y;distance\n")
        f.write("\n".join(feet_cases()) + "\n")
    with open(os.path.join(OUT, "ring.txt"), "w") as f:
        f.write(header + "# ring;a;b;P1 degrees;P2 degrees;transition centre x;y\n")
        f.write("\n".join(ring_rows()) + "\n")


if __name__ == "__main__":
    main()
