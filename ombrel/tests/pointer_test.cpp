// Markers and symbols: defaults, regions at the print scale, the drawing filter of the
// figure and the text, drawing, transforms of the symbol's angle, its chain check, deep
// copies and the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/pointer.h"
#include "ombrel/transform.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

TEST(Marker, DefaultsAndRegion) {
  CMxBase db;
  db.m_env.ckSetPScale(6, 2.0, "1/2");
  std::unique_ptr<CMxEnt> e(CMxEnt::ckCreate(kTypeMarker));
  ASSERT_TRUE(e);
  auto* m = static_cast<CMxMarker*>(e.get());
  m->ckLoadDef(&db, -1);
  EXPECT_EQ(m->m_text.m_placement, 5);
  EXPECT_EQ(m->m_diameter, 10.0);
  EXPECT_EQ(m->m_attr.m_color, db.m_def.m_pointer.color);
  m->m_text.ckSetStr("12");
  CKDReg2D r;
  m->ckCalReg2D(&r, &db);
  EXPECT_TRUE(PtNear(r.kGetVtMin(), -10, -10, 1e-9));  // the circle at twice the diameter
  EXPECT_TRUE(PtNear({r.xmax, r.ymax}, 10, 10, 1e-9));
  // The text box is centred on the marker, in the scaled font: two half-width cells of 5 and a spacing of 2.
  EXPECT_TRUE(PtNear(m->m_box[0], -6, -5, 1e-9));
  EXPECT_TRUE(PtNear(m->m_box[2], 6, 5, 1e-9));
}

TEST(Marker, FilterAndDrawing) {
  kMixLoadEnv(nullptr, 0);
  CMxBase db;
  CMxMarker m;
  m.ckLoadDef(&db, -1);
  m.m_attr.m_color = 3, m.m_attr.m_color2 = 1;
  m.m_text.ckSetStr("7");
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  EXPECT_EQ(m.ckIsDrawFig(&dc), 1);
  db.m_filter.m_actColor = 1, db.m_filter.m_colors[2] = 0;  // colour 3 off
  EXPECT_EQ(m.ckIsDrawFig(&dc), 0);
  EXPECT_EQ(m.m_figSwitch, 0);
  EXPECT_EQ(m.ckIsDrawStr(&dc), 1);  // the text goes by the second colour
  m.m_attr.m_attr |= 1;              // a construction line always passes
  EXPECT_EQ(m.ckIsDrawFig(&dc), 1);
  m.m_attr.m_attr &= ~1;

  // Without the figure the text's frame alone is drawn (4 sides).
  EXPECT_EQ(m.ckDraw(&dc), 1);
  EXPECT_EQ(out.strokes.size(), 4u);
  EXPECT_TRUE(out.polygons.empty() && out.polylines.empty());
  db.m_filter.m_actColor = 0;
  m.ckDraw(&dc);
  EXPECT_GT(out.polygons.size() + out.polylines.size(), 0u);  // and the circle with it
}

// Through the transform entry a group uses: the position turns, mirrors and scales; the
// size (paper millimetres) and the text's direction stay.
TEST(Marker, TransformsCarryThePositionAlone) {
  CMxBase db;
  CMxMarker m;
  m.ckLoadDef(&db, -1);
  m.m_centre = {10, 0};
  CKTrans t;
  t.ckInitAsRotate({0, 0}, 1, 0);
  m.ckTrans(t, &db);
  EXPECT_TRUE(PtNear(m.m_centre, 0, 10, 1e-12));
  EXPECT_TRUE(PtNear(m.m_text.m_dir, 1, 0, 0));
  t.ckInitAsMirror({0, 4}, 0.0, 1.0);  // the line y = 4
  m.ckTrans(t, &db);
  EXPECT_TRUE(PtNear(m.m_centre, 0, -2, 1e-12));
  t.ckInitAsMirror({3, 0}, 1.0, 0.0);  // the line x = 3
  m.ckTrans(t, &db);
  EXPECT_TRUE(PtNear(m.m_centre, 6, -2, 1e-12));
  t.ckInitAsScale({2, 0}, 3);
  m.ckTrans(t, &db);
  EXPECT_TRUE(PtNear(m.m_centre, 14, -6, 1e-12));
  EXPECT_EQ(m.m_diameter, 10.0);
}

class Balloon : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    b.ckLoadDef(&db, -1);
    b.m_pts[0] = {20, 0}, b.m_pts[1] = {0, 0};
    dc.kInit(0, 100, 1, -1);
    dc.m_pDC = &out;
    dc.m_pBase = &db;
  }
  CMxBase db;
  CMxBaln b;
  RecordingDC out;
  CKDC dc;
};

TEST_F(Balloon, DefaultsAndRegions) {
  std::unique_ptr<CMxEnt> made(CMxEnt::ckCreate(kTypeBaln));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->ckType(), kTypeBaln);
  EXPECT_EQ(b.m_size, 10.0);
  EXPECT_EQ(b.m_termKind, 1);
  EXPECT_EQ(b.m_termSize, 3.0);
  EXPECT_EQ(b.m_text.m_placement, 5);
  _CMxPointrerAttr a;
  b.ckGetCMxPointrerAttr(&a);
  EXPECT_EQ(a.m_figSize, 10.0);
  EXPECT_EQ(a.m_termKind, 1);
  // A marker fills its size alone, leaving the mark's size and kind as they were.
  CMxMarker m;
  m.m_diameter = 7;
  a.m_termSize = 9;
  m.ckGetCMxPointrerAttr(&a);
  EXPECT_EQ(a.m_figSize, 7.0);
  EXPECT_EQ(a.m_termSize, 9.0);
  EXPECT_EQ(a.m_termKind, 1);

  // Without text: the circle of radius 5 and P0, widened below and above by the open arrow's
  // legs (3 long at 10 degrees about the leader).
  CKDReg2D r;
  b.ckCalReg2D(&r, &db);
  const double leg = 3 * std::sin(M_PI / 18);
  EXPECT_NEAR(r.xmin, -5, 1e-9);
  EXPECT_NEAR(r.xmax, 20, 1e-9);
  EXPECT_NEAR(r.ymax, 5, 1e-9);
  b.m_termKind = 0;
  b.ckCalReg2D(&r, &db);
  EXPECT_NEAR(r.ymin, -5, 1e-9);
  b.m_size = 1;  // a small circle: the mark's legs reach past it
  b.m_termKind = 1;
  b._ckCalReg2D_Line(&r, &db);
  EXPECT_NEAR(r.ymin, -leg, 1e-9);
  b.ckCalReg2D(&r, &db);  // an empty text still counts one paper millimetre about the centre
  EXPECT_NEAR(r.ymin, -1, 1e-9);

  // A text: its model box at twice the print scale, widened by one paper millimetre (2).
  db.m_env.ckSetPScale(6, 2.0, "1/2");
  b.m_text.ckSetStr("ABCDEFGH");
  b.ckCalReg2D(&r, &db);
  EXPECT_NEAR(r.ymax, b.m_text.m_height * 2 / 2 + 2, 1e-9);  // centred: half the scaled height, plus 2
  EXPECT_NEAR(r.xmin, b.m_box[0].x - 2, 1e-9);
  EXPECT_LT(r.xmin, -10);
}

TEST_F(Balloon, LeaderOnlyFromOutsideTheCircle) {
  struct Case {
    const char* what;
    tagDVT2D p0;
    bool leader;
  } cases[] = {{"outside", {20, 0}, true}, {"inside", {3, 0}, false}, {"on the circle", {5, 0}, false}};
  for (const Case& c : cases) {
    out = RecordingDC();
    b.m_pts[0] = c.p0;
    b.ckDrawFig(&dc);
    ASSERT_FALSE(out.strokes.empty()) << c.what;
    int maxX = -1000, maxAbsY = 0;
    for (const auto& s : out.strokes) {
      maxX = std::max({maxX, s.from.x, s.to.x});
      maxAbsY = std::max({maxAbsY, std::abs(s.from.y - 100), std::abs(s.to.y - 100)});
    }
    EXPECT_EQ(maxAbsY, 5) << c.what;  // the circle of radius 5 in every case
    if (c.leader) {
      EXPECT_EQ(out.strokes[0].from, (CPoint{20, 100})) << c.what;
      EXPECT_EQ(out.strokes[0].to, (CPoint{5, 100})) << c.what;
      EXPECT_GT(out.strokes.size(), out.polylines.back().size() - 1 + 1) << c.what;  // line and mark beside the circle
    } else {
      EXPECT_EQ(maxX, 5) << c.what;
      EXPECT_EQ(out.polylines.size(), 1u) << c.what;
    }
  }
}

TEST_F(Balloon, DrawingTransformsAndCopies) {
  b.m_text.ckSetStr("12");
  b.ckDraw(&dc);
  EXPECT_GT(out.strokes.size(), 4u);  // leader, mark, circle and the text's frame
  EXPECT_GT(b.m_reg.xmax, 19.9);

  b.ckMove(1, 2);
  EXPECT_TRUE(PtNear(b.m_pts[0], 21, 2, 0));
  EXPECT_TRUE(PtNear(b.m_pts[1], 1, 2, 0));
  b.ckRotate({1, 2}, 1, 0, &db);  // a quarter turn about the centre
  EXPECT_TRUE(PtNear(b.m_pts[0], 1, 22, 1e-12));
  b._ckMirror(0);
  EXPECT_TRUE(PtNear(b.m_pts[0], 1, -22, 1e-12));
  b.ckScale({1, -2}, 2, &db);
  EXPECT_TRUE(PtNear(b.m_pts[0], 1, -42, 1e-12));

  std::unique_ptr<CKObjMix> copy(b.ckDup());
  auto* c = static_cast<CMxBaln*>(copy.get());
  EXPECT_NE(c->m_text.ckGetData(), b.m_text.ckGetData());
  EXPECT_STREQ(c->m_text.ckGetData(), "12");
  EXPECT_TRUE(PtNear(c->m_pts[1], 1, -2, 1e-12));
}

class Symbol : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    s.m_name.ckSetStr("valve");
    // A 10 by 10 square of four lines.
    s.m_geometry.ckInit(4);
    const tagDVT2D p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 4; ++i) s.m_geometry.ckStackLine(static_cast<std::uint16_t>(i), p[i], p[i + 1]);
    s.m_origin = {5, 5};
    dc.kInit(0, 100, 1, -1);
    dc.m_pDC = &out;
    dc.m_pBase = &db;
    db.m_env.kSetEnvSymbolDisp(1);
  }
  CMxBase db;
  CMxSymb s;
  RecordingDC out;
  CKDC dc;
};

TEST_F(Symbol, DrawnOnScreenOnly) {
  struct Case {
    const char* what;
    bool named, switchOn, printing;
    std::size_t strokes;
  } cases[] = {
      {"shown", true, true, false, 4},
      {"printing", true, true, true, 0},
      {"symbol switch off", true, false, false, 0},
      {"no name", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    if (!c.named) s.m_name.ckEmpty();
    db.m_env.kSetEnvSymbolDisp(c.switchOn);
    out.printing = c.printing;
    out.strokes.clear();
    EXPECT_EQ(s.ckDraw(&dc), 1) << c.what;
    EXPECT_EQ(out.strokes.size(), c.strokes) << c.what;
    if (!out.strokes.empty()) {
      EXPECT_EQ(out.strokes[0].pen.color, CKUi::sm_rgbs[25]) << c.what;
    }
  }
  CKDReg2D r;
  s.ckCalReg2D(&r, &db);  // no label is ever shown: the origin alone
  EXPECT_TRUE(PtNear(r.kGetVtMin(), 5, 5, 0));
  EXPECT_EQ(r.xmax, 5);
  EXPECT_NEAR(s.m_reg.xmax, 10, 1e-12);  // the geometry's own region
}

TEST_F(Symbol, TransformsAndModes) {
  s.ckRotate({0, 0}, -1, 0, &db);  // -pi/2 from 0
  EXPECT_NEAR(s.m_angle, 3 * M_PI / 2, 1e-12);
  EXPECT_TRUE(PtNear(s.m_origin, 5, -5, 1e-12));
  s._ckMirror(0);
  EXPECT_NEAR(s.m_angle, M_PI / 2, 1e-12);
  EXPECT_TRUE(PtNear(s.m_origin, 5, 5, 1e-12));
  s.m_size = 2;
  s.ckScale({0, 0}, 3, &db);
  EXPECT_EQ(s.m_size, 6);
  EXPECT_TRUE(PtNear(s.m_origin, 15, 15, 1e-12));
  const tagDVT2D same{15, 15}, other{1, 2};
  EXPECT_EQ(s.ckChxKnotVt(0, &same, &db), 0);
  EXPECT_EQ(s.ckChxKnotVt(0, &other, &db), 1);
  EXPECT_TRUE(PtNear(s.m_origin, 1, 2, 0));
  const int modes[][2] = {{0, 3}, {1, 1}, {2, 5}, {7, 1}};
  for (const auto& m : modes) EXPECT_EQ(CMxSymb::s_ckIndexToSymbMode(m[0]), m[1]);
  EXPECT_EQ(CMxSymb::s_ckSymbModeToIndex(3), 0);
  EXPECT_EQ(CMxSymb::s_ckSymbModeToIndex(4), 1);
  EXPECT_EQ(CMxSymb::s_ckSymbModeToIndex(5), 2);
}

TEST_F(Symbol, ChainCheckAndDeepCopies) {
  EXPECT_EQ(s.ckCheckChain(), 1);
  EXPECT_EQ(s.m_chainCount, 1);
  EXPECT_EQ(s.m_chain[0], 4);
  std::unique_ptr<CKObjMix> dup(s.ckDup());
  auto* copy = static_cast<CMxSymb*>(dup.get());
  EXPECT_NE(copy->m_geometry.ckGetObj(0), s.m_geometry.ckGetObj(0));
  EXPECT_NE(copy->m_name.ckGetData(), s.m_name.ckGetData());
  EXPECT_STREQ(copy->ckGet_CMxStr()->ckGetData(), s.ckGet_CMxStr()->ckGetData());
  EXPECT_NE(copy->m_chain.get(), s.m_chain.get());
  EXPECT_EQ(copy->m_chain[0], 4);
  CMxSymb assigned;
  assigned = s;
  EXPECT_EQ(assigned.m_geometry.m_nCount, 4);

  CMxSymb empty;  // an empty geometry fails once and is not checked again
  EXPECT_EQ(empty.ckCheckChain(), 0);
  EXPECT_LT(empty.m_chainCount, 0);
  EXPECT_EQ(empty.ckCheckChain(), 0);
}

}  // namespace
}  // namespace ombrel
