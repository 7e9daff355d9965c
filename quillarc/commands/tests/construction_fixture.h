// Drawings for the construction commands: typed points in world millimetres, figures
// placed as elements to touch, and how far a point lies from a figure's whole curve.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "figures/figpoly.h"
#include "geometry/geometry.h"

namespace quillarc::testing {

class ConstructionTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
  }

 public:
  // The bar text of a world point (typed y counts up from the page's bottom edge).
  std::string T(CDPoint p) const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.9g,%.9g", p.x, height_ - p.y);
    return buffer;
  }
 protected:
  // Runs a command with typed entries (points through T, values as they stand).
  void Run(unsigned id, const std::vector<std::string>& typed) {
    ASSERT_TRUE(Command(id)) << id;
    for (const std::string& t : typed) Type(t);
  }
  // Empties the figure list; the running command lets go of the figures first.
  void ClearFigures() {
    doc_->m_cmdManager.FiguresChanged();
    doc_->m_figures.Clear();
  }
  // One undo takes the drawing back to its figures and pixels from before.
  void ExpectUndoRestores(const std::vector<std::string>& figures, const QImage& pixels) {
    Command(57643);
    EXPECT_EQ(Figures(), figures);
    view_->Invalidate();
    EXPECT_EQ(Pixels(), pixels);
  }

 public:
  CFigure* Add(CFigure* figure) {
    figure->SetLayer(doc_->m_currentLayer);
    doc_->m_figures.AddFigure(figure);
    return figure;
  }
  CFigure* AddLine(CDPoint a, CDPoint b) {
    auto* f = new CFigLine;
    f->m_start = a;
    f->m_end = b;
    return Add(f);
  }
  CFigure* AddCircle(CDPoint c, double r) {
    auto* f = new CFigCirc;
    f->m_centre = c;
    f->m_radius = r;
    return Add(f);
  }
  // The arc anticlockwise on the page from page angle a0 to a1 (degrees).
  CFigure* AddArc(CDPoint c, double r, double a0, double a1) {
    auto* f = new CFigArc;
    f->m_centre = c;
    f->m_radius = r;
    f->m_start = OnCircle(c, r, a0);
    f->m_end = OnCircle(c, r, a1);
    return Add(f);
  }
  CFigure* AddOval(CDPoint c, double a, double b, double rotation) {
    auto* f = new CFigOval;
    f->m_centre = c;
    f->m_a = a;
    f->m_b = b;
    f->m_rotation = rotation;
    return Add(f);
  }
  CFigure* AddPoly(const std::vector<CDPoint>& v, bool closed) {
    auto* f = new CFigPoly;
    f->m_vertices = v;
    f->SetOpen(closed ? 0 : 1);
    return Add(f);
  }
  static CDPoint OnCircle(CDPoint c, double r, double degrees) {
    const double t = degrees * std::numbers::pi / 180;
    return {c.x + r * std::cos(t), c.y - r * std::sin(t)};
  }
 protected:
  // Whether the circle about c of radius r touches the figure's whole curve (lines
  // infinite, arcs as circles, polylines by their segments): r is the distance from c
  // to its nearest or, for curves, its farthest foot.
  static bool Touches(const CFigure& f, CDPoint c, double r) {
    CDPoint foot;
    std::vector<double> feet;
    switch (f.GetType()) {
      case kFigLine: {
        const auto& l = static_cast<const CFigLine&>(f);
        feet = {DistPointLine(l.m_start, l.m_end, c, &foot)};
        break;
      }
      case kFigCircle:
      case kFigArc: {
        const bool circle = f.GetType() == kFigCircle;
        const CDPoint centre = circle ? static_cast<const CFigCirc&>(f).m_centre : static_cast<const CFigArc&>(f).m_centre;
        const double radius = circle ? static_cast<const CFigCirc&>(f).m_radius : static_cast<const CFigArc&>(f).m_radius;
        feet = {std::fabs(Distance(c, centre) - radius), Distance(c, centre) + radius};
        break;
      }
      case kFigOval:
      case kFigEArc: {
        const auto& e = static_cast<const CEllipticFigure&>(f);
        double lo = 1e300, hi = 0;
        for (int i = 0; i < 200000; ++i) {
          const double d = Distance(c, e.PointAt(i * 2 * std::numbers::pi / 200000));
          lo = std::min(lo, d);
          hi = std::max(hi, d);
        }
        feet = {lo, hi};
        break;
      }
      case kFigPoly: {
        const auto& poly = static_cast<const CFigPoly&>(f);
        std::vector<CDPoint> v = poly.m_vertices;
        if (!poly.IsOpen()) v.push_back(v.front());
        double best = 1e300;
        for (std::size_t i = 0; i + 1 < v.size(); ++i) best = std::min(best, DistPointSegment(v[i], v[i + 1], c, &foot));
        feet = {best};
        break;
      }
      default: return false;
    }
    for (double d : feet)
      if (std::fabs(d - r) < 1e-3) return true;
    return false;
  }
  // The last figure when it is a circle or an arc: its centre and radius.
  bool LastCircle(CDPoint* centre, double* radius) const {
    const int n = doc_->m_figures.GetCount();
    if (n == 0) return false;
    const CFigure* f = doc_->m_figures.GetAt(n - 1);
    if (f->GetType() == kFigCircle) {
      *centre = static_cast<const CFigCirc*>(f)->m_centre;
      *radius = static_cast<const CFigCirc*>(f)->m_radius;
      return true;
    }
    if (f->GetType() == kFigArc) {
      *centre = static_cast<const CFigArc*>(f)->m_centre;
      *radius = static_cast<const CFigArc*>(f)->m_radius;
      return true;
    }
    return false;
  }

  double height_ = 0;
};

}  // namespace quillarc::testing
