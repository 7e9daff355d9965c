/*
 * Tests how conversion parameter files are read, range-checked and written, and how the load and
 * save dialogs use them. CnvFile supplies a file in a temporary home and helpers to fill and read
 * it. CnvSettings builds on it with program paths, resources and scripted answers in place of the
 * file prompt and message box. The dialog tests then check the shared parameter record, the
 * current file name and the recorded prompts or messages.
 */
#include "exchange/cnvparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/cnvsettings.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qbase/test_home.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/paths.h"
#include "shell/settings.h"

using namespace quillarc;

namespace {

class CnvFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = home_.Folder("data") + "test.cnv"; }
  void Put(const std::string& text) { ASSERT_TRUE(qbase::WriteFileSafely(path_, text)); }
  // The start record is taken by value, so a test can reuse its own copy and see which fields the
  // reader kept and which it reset.
  CnvParams Read(CnvParams start = {}) {
    ReadCnvParamFile(path_.c_str(), &start);
    return start;
  }
  qbase::testing::ScopedHome home_;
  std::string path_;
};

TEST_F(CnvFile, MissingKeysKeepOrResetTheirFields) {
  Put("[CNVMULTI]\r\nOUTTYPE=2\r\n");
  CnvParams p = Read();
  EXPECT_EQ(p.POLYCUTNUM, 2);
  EXPECT_EQ(p.OUTTYPE, 2);
  CnvParams zero;
  zero.POLYCUTNUM = 2;
  zero.OUTTYPE = 2;
  // Comparing the whole record's bytes also catches a change in a field that this test does not
  // name.
  EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0) << "every other field stays 0";

  // CNVTYPE and the other "keep" keys keep what the record held; OUTBLOCK resets.
  CnvParams before;
  before.CNVTYPE = 3;
  before.CNVSMOOTH = 7;
  before.OUTBLOCK = 1;
  // A non-zero start value shows that a missing width key resets its field to 0 instead of keeping
  // it.
  before.LAYERWIDTH[0] = 9.0;
  p = Read(before);
  EXPECT_EQ(p.CNVTYPE, 3);
  EXPECT_EQ(p.CNVSMOOTH, 7);
  EXPECT_EQ(p.OUTBLOCK, 0);
  EXPECT_EQ(p.LAYERWIDTH[0], 0.0);

  // No file at all: the same as a file without keys.
  qbase::RemoveFile(path_);
  p = Read(before);
  EXPECT_EQ(p.CNVTYPE, 3);
  EXPECT_EQ(p.POLYCUTNUM, 2);
}

TEST_F(CnvFile, ValuesOutsideTheirRangeReadAsMissing) {
  // These fields start at 1, so a rejected value that keeps the old one can be told from a reset
  // to 0.
  CnvParams before;
  before.CNVTYPE = 1;
  before.ENABLELAYER = 1;
  before.CNVUNIT = 1;
  before.CNVMODE = 1;
  // Each row sets exactly one of the three member pointers and leaves the others null; the loop
  // picks the field by that.
  struct Case {
    const char* line;
    int CnvParams::*intField;  // or
    std::uint8_t CnvParams::*byteField;
    double CnvParams::*realField;
    double expected;
  };
  // Integers destined for byte fields are cut to the low byte before the range check:
  // ENABLELAYER=256 becomes 0 and is accepted, while CNVUNIT=258 becomes 2, is refused and leaves
  // the 1 from the start record. Real values that are negative, not finite or not numeric read as
  // 0, but trailing text after a number is ignored.
  const Case cases[] = {
      {"[CNVPARAM]\nCNVTYPE=4", &CnvParams::CNVTYPE, nullptr, nullptr, 1},
      {"[CNVPARAM]\nCNVTYPE=-1", &CnvParams::CNVTYPE, nullptr, nullptr, 1},
      {"[CNVPARAM]\nCNVTYPE=3", &CnvParams::CNVTYPE, nullptr, nullptr, 3},
      {"[CNVPARAM]\nENABLELAYER=2", nullptr, &CnvParams::ENABLELAYER, nullptr, 1},
      {"[CNVPARAM]\nENABLELAYER=256", nullptr, &CnvParams::ENABLELAYER, nullptr, 0},  // low byte 0
      {"[CNVPARAM]\nCNVUNIT=257", nullptr, &CnvParams::CNVUNIT, nullptr, 1},          // low byte 1
      {"[CNVPARAM]\nCNVUNIT=258", nullptr, &CnvParams::CNVUNIT, nullptr, 1},          // 2: missing
      {"[CNVPARAM]\nCNVUNIT=0", nullptr, &CnvParams::CNVUNIT, nullptr, 0},
      {"[CNVPARAM]\nSEPLAYER=257", nullptr, &CnvParams::SEPLAYER, nullptr, 1},
      {"[CNVMULTI]\nCNVMODE=7", nullptr, &CnvParams::CNVMODE, nullptr, 1},
      {"[CNVMULTI]\nOUTTYPE=6", &CnvParams::OUTTYPE, nullptr, nullptr, 0},
      {"[CNVMULTI]\nOUTTYPE=5", &CnvParams::OUTTYPE, nullptr, nullptr, 5},
      {"[CNVPARAM]\nPOLYCUTNUM=1", &CnvParams::POLYCUTNUM, nullptr, nullptr, 2},
      {"[CNVPARAM]\nPOLYCUTNUM=500", &CnvParams::POLYCUTNUM, nullptr, nullptr, 500},
      {"[CNVMULTI]\nMAXLINEWIDTH=abc", nullptr, nullptr, &CnvParams::MAXLINEWIDTH, 0},
      {"[CNVMULTI]\nMAXLINEWIDTH=nan", nullptr, nullptr, &CnvParams::MAXLINEWIDTH, 0},
      {"[CNVMULTI]\nMAXLINEWIDTH=-inf", nullptr, nullptr, &CnvParams::MAXLINEWIDTH, 0},
      {"[CNVMULTI]\nMAXLINEWIDTH=1e999", nullptr, nullptr, &CnvParams::MAXLINEWIDTH, 0},
      {"[CNVMULTI]\nMAXLINEWIDTH=-2.5", nullptr, nullptr, &CnvParams::MAXLINEWIDTH, 0},
      {"[CNVMULTI]\nMAXLINEWIDTH=0x10", nullptr, nullptr, &CnvParams::MAXLINEWIDTH, 16},
      {"[CNVMULTI]\nFILLTERWIDTH=12.25mm", nullptr, nullptr, &CnvParams::FILLTERWIDTH, 12.25},
      // 31 characters: only the first 30 are read ("0.", 27 zeros and "1").
      {"[CNVMULTI]\nFILLTERHEIGHT=0.00000000000000000000000000015", nullptr, nullptr, &CnvParams::FILLTERHEIGHT, 1e-28},
  };
  for (const Case& c : cases) {
    // The file is replaced for each row and read into a fresh copy of the start record, so no row
    // affects the next.
    Put(c.line);
    CnvParams p = Read(before);
    double got = c.intField ? p.*c.intField : c.byteField ? p.*c.byteField : p.*c.realField;
    EXPECT_DOUBLE_EQ(got, c.expected) << c.line;
  }
  // The key numbers count from 1 and the arrays from 0, so LAYERCOL3 lands in element 2.
  Put("[CNVPARAM]\nLAYERWIDTH1=1.5\nLAYERWIDTH2=abc\nLAYERCOL3=99\nLAYERCOL4=-5");
  CnvParams p = Read();
  EXPECT_EQ(p.LAYERWIDTH[0], 1.5);
  EXPECT_EQ(p.LAYERWIDTH[1], 0.0);
  EXPECT_EQ(p.LAYERCOL[2], 99) << "colours are kept as read";
  EXPECT_EQ(p.LAYERCOL[3], -5);
}

TEST_F(CnvFile, WritingGivesFiftyKeysAndKeepsEverythingElse) {
  // The comment, the odd spacing and the unknown section reveal any rewriting of text that the
  // writer does not own.
  const std::string others =
      "[CNVBATCH]\r\nCADHORIVERT=1\r\nCADHORIVERTANG=5.000000\r\nGAP=1\r\n"
      "[Mine]\r\n; a comment\r\nWhatever = kept as is \r\n";
  // The section and key are spelled in another case to show that the writer finds them anyway and
  // does not add a second copy.
  Put("[cnvparam]\r\ncnvType=1\r\nOwnKey=x\r\n" + others);
  CnvParams p;
  p.CNVTYPE = 2;
  p.LAYERWIDTH[0] = 7;
  // More than six decimals, so the file holds 1.234568 and reading it back gives that rounded
  // value, not the original.
  p.LAYERWIDTH[15] = 1.2345678;
  p.LAYERCOL[0] = 6;
  p.OUTTYPE = 4;
  p.MAXLINEWIDTH = 0.5;
  ASSERT_TRUE(WriteCnvParamFile(path_.c_str(), p));

  qbase::IniDocument doc = qbase::IniDocument::Load(path_);
  EXPECT_EQ(doc.Keys("CNVPARAM").size(), 42u + 1u);  // with the file's own key
  EXPECT_EQ(doc.Keys("CNVSINGLE").size(), 1u);
  EXPECT_EQ(doc.Keys("CNVMULTI").size(), 7u);
  EXPECT_EQ(doc.Get("CNVPARAM", "LAYERWIDTH1"), "7.000000");
  EXPECT_EQ(doc.Get("CNVPARAM", "LAYERWIDTH16"), "1.234568");
  EXPECT_EQ(doc.Get("CNVPARAM", "LAYERCOL1"), "6");
  EXPECT_EQ(doc.Get("CNVMULTI", "FILLTERWIDTH"), "0.000000");
  EXPECT_EQ(doc.Get("CNVMULTI", "OUTTYPE"), "4");

  std::string text = qbase::ReadWholeFile(path_).value();
  // With position 0, rfind can match only at the very start. The section header keeps its own
  // spelling, while the key is rewritten as CNVTYPE in its old place and OwnKey stays after it.
  EXPECT_EQ(text.rfind("[cnvparam]\r\nCNVTYPE=2\r\nOwnKey=x\r\n", 0), 0u) << text;
  EXPECT_NE(text.find(others), std::string::npos) << "other sections stay byte for byte";

  CnvParams back = Read();
  EXPECT_EQ(back.CNVTYPE, 2);
  EXPECT_EQ(back.LAYERWIDTH[15], 1.234568);
  EXPECT_EQ(back.OUTTYPE, 4);

  // A fresh file holds exactly the 50 keys.
  const std::string fresh = home_.Folder("data") + "fresh.cnv";
  ASSERT_TRUE(WriteCnvParamFile(fresh.c_str(), p));
  doc = qbase::IniDocument::Load(fresh);
  // The order matters here as well: the sections must appear in the sequence in which they are
  // listed.
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"CNVPARAM", "CNVSINGLE", "CNVMULTI"}));
  EXPECT_EQ(doc.Keys("CNVPARAM").size() + doc.Keys("CNVSINGLE").size() + doc.Keys("CNVMULTI").size(), 50u);
}

// The settings in use and the output dialogs' buttons.
class CnvSettings : public CnvFile {
 protected:
  // The scoped home already exists when this runs, and the paths are set up before the user data
  // folder is asked for and created.
  void SetUp() override {
    CnvFile::SetUp();
    ResetSettingsToDefaults();
    InitProgramPaths();
    ReadParamFileNameSetting();
    ASSERT_TRUE(qbase::CreateFolderTree(UserDataFolder()));
    ASSERT_TRUE(qui::Resources().LoadFolder(QUILLARCH_SOURCE_DIR "/resources/ui"));
    // The record is shared by the whole process, so it is cleared to keep one test's values out of
    // the next.
    CurrentCnvParams() = CnvParams();
    // Answers every message box with OK and keeps its text, so no test waits for a user and the
    // messages can be checked.
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return qui::IDOK;
    });
  }
  // Both answer functions capture this fixture, so they must be removed before it is destroyed.
  void TearDown() override {
    qui::SetFilePromptAnswer(nullptr);
    qui::SetMessageBoxAnswer(nullptr);
    ResetSettingsToDefaults();
  }
  // Scripts the file prompt until the next call and records each prompt shown; an empty optional
  // stands for a cancelled dialog.
  void Answer(std::optional<std::string> path) {
    qui::SetFilePromptAnswer([this, path](const qui::FilePrompt& p) {
      prompts_.push_back(p);
      return path;
    });
  }
  std::vector<std::string> messages_;
  std::vector<qui::FilePrompt> prompts_;
};

TEST_F(CnvSettings, TheMainFrameReadsTheCurrentParameterFile) {
  ASSERT_EQ(std::string(ParamFileName()), UserDataFolder() + "default.cnv");
  ASSERT_TRUE(qbase::WriteFileSafely(std::string(ParamFileName()), "[CNVMULTI]\r\nOUTTYPE=3\r\n"));
  ReadDefaultCnvParamFile();
  EXPECT_EQ(CurrentCnvParams().OUTTYPE, 3);
  EXPECT_EQ(CurrentCnvParams().POLYCUTNUM, 2);
}

TEST_F(CnvSettings, LoadingReadsTheChosenFileAndMakesItCurrent) {
  // Copied before loading, because a successful load changes the current file name and the prompt
  // must have offered the old one.
  const std::string initial = ParamFileName();
  Put("[CNVPARAM]\r\nCNVTYPE=2\r\n");
  Answer(path_);
  EXPECT_EQ(LoadCnvParamFileDialog(), 1);
  EXPECT_EQ(CurrentCnvParams().CNVTYPE, 2);
  EXPECT_EQ(std::string(ParamFileName()), path_);
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_FALSE(prompts_[0].save);
  EXPECT_EQ(prompts_[0].initialName, initial);
  EXPECT_EQ(prompts_[0].initialFolder, UserDataFolder());
  EXPECT_EQ(prompts_[0].filter, "CNV ﾌｧｲﾙ(*.cnv)|*.cnv||");

  // Cancelling returns 0 like a failure but shows no message.
  Answer(std::nullopt);
  EXPECT_EQ(LoadCnvParamFileDialog(), 0);
  EXPECT_TRUE(messages_.empty());

  // A file that cannot be opened (missing, or a folder): message 50015, nothing read.
  for (const std::string& bad : {home_.Folder("data") + "none.cnv", home_.Folder("data")}) {
    Answer(bad);
    // The last good load left 2 here, so setting 1 shows that a failed load neither reads the bad
    // path nor reloads the earlier file.
    CurrentCnvParams().CNVTYPE = 1;
    EXPECT_EQ(LoadCnvParamFileDialog(), 0);
    EXPECT_EQ(CurrentCnvParams().CNVTYPE, 1);
    EXPECT_EQ(std::string(ParamFileName()), path_);
  }
  // Exactly one message for each of the two bad paths.
  EXPECT_EQ(messages_, std::vector<std::string>(2, "ファイルを読み込むことができません"));
}

TEST_F(CnvSettings, SavingWritesTheRecordAndMakesTheFileCurrent) {
  CurrentCnvParams().OUTBLOCK = 1;
  Answer(path_);
  EXPECT_EQ(SaveCnvParamFileDialog(), 1);
  EXPECT_TRUE(prompts_.at(0).save);
  // Read straight from the file, so the check does not depend on the parameter reader.
  EXPECT_EQ(qbase::ReadProfileString(path_, "CNVPARAM", "OUTBLOCK"), "1");
  EXPECT_EQ(std::string(ParamFileName()), path_);

  // A file that cannot be written stays out of use.
  Answer(home_.Folder("data") + "no/such/folder/x.cnv");
  EXPECT_EQ(SaveCnvParamFileDialog(), 0);
  // The file saved before stays current, since the name changes only after a successful write.
  EXPECT_EQ(std::string(ParamFileName()), path_);
}

}  // namespace
