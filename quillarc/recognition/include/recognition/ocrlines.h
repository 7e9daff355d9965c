// The outside OCR engine's result as lines of characters: each character keeps its engine
// record (inside the result block the engine wrapper holds) and its box turned back into
// raster pixels; each line has its text (CP932), its font and whether its words teach the
// user dictionary. Filled by COcrEngine::GetResult, edited by the result dialog, turned into
// text figures by the outside-OCR text road.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/points.h"
#include "ocrsys/ocrsys.h"
#include "qui/dc.h"

namespace quillarc {

// A character the engine read with a confidence (0 to 100) below this is marked unsure, for
// the user to check: the models give most misread kanji and symbols 80 to 90, and most
// characters read right more.
inline constexpr int kOcrUnsureConfidence = 90;

struct OcrChar {
  double angle = 0.0;  // degrees the box was turned by
  CDPoint corners[4];  // 0 from (left, top), 1 (left, bottom), 2 (right, bottom), 3 (right, top)
  const YndResultRecord* record = nullptr;
  std::uint16_t Code() const { return record ? record->code : 0; }
};

struct OcrLine {
  std::int32_t count = 0;  // characters
  std::vector<OcrChar> chars;
  qui::LOGFONT font;
  std::int32_t learn = 1;
  std::int32_t textLength = 0;  // bytes of the text with its terminator (0: none); see SetLineText
  std::string text;
  // Per byte of text: true for the bytes of a character the engine read unsure. Empty once
  // the text is no longer the one read.
  std::vector<bool> unsure;
};

// The font a new line takes: the program's current text font, installed by the program
// (null: a default record of "ＭＳ ゴシック").
using OcrFontProvider = const qui::LOGFONT* (*)();
void SetOcrLineFontProvider(OcrFontProvider provider);

// All indices are 0-based; an index outside the list or line answers -1 (counts), 0 (flags
// and results) or null (pointers) and changes nothing.
class COcrLineList {
 public:
  void Clear();
  // An empty line, learn 1, the current text font; the new line count.
  int AddLine();
  // The line's new character count; -1 also for a null record.
  int AddChar(int line, const YndResultRecord* record);
  int RemoveChar(int line, int index);
  int RemoveLine(int index);

  int GetLineCount() const { return static_cast<int>(lines_.size()); }
  OcrLine* GetLine(int line);
  // The line's characters when index lies inside the line.
  const OcrChar* GetChars(int line, int index) const;
  // The text (null when the line has no characters); copies the font when asked.
  const char* GetLineText(int line, qui::LOGFONT* font) const;
  // Replaces the text (and the font when given); `length` gets its length without the
  // terminator, which the text length field then holds too. 1 on success.
  int SetLineText(int line, const char* text, const qui::LOGFONT* font, int* length);
  int SetLearn(int line, int value);
  void SetAllLearn(int value);
  int GetLearn(int line) const;
  // First character's corner 0 to the last one's corner 3 (width) and the first
  // character's corner 0 to its corner 1 (height); 1, or 0 for a bad line.
  int GetLineExtent(int line, double* width, double* height) const;
  int GetCharExtent(int line, int index, double* width, double* height) const;

  // Trims full-width spaces from both ends of every line, drops empty lines, turns every
  // line's boxes by angle (degrees) about the line's centre and moves them by minus the
  // origin, and builds the texts. 1 when every line succeeded.
  int Finish(double angle, int originX, int originY);

 private:
  bool Valid(int line) const { return line >= 0 && line < GetLineCount(); }
  std::vector<OcrLine> lines_;
};

}  // namespace quillarc
