#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "figures/figfill.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/test_figures.h"
#include "geometry/geometry.h"

using namespace quillarc;

namespace {

constexpr double kHitPi = std::numbers::pi;

struct PickTolerance {
  explicit PickTolerance(double mm) : saved(GetPickTolerance()) { SetPickTolerance(mm); }
  ~PickTolerance() { SetPickTolerance(saved); }
  double saved;
};

std::unique_ptr<CFigLine> MakeLine(CDPoint a, CDPoint b) {
  return std::unique_ptr<CFigLine>(quillarc::testing::Line(a, b));
}

std::unique_ptr<CFigPoly> MakePoly(std::vector<CDPoint> v, bool closed) {
  return std::unique_ptr<CFigPoly>(quillarc::testing::Poly(std::move(v), !closed));
}

// Upper half (on the page) of the circle about (50, 50) radius 10: start (60, 50),
// anticlockwise on the page through (50, 40) to (40, 50).
std::unique_ptr<CFigArc> MakeArc() {
  auto a = std::make_unique<CFigArc>();
  a->m_centre = {50, 50};
  a->m_radius = 10;
  a->m_start = {60, 50};
  a->m_end = {40, 50};
  return a;
}

std::unique_ptr<CFigOval> MakeOval(double rotation) {
  auto o = std::make_unique<CFigOval>();
  o->m_centre = {100, 100};
  o->m_a = 20;
  o->m_b = 8;
  o->m_rotation = rotation;
  return o;
}

// The right half of the ellipse a = 20, b = 8 about (100, 100).
std::unique_ptr<CFigEArc> MakeRightHalf() {
  auto e = std::make_unique<CFigEArc>();
  e->m_centre = {100, 100};
  e->m_a = 20;
  e->m_b = 8;
  e->m_start = {100, 108};
  e->m_end = {100, 92};
  return e;
}

// The dense sampling of a curve the expectations come from.
std::vector<CDPoint> Sample(const std::function<CDPoint(double)>& at, double t0, double t1, int n = 40000) {
  std::vector<CDPoint> pts;
  for (int i = 0; i <= n; ++i) pts.push_back(at(t0 + (t1 - t0) * i / n));
  return pts;
}

double SampledDist2(const std::vector<CDPoint>& pts, CDPoint p, CDPoint* nearest = nullptr) {
  double best = kFarDistance;
  for (const CDPoint& q : pts) {
    const double d = PointDistance2(p, q);
    if (d < best) {
      best = d;
      if (nearest) *nearest = q;
    }
  }
  return best;
}

CDPoint Lerp(CDPoint a, CDPoint b, double t) { return a + (b - a) * t; }

}  // namespace

// Distances and nearest points of the curve figures against the test's sampling, at
// points spread around each figure (only those the coarse test accepts are compared).
TEST(FigureHitTests, DistanceAndNearestPointAgreeWithSampling) {
  PickTolerance tol(2.0);
  auto line = MakeLine({10, 10}, {40, 30});
  auto arc = MakeArc();
  auto circle = std::make_unique<CFigCirc>();
  circle->m_centre = {50, 50};
  circle->m_radius = 10;
  auto poly = MakePoly({{0, 0}, {20, 0}, {20, 10}, {5, 15}}, true);
  auto oval = MakeOval(0.4);
  const CDPoint polyPts[5] = {{0, 0}, {20, 0}, {20, 10}, {5, 15}, {0, 0}};

  struct Case {
    const char* name;
    CFigure* fig;
    std::vector<CDPoint> curve;
    CDPoint centre;
    double reach;
  };
  const auto& ov = *oval;
  std::vector<Case> cases = {
      {"line",
       line.get(),
       Sample(
           [&](double t) {
             return Lerp({10, 10}, {40, 30}, t);
           },
           0, 1),
       {25, 20},
       22},
      {"arc",
       arc.get(),
       Sample([](double t) { return CDPoint(50 + 10 * std::cos(t), 50 - 10 * std::sin(t)); }, 0, kHitPi),
       {50, 50},
       14},
      {"circle",
       circle.get(),
       Sample([](double t) { return CDPoint(50 + 10 * std::cos(t), 50 + 10 * std::sin(t)); }, 0, 2 * kHitPi),
       {50, 50},
       14},
      {"polyline",
       poly.get(),
       Sample(
           [&](double t) {
             const int k = std::min(3, static_cast<int>(t));
             return Lerp(polyPts[k], polyPts[k + 1], t - k);
           },
           0, 4),
       {10, 7},
       16},
      {"oval", oval.get(), Sample([&](double t) { return ov.PointAt(t); }, 0, 2 * kHitPi), {100, 100}, 24},
  };
  for (const Case& c : cases) {
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
      // A spiral of points through and around the figure.
      const double r = c.reach * (i % 40) / 40.0, a = i * 2.39996;
      const CDPoint p = c.centre + CDPoint(r * std::cos(a), r * std::sin(a));
      CDPoint near;
      const double expected = SampledDist2(c.curve, p, &near);
      CFigure* who = nullptr;
      CDPoint out;
      double d2 = -1;
      const int found = c.fig->NearestPoint(&p, &who, &out, &d2);
      if (c.fig->GetType() == kFigArc && p.y > 50) {
        EXPECT_EQ(found, 0) << "foot on the missing half";
        continue;
      }
      ASSERT_EQ(found, 1) << c.name;
      EXPECT_EQ(who, c.fig);
      EXPECT_NEAR(std::sqrt(d2), std::sqrt(expected), 2e-3) << c.name << " " << p.x << "," << p.y;
      int index = -1;
      if (c.fig->DistanceTo(&p, &index, &d2) && std::sqrt(expected) < 2.0) {
        ++compared;
        if (c.fig->GetType() == kFigOval) {
          // The oval measures along the ray from its centre, which is longer than the
          // true distance, never shorter.
          EXPECT_GE(std::sqrt(d2) + 1e-9, std::sqrt(expected)) << c.name;
        } else {
          EXPECT_NEAR(std::sqrt(d2), std::sqrt(expected), 2e-3) << c.name << " " << p.x << "," << p.y;
        }
      }
    }
    EXPECT_GT(compared, 5) << c.name;
  }
}

TEST(FigureHitTests, PickToleranceLimitsAndEdgeCases) {
  PickTolerance tol(2.0);
  auto line = MakeLine({0, 0}, {100, 0});
  int index = 0;
  double d2;
  struct {
    CDPoint p;
    int hit;
  } lineCases[] = {{{50, 2.0}, 1}, {{50, 2.01}, 0}, {{102.5, 0}, 0}, {{101.5, 0}, 1}, {{-1.9, 0}, 1}};
  for (const auto& c : lineCases) EXPECT_EQ(line->HitTest(&c.p, &index, &d2), c.hit) << c.p.x << "," << c.p.y;

  // An oval's centre answers the smaller semi-axis squared.
  auto oval = MakeOval(0.0);
  const CDPoint centre{100, 100};
  ASSERT_EQ(oval->DistanceTo(&centre, &index, &d2), 1);
  EXPECT_DOUBLE_EQ(d2, 64.0);

  // A closed triangle picked near its closing side reports segment 2.
  auto tri = MakePoly({{0, 0}, {10, 0}, {0, 10}}, true);
  const CDPoint nearClosing{0.5, 5};
  ASSERT_EQ(tri->DistanceTo(&nearClosing, &index, &d2), 1);
  EXPECT_EQ(index, 2);
  CDPoint a, b;
  tri->GetSegment(2, &a, &b);
  EXPECT_EQ(a, CDPoint(0, 10));
  EXPECT_EQ(b, CDPoint(0, 0));
  EXPECT_DOUBLE_EQ(d2, 0.25);
  // Open, the same chain has no closing side to be near.
  tri->SetOpen(1);
  EXPECT_EQ(tri->DistanceTo(&nearClosing, &index, &d2), 1);
  EXPECT_NE(index, 2);

  // The right half of an ellipse: left of the left vertex its NearestPoint is that
  // vertex on the missing half, while DistanceTo does not answer.
  auto half = MakeRightHalf();
  const CDPoint left{79.5, 100};
  CFigure* who = nullptr;
  CDPoint out;
  ASSERT_EQ(half->NearestPoint(&left, &who, &out, &d2), 1);
  EXPECT_NEAR(out.x, 80, 1e-6);
  EXPECT_NEAR(out.y, 100, 1e-6);
  EXPECT_EQ(half->DistanceTo(&left, &index, &d2), 0);
  EXPECT_EQ(half->DistanceTo(&centre, &index, &d2), 0);
  const CDPoint right{120.5, 100};
  ASSERT_EQ(half->DistanceTo(&right, &index, &d2), 1);
  EXPECT_NEAR(d2, 0.25, 1e-9);

  // An arc answers NearestPoint only where the foot lies on it.
  auto arc = MakeArc();
  const CDPoint below{50, 70}, above{50, 30};
  EXPECT_EQ(arc->NearestPoint(&below, &who, &out, &d2), 0);
  ASSERT_EQ(arc->NearestPoint(&above, &who, &out, &d2), 1);
  EXPECT_NEAR(out.y, 40, 1e-12);
}

TEST(FigureHitTests, TextArrowAndFill) {
  PickTolerance tol(2.0);
  CFigText text;
  text.m_text = "AB";
  text.m_width = 10;
  text.m_height = 4;
  text.m_position = {0, 0};
  text.m_direction = {std::cos(0.3), std::sin(0.3)};
  int index = 77;
  double d2 = -1;
  CDPoint corners[4];
  text.GetCorners(corners);
  const CDPoint inside = (corners[0] + corners[2]) * 0.5, onEdge = (corners[1] + corners[2]) * 0.5;
  EXPECT_EQ(text.DistanceTo(&inside, &index, &d2), 1);
  EXPECT_EQ(d2, 0.0);
  EXPECT_EQ(index, 77);
  EXPECT_EQ(text.DistanceTo(&onEdge, &index, &d2), 1);
  const CDPoint outside = corners[1] + CDPoint(0.5, 0);
  EXPECT_EQ(text.DistanceTo(&outside, &index, &d2), 0);

  CFigArrow arrow;
  arrow.m_p[0] = {0, 0};
  arrow.m_p[1] = {10, 5};
  arrow.m_p[2] = {0, 10};
  const CDPoint nearSecond{4, 8};
  ASSERT_EQ(arrow.DistanceTo(&nearSecond, &index, &d2), 1);
  EXPECT_EQ(index, 1);
  const CDPoint a{-5, 5}, b{20, 5};
  EXPECT_EQ(arrow.CrossesSegment(&a, &b), 0);
  CFigure* who;
  CDPoint out;
  EXPECT_EQ(arrow.NearestPoint(&a, &who, &out, &d2), 0);
  EXPECT_EQ(text.NearestEndPoint(&a, &who, &out, &d2), 0);

  // Two regions: the point inside the second answers 0 there, even though it is nearer
  // an edge of the first.
  CFigFill fill;
  CFillLoop r1, r2;
  r1.m_points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  r2.m_points = {{11, 0}, {30, 0}, {30, 10}, {11, 10}, {11, 0}};
  fill.AddRegion(r1);
  fill.AddRegion(r2);
  const CDPoint inSecond{11.5, 5};
  ASSERT_EQ(fill.DistanceTo(&inSecond, &index, &d2), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(d2, 0.0);
  const CDPoint beside{-1, 5};
  ASSERT_EQ(fill.DistanceTo(&beside, &index, &d2), 1);
  EXPECT_EQ(index, 0);
  EXPECT_DOUBLE_EQ(d2, 1.0);
  ASSERT_EQ(fill.NearestEndPoint(&inSecond, &who, &out, &d2), 1);
  EXPECT_EQ(out, CDPoint(11, 0));
}

// Which figures a dragged segment meets: a table of segments per figure.
TEST(FigureHitTests, CrossesSegment) {
  auto line = MakeLine({0, 0}, {10, 10});
  auto arc = MakeArc();  // upper half of the circle about (50, 50), r 10
  CFigCirc circle;
  circle.m_centre = {50, 50};
  circle.m_radius = 10;
  auto oval = MakeOval(0.0);
  auto half = MakeRightHalf();
  auto poly = MakePoly({{0, 0}, {10, 0}, {10, 10}}, true);
  CFigText text;
  text.m_text = "X";
  text.m_width = 10;
  text.m_height = 5;
  text.m_position = {0, 100};
  CFigFill fill;
  CFillLoop r;
  r.m_points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  fill.AddRegion(r);
  CFigFill closedFill;
  CFillLoop closedRegion;
  closedRegion.m_points = {{1, 1}, {10, 1}, {10, 10}, {1, 10}, {1, 1}};
  closedFill.AddRegion(closedRegion);
  CFigGuide guide({0, 20}, {20, 20});

  struct Case {
    CFigure* fig;
    CDPoint a, b;
    int crosses;
  } cases[] = {
      {line.get(), {0, 10}, {10, 0}, 1},      {line.get(), {0, 10}, {4, 6.5}, 0},
      {arc.get(), {30, 42}, {70, 42}, 1},  // a horizontal drag through the arc
      {arc.get(), {30, 58}, {70, 58}, 0},  // through the missing half
      {arc.get(), {50, 45}, {50, 55}, 0},  // inside, reaching no point of the circle
      {&circle, {30, 58}, {70, 58}, 1},       {&circle, {50, 45}, {50, 55}, 0},
      {&circle, {50, 30}, {50, 35}, 0},  // the line meets it, but beyond the drag
      {oval.get(), {100, 90}, {100, 95}, 1},  {oval.get(), {100, 95}, {100, 105}, 0},
      {half.get(), {110, 80}, {110, 120}, 1}, {half.get(), {90, 80}, {90, 120}, 0},
      {poly.get(), {0, 5}, {8, 5}, 1},                                           // meets the closing side
      {poly.get(), {2, 1}, {8, 1.5}, 0},      {&text, {5, 98}, {20, 98}, 1},     // starts in the box
      {&text, {-5, 90}, {20, 110}, 1},                                           // passes through it
      {&text, {-5, 90}, {-1, 110}, 0},        {&closedFill, {5, 5}, {6, 6}, 1},  // wholly inside
      {&fill, {-5, 5}, {-1, 5}, 0},           {&fill, {-5, 5}, {1, 7}, 1},  // crosses the edge back to the first point
      {&guide, {10, 10}, {10, 30}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fig->CrossesSegment(&c.a, &c.b), c.crosses)
        << c.fig->GetType() << " " << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
}

TEST(FigureHitTests, NearestEndPointTies) {
  auto line = MakeLine({0, 0}, {10, 0});
  const CDPoint mid{5, 3};
  CFigure* who;
  CDPoint out;
  double d2;
  ASSERT_EQ(line->NearestEndPoint(&mid, &who, &out, &d2), 1);
  EXPECT_EQ(out, CDPoint(0, 0));
  auto arc = MakeArc();
  const CDPoint nearEnd{41, 50};
  ASSERT_EQ(arc->NearestEndPoint(&nearEnd, &who, &out, &d2), 1);
  EXPECT_EQ(out, CDPoint(40, 50));
  auto poly = MakePoly({{0, 0}, {10, 0}, {0, 0}}, false);
  const CDPoint p{1, 0};
  ASSERT_EQ(poly->NearestEndPoint(&p, &who, &out, &d2), 1);
  EXPECT_EQ(who, poly.get());
  EXPECT_DOUBLE_EQ(d2, 1.0);
}
