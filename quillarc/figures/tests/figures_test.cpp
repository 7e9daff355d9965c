/*
 * Checks the figure classes against results worked out separately: numbers done by hand, sampled
 * curves and a direct formula for arc extents. In the transform tests MakeFixture builds a figure,
 * Samples turns its curve into points, and a Transform pairs the call on the figure with a plain
 * map of one point, so the mapped samples can be set against the transformed figure. The page's y
 * grows downwards, so a point at angle a on an arc has y = centre - r sin a. Recognition scale,
 * pick tolerance and figure services are set through free functions or a fake object, not on the
 * figures, so the tests that need them set them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <cstring>
#include <vector>

#include "figures/factory.h"
#include "figures/fake_services.h"
#include "figures/figfill.h"
#include "figures/figguide.h"
#include "figures/figmeasure.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"

using namespace quillarc;

namespace {

constexpr double kPi = std::numbers::pi;
// An even count, so the kSamples + 1 points of an open curve have an exact middle one at index
// 2000, which MidPoint relies on.
constexpr int kSamples = 4000;

// A macro rather than a function, so a failure is reported at the line of the test that used it.
// The point argument is evaluated twice and must have no side effects.
#define EXPECT_POINT_NEAR(p, ex, ey) \
  do {                               \
    EXPECT_NEAR((p).x, (ex), 1e-9);  \
    EXPECT_NEAR((p).y, (ey), 1e-9);  \
  } while (0)

// The anticlockwise sweep of an arc figure from its start to its end point.
double ArcSweep(const CFigArc& a) {
  double a1 = AngleOnPage(a.m_centre, a.m_direction ? a.m_end : a.m_start);
  double a2 = AngleOnPage(a.m_centre, a.m_direction ? a.m_start : a.m_end);
  // Coinciding ends count as a full turn, not as an empty arc. For the fixture arc, angles 0 and
  // 2, the sweep is 2 with the flag clear; with it set the ends swap and 0 is lifted to 2 pi,
  // giving about 4.283.
  if (a2 <= a1) a2 += 2 * kPi;
  return a2 - a1;
}

// The flag reads the other way round from ArcSweep: when it is clear, the range runs from the
// end's parameter to the start's. The fixture has its start at 1.0 and its end at -2.5, so t1
// becomes 3.783 and t2 becomes 7.283, a range of 3.5. With the flag set the range is 1.0 to 3.783,
// or 2.783.
void EArcRange(const CFigEArc& e, double* t1, double* t2) {
  *t1 = e.ParameterOf(e.m_direction ? e.m_start : e.m_end);
  *t2 = e.ParameterOf(e.m_direction ? e.m_end : e.m_start);
  // t1 has to settle first, because t2 is then raised by whole turns until it lies beyond t1.
  // Lifting t1 afterwards could carry it past t2 again.
  if (*t1 < 0) *t1 += 2 * kPi;
  while (*t2 <= *t1) *t2 += 2 * kPi;
}

// Points along each figure's curve: an oracle independent of the extent code.
std::vector<CDPoint> Samples(const CFigure& fig) {
  std::vector<CDPoint> pts;
  switch (fig.GetType()) {
    case kFigLine: {
      const auto& f = static_cast<const CFigLine&>(fig);
      pts = {f.m_start, f.m_end};
      break;
    }
    case kFigArc: {
      const auto& f = static_cast<const CFigArc&>(fig);
      const double a1 = AngleOnPage(f.m_centre, f.m_direction ? f.m_end : f.m_start), sweep = ArcSweep(f);
      // Both ends are included here, as the ends of an open arc can be the extreme points of its
      // box. The closed curves below stop one short, since their last sample would repeat the
      // first.
      for (int i = 0; i <= kSamples; ++i) {
        const double a = a1 + sweep * i / kSamples;
        // The minus sign turns the mathematical angle into page coordinates, matching AngleOnPage.
        // Without it the samples would lie on the arc mirrored top to bottom.
        pts.push_back(f.m_centre + CDPoint(std::cos(a), -std::sin(a)) * f.m_radius);
      }
      break;
    }
    case kFigCircle: {
      const auto& f = static_cast<const CFigCirc&>(fig);
      for (int i = 0; i < kSamples; ++i) {
        const double a = 2 * kPi * i / kSamples;
        pts.push_back(f.m_centre + CDPoint(std::cos(a), std::sin(a)) * f.m_radius);
      }
      break;
    }
    case kFigArrow: {
      const auto& f = static_cast<const CFigArrow&>(fig);
      pts = {f.m_p[0], f.m_p[1], f.m_p[2]};
      break;
    }
    case kFigText: {
      CDPoint c[4];
      static_cast<const CFigText&>(fig).GetCorners(c);
      pts.assign(c, c + 4);
      break;
    }
    // Vertices are enough for the straight-sided figures: a segment never reaches outside the box
    // of its two ends.
    case kFigPoly: pts = static_cast<const CFigPoly&>(fig).m_vertices; break;
    case kFigOval: {
      const auto& f = static_cast<const CFigOval&>(fig);
      for (int i = 0; i < kSamples; ++i) pts.push_back(f.PointAt(2 * kPi * i / kSamples));
      break;
    }
    case kFigEArc: {
      const auto& f = static_cast<const CFigEArc&>(fig);
      double t1, t2;
      EArcRange(f, &t1, &t2);
      for (int i = 0; i <= kSamples; ++i) pts.push_back(f.PointAt(t1 + (t2 - t1) * i / kSamples));
      break;
    }
    case kFigFill:
      for (const CFillLoop& r : static_cast<const CFigFill&>(fig).m_regions) {
        pts.insert(pts.end(), r.m_points.begin(), r.m_points.end());
      }
      break;
    case kFigGuide: {
      const auto& f = static_cast<const CFigGuide&>(fig);
      pts = {f.m_p1, f.m_p2};
      break;
    }
  }
  return pts;
}

CBBox BoxOf(const std::vector<CDPoint>& pts) {
  CBBox b;
  GetPointsBounds(static_cast<int>(pts.size()), pts.data(), &b);
  return b;
}

// The middle of an arc's curve, which every transform must carry along.
CDPoint MidPoint(const CFigure& fig) {
  std::vector<CDPoint> s = Samples(fig);
  // For the 4001 samples of an arc this is index 2000, half way along the parameter range. It
  // stays the middle even when a mirror exchanges the two ends, so it can be compared before and
  // after.
  return s[s.size() / 2];
}

// Builds one figure of the given type with fixed, lopsided data, so that a wrong axis, sign or end
// shows up in the results. The caller owns the figure. Several tests quote these numbers, so a
// change here has to be carried into them.
std::unique_ptr<CFigure> MakeFixture(int type) {
  std::unique_ptr<CFigure> fig(CreateFigure(type));
  switch (type) {
    case kFigLine: {
      auto* f = static_cast<CFigLine*>(fig.get());
      f->m_start = {10, 20};
      f->m_end = {40, 25};
      break;
    }
    case kFigArc: {
      auto* f = static_cast<CFigArc*>(fig.get());
      f->m_centre = {30, 30};
      f->m_radius = 10;
      f->m_start = {40, 30};                                          // angle 0
      f->m_end = {30 + 10 * std::cos(2.0), 30 - 10 * std::sin(2.0)};  // angle 2 rad
      break;
    }
    case kFigCircle: {
      auto* f = static_cast<CFigCirc*>(fig.get());
      f->m_centre = {30, 30};
      f->m_radius = 7;
      break;
    }
    case kFigArrow: {
      auto* f = static_cast<CFigArrow*>(fig.get());
      f->m_p[0] = {10, 10};
      f->m_p[1] = {15, 12};
      f->m_p[2] = {10, 14};
      break;
    }
    case kFigText: {
      auto* f = static_cast<CFigText*>(fig.get());
      f->m_position = {10, 20};
      f->m_width = 30;
      f->m_height = 5;
      // The literal is split after the byte pair because a hex escape takes in every hex digit
      // that follows: written in one piece, C and D would join the escape. CountLines treats the
      // pair as a line break, so this text has two lines.
      f->m_text =
          "AB\xF0\xC5"
          "CD";
      break;
    }
    case kFigPoly: {
      auto* f = static_cast<CFigPoly*>(fig.get());
      // The last argument 0 drops a vertex equal to the one before it; these three differ, so all
      // are kept.
      for (CDPoint p : {CDPoint(10, 10), CDPoint(20, 15), CDPoint(25, 30)}) f->AddVertex(p.x, p.y, 0);
      break;
    }
    case kFigOval: {
      auto* f = static_cast<CFigOval*>(fig.get());
      f->m_centre = {30, 30};
      f->m_a = 12;
      f->m_b = 5;
      f->m_rotation = 0.4;
      break;
    }
    case kFigEArc: {
      auto* f = static_cast<CFigEArc*>(fig.get());
      f->m_centre = {30, 30};
      f->m_a = 12;
      f->m_b = 5;
      f->m_rotation = 0.4;
      // PointAt works from the centre, axes and rotation, so those must be set before the two ends
      // are derived.
      f->m_start = f->PointAt(1.0);
      f->m_end = f->PointAt(-2.5);
      break;
    }
    case kFigFill: {
      auto* f = static_cast<CFigFill*>(fig.get());
      CFillLoop r;
      r.m_pattern.Set(1);
      // The first point is repeated at the end to close the loop. The fill's point test does not
      // add the closing edge by itself.
      for (CDPoint p : {CDPoint(10, 10), CDPoint(30, 10), CDPoint(20, 25), CDPoint(10, 10)}) r.AddPoint(p);
      f->AddRegion(r);
      break;
    }
    case kFigGuide: {
      auto* f = static_cast<CFigGuide*>(fig.get());
      f->m_p1 = {5, 5};
      f->m_p2 = {50, 20};
      break;
    }
  }
  return fig;
}

// One transform in two forms: apply changes a figure in place through its own method, and map says
// where a single point must land. The mirrors flag marks the reversing ones, which guide lines
// ignore.
struct Transform {
  const char* name;
  std::function<void(CFigure*)> apply;
  std::function<CDPoint(CDPoint)> map;
  bool mirrors;
};

std::vector<Transform> Transforms() {
  const CDPoint base(5, 8), centre(12, -3), linePoint(10, 10);
  // The quarter turn uses exact 0 and 1, because cos(pi / 2) in floating point is about 6e-17
  // rather than zero.
  const double c90 = 0.0, s90 = 1.0, c = std::cos(0.7), s = std::sin(0.7);
  const double la = 0.8, lb = 0.6;  // the line from (0, 0) towards (3, 4): (dy/L, dx/L)
  // Reflects p by doubling its projection on the line's unit direction d and taking away the
  // offset v. For p = (20, 10), v is (10, 0) and the dot product is 6, so the result is (10, 10) +
  // (7.2, 9.6) - (10, 0) = (7.2, 19.6).
  const auto reflect = [=](CDPoint p) {
    const CDPoint d(lb, la), v = p - linePoint;
    return linePoint + d * (2 * DotProduct(d, v)) - v;
  };
  // The lambdas capture by value, since they outlive this function's locals. Flip modes 0 and 1
  // mirror within the page size, x to 210 - x and y to 297 - y. Modes 2 and 3 mirror about a given
  // axis, so 17 gives 34 - x or 34 - y, just as MirrorY(12) gives 24 - y.
  return {
      {"move", [](CFigure* f) { f->Move(3.5, -2); }, [](CDPoint p) { return p + CDPoint(3.5, -2); }, false},
      {"scale", [=](CFigure* f) { f->Scale(&base, 2.5); }, [=](CDPoint p) { return InterpolatePoint(p, base, 2.5); },
       false},
      {"rotate90", [=](CFigure* f) { f->Rotate(&centre, c90, s90); },
       [=](CDPoint p) { return RotateAboutPoint(p, centre, c90, s90); }, false},
      {"rotate0.7", [=](CFigure* f) { f->Rotate(&centre, c, s); },
       [=](CDPoint p) { return RotateAboutPoint(p, centre, c, s); }, false},
      {"flip0", [](CFigure* f) { f->Flip(0, 210, 297, 0, 0); }, [](CDPoint p) { return CDPoint(210 - p.x, p.y); },
       true},
      {"flip1", [](CFigure* f) { f->Flip(1, 210, 297, 0, 0); }, [](CDPoint p) { return CDPoint(p.x, 297 - p.y); },
       true},
      {"flip2", [](CFigure* f) { f->Flip(2, 0, 0, 17, 0); }, [](CDPoint p) { return CDPoint(34 - p.x, p.y); }, true},
      {"flip3", [](CFigure* f) { f->Flip(3, 0, 0, 0, 17); }, [](CDPoint p) { return CDPoint(p.x, 34 - p.y); }, true},
      {"mirrorY", [](CFigure* f) { f->MirrorY(12); }, [](CDPoint p) { return CDPoint(p.x, 24 - p.y); }, true},
      {"mirrorLine", [=](CFigure* f) { f->MirrorLine(&linePoint, la, lb); }, reflect, true},
  };
}

// Guide lines are left out because they stay put under the mirroring transforms; they have a test
// of their own.
const int kTypes[] = {kFigLine, kFigArc, kFigCircle, kFigArrow, kFigText, kFigPoly, kFigOval, kFigEArc, kFigFill};

}  // namespace

TEST(FigureTransforms, EveryTypeMapsItsCurveAndExtent) {
  for (int type : kTypes) {
    for (const Transform& t : Transforms()) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " " << t.name);
      std::unique_ptr<CFigure> fig = MakeFixture(type);
      std::vector<CDPoint> before = Samples(*fig);
      // The samples are taken and mapped before apply runs, since apply overwrites the figure's
      // data.
      for (CDPoint& p : before) p = t.map(p);
      const CBBox want = BoxOf(before);
      t.apply(fig.get());
      CBBox got;
      ASSERT_EQ(fig->GetExtent(&got), 1);
      // Samples can miss the true extreme by a little: on a circle of radius 25 with 4000 samples,
      // by at most about 8e-6. The tolerance is a thousandth of the box width, and at least 0.001,
      // which leaves ample room.
      const double tol = 1e-3 * std::max(1.0, want.Width());  // sampling of curves
      EXPECT_NEAR(got.minx, want.minx, tol);
      EXPECT_NEAR(got.miny, want.miny, tol);
      EXPECT_NEAR(got.maxx, want.maxx, tol);
      EXPECT_NEAR(got.maxy, want.maxy, tol);
      // The same set of points (curves compared as sets through their box above, and
      // the defining points here for the point-based figures).
      if (type == kFigLine || type == kFigArrow || type == kFigPoly || type == kFigFill) {
        const std::vector<CDPoint> after = Samples(*fig);
        ASSERT_EQ(after.size(), before.size());
        // Points are compared index by index, so for these types a transform must also keep the
        // order of the points, mirrors included.
        for (std::size_t i = 0; i < after.size(); ++i) EXPECT_POINT_NEAR(after[i], before[i].x, before[i].y);
      }
    }
  }
}

// Guards against an arc turning into its complement. If a mirror left the fixture arc's ends and
// flag as they were, its sweep would change from 2 to about 4.283. The middle point is checked as
// well, because a sweep of the right size can still sit in the wrong place.
TEST(FigureTransforms, ArcsKeepTheirSweepAndDirectionUnderEveryTransform) {
  for (int type : {kFigArc, kFigEArc}) {
    for (int direction = 0; direction < 2; ++direction) {
      for (const Transform& t : Transforms()) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " flag " << direction << " " << t.name);
        std::unique_ptr<CFigure> fig = MakeFixture(type);
        if (type == kFigArc) static_cast<CFigArc*>(fig.get())->m_direction = direction;
        if (type == kFigEArc) static_cast<CFigEArc*>(fig.get())->m_direction = direction;
        // Taken after the flag is set and before the transform: the flag decides which of the two
        // possible arcs has this middle.
        const CDPoint mid = t.map(MidPoint(*fig));
        double sweepBefore = 0.0, sweepAfter = 0.0, t1, t2;
        if (type == kFigArc) {
          sweepBefore = ArcSweep(*static_cast<CFigArc*>(fig.get()));
        } else {
          EArcRange(*static_cast<CFigEArc*>(fig.get()), &t1, &t2);
          sweepBefore = t2 - t1;
        }
        t.apply(fig.get());
        if (type == kFigArc) {
          sweepAfter = ArcSweep(*static_cast<CFigArc*>(fig.get()));
        } else {
          EArcRange(*static_cast<CFigEArc*>(fig.get()), &t1, &t2);
          sweepAfter = t2 - t1;
        }
        EXPECT_NEAR(sweepAfter, sweepBefore, 1e-9);
        const CDPoint got = MidPoint(*fig);
        EXPECT_NEAR(got.x, mid.x, 1e-6);
        EXPECT_NEAR(got.y, mid.y, 1e-6);
      }
    }
  }
}

TEST(FigureTransforms, GuideLinesRotateButNeverMirror) {
  for (const Transform& t : Transforms()) {
    std::unique_ptr<CFigure> fig = MakeFixture(kFigGuide);
    auto* g = static_cast<CFigGuide*>(fig.get());
    // Copies, because apply changes the points inside g.
    const CDPoint p1 = g->m_p1, p2 = g->m_p2;
    t.apply(fig.get());
    // Under a mirroring transform the expected result is the untouched guide; under the others it
    // is the mapped one.
    const CDPoint w1 = t.mirrors ? p1 : t.map(p1), w2 = t.mirrors ? p2 : t.map(p2);
    EXPECT_POINT_NEAR(g->m_p1, w1.x, w1.y);
    EXPECT_POINT_NEAR(g->m_p2, w2.x, w2.y);
  }
}

TEST(FigureBase, NewFigureAndAttributeBits) {
  CFigLine line;
  EXPECT_EQ(line.GetAttr(), 0u);
  EXPECT_EQ(line.GetLayer(), 0);
  EXPECT_EQ(line.GetColour(), 0);
  EXPECT_EQ(line.IsSelected() + line.IsGrouped() + line.IsGuideLine(), 0);
  // 0x8000 is what makes IsGroupHead answer 1 below, while 0x100 is an unrelated bit that must
  // survive the later edits.
  line.SetAttr(0x8000 | 0x100);
  line.OrAttr(kAttrSelected);
  EXPECT_EQ(line.IsSelected(), 1);
  EXPECT_EQ(line.IsGroupHead(), 1);
  // Head and member share one group of bits, so the whole group is cleared before the new value
  // goes in. A plain OrAttr would leave the head bit standing.
  line.SetAttr((line.GetAttr() & ~kAttrGroupBits) | kAttrGroupMember);
  EXPECT_EQ(line.IsGroupHead(), 0);
  EXPECT_EQ(line.IsGroupMember(), 1);
  EXPECT_EQ(line.GetAttr() & 0x100, 0x100u);  // other bits kept
  line.AndAttr(~kAttrSelected);
  EXPECT_EQ(line.IsSelected(), 0);
}

TEST(FigureBase, CurveAndSavedTypes) {
  for (int t : {1, 2, 3, 6, 7, 8, 101}) EXPECT_TRUE(IsCurveType(t)) << t;
  for (int t : {4, 5, 9, 17, 199604}) EXPECT_FALSE(IsCurveType(t)) << t;
  for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 101}) EXPECT_TRUE(IsSavedType(t)) << t;
  for (int t : {0, 10, 17, 199604}) EXPECT_FALSE(IsSavedType(t)) << t;
}

// The arguments 0 and 1 are the sine and cosine of the line's direction, here the horizontal line
// y = 10, so y = 13 goes to 20 - 13 = 7 and x stays. Taken in the wrong order they would mean the
// line x = 10 and give (8, 13).
TEST(FigureBase, MirrorLineAboutHorizontalLine) {
  CFigLine line;
  line.m_start = {12, 13};
  line.m_end = {12, 13};
  const CDPoint point(10, 10);
  line.MirrorLine(&point, 0, 1);
  EXPECT_POINT_NEAR(line.m_start, 12, 7);
}

TEST(FigureBase, CloneCopiesBaseWordsAndDataDeeply) {
  std::unique_ptr<CFigure> poly = MakeFixture(kFigPoly);
  poly->SetAttr(0x18000);
  poly->SetLayer(5);
  poly->SetColour(9);
  poly->SetSerial(44);
  std::unique_ptr<CFigure> copy(poly->Clone());
  EXPECT_EQ(copy->GetAttr(), 0x18000u);
  EXPECT_EQ(copy->GetLayer(), 5);
  EXPECT_EQ(copy->GetColour(), 9);
  EXPECT_EQ(copy->GetSerial(), 44);
  // Editing the copy must leave the original's first vertex at 10, which fails if the two share
  // vertex storage.
  static_cast<CFigPoly*>(copy.get())->SetVertex(0, 99, 99);
  EXPECT_EQ(static_cast<CFigPoly*>(poly.get())->m_vertices[0].x, 10);
  CFigArc arc;
  arc.m_direction = 1;
  std::unique_ptr<CFigure> arcCopy(arc.Clone());
  EXPECT_EQ(static_cast<CFigArc*>(arcCopy.get())->m_direction, 1);
}

// The third argument chooses what is stored: 1 the type only, 2 the width only, 0 both. The values
// passed for the other part, such as width 7 in the first call, must be ignored.
TEST(FigureBase, LineStyleSelectsWhichPart) {
  CFigLine line;
  int type = -1, width = -1;
  EXPECT_EQ(line.SetLineStyle(2, 7, 1), 1);
  line.GetLineStyle(&type, &width);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(width, 0);
  line.SetLineStyle(3, 9, 2);
  line.GetLineStyle(&type, &width);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(width, 9);
  line.SetLineStyle(4, 1, 0);
  line.GetLineStyle(&type, &width);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(width, 1);
  CFigText text;
  // Text has no line style and says so by returning 0.
  EXPECT_EQ(text.GetLineStyle(&type, &width), 0);
}

// With y downwards, (0, -10) is at angle pi / 2, so the arc from (10, 0) covers the upper right
// quarter. Setting the flag swaps the ends and selects the other three quarters, which pass
// through (-10, 0) and (0, 10) and so fill the whole box of the circle.
TEST(ArcFigure, ExtentOfQuarterAndComplement) {
  CFigArc arc;
  arc.m_centre = {0, 0};
  arc.m_radius = 10;
  arc.m_start = {10, 0};
  arc.m_end = {0, -10};
  CBBox b;
  arc.GetExtent(&b);
  EXPECT_DOUBLE_EQ(b.minx, 0);
  EXPECT_DOUBLE_EQ(b.miny, -10);
  EXPECT_DOUBLE_EQ(b.maxx, 10);
  EXPECT_DOUBLE_EQ(b.maxy, 0);
  arc.m_direction = 1;
  arc.GetExtent(&b);
  EXPECT_DOUBLE_EQ(b.minx, -10);
  EXPECT_DOUBLE_EQ(b.miny, -10);
  EXPECT_DOUBLE_EQ(b.maxx, 10);
  EXPECT_DOUBLE_EQ(b.maxy, 10);
  // From 3pi/2 over 2pi to pi/2: the point at angle 2pi is inside.
  CFigArc half;
  half.m_centre = {0, 0};
  half.m_radius = 10;
  half.m_start = {0, 10};
  half.m_end = {0, -10};
  half.GetExtent(&b);
  EXPECT_DOUBLE_EQ(b.maxx, 10);
  EXPECT_DOUBLE_EQ(b.minx, 0);
}

// The extent as the end angles give it: the axis points strictly between them.
CBBox ExtentByAngles(const CFigArc& arc) {
  CDPoint s = arc.m_start, e = arc.m_end;
  if (arc.m_direction == 1) std::swap(s, e);
  double a1 = AngleOnPage(arc.m_centre, s), a2 = AngleOnPage(arc.m_centre, e);
  // Strictly less, unlike ArcSweep: ends at the same angle give an empty sweep here, and the box
  // holds just the two end points.
  if (a2 < a1) a2 += 2 * kPi;
  const double cx = arc.m_centre.x, cy = arc.m_centre.y, r = arc.m_radius;
  const std::pair<double, CDPoint> axes[] = {
      {kPi / 2, {cx, cy - r}}, {kPi, {cx - r, cy}}, {3 * kPi / 2, {cx, cy + r}}, {2 * kPi, {cx + r, cy}}};
  std::vector<CDPoint> pts = {s, e};
  // An axis angle is also tried one turn later, since a2 can pass 2 pi. From 300 to 100 degrees
  // the sweep ends at 460, so the axis at 90 is met as 450. Ends lying exactly on an axis need no
  // axis point, as they are in the list already.
  for (const auto& [t, p] : axes)
    if ((a1 < t && t < a2) || (a1 < t + 2 * kPi && t + 2 * kPi < a2)) pts.push_back(p);
  CBBox b;
  GetPointsBounds(static_cast<int>(pts.size()), pts.data(), &b);
  return b;
}

TEST(ArcFigure, ExtentEqualsTheOneByEndAnglesToTheBit) {
  // Ends on and next to the axes, at every eighth of a turn, nudged by one unit in the
  // last place or a hair more, coinciding or opposite, off the radius, and at random.
  std::vector<CDPoint> dirs;
  // Steps of pi / 8 are 22.5 degrees, so every fourth direction lies on an axis and the others
  // fall between.
  for (int k = 0; k < 16; ++k) {
    const double a = k * kPi / 8;
    const CDPoint d(std::cos(a), -std::sin(a));
    dirs.push_back(d);
    // An eps of 1e-300 is lost in a coordinate of ordinary size but changes a zero: at k = 0 the y
    // of -0.0 becomes -1e-300, which puts the end barely off the axis.
    for (double eps : {1e-300, 1e-17, 1e-12, 1e-8, 2e-7}) {
      dirs.push_back(CDPoint(d.x + eps, d.y));
      dirs.push_back(CDPoint(d.x, d.y - eps));
      dirs.push_back(CDPoint(std::nextafter(d.x, 2.0), std::nextafter(d.y, -2.0)));
    }
  }
  for (CDPoint d : {CDPoint(0, 0), CDPoint(1, 0), CDPoint(0, 1), CDPoint(-1, 0), CDPoint(0, -1), CDPoint(-0.0, 1),
                    CDPoint(3, -0.0), CDPoint(NAN, 1), CDPoint(1e300, 1e300), CDPoint(INFINITY, 1)})
    dirs.push_back(d);
  // A fixed seed keeps the random directions the same from run to run, so a failure can be
  // repeated.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 200; ++i) dirs.push_back(CDPoint(unit(rng), unit(rng)));
  int compared = 0;
  for (const CDPoint c : {CDPoint(0, 0), CDPoint(120.25, 33.5)}) {
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      // The stride varies from 1 to 7 with i, which thins out the pairs yet still visits every j
      // for each seventh start.
      for (std::size_t j = 0; j < dirs.size(); j += (i % 7) + 1) {
        CFigArc arc;
        arc.m_centre = c;
        arc.m_radius = 7.5;
        arc.m_start = c + dirs[i] * 7.5;
        // Every third end lies at 5.0 instead of the radius 7.5. Its angle still limits the sweep,
        // but the box has to take in the point where it really is.
        arc.m_end = c + dirs[j] * (j % 3 == 0 ? 5.0 : 7.5);
        arc.m_direction = static_cast<std::int32_t>((i + j) % 2);
        CBBox got;
        arc.GetExtent(&got);
        const CBBox want = ExtentByAngles(arc);
        ++compared;
        // Compares bytes, not values: 0.0 and -0.0 count as different, and a NaN matches a NaN of
        // the same bits, which an ordinary comparison would reject.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "start " << dirs[i].x << "," << dirs[i].y << " end " << dirs[j].x << "," << dirs[j].y;
      }
    }
  }
  // Makes sure the loops really ran, so that a shortened list of directions cannot pass by
  // comparing next to nothing.
  EXPECT_GT(compared, 10000);
}

// A mirror reverses the sense of turning, so Flip exchanges the ends to keep the same curve. A
// second flip must bring back each end in its own role.
TEST(ArcFigure, FlipTwiceRestoresTheDataExactly) {
  std::unique_ptr<CFigure> fig = MakeFixture(kFigArc);
  auto* arc = static_cast<CFigArc*>(fig.get());
  const CDPoint s = arc->m_start, e = arc->m_end;
  arc->Flip(0, 200, 100, 0, 0);
  EXPECT_DOUBLE_EQ(arc->m_start.x, 200 - e.x);  // start and end exchanged
  arc->Flip(0, 200, 100, 0, 0);
  EXPECT_DOUBLE_EQ(arc->m_start.x, s.x);  // the roles are restored, not only the curve
  EXPECT_DOUBLE_EQ(arc->m_start.y, s.y);
  EXPECT_DOUBLE_EQ(arc->m_end.x, e.x);
  EXPECT_DOUBLE_EQ(arc->m_end.y, e.y);
}

TEST(ArcFigure, ContainsPointWithinSweep) {
  std::unique_ptr<CFigure> fig = MakeFixture(kFigArc);  // angles 0 .. 2 rad about (30, 30)
  // Both points lie on the circle itself, at angles 1 and 3 pi / 2, so only the sweep tells them
  // apart and the flag swaps the two answers.
  const CDPoint inside(30 + 10 * std::cos(1.0), 30 - 10 * std::sin(1.0)), outside(30, 40);
  EXPECT_EQ(fig->ContainsPoint(&inside, 0.1), 1);
  EXPECT_EQ(fig->ContainsPoint(&outside, 0.1), 0);
  static_cast<CFigArc*>(fig.get())->m_direction = 1;
  EXPECT_EQ(fig->ContainsPoint(&inside, 0.1), 0);
  EXPECT_EQ(fig->ContainsPoint(&outside, 0.1), 1);
  // 25 from the centre, in a direction the sweep now covers, so here the distance alone rejects
  // it.
  const CDPoint far(30, 55);
  EXPECT_EQ(fig->ContainsPoint(&far, 0.1), 0);
}

TEST(CircleFigure, ContainsAtRadiusPlusToleranceAndScalesAboutItsCentre) {
  CFigCirc c;
  c.m_centre = {0, 0};
  c.m_radius = 3;
  // At distance 4, exactly radius 3 plus tolerance 1: the limit itself counts as a hit.
  const CDPoint edge(4, 0);
  EXPECT_EQ(c.ContainsPoint(&edge, 1.0), 1);
  // A copy, so that the point handed to Scale cannot change while the circle's own centre is being
  // written.
  const CDPoint centre = c.m_centre;
  c.Scale(&centre, 2);
  EXPECT_EQ(c.m_radius, 6);
  EXPECT_POINT_NEAR(c.m_centre, 0, 0);
  CDPoint keys[5];
  // A null array only asks for the number of key points; the next call fills the array.
  EXPECT_EQ(c.GetKeyPoints(nullptr), 5);
  c.GetKeyPoints(keys);
  EXPECT_POINT_NEAR(keys[2], 0, 6);
}

TEST(OvalFigure, RotationKeyPointsAndFlipAngles) {
  CFigOval oval;
  oval.m_a = 4;
  oval.m_b = 2;
  oval.m_rotation = 0.1;
  const CDPoint origin(0, 0);
  oval.Rotate(&origin, std::cos(0.3), std::sin(0.3));
  // Turning by 0.3 lowers the stored rotation, and the negative -0.2 is brought up by a full turn
  // to about 6.083.
  EXPECT_DOUBLE_EQ(oval.m_rotation, 0.1 - 0.3 + 2 * kPi);
  CFigOval flat;
  flat.m_centre = {10, 10};
  flat.m_a = 4;
  flat.m_b = 2;
  CDPoint k[5];
  flat.GetKeyPoints(k);  // centre, left, lower, right, upper
  EXPECT_POINT_NEAR(k[1], 6, 10);
  EXPECT_POINT_NEAR(k[2], 10, 12);
  EXPECT_POINT_NEAR(k[3], 14, 10);
  EXPECT_POINT_NEAR(k[4], 10, 8);
  // Only a rotation of exactly zero gives the left-first order above. Any other value, however
  // small, takes the general order, so left and right change places.
  flat.m_rotation = 1e-12;  // centre, right, lower, left, upper
  flat.GetKeyPoints(k);
  EXPECT_NEAR(k[1].x, 14, 1e-9);
  EXPECT_NEAR(k[3].x, 6, 1e-9);
  flat.m_rotation = 0.5;
  flat.Flip(2, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(flat.m_rotation, 2 * kPi - 0.5);
  flat.m_rotation = 0.5;
  flat.Flip(1, 0, 40, 0, 0);
  // Mode 1 gives 4 pi - 0.5 where mode 2 gives 2 pi - 0.5. Both mean the same direction, but the
  // stored number is checked as it is.
  EXPECT_DOUBLE_EQ(flat.m_rotation, 4 * kPi - 0.5);
  // The first point is 0.5 below the centre and 1.5 from the nearest edge, more than its tolerance
  // of 1.0, so the hit shows that the inside counts. The second is 3 below, beyond the half axis 2
  // plus 0.5.
  const CDPoint in(-10, 30.5), out(-10, 33);
  flat.m_rotation = 0;
  EXPECT_EQ(flat.ContainsPoint(&in, 1.0), 1);  // centre now (-10, 30)
  EXPECT_EQ(flat.ContainsPoint(&out, 0.5), 0);
}

TEST(EllipticArcFigure, ContainsOnlyItsParameterRange) {
  std::unique_ptr<CFigure> fig = MakeFixture(kFigEArc);  // parameters -2.5 .. 1.0
  auto* e = static_cast<CFigEArc*>(fig.get());
  // Parameter 0.0 lies within -2.5 to 1.0. Parameter 2.5 lies in the rest of the ellipse, from 1.0
  // to 3.783, which the flag selects instead.
  const CDPoint on = e->PointAt(0.0), off = e->PointAt(2.5);
  EXPECT_EQ(e->ContainsPoint(&on, 0.1), 1);
  EXPECT_EQ(e->ContainsPoint(&off, 0.1), 0);
  e->m_direction = 1;
  EXPECT_EQ(e->ContainsPoint(&on, 0.1), 0);
  EXPECT_EQ(e->ContainsPoint(&off, 0.1), 1);
}

TEST(TextFigure, LinesExtentAndFlip) {
  CFigText t;
  EXPECT_EQ(t.CountLines(), 0);
  t.m_text =
      "AB\xF0\xC5"
      "CD";
  EXPECT_EQ(t.CountLines(), 2);
  // A scan byte by byte would take the trail byte for a break and count three lines.
  t.m_text = "\x95\x0A\n";  // a double-byte character whose trail byte is a line feed, then a line feed
  EXPECT_EQ(t.CountLines(), 2);
  t.m_text =
      "A\xF0\xC5"
      "B\nC";
  EXPECT_EQ(t.CountLines(), 3);
  t.m_text =
      "AB\xF0\xC5"
      "CD";
  t.m_position = {10, 20};
  t.m_width = 30;
  t.m_height = 5;
  CBBox b;
  t.GetExtent(&b);
  // The position is the lower left corner and the height is that of one line: two lines of 5 reach
  // from y = 20 up to 10. The width 30 covers the whole text.
  EXPECT_DOUBLE_EQ(b.minx, 10);
  EXPECT_DOUBLE_EQ(b.miny, 10);
  EXPECT_DOUBLE_EQ(b.maxx, 40);
  EXPECT_DOUBLE_EQ(b.maxy, 20);
  t.Flip(2, 0, 0, 0.0, 0.0);
  // Flipping about x = 0 takes the right edge, 40, to -40, which becomes the new left edge. The
  // direction stays (1, 0), so the text still reads forwards.
  EXPECT_POINT_NEAR(t.m_position, -40, 20);
  EXPECT_POINT_NEAR(t.m_direction, 1, 0);
  t.Scale(&t.m_position, 2);
  EXPECT_EQ(t.m_height, 10);
  EXPECT_EQ(t.m_width, 60);
}

// The edits return the number of vertices afterwards, so a refused one shows as an unchanged
// count. AddVertex skips a vertex equal to the last unless its third argument is 1.
TEST(PolylineFigure, VertexEditsAndSegments) {
  CFigPoly p;
  EXPECT_EQ(p.GetKeyPoints(nullptr), 0);
  EXPECT_EQ(p.AddVertex(1, 1, 0), 1);
  EXPECT_EQ(p.AddVertex(1, 1, 0), 1);
  EXPECT_EQ(p.AddVertex(1, 1, 1), 2);
  EXPECT_EQ(p.DeleteVertex(0), 2);        // 2 vertices: refused
  EXPECT_EQ(p.InsertVertex(2, 5, 5), 3);  // index == count appends
  EXPECT_EQ(p.InsertVertex(4, 6, 6), 3);  // refused
  EXPECT_EQ(p.InsertVertex(-1, 6, 6), 3);
  EXPECT_EQ(p.DeleteVertex(1), 2);
  EXPECT_EQ(p.DeleteVertex(5), 2);
  p.AddVertex(9, 1, 0);
  p.SetOpen(0);
  CDPoint a, b;
  // Closing the polyline adds a segment from the last vertex back to the first, at index count -
  // 1.
  p.GetSegment(2, &a, &b);
  EXPECT_POINT_NEAR(a, 9, 1);
  EXPECT_POINT_NEAR(b, 1, 1);
  CDPoint k[2];
  EXPECT_EQ(p.GetKeyPoints(k), 2);
  EXPECT_POINT_NEAR(k[1], 9, 1);
  int n = 0;
  // The pointer leads into the figure's own vector, not to a copy, so adding or removing vertices
  // can make it invalid.
  EXPECT_EQ(p.GetVertices(&n), p.m_vertices.data());
  EXPECT_EQ(n, 3);
  const CDPoint q(5, -1);
  CDPoint foot;
  EXPECT_EQ(p.ProjectPoint(&q, &foot), 1);  // the closing segment (9, 1)-(1, 1)
  EXPECT_POINT_NEAR(foot, 5, 1);
  p.FreeData();
  EXPECT_EQ(p.GetCount(), 0);
}

TEST(FillFigure, HatchPatternsRegionsAndPointTest) {
  CHatchPattern h;
  h.Set(12);
  EXPECT_EQ(h.m_params.size(), 5u);
  h.Set(2);
  // Kind 2 carries four parameters, while 5 and 15 carry none, so Set must also clear what an
  // earlier kind left behind.
  EXPECT_EQ(h.m_params, (std::vector<double>{45.0, 135.0, 10.0, 10.0}));
  h.Set(5);
  EXPECT_TRUE(h.m_params.empty());
  h.Set(15);
  EXPECT_TRUE(h.m_params.empty());
  EXPECT_EQ(h.GetKind(), 15);

  std::unique_ptr<CFigure> fig = MakeFixture(kFigFill);
  auto* fill = static_cast<CFigFill*>(fig.get());
  const CDPoint in(20, 14), out(35, 14);
  EXPECT_EQ(fill->ContainsPoint(&in, 0), 1);
  EXPECT_EQ(fill->ContainsPoint(&out, 0), 0);
  // Without the repeated first point the closing edge is missing.
  fill->m_regions[0].RemovePoint(3);
  EXPECT_EQ(fill->ContainsPoint(&in, 0), 0);
  // Unlike the polyline's InsertVertex, the fill's insert calls refuse an index equal to the count
  // and return the count unchanged.
  EXPECT_EQ(fill->m_regions[0].InsertPoint(3, {1, 1}), 3);  // index == count: refused
  EXPECT_EQ(fill->InsertRegion(1, CFillLoop()), 1);
  EXPECT_EQ(fill->InsertRegion(0, CFillLoop()), 2);
  EXPECT_EQ(fill->RemoveRegion(2), 2);
  EXPECT_EQ(fill->GetDataSize(), 24 + 0 + 16);  // an empty region, then pattern 1
}

TEST(GuideLine, HitSlotsAndStyle) {
  // Set before the hit tests below: a guide 1.9 away is found and one 3 away is not.
  SetPickTolerance(2.0);
  CFigGuide g({0, 0}, {10, 0});
  const CDPoint on(5, 0), beside(5, 1), near(5, 1.9);
  double d2 = -1;
  int index = 0;
  EXPECT_EQ(g.DistanceTo(&on, &index, &d2), 1);
  EXPECT_EQ(d2, 0.0);
  EXPECT_EQ(g.DistanceTo(&beside, &index, &d2), 1);
  EXPECT_DOUBLE_EQ(d2, 1.1);
  EXPECT_EQ(g.HitTest(&near, &index, &d2), 1);
  // The hit tests report the squared distance times 1.1: 1.9 squared is 3.61, and that gives
  // 3.971. NearestPoint below reports the plain square, 16 for a distance of 4, and is not limited
  // by the pick tolerance.
  EXPECT_NEAR(d2, 3.971, 1e-12);
  const CDPoint away(5, 3);
  EXPECT_EQ(g.DistanceTo(&away, &index, &d2), 0);
  CFigure* who = nullptr;
  CDPoint pt;
  const CDPoint middle(5, 4);
  EXPECT_EQ(g.NearestEndPoint(&middle, &who, &pt, &d2), 1);
  EXPECT_EQ(who, &g);
  // The two ends are equally far from (5, 4), and the first one wins the tie.
  EXPECT_POINT_NEAR(pt, 0, 0);
  EXPECT_EQ(g.NearestPoint(&middle, &who, &pt, &d2), 1);
  EXPECT_POINT_NEAR(pt, 5, 0);
  EXPECT_DOUBLE_EQ(d2, 16);
  int type = 7, width = 8;
  // Returns 1 but leaves both outputs as the caller set them.
  EXPECT_EQ(g.GetLineStyle(&type, &width), 1);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(width, 8);
  // The second pair crosses the guide's line at x = 20, beyond its end at 10, so the guide is
  // treated as a segment here.
  const CDPoint a(5, -1), b(5, 1), c(20, -1), d(20, 1);
  EXPECT_EQ(g.CrossesSegment(&a, &b), 1);
  EXPECT_EQ(g.CrossesSegment(&c, &d), 0);
  CFigGuide point({3, 3}, {3, 3});
  const CDPoint at(3, 3);
  // A guide of zero length has no direction and is never hit, not even at its own point.
  EXPECT_EQ(point.DistanceTo(&at, &index, &d2), 0);
}

TEST(SetFromResult, EveryResultKindUsesTheScaleFactors) {
  // Never handed to a figure: constructing it is the only set-up, so it comes before the first
  // SetFromResult.
  fakes::FakeServices services;
  // Positions are divided by 8 in x and 4 in y, so 80, 40 becomes (10, 10). The unequal factors
  // show which one a length uses: radii and widths go by x, so width 4 becomes 0.5.
  SetRecognitionScale({8.0, 4.0});
  CFigLine line;
  // A stray bit, so that the zero below proves the attributes were reset.
  line.SetAttr(0x10000);
  const RecLineResult lr{80, 40, 160, 80, 4};
  ASSERT_EQ(line.SetFromResult(nullptr, &lr), 1);
  EXPECT_EQ(line.GetAttr(), 0u);
  EXPECT_EQ(line.GetLayer(), 3);
  EXPECT_EQ(line.GetColour(), 7);
  EXPECT_POINT_NEAR(line.m_start, 10, 10);
  EXPECT_POINT_NEAR(line.m_end, 20, 20);
  EXPECT_DOUBLE_EQ(line.m_recWidth, 0.5);
  EXPECT_EQ(line.m_widthIndex, 5);
  ASSERT_EQ(line.SetFromValues(nullptr, 80, 40, 160, 80, 8), 1);
  EXPECT_POINT_NEAR(line.m_start, 10, 10);
  EXPECT_DOUBLE_EQ(line.m_recWidth, 1.0);

  CFigArc arc;
  const RecArcResult ar{80, 40, 16, 96, 40, 80, 32, 8};
  ASSERT_EQ(arc.SetFromResult(nullptr, &ar), 1);
  EXPECT_POINT_NEAR(arc.m_centre, 10, 10);
  EXPECT_DOUBLE_EQ(arc.m_radius, 2);
  EXPECT_POINT_NEAR(arc.m_start, 12, 10);
  EXPECT_POINT_NEAR(arc.m_end, 10, 8);
  EXPECT_EQ(arc.m_widthIndex, 10);

  CFigCirc circle;
  const RecCircleResult cr{80, 40, 24, 4};
  ASSERT_EQ(circle.SetFromResult(nullptr, &cr), 1);
  EXPECT_POINT_NEAR(circle.m_centre, 10, 10);
  EXPECT_DOUBLE_EQ(circle.m_radius, 3);

  CFigArrow arrow;
  const RecArrowResult rr{8, 4, 16, 8, 24, 12};
  ASSERT_EQ(arrow.SetFromResult(nullptr, &rr), 1);
  EXPECT_POINT_NEAR(arrow.m_p[0], 1, 1);
  // The result's second point goes to slot 2 and its third to slot 1, so the order differs from
  // that of the array.
  EXPECT_POINT_NEAR(arrow.m_p[2], 2, 2);
  EXPECT_POINT_NEAR(arrow.m_p[1], 3, 3);
  EXPECT_EQ(arrow.m_widthIndex, 0);

  CFigPoly poly;
  const double pr[] = {24, 3, 1, 1, 1, 1, 2, 4};  // width, count, then vertices in pixels (a repeat kept)
  ASSERT_EQ(poly.SetFromResult(nullptr, pr), 1);
  ASSERT_EQ(poly.GetCount(), 3);
  EXPECT_POINT_NEAR(poly.m_vertices[0], 128, 256);  // x 1024 / 8, y 1024 / 4
  EXPECT_POINT_NEAR(poly.m_vertices[2], 256, 1024);
  EXPECT_EQ(poly.IsOpen(), 1);
  EXPECT_DOUBLE_EQ(poly.m_recWidth, 3);  // 24 / 8 mm
  EXPECT_EQ(poly.m_widthIndex, 14);

  CFigOval oval;
  oval.m_a = 5;
  // The oval accepts the call but takes nothing from it, so its axis stays 5, while the guide
  // below refuses with 0.
  EXPECT_EQ(oval.SetFromResult(nullptr, &lr), 1);
  EXPECT_EQ(oval.m_a, 5);
  CFigGuide guide;
  EXPECT_EQ(guide.SetFromResult(nullptr, &lr), 0);
  // The scale outlives this test, so it is put back to its default for the ones that follow.
  SetRecognitionScale({});
}

// Recognised positions are pixel indices; on the page a pixel's centre is half a pixel in
// from its corner, for every kind alike (a line once sat 0.175 mm off its stroke).
TEST(SetFromResult, PositionsLandOnTheCentresOfTheirPixels) {
  fakes::FakeServices services;
  // The third value is added before dividing: 0 becomes 2 / 8 = 0.25 in x and 2 / 4 = 0.5 in y,
  // and 80 becomes 82 / 8 = 10.25.
  SetRecognitionScale({8.0, 4.0, 2.0});  // half a pixel of 4 recognition units
  CFigLine line;
  const RecLineResult lr{0, 0, 80, 40, 4};
  ASSERT_EQ(line.SetFromResult(nullptr, &lr), 1);
  EXPECT_POINT_NEAR(line.m_start, 0.25, 0.5);
  EXPECT_POINT_NEAR(line.m_end, 10.25, 10.5);
  EXPECT_DOUBLE_EQ(line.m_recWidth, 0.5);  // lengths do not move
  CFigArc arc;
  const RecArcResult ar{80, 40, 16, 96, 40, 80, 32, 8};
  ASSERT_EQ(arc.SetFromResult(nullptr, &ar), 1);
  EXPECT_POINT_NEAR(arc.m_centre, 10.25, 10.5);
  EXPECT_DOUBLE_EQ(arc.m_radius, 2);
  EXPECT_POINT_NEAR(arc.m_start, 12.25, 10.5);
  CFigCirc circle;
  const RecCircleResult cr{80, 40, 24, 4};
  ASSERT_EQ(circle.SetFromResult(nullptr, &cr), 1);
  EXPECT_POINT_NEAR(circle.m_centre, 10.25, 10.5);
  EXPECT_DOUBLE_EQ(circle.m_radius, 3);
  CFigPoly poly;
  const double pr[] = {24, 1, 1, 1};
  ASSERT_EQ(poly.SetFromResult(nullptr, pr), 1);
  // The offset is added after pixels are turned into recognition units: 1024 + 2 = 1026, which
  // gives 128.25 and 256.5.
  EXPECT_POINT_NEAR(poly.m_vertices[0], 128.25, 256.5);
  SetRecognitionScale({});
}

TEST(SetFromResult, NoActiveDocumentRefusesTheFigure) {
  fakes::FakeServices services;
  services.documentActive = false;
  CFigLine line;
  const RecLineResult lr{80, 40, 160, 80, 4};
  EXPECT_EQ(line.SetFromResult(nullptr, &lr), 0);
  // With no services at all the figure must refuse in the same way instead of calling through a
  // null pointer.
  SetFigureServices(nullptr);
  EXPECT_EQ(line.SetFromResult(nullptr, &lr), 0);
}

// An unknown code gives a null pointer. That includes 17, the type of CFigMeasure, which exists as
// a class but is not made by the factory.
TEST(Factory, TypeCodesAndPointerArray) {
  const struct {
    int code;
    bool made;
  } cases[] = {{1, true}, {2, true}, {3, true},   {4, true},      {5, true},   {6, true},  {7, true},
               {8, true}, {9, true}, {101, true}, {199604, true}, {17, false}, {0, false}, {10, false}};
  for (const auto& c : cases) {
    std::unique_ptr<CFigure> fig(CreateFigure(c.code));
    EXPECT_EQ(fig != nullptr, c.made) << c.code;
    if (fig) {
      EXPECT_EQ(fig->GetType(), c.code);
      EXPECT_EQ(fig->GetAttr(), 0u);
    }
  }
  CFigLine kept;
  {
    // The array does not own its figures by default. It must not delete kept, which lives on the
    // stack.
    CFigPtrArray array;
    EXPECT_EQ(array.Reserve(10, 4), 0);
    array.Add(&kept);
  }  // not owning: kept survives
  EXPECT_EQ(kept.GetType(), kFigLine);
  CFigPtrArray owning;
  owning.m_owning = 1;
  owning.Add(CreateFigure(kFigCircle));
  // A null entry is stored and counted like any other, so an owning array has to cope with one
  // when it is destroyed.
  owning.Add(nullptr);
  EXPECT_EQ(owning.GetSize(), 2);
}

// The offset is the new value minus the measured one, along x in the default mode and along y in
// mode 1: 60 - 40 gives (20, 0), and 20 - 10 gives (0, 10).
TEST(MeasureFigure, StretchOffsetByMode) {
  CFigMeasure m;
  m.m_point1 = {10, 10};
  m.m_point2 = {50, 20};
  m.m_measured = 40;
  EXPECT_EQ(m.GetType(), 17);
  EXPECT_EQ(m.GetDataSize(), 76);
  CDPoint d = m.GetStretchOffset(40);
  EXPECT_POINT_NEAR(d, 0, 0);
  d = m.GetStretchOffset(60);
  EXPECT_POINT_NEAR(d, 20, 0);
  m.m_mode = 1;
  m.m_measured = 10;
  d = m.GetStretchOffset(20);
  EXPECT_POINT_NEAR(d, 0, 10);
}
