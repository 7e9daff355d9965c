/*
 * Collects the engine's character records into lines and turns them into texts and page positions.
 * AddLine and AddChar gather the records, then Finish trims the lines, computes the corners and
 * builds the texts; the readers and setters work on that outcome. Characters point at their
 * records instead of copying them, so the result block must stay allocated while Finish may still
 * run or a record is read. Removing lines, in Finish too, shifts the indices of those that follow.
 */
#include "recognition/ocrlines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "qbase/cp932.h"

namespace quillarc {
namespace {

// A static inside a function is set up on first use, so the provider can be registered during
// another file's start-up.
OcrFontProvider& FontProvider() {
  static OcrFontProvider provider = nullptr;
  return provider;
}

// The provider may be unset or return null; both fall back to a fixed-width Japanese face.
qui::LOGFONT NewLineFont() {
  if (FontProvider())
    if (const qui::LOGFONT* font = FontProvider()()) return *font;
  qui::LOGFONT font;
  qbase::CopyCut(font.lfFaceName, sizeof font.lfFaceName, "ＭＳ ゴシック");
  return font;
}

struct Box {
  int left, top, right, bottom;
};
// Orders the sides so that left is not above right and top not above bottom, which the centre
// computed in Finish relies on.
Box Normalised(const YndResultRecord& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

double Distance(const CDPoint& a, const CDPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

void SetOcrLineFontProvider(OcrFontProvider provider) { FontProvider() = provider; }

void COcrLineList::Clear() { lines_.clear(); }

// Returns the new number of lines, not an index; the new line's index is one less.
int COcrLineList::AddLine() {
  OcrLine line;
  line.font = NewLineFont();
  lines_.push_back(std::move(line));
  return GetLineCount();
}

// Corners run top left, bottom left, bottom right, top right, and the extent methods depend on
// that order. They hold the raw record until Finish replaces them. Returns the line's new
// character count, or -1 for a bad line or null record.
int COcrLineList::AddChar(int line, const YndResultRecord* record) {
  if (!Valid(line) || !record) return -1;
  OcrLine& l = lines_[line];
  OcrChar c;
  c.record = record;
  c.corners[0] = {static_cast<double>(record->left), static_cast<double>(record->top)};
  c.corners[1] = {static_cast<double>(record->left), static_cast<double>(record->bottom)};
  c.corners[2] = {static_cast<double>(record->right), static_cast<double>(record->bottom)};
  c.corners[3] = {static_cast<double>(record->right), static_cast<double>(record->top)};
  l.chars.push_back(c);
  return l.count = static_cast<int>(l.chars.size());
}

int COcrLineList::RemoveChar(int line, int index) {
  if (!Valid(line) || index < 0 || index >= lines_[line].count) return 0;
  OcrLine& l = lines_[line];
  l.chars.erase(l.chars.begin() + index);
  // count must follow the vector's size, because the index checks test count and not the vector.
  l.count = static_cast<int>(l.chars.size());
  return 1;
}

int COcrLineList::RemoveLine(int index) {
  if (!Valid(index)) return 0;
  lines_.erase(lines_.begin() + index);
  return 1;
}

OcrLine* COcrLineList::GetLine(int line) { return Valid(line) ? &lines_[line] : nullptr; }

const OcrChar* COcrLineList::GetChars(int line, int index) const {
  if (!Valid(line) || index < 0 || index >= lines_[line].count) return nullptr;
  // The index is only checked: the pointer is to the line's first character, and the caller adds
  // the index. It lasts until the line's characters change.
  return lines_[line].chars.data();
}

// The font is filled in for any valid line, even when a line without characters makes the text
// null.
const char* COcrLineList::GetLineText(int line, qui::LOGFONT* font) const {
  if (!Valid(line)) return nullptr;
  if (font) *font = lines_[line].font;
  return lines_[line].count > 0 ? lines_[line].text.c_str() : nullptr;
}

// A null font keeps the line's present one. Setting the same text again keeps the unsure marks.
int COcrLineList::SetLineText(int line, const char* text, const qui::LOGFONT* font, int* length) {
  if (!Valid(line) || !text) return 0;
  OcrLine& l = lines_[line];
  // The marks stand for the characters as read; an edited text has none.
  if (l.text != text) l.unsure.clear();
  l.text = text;
  if (font) l.font = *font;
  l.textLength = static_cast<int>(l.text.size());
  if (length) *length = l.textLength;
  return 1;
}

int COcrLineList::SetLearn(int line, int value) {
  if (!Valid(line)) return 0;
  lines_[line].learn = value;
  return 1;
}

void COcrLineList::SetAllLearn(int value) {
  for (OcrLine& l : lines_) l.learn = value;
}

int COcrLineList::GetLearn(int line) const { return Valid(line) ? lines_[line].learn : 0; }

// Measures between corners, so the size holds for a turned line too: from (0, 0) to (30, 40) the
// width is 50. The height is that of the first character alone.
int COcrLineList::GetLineExtent(int line, double* width, double* height) const {
  if (!Valid(line) || lines_[line].count == 0) return 0;
  const OcrLine& l = lines_[line];
  if (width) *width = Distance(l.chars.front().corners[0], l.chars.back().corners[3]);
  if (height) *height = Distance(l.chars.front().corners[0], l.chars.front().corners[1]);
  return 1;
}

int COcrLineList::GetCharExtent(int line, int index, double* width, double* height) const {
  if (!GetChars(line, index)) return 0;
  const OcrChar& c = lines_[line].chars[index];
  if (width) *width = Distance(c.corners[0], c.corners[3]);
  if (height) *height = Distance(c.corners[0], c.corners[1]);
  return 1;
}

// Works from the records and not from the corners, so a second run does not turn the characters
// twice. It does rebuild every text, replacing what SetLineText stored.
int COcrLineList::Finish(double angle, int originX, int originY) {
  // 1. Full-width spaces at either end go; 2. so do lines left empty.
  for (OcrLine& l : lines_) {
    while (!l.chars.empty() && l.chars.front().Code() == 0x8140) l.chars.erase(l.chars.begin());
    while (!l.chars.empty() && l.chars.back().Code() == 0x8140) l.chars.pop_back();
    // The removal below tests count, so it has to be brought up to date after the trimming.
    l.count = static_cast<int>(l.chars.size());
  }
  // From here on every line has a character, which the front() and back() calls below need.
  std::erase_if(lines_, [](const OcrLine& l) { return l.count == 0; });

  // 3. Each line turns about its own centre (by the page's turn and the line's own, when the
  // engine found its text running up or down the page), then moves into raster pixels.
  for (OcrLine& l : lines_) {
    // The first character's own turn is applied to the whole line, so its characters stay aligned.
    const double turned = angle + YndTurn(*l.chars.front().record);
    const double a = turned * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    const Box first = Normalised(*l.chars.front().record), last = Normalised(*l.chars.back().record);
    // Box holds integers, so the half is truncated: sides 100 and 205 give a centre of 152.
    const double cx = first.left + (last.right - first.left) / 2;
    const double cy = first.top + (last.bottom - first.top) / 2;
    for (OcrChar& ch : l.chars) {
      const YndResultRecord& r = *ch.record;
      const CDPoint box[4] = {{static_cast<double>(r.left), static_cast<double>(r.top)},
                              {static_cast<double>(r.left), static_cast<double>(r.bottom)},
                              {static_cast<double>(r.right), static_cast<double>(r.bottom)},
                              {static_cast<double>(r.right), static_cast<double>(r.top)}};
      ch.angle = turned;
      for (int k = 0; k < 4; ++k) {
        const double dx = box[k].x - cx, dy = box[k].y - cy;
        // With y running down, a positive angle turns anticlockwise on screen: at 90 degrees a
        // point 10 right of the centre moves to 10 above it.
        ch.corners[k] = {cx + dx * c + dy * s - originX, cy - dx * s + dy * c - originY};
      }
    }
  }

  // 4. The texts: double-byte codes lead byte first, with the bytes of the characters the
  // engine read unsure.
  for (OcrLine& l : lines_) {
    l.text.clear();
    l.unsure.clear();
    for (const OcrChar& ch : l.chars) {
      const std::uint16_t code = ch.Code();
      const int confidence = ch.record ? YndConfidence(*ch.record) : -1;
      // A negative confidence leaves the character unmarked.
      const bool unsure = confidence >= 0 && confidence < kOcrUnsureConfidence;
      // unsure keeps one mark per byte of text: 0x82A0 adds the bytes 82 and A0 with two equal
      // marks, 0x41 adds one byte and one mark.
      if (code >= 0x100) l.text += static_cast<char>(code >> 8), l.unsure.push_back(unsure);
      l.text += static_cast<char>(code & 0xFF);
      l.unsure.push_back(unsure);
    }
    l.textLength = static_cast<int>(l.text.size()) + 1;
  }
  return 1;
}

}  // namespace quillarc
