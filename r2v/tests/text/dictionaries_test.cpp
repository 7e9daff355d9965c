// Word dictionaries: weighted edit distance with class codes and punctuation, similarity
// files, dictionary files and learning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "r2v/rasticr.h"
#include "text/character_recognition.h"
#include "text/dictionaries.h"

namespace {

// Each test gets a temporary folder of its own, where Load writes main.dic and user.dic before
// handing them to rastTextWordInit. The word functions take no handle, so what a test loads or
// learns lives outside the fixture; that is why TearDown calls init again with an empty list.
class TextWords : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "textwords.XXXXXX").string();
    // mkdtemp fills in the X characters in place, so it needs a writable buffer, and folder may be
    // set only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    rastTextWordInit(0, nullptr, nullptr, -1, nullptr);
    std::filesystem::remove_all(folder);
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as File returns.
    std::ofstream(path) << text;
    return path;
  }
  // Loads a main dictionary and a training dictionary, with an optional similarity file.
  int Load(const std::string& main, const std::string& user, const std::string& similarity = "") {
    // The paths are kept in members because init takes writable char pointers and
    // LearningAndSaving later reads the user file back. The fourth argument of init, 1, is the
    // index of the training dictionary in names; -1 means there is none.
    mainPath = File("main.dic", main);
    userPath = File("user.dic", user);
    const std::string sim = similarity.empty() ? "" : File("sim.txt", similarity);
    char* names[2] = {mainPath.data(), userPath.data()};
    return rastTextWordInit(2, names, flags, 1, sim.c_str());
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string folder, mainPath, userPath;
  // Init writes 0 or 1 for each dictionary, so a start value of 7 shows whether an entry was
  // written at all.
  std::int32_t flags[2] = {7, 7};
};

// The score is 100 less the cost per character of the word read, with the fraction dropped: "8OX"
// costs 20, 20 / 3 gives 6, so 94. Where the dictionary holds class codes, best receives the
// characters read ("12"), not the codes.
TEST_F(TextWords, BestMatchesWithDefaultCosts) {
  ASSERT_EQ(Load("BOX\n  \n\\d\\d  a comment\nWORDS\nHOUSING\n", "WORD\nR\\d\\d\n"), 0);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0);
  struct Case {
    const char* word;
    int similarity;
    const char* best;
  } cases[] = {
      {"BOX", 100, "BOX"},
      {"B0X", 100, "BOX"},      // zero read as O is free
      {"8OX", 94, "BOX"},       // 20 / 3
      {"12", 100, "12"},        // two digit classes
      {"1Z", 90, "12"},         // Z against its best digit 2 costs 20
      {"WORD.", 100, "WORD."},  // user word with a full stop, 0.1
      {"R45", 100, "R45"},      // user word with class codes
      {"H0USING", 100, "HOUSING"},
  };
  for (const Case& c : cases) {
    std::string best;
    EXPECT_EQ(wordBestMatch(c.word, &best), c.similarity) << c.word;
    EXPECT_EQ(best, c.best) << c.word;
  }
  std::string best;
  EXPECT_EQ(wordBestMatch(std::string(80, 'A'), &best), 0) << "words of 80 characters are never matched";
  // Shift-JIS bytes take the default costs instead of reading outside the tables.
  EXPECT_EQ(wordEditDistance("\x90\x7d", "\x90\x7d", nullptr, 32767), 0);
  // Only the second byte differs, and one default substitution costs 90.
  EXPECT_EQ(wordEditDistance("\x90\x7d", "\x90\x7e", nullptr, 32767), 90);
}

TEST_F(TextWords, DistanceCutOffAndLengthClasses) {
  ASSERT_EQ(Load("ABCDEFG\n", ""), 0);
  std::string corrected;
  // Four characters have to be inserted at 100 each. 32767 as the last argument works as no
  // cut-off, and the same number comes back below when the work is given up.
  EXPECT_EQ(wordEditDistance("ABC", "ABCDEFG", &corrected, 32767), 400);
  EXPECT_EQ(corrected, "ABCDEFG");
  EXPECT_EQ(wordEditDistance("ABC", "XYZ", nullptr, 100), 32767) << "a row reaching the cut-off ends the work";
  // The main store is searched for words of the same length up to three characters longer.
  std::string best;
  // "ABCDEFG" is three characters longer, just inside the window: 300 over the four characters
  // read is 75 each, which leaves 25.
  EXPECT_EQ(wordBestMatch("ABCD", &best), 25);
  EXPECT_EQ(best, "ABCDEFG");
  EXPECT_EQ(wordBestMatch("ABC", &best), 0);
  EXPECT_EQ(wordBestMatch("ABCDEFGHI", &best), 0) << "shorter dictionary words are not searched";
}

TEST_F(TextWords, CutOffKeepsPathsThatDropLeadingCharacters) {
  // Every change costs 100 and dropping "x" is free: "xxB" is "B" at no cost, reached only
  // through the first column of the table, after "A" has set the cut-off to 100.
  ASSERT_EQ(Load("", "A\nB\n", "S(\\c,\\c)=0\nD(x)=100\n"), 0);
  // After each "x" the first column stays at 0 while the column of "B" stands at 100. The final
  // "B" then matches diagonally from that 0, so giving up because the other column reached 100
  // would lose the free path.
  EXPECT_EQ(wordEditDistance("xxB", "B", nullptr, 100), 0);
  std::string best;
  EXPECT_EQ(wordBestMatch("xxB", &best), 100);
  EXPECT_EQ(best, "B");
}

TEST_F(TextWords, SimilarityFiles) {
  // The file states similarities and the distance uses 100 minus them, so 40 becomes a cost of 60,
  // in both directions. Blanks around the characters are ignored, which is why a real blank needs
  // the backslash.
  ASSERT_EQ(Load("", "", "S( a , b ) = 40\nD(\\c)=100\nI(x)=150\nS(Q,R)=-5\nS(\\ ,_)=100\n"), 0);
  EXPECT_EQ(wordEditDistance("a", "b", nullptr, 32767), 60);
  EXPECT_EQ(wordEditDistance("b", "a", nullptr, 32767), 60);
  EXPECT_EQ(wordEditDistance("abc", "", nullptr, 32767), 0) << "every deletion free";
  EXPECT_EQ(wordEditDistance("", "x", nullptr, 32767), 0) << "150 counts as 100";
  EXPECT_EQ(wordEditDistance("Q", "R", nullptr, 32767), 100) << "-5 counts as 0";
  EXPECT_EQ(wordEditDistance(" ", "_", nullptr, 32767), 0) << "a blank written as backslash blank";
}

TEST_F(TextWords, LearningAndSaving) {
  ASSERT_EQ(Load("", "OLD\n"), 0);
  const std::string word = "WORD,";
  // The comma is dropped before storing, so learning "WORD" next adds no second entry although it
  // also returns 1.
  EXPECT_EQ(wordLearn(word, wordTrainingPath()), 1);
  EXPECT_EQ(word, "WORD,") << "the caller's text stays";
  EXPECT_EQ(wordLearn("WORD", wordTrainingPath()), 1);
  EXPECT_EQ(wordLearn("\\d\\dX", wordTrainingPath()), 1);
  EXPECT_EQ(wordLearn("NEW", ""), 0);
  std::int32_t words = 0;
  EXPECT_EQ(rastTextWordSave(&words), 0);
  // The count covers the whole training dictionary, the loaded "OLD" included, and not just the
  // words learned since.
  EXPECT_EQ(words, 3);
  EXPECT_EQ(Read(userPath), "OLD\nWORD\n\\d\\dX\n");
  std::string best;
  // The learned class codes match at once, without loading the file again.
  EXPECT_EQ(wordBestMatch("12X", &best), 100);
  // A training dictionary that cannot be written is a failure.
  std::filesystem::remove(userPath);
  // A folder in place of the file makes opening it for writing fail whatever permissions the tests
  // run with.
  std::filesystem::create_directory(userPath);
  EXPECT_EQ(rastTextWordSave(&words), 1);
}

TEST_F(TextWords, InitReportsAndCreatesFiles) {
  const std::string missing = folder + "/new.dic";
  const std::string unreachable = folder + "/no/such/folder.dic";
  char* names[2] = {const_cast<char*>(missing.c_str()), const_cast<char*>(unreachable.c_str())};
  // One dictionary that fails makes the whole call return 1, but the other is still handled; flags
  // tells which one it was.
  EXPECT_EQ(rastTextWordInit(2, names, flags, -1, ""), 1);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_TRUE(std::filesystem::exists(missing)) << "a missing dictionary is created empty";
  std::int32_t words = 7;
  EXPECT_EQ(rastTextWordSave(&words), 0) << "no training dictionary: nothing to write";
  EXPECT_EQ(words, 0);
  // Once its folder exists, the same list reads the dictionary that failed before.
  std::filesystem::create_directories(folder + "/no/such");
  flags[0] = flags[1] = 7;
  EXPECT_EQ(rastTextWordInit(2, names, flags, -1, ""), 0);
  EXPECT_EQ(flags[1], 0);
  EXPECT_TRUE(std::filesystem::exists(unreachable));
}

}  // namespace

namespace {

// Script and log for AskWord, a plain function that can carry no state of its own. Tests assign a
// fresh value first, since answers are picked by the number of words already logged.
struct Asked {
  std::vector<std::string> words, displays;
  std::vector<int> answers;  // answers by call, then 1
  std::string replace;       // final text when not empty
  int keepTrain = 1;
};
Asked gAsked;

// Plays the user: logs the question, writes the confirmed text to final and returns the scripted
// answer. In the cases below 1 accepts, 0 cancels and -1 ignores. The train flag keeps the
// caller's value unless keepTrain is 0.
int AskWord(const char* word, const char*, const char* display, char* final, int size, double*, int, IcrShowRasterFn,
            IcrShowPointsFn, int* train) {
  const std::size_t call = gAsked.words.size();
  gAsked.words.push_back(word);
  gAsked.displays.push_back(display);
  std::snprintf(final, static_cast<std::size_t>(size), "%s", gAsked.replace.empty() ? display : gAsked.replace.c_str());
  if (!gAsked.keepTrain) *train = 0;
  return call < gAsked.answers.size() ? gAsked.answers[call] : 1;
}

// Builds lines as if recognised, with one entry per line in each list but two anchors, and one box
// per character: "8OX" spans 0-10, 12-22 and 24-34, all 20 high.
TextLines Lines(const std::vector<std::string>& strings) {
  TextLines t;
  for (const std::string& s : strings) {
    t.strings.push_back(s);
    t.heights.push_back(20);
    t.anchors.insert(t.anchors.end(), {0, 0});
    std::vector<std::array<double, 4>> corners;
    for (std::size_t k = 0; k < s.size(); ++k) corners.push_back({k * 12.0, k * 12.0 + 10, 0, 20});
    t.corners.push_back(corners);
  }
  return t;
}

}  // namespace

// A word is replaced silently only when it scores above high. "8OX" scores 94, so 90 lets it
// through, while with 100 even the exact "GEAR" is asked. Cancelling empties the current line and
// those after it; ignoring one word empties its line, words already confirmed included.
TEST_F(TextWords, WordCheckOfLines) {
  ASSERT_EQ(Load("BOX\nGEAR\nHOUSING\n", ""), 0);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int low, high;
    std::vector<int> answers;
    std::vector<std::string> expected;
    std::vector<std::string> asked;
  } cases[] = {
      {"every word asked, the dictionary form shown", {"8OX GEAR"}, 0, 100, {}, {"BOX GEAR"}, {"8OX", "GEAR"}},
      {"a close match replaces without asking", {"8OX GEAR"}, 0, 90, {}, {"BOX GEAR"}, {}},
      {"one character is not checked, ? is", {"A", "?"}, 0, 100, {}, {"A", "BOX"}, {"?"}},
      {"cancel at the second line", {"BOX", "GEAR", "HOUSING"}, 0, 100, {1, 0}, {"BOX", "", ""}, {"BOX", "GEAR"}},
      {"ignoring the second word drops the line", {"BOX GEAR"}, 0, 100, {1, -1}, {""}, {"BOX", "GEAR"}},
  };
  for (const Case& c : cases) {
    gAsked = {};
    gAsked.answers = c.answers;
    TextLines lines = Lines(c.lines);
    WordCheck check{true, c.low, c.high, AskWord};
    textCheckWords(&lines, check, 0);
    EXPECT_EQ(lines.strings, c.expected) << c.name;
    EXPECT_EQ(gAsked.words, c.asked) << c.name;
  }
  // gAsked is reset for each case, so these two are the words of the last one.
  EXPECT_EQ(gAsked.displays.size(), 2u);
}

TEST_F(TextWords, WordCheckLearnsCorrections) {
  ASSERT_EQ(Load("BOX\n", ""), 0);
  gAsked = {};
  gAsked.replace = "FLANGE,";
  TextLines lines = Lines({"FLAN6E,"});
  textCheckWords(&lines, WordCheck{true, 0, 100, AskWord}, 0);
  EXPECT_EQ(lines.strings[0], "FLANGE,") << "the line keeps what the user confirmed";
  std::string best;
  EXPECT_EQ(wordBestMatch("FLANGE", &best), 100) << "learned without its comma";
  // With the train flag cleared by the caller, nothing is learned.
  gAsked = {};
  gAsked.replace = "SHAFT";
  gAsked.keepTrain = 0;
  lines = Lines({"SHAF7"});
  textCheckWords(&lines, WordCheck{true, 0, 100, AskWord}, 0);
  EXPECT_EQ(lines.strings[0], "SHAFT");
  // The test asks for less than 100 and not for 0, since another dictionary word may still
  // resemble "SHAFT" a little.
  EXPECT_LT(wordBestMatch("SHAFT", &best), 100);
}
