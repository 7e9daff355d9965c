#include "symbols.h"

#include "engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ocrsys {
namespace {

constexpr std::string_view kPhi = "\xCF\x86";
constexpr std::string_view kDegree = "\xC2\xB0";

// A diameter sign runs below the foot of the mark after it by this share of that mark's height.
constexpr double kDescent = 0.12;
// Its top stands no lower than this share of that mark's height below that mark's top.
constexpr double kBowlTop = 0.4;
// A diameter sign's stem below the foot of the mark after it is no wider than this share of
// the sign and its middle no nearer either side than this share.
constexpr double kStemWidth = 0.5;
constexpr double kStemSide = 0.25;
// The stem runs on below the foot for at least this share of the sign's height.
constexpr double kStemRows = 0.1;
// The mark after a diameter sign stands within this many sign heights of it, and is at least
// this share of its height.
constexpr double kNextReach = 0.8;
constexpr double kNextHeight = 0.45;
// A degree sign is at most this share of the digit before it, stands within this share of
// the digit's height after it, and its foot is above this share of the digit's height.
constexpr double kDegreeSize = 0.55;
constexpr double kDegreeReach = 0.6;
constexpr double kDegreeFoot = 0.6;
// A glyph is read over a mark when this share of the ink in its box is the mark's.
constexpr double kMostInk = 0.6;
// A box reaching further past the mark's right than this share of its width holds the
// character after it as well.
constexpr double kBeyond = 0.5;
// A diameter sign is no wider than this share of its height.
constexpr double kDiameterWidth = 1.1;
// A hole smaller either way than this share of its mark is a pinhole of the scan.
constexpr double kPinhole = 0.12;

struct Mark {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive, in the image
  Pix* pix = nullptr;                            // the mark alone, clipped to its box
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// The extent of a mark's holes (white wholly enclosed by it) that are more than pinholes, in
// the mark's own frame; count 0 without any.
struct Holes {
  int count = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

Holes HolesOf(const Mark& m) {
  Holes out;
  Pix* holes = pixHolesByFilling(m.pix, 4);
  if (!holes) return out;
  Boxa* boxes = pixConnCompBB(holes, 4);
  const int n = boxes ? boxaGetCount(boxes) : 0;
  const double least = std::max(1.0, kPinhole * std::min(m.width(), m.height()));
  for (int i = 0; i < n; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    if (w < least && h < least) continue;
    if (out.count++ == 0) {
      out.left = x, out.top = y, out.right = x + w - 1, out.bottom = y + h - 1;
      continue;
    }
    out.left = std::min(out.left, x), out.top = std::min(out.top, y);
    out.right = std::max(out.right, x + w - 1), out.bottom = std::max(out.bottom, y + h - 1);
  }
  boxaDestroy(&boxes);
  pixDestroy(&holes);
  return out;
}

// The typical width of a mark's strokes: the median length of its horizontal runs of ink.
int StrokeWidth(const Mark& m) {
  std::vector<int> runs;
  const l_uint32* data = pixGetData(m.pix);
  const int wpl = pixGetWpl(m.pix);
  for (int y = 0; y < m.height(); ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
    int run = 0;
    for (int x = 0; x <= m.width(); ++x) {
      if (x < m.width() && GET_DATA_BIT(row, x)) {
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
  }
  if (runs.empty()) return 1;
  std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
  return runs[runs.size() / 2];
}

// The ink of a mark over rows [from, to] of its own frame: its extent and, in each row, its
// runs.
struct RowInk {
  int left = 0, right = -1;     // right < left without ink
  int rows = 0, splitRows = 0;  // rows with ink; those with two runs or more
};

RowInk InkOver(const Mark& m, int from, int to) {
  RowInk out;
  out.left = m.width();
  const l_uint32* data = pixGetData(m.pix);
  const int wpl = pixGetWpl(m.pix);
  for (int y = std::max(from, 0); y <= std::min(to, m.height() - 1); ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
    int runs = 0;
    bool inked = false;
    for (int x = 0; x < m.width(); ++x) {
      const bool on = GET_DATA_BIT(row, x);
      if (on) out.left = std::min(out.left, x), out.right = std::max(out.right, x);
      if (on && !inked) ++runs;
      inked = on;
    }
    out.rows += runs > 0;
    out.splitRows += runs >= 2;
  }
  return out;
}

// A diameter sign's shape, the mark after it standing on row `foot` of the image: a bowl or
// ring with a stem through its middle that runs on below that foot. The stem's place tells
// it from "p" and "q" (at a side), the bowl's from a descending "7" (crossed once).
bool DiameterShaped(const Mark& m, int foot) {
  if (m.height() < 8 || m.width() < 4 || m.width() > kDiameterWidth * m.height()) return false;
  const int stroke = StrokeWidth(m);
  bool shaped = false;
  // The stem below the foot: narrow and about the middle; the bowl above it: ink well left and
  // right of the stem, and most of its middle rows crossed twice or more.
  const int footRow = foot - m.top;
  const RowInk stem = InkOver(m, footRow + std::max(1, stroke / 2) + 1, m.height() - 1);
  if (stem.rows >= std::max(2.0, kStemRows * m.height()) && stem.right - stem.left + 1 <= kStemWidth * m.width()) {
    const double middle = (stem.left + stem.right) / 2.0;
    const RowInk bowl = InkOver(m, footRow / 3, 2 * footRow / 3);
    shaped = middle >= kStemSide * m.width() && middle <= (1 - kStemSide) * m.width() &&
             bowl.left <= stem.left - stroke && bowl.right >= stem.right + stroke && 2 * bowl.splitRows > bowl.rows;
  }
  return shaped;
}

bool Ringed(const Mark& m) { return m.width() >= 3 && m.height() >= 3 && HolesOf(m).count > 0; }

// A glyph's place in the lines: its line, its word and its place in the word.
struct Where {
  std::size_t line, word, glyph;
};

// The share of the ink in the glyph's box that is the mark's.
double InkShare(Pix* image, const Glyph& g, const Mark& m, int dx, int dy) {
  const int left = g.left - dx, top = g.top - dy, right = g.right - dx, bottom = g.bottom - dy;
  l_int32 all = 0, own = 0;
  Box* box = boxCreate(left, top, right - left + 1, bottom - top + 1);
  if (box) pixCountPixelsInRect(image, box, &all, nullptr);
  boxDestroy(&box);
  const int x0 = std::max(left, m.left), y0 = std::max(top, m.top);
  const int x1 = std::min(right, m.right), y1 = std::min(bottom, m.bottom);
  if (all == 0 || x1 < x0 || y1 < y0) return 0;
  box = boxCreate(x0 - m.left, y0 - m.top, x1 - x0 + 1, y1 - y0 + 1);
  if (box) pixCountPixelsInRect(m.pix, box, &own, nullptr);
  boxDestroy(&box);
  return static_cast<double>(own) / all;
}

// The glyphs read over the mark, in reading order: those whose boxes hold mostly the mark's
// ink and reach no further past it than a box of its own would.
std::vector<Where> ReadOver(Pix* image, const std::vector<TextLine>& lines, const Mark& m, int dx, int dy) {
  std::vector<Where> out;
  for (std::size_t l = 0; l < lines.size(); ++l)
    for (std::size_t w = 0; w < lines[l].words.size(); ++w)
      for (std::size_t k = 0; k < lines[l].words[w].glyphs.size(); ++k)
        if (const Glyph& g = lines[l].words[w].glyphs[k];
            g.right - dx <= m.right + kBeyond * m.width() && InkShare(image, g, m, dx, dy) > kMostInk)
          out.push_back({l, w, k});
  return out;
}

// The glyph nearest the mark's middle among those whose boxes overlap it; none when none do.
bool ReadAcross(const std::vector<TextLine>& lines, const Mark& m, int dx, int dy, Where* at) {
  bool found = false;
  long best = 0;
  const int cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
  for (std::size_t l = 0; l < lines.size(); ++l)
    for (std::size_t w = 0; w < lines[l].words.size(); ++w)
      for (std::size_t k = 0; k < lines[l].words[w].glyphs.size(); ++k) {
        const Glyph& g = lines[l].words[w].glyphs[k];
        if (g.right - dx < m.left || g.left - dx > m.right || g.bottom - dy < m.top || g.top - dy > m.bottom) continue;
        const long d = std::labs((g.left + g.right) / 2 - dx - cx) + std::labs((g.top + g.bottom) / 2 - dy - cy);
        if (!found || d < best) best = d, *at = {l, w, k}, found = true;
      }
  return found;
}

// True when a character whose box overlaps the mark's reads the symbol already.
bool ReadAlready(const std::vector<TextLine>& lines, const Mark& m, int dx, int dy, std::string_view symbol) {
  for (const TextLine& line : lines)
    for (const Word& w : line.words)
      for (const Glyph& g : w.glyphs)
        if (g.utf8 == symbol && g.right - dx >= m.left && g.left - dx <= m.right && g.bottom - dy >= m.top &&
            g.top - dy <= m.bottom)
          return true;
  return false;
}

// The characters read over a symbol's mark become the symbol, with the mark's box: the first
// takes it, the others go. Where the symbol is read already beside them (its box askew),
// they only go.
void Becomes(std::vector<TextLine>& lines, const std::vector<Where>& over, const Mark& m, int dx, int dy,
             std::string_view symbol) {
  const bool read = ReadAlready(lines, m, dx, dy, symbol);
  if (!read) {
    Glyph& first = lines[over[0].line].words[over[0].word].glyphs[over[0].glyph];
    first.utf8 = symbol;
    first.left = m.left + dx, first.top = m.top + dy, first.right = m.right + dx, first.bottom = m.bottom + dy;
  }
  for (std::size_t i = over.size(); i-- > (read ? 0 : 1);) {
    std::vector<Glyph>& glyphs = lines[over[i].line].words[over[i].word].glyphs;
    if (glyphs[over[i].glyph].utf8 != symbol) glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(over[i].glyph));
  }
}

Glyph SymbolGlyph(const Mark& m, int dx, int dy, std::string_view symbol, float confidence) {
  Glyph g;
  g.utf8 = symbol;
  g.left = m.left + dx, g.top = m.top + dy, g.right = m.right + dx, g.bottom = m.bottom + dy;
  g.confidence = confidence;
  return g;
}

bool IsDigit(const Glyph& g) { return g.utf8.size() == 1 && g.utf8[0] >= '0' && g.utf8[0] <= '9'; }

// The glyphs read in the image's box [left, right] x [top, bottom] alone, framed in white of
// `pad` pixels, in the given layout and, unless null, with only the characters of
// `whitelist`; in the image's frame moved by dx, dy.
std::vector<Glyph> ReadAlone(tesseract::TessBaseAPI* api, Pix* image, int left, int top, int right, int bottom, int pad,
                             tesseract::PageSegMode layout, const char* whitelist, int dx, int dy) {
  std::vector<Glyph> out;
  Box* box = boxCreate(left, top, right - left + 1, bottom - top + 1);
  Pix* clip = box ? pixClipRectangle(image, box, nullptr) : nullptr;
  boxDestroy(&box);
  Pix* framed = clip ? pixAddBlackOrWhiteBorder(clip, pad, pad, pad, pad, L_GET_WHITE_VAL) : nullptr;
  pixDestroy(&clip);
  if (!framed) return out;
  const tesseract::PageSegMode mode = api->GetPageSegMode();
  const char* was = whitelist ? api->GetStringVariable("tessedit_char_whitelist") : nullptr;
  const std::string kept = was ? was : "";
  api->SetPageSegMode(layout);
  if (whitelist) api->SetVariable("tessedit_char_whitelist", whitelist);
  api->SetImage(framed);
  if (const int resolution = pixGetXRes(image); resolution > 0) api->SetSourceResolution(resolution);
  std::vector<TextLine> again;
  if (Read(api) == 0) {
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    again = ReadLines(it.get(), left - pad + dx, top - pad + dy);
  }
  if (whitelist) api->SetVariable("tessedit_char_whitelist", kept.c_str());
  api->SetPageSegMode(mode);
  pixDestroy(&framed);
  for (const TextLine& line : again)
    for (const Word& w : line.words) out.insert(out.end(), w.glyphs.begin(), w.glyphs.end());
  return out;
}

// The value after a diameter sign read again where the models misread it together with the
// sign ("se", "Ole)" for "φ6"): when no digit follows the sign in its word, the ink after the
// sign to the word's end, read as one word, takes the place of what was read there if it
// starts with a digit.
void ReadValueAgain(tesseract::TessBaseAPI* api, Pix* image, std::vector<TextLine>& lines, const Mark& sign, int dx,
                    int dy) {
  std::vector<Glyph>* glyphs = nullptr;
  std::size_t at = 0;
  for (TextLine& line : lines)
    for (Word& w : line.words)
      for (std::size_t k = 0; k < w.glyphs.size(); ++k)
        if (w.glyphs[k].utf8 == kPhi && w.glyphs[k].left - dx == sign.left && w.glyphs[k].top - dy == sign.top)
          glyphs = &w.glyphs, at = k;
  if (!glyphs || at + 1 >= glyphs->size() ||
      std::any_of(glyphs->begin() + static_cast<std::ptrdiff_t>(at + 1), glyphs->end(), IsDigit))
    return;
  int top = sign.top, right = sign.right, bottom = sign.bottom;
  for (std::size_t k = at + 1; k < glyphs->size(); ++k) {
    const Glyph& g = (*glyphs)[k];
    top = std::min(top, g.top - dy), right = std::max(right, g.right - dx), bottom = std::max(bottom, g.bottom - dy);
  }
  const int left = sign.right + 1;
  if (right < left) return;
  const std::vector<Glyph> value =
      ReadAlone(api, image, left, top, right, bottom, sign.height() / 2, tesseract::PSM_SINGLE_WORD, nullptr, dx, dy);
  if (value.empty() || !IsDigit(value.front())) return;
  glyphs->erase(glyphs->begin() + static_cast<std::ptrdiff_t>(at + 1), glyphs->end());
  glyphs->insert(glyphs->end(), value.begin(), value.end());
}

// The glyph of a diameter sign found over the mark, with its word's glyphs; null when none is.
std::vector<Glyph>* SignGlyphs(std::vector<TextLine>& lines, const Mark& sign, int dx, int dy, std::size_t* at) {
  for (TextLine& line : lines)
    for (Word& w : line.words)
      for (std::size_t k = 0; k < w.glyphs.size(); ++k)
        if (w.glyphs[k].utf8 == kPhi && w.glyphs[k].left - dx <= sign.right && w.glyphs[k].right - dx >= sign.left &&
            w.glyphs[k].top - dy <= sign.bottom && w.glyphs[k].bottom - dy >= sign.top) {
          *at = k;
          return &w.glyphs;
        }
  return nullptr;
}

bool IsLetter(const Glyph& g) {
  return g.utf8.size() == 1 && ((g.utf8[0] >= 'A' && g.utf8[0] <= 'Z') || (g.utf8[0] >= 'a' && g.utf8[0] <= 'z'));
}

// A diameter's value starts with a digit: a letter read first after the sign ("SH7" for
// "8H7") is read again alone, with digits only, and becomes the digit read.
void ReadFirstDigitAgain(tesseract::TessBaseAPI* api, Pix* image, std::vector<TextLine>& lines, const Mark& sign,
                         int dx, int dy) {
  std::size_t at = 0;
  std::vector<Glyph>* glyphs = SignGlyphs(lines, sign, dx, dy, &at);
  if (!glyphs || at + 1 >= glyphs->size() || !IsLetter((*glyphs)[at + 1])) return;
  Glyph& first = (*glyphs)[at + 1];
  const int left = std::max(first.left - dx, sign.right + 1), top = first.top - dy;
  const int right = first.right - dx, bottom = first.bottom - dy;
  if (right < left || bottom < top) return;
  // As one character first. Where that reads nothing, as a word of digits, unless a digit
  // follows it: then it is rather a piece of the sign read apart ("φs8H7").
  std::vector<Glyph> digit = ReadAlone(api, image, left, top, right, bottom, sign.height() / 2,
                                       tesseract::PSM_SINGLE_CHAR, "0123456789", dx, dy);
  if (digit.empty() && (at + 2 >= glyphs->size() || !IsDigit((*glyphs)[at + 2])))
    digit = ReadAlone(api, image, left, top, right, bottom, sign.height() / 2, tesseract::PSM_SINGLE_WORD, "0123456789",
                      dx, dy);
  if (digit.size() != 1 || !IsDigit(digit.front())) return;
  first.utf8 = digit.front().utf8;
}

}  // namespace

void ReadSymbolInk(tesseract::TessBaseAPI* api, Pix* image, std::vector<TextLine>& lines, int dx, int dy) {
  if (!image || lines.empty()) return;
  Pixa* pixa = nullptr;
  Boxa* boxa = pixConnComp(image, &pixa, 8);
  const int n = boxa ? boxaGetCount(boxa) : 0;
  std::vector<Mark> marks;
  marks.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxa, i, &x, &y, &w, &h);
    marks.push_back({x, y, x + w - 1, y + h - 1, pixaGetPix(pixa, i, L_CLONE)});
  }
  // Marks in order of their left edges: a mark's neighbours after it follow it.
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.left < b.left; });
  const auto overlapsRows = [](const Mark& a, const Mark& b) { return a.top <= b.bottom && b.top <= a.bottom; };

  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    // The mark after it: the nearest one to its right beside it, larger than a speck.
    const Mark* next = nullptr;
    for (std::size_t j = i + 1; j < marks.size() && marks[j].left - m.right <= kNextReach * m.height(); ++j)
      if (marks[j].left > m.right && overlapsRows(m, marks[j]) &&
          std::max(marks[j].width(), marks[j].height()) >= kNextHeight * m.height() &&
          (!next || marks[j].left < next->left))
        next = &marks[j];
    if (!next || next->height() < kNextHeight * m.height()) continue;
    // It runs below the mark's foot, and its bowl stands above the mark's middle.
    if (m.bottom - next->bottom < std::max(2.0, kDescent * next->height()) ||
        m.top > next->top + kBowlTop * next->height())
      continue;
    if (!DiameterShaped(m, next->bottom)) continue;
    const std::vector<Where> over = ReadOver(image, lines, m, dx, dy);
    if (!over.empty()) {
      const Glyph& g = lines[over[0].line].words[over[0].word].glyphs[over[0].glyph];
      if (over.size() == 1 && g.utf8 == kPhi) {
        if (api) ReadFirstDigitAgain(api, image, lines, m, dx, dy);
        continue;
      }
      Becomes(lines, over, m, dx, dy, kPhi);
      if (api) {
        ReadValueAgain(api, image, lines, m, dx, dy);
        ReadFirstDigitAgain(api, image, lines, m, dx, dy);
      }
      continue;
    }
    // Nothing read over the sign, or a box that took in the value after it as well: the
    // sign goes before what was read over the mark after it.
    Where after{};
    if (ReadAlready(lines, m, dx, dy, kPhi) || !ReadAcross(lines, *next, dx, dy, &after)) continue;
    std::vector<Glyph>& glyphs = lines[after.line].words[after.word].glyphs;
    Glyph& g = glyphs[after.glyph];
    if (g.left - dx < m.right) g.left = m.right + 1 + dx;  // a box holding both gives up the sign's part
    glyphs.insert(glyphs.begin() + static_cast<std::ptrdiff_t>(after.glyph),
                  SymbolGlyph(m, dx, dy, kPhi, g.confidence));
    if (api) {
      ReadValueAgain(api, image, lines, m, dx, dy);
      ReadFirstDigitAgain(api, image, lines, m, dx, dy);
    }
  }

  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    // The digit before it: the nearest mark to its left whose top stands level with its own.
    const Mark* digit = nullptr;
    for (std::size_t j = i; j-- > 0 && m.left - marks[j].left <= 10 * m.height();) {
      const Mark& d = marks[j];
      if (d.right >= m.left || m.left - d.right > kDegreeReach * d.height() || !overlapsRows(m, d)) continue;
      if (m.height() > kDegreeSize * d.height() || m.width() > kDegreeSize * d.height()) continue;
      if (m.bottom - d.top > kDegreeFoot * d.height() || m.top - d.top > 0.25 * d.height()) continue;
      if (!digit || d.right > digit->right) digit = &d;
    }
    if (!digit || !Ringed(m)) continue;
    Where before{};
    if (!ReadAcross(lines, *digit, dx, dy, &before)) continue;
    const Glyph& g = lines[before.line].words[before.word].glyphs[before.glyph];
    if (!IsDigit(g)) continue;
    std::vector<Where> over = ReadOver(image, lines, m, dx, dy);
    if (!over.empty()) {
      const Glyph& c = lines[over[0].line].words[over[0].word].glyphs[over[0].glyph];
      if (over.size() == 1 && c.utf8 == kDegree) continue;
      Becomes(lines, over, m, dx, dy, kDegree);
      continue;
    }
    if (ReadAlready(lines, m, dx, dy, kDegree)) continue;
    std::vector<Glyph>& glyphs = lines[before.line].words[before.word].glyphs;
    glyphs.insert(glyphs.begin() + static_cast<std::ptrdiff_t>(before.glyph + 1),
                  SymbolGlyph(m, dx, dy, kDegree, g.confidence));
  }
  for (TextLine& line : lines) std::erase_if(line.words, [](const Word& w) { return w.glyphs.empty(); });
  std::erase_if(lines, [](const TextLine& line) { return line.words.empty(); });
  for (Mark& m : marks) pixDestroy(&m.pix);
  boxaDestroy(&boxa);
  pixaDestroy(&pixa);
}

}  // namespace ocrsys
