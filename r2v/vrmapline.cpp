// Straightening of MAP's handed-out point lists.
#include "vrmapline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// A line fitted to points by least squares: a point on it and its unit direction.
struct FitLine {
  double px = 0, py = 0, ux = 1, uy = 0;
};

// Moments of a polyline taken as a curve (its segments weighted by their lengths), summed from
// its first vertex on, in coordinates relative to that vertex: a long straight stretch then
// weighs by its length, not by its few vertices.
struct Moments {
  double l = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
};

std::vector<Moments> PrefixMoments(const std::vector<double>& xy) {
  const std::size_t n = xy.size() / 2;
  std::vector<Moments> sums(n);
  for (std::size_t i = 1; i < n; ++i) {
    const double px = xy[2 * i - 2] - xy[0], py = xy[2 * i - 1] - xy[1];
    const double qx = xy[2 * i] - xy[0], qy = xy[2 * i + 1] - xy[1];
    const double l = std::hypot(qx - px, qy - py);
    Moments m = sums[i - 1];
    m.l += l;
    m.x += l * (px + qx) / 2, m.y += l * (py + qy) / 2;
    m.xx += l * (px * px + px * qx + qx * qx) / 3, m.yy += l * (py * py + py * qy + qy * qy) / 3;
    m.xy += l * (2 * px * py + px * qy + qx * py + 2 * qx * qy) / 6;
    sums[i] = m;
  }
  return sums;
}

// Convex hulls of aligned blocks of a list's vertices, kBlock << level vertices a block, so
// that whether a run's vertices all lie near a line is told from the vertices of a few hulls
// (the farthest vertex on either side of a line is a vertex of the hull) instead of from
// every vertex: a long straight run is then not tested vertex by vertex at each extension.
class BlockHulls {
 public:
  static constexpr std::size_t kBlock = 16;

  explicit BlockHulls(const std::vector<double>& xy) : xy_(xy) {}

  // Whether the vertices a .. b all lie within `tolerance` of the line. The hulls are made at
  // the first test of 2 kBlock vertices or more; a short list is tested vertex by vertex.
  bool Within(std::size_t a, std::size_t b, const FitLine& line, double tolerance) {
    if (starts_.empty() && b - a + 1 >= 2 * kBlock) Build();
    auto off = [&](double x, double y) {
      return std::abs((x - line.px) * line.uy - (y - line.py) * line.ux) > tolerance;
    };
    for (std::size_t i = a; i <= b;) {
      if (starts_.empty() || i % kBlock != 0 || i + kBlock - 1 > b) {
        if (off(xy_[2 * i], xy_[2 * i + 1])) return false;
        ++i;
        continue;
      }
      std::size_t level = 0;
      while (i % (kBlock << (level + 1)) == 0 && i + (kBlock << (level + 1)) - 1 <= b) ++level;
      const std::vector<std::size_t>& starts = starts_[level];
      const std::size_t k = i / (kBlock << level);
      for (std::size_t h = starts[k]; h < starts[k + 1]; ++h) {
        if (off(points_[h].first, points_[h].second)) return false;
      }
      i += kBlock << level;
    }
    return true;
  }

 private:
  void Build() {
    const std::size_t n = xy_.size() / 2;
    std::vector<std::pair<double, double>> block;
    for (std::size_t size = kBlock; size <= n; size *= 2) {
      std::vector<std::size_t> starts{points_.size()};
      for (std::size_t k = 0; (k + 1) * size <= n; ++k) {
        block.clear();
        if (size == kBlock) {
          for (std::size_t i = k * size; i < (k + 1) * size; ++i) block.emplace_back(xy_[2 * i], xy_[2 * i + 1]);
        } else {
          const std::vector<std::size_t>& below = starts_.back();
          block.assign(points_.begin() + static_cast<std::ptrdiff_t>(below[2 * k]),
                       points_.begin() + static_cast<std::ptrdiff_t>(below[2 * k + 2]));
        }
        Hull(&block);
        points_.insert(points_.end(), block.begin(), block.end());
        starts.push_back(points_.size());
      }
      starts_.push_back(std::move(starts));
    }
  }

  // The points' convex hull in place (Andrew's monotone chain), without points on its edges.
  static void Hull(std::vector<std::pair<double, double>>* points) {
    std::vector<std::pair<double, double>>& p = *points;
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return;
    auto turn = [](const std::pair<double, double>& o, const std::pair<double, double>& u,
                   const std::pair<double, double>& v) {
      return (u.first - o.first) * (v.second - o.second) - (u.second - o.second) * (v.first - o.first);
    };
    std::vector<std::pair<double, double>> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
      hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
      while (k >= lower && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
      hull[k++] = p[i];
    }
    hull.resize(k - 1);
    p.swap(hull);
  }

  const std::vector<double>& xy_;
  std::vector<std::vector<std::size_t>> starts_;   // per level: each block's first hull point, then the end
  std::vector<std::pair<double, double>> points_;  // the blocks' hull points
};

// The mean square distance of the vertices a .. b, as a curve, from their least-squares line.
double Spread(const std::vector<Moments>& sums, std::size_t a, std::size_t b) {
  const Moments &s = sums[b], &t = sums[a];
  const double l = s.l - t.l;
  if (l <= 0) return 0;
  const double mx = (s.x - t.x) / l, my = (s.y - t.y) / l;
  const double sxx = (s.xx - t.xx) / l - mx * mx, syy = (s.yy - t.yy) / l - my * my;
  const double sxy = (s.xy - t.xy) / l - mx * my;
  return (sxx + syy - std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy)) / 2;
}

// The least-squares line through the vertices a .. b as a curve, and whether all of them lie
// within `tolerance` of it.
bool FitPoints(const std::vector<double>& xy, const std::vector<Moments>& sums, BlockHulls& hulls, std::size_t a,
               std::size_t b, double tolerance, FitLine* line) {
  const Moments &s = sums[b], &t = sums[a];
  const double l = s.l - t.l;
  if (l <= 0) {
    *line = {xy[2 * a], xy[2 * a + 1], 1, 0};
  } else {
    const double mx = (s.x - t.x) / l, my = (s.y - t.y) / l;
    const double sxx = (s.xx - t.xx) / l - mx * mx, syy = (s.yy - t.yy) / l - my * my;
    const double sxy = (s.xy - t.xy) / l - mx * my;
    // The direction of the larger axis of the spread, pointing right (an eigenvector, taken
    // from the larger of its two forms).
    const double r = std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy);
    double ux = sxx >= syy ? (sxx - syy + r) / 2 : sxy, uy = sxx >= syy ? sxy : (syy - sxx + r) / 2;
    const double norm = std::sqrt(ux * ux + uy * uy);
    if (norm > 0) {
      ux /= norm, uy /= norm;
      if (ux < 0) ux = -ux, uy = -uy;
    } else {
      ux = 1, uy = 0;
    }
    *line = {mx + xy[0], my + xy[1], ux, uy};
  }
  return hulls.Within(a, b, *line, tolerance);
}

}  // namespace

bool VrMapStraighten(std::vector<double>* xy, double tolerance) {
  const std::size_t n = xy->size() / 2;
  if (n < 3 || tolerance <= 0) return false;
  const std::vector<Moments> sums = PrefixMoments(*xy);
  BlockHulls hulls(*xy);
  auto fits = [&](std::size_t a, std::size_t b, FitLine* line) {
    return FitPoints(*xy, sums, hulls, a, b, tolerance, line);
  };
  // How far a run from each vertex reaches: where the run from a - 1 reached, that from a
  // mostly reaches too; else it reaches a little less far.
  FitLine line;
  std::vector<std::size_t> reach(n - 1);
  for (std::size_t a = 0, b = 1; a + 1 < n; ++a) {
    b = std::max(b, a + 1);
    bool shrunk = false;
    while (b > a + 1 && !fits(a, b, &line)) --b, shrunk = true;
    while (!shrunk && b + 1 < n && fits(a, b + 1, &line)) ++b;
    reach[a] = b;
  }
  // The runs: in a stretch of the list, the longest run first (a run started where the last
  // one ended may begin in the middle of a side), then the longest in what is left on either
  // side of it; a stretch of more than kLongestStretch vertices is cut from its start. The
  // longest has the most vertices; of two with as many, the straighter (its vertices nearer its
  // line: the other may take in a corner and leave the side's last segment to a run of its own).
  constexpr std::size_t kLongestStretch = 256;
  std::vector<std::pair<std::size_t, std::size_t>> runs, todo{{0, n - 1}};
  while (!todo.empty()) {
    const auto [lo, hi] = todo.back();
    todo.pop_back();
    std::size_t ba = lo, bb = std::min(reach[lo], hi);
    auto longer = [&](std::size_t a, std::size_t b) {
      return b - a != bb - ba ? b - a > bb - ba : Spread(sums, a, b) < Spread(sums, ba, bb);
    };
    for (std::size_t a = lo + 1; a < hi && hi - lo <= kLongestStretch && hi - a >= bb - ba; ++a) {
      if (longer(a, std::min(reach[a], hi))) ba = a, bb = std::min(reach[a], hi);
    }
    runs.push_back({ba, bb});
    if (ba > lo) todo.push_back({lo, ba});
    if (bb < hi) todo.push_back({bb, hi});
  }
  std::sort(runs.begin(), runs.end());
  std::vector<std::size_t> cuts{0};
  std::vector<FitLine> lines;
  for (const auto& [a, b] : runs) {
    fits(a, b, &line);  // a run cut short by its neighbours is refitted
    cuts.push_back(b);
    lines.push_back(line);
  }
  std::vector<double> out{(*xy)[0], (*xy)[1]};
  for (std::size_t k = 1; k + 1 < cuts.size(); ++k) {
    const double ox = (*xy)[2 * cuts[k]], oy = (*xy)[2 * cuts[k] + 1];
    const FitLine &l0 = lines[k - 1], &l1 = lines[k];
    double nx = 0, ny = 0;
    bool met = false;
    const double cross = l0.ux * l1.uy - l0.uy * l1.ux;
    if (std::abs(cross) > 1e-9) {
      const double t = ((l1.px - l0.px) * l1.uy - (l1.py - l0.py) * l1.ux) / cross;
      nx = l0.px + t * l0.ux, ny = l0.py + t * l0.uy;
      met = std::hypot(nx - ox, ny - oy) <= 2 * tolerance;
    }
    if (!met) {
      const double t0 = (ox - l0.px) * l0.ux + (oy - l0.py) * l0.uy, t1 = (ox - l1.px) * l1.ux + (oy - l1.py) * l1.uy;
      nx = (l0.px + t0 * l0.ux + l1.px + t1 * l1.ux) / 2, ny = (l0.py + t0 * l0.uy + l1.py + t1 * l1.uy) / 2;
    }
    out.insert(out.end(), {nx, ny});
  }
  out.insert(out.end(), {(*xy)[2 * (n - 1)], (*xy)[2 * n - 1]});
  xy->swap(out);
  return true;
}

void VrMapDropBlips(std::vector<double>* xy, double width) {
  const std::size_t n = xy->size() / 2;
  if (n < 3) return;
  const double shortest = width + 1, off = width / 2 + 1;
  std::vector<double> out{(*xy)[0], (*xy)[1]};
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double ux = out[out.size() - 2], uy = out.back();
    const double vx = (*xy)[2 * k], vy = (*xy)[2 * k + 1], wx = (*xy)[2 * k + 2], wy = (*xy)[2 * k + 3];
    const double uw = std::hypot(wx - ux, wy - uy);
    const bool blip = uw > 0 && std::hypot(vx - ux, vy - uy) < shortest && std::hypot(wx - vx, wy - vy) < shortest &&
                      std::abs((vx - ux) * (wy - uy) - (vy - uy) * (wx - ux)) / uw <= off;
    if (!blip) out.insert(out.end(), {vx, vy});
  }
  out.insert(out.end(), {(*xy)[2 * n - 2], (*xy)[2 * n - 1]});
  xy->swap(out);
}
