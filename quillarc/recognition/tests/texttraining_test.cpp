// The program's training files: the default classifier copied on first use, opened into
// training, and saved and closed at the end.
#include "recognition/texttraining.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qbase/cp932.h"
#include "raster/redit.h"
#include "raster/reditreset.h"

namespace quillarc {
namespace {

std::vector<std::string> gWarnings;

class TextTrainingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "texttraining.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    user = pattern + "/";
    gWarnings.clear();
    record.warn = [](const std::string& text) { gWarnings.push_back(text); };
  }
  void TearDown() override {
    CloseTextTraining(record);
    reditResetEngine();
    std::filesystem::remove_all(user);
  }
  const std::string program = std::string(QUILLARCH_SOURCE_DIR) + "/resources";
  std::string user;
  TextTrainingRecord record;
};

TEST_F(TextTrainingTest, FirstStartCopiesOpensTrainsAndSavesTheDefaultFile) {
  EXPECT_EQ(StartTextRecognition(record), 1);
  ASSERT_EQ(OpenDefaultTextTraining(record, user, program), 1);
  ASSERT_EQ(record.files.size(), 1u);
  EXPECT_EQ(record.files[0].path, user + "default.icr");
  const auto installed = std::filesystem::file_size(program + "/default.icr");
  EXPECT_EQ(std::filesystem::file_size(user + "default.icr"), installed);
  TrainTextRecognition(record, -1, 1);
  EXPECT_EQ(record.files[0].trained, 1);
  CloseTextTraining(record);
  EXPECT_TRUE(record.files.empty());
  // Saved at the end, whole, and opened again at the next start.
  EXPECT_EQ(std::filesystem::file_size(user + "default.icr"), installed);
  ASSERT_EQ(OpenDefaultTextTraining(record, user, program), 1);
  EXPECT_TRUE(gWarnings.empty());
}

TEST_F(TextTrainingTest, ADamagedFileIsRefusedOnceAndTheProgramGoesOn) {
  std::ofstream(user + "default.icr") << "not a classifier file at all";
  EXPECT_EQ(OpenDefaultTextTraining(record, user, program), 0);
  EXPECT_TRUE(record.files.empty());
  ASSERT_EQ(gWarnings.size(), 1u);
  TrainTextRecognition(record, -1, 1);  // nothing to train
  // A path longer than the old 260-character limit is opened as it is.
  const std::string deep = user + std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(program + "/default.icr", deep + "long.icr");
  EXPECT_EQ(OpenTextTrainingFile(record, deep + "long.icr"), 1);
  EXPECT_EQ(SaveTextTrainingFile(record, 0), 1);
  EXPECT_EQ(SaveTextTrainingFile(record, 5), 0);
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

std::vector<std::string> gLabels;

int ListLabels(int, char* label, int, double*, double*, int, void*, void*, int*) {
  gLabels.push_back(label);
  return 1;
}

std::vector<std::string> Labels(const std::string& label) {
  gLabels.clear();
  std::string name = label;
  char* labels[1] = {name.data()};
  std::int16_t upright = 0;
  reditTextSamples review{1, &upright, 1, labels, reinterpret_cast<reditTextFn>(ListLabels)};
  RasterEdit(REDIT_TEXT_SAMPLES, &review);
  return gLabels;
}

TEST_F(TextTrainingTest, CorrectionsRelabelTheFirstMatchingSample) {
  ASSERT_EQ(OpenDefaultTextTraining(record, user, program), 1);
  TrainTextRecognition(record, -1, 1);
  // "ア" and "イ": double-byte characters whose trail bytes alone differ.
  const std::string aKana = qbase::FromUtf8("\xe3\x82\xa2"), iKana = qbase::FromUtf8("\xe3\x82\xa4");
  const std::size_t aBefore = Labels(aKana).size(), iBefore = Labels(iKana).size(), eBefore = Labels("E").size();
  ASSERT_GT(aBefore, 0u);
  ASSERT_GT(eBefore, 0u);
  // A double-byte character is relabelled whole; unchanged characters are left alone.
  EXPECT_EQ(RelabelSamples("A" + aKana, "A" + iKana, 0.2), 1);
  EXPECT_EQ(Labels(aKana).size(), aBefore - 1);
  EXPECT_EQ(Labels(iKana).size(), iBefore + 1);
  EXPECT_EQ(RelabelSamples("ABE", "ABF", 0), 1);
  EXPECT_EQ(Labels("E").size(), eBefore - 1);
  // Another character count: nothing changes.
  EXPECT_EQ(RelabelSamples(aKana, "AB", 0), 0);
  EXPECT_EQ(Labels(aKana).size(), aBefore - 1);
  EXPECT_EQ(RelabelSamples("ABC", "ABC", 0), 1);
}

}  // namespace
}  // namespace quillarc
