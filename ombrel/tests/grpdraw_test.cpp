// The display filter, the group's index lists, its drawing passes through the filter on a
// recording surface, and its thumbnail.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/dim.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

// A horizontal line at height y, 10 mm long, with colour and pen.
CMxLine* DrawLine(double y, int color, int pen, bool cline = false) {
  auto* l = new CMxLine;
  l->m_start = {0, y}, l->m_end = {10, y};
  l->m_attr.m_color = static_cast<std::uint8_t>(color), l->m_attr.m_colorC = 1;
  l->m_attr.m_pen = static_cast<std::uint8_t>(pen), l->m_attr.m_ltype = 1;
  if (cline) l->m_attr.m_attr |= 1;
  return l;
}

class GrpFakeImage : public CMxEnt {
 public:
  explicit GrpFakeImage(int over) : over_(over) {}
  int ckType() const override { return 55; }
  int ckGetImgOver() const override { return over_; }

 private:
  int over_;
};

class GroupDrawing : public ::testing::Test {
 protected:
  void SetUp() override { kMixLoadEnv(nullptr, 0); }
  CMxBase db;
};

TEST_F(GroupDrawing, FilterSwitches) {
  _CMxFilterECPLLG f;
  f.ckInit(1);
  EXPECT_EQ(f.ckGetFilterDispStatus(), 1);  // everything on, but the display-all switch is off
  f.m_dispAll = 1;
  EXPECT_EQ(f.ckGetFilterDispStatus(), 1);  // until the filter is detected the kind word stays set
  f.ckDetectDispFilter();
  EXPECT_EQ(f.ckGetFilterDispStatus(), 0);
  db.ckSetFilterDisp();
  EXPECT_EQ(db.m_kindFilter, 1);

  CMxOval ellipse;
  db.m_filter.m_kinds[_CMxFilterECPLLG::s_ckKindSlot(5)] = 0;
  db.ckSetFilterDisp();
  EXPECT_EQ(db.m_filter.ckIsEntDispON(&ellipse), 0);
  EXPECT_EQ(db.ckExIsEnableDispEnt(&ellipse), 1);  // kinds are suspended for displayability

  std::unique_ptr<CMxLine> pen3(DrawLine(0, 1, 3)), color0(DrawLine(0, 0, 1)), wild(DrawLine(0, 40, 99));
  db.m_filter.m_pens[2] = 0;
  db.m_filter.m_colors[0] = 0;
  db.ckSetFilterDisp();
  EXPECT_EQ(db.ckExIsEnableDispEnt(pen3.get()), 0);
  EXPECT_EQ(db.m_filter.ckIsEntDispON(color0.get()), 0);  // colour 0 goes by the switch of colour 1
  EXPECT_EQ(db.m_filter.ckIsEntDispON(wild.get()), 1);    // values beyond the tables count as on

  CMxHole hole;  // second colour tried for kinds with two colours
  hole.m_attr.m_color = 1, hole.m_attr.m_color2 = 2, hole.m_attr.m_pen = hole.m_attr.m_pen2 = 1;
  EXPECT_EQ(db.m_filter.ckIsEntDispON(&hole), 1);
  hole.m_attr.m_color2 = 1;
  EXPECT_EQ(db.m_filter.ckIsEntDispON(&hole), 0);
}

// Which of the lines (by their device y) a group drawing strokes, in order.
std::vector<int> DrawnRows(CMxBase& db, RecordingDC& out) {
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  out.strokes.clear();
  db._ckDrawDIB(&dc, 0);
  std::vector<int> rows;
  for (const auto& s : out.strokes)
    if (rows.empty() || rows.back() != 100 - s.from.y) rows.push_back(100 - s.from.y);
  return rows;
}

TEST_F(GroupDrawing, DrawsExactlyWhatTheFilterKeepsConstructionLinesLast) {
  db.ckInc(DrawLine(1, 1, 1, true), 1, 0, nullptr);
  db.ckInc(DrawLine(2, 2, 2), 1, 0, nullptr);
  db.ckInc(DrawLine(3, 3, 3), 1, 0, nullptr);
  db.ckInc(DrawLine(4, 4, 2), 1, 0, nullptr);
  RecordingDC out;
  struct Case {
    const char* what;
    void (*set)(_CMxFilterECPLLG&);
    std::vector<int> rows;
  } cases[] = {
      {"all on", [](_CMxFilterECPLLG&) {}, {2, 3, 4, 1}},
      {"pen 2 off", [](_CMxFilterECPLLG& f) { f.m_pens[1] = 0; }, {3, 1}},
      {"construction lines off", [](_CMxFilterECPLLG& f) { f.m_cline = 0; }, {2, 3, 4}},
      {"colour 3 off: colours do not hide", [](_CMxFilterECPLLG& f) { f.m_colors[2] = 0; }, {2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    db.m_filter.ckInit(1);
    c.set(db.m_filter);
    EXPECT_EQ(DrawnRows(db, out), c.rows) << c.what;
  }
  // The pen of each drawn line is its own, and attribute flags survive the drawing.
  db.m_filter.ckInit(1);
  DrawnRows(db, out);
  EXPECT_EQ(out.strokes[0].pen.color, CKUi::sm_rgbs[1]);
  EXPECT_EQ(db.ckGetEntPtr(0)->m_attr.m_attr, 1);
}

// A hole's circle goes by its colour, pen and line type, its cross by the second colour, the second
// pen and line type 4; the circle's answer stays in the figure switch.
TEST_F(GroupDrawing, HoleCircleAndCrossEachFollowTheFilter) {
  auto* hole = new CMxHole;
  hole->m_centre = {50, 50}, hole->m_radius = 20, hole->m_angle = 0;
  hole->m_attr.m_color = 3, hole->m_attr.m_pen = 3;
  hole->m_attr.m_color2 = 5, hole->m_attr.m_pen2 = 6;
  db.ckInc(hole, 1, 0, nullptr);
  RecordingDC out;
  struct Case {
    const char* what;
    void (*set)(_CMxFilterECPLLG&);
    int ltype;
    bool circle, cross;
  } cases[] = {
      {"all on", [](_CMxFilterECPLLG&) {}, 2, true, true},
      {"colour off", [](_CMxFilterECPLLG& f) { f.m_colors[2] = 0; }, 2, false, true},
      {"pen off", [](_CMxFilterECPLLG& f) { f.m_pens[2] = 0; }, 2, false, true},
      {"line type off", [](_CMxFilterECPLLG& f) { f.m_ltypes[1] = 0; }, 2, false, true},
      {"line type 0 always passes", [](_CMxFilterECPLLG& f) { f.m_ltypes[0] = 0; }, 0, true, true},
      {"second colour off", [](_CMxFilterECPLLG& f) { f.m_colors[4] = 0; }, 2, true, false},
      {"second pen off", [](_CMxFilterECPLLG& f) { f.m_pens[5] = 0; }, 2, true, false},
      {"line type 4 off", [](_CMxFilterECPLLG& f) { f.m_ltypes[3] = 0; }, 2, true, false},
      {"both colours off", [](_CMxFilterECPLLG& f) { f.m_colors[2] = f.m_colors[4] = 0; }, 2, false, false},
  };
  for (const Case& c : cases) {
    hole->m_attr.m_ltype = static_cast<std::uint8_t>(c.ltype);
    hole->m_figSwitch = 9;
    db.m_filter.ckInit(1);
    c.set(db.m_filter);
    DrawnRows(db, out);
    bool circle = false, cross = false;
    for (const auto& st : out.strokes) {
      circle = circle || st.pen.color == CKUi::sm_rgbs[2];
      cross = cross || st.pen.color == CKUi::sm_rgbs[4];
    }
    EXPECT_EQ(circle, c.circle) << c.what;
    EXPECT_EQ(cross, c.cross) << c.what;
    if (c.circle || c.cross) {
      EXPECT_EQ(hole->m_figSwitch, c.circle ? 1 : 0) << c.what;
    }
    EXPECT_EQ(hole->m_attr.m_ltype, c.ltype) << c.what;
  }
}

// A clip text leaves the ordinary pass and is drawn from the clip stack over its background,
// also when the display-all switch leaves no filter switch on.
TEST_F(GroupDrawing, ClipTextsAreDrawnWithOrWithoutAFilter) {
  db.ckInc(DrawLine(2, 2, 2), 1, 0, nullptr);
  auto* text = new CMxAText();
  text->ckLoadDef(&db, -1);
  text->m_pos = {2, 6};
  text->m_text.ckSetStr("AB");
  text->m_text._ckSetClipTextOn();
  db.ckInc(text, 1, 0, nullptr);
  ASSERT_EQ(db.ckGetClipTextCn(), 1);
  RecordingDC out;
  std::size_t drawn[2] = {};
  for (int all : {0, 1}) {
    db.m_filter.ckInit(1);
    db.m_filter.m_dispAll = static_cast<std::uint8_t>(all);
    db.ckSetFilterDisp();
    EXPECT_EQ(db.ckIsFilterDispOn(), all ? 0 : 1);
    CKDC dc;
    dc.kInit(0, 100, 1, -1);
    dc.m_pDC = &out;
    dc.m_pBase = &db;
    dc.m_cullReg = CKDReg2D(-1, -1, 100, 100);
    out.strokes.clear(), out.texts.clear(), out.polygons.clear();
    db._ckDrawDIB(&dc, 0);
    drawn[all] = out.texts.size() + out.strokes.size() + out.polygons.size();
  }
  EXPECT_GT(drawn[0], 1u) << "the line and the text";
  EXPECT_EQ(drawn[1], drawn[0]);
}

TEST_F(GroupDrawing, ClipStackHoldsTheClipTextsOfDimensionsShownOnTheDevice) {
  // Three clip-text dimensions in view (the third's text colour switched off), one out of
  // view and one that does not clip.
  auto dim = [](int color2, bool clip) {
    auto* d = new CMxDima;
    d->m_text.ckSetStr("12");
    if (clip) d->m_text._ckSetClipTextOn();
    d->m_attr.m_color = 1, d->m_attr.m_color2 = static_cast<std::uint8_t>(color2), d->m_attr.m_pen2 = 1;
    return d;
  };
  const double x[] = {0, 10, 20, 500, 30};
  db.ckInc(dim(1, true), 1, 0, nullptr);
  db.ckInc(dim(2, true), 1, 0, nullptr);
  db.ckInc(dim(3, true), 1, 0, nullptr);
  db.ckInc(dim(1, true), 1, 0, nullptr);
  db.ckInc(dim(1, false), 1, 0, nullptr);
  for (int i = 0; i < 5; ++i) static_cast<CMxDim*>(db.ckGetEntPtr(i))->m_reg = CKDReg2D(x[i], 0, x[i] + 5, 5);
  db.m_valueScale = 2.5;
  db.m_filter.m_actColor = 1, db.m_filter.m_colors[2] = 0;
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pDC = &out;
  dc.m_pBase = &db;
  dc.m_cullReg = CKDReg2D(-1, -1, 100, 100);
  std::vector<CMxEnt*> stack;
  db.ckClipStack(&dc, stack, 0, 0, 0, -1);
  ASSERT_EQ(stack.size(), 2u);
  for (std::size_t i = 0; i < stack.size(); ++i) {
    auto* d = static_cast<CMxDim*>(stack[i]);
    EXPECT_NE(d, db.ckGetEntPtr(static_cast<int>(i)));  // copies, owned by the stack
    EXPECT_EQ(d->m_valueScale, 2.5);
    EXPECT_EQ(d->m_reg.xmin, 10.0 * static_cast<double>(i));
  }
  CMxEntGrp::ckClipStackFree(stack);
  EXPECT_TRUE(stack.empty());
}

TEST_F(GroupDrawing, IndexLists) {
  for (int i = 0; i < 4; ++i) db.ckInc(DrawLine(i * 10, 1, 1, i == 3), 1, 0, nullptr);
  auto* ellipse = new CMxOval;
  ellipse->centre = {5, 5}, ellipse->a = 2, ellipse->b = 1;
  db.ckInc(ellipse, 1, 0, nullptr);
  db.ckGetEntPtr(1)->m_attr.m_layer = 7;
  CMxEnt* const* ents = db.ckGetEntData();
  const int n = db.ckGetEntCn();
  auto list = [](const CKIntAr& a) { return std::vector<int>(a.m_pItems, a.m_pItems + a.ckGetCn()); };

  CKIntAr out;
  int clipped = -1;
  const CKDReg2D all(-1, -1, 11, 31), part(-1, 5, 11, 21), inner(0, 3, 10, 8);
  ASSERT_EQ(db.ckRegClipEx(ents, n, nullptr, out, &all, nullptr, 0, &clipped), 1);
  EXPECT_EQ(list(out), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(clipped, 0);
  ASSERT_EQ(db.ckRegClipEx(ents, n, nullptr, out, &part, nullptr, 0, &clipped), 1);
  EXPECT_EQ(list(out), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(clipped, 1);
  const int some[] = {1, 4};  // listed entities other than lines must lie inside the inner region
  ASSERT_EQ(db.ckRegClipEx(ents, 2, some, out, &part, &inner, 0, &clipped), 1);
  EXPECT_EQ(list(out), (std::vector<int>{1, 4}));
  const CKDReg2D tight(4, 4, 6, 6);
  db.ckRegClipEx(ents, 2, some, out, &part, &tight, 0, &clipped);
  EXPECT_EQ(list(out), (std::vector<int>{1}));

  EXPECT_EQ(db.ckLayerClip(ents, n, nullptr, out, 7), 1);
  EXPECT_EQ(list(out), (std::vector<int>{1}));
  const int kinds[] = {1};
  db.ckTypeClip(ents, n, nullptr, out, 1, kinds, 1, 0);
  EXPECT_EQ(list(out), (std::vector<int>{0, 1, 2}));
  db.ckTypeClip(ents, n, nullptr, out, 1, kinds, 2, 0);
  EXPECT_EQ(list(out), (std::vector<int>{3}));

  db.ckInc(new GrpFakeImage(0), 0, 0, nullptr);
  db.ckInc(new GrpFakeImage(1), 0, 0, nullptr);
  CKIntAr lists[16];
  ASSERT_EQ(db.ckSplitGrp(db.ckGetEntData(), db.ckGetEntCn(), nullptr, lists), 1);
  EXPECT_EQ(list(lists[12]), (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(list(lists[14]), (std::vector<int>{3}));
  EXPECT_EQ(list(lists[5]), (std::vector<int>{5}));
  EXPECT_EQ(list(lists[7]), (std::vector<int>{6}));
}

TEST_F(GroupDrawing, LayerStatus) {
  db.ckInc(DrawLine(0, 1, 1), 1, 0, nullptr);
  db.ckInc(DrawLine(1, 1, 1), 1, 0, nullptr);
  db.ckGetEntPtr(1)->m_attr.m_layer = 300;
  db.m_picInfo.ckSetLayerDisp(0, 0);
  EXPECT_EQ(db.ckReSetLayerStatus(), 0);  // both moved to layer 1, which is hidden
  EXPECT_EQ(db.ckGetEntPtr(1)->m_attr.m_layer, 1);
  EXPECT_EQ(db.m_picInfo.m_layers[0].m_inUse, 1);
  EXPECT_EQ(db.m_picInfo.ckSetLayerDisp(255, 1), 0);
  db.m_picInfo.ckSetLayerDisp(0, 1);
  EXPECT_EQ(db.ckReSetLayerStatus(), 1);
}

TEST_F(GroupDrawing, ThumbnailFitsTheDrawing) {
  EXPECT_EQ(db.ckDrawToDIB(122, 102), nullptr);  // an empty group
  auto* line = new CMxLine;
  line->m_start = {0, 0}, line->m_end = {100, 0};
  line->m_attr.m_color = 1, line->m_attr.m_ltype = 1;
  db.ckInc(line, 1, 0, nullptr);
  std::unique_ptr<CKDib> dib = db.ckDrawToDIB(122, 102);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->Stride(), 124);
  EXPECT_EQ(dib->sizeImage, 124 * 102);
  EXPECT_EQ(dib->xPelsPerMeter, 3779);
  // f = 117 / 100: x from 2 to 119 on row 51, centred.
  std::set<int> xs;
  for (int y = 0; y < 102; ++y)
    for (int x = 0; x < 122; ++x)
      if (dib->RgbAt(x, y) != RGB(255, 255, 255)) {
        EXPECT_EQ(y, 51);
        EXPECT_EQ(dib->RgbAt(x, y), RGB(0, 0, 0));
        xs.insert(x);
      }
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(*xs.begin(), 2);
  EXPECT_EQ(*xs.rbegin(), 118);  // the last pixel of a line is left out

  std::unique_ptr<CKDib> old = db.ckDrawToDIBOldV(50, 40);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->colors[0][0], 255);  // the background first
  EXPECT_EQ(old->colors[2][2], 255);  // then the drawing colours: colour 1 red

  CMxBase point;
  auto* dot = new CMxLine;
  dot->m_start = dot->m_end = {5, 5};
  point.ckInc(dot, 1, 0, nullptr);
  EXPECT_EQ(point.ckDrawToDIB(122, 102), nullptr);
}

}  // namespace
}  // namespace ombrel
