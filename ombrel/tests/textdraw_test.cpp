// Texts on the drawing device: fonts prepared by device units, raw sizes, the drawing's
// print scale; boxes by placement, slant and direction; frames drawn solid; underlines and
// labels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

_CMxFont Font(double height, double width, double gap) {
  _CMxFont f;
  f.m_height = height, f.m_width = width, f.m_charGap = gap, f.m_lineGap = 0;
  f.m_hExtra = f.m_vExtra = 0;
  f.m_dir = {1, 0};
  f.m_slant = M_PI / 2;
  f.m_placement = 1;
  return f;
}

TEST(DeviceText, FontPreparation) {
  CMxBase db;
  db.m_env.m_textRatio[0] = 70, db.m_env.m_textRatio[1] = 60;
  struct Case {
    const char* what;
    int useEnv, raw;
    bool drawing;
    double printScale, answer, height;
    std::uint32_t ratio;
  } cases[] = {
      {"device units: divided by the x scale", 0, 0, true, 2.0, 1.0, 5.0, 100 | 100 << 8},
      {"raw sizes stay", 1, 1, true, 2.0, 1.0, 10.0, 100 | 100 << 8},
      {"print scale 2 doubles", 1, 0, true, 2.0, 2.0, 20.0, 70 | 60 << 8},
      {"print scale 1 leaves the sizes", 1, 0, true, 1.0, 1.0, 10.0, 70 | 60 << 8},
      {"no drawing", 1, 0, false, 2.0, 1.0, 10.0, 50 | 50 << 8},
  };
  for (const Case& c : cases) {
    db.m_env.ckSetPScale(6, c.printScale, "x");
    CKDC dc;
    dc.kInit(0, 0, 2, -2);
    dc.m_pBase = c.drawing ? &db : nullptr;
    _CMxFont f = Font(10, 8, 1);
    f.m_hExtra = 4;
    std::uint32_t ratio = 0;
    EXPECT_EQ(dc._kGetEnvTextFont_And_RatioMF(c.useEnv, c.raw, &ratio, &f), c.answer) << c.what;
    EXPECT_EQ(ratio, c.ratio) << c.what;
    EXPECT_DOUBLE_EQ(f.m_height, c.height) << c.what;
    EXPECT_DOUBLE_EQ(f.m_hExtra, 4 * c.height / 10) << c.what;  // every size scales alike
    EXPECT_EQ(f.m_dir.x, 1.0) << c.what;
  }
}

TEST(DeviceText, Boxes) {
  // "AB": two half-width cells of 5 and one spacing of 2 make 12 by 10 (raw sizes).
  const char text[] = "AB";
  const double lean = 10 / std::tan(M_PI / 3);  // a 60-degree slant widens the box by H / tan
  struct Case {
    const char* what;
    int useEnv, raw, placement;
    double slant;
    tagDVT2D dir, extra;
    tagDVT2D box[4];
  } cases[] = {
      {"start-bottom", 1, 1, 1, M_PI / 2, {1, 0}, {0, 0}, {{10, 20}, {22, 20}, {22, 30}, {10, 30}}},
      {"sizes in device units at 2 a millimetre", 0, 0, 1, M_PI / 2, {1, 0}, {0, 0}, {{10, 20}, {16, 20}, {16, 25}, {10, 25}}},
      {"centre-middle", 1, 1, 5, M_PI / 2, {1, 0}, {0, 0}, {{4, 15}, {16, 15}, {16, 25}, {4, 25}}},
      {"offsets of the reference point", 1, 1, 1, M_PI / 2, {1, 0}, {1, 2}, {{11, 22}, {23, 22}, {23, 32}, {11, 32}}},
      {"turned upwards", 1, 1, 1, M_PI / 2, {0, 1}, {0, 0}, {{10, 20}, {10, 32}, {0, 32}, {0, 20}}},
      {"slanted 60 degrees, start-bottom: wider, no shift", 1, 0, 1, M_PI / 3, {1, 0}, {0, 0},
       {{10, 20}, {22 + lean, 20}, {22 + lean, 30}, {10, 30}}},
      {"slanted 60 degrees, centre-middle: shifted by half the lean", 1, 0, 5, M_PI / 3, {1, 0}, {0, 0},
       {{4, 15}, {16 + lean, 15}, {16 + lean, 25}, {4, 25}}},
      {"slanted but raw: not italic", 1, 1, 5, M_PI / 3, {1, 0}, {0, 0},
       {{4, 15}, {16, 15}, {16, 25}, {4, 25}}},
  };
  CKDC dc;
  dc.kInit(0, 0, 2, -2);
  for (const Case& c : cases) {
    _CMxFont f = Font(10, 10, 2);
    f.m_placement = static_cast<std::uint8_t>(c.placement);
    f.m_slant = c.slant, f.m_dir = c.dir, f.m_hExtra = c.extra.x, f.m_vExtra = c.extra.y;
    const tagDVT2D pos{10, 20};
    tagDVT2D box[4];
    ASSERT_EQ(dc.kGetTextBox(&pos, 3, text, &f, box, 0, c.useEnv, c.raw), 1) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(PtNear(box[i], c.box[i].x, c.box[i].y, 1e-9)) << c.what << " corner " << i;
  }
  // Nothing to measure: the box stays as it was.
  tagDVT2D box[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
  const tagDVT2D pos{0, 0};
  _CMxFont f = Font(10, 10, 2);
  EXPECT_EQ(dc.kGetTextBox(&pos, 0, text, &f, box, 0, 1, 1), 0);
  EXPECT_TRUE(PtNear(box[2], 7, 7, 0));
}

// The path the strokes draw: each one's start and the last one's end.
std::vector<CPoint> Path(const RecordingDC& out) {
  std::vector<CPoint> path;
  for (const auto& s : out.strokes) path.push_back(s.from);
  if (!out.strokes.empty()) path.push_back(out.strokes.back().to);
  return path;
}

TEST(DeviceText, FramesAreSolidAndSkipTextsOfNoWidth) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pDC = &out;
  dc.m_lineType = 3;  // dashed
  const _CMxFont f = Font(10, 10, 2);
  const tagDVT2D pos{10, 20};
  tagDVT2D box[4];
  dc.kDrawText(&pos, nullptr, 3, "AB", &f, 0, 1, 1, box);
  EXPECT_EQ(dc.m_lineType, 3);
  EXPECT_EQ(Path(out), (std::vector<CPoint>{{10, 80}, {22, 80}, {22, 70}, {10, 70}, {10, 80}}));
  EXPECT_TRUE(PtNear(box[2], 22, 30, 1e-9));

  // A given box is drawn as it is.
  out.strokes.clear();
  const tagDVT2D given[4] = {{0, 0}, {30, 0}, {30, 5}, {0, 5}};
  dc.kDrawText(&pos, given, 3, "AB", &f, 0, 1, 1, nullptr);
  EXPECT_EQ(Path(out), (std::vector<CPoint>{{0, 100}, {30, 100}, {30, 95}, {0, 95}, {0, 100}}));

  // Only a format code: no width, nothing drawn, but the box is still given back.
  out.polylines.clear(), out.strokes.clear();
  dc.kDrawText(&pos, nullptr, 3, "\x1C" "c", &f, 0, 1, 1, box);
  EXPECT_TRUE(out.polylines.empty() && out.strokes.empty());
  EXPECT_TRUE(PtNear(box[1], 10, 20, 1e-9));
}

TEST(DeviceText, Labels) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 0, 10, -10);  // 10 device units a millimetre: the leader rises 5 mm with a 1 mm tail
  dc.m_pDC = &out;
  tagDVT2D pts[3] = {{2, 3}};
  dc.kGetLabelVts(pts);
  EXPECT_TRUE(PtNear(pts[1], 7, 8, 1e-12));
  EXPECT_TRUE(PtNear(pts[2], 8, 8, 1e-12));

  // The font in device units: 20 high, two half-width cells of 10 make a 2 by 2 mm frame.
  const _CMxFont f = Font(20, 20, 0);
  const tagDVT2D at{2, 3};
  dc.kDrawLabel(&at, 3, "AB", &f);
  EXPECT_EQ(Path(out), (std::vector<CPoint>{{20, -30}, {70, -80}, {80, -80}, {100, -80}, {100, -100}, {80, -100},
                                            {80, -80}}));

  CKDReg2D reg;
  EXPECT_EQ(dc.kGetLabelReg2D(&reg, &at, 3, "AB", &f), 1);
  EXPECT_TRUE(PtNear(reg.kGetVtMin(), 2, 3, 1e-12));
  EXPECT_NEAR(reg.xmax, 10, 1e-12);
  EXPECT_NEAR(reg.ymax, 10, 1e-12);
  EXPECT_EQ(dc.kGetLabelReg2D(&reg, &at, 0, "", &f), 1);  // no text: the leader alone
  EXPECT_NEAR(reg.xmax, 8, 1e-12);
}

TEST(DeviceText, Underlines) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pDC = &out;
  struct Case {
    int italic;
    CPoint from, to;
  } cases[] = {
      {0, {11, 90}, {11, 70}},
      {1, {11, 80}, {11, 60}},  // a 45-degree lean shifts both ends by the height, 10
  };
  for (const Case& c : cases) {
    out.strokes.clear();
    _kDrawTextUnderLine(&dc, {10, 10}, {0, 0}, {20, 0}, {0, -1}, 1, 10, {0, 1}, c.italic, 1.0, 0);
    ASSERT_EQ(out.strokes.size(), 1u);
    EXPECT_EQ(out.strokes[0].from, c.from) << c.italic;
    EXPECT_EQ(out.strokes[0].to, c.to) << c.italic;
  }
}

}  // namespace
}  // namespace ombrel
