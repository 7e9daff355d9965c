#include "finish/arc_chains.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "r2v/rastr2v.h"
#include "vectorise/ink_fit.h"

namespace chain_join {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kMaxJointTurn = 45 * kPi / 180;  // a sharper joint is a corner
constexpr double kStraightTurn = 2 * kPi / 180;   // a joint turning less goes straight on
constexpr double kMaxSweep = 340 * kPi / 180;     // closed runs are left to the circle rules
constexpr std::size_t kMaxRun = 32;               // figures a run joins at most
constexpr double kCell = 32;                      // pixels: the side of the grid's cells
constexpr double kFoundShare = 0.6;  // of the places read along the arc, ink found at least
constexpr double kOnShare = 0.9;     // of the middles found, within half a stroke of the circle
constexpr double kLineSlack = 0.25;  // pixels (root mean square) a line's ink may lie worse
                                     // on the circle than on its own line

double Stroke(const Chain_figure& f) { return std::max(1.0, f.width / 1024.0); }

// How far apart the ends that meet at a joint may lie (a speck's blob at a joint can take a
// stroke of the ink between them), and how near a third figure must come to a joint to be at
// it.
double EndReach(const Chain_figure& f) { return 1.5 * Stroke(f) + 1; }
double JointReach(const Chain_figure& f) { return std::max(1.5, Stroke(f) / 2); }

double Wrap(double a) {  // into (-pi, pi]
  a = std::fmod(a, kTwoPi);
  if (a <= -kPi) a += kTwoPi;
  if (a > kPi) a -= kTwoPi;
  return a;
}

// The sweep of an arc from its start to its end, its angle falling (radians, in (0, 2pi]).
double SweepOf(const Chain_figure& f) {
  double s = std::atan2(f.sy - f.cy, f.sx - f.cx) - std::atan2(f.ey - f.cy, f.ex - f.cx);
  if (s <= 0) s += kTwoPi;
  return s;
}

double Distance(const Chain_figure& f, double x, double y) {
  if (f.shape == Chain_figure::kCircle) return std::abs(std::hypot(x - f.cx, y - f.cy) - f.r);
  const double to_ends = std::min(std::hypot(x - f.sx, y - f.sy), std::hypot(x - f.ex, y - f.ey));
  if (f.shape == Chain_figure::kLine) {
    const double dx = f.ex - f.sx, dy = f.ey - f.sy, l2 = dx * dx + dy * dy;
    if (l2 == 0) return to_ends;
    const double t = ((x - f.sx) * dx + (y - f.sy) * dy) / l2;
    if (t <= 0 || t >= 1) return to_ends;
    return std::abs((x - f.sx) * dy - (y - f.sy) * dx) / std::sqrt(l2);
  }
  const double a = std::atan2(y - f.cy, x - f.cx);
  double into = std::atan2(f.sy - f.cy, f.sx - f.cx) - a;  // from the start, the angle falling
  into -= kTwoPi * std::floor(into / kTwoPi);
  if (into <= SweepOf(f)) return std::abs(std::hypot(x - f.cx, y - f.cy) - f.r);
  return to_ends;
}

// Points along a figure about `step` pixels apart, ends included.
void Sample(const Chain_figure& f, double step, std::vector<double>* xs, std::vector<double>* ys) {
  if (f.shape == Chain_figure::kLine) {
    const int n = std::max(2, static_cast<int>(std::hypot(f.ex - f.sx, f.ey - f.sy) / step));
    for (int i = 0; i <= n; ++i) {
      xs->push_back(f.sx + (f.ex - f.sx) * i / n);
      ys->push_back(f.sy + (f.ey - f.sy) * i / n);
    }
    return;
  }
  const double sweep = f.shape == Chain_figure::kArc ? SweepOf(f) : kTwoPi;
  const double a0 = std::atan2(f.sy - f.cy, f.sx - f.cx);
  const int n = std::max(2, static_cast<int>(f.r * sweep / step));
  for (int i = 0; i <= n; ++i) {
    const double a = a0 - sweep * i / n;
    xs->push_back(f.cx + f.r * std::cos(a));
    ys->push_back(f.cy + f.r * std::sin(a));
  }
}

// Figures by the cells of a grid their bounding boxes cover.
class Grid {
 public:
  explicit Grid(const std::vector<Chain_figure>& figures) {
    for (std::size_t i = 0; i < figures.size(); ++i) {
      std::vector<double> xs, ys;
      Sample(figures[i], kCell / 2, &xs, &ys);
      const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
      const auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
      // A large circle's box holds many cells: its samples' cells instead.
      if ((*x1 - *x0) * (*y1 - *y0) > 64 * kCell * kCell) {
        for (std::size_t k = 0; k < xs.size(); ++k) Add(Key(xs[k], ys[k]), i);
        continue;
      }
      for (long cx = Cell(*x0); cx <= Cell(*x1); ++cx) {
        for (long cy = Cell(*y0); cy <= Cell(*y1); ++cy) Add(Pack(cx, cy), i);
      }
    }
  }
  // The figures whose cells lie within `reach` of (x, y), each once.
  std::vector<std::size_t> Near(double x, double y, double reach) const {
    std::vector<std::size_t> out;
    for (long cx = Cell(x - reach); cx <= Cell(x + reach); ++cx) {
      for (long cy = Cell(y - reach); cy <= Cell(y + reach); ++cy) {
        const auto it = cells_.find(Pack(cx, cy));
        if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  static long Cell(double v) { return static_cast<long>(std::floor(v / kCell)); }
  static long long Pack(long cx, long cy) { return (static_cast<long long>(cx) << 32) ^ (cy & 0xFFFFFFFFLL); }
  static long long Key(double x, double y) { return Pack(Cell(x), Cell(y)); }
  void Add(long long key, std::size_t i) {
    std::vector<std::size_t>& cell = cells_[key];
    if (cell.empty() || cell.back() != i) cell.push_back(i);
  }
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

// A figure of a path, entered by its end when `reversed`.
struct Step {
  std::size_t figure;
  bool reversed;
};

struct Oriented {
  const Chain_figure& f;
  bool reversed;
  std::pair<double, double> In() const { return reversed ? std::pair{f.ex, f.ey} : std::pair{f.sx, f.sy}; }
  std::pair<double, double> Out() const { return reversed ? std::pair{f.sx, f.sy} : std::pair{f.ex, f.ey}; }
  // The direction of travel at a point of it (unit).
  std::pair<double, double> Direction(double x, double y) const {
    double dx, dy;
    if (f.shape == Chain_figure::kLine) {
      dx = f.ex - f.sx, dy = f.ey - f.sy;
    } else {  // the angle falls from start to end, y down
      const double a = std::atan2(y - f.cy, x - f.cx);
      dx = std::sin(a), dy = -std::cos(a);
    }
    const double l = std::hypot(dx, dy);
    if (l == 0) return {0, 0};
    return reversed ? std::pair{-dx / l, -dy / l} : std::pair{dx / l, dy / l};
  }
  // Which way it turns: -1, 0 (a line) or 1, as the sign of the cross product of the travel
  // and the way to the centre, y down.
  int Turn() const {
    if (f.shape == Chain_figure::kLine) return 0;
    return reversed ? 1 : -1;
  }
};

double Rms(const std::vector<double>& d) {
  double s = 0;
  for (double v : d) s += v * v;
  return d.empty() ? 0 : std::sqrt(s / static_cast<double>(d.size()));
}

class Joiner {
 public:
  Joiner(std::vector<Chain_figure>& figures, rastImage image) : figures_(figures), image_(image), grid_(figures) {}

  void Run() {
    const std::size_t n = figures_.size();
    partner_.assign(2 * n, kNone);
    for (std::size_t i = 0; i < n; ++i) {
      if (figures_[i].shape == Chain_figure::kCircle) continue;
      for (int end = 0; end < 2; ++end) partner_[2 * i + end] = FindPartner(i, end);
    }
    // Only joints both ends agree on.
    for (std::size_t e = 0; e < 2 * n; ++e) {
      if (partner_[e] != kNone && partner_[partner_[e]] != e) partner_[e] = kNone;
    }
    std::vector<char> visited(n, 0);
    auto walk = [&](std::size_t i, int entry) {
      std::vector<Step> path;
      std::size_t cur = i;
      int in = entry;
      while (!visited[cur]) {
        visited[cur] = 1;
        path.push_back({cur, in == 1});
        const std::size_t next = partner_[2 * cur + 1 - in];
        if (next == kNone) break;
        cur = next / 2;
        in = static_cast<int>(next % 2);
      }
      if (path.size() >= 2) JoinAlong(path);
    };
    for (std::size_t i = 0; i < n; ++i) {
      if (visited[i] || figures_[i].shape == Chain_figure::kCircle) continue;
      if (partner_[2 * i] == kNone) {
        walk(i, 0);
      } else if (partner_[2 * i + 1] == kNone) {
        walk(i, 1);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!visited[i] && figures_[i].shape != Chain_figure::kCircle) walk(i, 0);
    }
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::pair<double, double> End(std::size_t i, int end) const {
    const Chain_figure& f = figures_[i];
    return end == 0 ? std::pair{f.sx, f.sy} : std::pair{f.ex, f.ey};
  }

  // The one other figure's end at this end's joint when no third figure lies at it.
  std::size_t FindPartner(std::size_t i, int end) const {
    const auto [x, y] = End(i, end);
    const double ends = EndReach(figures_[i]), reach = JointReach(figures_[i]);
    std::size_t found = kNone;
    for (std::size_t j : grid_.Near(x, y, ends)) {
      if (j == i) continue;
      const Chain_figure& g = figures_[j];
      const double d0 = g.shape == Chain_figure::kCircle ? 1e9 : std::hypot(g.sx - x, g.sy - y);
      const double d1 = g.shape == Chain_figure::kCircle ? 1e9 : std::hypot(g.ex - x, g.ey - y);
      if (std::min(d0, d1) <= ends) {
        if (found != kNone) return kNone;
        found = 2 * j + (d0 <= d1 ? 0 : 1);
      } else if (Distance(g, x, y) <= reach) {
        return kNone;  // a figure passing through the joint
      }
    }
    return found;
  }

  // Whether the figures may be of one stroke: one kind (no flagged line), widths alike.
  bool Alike(const Chain_figure& a, const Chain_figure& b) const {
    auto cls = [](const Chain_figure& f) {
      return f.shape == Chain_figure::kLine ? f.kind - R2V_LINE : f.kind - R2V_ARC;
    };
    if (cls(a) != cls(b) || cls(a) >= R2V_FLAGGED_LINE) return false;
    return std::abs(Stroke(a) - Stroke(b)) <= std::max(1.0, std::min(Stroke(a), Stroke(b)) / 2);
  }

  // The sign of the turn at the joint from step a to step b (0 when straight on), or 2 when
  // it is a corner.
  int JointTurn(const Step& a, const Step& b) const {
    const Oriented oa{figures_[a.figure], a.reversed}, ob{figures_[b.figure], b.reversed};
    const auto [x, y] = oa.Out();
    const auto [bx, by] = ob.In();
    const auto [ux, uy] = oa.Direction(x, y);
    const auto [vx, vy] = ob.Direction(bx, by);
    const double angle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (std::abs(angle) > kMaxJointTurn) return 2;
    if (std::abs(angle) < kStraightTurn) return 0;
    return angle > 0 ? 1 : -1;
  }

  void JoinAlong(const std::vector<Step>& path) {
    std::size_t i = 0;
    while (i + 1 < path.size()) {
      // The longest run from i that keeps one kind and turns one way, no corner in it.
      std::size_t last = i;
      int way = Oriented{figures_[path[i].figure], path[i].reversed}.Turn();
      while (last + 1 < path.size() && last + 1 - i < kMaxRun) {
        const Step& b = path[last + 1];
        if (!Alike(figures_[path[i].figure], figures_[b.figure])) break;
        const int joint = JointTurn(path[last], b);
        const int own = Oriented{figures_[b.figure], b.reversed}.Turn();
        if (joint == 2) break;
        bool agree = true;
        for (int t : {joint, own}) {
          if (t == 0) continue;
          if (way != 0 && t != way) agree = false;
          if (way == 0) way = t;
        }
        if (!agree) break;
        ++last;
      }
      std::size_t next = i + 1;
      for (std::size_t j = last; j > i; --j) {
        if (TryJoin(path, i, j)) {
          next = j + 1;
          break;
        }
      }
      i = next;
    }
  }

  // Joins path[i..j] into one arc when its ink lies on one circle.
  bool TryJoin(const std::vector<Step>& path, std::size_t i, std::size_t j) {
    const Chain_figure& first = figures_[path[i].figure];
    double stroke = 0;
    std::vector<double> xs, ys;
    for (std::size_t k = i; k <= j; ++k) {
      stroke = std::max(stroke, Stroke(figures_[path[k].figure]));
      Sample(figures_[path[k].figure], 2, &xs, &ys);
    }
    double cx, cy, r;
    if (!Fit_circle_to_points(xs, ys, &cx, &cy, &r)) return false;
    if (r < std::max(8.0, 2 * stroke) || r > 1e5) return false;
    // The figures lie along the circle (within the stroke) and run round it one way.
    for (std::size_t k = 0; k < xs.size(); ++k) {
      if (std::abs(std::hypot(xs[k] - cx, ys[k] - cy) - r) > std::max(2.0, stroke)) return false;
    }
    double sweep = 0;
    int way = 0;
    for (std::size_t k = i; k <= j; ++k) {
      std::vector<double> px, py;
      Sample(figures_[path[k].figure], 4, &px, &py);
      if (path[k].reversed) std::reverse(px.begin(), px.end()), std::reverse(py.begin(), py.end());
      for (std::size_t m = 1; m < px.size(); ++m) {
        const double d =
            Wrap(std::atan2(py[m] - cy, px[m] - cx) - std::atan2(py[m - 1] - cy, px[m - 1] - cx));
        if (std::abs(d) < 1e-9) continue;
        const int s = d > 0 ? 1 : -1;
        if (way != 0 && s != way) return false;
        way = s;
        sweep += d;
      }
    }
    if (std::abs(sweep) > kMaxSweep) return false;
    if (r * (1 - std::cos(std::min(std::abs(sweep), kPi) / 2)) < stroke) return false;
    // The stroke's ink along the arc, its middles refitted.
    const Oriented start{figures_[path[i].figure], path[i].reversed};
    const Oriented end{figures_[path[j].figure], path[j].reversed};
    const auto [x0, y0] = start.In();
    const auto [x1, y1] = end.Out();
    // Read again along each new circle: the figures' circle can lie a stroke off the ink.
    double fx = cx, fy = cy, fr = r;
    const double half = std::max(1.0, stroke / 2);
    std::vector<double> mx, my;
    for (int round = 0; round < 3; ++round) {
      const double a0 = std::atan2(y0 - fy, x0 - fx);
      const double turn = sweep + Wrap(std::atan2(y1 - fy, x1 - fx) - a0 - sweep);
      mx.clear(), my.clear();
      int read = 0;
      Radial_ink_middles(image_, fx, fy, fr, a0, turn, stroke, std::max(2.0, stroke), &mx, &my, &read);
      if (static_cast<double>(mx.size()) < kFoundShare * read) return false;
      if (!Fit_circle_to_points(mx, my, &fx, &fy, &fr)) return false;
      std::vector<double> kx, ky;
      for (std::size_t k = 0; k < mx.size(); ++k) {
        if (std::abs(std::hypot(mx[k] - fx, my[k] - fy) - fr) <= stroke) kx.push_back(mx[k]), ky.push_back(my[k]);
      }
      if (!Fit_circle_to_points(kx, ky, &fx, &fy, &fr)) return false;
    }
    std::size_t on = 0;
    for (std::size_t k = 0; k < mx.size(); ++k) on += std::abs(std::hypot(mx[k] - fx, my[k] - fy) - fr) <= half;
    if (static_cast<double>(on) < kOnShare * static_cast<double>(mx.size())) return false;
    if (fr * (1 - std::cos(std::min(std::abs(sweep), kPi) / 2)) < stroke) return false;
    // The ink of each figure, away from its ends, lies on the circle no worse than on its own
    // line or circle: two rounds of other radii meeting tangentially stay two.
    for (std::size_t k = i; k <= j; ++k) {
      const Chain_figure& f = figures_[path[k].figure];
      std::vector<double> lx, ly;
      for (std::size_t m = 0; m < mx.size(); ++m) {
        if (std::hypot(mx[m] - f.sx, my[m] - f.sy) < 2 * stroke || std::hypot(mx[m] - f.ex, my[m] - f.ey) < 2 * stroke)
          continue;
        if (Distance(f, mx[m], my[m]) > 2 * stroke) continue;
        lx.push_back(mx[m]), ly.push_back(my[m]);
      }
      if (lx.size() < 8) continue;
      std::vector<double> by_own, by_circle;
      for (std::size_t m = 0; m < lx.size(); ++m) by_circle.push_back(std::hypot(lx[m] - fx, ly[m] - fy) - fr);
      double ox, oy, orr;
      if (f.shape == Chain_figure::kArc) {
        if (!Fit_circle_to_points(lx, ly, &ox, &oy, &orr)) continue;
        for (std::size_t m = 0; m < lx.size(); ++m) by_own.push_back(std::hypot(lx[m] - ox, ly[m] - oy) - orr);
      } else {
        // The line of least squares through them (principal axis).
        double mxx = 0, myy = 0;
        for (std::size_t m = 0; m < lx.size(); ++m) mxx += lx[m], myy += ly[m];
        mxx /= static_cast<double>(lx.size()), myy /= static_cast<double>(lx.size());
        double sxx = 0, syy = 0, sxy = 0;
        for (std::size_t m = 0; m < lx.size(); ++m) {
          sxx += (lx[m] - mxx) * (lx[m] - mxx), syy += (ly[m] - myy) * (ly[m] - myy);
          sxy += (lx[m] - mxx) * (ly[m] - myy);
        }
        const double theta = 0.5 * std::atan2(2 * sxy, sxx - syy);
        const double dx = std::cos(theta), dy = std::sin(theta);
        for (std::size_t m = 0; m < lx.size(); ++m) by_own.push_back((lx[m] - mxx) * dy - (ly[m] - myy) * dx);
      }
      if (Rms(by_circle) > Rms(by_own) + kLineSlack) return false;
    }
    // The arc, its ends where the run's ends fall on the circle, running anticlockwise on the
    // page (its angle falling) from start to end.
    auto onto = [&](double x, double y) {
      const double d = std::hypot(x - fx, y - fy);
      return d == 0 ? std::pair{x, y} : std::pair{fx + (x - fx) * fr / d, fy + (y - fy) * fr / d};
    };
    auto p0 = onto(x0, y0), p1 = onto(x1, y1);
    // The ink's circle must run from the run's start to its end the way the run turns: one
    // whose centre the refit moved across the stroke (an outline's curve turning the other
    // way beyond the run) joins the ends the other way round, over paper.
    const double turn = sweep + Wrap(std::atan2(p1.second - fy, p1.first - fx) -
                                     std::atan2(p0.second - fy, p0.first - fx) - sweep);
    if (turn * sweep <= 0 || std::abs(turn - sweep) > kPi / 2) return false;
    // Lines whose ends met the run's ends follow them.
    for (int e = 0; e < 2; ++e) {
      const std::pair<double, double> old = e == 0 ? std::pair{x0, y0} : std::pair{x1, y1};
      std::pair<double, double>& moved = e == 0 ? p0 : p1;
      const double reach = EndReach(first);
      std::vector<std::pair<Chain_figure*, int>> met;
      for (std::size_t g : grid_.Near(old.first, old.second, reach)) {
        bool in_run = false;
        for (std::size_t k = i; k <= j; ++k) in_run = in_run || path[k].figure == g;
        Chain_figure& f = figures_[g];
        if (in_run || f.gone || f.shape != Chain_figure::kLine) continue;
        if (std::hypot(f.sx - old.first, f.sy - old.second) <= reach) met.push_back({&f, 0});
        if (std::hypot(f.ex - old.first, f.ey - old.second) <= reach) met.push_back({&f, 1});
      }
      // One line that runs on over the arc's ink nearly tangentially (the run's last piece
      // was the chord between the arc and that overrun) gives the arc back the ground up to
      // where it touches the circle.
      if (met.size() == 1) {
        const Chain_figure& f = *met[0].first;
        const double fx0 = met[0].second == 0 ? f.ex : f.sx, fy0 = met[0].second == 0 ? f.ey : f.sy;
        const double dx = moved.first - fx0, dy = moved.second - fy0, l = std::hypot(dx, dy);
        const double t = l > 0 ? ((fx - fx0) * dx + (fy - fy0) * dy) / (l * l) : 1;
        const double tx = fx0 + t * dx, ty = fy0 + t * dy;
        const double a_end = std::atan2(moved.second - fy, moved.first - fx), a_touch = std::atan2(ty - fy, tx - fx);
        const double grow = Wrap(a_touch - a_end) * (e == 1 ? 1 : -1) * (sweep > 0 ? 1 : -1);
        if (std::abs(std::hypot(tx - fx, ty - fy) - fr) <= stroke && t > 0 && (1 - t) * l > stroke && grow > 0 &&
            grow < kMaxJointTurn && std::abs(sweep) + grow <= kMaxSweep) {
          moved = onto(tx, ty);
          sweep += grow * (sweep > 0 ? 1 : -1);
        }
      }
      for (const auto& [f, end] : met) {
        if (end == 0) f->sx = moved.first, f->sy = moved.second;
        else f->ex = moved.first, f->ey = moved.second;
      }
    }
    Chain_figure arc = first;
    arc.shape = Chain_figure::kArc;
    arc.kind = (first.shape == Chain_figure::kLine ? first.kind - R2V_LINE : first.kind - R2V_ARC) + R2V_ARC;
    arc.cx = fx, arc.cy = fy, arc.r = fr;
    const bool falling = sweep < 0;
    arc.sx = falling ? p0.first : p1.first, arc.sy = falling ? p0.second : p1.second;
    arc.ex = falling ? p1.first : p0.first, arc.ey = falling ? p1.second : p0.second;
    for (std::size_t k = i; k <= j; ++k) figures_[path[k].figure].gone = true;
    figures_[path[i].figure] = arc;
    return true;
  }

  std::vector<Chain_figure>& figures_;
  rastImage image_;
  Grid grid_;
  std::vector<std::size_t> partner_;
};

}  // namespace
}  // namespace chain_join

void Join_arc_chains(std::vector<Chain_figure>& figures, rastImage image) {
  if (image == nullptr || figures.size() < 2) return;
  chain_join::Joiner(figures, image).Run();
}
