// Shared helpers of the solver tests: figures from a one-line text form, the cases
// that tools/solvers/gen_cases.py writes, and point-set comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "figures/figguide.h"
#include "figures/test_figures.h"
#include "geometry/points.h"

namespace quillarc::testing {

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// The shared makers' figures, owned.
inline std::unique_ptr<CFigure> MakeLineFig(CDPoint p0, CDPoint p1) { return std::unique_ptr<CFigure>(Line(p0, p1)); }
inline std::unique_ptr<CFigure> MakeCircleFig(CDPoint c, double r) { return std::unique_ptr<CFigure>(Circle(c, r)); }
inline std::unique_ptr<CFigure> MakeArcFig(CDPoint c, double r, CDPoint s, CDPoint e, int dir) {
  return std::unique_ptr<CFigure>(Arc(c, r, s, e, dir));
}
// An arc by its start and end angles in degrees.
inline std::unique_ptr<CFigure> MakeArcDeg(CDPoint c, double r, double a0, double a1, int dir) {
  const double k = M_PI / 180;
  return MakeArcFig(c, r, c + CDPoint(std::cos(a0 * k), std::sin(a0 * k)) * r,
                    c + CDPoint(std::cos(a1 * k), std::sin(a1 * k)) * r, dir);
}
inline std::unique_ptr<CFigure> MakeOvalFig(CDPoint c, double a, double b, double rot) {
  return std::unique_ptr<CFigure>(Oval(c, a, b, rot));
}
inline std::unique_ptr<CFigure> MakeEArcFig(CDPoint c, double a, double b, double rot, CDPoint s, CDPoint e, int dir) {
  return std::unique_ptr<CFigure>(EArc(c, a, b, rot, s, e, dir));
}
// The point of eccentric angle t (degrees).
inline CDPoint EllipsePoint(CDPoint c, double a, double b, double rot, double tDeg) {
  const double t = tDeg * M_PI / 180;
  const double lx = a * std::cos(t), ly = b * std::sin(t);
  return c + CDPoint(lx * std::cos(rot) - ly * std::sin(rot), lx * std::sin(rot) + ly * std::cos(rot));
}
inline std::unique_ptr<CFigure> MakeEArcDeg(CDPoint c, double a, double b, double rot, double t0, double t1, int dir) {
  return MakeEArcFig(c, a, b, rot, EllipsePoint(c, a, b, rot, t0), EllipsePoint(c, a, b, rot, t1), dir);
}

// "line x0 y0 x1 y1", "guide ...", "circle cx cy r", "arc cx cy r sx sy ex ey dir",
// "oval cx cy a b rot", "earc cx cy a b rot sx sy ex ey dir".
inline std::unique_ptr<CFigure> ParseFigure(const std::string& text) {
  std::stringstream in(text);
  std::string kind;
  in >> kind;
  std::vector<double> v;
  double d;
  while (in >> d) v.push_back(d);
  if (kind == "line" && v.size() == 4) return MakeLineFig({v[0], v[1]}, {v[2], v[3]});
  if (kind == "guide" && v.size() == 4) return std::make_unique<CFigGuide>(CDPoint(v[0], v[1]), CDPoint(v[2], v[3]));
  if (kind == "circle" && v.size() == 3) return MakeCircleFig({v[0], v[1]}, v[2]);
  if (kind == "arc" && v.size() == 8) {
    return MakeArcFig({v[0], v[1]}, v[2], {v[3], v[4]}, {v[5], v[6]}, static_cast<int>(v[7]));
  }
  if (kind == "oval" && v.size() == 5) return MakeOvalFig({v[0], v[1]}, v[2], v[3], v[4]);
  if (kind == "earc" && v.size() == 10) {
    return MakeEArcFig({v[0], v[1]}, v[2], v[3], v[4], {v[5], v[6]}, {v[7], v[8]}, static_cast<int>(v[9]));
  }
  ADD_FAILURE() << "bad figure: " << text;
  return nullptr;
}

// The data lines of a generated case file, split at ';'. Fails the test with a clear
// sentence when the file is missing or empty.
inline std::vector<std::vector<std::string>> ReadCases(const std::string& name) {
  const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/solvers/" + name;
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') rows.push_back(Split(line, ';'));
  }
  if (rows.empty()) ADD_FAILURE() << path << " is missing or empty: run tools/solvers/gen_cases.py";
  return rows;
}

inline bool Near(CDPoint a, CDPoint b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// Points closer than tol merged, first occurrence kept.
inline std::vector<CDPoint> Distinct(const std::vector<CDPoint>& pts, double tol) {
  std::vector<CDPoint> out;
  for (CDPoint p : pts) {
    bool seen = false;
    for (CDPoint q : out) seen = seen || Near(p, q, tol);
    if (!seen) out.push_back(p);
  }
  return out;
}

inline std::string Show(const std::vector<CDPoint>& pts) {
  std::ostringstream s;
  s.precision(12);
  for (CDPoint p : pts) s << "(" << p.x << ", " << p.y << ") ";
  return s.str();
}

// The same set of distinct points within tol; in the same order when ordered.
inline ::testing::AssertionResult SamePoints(const std::vector<CDPoint>& expected, const std::vector<CDPoint>& got,
                                             double tol, bool ordered) {
  const std::vector<CDPoint> g = Distinct(got, tol);
  bool ok = g.size() == expected.size();
  for (size_t i = 0; ok && i < expected.size(); ++i) {
    if (ordered) {
      ok = Near(expected[i], g[i], tol);
    } else {
      bool found = false;
      for (CDPoint p : g) found = found || Near(expected[i], p, tol);
      ok = found;
    }
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << Show(expected) << " got " << Show(got);
}

}  // namespace quillarc::testing
