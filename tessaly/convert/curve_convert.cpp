/*
 * Turns ellipses, and circles or arcs placed through block references, into polylines, arcs,
 * circles and lines, and computes a drawing's extents. An ellipse is cut in its own frame at 16
 * fixed points, and the pieces become circular arcs given by bulges. Figures go into the shared
 * work data sets from a given index on, and the caller gets the next free index; the ELLIPSE step
 * then swaps them into the record. The steps reach their callers through a table filled at program
 * start.
 */
#include "convert/curve_convert.h"

#include <algorithm>
#include <cmath>

#include "convert/builders.h"
#include "convert/explode_common.h"
#include "convert/plane_geometry.h"
#include "convert/polyline_explode.h"
#include "convert/written_curves.h"
#include "db/model.h"
#include "dxf/entity_writer.h"
#include "explode/steps.h"

namespace tessaly {
namespace {

constexpr double kSplitTolerance = 1e-6;
constexpr double kTwoPi = 6.283185307179586;

// The 16 split points of an ellipse with semi-axes a, b in its own frame.
void splitPoints(double a, double b, Point2D p[16]) {
  // The points lie on the ellipse because the squares of the two factors add up to 1: 0.8 + 0.2
  // for p[1], 0.5 + 0.5 for p[2]. One quadrant is written out; p[5] to p[8] mirror it across the y
  // axis, and p[9] to p[15] mirror the upper half across the x axis, which keeps the order
  // counter-clockwise.
  const double k1 = 0.8944271910398318, k2 = 0.707106781223095, k3 = 0.4472135955199159;
  p[0] = {a, 0};
  p[1] = {k1 * a, k3 * b};
  p[2] = {k2 * a, k2 * b};
  p[3] = {k3 * a, 2 * k3 * b};
  p[4] = {0, b};
  for (int i = 5; i <= 8; ++i) p[i] = {-p[8 - i].x, p[8 - i].y};
  for (int i = 9; i <= 12; ++i) p[i] = {p[16 - i].x, -p[16 - i].y};
  for (int i = 13; i <= 15; ++i) p[i] = {p[16 - i].x, -p[16 - i].y};
}

// The bulge of the piece between two points of one quadrant of the ellipse.
double pieceBulge(Point2D q1, Point2D q2, double a, double b) {
  // Moved into the first quadrant with q1 at the larger x, mirrored pieces and either order of the
  // points give the same bulge.
  q1 = {std::fabs(q1.x), std::fabs(q1.y)};
  q2 = {std::fabs(q2.x), std::fabs(q2.y)};
  if (q2.x > q1.x) std::swap(q1, q2);
  // A level chord would divide by zero in k, so it counts as straight.
  if (q1.y == q2.y) return 0;
  // The perpendicular through the chord's middle, y = k x + h, is cut with the ellipse; the root
  // with the larger x lies on the arc's side. The bulge is the height G over the half chord H,
  // turned over if needed to stay at most 1. On a circle the piece from p[0] to p[1] spans 26.57
  // degrees and gives about 0.116.
  const Point2D mid = midPoint2D(q1, q2);
  const double k = (q1.x - q2.x) / (q2.y - q1.y), h = mid.y - k * mid.x;
  const double a2 = a * a, U = k * k * a2 + b * b;
  const double r = a2 * a2 * h * h * k * k - (h * h - b * b) * U * a2;
  if (r < 0 || U == 0) return 0;
  const double x = (std::sqrt(r) - a2 * h * k) / U, y = h + k * x;
  const double G = vecDistance2D(mid, {x, y}), H = vecDistance2D(mid, q1);
  if (H == 0) return 0;
  return H < G ? H / G : G / H;
}

// The split points and the bulge of the piece from each to the next.
struct Split {
  Point2D p[16];
  double bulge[16];
  Split(double a, double b) {
    splitPoints(a, b, p);
    // Four bulges are computed and the other twelve follow by mirroring: piece 7, from p[7] to
    // p[8], is the mirror image of piece 0.
    for (int i = 0; i < 4; ++i) {
      bulge[i] = pieceBulge(p[i], p[i + 1], a, b);
      bulge[7 - i] = bulge[8 + i] = bulge[15 - i] = bulge[i];
    }
  }
};

Point2D toDrawing(Point2D p, const EllipseDesc& e) {
  Point2D q = p;
  pointRotate2D(q, e.rotation * kDegToRad);
  return {q.x + e.centre.x, q.y + e.centre.y};
}
Point2D toFrame(Point2D p, const EllipseDesc& e) {
  Point2D q = {p.x - e.centre.x, p.y - e.centre.y};
  pointRotate2D(q, -e.rotation * kDegToRad);
  return q;
}

// The number of the first split point after q counter-clockwise.
int pieceIndexOf(Point2D q, const Point2D p[16], bool isStart) {
  // Along the upper half x falls and along the lower it rises, so x alone finds the piece once the
  // half is known. With a = 2 and b = 1, (1.6, 0.6) lies between p[1].x = 1.789 and p[2].x =
  // 1.414, which gives 2. Within the tolerance of the axis a start counts as upper, an end as
  // lower.
  const bool upper = q.y > kSplitTolerance || (isStart && q.y > -kSplitTolerance);
  if (upper) {
    for (int i = 0; i <= 6; ++i)
      if (std::fabs(p[i].x - q.x) < kSplitTolerance || (p[i].x >= q.x && q.x > p[i + 1].x)) return i + 1;
    return 8;
  }
  for (int i = 8; i <= 14; ++i)
    if (std::fabs(p[i].x - q.x) < kSplitTolerance || (p[i].x <= q.x && q.x < p[i + 1].x)) return i + 1;
  return 0;
}

// Used for two points of the same piece, to tell a short arc from one that runs nearly all the way
// round. Equal points count as a full turn.
bool endBeforeStart(Point2D s, Point2D e) {
  if (pointsEqual2D(s, e)) return true;
  const double x1 = s.x, y1 = s.y, x2 = e.x, y2 = e.y;
  return (y1 >= 0 && y2 < 0 && x1 > 0) || (y1 > 0 && y2 >= 0 && x1 <= x2) || (y1 < 0 && y2 < 0 && x2 <= x1) ||
         (y1 <= 0 && y2 >= 0 && x1 <= 0);
}

// The split point q coincides with, -1 when none.
int splitPointAt(Point2D q, const Point2D p[16]) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(p[i].x - q.x) < kSplitTolerance && std::fabs(p[i].y - q.y) < kSplitTolerance) return i;
  return -1;
}

Point2D ellipsePointAtAngle(double a, double b, double rotationRad, Point3D centre, double theta) {
  const double s = std::sin(theta), c = std::cos(theta);
  // theta is the true angle at the centre, not the ellipse parameter. With both semi-axes 0 the
  // point falls on the centre.
  const double denominator = std::sqrt(square(a * s) + square(b * c));
  const double rho = denominator > 0 ? a * b / denominator : 0;
  Point2D p{rho * c, rho * s};
  pointRotate2D(p, rotationRad);
  return {p.x + centre.x, p.y + centre.y};
}

double angleFromEllipseParam(double parameter, double ratio) {
  // Parameter t names the point (cos t, ratio sin t) for a = 1. With ratio 0.5 and t = 45 degrees
  // the angle is atan2(0.354, 0.707), about 26.6 degrees.
  Point2D cs = vecRotate2DExact(parameter, {1, 0});
  return std::atan2(ratio * cs.y, cs.x);
}

// Whether the second pass would take the extrusion given to the figures as
// flipped, (0, 0, -1) within its tolerance (a NaN coordinate counts as near).
bool flippedExtrusion(const Carried& from) {
  const Point3D* e = from.extr();
  return e && !(std::fabs(e->x) >= 1e-6 || std::fabs(e->y) >= 1e-6 || std::fabs(e->z + 1.0) >= 1e-6);
}

void extend(Point3D& lo, Point3D& hi, Point3D p) {
  // The running bound is the first argument, so a NaN coordinate loses the comparison and leaves
  // the bound as it was.
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

}  // namespace

double ellipseParamFromAngle(double angle, double ratio) {
  Point2D cs = vecRotate2DExact(angle, {1, 0});
  return std::atan2(cs.y / ratio, cs.x);
}

// Start and end are ellipse parameters when fromParameters is 1, otherwise angles from the major
// axis, in radians both ways. The description keeps the angles in degrees relative to the major
// axis, but the end points in drawing coordinates.
void initEllipseDesc(EllipseDesc& e, Point3D centre, Point2D major, double ratio, double start, double end,
                     int fromParameters) {
  e.centre = centre;
  e.a = vecLength2D(major);
  e.b = e.a * ratio;
  const double rotation = vecAngle2D(major);
  if (fromParameters == 1) {
    start = angleFromEllipseParam(start, ratio);
    end = angleFromEllipseParam(end, ratio);
  }
  e.start = ellipsePointAtAngle(e.a, e.b, rotation, centre, start);
  e.end = ellipsePointAtAngle(e.a, e.b, rotation, centre, end);
  e.rotation = rotation * kRadToDeg;
  e.startDeg = start * kRadToDeg;
  e.endDeg = end * kRadToDeg;
  e.direction = 1;
}

EllipseDesc ellipseDescFromEntity(const Dat& ellipse) {
  EllipseDesc e{};
  const char* major = componentField(ellipse, 11);
  // Without an x or y in group 11 the major axis is (1, 0); with the other defaults this gives a
  // full circle of radius 1.
  Point3D axis =
      major && (fieldPresent(major) || fieldPresent(major + 10)) ? dxfValVecToPoint(major) : Point3D{1, 0, 0};
  initEllipseDesc(e, pointOf(ellipse, 10), {axis.x, axis.y}, realOf(ellipse, 40, 1.0), realOf(ellipse, 41, 0.0),
                  realOf(ellipse, 42, kTwoPi), 1);
  return e;
}

int approximateEllipse(const EllipseDesc& e, std::vector<Point2D>& points, std::vector<double>& bulges) {
  const Split split(e.a, e.b);
  const Point2D* p = split.p;
  const double* bulge = split.bulge;
  points.clear();
  bulges.clear();
  // The last bulge leads from p[15] back to p[0], so the caller has to close the figure.
  for (int i = 0; i < 16; ++i) {
    points.push_back(toDrawing(p[i], e));
    bulges.push_back(bulge[i]);
  }
  return 16;
}

int approximateEllipticArc(const EllipseDesc& e, std::vector<Point2D>& points, std::vector<double>& bulges) {
  const Split split(e.a, e.b);
  const Point2D* p = split.p;
  const double* bulge = split.bulge;
  points.clear();
  bulges.clear();
  Point2D startD = e.start, endD = e.end;
  // The walk runs counter-clockwise, so an arc reversed by mirroring is listed from its end.
  if (e.direction < 0) std::swap(startD, endD);
  const Point2D s = toFrame(startD, e), t = toFrame(endD, e);
  // Coinciding ends mean a full turn. It begins at p[0], not at the arc's start, and repeats p[0]
  // as the 17th point because the list is used as an open one.
  if (pointsEqual2D(s, t)) {
    for (int i = 0; i <= 16; ++i) {
      points.push_back(toDrawing(p[i % 16], e));
      bulges.push_back(i < 16 ? bulge[i] : 0);
    }
    return 17;
  }
  // A point on a split point counts as lying just before the next one. From p[0] to p[3], first is
  // 1 and last is 4, so walk is 3 and the list becomes p[0], p[1], p[2], p[3].
  const int startSplit = splitPointAt(s, p), endSplit = splitPointAt(t, p);
  int first = startSplit >= 0 ? (startSplit + 1) % 16 : pieceIndexOf(s, p, true);
  int last = endSplit >= 0 ? (endSplit + 1) % 16 : pieceIndexOf(t, p, false);  // first split point after the end
  int walk = ((last - first) % 16 + 16) % 16;
  // Ends in the same piece give 0 both for a short arc and for one that goes round nearly the
  // whole ellipse; the order of the points tells them apart.
  if (walk == 0 && endBeforeStart(s, t)) walk = 16;
  // The listed points in the frame, then their bulges.
  std::vector<Point2D> frame;
  std::vector<int> splitIndex;
  frame.push_back(startSplit >= 0 ? p[startSplit] : s);
  splitIndex.push_back(startSplit);
  for (int k = 0; k < walk; ++k) {
    int i = (first + k) % 16;
    if (k == walk - 1 && endSplit == i) break;  // the end itself, listed once below
    frame.push_back(p[i]);
    splitIndex.push_back(i);
  }
  frame.push_back(endSplit >= 0 ? p[endSplit] : t);
  splitIndex.push_back(endSplit);
  const int n = static_cast<int>(frame.size());
  for (int k = 0; k < n; ++k) {
    // Free ends go out as they came in, since turning them into the frame and back would add
    // rounding.
    if (k == 0 && startSplit >= 0)
      points.push_back(toDrawing(p[startSplit], e));
    else if (k == 0)
      points.push_back(startD);
    else if (k == n - 1 && endSplit < 0)
      points.push_back(endD);
    else
      points.push_back(toDrawing(frame[k], e));
    double b = 0;
    if (k + 1 < n) {
      const int i = splitIndex[k], j = splitIndex[k + 1];
      // A whole piece takes its ready bulge, a part gets one from its own two points. The axis
      // ends are split points, so a part stays within one quadrant, as pieceBulge needs.
      b = (i >= 0 && j == (i + 1) % 16) ? bulge[i] : pieceBulge(frame[k], frame[k + 1], e.a, e.b);
    }
    bulges.push_back(b);
  }
  return n;
}

int transformEllipseDesc(EllipseDesc& e, int depth, const PlacementContext* stack, const PlacementContext& context) {
  const Point3D centre = transformPoint({e.centre.x, e.centre.y, 0}, context.matrix);
  e.centre.x = centre.x;
  e.centre.y = centre.y;
  for (int n = depth - 1; n >= 0; --n) {
    const double sx = stack[n].scale.x, sy = stack[n].scale.y, R = stack[n].rotation;
    // One negative scale mirrors the figure and reverses its direction; two together are a half
    // turn and leave it.
    if (sx < 0) e.direction = -e.direction;
    if (sy < 0) e.direction = -e.direction;
    const double theta = e.rotation * kDegToRad, c = std::cos(theta), s = std::sin(theta);
    const double a2 = e.a * e.a, b2 = e.b * e.b;
    // f and m are the squared lengths of the scaled major and minor axes, and a * b * g is their
    // dot product. The squares of the new semi-axes are (m + f + D) / 2 and (m + f - D) / 2;
    // rounding can push the latter below 0, hence the max.
    const double m = b2 * (c * c * sy * sy + s * s * sx * sx);
    const double f = a2 * (c * c * sx * sx + s * s * sy * sy);
    const double g = (sy * sy - sx * sx) * s * c;
    const double D = std::sqrt(4 * a2 * b2 * g * g + (m - f) * (m - f));
    const double na = std::sqrt(std::max(0.0, (m + f + D) / 2)), nb = std::sqrt(std::max(0.0, (m + f - D) / 2));
    const bool aligned = std::fabs(a2 * g) <= 1e-10;
    // t is the slope, in the old frame, of the direction that becomes the new major axis. Near a2
    // * g = 0 the division is avoided and the old axes stay: a = 2, b = 1, rotation 0 with sx = 1
    // and sy = 3 gives f = 4 and m = 9, so a = 3, b = 2 and the rotation gains 90 degrees.
    const double t = aligned ? 0 : (na * na - f) / (a2 * g);
    double rotation = normalizeDeg(std::atan2((s + c * t) * sy, (c - s * t) * sx) * kRadToDeg + R);
    // With no shear the old axes stay the axes; the longer one is a.
    if (aligned && m > f) rotation = normalizeDeg(rotation + 90);
    e.a = na;
    e.b = nb;
    e.rotation = rotation;
  }
  // The angles are measured again from the moved end points, so centre and rotation must be final
  // by now.
  const Point3D start = transformPoint({e.start.x, e.start.y, 0}, context.matrix);
  const Point3D end = transformPoint({e.end.x, e.end.y, 0}, context.matrix);
  e.start = {start.x, start.y};
  e.end = {end.x, end.y};
  e.startDeg = normalizeDeg(std::atan2(start.y - e.centre.y, start.x - e.centre.x) * kRadToDeg - e.rotation);
  e.endDeg = normalizeDeg(std::atan2(end.y - e.centre.y, end.x - e.centre.x) * kRadToDeg - e.rotation);
  // With 0 the figure is still round and can be written as a CIRCLE or ARC.
  return std::fabs(e.a - e.b) > 1e-10 ? 1 : 0;
}

int emitEllipseDesc(int a, int outputMode, const EllipseDesc& e, int isArc, int isEllipse, const double* thickness,
                    const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
                    const PlacementContext* context) {
  if (!isEllipse) {
    if (!isArc) return addCircle(a, e.centre, e.a, thickness, extrusion, attr, handleLow, handleHigh, context);
    double start = normalizeDeg(e.rotation + e.startDeg), end = normalizeDeg(e.rotation + e.endDeg);
    // An ARC runs counter-clockwise, so a mirrored one swaps its ends.
    if (e.direction < 0) std::swap(start, end);
    return addArc(a, e.centre, e.a, start, end, thickness, extrusion, attr, handleLow, handleHigh, context);
  }
  std::vector<Point2D> points;
  std::vector<double> bulges;
  const bool full = !isArc;
  if (full)
    approximateEllipse(e, points, bulges);
  else
    approximateEllipticArc(e, points, bulges);
  const int n = static_cast<int>(points.size());
  if (outputMode == 1) {
    std::vector<Point3D> at(n);
    for (int k = 0; k < n; ++k) at[k] = {points[k].x, points[k].y, e.centre.z};
    return addPolyline(a, n, at.data(), bulges.data(), full ? 1 : 0, thickness, extrusion, attr, handleLow, handleHigh,
                       context);
  }
  // A full ellipse has as many pieces as points, the last leading back to point 0; an open arc has
  // one fewer.
  const int pieces = full ? n : n - 1;
  const int begin = a;
  for (int k = 0; k < pieces; ++k) {
    const Point2D p1 = points[k], p2 = points[(k + 1) % n];
    const bool first = a == begin;
    // The first figure inherits the entity's handle and later ones get 0, because a handle must be
    // unique in a drawing.
    const uint32_t low = first ? handleLow : 0, high = first ? handleHigh : 0;
    Point2D centre;
    double radius, startDeg, endDeg;
    if (std::fabs(bulges[k]) > 1e-6 && bulgeToArc(p1, p2, bulges[k], &centre, &radius, &startDeg, &endDeg))
      a = addArc(a, {centre.x, centre.y, e.centre.z}, radius, startDeg, endDeg, thickness, extrusion, attr, low, high,
                 context);
    else
      a = addLine(a, {p1.x, p1.y, e.centre.z}, {p2.x, p2.y, e.centre.z}, thickness, extrusion, attr, low, high,
                  context);
  }
  return a;
}

int transformArcOrCircle(const Dat& dat, int a, int outputMode, int depth, const PlacementContext* stack,
                         const PlacementContext& context) {
  CommonAttr attr = dat.attr;
  if (!fieldPresent(&attr.layer)) lgcSetDXFVAL_STR(&attr.layer, context.layer, DXFVAL_PRESENT);
  const Carried from(dat);
  const bool arc = dat.type == DT_ARC;
  const Point3D centre = pointOf(dat, 10);
  const double r = realOf(dat, 40, 0.0);
  const double start = arc ? realOf(dat, 50, 0.0) : 0, end = arc ? realOf(dat, 51, 0.0) : 0;
  EllipseDesc e{};
  e.centre = centre;
  e.a = e.b = r;
  e.rotation = 0;
  e.startDeg = start;
  e.endDeg = end;
  // The ends are needed as points too: transformEllipseDesc moves these and derives the new angles
  // from them.
  e.start = {centre.x + r * std::cos(start * kDegToRad), centre.y + r * std::sin(start * kDegToRad)};
  e.end = {centre.x + r * std::cos(end * kDegToRad), centre.y + r * std::sin(end * kDegToRad)};
  e.direction = 1;
  const int isEllipse = transformEllipseDesc(e, depth, stack, context);
  const int begin = a;
  // The description is already in placed coordinates, so no context is passed on; the loop below
  // applies the placement's attributes to the new figures.
  a = emitEllipseDesc(a, outputMode, e, arc ? 1 : 0, isEllipse, from.thick(), from.extr(), &attr, dat.handleLow,
                      dat.handleHigh, nullptr);
  for (int k = begin; k < a; ++k) lgcCheckCommonAttr(&workDat(k).attr, &context);
  return a;
}

int buildEllipseFigures(const Dat& ellipse, int outputMode) {
  const EllipseDesc e = ellipseDescFromEntity(ellipse);
  const Carried from(ellipse);
  // Parameters 0 to 2 pi put both ends on one point, which marks a full ellipse. isEllipse is
  // passed as 1 even for ratio 1, so a round ELLIPSE is split as well.
  const int isArc = vecDistance2D(e.start, e.end) > 1e-6 ? 1 : 0;
  const int n = emitEllipseDesc(0, outputMode, e, isArc, 1, nullptr, from.extr(), &from.attr, from.handleLow,
                                from.handleHigh, nullptr);
  for (int k = 0; k < n; ++k) workDat(k).line = from.line;
  return n;
}

void convertEllipseEntity(int slot, int listKind, int record, int index, int outputMode) {
  Cts* rec = recordAt(slot, listKind, record);
  Dat* ellipse = datAt(slot, listKind, record, index);
  if (!rec || !ellipse || ellipse->type != DT_ELLIPSE || explodesWhenWritten(*ellipse)) return;
  // The POLYLINE's extrusion is the ELLIPSE's: the second pass would turn a
  // flipped one round, vertices and all.
  if (outputMode == 1 && !flippedExtrusion(Carried(*ellipse)) && leaveCurveForWriter(slot, *ellipse, nullptr)) return;
  const int n = buildEllipseFigures(*ellipse, outputMode);
  // The figures take the ELLIPSE's place, so its data must not be read through the old pointer
  // after this. The work data sets are cleared once the swap is done.
  if (n > 0) swapDatsTaking(slot, rec, index, 1, &workDat(0), n);
  lgcClearDATs(&workDat(0), n);
}

void computeDrawingExtents(int slot, Point3D& minimum, Point3D& maximum) {
  // The bounds start inside out, so the first point sets both.
  Point3D lo{1e308, 1e308, 1e308}, hi{-1e308, -1e308, -1e308};
  bool counted = false;
  auto add = [&](Point3D p) {
    extend(lo, hi, p);
    counted = true;
  };
  // Radius 2 round (5, 5, 0) gives (3, 3, -2) to (7, 7, 2). An arc gets the box of its whole
  // circle.
  auto addBox = [&](Point3D c, double r) {
    add({c.x - r, c.y - r, c.z - r});
    add({c.x + r, c.y + r, c.z + r});
  };
  auto addGroups = [&](const Grp* grps, int count, int xCode) {
    for (int i = 0; grps && i < count; ++i) {
      if (grps[i].code != xCode || grps[i].valueType != GVT_REAL) continue;
      Point3D p{grps[i].value.d, 0, 0};
      // y and z are looked for in the two groups after x and stay 0 when not found there.
      for (int j = i + 1; j < count && j <= i + 2; ++j) {
        if (grps[j].valueType != GVT_REAL) continue;
        if (grps[j].code == xCode + 10) p.y = grps[j].value.d;
        if (grps[j].code == xCode + 20) p.z = grps[j].value.d;
      }
      add(p);
    }
  };
  // Goes by the entities' own points: a TEXT counts with its insertion point, an INSERT without
  // the contents of its block.
  forEachDat(slot, LK_ENTITIES, [&](Cts&, Dat& d) {
    switch (d.type) {
      case DT_LINE:
      case DT_3DLINE:
        add(pointOf(d, 10));
        add(pointOf(d, 11));
        break;
      case DT_VERTEX:
      case DT_POINT:
      case DT_TEXT:
      case DT_SHAPE:
      case DT_ATTDEF:
      case DT_ATTRIB:
      case DT_INSERT:
      case DT_RAY:
      case DT_XLINE:
      case DT_MTEXT:
      case DT_TOLERANCE:
      case DT_RTEXT: add(pointOf(d, 10)); break;
      case DT_ARC:
      case DT_CIRCLE:
      case DT_ARCALIGNEDTEXT: addBox(pointOf(d, 10), realOf(d, 40, 0.0)); break;
      case DT_TRACE:
      case DT_SOLID:
      case DT_3DFACE:
        for (int c : {10, 11, 12, 13}) add(pointOf(d, c));
        break;
      case DT_DIMENSION:
        for (int c : {10, 11, 13, 14, 15, 16}) add(pointOf(d, c));
        break;
      case DT_MLINE:
        add(pointOf(d, 10));
        if (d.component)
          addGroups(componentPointer<const Grp>(d.component, MLINE_GROUPS),
                    componentCount(d.component, MLINE_GROUP_COUNT), 10);
        break;
      case DT_ELLIPSE: addBox(pointOf(d, 10), vecLength3D(pointOf(d, 11))); break;
      case DT_SPLINE:
        // Control points can lie off the curve, so the box may be larger than the spline.
        addGroups(d.grps, d.grpCount, 10);
        addGroups(d.grps, d.grpCount, 11);
        break;
      case DT_LEADER:
      case DT_LWPOLYLINE: {
        const bool leader = d.type == DT_LEADER;
        if (!d.component) break;
        const int count = componentCount(d.component, leader ? LEADER_VERTEX_COUNT : LWPOLYLINE_VERTEX_COUNT);
        const char* v = componentPointer<const char>(d.component, leader ? LEADER_VERTICES : LWPOLYLINE_VERTICES);
        const int size = leader ? static_cast<int>(sizeof(DxfValVec)) : LWPOLYLINE_VERTEX_SIZE;
        for (int k = 0; v && k < count; ++k) {
          // Both vertex kinds keep x at byte 0 and y at byte 10 and differ in stride; LWPOLYLINE
          // vertices count with z 0.
          const char* e = v + static_cast<std::size_t>(k) * size;
          add({lgcGetDVal(e, 0.0), lgcGetDVal(e + 10, 0.0), leader ? lgcGetDVal(e + 20, 0.0) : 0.0});
        }
        break;
      }
      default: break;
    }
  });
  if (!counted) {
    // Without a counted point the caller gets very wide bounds instead of inside-out ones.
    lo = {-1e20, -1e20, -1e20};
    hi = {1e20, 1e20, 1e20};
  }
  minimum = lo;
  maximum = hi;
}

void installCurveConversion() {
  ExplodeSteps& x = explodeSteps();
  x.convertEllipseEntity = convertEllipseEntity;
  x.computeDrawingExtents = computeDrawingExtents;
  installWrittenCurves();
}

namespace {
// The initialiser fills the step table during static initialisation; the value itself carries
// nothing.
const bool gCurveConversionInstalled = (installCurveConversion(), true);
}

}  // namespace tessaly
