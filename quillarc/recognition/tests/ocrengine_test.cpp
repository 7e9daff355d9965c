// The engine wrapper over the real engine: parameters in the registry, the user dictionary,
// the engine's files at start-up, and recognition with boxes landing on the raster.
#include "recognition/ocrengine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "figures/rasterlayer.h"
#include "ocrsys/textpage.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/profile.h"
#include "qbase/registry.h"
#include "qbase/tempfiles.h"
#include "qbase/test_home.h"
#include "shell/paths.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;
using qbase::RegRoot;

class OcrWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramPaths();
    // The program's dictionary holds a word of its own, so a test can tell a copy of it from a
    // newly created, empty dictionary.
    fs::create_directories(home_.program() / "Ocrsys" / "DIC");
    std::ofstream(home_.program() / "Ocrsys" / "DIC" / "UserWord.dic") << "OCRSYS-USERWORD 1\nMASTER\n";
    ASSERT_EQ(engine_.LoadLibraryQuietly(), 1) << "libocrsys.so is built beside the tests";
  }
  void TearDown() override { engine_.End(); }
  static std::string Models() { return ocrsys::testing::MissingModels(); }
  // Reads the page as the text road does, the page turned back by the skew angle first.
  void ReadPage(const std::string& page, double skew) {
    // The order is that of the text road: library, mode and preset, skew angle, image, turning,
    // region, recognition, result. An ASSERT here leaves only this helper, so callers check
    // HasFatalFailure() before they touch the lines.
    ASSERT_EQ(engine_.LoadOcrEngine(), 1);
    engine_.SetMode(2);
    engine_.SetAlphanumericPreset();
    engine_.SetSkewAngle(skew);
    ASSERT_EQ(engine_.LoadImage(page, 1), 1);
    ASSERT_EQ(engine_.SkewImage(skew), 1);
    engine_.SetRegion(0, 0, 65535, 65535);
    ASSERT_EQ(engine_.Recognize(), 1);
    ASSERT_EQ(engine_.GetResult(), 1);
  }
  // The marker keeps an absent file apart from an empty one in the comparisons.
  std::string Read(const std::string& path) { return qbase::ReadWholeFile(path).value_or("<missing>"); }

  // The home must exist before the engine and outlive it, hence the order of these two.
  qbase::testing::ScopedHome home_;
  COcrEngine engine_;
};

TEST_F(OcrWrapper, ParametersLiveInTheUserKeySeededFromTheMachine) {
  // Neither key: the defaults, and nothing is created or saved.
  engine_.LoadParameters();
  EXPECT_EQ(engine_.GetMode(), 1);
  EXPECT_EQ(engine_.GetStyle(), 2);
  EXPECT_EQ(engine_.Parameters().halfNum, 1);
  // Saving does not create the user key; without one the call leaves the registry as it was.
  engine_.SaveParameters();
  EXPECT_FALSE(qbase::RegKey::Open(RegRoot::CurrentUser, kOcrParameterKey));

  // The machine's values seed a new user key: 21 of them, not the last two half-width switches.
  auto machine = qbase::RegKey::Create(RegRoot::LocalMachine, kOcrParameterKey);
  ASSERT_TRUE(machine);
  // Two of these five, PRM_HALF_NUM and PRM_HALF_KATA, are the switches that are not seeded. Three
  // values therefore reach the user key, and halfNum and halfKata below keep their defaults of 1
  // and 0 instead of the machine's 2.
  for (const char* name : {"PRM_MODE", "PRM_HALF_NUM", "PRM_HALF_KATA", "PRM_HALF_ALPHA", "PRM_CHAR_KANJI2"})
    machine->SetDword(name, 2);
  engine_.LoadParameters();
  auto user = qbase::RegKey::Open(RegRoot::CurrentUser, kOcrParameterKey);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->ValueNames().size(), 3u) << "only the values the machine has, of the 21";
  EXPECT_EQ(engine_.GetMode(), 2);
  EXPECT_EQ(engine_.Parameters().halfAlpha, 2);
  EXPECT_EQ(engine_.Parameters().halfNum, 1);
  EXPECT_EQ(engine_.Parameters().halfKata, 0);
  EXPECT_EQ(engine_.Parameters().charMask, 127) << "the stored kinds never narrow the mask";

  // Low 16 bits are read; 16-bit values are saved whole; the mask saves as its flags.
  user->SetDword("PRM_MODE", 65538);
  // 65538 is 0x10002, whose low 16 bits are 2, the mode expected below. 300 does not fit in a
  // byte, so a value cut to 8 bits would come back as 44.
  user->SetDword("PRM_DANGUMI", 300);
  engine_.LoadParameters();
  EXPECT_EQ(engine_.GetMode(), 2);
  engine_.SetAlphanumericPreset();
  engine_.SaveParameters();
  struct Saved {
    const char* name;
    std::uint32_t value;
  } saved[] = {{"PRM_DANGUMI", 300},   {"PRM_MODE", 2},        {"PRM_CHAR_KIND", 2},   {"PRM_CHAR_ALL", 1},
               {"PRM_CHAR_SYMBOL", 1}, {"PRM_CHAR_ALPHA", 1},  {"PRM_CHAR_NUMBER", 1}, {"PRM_CHAR_HIRA", 0},
               {"PRM_CHAR_KATA", 0},   {"PRM_CHAR_KANJI1", 0}, {"PRM_CHAR_KANJI2", 0}, {"PRM_HALF_SYMBOL", 1},
               {"PRM_HALF_KATA", 0}};
  // The preset leaves symbols, letters and digits on and the kana and kanji kinds off, which shows
  // that the mask is written as separate flags.
  for (const Saved& s : saved) EXPECT_EQ(user->QueryDword(s.name), s.value) << s.name;
  // The key held four values before the save: three seeded ones and PRM_DANGUMI. Saving writes the
  // full set, the 21 seedable names and the two half-width switches.
  EXPECT_EQ(user->ValueNames().size(), 23u);
  EXPECT_FALSE(user->QueryDword("PRM_REGION_LEFT"));
}

TEST_F(OcrWrapper, StartUpPreparesTheEngineFilesAndTheUserDictionary) {
  const std::string path = UserDictionaryPath();
  EXPECT_EQ(path, UserDataFolder() + "Ocrsys/DIC/UserWord.dic");
  PrepareOcrSettings();
  // A header and no MASTER line: the program folder's dictionary is not copied to the user.
  EXPECT_EQ(Read(path), "OCRSYS-USERWORD 1\n") << "the engine creates a dictionary of its own";
  EXPECT_EQ(qbase::ReadProfileString(qbase::ConfigFolder() + "OcrSys.ini", "General", "ProgramDir"),
            ProgramFolder() + "Ocrsys/");
  EXPECT_FALSE(qbase::PathExists(ProgramFolder() + "OcrSys.ini"));

  // Prepare: a refused file is deleted and created anew only when recreation is allowed.
  std::ofstream(path, std::ios::trunc) << "damaged";
  // With recreation off the answer is 1 though the content is damaged, and the file is left alone.
  // Together with the absent file below, which gives 0, this shows that the answer tells whether a
  // file is there, not whether its content is good.
  EXPECT_EQ(engine_.PrepareUserDictionary(path, 0), 1);
  EXPECT_EQ(Read(path), "damaged");
  EXPECT_EQ(engine_.PrepareUserDictionary(path, 1), 1);
  EXPECT_EQ(Read(path), "OCRSYS-USERWORD 1\n");
  const std::string absent = UserDataFolder() + "Ocrsys/DIC/Other.dic";
  EXPECT_EQ(engine_.PrepareUserDictionary(absent, 0), 0);
  EXPECT_FALSE(qbase::PathExists(absent));
}

TEST_F(OcrWrapper, LearningLinesTeachTheirFullWidthWords) {
  ASSERT_EQ(engine_.LoadLibraryQuietly(), 1);
  const std::string path = UserDictionaryPath();
  ASSERT_EQ(engine_.PrepareUserDictionary(path, 1), 1);
  ASSERT_EQ(engine_.LoadUserWordDictionary(path), 1);
  std::vector<YndResultRecord> records;
  COcrLineList lines;
  // The literals are split after \x40 because a hex escape takes in every hex digit that follows:
  // joined, "\x40CD" would be read as one escape. The bytes 81 40 are the full-width space that
  // separates words.
  for (const char* text : {"AB\x81\x40"
                           "CD",
                           "ｶﾞｲﾄﾞ\x81\x40\x81\x40"
                           "12",
                           "NOT"}) {
    // AddLine() answers the new number of lines, so one less is the index of the line just added.
    const int line = lines.AddLine() - 1;
    YndResultRecord r{};
    r.code = 0x41;
    records.push_back(r);
    lines.AddChar(line, &records.back());
    lines.SetLineText(line, text, nullptr, nullptr);
  }
  // The third line is taken out of learning, so NOT must be missing from the dictionary.
  lines.SetLearn(2, 0);
  EXPECT_EQ(engine_.AddUserWords(lines), 1);
  EXPECT_EQ(engine_.UnloadUserWordDictionary(), 1);
  // Each line is split at its full-width spaces and the words are widened. A half-width kana and
  // its voicing mark become one character, so ｶﾞｲﾄﾞ turns into ガイド, and the two spaces in a row
  // add no empty word.
  EXPECT_EQ(Read(path), qbase::ToUtf8("OCRSYS-USERWORD 1\nＡＢ\nＣＤ\nガイド\n１２\n"));
}

TEST_F(OcrWrapper, TurnedLinesLandOnTheRasterWithinTwoPixels) {
  if (!Models().empty()) GTEST_FAIL() << Models();
  ocrsys::testing::TextSpec spec;
  spec.angle = 30;
  const std::string page = qbase::TempFolder() + "OCRWORK.TIF";
  const ocrsys::testing::TextPage truth = ocrsys::testing::WriteTextPage(page, {"GEAR HOUSING"}, spec);
  ASSERT_GT(truth.width, 0);
  // The page is drawn at 30 degrees and the same angle is given as the skew. The corners are still
  // expected where the text lies on the page as drawn, so the boxes have to be turned back from
  // the straightened image.
  ReadPage(page, 30);
  if (HasFatalFailure()) return;
  COcrLineList& lines = engine_.GetLines();
  ASSERT_EQ(lines.GetLineCount(), 1);
  EXPECT_STREQ(lines.GetLineText(0, nullptr), "GEAR HOUSING");
  const OcrChar* chars = lines.GetChars(0, 0);
  // k counts the truth's boxes, which leave out the space, while i counts the engine's characters.
  // In GEAR HOUSING the H is character 5 but box 4.
  std::size_t k = 0;
  for (int i = 0; i < lines.GetLine(0)->count; ++i) {
    if (chars[i].Code() == ' ') continue;
    ASSERT_LT(k, truth.lines[0].size());
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(chars[i].corners[c].x, truth.lines[0][k].corners[c].x(), 2) << i << " corner " << c;
      EXPECT_NEAR(chars[i].corners[c].y, truth.lines[0][k].corners[c].y(), 2) << i << " corner " << c;
    }
    ++k;
  }

  // Reading again as Japanese, vertical: the parameters change, the master key is written
  // only where it exists.
  EXPECT_EQ(engine_.Rerecognize(1, 0, 0, 1, 0), 1);
  EXPECT_EQ(engine_.GetMode(), 1);
  EXPECT_EQ(engine_.Parameters().charMask, 127);
  // Reading again does not create the master key. It is created by hand next, and the second call
  // then writes its mode there.
  EXPECT_FALSE(qbase::RegKey::Open(RegRoot::CurrentUser, kOcrMasterKey));
  ASSERT_TRUE(qbase::RegKey::Create(RegRoot::CurrentUser, kOcrMasterKey));
  EXPECT_EQ(engine_.Rerecognize(0, 1, 0, 1, 0), 1);
  EXPECT_EQ(engine_.GetMode(), 2);
  EXPECT_EQ(engine_.Parameters().charMask, 7) << "the alphanumeric preset wins";
  // lines refers to the engine's own list, so it shows the result of the latest reading.
  EXPECT_STREQ(lines.GetLineText(0, nullptr), "GEAR HOUSING");
  EXPECT_EQ(qbase::RegKey::Open(RegRoot::CurrentUser, kOcrMasterKey)->QueryDword("PRM_MODE"), 2u);
}

// The prepared window, packed as a one-bit bitmap (black first in its palette, rows
// bottom-up, the layer's resolution), is an image the engine reads like the work file.
TEST_F(OcrWrapper, ThePreparedWindowIsAPackedImageTheEngineReads) {
  if (!Models().empty()) GTEST_FAIL() << Models();
  const std::string page = (home_.root() / "page.tif").string();
  ASSERT_GT(ocrsys::testing::WriteTextPage(page, {"GEAR HOUSING"}, {}).width, 0);
  std::FILE* file = std::fopen(page.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  int format = 0;
  CRasterLayer layer;
  layer.m_image = rastImportImage(file, 0, nullptr, &format, nullptr, 0);
  std::fclose(file);
  ASSERT_NE(layer.m_image, nullptr);
  const int width = static_cast<int>(rastGetImageWidth(layer.m_image));
  const int height = static_cast<int>(rastGetImageHeight(layer.m_image));
  EXPECT_EQ(engine_.SetImage(), 0) << "nothing prepared yet";

  ASSERT_EQ(engine_.PrepareImage(&layer, qui::CRect(0, 0, width, height)), 1);
  const std::vector<std::uint8_t>& packed = engine_.GetPackedImage();
  // 48 bytes are the 40-byte bitmap header and two palette entries of 4 bytes each.
  ASSERT_GE(packed.size(), 48u);
  // Fields are copied out byte by byte, so the offset need not be aligned for a 32-bit read.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, packed.data() + at, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 40u);
  EXPECT_EQ(u32(4), static_cast<std::uint32_t>(width));
  EXPECT_EQ(u32(8), static_cast<std::uint32_t>(height));
  // Resolution is stored in whole pixels per metre with the fraction dropped: 300 dpi would give
  // 11811.
  EXPECT_EQ(u32(24), static_cast<std::uint32_t>(rastGetImageColumnDPI(layer.m_image) * 1000 / 25.4));
  EXPECT_EQ(u32(40), 0u) << "entry 0 black";
  EXPECT_EQ(u32(44), 0x00FFFFFFu) << "entry 1 white";
  // Rows of one-bit pixels are padded to 4 bytes. A width of 100 gives (100 + 31) / 32 = 4 words,
  // or 16 bytes a row.
  EXPECT_EQ(packed.size(), 48u + (width + 31) / 32 * 4 * static_cast<std::size_t>(height));

  ASSERT_EQ(engine_.LoadOcrEngine(), 1);
  engine_.SetMode(2);
  engine_.SetAlphanumericPreset();
  // SetImage() takes the place of LoadImage() here; the steps after it are those of ReadPage().
  ASSERT_EQ(engine_.SetImage(), 1);
  ASSERT_EQ(engine_.SkewImage(0), 1);
  engine_.SetRegion(0, 0, 65535, 65535);
  ASSERT_EQ(engine_.Recognize(), 1);
  ASSERT_EQ(engine_.GetResult(), 1);
  ASSERT_EQ(engine_.GetLines().GetLineCount(), 1);
  EXPECT_STREQ(engine_.GetLines().GetLineText(0, nullptr), "GEAR HOUSING");
}

TEST_F(OcrWrapper, TextRunningUpOrDownThePageLandsOnTheRasterTurned) {
  if (!Models().empty()) GTEST_FAIL() << Models();
  // No skew angle given: the engine finds the text's direction itself.
  for (const int angle : {90, -90}) {
    SCOPED_TRACE(angle);
    ocrsys::testing::TextSpec spec;
    spec.angle = angle;
    const std::string page = qbase::TempFolder() + "OCRWORK.TIF";
    const ocrsys::testing::TextPage truth = ocrsys::testing::WriteTextPage(page, {"120.5", "R25"}, spec);
    ASSERT_GT(truth.width, 0);
    ReadPage(page, 0);
    if (HasFatalFailure()) return;
    COcrLineList& lines = engine_.GetLines();
    ASSERT_EQ(lines.GetLineCount(), 2);
    for (int l = 0; l < 2; ++l) {
      EXPECT_STREQ(lines.GetLineText(l, nullptr), l == 0 ? "120.5" : "R25");
      const OcrChar* chars = lines.GetChars(l, 0);
      // Neither text has a space, so characters and truth boxes pair up by index without skipping.
      ASSERT_EQ(lines.GetLine(l)->count, static_cast<int>(truth.lines[static_cast<std::size_t>(l)].size()));
      for (int i = 0; i < lines.GetLine(l)->count; ++i) {
        // The sign matters: text running up and text running down must not be reported alike.
        EXPECT_EQ(chars[i].angle, angle);
        const auto& want = truth.lines[static_cast<std::size_t>(l)][static_cast<std::size_t>(i)].corners;
        for (int c = 0; c < 4; ++c) {
          EXPECT_NEAR(chars[i].corners[c].x, want[c].x(), 3) << l << "/" << i << " corner " << c;
          EXPECT_NEAR(chars[i].corners[c].y, want[c].y(), 3) << l << "/" << i << " corner " << c;
        }
      }
    }
    // The engine is shut down so that the second angle starts from a fresh load in ReadPage().
    // TearDown() calls End() once more, so End() has to accept being called twice.
    engine_.FreeImage();
    engine_.End();
  }
}

}  // namespace
}  // namespace quillarc
