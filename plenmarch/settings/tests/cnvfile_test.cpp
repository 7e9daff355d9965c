// The batch editor's side of the .cnv files it shares with Quillarc.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "exchange/cnvparams.h"
#include "plenmarch/batchsettings.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qbase/test_home.h"

using namespace plenmarch;

namespace {

// SetUp only forms the name; the file itself comes from whatever the test writes there.
class BatchCnvFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = home_.Folder("data") + "default.cnv"; }
  qbase::testing::ScopedHome home_;
  std::string path_;
};

// Splits at the line feed only, so a carriage return stays on its line and the comparison of lines
// covers the line endings too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(BatchCnvFile, QuillarcsOwnKeysStayByteForByte) {
  quillarc::CnvParams q;
  q.SEPARC = 1, q.SEPARROW = 1, q.OUTRASTIMAGE = 1, q.VECTONLY = 1, q.CNVTYPE = 2, q.OUTTYPE = 5;
  ASSERT_TRUE(quillarc::WriteCnvParamFile(path_.c_str(), q));
  const std::string before = *qbase::ReadWholeFile(path_);

  CBatchSettings s;
  // 2.54 mm at 200 dpi is 2.54 / 25.4 * 200 = 20 pixels, the value Quillarc's reader must find
  // below.
  s.CNVTYPE = 1, s.OUTTYPE = 2, s.GAP = 1, s.MAXLINEWIDTH = 2.54;
  ASSERT_TRUE(s.SaveCnvFile(path_));
  const std::string after = *qbase::ReadWholeFile(path_);

  // Every line of Quillarc's that the batch editor does not write is still there, as it was.
  const std::set<std::string> batchKeys = {"SEPLAYER",      "CNVTYPE",      "ENABLELAYER", "CNVUNIT",   "USEFILLTER",
                                           "FILLTERHEIGHT", "FILLTERWIDTH", "CNVMODE",     "CNVSMOOTH", "MAXLINEWIDTH",
                                           "OUTTYPE",       "POLYCUT",      "POLYCUTNUM"};
  std::vector<std::string> afterLines = Lines(after);
  int kept = 0;
  for (const std::string& line : Lines(before)) {
    // A section line has no '=': find gives npos and substr returns the whole line, so it passes
    // the filter and is compared as well.
    const std::string key = line.substr(0, line.find('='));
    if (batchKeys.count(key) || key.rfind("LAYERWIDTH", 0) == 0 || key.rfind("LAYERCOL", 0) == 0) continue;
    EXPECT_NE(std::find(afterLines.begin(), afterLines.end(), line), afterLines.end()) << line;
    ++kept;
  }
  // Without this count the test would also pass if the loop had skipped every line.
  EXPECT_GE(kept, 7);  // SEPARC, SEPARROW, OUTRASTIMAGE, OUTBLOCK, VECTONLY and the section lines

  quillarc::CnvParams read;
  quillarc::ReadCnvParamFile(path_.c_str(), &read);
  EXPECT_EQ(read.SEPARC, 1);
  EXPECT_EQ(read.VECTONLY, 1);
  EXPECT_EQ(read.CNVTYPE, 1);
  EXPECT_EQ(read.OUTTYPE, 2);
  EXPECT_NEAR(read.MAXLINEWIDTH, 20.0, 1e-5) << "lengths are stored as pixels at DPIVAL";

  qbase::IniDocument doc = qbase::IniDocument::Load(path_);
  EXPECT_EQ(doc.Get("CNVMULTI", "USEFILLTER"), "0");
  EXPECT_EQ(doc.Get("CNVMULTI", "FILLTERHEIGHT"), "39.370080");
  EXPECT_EQ(doc.Get("CNVMULTI", "FILLTERWIDTH"), "39.370080");
  EXPECT_EQ(doc.Get("CNVPARAM", "SEPLAYER"), "0");
  EXPECT_EQ(doc.Get("CNVBATCH", "GAP"), "1");
  EXPECT_FALSE(doc.Get("CNVBATCH", "OUTRASTER"));
}

TEST_F(BatchCnvFile, SavedSettingsLoadBack) {
  // Each unit has its own way to pixels: at 300 dpi, 0.75 becomes 0.75 / 25.4 * 300 = 8.858 pixels
  // for unit 0 (mm) and 0.75 * 300 = 225 for unit 1 (inches).
  for (std::uint8_t unit : {0, 1}) {
    CBatchSettings s;
    s.DPIVAL = 300;
    s.CNVUNIT = unit, s.CNVTYPE = 3, s.CNVMODE = 0, s.CNVSMOOTH = 8, s.OUTTYPE = 2, s.ENABLELAYER = 1;
    s.POLYCUT = 1, s.POLYCUTNUM = 12, s.CADHORIVERT = 1, s.CADHORIVERTANG = 3.5, s.CADHORIVERTLEN = 1.25;
    s.GAP = 1, s.OUTBLOCK = 0, s.MAXLINEWIDTH = 0.75;
    // The values vary by index so that a shifted class shows: width 15 is 0.5 * 16 = 8.0 and
    // colour 8 is 8 % 7 = 1.
    for (int i = 0; i < kWidthClassCount; ++i) s.LAYERWIDTH[i] = 0.5 * (i + 1), s.LAYERCOL[i] = i % 7;
    ASSERT_TRUE(s.SaveCnvFile(path_));

    CBatchSettings back;
    // Must equal the writer's DPIVAL, because the file holds pixels: 225 pixels come back as 0.75
    // inch only at 300 dpi.
    back.DPIVAL = 300;
    back.FILTER = 1;
    back.path = "mine.ini";
    ASSERT_TRUE(back.LoadCnvFile(path_));
    EXPECT_EQ(back.FILTER, 1) << "raster fields stay";
    EXPECT_EQ(back.path, "mine.ini");
    EXPECT_EQ(back.CNVUNIT, unit);
    EXPECT_EQ(back.CNVTYPE, 3);
    EXPECT_EQ(back.CNVMODE, 0);
    EXPECT_EQ(back.CNVSMOOTH, 8);
    EXPECT_EQ(back.OUTTYPE, 2);
    EXPECT_EQ(back.ENABLELAYER, 1);
    EXPECT_EQ(back.POLYCUTNUM, 12);
    EXPECT_EQ(back.CADHORIVERTANG, 3.5);
    // Lengths have been through pixels and back, so they get a tolerance; the angle and the
    // integer fields must match exactly.
    EXPECT_NEAR(back.CADHORIVERTLEN, 1.25, 1e-6);
    EXPECT_NEAR(back.MAXLINEWIDTH, 0.75, 1e-6);
    EXPECT_NEAR(back.LAYERWIDTH[15], 8.0, 1e-6);
    EXPECT_EQ(back.LAYERCOL[8], 1);
    EXPECT_EQ(back.GAP, 1);
    EXPECT_EQ(back.OUTBLOCK, 0);
  }
}

TEST_F(BatchCnvFile, MissingKeysTakeTheReadersDefaults) {
  // LAYERWIDTH1 belongs to index 0, and text that is not a number has to load as 0.
  ASSERT_TRUE(qbase::WriteFileSafely(path_, "[CNVPARAM]\r\nCNVTYPE=2\r\nLAYERWIDTH1=junk\r\n"));
  CBatchSettings s;
  // Preset to values other than the expected ones, so that a pass proves the load replaced them.
  s.CADHORIVERT = s.GAP = s.OUTBLOCK = 1;
  s.POLYCUTNUM = 9;
  s.CNVMODE = 1;
  ASSERT_TRUE(s.LoadCnvFile(path_));
  EXPECT_EQ(s.CNVTYPE, 2);
  EXPECT_EQ(s.CNVMODE, 1) << "a missing key keeps the record's value";
  EXPECT_EQ(s.CNVSMOOTH, 5);
  EXPECT_EQ(s.CADHORIVERT, 0);
  EXPECT_EQ(s.GAP, 0);
  EXPECT_EQ(s.OUTBLOCK, 0);
  EXPECT_EQ(s.POLYCUTNUM, 2);
  EXPECT_EQ(s.CADHORIVERTANG, 5.0);
  EXPECT_NEAR(s.CADHORIVERTLEN, 1.27, 1e-6) << "10 pixels at 200 dpi";
  EXPECT_EQ(s.LAYERWIDTH[0], 0.0);

  // With no file at all the load returns false and leaves the record alone, whereas a file that
  // lacks the key resets GAP to 0.
  CBatchSettings untouched;
  untouched.GAP = 1;
  EXPECT_FALSE(untouched.LoadCnvFile(home_.Folder("data") + "none.cnv"));
  EXPECT_EQ(untouched.GAP, 1);
}

TEST_F(BatchCnvFile, TheShippedDefaultGivesTheStartValues) {
  CBatchSettings loaded, start;
  // Moved off the start values first; otherwise a load that skipped these keys would still compare
  // equal.
  loaded.CNVMODE = 0, loaded.CNVSMOOTH = 1, loaded.OUTBLOCK = 0, loaded.MAXLINEWIDTH = 1, loaded.POLYCUTNUM = 9;
  for (double& w : loaded.LAYERWIDTH) w = 0;
  ASSERT_TRUE(loaded.LoadCnvFile(QUILLARCH_SOURCE_DIR "/resources/default.cnv"));
  // Both written again must read the same, key by key.
  const std::string other = path_ + ".start";
  ASSERT_TRUE(loaded.SaveCnvFile(path_));
  ASSERT_TRUE(start.SaveCnvFile(other));
  EXPECT_EQ(qbase::ReadWholeFile(path_), qbase::ReadWholeFile(other));
  EXPECT_NEAR(loaded.CADHORIVERTLEN, 100.0, 1e-6);
  EXPECT_NEAR(loaded.LAYERWIDTH[15], 64.0, 1e-6);
}

TEST(BatchCnvParams, LengthsBecomePixelsAtTheGivenResolution) {
  CBatchSettings s;
  s.CNVUNIT = 1;
  s.MAXLINEWIDTH = 0.1;
  s.LAYERWIDTH[0] = 0.02;
  quillarc::CnvParams p;
  // A non-zero start shows that ToCnvParams sets SEPLAYER itself instead of leaving it.
  p.SEPLAYER = 3;
  // Inches are multiplied by the resolution passed in, not by DPIVAL: 0.1 * 400 = 40 and 0.02 *
  // 400 = 8.
  s.ToCnvParams(&p, 400);
  EXPECT_DOUBLE_EQ(p.MAXLINEWIDTH, 40);
  EXPECT_DOUBLE_EQ(p.LAYERWIDTH[0], 8);
  EXPECT_EQ(p.SEPLAYER, 0);
  s.CNVUNIT = 0;
  s.ToCnvParams(&p);  // at DPIVAL, 200
  EXPECT_NEAR(p.MAXLINEWIDTH, 0.787402, 1e-6);
}

}  // namespace
