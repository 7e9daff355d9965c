/*
 * Checks how text with two-byte markup codes is split, measured and drawn. Splitting is compared
 * as pairs of flags and characters, while drawing goes to a RecordingDevice whose recorded
 * positions, fonts and strokes are compared with values worked out by hand. Tests that need a font
 * in the layout code first add it to the table from TextFontTable(), because indices are looked up
 * there. The preview test also changes the shared drag state and resets it before and after.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/textlayout.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/recording_device.h"

namespace quillarc {
namespace {

using testing::RecordingDevice;

// Each code is a pair led by 0xF0, itself a double-byte lead, so the splitter reads it as one
// character and not as two stray bytes.
const std::string kBreak = "\xF0\xC5", kSuper = "\xF0\xC3", kSub = "\xF0\xC4", kStack = "\xF0\xC6", kEnd = "\xF0\xC7";

std::vector<std::pair<int, std::string>> Segments(const std::string& text, int* lines) {
  std::vector<std::string> raw;
  *lines = SplitTextSegments(text, &raw);
  std::vector<std::pair<int, std::string>> out;
  for (const std::string& s : raw) out.push_back({SegmentFlags(s), s.substr(2)});
  return out;
}

TEST(TextLayoutTest, MarkupSplitsSegmentsAndSetsTheirFlags) {
  using Seg = std::vector<std::pair<int, std::string>>;
  // In the stacked case the flags build up code by code: 0x0301 gains 0x0020 from kStack, then
  // kSub swaps 0x0200 for 0x0400, giving 0x0521.
  const struct {
    std::string text;
    int lines;
    Seg segments;
  } cases[] = {
      {"", 0, {}},
      {"AB" + kSuper + "2" + kEnd + "C", 1, {{0x0101, "AB"}, {0x0301, "2"}, {0x0101, "C"}}},
      {"AB" + kBreak + "CD", 2, {{0x0101, "AB"}, {0x0109, "CD"}}},
      {"A\r\nB", 2, {{0x0101, "A"}, {0x0109, "B"}}},
      {kSuper + "x\nB", 2, {{0x0301, "x"}, {0x0109, "B"}}},  // a line feed ends the superscript
      {"10" + kSuper + "+0.1" + kStack + kSub + "-0.2" + kEnd, 1, {{0x0101, "10"}, {0x0301, "+0.1"}, {0x0521, "-0.2"}}},
      {"日本" + kBreak + "語", 2, {{0x0101, "日本"}, {0x0109, "語"}}},
  };
  for (const auto& c : cases) {
    int lines = -1;
    EXPECT_EQ(Segments(c.text, &lines), c.segments) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(TextLayoutTest, LineBreaksEncodeAndDecodeInPlace) {
  const std::string typed = "AB\r\n表\r\nC";
  const std::string stored = EncodeLineBreaks(typed);
  // Two bytes replace two bytes, so the length stays the same and decoding can restore the typed
  // text exactly.
  EXPECT_EQ(stored, "AB" + kBreak + "表" + kBreak + "C");
  EXPECT_EQ(DecodeLineBreaks(stored), typed);
}

TEST(TextLayoutTest, LogFontEscapementFollowsTheDirectionAnticlockwiseOnThePage) {
  CTextFontTable table;
  TextFontEntry entry;
  std::strcpy(entry.faceName, "ＭＳ 明朝");
  table.FindOrAdd(entry);
  // Device y grows downward, so (0, -1) points up the page and gives 900, a quarter turn
  // anticlockwise in tenths of a degree.
  const struct {
    double dx, dy;
    int escapement;
  } cases[] = {{1, 0, 0}, {0, -1, 900}, {-1, 0, 1800}, {0, 1, 2700}};
  for (auto c : cases) {
    LogFont lf;
    table.MakeLogFont(0, 24, c.dx, c.dy, &lf);
    EXPECT_EQ(lf.lfEscapement, c.escapement) << c.dx << "," << c.dy;
    EXPECT_EQ(lf.lfHeight, -24);
    EXPECT_STREQ(lf.lfFaceName, "ＭＳ 明朝");
  }
  LogFont fallback;
  // One entry was added, so index 5 has no font; the result is then recognised by escapement 450
  // and height 0.
  table.MakeLogFont(5, 24, 1, 0, &fallback);
  EXPECT_EQ(fallback.lfEscapement, 450);
  EXPECT_EQ(fallback.lfHeight, 0);
}

TEST(TextLayoutTest, LinesStackUpwardFromTheLastLineAtBothDirections) {
  const struct {
    CDPoint direction;
    std::vector<std::pair<int, int>> starts;
  } cases[] = {{{1, 0}, {{100, 180}, {100, 200}}}, {{0, -1}, {{80, 200}, {100, 200}}}};
  // With h 20 the first of two lines starts one height back from the anchor: y 180 for text
  // running right, x 80 for text running up.
  for (const auto& c : cases) {
    RecordingDevice device;
    DrawTextBlock(&device, "AB" + kBreak + "CD", 100, 200, c.direction, -1, 20);
    ASSERT_EQ(device.texts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(std::make_pair(device.texts[i].x, device.texts[i].y), c.starts[i]) << c.direction.y;
      EXPECT_EQ(device.texts[i].align, TA_BOTTOM);
    }
    EXPECT_EQ(device.CurrentFont().lfHeight, 0) << "the previous font is back";
  }
}

TEST(TextLayoutTest, SuperscriptIsHalfHighAndRaisedAndStackedSubscriptStartsBelowIt) {
  RecordingDevice device;
  const int font = TextFontTable().FindOrAdd(TextFontEntry{});
  // 10 in full size (20 units wide at h 20: 2 characters x 10), then +0.1 raised, then
  // -0.2 stacked under it on the line.
  DrawTextBlock(&device, "10" + kSuper + "+0.1" + kStack + kSub + "-0.2" + kEnd, 0, 100, {1, 0}, font, 20);
  ASSERT_EQ(device.texts.size(), 3u);
  EXPECT_EQ(device.texts[0].x, 0);
  EXPECT_EQ(device.texts[1].x, 20);
  EXPECT_EQ(device.texts[1].y, 90);  // raised by h / 2
  EXPECT_EQ(device.texts[1].font.lfHeight, -10);
  // Same x as the superscript: stacking returns to where the previous segment began, not to where
  // it ended.
  EXPECT_EQ(device.texts[2].x, 20);
  EXPECT_EQ(device.texts[2].y, 100);
}

TEST(TextLayoutTest, MeasureCountsLinesAndTheWidestLine) {
  CTextFontTable& table = TextFontTable();
  TextFontEntry entry;
  const int index = table.FindOrAdd(entry);
  RecordingDevice device;
  int w = 0, h = 0;
  EXPECT_EQ(MeasureTextBlock(&device, "ABC" + kBreak + "ABCDE" + kBreak + "A", index, 20, &w, &h), 3);
  EXPECT_EQ(w, 50);  // five characters of 10
  EXPECT_EQ(h, 60);
  EXPECT_EQ(MeasureTextBlock(&device, "", index, 20, &w, &h), 0);
  EXPECT_EQ(w, 0);
}

TEST(TextLayoutTest, TextFigureIsAtLeastTwoUnitsHighAndOutlinedInAPreview) {
  ResetDrawingState();
  RecordingDevice device;
  CDrawContext context;
  context.m_dc = &device;
  context.m_scaleX = context.m_scaleY = 1.0;
  CFigText text;
  text.m_text = "A";
  text.m_height = 0.5;
  text.m_width = 5;
  text.m_position = {10, 20};
  text.m_fontIndex = TextFontTable().FindOrAdd(TextFontEntry{});
  text.Draw(&context);
  ASSERT_EQ(device.texts.size(), 1u);
  EXPECT_EQ(device.texts[0].font.lfHeight, -2);
  EXPECT_EQ(device.texts[0].y, 20);

  DragPreview().active = 1;
  DragPreview().rop = R2_NOTXORPEN;
  text.Draw(&context);
  EXPECT_EQ(device.texts.size(), 1u);
  // Five points make four strokes, the fifth point repeating the first to close the box.
  ASSERT_EQ(device.strokes.size(), 4u);
  EXPECT_EQ(device.strokes.back().to, device.strokes.front().from);
  EXPECT_EQ(device.strokes[0].rop, R2_NOTXORPEN);
  EXPECT_EQ(device.GetROP2(), R2_COPYPEN);
  // An active preview left behind would make later text figures draw as outlines.
  ResetDrawingState();
}

}  // namespace
}  // namespace quillarc
