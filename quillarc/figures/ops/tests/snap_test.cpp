/*
 * Runs FindSnapPoint over a small fixed drawing and checks the kind it returns and the point it
 * writes. The fixture builds the figure group and the layer table, and its Snap helper packs one
 * case into a request. The first test walks a table of such cases, the second covers equal
 * distances and the search area, and the third nests CSnapScope objects. The pick tolerance is
 * state outside the fixture, so tests set it before measuring.
 */
#include "figures/snap.h"

#include <gtest/gtest.h>

#include "figures/test_figures.h"

#include <cmath>
#include <stdexcept>

#include "figures/fake_services.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// Crossing lines at (10, 10), an arc over the top of (50, 10), a circle about (80, 10),
// a polyline corner at (20, 40), an oval about (50, 50) of 10 by 5, a guide line along
// y = 80 and a line on hidden layer 9.
struct SnapFixture {
  SnapFixture() {
    SetPickTolerance(2.0);
    list.AddFigure(Line({0, 0}, {20, 20}));
    list.AddFigure(Line({0, 20}, {20, 0}));
    auto* arc = new CFigArc;
    arc->m_centre = {50, 10};
    arc->m_radius = 5;
    arc->m_start = {55, 10};
    arc->m_end = {45, 10};
    list.AddFigure(arc);
    list.AddFigure(Circle({80, 10}, 5));
    auto* poly = new CFigPoly;
    poly->m_vertices = {{0, 40}, {20, 40}, {20, 60}};
    list.AddFigure(poly);
    auto* oval = new CFigOval;
    oval->m_centre = {50, 50};
    oval->m_a = 10;
    oval->m_b = 5;
    list.AddFigure(oval);
    list.AddFigure(new CFigGuide({0, 80}, {100, 80}));
    list.AddFigure(OnLayer(Line({30, 30}, {40, 30}), 9));
    // All layers are switched on before 9 is switched off, so layer 9 is the only hidden one.
    for (auto& v : visible) v = 1;
    visible[9] = 0;
  }
  int Snap(int flags, CDPoint p, CDPoint* out, bool guides = true, CFigure* extra = nullptr) {
    SnapRequest r;
    r.flags = flags;
    r.point = p;
    r.result = out;
    r.layerVisible = visible;
    r.guideVisible = guides ? 1 : 0;
    r.extra = extra;
    return FindSnapPoint(list, r);
  }
  fakes::FakeServices services;
  CFigGroup list;
  std::uint8_t visible[64];
};

}  // namespace

TEST(SnapSearch, KindsAndPoints) {
  SnapFixture f;
  // 55 lies 5 from the centre, half of the semi-axis 10, so the height is 5 * sqrt(1 - 0.25) =
  // 4.33 and oy is about 45.67.
  const double oy = 50 - 5 * std::sqrt(0.75);  // where x = 55 meets the oval's top
  CFigLine extra;
  extra.m_start = {55, 40};
  extra.m_end = {55, 60};
  struct Case {
    const char* what;
    int flags;
    CDPoint p;
    bool guides;
    CFigure* extra;
    int kind;
    CDPoint point;
  } cases[] = {
      {"line end", 2, {0.5, 0.5}, true, nullptr, kSnapKeyPoint, {0, 0}},
      {"crossing", 4, {10.5, 10.3}, true, nullptr, kSnapIntersection, {10, 10}},
      {"crossing, no key point near", 2 | 4, {10.5, 10.3}, true, nullptr, kSnapIntersection, {10, 10}},
      {"foot on a line", 16, {5, 6}, true, nullptr, kSnapNearest, {5.5, 5.5}},
      {"corner vertex", 8, {20.5, 40.5}, true, nullptr, kSnapVertex, {20, 40}},
      {"vertex beats key point", 2 | 8, {20.5, 40.5}, true, nullptr, kSnapVertex, {20, 40}},
      {"vertex on a key point", 2 | 8, {0.3, 40.2}, true, nullptr, kSnapVertex, {0, 40}},
      {"arc start", 2, {55.5, 10.2}, true, nullptr, kSnapKeyPoint, {55, 10}},
      {"foot on the arc", 16, {50, 4.5}, true, nullptr, kSnapNearest, {50, 5}},
      {"circle centre", 2, {80.4, 10.4}, true, nullptr, kSnapKeyPoint, {80, 10}},
      {"hidden layer", 2 | 16, {30.5, 30.5}, true, nullptr, kSnapNone, {30.5, 30.5}},
      {"hidden layer, free", 1 | 2, {30.5, 30.5}, true, nullptr, kSnapFree, {30.5, 30.5}},
      {"guide line foot", 16, {50, 81}, true, nullptr, kSnapNearest, {50, 80}},
      {"guide lines hidden", 16, {50, 81}, false, nullptr, kSnapNone, {50, 81}},
      {"guide ends are no key points", 2, {0.5, 80.5}, true, nullptr, kSnapNone, {0.5, 80.5}},
      {"extra figure meets the oval", 4, {55.3, oy + 0.2}, true, &extra, kSnapIntersection, {55, oy}},
      {"oval alone has no crossing", 4, {55.3, oy + 0.2}, true, nullptr, kSnapNone, {55.3, oy + 0.2}},
      {"extra dropped without crossings", 16, {55.3, oy + 0.2}, true, &extra, kSnapNearest, {0, 0}},
      {"free point", 1, {3, 3}, true, nullptr, kSnapFree, {3, 3}},
      {"nothing asked", 0, {0.5, 0.5}, true, nullptr, kSnapNone, {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    // Starts at a point no case expects, so an unwritten result shows up. Rows of kind kSnapNone
    // expect the request's own point back: the result is written even when nothing is found.
    CDPoint out{-1, -1};
    EXPECT_EQ(f.Snap(c.flags, c.p, &out, c.guides, c.extra), c.kind) << c.what;
    if (c.kind == kSnapNearest && c.point.x == 0) {
      // The foot on the oval, not on the extra line at x = 55.
      EXPECT_NE(out.x, 55.0) << c.what;
    } else {
      EXPECT_NEAR(out.x, c.point.x, 1e-9) << c.what;
      EXPECT_NEAR(out.y, c.point.y, 1e-9) << c.what;
    }
  }
  // Same point and flag as the first row, which finds a key point, but with no layer table and no
  // result pointer set: the answer is kSnapNone.
  SnapRequest noTable;
  noTable.flags = 2;
  noTable.point = {0.5, 0.5};
  EXPECT_EQ(FindSnapPoint(f.list, noTable), kSnapNone);
}

TEST(SnapSearch, TiesAndSearchArea) {
  SnapFixture f;
  f.list.Clear();
  f.list.AddFigure(Circle({0, 0}, 3));
  f.list.AddFigure(Circle({2, 0}, 3));
  CDPoint out;
  // Both centres lie 1 from (1, 0): the later circle's wins.
  ASSERT_EQ(f.Snap(2, {1, 0}, &out), kSnapKeyPoint);
  EXPECT_EQ(out, CDPoint(2, 0));
  // The list's own nearest-point search keeps the earlier figure.
  CFigure* who = nullptr;
  double d2;
  const CDPoint mid{1, 0};
  ASSERT_EQ(f.list.NearestEndPoint(&mid, &who, &out, &d2), 1);
  EXPECT_EQ(who, f.list.GetAt(0));

  f.list.Clear();
  f.list.AddFigure(Line({0, 0}, {100, 0}));
  SetPickTolerance(2.0);
  // With area 0 the reach is twice the tolerance, 2 * 2.0 = 4, so 3.9 is still a hit. With area 2
  // the limit falls between 0.9 and 1.1.
  f.services.snapArea = 0;
  EXPECT_EQ(f.Snap(2, {-3.9, 0}, &out), kSnapKeyPoint);
  f.services.snapArea = 2;
  EXPECT_EQ(f.Snap(2, {-1.1, 0}, &out), kSnapNone);
  EXPECT_EQ(f.Snap(2, {-0.9, 0}, &out), kSnapKeyPoint);
  EXPECT_EQ(GetPickTolerance(), 2.0);
}

// Each scope doubles the tolerance it finds, 1.7 to 3.4 to 6.8, and gives that value back when it
// ends, so the inner one restores 3.4 and not 1.7. Doubling a double is exact, which is why
// EXPECT_EQ is enough.
TEST(SnapSearch, ScopesRestoreExactlyWhatTheyFound) {
  fakes::FakeServices services;
  services.snapArea = 0;
  SetPickTolerance(1.7);
  {
    CSnapScope outer;
    EXPECT_EQ(GetPickTolerance(), 3.4);
    {
      CSnapScope inner;
      EXPECT_EQ(GetPickTolerance(), 6.8);
      EXPECT_EQ(GetSnapRadius(), 6.8);
    }
    EXPECT_EQ(GetPickTolerance(), 3.4);
    EXPECT_EQ(GetSnapRadius(), 3.4);
  }
  EXPECT_EQ(GetPickTolerance(), 1.7);
  // Leaving by an exception destroys the scope too, so the tolerance comes back without a normal
  // exit from the block.
  try {
    CSnapScope scope;
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(GetPickTolerance(), 1.7);
  EXPECT_EQ(GetSnapRadius(), 1.7);
  // Puts back the value the fixture uses, since the tolerance outlives this test.
  SetPickTolerance(2.0);
}
