// Character accuracy of the outside OCR engine on the built-in recogniser's held-out lines:
// the same texts, fonts, sizes, turns and degradation, drawn by the same renderer, read
// through the wrapper as the text road reads them. The figures are printed beside the
// built-in recogniser's (its tests print theirs); the floors guard against regressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rendered_text.h"
#include "ocrsys/textpage.h"
#include "qbase/tempfiles.h"
#include "qbase/test_home.h"
#include "rastkit/rastfile.h"
#include "recognition/ocrengine.h"
#include "shell/paths.h"

namespace quillarc {
namespace {

// Edit distance of two byte strings (the measure the built-in recogniser's figures use).
std::size_t Distance(const std::string& a, const std::string& b) {
  // One row of the edit table is kept: after pass i, row[j] is the distance from the first i bytes
  // of a to the first j bytes of b. It starts as pass 0, where j bytes have to be inserted.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // diag carries the previous pass's value at j - 1, which row[j - 1] no longer holds once it is
    // overwritten. For "AB" against "AC" the row goes 0 1 2, then 1 0 1, then 2 1 1, so the
    // distance is 1.
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
      diag = up;
    }
  }
  return row[b.size()];
}

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') continue;
    // The full-width space is two bytes in CP932, so the second is skipped here and the first by
    // the loop. At the last byte compare() looks at that one byte alone, which cannot match.
    if (s.compare(i, 2, "\x81\x40") == 0) {
      ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

class OcrAccuracy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Missing models or fonts fail the test instead of skipping it, so a run without figures
    // cannot pass for a good one.
    if (const std::string missing = ocrsys::testing::MissingModels(); !missing.empty()) GTEST_FAIL() << missing;
    for (const char* family : {"DejaVu Sans Condensed", "IPAGothic", "IPAPGothic", "IPAPMincho"})
      if (!icrtest::HaveFont(family)) GTEST_FAIL() << "font " << family << " is missing: scripts/setup installs it";
    InitProgramPaths();
    ASSERT_EQ(engine_.LoadOcrEngine(), 1);
  }
  void TearDown() override { engine_.End(); }

  // Share of the truth's bytes read right (spaces left out), over the lines, read in `mode`.
  double Accuracy(const std::vector<QString>& lines, const icrtest::Render& base, int mode) {
    // Mode 2 takes the alphanumeric preset; the other modes used here, 1 and 3, take the Japanese
    // one.
    engine_.SetMode(static_cast<std::uint16_t>(mode));
    if (mode == 2)
      engine_.SetAlphanumericPreset();
    else
      engine_.SetJapanesePreset();
    engine_.SetSkewAngle(base.angle);
    std::size_t errors = 0, total = 0;
    // Seeds restart at 1 on each call, so the n-th line gets the same seed whatever the font, size
    // or angle.
    unsigned seed = 1;
    const std::string path = qbase::TempFolder() + "OCRWORK.TIF";
    for (const QString& line : lines) {
      icrtest::Render how = base;
      how.seed = seed++;
      how.margin = 24;
      rastImage image = icrtest::RenderText(line, how);
      rastSetImageDPI(image, 300, 300);
      std::FILE* file = std::fopen(path.c_str(), "wb");
      const int written = rastExportImage(file, image, 10, nullptr, nullptr, nullptr);
      std::fclose(file);
      rastFreeImage(image);
      EXPECT_EQ(written, 1);
      // If any engine step fails, this stays empty and the whole line counts as errors: the
      // distance from nothing to the truth is the truth's length.
      std::string read;
      if (engine_.LoadImage(path, 1) && engine_.SkewImage(base.angle)) {
        engine_.SetRegion(0, 0, 65535, 65535);
        if (engine_.Recognize() && engine_.GetResult())
          for (int i = 0; i < engine_.GetLines().GetLineCount(); ++i)
            if (const char* text = engine_.GetLines().GetLineText(i, nullptr)) read += text;
      }
      const std::string truth = WithoutSpaces(icrtest::ToCp932(line));
      if (std::getenv("OCR_SHOW")) std::printf("%s -> %s\n", truth.c_str(), read.c_str());
      // The distance can exceed the truth's length when extra characters are read. Five wrong
      // bytes for "A3" would be 5 errors of 2, so the cap holds them to 2 and one bad line cannot
      // outweigh its own size.
      errors += std::min(Distance(WithoutSpaces(read), truth), truth.size());
      total += truth.size();
    }
    // Lines weigh by their bytes, and a full-width character counts as two. The lines must hold
    // something besides spaces, or total is 0 and the share is not a number.
    return 1.0 - static_cast<double>(errors) / static_cast<double>(total);
  }

  // Declared before the engine, so the scoped home is set up first and outlives it.
  qbase::testing::ScopedHome home_;
  COcrEngine engine_;
};

const std::vector<QString> kUpper = {"R12 45 A3",    "SCALE 1 50",     "DWG NO 20871",    "TOLERANCE 0 05",
                                     "GEAR HOUSING", "MATERIAL SS400", "DRAWN BY K MORI", "PART 7 OF 9"};

TEST_F(OcrAccuracy, LatinLinesOfTheBuiltInRecognisersTruth) {
  const std::vector<QString> lower = {"Gear housing", "drawn by", "checked"};
  for (const char* family : {"DejaVu Sans Condensed", "IPAGothic"})
    for (int size : {25, 36}) {
      icrtest::Render how;
      how.family = family;
      how.pixelSize = size;
      // Small letters are only measured and printed; the floor below applies to capitals and
      // digits.
      const double upper = Accuracy(kUpper, how, 2), small = Accuracy(lower, how, 2);
      std::printf("[ measure  ] OCR engine: capitals and digits, %s %d px: %.1f %%; small letters %.1f %%\n", family,
                  size, upper * 100, small * 100);
      EXPECT_GE(upper, 0.9) << family << " " << size;
    }
  struct Case {
    // Each case changes one thing, the angle or the noise, so a drop points to its cause.
    double angle, noise;
  } cases[] = {{90, 0}, {180, 0}, {270, 0}, {1.5, 0}, {358, 0}, {0, 0.15}};
  for (const Case& c : cases) {
    icrtest::Render how;
    how.family = "DejaVu Sans Condensed";
    how.pixelSize = 36;
    // Accuracy() uses this angle twice: to draw the line and to tell the engine how far to turn
    // the page back.
    how.angle = c.angle;
    how.noise = c.noise;
    const double accuracy = Accuracy(kUpper, how, 2);
    std::printf("[ measure  ] OCR engine: capitals and digits turned %.1f degrees, noise %.2f: %.1f %%\n", c.angle,
                c.noise, accuracy * 100);
    EXPECT_GE(accuracy, 0.85) << c.angle << " " << c.noise;
  }
}

TEST_F(OcrAccuracy, KanaAndKanjiOfTheBuiltInRecognisersTruth) {
  struct Set {
    const char* name;
    std::vector<QString> lines;
  } sets[] = {
      {"katakana",
       {QString::fromUtf16(u"アイウエオ カキクケコ"), QString::fromUtf16(u"サシスセソ タチツテト"),
        QString::fromUtf16(u"マミムメモ ヤユヨ ワヲン")}},
      {"hiragana",
       {QString::fromUtf16(u"あいうえお かきくけこ"), QString::fromUtf16(u"さしすせそ たちつてと"),
        QString::fromUtf16(u"まみむめも やゆよ わをん")}},
      {"kanji",
       {QString::fromUtf16(u"図面番号 尺度"), QString::fromUtf16(u"設計 製図 検査 承認"),
        QString::fromUtf16(u"名称 材料 数量 寸法")}},
  };
  // Three sets in two fonts make six measurements, each with its own floor, so a weak font cannot
  // hide behind a good one.
  for (const Set& set : sets)
    for (const char* family : {"IPAPGothic", "IPAPMincho"}) {
      icrtest::Render how;
      how.family = family;
      how.pixelSize = 38;
      const double accuracy = Accuracy(set.lines, how, 1);
      std::printf("[ measure  ] OCR engine: %s, %s 38 px: %.1f %%\n", set.name, family, accuracy * 100);
      EXPECT_GE(accuracy, 0.85) << set.name << " " << family;
    }
  // The shipped classifier's title-block lines, as the built-in figure reports them.
  icrtest::Render how;
  how.family = "IPAPGothic";
  how.pixelSize = 36;
  // Mode 3 goes through the Japanese preset even for these Latin lines. Their share is printed
  // without a floor; the kana share has one.
  const double latin = Accuracy({"DWG NO 20871", "SCALE 1 50", "MATERIAL SS400"}, how, 3);
  const double kana =
      Accuracy({QString::fromUtf16(u"アイウエオ カキクケコ"), QString::fromUtf16(u"さしすせそ たちつてと")}, how, 3);
  std::printf(
      "[ measure  ] OCR engine, Japanese and English, IPAPGothic 36 px: capitals and digits %.1f %%, kana %.1f %%\n",
      latin * 100, kana * 100);
  EXPECT_GE(kana, 0.85);
}

}  // namespace
}  // namespace quillarc
