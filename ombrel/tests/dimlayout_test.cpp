// Length, radius, single-arrow, angle and arc-length dimensions laid out and drawn: extension lines from gap, span and
// overshoot, the inside rule, text direction, side and offset, leaders of moved texts, the break of the dimension line
// around the text, the figure's lines and marks, transforms of moved texts, and drawing through a device without ink
// outside the region.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/dim.h"
#include "ombrel/display.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

const double kCos10 = std::cos(M_PI / 18);

// Every stroke drawn lies within the region on the device (1 unit for rounding).
void ExpectInkInside(const RecordingDC& out, const CKDC& dc, const CKDReg2D& region) {
  CRect r;
  dc.kMMtoIDC(&region, &r);
  for (const auto& s : out.strokes) {
    for (const CPoint& p : {s.from, s.to}) {
      EXPECT_GE(p.x, std::min(r.left, r.right) - 1);
      EXPECT_LE(p.x, std::max(r.left, r.right) + 1);
      EXPECT_GE(p.y, std::min(r.top, r.bottom) - 1);
      EXPECT_LE(p.y, std::max(r.top, r.bottom) + 1);
    }
  }
}

// Draws the dimension through a device at 4 units a millimetre: some ink, none outside its region.
void ExpectDrawnInside(CMxDim& d, CMxBase& db, const char* what) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(400, 400, 4, -4);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  EXPECT_EQ(d.ckDraw(&dc), 1) << what;
  EXPECT_FALSE(out.strokes.empty()) << what;
  SCOPED_TRACE(what);
  ExpectInkInside(out, dc, d.m_reg);
}

class LengthDim : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    db.m_def.ckSetDefDimDir(1);
    d.ckLoadDefAttr(&db, 0xFFFF);
    d.ckLoadDefText(&db);
    d.m_dimAttr.ckSetDimA_sw1(1), d.m_dimAttr.ckSetDimA_sw2(1);
    d.m_dimAttr.m_term1 = d.m_dimAttr.m_term2 = 1;
    d.m_ds[0] = 1, d.m_ds[2] = 2, d.m_ds[3] = d.m_ds[4] = 3;
  }
  // Measured points a and b, the base line through base: vertical when a and b are, sloped
  // along them when dir is set, else horizontal.
  void Place(tagDVT2D a, tagDVT2D b, tagDVT2D base, tagDVT2D ref, double span, bool along = false) {
    tagDVT2D p[14] = {};
    p[0] = a, p[1] = b;
    d.m_vts[0] = a, d.m_vts[1] = b;
    const tagDVT2D dir = a.x == b.x ? tagDVT2D{0, 1} : along ? tagDVT2D{b.x - a.x, b.y - a.y} : tagDVT2D{1, 0};
    CMxDiml::s_ckCalDimlBasePoint(d.m_vts, dir, base);
    p[2] = d.m_vts[2], p[3] = d.m_vts[3], p[5] = ref, p[11] = ref;
    d.m_ds[1] = span;
    d.ckChxEntPnt(&db, p, 1, nullptr);
  }
  CMxBase db;
  CMxDiml d;
};

TEST_F(LengthDim, ExtensionLinesFromGapSpanAndOvershoot) {
  struct Case {
    const char* what;
    tagDVT2D a, b;
    double gap, span, overshoot;
    tagDVT2D ref;
    tagDVT2D p4, p6, p8, p9, p10;
  } cases[] = {
      {"plain", {0, 0}, {100, 0}, 1, 20, 2, {50, 30}, {0, 20}, {0, 1}, {0, 22}, {100, 22}, {50, 20}},
      {"span below", {0, 0}, {100, 0}, 1, 20, 2, {50, -30}, {0, -20}, {0, -1}, {0, -22}, {100, -22}, {50, -20}},
      {"no gap", {0, 0}, {100, 0}, 0, 20, 2, {50, 30}, {0, 20}, {0, 0}, {0, 22}, {100, 22}, {50, 20}},
      {"gap past the line", {0, 19.5}, {100, 0}, 1, 20, 2, {50, 30}, {0, 20}, {0, 20}, {0, 22}, {100, 22}, {50, 20}},
      {"no overshoot", {0, 0}, {100, 0}, 1, 20, 0, {50, 30}, {0, 20}, {0, 1}, {0, 20}, {100, 20}, {50, 20}},
      // The first measured point on the dimension line copies the second line's overshoot.
      {"line through point 0", {0, 20}, {100, 0}, 1, 20, 2, {50, 30}, {0, 20}, {0, 20}, {0, 22}, {100, 22}, {50, 20}},
      {"vertical", {0, 0}, {0, 50}, 1, 10, 2, {-30, 25}, {-10, 0}, {-1, 0}, {-12, 0}, {-12, 50}, {-10, 25}},
  };
  for (const Case& c : cases) {
    SetUp();
    d.m_ds[0] = c.gap, d.m_ds[2] = c.overshoot;
    Place(c.a, c.b, {0, 0}, c.ref, c.span);
    EXPECT_PT_NEAR(d.m_vts[4], c.p4.x, c.p4.y, 1e-9) << c.what;
    EXPECT_PT_NEAR(d.m_vts[6], c.p6.x, c.p6.y, 1e-9) << c.what;
    EXPECT_PT_NEAR(d.m_vts[8], c.p8.x, c.p8.y, 1e-9) << c.what;
    EXPECT_PT_NEAR(d.m_vts[9], c.p9.x, c.p9.y, 1e-9) << c.what;
    EXPECT_PT_NEAR(d.m_vts[10], c.p10.x, c.p10.y, 1e-9) << c.what;
    EXPECT_NEAR(d.ckGetDimnAutoValue(), c.a.x == c.b.x ? 50 : 100, 1e-9) << c.what;
  }
}

TEST_F(LengthDim, ParallelSpanStaysOnItsSideThroughRecomputing) {
  d.m_dimAttr.m_kind = 2;
  Place({0, 0}, {100, 0}, {0, 0}, {50, -30}, 20);
  EXPECT_PT_NEAR(d.m_vts[4], 0, -20, 1e-9);
  for (int i = 0; i < 3; ++i) {
    d.ckChxEntPnt(&db, nullptr, 1, nullptr);
    EXPECT_PT_NEAR(d.m_vts[4], 0, -20, 1e-9) << i;
  }
}

TEST_F(LengthDim, HalfDimensionGapIsAFractionOfTheLine) {
  // Kind 5 with the distance from point 1 to point 4 equal to the gap.
  d.m_dimAttr.m_kind = 5;
  tagDVT2D p[14] = {};
  p[0] = {0, 0}, p[1] = {100, 0}, p[3] = {100, 1}, p[4] = {100, 1};
  d.m_ds[0] = 1, d.m_ds[2] = 0;
  d.ckCalDimLnVts(&db, p);
  EXPECT_PT_NEAR(p[5], 100, 1.0 / 3, 1e-12);  // (g p4 + 2g p1) / 3g
  EXPECT_PT_NEAR(p[6], 100, 1, 0);
}

TEST_F(LengthDim, InsideWhenMarksAndTextFit) {
  const tagDVT2D p[6] = {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 20}, {100, 20}};
  const double marks = 2 * 3 * kCos10;
  struct Case {
    int mode;
    double text;
    int inside;
  } cases[] = {{0, 100 - marks, 1}, {0, 100 - marks + 1e-3, 0}, {1, 100 - marks - 2, 1}, {1, 100 - marks - 1, 0}};
  for (const Case& c : cases) {
    db.m_env.kSetEnvDimMode_sstd(c.mode);
    EXPECT_EQ(d.ckCalDimLnSideDir(&db, p, c.text, 5), c.inside) << c.mode << " " << c.text;
    EXPECT_EQ(d.m_dimAttr.kmDimA_dir(), c.inside);
  }
  db.m_def.ckSetDefDimDir(0);
  EXPECT_EQ(d.ckCalDimLnSideDir(&db, p, 1, 5), 0);
}

TEST_F(LengthDim, TextTooWideBetweenTheMarks) {
  // The line from (0, 20) to (100, 20) with marks of 3 and 4: the allowance is twice the larger.
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  d.m_ds[4] = 4;
  const double room = 100 - 2 * 4 * kCos10;
  struct Case {
    const char* what;
    int kind;  // of both marks
    int mode;
    double width, scale;
    int expected;
  } cases[] = {
      {"narrower than the room", 1, 0, room - 0.01, 1, 0},
      {"wider than the room", 1, 0, room + 0.01, 1, 1},
      {"marks counted at the scale", 1, 0, room + 0.01, 0.5, 0},
      {"a slash reaches sin 45 along the line", 2, 0, 100 - 2 * 4 * M_SQRT1_2 - 0.01, 1, 0},
      {"wider than beside slashes", 2, 0, 100 - 2 * 4 * M_SQRT1_2 + 0.01, 1, 1},
      {"a moved text never asks", 1, 1, 200, 1, 0},
  };
  for (const Case& c : cases) {
    d.m_dimAttr.m_term1 = d.m_dimAttr.m_term2 = static_cast<std::uint8_t>(c.kind);
    d.m_dimAttr.m_leaderMode = static_cast<std::uint8_t>(c.mode);
    d.m_box[0] = {0, 0}, d.m_box[1] = {c.width, 0};
    EXPECT_EQ(CMxDim::s_ckIsNeedOutTerm(&d, c.scale), c.expected) << c.what;
  }
  d.m_dimAttr.m_leaderMode = 0;
  d.m_dimAttr.m_kind = 10;  // a radius kind has no room to measure
  EXPECT_EQ(CMxDim::s_ckIsNeedOutTerm(&d, 1), 0);
}

TEST_F(LengthDim, TextDirectionReadsRightOrUp) {
  struct Case {
    tagDVT2D a, b;
    int sstd;
    int result;
    tagDVT2D dir;
  } cases[] = {
      {{0, 0}, {10, 0}, 0, 1, {1, 0}},
      {{10, 0}, {0, 0}, 0, 1, {1, 0}},
      {{0, 0}, {0, 10}, 0, 1, {0, 1}},
      {{0, 10}, {0, 0}, 0, 1, {0, 1}},
      {{0, 0}, {-10, -10}, 0, 1, {M_SQRT1_2, M_SQRT1_2}},
      {{0, 0}, {0, 10}, 2, 1, {1, 0}},     // horizontal texts
      {{3, 3}, {3, 3}, 0, 0, {0.6, 0.8}},  // coincident: unchanged
  };
  for (const Case& c : cases) {
    db.m_env.kSetEnvDimMode_sstd(c.sstd);
    d.m_text.m_dir = {0.6, 0.8};
    EXPECT_EQ(d.ckCalDimTextAngle(&db, c.a, c.b, nullptr), c.result);
    EXPECT_PT_NEAR(d.m_text.m_dir, c.dir.x, c.dir.y, 1e-12) << c.a << c.b;
  }
}

TEST_F(LengthDim, TextOffsetAndPlacementOnTheLine) {
  db.m_env.m_textOffset = 1.5;
  struct Case {
    const char* what;
    tagDVT2D a, b, ref;
    double text;
    int sstd;
    int code;
    double x, y;
  } cases[] = {
      {"horizontal, fits", {0, 0}, {100, 0}, {50, 30}, 20, 0, 4, 0, 1.5},
      {"vertical, fits: left of the line", {0, 0}, {0, 50}, {-30, 25}, 20, 0, 4, -1.5, 0},
      {"exactly as long does not fit", {0, 0}, {100, 0}, {50, 30}, 100, 0, 4, 0, 2 + 1.5},
      {"mode 3 horizontal as mode 0", {0, 0}, {100, 0}, {50, 30}, 20, 3, 4, 0, 1.5},
      {"mode 3 sloped: centred", {0, 0}, {100, 100}, {0, 100}, 20, 3, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    db.m_env.kSetEnvDimMode_sstd(c.sstd);
    Place(c.a, c.b, {0, 0}, c.ref, 20, true);
    double x = -1, y = -1;
    EXPECT_EQ(d.ckCalDimLnTextRefOffset(&db, d.m_vts, c.text, &x, &y), c.code) << c.what;
    EXPECT_NEAR(x, c.x, 1e-9) << c.what;
    EXPECT_NEAR(y, c.y, 1e-9) << c.what;
    EXPECT_EQ(d.m_text.m_hExtra, x);
    EXPECT_EQ(d.m_text.m_placement, c.code);
  }
}

TEST_F(LengthDim, LeadersOfMovedTexts) {
  // Along the dimension line: a foot midway takes the second end; beyond an end the foot itself.
  tagDVT2D foot, dir;
  std::uint8_t mode = 0;
  EXPECT_EQ(CMxDim::s_ckCalLlinParlVt({0, 0}, {10, 0}, {5, 3}, &foot, &dir, &mode), 1);
  EXPECT_EQ(mode, 4);
  EXPECT_PT_NEAR(dir, 1, 0, 0);
  EXPECT_EQ(CMxDim::s_ckCalLlinParlVt({0, 0}, {10, 0}, {-4, 3}, &foot, &dir, &mode), 0);
  EXPECT_EQ(mode, 5);
  EXPECT_PT_NEAR(foot, -4, 0, 0);

  // A text led along the dimension line: from the second end for a foot midway, its leader
  // running on by the mark size; beyond the first end the foot itself.
  db.m_env.m_textOffset = 1;
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  tagDVT2D end;
  d.ckCalRefOffset_LlinParl(&db, {50, 25}, &end);
  EXPECT_EQ(d.m_dimAttr.m_leaderMode, 4);
  EXPECT_PT_NEAR(end, 103, 20, 1e-12);
  EXPECT_PT_NEAR(d.m_vts[12], 100, 20, 1e-12);
  EXPECT_EQ(d.m_text.m_placement, 1);
  EXPECT_PT_NEAR((tagDVT2D{d.m_text.m_hExtra, d.m_text.m_vExtra}), 3, 1, 1e-12);
  d.ckCalRefOffset_LlinParl(&db, {-7, 25}, &end);
  EXPECT_EQ(d.m_dimAttr.m_leaderMode, 5);
  EXPECT_PT_NEAR(end, -7, 20, 1e-12);
  EXPECT_EQ(d.m_text.m_placement, 7);  // the up normal of a leftward leader is turned
  EXPECT_PT_NEAR((tagDVT2D{d.m_text.m_hExtra, d.m_text.m_vExtra}), -7, 1, 1e-12);
  d.m_dimAttr.m_leaderMode = 0;

  // Modes 2 and 3 put the leader point symmetrically about the line at the gap.
  db.m_env.m_textOffset = 2;
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  d.m_vts[13] = {1, 0};
  d.m_text.m_hExtra = d.m_text.m_vExtra = 0;
  tagDVT2D at[2];
  for (std::uint8_t m : {2, 3}) {
    std::uint8_t mm = m;
    EXPECT_EQ(d.ckGetDimnLlin(&db, d.m_vts, &at[m - 2], &mm, 0), 1);
  }
  EXPECT_PT_NEAR(at[0], 50, 18, 1e-12);
  EXPECT_PT_NEAR(at[1], 50, 22, 1e-12);

  // A free leader running left: mode 3, right-aligned, text reading right.
  _CMxFont f;
  CMxDim::s_ckCalRefOffset_LlinFree(&db, {-1, 0}, {10, 10}, {0, 0}, &f, &mode);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(f.m_placement, 7);
  EXPECT_PT_NEAR(f.m_dir, 1, 0, 0);
  EXPECT_NEAR(f.m_hExtra, 10, 1e-12);
  EXPECT_NEAR(f.m_vExtra, 12, 1e-12);
}

TEST_F(LengthDim, MovedTextsTurnAndMirror) {
  // A text offset of (10, 0) turns with the line by 90 degrees into (0, 10), aligned left.
  double x = 10, y = 0;
  std::uint8_t code = 7;
  const tagDVT2D before[2] = {{0, 0}, {10, 0}}, after[2] = {{0, 0}, {0, 10}};
  CMxDim::s_ckCalDimnLlinOffset(0, &x, &y, &code, before, after, 0);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 10, 1e-12);
  EXPECT_EQ(code, 1);

  // Mode 2 mirrored across a vertical axis becomes mode 3 with the columns swapped; a
  // horizontal axis keeps both.
  d.m_dimAttr.m_leaderMode = 2, d.m_text.m_placement = 1;
  d._ckMirrorDimFontLfFree(0, 1);
  EXPECT_EQ(d.m_dimAttr.m_leaderMode, 2);
  EXPECT_EQ(d.m_text.m_placement, 1);
  d._ckMirrorDimFontLfFree(1, 0);
  EXPECT_EQ(d.m_dimAttr.m_leaderMode, 3);
  EXPECT_EQ(d.m_text.m_placement, 7);

  // The gap change moves a led text along its normal.
  d.m_text.m_dir = {1, 0}, d.m_text.m_hExtra = 0, d.m_text.m_vExtra = 0;
  d.ckOnEnvTextOffsetChx(1, 3);
  EXPECT_PT_NEAR((tagDVT2D{d.m_text.m_hExtra, d.m_text.m_vExtra}), 0, 2, 0);

  // A whole dimension turned by 90 degrees keeps its text on its line.
  d.m_dimAttr.m_leaderMode = 0;
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  d.ckRotate({0, 0}, 1, 0, &db);
  EXPECT_PT_NEAR(d.m_vts[4], -20, 0, 1e-9);
  EXPECT_PT_NEAR(d.m_vts[10], -20, 50, 1e-9);
  EXPECT_PT_NEAR(d.m_text.m_dir, 0, 1, 1e-12);
  EXPECT_NEAR(d.ckGetDimnAutoValue(), 100, 1e-9);
}

TEST(LengthDimOblique, SideOfTheExtensionLinesAndTurningThemUpright) {
  tagDVT2D p[13] = {{0, 0}, {10, 0}};
  for (const auto& [end, left] : {std::pair<tagDVT2D, int>{{3, 5}, 1}, {{3, -5}, 0}, {{20, 0}, 0}}) {
    p[8] = end;
    EXPECT_EQ(CMxDiml::s_ckGetDstSsltDirFg(p), left) << end.x << "," << end.y;
  }
  // Extension lines of length 20 slanted by a, turned upright on the nearer normal whatever
  // side is asked for, the texts' anchor between their ends.
  struct Case {
    double slantDeg;
    int left;
    double endY;
  } cases[] = {{30, 1, 20}, {-30, 1, 20}, {30, 0, 20}, {210, 1, -20}, {170, 0, -20}, {-100, 0, -20}};
  for (const Case& c : cases) {
    const double a = c.slantDeg * M_PI / 180;
    tagDVT2D q[13] = {{0, 0}, {10, 0}};
    q[4] = {-20 * std::sin(a), 20 * std::cos(a)};
    q[5] = {10 - 20 * std::sin(a), 20 * std::cos(a)};
    CMxDiml::s_ckGetDstSsltPnts(q, c.left);
    SCOPED_TRACE(c.slantDeg);
    EXPECT_PT_NEAR(q[4], 0, c.endY, 1e-9);
    EXPECT_PT_NEAR(q[5], 10, c.endY, 1e-9);
    EXPECT_PT_NEAR(q[10], 5, c.endY, 1e-9);
  }
}

TEST(LengthDimOblique, BasePointsCarriedOverByTheTurnBetweenTwoDimensions) {
  // Sharing point 0: the turn is 90 degrees about it, a's points 2 and 3 turn about a's
  // points 0 and 1, b's relative base points become absolute, and a parallel member's point
  // 11 follows.
  tagDVT2D a[13] = {{0, 0}, {10, 0}, {0, 5}, {10, 5}}, b[13] = {{0, 0}, {0, 10}, {1, 2}, {3, 4}};
  a[11] = {5, 8}, b[11] = {1, 1};
  CMxDiml::s_reSetDimnDistBasePoint(2, a, b);
  EXPECT_PT_NEAR(a[2], -5, 0, 1e-12);
  EXPECT_PT_NEAR(a[3], 5, 0, 1e-12);
  EXPECT_PT_NEAR(b[2], 1, 2, 1e-12);
  EXPECT_PT_NEAR(b[3], 13, 4, 1e-12);
  EXPECT_PT_NEAR(a[0], -6, 5, 1e-12);
  EXPECT_PT_NEAR(b[11], -5, 6, 1e-12);

  // Apart: the turn (270 degrees) is at a's point 1 from a's point 0 to b's point 0; a half
  // dimension's point 7 follows.
  tagDVT2D c[13] = {{0, 0}, {10, 0}, {0, 5}, {10, 5}}, d[13] = {{10, 10}, {20, 0}, {1, 2}, {3, 4}};
  c[7] = {4, 6}, d[7] = {2, 2};
  CMxDiml::s_reSetDimnDistBasePoint(5, c, d);
  EXPECT_PT_NEAR(c[2], 5, 0, 1e-12);
  EXPECT_PT_NEAR(c[3], 15, 0, 1e-12);
  EXPECT_PT_NEAR(d[2], 1, 2, 1e-12);
  EXPECT_PT_NEAR(d[3], 23, 4, 1e-12);
  EXPECT_PT_NEAR(c[0], 6, 0, 1e-12);
  EXPECT_PT_NEAR(d[7], 12, 12, 1e-12);
}

TEST_F(LengthDim, ATextOnAFreeLeaderTakesTheSideItRunsTo) {
  db.m_env.ckSetPScale(1, 2.0, "1/2");
  db.m_env.m_textOffset = 1.5;
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  d.m_vts[12] = {70, 40};
  const tagDVT2D text = d.m_vts[10];
  struct Case {
    tagDVT2D along;
    int mode, placement;
    double dirY;
  } cases[] = {{{1, 0}, 2, 1, 0}, {{-1, 0}, 3, 7, 0}, {{-0.6, -0.8}, 3, 7, 0.8}};
  for (const Case& c : cases) {
    d.ckCalRefOffset_LlinFree(&db, c.along);
    EXPECT_EQ(d.m_dimAttr.m_leaderMode, c.mode);
    EXPECT_EQ(d.m_text.m_placement, c.placement);
    EXPECT_PT_NEAR(d.m_text.m_dir, std::sqrt(1 - c.dirY * c.dirY), c.dirY, 1e-12);
    // The leader's end in paper units from the text point, the gap along the text's normal.
    EXPECT_NEAR(d.m_text.m_hExtra, (70 - text.x) / 2 - c.dirY * 1.5, 1e-12);
    EXPECT_NEAR(d.m_text.m_vExtra, (40 - text.y) / 2 + d.m_text.m_dir.x * 1.5, 1e-12);
  }
}

TEST_F(LengthDim, BreakPointsAroundTheText) {
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  const tagDVT2D tp{50, 20};
  tagDVT2D out[2];
  d.m_dimAttr.kmDimA_SetInsideDir();
  struct Case {
    const char* what;
    int mode;
    double w, h;
    tagDVT2D o0, o1;
  } cases[] = {
      {"mode 0: no break", 0, 20, 5, {50, 20}, {50, 20}},
      {"mode 1: text and 1.5 mm each side", 1, 20, 5, {38.5, 20}, {61.5, 20}},
      {"mode 1: no room left", 1, 98, 5, {0, 20}, {100, 20}},
      {"mode 1: no text", 1, 0, 5, {50, 20}, {50, 20}},
      {"mode 2: clipped, 2 short", 2, 20, 5, {38, 20}, {62, 20}},
      {"mode 2: flat box", 2, 20, 0, {50, 20}, {50, 20}},
      {"mode 2: a box 1.5 from the ends breaks at the ends", 2, 97, 5, {0, 20}, {100, 20}},
      {"mode 3 on a horizontal line: no break", 3, 20, 5, {50, 20}, {50, 20}},
  };
  for (const Case& c : cases) {
    out[0] = out[1] = {-1, -1};
    d.ckGetDimentionVt(&db, c.mode, &tp, 5, c.w, c.h, 1, out);
    EXPECT_PT_NEAR(out[0], c.o0.x, c.o0.y, 1e-9) << c.what;
    EXPECT_PT_NEAR(out[1], c.o1.x, c.o1.y, 1e-9) << c.what;
  }
  // Outside: the line runs on by the extension past each end.
  d.m_dimAttr.kmDimA_SetOutsideDir();
  d.m_ds[8] = 4;
  d.ckGetDimentionVt(&db, 0, &tp, 5, 20, 5, 1, out);
  EXPECT_PT_NEAR(out[0], -4, 20, 1e-9);
  EXPECT_PT_NEAR(out[1], 104, 20, 1e-9);
}

// The figure's lines and the barbs of its marks.
struct Figure {
  std::vector<std::pair<tagDVT2D, tagDVT2D>> lines;
  std::vector<const CKMxSubTerm*> marks;
};

Figure Pieces(const CMxSubGrp* g) {
  Figure f;
  for (int i = 0; g && i < g->m_nCount; ++i) {
    const CMxSubEnt* e = g->m_ppObjs[i];
    if (e->ckType() == kTypeSubTerm) {
      f.marks.push_back(static_cast<const CKMxSubTerm*>(e));
    } else {
      tagDVT2D pts[2];
      const_cast<CMxSubEnt*>(e)->ckGetFeatureVts(pts);
      f.lines.emplace_back(pts[0], pts[1]);
    }
  }
  return f;
}

TEST_F(LengthDim, FigureWithMarksInsideAndOutside) {
  d.m_text.ckSetStr("x");
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  d.m_dimAttr.kmDimA_SetInsideDir();
  d.ckCalReg2DckDC(nullptr, &db);
  Figure f = Pieces(d.m_fig.get());
  ASSERT_EQ(f.lines.size(), 3u);  // two extension lines and the whole dimension line
  ASSERT_EQ(f.marks.size(), 2u);
  EXPECT_PT_NEAR(f.lines[0].first, 0, 1, 1e-9);
  EXPECT_PT_NEAR(f.lines[0].second, 0, 22, 1e-9);
  EXPECT_PT_NEAR(f.lines[1].first, 0, 20, 1e-9);
  EXPECT_PT_NEAR(f.lines[1].second, 100, 20, 1e-9);
  EXPECT_PT_NEAR(f.marks[0]->m_pts[0], 0, 20, 1e-9);
  EXPECT_GT(f.marks[0]->m_pts[1].x, 0);  // the barbs stand inside
  EXPECT_NEAR(f.marks[0]->m_pts[1].x, 3 * kCos10, 1e-9);
  EXPECT_LT(f.marks[1]->m_pts[1].x, 100);

  // The value text "100" stands above the middle of the line at the text gap.
  std::string text;
  d.m_text.ckGetStr(text);
  EXPECT_EQ(text, "100");
  EXPECT_EQ(d.m_text.m_placement, 4);
  EXPECT_NEAR((d.m_box[0].x + d.m_box[1].x) / 2, 50, 1e-9);
  EXPECT_NEAR(d.m_box[0].y, 20, 1e-9);

  d.m_dimAttr.kmDimA_SetOutsideDir();
  d.m_ds[8] = 4;
  d.ckCalReg2DckDC(nullptr, &db);
  f = Pieces(d.m_fig.get());
  EXPECT_LT(f.marks[0]->m_pts[1].x, 0);  // the barbs stand outside, pointing in
  EXPECT_GT(f.marks[1]->m_pts[1].x, 100);
  bool runsOn = false;
  for (const auto& l : f.lines) runsOn |= std::fabs(l.second.x + 4) < 1e-9 || std::fabs(l.first.x + 4) < 1e-9;
  EXPECT_TRUE(runsOn);
  EXPECT_NEAR(d.m_reg.xmin, -4, 1e-9);
  EXPECT_NEAR(d.m_reg.ymin, 0, 1e-9);
}

TEST_F(LengthDim, DrawnWithoutInkOutsideItsRegion) {
  d.m_text.ckSetStr("x");
  d.m_dimAttr.m_leaderMode = 0;
  Place({10, 10}, {90, 60}, {0, 80}, {0, 100}, 5, true);  // sloped
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 200, 2, -2);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  EXPECT_EQ(d.ckDraw(&dc), 1);
  ASSERT_GT(out.strokes.size(), 6u);
  ExpectInkInside(out, dc, d.m_reg);
  EXPECT_NEAR(d.ckGetDimnAutoValue(), std::hypot(80, 50), 1e-9);
}

TEST_F(LengthDim, OperationTextInTheOperationPen) {
  d.m_text.ckSetStr("x");
  d.m_dimAttr.m_leaderMode = 2;
  d.m_vts[13] = {M_SQRT1_2, M_SQRT1_2};
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 200, 2, -2);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  dc._ckSelectDrawPen(5, 0, 0);
  d.czDrawAsOpTx(dc);
  ASSERT_FALSE(out.strokes.empty());
  // Pen 29 lies past the colour table: the first colour.
  for (const auto& s : out.strokes) EXPECT_EQ(s.pen.color, CKUi::sm_rgbs[0]);
  EXPECT_EQ(dc.ckIsDrawAsOpTx(), 0);
  // The led text's box is its axis-parallel bounds, inside the region.
  EXPECT_EQ(d.m_box[0].y, d.m_box[1].y);
  EXPECT_EQ(d.m_box[1].x, d.m_box[2].x);
  EXPECT_LE(d.m_reg.xmin, d.m_box[0].x);
  EXPECT_GE(d.m_reg.ymax, d.m_box[2].y);
}

TEST_F(LengthDim, FactorySeriesAndCopies) {
  std::unique_ptr<CMxEnt> e(CMxEnt::ckCreate(kTypeDiml));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ckType(), kTypeDiml);
  d.m_dimAttr.m_kind = 2;
  d._ckRePutCMxDimAttr(3, 0, 14);
  EXPECT_EQ(d.m_dimAttr.m_sequence, 3);
  EXPECT_EQ(d.m_dimAttr.m_levels, 3);
  EXPECT_EQ(d.m_ds[1], 14);
  d.m_dimAttr.m_kind = 4;
  d._ckRePutCMxDimAttr(1, 1, 0);
  EXPECT_EQ(d.m_dimAttr.m_kind, 4);
  EXPECT_EQ(d.m_dimAttr.m_term1, 0);
  EXPECT_EQ(d.m_dimAttr.kmDimA_sw1(), 0);
  EXPECT_EQ(d.m_dimAttr.kmDimA_dir(), 1);

  d.m_dimAttr.m_kind = 0;
  d.m_text.ckSetStr("x");
  Place({0, 0}, {100, 0}, {0, 0}, {50, 30}, 20);
  d.ckCalReg2DckDC(nullptr, &db);
  std::unique_ptr<CKObjMix> copy(d.ckDup());
  auto* c = static_cast<CMxDiml*>(copy.get());
  EXPECT_FALSE(c->m_fig);
  EXPECT_NE(c->m_text.ckGetData(), d.m_text.ckGetData());
  EXPECT_PT_NEAR(c->m_vts[9], 100, 22, 0);
  // The exchange record carries the length dimension's own sizes.
  CMxDimExAttr x;
  d.ckGetCMxDimExAttr(&db, &x);
  EXPECT_EQ(x.m_d1, 1);
  EXPECT_EQ(x.m_tierOffset, 20);
  EXPECT_EQ(x.m_d4, 2);
  x.m_termSize = 4.5, x.m_outsideArrow = 7;
  d.ckPutCMxDimExAttr(&x);
  EXPECT_EQ(d.m_ds[4], 4.5);
  EXPECT_EQ(d.m_ds[9], 7);
}

class RadiusDim : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    r.ckLoadDefAttr(&db, 0xFFFF);
    r.ckLoadDefText(&db);
    r.m_dimAttr.m_kind = 10, r.m_dimAttr.m_term1 = 1;
    r.m_ds[0] = 3, r.m_ds[1] = 4;
    r.m_vts[0] = {0, 0}, r.m_vts[1] = {10, 0};
    r.m_text.ckSetStr("x");
  }
  CMxBase db;
  CMxDimr r;
};

TEST_F(RadiusDim, LineAndMarkByTextPointAndSide) {
  struct Case {
    const char* what;
    int kind;
    bool inside;
    tagDVT2D text;
    double lineEndX;  // the second end of the dimension line on the x axis; < -100: the text's own end
    bool barbsOutside;
    int code;
  } cases[] = {
      {"centre to arc", 10, true, {5, 0}, 10, false, 4},
      {"text beyond the arc", 10, true, {20, 0}, -1000, false, 1},
      {"mark outside", 10, false, {5, 0}, 14, true, 4},
      {"from the arc point, text inside", 11, true, {5, 0}, 0, false, 4},
  };
  for (const Case& c : cases) {
    SetUp();
    r.m_dimAttr.m_kind = static_cast<std::uint8_t>(c.kind);
    c.inside ? r.m_dimAttr.kmDimA_SetInsideDir() : r.m_dimAttr.kmDimA_SetOutsideDir();
    r.m_vts[2] = c.text;
    r.ckMakeDimText(&db);
    r.ckCalReg2DckDC(nullptr, &db);
    ASSERT_TRUE(r.m_fig) << c.what;
    std::string text;
    r.m_text.ckGetStr(text);
    EXPECT_EQ(text, "R10") << c.what;
    EXPECT_EQ(r.m_text.m_placement, c.code) << c.what;
    Figure f = Pieces(r.m_fig.get());
    ASSERT_EQ(f.lines.size(), 1u) << c.what;
    ASSERT_EQ(f.marks.size(), 1u) << c.what;
    EXPECT_PT_NEAR(f.lines[0].first, c.kind == 10 ? 0 : 10, 0, 1e-9) << c.what;
    // A text beyond the arc: the line runs on through it by the text's length.
    tyTEXTVOL vol;
    r.ckGetDimTextVol(&db, &vol, 0, nullptr);
    const double end = c.lineEndX < -100 ? 20 + vol.width : c.lineEndX;
    EXPECT_PT_NEAR(f.lines[0].second, end, 0, 1e-9) << c.what;
    EXPECT_PT_NEAR(f.marks[0]->m_pts[0], 10, 0, 1e-9) << c.what;
    EXPECT_EQ(f.marks[0]->m_pts[1].x > 10, c.barbsOutside) << c.what;
    ExpectDrawnInside(r, db, c.what);
  }
  r.m_dimAttr.m_kind = 45;  // stored back as 10 when the figure is first built
  r.ckCalReg2DckDC(nullptr, &db);
  EXPECT_EQ(r.m_dimAttr.m_kind, 10);
  std::unique_ptr<CMxEnt> made(CMxEnt::ckCreate(kTypeDimr));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->ckType(), kTypeDimr);
}

TEST_F(RadiusDim, TextOffsetLeftAndRight) {
  db.m_env.m_textOffset = 2;
  double x, y;
  r.m_vts[2] = {-20, 0};  // outside, to the left: turned up, right-aligned
  EXPECT_EQ(r._ckCalDimrStdTextRefOffset(&db, &x, &y, r.m_vts), 7);
  EXPECT_PT_NEAR((tagDVT2D{x, y}), 0, 2, 1e-12);
  r.m_vts[2] = {0, 20};  // straight up: the offset to the left of the line
  EXPECT_EQ(r._ckCalDimrStdTextRefOffset(&db, &x, &y, r.m_vts), 1);
  EXPECT_PT_NEAR((tagDVT2D{x, y}), -2, 0, 1e-12);
}

TEST_F(RadiusDim, DiameterLineTailsAndTurnedLeader) {
  CMxDimd d;
  d.ckLoadDefAttr(&db, 0xFFFF);
  d.ckLoadDefText(&db);
  d.m_dimAttr.m_kind = 16, d.m_dimAttr.m_decimals = 1, d.m_dimAttr.m_term1 = 1;
  d.m_ds[0] = 3, d.m_ds[1] = 4;
  d.m_text.ckSetStr("x");
  d.m_vts[0] = {0, 0}, d.m_vts[1] = {5, 0}, d.m_vts[2] = {1, 1};
  d.m_dimAttr.kmDimA_SetInsideDir();
  d.ckMakeDimText(&db);
  d.ckCalReg2DckDC(nullptr, &db);
  std::string text;
  d.m_text.ckGetStr(text);
  EXPECT_EQ(text,
            "\x83\xD3"
            "10.0");  // phi
  Figure f = Pieces(d.m_fig.get());
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_PT_NEAR(f.lines[0].first, 5, 0, 1e-9);  // inside: across the circle
  EXPECT_PT_NEAR(f.lines[0].second, -5, 0, 1e-9);
  EXPECT_EQ(f.marks.size(), 1u);  // sub-kind 16 marks one end
  d.m_dimAttr.m_kind = 13;
  d.m_dimAttr.kmDimA_SetOutsideDir();
  d.ckMakeDimText(&db);
  d.ckCalReg2DckDC(nullptr, &db);
  d.m_text.ckGetStr(text);
  EXPECT_EQ(text, "10.0");
  int n = 0;
  d.ckGetPaFeatureVts(&n, nullptr, nullptr);
  EXPECT_EQ(n, 3);
  f = Pieces(d.m_fig.get());
  EXPECT_PT_NEAR(f.lines[0].first, 9, 0, 1e-9);  // outside: tails of 4 past both ends
  EXPECT_PT_NEAR(f.lines[0].second, -9, 0, 1e-9);
  ASSERT_EQ(f.marks.size(), 2u);
  EXPECT_GT(f.marks[0]->m_pts[1].x, 5);

  // A leader to the right turned by 180 degrees runs left: mode 3, aligned right, still reading right.
  d.m_dimAttr.m_leaderMode = 2;
  d.m_vts[3] = {10, 10}, d.m_vts[4] = {1, 0};
  d.ckRotate({0, 0}, 0, -1, &db);
  d.ckCalReg2DckDC(nullptr, &db);
  EXPECT_EQ(d.m_dimAttr.m_leaderMode, 3);
  EXPECT_EQ(d.m_text.m_placement, 7);
  EXPECT_GT(d.m_text.m_dir.x, 0.999);
  ExpectDrawnInside(d, db, "diameter");
}

TEST_F(RadiusDim, LargeArcAndChamfer) {
  CMxDimb b;
  b.ckLoadDefAttr(&db, 0xFFFF);
  b.ckLoadDefText(&db);
  b.m_dimAttr.m_kind = 12, b.m_dimAttr.m_term1 = 1, b.m_ds[0] = 3;
  b.m_text.ckSetStr("x");
  b.m_vts[0] = {0, -500}, b.m_vts[1] = {0, 0}, b.m_vts[2] = {0, -20}, b.m_vts[3] = {10, -30}, b.m_vts[4] = {10, -40};
  b.ckMakeDimText(&db);
  b.ckCalReg2DckDC(nullptr, &db);
  ASSERT_TRUE(b.m_fig);
  ASSERT_EQ(b.m_fig->m_nCount, 2);
  EXPECT_EQ(b.m_fig->m_ppObjs[0]->ckType(), kTypeSubPoly);
  EXPECT_EQ(static_cast<CKMxSubPoly*>(b.m_fig->m_ppObjs[0])->m_nCount, 4);
  EXPECT_EQ(b.m_fig->m_ppObjs[1]->ckType(), kTypeSubTerm);
  ExpectDrawnInside(b, db, "large arc");

  CMxDimc c;
  c.ckLoadDefAttr(&db, 0xFFFF);
  c.ckLoadDefText(&db);
  c.m_dimAttr.m_kind = 14, c.m_dimAttr.m_decimals = 0, c.m_dimAttr.m_term1 = 1, c.m_ds[0] = 3;
  c.m_text.ckSetStr("x");
  tagDVT2D p[6] = {{0, 0}, {2, 2}, {1, 1}, {6, 6}};
  c.ckChxEntPnt(&db, p, 1, nullptr);
  c.ckCalReg2DckDC(nullptr, &db);
  std::string text;
  c.m_text.ckGetStr(text);
  EXPECT_EQ(text, "C2");
  tyTEXTVOL vol;
  c.ckGetDimTextVol(&db, &vol, 0, nullptr);
  ASSERT_TRUE(c.m_fig);
  auto* line = static_cast<CKMxSubPoly*>(c.m_fig->m_ppObjs[0]);
  ASSERT_EQ(line->m_nCount, 2);
  EXPECT_PT_NEAR(line->m_pVts[0], 1, 1, 1e-9);
  const double run = std::hypot(5, 5) + vol.width;  // through the text point and on for the text's width
  EXPECT_PT_NEAR(line->m_pVts[1], 1 + run * M_SQRT1_2, 1 + run * M_SQRT1_2, 1e-9);

  // A chamfer led to the right and mirrored across a vertical axis: mode 3, aligned right,
  // its leader again from the arrow's tip, the text reading right.
  c.m_dimAttr.m_leaderMode = 2;
  c.m_vts[4] = {6, 6}, c.m_vts[5] = {1, 0};
  c.ckMirror({0, 0}, 1, 0, &db);
  c.ckCalReg2DckDC(nullptr, &db);
  EXPECT_EQ(c.m_dimAttr.m_leaderMode, 3);
  EXPECT_EQ(c.m_text.m_placement, 7);
  EXPECT_GT(c.m_text.m_dir.x, 0.999);
  line = static_cast<CKMxSubPoly*>(c.m_fig->m_ppObjs[0]);
  EXPECT_PT_NEAR(line->m_pVts[0], c.m_vts[2].x, c.m_vts[2].y, 1e-9);
  ExpectDrawnInside(c, db, "chamfer");
  for (int t : {kTypeDimb, kTypeDimd, kTypeDimc}) {
    std::unique_ptr<CMxEnt> made(CMxEnt::ckCreate(t));
    ASSERT_TRUE(made);
  }
}

TEST_F(RadiusDim, OrdinateLeaderJogAndDecimalAlignment) {
  db.m_env.kSetEnvDimMode_ordd(1);  // texts on the leader's line
  auto place = [&](CMxDimo& o, double x) {
    o.ckLoadDefAttr(&db, 0xFFFF);
    o.ckLoadDefText(&db);
    o.m_dimAttr.m_kind = 7, o.m_dimAttr.m_decimals = 2, o.m_dimAttr.m_term1 = 4, o.m_dimAttr.m_separator = 2;
    o.m_ds[0] = 1, o.m_ds[1] = 20, o.m_ds[2] = 2, o.m_ds[3] = 5;
    o.m_text.ckSetStr("x");
    tagDVT2D p[9] = {{0, 0}, {x, 0}, {0, 0}, {x, 0}};
    p[7] = {x, 50};
    o.ckChxEntPnt(&db, p, 1, nullptr);
    o.ckCalReg2DckDC(nullptr, &db);
  };
  CMxDimo a, b;
  place(a, 12.5);
  place(b, 3.75);
  EXPECT_PT_NEAR(a.m_vts[4], 12.5, 20, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[5], 12.5, 1, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[6], 12.5, 25, 1e-9);  // no jog: on the leader's line at the run-out
  EXPECT_PT_NEAR(a.m_text.m_dir, 0, 1, 1e-12);
  EXPECT_EQ(a.m_text.m_placement, 2);
  std::string ta, tb;
  a.m_text.ckGetStr(ta), b.m_text.ckGetStr(tb);
  EXPECT_EQ(ta, "12.50");
  EXPECT_EQ(tb, "3.75");
  // The decimal points, one and two half-width cells after the text points, line up.
  const double cell = (a.m_text.m_width / 2 + a.m_text.m_charGap) * (db.m_env.ckGetTextRatio() & 0xFF) / 100;
  EXPECT_NEAR(a.m_vts[8].y + 2 * cell, b.m_vts[8].y + 1 * cell, 1e-9);
  // The figure: one polyline from the leader's start over the jog to the text point.
  Figure f = Pieces(a.m_fig.get());
  ASSERT_TRUE(a.m_fig);
  ASSERT_EQ(a.m_fig->m_nCount, 1);
  auto* poly = static_cast<CKMxSubPoly*>(a.m_fig->m_ppObjs[0]);
  ASSERT_EQ(poly->m_nCount, 4);
  EXPECT_PT_NEAR(poly->m_pVts[0], 12.5, 1, 1e-9);
  EXPECT_PT_NEAR(poly->m_pVts[3], a.m_vts[8].x, a.m_vts[8].y, 1e-9);
  EXPECT_NEAR(a.ckGetDimnAutoValue(), 12.5, 1e-9);
  ExpectDrawnInside(a, db, "ordinate");
  // A jog shifts the jog's end sideways; a turn keeps its sign by the side it lies on.
  a.m_ds[4] = 3;
  a.ckChxEntPnt(&db, nullptr, 1, nullptr);
  EXPECT_NEAR(std::fabs(a.m_vts[6].x - 12.5), 3, 1e-9);
  std::unique_ptr<CMxEnt> made(CMxEnt::ckCreate(kTypeDimo));
  ASSERT_TRUE(made);
}

class SingleArrow : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    d.ckLoadDefAttr(&db, 0xFFFF);
    d.ckLoadDefText(&db);
    d.m_dimAttr.m_kind = 5, d.m_dimAttr.m_term1 = 1;
    d.m_dimAttr.ckSetDimA_sw1(1);
    d.m_ds[0] = 1, d.m_ds[1] = 20, d.m_ds[2] = 2, d.m_ds[3] = 3, d.m_ds[5] = 4;
    d.m_text.ckSetStr("x");
  }
  void Place(tagDVT2D b2, tagDVT2D b3) {
    tagDVT2D p[9] = {};
    p[0] = {0, 0}, p[1] = {100, 0}, p[2] = b2, p[3] = b3, p[7] = {50, 30};
    d.ckChxEntPnt(&db, p, 1, nullptr);
    d.ckCalReg2DckDC(nullptr, &db);
  }
  CMxBase db;
  CMxDims d;
};

TEST_F(SingleArrow, OneExtensionLineAndTheVirtualFarEnd) {
  d.m_dimAttr.kmDimA_SetInsideDir();
  Place({0, 0}, {100, 0});
  EXPECT_PT_NEAR(d.m_vts[4], 100, 20, 1e-9);
  EXPECT_PT_NEAR(d.m_vts[5], 100, 20.0 / 22, 1e-9);  // the gap as a fraction of the line
  EXPECT_PT_NEAR(d.m_vts[6], 100, 22, 1e-9);
  EXPECT_PT_NEAR(d.m_vts[8], 0, 20, 1e-9);
  std::string text;
  d.m_text.ckGetStr(text);
  EXPECT_EQ(text, "200");
  Figure f = Pieces(d.m_fig.get());
  ASSERT_EQ(f.lines.size(), 2u);
  ASSERT_EQ(f.marks.size(), 1u);
  EXPECT_PT_NEAR(f.lines[0].first, 100, 20.0 / 22, 1e-9);
  // The line runs past the far end by half the text, a spacing and a character.
  tyTEXTVOL vol;
  d.ckGetDimTextVol(&db, &vol, 0, nullptr);
  const double q = vol.width / 2 + d.m_text.m_charGap + d.m_text.m_width;
  EXPECT_PT_NEAR(f.lines[1].first, 100, 20, 1e-9);
  EXPECT_PT_NEAR(f.lines[1].second, -q, 20, 1e-9);
  EXPECT_LT(f.marks[0]->m_pts[1].x, 100);  // inside: the barbs toward the far end
  ExpectDrawnInside(d, db, "single arrow");

  d.m_dimAttr.kmDimA_SetOutsideDir();
  d.ckCalReg2DckDC(nullptr, &db);
  f = Pieces(d.m_fig.get());
  EXPECT_GT(f.marks.back()->m_pts[1].x, 100);  // outside: beyond point 4, pointing back

  // Base points on one point: the line from the arrow end to point 8.
  SetUp();
  d.m_dimAttr.kmDimA_SetInsideDir();
  Place({100, 0}, {100, 0});
  f = Pieces(d.m_fig.get());
  ASSERT_FALSE(f.lines.empty());
  EXPECT_PT_NEAR(f.lines.back().second, d.m_vts[8].x, d.m_vts[8].y, 1e-9);

  // A text put by the user keeps its offset; only the placement code is made again.
  d.m_dimAttr.m_leaderMode = 1;
  d.m_text.m_hExtra = 7, d.m_text.m_vExtra = -3, d.m_text.m_placement = 9;
  d.ckMakeDimText(&db);
  EXPECT_EQ(d.m_text.m_hExtra, 7);
  EXPECT_EQ(d.m_text.m_vExtra, -3);
  EXPECT_NE(d.m_text.m_placement, 9);
  std::unique_ptr<CMxEnt> made(CMxEnt::ckCreate(kTypeDims));
  ASSERT_TRUE(made);
}

TEST_F(SingleArrow, InsideRuleCountsItsOneMarkForBothEnds) {
  // Half of marks plus text must fit on the base line of 100; the second end's kind plays no part.
  db.m_def.ckSetDefDimDir(1);
  db.m_env.kSetEnvDimMode_sstd(0);
  d.m_dimAttr.m_term2 = 0;
  const tagDVT2D p[9] = {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {100, 20}};
  const double marks = 2 * 3 * kCos10;
  EXPECT_EQ(d.ckCalDimLnSideDir(&db, p, 200 - marks, 5), 1);
  EXPECT_EQ(d.ckCalDimLnSideDir(&db, p, 200 - marks + 1e-3, 5), 0);
  EXPECT_EQ(d.m_dimAttr.kmDimA_dir(), 0);
}

class AngleDim : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    for (CMxDim* d : {static_cast<CMxDim*>(&a), static_cast<CMxDim*>(&k)}) {
      d->ckLoadDefAttr(&db, 0xFFFF);
      d->ckLoadDefText(&db);
      d->m_dimAttr.ckSetDimA_sw1(1), d->m_dimAttr.ckSetDimA_sw2(1);
      d->m_dimAttr.m_term1 = d->m_dimAttr.m_term2 = 1;
      d->m_dimAttr.kmDimA_SetInsideDir();
      d->m_text.ckSetStr("x");
    }
    a.m_dimAttr.m_kind = 8, k.m_dimAttr.m_kind = 15;
    a.m_ds[0] = k.m_ds[0] = 1, a.m_ds[2] = k.m_ds[2] = 2;
    a.m_ds[3] = k.m_ds[3] = 3, a.m_ds[4] = k.m_ds[4] = 4;
  }
  // The right angle at the origin between (10, 0) and (0, 10), its arc through pick.
  template <class D>
  void Place(D& d, tagDVT2D pick) {
    tagDVT2D p[12] = {{0, 0}, {10, 0}, {0, 10}};
    D::s_ckDimaBasePoint(p, pick);
    d.ckChxEntPnt(&db, p, 1, nullptr);
    d.ckCalReg2DckDC(nullptr, &db);
  }
  CMxBase db;
  CMxDima a;
  CMxDimk k;
};

TEST_F(AngleDim, RightAngleArcTextAndExtensionLines) {
  a.m_dimAttr.m_decimals = 0;
  Place(a, {5, 5});
  const double r = std::sqrt(50.0);
  EXPECT_PT_NEAR(a.m_vts[3], r, 0, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[4], 0, r, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[9], 5, 5, 1e-9);
  std::string text;
  a.m_text.ckGetStr(text);
  EXPECT_EQ(text, "90\x81\x8B");  // with the degree sign
  // The text follows the arc's tangent, reading left to right.
  EXPECT_PT_NEAR(a.m_text.m_dir, M_SQRT1_2, -M_SQRT1_2, 1e-9);
  // Origins inside the arc: the extension lines run from radius 11 to radius 22.
  Place(a, {20, 0});
  EXPECT_PT_NEAR(a.m_vts[5], 11, 0, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[7], 22, 0, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[6], 0, 11, 1e-9);
  EXPECT_PT_NEAR(a.m_vts[8], 0, 22, 1e-9);

  // The figure: two extension lines, the arc, and the two marks at its ends with their barbs inside.
  Figure f = Pieces(a.m_fig.get());
  ASSERT_EQ(f.marks.size(), 2u);
  EXPECT_PT_NEAR(f.marks[0]->m_pts[0], 20, 0, 1e-9);
  EXPECT_GT(f.marks[0]->m_pts[1].y, 0);
  EXPECT_PT_NEAR(f.marks[1]->m_pts[0], 0, 20, 1e-9);
  EXPECT_GT(f.marks[1]->m_pts[1].x, 0);
  EXPECT_NEAR(a.m_reg.xmax, 22, 1e-9);
  EXPECT_NEAR(a.m_reg.ymin, 0, 1e-9);

  // Marks outside: the tails run on past the ends and the barbs stand outside.
  a.m_dimAttr.kmDimA_SetOutsideDir();
  a.m_ds[6] = a.m_ds[7] = 5;
  a.ckCalReg2DckDC(nullptr, &db);
  f = Pieces(a.m_fig.get());
  EXPECT_LT(f.marks[0]->m_pts[1].y, 0);
  EXPECT_NEAR(a.m_reg.ymin, -5, 1e-9);
}

TEST_F(AngleDim, TextAlignmentAndOffsetByTheStandardMode) {
  // The text stands off the arc's middle by the gap 2, below or above it by the mode and side.
  db.m_env.m_textOffset = 2;
  const double h = std::sqrt(2.0);
  struct Case {
    const char* what;
    tagDVT2D p1, p2;  // the sides; the arc's middle at 45 degrees between them
    int sstd, inside;
    int placement;
    tagDVT2D offset;
  } cases[] = {
      {"marks inside, middle below: offset turned up", {0, -10}, {10, 0}, 0, 1, 4, {-h, h}},
      {"marks inside, middle above", {10, 0}, {0, 10}, 0, 1, 4, {h, h}},
      {"marks outside, middle above", {10, 0}, {0, 10}, 0, 0, 4, {h, h}},
      {"marks outside, middle below", {0, -10}, {10, 0}, 0, 0, 6, {h, -h}},
      {"mode 1, marks outside", {0, -10}, {10, 0}, 1, 0, 6, {h, -h}},
      {"mode 1, marks inside: centred on the arc", {10, 0}, {0, 10}, 1, 1, 5, {0, 0}},
      {"horizontal texts", {10, 0}, {0, 10}, 2, 0, 5, {0, 0}},
  };
  for (const Case& c : cases) {
    db.m_env.kSetEnvDimMode_sstd(c.sstd);
    c.inside ? a.m_dimAttr.kmDimA_SetInsideDir() : a.m_dimAttr.kmDimA_SetOutsideDir();
    tagDVT2D p[12] = {{0, 0}, c.p1, c.p2};
    CMxDima::s_ckDimaBasePoint(p, {(c.p1.x + c.p2.x) / 2, (c.p1.y + c.p2.y) / 2});
    a.ckChxEntPnt(&db, p, 1, nullptr);
    EXPECT_EQ(a.m_text.m_placement, c.placement) << c.what;
    EXPECT_PT_NEAR((tagDVT2D{a.m_text.m_hExtra, a.m_text.m_vExtra}), c.offset.x, c.offset.y, 1e-9) << c.what;
  }
}

TEST_F(AngleDim, OriginsFitTheSegmentsTheSidesWereMeasuredOn) {
  // The sides measured on the segments 10..20 along each axis; gap 1, overshoot 2.
  const tagDVT2D refs[4] = {{20, 0}, {10, 0}, {0, 10}, {0, 20}};
  struct Case {
    double r;         // the arc's radius
    double origin;    // P1 and P2 at this distance
    double from, to;  // the extension lines' ends
    bool lines;
  } cases[] = {
      {25, 21, 22, 27, true},   // beyond the far end: the origin 1 past it
      {5, 1, 2, 7, true},       // short of the near end: 1 from the vertex toward it
      {15, 10, 11, 17, false},  // on the segment: no extension lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    a.m_dimAttr.ckSetDimA_sw1(1), a.m_dimAttr.ckSetDimA_sw2(1);
    tagDVT2D p[12] = {{0, 0}, {10, 0}, {0, 10}};
    CMxDima::s_ckDimaBasePoint(p, {c.r, 0});
    a.ckChxEntPnt(&db, p, 1, refs);
    EXPECT_PT_NEAR(a.m_vts[1], c.origin, 0, 1e-9);
    EXPECT_PT_NEAR(a.m_vts[2], 0, c.origin, 1e-9);
    EXPECT_PT_NEAR(a.m_vts[5], c.from, 0, 1e-9);
    EXPECT_PT_NEAR(a.m_vts[7], c.to, 0, 1e-9);
    EXPECT_PT_NEAR(a.m_vts[8], 0, c.to, 1e-9);
    EXPECT_EQ(a.m_dimAttr.kmDimA_sw1(), c.lines);
    EXPECT_EQ(a.m_dimAttr.kmDimA_sw2(), c.lines);
    EXPECT_NEAR(a.ckGetDimnAutoValue(), 90, 1e-9);
  }
}

TEST_F(AngleDim, ArcLengthAndMirror) {
  k.m_dimAttr.m_decimals = 1;
  k.m_dimAttr.ckSetDimA_atype(1);  // radial extension lines
  Place(k, {12, 0});
  std::string text;
  k.m_text.ckGetStr(text);
  EXPECT_EQ(text, "15.7");
  EXPECT_NEAR(k.ckGetDimnAutoValue(), 5 * M_PI, 1e-9);
  EXPECT_PT_NEAR(k.m_vts[3], 12, 0, 1e-9);
  // Parallel to the bisector: from each arc end along the 45 degree line to the circle of radius 12.
  tagDVT2D p[12] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_EQ(CMxDimk::s_ckDimkBasePoint(0, p, {12, 0}), 1);
  EXPECT_NEAR(std::hypot(p[3].x, p[3].y), 12, 1e-9);
  EXPECT_NEAR(p[3].x - 10, p[3].y, 1e-9);

  // A mirror keeps the value and exchanges the two ends' sizes, kinds and switches.
  a.m_dimAttr.m_term2 = 3;
  a.m_dimAttr.ckSetDimA_sw2(0);
  Place(a, {5, 5});
  const double before = a.ckGetDimnAutoValue();
  a.ckMirror({0, 0}, 1, 0, &db);
  EXPECT_NEAR(a.ckGetDimnAutoValue(), before, 1e-9);
  EXPECT_EQ(a.m_ds[3], 4);
  EXPECT_EQ(a.m_ds[4], 3);
  EXPECT_EQ(a.m_dimAttr.m_term1, 3);
  EXPECT_EQ(a.m_dimAttr.kmDimA_sw1(), 0);
  EXPECT_EQ(a.m_dimAttr.kmDimA_sw2(), 1);
  for (int t : {kTypeDima, kTypeDimk}) {
    std::unique_ptr<CMxEnt> made(CMxEnt::ckCreate(t));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->ckType(), t);
  }
}

TEST_F(AngleDim, ALedTextMirroredAloneKeepsItsLeaderWhereTheMirrorPutIt) {
  // Paper scale 2 and a text gap of 1.5: the led text's offset holds both.
  db.m_env.ckSetPScale(1, 2.0, "1/2");
  db.m_env.m_textOffset = 1.5;
  for (const auto& [mode, along] : {std::pair<int, tagDVT2D>{2, {1, 0}}, {3, {-1, 0}}, {2, {0.6, 0.8}}}) {
    SCOPED_TRACE(mode);
    Place(a, {5, 5});
    a.m_dimAttr.m_leaderMode = static_cast<std::uint8_t>(mode);
    a.m_vts[10] = {20, 25}, a.m_vts[11] = along;
    a.ckRotate({0, 0}, 0, 1, &db);  // the offset from the leader as it stands
    a.ckMakeDimText(&db);
    const tagDVT2D end = a.m_vts[10];
    ASSERT_TRUE(PtNear(end, 20, 25, 1e-9));

    a._ckMirror(3);
    EXPECT_PT_NEAR(a.m_vts[10], 20, -19, 1e-9);
    a.ckMakeDimText(&db);
    EXPECT_PT_NEAR(a.m_vts[10], 20, -19, 1e-9) << "the offset places the leader's end again";
    a._ckMirror(3);
    a.ckMakeDimText(&db);
    EXPECT_PT_NEAR(a.m_vts[10], 20, 25, 1e-9) << "mirrored twice";
  }
}

TEST_F(AngleDim, DrawnWithoutInkOutsideItsRegion) {
  Place(a, {30, 30});
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 200, 4, -4);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  EXPECT_EQ(a.ckDraw(&dc), 1);
  ASSERT_GT(out.strokes.size(), 20u);  // the arc in pieces, lines and marks
  ExpectInkInside(out, dc, a.m_reg);
}

}  // namespace
}  // namespace ombrel
