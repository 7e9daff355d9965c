// Character recognition through the engine's commands: orientations (90), classifier files
// (91 to 94), learning and reading the picked raster (82), and the sample review (89).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "r2v/chardisplay.h"
#include "redit_fixture.h"

namespace {

// Text of the latest callback only, since each call replaces it. gCallbacks adds up over a whole
// test and is reset in SetUp, so it counts learning and reading runs together.
std::vector<std::string> gLines;
int gCallbacks = 0;

void OnText(int count, char** strings, double*, double*, double, int) {
  ++gCallbacks;
  gLines.assign(strings, strings + count);
}

// Confirms every character as "T" left of x 50 and "L" right of it, and learns it.
int Teach(int, char* label, int, double*, double*, int, void*, void*, int* train) {
  // The T covers x 20..31 and the L x 60..71, so 50 separates their centres. Moving either glyph
  // in SetUp across that column would teach wrong labels.
  std::strcpy(label, gCharDisplay.centreX < 50 ? "T" : "L");
  *train = 1;
  return 1;
}

// Fixture with a T and an L drawn on the layer and a classifier file in a temporary folder of its
// own. The usual order is OpenForTraining, PickAll, then a convert command with a record from
// Record.
class TextConvertTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    ASSERT_EQ(layer.Create(120, 60), 0);
    Draw(layer.image(), {"############", "############", "....####....", "....####....", "....####....",
                         "....####....", "....####....", "....####....", "....####....", "....####...."},
         20, 20);
    Draw(layer.image(), {"###.........", "###.........", "###.........", "###.........", "###.........",
                         "###.........", "###.........", "###.........", "############", "############"},
         60, 20);
    std::string pattern = (std::filesystem::temp_directory_path() / "textconvert.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer, and pattern
    // holds the real name only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    file = folder + "/t.icr";
    const unsigned char header[20] = {0x40, 0, 0, 2, 0, 0, 0, 2, 0, 20, 0, 20};
    // Writes a header without any characters, so those confirmed by Teach are all that a later
    // save counts. The temporary stream closes at the end of the statement, before the engine
    // opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(header), 20);
    gLines.clear();
    gCallbacks = 0;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    ReditTest::TearDown();
  }
  void PickAll() {
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    // Encloses both glyphs, which together span x 20..71 and y 20..29.
    reditWindow w{Window(10, 10, 100, 40)};
    ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  }
  // Upright text only; the classifier file opened and in training.
  void OpenForTraining(reditICROpen* open) {
    std::int16_t upright[1] = {0};
    reditICRInit init{upright, 1};
    ASSERT_EQ(layer.Send(REDIT_TEXT_ICR_INIT, &init), 0);
    ASSERT_EQ(layer.Send(REDIT_TEXT_ICR_OPEN, open), 0);
    // The open command has just filled in fileID, so training can only be requested after it.
    reditICRTrain train{open->fileID, 1};
    ASSERT_EQ(layer.Send(REDIT_TEXT_ICR_TRAIN, &train), 0);
  }
  // Teaching and reading differ in three fields: the threshold, the learning flag and the verify
  // function. delraster stays 0, so a test that wants the raster erased has to set it.
  reditTextConvert Record(bool teach) {
    reditTextConvert r{};
    r.char_alignment = 50;
    r.spacesize = 2;  // the gap of 29 px between characters of size 11 is one space
    r.recogthresh = teach ? 100 : 0;
    r.callback = reinterpret_cast<reditTextFn>(OnText);
    r.icrflag = teach;
    r.maxSpaces = 3;
    r.minCharSize = 2;
    r.maxCharSize = 100;
    r.ptrVerifyFunction = teach ? reinterpret_cast<reditTextFn>(Teach) : nullptr;
    return r;
  }
  std::string folder, file;
};

TEST_F(TextConvertTest, LearnSaveReopenAndRead) {
  reditICROpen open{0, file.data(), 0, 0, 0};
  OpenForTraining(&open);
  EXPECT_EQ(open.fileID, 1);

  // Learning: the raster stays and the lines are read with the confirmed labels.
  PickAll();
  reditTextConvert teach = Record(true);
  ASSERT_EQ(layer.Send(REDIT_CONVERT_TEXT, &teach), 0);
  EXPECT_EQ(gLines, std::vector<std::string>{"T L"});
  // Puts the picked glyphs back into the layer; the second PickAll below would otherwise find
  // nothing to read.
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);

  reditICRSave save{file.data(), open.fileID, 0};
  ASSERT_EQ(layer.Send(REDIT_TEXT_ICR_SAVE, &save), 0);
  EXPECT_EQ(save.numOfChars, 2);
  reditICRClose close{open.fileID};
  ASSERT_EQ(layer.Send(REDIT_TEXT_ICR_CLOSE, &close), 0);
  EXPECT_EQ(close.fileID, -1);
  // The first close wrote -1 into the record, so sending it again names no open file.
  EXPECT_EQ(layer.Send(REDIT_TEXT_ICR_CLOSE, &close), 24);

  // The saved file (version 1) opens with any version accepted; reading needs no verify.
  reditICROpen strict{0, file.data(), 0, 0, 0};
  EXPECT_EQ(layer.Send(REDIT_TEXT_ICR_OPEN, &strict), 19);
  EXPECT_EQ(strict.errorCode, 16);
  reditICROpen reopen{1, file.data(), 0, 0, 0};
  ASSERT_EQ(layer.Send(REDIT_TEXT_ICR_OPEN, &reopen), 0);
  EXPECT_EQ(reopen.numOfChars, 2);
  PickAll();
  reditTextConvert read = Record(false);
  read.delraster = 1;
  // T: 24 in the bar and 32 in the stem; L: 24 in the stem and 24 in the foot; 104 black pixels in
  // all. The sum must follow any change to the glyphs in SetUp.
  const long ink = 12 * 2 + 4 * 8 + 3 * 8 + 12 * 2;
  ASSERT_EQ(layer.Send(REDIT_CONVERT_TEXT, &read), 0);
  EXPECT_EQ(gLines, std::vector<std::string>{"T L"});
  // One call from the learning run and one from this run.
  EXPECT_EQ(gCallbacks, 2);
  // delraster: the recognised raster is erased; undo brings it back.
  std::string all;
  for (const std::string& row : Pixels(layer.image())) all += row;
  // The glyphs are the only ink on this layer, so a single black pixel left anywhere means an
  // incomplete erase.
  EXPECT_EQ(all.find('#'), std::string::npos);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  all.clear();
  for (const std::string& row : Pixels(layer.image())) all += row;
  EXPECT_EQ(static_cast<long>(std::count(all.begin(), all.end(), '#')), ink);
}

TEST_F(TextConvertTest, SampleReviewSeesTheTrainingClassifier) {
  reditICROpen open{0, file.data(), 0, 0, 0};
  OpenForTraining(&open);
  PickAll();
  reditTextConvert teach = Record(true);
  ASSERT_EQ(layer.Send(REDIT_CONVERT_TEXT, &teach), 0);
  // Static, because the callback becomes a plain function pointer and so cannot capture a local.
  // It outlives the test body, hence the clear.
  static std::vector<std::string> seen;
  seen.clear();
  auto review = [](int, char* label, int, double*, double*, int, void*, void*, int*) {
    seen.push_back(label);
    return 1;
  };
  // A lambda cannot be reinterpret_cast directly; it is first converted to a pointer of its own
  // signature.
  int (*fn)(int, char*, int, double*, double*, int, void*, void*, int*) = review;
  reditTextSamples samples{0, nullptr, 0, nullptr, reinterpret_cast<reditTextFn>(fn)};
  ASSERT_EQ(layer.Send(REDIT_TEXT_SAMPLES, &samples), 0);
  // The T on the left was learned first and the L after it, so the review returns them in reverse.
  EXPECT_EQ(seen, (std::vector<std::string>{"L", "T"})) << "newest first";
}

}  // namespace

namespace {

TEST_F(TextConvertTest, WordDictionaryCommands) {
  const std::string user = folder + "/user.dic", missing = folder + "/no/such/main.dic";
  char* names[2] = {const_cast<char*>(missing.c_str()), const_cast<char*>(user.c_str())};
  std::int32_t flags[2] = {};
  reditTextWordInit init{2, names, flags, 1, nullptr};
  EXPECT_EQ(layer.Send(REDIT_TEXT_WORD_INIT, &init), 19) << "a dictionary that cannot be opened";
  EXPECT_EQ(flags[0], 1);
  // user.dic has not been created either, yet it gets no error flag: only the first name, in a
  // folder that does not exist, counts as failed.
  EXPECT_EQ(flags[1], 0);
  reditTextWordSave save{};
  EXPECT_EQ(layer.Send(REDIT_TEXT_WORD_SAVE, &save), 0);
  std::filesystem::remove(user);
  // A directory in place of the file makes writing fail whatever rights the test runs with, which
  // a read-only file would not do for a privileged user.
  std::filesystem::create_directory(user);
  EXPECT_EQ(layer.Send(REDIT_TEXT_WORD_SAVE, &save), 6) << "the training dictionary cannot be written";
  reditTextWordInit drop{0, nullptr, nullptr, -1, nullptr};
  EXPECT_EQ(layer.Send(REDIT_TEXT_WORD_INIT, &drop), 0);
}

TEST_F(TextConvertTest, TouchingCharacterCommand) {
  const std::string missing = folder + "/refs.txt";
  reditTextTouchInit touch{nullptr, const_cast<char*>(missing.c_str())};
  EXPECT_EQ(layer.Send(REDIT_TEXT_TOUCH_INIT, &touch), 19) << "the reference file does not open";
  // Creates the file at the path the record already holds, so the same record now succeeds. The
  // stream is a temporary and is closed before the command reads the file.
  std::ofstream(missing) << "--\n id: 'I'\n orient: 0\n|*|\n|*|\n";
  EXPECT_EQ(layer.Send(REDIT_TEXT_TOUCH_INIT, &touch), 0);
  reditTextTouchInit off{nullptr, nullptr};
  EXPECT_EQ(layer.Send(REDIT_TEXT_TOUCH_INIT, &off), 0) << "switching off succeeds";
}

}  // namespace
