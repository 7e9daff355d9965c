// Leader lines and leader texts: terminal marks, the text's insertion point from its line
// breaks, underlines per line (one with the e code), the direction and placement after
// transforms, regions and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/leader.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

class Leaders : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    dc.kInit(0, 100, 1, -1);
    dc.m_pDC = &out;
    dc.m_pBase = &db;
  }
  CMxBase db;
  RecordingDC out;
  CKDC dc;
};

TEST_F(Leaders, LineWithTerminalMark) {
  CMxLlin l;
  l.ckLoadDef(&db, -1);
  EXPECT_EQ(l.m_termKind, 1);
  EXPECT_EQ(l.m_termSize, 3.0);
  CKDReg2D r;
  l.m_pts = {{4, 5}};  // one point: no mark, the point alone
  l.ckCalReg2D(&r, &db);
  EXPECT_TRUE(PtNear(r.kGetVtMin(), 4, 5, 0));
  EXPECT_EQ(r.xmax, 4);
  l.ckDraw(&dc);
  EXPECT_TRUE(out.strokes.empty());

  l.m_pts = {{0, 0}, {10, 0}, {10, 10}};
  l.ckCalReg2D(&r, &db);  // the open arrow's legs 3 long at 10 degrees widen the region below the first segment
  EXPECT_NEAR(r.ymin, -3 * std::sin(M_PI / 18), 1e-9);
  EXPECT_NEAR(r.xmax, 10, 1e-9);
  l.ckDraw(&dc);
  EXPECT_GT(out.strokes.size(), 2u);  // the two segments and the mark
  EXPECT_EQ(out.strokes[0].from, (CPoint{0, 100}));
  std::unique_ptr<CKObjMix> copy(l.ckDup());
  EXPECT_NE(static_cast<CMxLlin*>(copy.get())->m_pts.data(), l.m_pts.data());
}

TEST_F(Leaders, TextInsertionPointAndUnderlines) {
  CMxLtext t;
  t.ckLoadDef(&db, -1);
  t.m_text.m_charGap = 1;
  db.m_env.m_textOffset = 1;
  t.m_base = {20, 30};
  t.m_tip = {0, 0};
  t.m_ulEnd = {25, 30};
  t.m_text.ckSetStr(
      "A\x1Cn"
      "B\x1Cn"
      "C");
  tagDVT2D pos;
  tyTEXTVOL vol;
  t.ckGetTextVt(&db, &pos, &vol);  // 1 above the base, two lines of 5 + 1 lower
  EXPECT_TRUE(PtNear(pos, 20, 30 + 1 - 12, 1e-9));

  struct Case {
    const char* text;
    std::size_t underlines;
  } cases[] = {{"A\x1Cn"
                "B\x1Cn"
                "C",
                3},
               {"A\x1Cn\x1Cn"
                "C",
                2},
               {"\x1C"
                "eA\x1Cn"
                "B",
                1}};
  for (const Case& c : cases) {
    t.m_text.ckSetStr(c.text);
    out.strokes.clear();
    _kDrawTextUnderLines(&dc, t.m_base, t.m_base, &t.m_text, t.m_text.ckGetData(),
                         static_cast<int>(std::strlen(c.text)) + 1);
    EXPECT_EQ(out.strokes.size(), c.underlines) << c.text;
  }
  // Each underline starts at the base and spans its line: one half-width cell of 2.5.
  t.m_text.ckSetStr(
      "A\x1Cn"
      "B");
  out.strokes.clear();
  _kDrawTextUnderLines(&dc, t.m_base, t.m_base, &t.m_text, t.m_text.ckGetData(), 6);
  ASSERT_EQ(out.strokes.size(), 2u);
  EXPECT_EQ(out.strokes[0].from, (CPoint{20, 70}));
  EXPECT_EQ(out.strokes[0].to, (CPoint{23, 70}));  // 22.5 rounded away from zero
  EXPECT_GT(out.strokes[1].from.y, 70);            // the second line lower on the page
}

TEST_F(Leaders, TransformsKeepTheTextReadable) {
  CMxLtext t;
  t.ckLoadDef(&db, -1);
  t.m_tip = {0, 0}, t.m_base = {10, 10}, t.m_ulEnd = {15, 10};
  t.ckRotate({0, 0}, 0, -1, &db);  // half a turn
  EXPECT_TRUE(PtNear(t.m_base, -10, -10, 1e-12));
  EXPECT_EQ(t.m_text.m_placement, 7);
  EXPECT_TRUE(PtNear(t.m_text.m_dir, 1, 0, 1e-12));
  t._ckMirror(0);  // the underline still runs left
  EXPECT_EQ(t.m_text.m_placement, 7);
  t.ckMirror({0, 0}, 1, 0, &db);  // about the vertical axis: it runs right again
  EXPECT_EQ(t.m_text.m_placement, 1);
  EXPECT_TRUE(PtNear(t.m_base, 10, 10, 1e-12));
}

TEST_F(Leaders, TheTextsMovableKnotsAreItsOwnPoints) {
  CMxLtext t;
  t.ckLoadDef(&db, -1);
  t.m_tip = {0, 0}, t.m_base = {10, 10}, t.m_ulEnd = {15, 10};
  int n = 0;
  tagDVT2D* k = t.ckGetMovKnots(&n);
  ASSERT_EQ(n, 3);
  EXPECT_TRUE(PtNear(k[0], 0, 0, 0) && PtNear(k[1], 10, 10, 0) && PtNear(k[2], 15, 10, 0));
  // The feature points are the same three, the underline end marked.
  int count = 0, closed = -1;
  const unsigned char* kinds = nullptr;
  CKObjMix* asObject = &t;
  EXPECT_EQ(asObject->ckGetPaFeatureVts(&count, &kinds, &closed), k);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(closed, 0);
  ASSERT_NE(kinds, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(kinds, kinds + 3), (std::vector<unsigned char>{0, 0, 0xFC}));
  k[1] = {12, 8};  // a caller moving the base moves the entity's base
  EXPECT_TRUE(PtNear(t.m_base, 12, 8, 0));
  CMxLtext copy(t);
  tagDVT2D* c = copy.ckGetMovKnots(nullptr);
  EXPECT_NE(c, k);
  c[0] = {1, 1};
  EXPECT_TRUE(PtNear(copy.m_tip, 1, 1, 0));
  EXPECT_TRUE(PtNear(t.m_tip, 0, 0, 0)) << "the copy's points are its own";
}

TEST_F(Leaders, TextRegionAndDrawing) {
  CMxLtext t;
  t.ckLoadDef(&db, -1);
  t.m_tip = {0, 0}, t.m_base = {10, 10}, t.m_ulEnd = {11, 10};
  t.m_text.ckSetStr("AB");
  CKDReg2D r;
  t.ckCalReg2D(&r, &db);
  // "AB": two cells of 2.5 and a spacing of 1; the underline end moves to the text's end.
  EXPECT_TRUE(PtNear(t.m_ulEnd, 16, 10, 1e-9));
  EXPECT_GE(r.xmax, 16);
  EXPECT_GE(r.ymax, 15);
  EXPECT_TRUE(PtNear(r.kGetVtMin(), 0, 0, 1e-9));  // the tip, its mark pointing up the leader

  t.ckDraw(&dc);
  // The leader from the tip to the base is drawn, the underline, the mark and the text's frame.
  bool leader = false;
  for (const auto& s : out.strokes) leader |= s.from == CPoint{0, 100} && s.to == CPoint{10, 90};
  EXPECT_TRUE(leader);
  EXPECT_GE(out.strokes.size(), 1u + 1u + 2u + 4u);

  CMxLtext empty;
  empty.ckLoadDef(&db, -1);
  empty.m_tip = {0, 0}, empty.m_base = {10, 0}, empty.m_ulEnd = {30, 0};
  empty.ckDraw(&dc);
  EXPECT_TRUE(PtNear(empty.m_ulEnd, 11, 0, 1e-12));  // 1 mm from the base

  t.m_printFig = std::make_unique<CMxSubGrp>(2);
  CMxLtext copy(t);
  EXPECT_EQ(copy.m_printFig, nullptr);
  EXPECT_NE(copy.m_text.ckGetData(), t.m_text.ckGetData());
}

TEST_F(Leaders, PrintFigureTurnedWithItsText) {
  CMxLtext t;
  t.ckLoadDef(&db, -1);
  t.m_tip = {0, 0}, t.m_base = {10, 0}, t.m_ulEnd = {30, 0};
  t.m_text.ckSetStr(
      "AB\x1Cn"
      "C");
  t.ckCalcPrintFig({0, 0}, 1, 0, &db, nullptr);  // a quarter turn about the origin
  ASSERT_TRUE(t.m_printFig);
  CMxSubGrp& fig = *t.m_printFig;
  ASSERT_EQ(fig.m_nCount, 4);  // the leader, two underlines, the mark
  tagDVT2D ends[2];
  ASSERT_EQ(fig.ckGetObj(0)->ckGetFeatureVts(ends), 2);
  EXPECT_TRUE(PtNear(ends[0], 0, 0, 1e-12));
  EXPECT_TRUE(PtNear(ends[1], 0, 10, 1e-12));  // the base turned
  fig.ckGetObj(1)->ckGetFeatureVts(ends);      // the first underline, "AB" 6 long, now upwards
  EXPECT_TRUE(PtNear(ends[0], 0, 10, 1e-12));
  EXPECT_TRUE(PtNear(ends[1], 0, 16, 1e-9));
  EXPECT_EQ(fig.ckGetObj(3)->ckType(), kTypeSubTerm);
  EXPECT_TRUE(PtNear(t.m_text.m_dir, 0, 1, 1e-12));
  EXPECT_TRUE(PtNear(t.m_printPos, 6, 10, 1e-9));  // (10, -6): a line of 5 and a gap of 1 below the base, turned
  EXPECT_TRUE(PtNear(t.m_ulEnd, 11, 0, 1e-12));
  t.ckCalcPrintFig({0, 0}, 0, 1, &db, nullptr);  // a new figure replaces the old
  EXPECT_EQ(t.m_printFig->m_nCount, 4);
}

}  // namespace
}  // namespace ombrel
