// Test support: the truth of the generated scans (tools/r2v/render_scans.py, one entity a
// line, all in pixels) and the rule by which a converted result gives a truth entity back:
// within 2 pixels, lines by both ends, arcs by both ends and the middle, circles by centre
// and radius.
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
inline bool LineFound(Pt a, Pt b, const std::vector<Segment>& lines) {
  for (const Segment& s : lines) {
    if ((Dist(s.a, a) <= kTolerance && Dist(s.b, b) <= kTolerance) ||
        (Dist(s.a, b) <= kTolerance && Dist(s.b, a) <= kTolerance)) {
      return true;
    }
  }
  return false;
}

// The middle of the arc from one end angle to the other, either way round.
inline bool ArcFound(const Truth& t, const std::vector<ArcResult>& arcs) {
  for (const ArcResult& r : arcs) {
    const bool ends = (Dist(r.start, t.points[0]) <= kTolerance && Dist(r.end, t.points[1]) <= kTolerance) ||
                      (Dist(r.start, t.points[1]) <= kTolerance && Dist(r.end, t.points[0]) <= kTolerance);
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
