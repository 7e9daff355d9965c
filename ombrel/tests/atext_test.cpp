// Annotation and symbol texts: fitting into rectangles and placing on lines, their regions
// on the model and on a device, lines of a text, transformations, defaults, the factory and
// drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/device.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

// A text of half-width characters 5 wide and 5 high without spacing, at the start-bottom.
void Style(CMxAText& t, const char* text, int placement = 1) {
  t.m_text.ckInitFontRef();
  t.m_text.m_height = 5, t.m_text.m_width = 10, t.m_text.m_charGap = 0, t.m_text.m_lineGap = 1;
  t.m_text.m_hExtra = t.m_text.m_vExtra = 0;
  t.m_text.m_dir = {1, 0};
  t.m_text.m_slant = M_PI / 2;
  t.m_text.m_placement = static_cast<std::uint8_t>(placement);
  t.m_text.m_fontId = 0;  // a stroke font
  t.m_text.ckSetStr(text);
}

TEST(AnnotationText, FitsIntoRectangles) {
  struct Case {
    const char* what;
    const char* text;
    int mode, placement;
    double printScale;
    tagDVT2D a, b;
    int answer;
    tagDVT2D pos;
    double lineGap, charGap;
  } cases[] = {
      {"centred", "ABCD", 5, 5, 1, {0, 0}, {40, 10}, 1, {20, 5}, 2.5, 0},
      {"from the left, start-bottom", "ABCD", 3, 1, 1, {40, 10}, {0, 0}, 1, {0, 2.5}, 2.5, 0},
      {"from the right, end-top", "ABCD", 4, 9, 1, {0, 0}, {40, 10}, 1, {40, 7.5}, 2.5, 0},
      {"spread: the spacing fills the width", "ABCD", 2, 5, 1, {0, 0}, {40, 10}, 1, {20, 5}, 2.5, 4},
      {"at print scale 2 the gaps are in drawing units", "ABCD", 5, 5, 2, {0, 0}, {80, 30}, 1, {40, 15}, 5, 0},
      {"too narrow", "ABCDEFGH", 5, 5, 1, {0, 0}, {30, 10}, 0, {7, 7}, 0, 0},
      {"too low", "ABCD", 5, 5, 1, {0, 0}, {40, 4}, 0, {7, 7}, 0, 0},
      {"coinciding corners", "ABCD", 5, 5, 1, {3, 3}, {3, 3}, 0, {7, 7}, 1, 0},
  };
  for (const Case& c : cases) {
    CMxBase db;
    db.m_env.ckSetPScale(6, c.printScale, "x");
    CMxAText t;
    Style(t, c.text, c.placement);
    t.m_pos = {7, 7};
    t.m_text.m_dir = {0, 1};
    EXPECT_EQ(t._ckSetTextPos2P(&db, c.mode, &c.a, &c.b), c.answer) << c.what;
    EXPECT_TRUE(PtNear(t.m_pos, c.pos.x, c.pos.y, 1e-9)) << c.what;
    EXPECT_NEAR(t.m_text.m_lineGap, c.lineGap, 1e-9) << c.what;
    EXPECT_NEAR(t.m_text.m_charGap, c.charGap, 1e-9) << c.what;
    EXPECT_TRUE(PtNear(t.m_text.m_dir, c.answer || c.lineGap == 0 ? 1 : 0, c.answer || c.lineGap == 0 ? 0 : 1, 0))
        << c.what << ": the direction is reset unless the corners coincide";
  }
  CMxAText t;
  const tagDVT2D pts[2] = {{1, 2}, {3, 4}};
  EXPECT_EQ(t.ckSetTextPos(nullptr, 0, pts), 1);
  EXPECT_TRUE(PtNear(t.m_pos, 1, 2, 0));
  EXPECT_EQ(t.ckSetTextPos(nullptr, 6, pts), 0);
}

TEST(AnnotationText, PlacedOnALineWithThePickOnItsLeft) {
  const tagDVT2D a{0, 0}, b{10, 0};
  struct Case {
    tagDVT2D q, dir;
  } cases[] = {{{5, -3}, {-1, 0}}, {{5, 3}, {1, 0}}};
  for (const Case& c : cases) {
    CMxAText t;
    const tagDVT2D pts[3] = {c.q, a, b};
    EXPECT_EQ(t.ckSetTextPos(nullptr, 1, pts), 1);
    EXPECT_TRUE(PtNear(t.m_pos, 5, 0, 1e-12));
    EXPECT_TRUE(PtNear(t.m_text.m_dir, c.dir.x, c.dir.y, 1e-12)) << c.q;
  }
}

TEST(AnnotationText, Lines) {
  const std::string text = "AB\x1Cn" "C";
  std::string line = "old";
  EXPECT_EQ(CMxAText::_ckGetTextLine(text, 0, line), 4);
  EXPECT_EQ(line, "AB");
  EXPECT_EQ(CMxAText::_ckGetTextLine(text, 4, line), 7);
  EXPECT_EQ(line, "C");
  EXPECT_EQ(CMxAText::_ckGetTextLine(text, 9, line), 9);
  EXPECT_EQ(line, "");
}

TEST(AnnotationText, RegionsOnTheModelAndOnADevice) {
  CMxBase db;
  CMxAText t;
  Style(t, "AB");
  t.m_pos = {10, 20};
  CKDReg2D model;
  t.ckCalReg2D(&model, &db);  // the box (10, 20)-(20, 25) and a line gap of 1 below and above
  EXPECT_TRUE(PtNear(model.kGetVtMin(), 10, 19, 1e-9));
  EXPECT_NEAR(model.xmax, 20, 1e-9);
  EXPECT_NEAR(model.ymax, 26, 1e-9);

  // An outline font is measured by the device: the box alone, kept for the next call without one.
  t.m_text.m_fontId = static_cast<std::uint8_t>(db.m_font.ckGetFontID("MS Gothic", 1, 1));
  ASSERT_FALSE(t.m_text.ckIsStrokeFont(&db));
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pBase = &db;
  t.ckCalReg2DckDC(&dc, &db, t.Text());
  EXPECT_NEAR(t.m_reg.ymin, 20, 1e-9);
  EXPECT_NEAR(t.m_width, 10, 1e-9);
  t.ckCalReg2DckDC(nullptr, &db, t.Text());
  EXPECT_NEAR(t.m_reg.ymin, 20, 1e-9);  // the device's box restored
  t.ckCalReg2DckDC(nullptr, &db, t.Text());
  EXPECT_NEAR(t.m_reg.ymin, 19, 1e-9);  // then the model's again

  // Drawing: the box as a frame on a surface without glyphs; an empty text draws nothing.
  RecordingDC out;
  dc.m_pDC = &out;
  EXPECT_EQ(t.ckDraw(&dc), 1);
  EXPECT_EQ(out.strokes.size(), 4u);
  EXPECT_EQ(out.strokes[0].from, (CPoint{10, 80}));
  out.strokes.clear();
  t.m_text.ckSetStr("");
  EXPECT_EQ(t.ckDraw(&dc), 1);
  EXPECT_TRUE(out.strokes.empty());
}

TEST(AnnotationText, Transforms) {
  CMxAText t;
  Style(t, "AB");
  t.m_pos = {10, 0};
  t.ckRotate({0, 0}, 1, 0, nullptr);  // a quarter turn
  EXPECT_TRUE(PtNear(t.m_pos, 0, 10, 1e-12));
  EXPECT_TRUE(PtNear(t.m_text.m_dir, 0, 1, 1e-12));
  t._ckMirror(2);
  EXPECT_TRUE(PtNear(t.m_pos, 0, -6, 1e-12));
  EXPECT_TRUE(PtNear(t.m_text.m_dir, -0.0, 1, 1e-12));
  t.ckScale({0, 0}, 2, nullptr);
  EXPECT_TRUE(PtNear(t.m_pos, 0, -12, 1e-12));
  EXPECT_EQ(t.m_text.m_height, 5);  // the style keeps its size
  t.ckMove(1, 1);
  EXPECT_TRUE(PtNear(t.m_pos, 1, -11, 1e-12));
}

TEST(AnnotationText, DefaultsFactoryAndCopies) {
  CMxBase db;
  db.m_def.m_text.angle = M_PI / 2, db.m_def.m_text.bold = 2, db.m_def.m_text.clip = 1;
  db.m_def.m_symTx.clip = 3;
  std::unique_ptr<CMxEnt> a(CMxEnt::ckCreate(kTypeAText)), s(CMxEnt::ckCreate(kTypeSyText));
  ASSERT_TRUE(a && s);
  EXPECT_EQ(a->ckType(), 10);
  EXPECT_EQ(s->ckType(), 54);
  auto* at = static_cast<CMxAText*>(a.get());
  auto* st = static_cast<CMxSyText*>(s.get());
  at->ckLoadDef(&db, -1);
  st->ckLoadDef(&db, -1);
  EXPECT_EQ(at->m_attr.m_ltype, 0);
  EXPECT_TRUE(PtNear(at->m_text.m_dir, 0, 1, 1e-12));
  EXPECT_EQ(at->m_text.m_style, 1);  // bold; italic and clip switches at 1 clear their bits
  EXPECT_EQ(st->m_text.m_height, 10);
  EXPECT_EQ(st->m_text.m_style, 4);  // any clip switch but 0 sets the bit
  EXPECT_EQ(st->m_text.m_lineGap, 0);

  at->m_text.ckSetStr("A");
  at->m_text._ckSetClipTextOn();
  at->m_text.m_dir = {-1, 0};
  at->ckSaveDef(&db, 1);
  EXPECT_NEAR(db.m_def.m_text.angle, M_PI, 1e-12);
  EXPECT_EQ(db.m_def.m_text.bold, 2);
  EXPECT_EQ(db.m_def.m_text.italic, 1);
  EXPECT_EQ(db.m_def.m_text.clip, 2);

  std::unique_ptr<CKObjMix> copy(at->ckDup());
  auto* c = static_cast<CMxAText*>(copy.get());
  EXPECT_NE(c->m_text.ckGetData(), at->m_text.ckGetData());
  EXPECT_STREQ(c->m_text.ckGetData(), "A");
  EXPECT_EQ(c->ckIsClipText(), 1);
}

}  // namespace
}  // namespace ombrel
