// Text clipping: crossings of segments with clip boxes, the pieces of lines and polylines
// drawn around them, the focus on the texts near an entity, and no ink inside a clip box on
// the raster for lines, dashed polylines and curves crossing it at many angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/geometry.h"
#include "ombrel/rasterdc.h"
#include "ombrel/object.h"
#include "ombrel/records.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

// A clip text with a fixed box, corners counter-clockwise from its bottom-left.
class ClipText : public CMxEnt {
 public:
  ClipText(tagDVT2D a, tagDVT2D b, tagDVT2D c, tagDVT2D d) : box_{a, b, c, d} {}
  int ckType() const override { return 10; }
  int ckVGetClipTextBox(CKDC*, tagDVT2D* out) override {
    for (int i = 0; i < 4; ++i) out[i] = box_[i];
    return 1;
  }

 private:
  tagDVT2D box_[4];
};

class TextClipping : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    dc.kInit(0, 100, 1, -1);
    dc.m_pDC = &out;
    dc.m_clipTexts = {&first, &second};
    focus.kCopy(2, nullptr);
    dc.m_pFocus = &focus;
    dc.ckSetTextClip(1);
  }
  ClipText first{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  ClipText second{{40, 10}, {50, 10}, {50, 20}, {40, 20}};
  CKIntAr focus;
  RecordingDC out;
  CKDC dc;
};

TEST_F(TextClipping, SegmentsAroundBoxes) {
  struct Case {
    tagDVT2D a, b;
    int result;
    std::vector<int> xs;  // from, to of each stroke
  } cases[] = {
      {{0, 15}, {30, 15}, 1, {0, 10, 20, 30}},
      {{15, 15}, {30, 15}, 1, {20, 30}},    // starts inside: from the box's edge
      {{12, 15}, {18, 15}, -1, {}},         // wholly inside
      {{25, 15}, {35, 15}, 0, {25, 35}},    // between two boxes
      {{15, 5}, {25, 15}, 0, {15, 25}},     // touches a corner only
      {{0, 15}, {60, 15}, 1, {0, 10, 20, 40, 50, 60}},
  };
  for (const Case& c : cases) {
    CKTlmnAr list(12);
    const tagDVT2D d{c.b.x - c.a.x, c.b.y - c.a.y};
    EXPECT_EQ(dc.ckLineTextClip(&c.a, &d, list), c.result) << c.a << c.b;
    out.strokes.clear();
    dc.ckDrawLine(&c.a, &c.b, 0);
    std::vector<int> xs;
    for (const auto& s : out.strokes) xs.push_back(s.from.x), xs.push_back(s.to.x);
    EXPECT_EQ(xs, c.xs) << c.a << c.b;
  }
  CKTlmnAr list(4);
  const tagDVT2D p{1, 1}, zero{0, 0};
  EXPECT_EQ(dc.ckLineTextClip(&p, &zero, list), -2);
}

TEST_F(TextClipping, PolylinePieces) {
  const std::vector<std::vector<CPoint>> expected = {{{0, 85}, {10, 85}}, {{15, 80}, {15, 70}}};
  const tagDVT2D bend[] = {{0, 15}, {15, 15}, {15, 30}};
  dc.ckDrawPolyline(3, bend);
  EXPECT_EQ(out.polylines, expected);

  out.polylines.clear();
  const tagDVT2D repeated[] = {{0, 15}, {0, 15}, {15, 15}, {15, 30}};
  dc.ckDrawPolyline(4, repeated);
  for (auto& line : out.polylines) line.erase(std::unique(line.begin(), line.end()), line.end());
  EXPECT_EQ(out.polylines, expected);  // the same ink as without the repeat

  // A vertex on a box edge gives one crossing there, not two.
  const tagDVT2D onEdge[] = {{0, 15}, {10, 15}, {15, 15}, {30, 15}};
  CKTlmnAr list(16);
  ASSERT_EQ(dc.ckPolylineTextClip(4, onEdge, list), 0);
  ASSERT_EQ(list.m_nCount, 2);
  EXPECT_EQ(list.m_pItems[0].sense, 1);
  EXPECT_EQ(list.m_pItems[1].sense, -1);

  out.polylines.clear();
  const tagDVT2D inside[] = {{12, 12}, {18, 12}, {18, 18}};
  dc.ckDrawPolyline(3, inside);
  EXPECT_TRUE(out.polylines.empty());
}

TEST_F(TextClipping, FocusOnTheTextsNearAnEntity) {
  CKIntAr near;
  CKIntAr* previous = dc.ckFocusTextClipBegin(CKDReg2D(45, 0, 60, 30), near);
  EXPECT_EQ(previous, &focus);
  ASSERT_EQ(near.ckGetCn(), 1);
  EXPECT_EQ(near.m_pItems[0], 1);
  const tagDVT2D a{0, 15}, b{30, 15};
  dc.ckDrawLine(&a, &b, 0);  // the first box is out of focus
  EXPECT_EQ(out.strokes.size(), 1u);
  dc.ckFocusTextClipEnd(previous);
  EXPECT_EQ(dc.m_pFocus, &focus);

  CKIntAr none;
  dc.ckFocusTextClipBegin(CKDReg2D(70, 70, 80, 80), none);
  EXPECT_EQ(dc.ckIsNeedTextClip(), 0);  // no text near: drawn whole
  EXPECT_EQ(dc.m_pFocus, &focus);
  dc.ckFocusTextClipEnd(&focus);
  EXPECT_EQ(dc.ckIsNeedTextClip(), 1);
}

TEST_F(TextClipping, NoInkInsideATurnedClipBox) {
  // A box turned by 30 degrees about (50, 50), 30 by 12 mm.
  const double a = kPi / 6, c = std::cos(a), s = std::sin(a);
  tagDVT2D corner[4];
  const tagDVT2D local[4] = {{-15, -6}, {15, -6}, {15, 6}, {-15, 6}};
  for (int i = 0; i < 4; ++i) corner[i] = {50 + c * local[i].x - s * local[i].y, 50 + s * local[i].x + c * local[i].y};
  ClipText text(corner[0], corner[1], corner[2], corner[3]);

  CKBitmap bm(400, 400);
  CKRasterDC raster(&bm);
  CKDC device;
  device.kInit(0, 400, 4, -4);
  device.m_pDC = &raster;
  device.m_clipTexts = {&text};
  CKIntAr all;
  all.kCopy(1, nullptr);
  device.m_pFocus = &all;
  device.ckSetTextClip(1);
  for (int type : {0, 1}) {
    device._ckSelectDrawPen(0, 0, type);
    for (int k = 0; k < 12; ++k) {  // lines through the box's centre at many angles
      const double t = kPi * k / 12;
      const tagDVT2D p{50 - 45 * std::cos(t), 50 - 45 * std::sin(t)}, q{50 + 45 * std::cos(t), 50 + 45 * std::sin(t)};
      device.ckDrawLine(&p, &q, 0);
    }
    const tagDVT2D poly[] = {{5, 45}, {45, 52}, {55, 47}, {95, 55}};
    device.ckDrawPolyline(4, poly);
    device.ckDrawCircle({50, 50}, 10);
    tagMxOVAL oval;
    oval.centre = {50, 50}, oval.a = 20, oval.b = 4, oval.angle = 0.3;
    device.ckDrawOval(&oval);
  }
  int inside = 0, outside = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      if (bm.At(x, y) == 0xFFFFFF) continue;
      tagDVT2D mm;
      device.kDCtoMM(CPoint{x, y}, &mm);
      const double u = (mm.x - 50) * c + (mm.y - 50) * s, v = -(mm.x - 50) * s + (mm.y - 50) * c;
      // A pixel's centre more than half a pixel (0.125 mm) inside the box is ink inside it.
      if (std::fabs(u) < 15 - 0.25 && std::fabs(v) < 6 - 0.25)
        ++inside;
      else
        ++outside;
    }
  EXPECT_EQ(inside, 0);
  EXPECT_GT(outside, 1000);
}

}  // namespace
}  // namespace ombrel
