#include "vrinkfit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vrgeom.h"
#include "vrstruct.h"

namespace {

constexpr double kUnit = 1024.0;
constexpr double kDir = 32767.0;
constexpr int kMinRuns = 8;
constexpr double kRunSlack = 2.0;  // pixels a run may differ from the stroke's cut
constexpr double kOutlier = 1.0;   // pixels off the first fit that a midpoint is dropped at
constexpr double kMaxMove = 1.0;   // pixels the carrier may move at either end
constexpr int kTurnRuns = 40;      // runs it takes to turn a carrier as well as move it
constexpr double kMinArcRadius = 16;  // pixels: the smallest arc refitted from its ink
constexpr double kMinArcWidths = 6;   // strokes: likewise

struct Ink {
  rastImage image;
  std::int32_t w, h;
  bool Black(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const gPoint p{static_cast<double>(x), static_cast<double>(y)};
    return rastPixelIsBlack(image, &p) == 1;
  }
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

void CentreOnInk(const Ink& ink, V_LinkExtended& x) {
  const double ux = x.geom.line.dx / kDir, uy = x.geom.line.dy / kDir;
  const double px = x.geom.line.x / kUnit, py = x.geom.line.y / kUnit;
  const double sx = x.sx / kUnit, sy = x.sy / kUnit, ex = x.ex / kUnit, ey = x.ey / kUnit;
  const double width = x.width / 5.0;
  // Steep lines are cut by rows (t = y, v = x), shallow ones by columns (t = x, v = y).
  const bool steep = std::abs(uy) >= std::abs(ux);
  const double slope = steep ? ux / uy : uy / ux;     // dv / dt along the carrier
  const double cut = width / (steep ? std::abs(uy) : std::abs(ux));  // the stroke's run length
  const double ts = steep ? sy : sx, te = steep ? ey : ex;
  const double t0 = steep ? py : px, v0 = steep ? px : py;
  const double margin = (width + 1) * (steep ? std::abs(uy) : std::abs(ux));
  const double lo = std::min(ts, te) + margin, hi = std::max(ts, te) - margin;
  if (hi - lo < kMinRuns) return;
  const auto limit = static_cast<std::int32_t>(std::floor(cut + kRunSlack));
  const double shortest = cut - kRunSlack;
  std::vector<double> t, v;
  for (auto tt = static_cast<std::int32_t>(std::ceil(lo)); tt <= static_cast<std::int32_t>(std::floor(hi)); ++tt) {
    const double at = v0 + (tt - t0) * slope;
    std::int32_t first, last;
    if (!ink.Run(!steep, tt, static_cast<std::int32_t>(std::lround(at)), limit, &first, &last)) continue;
    if (last - first + 1 < shortest) continue;
    t.push_back(tt);
    v.push_back((first + last) / 2.0);
  }
  // A short line is only moved: a few runs give its offset well but its direction poorly.
  const double keep = t.size() < static_cast<std::size_t>(kTurnRuns) ? slope : -2e9;
  std::vector<char> use(t.size(), 1);
  Fit fit;
  if (!fit.Solve(t, v, use, keep)) return;
  for (std::size_t i = 0; i < t.size(); ++i) use[i] = std::abs(v[i] - fit.At(t[i])) <= kOutlier;
  if (!fit.Solve(t, v, use, keep)) return;
  // Where the old carrier and the new one lie at the ends' positions along the cut.
  for (double tt : {ts, te}) {
    if (std::abs(fit.At(tt) - (v0 + (tt - t0) * slope)) * (steep ? std::abs(uy) : std::abs(ux)) >= kMaxMove) return;
  }
  // The new carrier: the point (mean t, a) and the direction (b, 1) in (v, t), oriented as
  // the old one.
  double nx = steep ? fit.b : 1, ny = steep ? 1 : fit.b;
  const double len = std::hypot(nx, ny);
  nx /= len, ny /= len;
  if (nx * ux + ny * uy < 0) nx = -nx, ny = -ny;
  const double cx = steep ? fit.a : fit.mt, cy = steep ? fit.mt : fit.a;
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

void CentreArcOnInk(const Ink& ink, V_LinkExtended& x) {
  const double cx = x.geom.circle.cx / kUnit, cy = x.geom.circle.cy / kUnit, r = x.geom.circle.r / kUnit;
  const double width = x.width / 5.0;
  double a0, sweep;
  // Small arcs are left as they are: runs along a tight bend or a rounded corner of a few
  // pixels cut the strokes that meet it rather than the arc.
  if (r < std::max(kMinArcRadius, kMinArcWidths * width) || !ArcOnInk(ink, x, &a0, &sweep)) return;
  // A sample about every pixel along the arc, each the middle of the ink run across it.
  const int n = static_cast<int>(r * sweep);
  std::vector<double> xs, ys;
  for (int i = 0; i < n; ++i) {
    const double a = a0 + sweep * (i + 0.5) / n;
    double m;
    if (!RadialMiddle(ink, cx, cy, a, r, width / 2 + 1, width - kRunSlack, width + kRunSlack, &m)) continue;
    xs.push_back(cx + m * std::cos(a));
    ys.push_back(cy + m * std::sin(a));
  }
  if (2 * xs.size() < static_cast<std::size_t>(n)) return;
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
  const Ink ink{image, static_cast<std::int32_t>(rastGetImageWidth(image)),
                static_cast<std::int32_t>(rastGetImageHeight(image))};
  V_Scan_start(static_cast<std::uint16_t>(1u << V_ARC | 1u << V_COMPOSED_ARC | 1u << V_CIRCLE | 1u << V_COMPOSED_CIRCLE),
               0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r) && !V_Is_owned(r)) CentreArcOnInk(ink, r->u.xlink);
  }
  V_Scan_end();
}

void Centre_lines_on_ink(rastImage image) {
  const Ink ink{image, static_cast<std::int32_t>(rastGetImageWidth(image)),
                static_cast<std::int32_t>(rastGetImageHeight(image))};
  V_Scan_start(static_cast<std::uint16_t>(1u << V_LINE | 1u << V_COMPOSED_LINE), 0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r)) CentreOnInk(ink, r->u.xlink);
  }
  V_Scan_end();
}
