/*
 * Answers geometric questions on integer coordinates: distances, projections, intersections,
 * midlines and directions. The functions taking records pick the line or circle carrier by type
 * and coordinate form, then hand its numbers to functions that work on plain coordinates, largely
 * in double precision, and saturate results to 32 bits. The basic projections and intersections
 * share a code: 0 for no point, 1 or 2 for one point inside or outside the coordinate range, and 3
 * to 5 for two points. The tolerance for meeting circles comes from the engine context and has to
 * suit the coordinate form in use.
 */
#include "database/integer_geometry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "database/engine_context.h"
#include "vectorise/least_squares.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Integer results of double expressions, kept inside 64 bits; the range codes are decided
// on these values, and the 32-bit outputs saturate.
std::int64_t Clamp64(double v) {
  // Only NaN differs from itself; it becomes 0, since converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // The limits lie well inside 64 bits, so even the sum of two results does not overflow.
  if (v > 4.0e18) return INT64_C(4000000000000000000);
  if (v < -4.0e18) return -INT64_C(4000000000000000000);
  return static_cast<std::int64_t>(v);
}
std::int64_t Trunc(double v) { return Clamp64(v); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t Round(double v) { return Clamp64(v >= 0 ? v + 0.5 : v - 0.5); }
vr_int Out(std::int64_t v) { return static_cast<vr_int>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }

bool InRange(std::int64_t x, std::int64_t y) { return x >= 0 && x <= VR_COORD_MAX && y >= 0 && y <= VR_COORD_MAX; }

struct Pt {
  std::int64_t x, y;
};

// The point is written for code 2 as well, so a caller can still use one that lies out of range.
int OnePoint(Pt p, vr_int* ox, vr_int* oy) {
  *ox = Out(p.x);
  *oy = Out(p.y);
  return InRange(p.x, p.y) ? 1 : 2;
}

// Two points in the given order; 3, 4 or 5 by how many are in range.
int TwoPoints(Pt p, Pt q, vr_int* ox1, vr_int* oy1, vr_int* ox2, vr_int* oy2) {
  *ox1 = Out(p.x);
  *oy1 = Out(p.y);
  *ox2 = Out(q.x);
  *oy2 = Out(q.y);
  // Each point in range takes one off: both in range give 3, one gives 4, none gives 5.
  return 5 - InRange(p.x, p.y) - InRange(q.x, q.y);
}

double Sq(double v) { return v * v; }

bool IsStraight(const V_Record* r) { return V_Type_in(r, V_STRAIGHT_TYPES); }
bool IsCircular(const V_Record* r) { return V_Type_in(r, V_CIRCULAR_TYPES); }
bool IsFullCircle(const V_Record* r) { return V_Type_in(r, V_FULL_CIRCLE_TYPES); }

}  // namespace

// The line-circle and circle-circle intersections read this value to tell a touch from a crossing
// or a miss. VrResetContext puts it back to 1.
void Set_intersect_tolerance(vr_int tolerance) { VrContext().intersect_tolerance = tolerance; }

// The corners may come in either order and the border counts as inside. For a level line the box
// has no height, so y must match exactly.
int point_in_span_box(vr_int x, vr_int y, vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  const bool in_x = x1 <= x2 ? (x1 <= x && x <= x2) : (x2 <= x && x <= x1);
  const bool in_y = y1 <= y2 ? (y1 <= y && y <= y2) : (y2 <= y && y <= y1);
  return in_x && in_y;
}

// The comparison is strict: equal distances answer 0, and callers then settle on the second point.
int point_is_nearer(vr_int x0, vr_int y0, vr_int xa, vr_int ya, vr_int xb, vr_int yb) {
  return dist_sq(x0, y0, xa, ya) < dist_sq(x0, y0, xb, yb);
}

double dist_sq(vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  // One operand is widened before subtracting, as the difference of two 32-bit coordinates may not
  // fit 32 bits.
  return Sq(static_cast<double>(x2) - x1) + Sq(static_cast<double>(y2) - y1);
}

// A junction that is not the record's start is taken to be its end, so pass one of the record's
// own junctions. If both ends share it, the start is measured.
double dist_sq_to_junction_end(vr_int x, vr_int y, const V_Record* record, const V_Record* junction) {
  const VrPoint p = record->u.link.start_junction == junction ? V_Start_point(record) : V_End_point(record);
  return dist_sq(x, y, p.x, p.y);
}

double dist_sq_to_nearest_end(vr_int x, vr_int y, const V_Record* record) {
  const VrPoint s = V_Start_point(record), e = V_End_point(record);
  return std::fmin(dist_sq(x, y, s.x, s.y), dist_sq(x, y, e.x, e.y));
}

// With both ends equally far the end junction is returned.
V_Record* nearest_end_junction(vr_int x, vr_int y, const V_Record* record) {
  const VrPoint s = V_Start_point(record), e = V_End_point(record);
  return point_is_nearer(x, y, s.x, s.y, e.x, e.y) ? record->u.link.start_junction : record->u.link.end_junction;
}

void nearest_end_point(vr_int x, vr_int y, const V_Record* record, vr_int* ox, vr_int* oy) {
  const VrPoint s = V_Start_point(record), e = V_End_point(record);
  const VrPoint p = point_is_nearer(x, y, s.x, s.y, e.x, e.y) ? s : e;
  *ox = p.x;
  *oy = p.y;
}

double dist_sq_to_line(vr_int x, vr_int y, vr_int px, vr_int py, vr_int ux, vr_int uy) {
  // The foot starts at the base point because a zero direction leaves it unwritten; the result is
  // then the distance to that base point.
  vr_int fx = px, fy = py;
  project_point_on_line(x, y, px, py, ux, uy, &fx, &fy);
  return dist_sq(x, y, fx, fy);
}

// Exact, in floating point: through a truncated midpoint, a 16-bit direction and a truncated
// foot, points of the line itself came out 2 to 5 square pixels off it.
double dist_sq_to_line_2pt(vr_int x, vr_int y, vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  const double length_sq = dx * dx + dy * dy;
  if (length_sq == 0) return dist_sq(x, y, x1, y1);
  // The cross product divided by the length is the perpendicular distance. For the line (0,0) to
  // (4,0) and the point (1,3): cross = 12, and 144 / 16 = 9.
  const double cross = dx * (static_cast<double>(y) - y1) - dy * (static_cast<double>(x) - x1);
  return cross * cross / length_sq;
}

double dist_sq_to_circle(vr_int x, vr_int y, vr_int cx, vr_int cy, vr_int r) {
  vr_int fx, fy;
  // The centre has no nearest point on the circle, but its distance to the circle is r in every
  // direction.
  if (project_point_on_circle(x, y, cx, cy, r, &fx, &fy) == 0) return Sq(r);
  return dist_sq(x, y, fx, fy);
}

double dist_sq_to_record(vr_int x, vr_int y, const V_Record* record) {
  const bool ext = V_Is_extended(record);
  if (IsStraight(record)) {
    const V_Straight& l = V_Line_carrier(record, ext);
    return dist_sq_to_line(x, y, l.x, l.y, l.dx, l.dy);
  }
  if (IsCircular(record)) {
    const V_Circular& c = V_Circle_carrier(record, ext);
    return dist_sq_to_circle(x, y, c.cx, c.cy, c.r);
  }
  // The largest double keeps a record without a line or circle carrier from winning a search for
  // the nearest.
  return DBL_MAX;
}

// A record without a fit accumulator counts as 0 points.
double record_count_sq(const V_Record* record) {
  const V_Regres* regres = record->u.link.regres;
  return regres != nullptr ? Sq(regres->count) : 0.0;
}

// For the line (0,0) to (10,0) the point (5,-3) gives 30 and answers 1, while (5,3) gives -30 and
// answers 0. Left is thus meant with y growing downwards. A point on the line answers 0.
int point_left_of_line(vr_int x, vr_int y, vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  // Differences of full-range coordinates need 33 bits, their products 66.
  const __int128 v = static_cast<__int128>(static_cast<std::int64_t>(y2) - y1) * (static_cast<std::int64_t>(x) - x1) +
                     static_cast<__int128>(static_cast<std::int64_t>(x1) - x2) * (static_cast<std::int64_t>(y) - y1);
  return v > 0;
}

// The record's ends may lie beside its carrier, so they are projected onto it before the box is
// formed. The tested point is not projected and must itself come from the carrier; on a level or
// upright line one unit of deviation already fails.
int point_within_line_span(vr_int x, vr_int y, const V_Record* record) {
  const bool ext = V_Is_extended(record);
  const V_Straight& l = V_Line_carrier(record, ext);
  const VrPoint s = V_Start_point(record, ext), e = V_End_point(record, ext);
  vr_int sx = s.x, sy = s.y, ex = e.x, ey = e.y;
  project_point_on_line(s.x, s.y, l.x, l.y, l.dx, l.dy, &sx, &sy);
  project_point_on_line(e.x, e.y, l.x, l.y, l.dx, l.dy, &ex, &ey);
  return point_in_span_box(x, y, sx, sy, ex, ey);
}

// An arc runs from its end to its start with rising atan2 angle, and the side of the centre
// against a chord tells whether the sweep over that chord exceeds half a turn. With centre (0,0),
// start (0,10) and end (10,0), the point (7,7) is within and (-7,-7) is not.
int point_within_arc_span(vr_int x, vr_int y, const V_Record* record) {
  const bool ext = V_Is_extended(record);
  const V_Circular& c = V_Circle_carrier(record, ext);
  const VrPoint s = V_Start_point(record, ext), e = V_End_point(record, ext);
  // The side of the centre against the line from q to r.
  auto side = [&](vr_int qx, vr_int qy, vr_int rx, vr_int ry) {
    return point_left_of_line(c.cx, c.cy, qx, qy, rx, ry);
  };
  // At most half a turn: both partial sweeps, end to point and point to start, must stay within
  // half a turn too.
  if (side(e.x, e.y, s.x, s.y) == 0) return side(x, y, s.x, s.y) == 0 && side(e.x, e.y, x, y) == 0;
  // More than half a turn: one partial sweep within half a turn is enough, because a point in the
  // gap makes both of them longer.
  return side(x, y, s.x, s.y) == 0 || side(e.x, e.y, x, y) == 0;
}

// Tests the extent along the carrier and not the distance from it, so the point should already lie
// on the carrier. A full circle accepts any point for that reason.
int point_within_record(vr_int x, vr_int y, const V_Record* record) {
  if (IsStraight(record)) return point_within_line_span(x, y, record);
  if (IsFullCircle(record)) return 1;
  if (V_Type(record) == V_ARC || V_Type(record) == V_COMPOSED_ARC) return point_within_arc_span(x, y, record);
  return 0;
}

int records_overlap(const V_Record* a, const V_Record* b) {
  // Does a point of one record project into the end-point box of the other?
  auto projects_into = [](VrPoint p, const V_Record* onto) {
    vr_int fx, fy;
    if (project_point_on_record(p.x, p.y, onto, &fx, &fy) == 0) return false;
    // The ends are asked for in extended form, while the projection goes by the record's own form,
    // so both records should already be converted.
    const VrPoint s = V_Start_point(onto, true), e = V_End_point(onto, true);
    return point_in_span_box(fx, fy, s.x, s.y, e.x, e.y) != 0;
  };
  // Both directions are needed: the ends of a long record do not project into a short one lying
  // beside its middle, but the short one's ends project into the long one.
  return projects_into(V_Start_point(a, true), b) || projects_into(V_End_point(a, true), b) ||
         projects_into(V_Start_point(b, true), a) || projects_into(V_End_point(b, true), a);
}

// The direction may have any length, as t is divided by its square. From base (0,0) along (3,4)
// the point (5,0) has t = 15 / 25 = 0.6; the foot (1.8, 2.4) is truncated to (1,2). A zero
// direction returns 0 and leaves the outputs alone.
int project_point_on_line(vr_int x, vr_int y, vr_int px, vr_int py, vr_int ux, vr_int uy, vr_int* ox, vr_int* oy) {
  const double uu = Sq(ux) + Sq(uy);
  if (uu == 0) return 0;
  const double t = (static_cast<double>(uy) * (static_cast<double>(y) - py) +
                    static_cast<double>(ux) * (static_cast<double>(x) - px)) /
                   uu;
  return OnePoint({Trunc(px + ux * t), Trunc(py + uy * t)}, ox, oy);
}

// Builds both ends of the diameter through the point and takes the nearer, which works for a
// negative radius as well. For centre (0,0), radius 10 and point (3,4), L is 5 and the result is
// (6,8). At the centre no diameter is defined, so 0 is returned and nothing is written.
int project_point_on_circle(vr_int x, vr_int y, vr_int cx, vr_int cy, vr_int r, vr_int* ox, vr_int* oy) {
  const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
  const double L = std::sqrt(dx * dx + dy * dy);
  if (L == 0) return 0;
  const Pt a{Round(cx + dx * r / L), Round(cy + dy * r / L)};
  const Pt b{Round(cx - dx * r / L), Round(cy - dy * r / L)};
  auto d2 = [&](Pt p) { return Sq(static_cast<double>(p.x) - x) + Sq(static_cast<double>(p.y) - y); };
  return OnePoint(d2(a) < d2(b) ? a : b, ox, oy);
}

// A record with neither a line nor a circle carrier returns 0 and leaves the outputs untouched.
int project_point_on_record(vr_int x, vr_int y, const V_Record* record, vr_int* ox, vr_int* oy) {
  const bool ext = V_Is_extended(record);
  if (IsStraight(record)) {
    const V_Straight& l = V_Line_carrier(record, ext);
    return project_point_on_line(x, y, l.x, l.y, l.dx, l.dy, ox, oy);
  }
  if (IsCircular(record)) {
    const V_Circular& c = V_Circle_carrier(record, ext);
    return project_point_on_circle(x, y, c.cx, c.cy, c.r, ox, oy);
  }
  return 0;
}

int intersect_lines_2pt(vr_int x1, vr_int y1, vr_int x2, vr_int y2, vr_int x3, vr_int y3, vr_int x4, vr_int y4,
                        vr_int* ox, vr_int* oy) {
  // Each line is written as A * x + B * y + C = 0 and the pair is solved by determinants. The
  // lines (0,0)-(4,4) and (0,4)-(4,0) give D = -32 and meet at (2,2).
  const double A1 = static_cast<double>(y2) - y1, B1 = static_cast<double>(x1) - x2, C1 = -(x1 * A1 + y1 * B1);
  const double A2 = static_cast<double>(y4) - y3, B2 = static_cast<double>(x3) - x4, C2 = -(x3 * A2 + y3 * B2);
  const double D = A1 * B2 - A2 * B1;
  // D is 0 for parallel lines and also when two points defining a line coincide.
  if (D == 0) return 0;
  return OnePoint({Round((B1 * C2 - B2 * C1) / D), Round((A2 * C1 - A1 * C2) / D)}, ox, oy);
}

int intersect_lines_dir(vr_int px1, vr_int py1, vr_int ux1, vr_int uy1, vr_int px2, vr_int py2, vr_int ux2, vr_int uy2,
                        vr_int* ox, vr_int* oy) {
  const double D = static_cast<double>(ux2) * uy1 - static_cast<double>(ux1) * uy2;
  if (D == 0) return 0;
  const double t = (ux2 * (static_cast<double>(py2) - py1) - uy2 * (static_cast<double>(px2) - px1)) / D;
  const double X = px1 + ux1 * t, Y = py1 + uy1 * t;
  // Nearly parallel lines can meet beyond 32 bits. That counts as no crossing, since a saturated
  // point would lie on neither line; midline_of_lines then treats the lines as parallel.
  if (std::fabs(X) > 2147483647.0 || std::fabs(Y) > 2147483647.0) return 0;
  return OnePoint({Round(X), Round(Y)}, ox, oy);
}

int intersect_line_2pt_circle(vr_int cx, vr_int cy, vr_int r, vr_int x1, vr_int y1, vr_int x2, vr_int y2, vr_int* ox1,
                              vr_int* oy1, vr_int* ox2, vr_int* oy2) {
  std::int16_t ux, uy;
  // The differences are passed in 64 bits, so far points do not wrap before they are scaled down.
  UnitDirection(std::int64_t{x2} - x1, std::int64_t{y2} - y1, &ux, &uy);
  const double uu = Sq(ux) + Sq(uy);
  if (uu == 0) return 0;  // two equal points make no line: no point rather than a division by zero
  const double dx = static_cast<double>(cx) - x1, dy = static_cast<double>(cy) - y1;
  const double cross = ux * dy - uy * dx;
  // This is the square of half the chord, scaled by the squared direction length uu. Between -1
  // and 1 the line counts as touching, and the foot of the centre is the one point.
  const double disc = Sq(r) * uu - cross * cross;
  const double dot = ux * dx + uy * dy;
  if (disc < -1) return 0;
  if (disc < 1) return OnePoint({Round(x1 + ux * dot / uu), Round(y1 + uy * dot / uu)}, ox1, oy1);
  const double s = std::sqrt(disc);
  const Pt p{Round(x1 + ux * (dot - s) / uu), Round(y1 + uy * (dot - s) / uu)};
  const Pt q{Round(x1 + ux * (dot + s) / uu), Round(y1 + uy * (dot + s) / uu)};
  // The point on the side of the line's first point comes first if it is in range; otherwise the
  // other one does. A caller reading just the first output thus gets a point in range when there
  // is one.
  return InRange(p.x, p.y) ? TwoPoints(p, q, ox1, oy1, ox2, oy2) : TwoPoints(q, p, ox1, oy1, ox2, oy2);
}

int intersect_line_dir_circle(vr_int px, vr_int py, vr_int ux, vr_int uy, vr_int cx, vr_int cy, vr_int r, vr_int* ox1,
                              vr_int* oy1, vr_int* ox2, vr_int* oy2) {
  const double T = VrContext().intersect_tolerance;
  vr_int fx, fy;
  if (project_point_on_line(cx, cy, px, py, ux, uy, &fx, &fy) == 0) return 0;
  // By how much the line passes outside the circle. With tolerance 1 and radius 100, a foot 102
  // from the centre gives no point, one at 100.5 is a touch and one at 90 leads to two points.
  const double d = std::sqrt(dist_sq(cx, cy, fx, fy)) - r;
  if (d > T) return 0;
  if (d >= -T) return OnePoint({fx, fy}, ox1, oy1);
  const double dx = static_cast<double>(cx) - px, dy = static_cast<double>(cy) - py;
  const double uu = Sq(ux) + Sq(uy);
  const double cross = ux * dy - uy * dx;
  const double dot = ux * dx + uy * dy;
  // The foot was truncated, so the exact difference can come out slightly negative near a touch;
  // the absolute value keeps the root real.
  const double s = std::sqrt(std::fabs(Sq(r) * uu - cross * cross));
  const Pt p{Round(px + ux * (dot - s) / uu), Round(py + uy * (dot - s) / uu)};
  const Pt q{Round(px + ux * (dot + s) / uu), Round(py + uy * (dot + s) / uu)};
  return TwoPoints(p, q, ox1, oy1, ox2, oy2);
}

int intersect_circles(vr_int cx1, vr_int cy1, vr_int r1, vr_int cx2, vr_int cy2, vr_int r2, vr_int* ox1, vr_int* oy1,
                      vr_int* ox2, vr_int* oy2) {
  const double T = VrContext().intersect_tolerance;
  // Each value tells how far the nearest point of one circle lies outside the other. Both clearly
  // negative means a crossing. A small circle inside a large one fails on one of the two, as the
  // large circle's line stays outside the small one.
  const double d1 = std::sqrt(dist_sq_to_circle(cx1, cy1, cx2, cy2, r2)) - r1;
  const double d2 = std::sqrt(dist_sq_to_circle(cx2, cy2, cx1, cy1, r1)) - r2;
  const double dx = static_cast<double>(cx1) - cx2, dy = static_cast<double>(cy1) - cy2;
  const double D2 = dx * dx + dy * dy;
  if (d1 < -T && d2 < -T) {
    if (D2 == 0) return 0;
    const double u = Sq(r1), v = Sq(r2);
    // The common chord crosses the line of centres at the fraction e of the way from centre 2 to
    // centre 1, and s is half the chord as a fraction of that distance. For centres (6,0) and
    // (0,0) with radii 5: Q = 2304, s = 2/3 and e = 0.5, giving (3,4) and (3,-4).
    const double Q = std::fabs(D2 * (2 * (u + v) - D2) - Sq(u - v));
    const double k = 0.5 / D2;
    const double s = std::sqrt(Q) * k;
    const double e = 0.5 - k * (u - v);
    const double bx = cx2 + dx * e, by = cy2 + dy * e;
    return TwoPoints({Round(bx - dy * s), Round(by + dx * s)}, {Round(bx + dy * s), Round(by - dx * s)}, ox1, oy1, ox2,
                     oy2);
  }
  // The circles touch within the tolerance: the centre of the smaller one is projected onto the
  // larger, and that single point goes to both output pairs.
  if (d1 <= T && d2 <= T) {
    // Circles with one centre have no line of centres to project along.
    if (D2 == 0) return 0;
    vr_int x, y;
    const int code = r1 < r2 ? project_point_on_circle(cx1, cy1, cx2, cy2, r2, &x, &y)
                             : project_point_on_circle(cx2, cy2, cx1, cy1, r1, &x, &y);
    if (code == 0) return 0;
    *ox1 = *ox2 = x;
    *oy1 = *oy2 = y;
    return code;
  }
  return 0;
}

// Finds where the carriers of two records meet, preferring the meeting point that belongs to the
// given junction. The form of the first record is used to read both, so the two must be in the
// same form.
int intersect_records(const V_Record* junction, const V_Record* a, const V_Record* b, vr_int* ox, vr_int* oy) {
  const bool ext = V_Is_extended(a);
  vr_int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int code;
  bool line_pair = false;
  if (IsStraight(a) && IsStraight(b)) {
    const V_Straight &la = V_Line_carrier(a, ext), &lb = V_Line_carrier(b, ext);
    code = intersect_lines_dir(la.x, la.y, la.dx, la.dy, lb.x, lb.y, lb.dx, lb.dy, &x1, &y1);
    line_pair = true;
  } else if (IsStraight(a) && IsCircular(b)) {
    const V_Straight& l = V_Line_carrier(a, ext);
    const V_Circular& c = V_Circle_carrier(b, ext);
    code = intersect_line_dir_circle(l.x, l.y, l.dx, l.dy, c.cx, c.cy, c.r, &x1, &y1, &x2, &y2);
  } else if (IsCircular(a) && IsStraight(b)) {
    const V_Straight& l = V_Line_carrier(b, ext);
    const V_Circular& c = V_Circle_carrier(a, ext);
    code = intersect_line_dir_circle(l.x, l.y, l.dx, l.dy, c.cx, c.cy, c.r, &x1, &y1, &x2, &y2);
  } else if (IsCircular(a) && IsCircular(b)) {
    const V_Circular &ca = V_Circle_carrier(a, ext), &cb = V_Circle_carrier(b, ext);
    code = intersect_circles(ca.cx, ca.cy, ca.r, cb.cx, cb.cy, cb.r, &x1, &y1, &x2, &y2);
  } else {
    return 0;
  }
  if (code == 0) return 0;
  if (code <= 2) {
    *ox = x1;
    *oy = y1;
    // The code changes its meaning here: 1 stands for two crossing lines, 2 for a single point
    // involving a circle, whether or not the point is in range.
    return line_pair ? 1 : 2;
  }
  // Two points: take the one that belongs at the junction.
  const VrPoint J = V_Junction_centre(junction);
  // Equal distances choose the second point, as point_is_nearer is strict.
  auto nearer_first = [&](VrPoint to) { return point_is_nearer(to.x, to.y, x1, y1, x2, y2) != 0; };
  bool first;
  if (IsFullCircle(a) && IsFullCircle(b)) {
    first = nearer_first(J);
  } else {
    // A full circle has no end to go by, so the first record that has ends decides through the one
    // at this junction.
    const V_Record* d = !IsFullCircle(a) ? a : b;
    const bool at_start = d->u.link.start_junction == junction;
    const bool at_end = d->u.link.end_junction == junction;
    const VrPoint S = V_Start_point(d), E = V_End_point(d);
    if (at_start && !at_end) {
      first = nearer_first(S);
    } else if (at_end && !at_start) {
      first = nearer_first(E);
    } else if (at_start && at_end) {
      // With both ends at the junction they must agree on a point. Both orders are tested because
      // a tie satisfies neither; a tie or a disagreement leaves the choice to the junction's
      // centre.
      const bool s1 = point_is_nearer(S.x, S.y, x1, y1, x2, y2), s2 = point_is_nearer(S.x, S.y, x2, y2, x1, y1);
      const bool e1 = point_is_nearer(E.x, E.y, x1, y1, x2, y2), e2 = point_is_nearer(E.x, E.y, x2, y2, x1, y1);
      if (s1 && e1)
        first = true;
      else if (s2 && e2)
        first = false;
      else
        first = nearer_first(J);
    } else {
      first = nearer_first(J);
    }
  }
  *ox = first ? x1 : x2;
  *oy = first ? y1 : y2;
  return 1;
}

// Tries the members in a fixed order and returns the first that is hit within its own extent. The
// record itself is not checked, so its carrier may be prolonged to reach the point. The outputs
// are written on a hit and not otherwise.
int intersect_with_member_records(const V_Record* junction, const V_Record* record, const V_Record* crossover,
                                  vr_int* ox, vr_int* oy, V_Record** member) {
  const V_Crossover& x = crossover->u.cross;
  for (V_Record* m : {x.ivec, x.link1, x.link2}) {
    vr_int px, py;
    const int code = intersect_records(junction, record, m, &px, &py);
    if (code != 0 && point_within_record(px, py, m)) {
      *ox = px;
      *oy = py;
      *member = m;
      return code;
    }
  }
  return 0;
}

int intersect_member_records(const V_Record* junction, const V_Record* crossover_a, const V_Record* crossover_b,
                             vr_int* ox, vr_int* oy, V_Record** member_a, V_Record** member_b) {
  const V_Crossover &a = crossover_a->u.cross, &b = crossover_b->u.cross;
  // The order is the preference: the two ivec members first, then an ivec with a link, then links
  // among themselves. The first pair whose meeting point lies within both members wins, even if a
  // later pair meets closer to the junction.
  const V_Record* const pairs[9][2] = {{a.ivec, b.ivec},   {a.ivec, b.link1},  {a.ivec, b.link2},
                                       {a.link1, b.ivec},  {a.link2, b.ivec},  {a.link1, b.link1},
                                       {a.link1, b.link2}, {a.link2, b.link1}, {a.link2, b.link2}};
  for (const auto& pair : pairs) {
    vr_int px, py;
    const int code = intersect_records(junction, pair[0], pair[1], &px, &py);
    if (code != 0 && point_within_record(px, py, pair[0]) && point_within_record(px, py, pair[1])) {
      *ox = px;
      *oy = py;
      *member_a = const_cast<V_Record*>(pair[0]);
      *member_b = const_cast<V_Record*>(pair[1]);
      return code;
    }
  }
  return 0;
}

int midline_of_records(const V_Record* a, const V_Record* b, vr_int* ox, vr_int* oy, std::int16_t* oux,
                       std::int16_t* ouy) {
  const bool ext = V_Is_extended(a);
  if (IsStraight(a) && IsStraight(b)) {
    const V_Straight &la = V_Line_carrier(a, ext), &lb = V_Line_carrier(b, ext);
    return midline_of_lines(la.x, la.y, la.dx, la.dy, lb.x, lb.y, lb.dx, lb.dy, ox, oy, oux, ouy);
  }
  // Picks whichever of the two is straight, so one call serves both orders; it stays null when
  // neither is straight or a type has no carrier.
  const V_Record* line = IsStraight(a) && IsCircular(b) ? a : IsCircular(a) && IsStraight(b) ? b : nullptr;
  if (line != nullptr) {
    const V_Straight& l = V_Line_carrier(line, ext);
    const V_Circular& c = V_Circle_carrier(line == a ? b : a, ext);
    return midline_of_line_and_circle(l.x, l.y, l.dx, l.dy, c.cx, c.cy, c.r, ox, oy, oux, ouy);
  }
  if (IsCircular(a) && IsCircular(b)) {
    const V_Circular &ca = V_Circle_carrier(a, ext), &cb = V_Circle_carrier(b, ext);
    return midline_of_circles(ca.cx, ca.cy, ca.r, cb.cx, cb.cy, cb.r, ox, oy, oux, ouy);
  }
  return 0;
}

int midline_of_lines(vr_int px1, vr_int py1, vr_int ux1, vr_int uy1, vr_int px2, vr_int py2, vr_int ux2, vr_int uy2,
                     vr_int* ox, vr_int* oy, std::int16_t* oux, std::int16_t* ouy) {
  vr_int x, y;
  // Without a usable crossing the lines count as parallel: the midline runs halfway between the
  // base points in the first line's direction, whose parts must fit 16 bits.
  if (intersect_lines_dir(px1, py1, ux1, uy1, px2, py2, ux2, uy2, &x, &y) == 0) {
    *ox = static_cast<vr_int>((static_cast<std::int64_t>(px1) + px2) / 2);
    *oy = static_cast<vr_int>((static_cast<std::int64_t>(py1) + py2) / 2);
    *oux = static_cast<std::int16_t>(ux1);
    *ouy = static_cast<std::int16_t>(uy1);
    return 1;
  }
  vr_int f1x = px1, f1y = py1, f2x = px2, f2y = py2;
  // Each base point is projected onto the other line, and the middle of the two feet gives the
  // second point that fixes the midline's direction.
  project_point_on_line(px1, py1, px2, py2, ux2, uy2, &f1x, &f1y);
  project_point_on_line(px2, py2, px1, py1, ux1, uy1, &f2x, &f2y);
  const std::int64_t mx = (static_cast<std::int64_t>(f1x) + f2x + 1) / 2;
  const std::int64_t my = (static_cast<std::int64_t>(f1y) + f2y + 1) / 2;
  // If the middle falls on the crossing itself, there is no direction to take from it.
  if (x == mx && y == my) return 0;
  *ox = x;
  *oy = y;
  unit_direction(Out(x - mx), Out(y - my), oux, ouy);
  return 1;
}

// Puts the midline halfway between the centre's foot on the line and the circle point nearest to
// that foot, parallel to the line. For the line y = 0 and a circle at (50,40) with radius 10, the
// foot is (50,0), the circle point (50,30) and the middle (50,15).
int midline_of_line_and_circle(vr_int px, vr_int py, vr_int ux, vr_int uy, vr_int cx, vr_int cy, vr_int r, vr_int* ox,
                               vr_int* oy, std::int16_t* oux, std::int16_t* ouy) {
  vr_int fx, fy, tx, ty;
  if (project_point_on_line(cx, cy, px, py, ux, uy, &fx, &fy) == 0) return 0;
  // This fails when the line runs through the centre, because the foot then has no nearest point
  // on the circle.
  if (project_point_on_circle(fx, fy, cx, cy, r, &tx, &ty) == 0) return 0;
  vr_int mx = Out((static_cast<std::int64_t>(fx) + tx + 1) / 2);
  vr_int my = Out((static_cast<std::int64_t>(fy) + ty + 1) / 2);
  // Pull the point into the coordinate range along the line through it.
  const vr_int nx = Out(static_cast<std::int64_t>(mx) + ux), ny = Out(static_cast<std::int64_t>(my) + uy);
  // Moves the point along the midline onto an edge of the range: from (-10,5) in direction (1,1)
  // the left edge is met at (0,15). If the line runs parallel to the edge the point stays where it
  // is. The second point nx, ny remains valid after a first pull, as the moved point is still on
  // the same line up to rounding.
  auto pull = [&](vr_int x3, vr_int y3, vr_int x4, vr_int y4) {
    vr_int x, y;
    if (intersect_lines_2pt(mx, my, nx, ny, x3, y3, x4, y4, &x, &y) != 0) {
      mx = x;
      my = y;
    }
  };
  if (mx < 0)
    pull(0, 0, 0, VR_COORD_MAX);
  else if (mx > VR_COORD_MAX)
    pull(VR_COORD_MAX, 0, VR_COORD_MAX, VR_COORD_MAX);
  // Tested after the x edges because a pull to one of those also changes my.
  if (my < 0)
    pull(0, 0, VR_COORD_MAX, 0);
  else if (my > VR_COORD_MAX)
    pull(0, VR_COORD_MAX, VR_COORD_MAX, VR_COORD_MAX);
  *ox = mx;
  *oy = my;
  *oux = static_cast<std::int16_t>(ux);
  *ouy = static_cast<std::int16_t>(uy);
  return 1;
}

int midline_of_circles(vr_int cx1, vr_int cy1, vr_int r1, vr_int cx2, vr_int cy2, vr_int r2, vr_int* ox, vr_int* oy,
                       std::int16_t* oux, std::int16_t* ouy) {
  std::int16_t ux, uy;
  // This is the vector between the centres turned by a quarter, the direction of a common chord or
  // tangent.
  UnitDirection(std::int64_t{cy2} - cy1, std::int64_t{cx1} - cx2, &ux, &uy);
  vr_int x1, y1, x2, y2;
  const int code = intersect_circles(cx1, cy1, r1, cx2, cy2, r2, &x1, &y1, &x2, &y2);
  vr_int x, y;
  if (code == 0) {
    // No meeting point and centres no further apart than the radii together means one circle lies
    // inside the other, or they share a centre; there is no gap between them to halve.
    if (dist_sq(cx1, cy1, cx2, cy2) <= Sq(static_cast<double>(r1) + r2)) return 0;
    vr_int ax, ay, bx, by;
    // The two points facing each other across the gap are averaged. For centres (0,0) and (100,0)
    // with radii 20 and 30 they are (20,0) and (70,0), and x becomes 91 / 2 = 45.
    project_point_on_circle(cx1, cy1, cx2, cy2, r2, &ax, &ay);
    project_point_on_circle(cx2, cy2, cx1, cy1, r1, &bx, &by);
    x = Out((static_cast<std::int64_t>(ax) + bx + 1) / 2);
    y = Out((static_cast<std::int64_t>(ay) + by + 1) / 2);
  } else if (code <= 2) {
    x = x1;
    // One meeting point is used as it stands; for two, the point where their chord crosses the
    // line of centres is taken.
    y = y1;
  } else if (intersect_lines_2pt(x1, y1, x2, y2, cx1, cy1, cx2, cy2, &x, &y) == 0) {
    return 0;  // the two points rounded to one: no chord, so no point rather than an unset one
  }
  *ox = x;
  *oy = y;
  *oux = ux;
  *ouy = uy;
  return 1;
}

int circle_through_3_points_int(vr_int x1, vr_int y1, vr_int x2, vr_int y2, vr_int x3, vr_int y3, vr_int* ocx,
                                vr_int* ocy, vr_int* orad) {
  // Taking the third point as origin shortens the formulas. For (2,0), (0,2) and (0,0): g = -8 and
  // both numerators are -8, so the centre is (1,1).
  const std::int64_t a = static_cast<std::int64_t>(x1) - x3, b = static_cast<std::int64_t>(y1) - y3;
  const std::int64_t c = static_cast<std::int64_t>(x2) - x3, d = static_cast<std::int64_t>(y2) - y3;
  const std::int64_t g = 2 * (b * c - a * d);
  // The three points lie on one line or two of them coincide.
  if (g == 0) return 0;
  const std::int64_t h = c * c + d * d, l = a * a + b * b;
  // Each centre coordinate passes through single precision, as the stored results do.
  const auto single = [](std::int64_t v) { return Out(Round(static_cast<float>(v))); };
  // The numerators reach about 2^82 for points across the extended range.
  const auto offset = [g](__int128 numerator) {
    // The quotient is held to half the 64-bit range so that adding the third point's coordinate
    // cannot overflow.
    const __int128 q = numerator / g;
    return static_cast<std::int64_t>(q > INT64_MAX / 2 ? INT64_MAX / 2 : q < INT64_MIN / 2 ? INT64_MIN / 2 : q);
  };
  const vr_int cx = single(x3 + offset(static_cast<__int128>(b) * h - static_cast<__int128>(d) * l));
  const vr_int cy = single(y3 + offset(static_cast<__int128>(c) * l - static_cast<__int128>(a) * h));
  // The radius is measured from the centre as rounded to the third point, so it fits the stored
  // centre and not the exact one.
  const std::int64_t dx = static_cast<std::int64_t>(x3) - cx, dy = static_cast<std::int64_t>(y3) - cy;
  *ocx = cx;
  *ocy = cy;
  // dx and dy stay within 33 bits, so the sum of squares fits 67 bits: take the root in
  // double precision when it passes 64.
  const unsigned __int128 sum =
      static_cast<unsigned __int128>(dx * static_cast<__int128>(dx) + dy * static_cast<__int128>(dy));
  *orad = sum > UINT64_MAX ? Out(static_cast<std::int64_t>(std::sqrt(static_cast<double>(sum))))
                           : Out(static_cast<std::int64_t>(Int_sqrt_wide(static_cast<std::uint64_t>(sum))));
  return 1;
}

void unit_direction(vr_int dx, vr_int dy, std::int16_t* ux, std::int16_t* uy) { UnitDirection(dx, dy, ux, uy); }

// Returns a direction of length about 32767. For (3,4) the larger part is first scaled to 1,
// giving (0.75, 1) with L = 1.25, and the result is (19660, 26213).
void UnitDirection(std::int64_t dx, std::int64_t dy, std::int16_t* ux, std::int16_t* uy) {
  const std::int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  // Diagonals get 32767 divided by the root of 2, cut to 23169. A zero vector also comes here and
  // gives (0,0), so it does not reach the divisions below; callers recognise it by a squared
  // length of 0.
  if (ax == ay) {
    *ux = dx == 0 ? 0 : static_cast<std::int16_t>(dx > 0 ? 23169 : -23169);
    *uy = dx == 0 ? 0 : static_cast<std::int16_t>(dy > 0 ? 23169 : -23169);
    return;
  }
  double ex, ey;
  if (ax < ay) {
    ex = static_cast<double>(dx) / static_cast<double>(ay);
    ey = dy > 0 ? 1.0 : -1.0;
  } else {
    ex = dx > 0 ? 1.0 : -1.0;
    ey = static_cast<double>(dy) / static_cast<double>(ax);
  }
  const double L = std::sqrt(ex * ex + ey * ey);
  const auto sx = static_cast<std::int16_t>(ex * 32767.0), sy = static_cast<std::int16_t>(ey * 32767.0);
  *ux = static_cast<std::int16_t>(sx / L);
  *uy = static_cast<std::int16_t>(sy / L);
}

float angle_of_vector(vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  // Vertical directions get fixed quarter-turn values. Two equal points fall in here as well and
  // answer pi/2.
  if (x1 == x2) return static_cast<std::int64_t>(y2) - y1 >= 0 ? 1.5707964f : 4.712389f;
  float a = static_cast<float>(std::atan2(static_cast<double>(y2) - y1, static_cast<double>(x2) - x1));
  // atan2 returns negative angles for the lower half; adding a full turn brings them up, so (0,0)
  // to (1,-1) gives about 5.498 instead of -0.785.
  if (a < 0) a = static_cast<float>(a + kTwoPi);
  return a;
}

std::int32_t angle_scaled(vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  // Just below a full turn the single-precision angle rounds up past 2 pi; the scaled
  // value then stays at the top of the range instead of overflowing.
  return Out(Trunc(angle_of_vector(x1, y1, x2, y2) / kTwoPi * 2147483647.0));
}

// Measures the turn from the second point to the first with rising atan2 angle, the direction in
// which point_within_arc_span runs from an arc's end to its start. Around (0,0), first point
// (0,10) and second (10,0) give pi/2; swapped they give 3 pi/2.
float sweep_angle(vr_int cx, vr_int cy, vr_int x1, vr_int y1, vr_int x2, vr_int y2) {
  // A point on the centre has no angle, so the sweep is 0.
  if ((x1 == cx && y1 == cy) || (x2 == cx && y2 == cy)) return 0.0f;
  const auto a1 = static_cast<float>(std::atan2(static_cast<double>(y1) - cy, static_cast<double>(x1) - cx));
  const auto a2 = static_cast<float>(std::atan2(static_cast<double>(y2) - cy, static_cast<double>(x2) - cx));
  if (a1 > a2) return a1 - a2;
  // Equal angles end up here and count as a full turn, not as 0.
  return static_cast<float>(kTwoPi - (a2 - a1));
}
