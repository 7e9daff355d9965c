// The drawing environment: its flags as a fresh drawing has them, print scales, length
// units, snap rounding (also beyond 32 bits), the display widths of the plot pens, and
// what a construction line takes from it when drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "recording_dc.h"

namespace ombrel {
namespace {

TEST(Environment, AFreshOne) {
  CMxEnv env;
  double value = 0;
  char text[12] = {};
  EXPECT_EQ(env.ckGetPScale(&value, text), 0);
  EXPECT_EQ(value, 1.0);
  EXPECT_STREQ(text, "1/1");
  EXPECT_EQ(env.kGetEnvTextMode(), 0);
  EXPECT_EQ(env.kIsEnvPopinDisp(), 1);
  EXPECT_EQ(env.kIsEnvParamDisp(), 1);
  EXPECT_EQ(env.kGetEnvDimMode_srun(), 1);
  EXPECT_EQ(env.kIsGridOn(), 0);
  EXPECT_EQ(env.kGetUnitLenth(), 0);
  EXPECT_EQ(env.m_unitFactor, 1.0);
  EXPECT_EQ(env.m_snapUnit, 1000.0);
  EXPECT_EQ(env._ckSnapRound(1.23456), 1.23456);
  EXPECT_EQ(env.m_clineLType, 5);
}

TEST(Environment, FlagsAndUnits) {
  CMxEnv env;
  for (int mode : {0, 1, 2, 3}) {
    env.kSetEnvDimMode_sstd(mode);
    EXPECT_EQ(env.kGetEnvDimMode_sstd(), mode);
  }
  env.kSetEnvDimMode_srun(2);  // set only by 1
  EXPECT_EQ(env.kGetEnvDimMode_srun(), 0);
  for (int mode : {1, 2, 0, 9}) {
    env.kSetEnvTextMode(mode);
    EXPECT_EQ(env.kGetEnvTextMode(), mode == 9 ? 0 : mode);
  }
  EXPECT_EQ(env.kSetEnvArcDivide(1), 1);
  EXPECT_EQ(env.kSetEnvArcDivide(1), 0);
  env.kSetUnitLenth(3);
  EXPECT_EQ(env.kGetUnitLenth(), 3);
  EXPECT_EQ(env.m_unitFactor, 25.4);
  env.kSetUnitLenth(7);  // no such unit: millimetres, the factor left alone
  EXPECT_EQ((env.m_flags >> 10) & 3, 0u);
  EXPECT_EQ(env.m_unitFactor, 25.4);
}

TEST(Environment, PrintScales) {
  CMxEnv env;
  double value;
  char text[12];
  EXPECT_EQ(env.ckSetPScale(-1, 7.0, "1/100"), 0);
  EXPECT_EQ(env.ckGetPScale(&value, text), 5);
  EXPECT_EQ(value, 100.0);
  EXPECT_EQ(env.ckSetPScaleEx(2.5), 6);
  env.ckGetPScale(&value, text);
  EXPECT_STREQ(text, "1/2.500000");
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(env.ckSetPScaleEx(50.0), 4);
  env.ckSetPScaleEx(2.5);
  EXPECT_EQ(env.ckSetPScaleEx(250.0), 6);
  env.ckGetPScale(&value, text);
  EXPECT_STREQ(text, "1/2.500000");  // the text stays
  EXPECT_EQ(value, 250.0);
  // A user's text too long for its field is cut; an index beyond 6 is refused.
  env.ckSetPScale(6, 3.0, "1/3.0000000000000");
  env.ckGetPScale(nullptr, text);
  EXPECT_EQ(std::strlen(text), 11u);
  EXPECT_EQ(env.ckSetPScale(7, 9.0, "1/9"), 0);
  EXPECT_EQ(env.ckGetPScale(&value, nullptr), 6);
  EXPECT_EQ(value, 3.0);
}

TEST(Environment, SnapRounding) {
  CMxEnv env;
  env.m_snapSw = 1;
  env.m_snapDigits = 2;
  env._ckOnNewEnvSnap();
  struct Case {
    double in, out;
  } cases[] = {{1.236, 1.24}, {-1.236, -1.24}, {1.234, 1.23}, {0.005, 0.01}, {-0.005, -0.01}, {3e9 + 0.004, 3e9}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(env._ckSnapRound(c.in), c.out) << c.in;
  EXPECT_EQ(env._ckIsSnapRoundEqu(1.004, 0.996), 1);
  EXPECT_EQ(env._ckIsSnapRoundEqu(1.004, 1.006), 0);
  EXPECT_EQ(env._ckIsSnapRoundEqu(tagDVT2D{1.004, 2}, tagDVT2D{0.996, 2.006}), 0);
  tagDVT2D p;
  env._ckSnapRound({1.236, -1.236}, p);
  EXPECT_DOUBLE_EQ(p.y, -1.24);
}

TEST(Environment, DisplayWidthsOfThePlotPens) {
  CMxEnv env;
  for (int i = 0; i < 8; ++i) env.m_plotPenWd[i] = 0.1 * (i + 1);
  CMxEnv same = env;
  EXPECT_EQ(env.ckIsPenWidthChxed(same), 0);
  env.ckOnPenWidthChxed(4.0);
  const std::uint16_t expected[8] = {1, 1, 1, 2, 2, 2, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(env.kGetEnvDispPenWd(i), expected[i]) << i;
  env.m_plotPenWd[7] = 4.0;  // c = 16: scaled by 8 / 16
  EXPECT_EQ(env.ckIsPenWidthChxed(same), 1);
  env.ckOnPenWidthChxed(4.0);
  EXPECT_EQ(env.kGetEnvDispPenWd(7), 8);
  EXPECT_EQ(env.kGetEnvDispPenWd(0), 1);
  env.m_dpenFitPixel = 1;
  env.ckOnPenWidthChxed(4.0);
  EXPECT_EQ(env.kGetEnvDispPenWd(1), 2);  // 0.2 / 0.1
  EXPECT_EQ(env.kGetEnvDispPenWd(7), 8);  // at most 8
  env.m_plotPenWd[0] = 0;  // a thinnest width of 0 from a file
  env.ckOnPenWidthChxed(4.0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(env.kGetEnvDispPenWd(i), 1);
}

TEST(Environment, ConstructionLinesDrawWithItsLineType) {
  kMixLoadEnv(nullptr, 0);
  CMxBase db;
  testing::RecordingDC out;
  CKDC dc;
  dc.m_pDC = &out;
  db.m_env.m_dispPenSw = 1;
  CMxLine line;
  line.m_attr.m_attr = 1, line.m_attr.m_ltype = 3, line.m_attr.m_pen = 4, line.m_attr.m_colorC = 2;
  ASSERT_EQ(line.ckDrawAttr(&dc, &db, 1), 1);
  EXPECT_EQ(dc.m_lineType, 4);  // the environment's construction-line type 5, less one
  EXPECT_EQ(out.Pen().width, 0);
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[1]);
  // Colour by pen: pen 4 draws in the environment's colour 5 for it; a pen beyond 8 in colour 1.
  line.m_attr.m_attr = 0;
  db.m_env.kSetEnvPenOn(1);
  line.ckDrawAttr(&dc, &db, 1);
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[4]);
  line.m_attr.m_pen = 12;
  line.ckDrawAttr(&dc, &db, 1);
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[0]);
}

}  // namespace
}  // namespace ombrel
