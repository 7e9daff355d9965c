// Text layout: the markup inside text figures (line breaks, superscript, subscript,
// small text, stacking, over- and underline, each a two-byte code 0xF0 xx), the split
// of a text into drawing segments, and the drawing and measuring of a text block in
// device units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/points.h"

namespace quillarc {

class CDC;
struct DevicePoint;

// Segment flags: a segment is its flags word (low byte first) and its characters.
enum : std::uint16_t {
  kSegNewLine = 0x0008,
  kSegStack = 0x0020,
  kSegSmall = 0x0040,
  kSegSuper = 0x0200,
  kSegSub = 0x0400,
  kSegOverline = 0x1000,
  kSegUnderline = 0x2000,
};

// The segments of a text; the number of lines, 0 when there is no segment.
int SplitTextSegments(const std::string& text, std::vector<std::string>* segments);
std::uint16_t SegmentFlags(const std::string& segment);

// CR LF pairs become 0xF0 0xC5 and back; the length stays.
std::string EncodeLineBreaks(std::string text);
std::string DecodeLineBreaks(std::string text);

// (trunc(x + d.x * distance + 0.5), trunc(y + d.y * distance + 0.5)).
DevicePoint OffsetPoint(int x, int y, CDPoint direction, double distance);

// Draws the block whose last line starts at (x, y) (the bottom-left of its cells), lines
// h apart, reading along direction, in the font of the table entry at height h; a width
// above 0 stretches or narrows the characters so that the widest line is that long.
void DrawTextBlock(CDC* dc, const std::string& text, int x, int y, CDPoint direction, int fontIndex, int h,
                   int width = 0);
// Vertical text: a face whose name starts with "@" writes each line as a column down the
// reading direction, every character upright in it.
bool IsVerticalFont(int fontIndex);

// One character of a vertical text: its column (line) and how far the top of its cell
// (h square) lies from the column's start.
struct VerticalCell {
  std::string chars;
  int column = 0;
  double along = 0.0;
};

// The characters of a vertical text at height h in columns of the given length: the first
// at the start and the last ending at the end, the others evenly between, a single one in
// the middle; without a length (0) one height apart. Markup codes are left out.
std::vector<VerticalCell> LayOutVerticalText(const std::string& text, double h, double length);

// The block's size in device units at height h; the number of lines (0: size 0, 0). A text
// figure's MeasureText.
int MeasureTextBlock(CDC* dc, const std::string& text, int fontIndex, int h, int* width, int* height);

}  // namespace quillarc
