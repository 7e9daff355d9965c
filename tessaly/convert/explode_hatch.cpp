#include "convert/explode_hatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/memory.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/curve_convert.h"
#include "convert/downgrade.h"
#include "convert/explode_support.h"
#include "convert/plane_geometry.h"
#include "convert/spline_explode.h"
#include "db/model.h"
#include "dxf/entity_writer.h"
#include "explode/steps.h"
#include "repair/access.h"
#include "repair/entities.h"

namespace tessaly {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxScanLines = 1000;
// More dash repetitions than this across one scan line draw the family continuous.
constexpr double kMaxRepetitions = 20000;

double normalized(double radians) { return normalizeRad(radians); }

// Whether angle t lies on the counter-clockwise sweep from start to end.
bool onSweep(double t, double start, double end) {
  double sweep = normalized(end - start);
  if (sweep == 0) sweep = kTwoPi;
  return normalized(t - start) <= sweep + 1e-12;
}

void computeBox(HatchEdge& e) {
  if (!e.arc) {
    e.xmin = std::min(e.p1.x, e.p2.x);
    e.xmax = std::max(e.p1.x, e.p2.x);
    e.ymin = std::min(e.p1.y, e.p2.y);
    e.ymax = std::max(e.p1.y, e.p2.y);
    return;
  }
  const Point2D c = e.centre;
  const double r = e.radius;
  if (e.full) {
    e.xmin = c.x - r, e.xmax = c.x + r, e.ymin = c.y - r, e.ymax = c.y + r;
    return;
  }
  Point2D s{c.x + r * std::cos(e.start), c.y + r * std::sin(e.start)};
  Point2D t{c.x + r * std::cos(e.end), c.y + r * std::sin(e.end)};
  e.xmin = std::min(s.x, t.x), e.xmax = std::max(s.x, t.x);
  e.ymin = std::min(s.y, t.y), e.ymax = std::max(s.y, t.y);
  // The extreme points of the quadrants the arc crosses.
  if (onSweep(0, e.start, e.end)) e.xmax = c.x + r;
  if (onSweep(kTwoPi / 4, e.start, e.end)) e.ymax = c.y + r;
  if (onSweep(kTwoPi / 2, e.start, e.end)) e.xmin = c.x - r;
  if (onSweep(3 * kTwoPi / 4, e.start, e.end)) e.ymin = c.y - r;
}

HatchEdge lineEdge(Point2D a, Point2D b) {
  HatchEdge e;
  e.p1 = a;
  e.p2 = b;
  return e;
}

// The arc through a and b with the bulge (tan of a quarter of its angle), from
// a to b counter-clockwise for a positive bulge; a negative one swaps the ends.
HatchEdge bulgeToArcEdge(Point2D a, Point2D b, double bulge) {
  if (bulge < 0) {
    std::swap(a, b);
    bulge = -bulge;
  }
  HatchEdge e;
  e.arc = true;
  const double chord = vecDistance2D(a, b);
  const double theta = 4 * std::atan(bulge);
  e.radius = chord / (2 * std::sin(theta / 2));
  const Point2D mid = midPoint2D(a, b);
  const double d = e.radius * std::cos(theta / 2);  // signed distance of the centre from the chord
  const Point2D u = vecNormalize2D(vecSub2D(b, a));
  e.centre = {mid.x - u.y * d, mid.y + u.x * d};
  e.start = normalized(std::atan2(a.y - e.centre.y, a.x - e.centre.x));
  e.end = normalized(std::atan2(b.y - e.centre.y, b.x - e.centre.x));
  return e;
}

// The groups of a HATCH read one after another.
class GroupReader {
 public:
  GroupReader(const Grp* grps, int count, int at) : grps_(grps), count_(count), at_(at) {}
  bool done() const { return at_ >= count_; }
  const Grp& peek() const { return grps_[at_]; }
  int code() const { return done() ? -1 : grps_[at_].code; }
  double real() const {
    const Grp& g = grps_[at_];
    return g.valueType == GVT_REAL ? g.value.d : static_cast<double>(g.value.i);
  }
  long integer() const {
    const Grp& g = grps_[at_];
    return g.valueType == GVT_REAL ? static_cast<long>(g.value.d) : g.value.i;
  }
  void next() { ++at_; }
  int position() const { return at_; }

 private:
  const Grp* grps_;
  int count_, at_;
};

struct Damaged {};

// Reads one edge of type 1 to 4 into the boundary; throws Damaged for an unknown type.
void readEdge(GroupReader& in, int type, double splineTolerance, std::vector<HatchEdge>& out) {
  auto is = [&](std::initializer_list<int> codes) {
    for (int c : codes)
      if (in.code() == c) return true;
    return false;
  };
  if (type == 1) {
    Point2D a{}, b{};
    for (; is({10, 20, 11, 21}); in.next()) {
      double v = in.real();
      (in.code() == 10 ? a.x : in.code() == 20 ? a.y : in.code() == 11 ? b.x : b.y) = v;
    }
    out.push_back(lineEdge(a, b));
    return;
  }
  if (type == 2 || type == 3) {
    Point2D c{}, major{1, 0};
    double radius = 0, ratio = 1, start = 0, end = 360;
    int ccw = 1;
    for (; is({10, 20, 11, 21, 40, 50, 51, 73}); in.next()) {
      switch (in.code()) {
        case 10: c.x = in.real(); break;
        case 20: c.y = in.real(); break;
        case 11: major.x = in.real(); break;
        case 21: major.y = in.real(); break;
        case 40: (type == 2 ? radius : ratio) = in.real(); break;
        case 50: start = in.real(); break;
        case 51: end = in.real(); break;
        case 73: ccw = static_cast<int>(in.integer()); break;
      }
    }
    if (ccw == 0) {
      start = 360 - start;
      end = 360 - end;
      std::swap(start, end);
    }
    if (type == 2) {
      HatchEdge e;
      e.arc = true;
      e.centre = c;
      e.radius = std::fabs(radius);
      double gap = normalizeDeg(start - end);
      e.full = gap < 1e-5 || std::fabs(gap - 360) < 1e-5;
      e.start = normalizeDeg(start) * kDegToRad;
      e.end = normalizeDeg(end) * kDegToRad;
      out.push_back(e);
      return;
    }
    EllipseDesc e{};
    initEllipseDesc(e, {c.x, c.y, 0}, major, ratio, start * kDegToRad, end * kDegToRad, 1);
    std::vector<Point2D> points;
    std::vector<double> bulges;
    bool closed = vecDistance2D(e.start, e.end) <= 1e-6;
    if (closed) {
      approximateEllipse(e, points, bulges);
      points.push_back(points.front());
    } else {
      approximateEllipticArc(e, points, bulges);
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      out.push_back(std::fabs(bulges[i]) >= 1e-6 ? bulgeToArcEdge(points[i], points[i + 1], bulges[i])
                                                 : lineEdge(points[i], points[i + 1]));
    return;
  }
  if (type == 4) {
    long degree = 3, knotCount = 0, pointCount = 0;
    std::vector<double> knots, weights;
    std::vector<Point3D> points;
    std::size_t knotAt = 0, pointAt = 0, weightAt = 0;
    for (; is({94, 73, 74, 95, 96, 40, 10, 20, 42}); in.next()) {
      switch (in.code()) {
        case 94: degree = in.integer(); break;
        case 95:
          knotCount = std::clamp<long>(in.integer(), 0, 100000);
          knots.assign(knotCount, 0.0);
          break;
        case 96:
          pointCount = std::clamp<long>(in.integer(), 0, 100000);
          points.assign(pointCount, {0, 0, 0});
          weights.assign(pointCount, 1.0);
          break;
        case 40:
          if (knotAt < knots.size()) knots[knotAt++] = in.real();
          break;
        case 10:
          if (pointAt < points.size()) points[pointAt].x = in.real();
          break;
        case 20:
          if (pointAt < points.size()) points[pointAt++].y = in.real();
          break;
        case 42:
          if (weightAt < weights.size()) weights[weightAt++] = in.real();
          break;
        default: break;
      }
    }
    // Fit data of newer versions: its count, then fit points and tangents.
    if (in.code() == 97) {
      GroupReader look = in;
      look.next();
      if (look.code() == 11 || look.code() == 12 || look.code() == 97) {
        for (in.next(); is({11, 21, 12, 22, 13, 23}); in.next()) {
        }
      }
    }
    // A knot list that does not fit count + degree + 1 cannot be evaluated: the edge goes.
    if (degree < 1 || pointCount < degree + 1 || knotCount != pointCount + degree + 1 ||
        static_cast<long>(knotAt) < knotCount || static_cast<long>(pointAt) < pointCount)
      throw Damaged{};
    std::vector<Point3D> chain =
        approximateSpline(static_cast<int>(degree), static_cast<int>(pointCount), points.data(), knots.data(),
                          weights.data(), splineTolerance, knots.front(), knots.back());
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
      out.push_back(lineEdge({chain[i].x, chain[i].y}, {chain[i + 1].x, chain[i + 1].y}));
    return;
  }
  throw Damaged{};
}

// Reads the boundary paths that follow the 91 group; throws Damaged for a path
// with fewer groups than its counts or an unknown edge type.
HatchBoundary readHatchBoundary(const Dat& hatch, double splineTolerance) {
  HatchBoundary boundary;
  boundary.style = dbGetIVal(&hatch, 75, 0);
  int at = -1;
  if (!dbSearchGrpByCodeFrom(&at, hatch.grps, hatch.grpCount, 0, 91)) return boundary;
  GroupReader in(hatch.grps, hatch.grpCount, at);
  const long paths = std::max<long>(in.integer(), 0);
  in.next();
  static int loopNumber = 0;
  for (long p = 0; p < paths; ++p) {
    while (!in.done() && in.code() != 92) in.next();
    if (in.done()) throw Damaged{};
    const int flags = static_cast<int>(in.integer());
    in.next();
    const int loop = ++loopNumber;
    std::vector<HatchEdge> edges;
    if (flags & 2) {
      bool closed = false;
      long count = -1;
      for (; in.code() == 72 || in.code() == 73 || in.code() == 93; in.next()) {
        if (in.code() == 73) closed = in.integer() != 0;
        if (in.code() == 93) count = std::max<long>(in.integer(), 0);
      }
      if (count < 0) throw Damaged{};
      std::vector<Point2D> vertices;
      std::vector<double> bulges;
      for (; in.code() == 10 || in.code() == 20 || in.code() == 42; in.next()) {
        if (in.code() == 10) {
          vertices.push_back({in.real(), 0});
          bulges.push_back(0);
        } else if (vertices.empty()) {
          throw Damaged{};
        } else if (in.code() == 20) {
          vertices.back().y = in.real();
        } else {
          bulges.back() = in.real();
        }
      }
      if (static_cast<long>(vertices.size()) < count) throw Damaged{};
      vertices.resize(count);
      const std::size_t n = vertices.size();
      for (std::size_t i = 0; n > 1 && i < (closed ? n : n - 1); ++i) {
        Point2D a = vertices[i], b = vertices[(i + 1) % n];
        edges.push_back(std::fabs(bulges[i]) >= 1e-6 ? bulgeToArcEdge(a, b, bulges[i]) : lineEdge(a, b));
      }
    } else {
      if (in.code() != 93) throw Damaged{};
      const long count = std::max<long>(in.integer(), 0);
      in.next();
      for (long e = 0; e < count; ++e) {
        if (in.code() != 72) throw Damaged{};
        const int type = static_cast<int>(in.integer());
        in.next();
        readEdge(in, type, splineTolerance, edges);
      }
    }
    for (HatchEdge& e : edges) {
      e.loop = loop;
      e.flags = flags;
      computeBox(e);
      boundary.edges.push_back(e);
    }
  }
  return boundary;
}

// The pattern lines from the group after 78, at most the count; surplus dash
// groups are ignored.
std::vector<HatchPatternLine> readPatternLines(const Dat& hatch, double patternScale) {
  std::vector<HatchPatternLine> lines;
  int at = -1;
  if (!dbSearchGrpByCodeFrom(&at, hatch.grps, hatch.grpCount, 0, 78)) return lines;
  GroupReader in(hatch.grps, hatch.grpCount, at);
  const long count = in.integer();
  in.next();
  while (static_cast<long>(lines.size()) < count && in.code() == 53) {
    HatchPatternLine line;
    line.angle = normalizeDeg(in.real()) * kDegToRad;
    in.next();
    long dashes = 0;
    for (; in.code() == 43 || in.code() == 44 || in.code() == 45 || in.code() == 46 || in.code() == 79; in.next()) {
      switch (in.code()) {
        case 43: line.base.x = in.real(); break;
        case 44: line.base.y = in.real(); break;
        case 45: line.offset.x = in.real(); break;
        case 46: line.offset.y = in.real(); break;
        case 79: dashes = std::max<long>(in.integer(), 0); break;
      }
    }
    for (; in.code() == 49; in.next()) {
      if (static_cast<long>(line.dashes.size()) >= dashes) continue;
      double d = in.real();
      if (std::fabs(d) < 1e-6) d = (d < 0 ? -1e-5 : 1e-5) * patternScale;
      line.dashes.push_back(d);
    }
    lines.push_back(line);
  }
  return lines;
}

// p turned by the angle whose cosine and sine are c and s, as pointRotate2D turns it.
Point2D turned(Point2D p, double c, double s) { return {p.x * c - p.y * s, p.x * s + p.y * c}; }

void rotateEdge(HatchEdge& e, double angle, double c, double s) {
  if (e.arc) {
    e.centre = turned(e.centre, c, s);
    e.start = normalized(e.start + angle);
    e.end = normalized(e.end + angle);
  } else {
    e.p1 = turned(e.p1, c, s);
    e.p2 = turned(e.p2, c, s);
  }
  computeBox(e);
}

struct Crossing {
  double x;
  int loop, flags;
};

// The crossings of the horizontal line at y with the edges whose box spans it.
// A tangent touch is no crossing.
void scanBoundary(const std::vector<HatchEdge>& edges, double y, std::vector<Crossing>& out) {
  out.clear();
  for (const HatchEdge& e : edges) {
    if (y < e.ymin || y > e.ymax) continue;
    if (!e.arc) {
      if (e.p1.y == e.p2.y) continue;  // horizontal: the line was moved off it
      double t = (y - e.p1.y) / (e.p2.y - e.p1.y);
      if (t < 0 || t > 1) continue;
      out.push_back({e.p1.x + t * (e.p2.x - e.p1.x), e.loop, e.flags});
      continue;
    }
    double dy = y - e.centre.y;
    double h2 = e.radius * e.radius - dy * dy;
    if (h2 <= 0) continue;
    double h = std::sqrt(h2);
    for (double x : {e.centre.x - h, e.centre.x + h})
      if (e.full || onSweep(std::atan2(dy, x - e.centre.x), e.start, e.end)) out.push_back({x, e.loop, e.flags});
  }
  std::sort(out.begin(), out.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
}

// Whether y passes through an edge's end point or lies along a horizontal edge.
bool touchesVertex(const std::vector<HatchEdge>& edges, double y, double eps) {
  for (const HatchEdge& e : edges) {
    if (y < e.ymin - eps || y > e.ymax + eps) continue;
    if (!e.arc) {
      if (std::fabs(e.p1.y - y) <= eps || std::fabs(e.p2.y - y) <= eps) return true;
    } else if (!e.full) {
      if (std::fabs(e.centre.y + e.radius * std::sin(e.start) - y) <= eps ||
          std::fabs(e.centre.y + e.radius * std::sin(e.end) - y) <= eps)
        return true;
    }
  }
  return false;
}

// The heights of the horizontal line edges, in their order.
std::vector<double> horizontalLevels(const std::vector<HatchEdge>& edges) {
  std::vector<double> levels;
  for (const HatchEdge& e : edges)
    if (!e.arc && std::fabs(e.p1.y - e.p2.y) < 1e-10) levels.push_back(e.p1.y);
  return levels;
}

bool onHorizontalEdge(const std::vector<double>& levels, double y) {
  for (double level : levels)
    if (std::fabs(level - y) < 1e-10) return true;
  return false;
}

// The inside intervals along one scan line from its crossings, by the loops open
// at each point: style 0 an odd number of them, style 1 exactly one, style 2 any;
// inside a path marked as a hole (flag 8, or 128 for style 2) nothing is inside.
// (Counted from the open loops instead of walking a parity and pairing marked
// crossings one by one: the intervals do not depend on the order of crossings
// that meet at one point, which such a walk needs sorting rules and clean-ups for.)
// The loops open at a point are few: they are kept in small arrays (open and
// holes, reused from line to line), a crossing adding its loop or taking it out.
void insideIntervals(const std::vector<Crossing>& crossings, int style, std::vector<int>& open, std::vector<int>& holes,
                     std::vector<std::pair<double, double>>& out) {
  out.clear();
  open.clear();
  holes.clear();
  const int holeFlag = style == 2 ? 128 : 8;
  bool inside = false;
  double from = 0;
  for (const Crossing& c : crossings) {
    std::vector<int>& s = (c.flags & holeFlag) ? holes : open;
    if (auto at = std::find(s.begin(), s.end(), c.loop); at != s.end()) {
      *at = s.back();
      s.pop_back();
    } else {
      s.push_back(c.loop);
    }
    const std::size_t n = open.size();
    bool now = holes.empty() && (style == 0 ? n % 2 == 1 : style == 1 ? n == 1 : n >= 1);
    if (now && !inside) from = c.x;
    if (!now && inside && c.x > from) out.push_back({from, c.x});
    inside = now;
  }
}

}  // namespace

std::vector<HatchSegment> hatchPatternLine(const HatchBoundary& boundary, const HatchPatternLine& pattern) {
  std::vector<HatchSegment> segments;
  if (boundary.edges.empty()) return segments;
  // Rotated so that the family runs along x.
  std::vector<HatchEdge> edges = boundary.edges;
  const double turnCos = std::cos(-pattern.angle), turnSin = std::sin(-pattern.angle);
  for (HatchEdge& e : edges) rotateEdge(e, -pattern.angle, turnCos, turnSin);
  const Point2D base = turned(pattern.base, turnCos, turnSin), offset = turned(pattern.offset, turnCos, turnSin);
  double xmin = 1e308, ymin = 1e308, xmax = -1e308, ymax = -1e308;
  for (const HatchEdge& e : edges) {
    xmin = std::min(xmin, e.xmin), ymin = std::min(ymin, e.ymin);
    xmax = std::max(xmax, e.xmax), ymax = std::max(ymax, e.ymax);
  }
  double dy = offset.y, dx = offset.x;
  if (dy < 0) dy = -dy, dx = -dx;
  if (!(dy > 1e-12) || !std::isfinite(xmin + xmax + ymin + ymax)) return segments;
  double length = 0;
  for (double d : pattern.dashes) length += std::fabs(d);
  const bool dashed = !pattern.dashes.empty();
  const double width = xmax - xmin;
  if (dashed && !(length > 0)) {
    appendLog("＊ HATCH要素のパターン線の長さが0ですので、その線群は描きません。");
    return segments;
  }
  bool continuous = !dashed;
  if (dashed && width / length > kMaxRepetitions) {
    appendLog("＊ HATCH要素のパターン線の破線が細かすぎますので、その線群は実線で描きます。");
    continuous = true;
  }
  double k = base.y > ymin ? -std::floor((base.y - ymin) / dy) : std::floor((ymin - base.y) / dy) + 1;
  const double y0 = base.y + k * dy, x0 = base.x + k * dx;
  double lines = std::floor((ymax - y0) / dy) + 1;
  if (lines < 0) lines = -lines;
  if (lines > kMaxScanLines) {
    lines = kMaxScanLines;
    dy = (ymax - y0) * 0.001;
  }
  const double eps = 1e-9 * std::max(1.0, ymax - ymin);
  // pointRotate2D by the pattern's angle, its cosine and sine worked out once.
  const double cosine = std::cos(pattern.angle), sine = std::sin(pattern.angle);
  auto back = [&](Point2D p) { return Point2D{p.x * cosine - p.y * sine, p.x * sine + p.y * cosine}; };
  std::vector<Crossing> crossings;
  std::vector<std::pair<double, double>> inside;
  std::vector<int> openLoops, holeLoops;
  const std::vector<double> levels = horizontalLevels(edges);
  if (lines >= 1 && lines <= kMaxScanLines) segments.reserve(static_cast<std::size_t>(lines));
  for (int i = 0; i < static_cast<int>(lines); ++i) {
    double y = y0 + i * dy;
    // A line along a horizontal edge moves 0.1 down (up when that leaves the box).
    for (int tries = 0; tries < 3 && onHorizontalEdge(levels, y); ++tries) y += (y - 0.1 < ymin) ? 0.1 : -0.1;
    // A line through an edge's end point moves up a hair, so each crossing counts once.
    for (int tries = 0; tries < 8 && touchesVertex(edges, y, eps); ++tries) y += 2 * eps;
    scanBoundary(edges, y, crossings);
    insideIntervals(crossings, boundary.style, openLoops, holeLoops, inside);
    if (inside.empty()) continue;
    auto emit = [&](double a, double b) {
      if (b - a <= 0) return;
      segments.push_back({back(Point2D{a, y}), back(Point2D{b, y})});
    };
    if (continuous) {
      for (const auto& [a, b] : inside) emit(a, b);
      continue;
    }
    // The dashes from the first one starting at or before xmin.
    const double c = x0 + i * dx;
    double start =
        c > xmin ? c - (std::floor((c - xmin) / length) + 1) * length : c + std::floor((xmin - c) / length) * length;
    std::size_t next = 0;  // the first inside interval a dash may still meet
    for (double repetition = start; next < inside.size(); repetition += length) {
      double x = repetition;
      for (double d : pattern.dashes) {
        double end = x + std::fabs(d);
        if (d >= 0) {
          while (next < inside.size() && inside[next].second < x) ++next;
          for (std::size_t j = next; j < inside.size() && inside[j].first <= end; ++j)
            emit(std::max(x, inside[j].first), std::min(end, inside[j].second));
        }
        x = end;
      }
      if (repetition + length > xmax) break;
    }
  }
  return segments;
}

namespace {

// What a HATCH explodes into: its boundary and pattern families.
struct HatchSource {
  HatchBoundary boundary;
  std::vector<HatchPatternLine> patterns;
};

// The settings an explosion reads, as the conversion had them: an explosion
// left for the writer is built with them, whatever settings are read meanwhile.
struct HatchSettings {
  double splineTolerance = 0;
  double solidDistance = 0;
};

// Reads what the HATCH explodes into; false when it makes nothing and goes (a
// damaged boundary with its log line).
bool readHatchSource(const Dat& dat, const HatchSettings& settings, HatchSource& source) {
  try {
    source.boundary = readHatchBoundary(dat, settings.splineTolerance);
  } catch (const Damaged&) {
    appendLog(LogText("＊ HATCH要素（%d行目）の境界データが壊れていますので、削除しました。", dat.line).c_str());
    return false;
  }
  if (source.boundary.edges.empty()) return false;
  if (dbGetIVal(&dat, 70, 1) != 0) {
    HatchPatternLine solid;
    solid.offset = {0, settings.solidDistance};
    source.patterns.push_back(solid);
  } else {
    source.patterns = readPatternLines(dat, dbGetDVal(&dat, 41, 1.0));
  }
  return !source.patterns.empty();
}

// The HATCH's LINEs at work [0, n); n.
int buildHatchLines(const Dat& dat, const HatchSource& source) {
  int n = 0;
  const ResolvedAttr attr(dat.attr, nullptr);
  for (const HatchPatternLine& p : source.patterns)
    for (const HatchSegment& seg : hatchPatternLine(source.boundary, p))
      n = addLine(n, {seg.a.x, seg.a.y, 0}, {seg.b.x, seg.b.y, 0}, nullptr, nullptr, attr, 0, 0);
  return n;
}

// Whether no family of the HATCH logs while its lines are drawn: a dashed one
// logs when its dashes have no length or are too fine for the boundary's
// width along the family, which is at most the diagonal of its box.
bool drawsQuietly(const HatchSource& source) {
  double xmin = 1e308, ymin = 1e308, xmax = -1e308, ymax = -1e308;
  for (const HatchEdge& e : source.boundary.edges) {
    xmin = std::min(xmin, e.xmin), ymin = std::min(ymin, e.ymin);
    xmax = std::max(xmax, e.xmax), ymax = std::max(ymax, e.ymax);
  }
  const double diagonal = std::hypot(xmax - xmin, ymax - ymin);
  if (!std::isfinite(diagonal)) return false;
  for (const HatchPatternLine& p : source.patterns) {
    if (p.dashes.empty()) continue;
    double length = 0;
    for (double d : p.dashes) length += std::fabs(d);
    if (!(length > 0) || !(diagonal / length < kMaxRepetitions * (1 - 1e-9))) return false;
  }
  return true;
}

// The explosions left for the writer: whether slot 1 may hold any, and the
// settings they are built with.
struct LeftForWriter {
  bool pending = false;
  HatchSettings settings;
};
LeftForWriter& leftForWriter() {
  static LeftForWriter left;
  return left;
}

// Leaves the HATCH at the position for the writer when nothing between now
// and the writing would look at its lines: it moves, marked and without its
// handle, into its block "*X<n>" (the INSERT in its place takes the handle),
// where the writer explodes it. The lines it stands for must hold every rule
// of the second pass, and their drawing must log nothing.
bool leaveForWriter(int slot, int listKind, int record, int index, const HatchSource& source,
                    const HatchSettings& settings) {
  Dat& hatch = explodeRecordAt(slot, listKind, record)->dats[index];
  if (slot != DB_CNV || !explosionsMayWaitForWriter() || !drawsQuietly(source) ||
      !attributesHeldFor(currentSettings().CNV_VER, ResolvedAttr(hatch.attr, nullptr).attr))
    return false;
  std::string name = nextBlockName(slot, "*X", blockNameCounters().hatch++);
  if (!leaveInNewBlock(slot, listKind, record, index, name.c_str(), nullptr)) return true;  // nothing was made
  LeftForWriter& left = leftForWriter();
  left.pending = true;
  left.settings = settings;
  return true;
}

// Builds the lines of a HATCH left for the writer at work [0, n); n.
int buildLeftLines(const Dat& hatch) {
  HatchSource source;
  if (!readHatchSource(hatch, leftForWriter().settings, source)) return 0;
  return buildHatchLines(hatch, source);
}

// Replaces every HATCH left for the writer in slot 1 by its lines.
void settleLeftExplosions() {
  LeftForWriter& left = leftForWriter();
  if (!left.pending) return;
  settleMarkedOfType(DT_HATCH, buildLeftLines);
  left.pending = false;
}

void writeLeftLines(const Dat& hatch, const std::function<void(Dat&)>& write) {
  writeWorkDats(buildLeftLines(hatch), write);
}

}  // namespace

void explodeHatch(int slot, int listKind, int record, int index, int mode) {
  Dat* dat = explodeDatAt(slot, listKind, record, index);
  // A HATCH left for the writer is met again by the second pass's downgrade.
  if (!dat || dat->type != DT_HATCH || explodesWhenWritten(*dat)) return;
  const CnvSettings& s = currentSettings();
  const HatchSettings settings{s.SPLINE_PARA, s.HATCH_LDIST};
  HatchSource source;
  if (!readHatchSource(*dat, settings, source)) {
    replaceByWork(slot, listKind, record, index, 0);
    return;
  }
  if (mode == 1 && leaveForWriter(slot, listKind, record, index, source, settings)) return;
  const int n = buildHatchLines(*dat, source);
  if (mode == 1) {
    std::string name = nextBlockName(slot, "*X", blockNameCounters().hatch++);
    const Dat& hatch = explodeRecordAt(slot, listKind, record)->dats[index];
    CommonAttr insertAttr = hatch.attr;
    growWorkDats(n);
    // The block takes the lines over: only when it could not be made are they left to clear.
    if (addBlockWithInsert(slot, db().workDats, n, name.c_str(), hatch.handleLow, hatch.handleHigh, listKind, record,
                           index, {0, 0, 0}, {1, 1, 1}, {1, 0}, nullptr, &insertAttr, 1) < 0)
      lgcClearDATs(db().workDats, n);
  } else {
    replaceByWork(slot, listKind, record, index, n);
  }
}

void installHatchExplosion() {
  explodeSteps().explodeHatch = explodeHatch;
  leaveForWriterByType(DT_HATCH, {writeLeftLines, settleLeftExplosions});
}

}  // namespace tessaly
