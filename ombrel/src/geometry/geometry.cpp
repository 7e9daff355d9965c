/*
 * Holds the shared settings and sine table, and the plane geometry the other sources build on:
 * intersections, circles through points, directions, distances and projections. Apart from the
 * settings the functions keep no state; results go through out pointers, and angles are in
 * radians. Where a function returns a status, 0 means degenerate input or nothing found. Some then
 * write a fallback such as direction (1, 0) and others leave the output untouched, so callers
 * should test the status first.
 */
#include "ombrel/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ombrel {

int _CKMVar::sm_iPmode = 1;
int _CKMVar::sm_bShiftLockManualTrace = 1;
unsigned _CKMVar::sm_uAutoOpt = 8;
int _CKMVar::sm_bPmodeRegSw = 1;
int _CKMVar::sm_iPmodeRegSize = 1;
// Starting value of the nearest-point searches, which accept strictly smaller squared distances,
// and the bound that marks an empty region in CKDReg2D::kPreReg.
double _CKMVar::sm_dMAX = 3.4e38;
double _CKMVar::sm_dMIN = -3.4e38;
double _CKMVar::sm_dRad90 = 1.5707963267948966;
int _CKMVar::sm_nMAX = 2147483647;
double _CKMVar::sm_dLenTolr = 1e-6;
int _CKMVar::sm_bNavi = 1;
int _CKMVar::sm_bSnapAng = 1;
double _CKMVar::sm_dSnapAngPitch = 45.0;
int _CKMVar::sm_bSnapCrsEx = 1, _CKMVar::sm_bSnapEqXY = 1, _CKMVar::sm_bSnapHV = 1;
int _CKMVar::sm_bDispNavEnt = 1, _CKMVar::sm_bDispNavAux = 1;
int _CKMVar::smx_bLoadEnv = 1, _CKMVar::smx_bLoadDef = 1, _CKMVar::smx_bLoadLayer = 1;
int _CKMVar::sm_bHoldGrp = 1;
int _CKMVar::sm_bShiftLock = 0, _CKMVar::sm_bAutoOptFree = 0, _CKMVar::sm_bDragDraw = 0, _CKMVar::smx_bOnActiveX = 0,
    _CKMVar::smx_bOpenSetDlg = 0;
tagDVT2D _CKMVar::sm_zeroDVT2D = {0.0, 0.0};
tagDREG2D _CKMVar::sm_zeroDREG2D = {0.0, 0.0, 0.0, 0.0};
// Entry k is the sine of k half-degrees, so entry 60 is sin 30 = 0.5. The cosine is read from the
// same table as entry 180 - k, which is why 0 and 180 are both present.
double _CKMVar::sm_sinT[181] = {};
double _CKMVar::sm_sin10 = 0.0, _CKMVar::sm_cos10 = 0.0, _CKMVar::sm_sin45 = 0.0;

void _CKMVar::kInitSinTable() {
  for (int k = 0; k < 180; ++k) sm_sinT[k] = std::sin(k * 0.5 * 0.017453292519943295);
  // Set outright so that the cosine of 0, read from this entry, is exactly 1.
  sm_sinT[180] = 1.0;
  sm_sin10 = std::sin(0.17453292519943295);
  sm_cos10 = std::cos(0.17453292519943295);
  sm_sin45 = std::sin(0.78539816339744828);
}

namespace {
// The tables are ready when the library is loaded: terminal marks made before a client loads
// the environment would otherwise collapse onto their tips.
const int kSinTableAtLoad = (_CKMVar::kInitSinTable(), 0);
}  // namespace

// Lines are a*x + b*y + c = 0, solved by Cramer's rule: (1, 0, -2) and (0, 1, -3) meet at (2, 3).
// Just an exactly zero determinant counts as parallel, so nearly parallel lines give a very
// distant point.
int Linear2_Equ_Solve(const tyLINE_COFF* l1, const tyLINE_COFF* l2, double* x, double* y) {
  const double det = l1->a * l2->b - l1->b * l2->a;
  if (det == 0.0) return 0;
  *x = (l1->b * l2->c - l2->b * l1->c) / det;
  *y = (l2->a * l1->c - l1->a * l2->c) / det;
  return 1;
}

// Of the two possible centres, the one to the left of p1 to p2 is returned; swap the points for
// the other. For (0,0), (2,0) and r = 1.4142 it is about (1, 1).
int kCalCirc2PR(double r, const tagDVT2D* p1, const tagDVT2D* p2, tagDVT2D* centre) {
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  const double d = std::hypot(dx, dy);
  if (!(d >= 1e-6)) return 0;
  const double h2 = r * r - d * d / 4.0;
  // Negative when the points lie further apart than the diameter; the negated test rejects NaN as
  // well.
  if (!(h2 >= 0.0)) return 0;
  const tagDVT2D m = {(p1->x + p2->x) / 2.0, (p1->y + p2->y) / 2.0};
  if (h2 != 0.0) {
    const double h = std::sqrt(h2);
    *centre = {m.x - h * dy / d, m.y + h * dx / d};
  } else {
    *centre = m;
  }
  return 1;
}

int kCalCirc3P(const tagDVT2D* p1, const tagDVT2D* p2, const tagDVT2D* p3, tagDVT2D* centre, double* radius) {
  const double dx1 = p2->x - p1->x, dy1 = p2->y - p1->y;
  const double dx2 = p3->x - p2->x, dy2 = p3->y - p2->y;
  if (!(std::hypot(dx1, dy1) >= 1e-6) || !(std::hypot(dx2, dy2) >= 1e-6)) return 0;
  const double mx1 = (p1->x + p2->x) / 2, my1 = (p1->y + p2->y) / 2;
  const double mx2 = (p2->x + p3->x) / 2, my2 = (p2->y + p3->y) / 2;
  // The perpendicular bisector as a line: its normal is the chord and it passes through the
  // chord's midpoint.
  const tyLINE_COFF b1 = {dx1, dy1, -(mx1 * dx1 + my1 * dy1)};
  const tyLINE_COFF b2 = {dx2, dy2, -(mx2 * dx2 + my2 * dy2)};
  tagDVT2D c;
  // Fails when the bisectors are parallel, as for points in one line. This also covers p3 equal to
  // p1, which the length tests let through.
  if (!Linear2_Equ_Solve(&b1, &b2, &c.x, &c.y)) return 0;
  *centre = c;
  *radius = std::hypot(c.x - p1->x, c.y - p1->y);
  return 1;
}

double _kGetAngleLine2P(const tagDVT2D& p1, const tagDVT2D& p2) {
  double a = std::atan2(p2.y - p1.y, p2.x - p1.x);
  if (a < 0.0) a += k2Pi;
  return a;
}

void _kGetUnitVt2D(const tagDVT2D* v, tagDVT2D* out) {
  const double len = std::hypot(v->x, v->y);
  if (len >= 1e-38)
    *out = {v->x / len, v->y / len};
  else
    *out = {1.0, 0.0};
}

// Counter-clockwise angle from a to b about the vertex, from 0 up to a full turn. Both directions
// are taken towards the vertex, which turns them equally and cancels out. With the vertex at the
// origin, a = (1,0) and b = (0,1) give a quarter turn.
double _kGet2dAngleOf3P(const tagDVT2D* vertex, const tagDVT2D* a, const tagDVT2D* b) {
  const double alpha = std::atan2(vertex->y - b->y, vertex->x - b->x);
  const double beta = std::atan2(vertex->y - a->y, vertex->x - a->x);
  return alpha >= beta ? alpha - beta : alpha - beta + k2Pi;
}

// The direction runs from p2 towards p1, so swapping the arguments reverses it.
int _kGet2dDirOf2P(const tagDVT2D* p1, const tagDVT2D* p2, tagDVT2D* out) {
  const double dx = p1->x - p2->x, dy = p1->y - p2->y;
  const double len = std::hypot(dx, dy);
  if (!(len >= 1e-200)) {
    *out = {1.0, 0.0};
    return 0;
  }
  *out = {dx / len, dy / len};
  return 1;
}

// Tangent in the counter-clockwise sense: the vector from the centre turned by 90 degrees. It
// depends on direction alone, so p need not lie on the circle.
int _kGet2dDir_Circ(const tagDVT2D* p, const tagDVT2D* centre, double /*radius*/, tagDVT2D* out) {
  const double dx = p->x - centre->x, dy = p->y - centre->y;
  const double len = std::hypot(dx, dy);
  if (!(len >= 1e-200)) {
    *out = {1.0, 0.0};
    return 0;
  }
  *out = {-dy / len, dx / len};
  return 1;
}

int _kGet2dDir_Elli(const tagDVT2D* p, const tagDVT2D* centre, double a, double b, double angle, tagDVT2D* out) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p->x - centre->x, dy = p->y - centre->y;
  const double X = c * dx + s * dy, Y = -s * dx + c * dy;
  // The ellipse's normal (X/a², Y/b²) turned by 90 degrees and scaled by a²b², which avoids
  // dividing. With a = 2, b = 1, the point (2, 0) gives (0, 1) after normalising.
  const double tx = -a * a * Y, ty = b * b * X;
  const double len = std::hypot(tx, ty);
  if (!(std::hypot(X / a, Y / b) >= 1e-20) || !(len >= 1e-20)) {
    *out = {1.0, 0.0};
    return 0;
  }
  const double ux = tx / len, uy = ty / len;
  *out = {c * ux - s * uy, s * ux + c * uy};
  return 1;
}

// Returns 1 when moving from p along dir goes counter-clockwise around q, and -1 for clockwise.
// Motion straight towards or away from q counts as 1.
int _kGet2dDirAroundVt(const tagDVT2D* p, const tagDVT2D* q, const tagDVT2D* dir) {
  return (p->x - q->x) * dir->y - (p->y - q->y) * dir->x >= 0.0 ? 1 : -1;
}

// Signed angle from d1 to d2, positive counter-clockwise. The vectors need not be unit length, as
// the cross and dot products scale alike.
double _kGet2dAngleOfDir2(const tagDVT2D* d1, const tagDVT2D* d2) {
  return std::atan2(d1->x * d2->y - d1->y * d2->x, d1->x * d2->x + d1->y * d2->y);
}

int _kIsSameAngle(double a1, double a2, double tol) {
  double e = std::fabs(a2 - a1);
  if (!std::isfinite(e)) return 0;
  // One remainder instead of repeated subtraction: a huge angle must not loop.
  if (e > k2Pi) e = std::fmod(e, k2Pi);
  // The second test catches angles on either side of 0: 0.001 and 2 pi - 0.001 differ by almost a
  // full turn, yet match for tol 0.01.
  return e < tol || e - k2Pi > -tol;
}

double kDistance2D(const tagDVT2D* p1, const tagDVT2D* p2) { return std::hypot(p2->x - p1->x, p2->y - p1->y); }

double kDistance2Dp2(const tagDVT2D* p1, const tagDVT2D* p2) {
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  return dx * dx + dy * dy;
}

double kDistanceOfPoly2D(int n, const tagDVT2D* pts) {
  double sum = 0.0;
  for (int i = 1; i < n; ++i) sum += kDistance2D(&pts[i - 1], &pts[i]);
  return sum;
}

// On a tie the lowest index wins. An empty list also returns 0 and leaves dist2 unwritten, so the
// caller has to check n.
int kGetNearVtOfPoly2D(tagDVT2D p, int n, const tagDVT2D* pts, double* dist2) {
  int best = 0;
  double bestD = _CKMVar::sm_dMAX;
  for (int i = 0; i < n; ++i) {
    const double d = kDistance2Dp2(&p, &pts[i]);
    if (d < bestD) bestD = d, best = i;
  }
  if (dist2 && n > 0) *dist2 = bestD;
  return best;
}

int kDistp2Of_PntToLine(const tagDVT2D* p, const tagDVT2D* a, const tagDVT2D* b, double* dist2) {
  const double L = kDistance2Dp2(a, b);
  const double da = kDistance2Dp2(p, a), db = kDistance2Dp2(p, b);
  if (L <= 1e-200) {
    *dist2 = std::min(da, db);
    return 0;
  }
  if ((p->x - a->x) * (b->x - p->x) + (p->y - a->y) * (b->y - p->y) > 0.0) {
    const double cr = (p->y - a->y) * (b->x - a->x) - (p->x - a->x) * (b->y - a->y);
    *dist2 = cr * cr / L;
  } else {
    *dist2 = std::min(da, db);
  }
  return 1;
}

// The stride is in bytes, so the points may sit inside larger records; memcpy reads them without
// needing alignment. The index is that of the segment's first point.
int kDistp2Of_PntToPoly2D(int n, const tagDVT2D* first, int stride, const tagDVT2D* p, int* index, double* dist2) {
  if (n <= 1) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(first);
  auto at = [&](int i) {
    tagDVT2D v;
    std::memcpy(&v, bytes + static_cast<long>(i) * stride, sizeof v);
    return v;
  };
  double best = _CKMVar::sm_dMAX;
  int bestIndex = -1;
  for (int i = 0; i + 1 < n; ++i) {
    const tagDVT2D a = at(i), b = at(i + 1);
    double d;
    // Segments of zero length are skipped. If no other remains, the result is 0 and the outputs
    // are not written.
    if (!kDistp2Of_PntToLine(p, &a, &b, &d)) continue;
    if (d < best) best = d, bestIndex = i;
  }
  if (bestIndex < 0) return 0;
  *index = bestIndex;
  *dist2 = best;
  return 1;
}

// Segments are searched from the last to the first, so the crossing on the highest index is
// returned, whatever its distance. pts must hold segments + 1 points.
int kGetNearCrossP(tagDVT2D p1, tagDVT2D p2, int segments, const tagDVT2D* pts, int* index, tagDVT2D* cross) {
  const tyLINE_COFF l1 = {p2.y - p1.y, p1.x - p2.x, -(p1.x * (p2.y - p1.y) + p1.y * (p1.x - p2.x))};
  for (int i = segments - 1; i >= 0; --i) {
    const tagDVT2D s0 = pts[i], s1 = pts[i + 1];
    const tyLINE_COFF l2 = {s1.y - s0.y, s0.x - s1.x, -(s0.x * (s1.y - s0.y) + s0.y * (s0.x - s1.x))};
    tagDVT2D x;
    if (!Linear2_Equ_Solve(&l1, &l2, &x.x, &x.y)) continue;
    // The vectors from a point on the line to both ends oppose each other between the ends, so the
    // product is negative there and zero at an end, which counts as a hit.
    const double onFirst = (x.x - p1.x) * (x.x - p2.x) + (x.y - p1.y) * (x.y - p2.y);
    const double onSecond = (x.x - s0.x) * (x.x - s1.x) + (x.y - s0.y) * (x.y - s1.y);
    if (onFirst <= 0.0 && onSecond <= 0.0) {
      *index = i;
      *cross = x;
      return 1;
    }
  }
  return 0;
}

// Compares x and y separately, so the tolerance is a square rather than a circle. It is strict:
// with tol 0 even identical points do not match.
int _kCheckEqual1Px1P(const tagDVT2D* p, const tagDVT2D* q, double tol) {
  return std::fabs(p->x - q->x) < tol && std::fabs(p->y - q->y) < tol;
}

int _kCheckEqual1Px2P(const tagDVT2D* p, const tagDVT2D* pair, double tol) {
  if (_kCheckEqual1Px1P(p, &pair[0], tol)) return 1;
  if (_kCheckEqual1Px1P(p, &pair[1], tol)) return 2;
  return 0;
}

// The position is 1-based so that 0 can mean no match; subtract 1 before indexing.
int _kCheckEqual1PxNP(const tagDVT2D* p, int n, const tagDVT2D* pts, double tol) {
  for (int i = 0; i < n; ++i)
    if (_kCheckEqual1Px1P(p, &pts[i], tol)) return i + 1;
  return 0;
}

// Rounds to the nearest 1/n: 2.37 with n = 10 becomes 2.4. Splitting off the whole part keeps the
// product small for large x.
double _kRoundDouble(double x, int n) {
  if (n == 0 || !std::isfinite(x)) return x;
  const double f = std::floor(x);
  return f + std::floor((x - f) * n + 0.5) / n;
}

void _kSort_INT32Inc(int n, int* values) {
  if (n > 1) std::sort(values, values + n);
}

// Reorders the index list and leaves keys alone. The keys must not contain NaN, which would break
// the ordering std::sort needs, and equal keys come out in no fixed order.
void _kSort_DoubleIndexInc(int n, int* index, const double* keys) {
  if (n > 1) std::sort(index, index + n, [keys](int a, int b) { return keys[a] < keys[b]; });
}

// t is 0 at a and 1 at b, and is not clamped, so points beyond the ends give values outside that
// range. A zero length gives 0.
void _kProjT_Get(const tagDVT2D* a, const tagDVT2D* b, double x, double y, double* t) {
  const double dx = b->x - a->x, dy = b->y - a->y;
  const double L = dx * dx + dy * dy;
  *t = L == 0.0 ? 0.0 : (dx * (x - a->x) + dy * (y - a->y)) / L;
}

// Since u is not normalised here, it must have unit length; t is then the signed distance from a.
void _kProjVtT_PD_Get(const tagDVT2D* a, const tagDVT2D* u, const tagDVT2D* p, tagDVT2D* out, double* t) {
  const double s = (p->x - a->x) * u->x + (p->y - a->y) * u->y;
  *out = {a->x + s * u->x, a->y + s * u->y};
  if (t) *t = s;
}

int _kGetPrjVt_Line(const tagDVT2D* p, const tagDVT2D* a, const tagDVT2D* b, tagDVT2D* out) {
  const double dx = b->x - a->x, dy = b->y - a->y;
  if (!(std::hypot(dx, dy) >= 1e-20)) {
    *out = *a;
    return 0;
  }
  double t;
  _kProjT_Get(a, b, p->x, p->y, &t);
  *out = {a->x + t * dx, a->y + t * dy};
  return 1;
}

// From the centre no direction is preferred, so the point at angle 0 is written, with status 0.
int _kGetPrjVt_Circ(const tagDVT2D* p, const tagDVT2D* c, double r, tagDVT2D* out) {
  const double dx = p->x - c->x, dy = p->y - c->y;
  const double len = std::hypot(dx, dy);
  if (!(len >= 1e-20)) {
    *out = {c->x + r, c->y};
    return 0;
  }
  *out = {c->x + dx * r / len, c->y + dy * r / len};
  return 1;
}

int _kGetPrjVt_Elli(const tagDVT2D* p, const tagDVT2D* c, double a, double b, double angle, tagDVT2D* out) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  const double dx = p->x - c->x, dy = p->y - c->y;
  const double u = cs * dx + sn * dy, v = -sn * dx + cs * dy;
  // k is 1 on the ellipse, so dividing by it slides the point along its ray from the centre. In
  // general that is not the closest point: with a = 2, b = 1, (4, 2) goes to about (1.414, 0.707).
  const double k = std::hypot(u / a, v / b);
  // A zero semi-axis or a non-finite input gives no projection (result 0, out untouched)
  // instead of the centre or a point of NaNs.
  if (!(k >= 1e-20) || !std::isfinite(k)) return 0;
  const double x = u / k, y = v / k;
  *out = {c->x + cs * x - sn * y, c->y + sn * x + cs * y};
  return 1;
}

// Goes len from p to the left of a to b, or to the right when len is negative. If a and b
// coincide, the offset is along +y.
void _kGetNormLine(const tagDVT2D* a, const tagDVT2D* b, const tagDVT2D* p, double len, tagDVT2D* out) {
  const double dx = b->x - a->x, dy = b->y - a->y;
  const double L = std::hypot(dx, dy);
  tagDVT2D n = {0.0, 1.0};
  if (L >= 1e-20) n = {-dy / L, dx / L};
  *out = {p->x + len * n.x, p->y + len * n.y};
}

}  // namespace ombrel
