#include "vectorise/ink_fit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rastkit/tpicture.h"
#include "database/integer_geometry.h"
#include "database/records.h"

namespace {

constexpr double kUnit = 1024.0;
constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr double kDir = 32767.0;
constexpr int kMinRuns = 8;
constexpr double kRunSlack = 2.0;  // pixels a run may differ from the stroke's cut
constexpr double kOutlier = 1.0;   // pixels off the first fit that a midpoint is dropped at
constexpr double kMaxMove = 1.0;   // pixels the carrier may move at either end
constexpr int kTurnRuns = 40;      // runs it takes to turn a carrier as well as move it
constexpr double kMinArcRadius = 16;  // pixels: the smallest arc refitted from its ink
constexpr double kMinArcWidths = 6;   // strokes: likewise
constexpr double kKinkSamples = 512;  // middles read along a line tested for a kink, at most
constexpr std::size_t kKinkMinRuns = 16;  // middles on either side of a kink, at least
constexpr double kKinkSide = 64;          // pixels: the shortest side of a kink
constexpr double kKinkSideWidths = 16;    // strokes: likewise
constexpr double kKinkF = 30;             // F statistic two lines need against one

struct Ink {
  rastImage image;
  // Read straight from the picture's tiles: the checked reader of the kit costs as much again.
  bool Black(std::int32_t x, std::int32_t y) const { return TPicturePixelIsBlack(image, x, y) == 1; }
  // The ink run through pixel `along` of line `across` (a row, or a column when `columns`),
  // as its first and last pixel; false when that pixel is white or the run is longer than
  // `limit`.
  bool Run(bool columns, std::int32_t across, std::int32_t along, std::int32_t limit, std::int32_t* first,
           std::int32_t* last) const {
    auto black = [&](std::int32_t a) { return columns ? Black(across, a) : Black(a, across); };
    if (!black(along)) return false;
    std::int32_t a = along, b = along;
    while (black(a - 1)) {
      if (b - --a + 1 > limit) return false;
    }
    while (black(b + 1)) {
      if (++b - a + 1 > limit) return false;
    }
    *first = a;
    *last = b;
    return true;
  }
};

// Least squares of v = a + b (t - mean t) over the samples (t, v).
struct Fit {
  double mt = 0, a = 0, b = 0;
  int n = 0;
  // With `slope` at or above -1e9 only the offset is fitted and b is `slope`.
  bool Solve(const std::vector<double>& t, const std::vector<double>& v, const std::vector<char>& use, double slope) {
    double st = 0, sv = 0;
    n = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!use[i]) continue;
      st += t[i], sv += v[i], ++n;
    }
    if (n < kMinRuns) return false;
    mt = st / n;
    const double mv = sv / n;
    if (slope >= -1e9) {
      b = slope;
      a = mv;
      return true;
    }
    double stt = 0, stv = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!use[i]) continue;
      stt += (t[i] - mt) * (t[i] - mt), stv += (t[i] - mt) * (v[i] - mv);
    }
    if (stt <= 0) return false;
    b = stv / stt;
    a = mv;
    return true;
  }
  double At(double tt) const { return a + b * (tt - mt); }
};

// How the ink runs cross a line: steep lines are cut by rows (t = y, v = x), shallow ones by
// columns (t = x, v = y); the carrier as v = v0 + (t - t0) slope.
struct Across {
  bool steep;
  double ux, uy, slope, cut, ts, te, t0, v0, lo, hi;
  explicit Across(const V_LinkExtended& x) {
    ux = x.geom.line.dx / kDir, uy = x.geom.line.dy / kDir;
    const double px = x.geom.line.x / kUnit, py = x.geom.line.y / kUnit;
    const double width = x.width / 5.0;
    steep = std::abs(uy) >= std::abs(ux);
    slope = steep ? ux / uy : uy / ux;                    // dv / dt along the carrier
    cut = width / (steep ? std::abs(uy) : std::abs(ux));  // the stroke's run length
    ts = (steep ? x.sy : x.sx) / kUnit, te = (steep ? x.ey : x.ex) / kUnit;
    t0 = steep ? py : px, v0 = steep ? px : py;
    const double margin = (width + 1) * (steep ? std::abs(uy) : std::abs(ux));
    lo = std::min(ts, te) + margin, hi = std::max(ts, te) - margin;
  }
  double Carrier(double t) const { return v0 + (t - t0) * slope; }
  // Projection of the across-the-cut distance onto the normal of the line.
  double Normal() const { return steep ? std::abs(uy) : std::abs(ux); }
  // The middles (t, v) of the ink runs crossing the line every `step` rows or columns away
  // from its ends, leaving out runs longer or shorter than the stroke's cut by more than two
  // pixels.
  void Middles(const Ink& ink, std::int32_t step, std::vector<double>* t, std::vector<double>* v) const {
    const auto limit = static_cast<std::int32_t>(std::floor(cut + kRunSlack));
    const double shortest = cut - kRunSlack;
    for (auto tt = static_cast<std::int32_t>(std::ceil(lo)); tt <= static_cast<std::int32_t>(std::floor(hi));
         tt += step) {
      std::int32_t first, last;
      if (!ink.Run(!steep, tt, static_cast<std::int32_t>(std::lround(Carrier(tt))), limit, &first, &last)) continue;
      if (last - first + 1 < shortest) continue;
      t->push_back(tt);
      v->push_back((first + last) / 2.0);
    }
  }
};

void SetCarrier(const Across& c, const Fit& fit, V_LinkExtended& x);

void CentreOnInk(const Ink& ink, V_LinkExtended& x) {
  const Across c(x);
  if (c.hi - c.lo < kMinRuns) return;
  std::vector<double> t, v;
  c.Middles(ink, 1, &t, &v);
  // A short line is only moved: a few runs give its offset well but its direction poorly.
  const double keep = t.size() < static_cast<std::size_t>(kTurnRuns) ? c.slope : -2e9;
  std::vector<char> use(t.size(), 1);
  Fit fit;
  if (!fit.Solve(t, v, use, keep)) return;
  for (std::size_t i = 0; i < t.size(); ++i) use[i] = std::abs(v[i] - fit.At(t[i])) <= kOutlier;
  if (!fit.Solve(t, v, use, keep)) return;
  // Where the old carrier and the new one lie at the ends' positions along the cut.
  for (double tt : {c.ts, c.te}) {
    if (std::abs(fit.At(tt) - c.Carrier(tt)) * c.Normal() >= kMaxMove) return;
  }
  SetCarrier(c, fit, x);
}

// Gives the line the carrier `fit` (the point (mean t, a) and the direction (b, 1) in (v, t)),
// oriented as the old one, and moves its end points onto it.
void SetCarrier(const Across& c, const Fit& fit, V_LinkExtended& x) {
  double nx = c.steep ? fit.b : 1, ny = c.steep ? 1 : fit.b;
  const double len = std::hypot(nx, ny);
  nx /= len, ny /= len;
  if (nx * c.ux + ny * c.uy < 0) nx = -nx, ny = -ny;
  const double cx = c.steep ? fit.a : fit.mt, cy = c.steep ? fit.mt : fit.a;
  x.geom.line.x = static_cast<std::int32_t>(std::lround(cx * kUnit));
  x.geom.line.y = static_cast<std::int32_t>(std::lround(cy * kUnit));
  x.geom.line.dx = static_cast<std::int16_t>(std::lround(nx * kDir));
  x.geom.line.dy = static_cast<std::int16_t>(std::lround(ny * kDir));
  for (auto [px2, py2] : {std::pair{&x.sx, &x.sy}, std::pair{&x.ex, &x.ey}}) {
    vr_int fx = *px2, fy = *py2;
    if (project_point_on_line(*px2, *py2, x.geom.line.x, x.geom.line.y, x.geom.line.dx, x.geom.line.dy, &fx, &fy) != 0) {
      *px2 = std::clamp<vr_int>(fx, 0, 0x3FFFC00);
      *py2 = std::clamp<vr_int>(fy, 0, 0x3FFFC00);
    }
  }
}

// Sums of the samples (t, r) of a stretch, r being the offset from a reference carrier.
struct Sums {
  double n = 0, t = 0, r = 0, tt = 0, tr = 0, rr = 0;
  void Add(double ti, double ri) { n += 1, t += ti, r += ri, tt += ti * ti, tr += ti * ri, rr += ri * ri; }
  Sums Minus(const Sums& o) const { return {n - o.n, t - o.t, r - o.r, tt - o.tt, tr - o.tr, rr - o.rr}; }
  // Residual sum of squares about the least-squares line r = a + b t, with a and b.
  double Residual(double* a = nullptr, double* b = nullptr) const {
    const double stt = tt - t * t / n, str = tr - t * r / n, srr = rr - r * r / n;
    const double slope = stt > 0 ? str / stt : 0;
    if (a != nullptr) *a = (r - slope * t) / n, *b = slope;
    return std::max(0.0, srr - slope * str);
  }
};

// The radial ink run through the point at radius r, angle a about (cx, cy), as the radius of
// its middle; false when no ink lies within `reach` of r or the run's length is outside
// [shortest, longest]. Pixel (i, j) holds the points that round to (i, j).
bool RadialMiddle(const Ink& ink, double cx, double cy, double a, double r, double reach, double shortest,
                  double longest, double* middle) {
  constexpr double kStep = 0.125;
  const double ux = std::cos(a), uy = std::sin(a);
  // Eight steps fall in most pixels: the last pixel read is kept. Rounds half away from zero.
  auto round = [](double v) { return v >= 0 ? static_cast<std::int32_t>(v + 0.5) : -static_cast<std::int32_t>(0.5 - v); };
  std::int32_t last_x = INT32_MIN, last_y = INT32_MIN;
  bool last = false;
  auto black = [&](double rr) {
    const std::int32_t x = round(cx + rr * ux), y = round(cy + rr * uy);
    if (x != last_x || y != last_y) last_x = x, last_y = y, last = ink.Black(x, y);
    return last;
  };
  double at = -1;
  for (double k = 0; k <= reach && at < 0; k += kStep) {
    if (black(r - k)) {
      at = r - k;
    } else if (black(r + k)) {
      at = r + k;
    }
  }
  if (at < 0) return false;
  double lo = at, hi = at;
  while (black(lo - kStep)) {
    lo -= kStep;
    if (hi - lo > longest) return false;
  }
  while (black(hi + kStep)) {
    hi += kStep;
    if (hi - lo > longest) return false;
  }
  if (hi - lo + kStep < shortest) return false;
  *middle = (lo + hi) / 2;
  return true;
}

// Circle through points by least squares of x^2 + y^2 + D x + E y + F (about their mean).
bool FitCircle(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<char>& use, double* cx,
               double* cy, double* r) {
  double mx = 0, my = 0;
  int n = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (use[i]) mx += xs[i], my += ys[i], ++n;
  }
  if (n < kMinRuns) return false;
  mx /= n, my /= n;
  double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (!use[i]) continue;
    const double u = xs[i] - mx, v = ys[i] - my;
    suu += u * u, svv += v * v, suv += u * v;
    suuu += u * u * u, svvv += v * v * v, suvv += u * v * v, svuu += v * u * u;
  }
  const double det = suu * svv - suv * suv;
  if (std::abs(det) < 1e-9) return false;
  const double bu = (suuu + suvv) / 2, bv = (svvv + svuu) / 2;
  const double uc = (bu * svv - bv * suv) / det, vc = (bv * suu - bu * suv) / det;
  *cx = mx + uc;
  *cy = my + vc;
  *r = std::sqrt(uc * uc + vc * vc + (suu + svv) / n);
  return true;
}

// The arc's sweep from its end round to its start (radians, in (0, 2pi]; y down, the way
// it is handed out) and the angle of its end.
double SweepOf(const V_LinkExtended& x, double* a_end) {
  constexpr double kTwoPi = 6.283185307179586;
  const double cx = x.geom.circle.cx / kUnit, cy = x.geom.circle.cy / kUnit;
  const double as = std::atan2(x.sy / kUnit - cy, x.sx / kUnit - cx);
  *a_end = std::atan2(x.ey / kUnit - cy, x.ex / kUnit - cx);
  double sweep = as - *a_end;
  if (sweep <= 0) sweep += kTwoPi;
  return sweep;
}

// Gives the arc the circle (pixels) and moves its ends onto it, each along its radius.
void SetCircleAndEnds(V_LinkExtended& x, double fx, double fy, double fr) {
  x.geom.circle.cx = static_cast<std::int32_t>(std::lround(fx * kUnit));
  x.geom.circle.cy = static_cast<std::int32_t>(std::lround(fy * kUnit));
  x.geom.circle.r = static_cast<std::int32_t>(std::lround(fr * kUnit));
  for (auto [px, py] : {std::pair{&x.sx, &x.sy}, std::pair{&x.ex, &x.ey}}) {
    const double a = std::atan2(*py / kUnit - fy, *px / kUnit - fx);
    *px = static_cast<std::int32_t>(std::lround((fx + fr * std::cos(a)) * kUnit));
    *py = static_cast<std::int32_t>(std::lround((fy + fr * std::sin(a)) * kUnit));
  }
}

// An arc's sweep on the page: from angle a0 through `sweep` radians (y down), the way round
// its end points that lies on ink.
bool ArcOnInk(const Ink& ink, const V_LinkExtended& x, double* a0, double* sweep) {
  constexpr double kTwoPi = 6.283185307179586;
  const double cx = x.geom.circle.cx / kUnit, cy = x.geom.circle.cy / kUnit, r = x.geom.circle.r / kUnit;
  const double as = std::atan2(x.sy / kUnit - cy, x.sx / kUnit - cx);
  const double ae = std::atan2(x.ey / kUnit - cy, x.ex / kUnit - cx);
  double s = as - ae;
  if (s <= 0) s += kTwoPi;
  auto on_ink = [&](double from, double turn) {
    int hits = 0;
    for (int i = 0; i < 16; ++i) {
      const double a = from + turn * (i + 0.5) / 16;
      double m;
      hits += RadialMiddle(ink, cx, cy, a, r, x.width / 10.0 + 1, 0, 1e9, &m);
    }
    return hits;
  };
  const int one = on_ink(ae, s), other = on_ink(as, kTwoPi - s);
  if (std::max(one, other) < 12) return false;
  *a0 = one >= other ? ae : as;
  *sweep = one >= other ? s : kTwoPi - s;
  return true;
}

// A sample about every `spacing` pixels along the arc from a0 through `sweep`, each the
// middle of the ink run across it (runs longer or shorter than the stroke by more than two
// pixels left out); false when ink is found along less than half of the arc.
bool ArcMiddles(const Ink& ink, const V_LinkExtended& x, double a0, double sweep, double spacing,
                std::vector<double>* xs, std::vector<double>* ys) {
  const double cx = x.geom.circle.cx / kUnit, cy = x.geom.circle.cy / kUnit, r = x.geom.circle.r / kUnit;
  const double width = x.width / 5.0;
  const int n = static_cast<int>(r * sweep / spacing);
  for (int i = 0; i < n; ++i) {
    const double a = a0 + sweep * (i + 0.5) / n;
    double m;
    if (!RadialMiddle(ink, cx, cy, a, r, width / 2 + 1, width - kRunSlack, width + kRunSlack, &m)) continue;
    xs->push_back(cx + m * std::cos(a));
    ys->push_back(cy + m * std::sin(a));
  }
  return 2 * xs->size() >= static_cast<std::size_t>(n);
}

// The middles read along each arc by the last Centre_arcs_on_ink, for the fillets fitted
// again with their sides right after it.
struct ArcInk {
  std::vector<double> xs, ys;
};
thread_local std::unordered_map<const V_LinkExtended*, ArcInk> arc_ink;

void CentreArcOnInk(const Ink& ink, V_LinkExtended& x) {
  const double cx = x.geom.circle.cx / kUnit, cy = x.geom.circle.cy / kUnit, r = x.geom.circle.r / kUnit;
  const double width = x.width / 5.0;
  double a0, sweep;
  // Small arcs are left as they are: runs along a tight bend or a rounded corner of a few
  // pixels cut the strokes that meet it rather than the arc.
  if (r < std::max(kMinArcRadius, kMinArcWidths * width) || !ArcOnInk(ink, x, &a0, &sweep)) return;
  ArcInk& read = arc_ink[&x];
  std::vector<double>&xs = read.xs, &ys = read.ys;
  if (!ArcMiddles(ink, x, a0, sweep, 1, &xs, &ys)) {
    arc_ink.erase(&x);
    return;
  }
  std::vector<char> use(xs.size(), 1);
  double fx, fy, fr;
  if (!FitCircle(xs, ys, use, &fx, &fy, &fr)) return;
  for (std::size_t i = 0; i < xs.size(); ++i) use[i] = std::abs(std::hypot(xs[i] - fx, ys[i] - fy) - fr) <= kOutlier;
  if (!FitCircle(xs, ys, use, &fx, &fy, &fr)) return;
  // The old circle stays unless the new one lies closer to the middles of the ink (root mean
  // square): the pixels traced along a stroke an odd number of pixels wide lean about a fifth
  // of a pixel down and to the right of its middle, which moved every circle fitted to them
  // by as much.
  double old_sq = 0, new_sq = 0;
  int used = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (!use[i]) continue;
    old_sq += std::pow(std::hypot(xs[i] - cx, ys[i] - cy) - r, 2);
    new_sq += std::pow(std::hypot(xs[i] - fx, ys[i] - fy) - fr, 2);
    ++used;
  }
  if (used == 0 || old_sq <= new_sq) return;
  // The new circle must stay within the stroke along the whole arc.
  for (int i = 0; i <= 8; ++i) {
    const double a = a0 + sweep * i / 8, px = cx + r * std::cos(a), py = cy + r * std::sin(a);
    if (std::abs(std::hypot(px - fx, py - fy) - fr) > std::max(1.0, width)) return;
  }
  x.geom.circle.cx = static_cast<std::int32_t>(std::lround(fx * kUnit));
  x.geom.circle.cy = static_cast<std::int32_t>(std::lround(fy * kUnit));
  x.geom.circle.r = static_cast<std::int32_t>(std::lround(fr * kUnit));
}

}  // namespace

void Centre_arcs_on_ink(rastImage image) {
  const Ink ink{image};
  arc_ink.clear();
  V_Scan_start(static_cast<std::uint16_t>(1u << V_ARC | 1u << V_COMPOSED_ARC | 1u << V_CIRCLE | 1u << V_COMPOSED_CIRCLE),
               0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r) && !V_Is_owned(r)) CentreArcOnInk(ink, r->u.xlink);
  }
  V_Scan_end();
}

bool Refit_arc_onto_ink(rastImage image, V_LinkExtended& x) {
  const Ink ink{image};
  const double cx = x.geom.circle.cx / kUnit, cy = x.geom.circle.cy / kUnit, r = x.geom.circle.r / kUnit;
  const double width = x.width / 5.0;
  if (r < std::max(kMinArcRadius, kMinArcWidths * width)) return false;
  double ae;
  const double sweep = SweepOf(x, &ae);
  // Radial runs of the stroke's cut within a sixteenth of the radius (three strokes at
  // least) of the circle, one about every pixel along the arc.
  const double reach = std::max(3 * width, r / 16);
  const int n = static_cast<int>(r * sweep);
  std::vector<double> xs, ys;
  for (int i = 0; i < n; ++i) {
    const double a = ae + sweep * (i + 0.5) / n;
    double m;
    if (!RadialMiddle(ink, cx, cy, a, r, reach, width - kRunSlack, width + kRunSlack, &m)) continue;
    xs.push_back(cx + m * std::cos(a));
    ys.push_back(cy + m * std::sin(a));
  }
  if (4 * xs.size() < 3 * static_cast<std::size_t>(n)) return false;
  std::vector<char> use(xs.size(), 1);
  double fx, fy, fr;
  if (!FitCircle(xs, ys, use, &fx, &fy, &fr)) return false;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < xs.size(); ++i)
      use[i] = std::abs(std::hypot(xs[i] - fx, ys[i] - fy) - fr) <= (round == 0 ? width : kOutlier);
    if (!FitCircle(xs, ys, use, &fx, &fy, &fr)) return false;
  }
  // The middles of most of the arc lie on the new circle: the ink is one round stroke.
  std::size_t on = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) on += std::abs(std::hypot(xs[i] - fx, ys[i] - fy) - fr) <= kOutlier;
  if (4 * on < 3 * static_cast<std::size_t>(n)) return false;
  SetCircleAndEnds(x, fx, fy, fr);
  return true;
}

bool Fit_fillet_to_side(rastImage image, V_LinkExtended& arc, V_LinkExtended& line, bool joint_at_start) {
  const Ink ink{image};
  const double cx = arc.geom.circle.cx / kUnit, cy = arc.geom.circle.cy / kUnit, r = arc.geom.circle.r / kUnit;
  // Only arcs Centre_arcs_on_ink read the ink of: neither small nor off the ink.
  const auto read = arc_ink.find(&arc);
  if (read == arc_ink.end()) return false;
  const std::vector<double>& ax = read->second.xs;
  const std::vector<double>& ay = read->second.ys;
  const Across c(line);
  if (c.hi - c.lo < kMinRuns) return false;
  std::vector<double> t, v;
  c.Middles(ink, 2, &t, &v);
  const double keep = 2 * t.size() < static_cast<std::size_t>(kTurnRuns) ? c.slope : -2e9;
  const double tj = joint_at_start ? c.ts : c.te;  // the joint's and the far end's t
  const double tf = joint_at_start ? c.te : c.ts;
  auto point = [&](double tt, double vv) { return c.steep ? std::pair{vv, tt} : std::pair{tt, vv}; };
  auto rms = [](const std::vector<double>& xs, const std::vector<double>& ys, double ccx, double ccy, double cr) {
    double sq = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) sq += std::pow(std::hypot(xs[i] - ccx, ys[i] - ccy) - cr, 2);
    return std::sqrt(sq / static_cast<double>(xs.size()));
  };
  // The line's carrier as a fit, and the circle, start as they are.
  Fit fit;
  fit.mt = c.t0, fit.a = c.v0, fit.b = c.slope;
  double fx = cx, fy = cy, fr = r;
  std::vector<double> xs, ys;
  for (int round = 0; round < 2; ++round) {
    // The centre's foot on the carrier splits the line's middles: those beyond it towards
    // the joint are the fillet's ink.
    const double ux = c.steep ? fit.b : 1, uy = c.steep ? 1 : fit.b, ul = std::hypot(ux, uy);
    const auto [qx, qy] = point(fit.mt, fit.a);
    const double along = ((fx - qx) * ux + (fy - qy) * uy) / ul;
    const double tfoot = fit.mt + along * (c.steep ? uy : ux) / ul;
    if ((tfoot - tf) * (tj - tf) <= 0) return false;
    std::vector<char> use(t.size(), 0);
    xs = ax, ys = ay;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if ((t[i] - tfoot) * (tj - tf) > 0) {
        const auto [px, py] = point(t[i], v[i]);
        xs.push_back(px), ys.push_back(py);
      } else {
        use[i] = round == 0 || std::abs(v[i] - fit.At(t[i])) <= kOutlier;
      }
    }
    if (!fit.Solve(t, v, use, keep)) return false;
    // The circle touching the carrier, its centre o + f d + rr n (d along the carrier
    // towards the joint, n towards the centre), by Gauss-Newton from the present one.
    const auto [ox, oy] = point(fit.mt, fit.a);
    double dx = ux / ul, dy = uy / ul;
    if ((tj - fit.mt) * (c.steep ? dy : dx) < 0) dx = -dx, dy = -dy;
    double nx = -dy, ny = dx;
    if ((fx - ox) * nx + (fy - oy) * ny < 0) nx = -nx, ny = -ny;
    double f = (fx - ox) * dx + (fy - oy) * dy, rr = fr;
    for (int step = 0; step < 4; ++step) {
      const double ccx = ox + f * dx + rr * nx, ccy = oy + f * dy + rr * ny;
      double aff = 0, afr = 0, arr = 0, bf = 0, br = 0;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const double px = xs[i] - ccx, py = ys[i] - ccy, dist = std::hypot(px, py);
        if (dist <= 0) return false;
        const double e = dist - rr, jf = -(px * dx + py * dy) / dist, jr = -(px * nx + py * ny) / dist - 1;
        aff += jf * jf, afr += jf * jr, arr += jr * jr, bf += jf * e, br += jr * e;
      }
      const double det = aff * arr - afr * afr;
      if (std::abs(det) < 1e-12) return false;
      f -= (bf * arr - br * afr) / det;
      rr -= (br * aff - bf * afr) / det;
    }
    if (!(rr > 0)) return false;
    fx = ox + f * dx + rr * nx, fy = oy + f * dy + rr * ny, fr = rr;
  }
  // The side's far end stays within a pixel, and the circle fits its ink (with the ink the
  // side took) about as well as the present one fits the arc's own.
  if (std::abs(fit.At(tf) - c.Carrier(tf)) * c.Normal() >= kMaxMove) return false;
  if (rms(xs, ys, fx, fy, fr) > rms(ax, ay, cx, cy, r) + 0.1) return false;
  SetCarrier(c, fit, line);
  arc.geom.circle.cx = static_cast<std::int32_t>(std::lround(fx * kUnit));
  arc.geom.circle.cy = static_cast<std::int32_t>(std::lround(fy * kUnit));
  arc.geom.circle.r = static_cast<std::int32_t>(std::lround(fr * kUnit));
  return true;
}

bool Fit_arc_beside_line(rastImage image, V_LinkExtended& arc, const V_LinkExtended& line,
                         const V_LinkExtended* far_line) {
  constexpr double kTwoPi = 6.283185307179586;
  const Ink ink{image};
  const double cx = arc.geom.circle.cx / kUnit, cy = arc.geom.circle.cy / kUnit, r = arc.geom.circle.r / kUnit;
  const double width = arc.width / 5.0;
  if (r < std::max(kMinArcRadius, kMinArcWidths * width)) return false;
  // The line's carrier, and how far off it the arc's ink runs clear of the line's: the two
  // strokes' halves and a pixel.
  auto carrier = [](const V_LinkExtended& l, double* ox, double* oy, double* dx, double* dy) {
    const double dl = std::hypot(double(l.geom.line.dx), double(l.geom.line.dy));
    *ox = l.geom.line.x / kUnit, *oy = l.geom.line.y / kUnit;
    *dx = dl > 0 ? l.geom.line.dx / dl : 0, *dy = dl > 0 ? l.geom.line.dy / dl : 0;
    return dl > 0;
  };
  double ox, oy, dx, dy;
  if (!carrier(line, &ox, &oy, &dx, &dy)) return false;
  const double clear = (width + line.width / 5.0) / 2 + 1;
  double nx = -dy, ny = dx;
  if ((cx - ox) * nx + (cy - oy) * ny < 0) nx = -nx, ny = -ny;
  double ae;
  double sweep = SweepOf(arc, &ae);
  // The line at the far end may have taken some of the arc's ink, up to where it touches the
  // circle: the samples run on to there (by a quarter of the sweep at most).
  double fox, foy, fdx, fdy;
  if (far_line != nullptr && carrier(*far_line, &fox, &foy, &fdx, &fdy)) {
    const double along = (cx - fox) * fdx + (cy - foy) * fdy;
    double t = std::atan2(foy + along * fdy - cy, fox + along * fdx - cx) - ae;
    t -= kTwoPi * std::floor(t / kTwoPi);
    if (t > sweep && t <= sweep * 1.25) {
      sweep = t;
    } else if (t >= kTwoPi - sweep / 4) {
      ae -= kTwoPi - t;
      sweep += kTwoPi - t;
    }
  }
  const int n = static_cast<int>(r * sweep);
  std::vector<double> xs, ys;
  int beside = 0;  // samples whose point of the circle lies clear of the line
  for (int i = 0; i < n; ++i) {
    const double a = ae + sweep * (i + 0.5) / n;
    if ((cx + r * std::cos(a) - ox) * nx + (cy + r * std::sin(a) - oy) * ny <= clear) continue;
    ++beside;
    double m;
    if (!RadialMiddle(ink, cx, cy, a, r, 2 * width + 1, width - kRunSlack, width + kRunSlack, &m)) continue;
    const double px = cx + m * std::cos(a), py = cy + m * std::sin(a);
    if ((px - ox) * nx + (py - oy) * ny <= clear) continue;
    xs.push_back(px);
    ys.push_back(py);
  }
  if (2 * static_cast<int>(xs.size()) < beside) return false;
  std::vector<char> use(xs.size(), 1);
  double fx, fy, fr;
  if (!FitCircle(xs, ys, use, &fx, &fy, &fr)) return false;
  for (const double outlier : {width, kOutlier}) {
    for (std::size_t i = 0; i < xs.size(); ++i) use[i] = std::abs(std::hypot(xs[i] - fx, ys[i] - fy) - fr) <= outlier;
    if (!FitCircle(xs, ys, use, &fx, &fy, &fr)) return false;
  }
  // Most of the arc's own ink lies on the new circle, closer than on the old one (root mean
  // square), and the new circle stays within the stroke of the old along the arc.
  double old_sq = 0, new_sq = 0;
  std::size_t near = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double e = std::hypot(xs[i] - fx, ys[i] - fy) - fr;
    near += std::abs(e) <= kOutlier;
    new_sq += e * e;
    old_sq += std::pow(std::hypot(xs[i] - cx, ys[i] - cy) - r, 2);
  }
  if (4 * near < 3 * xs.size() || new_sq >= old_sq) return false;
  for (int i = 0; i <= 8; ++i) {
    const double a = ae + sweep * i / 8, px = cx + r * std::cos(a), py = cy + r * std::sin(a);
    if (std::abs(std::hypot(px - fx, py - fy) - fr) > std::max(1.0, width)) return false;
  }
  SetCircleAndEnds(arc, fx, fy, fr);
  return true;
}

bool Fit_fillet_between_sides(rastImage image, V_LinkExtended& arc, const V_LinkExtended& start_side,
                              const V_LinkExtended& end_side, std::int32_t* sx, std::int32_t* sy, std::int32_t* ex,
                              std::int32_t* ey, std::vector<std::pair<double, double>>* middles, bool against_own) {
  const Ink ink{image};
  const double cx = arc.geom.circle.cx / kUnit, cy = arc.geom.circle.cy / kUnit, r = arc.geom.circle.r / kUnit;
  const double width = arc.width / 5.0;
  if (r < std::max(kMinArcRadius, kMinArcWidths * width)) return false;
  // Each side's carrier as n . p = k, its normal n turned towards the arc's centre, and the
  // side's end farther from the arc.
  struct Side {
    double nx, ny, k, fx, fy;
  };
  auto side = [&](const V_LinkExtended& l, Side* out) {
    const double dl = std::hypot(double(l.geom.line.dx), double(l.geom.line.dy));
    if (dl <= 0) return false;
    double nx = -l.geom.line.dy / dl, ny = l.geom.line.dx / dl;
    const double ox = l.geom.line.x / kUnit, oy = l.geom.line.y / kUnit;
    if ((cx - ox) * nx + (cy - oy) * ny < 0) nx = -nx, ny = -ny;
    const bool start_far = std::hypot(l.sx / kUnit - cx, l.sy / kUnit - cy) > std::hypot(l.ex / kUnit - cx, l.ey / kUnit - cy);
    *out = {nx, ny, nx * ox + ny * oy, (start_far ? l.sx : l.ex) / kUnit, (start_far ? l.sy : l.ey) / kUnit};
    return true;
  };
  Side a, b;
  if (!side(start_side, &a) || !side(end_side, &b)) return false;
  const double det = a.nx * b.ny - a.ny * b.nx;
  // Sides within 15 degrees of parallel tell the centre poorly; over a sweep of 75 degrees
  // or more the arc's own ink tells its circle better than the sides' carriers do.
  const double turned = std::acos(std::clamp(a.nx * b.nx + a.ny * b.ny, -1.0, 1.0));
  if (std::abs(det) < std::sin(15 * kDeg) || turned >= 75 * kDeg) return false;
  // Runs read a pixel: the middles of a slanting stroke's runs follow its pixels' steps, and a
  // quarter pixel apart they average them out.
  constexpr int kPerPixel = 4;
  // The unknowns: the radius and how far each side's carrier moves along its normal (a side
  // traced into the fillet lies up to a pixel off its ink). The centre touches both.
  double fr = r, da = 0, db = 0;
  auto centre = [&](double* x, double* y) {
    const double ka = a.k + da + fr, kb = b.k + db + fr;
    *x = (ka * b.ny - kb * a.ny) / det;
    *y = (a.nx * kb - b.nx * ka) / det;
  };
  // d centre / d (carrier a's offset), likewise b's; d centre / d radius is their sum.
  const double cax = b.ny / det, cay = -b.nx / det, cbx = -a.ny / det, cby = a.nx / det;
  // Samples: points of the arc's ink (kind 0) and of either side's (1, 2).
  std::vector<double> xs, ys;
  std::vector<int> kind;
  int n = 0;
  double fx = 0, fy = 0;
  for (int round = 0; round < 4; ++round) {
    centre(&fx, &fy);
    const double reach = round == 0 ? 2 * width + 1 : width / 2 + 1;
    xs.clear(), ys.clear(), kind.clear();
    // The arc's: radial runs along the inner four fifths of the sweep between the two
    // touching points, the short way round.
    const double a0 = std::atan2(-a.ny, -a.nx);
    const double turn = std::remainder(std::atan2(-b.ny, -b.nx) - a0, 2 * 3.14159265358979323846);
    n = static_cast<int>(fr * std::abs(turn) * 0.8 * kPerPixel);
    for (int i = 0; i < n; ++i) {
      const double t = a0 + turn * (0.1 + 0.8 * (i + 0.5) / n);
      double m;
      if (!RadialMiddle(ink, fx, fy, t, fr, reach, width - kRunSlack, width + kRunSlack, &m)) continue;
      xs.push_back(fx + m * std::cos(t)), ys.push_back(fy + m * std::sin(t)), kind.push_back(0);
    }
    if (n < kMinRuns * kPerPixel || 2 * static_cast<int>(xs.size()) < n) return false;
    // Each side's: runs across it from where it touches the circle towards its far end, over
    // the radius at most and short of the far end by two strokes.
    for (int k = 1; k <= 2; ++k) {
      const Side& s = k == 1 ? a : b;
      const double tx = fx - fr * s.nx, ty = fy - fr * s.ny;
      double ux = s.fx - tx, uy = s.fy - ty;
      const double len = std::hypot(ux, uy), run = std::min(fr, len - 2 * width);
      if (len <= 0) continue;
      ux /= len, uy /= len;
      const double back = 3 * width + 2;  // the runs are read from this far off the carrier
      for (double along = 1; along < run; along += 1.0 / kPerPixel) {
        const double qx = tx + along * ux + back * s.nx;
        const double qy = ty + along * uy + back * s.ny;
        double m;
        if (!RadialMiddle(ink, qx, qy, std::atan2(-s.ny, -s.nx), back, reach, width - kRunSlack, width + kRunSlack,
                          &m))
          continue;
        xs.push_back(qx - m * s.nx), ys.push_back(qy - m * s.ny), kind.push_back(k);
      }
    }
    // Gauss-Newton on the three, samples a pixel off left out after the first steps.
    for (int step = 0; step < 6; ++step) {
      double x0, y0;
      centre(&x0, &y0);
      double m[3][3] = {}, g[3] = {};
      for (std::size_t i = 0; i < xs.size(); ++i) {
        double e, j[3] = {0, 0, 0};
        if (kind[i] == 0) {
          const double px = xs[i] - x0, py = ys[i] - y0, d = std::hypot(px, py);
          if (d <= 0) return false;
          e = d - fr;
          j[1] = -(px * cax + py * cay) / d, j[2] = -(px * cbx + py * cby) / d, j[0] = j[1] + j[2] - 1;
        } else {
          const Side& s = kind[i] == 1 ? a : b;
          e = s.nx * xs[i] + s.ny * ys[i] - s.k - (kind[i] == 1 ? da : db);
          j[kind[i]] = -1;
        }
        if (step >= 2 && std::abs(e) > kOutlier) continue;
        for (int u = 0; u < 3; ++u) {
          g[u] += j[u] * e;
          for (int v = 0; v < 3; ++v) m[u][v] += j[u] * j[v];
        }
      }
      // Solve m . step = g by Cramer's rule; a side with no runs keeps its carrier.
      for (int u = 1; u < 3; ++u) {
        if (m[u][u] <= 0) m[u][u] = 1;
      }
      const double dm = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
      if (std::abs(dm) < 1e-12) return false;
      double sol[3];
      for (int u = 0; u < 3; ++u) {
        double c[3][3];
        for (int p = 0; p < 3; ++p) {
          for (int q = 0; q < 3; ++q) c[p][q] = q == u ? g[p] : m[p][q];
        }
        sol[u] = (c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                  c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0])) /
                 dm;
      }
      fr -= sol[0], da -= sol[1], db -= sol[2];
      if (!(fr > 0) || std::abs(fr - r) > r / 4) return false;
    }
  }
  // A side moves by no more than half the stroke and a pixel.
  if (std::max(std::abs(da), std::abs(db)) > width / 2 + 1) return false;
  centre(&fx, &fy);
  // Most of the arc's middles lie on the new circle, closer than on the old one (root mean
  // square).
  double old_sq = 0, new_sq = 0;
  std::size_t near = 0, own = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (kind[i] != 0) continue;
    const double e = std::hypot(xs[i] - fx, ys[i] - fy) - fr;
    ++own;
    near += std::abs(e) <= kOutlier;
    new_sq += e * e;
    old_sq += std::pow(std::hypot(xs[i] - cx, ys[i] - cy) - r, 2);
  }
  if (4 * near < 3 * own || (against_own && new_sq >= old_sq)) return false;
  if (middles != nullptr) {
    middles->clear();
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (kind[i] == 0) middles->emplace_back(xs[i], ys[i]);
    }
  }
  arc.geom.circle.cx = static_cast<std::int32_t>(std::lround(fx * kUnit));
  arc.geom.circle.cy = static_cast<std::int32_t>(std::lround(fy * kUnit));
  arc.geom.circle.r = static_cast<std::int32_t>(std::lround(fr * kUnit));
  *sx = static_cast<std::int32_t>(std::lround((fx - fr * a.nx) * kUnit));
  *sy = static_cast<std::int32_t>(std::lround((fy - fr * a.ny) * kUnit));
  *ex = static_cast<std::int32_t>(std::lround((fx - fr * b.nx) * kUnit));
  *ey = static_cast<std::int32_t>(std::lround((fy - fr * b.ny) * kUnit));
  return true;
}

void Centre_lines_on_ink(rastImage image) {
  const Ink ink{image};
  V_Scan_start(static_cast<std::uint16_t>(1u << V_LINE | 1u << V_COMPOSED_LINE), 0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r)) CentreOnInk(ink, r->u.xlink);
  }
  V_Scan_end();
}

bool Kink_on_ink(rastImage image, const V_LinkExtended& x, std::int32_t* kx, std::int32_t* ky) {
  const Ink ink{image};
  const Across c(x);
  const double width = x.width / 5.0;
  // Each side of a kink is a straight stretch of at least this many pixels.
  const double side = std::max(kKinkSide, kKinkSideWidths * width);
  if (c.hi - c.lo < 2 * side) return false;
  const auto step = static_cast<std::int32_t>(std::ceil((c.hi - c.lo) / kKinkSamples));
  std::vector<double> t, v;
  c.Middles(ink, step, &t, &v);
  // Offsets from the carrier, middles beyond two pixels of it (a bump, a touching stroke)
  // left out.
  std::vector<double> pos, dev;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double r = v[i] - c.Carrier(t[i]);
    if (std::abs(r) * c.Normal() <= 2) pos.push_back(t[i] - c.lo), dev.push_back(r);
  }
  const std::size_t n = pos.size();
  if (n < 2 * kKinkMinRuns || 2 * n < t.size()) return false;
  std::vector<Sums> prefix(n + 1);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i], prefix[i + 1].Add(pos[i], dev[i]);
  const double one = prefix[n].Residual();
  double best = one;
  std::size_t at = 0;
  for (std::size_t k = kKinkMinRuns; k + kKinkMinRuns <= n; ++k) {
    if (pos[k - 1] < side || pos[n - 1] - pos[k] < side) continue;
    const double two = prefix[k].Residual() + prefix[n].Minus(prefix[k]).Residual();
    if (two < best) best = two, at = k;
  }
  // Two lines must explain the ink far better than one: the F statistic of the two added
  // parameters.
  if (at == 0 || best <= 0 || (one - best) / 2 < kKinkF * best / static_cast<double>(n - 4)) return false;
  double a1, b1, a2, b2;
  prefix[at].Residual(&a1, &b1);
  prefix[n].Minus(prefix[at]).Residual(&a2, &b2);
  if (std::abs(b1 - b2) < 1e-9) return false;
  // Where the two lines meet, a side's length from either end.
  const double tk = (a2 - a1) / (b1 - b2);
  if (tk < side || tk > pos[n - 1] - side) return false;
  const double kt = tk + c.lo, kv = c.Carrier(kt) + a1 + b1 * tk;
  const double px = c.steep ? kv : kt, py = c.steep ? kt : kv;
  // The ink's ends joined straight would pass the kink half a pixel or more off the ink's
  // middle: closer, the one line is within the rounding of the pixels.
  auto at_end = [&](double end, double a, double b) {
    const double v = c.Carrier(end) + a + b * (end - c.lo);
    return c.steep ? std::pair{v, end} : std::pair{end, v};
  };
  const auto [sx, sy] = at_end(c.ts, c.ts < c.te ? a1 : a2, c.ts < c.te ? b1 : b2);
  const auto [ex, ey] = at_end(c.te, c.ts < c.te ? a2 : a1, c.ts < c.te ? b2 : b1);
  const double chord = std::hypot(ex - sx, ey - sy);
  if (chord <= 0) return false;
  const double off = std::abs((px - sx) * (ey - sy) - (py - sy) * (ex - sx)) / chord;
  if (off < 0.5) return false;
  *kx = static_cast<std::int32_t>(std::lround(px * kUnit));
  *ky = static_cast<std::int32_t>(std::lround(py * kUnit));
  return true;
}

void Radial_ink_middles(rastImage image, double cx, double cy, double r, double a0, double sweep, double width,
                        double reach, std::vector<double>* xs, std::vector<double>* ys, int* read) {
  const Ink ink{image};
  const int n = std::max(8, static_cast<int>(r * std::abs(sweep)));
  *read = n;
  for (int i = 0; i < n; ++i) {
    const double a = a0 + sweep * (i + 0.5) / n;
    double m;
    if (!RadialMiddle(ink, cx, cy, a, r, reach, width - kRunSlack, width + kRunSlack, &m)) continue;
    xs->push_back(cx + m * std::cos(a));
    ys->push_back(cy + m * std::sin(a));
  }
}

bool Fit_circle_to_points(const std::vector<double>& xs, const std::vector<double>& ys, double* cx, double* cy,
                          double* r) {
  return FitCircle(xs, ys, std::vector<char>(xs.size(), 1), cx, cy, r);
}
