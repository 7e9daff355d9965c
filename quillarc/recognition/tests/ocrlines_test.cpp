// The result lines: building, trimming, turning back and the texts.
#include "recognition/ocrlines.h"
#include "recognition/ocrtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillarc {
namespace {

YndResultRecord Rec(std::uint16_t code, int left, int top, int right, int bottom) {
  return YndRecord(code, left, top, right, bottom);
}

// Lines of records; each inner vector is a line.
void Fill(COcrLineList& list, const std::vector<std::vector<YndResultRecord>*>& lines) {
  list.Clear();
  for (auto* line : lines) {
    const int index = list.AddLine() - 1;
    for (const YndResultRecord& r : *line) list.AddChar(index, &r);
  }
}

TEST(OcrLines, FinishTrimsDropsTurnsAndBuildsTexts) {
  std::vector<YndResultRecord> spaces = {Rec(0x8140, 0, 0, 9, 9), Rec(0x8140, 10, 0, 19, 9)};
  std::vector<YndResultRecord> empty;
  std::vector<YndResultRecord> text = {Rec(0x8140, 0, 20, 9, 40), Rec(0x8341, 10, 20, 30, 40),
                                       Rec(0x8140, 31, 20, 35, 40), Rec(0x41, 36, 20, 50, 40),
                                       Rec(0x8140, 51, 20, 60, 40)};
  COcrLineList list;
  Fill(list, {&spaces, &empty, &text, &empty});
  ASSERT_EQ(list.Finish(0, -100, -50), 1);
  ASSERT_EQ(list.GetLineCount(), 1) << "lines of spaces and empty lines go";
  int length = 0;
  qui::LOGFONT font;
  EXPECT_EQ(std::string(list.GetLineText(0, &font)), "\x83\x41\x81\x40\x41") << "inner spaces stay";
  EXPECT_EQ(list.GetLine(0)->textLength, 6);
  const OcrChar* chars = list.GetChars(0, 0);
  ASSERT_NE(chars, nullptr);
  // Angle 0, origin (-100, -50): the box (10, 20)-(30, 40) lands at (110, 70)-(130, 90).
  const CDPoint want[4] = {{110, 70}, {110, 90}, {130, 90}, {130, 70}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(chars[0].corners[k].x, want[k].x) << k;
    EXPECT_DOUBLE_EQ(chars[0].corners[k].y, want[k].y) << k;
  }
  double w = 0, h = 0;
  ASSERT_EQ(list.GetLineExtent(0, &w, &h), 1);
  EXPECT_DOUBLE_EQ(w, 40);
  EXPECT_DOUBLE_EQ(h, 20);
  ASSERT_EQ(list.SetLineText(0, "XY", nullptr, &length), 1);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(list.GetLine(0)->textLength, 2);
}

TEST(OcrLines, CharactersReadUnsureMarkTheirBytesUntilTheTextIsEdited) {
  // Confidence 50 (both bytes of a kanji), 95, none given (a space), and just under the mark.
  std::vector<YndResultRecord> line = {Rec(0x8CA9, 0, 0, 9, 9), Rec(0x31, 10, 0, 19, 9), Rec(0x20, 20, 0, 24, 9),
                                       Rec(0x32, 25, 0, 34, 9)};
  line[0].sure = 51;
  line[1].sure = 96;
  line[3].sure = kOcrUnsureConfidence;
  COcrLineList list;
  Fill(list, {&line});
  ASSERT_EQ(list.Finish(0, 0, 0), 1);
  EXPECT_EQ(list.GetLine(0)->unsure, (std::vector<bool>{true, true, false, false, true}));
  ASSERT_EQ(list.SetLineText(0, list.GetLineText(0, nullptr), nullptr, nullptr), 1);
  EXPECT_EQ(list.GetLine(0)->unsure.size(), 5u) << "the same text keeps its marks";
  ASSERT_EQ(list.SetLineText(0, "12", nullptr, nullptr), 1);
  EXPECT_TRUE(list.GetLine(0)->unsure.empty()) << "an edited text has none";
}

TEST(OcrLines, BoxesTurnAboutTheLineCentre) {
  // A line of two boxes, centre (20, 10) (the halves truncated); turned by 90 degrees
  // (counter-clockwise as seen) the corner (0, 0) goes to (10, 30) and (41, 0) to (10, -11).
  std::vector<YndResultRecord> line = {Rec(0x31, 0, 0, 19, 21), Rec(0x32, 21, 0, 41, 21)};
  COcrLineList list;
  Fill(list, {&line});
  ASSERT_EQ(list.Finish(90, 0, 0), 1);
  const OcrChar* chars = list.GetChars(0, 1);
  ASSERT_NE(chars, nullptr);
  EXPECT_NEAR(chars[0].corners[0].x, 10, 1e-9);
  EXPECT_NEAR(chars[0].corners[0].y, 30, 1e-9);
  EXPECT_NEAR(chars[1].corners[3].x, 10, 1e-9);
  EXPECT_NEAR(chars[1].corners[3].y, -11, 1e-9);
  EXPECT_EQ(chars[1].angle, 90);
}

// A column read as 一 over 日 at 10 pixels per mm: the characters as large as 一 is wide
// (the first box alone is 1 mm high), the block centred across both boxes, the column from
// 一's top to 日's bottom.
TEST(OcrLines, AVerticalColumnStandsOnTheMiddleOfItsBoxes) {
  std::vector<YndResultRecord> column = {Rec(0x88EA, 100, 140, 160, 150), Rec(0x93FA, 110, 200, 150, 260)};
  COcrLineList list;
  Fill(list, {&column});
  ASSERT_EQ(list.Finish(0, 0, 0), 1);
  const VerticalColumnPlace place = PlaceVerticalColumn(*list.GetLine(0), 10, 10);
  EXPECT_DOUBLE_EQ(place.size, 6.0);
  EXPECT_DOUBLE_EQ(place.top.x + place.size / 2, 13.0);
  EXPECT_DOUBLE_EQ(place.top.y, 14.0);
  EXPECT_DOUBLE_EQ(place.length, 12.0);
}

TEST(OcrLines, IndicesOutsideTheListChangeNothing) {
  std::vector<YndResultRecord> line = {Rec(0x41, 0, 0, 9, 9)};
  COcrLineList list;
  Fill(list, {&line});
  double w = 0;
  EXPECT_EQ(list.AddChar(1, &line[0]), -1);
  EXPECT_EQ(list.AddChar(0, nullptr), -1);
  EXPECT_EQ(list.GetLine(-1), nullptr);
  EXPECT_EQ(list.GetChars(0, 1), nullptr);
  EXPECT_EQ(list.GetLineText(3, nullptr), nullptr);
  EXPECT_EQ(list.SetLineText(1, "x", nullptr, nullptr), 0);
  EXPECT_EQ(list.GetLineExtent(2, &w, &w), 0);
  EXPECT_EQ(list.GetCharExtent(0, 5, &w, &w), 0);
  EXPECT_EQ(list.SetLearn(4, 0), 0);
  EXPECT_EQ(list.RemoveChar(0, 1), 0);
  EXPECT_EQ(list.RemoveLine(1), 0);
  EXPECT_EQ(list.GetLearn(0), 1) << "a new line learns";
  EXPECT_EQ(list.GetLineCount(), 1);
  EXPECT_EQ(list.GetLineText(0, nullptr), std::string()) << "no text before Finish";
}

}  // namespace
}  // namespace quillarc
