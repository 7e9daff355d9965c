#include "finish/ink_check.h"

#include <algorithm>
#include <cmath>

#include "r2v/rastr2v.h"
#include "rastkit/tpicture.h"

namespace ink_check {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// An arc or circle with more than this share of its length over paper is taken from its ink.
constexpr double kOverPaper = 0.25;
// Shorter than half a pixel, a figure has no size.
constexpr double kNoSize = 0.5;

double StrokeOf(const Chain_figure& f) { return std::max(1.0, f.width / 1024.0); }

// The sweep from the start clockwise on the page (the angle falling, y down) to the end, in (0, 2pi].
double SweepOf(const Chain_figure& f) {
  double sweep = std::atan2(f.sy - f.cy, f.sx - f.cx) - std::atan2(f.ey - f.cy, f.ex - f.cx);
  if (sweep <= 0) sweep += kTwoPi;
  return sweep;
}

// Whether each of n samples along the circle of `f` from angle a0 by `sweep` (falling) lies
// on ink, sample i at a0 - sweep * (i + 0.5) / n.
std::vector<bool> InkAlong(const Chain_figure& f, rastImage image, double a0, double sweep, int n) {
  const auto w = static_cast<std::int32_t>(rastGetImageWidth(image));
  const auto h = static_cast<std::int32_t>(rastGetImageHeight(image));
  const int reach = static_cast<int>(std::ceil(std::max(1.0, StrokeOf(f) / 2))) + 1;
  std::vector<bool> ink(n, false);
  for (int i = 0; i < n; ++i) {
    const double a = a0 - sweep * (i + 0.5) / n, ca = std::cos(a), sa = std::sin(a);
    // Outwards from the circle: on its ink the first look finds it.
    for (int m = 0; m <= 2 * reach && !ink[i]; ++m) {
      const int k = m % 2 == 0 ? m / 2 : -(m + 1) / 2;
      const double x = std::floor(f.cx + (f.r + k) * ca + 0.5), y = std::floor(f.cy + (f.r + k) * sa + 0.5);
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      ink[i] = TPicturePixelIsBlack(image, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) == 1;
    }
  }
  return ink;
}

double OffShare(const std::vector<bool>& ink) {
  return static_cast<double>(std::count(ink.begin(), ink.end(), false)) / static_cast<double>(ink.size());
}

// The longest stretch of ink among the samples (paper of up to `bridge` samples bridged), as
// its first and one past its last sample; a circle's samples wrap round.
std::pair<int, int> LongestInk(const std::vector<bool>& ink, int bridge, bool wraps) {
  const int n = static_cast<int>(ink.size());
  const int span = wraps ? 2 * n : n;
  auto at = [&](int i) { return ink[i % n]; };
  std::pair<int, int> best{0, 0};
  int first = -1, last = -1;
  for (int i = 0; i <= span; ++i) {
    if (i < span && at(i)) {
      if (first < 0 || i - last - 1 > bridge) first = i;
      last = i;
      if (last + 1 - first > best.second - best.first && last + 1 - first <= n) best = {first, last + 1};
    }
  }
  return best;
}

// The arc or circle `f` against its ink; false when it goes.
bool SettleArc(Chain_figure& f, rastImage image) {
  const bool circle = f.shape == Chain_figure::kCircle;
  const double sweep = circle ? kTwoPi : SweepOf(f);
  const double a0 = circle ? 0 : std::atan2(f.sy - f.cy, f.sx - f.cx);
  const int n = std::max(16, static_cast<int>(f.r * sweep));
  const std::vector<bool> ink = InkAlong(f, image, a0, sweep, n);
  if (OffShare(ink) <= kOverPaper) return true;
  if (!circle) {
    const double rest = kTwoPi - sweep;
    const std::vector<bool> other = InkAlong(f, image, a0 - sweep, rest, std::max(16, static_cast<int>(f.r * rest)));
    if (OffShare(other) <= kOverPaper) {
      std::swap(f.sx, f.ex);
      std::swap(f.sy, f.ey);
      return true;
    }
  }
  const double step = f.r * sweep / n;
  const double stroke = StrokeOf(f);
  const auto [first, end] = LongestInk(ink, static_cast<int>((stroke + 2) / step), circle);
  if ((end - first) * step < 2 * stroke) return false;
  const double from = a0 - sweep * first / n, to = a0 - sweep * end / n;
  f.shape = Chain_figure::kArc;
  if (circle) f.kind += R2V_ARC - R2V_CIRCLE;
  f.sx = f.cx + f.r * std::cos(from), f.sy = f.cy + f.r * std::sin(from);
  f.ex = f.cx + f.r * std::cos(to), f.ey = f.cy + f.r * std::sin(to);
  return true;
}

void KeepOnInk(std::vector<Chain_figure>& figures, rastImage image) {
  for (Chain_figure& f : figures) {
    if (f.gone) continue;
    if (f.shape == Chain_figure::kLine) {
      f.gone = std::hypot(f.ex - f.sx, f.ey - f.sy) < kNoSize;
      continue;
    }
    if (f.r < kNoSize) {
      f.gone = true;
      continue;
    }
    // Ends that met: round most of the circle, the circle; else nothing.
    if (f.shape == Chain_figure::kArc && std::hypot(f.ex - f.sx, f.ey - f.sy) < kNoSize) {
      if (SweepOf(f) < kTwoPi / 2) {
        f.gone = true;
        continue;
      }
      f.shape = Chain_figure::kCircle;
      f.kind += R2V_CIRCLE - R2V_ARC;
    }
    const bool plain = f.kind == R2V_ARC || f.kind == R2V_CIRCLE;
    if (plain && image != nullptr) f.gone = !SettleArc(f, image);
  }
}

}  // namespace
}  // namespace ink_check

void Keep_figures_on_ink(std::vector<Chain_figure>& figures, rastImage image) { ink_check::KeepOnInk(figures, image); }
