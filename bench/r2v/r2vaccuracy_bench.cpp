// Recognition accuracy: generated drawing pages (lines at many angles, a 2.6 degree line, two
// lines meeting at a 0.3 degree kink, rounded rectangles of line-arc joints, arcs, circles
// and a dense curve of 0.85 mm segments, all 0.35 mm pens) at 200, 300 and 400 dpi, clean,
// noisy (edge noise, speckles and holes) and skewed (the drawing turned by 1 degree before it
// is drawn, so the truth stays exact), converted in CAD and in MAP mode and scored by the
// vector recovery index (VRI) against the drawing. Beside them the classical skeleton
// pipeline (../shared/verify/baseline_cv.py next to the source tree, when it is there) on the
// same pages. One table: VRI of CAD, MAP and the classical pipeline, the arcs' VRI in CAD, the
// widest line-arc joint CAD leaves open, and CAD's time and kit peak per page.
//
// The index: every primitive is sampled every 0.025 mm; a sample is covered by the nearest
// primitive of the other side within max(W / 2, 1 px) whose tangent differs by at most 30
// degrees. Overlap quality 1 - mean distance / W, widths not scored; a truth split into
// pieces l_i keeps sqrt(sum l_i^2) / sum l_i, likewise a detection covering several truths;
// an end counts only where the other side's end is: each end uncovered beyond the tolerance
// costs its length / 8 W. Dv is the length-weighted quality of the truth, Fv the weighted
// (1 - quality) of the detections, VRI = (Dv + 1 - Fv) / 2, lengths summed over the pages
// first.
//
// To find where the index is lost: R2V_ACC_DETAIL=1 prints, for each page, CAD's, MAP's and
// the classical pipeline's losses by feature of the drawing (lines, kink, fillets, circles,
// ...); R2V_ACC_DUMP=FOLDER writes each page, CAD's DXF and MAP's there (200clean.tif,
// 200clean.dxf, 200clean-map.dxf, ...);
// R2V_ACC_NOBASE=1 leaves the classical pipeline out (seconds instead of minutes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "benchhost.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "r2vpage.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

namespace {

using r2vpage::Prim;
using r2vpage::Pt;
constexpr double kPi = std::numbers::pi;
constexpr double kPen = 0.35;  // mm
constexpr double kPageW = 160, kPageH = 110;
constexpr double kStep = 0.025;
constexpr int kTiffFormat = 10;

// --- geometry: a primitive as pieces (line a-b, or arc about c from a0 sweeping s, CCW) ---

struct Piece {
  bool arc = false;
  Pt a, b;
  Pt c;
  double r = 0, a0 = 0, sweep = 0;
  double Length() const { return arc ? r * sweep : std::hypot(b.x - a.x, b.y - a.y); }
  Pt At(double t, Pt* tangent) const {  // t in [0, 1]
    if (!arc) {
      const double L = std::max(Length(), 1e-12);
      *tangent = {(b.x - a.x) / L, (b.y - a.y) / L};
      return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    const double ang = a0 + sweep * t;
    *tangent = {-std::sin(ang), std::cos(ang)};
    return {c.x + r * std::cos(ang), c.y + r * std::sin(ang)};
  }
  // Distance from p and the tangent at the nearest point.
  double Distance(Pt p, Pt* tangent) const {
    if (!arc) {
      const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
      const double t = ll > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / ll, 0.0, 1.0) : 0;
      At(t, tangent);
      return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
    }
    double ang = std::atan2(p.y - c.y, p.x - c.x) - a0;
    while (ang < 0) ang += 2 * kPi;
    while (ang >= 2 * kPi) ang -= 2 * kPi;
    if (ang <= sweep) {
      At(ang / sweep, tangent);
      return std::abs(std::hypot(p.x - c.x, p.y - c.y) - r);
    }
    Pt t0, t1;
    const Pt s = At(0, &t0), e = At(1, &t1);
    const double ds = std::hypot(p.x - s.x, p.y - s.y), de = std::hypot(p.x - e.x, p.y - e.y);
    *tangent = ds < de ? t0 : t1;
    return std::min(ds, de);
  }
};

struct Shape {
  std::vector<Piece> pieces;
  bool round = false;         // arc or circle
  const char* group = "";     // the kind of feature of the drawing it belongs to
  double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
  double length = 0;
  void Bound() {
    length = 0;
    for (const Piece& p : pieces) {
      length += p.Length();
      const int n = std::max(2, static_cast<int>(p.Length() / 0.5) + 2);
      for (int i = 0; i <= n; ++i) {
        Pt t;
        const Pt q = p.At(static_cast<double>(i) / n, &t);
        minx = std::min(minx, q.x), maxx = std::max(maxx, q.x), miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
      }
    }
  }
};

Piece Segment(Pt a, Pt b) {
  Piece p;
  p.a = a, p.b = b;
  return p;
}

Shape LineShape(Pt a, Pt b) {
  Shape s;
  s.pieces.push_back(Segment(a, b));
  s.Bound();
  return s;
}

Shape ArcShape(Pt c, double r, double a0, double sweep) {
  Shape s;
  Piece p;
  p.arc = true, p.c = c, p.r = r, p.a0 = a0, p.sweep = sweep;
  s.pieces.push_back(p);
  s.round = true;
  s.Bound();
  return s;
}

Shape FromPrim(const Prim& d) {
  if (d.kind == 'L') return LineShape(d.a, d.b);
  if (d.kind == 'C') return ArcShape(d.centre, d.radius, 0, 2 * kPi);
  if (d.kind == 'A') {
    double sweep = (d.end - d.start) * kPi / 180;
    while (sweep <= 0) sweep += 2 * kPi;
    return ArcShape(d.centre, d.radius, d.start * kPi / 180, sweep);
  }
  Shape s;
  for (std::size_t i = 0; i + 1 < d.points.size(); ++i) s.pieces.push_back(Segment(d.points[i], d.points[i + 1]));
  if (d.points.size() == 1) s.pieces.push_back(Segment(d.points[0], d.points[0]));
  s.Bound();
  return s;
}

// --- the drawing ---

struct Drawing {
  std::vector<Shape> truth;
  std::vector<Pt> joints;  // where a line meets an arc tangentially
};

Pt Turn(Pt p, double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  const double x = p.x - kPageW / 2, y = p.y - kPageH / 2;
  return {kPageW / 2 + c * x - s * y, kPageH / 2 + s * x + c * y};
}

Drawing MakeDrawing(double skew) {
  Drawing d;
  const char* group = "";
  auto line = [&](Pt a, Pt b) {
    d.truth.push_back(LineShape(Turn(a, skew), Turn(b, skew)));
    d.truth.back().group = group;
  };
  auto arc = [&](Pt c, double r, double a0, double sweep) {
    d.truth.push_back(ArcShape(Turn(c, skew), r, a0 + skew * kPi / 180, sweep));
    d.truth.back().group = group;
  };
  std::mt19937 rnd(11);
  std::uniform_real_distribution<double> u(0, 1);
  // Lines in many directions (band at the top; y up from the page's bottom).
  group = "lines";
  for (int i = 0; i < 8; ++i) {
    const double ang = (7 + 22.5 * i + 10 * u(rnd)) * kPi / 180, L = 14 + 6 * u(rnd);
    const Pt c{12.0 + 19 * i, 96};
    line({c.x - L / 2 * std::cos(ang) * 0.5, c.y - L / 2 * std::sin(ang)}, {c.x + L / 2 * std::cos(ang) * 0.5, c.y + L / 2 * std::sin(ang)});
  }
  // A 9 mm line 2.6 degrees off horizontal, and two 40 mm lines meeting at 0.3 degrees.
  const double t26 = 2.6 * kPi / 180, t03 = 0.3 * kPi / 180;
  group = "2.6 degrees";
  line({8, 80}, {8 + 9 * std::cos(t26), 80 + 9 * std::sin(t26)});
  group = "kink";
  line({25, 80}, {65, 80});
  line({65, 80}, {65 + 40 * std::cos(t03), 80 + 40 * std::sin(t03)});
  // Rounded rectangles: four lines and four quarter arcs each.
  const double radii[] = {3, 5, 8, 14.5 / 2};
  for (int i = 0; i < 4; ++i) {
    const double x0 = 8 + 38 * i, y0 = 44, w = 30, h = 26, r = radii[i];
    group = "fillet sides";
    line({x0 + r, y0}, {x0 + w - r, y0});
    line({x0 + w, y0 + r}, {x0 + w, y0 + h - r});
    line({x0 + w - r, y0 + h}, {x0 + r, y0 + h});
    line({x0, y0 + h - r}, {x0, y0 + r});
    group = "fillets";
    arc({x0 + w - r, y0 + r}, r, -kPi / 2, kPi / 2);
    arc({x0 + w - r, y0 + h - r}, r, 0, kPi / 2);
    arc({x0 + r, y0 + h - r}, r, kPi / 2, kPi / 2);
    arc({x0 + r, y0 + r}, r, kPi, kPi / 2);
    for (Pt j : {Pt{x0 + r, y0}, Pt{x0 + w - r, y0}, Pt{x0 + w, y0 + r}, Pt{x0 + w, y0 + h - r}, Pt{x0 + w - r, y0 + h},
                 Pt{x0 + r, y0 + h}, Pt{x0, y0 + h - r}, Pt{x0, y0 + r}}) {
      d.joints.push_back(Turn(j, skew));
    }
  }
  // Circles and open arcs.
  group = "circles";
  for (int i = 0; i < 3; ++i) arc({14.0 + 20 * i, 26}, 4 + 1.5 * i, 0, 2 * kPi);
  group = "arcs";
  for (int i = 0; i < 3; ++i) arc({80.0 + 22 * i, 26}, 6 + 1.5 * i, u(rnd) * 2 * kPi, (100 + 70 * i) * kPi / 180);
  // A dense curve: 0.85 mm segments along a wave.
  group = "dense curve";
  Pt prev{10, 9};
  for (double x = 10.85; x <= 150; x += 0.85) {
    const Pt next{x, 9 + 3.5 * std::sin(x / 6) + 1.2 * std::sin(x / 1.9)};
    line(prev, next);
    prev = next;
  }
  return d;
}

// Pixel (i, j) covers [i, i + 1) x [j, j + 1); its centre in page mm with y up.
struct Raster {
  double dpi;
  int w, h;
  double k() const { return dpi / 25.4; }
  double heightMm() const { return h / k(); }
  Pt Centre(int i, int j) const { return {(i + 0.5) / k(), heightMm() - (j + 0.5) / k()}; }
};

rastImage Draw(const Drawing& d, const Raster& r, bool noisy) {
  rastImage image = rastAllocImage(static_cast<std::uint32_t>(r.h), static_cast<std::uint32_t>(r.w));
  rastSetImageDPI(image, r.dpi, r.dpi);
  std::vector<float> dist(static_cast<std::size_t>(r.w) * r.h, 1e9f);
  const double reach = kPen / 2 + 2 / r.k();
  for (const Shape& s : d.truth) {
    const int i0 = std::max(0, static_cast<int>((s.minx - reach) * r.k()));
    const int i1 = std::min(r.w - 1, static_cast<int>((s.maxx + reach) * r.k()) + 1);
    const int j0 = std::max(0, static_cast<int>((r.heightMm() - s.maxy - reach) * r.k()));
    const int j1 = std::min(r.h - 1, static_cast<int>((r.heightMm() - s.miny + reach) * r.k()) + 1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        Pt t;
        float& cell = dist[static_cast<std::size_t>(j) * r.w + i];
        for (const Piece& p : s.pieces) cell = std::min(cell, static_cast<float>(p.Distance(r.Centre(i, j), &t)));
      }
    }
  }
  std::mt19937 rnd(static_cast<unsigned>(r.dpi));
  std::uniform_real_distribution<double> u(0, 1);
  rastGC gc = rastAllocGC();
  const double h = kPen / 2, px = 1 / r.k();
  for (int j = 0; j < r.h; ++j) {
    for (int i = 0; i < r.w; ++i) {
      const double v = dist[static_cast<std::size_t>(j) * r.w + i];
      bool black = v <= h;
      // Edge noise: pixels within a pixel of the pen's edge flip now and then.
      if (noisy && std::abs(v - h) < px && u(rnd) < 0.2) black = !black;
      if (black) {
        const gPoint at{static_cast<double>(i), static_cast<double>(j)};
        rastPoint(image, &at, gc);
      }
    }
  }
  if (noisy) {
    // Speckles of 1 to 3 px away from the ink, and single-pixel holes in it.
    for (int n = 0; n < 60; ++n) {
      const int i = static_cast<int>(u(rnd) * (r.w - 4)), j = static_cast<int>(u(rnd) * (r.h - 4));
      if (dist[static_cast<std::size_t>(j) * r.w + i] < h + 4 * px) continue;
      rastSetGCLineWidth(gc, 1 + static_cast<int>(u(rnd) * 3));
      const gPoint at{static_cast<double>(i), static_cast<double>(j)};
      rastPoint(image, &at, gc);
    }
    rastSetGCColor(gc, 0);
    rastSetGCLineWidth(gc, 1);
    for (int n = 0; n < 15; ++n) {
      const int i = static_cast<int>(u(rnd) * r.w), j = static_cast<int>(u(rnd) * r.h);
      if (dist[static_cast<std::size_t>(j) * r.w + i] > h - 1.5 * px) continue;
      const gPoint at{static_cast<double>(i), static_cast<double>(j)};
      rastPoint(image, &at, gc);
    }
  }
  rastFreeGC(gc);
  return image;
}

// --- the index ---

struct Sums {
  double truthLength = 0, truthQuality = 0, detLength = 0, detBad = 0;
  void Add(const Sums& o) {
    truthLength += o.truthLength, truthQuality += o.truthQuality, detLength += o.detLength, detBad += o.detBad;
  }
  double Dv() const { return truthLength > 0 ? truthQuality / truthLength : 0; }
  double Fv() const { return detLength > 0 ? detBad / detLength : 0; }
  double Vri() const { return (Dv() + 1 - Fv()) / 2; }
};

// What went into one shape's quality: its length, the share of it covered and the mean
// distance of the covered samples, the fragmentation and end factors, the number of partners
// and the one that covers most of it (-1 none).
struct Detail {
  double length = 0, q = 0, meanDist = 0, covered = 0, qfr = 1, qend = 1;
  int pieces = 0, mainPartner = -1;
  int fragments = 0;  // partners covering more than min(2 tol, half the shape)
};

// Qv of every shape of `from` against `to`, summed by length (all and round ones only); each
// shape's detail is added to `detail` when given.
void Qualities(const std::vector<Shape>& from, const std::vector<Shape>& to, double tol, double* all, double* round,
               double* allLength, double* roundLength, bool truthSide, std::vector<Detail>* detail = nullptr) {
  const double cos30 = std::cos(kPi / 6);
  for (const Shape& g : from) {
    std::map<int, std::pair<double, double>> cover;  // partner: covered samples, distance sum
    int first = -1, last = -1, index = 0, count = 0;
    for (const Piece& p : g.pieces) {
      const int n = std::max(1, static_cast<int>(p.Length() / kStep));
      for (int i = 0; i <= n; ++i, ++index) {
        Pt t;
        const Pt q = p.At(static_cast<double>(i) / n, &t);
        double best = tol;
        int who = -1;
        for (std::size_t k = 0; k < to.size(); ++k) {
          const Shape& s = to[k];
          if (q.x < s.minx - tol || q.x > s.maxx + tol || q.y < s.miny - tol || q.y > s.maxy + tol) continue;
          for (const Piece& o : s.pieces) {
            Pt tt;
            const double dd = o.Distance(q, &tt);
            if (dd <= best && std::abs(t.x * tt.x + t.y * tt.y) >= cos30) {
              best = dd;
              who = static_cast<int>(k);
            }
          }
        }
        if (who >= 0) {
          auto& c = cover[who];
          c.first += 1;
          c.second += best;
          if (first < 0) first = index;
          last = index;
        }
      }
      count = index;
    }
    // Each sample stands for length / samples.
    const double per = count > 0 ? g.length / count : 0;
    double sum_l = 0, sum_l2 = 0, overlap = 0;
    for (auto& [who, c] : cover) {
      const double samples = c.first;
      const double l = samples * per;
      const double qo = std::max(0.0, 1 - (c.second / samples) / kPen);
      sum_l += l, sum_l2 += l * l, overlap += qo * l;
    }
    double q = 0, qend = 1;
    if (sum_l > 0) {
      const double qfr = std::sqrt(sum_l2) / sum_l;
      const double startGap = first * per, endGap = (count - 1 - last) * per;
      const double uncovered = std::max(0.0, startGap - tol) + std::max(0.0, endGap - tol);
      qend = std::max(0.0, 1 - uncovered / (8 * kPen));
      q = qfr * qend * overlap / std::max(g.length, sum_l);
    }
    if (detail != nullptr) {
      Detail d;
      d.length = g.length, d.q = q, d.pieces = static_cast<int>(cover.size());
      for (auto& [who, c] : cover) d.fragments += c.first * per > std::min(2 * tol, g.length / 2);
      double samples = 0, distance = 0, most = 0;
      for (auto& [who, c] : cover) {
        samples += c.first, distance += c.second;
        if (c.first > most) most = c.first, d.mainPartner = who;
      }
      d.meanDist = samples > 0 ? distance / samples : 0;
      d.covered = g.length > 0 ? sum_l / g.length : 0;
      if (sum_l > 0) d.qfr = std::sqrt(sum_l2) / sum_l, d.qend = qend;
      detail->push_back(d);
    }
    const double v = truthSide ? q : 1 - q;
    *all += g.length * v;
    *allLength += g.length;
    if (g.round) {
      *round += g.length * v;
      *roundLength += g.length;
    }
  }
}

struct Score {
  Sums all, arcs;
};

Score Vri(const std::vector<Shape>& truth, const std::vector<Shape>& det, double dpi) {
  const double tol = std::max(kPen / 2, 25.4 / dpi);
  Score s;
  Qualities(truth, det, tol, &s.all.truthQuality, &s.arcs.truthQuality, &s.all.truthLength, &s.arcs.truthLength, true);
  Qualities(det, truth, tol, &s.all.detBad, &s.arcs.detBad, &s.all.detLength, &s.arcs.detLength, false);
  return s;
}

// The widest gap between the line end and the arc end nearest to each joint of the drawing.
double WidestJoint(const Drawing& d, const std::vector<Prim>& det) {
  double widest = 0;
  for (const Pt& j : d.joints) {
    double bl = 1.0, ba = 1.0;
    Pt lend{}, aend{};
    for (const Prim& p : det) {
      std::vector<Pt> ends;
      if (p.kind == 'L') ends = {p.a, p.b};
      if (p.kind == 'A') {
        for (double a : {p.start, p.end}) {
          ends.push_back({p.centre.x + p.radius * std::cos(a * kPi / 180), p.centre.y + p.radius * std::sin(a * kPi / 180)});
        }
      }
      for (const Pt& e : ends) {
        const double dd = std::hypot(e.x - j.x, e.y - j.y);
        if (p.kind == 'L' && dd < bl) bl = dd, lend = e;
        if (p.kind == 'A' && dd < ba) ba = dd, aend = e;
      }
    }
    if (bl < 1.0 && ba < 1.0) widest = std::max(widest, std::hypot(lend.x - aend.x, lend.y - aend.y));
  }
  return widest;
}

// LINE, ARC and CIRCLE of a DXF's entities section.
std::vector<Prim> ReadDxf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<int, std::string>> pairs;
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    pairs.push_back({std::atoi(code.c_str()), value.substr(value.find_first_not_of(' ') == std::string::npos ? 0 : value.find_first_not_of(' '))});
  }
  std::vector<Prim> out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].first != 0 || (pairs[i].second != "LINE" && pairs[i].second != "ARC" && pairs[i].second != "CIRCLE")) continue;
    Prim p;
    p.kind = pairs[i].second == "LINE" ? 'L' : pairs[i].second == "ARC" ? 'A' : 'C';
    for (std::size_t k = i + 1; k < pairs.size() && pairs[k].first != 0; ++k) {
      const double v = std::atof(pairs[k].second.c_str());
      switch (pairs[k].first) {
        case 10: (p.kind == 'L' ? p.a.x : p.centre.x) = v; break;
        case 20: (p.kind == 'L' ? p.a.y : p.centre.y) = v; break;
        case 11: p.b.x = v; break;
        case 21: p.b.y = v; break;
        case 40: p.radius = v; break;
        case 50: p.start = v; break;
        case 51: p.end = v; break;
        default: break;
      }
    }
    out.push_back(p);
  }
  return out;
}

// The detections as shapes. A polyline is scored segment by segment, as a DXF reader takes
// it (only consecutive segments exactly in line are one), so a zig-zag costs fragments.
std::vector<Shape> Shapes(const std::vector<Prim>& prims) {
  std::vector<Shape> out;
  for (const Prim& p : prims) {
    if (p.kind != 'P' || p.points.size() < 3) {
      out.push_back(FromPrim(p));
      continue;
    }
    Pt a = p.points[0];
    for (std::size_t i = 1; i < p.points.size(); ++i) {
      const Pt b = p.points[i];
      if (i + 1 < p.points.size()) {
        const Pt c = p.points[i + 1];
        const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
        if (ux * vx + uy * vy > 0 && std::abs(ux * vy - uy * vx) <= 1e-12 * (ux * ux + uy * uy + vx * vx + vy * vy)) continue;
      }
      if (b.x != a.x || b.y != a.y) out.push_back(LineShape(a, b));
      a = b;
    }
  }
  return out;
}

// The outside harness's counts: fragments per matched truth (a truth is matched when half of
// it is covered) and false alarms (detections less than half covered).
struct Counts {
  int matched = 0, fragments = 0, falseAlarms = 0;
  void Add(const Counts& o) { matched += o.matched, fragments += o.fragments, falseAlarms += o.falseAlarms; }
  double PerTruth() const { return matched > 0 ? static_cast<double>(fragments) / matched : 0; }
};

Counts Count(const std::vector<Shape>& truth, const std::vector<Shape>& det, double dpi) {
  const double tol = std::max(kPen / 2, 25.4 / dpi);
  std::vector<Detail> truthDetail, detDetail;
  double unused[4] = {};
  Qualities(truth, det, tol, &unused[0], &unused[1], &unused[2], &unused[3], true, &truthDetail);
  Qualities(det, truth, tol, &unused[0], &unused[1], &unused[2], &unused[3], false, &detDetail);
  Counts c;
  for (const Detail& d : truthDetail) {
    if (d.covered >= 0.5) ++c.matched, c.fragments += d.fragments;
  }
  for (const Detail& d : detDetail) c.falseAlarms += d.covered < 0.5;
  return c;
}

// Where the index is lost, by feature of the drawing: for the truth its length, the length
// its quality lost, the mean distance to the detections (mm), the share covered, the length
// lost to fragmentation and to uncovered ends and the number of detections covering it; for
// the detections (grouped by the truth that covers most of each, "none" for false alarms)
// their length, the length their quality lost and their number.
void DetailReport(const std::vector<Shape>& truth, const std::vector<Shape>& det, double dpi, const char* what) {
  const double tol = std::max(kPen / 2, 25.4 / dpi);
  std::vector<Detail> truthDetail, detDetail;
  double unused[4] = {};
  Qualities(truth, det, tol, &unused[0], &unused[1], &unused[2], &unused[3], true, &truthDetail);
  Qualities(det, truth, tol, &unused[0], &unused[1], &unused[2], &unused[3], false, &detDetail);
  struct Group {
    double length = 0, lost = 0, distance = 0, covered = 0, fragments = 0, ends = 0, detLength = 0, detLost = 0;
    int pieces = 0, detections = 0;
  };
  std::map<std::string, Group> groups;
  for (std::size_t i = 0; i < truthDetail.size(); ++i) {
    const Detail& x = truthDetail[i];
    Group& g = groups[truth[i].group];
    g.length += x.length, g.lost += x.length * (1 - x.q), g.distance += x.length * x.meanDist;
    g.covered += x.length * x.covered, g.fragments += x.length * (1 - x.qfr), g.ends += x.length * (1 - x.qend);
    g.pieces += x.pieces;
  }
  for (const Detail& x : detDetail) {
    Group& g = groups[x.mainPartner >= 0 ? truth[static_cast<std::size_t>(x.mainPartner)].group : "none"];
    g.detLength += x.length, g.detLost += x.length * (1 - x.q), ++g.detections;
  }
  std::printf("%s, %d dpi\n  %-13s %7s %7s %6s %6s %6s %6s %5s | %7s %7s %4s\n", what, static_cast<int>(dpi), "truth",
              "mm", "lost", "dist", "cov", "frag", "ends", "dets", "det mm", "lost", "n");
  for (const auto& [name, g] : groups) {
    const double l = std::max(g.length, 1e-9);
    std::printf("  %-13s %7.1f %7.2f %6.3f %6.3f %6.2f %6.2f %5d | %7.1f %7.2f %4d\n", name.c_str(), g.length, g.lost,
                g.distance / l, g.covered / l, g.fragments, g.ends, g.pieces, g.detLength, g.detLost, g.detections);
  }
}

// The page as a G4 TIFF; false when it could not be written.
bool WriteTiff(const std::string& path, rastImage image) {
  std::FILE* file = std::fopen(path.c_str(), "wb+");
  if (file == nullptr) return false;
  const bool written = rastExportImage(file, image, kTiffFormat, "", nullptr, nullptr) == 1;
  return std::fclose(file) == 0 && written;
}

std::string Baseline() {
  const std::string path = std::string(QUILLARCH_SOURCE_TREE) + "/../shared/verify/baseline_cv.py";
  return qbase::PathExists(path) && std::getenv("R2V_ACC_NOBASE") == nullptr ? path : std::string();
}

void Accuracy(benchmark::State& state) {
  const std::string baseline = Baseline();
  const bool detail = std::getenv("R2V_ACC_DETAIL") != nullptr;
  const std::string tif = qbase::JoinPath(qbase::TempFolder(), "r2vaccuracy_bench.tif");
  const std::string dxf = qbase::JoinPath(qbase::TempFolder(), "r2vaccuracy_bench.dxf");
  std::ostringstream table;
  table << "\n| dpi, condition | VRI CAD | VRI MAP | VRI classical | VRI arcs CAD | widest joint CAD mm | CAD s/page | CAD peak MiB | MAP fragments per truth | MAP false alarms |\n"
           "|---|---|---|---|---|---|---|---|---|---|\n";
  Score cadAll, mapAll, baseAll;
  Counts mapCounts;
  for (auto _ : state) {
    for (double dpi : {200.0, 300.0, 400.0}) {
      for (const char* condition : {"clean", "noisy", "skew"}) {
        const std::string cond = condition;
        const Drawing drawing = MakeDrawing(cond == "skew" ? 1.0 : 0.0);
        const Raster raster{dpi, static_cast<int>(std::lround(kPageW * dpi / 25.4)),
                            static_cast<int>(std::lround(kPageH * dpi / 25.4))};
        rastkit::OwnedImage image(Draw(drawing, raster, cond != "clean"));
        std::vector<Prim> cad, map;
        KitResetMemoryPeak();
        const auto t = benchhost::Clock::now();
        r2vpage::Convert(image.get(), {0, 1, 5}, &cad);
        const double seconds = benchhost::Seconds(benchhost::Clock::now() - t);
        const double peak = benchhost::MiB(KitMemoryPeak());
        r2vpage::Convert(image.get(), {1, 1, 5}, &map);
        const std::vector<Shape> mapShapes = Shapes(map);
        const Score c = Vri(drawing.truth, Shapes(cad), dpi), m = Vri(drawing.truth, mapShapes, dpi);
        const Counts mc = Count(drawing.truth, mapShapes, dpi);
        mapCounts.Add(mc);
        if (const char* folder = std::getenv("R2V_ACC_DUMP")) {
          const std::string base = std::string(folder) + "/" + std::to_string(static_cast<int>(dpi)) + cond;
          WriteTiff(base + ".tif", image.get());
          r2vpage::WriteDxf(base + ".dxf", cad);
          r2vpage::WriteDxf(base + "-map.dxf", map);
        }
        if (detail) {
          DetailReport(drawing.truth, Shapes(cad), dpi, ("CAD " + cond).c_str());
          DetailReport(drawing.truth, mapShapes, dpi, ("MAP " + cond).c_str());
        }
        std::string classical = "-";
        if (!baseline.empty()) {
          const bool written = WriteTiff(tif, image.get());
          auto child = qbase::Process::Start({"/usr/bin/python3", baseline, tif, dxf});
          if (written && child && child->Wait() && child->ExitCode() == 0) {
            const std::vector<Shape> classicalShapes = Shapes(ReadDxf(dxf));
            const Score b = Vri(drawing.truth, classicalShapes, dpi);
            if (detail) DetailReport(drawing.truth, classicalShapes, dpi, ("classical " + cond).c_str());
            baseAll.all.Add(b.all);
            char text[16];
            std::snprintf(text, sizeof text, "%.3f", b.all.Vri());
            classical = text;
          }
        }
        image.reset();
        cadAll.all.Add(c.all), cadAll.arcs.Add(c.arcs), mapAll.all.Add(m.all);
        char row[256];
        std::snprintf(row, sizeof row, "| %d %s | %.3f | %.3f | %s | %.3f | %.3f | %.3f | %.1f | %.2f | %d |\n",
                      static_cast<int>(dpi), condition, c.all.Vri(), m.all.Vri(), classical.c_str(), c.arcs.Vri(),
                      WidestJoint(drawing, cad), seconds, peak, mc.PerTruth(), mc.falseAlarms);
        table << row;
      }
    }
  }
  char row[256];
  std::snprintf(row, sizeof row, "| all | %.3f | %.3f | %s | %.3f | | | | %.2f | %d |\n", cadAll.all.Vri(),
                mapAll.all.Vri(), baseline.empty() ? "- (baseline_cv.py not found)" : std::to_string(baseAll.all.Vri()).c_str(),
                cadAll.arcs.Vri(), mapCounts.PerTruth(), mapCounts.falseAlarms);
  table << row;
  std::printf("%s\n", table.str().c_str());
  state.counters["vri_cad"] = cadAll.all.Vri();
  state.counters["vri_map"] = mapAll.all.Vri();
  state.counters["map_fragments_per_truth"] = mapCounts.PerTruth();
  state.counters["map_false_alarms"] = mapCounts.falseAlarms;
  state.counters["vri_arcs_cad"] = cadAll.arcs.Vri();
  if (!baseline.empty()) state.counters["vri_classical"] = baseAll.all.Vri();
  qbase::RemoveFile(tif);
  qbase::RemoveFile(dxf);
}

BENCHMARK(Accuracy)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
