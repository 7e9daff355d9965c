// Sub-entity groups as boundaries: chaining pieces into loops (turning pieces as needed,
// failing on open or broken chains), polygons and y-span tables of the loops, inside
// tests, duplicates, and the sorting and filtering of scan-line crossings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "ombrel/subents.h"
#include "testutil.h"

namespace ombrel {
namespace {

// A closed piece that answers its own inside test.
class Ring : public CMxSubEnt {
 public:
  int ckType() const override { return 0x109; }
  tagDVT2D* ckGetTermVt() override { return ends_; }
  int ckIsInSide(tagDVT2D p, double) const override { return p.x * p.x + p.y * p.y < 1; }

 private:
  tagDVT2D ends_[2] = {{1, 0}, {1, 0}};
};

// Lines from each point to the next; reversed ones run the other way.
std::unique_ptr<CMxSubGrp> Lines(const std::vector<std::pair<tagDVT2D, tagDVT2D>>& lines) {
  auto g = std::make_unique<CMxSubGrp>();
  for (std::size_t i = 0; i < lines.size(); ++i) g->ckStackLine(static_cast<std::uint16_t>(i), lines[i].first, lines[i].second);
  return g;
}

const tagDVT2D A{0, 0}, B{10, 0}, C{10, 10}, D{0, 10};

TEST(Chains, LoopsOfPieces) {
  struct Case {
    const char* what;
    std::vector<std::pair<tagDVT2D, tagDVT2D>> lines;
    int loops;
    std::vector<int> sizes;
  } cases[] = {
      {"a square in order", {{A, B}, {B, C}, {C, D}, {D, A}}, 1, {4}},
      {"the second stored reversed", {{A, B}, {C, B}, {C, D}, {D, A}}, 1, {4}},
      {"the first stored reversed", {{B, A}, {B, C}, {C, D}, {D, A}}, 1, {4}},
      {"two squares",
       {{A, B}, {B, C}, {C, D}, {D, A}, {{20, 0}, {30, 0}}, {{30, 0}, {30, 10}}, {{30, 10}, {20, 10}}, {{20, 10}, {20, 0}}},
       2,
       {4, 4}},
      {"three lines that do not close", {{A, B}, {B, C}, {C, D}}, -2, {}},
      {"a second piece meeting neither end", {{A, B}, {C, D}, {D, A}}, -2, {}},
      {"within the tolerance", {{A, B}, {{10.0005, 0}, C}, {C, D}, {D, {0, 0.0009}}}, 1, {4}},
  };
  for (const Case& c : cases) {
    auto g = Lines(c.lines);
    int* sizes = nullptr;
    ASSERT_EQ(g->ckCheckChain(&sizes), c.loops) << c.what;
    if (c.loops > 0) {
      EXPECT_EQ(std::vector<int>(sizes, sizes + c.loops), c.sizes) << c.what;
      // Every piece then runs on from the previous one.
      for (int i = 1; i < g->m_nCount; ++i) {
        if (i % 4 == 0) continue;
        const tagDVT2D* prev = g->ckGetObj(i - 1)->ckGetTermVt();
        const tagDVT2D* cur = g->ckGetObj(i)->ckGetTermVt();
        EXPECT_PT_NEAR(cur[0], prev[1].x, prev[1].y, 0.001) << c.what << " piece " << i;
      }
    }
    std::free(sizes);
  }
  CMxSubGrp empty;
  EXPECT_EQ(empty.ckCheckChain(nullptr), -1);
  CMxSubGrp ring;
  ring.ckSetEx(0, new Ring);
  EXPECT_EQ(ring.ckCheckChain(nullptr), 1);
  EXPECT_EQ(ring._ckIsInSide(&A), 1);  // one piece answers for itself
}

TEST(Chains, PolygonsTablesAndInsideTests) {
  auto g = Lines({{A, B}, {B, C}, {C, D}, {D, A}});
  const int sizes[] = {4};
  int counts[1] = {};
  ASSERT_EQ(g->_ckGetPolyPolygon(nullptr, 1, sizes, counts, nullptr), 5);
  std::vector<tagDVT2D> pts(5);
  g->_ckGetPolyPolygon(nullptr, 1, sizes, counts, pts.data());
  EXPECT_EQ(counts[0], 5);
  EXPECT_PT_NEAR(pts[2], 10, 10, 0);
  EXPECT_PT_NEAR(pts[4], 0, 0, 0);

  _CKdyTbl table[8];
  CKDReg2D reg;
  EXPECT_EQ(g->_ckGet_CKdyTblYs(1, sizes, table, &reg), 4);  // the pieces join at equal heights
  EXPECT_EQ(table[1].top, 10);
  EXPECT_EQ(reg.xmax, 10);
  auto steps = Lines({{A, B}, {{10, 5}, C}, {C, D}, {D, A}});  // a jump from y 0 to y 5
  EXPECT_EQ(steps->_ckGet_CKdyTblYsLoop(0, 0, 4, table, nullptr), 5);
  EXPECT_EQ(table[1].element, ~0);
  EXPECT_EQ(table[1].top, 5);
  EXPECT_EQ(g->_ckGet_CKdyTblYsV4(table, nullptr), 4);

  const tagDVT2D centre{5, 5};
  EXPECT_EQ(g->_ckIsInSide(&centre), 0);  // several pieces answer 0
  EXPECT_EQ(g->_ckIsInSideV4(&centre), 0);

  std::unique_ptr<CMxSubGrp> copy(static_cast<CMxSubGrp*>(g->ckDup()));
  ASSERT_EQ(copy->m_nCount, 4);
  EXPECT_NE(copy->ckGetObj(0), g->ckGetObj(0));
  copy->ckMove(1, 2);
  EXPECT_PT_NEAR(copy->ckGetObj(2)->ckGetTermVt()[0], 11, 12, 0);
  EXPECT_PT_NEAR(g->ckGetObj(2)->ckGetTermVt()[0], 10, 10, 0);
  EXPECT_EQ(copy->ckGetFeatureVts(nullptr), g->ckGetFeatureVts(nullptr));
  EXPECT_EQ(g->ckStackCircle(0, A, 1), 1);
  EXPECT_EQ(g->m_nCount, 4);
  EXPECT_EQ(g->ckStackLine(0xFFFF, A, B), 0);  // the last slot number is refused
  EXPECT_EQ(g->m_nCount, 4);
}

TEST(ScanLineCrossings, SortAndFilter) {
  tagDVT2DMN list[8] = {{1.0, 0, 0, 1}, {1.0000001, 0, 0, -1}, {3.0, 0, 0, 1}, {5.0, 0, 0, -1}};
  ASSERT_EQ(_zovFiltVtmnX(4, list), 2);
  EXPECT_EQ(list[0].x, 3.0);
  EXPECT_EQ(list[1].x, 5.0);
  tagDVT2DMN alike[3] = {{1.0, 0, 0, 1}, {1.0000001, 0, 1, 1}, {4.0, 0, 0, -1}};
  ASSERT_EQ(_zovFiltVtmnX(3, alike), 2);
  EXPECT_EQ(alike[0].value, 1);  // of two alike the second stays
  EXPECT_EQ(_zovFiltVtmnX(1, alike), 0);

  tagDVT2DMN sorted[6] = {{1, 0, 0, 1}, {4, 0, 0, -1}};
  const tagDVT2DMN later[2] = {{5, 0, 0, 1}, {6, 0, 0, -1}};
  EXPECT_EQ(_zovSortIncVtmnX(2, sorted, 2, later), 2);
  EXPECT_EQ(sorted[2].x, 5);
  const tagDVT2DMN between[2] = {{2, 0, 7, 1}, {4, 0, 8, -1}};
  _zovSortIncVtmnX(4, sorted, 2, between);
  const double xs[] = {1, 2, 4, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sorted[i].x, xs[i]) << i;
  EXPECT_EQ(sorted[3].value, 8);  // after crossings of the same x
  tagDVT2DMNK ex[4] = {};
  ex[0].x = 1, ex[0].dir = 1, ex[1].x = 1, ex[1].dir = -1;
  EXPECT_EQ(_zovExFiltVtmnX(2, ex), 0);
}

}  // namespace
}  // namespace ombrel
