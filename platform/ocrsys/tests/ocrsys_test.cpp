// The engine's calls as the program makes them: pages of drawn text written as TIFF files,
// read back through the entry points, and the records checked against what was drawn.
#include "ocrsys/ocrsys.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ocrsys/textpage.h"
#include "qbase/cp932.h"
#include "qbase/test_home.h"

namespace {

namespace fs = std::filesystem;
using ocrsys::testing::TextPage;
using ocrsys::testing::TextSpec;

YndRecogParam Param(std::uint16_t mode) {
  YndRecogParam p{};
  p.right = p.bottom = 65535;
  p.region = 1;
  p.mode = mode;
  p.style = 2;
  p.wordCheck = 1;
  p.charKind = mode == 2 ? 2 : 1;
  p.charMask = mode == 2 ? 7 : 127;
  p.crIns = p.crDerimit = p.spaceChar = p.spaceLine = 1;
  p.halfSymbol = mode == 2 ? 1 : 0;
  p.halfAlpha = p.halfNum = 1;
  return p;
}

struct Block {
  std::vector<YndResultRecord> records;  // up to the 0 record, which is left out
  std::uint32_t size = 0;
};

Block Result() {
  std::int32_t err = -1;
  void* raw = YndGetResult(2, &err);
  Block b;
  if (!raw) return b;
  std::memcpy(&b.size, raw, 4);
  for (const YndResultRecord* r = YndRecords(raw); r->code != 0; ++r) b.records.push_back(*r);
  EXPECT_EQ(b.size, (b.records.size() + 1) * 40);
  std::free(raw);
  return b;
}

// The CP932 text of the records, line breaks as '\n'.
std::string Text(const Block& b) {
  std::string s;
  for (const YndResultRecord& r : b.records) {
    if (r.code == 0x0D0A)
      s += '\n';
    else if (r.code >= 0x100)
      s += {static_cast<char>(r.code >> 8), static_cast<char>(r.code & 0xFF)};
    else
      s += static_cast<char>(r.code);
  }
  return s;
}

// Narrow literals are code page 932 already.
std::string Cp932(const char* text) { return text; }

class OcrsysEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = ocrsys::testing::MissingModels();
    if (!missing.empty()) GTEST_FAIL() << missing;
    if (!ocrsys::testing::HaveFont("DejaVu Sans") || !ocrsys::testing::HaveFont("IPAGothic"))
      GTEST_FAIL() << "fonts DejaVu Sans and IPAGothic are missing: scripts/setup installs fonts-ipafont-gothic";
  }
  void TearDown() override { YndEnd(); }

  std::string Page(const std::vector<QString>& lines, const TextSpec& spec, TextPage* truth = nullptr) {
    const std::string path = (home_.root() / ("page" + std::to_string(pages_++) + ".tif")).string();
    TextPage page = ocrsys::testing::WriteTextPage(path, lines, spec);
    EXPECT_GT(page.width, 0) << path;
    if (truth) *truth = page;
    return path;
  }
  // Init, load, recognise; the records.
  Block Read(const std::string& path, const YndRecogParam& p, double turn = 0) {
    std::int32_t err = -1;
    EXPECT_EQ(YndInit(&err), 1);
    std::uint16_t page = 0;
    EXPECT_EQ(YndLoadImage(path.c_str(), 1, &page, 0, &err), 1) << err;
    if (turn != 0) {
      EXPECT_EQ(YndSkewImage(turn, 0, &err), 1);
    }
    EXPECT_EQ(YndRecog(1, &p, 0, &err), 1) << err;
    return Result();
  }

  qbase::testing::ScopedHome home_;
  int pages_ = 0;
};

TEST_F(OcrsysEngine, CallsAnswerTheirDocumentedResults) {
  const std::string page = Page({"ABC"}, {});
  const std::string garbage = (home_.root() / "garbage.tif").string();
  std::ofstream(garbage) << "II*\0 not a tiff at all";
  const std::string missing = (home_.root() / "missing.tif").string();
  const YndRecogParam p = Param(2);
  std::uint16_t zero = 0;
  std::int32_t err = -1;

  // Before YndInit nothing runs.
  EXPECT_EQ(YndLoadImage(page.c_str(), 1, &zero, 0, &err), 0);
  EXPECT_EQ(err, kYndNotInitialised);
  EXPECT_EQ(YndRecog(1, &p, 0, &err), 0);
  EXPECT_EQ(YndGetResult(2, &err), nullptr);

  ASSERT_EQ(YndInit(&err), 1);
  struct Case {
    const char* what;
    std::int32_t result, error;
    std::int32_t (*call)(const std::string&, const std::string&, const std::string&, std::int32_t*);
  } cases[] = {
      {"recognise without an image", 0, kYndNoImage,
       [](const std::string&, const std::string&, const std::string&, std::int32_t* e) {
         const YndRecogParam q = Param(2);
         return YndRecog(1, &q, 0, e);
       }},
      {"turn without an image", 0, kYndNoImage,
       [](const std::string&, const std::string&, const std::string&, std::int32_t* e) {
         return YndSkewImage(10, 0, e);
       }},
      {"load a missing file", 0, kYndUnreadable,
       [](const std::string&, const std::string&, const std::string& m, std::int32_t* e) {
         std::uint16_t z = 0;
         return YndLoadImage(m.c_str(), 1, &z, 0, e);
       }},
      {"load a file that is no TIFF", 0, kYndUnreadable,
       [](const std::string&, const std::string& g, const std::string&, std::int32_t* e) {
         std::uint16_t z = 0;
         return YndLoadImage(g.c_str(), 1, &z, 0, e);
       }},
      {"load a page other than 0", 0, kYndBadArgument,
       [](const std::string& pg, const std::string&, const std::string&, std::int32_t* e) {
         std::uint16_t one = 1;
         return YndLoadImage(pg.c_str(), 1, &one, 0, e);
       }},
      {"load the page", 1, kYndOk,
       [](const std::string& pg, const std::string&, const std::string&, std::int32_t* e) {
         std::uint16_t z = 0;
         return YndLoadImage(pg.c_str(), 1, &z, 0, e);
       }},
      {"recognise without a parameter block", 0, kYndBadArgument,
       [](const std::string&, const std::string&, const std::string&, std::int32_t* e) {
         return YndRecog(1, nullptr, 0, e);
       }},
      {"a region outside the page", 0, kYndBadArgument,
       [](const std::string&, const std::string&, const std::string&, std::int32_t* e) {
         YndRecogParam q = Param(2);
         q.left = 500;
         q.right = 100;
         return YndRecog(1, &q, 0, e);
       }},
      {"a turn of no angle", 1, kYndOk,
       [](const std::string&, const std::string&, const std::string&, std::int32_t* e) {
         return YndSkewImage(0, 0, e);
       }},
      {"recognise", 1, kYndOk,
       [](const std::string&, const std::string&, const std::string&, std::int32_t* e) {
         const YndRecogParam q = Param(2);
         return YndRecog(1, &q, 0, e);
       }},
  };
  for (const Case& c : cases) {
    err = -1;
    EXPECT_EQ(c.call(page, garbage, missing, &err), c.result) << c.what;
    EXPECT_EQ(err, c.error) << c.what;
  }
  EXPECT_EQ(Text(Result()), "ABC\n");
  EXPECT_EQ(YndGetResult(3, &err), nullptr);
  EXPECT_EQ(err, kYndBadArgument);

  // Freeing the result drops it; after YndEnd the frees are harmless.
  EXPECT_EQ(YndFreeResult(), 1);
  EXPECT_EQ(YndGetResult(2, &err), nullptr);
  EXPECT_EQ(err, kYndNoResult);
  EXPECT_EQ(YndEnd(), 1);
  EXPECT_EQ(YndFreeResult(), 1);
  EXPECT_EQ(YndFreeImage(), 1);
  EXPECT_EQ(YndLoadImage(page.c_str(), 1, &zero, 0, &err), 0);
  EXPECT_EQ(err, kYndNotInitialised);
}

TEST_F(OcrsysEngine, MissingModelsFailInitAndRecognition) {
  const std::string page = Page({"ABC"}, {});
  const fs::path empty = home_.root() / "nomodels";
  const fs::path partial = home_.root() / "partial";
  fs::create_directories(empty);
  fs::create_directories(partial);
  for (const char* m : {"eng", "jpn"})
    fs::create_symlink(fs::path(ocrsys::testing::ModelFolder()) / (std::string(m) + ".traineddata"),
                       partial / (std::string(m) + ".traineddata"));
  const char* old = std::getenv("TESSDATA_PREFIX");
  const std::string previous = old ? old : "";
  std::int32_t err = -1;

  ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
  EXPECT_EQ(YndInit(&err), 0);
  EXPECT_EQ(err, kYndNoModel);

  // eng and jpn without jpn_vert: horizontal text reads, vertical text answers 0.
  ::setenv("TESSDATA_PREFIX", partial.c_str(), 1);
  ASSERT_EQ(YndInit(&err), 1);
  std::uint16_t zero = 0;
  ASSERT_EQ(YndLoadImage(page.c_str(), 1, &zero, 0, &err), 1);
  YndRecogParam p = Param(1);
  p.style = 3;
  EXPECT_EQ(YndRecog(1, &p, 0, &err), 0);
  EXPECT_EQ(err, kYndNoModel);
  EXPECT_EQ(YndGetResult(2, &err), nullptr);
  p = Param(2);
  EXPECT_EQ(YndRecog(1, &p, 0, &err), 1);
  if (previous.empty())
    ::unsetenv("TESSDATA_PREFIX");
  else
    ::setenv("TESSDATA_PREFIX", previous.c_str(), 1);
}

TEST_F(OcrsysEngine, RecordsCarryCodesBoxesSpacesAndLineBreaks) {
  TextPage truth;
  const std::string page = Page({"DWG NO 20871", "SCALE 1:50"}, {}, &truth);
  YndRecogParam p = Param(2);
  const Block b = Read(page, p);
  EXPECT_EQ(Text(b), "DWG NO 20871\nSCALE 1:50\n");

  // Every character's box lies within 2 pixels of its drawn ink.
  std::size_t line = 0, index = 0;
  for (const YndResultRecord& r : b.records) {
    if (r.code == 0x0D0A) {
      ++line;
      index = 0;
      continue;
    }
    if (r.code == 0x20) continue;
    ASSERT_LT(index, truth.lines[line].size());
    const auto& c = truth.lines[line][index++].corners;
    EXPECT_NEAR(r.left, c[0].x(), 2) << char(r.code);
    EXPECT_NEAR(r.top, c[0].y(), 2) << char(r.code);
    EXPECT_NEAR(r.right, c[2].x(), 2) << char(r.code);
    EXPECT_NEAR(r.bottom, c[2].y(), 2) << char(r.code);
  }

  // The width switches choose the forms; no space records and no line breaks when asked.
  p.halfAlpha = 0;
  p.halfSymbol = 0;
  p.spaceChar = 0;
  p.crIns = 0;
  std::int32_t err = -1;
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1);
  EXPECT_EQ(Text(Result()), Cp932("ＤＷＧＮＯ20871ＳＣＡＬＥ1：50"));
  p.spaceChar = 1;
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1);
  EXPECT_EQ(Text(Result()), Cp932("ＤＷＧ　ＮＯ　20871ＳＣＡＬＥ　1：50"));
}

// The progress function hears each read; answering 0 stops the recognition, at its start or
// in the middle, with no result left; the next recognition reads whole again.
TEST_F(OcrsysEngine, TheProgressFunctionHearsTheReadAndCanStopIt) {
  struct Listener {
    int reports = 0, stopAt = 0;  // stops at report stopAt; 0 never
    bool inRange = true;
    static std::int32_t Report(std::int32_t percent, void* user) {
      auto& l = *static_cast<Listener*>(user);
      l.inRange = l.inRange && percent >= 0 && percent <= 100;
      return ++l.reports == l.stopAt ? 0 : 1;
    }
  };
  const std::string page = Page({"DWG NO 20871", "SCALE 1:50"}, {});
  const YndRecogParam p = Param(2);
  std::int32_t err = -1;
  ASSERT_EQ(YndInit(&err), 1);
  std::uint16_t zero = 0;
  ASSERT_EQ(YndLoadImage(page.c_str(), 1, &zero, 0, &err), 1);

  Listener heard;
  ASSERT_EQ(YndSetProgress(&Listener::Report, &heard, &err), 1);
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1) << err;
  EXPECT_GT(heard.reports, 2);
  EXPECT_TRUE(heard.inRange);
  EXPECT_EQ(Text(Result()), "DWG NO 20871\nSCALE 1:50\n");

  for (const int stopAt : {1, 3}) {
    SCOPED_TRACE(stopAt);
    Listener stopping;
    stopping.stopAt = stopAt;
    YndSetProgress(&Listener::Report, &stopping, &err);
    EXPECT_EQ(YndRecog(1, &p, 0, &err), 0);
    EXPECT_EQ(err, kYndCancelled);
    EXPECT_EQ(stopping.reports, stopAt);
    EXPECT_EQ(YndGetResult(2, &err), nullptr);
    EXPECT_EQ(err, kYndNoResult);
  }
  YndSetProgress(nullptr, nullptr, &err);
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1) << err;
  EXPECT_EQ(Text(Result()), "DWG NO 20871\nSCALE 1:50\n");
}

TEST_F(OcrsysEngine, ReadsJapaneseAsCp932AndHonoursTheCharacterKinds) {
  TextSpec spec;
  spec.family = "IPAGothic";
  const std::string page = Page({QString::fromUtf16(u"図面番号 アイウ 12")}, spec);
  YndRecogParam p = Param(1);
  std::string text = Text(Read(page, p));
  EXPECT_EQ(text, Cp932("図面番号アイウ12\n"));
  // Katakana asked half-width, digits full-width.
  p.halfKata = 1;
  p.halfNum = 0;
  std::int32_t err = -1;
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1);
  EXPECT_EQ(Text(Result()), Cp932("図面番号ｱｲｳ１２\n"));
  // Digits alone: whatever is read is a digit.
  p = Param(1);
  p.charMask = 4;
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1);
  for (const YndResultRecord& r : Result().records)
    if (r.code != 0x0D0A) {
      EXPECT_TRUE((r.code >= '0' && r.code <= '9') || (r.code >= 0x824F && r.code <= 0x8258)) << std::hex << r.code;
    }
}

TEST_F(OcrsysEngine, ReadsVerticalJapaneseTopToBottom) {
  // One character a line makes a column.
  TextSpec spec;
  spec.family = "IPAGothic";
  spec.lineGap = 1.15;
  TextPage truth;
  const std::string page = Page({QString::fromUtf16(u"図"), QString::fromUtf16(u"面"), QString::fromUtf16(u"番"),
                                 QString::fromUtf16(u"号"), QString::fromUtf16(u"尺"), QString::fromUtf16(u"度")},
                                spec, &truth);
  YndRecogParam p = Param(1);
  p.style = 3;
  const Block b = Read(page, p);
  EXPECT_EQ(Text(b), Cp932("図面番号尺度\n"));
  // Each character's box lies within 2 pixels of its ink.
  ASSERT_GE(b.records.size(), truth.lines.size());
  for (std::size_t i = 0; i < truth.lines.size(); ++i) {
    const auto& c = truth.lines[i][0].corners;
    EXPECT_NEAR(b.records[i].left, c[0].x(), 2) << i;
    EXPECT_NEAR(b.records[i].top, c[0].y(), 2) << i;
    EXPECT_NEAR(b.records[i].right, c[2].x(), 2) << i;
    EXPECT_NEAR(b.records[i].bottom, c[2].y(), 2) << i;
  }
}

TEST_F(OcrsysEngine, TurnsThePageBackBeforeReading) {
  TextSpec spec;
  spec.angle = 30;
  const std::string page = Page({"GEAR HOUSING"}, spec);
  // Two steps that add up to the turn back.
  std::int32_t err = -1;
  ASSERT_EQ(YndInit(&err), 1);
  std::uint16_t zero = 0;
  ASSERT_EQ(YndLoadImage(page.c_str(), 1, &zero, 0, &err), 1);
  ASSERT_EQ(YndSkewImage(-20, 0, &err), 1);
  ASSERT_EQ(YndSkewImage(-10, 0, &err), 1);
  const YndRecogParam p = Param(2);
  ASSERT_EQ(YndRecog(1, &p, 0, &err), 1);
  EXPECT_EQ(Text(Result()), "GEAR HOUSING\n");
}

TEST_F(OcrsysEngine, TextRunningUpOrDownThePageIsReadInItsOwnDirection) {
  for (const int angle : {90, -90}) {
    SCOPED_TRACE(angle);
    TextSpec spec;
    spec.angle = angle;
    TextPage truth;
    const std::string page = Page({"GEAR HOUSING"}, spec, &truth);
    const Block b = Read(page, Param(2));
    EXPECT_EQ(Text(b), "GEAR HOUSING\n");
    ASSERT_FALSE(b.records.empty());
    // Every record carries the line's turn; the line's centre (from its first and last
    // box, as the program takes it) lies at the centre of the drawn text.
    for (const YndResultRecord& r : b.records)
      if (r.code != 0x0D0A) EXPECT_EQ(YndTurn(r), angle);
    const YndResultRecord& first = b.records.front();
    const YndResultRecord& last = b.records[b.records.size() - 2];
    const QPointF a = truth.lines[0].front().corners[0], c = truth.lines[0].back().corners[2];
    EXPECT_NEAR(first.left + (last.right - first.left) / 2, (a.x() + c.x()) / 2, 3);
    EXPECT_NEAR(first.top + (last.bottom - first.top) / 2, (a.y() + c.y()) / 2, 3);
  }
  // Upright text stays as it is read.
  const Block upright = Read(Page({"GEAR HOUSING"}, TextSpec{}), Param(2));
  EXPECT_EQ(Text(upright), "GEAR HOUSING\n");
  for (const YndResultRecord& r : upright.records) EXPECT_EQ(YndTurn(r), 0);
}

TEST_F(OcrsysEngine, DiameterSignsReadAsDigitsBecomePhiAndRealDigitsStay) {
  // Values about 4 mm apart: each its own line.
  const QString gap(14, ' ');
  TextSpec spec;
  spec.pixelSize = 46;
  for (const int dpi : {200, 300}) {
    SCOPED_TRACE(dpi);
    spec.dpi = dpi;
    spec.pixelSize = 46 * dpi / 300;
    const std::string page = Page({QString::fromUtf16(u"φ30") + gap + "90" + gap + QString::fromUtf16(u"φ12.5"),
                                   "09" + gap + "190" + gap + "2-M6"},
                                  spec);
    EXPECT_EQ(Text(Read(page, Param(2))), Cp932("φ30\n90\nφ12.5\n09\n190\n2-M6\n"));
  }
}

// A page of text in the face at a height of `mm` scanned at `dpi`, with a margin of two
// characters.
TextSpec FaceSpec(const char* family, double mm, int dpi) {
  TextSpec spec;
  spec.family = family;
  spec.dpi = dpi;
  spec.pixelSize = static_cast<int>(std::lround(mm / 25.4 * dpi));
  spec.margin = 2 * spec.pixelSize;
  return spec;
}

TEST_F(OcrsysEngine, DrawingSymbolsReadWholeInFacesWhoseSignsTheModelsMisread) {
  // Faces whose "φ" the models drop or read as letters ("(p", "se" for "φ6"), whose "±" they
  // read as "2" and whose "°" as other marks.
  const QString gap(12, ' ');
  const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
  const std::vector<QString> lines = {QStringList{u(u"\u00b10.05"), u(u"\u03c625H7"), "R5", u(u"45\u00b0")}.join(gap),
                                      QStringList{u(u"25\u00b10.1"), u(u"\u03c66"), u(u"15\u00b0")}.join(gap)};
  const std::pair<const char*, double> faces[] = {
      {"Roboto", 2.5}, {"Open Sans", 3.5}, {"Linux Libertine O", 5.0}, {"DejaVu Sans Mono", 2.5}};
  for (const auto& [family, mm] : faces) {
    if (!ocrsys::testing::HaveFont(family)) {
      GTEST_FAIL() << "font " << family << " is missing: scripts/setup installs it";
    }
    for (const int dpi : {200, 300, 400}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(dpi));
      EXPECT_EQ(Text(Read(Page(lines, FaceSpec(family, mm, dpi)), Param(2))),
                Cp932("±0.05\nφ25H7\nR5\n45°\n25±0.1\nφ6\n15°\n"));
    }
  }
}

TEST_F(OcrsysEngine, DiameterValuesWhoseFirstDigitIsReadAsALetterReadDigits) {
  // The first digit after a diameter sign is read as a letter: FreeMono's "1" and "8" as "i"
  // and "s" ("φi2", "φsH7"), Mplus Code 50's "8" as "S".
  const QString gap(12, ' ');
  const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
  const std::vector<QString> lines = {
      QStringList{u(u"\u00b10.05"), u(u"\u03c625H7"), "R5", u(u"45\u00b0")}.join(gap),
      QStringList{u(u"50\u00b10.1"), u(u"\u03c612"), "R2.5", u(u"30\u00b0")}.join(gap),
      QStringList{u(u"\u03c68H7"), u(u"120\u00b10.2"), "R0.5", u(u"90\u00b0")}.join(gap)};
  const std::tuple<const char*, double, int> pages[] = {
      {"FreeMono", 7.0, 200}, {"FreeMono", 7.0, 400}, {"Mplus Code 50", 5.0, 400}};
  for (const auto& [family, mm, dpi] : pages) {
    SCOPED_TRACE(std::string(family) + " " + std::to_string(dpi));
    if (!ocrsys::testing::HaveFont(family)) {
      GTEST_FAIL() << "font " << family << " is missing: scripts/setup installs it";
    }
    // The values' digits; what follows them ("H7") is not at issue here.
    const std::string read = "\n" + Text(Read(Page(lines, FaceSpec(family, mm, dpi)), Param(2)));
    for (const char* value : {"φ25H", "φ12", "φ8H"})
      EXPECT_NE(read.find("\n" + Cp932(value)), std::string::npos) << value;
  }
}

// Lines are not text: a value on its dimension line, picked alone with the line, its
// arrowheads and the extension lines inside the window, reads whole (the line 1 mm under a
// digit is no plus-minus sign's bar, an arrowhead no "-" or "<"); a ruled parts list reads cell by cell, upright; a
// boxed Japanese word and one 1 mm above a line read as they stand. On a face the rules were tuned on and on one they
// were not.
TEST_F(OcrsysEngine, TextBesideLinesReadsAsTheTextAlone) {
  using Lines = TextSpec::Lines;
  const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
  const std::pair<const char*, const char*> faces[] = {{"DejaVu Sans", "IPAGothic"}, {"FreeSans", "IPAexGothic"}};
  for (const auto& [latin, japanese] : faces) {
    if (!ocrsys::testing::HaveFont(latin) || !ocrsys::testing::HaveFont(japanese)) {
      GTEST_FAIL() << "fonts " << latin << ", " << japanese << " are missing: scripts/setup installs them";
    }
    for (const int dpi : {200, 300}) {
      SCOPED_TRACE(std::string(latin) + " " + std::to_string(dpi));
      TextSpec values = FaceSpec(latin, 3.5, dpi);
      values.lines = Lines::kDimension;
      for (const QString& value : {u(u"120\u00b10.1"), QString("40"), u(u"\u03c625H7"), u(u"\u00b10.05")})
        EXPECT_EQ(Text(Read(Page({value}, values), Param(2))), qbase::FromUtf8(value.toStdString()) + "\n");

      TextSpec table = FaceSpec(japanese, 3.5, dpi);
      table.lines = Lines::kRuled;
      const QString gap(8, ' ');
      const std::vector<QString> rows = {"1" + gap + u(u"ボルト") + gap + "SS400",
                                         "2" + gap + u(u"座金") + gap + "S45C", "3" + gap + u(u"軸受") + gap + "SUJ2"};
      // Each cell its own text, upright, in reading order; a character of the English cells
      // may be misread ("SS460").
      const std::vector<std::string> cells = {"1", Cp932("ボルト"), "SS400", "2", Cp932("座金"), "S45C",
                                              "3", Cp932("軸受"),   "SUJ2"};
      std::vector<std::string> read;
      std::istringstream lines(Text(Read(Page(rows, table), Param(3))));
      for (std::string line; std::getline(lines, line);) read.push_back(line);
      ASSERT_EQ(read.size(), cells.size()) << ::testing::PrintToString(read);
      int right = 0;
      for (std::size_t k = 0; k < cells.size(); ++k) right += read[k] == cells[k];
      EXPECT_GE(right, 8) << ::testing::PrintToString(read);

      for (const Lines lines : {Lines::kBoxed, Lines::kUnder}) {
        TextSpec word = FaceSpec(japanese, 3.5, dpi);
        word.lines = lines;
        EXPECT_EQ(Text(Read(Page({u(u"設計")}, word), Param(3))), Cp932("設計\n"));
      }
    }
  }
}

// A Japanese text 1 or 2 mm from a line, under it, over it or after its end, picked with a
// window that hugs the text and takes the line beside it, reads as the text alone: the
// window cuts the line short, and a line no longer than the window (after the text's end)
// must not pass for a stroke (nothing read, "重量" read as "面" and "間"). On a face the
// rules were tuned on and on one they were not, clean and speckled.
TEST_F(OcrsysEngine, TextBesideALineInItsPickReadsAsTheTextAlone) {
  const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
  // The rows in turn: a line 1 and 2 mm under, 1 and 2 mm over, 1 and 2 mm after the text.
  const std::vector<QString> words = {u(u"設計"), u(u"図名"), u(u"表面処理"), u(u"部品番号"), u(u"承認"), u(u"重量")};
  for (const char* face : {"IPAGothic", "M PLUS 1"}) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    for (const int dpi : {200, 300})
      for (const bool speckled : {false, true}) {
        TextSpec spec = FaceSpec(face, 3.5, dpi);
        spec.lines = TextSpec::Lines::kInTurn;
        spec.lineGap = 3;
        spec.specks = speckled ? 40 * dpi / 300 : 0;
        TextPage truth;
        const std::string page = Page(words, spec, &truth);
        const std::vector<QRect> picks = ocrsys::testing::RowPicks(truth, spec);
        for (std::size_t i = 0; i < words.size(); ++i) {
          SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + (speckled ? " speckled, row " : " clean, row ") +
                       std::to_string(i));
          const QRect& pick = picks[i];
          YndRecogParam p = Param(3);
          p.left = static_cast<std::uint16_t>(pick.left()), p.top = static_cast<std::uint16_t>(pick.top());
          p.right = static_cast<std::uint16_t>(pick.right()), p.bottom = static_cast<std::uint16_t>(pick.bottom());
          EXPECT_EQ(Text(Read(page, p)), qbase::FromUtf8(words[i].toStdString()) + "\n");
        }
      }
  }
}

// A value with its deviations stacked beside it, on its dimension line with the extension
// lines inside the window, reads as the value and the two small values, each its own text, on
// a face the rules were tuned on and on one they were not.
TEST_F(OcrsysEngine, StackedDeviationsReadAsTwoValuesBesideTheirValue) {
  const QString stack = QString("50 ") + ocrsys::testing::kStackOpen + "+0.1" + ocrsys::testing::kStackSplit + "-0.05" +
                        ocrsys::testing::kStackClose;
  for (const char* face : {"DejaVu Sans", "FreeSans"}) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    for (const int dpi : {200, 300}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi));
      TextSpec spec = FaceSpec(face, 3.5, dpi);
      spec.lines = TextSpec::Lines::kDimension;
      std::vector<std::string> read;
      std::istringstream lines(Text(Read(Page({stack}, spec), Param(2))));
      for (std::string line; std::getline(lines, line);) read.push_back(line);
      std::sort(read.begin(), read.end());
      EXPECT_EQ(read, (std::vector<std::string>{"+0.1", "-0.05", "50"}));
    }
  }
}

// The lines of a read, one text each.
std::vector<std::string> Texts(const Block& b) {
  std::vector<std::string> out;
  std::istringstream lines(Text(b));
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

// Extension lines are no text: 5 mm values on their dimension lines whose extension lines pass
// 0.7 mm off the values' ends and reach only 0.5 mm past the values and the dimension line
// (each line shorter than 1.6 times the values' largest mark), read as a whole page in
// alphanumeric and in Japanese and English mode, give no "|" and keep every row, on a face
// the rules were tuned on and on one they were not, clean and speckled.
TEST_F(OcrsysEngine, ShortExtensionLinesBesideLargeValuesReadAsNoBars) {
  const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
  const std::vector<QString> rows = {u(u"120\u00b10.1"), "40", u(u"\u03c625H7"), "85", "1.2"};
  for (const char* face : {"DejaVu Sans", "Mplus Code 60"}) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    for (const int dpi : {200, 300})
      for (const int specks : {0, 40 * dpi / 300}) {
        TextSpec spec = FaceSpec(face, 5.0, dpi);
        spec.lineGap = 3;
        spec.lines = TextSpec::Lines::kDimension;
        spec.extensionGap = 0.7;
        spec.extensionReach = 0.5;
        spec.specks = specks;
        const std::string page = Page(rows, spec);
        for (const std::uint16_t mode : {2, 3}) {
          SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " dpi, specks " + std::to_string(specks) +
                       ", mode " + std::to_string(mode));
          const Block read = Read(page, Param(mode));
          const std::vector<std::string> texts = Texts(read);
          EXPECT_EQ(texts.size(), rows.size()) << ::testing::PrintToString(texts);
          const auto bar = [](const YndResultRecord& r) { return r.code == '|' || r.code == 0x8162; };  // "|", "｜"
          EXPECT_EQ(std::count_if(read.records.begin(), read.records.end(), bar), 0) << ::testing::PrintToString(texts);
        }
      }
  }
}

// A notes block of 2.5 mm lines at a pitch of 1.4 times their height, read whole in Japanese
// and English: every drawn line is read, and the foot of each line's first character, where
// a text is placed, stands on a drawn line (the models gave the "1" of "1. ..." a box reaching
// into the line under it, and the line stood between the two). On a face the rules were tuned on and on one they were
// not, clean and speckled.
TEST_F(OcrsysEngine, NotesBlockKeepsEveryLineInItsPlace) {
  const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
  const std::vector<QString> rows = {u(u"注記"), u(u"1. 指示なき角はR0.5とする"), u(u"2. 熱処理 焼入れ"),
                                     "3. BREAK SHARP EDGES", u(u"4. 材質 S45C")};
  for (const char* face : {"IPAGothic", "MotoyaLMaru"}) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    for (const int specks : {0, 40 * 200 / 300}) {
      SCOPED_TRACE(std::string(face) + ", specks " + std::to_string(specks));
      TextSpec spec = FaceSpec(face, 2.5, 200);
      spec.lineGap = 1.4;
      spec.specks = specks;
      TextPage truth;
      const Block read = Read(Page(rows, spec, &truth), Param(3));
      // Each drawn line's band: its ink, a quarter em either way.
      std::vector<std::pair<double, double>> bands;
      for (const auto& line : truth.lines) {
        double top = 1e9, bottom = -1e9;
        for (const auto& c : line) top = std::min(top, c.corners[0].y()), bottom = std::max(bottom, c.corners[1].y());
        bands.push_back({top - spec.pixelSize / 4.0, bottom + spec.pixelSize / 4.0});
      }
      std::vector<bool> found(bands.size(), false);
      bool lineStart = true;
      for (const YndResultRecord& r : read.records) {
        if (r.code == 0x0D0A) {
          lineStart = true;
          continue;
        }
        if (!lineStart) continue;
        lineStart = false;
        const auto in = std::find_if(bands.begin(), bands.end(),
                                     [&](const auto& b) { return r.bottom >= b.first && r.bottom <= b.second; });
        EXPECT_NE(in, bands.end()) << "a line's first character ends at row " << r.bottom << ": " << Text(read);
        if (in != bands.end()) found[static_cast<std::size_t>(in - bands.begin())] = true;
      }
      EXPECT_EQ(std::count(found.begin(), found.end(), true), static_cast<std::ptrdiff_t>(rows.size())) << Text(read);
    }
  }
}

// Where the marks of a stack do not read surely as deviations, the value stands alone; the
// stack is never read into another number ("+ 1", "+01", "-0.5" for "+0.1" over "-0.05"), nor
// when the extension line of the row above runs through its zeros. Pages of 5 mm rows with
// their dimension and extension lines, on faces the rules were tuned on and on ones they were
// not, clean and speckled.
TEST_F(OcrsysEngine, StackedDeviationsReadWholeOrLeaveTheValueAlone) {
  const QString stack = QString("50 ") + ocrsys::testing::kStackOpen + "+0.1" + ocrsys::testing::kStackSplit + "-0.05" +
                        ocrsys::testing::kStackClose;
  const std::tuple<const char*, int, int> pages[] = {{"DejaVu Sans", 300, 0},      {"DejaVu Sans", 200, 0},
                                                     {"Liberation Sans", 300, 60}, {"Liberation Sans", 200, 0},
                                                     {"Roboto", 300, 60},          {"Open Sans", 200, 60}};
  for (const auto& [face, dpi, specks] : pages) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " " + std::to_string(specks));
    TextSpec spec = FaceSpec(face, 5.0, dpi);
    spec.lines = TextSpec::Lines::kDimension;
    spec.specks = specks;
    const std::vector<std::string> read = Texts(Read(Page({"40", stack, "1.2", "85"}, spec), Param(2)));
    EXPECT_NE(std::find(read.begin(), read.end(), "50"), read.end()) << ::testing::PrintToString(read);
    for (const std::string& text : read)
      EXPECT_TRUE(text == "40" || text == "50" || text == "1.2" || text == "85" || text == "+0.1" || text == "-0.05")
          << text << " in " << ::testing::PrintToString(read);
  }
}

// A stacked tolerance turned a quarter with its dimension's lines ("60" with "+0.2" over "0",
// running up the sheet) is read the right way up, and as its value and deviations or its value
// alone: never upside down ("zor 09") nor as another number ("600°"). On the face the rules were
// tuned on and on ones they were not, clean and speckled.
TEST_F(OcrsysEngine, TurnedStackedDeviationsReadTheRightWayUp) {
  const QString stack = QString("60 ") + ocrsys::testing::kStackOpen + "+0.2" + ocrsys::testing::kStackSplit + "0" +
                        ocrsys::testing::kStackClose;
  const std::tuple<const char*, int, int> pages[] = {{"DejaVu Sans", 200, 0},
                                                     {"DejaVu Sans", 300, 60},
                                                     {"Liberation Sans", 400, 0},
                                                     {"Open Sans", 300, 0},
                                                     {"M PLUS 2", 300, 0}};
  for (const auto& [face, dpi, specks] : pages) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " " + std::to_string(specks));
    TextSpec spec = FaceSpec(face, 5.0, dpi);
    spec.lines = TextSpec::Lines::kDimension;
    spec.angle = 90;
    spec.specks = specks;
    const std::vector<std::string> read = Texts(Read(Page({stack}, spec), Param(2)));
    EXPECT_NE(std::find(read.begin(), read.end(), "60"), read.end()) << ::testing::PrintToString(read);
    for (const std::string& text : read)
      EXPECT_TRUE(text == "60" || text == "+0.2" || text == "0") << text << " in " << ::testing::PrintToString(read);
  }
}

// A handwriting-style face's diameter sign is read by the Japanese model as a kana of its
// shape and its fit letter "g" as "9" or "8": values in Japanese and English rows read as the
// drawing wrote them, clean and speckled, on the face the rules were tuned on and on one they
// were not.
TEST_F(OcrsysEngine, DiametersAndFitsOnHandwritingFacesReadAsWritten) {
  const QString row = QString::fromUtf16(u"φ12g6     2-φ6.6     φ25H7");
  const std::tuple<const char*, int, int, std::uint16_t, std::vector<std::string>> pages[] = {
      {"MotoyaLMaru", 300, 0, 3, {Cp932("φ12g6"), Cp932("2－φ6．6")}},
      {"MotoyaLMaru", 300, 40, 3, {Cp932("φ12g6"), Cp932("2－φ6．6")}},
      {"MotoyaLCedar", 300, 0, 3, {Cp932("φ12g6"), Cp932("φ25H7")}},
      {"MotoyaLCedar", 200, 0, 3, {Cp932("φ12g6"), Cp932("φ25H7")}},
  };
  for (const auto& [face, dpi, specks, mode, want] : pages) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " " + std::to_string(specks));
    TextSpec spec = FaceSpec(face, 3.5, dpi);
    spec.specks = specks;
    const std::vector<std::string> read = Texts(Read(Page({row}, spec), Param(mode)));
    for (const std::string& value : want)
      EXPECT_NE(std::find(read.begin(), read.end(), value), read.end())
          << value << " in " << ::testing::PrintToString(read);
  }
}

// The decimal values and material codes of a ruled parts list's cells read as themselves:
// a zero whose ring a slash or dot parts is no "9", and a material's "S" no "$".
TEST_F(OcrsysEngine, PartsListValuesReadAsThemselves) {
  const QString gap(8, ' ');
  const std::vector<QString> rows = {"1" + gap + QString::fromUtf16(u"座金") + gap + "0.35",
                                     "2" + gap + QString::fromUtf16(u"歯車") + gap + "0.01",
                                     "3" + gap + QString::fromUtf16(u"ボルト") + gap + "SS400"};
  const std::tuple<const char*, double, int, int, std::vector<const char*>> pages[] = {
      {"IPAGothic", 2.5, 300, 0, {"0．35", "0．01"}},
      {"Mplus Code 60", 2.5, 300, 0, {"0．35", "SS400"}},
      {"VL Gothic", 3.5, 200, 0, {"0．35", "0．01", "SS400"}}};
  for (const auto& [face, mm, dpi, specks, cells] : pages) {
    if (!ocrsys::testing::HaveFont(face)) GTEST_FAIL() << "font " << face << " is missing: scripts/setup installs it";
    SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " " + std::to_string(specks));
    TextSpec spec = FaceSpec(face, mm, dpi);
    spec.lines = TextSpec::Lines::kRuled;
    spec.specks = specks;
    const std::vector<std::string> read = Texts(Read(Page(rows, spec), Param(3)));
    for (const char* cell : cells)
      EXPECT_NE(std::find(read.begin(), read.end(), Cp932(cell)), read.end())
          << cell << " in " << ::testing::PrintToString(read);
  }
}

// A lone title-block row of 6 mm kanji in a window hugging it, as a pick hands it over:
// read as a block, its first word was lost and the rest read a quarter turned, or, read with
// more white around it than the pick gave, misread on other faces.
TEST_F(OcrsysEngine, LoneTitleBlockRowReadsWhole) {
  const std::tuple<const char*, int> pages[] = {{"IPAGothic", 300}, {"IPAMincho", 200}};
  for (const auto& [face, dpi] : pages) {
    TextSpec spec = FaceSpec(face, 6, dpi);
    spec.margin = 8;
    const std::string page = Page({QString::fromUtf16(u"継電器 接点図")}, spec);
    for (const std::uint16_t mode : {1, 3}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " mode " + std::to_string(mode));
      EXPECT_EQ(Text(Read(page, Param(mode))), Cp932("継電器接点図\n"));
    }
  }
}

TEST_F(OcrsysEngine, KanjiWithAStrokeThroughABoxStayKanji) {
  // "中" and "車" are boxes with a stroke through their middle, as a diameter sign is; before a
  // smaller kana they reach below its foot, and stay what they are.
  for (const char* family : {"IPAGothic", "IPAMincho"}) {
    SCOPED_TRACE(family);
    TextSpec spec;
    spec.family = family;
    const std::string page = Page({QString::fromUtf16(u"軸の中の穴と車の中の溝")}, spec);
    EXPECT_EQ(Text(Read(page, Param(1))), Cp932("軸の中の穴と車の中の溝\n"));
  }
}

TEST_F(OcrsysEngine, UserDictionaryIsCreatedExtendedReloadedAndCheckedForDamage) {
  const std::string path = (home_.root() / "Ocrsys" / "DIC" / "UserWord.dic").string();
  std::int32_t err = -1, count = -1;
  EXPECT_EQ(YndCheckUsrDic(path.c_str(), 3, &err), 0);
  ASSERT_EQ(YndCreateUsrDic(path.c_str(), 3, &err), 1) << "folders are created";
  EXPECT_EQ(YndCheckUsrDic(path.c_str(), 3, &err), 1);
  EXPECT_EQ(YndAppendUsrWord(Cp932("図面").c_str(), &count, &err), 0) << "nothing loaded";
  EXPECT_EQ(err, kYndNoDictionary);

  ASSERT_EQ(YndLoadUsrWrdDic(path.c_str(), &err), 1);
  for (const char* w : {"図面", "", "ＡＢ", "図面"})
    EXPECT_EQ(YndAppendUsrWord(Cp932(w).c_str(), &count, &err), 1) << w;
  EXPECT_EQ(count, 2) << "empty words and known words are no change";
  EXPECT_EQ(YndUnloadUsrWrdDic(), 1);
  EXPECT_EQ(YndGetUsrTotalWord(&err), 0);
  EXPECT_EQ(err, kYndNoDictionary);

  ASSERT_EQ(YndLoadUsrWrdDic(path.c_str(), &err), 1);
  EXPECT_EQ(YndGetUsrTotalWord(&err), 2);
  char word[36] = {};
  ASSERT_EQ(YndGetUsrWord(1, word, &err), 1);
  EXPECT_EQ(std::string(word), Cp932("ＡＢ"));
  EXPECT_EQ(YndGetUsrWord(2, word, &err), 0);
  ASSERT_EQ(YndDeleteUsrWord(0, &err), 1);
  EXPECT_EQ(YndGetUsrTotalWord(&err), 1);

  // Damaged files are refused and leave the loaded dictionary as it was.
  struct Damage {
    const char* what;
    std::string content;
  } damages[] = {{"no header", "図面\n"},
                 {"another version", "OCRSYS-USERWORD 2\nAB\n"},
                 {"invalid UTF-8", std::string("OCRSYS-USERWORD 1\nA\xC3\x28\n")},
                 {"an overlong form", std::string("OCRSYS-USERWORD 1\n\xC0\xAF\n")},
                 {"a zero byte", std::string("OCRSYS-USERWORD 1\nA\0B\n", 22)},
                 {"empty", ""}};
  const std::string damaged = (home_.root() / "damaged.dic").string();
  for (const Damage& d : damages) {
    std::ofstream(damaged, std::ios::binary) << d.content;
    EXPECT_EQ(YndCheckUsrDic(damaged.c_str(), 3, &err), 0) << d.what;
    EXPECT_EQ(YndLoadUsrWrdDic(damaged.c_str(), &err), 0) << d.what;
    EXPECT_EQ(err, kYndBadDictionary) << d.what;
    EXPECT_EQ(YndDeleteUsrDic(damaged.c_str(), 3, &err), 0) << "another file is never deleted";
  }
  EXPECT_EQ(YndGetUsrTotalWord(&err), 1);
  EXPECT_EQ(YndDeleteUsrDic(path.c_str(), 3, &err), 1);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(OcrsysEngine, ReadsWithUserWordsLoaded) {
  // A dictionary word of unusual letters is read as stored once it is loaded (through its
  // compatibility form for the half-width model output).
  const std::string dic = (home_.root() / "UserWord.dic").string();
  std::int32_t err = -1, count = 0;
  ASSERT_EQ(YndCreateUsrDic(dic.c_str(), 3, &err), 1);
  ASSERT_EQ(YndLoadUsrWrdDic(dic.c_str(), &err), 1);
  ASSERT_EQ(YndAppendUsrWord(Cp932("ＱＺＸＶ７").c_str(), &count, &err), 1);
  const std::string page = Page({"QZXV7 QZXV7"}, {});
  const YndRecogParam p = Param(2);
  EXPECT_EQ(Text(Read(page, p)), "QZXV7 QZXV7\n");
}

}  // namespace
