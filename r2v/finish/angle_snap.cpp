#include "finish/angle_snap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

#include "database/engine_context.h"
#include "database/database.h"
#include "database/integer_geometry.h"

namespace {

constexpr int kMaxPairs = 32;
constexpr double kMaxSnapAngle = 0.125;  // radians
// A line turned with the page keeps its own direction: snapped, it would leave its ink by more
// than this over its length (pixels), however narrow the drift is against its width.
constexpr double kMaxSnapDrift = 2.0;
// A page scanned turned has its own axes: lines of at least this length (pixels), at least
// this many of them within kMaxSkew (radians, about 3 degrees) of an axis, tell its skew; a
// skew under kLevelSkew is no turn. Where long lines are too few (a schematic of small
// symbols), lines of half and a quarter of that length tell it, as many more of them as they
// are shorter: short lines left on the page's level would be made level against their ink.
constexpr double kSkewLineLength = 150.0;
constexpr int kSkewLines = 3;
constexpr int kSkewTiers = 3;
constexpr double kMaxSkew = 0.05;
constexpr double kLevelSkew = 0.0017;
constexpr double kUnit = 32767.0;  // length of a unit direction
constexpr double kScale = 1024.0;  // extended-integer units per pixel
constexpr double kMinSpacingTolerance = 10.0;
constexpr std::uint8_t kMaxNeighbours = 2;

constexpr std::uint16_t Bit(int type) { return static_cast<std::uint16_t>(1u << type); }

std::int32_t Round(double v) { return static_cast<std::int32_t>(std::lround(v)); }

V_LinkExtended& X(V_Record* r) { return r->u.xlink; }
std::int32_t PointCount(V_Record* r) { return X(r).regres != nullptr ? X(r).regres->count : 0; }

// min(n / 3, g) with g the line's full width in pixels or the given tolerance.
double LineTolerance(V_Record* line, double tolerance, int use_width) {
  const double g = use_width != 0 ? X(line).width / 5 : tolerance;
  return std::min<double>(PointCount(line) / 3, g);
}

int LinkCount(V_Record* junction) { return V_Type(junction) == V_BLOB ? junction->u.blob.nlinks : 2; }

template <class Accept>
V_Record* FindLink(V_Record* junction, Accept accept) {
  if (junction == nullptr || (V_Type(junction) != V_BLOB && V_Type(junction) != V_NODE)) return nullptr;
  const int n = LinkCount(junction);
  for (int i = 0; i < n; ++i) {
    V_Record* link = V_Get_topo_ref(junction, static_cast<std::int16_t>(i));
    if (link == nullptr || (V_Type(link) != V_LINE && V_Type(link) != V_COMPOSED_LINE)) continue;
    if (accept(V_Line_carrier(link, true))) return link;
  }
  return nullptr;
}

// Where a point lies on the circle: 2 leftmost, 1 rightmost, 4 smallest y, 8 largest y,
// 0 elsewhere.
int PositionCode(VrPoint centre, std::int32_t r, VrPoint p) {
  const std::int64_t dx = std::int64_t{centre.x} - p.x, dy = std::int64_t{centre.y} - p.y;
  const std::int64_t half = r / 2;
  if (dx > 0 && std::llabs(dy) < half) return 2;
  if (dx < 0 && std::llabs(dy) < half) return 1;
  if (dy > 0 && std::llabs(dx) < half) return 4;
  if (dy < 0 && std::llabs(dx) < half) return 8;
  return 0;
}

std::uint16_t Pixel(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }

// The centre coordinate of a semicircle ending on two parallel lines becomes the mean of
// theirs, the radius its distance from the line at the start or at the end junction. Lines
// under a pixel apart, or one line at both ends, give no circle: the arc stays as it is.
template <class Coordinate>
int CentreBetween(V_LinkExtended& a, V_Record* (*find)(V_Record*), std::int32_t* centre, Coordinate coordinate,
                  bool radius_from_start) {
  V_Record* s = find(a.start_junction);
  V_Record* e = find(a.end_junction);
  if (s == nullptr || e == nullptr || s == e) return 0;
  const std::int64_t mean = (std::int64_t{coordinate(s)} + coordinate(e)) / 2;
  const std::int64_t r = std::llabs(mean - coordinate(radius_from_start ? s : e));
  if (r < static_cast<std::int64_t>(kScale)) return 0;
  *centre = static_cast<std::int32_t>(mean);
  a.geom.circle.r = static_cast<std::int32_t>(r);
  return 1;
}

double LineLength(V_Record* line) {
  return std::hypot(double(X(line).ex) - X(line).sx, double(X(line).ey) - X(line).sy) / kScale;
}

bool Snappable(V_Record* line) {
  return V_Is_extended(line) && X(line).owner == nullptr && X(line).regres != nullptr && line->cls != 255;
}

// The signed angle from the nearest multiple of `step` to theta, in (-step / 2, step / 2].
double Deviation(double theta, double step) { return theta - step * std::round(theta / step); }

// The page's skew: the length-weighted median of the departures from the nearest page axis of
// the longest lines that tell it; 0 when too few lines tell it or it is under kLevelSkew, so
// an unturned page keeps its exact axes.
double PageSkew() {
  std::vector<std::pair<double, double>> samples;  // (departure, length)
  V_Scan_start(Bit(V_LINE) | Bit(V_COMPOSED_LINE), 0);
  while (V_Record* line = V_Scan_next()) {
    if (!Snappable(line)) continue;
    const double length = LineLength(line);
    if (length < kSkewLineLength / (1 << (kSkewTiers - 1))) continue;
    const V_Straight& dir = X(line).geom.line;
    const double d = Deviation(std::atan2(double(dir.dy), double(dir.dx)), std::numbers::pi / 2);
    if (std::fabs(d) >= kMaxSkew) continue;
    samples.emplace_back(d, length);
  }
  V_Scan_end();
  std::sort(samples.begin(), samples.end());
  for (int tier = 0; tier < kSkewTiers; ++tier) {
    const double shortest = kSkewLineLength / (1 << tier);
    double total = 0;
    int count = 0;
    for (const auto& [d, length] : samples) {
      if (length >= shortest) total += length, ++count;
    }
    if (count < kSkewLines << tier) continue;
    double below = 0, skew = 0;
    for (const auto& [d, length] : samples) {
      if (length < shortest) continue;
      skew = d;
      below += length;
      if (below >= total / 2) break;
    }
    return std::fabs(skew) < kLevelSkew ? 0 : skew;
  }
  return 0;
}

}  // namespace

// --- Spacing histogram ------------------------------------------------------------------

void SpacingHistogramReset() { VrContext().spacing = VrSpacingHistogram{}; }

int SpacingHistogramAdd(std::int32_t value, std::int32_t tolerance) {
  if (value == 0) return 0;
  VrSpacingHistogram& h = VrContext().spacing;
  for (int i = 0; i < h.used; ++i) {
    if (std::llabs(std::int64_t{h.value[i]} - value) <= tolerance) {
      ++h.count[i];
      return 1;
    }
  }
  if (h.used == VR_SPACING_BINS) return 0;
  h.value[h.used] = value;
  h.count[h.used] = 1;
  ++h.used;
  return 1;
}

std::int32_t SpacingHistogramMode() {
  const VrSpacingHistogram& h = VrContext().spacing;
  int best = -1;
  for (int i = 0; i < h.used; ++i) {
    if (best < 0 || h.count[i] > h.count[best]) best = i;
  }
  return best < 0 ? 0 : h.value[best];
}

// --- Lines ----------------------------------------------------------------------------

void SnapLineAngles(double ortho_tolerance, int ortho_use_width, double grid_tolerance, int grid_use_width,
                    gPgon* rectify_info, int rectify_value) {
  if (rectify_info == nullptr || rectify_info->vertices == nullptr) return;
  const int m = std::min(rectify_info->vertCount, 2 * kMaxPairs);
  gPoint* v = rectify_info->vertices;
  int pairs = 0;
  double angle[kMaxPairs];
  std::int16_t ux[kMaxPairs], uy[kMaxPairs];
  for (int k = 0; 2 * k + 1 < m; ++k, ++pairs) {
    angle[k] = -v[2 * k + 1].x;
    unit_direction(static_cast<vr_int>(kUnit * std::cos(angle[k])), static_cast<vr_int>(kUnit * std::sin(angle[k])),
                   &ux[k], &uy[k]);
  }
  if (pairs == 0) return;
  // On a turned page each angle turns with it: a line snapped to the page's level would leave
  // its ink along its length.
  const double skew = PageSkew();
  if (skew != 0) {
    for (int k = 0; k < pairs; ++k) {
      unit_direction(static_cast<vr_int>(kUnit * std::cos(angle[k] + skew)),
                     static_cast<vr_int>(kUnit * std::sin(angle[k] + skew)), &ux[k], &uy[k]);
    }
  }

  VrSpacingList spacing;
  V_Scan_start(Bit(V_LINE) | Bit(V_COMPOSED_LINE), 0);
  while (V_Record* line = V_Scan_next()) {
    if (!Snappable(line)) continue;
    const std::int32_t n = PointCount(line);
    std::int32_t tol = ortho_use_width != 0 ? X(line).width / 5 : static_cast<std::int32_t>(ortho_tolerance);
    tol = std::min(tol, n / 3);
    const V_Straight& dir = X(line).geom.line;
    const double theta = std::atan2(double(dir.dy), double(dir.dx));
    const double length = LineLength(line);
    int winner = -1;
    std::int64_t winner_dev = 0;
    for (int k = 0; k < pairs; ++k) {
      // The acute angle between the directions, whichever way either runs.
      double delta = std::fabs(angle[k] + skew - theta);
      if (delta > std::numbers::pi) delta -= std::numbers::pi;
      if (delta > std::numbers::pi / 2) delta -= std::numbers::pi;
      delta = std::fabs(delta);
      const std::int64_t dev = std::llabs(static_cast<std::int64_t>(std::sin(delta) * n));
      if (dev > tol || delta >= kMaxSnapAngle || std::sin(delta) * length > kMaxSnapDrift) continue;
      if (winner < 0 || dev < winner_dev) {
        winner = k;
        winner_dev = dev;
      }
    }
    if (winner < 0) continue;
    X(line).geom.line.dx = ux[winner];
    X(line).geom.line.dy = uy[winner];
    line->type |= VR_ANGLE_SNAPPED;
    const gPoint& p = v[2 * winner];
    if (rectify_value == 0 || p.x >= 0) {
      const auto s = static_cast<std::int64_t>(v[2 * winner + 1].y * kScale);
      if (s > 0) {
        SnapLineToGrid(line, s, grid_tolerance, grid_use_width, Round(kScale * p.x), Round(kScale * p.y), ux[winner],
                       uy[winner]);
      }
    } else {
      spacing.Append({line, winner});
    }
  }
  V_Scan_end();
  if (rectify_value != 0) DetectLineSpacing(&spacing, v, grid_use_width, grid_tolerance);
}

int SnapLineToGrid(V_Record* line, std::int64_t spacing, double grid_tolerance, int grid_use_width, std::int32_t ox,
                   std::int32_t oy, std::int16_t ux, std::int16_t uy) {
  if (spacing <= 0) return 0;
  const double tolerance = kScale * LineTolerance(line, grid_tolerance, grid_use_width);
  V_Straight& l = X(line).geom.line;
  const double d = std::sqrt(dist_sq_to_line(l.x, l.y, ox, oy, ux, uy));
  const double s = static_cast<double>(spacing);
  auto v = static_cast<std::int64_t>(d / s);
  const double r = d - static_cast<double>(v) * s;
  if (std::fabs(r) >= tolerance) {
    if (s - std::fabs(r) >= tolerance) return 0;
    ++v;
  }
  double f = s * l.dy * static_cast<double>(v) / kUnit;
  double g = static_cast<double>(v) * s * l.dx / kUnit;
  if (point_left_of_line(l.x, l.y, ox - ux, oy - uy, ox + ux, oy + uy) != 0) {
    f = -f;
    g = -g;
  }
  l.x = ox - Round(f);
  l.y = oy + Round(g);
  return 1;
}

void DetectLineSpacing(VrSpacingList* list, gPoint* vertices, int grid_use_width, double grid_tolerance) {
  VrSpacingList& e = *list;
  const double tolerance = std::max(grid_tolerance, kMinSpacingTolerance);
  auto distance = [](V_Record* from, V_Record* to) {
    const V_Straight& c = X(from).geom.line;
    return std::sqrt(dist_sq_to_record(c.x, c.y, to));
  };
  for (std::int32_t i = 0; i < e.size(); ++i) {
    V_Record* line = e[i].line;
    const std::int32_t k = e[i].pair;
    if (line->flag >= kMaxNeighbours) continue;
    auto s = static_cast<std::int64_t>(vertices[2 * k + 1].y * kScale);
    const double t = LineTolerance(line, tolerance, grid_use_width);
    if (s == 0) {
      // The pair's spacing is the most frequent distance between overlapping neighbours.
      SpacingHistogramReset();
      V_Record* prev = line;
      for (std::int32_t j = i + 1; j < e.size(); ++j) {
        V_Record* next = e[j].line;
        if (e[j].pair != k || next->flag >= kMaxNeighbours || records_overlap(prev, next) == 0) continue;
        SpacingHistogramAdd(static_cast<std::int32_t>(distance(prev, next)), static_cast<std::int32_t>(kScale * t));
        prev = next;
      }
      s = SpacingHistogramMode();
      vertices[2 * k + 1].y = static_cast<double>(s) / kScale;
    }
    if (s <= 0) continue;
    for (std::int32_t j = i + 1; j < e.size() && line->flag < kMaxNeighbours; ++j) {
      V_Record* other = e[j].line;
      if (e[j].pair != k || other->flag >= kMaxNeighbours || records_overlap(line, other) == 0) continue;
      if (std::fabs(distance(line, other) - static_cast<double>(s)) < kScale * t) {
        ++line->flag;
        ++other->flag;
      }
    }
  }
}

// --- Arcs -----------------------------------------------------------------------------

V_Record* FindVerticalLink(V_Record* junction) {
  return FindLink(junction, [](const V_Straight& l) { return l.dx == 0; });
}

V_Record* FindHorizontalLink(V_Record* junction) {
  return FindLink(junction, [](const V_Straight& l) { return l.dy == 0; });
}

int FitArcToEndLines(V_Record* arc) {
  V_LinkExtended& a = X(arc);
  if (a.start_junction == nullptr && a.end_junction == nullptr) return 0;
  V_Circular& c = a.geom.circle;
  const VrPoint centre{c.cx, c.cy};
  const int code = PositionCode(centre, c.r, {a.sx, a.sy}) + 16 * PositionCode(centre, c.r, {a.ex, a.ey});
  auto cx = [](V_Record* l) { return V_Line_carrier(l, true).x; };
  auto cy = [](V_Record* l) { return V_Line_carrier(l, true).y; };
  switch (code) {
    case 18:
    case 33:  // leftmost and rightmost: between two vertical lines
      return CentreBetween(a, FindVerticalLink, &c.cx, cx, code == 18);
    case 72:
    case 132:  // highest and lowest: between two horizontal lines
      return CentreBetween(a, FindHorizontalLink, &c.cy, cy, code == 132);
    case 24:
    case 36:
    case 65:
    case 130: {  // a quarter arc between a vertical and a horizontal line
      const bool vertical_at_end = code == 24 || code == 36;
      V_Record* v = FindVerticalLink(vertical_at_end ? a.end_junction : a.start_junction);
      V_Record* h = FindHorizontalLink(vertical_at_end ? a.start_junction : a.end_junction);
      if (v == nullptr || h == nullptr) return 0;
      // The centre stays on its own side of each line: a round that leaves a line
      // tangentially and turns into a line running on the other way (a shaft's step) has the
      // lines' middles on no fixed side of each other, whatever their lengths.
      c.cx = centre.x < cx(v) ? cx(v) - c.r : cx(v) + c.r;
      c.cy = centre.y < cy(h) ? cy(h) - c.r : cy(h) + c.r;
      return 1;
    }
    default: return 0;
  }
}

void SnapArcCentres() {
  V_Scan_start(Bit(V_ARC) | Bit(V_CIRCLE) | Bit(V_COMPOSED_ARC) | Bit(V_COMPOSED_CIRCLE), 0);
  while (V_Record* arc = V_Scan_next()) {
    if (!V_Is_extended(arc) || X(arc).owner != nullptr || FitArcToEndLines(arc) == 0) continue;
    const V_Circular& c = X(arc).geom.circle;
    const std::int64_t x = c.cx / 1024, y = c.cy / 1024, r = c.r / 1024;
    // Four extreme points whose weights add up to the largest count a point can carry.
    struct Weighted {
      std::int64_t x, y;
      std::uint16_t weight;
    };
    std::vector<Weighted> points = {{x - r, y, 8191}, {x + r, y, 8191}, {x, y + r, 8191}, {x, y - r, 8194}};
    // The accumulator holds unsigned pixels: an extreme point beyond the page's top or left
    // edge (the circle of a round near it) would be pulled onto the edge and the circle
    // refitted through it with another centre and radius. Points round the circle within
    // the accumulator's range, rounded to pixels, stand in for the four then.
    auto in_range = [](const Weighted& p) { return p.x >= 0 && p.y >= 0 && p.x <= 0xFFFF && p.y <= 0xFFFF; };
    if (!std::all_of(points.begin(), points.end(), in_range)) {
      constexpr int kSamples = 64;
      points.clear();
      for (int i = 0; i < kSamples; ++i) {
        const double a = 2 * std::numbers::pi * i / kSamples;
        const Weighted p{std::llround(x + r * std::cos(a)), std::llround(y + r * std::sin(a)), 0};
        if (in_range(p)) points.push_back(p);
      }
      // Too little of the circle within range to tell it: the accumulator of the ink stays.
      if (points.size() < kSamples / 8) continue;
      const auto n = static_cast<std::uint16_t>(points.size());
      for (Weighted& p : points) p.weight = static_cast<std::uint16_t>(32767 / n);
      points.back().weight = static_cast<std::uint16_t>(points.back().weight + 32767 % n);
    }
    if (X(arc).regres == nullptr) X(arc).regres = V_Create_regres();
    V_Regres* sum = X(arc).regres;
    V_Regres term;
    Clear_regres(sum);
    for (const Weighted& p : points) {
      Set_regres_point(Pixel(p.x), Pixel(p.y), p.weight, &term);
      Sum_regres(sum, &term, sum);
    }
  }
  V_Scan_end();
}
