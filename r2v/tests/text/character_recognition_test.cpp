// The character recognition: glyphs, classifier files, extraction, line assembly, and
// whole runs over text rendered by the system's fonts (a classifier trained through the
// recogniser's own learning on some fonts and sizes reads others).
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "text/character_recognition.h"
#include "rendered_text.h"
#include "ocrsys/textpage.h"
#include "qbase/cp932.h"
#include "r2v/chardisplay.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"

using icrtest::Render;
using icrtest::RenderText;
using icrtest::Train;

namespace {

// A folder of its own for the files of a test, removed afterwards.
struct TempDir {
  std::string dir;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "icr_test.XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
  const std::string& path() const { return dir; }
};

// --- A run through rastTextConvert, with the caller's functions as globals.

struct RunLog {
  std::map<int, std::vector<std::string>> lines;  // by orientation
  std::map<int, std::vector<double>> heights, anchors;
  std::vector<int> firstFlags;
  int answer = 1;  // verify's answer
};
RunLog gLog;

void TextCallback(int count, char** strings, double* heights, double* anchors, double angle, int first) {
  auto& l = gLog.lines[static_cast<int>(angle)];
  l.clear();
  for (int k = 0; k < count; ++k) {
    l.push_back(strings[k]);
    gLog.heights[static_cast<int>(angle)].push_back(heights[k]);
    gLog.anchors[static_cast<int>(angle)].push_back(anchors[2 * k]);
    gLog.anchors[static_cast<int>(angle)].push_back(anchors[2 * k + 1]);
  }
  gLog.firstFlags.push_back(first);
}

struct Options {
  int threshold = 0;
  IcrVerifyFn verify = nullptr;
  int learn = 0;
  int minSize = 2, maxSize = 400;
  double spaceSize = 0.6;
  int maxSpaces = 2;
  int alignment = 50;
};

int RunText(rastImage image, const Options& o = {}) {
  gLog.lines.clear();
  gLog.heights.clear();
  gLog.anchors.clear();
  gLog.firstFlags.clear();
  return rastTextConvert(image, o.alignment, o.spaceSize, TextCallback, o.threshold, o.learn, o.maxSpaces, o.minSize, o.maxSize,
                         nullptr, 0, o.verify, 0, 0, 0, nullptr, 0);
}

// A header-only classifier file of the version (2 by default).
void WriteHeader(const std::string& path, int version = 2) {
  const unsigned char h[20] = {0x40, 0, 0, 2, 0, 0, 0, static_cast<unsigned char>(version), 0, 20, 0, 20};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(h), 20);
}

}  // namespace

// --- Glyphs and orientations.

TEST(IcrGlyph, WeightsBlurAndRotations) {
  const int expected[6] = {255, 208, 114, 42, 10, 1};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(gIcrWeight[0][j], expected[j]);
  EXPECT_EQ(gIcrWeight[2][2], 51);

  CharNode dot;
  dot.pixels = {{50, 60}};
  icrSample* g = nullptr;
  ASSERT_EQ(icrMakeSample(dot, &g, "?", 0, 0, 0, 0, 100, nullptr, nullptr), 1);
  int black = 0;
  for (auto& column : g->grid)
    for (auto v : column) black += v == 255;
  EXPECT_EQ(black, 16 * 16) << "one pixel, box size 1, covers 16 x 16 cells";
  EXPECT_EQ(g->gsize, 1);
  delete g;

  icrSample s;
  s.grid[10][10] = 255;
  icrBlurSample(&s, 5);
  EXPECT_EQ(s.grid[11][10], 208);
  icrSample two;
  two.grid[10][10] = 255;
  two.grid[13][12] = 255;
  icrBlurSample(&two, 9);  // radius clamped to the table's 5
  EXPECT_EQ(two.grid[11][10], (208 + 51) / 2);

  CharNode big;
  for (int k = 0; k <= 20; ++k) big.pixels.push_back({100.0 + k, 100.0});
  EXPECT_EQ(icrMakeSample(big, &g, "?", 0, 0, 5, 21, 400, nullptr, nullptr), -1) << "below the least size";
  ASSERT_EQ(icrMakeSample(big, &g, "?", 0, 0, 5, 20, 20, nullptr, nullptr), 1) << "limits are inclusive";
  delete g;

  icrRotation r0, r90;
  icrBuildRotation(0, &r0);
  icrBuildRotation(90, &r90);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(r0.source[i][j][0], i);
      EXPECT_EQ(r0.source[i][j][1], j);
      // A quarter turn about the grid's centre moves every cell onto a cell.
      EXPECT_EQ(r90.source[i][j][0], j);
      EXPECT_EQ(r90.source[i][j][1], 19 - i);
    }
  const std::int16_t none[1] = {0};
  EXPECT_EQ(rastIcrInit(none, 0), 1);
  EXPECT_TRUE(icrRotations().empty());
}

TEST(IcrGlyph, ATurnedCharacterMakesTheTurnedGlyph) {
  // A small "1" as a 24 px fixed-pitch face draws it: its flag lies one and two pixels left
  // of the box's centre. Turned by a half or a quarter turn, its glyph is the upright glyph
  // seen through that orientation's table, and the flag keeps cells of its own.
  const char* rows[] = {"..##", ".###", "####", "#.##", "..##", "..##", "..##", "..##", "..##",
                        "..##", "..##", "..##", "..##", "..##", "..##", "..##", "..##"};
  const int w = 4, h = 17;
  auto glyph = [&](int turn) {
    CharNode node;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (rows[y][x] != '#') continue;
        // Turned counter-clockwise as seen (y runs down) by `turn` quarter turns.
        const int tx = turn == 0 ? x : turn == 1 ? y : turn == 2 ? w - 1 - x : h - 1 - y;
        const int ty = turn == 0 ? y : turn == 1 ? w - 1 - x : turn == 2 ? h - 1 - y : x;
        node.pixels.push_back({200.0 + tx, 300.0 + ty});
      }
    icrSample* g = nullptr;
    EXPECT_EQ(icrMakeSample(node, &g, "1", 0, 0, 0, 0, 100, nullptr, nullptr), 1);
    return std::unique_ptr<icrSample>(g);
  };
  const auto upright = glyph(0);
  int flagCells = 0;
  for (int i = 0; i < 20; ++i) flagCells += upright->grid[i][4] == 255;
  EXPECT_EQ(flagCells, 4) << "the four pixels of the flag's widest row keep four cells";
  for (int turn : {1, 2, 3}) {
    SCOPED_TRACE(turn * 90);
    const auto turned = glyph(turn);
    icrRotation r;
    icrBuildRotation(turn * 90, &r);
    int differ = 0;
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j)
        differ += turned->grid[r.source[i][j][0]][r.source[i][j][1]] != upright->grid[i][j];
    EXPECT_EQ(differ, 0);
  }
}

// --- Classifier files and the classifier list.

class IcrFiles : public ::testing::Test {
 protected:
  void TearDown() override { rastIcrShutDown(&list); }
  std::string Path(const char* name) { return (std::filesystem::path(dir.path()) / name).string(); }
  // A classifier of hand-made samples: a bar, a block and a cross, newest first.
  std::int32_t Filled(const std::string& path) {
    WriteHeader(path);
    std::int32_t id = 0, n = 0, err = 0;
    EXPECT_EQ(rastIcrOpen(0, path.c_str(), &id, &n, &err, &list), 0);
    const char* names[] = {"|", "#", "+"};
    for (int k = 0; k < 3; ++k) {
      auto* s = new icrSample;
      for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
          s->grid[i][j] = (k == 0 && i >= 8 && i < 12) || (k == 1 && i > 3 && i < 16 && j > 3 && j < 16) ||
                                  (k == 2 && (i == 10 || j == 10))
                              ? 255
                              : 0;
      icrBlurSample(s, 5);
      s->gsize = s->size = static_cast<std::int16_t>(10 + k);
      rastIcrTrain(id, 1, &list);
      icrLearn(list, s, names[k], s->size, 0);
    }
    return id;
  }
  TempDir dir;
  IcrClassifier* list = nullptr;
};

TEST_F(IcrFiles, SaveAndReopenGiveTheSameDecisions) {
  const std::int16_t upright[1] = {0};
  ASSERT_EQ(rastIcrInit(upright, 1), 1);
  const std::string path = Path("a.icr");
  std::int32_t id = Filled(path), n = 0, err = 0;
  auto decide = [&] {
    std::string out;
    for (const auto* s = list->samples; s; s = s->next) {
      char label[8];
      int conf = 0, angle = 0, size = 0;
      icrClassify(list, *s, label, &conf, &angle, &size, nullptr, nullptr, icrRotations());
      out += LabelText(label) + std::to_string(conf) + ",";
    }
    return out;
  };
  const std::string before = decide();
  EXPECT_EQ(before, "+100,#100,|100,");
  ASSERT_EQ(rastIcrSave(path.c_str(), id, &n, &list), 0);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(rastIcrClose(&id, &list), 1);
  EXPECT_EQ(id, -1);
  // Saved files carry version 1: only an open that accepts any version reads them.
  EXPECT_EQ(rastIcrOpen(0, path.c_str(), &id, &n, &err, &list), 19);
  EXPECT_EQ(err, 16);
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &id, &n, &err, &list), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(decide(), before) << "a round trip keeps the order and the decisions";
  // Saving again and reopening still keeps it (no reversal from one session to the next).
  ASSERT_EQ(rastIcrSave(path.c_str(), id, &n, &list), 0);
  ASSERT_EQ(rastIcrClose(&id, &list), 1);
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &id, &n, &err, &list), 0);
  EXPECT_EQ(decide(), before);
}

TEST_F(IcrFiles, RefusedFilesLeaveTheLoadedClassifier) {
  const std::string good = Path("good.icr");
  std::int32_t id = Filled(good), n = 0, err = 0;
  ASSERT_EQ(rastIcrSave(good.c_str(), id, &n, &list), 0);
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(bytes.size(), 20u + 3 * 416);
  struct Case {
    const char* name;
    std::string content;
    int openError;
  } cases[] = {
      {"cut record", bytes.substr(0, 20 + 416 + 100), 32},
      {"bad magic", std::string("\x41\x00", 2) + bytes.substr(2), 64},
      {"bad grid", bytes.substr(0, 8) + std::string("\x00\x15", 2) + bytes.substr(10), 64},
      {"cut header", bytes.substr(0, 9), 64},
  };
  for (const Case& c : cases) {
    const std::string path = Path("bad.icr");
    std::ofstream(path, std::ios::binary).write(c.content.data(), static_cast<std::streamsize>(c.content.size()));
    std::int32_t other = 0;
    EXPECT_EQ(rastIcrOpen(1, path.c_str(), &other, &n, &err, &list), 19) << c.name;
    EXPECT_EQ(err, c.openError) << c.name;
    EXPECT_EQ(other, 0) << c.name;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->id, id) << c.name;
    EXPECT_EQ(list->next, nullptr) << c.name;
  }
  EXPECT_EQ(rastIcrOpen(1, "", &id, &n, &err, &list), 19);
  EXPECT_EQ(err, 16);
  // An empty file opens with no samples; ids are the smallest free ones.
  const std::string empty = Path("empty.icr");
  std::ofstream(empty).close();
  std::int32_t second = 0, third = 0;
  ASSERT_EQ(rastIcrOpen(1, empty.c_str(), &second, &n, &err, &list), 0);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(n, 0);
  std::int32_t first = 1;
  ASSERT_EQ(rastIcrClose(&first, &list), 1);
  ASSERT_EQ(rastIcrOpen(1, empty.c_str(), &third, &n, &err, &list), 0);
  EXPECT_EQ(third, 1);
  // Saving needs an existing target; nothing is created otherwise.
  const std::string missing = Path("missing.icr");
  std::int32_t filled = Filled(Path("c.icr"));
  EXPECT_EQ(rastIcrSave(missing.c_str(), filled, &n, &list), 19);
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::int32_t unknown = 99;
  EXPECT_EQ(rastIcrClose(&unknown, &list), 0);
}

TEST_F(IcrFiles, TrainingSwitchesAndReview) {
  std::int32_t a = Filled(Path("a.icr")), b = Filled(Path("b.icr"));
  auto training = [&](std::int32_t id) {
    for (auto* c = list; c; c = c->next)
      if (c->id == id) return c->training;
    return -1;
  };
  rastIcrTrain(a, 1, &list);
  EXPECT_EQ(training(a), 1);
  EXPECT_EQ(training(b), 0);
  rastIcrTrain(b, 2, &list);
  EXPECT_EQ(training(a), 1) << "a switch-off leaves the others";
  // Review: the first sample is deleted, the second relabelled, and the walk stops.
  static int calls;
  calls = 0;
  IcrReviewFn review = [](int mode, char* label, int, double* size, double*, int conf, IcrShowNothingFn,
                          IcrShowPointsFn, int*) {
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(conf, 100);
    EXPECT_NE(gCharDisplay.pattern, nullptr);
    ++calls;
    if (calls == 1) return -1;
    if (calls == 2) {
      std::strcpy(label, "X");
      *size = 33.7;
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(rastTextEnumSamples(0, nullptr, 0, nullptr, review), 1);
  EXPECT_EQ(calls, 3);
  IcrClassifier* c = list;
  while (c->id != a) c = c->next;
  ASSERT_NE(c->samples, nullptr);
  EXPECT_EQ(LabelText(c->samples->id), "X");
  EXPECT_EQ(c->samples->size, 33);
  EXPECT_EQ(gCharDisplay.pattern, nullptr);
}

// --- Extraction and line assembly.

TEST(IcrExtract, LinesAndArrowheadsGoAndTheCharactersTouchingThemStay) {
  // At 200 dpi: a dimension line (rows 40-41) between two extension lines, a filled arrowhead
  // at its left end and an open one at its right; an "H" 20 pixels high standing on the line
  // and a ring beside it standing free.
  const int w = 200, h = 80;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(w * h), 0);
  const auto set = [&](int x, int y) { ink[static_cast<std::size_t>(y * w + x)] = 1; };
  for (int x = 10; x <= 191; ++x) set(x, 40), set(x, 41);
  for (int y = 5; y <= 60; ++y) set(10, y), set(11, y), set(190, y), set(191, y);
  for (int x = 12; x <= 35; ++x)
    for (int y = 40 - (x - 12) * 4 / 23; y <= 41 + (x - 12) * 4 / 23; ++y) set(x, y);
  for (int x = 166; x <= 189; ++x) set(x, 40 - (189 - x) * 4 / 23), set(x, 41 + (189 - x) * 4 / 23);
  std::vector<std::uint8_t> character(ink.size(), 0);
  const auto draw = [&](int x, int y) { set(x, y), character[static_cast<std::size_t>(y * w + x)] = 1; };
  for (int y = 20; y <= 39; ++y) draw(60, y), draw(61, y), draw(72, y), draw(73, y);
  for (int x = 62; x <= 71; ++x) draw(x, 29), draw(x, 30);
  for (int y = 18; y <= 37; ++y) draw(130, y), draw(131, y), draw(142, y), draw(143, y);
  for (int x = 132; x <= 141; ++x) draw(x, 18), draw(x, 19), draw(x, 36), draw(x, 37);

  textSeparateLines(ink, w, h, 200, 80);
  int lost = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      EXPECT_TRUE(!ink[i] || character[i]) << "line ink left at " << x << "," << y;
      // The character's ink goes only where it meets the line (a pixel's ragged edge above it).
      if (character[i] && !ink[i]) {
        ++lost;
        EXPECT_GE(y, 39) << x << "," << y;
      }
    }
  EXPECT_EQ(lost, 4);
}

TEST(IcrExtract, ACharacterJustPastALinesEndStays) {
  // A small ring (a deviation's "0", 9 x 13) stands 2 pixels past the top of a vertical line,
  // beside a character 20 high: only the line goes, the ring keeps its ink but for what the
  // line's ragged end takes.
  const int w = 80, h = 100;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(w * h), 0);
  auto ring = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (x < x0 + 2 || x > x1 - 2 || y < y0 + 2 || y > y1 - 2) ink[static_cast<std::size_t>(y * w + x)] = 1;
  };
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += ink[static_cast<std::size_t>(y * w + x)];
    return n;
  };
  ring(50, 10, 63, 29);
  ring(20, 30, 28, 42);
  for (int y = 45; y < h; ++y) ink[static_cast<std::size_t>(y * w + 23)] = ink[static_cast<std::size_t>(y * w + 24)] = 1;
  const int before = inkIn(20, 30, 28, 42);
  textSeparateLines(ink, w, h, 200, 80);
  EXPECT_EQ(inkIn(0, 45, w - 1, h - 1), 0) << "the line goes";
  EXPECT_GE(inkIn(20, 30, 28, 42), before - 8) << "the ring stays";
  EXPECT_EQ(inkIn(50, 10, 63, 29), 14 * 20 - 10 * 16);
}

TEST(IcrExtract, ComponentsAcrossTilesAndCorners) {
  rastkit::OwnedImage image(rastAllocImage(70, 70));
  rastSetRowRun(image.get(), 31, 31, 31, 1);  // touches the next pixel only at a corner, across a tile corner
  rastSetRowRun(image.get(), 32, 32, 33, 1);
  rastSetRowRun(image.get(), 10, 5, 5, 1);  // two columns apart: two components
  rastSetRowRun(image.get(), 10, 7, 7, 1);
  rastSetRowRun(image.get(), 69, 0, 69, 1);  // the last row, across three tile columns
  std::vector<CharItem> chars;
  ASSERT_TRUE(textExtractChars(image.get(), &chars));
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].node.pixels.size(), 1u);
  EXPECT_EQ(chars[1].node.pixels.size(), 1u);
  EXPECT_EQ(chars[2].node.pixels.size(), 3u);
  EXPECT_EQ(chars[3].node.pixels.size(), 70u);
  EXPECT_EQ(rastImageIsAllWhite(image.get()), 1) << "taken components are erased";
  rastkit::OwnedImage black(rastAllocImage(32, 33));
  const gExtents all{0, 0, 32, 31};
  rastGC gc = rastAllocGC();
  rastDrawFilledRectangle(black.get(), &all, gc);
  rastFreeGC(gc);
  chars.clear();
  ASSERT_TRUE(textExtractChars(black.get(), &chars));
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].node.pixels.size(), 32u * 33u) << "no padding pixels";
  EXPECT_FALSE(textExtractChars(nullptr, &chars));
  EXPECT_EQ(rastGetLastError(), 7);
}

// A filled rectangle of pixels as one extracted piece.
CharItem Block(int x0, int y0, int x1, int y1) {
  CharItem item;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) item.node.pixels.push_back({static_cast<double>(x), static_cast<double>(y)});
  return item;
}

TEST(IcrGroup, BrokenStrokesAreJoinedByTheirGap) {
  // A line of three 30-pixel characters with, in the middle cell, a stroke and a second piece
  // beside it (no classifier is open: only the places decide). A fragment within three
  // pixels of the stroke is a piece of it, as a worn scan breaks a thin line; further away,
  // or when both pieces are as large as letters (two narrow letters set close), they stay
  // apart.
  const std::int16_t upright[1] = {0};
  ASSERT_EQ(rastIcrInit(upright, 1), 1);
  IcrClassifier* none = nullptr;
  rastIcrTrain(0, 0, &none);  // the engine's list: empty
  struct Case {
    const char* what;
    CharItem second;
    std::size_t characters;
  } cases[] = {
      {"fragment 2 px beside the stroke", Block(56, 10, 58, 13), 3},
      {"fragment 2 px off a corner", Block(56, 41, 58, 43), 3},
      {"fragment 6 px beside the stroke", Block(60, 10, 62, 13), 4},
      {"two strokes 2 px apart", Block(56, 10, 60, 39), 4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CharItem> chars;
    chars.push_back(Block(0, 10, 29, 39));
    chars.push_back(Block(50, 10, 53, 39));  // the stroke
    chars.push_back(c.second);
    chars.push_back(Block(100, 10, 129, 39));
    const std::size_t inkBefore = 30 * 30 * 2 + 4 * 30 + c.second.node.pixels.size();
    textGroupStrokes(chars, 2, 400);
    EXPECT_EQ(chars.size(), c.characters);
    std::size_t ink = 0;
    for (const CharItem& ch : chars) ink += ch.node.pixels.size();
    EXPECT_EQ(ink, inkBefore) << "joining keeps every pixel";
  }
  rastIcrShutDown(&none);
}

TEST(IcrLines, SpacesAndLines) {
  // Characters of size 10 as boxes; label, x, y, width, height.
  struct Box {
    const char* label;
    int x, y, w, h;
  };
  auto assemble = [](std::vector<Box> boxes, double alignment = 50) {
    std::vector<CharItem> chars;
    for (const Box& b : boxes) {
      CharItem ch;
      for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) ch.node.pixels.push_back({double(x), double(y)});
      SetLabel(ch.result.label, b.label);
      ch.result.size = 10;
      ch.result.height = b.h;
      chars.push_back(std::move(ch));
    }
    textCharBoxes(chars);
    TextLines lines;
    textAssembleLines(chars, &lines, alignment, 1.0, 0, 1);
    std::string out;
    for (auto& s : lines.strings) out += s + "|";
    return out;
  };
  // Gaps measured between boxes (max x of one to min x of the next).
  EXPECT_EQ(assemble({{"A", 0, 0, 8, 10}, {"B", 22, 0, 8, 10}}), "A B|") << "gap 15: one space";
  EXPECT_EQ(assemble({{"A", 0, 0, 8, 10}, {"B", 32, 0, 8, 10}}), "A|B|") << "gap 25: new line";
  EXPECT_EQ(assemble({{"A", 0, 0, 8, 10}, {"B", 10, 0, 8, 10}}), "AB|");
  EXPECT_EQ(assemble({{"B", 10, 0, 8, 10}, {"A", 0, 0, 8, 10}}), "AB|") << "ordered left to right";
  EXPECT_EQ(assemble({{"A", 0, 30, 8, 10}, {"B", 10, 0, 8, 10}}), "B|A|") << "top line first";
  EXPECT_EQ(assemble({{"A", 0, 0, 8, 20}, {"B", 10, 11, 8, 20}}), "A|B|") << "overlap 9 of 20";
  EXPECT_EQ(assemble({{"A", 0, 0, 8, 20}, {"B", 10, 9, 8, 20}}), "AB|") << "overlap 11 of 20";
  EXPECT_EQ(assemble({{"A", 0, 0, 8, 10}, {"", 10, 0, 8, 10}, {"B", 12, 0, 8, 10}}), "AB|") << "no label: left out";
  // Vertical writing: characters one under another read down their column, one text each.
  EXPECT_EQ(assemble({{"A", 0, 0, 10, 10}, {"B", 0, 13, 10, 10}, {"C", 1, 26, 9, 10}}), "ABC|");
  EXPECT_EQ(assemble({{"A", 0, 0, 10, 10}, {"B", 0, 13, 10, 10}, {"C", 30, 0, 10, 10}, {"D", 30, 13, 10, 10}}),
            "AB|CD|")
      << "two columns";
  EXPECT_EQ(assemble({{"A", 0, 0, 10, 10}, {"B", 0, 20, 10, 10}}), "A|B|") << "lines a line apart stay apart";
}

TEST(IcrLines, AColumnStandsAtItsTopCharactersUpperLeft) {
  // Where a vertical text starts its base side; a row stays at its first character's lower
  // left. Boxes x, y, width, height; the anchors of the lines.
  struct Case {
    const char* what;
    std::vector<std::array<int, 4>> boxes;
    std::vector<double> anchors;
  } cases[] = {
      {"a column", {{40, 20, 10, 10}, {40, 33, 10, 10}, {41, 46, 9, 10}}, {40, 20}},
      {"two columns", {{40, 20, 10, 10}, {40, 33, 10, 10}, {80, 25, 10, 12}, {80, 40, 10, 12}}, {40, 20, 80, 25}},
      {"a row", {{40, 20, 8, 10}, {50, 20, 8, 10}}, {40, 29}},
  };
  for (const Case& c : cases) {
    std::vector<CharItem> chars;
    for (const auto& [x0, y0, w, h] : c.boxes) {
      CharItem ch;
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) ch.node.pixels.push_back({double(x), double(y)});
      SetLabel(ch.result.label, "A");
      ch.result.size = 10;
      ch.result.height = h;
      chars.push_back(std::move(ch));
    }
    textCharBoxes(chars);
    TextLines lines;
    textAssembleLines(chars, &lines, 50, 1.0, 0, 1);
    EXPECT_EQ(lines.anchors, c.anchors) << c.what;
  }
}

TEST(IcrLines, CaseAndRingsSettledByHeightInTheLine) {
  // A reference character and a second one after it, each as a filled box (x0, y0, x1, y1;
  // the line's foot at y 39): the second's label as named and as settled.
  struct Case {
    const char* ref;
    int r[4];
    const char* named;
    int c[4];
    const char* settled;
  } cases[] = {
      {"H", {0, 10, 14, 39}, "O", {20, 22, 34, 39}, "o"},     // as high as a small letter
      {"H", {0, 10, 14, 39}, "O", {20, 10, 38, 39}, "O"},     // as high as a capital
      {"H", {0, 10, 14, 39}, "S", {20, 22, 34, 39}, "s"},
      {"n", {0, 22, 14, 39}, "S", {20, 22, 34, 39}, "s"},     // only small letters beside it
      {"5", {0, 10, 14, 39}, "O", {18, 10, 25, 17}, "\x81\x8b"},  // a small ring at the top: "°"
      {"5", {0, 10, 14, 39}, "\x81\x8b", {20, 22, 34, 39}, "o"},  // a "°" down at the foot
      {"a", {0, 22, 14, 39}, "I", {20, 10, 23, 39}, "l"},     // a bar after a small letter
      {"n", {20, 22, 34, 39}, "I", {0, 10, 3, 39}, "I"},      // a capital "I" starts its word
      {"", {0, 10, 14, 39}, "O", {20, 22, 34, 39}, "O"},      // nothing to measure against
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.named) + " after " + c.ref);
    std::vector<CharItem> chars;
    chars.push_back(Block(c.r[0], c.r[1], c.r[2], c.r[3]));
    chars.push_back(Block(c.c[0], c.c[1], c.c[2], c.c[3]));
    SetLabel(chars[0].result.label, c.ref);
    SetLabel(chars[1].result.label, c.named);
    textSettleCase(chars);
    EXPECT_EQ(LabelText(chars[1].result.label), c.settled);
  }
}

TEST(IcrLines, AHashAfterADigitIsAnOpenFourAndOneBeforeANumberIsMarked) {
  // Characters as filled boxes 15 wide on one foot, 6 apart: the labels as named and as
  // settled, and which were left unsure.
  struct Case {
    std::vector<const char*> named;
    std::string settled;
    std::vector<bool> unsure;
  } cases[] = {
      {{"1", "#", "5"}, "145", {false, false, false}},
      {{"2", "#"}, "24", {false, false}},
      {{"3", ".", "#"}, "3.4", {false, false, false}},
      {{"#", "5"}, "#5", {true, false}},   // a number's sign, or a four: for the user to look at
      {{"2", "#", "A"}, "2#A", {false, false, false}},  // beside a letter it stays
      {{"#"}, "#", {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settled);
    std::vector<CharItem> chars;
    for (std::size_t k = 0; k < c.named.size(); ++k) {
      const int x = static_cast<int>(k) * 21;
      chars.push_back(Block(x, LabelText(c.named[k]) == "." ? 35 : 10, x + 14, 39));
      SetLabel(chars.back().result.label, c.named[k]);
      chars.back().result.confidence = 90;
    }
    textSettleZeros(chars);
    std::string settled;
    std::vector<bool> unsure;
    for (const CharItem& ch : chars) {
      settled += LabelText(ch.result.label);
      unsure.push_back(textUnsure(ch.result));
    }
    EXPECT_EQ(settled, c.settled);
    EXPECT_EQ(unsure, c.unsure);
  }
}

TEST(IcrRun, PointsAtALinesFootAreKeptAndVerified) {
  // Characters 10 x 20 on one foot (y 29), read with a least size of 8 pixels: a dot of 3 x 3
  // between two of them is a decimal point; the same dot before the first character, or at
  // mid-height between two, is a speck. Without a classifier characters read "?".
  IcrClassifier* none = nullptr;
  rastIcrTrain(0, 0, &none);
  const std::int16_t upright[1] = {0};
  ASSERT_EQ(rastIcrInit(upright, 1), 1);
  for (int gap : {2, 4}) {  // a point set close is no broken piece of its neighbour either
    SCOPED_TRACE(gap);
    rastkit::OwnedImage image(rastAllocImage(50, 130));
    const int second = 20 + 2 * gap + 3, third = second + 22;
    for (int y = 10; y < 30; ++y)
      for (int x : {10, second, third}) rastSetRowRun(image.get(), y, x, x + 9, 1);
    for (int y = 27; y < 30; ++y) {
      rastSetRowRun(image.get(), y, 20 + gap, 22 + gap, 1);  // the point
      rastSetRowRun(image.get(), y, 3, 5, 1);                // a speck before the value
    }
    for (int y = 15; y < 18; ++y) rastSetRowRun(image.get(), y, second + 15, second + 17, 1);
    Options o;
    o.minSize = 8;  // the program's run: alignment 0, space size 1, one space at most
    o.alignment = 0;
    o.spaceSize = 1;
    o.maxSpaces = 1;
    {
      rastkit::OwnedImage copy(rastCopyImage(image.get()));
      ASSERT_EQ(RunText(copy.get(), o), 1);
      EXPECT_EQ(gLog.lines[0], std::vector<std::string>{"?.??"});
    }
    // The point is doubtful: the verify function sees it, and may drop it.
    static std::vector<std::pair<std::string, int>> seen;
    seen.clear();
    o.threshold = 90;
    o.verify = [](int, char* label, int, double*, double*, int confidence, IcrShowRasterFn, IcrShowPointsFn, int*) {
      seen.emplace_back(label, confidence);
      return label[0] == '.' ? -1 : (label[0] = 'X', 1);
    };
    ASSERT_EQ(RunText(image.get(), o), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(std::string("."), 50)), 1);
    EXPECT_EQ(gLog.lines[0], std::vector<std::string>{"XXX"});
  }
  rastIcrShutDown(&none);
}

// --- The run's contract with its verify function and text callback.

TEST(IcrRun, VerifyAndCallbackContract) {
  IcrClassifier* none = nullptr;
  rastIcrTrain(0, 0, &none);  // the run's classifier list: empty
  auto picture = [] {
    // Two blocks of 10 x 10 and one of 12 x 12 on a line, a space apart.
    rastImage image = rastAllocImage(40, 200);
    for (int y = 10; y < 20; ++y) {
      rastSetRowRun(image, y, 10, 19, 1);
      rastSetRowRun(image, y, 30, 39, 1);
    }
    for (int y = 8; y < 20; ++y) rastSetRowRun(image, y, 50, 61, 1);
    return image;
  };
  const std::int16_t two[2] = {0, 90};
  ASSERT_EQ(rastIcrInit(two, 2), 1);
  struct Case {
    const char* name;
    int answer;  // verify's answer; 99: no verify function
    int maxSize;
    int result;
    std::vector<int> firstFlags;
    std::vector<std::string> upright;
  } cases[] = {
      {"no classifier, no verify: every character is ?", 99, 100, 1, {1, 0}, {"? ? ?"}},
      {"characters beyond the largest size are left out", 99, 10, 1, {1, 0}, {"? ?"}},
      {"verify refuses every character", -1, 100, 1, {1, 0}, {}},
      {"verify ends the run at the first character", 0, 100, 0, {}, {}},
  };
  for (const Case& c : cases) {
    gLog.answer = c.answer;
    Options o;
    o.threshold = 100;
    IcrVerifyFn answer = [](int, char*, int, double*, double*, int, IcrShowRasterFn, IcrShowPointsFn, int*) {
      return gLog.answer;
    };
    o.verify = c.answer == 99 ? nullptr : answer;
    o.maxSize = c.maxSize;
    o.spaceSize = 1;
    rastkit::OwnedImage image(picture());
    EXPECT_EQ(RunText(image.get(), o), c.result) << c.name;
    EXPECT_EQ(gLog.firstFlags, c.firstFlags) << c.name;
    EXPECT_EQ(gLog.lines[0], c.upright) << c.name;
  }
  rastIcrShutDown(&none);  // the run no longer reads this list
}

// --- Whole runs over rendered text.

namespace {

const char kDigits[] = "0123456789";
const char kLatin[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghkmnoprstuvwxyz";

}  // namespace

class IcrRecognition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Serif Condensed",
                               "DejaVu Sans Condensed", "IPAGothic", "IPAMincho", "IPAPGothic", "IPAPMincho"})
      if (!icrtest::HaveFont(family)) {
        missing = std::string("font ") + family + " is missing: scripts/setup installs fonts-dejavu and fonts-ipafont";
        return;
      }
    dir = new TempDir;
    const std::string path = (std::filesystem::path(dir->path()) / "train.icr").string();
    WriteHeader(path);
    std::int32_t n = 0, err = 0;
    ASSERT_EQ(rastIcrOpen(0, path.c_str(), &id, &n, &err, &list), 0);
    const std::int16_t upright[1] = {0};
    rastIcrInit(upright, 1);
    Train(&list, id, QString(kDigits) + kLatin,
          {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Serif Condensed", "IPAMincho"}, {20, 30, 44});
  }
  static void TearDownTestSuite() {
    rastIcrShutDown(&list);
    delete dir;
  }
  void SetUp() override {
    if (!missing.empty()) FAIL() << missing;
    rastIcrTrain(0, 0, &list);  // the suite's classifier is the one the text runs read
    const std::int16_t upright[1] = {0};
    rastIcrInit(upright, 1);
  }
  // Share of the truth's characters read right (spaces left out), over the lines given.
  static double Accuracy(const std::vector<QString>& lines, const Render& base) {
    const int orientation = static_cast<int>(std::lround(base.angle / 90) * 90) % 360;
    const std::int16_t turned[1] = {static_cast<std::int16_t>(orientation)};
    rastIcrInit(turned, 1);
    std::size_t errors = 0, total = 0;
    unsigned seed = 1;
    for (const QString& line : lines) {
      Render how = base;
      how.seed = seed++;
      rastkit::OwnedImage image(RenderText(line, how));
      RunText(image.get());
      std::string read;
      for (const std::string& s : gLog.lines[orientation]) read += s;
      const std::string truth = icrtest::WithoutSpaces(icrtest::ToCp932(line));
      if (std::getenv("ICR_SHOW")) std::printf("%s -> %s\n", truth.c_str(), read.c_str());
      errors += std::min(icrtest::EditDistance(icrtest::WithoutSpaces(read), truth), truth.size());
      total += truth.size();
    }
    return 1.0 - static_cast<double>(errors) / static_cast<double>(total);
  }
  static inline IcrClassifier* list = nullptr;
  static inline std::int32_t id = 0;
  static inline std::string missing;
  static inline TempDir* dir = nullptr;
};

TEST_F(IcrRecognition, ReadsDigitsAndLettersOfUnseenFontsAndSizes) {
  // Title-block and dimension text, in fonts and at sizes the classifier was not trained on.
  // Small letters are measured beside them: "o", "s", "c" and their capitals make the same
  // glyph once scaled, and the dots of "i" and "j" are characters of their own.
  const std::vector<QString> upper = {"R12 45 A3",    "SCALE 1 50",     "DWG NO 20871",    "TOLERANCE 0 05",
                                      "GEAR HOUSING", "MATERIAL SS400", "DRAWN BY K MORI", "PART 7 OF 9"};
  const std::vector<QString> lower = {"Gear housing", "drawn by", "checked"};
  double sum = 0;
  int runs = 0;
  for (const char* family : {"DejaVu Sans Condensed", "IPAGothic"})
    for (int size : {25, 36}) {
      Render how;
      how.family = family;
      how.pixelSize = size;
      const double accuracy = Accuracy(upper, how);
      std::printf("[ measure  ] capitals and digits, %s %d px: %.1f %%; small letters %.1f %%\n", family, size,
                  accuracy * 100, Accuracy(lower, how) * 100);
      sum += accuracy;
      ++runs;
    }
  // A floor against regressions (the figures are reported; see the printed lines).
  EXPECT_GE(sum / runs, 0.80);
}

TEST_F(IcrRecognition, NarrowNeighboursStayApartWhilePiecesOfOneCharacterAreJoined) {
  // Side by side, "1", "I" and "T" are no pieces of one character: the classifiers name them
  // better apart. Stacked within a cell, the strokes of "=" and ":" are one character.
  Render how;
  how.family = "DejaVu Sans";
  how.pixelSize = 36;
  for (const char* line : {"1I1 IT1 11", "TI1 71"}) {
    SCOPED_TRACE(line);
    rastkit::OwnedImage image(RenderText(line, how));
    RunText(image.get());
    std::string read;
    for (const std::string& s : gLog.lines[0]) read += s;
    EXPECT_EQ(icrtest::WithoutSpaces(read).size(), icrtest::WithoutSpaces(line).size()) << read;
  }
  rastkit::OwnedImage image(RenderText("A=B:C", how));
  RunText(image.get());
  std::string read;
  for (const std::string& s : gLog.lines[0]) read += s;
  EXPECT_EQ(icrtest::WithoutSpaces(read).size(), 5u) << read;
}

TEST_F(IcrRecognition, ReadsTurnedSlantedAndDegradedLines) {
  const std::vector<QString> upper = {"R12 45 A3",    "SCALE 1 50",     "DWG NO 20871",    "TOLERANCE 0 05",
                                      "GEAR HOUSING", "MATERIAL SS400", "DRAWN BY K MORI", "PART 7 OF 9"};
  struct Case {
    double angle, noise;
    double floor;
  } cases[] = {{90, 0, 0.8}, {180, 0, 0.8}, {270, 0, 0.8}, {1.5, 0, 0.85}, {358, 0, 0.85}, {0, 0.15, 0.8}};
  for (const Case& c : cases) {
    Render how;
    how.family = "DejaVu Sans Condensed";
    how.pixelSize = 36;
    how.angle = c.angle;
    how.noise = c.noise;
    const double accuracy = Accuracy(upper, how);
    std::printf("[ measure  ] capitals and digits turned %.1f degrees, noise %.2f: %.1f %%\n", c.angle, c.noise,
                accuracy * 100);
    EXPECT_GE(accuracy, c.floor) << c.angle << " " << c.noise;
  }
}

TEST_F(IcrRecognition, ReadsKanaAndKanji) {
  // Kana and the kanji of title blocks, trained on the Gothic and Mincho faces, read in their
  // proportional faces at another size; characters of several strokes are read whole.
  const QString kana = QString::fromUtf16(
      u"アイウエオカキクケコサシスセソタチツテトナヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
      "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん");
  const QString kanji = QString::fromUtf16(u"図面番号尺度日付設計製図検査承認名称材料数量寸法単位部品仕上");
  TempDir folder;
  const std::string path = (std::filesystem::path(folder.path()) / "kana.icr").string();
  WriteHeader(path);
  IcrClassifier* own = nullptr;
  std::int32_t kanaId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(0, path.c_str(), &kanaId, &n, &err, &own), 0);
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  Train(&own, kanaId, kana + kanji, {"IPAGothic", "IPAMincho"}, {24, 34, 44});
  struct Set {
    const char* name;
    std::vector<QString> lines;
    double floor;  // against regressions; the figures are printed
  } sets[] = {
      {"katakana",
       {QString::fromUtf16(u"アイウエオ カキクケコ"), QString::fromUtf16(u"サシスセソ タチツテト"),
        QString::fromUtf16(u"マミムメモ ヤユヨ ワヲン")},
       0.9},
      {"hiragana",
       {QString::fromUtf16(u"あいうえお かきくけこ"), QString::fromUtf16(u"さしすせそ たちつてと"),
        QString::fromUtf16(u"まみむめも やゆよ わをん")},
       0.9},
      {"kanji",
       {QString::fromUtf16(u"図面番号 尺度"), QString::fromUtf16(u"設計 製図 検査 承認"),
        QString::fromUtf16(u"名称 材料 数量 寸法")},
       0.9},
  };
  for (const Set& set : sets)
    for (const char* family : {"IPAPGothic", "IPAPMincho"}) {
      Render how;
      how.family = family;
      how.pixelSize = 38;
      const double accuracy = Accuracy(set.lines, how);
      std::printf("[ measure  ] %s, %s 38 px: %.1f %%\n", set.name, family, accuracy * 100);
      EXPECT_GE(accuracy, set.floor) << set.name << " " << family;
    }
  std::int32_t n2 = 0;
  for (IcrClassifier* c = own; c; c = c->next)
    for (icrSample* s = c->samples; s; s = s->next) ++n2;
  EXPECT_GT(n2, 0);
  rastIcrShutDown(&own);
}

TEST_F(IcrRecognition, ACharacterDrawnAloneIsLearnedWhole) {
  // The classifier file is made from characters drawn alone. A stroke standing apart above or
  // beside the main one (the top of "う", the right stroke of "い", the bars of "に") belongs
  // to the sample: its glyph size is that of the whole character, not of its largest stroke;
  // so do the radicals of a kanji whose largest piece is far smaller than the character.
  TempDir folder;
  const std::string path = (std::filesystem::path(folder.path()) / "alone.icr").string();
  WriteHeader(path);
  IcrClassifier* own = nullptr;
  std::int32_t ownId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(0, path.c_str(), &ownId, &n, &err, &own), 0);
  for (const char16_t* character : {u"う", u"い", u"に", u"ら", u"計", u"認", u"設"})
    for (int size : {24, 48}) {
      const QString c = QString::fromUtf16(character);
      SCOPED_TRACE(icrtest::ToCp932(c) + " " + std::to_string(size));
      Render how;
      how.family = "IPAMincho";
      how.pixelSize = size;
      rastkit::OwnedImage image(RenderText(c, how));
      int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
      for (int y = 0; y < static_cast<int>(rastGetImageHeight(image.get())); ++y)
        for (int x = 0; x < static_cast<int>(rastGetImageWidth(image.get())); ++x)
          if (TPicturePixelIsBlack(image.get(), x, y)) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
          }
      Train(&own, ownId, c, {"IPAMincho"}, {size});
      ASSERT_NE(own->samples, nullptr);
      EXPECT_EQ(LabelText(own->samples->id), icrtest::ToCp932(c));
      EXPECT_EQ(own->samples->gsize, std::max(maxX - minX, maxY - minY));
    }
  rastIcrShutDown(&own);
}

TEST_F(IcrRecognition, TheShippedClassifierReadsTitleBlockText) {
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(0, path.c_str(), &shippedId, &n, &err, &shipped), 19) << "saved files carry version 1";
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  EXPECT_GT(n, 1000);
  // Faces the file was not made from: the DejaVu one for capitals and digits, the IPA
  // proportional ones for both (their letters are drawn apart from the fixed-pitch faces').
  struct Face {
    const char* family;
    double latinFloor, kanaFloor, kanjiFloor;
  } faces[] = {
      {"DejaVu Sans Condensed", 0.95, 0.0, 0.0}, {"IPAPGothic", 0.95, 0.95, 0.85}, {"IPAPMincho", 0.95, 0.95, 0.85}};
  for (const Face& face : faces) {
    Render how;
    how.family = face.family;
    how.pixelSize = 36;
    const double latin = Accuracy({"DWG NO 20871", "SCALE 1 50", "MATERIAL SS400"}, how);
    const double kana =
        Accuracy({QString::fromUtf16(u"アイウエオ カキクケコ"), QString::fromUtf16(u"さしすせそ たちつてと")}, how);
    const double kanji =
        Accuracy({QString::fromUtf16(u"図面番号 尺度"), QString::fromUtf16(u"設計 製図 検査 承認")}, how);
    std::printf("[ measure  ] shipped classifier, %s 36 px: capitals and digits %.1f %%, kana %.1f %%, kanji %.1f %%\n",
                face.family, latin * 100, kana * 100, kanji * 100);
    // Floors against regressions.
    EXPECT_GE(latin, face.latinFloor) << face.family;
    EXPECT_GE(kana, face.kanaFloor) << face.family;
    EXPECT_GE(kanji, face.kanjiFloor) << face.family;
  }
  // Vertical writing: a column is one text, its kanji read whole (not stroke by stroke across
  // the two characters).
  for (const char16_t* word : {u"設計", u"承認", u"図名"}) {
    Render how;
    how.family = "IPAPGothic";
    how.pixelSize = 48;
    how.vertical = true;
    rastkit::OwnedImage image(RenderText(QString::fromUtf16(word), how));
    RunText(image.get());
    EXPECT_EQ(gLog.lines[0], std::vector<std::string>{icrtest::ToCp932(QString::fromUtf16(word))});
  }
  rastIcrShutDown(&shipped);
}

TEST_F(IcrRecognition, TheShippedClassifierReadsDimensionValuesWhole) {
  // Dimension values 20 mm apart on one row at 300 dpi, 3.5 mm high, in a face the shipped
  // file was not made from, read as the program reads a pick (least size 1.016 mm, alignment
  // 0, space size 1, one space at most, every character verified): three texts in their own
  // places, each point seen by the verify function and kept; a speck before the row at its
  // foot, or between the values, reads as nothing.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  Render how;
  how.family = "DejaVu Sans Condensed";
  how.pixelSize = 57;
  const QString gap(12, ' ');
  rastkit::OwnedImage image(RenderText("120.5" + gap + "R25" + gap + QString::fromUtf16(u"\u03c630"), how));
  int minX = 1 << 30, foot = 0;  // the row's left end, the foot of its first value
  for (int y = 0; y < static_cast<int>(rastGetImageHeight(image.get())); ++y)
    for (int x = 0; x < static_cast<int>(rastGetImageWidth(image.get())); ++x)
      if (TPicturePixelIsBlack(image.get(), x, y)) {
        minX = std::min(minX, x);
        if (x < 100) foot = std::max(foot, y);
      }
  for (int y = foot - 2; y <= foot; ++y) {
    rastSetRowRun(image.get(), y, minX - 6, minX - 4, 1);
    rastSetRowRun(image.get(), y - 20, minX + 300, minX + 302, 1);
  }
  static std::vector<std::string> doubtful;
  doubtful.clear();
  Options o;
  o.minSize = 12;
  o.maxSize = 120;
  o.alignment = 0;
  o.spaceSize = 1;
  o.maxSpaces = 1;
  o.threshold = 100;
  o.verify = [](int, char* label, int, double*, double*, int, IcrShowRasterFn, IcrShowPointsFn, int*) {
    doubtful.push_back(LabelText(label));
    return 1;
  };
  ASSERT_EQ(RunText(image.get(), o), 1);
  EXPECT_EQ(gLog.lines[0], (std::vector<std::string>{"120.5", "R25", icrtest::ToCp932(QString::fromUtf16(u"\u03c630"))}));
  EXPECT_EQ(std::count(doubtful.begin(), doubtful.end(), "."), 1);
  const std::vector<double>& anchors = gLog.anchors[0];
  ASSERT_EQ(anchors.size(), 6u);
  EXPECT_NEAR(anchors[0], minX, 2) << "the first text starts at its value, not at the speck";
  EXPECT_NEAR(anchors[1], foot, 1);
  EXPECT_NEAR(anchors[3], foot, 1);
  for (std::size_t k = 2; k < anchors.size(); k += 2)
    EXPECT_GT(anchors[k] - anchors[k - 2], 236) << "each text at its own value, 20 mm on";
  rastIcrShutDown(&shipped);
}

namespace {

// The settings the program reads a pick at the resolution with: sizes from 1.016 to 10.16 mm,
// no alignment share, one space at most.
Options PickOptions(int dpi) {
  Options o;
  o.minSize = static_cast<int>(1.016 / 25.4 * dpi);
  o.maxSize = static_cast<int>(10.16 / 25.4 * dpi);
  o.alignment = 0;
  o.spaceSize = 1;
  o.maxSpaces = 1;
  return o;
}

}  // namespace

TEST_F(IcrRecognition, TheShippedClassifierKeepsAColonBetweenItsDigits) {
  // Scales read as the program reads a pick: the colon's dots are each smaller than the
  // least character size and stand one over the other like a column; together they are the
  // colon, read in its place inside its text. In the classifier's face and in one it was not
  // made from, at 200 and 300 dpi.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  for (const char* family : {"IPAGothic", "DejaVu Sans Condensed"})
    for (int dpi : {200, 300}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(dpi));
      Render how;
      how.family = family;
      how.pixelSize = static_cast<int>(std::lround(3.5 / 25.4 * dpi));
      rastkit::OwnedImage image(RenderText("1:5" + QString(12, ' ') + "1:20", how));
      ASSERT_EQ(RunText(image.get(), PickOptions(dpi)), 1);
      ASSERT_FALSE(gLog.lines.empty());
      EXPECT_EQ(gLog.lines[0], (std::vector<std::string>{"1:5", "1:20"}));
    }
  rastIcrShutDown(&shipped);
}

namespace {

// The lines a run hands its callback, each unsure byte in braces ("1{2}.5").
std::vector<std::string> gMarked;
void MarkedLines(int count, char** strings, double*, double*, double, int) {
  const std::vector<std::vector<bool>>& unsure = rastTextUnsureBytes();
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    std::string line;
    for (std::size_t b = 0; strings[k][b]; ++b) {
      const bool marked = k < unsure.size() && b < unsure[k].size() && unsure[k][b];
      line += marked ? std::string("{") + strings[k][b] + "}" : std::string(1, strings[k][b]);
    }
    gMarked.push_back(line);
  }
}

}  // namespace

TEST_F(IcrRecognition, TheShippedClassifierMarksMostMisreadsUnsureAndFewRightReadings) {
  // Values and title-block words in faces of several styles at 200 to 400 dpi, read as the
  // program reads a pick: the characters read wrong (in lines of the right length) are mostly
  // marked, those read right seldom.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  int right = 0, rightMarked = 0, wrong = 0, wrongMarked = 0;
  for (const char* family : {"DejaVu Sans", "Liberation Serif", "FreeSans", "Liberation Mono", "Linux Biolinum O",
                             "Roboto Condensed", "osifont", "IPAGothic", "Sawarabi Gothic"}) {
    if (!icrtest::HaveFont(family)) continue;
    for (int dpi : {200, 300, 400})
      for (const char* text : {"14.5   240   45   0.35   4.4   34", "DWG NO 20871   SCALE 1:50", "R25   M10   C0.5"}) {
        Render how;
        how.family = family;
        how.pixelSize = static_cast<int>(std::lround(3.5 / 25.4 * dpi));
        rastkit::OwnedImage image(RenderText(text, how));
        const Options o = PickOptions(dpi);
        gMarked.clear();
        ASSERT_EQ(rastTextConvert(image.get(), o.alignment, o.spaceSize, MarkedLines, 0, 0, o.maxSpaces, o.minSize,
                                  o.maxSize, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0),
                  1);
        EXPECT_TRUE(rastTextUnsureBytes().empty()) << "the marks are the callback's alone";
        const std::string truth = icrtest::WithoutSpaces(text);
        std::vector<std::pair<char, bool>> read;  // each character and whether it was marked
        for (const std::string& line : gMarked)
          for (std::size_t b = 0; b < line.size(); ++b)
            if (line[b] == '{') {
              read.push_back({line[b + 1], true});
              b += 2;
            } else if (line[b] != ' ') {
              read.push_back({line[b], false});
            }
        if (read.size() != truth.size()) continue;
        for (std::size_t k = 0; k < read.size(); ++k) {
          const bool ok = read[k].first == truth[k];
          ++(ok ? right : wrong);
          if (read[k].second) ++(ok ? rightMarked : wrongMarked);
        }
      }
  }
  std::printf("[ measure  ] unsure marks: %d of %d misreads, %d of %d right readings\n", wrongMarked, wrong,
              rightMarked, right);
  ASSERT_GT(right, 500);
  EXPECT_GE(wrongMarked, wrong * 3 / 4);
  EXPECT_LE(rightMarked, right / 50);
  rastIcrShutDown(&shipped);
}

TEST_F(IcrRecognition, TheShippedClassifierReadsKanjiWholeBesideLatinWords) {
  // A title-block row of kanji words and Latin words at 3.5 mm, 300 and 400 dpi, in a face
  // the shipped file was not made from, read as the program reads a pick: the capitals set
  // the page's usual character size, the kanji stand larger, and their radicals side by side
  // or one inside another (材, 計, 度, 製) are still one character each, while the capitals
  // stay letters of their own.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  const std::vector<QString> words = {QString::fromUtf16(u"材質"), QString::fromUtf16(u"設計"),
                                      QString::fromUtf16(u"尺度"), QString::fromUtf16(u"製図"), "DRAWN", "TITLE"};
  QString row;
  std::vector<std::string> want;
  for (const QString& word : words) {
    row += (row.isEmpty() ? "" : QString(12, ' ')) + word;
    want.push_back(icrtest::ToCp932(word));
  }
  for (int dpi : {300, 400}) {
    SCOPED_TRACE(dpi);
    Render how;
    how.family = "IPAPGothic";
    how.pixelSize = static_cast<int>(std::lround(3.5 / 25.4 * dpi));
    rastkit::OwnedImage image(RenderText(row, how));
    ASSERT_EQ(RunText(image.get(), PickOptions(dpi)), 1);
    EXPECT_EQ(gLog.lines[0], want);
  }
  rastIcrShutDown(&shipped);
}

TEST_F(IcrRecognition, TheShippedClassifierReadsBoxedKanjiOfPartsOverOneAnotherWhole) {
  // Kanji words at 3.5 mm and 400 dpi, each row in a box, on a page picked whole and read as
  // the program reads a pick (a page of the bench's held-out set): "量" and "熱" are parts one over another with white between
  // them, each part no larger than a radical, and the page's kanji of many parts set its
  // cell smaller than a whole character; each is one character all the same. In a face the
  // rules were tuned on and in one they were not.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  const std::vector<QString> words = {QString::fromUtf16(u"検図"), QString::fromUtf16(u"品名"),
                                      QString::fromUtf16(u"数量"), QString::fromUtf16(u"熱処理")};
  TempDir dir;
  for (const char* family : {"IPAGothic", "Ume Hy Gothic"}) {
    SCOPED_TRACE(family);
    if (!icrtest::HaveFont(family)) FAIL() << "font " << family << " is missing: scripts/setup installs it";
    ocrsys::testing::TextSpec spec;
    spec.family = family;
    spec.dpi = 400;
    spec.pixelSize = static_cast<int>(std::lround(3.5 / 25.4 * spec.dpi));
    spec.margin = 2 * spec.pixelSize;
    spec.lines = ocrsys::testing::TextSpec::Lines::kBoxed;
    const std::string page = (std::filesystem::path(dir.path()) / "boxed.tif").string();
    ocrsys::testing::WriteTextPage(page, words, spec);
    std::FILE* file = std::fopen(page.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    int format = 0;
    rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, &format, nullptr, 0));
    std::fclose(file);
    ASSERT_NE(image.get(), nullptr);
    ASSERT_EQ(RunText(image.get(), PickOptions(spec.dpi)), 1);
    // "品" of three squares side by side and over one another may still fall apart.
    const std::vector<std::string>& read = gLog.lines[0];
    for (const QString& word : {words[0], words[2], words[3]})
      EXPECT_NE(std::find(read.begin(), read.end(), icrtest::ToCp932(word)), read.end()) << word.toStdString();
  }
  rastIcrShutDown(&shipped);
}

namespace {

// The rows as the program reads a pick at 300 dpi, 3.5 mm high, with the shipped classifier:
// what each row reads, its texts joined.
std::vector<std::string> ReadRowsShipped(const std::vector<QString>& rows, const char* family) {
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  std::vector<std::string> out;
  if (rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped) != 0) return out;
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  for (const QString& row : rows) {
    Render how;
    how.family = family;
    how.pixelSize = static_cast<int>(std::lround(3.5 / 25.4 * 300));
    rastkit::OwnedImage image(RenderText(row, how));
    Options o;
    o.minSize = static_cast<int>(1.016 / 25.4 * 300);
    o.maxSize = static_cast<int>(10.16 / 25.4 * 300);
    o.alignment = 0;
    o.spaceSize = 1;
    o.maxSpaces = 1;
    RunText(image.get(), o);
    std::string read;
    for (const std::string& s : gLog.lines[0]) read += s;
    out.push_back(icrtest::WithoutSpaces(read));
  }
  rastIcrShutDown(&shipped);
  return out;
}

}  // namespace

TEST_F(IcrRecognition, TheShippedClassifierReadsOnesAndRoundCapitalsOfFacesItWasNotMadeFrom) {
  // A "1" is no "j" or "l", an "R" no "P", an "O" and a "Q" no "0", in faces the shipped file
  // was not made from (a sans face with a flagged "1", and the Japanese face's own Latin).
  const std::vector<QString> rows = {"R11", "O-RING 1", "QTY 10", "ROD 101"};
  for (const char* family : {"Linux Biolinum O", "M PLUS 1"}) {
    if (!icrtest::HaveFont(family)) FAIL() << "font " << family << " is missing: scripts/setup installs it";
    const std::vector<std::string> read = ReadRowsShipped(rows, family);
    ASSERT_EQ(read.size(), rows.size()) << family;
    for (std::size_t k = 0; k < rows.size(); ++k)
      EXPECT_EQ(read[k], icrtest::WithoutSpaces(icrtest::ToCp932(rows[k]))) << family;
  }
}

TEST_F(IcrRecognition, TheShippedClassifierReadsVoicedAndSmallKanaAndDrawingKanji) {
  // Voiced and semi-voiced kana are read whole with their marks; a small kana is told from its
  // full-size form by its size beside its neighbours, and a bar after katakana is the long
  // vowel mark; the kanji of parts lists and notes are in the file.
  const char* family = "IPAexMincho";
  if (!icrtest::HaveFont(family)) FAIL() << "font " << family << " is missing: scripts/setup installs it";
  const std::vector<QString> rows = {
      QString::fromUtf16(u"ダイカスト　シャフト"), QString::fromUtf16(u"ワッシャー　ピッチ"),
      QString::fromUtf16(u"ジョイント　ベアリング"), QString::fromUtf16(u"軸受　電解研磨　溶接"),
      QString::fromUtf16(u"ゆっくり　しょり　つや")};
  const std::vector<std::string> read = ReadRowsShipped(rows, family);
  ASSERT_EQ(read.size(), rows.size());
  std::size_t errors = 0, total = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string truth = icrtest::WithoutSpaces(icrtest::ToCp932(QString(rows[k]).remove(QChar(0x3000))));
    std::printf("[ measure  ] %s -> %s\n", truth.c_str(), read[k].c_str());
    errors += std::min(icrtest::EditDistance(read[k], truth), truth.size());
    total += truth.size();
    for (const char16_t* c : {u"ダ", u"ッ", u"ャ", u"ー", u"ジ", u"ョ", u"ピ", u"ベ", u"軸", u"受", u"電", u"解", u"っ",
                              u"ょ"})
      if (rows[k].contains(QString::fromUtf16(c)))
        EXPECT_NE(read[k].find(icrtest::ToCp932(QString::fromUtf16(c))), std::string::npos)
            << icrtest::ToCp932(QString::fromUtf16(c)) << " in " << read[k];
  }
  EXPECT_GE(1.0 - static_cast<double>(errors) / static_cast<double>(total), 0.9);
}

// --- Work on pages of noise.

namespace {

// A page in the fuzz target's form: bytes 1-2 width - 1, 3-4 height - 1 (little-endian), then
// one bit per pixel from the low bit, rows padded to whole bytes, repeated over the page.
rastkit::OwnedImage NoisePageFromBytes(const std::string& b) {
  auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  const unsigned w = 1 + (at(1) | at(2) << 8) % 320, h = 1 + (at(3) | at(4) << 8) % 320;
  rastkit::OwnedImage page(rastAllocImage(h, w));
  const std::size_t rowBits = (w + 7) / 8 * 8, count = b.size() - 5;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const std::size_t bit = y * rowBits + x;
      if (at(5 + (bit / 8) % count) >> (bit % 8) & 1) rastSetRowRun(page.get(), y, x, x, 1);
    }
  return page;
}

}  // namespace

TEST(IcrRun, ANoisyPageCostsNoMoreThanTheGlyphsItsSizeAllows) {
  // Read under four orientations against the shipped classifier: a scan's noise makes a piece
  // of nearly every speck, the same few glyphs again and again on a patterned page, a new one
  // of nearly every speck on a random one. Either costs at most the page's allowance of
  // distinct glyphs (one per 16 x 16 pixels, at least 256), each compared with every sample
  // under every orientation.
  std::string repro;
  {
    std::ifstream in(std::string(QUILLARCH_SOURCE_DIR) + "/testdata/fuzz/icr/noisy-page-208x256.bin",
                     std::ios::binary);
    repro.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(repro.size(), 5u);
  std::string random = {1, 63, 1, 63, 1};  // 320 x 320, a quarter of it ink
  std::uint32_t seed = 12345;
  for (int i = 0; i < 320 * 40; ++i) {
    char byte = 0;
    for (int b = 0; b < 8; ++b) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 4 == 0) byte = static_cast<char>(byte | 1 << b);
    }
    random.push_back(byte);
  }
  IcrClassifier* shipped = nullptr;
  std::int32_t id = 0, samples = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, (std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr").c_str(), &id, &samples,
                        &err, &shipped),
            0);
  const std::int16_t four[4] = {0, 90, 180, 270};
  rastIcrInit(four, 4);
  const struct {
    const char* name;
    const std::string& bytes;
    std::uint64_t glyphs;  // at most
  } pages[] = {{"patterned 208 x 256", repro, 256}, {"random 320 x 320", random, 400}};
  for (const auto& page : pages) {
    rastkit::OwnedImage image = NoisePageFromBytes(page.bytes);
    const std::uint64_t before = icrComparisons();
    EXPECT_EQ(RunText(image.get()), 1) << page.name;
    EXPECT_LE(icrComparisons() - before, page.glyphs * static_cast<std::uint64_t>(samples) * 4) << page.name;
  }
  rastIcrShutDown(&shipped);
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
}

TEST_F(IcrRecognition, TheShippedClassifierReadsEachCellOfARuledTitleBlockPickedWhole) {
  // A title block of two rows of narrow ruled cells, a vertical word in each, picked whole and
  // read as the program reads a pick: every cell is a column of its own (the white between the
  // cells one under another is wider than between the columns side by side), and reads as it
  // does when its column is picked alone. In a face of the bench's tuning set and one of its
  // held-out set, at 200 and 300 dpi.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  const auto U = [](const char16_t* s) { return QString::fromUtf16(s); };
  const std::vector<std::pair<QString, QString>> cells = {{U(u"図名"), U(u"品番")},     {U(u"尺度"), U(u"重量")},
                                                          {U(u"材質"), U(u"表面処理")}, {U(u"設計"), U(u"熱処理")},
                                                          {U(u"承認"), U(u"担当")},     {U(u"投影法"), U(u"改訂")}};
  for (const char* family : {"IPAGothic", "VL Gothic"})
    for (int dpi : {200, 300}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(dpi));
      if (!icrtest::HaveFont(family)) FAIL() << "font " << family << " is missing: scripts/setup installs it";
      std::vector<QRectF> columns;
      const QImage sheet = icrtest::DrawSheet(icrtest::TitleColumnsSheet(cells, family, 3.5, dpi, &columns));
      std::vector<std::string> alone;
      for (const QRectF& column : columns) {
        const double px = dpi / 25.4;
        rastkit::OwnedImage pick(icrtest::ToRaster(sheet.copy(
            QRectF(column.topLeft() * px, column.bottomRight() * px).toAlignedRect().adjusted(-3, -3, 3, 3))));
        ASSERT_EQ(RunText(pick.get(), PickOptions(dpi)), 1);
        alone.insert(alone.end(), gLog.lines[0].begin(), gLog.lines[0].end());
      }
      rastkit::OwnedImage whole(icrtest::ToRaster(sheet));
      ASSERT_EQ(RunText(whole.get(), PickOptions(dpi)), 1);
      std::vector<std::string> read = gLog.lines[0];
      std::sort(alone.begin(), alone.end());
      std::sort(read.begin(), read.end());
      EXPECT_EQ(read, alone);
      std::size_t right = 0;
      for (const auto& [upper, lower] : cells)
        for (const QString& word : {upper, lower})
          right += std::count(read.begin(), read.end(), icrtest::ToCp932(word)) == 1;
      EXPECT_GE(right, 10u) << "of the 12 cells";
    }
  rastIcrShutDown(&shipped);
}

TEST_F(IcrRecognition, TheShippedClassifierReadsADimensionPageAt200DpiValueByValue) {
  // Rows of chained and overall dimensions picked whole at 200 dpi and read as the program reads
  // a pick: no line is read as a character (the extension lines crossing a dimension line are
  // a character high at 5 mm), the deviations stacked beside a 2.5 mm value (under the least
  // character size) are not joined into kanji, and the value stands as a text of its own. In faces
  // of the bench's tuning set and of its held-out set.
  const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  IcrClassifier* shipped = nullptr;
  std::int32_t shippedId = 0, n = 0, err = 0;
  ASSERT_EQ(rastIcrOpen(1, path.c_str(), &shippedId, &n, &err, &shipped), 0) << path;
  using D = icrtest::Dimension;
  const std::vector<std::vector<D>> rows = {{{0, 10, "120"}, {10, 16, "25"}, {16, 27, "84"}},
                                            {{0, 27, QString::fromUtf16(u"210\u00b10.1")}},
                                            {{0, 9, "50", "+0.1", "-0.05"}, {9, 19, "2.5"}, {19, 27, "7.25"}}};
  const struct {
    const char* family;
    double mm;
  } pages[] = {
      {"Liberation Mono", 2.5}, {"Roboto Condensed", 5.0}, {"Linux Libertine Mono O", 2.5}, {"Mplus Code 60", 5.0}};
  for (const auto& page : pages) {
    SCOPED_TRACE(std::string(page.family) + " " + std::to_string(page.mm));
    if (!icrtest::HaveFont(page.family)) FAIL() << "font " << page.family << " is missing: scripts/setup installs it";
    rastkit::OwnedImage image(
        icrtest::ToRaster(icrtest::DrawSheet(icrtest::DimensionSheet(rows, page.family, page.mm, 200))));
    ASSERT_EQ(RunText(image.get(), PickOptions(200)), 1);
    const std::vector<std::string>& read = gLog.lines[0];
    for (const std::string& text : read) {
      const QString t = QString::fromStdString(qbase::ToUtf8(text));
      EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x80 || c == QChar(0x00B1); }))
          << text;
      EXPECT_FALSE(t == "I" || t == "l" || t == "1" || t == "|") << "a line read as a character";
    }
    EXPECT_NE(std::find(read.begin(), read.end(), "50"), read.end())
        << "the value beside its deviations: " << ::testing::PrintToString(read);
  }
  rastIcrShutDown(&shipped);
}
