// Control-point correction: the triangulation's invariants on random point sets, its special
// cases, and the warp against numpy's forward map through the fan of one pair, the gap
// filling, bad records and memory failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "pixel_fixtures.h"
#include "rastkit/kitalloc.h"
#include "redit_fixture.h"
#include "reditwarp.h"

namespace {

double Det(const WarpTriangle* t) {
  const gPoint *a = t->src[0], *b = t->src[1], *c = t->src[2];
  return a->x * (b->y - c->y) + b->x * (c->y - a->y) + c->x * (a->y - b->y);
}

std::vector<const WarpTriangle*> List(const WarpTriangulation& t) {
  std::vector<const WarpTriangle*> out;
  for (const WarpTriangle* tri = t.head; tri; tri = tri->next) out.push_back(tri);
  return out;
}

// Builds over points given in the unit square (image 1 x 1) with destinations equal to sources.
struct Built {
  explicit Built(std::vector<gPoint> points) : src(points), dst(points) {
    reditWarp record{1, static_cast<std::uint32_t>(src.size()), src.data(), dst.data()};
    ok = reditBuildWarpTriangulation(&record, 1, 1, &t);
  }
  ~Built() { reditFreeWarpTriangulation(&t); }
  std::vector<gPoint> src, dst;
  WarpTriangulation t;
  bool ok;
};

void ExpectTriangulationInvariants(const Built& b, std::size_t inserted) {
  std::vector<const WarpTriangle*> tris = List(b.t);
  ASSERT_EQ(tris.size(), 2 * inserted + 2);
  double area = 0;
  for (const WarpTriangle* t : tris) {
    EXPECT_LE(Det(t), 1e-15);  // one winding throughout (clockwise as seen)
    area += std::abs(Det(t)) / 2;
    for (int i = 0; i < 3; ++i) {
      const WarpTriangle* n = t->nb[i];
      if (!n) continue;
      // The neighbour shares the edge and links back.
      std::set<const gPoint*> corners(n->src, n->src + 3);
      EXPECT_TRUE(corners.count(t->src[i]) && corners.count(t->src[(i + 1) % 3]));
      EXPECT_TRUE(n->nb[0] == t || n->nb[1] == t || n->nb[2] == t);
    }
    // No source point strictly inside the circumcircle.
    const gPoint *a = t->src[0], *p = t->src[1], *c = t->src[2];
    double d = 2 * (a->x * (p->y - c->y) + p->x * (c->y - a->y) + c->x * (a->y - p->y));
    if (std::abs(d) < 1e-12) continue;
    double a2 = a->x * a->x + a->y * a->y, b2 = p->x * p->x + p->y * p->y, c2 = c->x * c->x + c->y * c->y;
    double cx = (a2 * (p->y - c->y) + b2 * (c->y - a->y) + c2 * (a->y - p->y)) / d;
    double cy = (a2 * (c->x - p->x) + b2 * (a->x - c->x) + c2 * (p->x - a->x)) / d;
    double r = std::hypot(a->x - cx, a->y - cy);
    for (const gPoint& s : b.src) EXPECT_GE(std::hypot(s.x - cx, s.y - cy), r - 1e-9);
  }
  EXPECT_NEAR(area, 1.0, 1e-9);
}

TEST(WarpTriangulation, RandomPointSetsGiveDelaunayTilingsOfTheSquare) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.02, 0.98);
  for (int n : {1, 2, 5, 25, 60}) {
    SCOPED_TRACE(n);
    std::vector<gPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({unit(rng), unit(rng)});
    Built b(points);
    ASSERT_TRUE(b.ok);
    ExpectTriangulationInvariants(b, points.size());
  }
  // A square of four points inside the image.
  Built square({{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}});
  ASSERT_TRUE(square.ok);
  ExpectTriangulationInvariants(square, 4);
}

TEST(WarpTriangulation, SpecialPoints) {
  {
    Built one({{0.4, 0.6}});
    std::vector<const WarpTriangle*> tris = List(one.t);
    ASSERT_EQ(tris.size(), 4u);
    for (const WarpTriangle* t : tris)
      EXPECT_EQ(t->src[0] == &one.src[0] || t->src[1] == &one.src[0] || t->src[2] == &one.src[0], true);
  }
  {
    Built outside({{0.5, 0.5}, {1.5, 0.5}});  // the second source lies outside: ignored
    EXPECT_EQ(List(outside.t).size(), 4u);
  }
  {
    // On the edge between the first fan's triangles: inserted, one new triangle is flat.
    Built onEdge({{0.5, 0.5}, {0.25, 0.25}});
    std::vector<const WarpTriangle*> tris = List(onEdge.t);
    EXPECT_EQ(tris.size(), 6u);
  }
  {
    Built repeated({{0.5, 0.5}, {0.5, 0.5}});  // a repeated point must not hang or crash
    EXPECT_TRUE(repeated.ok);
  }
  // Memory failing at every allocation of the build: a failure, then freed cleanly.
  for (long failAfter = 0; failAfter < 40; ++failAfter) {
    std::vector<gPoint> src = {{0.5, 0.5}, {0.2, 0.3}, {0.7, 0.8}}, dst = src;
    reditWarp record{1, 3, src.data(), dst.data()};
    WarpTriangulation t;
    KitFailAllocationsAfter(failAfter);
    bool ok = reditBuildWarpTriangulation(&record, 1, 1, &t);
    KitFailAllocationsAfter(-1);
    reditFreeWarpTriangulation(&t);
    if (ok) break;
  }
}

class WarpTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    page = LoadPixelFixture("warp_page.txt").rows;
    ASSERT_EQ(layer.Create(static_cast<double>(page[0].size()), static_cast<double>(page.size())), 0);
    Draw(layer.image(), page);
  }
  std::int32_t Warp(std::int32_t mode, std::vector<gPoint> src, std::vector<gPoint> dst) {
    reditWarp record{mode, static_cast<std::uint32_t>(src.size()), src.data(), dst.data()};
    return layer.Send(REDIT_WARP, &record);
  }
  std::vector<std::string> page;
};

TEST_F(WarpTest, OnePairWarpsLikeTheForwardMapThroughItsFan) {
  struct Case {
    gPoint from, to;
    const char* reference;
  } cases[] = {{{40, 50}, {48, 50}, "warp_40_50_to_48_50.txt"}, {{10, 90}, {30, 70}, "warp_10_90_to_30_70.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    SetUp();
    ASSERT_EQ(Warp(2, {c.from}, {c.to}), 0);
    EXPECT_EQ(Pixels(layer.image()), LoadPixelFixture(c.reference).rows);
    EXPECT_EQ(Pixels(layer.pick()), page);  // the unwarped page goes to the pick image
    TearDown();
  }
}

TEST_F(WarpTest, GapFillingAddsOnlyNeighboursWithBlackInverseImages) {
  ASSERT_EQ(Warp(2, {{40, 50}}, {{48, 50}}), 0);
  std::vector<std::string> plain = Pixels(layer.image());
  rastClearImage(layer.image());
  Draw(layer.image(), page);
  ASSERT_EQ(Warp(1, {{40, 50}}, {{48, 50}}), 0);
  std::vector<std::string> filled = Pixels(layer.image());
  int added = 0;
  for (std::size_t y = 0; y < filled.size(); ++y)
    for (std::size_t x = 0; x < filled[y].size(); ++x) {
      if (plain[y][x] == '#') {
        EXPECT_EQ(filled[y][x], '#');
        continue;
      }
      if (filled[y][x] != '#') continue;
      ++added;
      bool nextToBlack = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          std::size_t ny = y + dy, nx = x + dx;
          if ((dx || dy) && ny < filled.size() && nx < filled[ny].size() && filled[ny][nx] == '#') nextToBlack = true;
        }
      EXPECT_TRUE(nextToBlack) << x << "," << y;
    }
  EXPECT_GT(added, 0);  // the stretched half has gaps to fill
  // An all-white page stays white.
  rastClearImage(layer.image());
  ASSERT_EQ(Warp(1, {{40, 50}}, {{48, 50}}), 0);
  EXPECT_TRUE(rastImageIsAllWhite(layer.image()));
}

TEST_F(WarpTest, RecordsThatChangeNothing) {
  EXPECT_EQ(Warp(3, {{40, 50}}, {{48, 50}}), 0);
  EXPECT_EQ(Warp(1, {}, {}), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Warp(1, {{40, nan}}, {{48, 50}}), 24);
  EXPECT_EQ(Warp(1, {{40, 50}}, {{1e300, 50}}), 24);
  EXPECT_EQ(Pixels(layer.image()), page);
  // A source outside the image is ignored: the other pair still warps.
  ASSERT_EQ(Warp(2, {{40, 50}, {120, 50}}, {{48, 50}, {0, 0}}), 0);
  EXPECT_EQ(Pixels(layer.image()), LoadPixelFixture("warp_40_50_to_48_50.txt").rows);
}

TEST_F(WarpTest, WithoutAPageAndWithMemoryFailing) {
  bool done = false;
  for (long failAfter = 0; !done && failAfter < 200; ++failAfter) {
    rastClearImage(layer.image());
    Draw(layer.image(), page);
    KitFailAllocationsAfter(failAfter);
    std::int32_t status = Warp(1, {{40, 50}, {20, 20}}, {{48, 50}, {22, 18}});
    KitFailAllocationsAfter(-1);
    ASSERT_TRUE(status == 0 || status == 27) << status;
    done = status == 0;
    if (!done) {
      EXPECT_EQ(Pixels(layer.image()), page) << failAfter;
    }
  }
  EXPECT_TRUE(done);
  ASSERT_EQ(layer.Send(REDIT_CLOSE), 0);
  EXPECT_EQ(Warp(1, {{1, 1}}, {{2, 2}}), 20);
}

}  // namespace
