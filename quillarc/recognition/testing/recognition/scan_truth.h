// Test support: the truth of the generated scans (tools/r2v/render_scans.py, one entity a
// line, all in pixels) and the rule by which a converted result gives a truth entity back:
// within 2 pixels, lines by both ends, arcs by both ends and the middle, circles by centre
// and radius. The strokes are drawn with round caps, so the ink runs on half a pen beyond
// each end; the vectoriser traces the ink's centre line to where the ink ends. Given the
// pen, an end is therefore found anywhere within 2 pixels of its cap's centre line: from
// the true end outwards along the stroke for half a pen.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace quillarc::testing {

inline constexpr double kTolerance = 2.0;

struct Pt {
  double x, y;
};
inline double Dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Truth {
  std::string kind;
  double pen;
  std::vector<Pt> points;  // line, polyline: vertices; arc: start, end, middle
  Pt centre{};
  double radius = 0;
};

inline std::vector<Truth> ReadTruth(const std::string& path) {
  std::vector<Truth> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    Truth t;
    s >> t.kind >> t.pen;
    if (t.kind == "line" || t.kind == "polyline") {
      int n = 0;
      s >> n;
      for (int i = 0; i < n; ++i) {
        Pt p;
        s >> p.x >> p.y;
        t.points.push_back(p);
      }
    } else {
      s >> t.centre.x >> t.centre.y >> t.radius;
      for (int i = 0; i < 3 && t.kind == "arc"; ++i) {
        Pt p;
        s >> p.x >> p.y;
        t.points.push_back(p);
      }
    }
    out.push_back(t);
  }
  return out;
}

// Results in pixels.
struct Segment {
  Pt a, b;
};
struct ArcResult {
  Pt centre;
  double radius;
  Pt start, end;
};

// Distance from p to the segment from a to b.
inline double DistToSegment(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
  const double t = ll > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / ll, 0.0, 1.0) : 0;
  return Dist(p, {a.x + t * dx, a.y + t * dy});
}

// Whether a result end r stands for the true end e of a stroke of the given pen whose ink
// leaves e in the direction (ux, uy) (a unit vector, or zero for no cap).
inline bool EndFound(Pt r, Pt e, Pt u, double pen) {
  return DistToSegment(r, e, {e.x + u.x * pen / 2, e.y + u.y * pen / 2}) <= kTolerance;
}

inline Pt Unit(Pt from, Pt to) {
  const double d = Dist(from, to);
  return d > 0 ? Pt{(to.x - from.x) / d, (to.y - from.y) / d} : Pt{0, 0};
}

// The pen of each end that has a cap; 0 (a joint of a polyline, or no pen given) asks for the
// end within 2 pixels of the true end.
inline bool LineFound(Pt a, Pt b, const std::vector<Segment>& lines, double penA = 0, double penB = 0) {
  const Pt ua = Unit(b, a), ub = Unit(a, b);
  for (const Segment& s : lines) {
    if ((EndFound(s.a, a, ua, penA) && EndFound(s.b, b, ub, penB)) ||
        (EndFound(s.a, b, ub, penB) && EndFound(s.b, a, ua, penA))) {
      return true;
    }
  }
  return false;
}

// The direction in which an arc's ink leaves its end e: along the tangent, away from its middle m.
inline Pt ArcOutward(Pt centre, Pt e, Pt m) {
  Pt t = Unit(centre, e);
  t = {-t.y, t.x};
  if (t.x * (m.x - e.x) + t.y * (m.y - e.y) > 0) t = {-t.x, -t.y};
  return t;
}

// The middle of the arc from one end angle to the other, either way round.
inline bool ArcFound(const Truth& t, const std::vector<ArcResult>& arcs, double pen = 0) {
  const Pt u0 = ArcOutward(t.centre, t.points[0], t.points[2]), u1 = ArcOutward(t.centre, t.points[1], t.points[2]);
  for (const ArcResult& r : arcs) {
    const bool ends = (EndFound(r.start, t.points[0], u0, pen) && EndFound(r.end, t.points[1], u1, pen)) ||
                      (EndFound(r.start, t.points[1], u1, pen) && EndFound(r.end, t.points[0], u0, pen));
    if (!ends) continue;
    const double a0 = std::atan2(r.start.y - r.centre.y, r.start.x - r.centre.x);
    double sweep = std::atan2(r.end.y - r.centre.y, r.end.x - r.centre.x) - a0;
    if (sweep < 0) sweep += 2 * std::numbers::pi;
    for (double m : {a0 + sweep / 2, a0 + sweep / 2 + std::numbers::pi}) {
      const Pt mid{r.centre.x + r.radius * std::cos(m), r.centre.y + r.radius * std::sin(m)};
      if (Dist(mid, t.points[2]) <= kTolerance) return true;
    }
  }
  return false;
}

inline bool CircleFound(const Truth& t, const std::vector<ArcResult>& circles) {
  for (const ArcResult& r : circles) {
    if (Dist(r.centre, t.centre) <= kTolerance && std::fabs(r.radius - t.radius) <= kTolerance) return true;
  }
  return false;
}

}  // namespace quillarc::testing
