// Straightening of MAP's handed-out point lists.
#include "vectorise/map_line_straightening.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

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

  // Whether the vertices a .. b all lie within a strip 2 `tolerance` wide along the line, and
  // then their least and greatest distance from it, signed as (x - px) uy - (y - py) ux. The
  // hulls are made at the first test of 2 kBlock vertices or more; a short list is tested
  // vertex by vertex.
  bool Within(std::size_t a, std::size_t b, const FitLine& line, double tolerance, double* least, double* most) {
    if (starts_.empty() && b - a + 1 >= 2 * kBlock) Build();
    double lo = 1e300, hi = -1e300;
    auto in = [&](double x, double y) {
      const double d = (x - line.px) * line.uy - (y - line.py) * line.ux;
      lo = std::min(lo, d), hi = std::max(hi, d);
      return hi - lo <= 2 * tolerance;
    };
    for (std::size_t i = a; i <= b;) {
      if (starts_.empty() || i % kBlock != 0 || i + kBlock - 1 > b) {
        if (!in(xy_[2 * i], xy_[2 * i + 1])) return false;
        ++i;
        continue;
      }
      std::size_t level = 0;
      while (i % (kBlock << (level + 1)) == 0 && i + (kBlock << (level + 1)) - 1 <= b) ++level;
      const std::vector<std::size_t>& starts = starts_[level];
      const std::size_t k = i / (kBlock << level);
      for (std::size_t h = starts[k]; h < starts[k + 1]; ++h) {
        if (!in(points_[h].first, points_[h].second)) return false;
      }
      i += kBlock << level;
    }
    *least = lo, *most = hi;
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
// within `tolerance` of it. With `strip`, the vertices may instead lie within the tolerance of
// the line of that direction through the middle of the strip they lie in, which is then the
// line (a bump of a straight side's ink stands off a side whose long segments draw the
// least-squares line to their side).
bool FitPoints(const std::vector<double>& xy, const std::vector<Moments>& sums, BlockHulls& hulls, std::size_t a,
               std::size_t b, double tolerance, FitLine* line, bool strip = false) {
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
  double least = 0, most = 0;
  if (!hulls.Within(a, b, *line, tolerance, &least, &most)) return false;
  if (std::max(-least, most) > tolerance) {
    if (!strip) return false;
    const double middle = (least + most) / 2;
    line->px += middle * line->uy, line->py -= middle * line->ux;
  }
  return true;
}

// The chain of chords between side i (vertices i, i + 1) and side j (j, j + 1) of a list as a
// fillet: the circle tangent to both sides' lines, its radius the mean of the radii that put
// the chain's inner vertices and its chords' middles on it (the vertices lie outside the bend's
// middle line, the middles inside; the chain's first and last vertex lie on the sides, past
// the tangent points). Its vertices: the two tangent points and, evenly along the arc between
// them, as many points as the chain had vertices less one (a chord more: as many made the
// chords' sagitta larger than the side's overshoot was), lifted off the circle by half the
// chords' sagitta so that the chords straddle it. None when the chain does not turn one way by 20 to 160
// degrees, when a tangent point falls off its side, or when a new vertex would lie more than
// `near` pixels from the chain.
std::vector<double> Fillet(const std::vector<double>& v, std::size_t i, std::size_t j, double near) {
  auto x = [&](std::size_t k) { return v[2 * k]; };
  auto y = [&](std::size_t k) { return v[2 * k + 1]; };
  const double l1 = std::hypot(x(i + 1) - x(i), y(i + 1) - y(i)), l2 = std::hypot(x(j + 1) - x(j), y(j + 1) - y(j));
  const double u1x = (x(i + 1) - x(i)) / l1, u1y = (y(i + 1) - y(i)) / l1;
  const double u2x = (x(j + 1) - x(j)) / l2, u2y = (y(j + 1) - y(j)) / l2;
  const double cross = u1x * u2y - u1y * u2x, turn = std::atan2(cross, u1x * u2x + u1y * u2y);
  if (std::abs(turn) < 20 * kPi / 180 || std::abs(turn) > 160 * kPi / 180) return {};
  for (std::size_t k = i; k < j; ++k) {
    const double ex = x(k + 1) - x(k), ey = y(k + 1) - y(k), fx = x(k + 2) - x(k + 1), fy = y(k + 2) - y(k + 1);
    if ((ex * fy - ey * fx) * cross <= 0) return {};
  }
  // The corner where the sides' lines meet, the inward bisector and the sine of half the
  // inner angle: a circle of radius r tangent to both has its centre r / s from the corner.
  const double t = ((x(j) - x(i)) * u2y - (y(j) - y(i)) * u2x) / cross;
  const double cx = x(i) + t * u1x, cy = y(i) + t * u1y;
  const double bl = std::hypot(u2x - u1x, u2y - u1y), bx = (u2x - u1x) / bl, by = (u2y - u1y) / bl;
  const double s = std::cos(std::abs(turn) / 2);
  // The radius that puts (px, py) on the near side of such a circle: r^2 (1 / s^2 - 1) -
  // 2 r (p.b) / s + |p|^2 = 0, the larger root.
  double sum = 0;
  int count = 0;
  auto add = [&](double px, double py) {
    px -= cx, py -= cy;
    const double qa = 1 / (s * s) - 1, qb = -2 * (px * bx + py * by) / s, disc = qb * qb - 4 * qa * (px * px + py * py);
    if (qa <= 0 || disc < 0) return;
    sum += (-qb + std::sqrt(disc)) / (2 * qa);
    ++count;
  };
  for (std::size_t k = i + 2; k < j; ++k) add(x(k), y(k));
  for (std::size_t k = i + 1; k < j; ++k) add((x(k) + x(k + 1)) / 2, (y(k) + y(k + 1)) / 2);
  if (count == 0) return {};
  const double r = sum / count, reach = r * std::sqrt(1 - s * s) / s;
  const double t1x = cx - u1x * reach, t1y = cy - u1y * reach, t2x = cx + u2x * reach, t2y = cy + u2y * reach;
  if (r <= 0 || (t1x - x(i)) * u1x + (t1y - y(i)) * u1y <= 0 || (x(j + 1) - t2x) * u2x + (y(j + 1) - t2y) * u2y <= 0) {
    return {};
  }
  const double ox = cx + bx * r / s, oy = cy + by * r / s, a0 = std::atan2(t1y - oy, t1x - ox);
  const std::size_t chords = j - i;
  const double half = std::abs(turn) / static_cast<double>(chords) / 2;
  const double lifted = r + r * (1 / std::cos(half) - 1) / 2;
  std::vector<double> bend{t1x, t1y};
  for (std::size_t k = 1; k < chords; ++k) {
    const double a = a0 + turn * static_cast<double>(k) / static_cast<double>(chords);
    bend.insert(bend.end(), {ox + lifted * std::cos(a), oy + lifted * std::sin(a)});
  }
  bend.insert(bend.end(), {t2x, t2y});
  // Every new vertex near the chain it replaces (from side i's start to side j's end).
  for (std::size_t p = 0; p < bend.size(); p += 2) {
    double d = 1e300;
    for (std::size_t k = i; k <= j; ++k) {
      const double ex = x(k + 1) - x(k), ey = y(k + 1) - y(k), ll = ex * ex + ey * ey;
      const double u = ll > 0 ? std::clamp(((bend[p] - x(k)) * ex + (bend[p + 1] - y(k)) * ey) / ll, 0.0, 1.0) : 0;
      d = std::min(d, std::hypot(bend[p] - x(k) - u * ex, bend[p + 1] - y(k) - u * ey));
    }
    if (d > near) return {};
  }
  return bend;
}

// The corners of an open list rounded (VrMapRoundCorners); its ends stay.
int RoundCorners(std::vector<double>* xy, double width) {
  std::vector<double>& v = *xy;
  const std::size_t n = v.size() / 2;
  if (n < 4) return 0;
  auto x = [&](std::size_t k) { return v[2 * k]; };
  auto y = [&](std::size_t k) { return v[2 * k + 1]; };
  std::vector<double> lengths(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    lengths[k] = std::sqrt((x(k + 1) - x(k)) * (x(k + 1) - x(k)) + (y(k + 1) - y(k)) * (y(k + 1) - y(k)));
  }
  auto length = [&](std::size_t k) { return lengths[k]; };
  constexpr std::size_t kMostChords = 8;
  const double shortest_side = std::max(6 * width, 20.0), near = std::max(1.0, width / 2) + 1;
  int rounded = 0;
  std::vector<double> out{x(0), y(0)};
  for (std::size_t i = 0; i + 1 < n;) {
    // Segment i a side, then chords shorter than half of it up to segment j, another side.
    std::size_t j = i + 1;
    double chord = 0;
    if (length(i) >= shortest_side) {
      while (j + 1 < n && length(j) < length(i) / 2) chord = std::max(chord, length(j)), ++j;
    }
    std::vector<double> bend;
    if (j > i + 1 && j + 1 < n && j - i <= kMostChords && length(j) >= shortest_side && chord < length(j) / 2) {
      bend = Fillet(v, i, j, near);
    }
    if (bend.empty()) {
      out.insert(out.end(), {x(i + 1), y(i + 1)});
      ++i;
      continue;
    }
    out.insert(out.end(), bend.begin(), bend.end());
    ++rounded;
    i = j;  // side j goes on from the second tangent point
  }
  if (rounded > 0) v.swap(out);
  return rounded;
}

}  // namespace

bool VrMapStraighten(std::vector<double>* xy, double tolerance) {
  const std::size_t n = xy->size() / 2;
  if (n < 3 || tolerance <= 0) return false;
  const std::vector<Moments> sums = PrefixMoments(*xy);
  BlockHulls hulls(*xy);
  auto fits = [&](std::size_t a, std::size_t b, FitLine* line, bool strip = false) {
    return FitPoints(*xy, sums, hulls, a, b, tolerance, line, strip);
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
  // Runs that a bump of the ink cut apart: from each run on, the longest stretch of whole runs
  // of kStripRun tolerances or more whose vertices lie within a strip twice the tolerance
  // wide, grown run by run until it no longer does, is one run (the least-squares line of a
  // side with a bump leans towards the long segments and leaves the bump's vertex off by more
  // than the tolerance). Shorter stretches stay apart: a bend's chord would stand off its ink
  // by up to twice the tolerance.
  constexpr double kStripRun = 150;
  std::vector<bool> strip;  // per run: fitted through the middle of its strip
  {
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (std::size_t i = 0; i < runs.size();) {
      std::size_t last = i;
      for (std::size_t j = i + 1; j < runs.size(); ++j) {
        const std::size_t a = runs[i].first, b = runs[j].second;
        if (sums[b].l - sums[a].l < kStripRun * tolerance) continue;
        if (!fits(a, b, &line, true)) break;
        last = j;
      }
      merged.push_back({runs[i].first, runs[last].second});
      strip.push_back(last > i);
      i = last + 1;
    }
    runs.swap(merged);
  }
  std::vector<std::size_t> cuts{0};
  std::vector<FitLine> lines;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto [a, b] = runs[r];
    fits(a, b, &line, strip[r]);  // a run cut short by its neighbours is refitted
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

int VrMapRoundCorners(std::vector<double>* xy, double width) {
  std::vector<double>& v = *xy;
  const std::size_t n = v.size() / 2;
  // A closed list (its ends on one junction, within a stroke width and at least two pixels
  // of each other) is rounded from the middle of its longest segment, so that the corner at
  // its ends is rounded too; it then starts and ends where that segment ended.
  if (n >= 5 && std::hypot(v[0] - v[2 * n - 2], v[1] - v[2 * n - 1]) <= std::max(2.0, width)) {
    std::size_t longest = 0;
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (std::hypot(v[2 * k + 2] - v[2 * k], v[2 * k + 3] - v[2 * k + 1]) >
          std::hypot(v[2 * longest + 2] - v[2 * longest], v[2 * longest + 3] - v[2 * longest + 1])) {
        longest = k;
      }
    }
    const double mx = (v[2 * longest] + v[2 * longest + 2]) / 2, my = (v[2 * longest + 1] + v[2 * longest + 3]) / 2;
    std::vector<double> turned{mx, my};
    for (std::size_t k = longest + 1; k < n; ++k) turned.insert(turned.end(), {v[2 * k], v[2 * k + 1]});
    for (std::size_t k = 0; k <= longest; ++k) turned.insert(turned.end(), {v[2 * k], v[2 * k + 1]});
    turned.insert(turned.end(), {mx, my});
    const int rounded = RoundCorners(&turned, width);
    if (rounded > 0) {
      // The middle dropped: the segment's two halves, still on its line, are one again.
      turned.erase(turned.begin(), turned.begin() + 2);
      turned.resize(turned.size() - 2);
      turned.insert(turned.end(), {turned[0], turned[1]});
      v.swap(turned);
    }
    return rounded;
  }
  return RoundCorners(xy, width);
}
