#include "vrinkfit.h"

#include <algorithm>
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

}  // namespace

void Centre_lines_on_ink(rastImage image) {
  const Ink ink{image, static_cast<std::int32_t>(rastGetImageWidth(image)),
                static_cast<std::int32_t>(rastGetImageHeight(image))};
  V_Scan_start(static_cast<std::uint16_t>(1u << V_LINE | 1u << V_COMPOSED_LINE), 0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r)) CentreOnInk(ink, r->u.xlink);
  }
  V_Scan_end();
}
