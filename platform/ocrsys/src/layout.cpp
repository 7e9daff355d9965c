#include "layout.h"

#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "charset.h"

namespace ocrsys {
namespace {

// Below this confidence a mark at a word's edge is taken for a speckle.
constexpr float kDoubtful = 70;
// A speckle read as a letter or digit is smaller than this share of the line's characters.
constexpr double kTinyCharacter = 0.35;
// A mark or small sign at the start of a word no larger than this share is a speckle, however sure.
constexpr double kTinyMark = 0.3;
// A minus sign is at least this share of the line's characters wide.
constexpr double kMinusWidth = 0.2;
// ... and stands no further from its digit than this share of their height.
constexpr double kMinusGap = 0.25;
// A point ending a word whose bottom stands this share of the height above the base line floats.
constexpr double kAboveBaseLine = 0.15;
// A line whose characters are smaller than this share of the window's text is specks.
constexpr double kSpeckLine = 0.5;
// A diameter sign's stroke runs this share of the digits' height below their base line.
constexpr double kDiameterDescent = 0.2;
// A sign read as "(" is at least this share of the digits' width; a digit box holding the
// sign as well is at least this many digits wide.
constexpr double kDiameterWidth = 0.8;
constexpr double kMergedWidth = 1.8;
// Words further apart than this many character heights are separate texts.
constexpr double kSeparateTexts = 2.0;

int Height(const Glyph& g) { return g.bottom - g.top + 1; }
int Size(const Glyph& g) { return std::max(g.right - g.left + 1, Height(g)); }

// Tesseract's texts are UTF-8 while narrow literals here are compiled to code page 932: the
// characters beyond ASCII are spelt as their UTF-8 bytes.
constexpr std::string_view kDegree = "\xC2\xB0";
constexpr std::string_view kPhi = "\xCF\x86";

// Strokes, dots and ticks: what a speckle or a scratch reads as.
bool IsMark(const Glyph& g) {
  static constexpr std::string_view kMarks[] = {"|",
                                                "!",
                                                "'",
                                                "`",
                                                ",",
                                                ".",
                                                "_",
                                                "~",
                                                "-",
                                                ";",
                                                ":",
                                                "\"",
                                                "\xE2\x80\x98",
                                                "\xE2\x80\x99",
                                                "\xE2\x80\x9C",
                                                "\xE2\x80\x9D",  // quotation marks
                                                "\xE2\x80\x94",
                                                "\xE2\x80\x93",
                                                "\xC2\xA6",  // dashes, broken bar
                                                "\xE3\x80\x81",
                                                "\xE3\x80\x82",
                                                "\xE3\x83\xBB"};  // Japanese comma, stop, middle dot
  return std::find(std::begin(kMarks), std::end(kMarks), g.utf8) != std::end(kMarks);
}

// Small by nature: a degree sign (or the ordinal marks read for it) after a value.
bool IsSmallSign(const Glyph& g) { return g.utf8 == kDegree || g.utf8 == "\xC2\xBA" || g.utf8 == "\xC2\xB7"; }

bool IsDigit(const Glyph& g) { return g.utf8.size() == 1 && g.utf8[0] >= '0' && g.utf8[0] <= '9'; }

// The height of the line's characters: the median of its letters' and digits' heights, or
// of every character's when it holds nothing else.
double CharacterHeight(const TextLine& line) {
  std::vector<int> heights, all;
  for (const Word& w : line.words)
    for (const Glyph& g : w.glyphs) {
      all.push_back(Height(g));
      if (!IsMark(g) && !IsSmallSign(g)) heights.push_back(Height(g));
    }
  std::vector<int>& h = heights.empty() ? all : heights;
  if (h.empty()) return line.bottom - line.top + 1;
  std::nth_element(h.begin(), h.begin() + h.size() / 2, h.end());
  return h[h.size() / 2];
}

void DropSpeckles(Word& w, double height) {
  std::vector<Glyph>& g = w.glyphs;
  const auto tiny = [&](const Glyph& c) { return Size(c) <= kTinyMark * height; };
  const auto doubtfulMark = [&](const Glyph& c) { return IsMark(c) && c.confidence < kDoubtful; };
  // A word of marks alone.
  if (std::all_of(g.begin(), g.end(), [](const Glyph& c) { return IsMark(c); }) &&
      std::any_of(g.begin(), g.end(), [&](const Glyph& c) { return tiny(c) || doubtfulMark(c); })) {
    g.clear();
    return;
  }
  // Nothing small starts a value: a dot, stroke or degree sign there is a speck. A minus sign
  // is small too, but flat, and stands close before a digit: a deviation's sign ("-0.05"). A
  // stroke that stands apart from the digit is a scratch, not a sign that would turn the value.
  const auto minus = [&](std::size_t k) {
    const Glyph& c = g[k];
    return c.utf8 == "-" && k + 1 < g.size() && IsDigit(g[k + 1]) && c.right - c.left + 1 >= 2 * Height(c) &&
           c.right - c.left + 1 >= kMinusWidth * height && g[k + 1].left - c.right - 1 <= kMinusGap * height;
  };
  const auto speck = [&](const Glyph& c) { return ((IsMark(c) || IsSmallSign(c)) && tiny(c)) || doubtfulMark(c); };
  while (!g.empty() && speck(g.front()) && !minus(0)) g.erase(g.begin());
  std::erase_if(g, [&](const Glyph& c) { return !IsMark(c) && !IsSmallSign(c) && Size(c) < kTinyCharacter * height; });
  // A point, a comma or a colon ends a word on its base line (the median bottom of its
  // letters and digits): a small one that ends it clear above the line is a speck, which the
  // models read as any of them.
  std::vector<int> bottoms;
  for (const Glyph& c : g)
    if (!IsMark(c) && !IsSmallSign(c)) bottoms.push_back(c.bottom);
  int baseLine = 0;
  if (!bottoms.empty()) {
    std::nth_element(bottoms.begin(), bottoms.begin() + static_cast<std::ptrdiff_t>(bottoms.size() / 2), bottoms.end());
    baseLine = bottoms[bottoms.size() / 2];
  }
  const auto floating = [&](const Glyph& c) {
    static constexpr std::string_view kPoints[] = {".", ",", ":", ";"};
    return !bottoms.empty() && std::find(std::begin(kPoints), std::end(kPoints), c.utf8) != std::end(kPoints) &&
           Size(c) <= kTinyMark * height && baseLine - c.bottom > kAboveBaseLine * height;
  };
  while (!g.empty() && (doubtfulMark(g.back()) || floating(g.back()))) g.pop_back();
}

// A diameter sign before a value. The models read it as "@", "Ø" and its kin, or as a digit
// or a round letter; read as those, it is told from a real digit by its stroke, which runs
// below the base line of the digits after it by a fifth of their height or more, where no
// lining digit reaches. Vertical text's boxes do not lie in its writing frame and keep
// their reading.
void ReadDiameterSignAtStart(Word& w, bool horizontal) {
  static constexpr std::string_view kReadFor[] = {"@",        "\xC3\x98", "\xC3\xB8", "\xE2\x88\x85",
                                                  "\xCE\xA6", "\xCF\x95"};  // Ø ø ∅ Φ ϕ
  static constexpr std::string_view kRound[] = {"0", "9", "o", "O", "Q"};
  static constexpr std::string_view kDescender[] = {"p", "y", "g", "q"};
  std::vector<Glyph>& g = w.glyphs;
  const auto sign = [&](const Glyph& c) {
    return std::find(std::begin(kReadFor), std::end(kReadFor), c.utf8) != std::end(kReadFor) ||
           std::find(std::begin(kDescender), std::end(kDescender), c.utf8) != std::end(kDescender);
  };
  // A one read as a bar-like letter between such a sign and a digit ("gl2" for "φ12").
  if (g.size() >= 3 && (sign(g[0]) || g[0].utf8 == kPhi) &&
      (g[1].utf8 == "l" || g[1].utf8 == "I" || g[1].utf8 == "|") && IsDigit(g[2]))
    g[1].utf8 = "1";
  if (g.size() < 2 || !IsDigit(g[1])) return;
  if (std::find(std::begin(kReadFor), std::end(kReadFor), g[0].utf8) != std::end(kReadFor)) {
    g[0].utf8 = kPhi;
    return;
  }
  if (!horizontal) return;
  // A letter with a descender before a value ("p12", "y8", "g25") is the sign: no value
  // starts with one.
  if (std::find(std::begin(kDescender), std::end(kDescender), g[0].utf8) != std::end(kDescender)) {
    g[0].utf8 = kPhi;
    return;
  }
  std::vector<int> bottoms, heights, widths;
  for (std::size_t i = 1; i < g.size() && IsDigit(g[i]); ++i) {
    bottoms.push_back(g[i].bottom);
    heights.push_back(Height(g[i]));
    widths.push_back(g[i].right - g[i].left + 1);
  }
  // Medians: a speck touching one digit stretches its box.
  const auto median = [](std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const int baseLine = median(bottoms), height = median(heights), width = median(widths);
  const double descent = std::max(2.0, kDiameterDescent * height);
  if (g[0].bottom - baseLine < descent) return;
  // A "(" is one as wide as a digit, where a parenthesis is narrow.
  const bool round = std::find(std::begin(kRound), std::end(kRound), g[0].utf8) != std::end(kRound);
  const bool wide = g[0].right - g[0].left + 1 >= kDiameterWidth * width;
  if (round || (g[0].utf8 == "(" && wide)) {
    g[0].utf8 = kPhi;
    return;
  }
  // A digit whose box holds the sign before it as well: wider than two of its peers and
  // reaching below them. The sign takes the box's left part.
  if (IsDigit(g[0]) && g[0].right - g[0].left + 1 >= kMergedWidth * width) {
    Glyph sign = g[0];
    sign.utf8 = kPhi;
    sign.right = g[0].right - width;
    g[0].left = sign.right + 1;
    g[0].bottom = std::min(g[0].bottom, baseLine);
    g.insert(g.begin(), sign);
  }
}

// The sign may follow a count of holes ("2-φ6.6"): it is read from the glyph after the hyphen.
void ReadDiameterSign(Word& w, bool horizontal) {
  std::vector<Glyph>& g = w.glyphs;
  std::size_t at = 0;
  while (at < g.size() && IsDigit(g[at])) ++at;
  if (at == 0 || at + 2 >= g.size() || (g[at].utf8 != "-" && g[at].utf8 != "\xEF\xBC\x8D")) {
    ReadDiameterSignAtStart(w, horizontal);
    return;
  }
  Word sign;
  sign.glyphs.assign(g.begin() + static_cast<std::ptrdiff_t>(at + 1), g.end());
  ReadDiameterSignAtStart(sign, horizontal);
  g.resize(at + 1);
  g.insert(g.end(), sign.glyphs.begin(), sign.glyphs.end());
}

// A fit's letter stands between a size and its grade ("φ12g6", "25H7"); the models read a
// lowercase "g" as "9" ("φ1296"). A "9" among a value's digits whose box starts clearly below
// their tops and reaches clearly below their base line is the letter, and so is an "8" read
// for it: no digit hangs so.
constexpr double kFitLetterDrop = 0.2;
void ReadFitLetters(Word& w) {
  std::vector<Glyph>& g = w.glyphs;
  std::vector<int> tops, bottoms, heights;
  for (const Glyph& c : g)
    if (IsDigit(c) && c.utf8 != "9" && c.utf8 != "8")
      tops.push_back(c.top), bottoms.push_back(c.bottom), heights.push_back(Height(c));
  if (tops.size() < 2) return;
  const auto median = [](std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const int top = median(tops), bottom = median(bottoms), height = median(heights);
  for (std::size_t i = 1; i + 1 < g.size(); ++i)
    if ((g[i].utf8 == "9" || g[i].utf8 == "8") && IsDigit(g[i - 1]) && IsDigit(g[i + 1]) &&
        g[i].top - top > kFitLetterDrop * height && g[i].bottom - bottom > kFitLetterDrop * height)
      g[i].utf8 = "g";
}

// Tesseract reads a zero after a radius sign or beside a decimal point as the letter O
// ("RO.5"): an "O" or "o" that a digit or a decimal point follows, and that starts a word or follows
// a digit, a point or a sign of a value (R, φ, ±), is a zero.
void ReadZeros(Word& w) {
  std::vector<Glyph>& g = w.glyphs;
  const auto valueSign = [](const Glyph& c) { return c.utf8 == "R" || c.utf8 == kPhi || c.utf8 == "\xC2\xB1"; };
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    if (g[i].utf8 != "O" && g[i].utf8 != "o") continue;
    const bool before = i == 0 || IsDigit(g[i - 1]) || g[i - 1].utf8 == "." || valueSign(g[i - 1]);
    const bool after = IsDigit(g[i + 1]) || (g[i + 1].utf8 == "." && i + 2 < g.size() && IsDigit(g[i + 2]));
    if (before && after) g[i].utf8 = "0";
  }
}

// A radius is "R" and a value: in a word of "R" and digits, points and their look-alikes
// alone, the look-alikes the models read for digits ("RS", "RI", "RO.5") are the digits.
void ReadRadius(Word& w) {
  static constexpr std::pair<std::string_view, const char*> kLookAlikes[] = {
      {"S", "5"}, {"s", "5"}, {"O", "0"}, {"o", "0"}, {"l", "1"}, {"I", "1"}, {"|", "1"}};
  std::vector<Glyph>& g = w.glyphs;
  if (g.size() < 2 || g[0].utf8 != "R" || g.back().utf8 == ".") return;
  const auto lookAlike = [](const Glyph& c) {
    return std::find_if(std::begin(kLookAlikes), std::end(kLookAlikes),
                        [&](const auto& p) { return p.first == c.utf8; });
  };
  for (std::size_t i = 1; i < g.size(); ++i)
    if (!IsDigit(g[i]) && g[i].utf8 != "." && lookAlike(g[i]) == std::end(kLookAlikes)) return;
  for (std::size_t i = 1; i < g.size(); ++i)
    if (const auto* p = lookAlike(g[i]); p != std::end(kLookAlikes)) g[i].utf8 = p->second;
}

// Material codes name steels by letters and digits ("SS400", "S45C", "SUS304"), and no
// drawing writes a dollar sign: a "$" (or its full-width form) before a letter is an "S".
// Starting a word, "$5" and three digits is the rolled steel "SS" of that grade (SS330,
// SS400, SS490, SS540), its second "S" read as a five. After a count of holes and before a
// digit ("2-$6.6") it is the diameter sign, whose stroke runs through its bowl as the
// dollar's runs through its "S".
void ReadMaterial(Word& w) {
  std::vector<Glyph>& g = w.glyphs;
  const auto dollar = [](const Glyph& c) { return c.utf8 == "$" || c.utf8 == "\xEF\xBC\x84"; };
  const auto letter = [](const Glyph& c) {
    return c.utf8.size() == 1 && std::isalpha(static_cast<unsigned char>(c.utf8[0]));
  };
  const auto hyphen = [](const Glyph& c) { return c.utf8 == "-" || c.utf8 == "\xEF\xBC\x8D"; };
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    if (!dollar(g[i])) continue;
    if (letter(g[i + 1])) {
      g[i].utf8 = "S";
    } else if (i == 0 && g.size() == 5 && g[1].utf8 == "5") {
      std::string grade;
      for (std::size_t k = 2; k < 5; ++k) grade += g[k].utf8;
      for (const char* known : {"330", "400", "490", "540"})
        if (grade == known) g[0].utf8 = g[1].utf8 = "S";
    } else if (i >= 2 && hyphen(g[i - 1]) && IsDigit(g[i + 1]) &&
               std::all_of(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(i - 1),
                           [](const Glyph& c) { return IsDigit(c); })) {
      g[i].utf8 = kPhi;
    }
  }
}

// Strokes are lines, not text: a word of vertical bars alone ("|", "｜", "¦") is an extension
// or leader line, or a table's rule, that the models read where a line stands among texts.
bool BarsAlone(const Word& w) {
  return !w.glyphs.empty() && std::all_of(w.glyphs.begin(), w.glyphs.end(), [](const Glyph& c) {
    return c.utf8 == "|" || c.utf8 == "\xEF\xBD\x9C" || c.utf8 == "\xC2\xA6";
  });
}

// A value is one word: Tesseract parts it at a point it sets apart ("120±0 .1", "-0. 05").
// A word that ends with a digit before one that starts with a point and a digit, or ends with
// a digit and a point before one that starts with a digit, joins it when less than half the
// characters' height of paper stands between them.
void JoinSplitValues(TextLine& line, double height) {
  std::vector<Word>& w = line.words;
  // The Japanese model reads a diameter sign as a kana of its shape, a word of its own before
  // the value ("の12g6", "ゅ25H7", "る12"): before a value of letters, digits and points alone, it is the sign.
  static constexpr std::string_view kKanaFor[] = {"\xE3\x81\xAE", "\xE3\x82\x85", "\xE3\x82\x8B"};  // の ゅ る
  const auto alphanumeric = [](const Glyph& c) {
    return c.utf8 == "." || (c.utf8.size() == 1 && std::isalnum(static_cast<unsigned char>(c.utf8[0])));
  };
  for (std::size_t k = 1; k < w.size(); ++k) {
    std::vector<Glyph>&a = w[k - 1].glyphs, &b = w[k].glyphs;
    // Alone, or after a count of holes ("2-φ6.6").
    const bool counted = a.size() >= 3 && (a[a.size() - 2].utf8 == "-" || a[a.size() - 2].utf8 == "\xEF\xBC\x8D") &&
                         std::all_of(a.begin(), a.end() - 2, [](const Glyph& c) { return IsDigit(c); });
    if ((a.size() == 1 || counted) &&
        std::find(std::begin(kKanaFor), std::end(kKanaFor), a.back().utf8) != std::end(kKanaFor) &&
        IsDigit(b.front()) && std::all_of(b.begin(), b.end(), alphanumeric) &&
        b.front().left - a.back().right - 1 < 0.5 * height) {
      a.back().utf8 = kPhi;
      a.insert(a.end(), b.begin(), b.end());
      w.erase(w.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  for (std::size_t k = 1; k < w.size();) {
    const std::vector<Glyph>&a = w[k - 1].glyphs, &b = w[k].glyphs;
    // A count of holes before a diameter ("2-" and "φ6.6").
    const bool count = a.size() >= 2 && (a.back().utf8 == "-" || a.back().utf8 == "\xEF\xBC\x8D") &&
                       std::all_of(a.begin(), a.end() - 1, [](const Glyph& c) { return IsDigit(c); }) &&
                       b.size() >= 2 && b[0].utf8 == kPhi && IsDigit(b[1]);
    const bool pointAfter = b.size() >= 2 && b[0].utf8 == "." && IsDigit(b[1]) && IsDigit(a.back());
    const bool pointBefore = a.size() >= 2 && a.back().utf8 == "." && IsDigit(a[a.size() - 2]) && IsDigit(b.front());
    if ((count || pointAfter || pointBefore) && b.front().left - a.back().right - 1 < 0.5 * height) {
      w[k - 1].glyphs.insert(w[k - 1].glyphs.end(), b.begin(), b.end());
      w.erase(w.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
}

void Bound(TextLine& line) {
  bool first = true;
  for (const Word& w : line.words)
    for (const Glyph& g : w.glyphs) {
      if (first) {
        line.left = g.left, line.top = g.top, line.right = g.right, line.bottom = g.bottom;
        first = false;
        continue;
      }
      line.left = std::min(line.left, g.left);
      line.top = std::min(line.top, g.top);
      line.right = std::max(line.right, g.right);
      line.bottom = std::max(line.bottom, g.bottom);
    }
}

// The line cut at every gap wider than two character heights.
std::vector<TextLine> CutAtGaps(TextLine line) {
  const double limit = kSeparateTexts * CharacterHeight(line);
  std::vector<TextLine> out;
  TextLine piece;
  for (Word& w : line.words) {
    if (!piece.words.empty() && w.glyphs.front().left - piece.words.back().glyphs.back().right - 1 > limit) {
      Bound(piece);
      out.push_back(std::move(piece));
      piece = TextLine{};
    }
    piece.words.push_back(std::move(w));
  }
  if (!piece.words.empty()) {
    Bound(piece);
    out.push_back(std::move(piece));
  }
  return out;
}

// Rows top to bottom (a line joins a row when its middle lies within the row's first line),
// left to right within a row.
void ReadingOrder(std::vector<TextLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TextLine& a, const TextLine& b) { return a.top + a.bottom < b.top + b.bottom; });
  for (std::size_t row = 0; row < lines.size();) {
    std::size_t end = row + 1;
    while (end < lines.size() && (lines[end].top + lines[end].bottom) / 2 <= lines[row].bottom) ++end;
    std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(row), lines.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const TextLine& a, const TextLine& b) { return a.left < b.left; });
    row = end;
  }
}

void Move(int dx, int dy, int* left, int* top, int* right, int* bottom) {
  *left += dx;
  *right += dx - 1;  // Tesseract's right and bottom are exclusive
  *top += dy;
  *bottom += dy - 1;
}

}  // namespace

std::vector<TextLine> ReadLines(tesseract::ResultIterator* it, int dx, int dy) {
  std::vector<TextLine> lines;
  constexpr auto kSymbol = tesseract::RIL_SYMBOL;
  if (!it || it->Empty(kSymbol)) return lines;
  bool newWord = true;
  do {
    if (it->Empty(kSymbol)) continue;
    std::unique_ptr<char[]> text(it->GetUTF8Text(kSymbol));
    if (!text || !text[0]) continue;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) {
      TextLine& line = lines.emplace_back();
      it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
      Move(dx, dy, &line.left, &line.top, &line.right, &line.bottom);
      newWord = true;
    }
    if (newWord || it->IsAtBeginningOf(tesseract::RIL_WORD)) lines.back().words.emplace_back();
    Glyph g;
    g.utf8 = text.get();
    it->BoundingBox(kSymbol, &g.left, &g.top, &g.right, &g.bottom);
    Move(dx, dy, &g.left, &g.top, &g.right, &g.bottom);
    g.confidence = it->Confidence(kSymbol);
    lines.back().words.back().glyphs.push_back(std::move(g));
    newWord = it->IsAtFinalElement(tesseract::RIL_WORD, kSymbol);
  } while (it->Next(kSymbol));
  return lines;
}

double Sureness(const std::vector<TextLine>& lines) {
  double sum = 0;
  std::size_t n = 0;
  for (const TextLine& line : lines)
    for (const Word& w : line.words)
      for (const Glyph& g : w.glyphs) {
        sum += g.confidence;
        ++n;
      }
  return n ? sum / static_cast<double>(n) : 0;
}

void CleanLines(std::vector<TextLine>& lines, bool horizontal) {
  // The window's text height: the median of its lines' character heights, each line counted
  // once a character.
  std::vector<double> heights;
  for (const TextLine& line : lines)
    for (const Word& w : line.words) heights.insert(heights.end(), w.glyphs.size(), CharacterHeight(line));
  double textHeight = 0;
  if (!heights.empty()) {
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    textHeight = heights[heights.size() / 2];
  }
  std::vector<TextLine> out;
  for (TextLine& line : lines) {
    const double height = CharacterHeight(line);
    if (height < kSpeckLine * textHeight) continue;  // specks found as a text of their own
    for (Word& w : line.words) {
      DropSpeckles(w, height);
      ReadDiameterSign(w, horizontal);
      if (horizontal) ReadFitLetters(w);
      ReadZeros(w);
      ReadRadius(w);
      ReadMaterial(w);
      if (horizontal && BarsAlone(w)) w.glyphs.clear();
    }
    std::erase_if(line.words, [](const Word& w) { return w.glyphs.empty(); });
    if (horizontal) JoinSplitValues(line, height);
    if (line.words.empty()) continue;
    if (!horizontal) {
      out.push_back(std::move(line));
      continue;
    }
    for (TextLine& piece : CutAtGaps(std::move(line))) out.push_back(std::move(piece));
  }
  if (horizontal) ReadingOrder(out);
  lines = std::move(out);
}

}  // namespace ocrsys
