/*
 * Implements the stored records, transforms, bounding boxes and containment tests of the
 * fixed-size figures. Each record starts with the base block and the line style, followed by the
 * geometry in an order that the matching Write and Read share. Transforms pass the stored points
 * through one mapping object and then adjust what a point mapping cannot reach: radii, semi-axes,
 * the ellipse rotation and the order of arc ends. Arc queries first exchange the ends when the
 * direction flag is 1, so the rest of their work knows one sense only. Recogniser results become
 * page geometry through the recognition scale, once the current layer has been taken.
 */
#include "figures/linefigs.h"

#include <cmath>
#include <numbers>

#include "figures/figservices.h"
#include "figures/projection.h"
#include "geometry/geometry.h"
#include "recordio.h"

namespace quillarc {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Into [0, 2pi); by remainder, so that huge values read from a file cannot stall a loop.
double Normalise(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  // Adding 2pi to a tiny negative such as -1e-20 rounds to exactly 2pi, which lies outside the
  // half-open range and so becomes 0. A NaN also fails the comparison and gives 0.
  return a < kTwoPi ? a : 0.0;
}

int WidthIndexOf(double widthMm) {
  FigureServices* s = GetFigureServices();
  return s ? s->LineWidthIndexOf(widthMm) : 0;
}

}  // namespace

double AngleOnPage(CDPoint c, CDPoint q) { return Normalise(std::atan2(-(q.y - c.y), q.x - c.x)); }

// ---- styled figures ----

int CStyledFigure::GetLineStyle(int* lineType, int* widthIndex) const {
  *lineType = m_lineType;
  *widthIndex = m_widthIndex;
  return 1;
}

// which = 1 changes the line type only, 2 the width index only, and other values change both. The
// indices are stored without a range check.
int CStyledFigure::SetLineStyle(int lineType, int widthIndex, int which) {
  if (which != 2) m_lineType = lineType;
  if (which != 1) m_widthIndex = widthIndex;
  return 1;
}

// The base block comes first, then type and width. ReadStyle takes them in the same order, so a
// change here must be made there too, and it alters the record of every figure in this group.
void CStyledFigure::WriteStyle(qbase::ByteWriter& out) const {
  CFigure::Write(out);
  out.I32(m_lineType);
  out.I32(m_widthIndex);
}

bool CStyledFigure::ReadStyle(qbase::ByteReader& in) {
  CFigure::Read(in);
  m_lineType = in.I32();
  m_widthIndex = in.I32();
  // Kept as stored; drawing range-checks them against its tables.
  return in.ok();
}

// ---- line ----

int CFigLine::Write(qbase::ByteWriter& out) const {
  WriteStyle(out);
  WritePoint(out, m_start);
  WritePoint(out, m_end);
  out.F64(m_recWidth);
  return 1;
}

int CFigLine::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  m_start = ReadPoint(in);
  m_end = ReadPoint(in);
  m_recWidth = in.F64();
  // The fields are already overwritten when this answers 0, so a figure whose Read failed must not
  // be used. The finite check matters because NaN or infinite coordinates would spread into boxes
  // and distances.
  return in.ok() && IsFinitePoint(m_start) && IsFinitePoint(m_end) ? 1 : 0;
}

int CFigLine::GetExtent(CBBox* out) const {
  CBBox::FromTwoPoints(m_start, m_end, out);
  return 1;
}

void CFigLine::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_start, m_end); }

void CFigLine::Scale(const CDPoint* base, double f) { MapPoints(PointScaling{*base, f}, m_start, m_end); }

void CFigLine::Rotate(const CDPoint* c, double cos, double sin) {
  MapPoints(PointRotation{*c, cos, sin}, m_start, m_end);
}

void CFigLine::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  // When GetFlipMirror gives no mirror for the kind, the line stays as it is.
  if (GetFlipMirror(kind, w, h, x, y, &m)) MapPoints(m, m_start, m_end);
}

void CFigLine::MirrorY(double y) { Flip(3, 0, 0, 0.0, y); }

// No fixed 0.175 mm shift of the ends: like every recognised position they go to the
// centre of their pixel (RecognitionScale), so lines sit on their ink and meet arcs.
int CFigLine::SetFromResult(int*, const void* record) {
  const auto& r = *static_cast<const RecLineResult*>(record);
  // The layer is taken before any geometry is set, so a refusal returns with the points and the
  // style unchanged.
  if (!TakeCurrentLayer()) return 0;
  const RecognitionScale s = GetRecognitionScale();
  m_lineType = 0;
  m_start.Set(s.X(r.x1), s.Y(r.y1));
  m_end.Set(s.X(r.x2), s.Y(r.y2));
  // Dividing by the horizontal scale turns the measured width into millimetres; the index lookup
  // on the next line expects that unit, so the order matters.
  m_recWidth = r.width / s.horizontal;
  m_widthIndex = WidthIndexOf(m_recWidth);
  return 1;
}

// Does the same as SetFromResult with the values passed singly. The coordinates and the width are
// in the recogniser's units, not in page units.
int CFigLine::SetFromValues(int*, double x1, double y1, double x2, double y2, double width) {
  if (!TakeCurrentLayer()) return 0;
  const RecognitionScale s = GetRecognitionScale();
  m_lineType = 0;
  m_start.Set(s.X(x1), s.Y(y1));
  m_end.Set(s.X(x2), s.Y(y2));
  m_recWidth = width / s.horizontal;
  m_widthIndex = WidthIndexOf(m_recWidth);
  return 1;
}

// The count is returned even when out is null, so a caller can ask for the size first and then
// pass an array of at least that many points.
int CFigLine::GetKeyPoints(CDPoint* out) const {
  if (out) {
    out[0] = m_start;
    out[1] = m_end;
  }
  return 2;
}

int CFigLine::ProjectPoint(const CDPoint* p, CDPoint* out) const { return ProjectPointOnLine(*p, m_start, m_end, out); }

// ---- arc ----

int CFigArc::Write(qbase::ByteWriter& out) const {
  WriteStyle(out);
  WritePoint(out, m_centre);
  out.F64(m_radius);
  // The record has no direction flag; it always means flag 0.
  WritePoint(out, m_direction == 1 ? m_end : m_start);
  WritePoint(out, m_direction == 1 ? m_start : m_end);
  out.F64(m_recWidth);
  return 1;
}

int CFigArc::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  m_centre = ReadPoint(in);
  m_radius = in.F64();
  m_start = ReadPoint(in);
  m_end = ReadPoint(in);
  m_recWidth = in.F64();
  // A figure read into may have carried flag 1; without this reset the stored ends would describe
  // the complementary arc.
  m_direction = 0;
  return in.ok() && IsFinitePoint(m_centre) && IsFinitePoint(m_start) && IsFinitePoint(m_end) && std::isfinite(m_radius)
             ? 1
             : 0;
}

// The box of the end points and of every axis point (0, 90, 180, 270 degrees) the arc
// passes.
namespace {

// The quadrant (0..3, anticlockwise on the page from angle 0) of the page direction
// (u, v) = (q.x - c.x, c.y - q.y), or -1 when it lies within 1e-7 of an axis (or is not
// finite): there the angle's rounding decides, which only the angles themselves give.
int ClearQuadrant(double u, double v) {
  const double au = std::fabs(u), av = std::fabs(v);
  // The comparison is relative: (5, 1e-8) counts as on the axis because 1e-8 is not above 5e-7.
  // Writing it as a negated "greater than" also sends NaN and the zero vector to -1.
  if (!(au > 1e-7 * av && av > 1e-7 * au) || !std::isfinite(au) || !std::isfinite(av)) return -1;
  if (v > 0) return u > 0 ? 0 : 1;
  return u < 0 ? 2 : 3;
}

}  // namespace

// The ends and the axis points (the circle's extremes at pi/2, pi, 3pi/2, 2pi) the arc
// passes strictly between its end angles. Away from the axes and from coinciding ends the
// quadrants and the turn from start to end decide that; elsewhere the angles do.
int CFigArc::GetExtent(CBBox* out) const {
  CDPoint s = m_start, e = m_end;
  if (m_direction == 1) SwapPoints(s, e);
  const double cx = m_centre.x, cy = m_centre.y, r = m_radius;
  const struct {
    double angle;
    CDPoint p;
  } axes[4] = {{kPi / 2, {cx, cy - r}}, {kPi, {cx - r, cy}}, {3 * kPi / 2, {cx, cy + r}}, {kTwoPi, {cx + r, cy}}};
  CDPoint pts[6] = {s, e};
  int n = 2;
  // The v values are taken upward, against the page's y, so a positive cross product means that
  // the shorter turn from start to end is anticlockwise on the page.
  const double su = s.x - cx, sv = cy - s.y, eu = e.x - cx, ev = cy - e.y;
  const int q1 = ClearQuadrant(su, sv), q2 = ClearQuadrant(eu, ev);
  const double cross = su * ev - sv * eu;
  // A cross product near zero means that the ends lie in nearly the same or nearly opposite
  // directions, where its sign could come from rounding alone.
  if (q1 >= 0 && q2 >= 0 &&
      std::fabs(cross) > 1e-7 * (std::fabs(su) + std::fabs(sv)) * (std::fabs(eu) + std::fabs(ev))) {
    // The end's angle below the start's goes round once more.
    const int last = q2 < q1 || (q2 == q1 && cross < 0) ? q2 + 4 : q2;
    // Start in quadrant 3 and end in quadrant 1 give last = 5. Then k = 3 passes with 4 <= 5 and k
    // = 0 with 5 <= 5, so the right and top points are added. With both ends in quadrant 0 and a
    // negative cross product, last = 4 and all four axis points are added, which still fits the
    // six places of pts.
    for (int k = 0; k < 4; ++k) {
      // Axis k lies at the quarter turns k + 1 and k + 5.
      if ((q1 <= k && k + 1 <= last) || (q1 <= k + 4 && k + 5 <= last)) pts[n++] = axes[k].p;
    }
  } else {
    double a1 = AngleOnPage(m_centre, s), a2 = AngleOnPage(m_centre, e);
    // a1 lies in [0, 2pi), so a2 can reach almost 4pi. Each axis angle is therefore tried as it is
    // and one turn later.
    if (a2 < a1) a2 += kTwoPi;
    for (const auto& ax : axes) {
      double t = ax.angle;
      if ((a1 < t && t < a2) || (a1 < t + kTwoPi && t + kTwoPi < a2)) pts[n++] = ax.p;
    }
  }
  GetPointsBounds(n, pts, out);
  return 1;
}

void CFigArc::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_centre, m_start, m_end); }

void CFigArc::Scale(const CDPoint* base, double f) {
  MapPoints(PointScaling{*base, f}, m_centre, m_start, m_end);
  // The point mapping does not touch lengths, so the radius has to follow by hand or the ends
  // would leave the circle.
  m_radius *= f;
}

void CFigArc::Rotate(const CDPoint* c, double cos, double sin) {
  MapPoints(PointRotation{*c, cos, sin}, m_centre, m_start, m_end);
}

void CFigArc::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (!GetFlipMirror(kind, w, h, x, y, &m)) return;
  // An arc from angle 0 to pi/2 has its ends at pi and pi/2 after a left-right mirror. Read as
  // they stand, they would describe three quarters of a turn; exchanged, they run from pi/2 to pi,
  // the mirrored quarter.
  MapPoints(m, m_centre, m_start, m_end);
  SwapPoints(m_start, m_end);  // a mirror reverses the sense
}

void CFigArc::MirrorY(double y) { Flip(3, 0, 0, 0.0, y); }

int CFigArc::SetFromResult(int*, const void* record) {
  const auto& r = *static_cast<const RecArcResult*>(record);
  if (!TakeCurrentLayer()) return 0;
  const RecognitionScale s = GetRecognitionScale();
  m_lineType = 0;
  m_centre.Set(s.X(r.centreX), s.Y(r.centreY));
  // The radius is a length without a direction, so it takes the horizontal scale alone, while the
  // points use the scale of their own axis.
  m_radius = r.radius / s.horizontal;
  m_start.Set(s.X(r.startX), s.Y(r.startY));
  m_end.Set(s.X(r.endX), s.Y(r.endY));
  m_recWidth = r.width / s.horizontal;
  m_widthIndex = WidthIndexOf(m_recWidth);
  return 1;
}

// Tests the whole sector between the centre and the arc, not just a band along the curve. tol
// widens the radius but not the angular range.
int CFigArc::ContainsPoint(const CDPoint* p, double tol) const {
  CDPoint d = *p - m_centre;
  double reach = m_radius + tol;
  if (d.x * d.x + d.y * d.y > reach * reach) return 0;
  CDPoint s = m_start, e = m_end;
  if (m_direction == 1) SwapPoints(s, e);
  double a1 = AngleOnPage(m_centre, s), a2 = AngleOnPage(m_centre, e), t = AngleOnPage(m_centre, *p);
  if (a2 < a1) a2 += kTwoPi;
  // For an arc from 3pi/2 to pi/2, a2 becomes 5pi/2. A point at pi/6 fails as it is but passes one
  // turn later, at 13pi/6. Both end angles count as inside.
  return ((a1 <= t && t <= a2) || (a1 <= t + kTwoPi && t + kTwoPi <= a2)) ? 1 : 0;
}

int CFigArc::GetKeyPoints(CDPoint* out) const {
  if (out) {
    out[0] = m_centre;
    out[1] = m_start;
    out[2] = m_end;
  }
  return 3;
}

// The foot is sought on the full circle, so it may lie outside the part that the arc covers.
int CFigArc::ProjectPoint(const CDPoint* p, CDPoint* out) const {
  return NearestPointOnCircle(*p, m_centre, m_radius, out);
}

// ---- circle ----

int CFigCirc::Write(qbase::ByteWriter& out) const {
  WriteStyle(out);
  WritePoint(out, m_centre);
  out.F64(m_radius);
  out.F64(m_recWidth);
  return 1;
}

int CFigCirc::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  m_centre = ReadPoint(in);
  m_radius = in.F64();
  m_recWidth = in.F64();
  return in.ok() && IsFinitePoint(m_centre) && std::isfinite(m_radius) ? 1 : 0;
}

int CFigCirc::GetExtent(CBBox* out) const {
  *out = CBBox(m_centre.x - m_radius, m_centre.y - m_radius, m_centre.x + m_radius, m_centre.y + m_radius);
  return 1;
}

void CFigCirc::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_centre); }

void CFigCirc::Scale(const CDPoint* base, double f) {
  MapPoints(PointScaling{*base, f}, m_centre);
  m_radius *= f;
}

void CFigCirc::Rotate(const CDPoint* c, double cos, double sin) { MapPoints(PointRotation{*c, cos, sin}, m_centre); }

void CFigCirc::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (GetFlipMirror(kind, w, h, x, y, &m)) MapPoints(m, m_centre);
}

void CFigCirc::MirrorY(double y) { m_centre.y = FlipCoordinate(m_centre.y, y); }

int CFigCirc::SetFromResult(int*, const void* record) {
  const auto& r = *static_cast<const RecCircleResult*>(record);
  if (!TakeCurrentLayer()) return 0;
  const RecognitionScale s = GetRecognitionScale();
  m_lineType = 0;
  m_centre.Set(s.X(r.centreX), s.Y(r.centreY));
  m_radius = r.radius / s.horizontal;
  m_recWidth = r.width / s.horizontal;
  m_widthIndex = WidthIndexOf(m_recWidth);
  return 1;
}

int CFigCirc::ContainsPoint(const CDPoint* p, double tol) const {
  return PointDistance(*p, m_centre) <= m_radius + tol ? 1 : 0;
}

// The centre comes first, then the left, bottom, right and top points, which is anticlockwise on
// the page. The array needs room for five points.
int CFigCirc::GetKeyPoints(CDPoint* out) const {
  if (out) {
    const double cx = m_centre.x, cy = m_centre.y, r = m_radius;
    out[0] = m_centre;
    out[1] = {cx - r, cy};
    out[2] = {cx, cy + r};
    out[3] = {cx + r, cy};
    out[4] = {cx, cy - r};
  }
  return 5;
}

int CFigCirc::ProjectPoint(const CDPoint* p, CDPoint* out) const {
  return NearestPointOnCircle(*p, m_centre, m_radius, out);
}

// ---- arrow ----

int CFigArrow::Write(qbase::ByteWriter& out) const {
  WriteStyle(out);
  for (const CDPoint& p : m_p) WritePoint(out, p);
  return 1;
}

int CFigArrow::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  for (CDPoint& p : m_p) p = ReadPoint(in);
  return in.ok() && IsFinitePoint(m_p[0]) && IsFinitePoint(m_p[1]) && IsFinitePoint(m_p[2]) ? 1 : 0;
}

int CFigArrow::GetExtent(CBBox* out) const {
  GetPointsBounds(3, m_p, out);
  return 1;
}

void CFigArrow::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_p[0], m_p[1], m_p[2]); }

void CFigArrow::Scale(const CDPoint* base, double f) { MapPoints(PointScaling{*base, f}, m_p[0], m_p[1], m_p[2]); }

void CFigArrow::Rotate(const CDPoint* c, double cos, double sin) {
  MapPoints(PointRotation{*c, cos, sin}, m_p[0], m_p[1], m_p[2]);
}

// No exchange of ends is needed, unlike in the arcs: the open stroke has no sense of turning, and
// the tip stays at index 1.
void CFigArrow::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (GetFlipMirror(kind, w, h, x, y, &m)) MapPoints(m, m_p[0], m_p[1], m_p[2]);
}

int CFigArrow::SetFromResult(int*, const void* record) {
  const auto& r = *static_cast<const RecArrowResult*>(record);
  if (!TakeCurrentLayer()) return 0;
  const RecognitionScale s = GetRecognitionScale();
  m_lineType = 0;
  m_widthIndex = 0;
  m_p[0].Set(s.X(r.p0x), s.Y(r.p0y));
  m_p[2].Set(s.X(r.p2x), s.Y(r.p2y));
  m_p[1].Set(s.X(r.p1x), s.Y(r.p1y));
  return 1;
}

// ---- ellipse geometry ----

void CEllipticFigure::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_centre); }

void CEllipticFigure::Scale(const CDPoint* base, double f) {
  MapPoints(PointScaling{*base, f}, m_centre);
  m_a *= f;
  m_b *= f;
}

void CEllipticFigure::Rotate(const CDPoint* c, double cos, double sin) {
  MapPoints(PointRotation{*c, cos, sin}, m_centre);
  // The stored rotation grows clockwise on the page while the turn is measured the other way,
  // hence the subtraction. From rotation 0, a turn with cos = 0 and sin = 1 gives -pi/2, which
  // becomes 3pi/2.
  m_rotation -= std::atan2(sin, cos);
  if (m_rotation < 0) m_rotation = Normalise(m_rotation);
}

int CEllipticFigure::ProjectPoint(const CDPoint* p, CDPoint* out) const {
  return NearestPointOnEllipse(*p, m_centre, m_a, m_b, m_rotation, out);
}

CDPoint CEllipticFigure::PointAt(double t) const {
  const double c = std::cos(m_rotation), s = std::sin(m_rotation);
  // Because y points down, growing t runs clockwise on the page: without rotation, t = 0 is the
  // right end and t = pi/2 the bottom one.
  const double u = m_a * std::cos(t), v = m_b * std::sin(t);
  return {m_centre.x + u * c - v * s, m_centre.y + u * s + v * c};
}

// Eccentric anomaly of q: atan2(y a, x b) in the ellipse's frame.
double CEllipticFigure::ParameterOf(CDPoint q) const {
  const double c = std::cos(m_rotation), s = std::sin(m_rotation);
  const double dx = q.x - m_centre.x, dy = q.y - m_centre.y;
  const double x = dx * c + dy * s, y = -dx * s + dy * c;
  // From x = a cos t and y = b sin t follows tan t = (y a) / (x b), and the products avoid
  // dividing by an axis. With a = 2 and b = 1, the frame point (1.414, 0.707) gives atan2(1.414,
  // 1.414) = pi/4. The result lies in [-pi, pi], so callers that compare parameters must bring it
  // into their range first.
  return std::atan2(y * m_a, x * m_b);
}

// Implicit test against the ellipse with both semi-axes grown by tol.
bool CEllipticFigure::InsideGrown(CDPoint p, double tol) const {
  const double c = std::cos(m_rotation), s = std::sin(m_rotation);
  const double dx = p.x - m_centre.x, dy = p.y - m_centre.y;
  // The offset is first turned into the ellipse's own frame, then measured in units of the grown
  // axes. With a = 10, tol = 1 and no rotation, a point 10.5 to the right gives u = 0.95 and is
  // inside.
  const double u = (dx * c + dy * s) / (m_a + tol), v = (-dx * s + dy * c) / (m_b + tol);
  return u * u + v * v <= 1;
}

// Writes only what the two record layouts have in common. The semi-axes and the rotation are left
// to the callers, since the elliptic arc puts its end points before them.
void CEllipticFigure::WriteEllipse(qbase::ByteWriter& out) const {
  WriteStyle(out);
  WritePoint(out, m_centre);
  out.F64(m_recWidth);
}

// Unlike WriteEllipse this leaves out the style; the callers read that first so that they can stop
// when it fails.
void CEllipticFigure::ReadEllipse(qbase::ByteReader& in) {
  m_centre = ReadPoint(in);
  m_recWidth = in.F64();
}

// ---- oval ----

int CFigOval::Write(qbase::ByteWriter& out) const {
  WriteEllipse(out);
  out.F64(m_a);
  out.F64(m_b);
  out.F64(m_rotation);
  return 1;
}

int CFigOval::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  ReadEllipse(in);
  m_a = in.F64();
  m_b = in.F64();
  m_rotation = in.F64();
  return in.ok() && IsFinitePoint(m_centre) && AllFinite({m_a, m_b, m_rotation}) ? 1 : 0;
}

// Half-extents of a rotated ellipse in closed form: sqrt(a^2 cos^2 + b^2 sin^2) and
// sqrt(a^2 sin^2 + b^2 cos^2).
int CFigOval::GetExtent(CBBox* out) const {
  const double c = std::cos(m_rotation), s = std::sin(m_rotation);
  // A quarter turn with a = 4 and b = 3 gives hw = 3 and hh = 4.
  const double hw = std::sqrt(m_a * m_a * c * c + m_b * m_b * s * s);
  const double hh = std::sqrt(m_a * m_a * s * s + m_b * m_b * c * c);
  *out = CBBox(m_centre.x - hw, m_centre.y - hh, m_centre.x + hw, m_centre.y + hh);
  return 1;
}

void CFigOval::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (!GetFlipMirror(kind, w, h, x, y, &m)) return;
  MapPoints(m, m_centre);
  // An oval looks the same after half a turn, so a mirror in either direction amounts to negating
  // the rotation, and the added whole turns change only the number. The result is not brought into
  // [0, 2pi), so code that uses m_rotation must not count on that range.
  m_rotation = (m.mirrorsX ? kTwoPi : 2 * kTwoPi) - m_rotation;
}

void CFigOval::MirrorY(double y) {
  m_centre.y = FlipCoordinate(m_centre.y, y);
  m_rotation = kTwoPi - m_rotation;
}

int CFigOval::ContainsPoint(const CDPoint* p, double tol) const { return InsideGrown(*p, tol) ? 1 : 0; }

int CFigOval::GetKeyPoints(CDPoint* out) const {
  if (out) {
    const double cx = m_centre.x, cy = m_centre.y;
    out[0] = m_centre;
    // With a rotation, the points after the centre start at the positive end of the a axis;
    // without one, they start at the left end. Entries 2 and 4 are the b axis ends in both cases.
    if (m_rotation != 0.0) {
      const CDPoint ua(std::cos(m_rotation), std::sin(m_rotation)), ub(-ua.y, ua.x);
      out[1] = m_centre + ua * m_a;
      out[2] = m_centre + ub * m_b;
      out[3] = m_centre - ua * m_a;
      out[4] = m_centre - ub * m_b;
    } else {
      out[1] = {cx - m_a, cy};
      out[2] = {cx, cy + m_b};
      out[3] = {cx + m_a, cy};
      out[4] = {cx, cy - m_b};
    }
  }
  return 5;
}

// ---- elliptic arc ----

int CFigEArc::Write(qbase::ByteWriter& out) const {
  WriteEllipse(out);
  // The record has no direction flag; it always means flag 0.
  WritePoint(out, m_direction == 1 ? m_end : m_start);
  WritePoint(out, m_direction == 1 ? m_start : m_end);
  out.F64(m_a);
  out.F64(m_b);
  out.F64(m_rotation);
  return 1;
}

int CFigEArc::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  ReadEllipse(in);
  m_start = ReadPoint(in);
  m_end = ReadPoint(in);
  m_a = in.F64();
  m_b = in.F64();
  m_rotation = in.F64();
  m_direction = 0;
  return in.ok() && IsFinitePoint(m_centre) && IsFinitePoint(m_start) && IsFinitePoint(m_end) &&
                 AllFinite({m_a, m_b, m_rotation})
             ? 1
             : 0;
}

// Parameters grow clockwise on the page, so the range starts at the end point and finishes at the
// start point. For an unrotated arc from the right end to the top, the end gives t1 = 3pi/2, and
// the start's 0 is raised to 2pi, a quarter turn. GetExtent and ContainsPoint both rely on t2 not
// being below t1.
void CFigEArc::ParameterRange(double* t1, double* t2) const {
  CDPoint s = m_start, e = m_end;
  if (m_direction == 1) SwapPoints(s, e);
  *t1 = Normalise(ParameterOf(e));
  *t2 = ParameterOf(s);
  while (*t2 < *t1) *t2 += kTwoPi;
}

// The box of the end points and of the curve's extreme points in x and y (parameters where
// dx/dt or dy/dt vanish, by atan2) that lie within the arc.
int CFigEArc::GetExtent(CBBox* out) const {
  CBBox::FromTwoPoints(m_start, m_end, out);
  double t1, t2;
  ParameterRange(&t1, &t2);
  const double c = std::cos(m_rotation), s = std::sin(m_rotation);
  // The first and third entries solve dx/dt = 0, the second and fourth dy/dt = 0. Without rotation
  // they are the left, bottom, right and top points, at pi, pi/2, 0 and -pi/2.
  const double extremes[4] = {std::atan2(m_b * s, -m_a * c), std::atan2(m_b * c, m_a * s),
                              std::atan2(-m_b * s, m_a * c), std::atan2(-m_b * c, -m_a * s)};
  for (double t : extremes) {
    while (t < t1) t += kTwoPi;
    // The upper bound can be left out because t2 is one of the end points, which the box already
    // holds.
    if (t < t2) {
      CDPoint p = PointAt(t);
      out->Extend(p.x, p.y);
    }
  }
  return 1;
}

// The base class moves the centre only. The ends must go along, or the parameters derived from
// them would change.
void CFigEArc::Move(double dx, double dy) {
  CEllipticFigure::Move(dx, dy);
  MapPoints(PointShift{{dx, dy}}, m_start, m_end);
}

void CFigEArc::Scale(const CDPoint* base, double f) {
  CEllipticFigure::Scale(base, f);
  MapPoints(PointScaling{*base, f}, m_start, m_end);
}

void CFigEArc::Rotate(const CDPoint* c, double cos, double sin) {
  CEllipticFigure::Rotate(c, cos, sin);
  MapPoints(PointRotation{*c, cos, sin}, m_start, m_end);
}

void CFigEArc::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (!GetFlipMirror(kind, w, h, x, y, &m)) return;
  MapPoints(m, m_centre, m_start, m_end);
  SwapPoints(m_start, m_end);  // a mirror reverses the sense
  // A left-right mirror turns the axis direction (cos r, sin r) into (-cos r, sin r), which is the
  // angle pi - r; an up-down mirror gives -r. Rotation 0.5 becomes 2.64 or 5.78.
  m_rotation = Normalise((m.mirrorsX ? kPi : kTwoPi) - m_rotation);
}

void CFigEArc::MirrorY(double y) {
  m_centre.y = FlipCoordinate(m_centre.y, y);
  m_start.y = FlipCoordinate(m_start.y, y);
  m_end.y = FlipCoordinate(m_end.y, y);
  // The ends are exchanged here as in Flip, because this method mirrors the points itself instead
  // of calling Flip.
  SwapPoints(m_start, m_end);
  m_rotation = kTwoPi - m_rotation;
}

// Like the circular arc, this accepts the whole sector from the centre outward. A point with no
// defined projection onto the ellipse counts as outside.
int CFigEArc::ContainsPoint(const CDPoint* p, double tol) const {
  if (!InsideGrown(*p, tol)) return 0;
  CDPoint onCurve;
  if (!NearestPointOnEllipse(*p, m_centre, m_a, m_b, m_rotation, &onCurve)) return 0;
  double t1, t2;
  ParameterRange(&t1, &t2);
  double t = ParameterOf(onCurve);
  while (t < t1) t += kTwoPi;
  // t has been raised to t1 or above, so one comparison is enough. In the range [3pi/2, 2pi], a
  // point at -pi/4 becomes 7pi/4 and is inside, while one at pi/4 becomes 9pi/4 and is not.
  return t <= t2 ? 1 : 0;
}

int CFigEArc::GetKeyPoints(CDPoint* out) const {
  if (out) {
    out[0] = m_centre;
    out[1] = m_start;
    out[2] = m_end;
  }
  return 3;
}

}  // namespace quillarc
