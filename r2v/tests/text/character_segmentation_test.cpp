// Touching characters: profiles, reference files and the cut where the patterns meet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "text/character_segmentation.h"

namespace {

// Rows of '*' as the pattern file writes them, and the same shape as pixels.
const std::vector<std::string> kBar = {"***", "***", "***", "***", "***", "***", "***", "***", "***", "***",
                                       "***", "***", "***", "***", "***", "***", "***", "***", "***", "***"};
std::vector<std::string> Ring() {
  std::vector<std::string> rows;
  for (int r = 0; r < 20; ++r) {
    std::string row(14, ' ');
    for (int c = 0; c < 14; ++c)
      if (r < 3 || r > 16 || c < 3 || c > 10) row[c] = '*';
    rows.push_back(row);
  }
  return rows;
}

std::string Pattern(const std::string& id, const std::vector<std::string>& rows) {
  std::string s = "--------\n id: '" + id + "'\n orient:  0,  size:  0, cols=0, rows=0\n a comment\n";
  for (const std::string& r : rows) s += "|" + r + "|\n";
  return s;
}

class TouchingCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "crseg.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    rastTextTouchInit(nullptr, nullptr);
    std::filesystem::remove_all(folder);
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // A node of the rows drawn at (x, y); '*' black.
  static void Add(CharItem* ch, const std::vector<std::string>& rows, int x, int y) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (rows[r][c] == '*') ch->node.pixels.push_back({double(x + c), double(y + r)});
  }
  std::string folder;
};

TEST_F(TouchingCharacters, ProfileColumns) {
  // A raster of the size whose last row is black.
  auto lastRowBlack = [](int cols, int rows) {
    SegRaster raster;
    raster.cols = cols;
    raster.rows = rows;
    for (int c = 0; c < cols; ++c) raster.at(c, rows - 1) = 1;
    return crsegMakeProfile(raster);
  };
  const SegProfile p = lastRowBlack(30, 10);
  EXPECT_EQ(p.columns.size(), 50u);
  EXPECT_DOUBLE_EQ(p.stepsize, 0.6);
  EXPECT_DOUBLE_EQ(p.columns[0].min, 0.0);
  EXPECT_DOUBLE_EQ(p.columns[0].max, 0.1);
  // A flat component (a dash of one row) has a height of one row and a profile of its own.
  const SegProfile d = lastRowBlack(8, 1);
  EXPECT_EQ(d.columns.size(), 100u);
  EXPECT_DOUBLE_EQ(d.columns[3].rho, 1.0);
}

TEST_F(TouchingCharacters, ReferenceFilesAndSwitching) {
  const std::string refs = File("refs.txt", Pattern("I", kBar) + Pattern("O", Ring()));
  const std::string cfg = File("crseg.cfg", "0.4\n1.4\n");
  EXPECT_EQ(rastTextTouchInit(cfg.c_str(), refs.c_str()), 0);
  EXPECT_EQ(crsegRefCount(), 2u);
  EXPECT_TRUE(crsegActive());
  EXPECT_EQ(rastTextTouchInit(cfg.c_str(), (folder + "/missing.txt").c_str()), 1);
  EXPECT_FALSE(crsegActive());
  std::vector<std::string> tall(71, "*");
  EXPECT_EQ(rastTextTouchInit(nullptr, File("tall.txt", Pattern("T", tall)).c_str()), 1) << "beyond 70 rows";
  std::string many;
  for (int k = 0; k < 51; ++k) many += Pattern("I", kBar);
  EXPECT_EQ(rastTextTouchInit(nullptr, File("many.txt", many).c_str()), 1) << "beyond 50 patterns";
  // Files that hold no pattern are refused, not loaded empty.
  for (const std::string& bad : {File("empty.txt", ""), File("text.txt", "0.4\n1.4\n|***|\n"), folder}) {
    EXPECT_EQ(rastTextTouchInit(cfg.c_str(), bad.c_str()), 1) << bad;
    EXPECT_FALSE(crsegActive()) << bad;
  }
  EXPECT_EQ(rastTextTouchInit(cfg.c_str(), refs.c_str()), 0);
  EXPECT_EQ(rastTextTouchInit(nullptr, ""), 0) << "switched off";
  EXPECT_FALSE(crsegActive());
}

TEST_F(TouchingCharacters, CutsWhereThePatternsMeet) {
  ASSERT_EQ(rastTextTouchInit(nullptr, File("refs.txt", Pattern("I", kBar) + Pattern("O", Ring())).c_str()), 0);
  std::vector<CharItem> chars(3);
  // Two rings side by side (one component), a lone ring, and a dot.
  Add(&chars[0], Ring(), 100, 50);
  Add(&chars[0], Ring(), 114, 50);
  Add(&chars[1], Ring(), 200, 50);
  Add(&chars[2], {"***", "***"}, 300, 50);
  const std::size_t pixels = chars[0].node.pixels.size();
  ASSERT_TRUE(textSplitTouching(chars, 100, 2));
  ASSERT_EQ(chars.size(), 4u);
  double bar = 0, ring = 1e9;
  for (const gPoint& p : chars[0].node.pixels) bar = std::max(bar, p.x);
  for (const gPoint& p : chars[1].node.pixels) ring = std::min(ring, p.x);
  EXPECT_GE(bar, 110) << "within two profile columns of where the rings meet";
  EXPECT_LE(bar, 114);
  EXPECT_EQ(chars[0].node.pixels.size() + chars[1].node.pixels.size(), pixels) << "every pixel goes to a part";
  EXPECT_EQ(chars[2].node.pixels.size(), Ring().size() * 14 - 14 * 8) << "a single pattern leaves the node whole";
  EXPECT_EQ(chars[3].node.pixels.size(), 6u) << "too small to split";
}

}  // namespace
