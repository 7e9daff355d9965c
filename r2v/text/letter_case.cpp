// Letter case by height in the line: a glyph keeps a character's shape, not its size, so the
// classifiers cannot tell "o" from "O" or a degree sign from either. The characters beside
// one in its line that can be told apart by shape give the line's capital and small-letter
// heights and its foot; the character's own height and foot decide.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>

#include "text/character_recognition.h"

namespace {

// Capitals that are their small letters scaled.
constexpr char kTwinCapitals[] = "COSVWXZ";
// Characters that stand as high as a capital, and small letters of no ascender or descender.
// ("I" is left out: it may be an "l" or the stem of an "i" whose dot was lost.)
constexpr char kCapitalHigh[] = "0123456789ABDEFGHJKLMNPQRTUYbdfhk";
constexpr char kSmallHigh[] = "aemnru";
constexpr char kDegree[] = "\x81\x8b";  // "°" in code page 932
// A neighbour is looked for this many of the character's heights either side along the line.
constexpr double kReach = 4.0;
// Characters of one word stand nearer than this share of their height.
constexpr double kWordGap = 0.5;

double Height(const TextBox& b) { return b.maxY - b.minY + 1; }
double Width(const TextBox& b) { return b.maxX - b.minX + 1; }

bool OneOf(const char* label, const char* set) {
  return label[0] && !label[1] && std::strchr(set, label[0]) != nullptr;
}

struct Neighbours {
  const TextBox* capital = nullptr;
  const TextBox* small = nullptr;
  double capitalGap = 1e300, smallGap = 1e300;
  bool smallOnLeft = false;  // the nearest small letter stands before the character
};

// The nearest characters of each height class in the line of `self`.
Neighbours InLine(const std::vector<CharItem>& chars, const std::vector<TextBox>& boxes, std::size_t self) {
  const TextBox& b = boxes[self];
  const double reach = kReach * Height(b);
  Neighbours found;
  for (std::size_t j = 0; j < chars.size(); ++j) {
    const CharResult& o = chars[j].result;
    if (j == self || o.angle != chars[self].result.angle) continue;
    const TextBox& c = boxes[j];
    if (c.minY > b.maxY || c.maxY < b.minY) continue;
    const double gap = std::max(c.minX - b.maxX, b.minX - c.maxX);
    if (gap > reach) continue;
    if (OneOf(o.label, kCapitalHigh) && gap < found.capitalGap) {
      found.capitalGap = gap;
      found.capital = &c;
    } else if (OneOf(o.label, kSmallHigh) && gap < found.smallGap) {
      found.smallGap = gap;
      found.small = &c;
      found.smallOnLeft = c.maxX < b.minX;
    }
  }
  return found;
}

// Whether a character of box b stands as high as the line's small letters.
bool Small(const TextBox& b, const Neighbours& n) {
  if (n.capital) return Height(b) < 0.8 * Height(*n.capital);
  return n.small && Height(b) < 1.2 * Height(*n.small);
}

}  // namespace

void textSettleCase(std::vector<CharItem>& chars) {
  std::map<int, std::vector<TextBox>> framed;  // the boxes in the frame of each angle met
  for (std::size_t i = 0; i < chars.size(); ++i) {
    CharResult& r = chars[i].result;
    const std::string label = LabelText(r.label);
    const bool ring = label == "O" || label == kDegree;
    if (!ring && label != "I" && !OneOf(r.label, kTwinCapitals)) continue;
    std::vector<TextBox>& boxes = framed[r.angle];
    if (boxes.empty())
      for (const CharItem& ch : chars) boxes.push_back(textFrameBox(ch.node.pixels, r.angle));
    const Neighbours n = InLine(chars, boxes, i);
    const TextBox& b = boxes[i];
    const TextBox* ref = n.capital ? n.capital : n.small;
    if (label == "I") {
      // A bar after a small letter is an "l" (a capital "I" starts its word).
      if (n.small && n.smallOnLeft && n.smallGap < n.capitalGap) SetLabel(r.label, "l");
    } else if (ring && ref && b.maxY < ref->maxY - 0.3 * Height(*ref) && Height(b) < 0.6 * Height(*ref)) {
      SetLabel(r.label, kDegree);  // a small ring at the top of the line
    } else if (label == kDegree) {
      if (ref) SetLabel(r.label, Small(b, n) ? "o" : "O");  // a ring down to the line's foot
    } else if (Small(b, n)) {
      r.label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r.label[0])));
    }
  }
}

namespace {

// Kana with a small form, in code page 932: the small form's code is one below its own.
constexpr const char* kKanaWithSmallForm[] = {
    "\x83\x41", "\x83\x43", "\x83\x45", "\x83\x47", "\x83\x49", "\x83\x63", "\x83\x84", "\x83\x86", "\x83\x88",
    "\x83\x8f",  // アイウエオツヤユヨワ
    "\x82\xa0", "\x82\xa2", "\x82\xa4", "\x82\xa6", "\x82\xa8", "\x82\xc2", "\x82\xe2", "\x82\xe4", "\x82\xe6",
    "\x82\xed",  // あいうえおつやゆよわ
};
constexpr char kLongVowel[] = "\x81\x5b";  // "ー"
constexpr char kKanjiOne[] = "\x88\xea";   // "一"
// A kana less than this share of the largest Japanese character beside it (the larger of
// width and height), or set in from their start by more than this share of their height
// across the writing direction and held to their end, is a small kana.
constexpr double kSmallKana = 0.75;
constexpr double kSmallKanaDrop = 0.2;

// Characters drawn alike in several scripts, each form under its script: hiragana, katakana,
// kanji, Latin (empty where the script has none).
enum Script { kHiragana, kKatakana, kKanji, kLatin, kScripts };
constexpr const char* kLookAlike[][kScripts] = {
    {"\x82\xd6", "\x83\x77", "", ""},  // へ ヘ
    {"\x82\xd7", "\x83\x78", "", ""},  // べ ベ
    {"\x82\xd8", "\x83\x79", "", ""},  // ぺ ペ
    {"\x82\xad", "", "", "<"},         // く <
    {"", "\x83\x4a", "\x97\xcd", ""},  // カ 力
    {"", "\x83\x47", "\x8d\x48", ""},  // エ 工
    {"", "\x83\x6a", "\x93\xf1", ""},  // ニ 二
    {"", "\x83\x6e", "\x94\xaa", ""},  // ハ 八
};
constexpr int kNoGroup = -1;
int LookAlikeGroup(const char* l) {
  for (int g = 0; g < static_cast<int>(std::size(kLookAlike)); ++g)
    for (const char* form : kLookAlike[g])
      if (form[0] && SameLabel(l, form)) return g;
  return kNoGroup;
}

bool Katakana(const char* l) {
  const auto a = static_cast<unsigned char>(l[0]), b = static_cast<unsigned char>(l[1]);
  return a == 0x83 && b >= 0x40 && b <= 0x96 && !l[2];
}
// Kana, kanji and the marks of Japanese writing: two bytes of code page 932.
bool Japanese(const char* l) {
  const auto a = static_cast<unsigned char>(l[0]);
  return a >= 0x81 && a <= 0xEA && l[1] && !l[2] && (a >= 0x82 || static_cast<unsigned char>(l[1]) == 0x5b);
}
bool Hiragana(const char* l) {
  const auto a = static_cast<unsigned char>(l[0]), b = static_cast<unsigned char>(l[1]);
  return a == 0x82 && b >= 0x9F && b <= 0xF1 && !l[2];
}
bool Kanji(const char* l) { return static_cast<unsigned char>(l[0]) >= 0x88 && l[1] && !l[2]; }
// The script a character is written in, kScripts for none (symbols, marks).
int ScriptOf(const char* l) {
  if (Hiragana(l)) return kHiragana;
  if (Katakana(l)) return kKatakana;
  if (Kanji(l)) return kKanji;
  if (l[0] && !l[1] && std::isalnum(static_cast<unsigned char>(l[0]))) return kLatin;
  return kScripts;
}
bool HasSmallForm(const char* l) {
  for (const char* k : kKanaWithSmallForm)
    if (l[0] == k[0] && l[1] == k[1] && !l[2]) return true;
  return false;
}

double Extent(const TextBox& b) { return std::max(b.maxX - b.minX, b.maxY - b.minY) + 1; }

}  // namespace

void textSettleKana(std::vector<CharItem>& chars) {
  std::map<int, std::vector<TextBox>> framed;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    CharResult& r = chars[i].result;
    const bool small = HasSmallForm(r.label), bar = LabelText(r.label) == kKanjiOne || LabelText(r.label) == "-";
    const int group = LookAlikeGroup(r.label);
    if (!small && !bar && group == kNoGroup) continue;
    std::vector<TextBox>& boxes = framed[r.angle];
    if (boxes.empty())
      for (const CharItem& ch : chars) boxes.push_back(textFrameBox(ch.node.pixels, r.angle));
    const TextBox& b = boxes[i];
    // Its neighbours along a row (overlapping it across the row) or along a column, within a
    // few of their sizes; it stands in the one of the nearer neighbour.
    struct Near {
      std::size_t j;
      bool row;
      double gap;
    };
    std::vector<Near> near;
    double rowGap = 1e300, columnGap = 1e300;
    for (std::size_t j = 0; j < chars.size(); ++j) {
      const CharResult& o = chars[j].result;
      if (j == i || o.angle != r.angle || !o.label[0]) continue;
      const TextBox& c = boxes[j];
      const bool row = c.minY <= b.maxY && c.maxY >= b.minY, column = c.minX <= b.maxX && c.maxX >= b.minX;
      if (!row && !column) continue;
      const double gap = row ? std::max(c.minX - b.maxX, b.minX - c.maxX) : std::max(c.minY - b.maxY, b.minY - c.maxY);
      if (gap > kReach * Extent(c)) continue;
      near.push_back({j, row, gap});
      (row ? rowGap : columnGap) = std::min(row ? rowGap : columnGap, gap);
    }
    const bool inRow = rowGap <= columnGap;
    // The largest Japanese character beside it (full-size kana and kanji) and the nearest
    // characters before and after it.
    double largest = 0, tall = 0, start = 1e300, end = -1e300, before = 1e300, next = 1e300;
    const char* previous = nullptr;
    const char* after = nullptr;
    for (const Near& n : near) {
      if (n.row != inRow) continue;
      const char* o = chars[n.j].result.label;
      const TextBox& c = boxes[n.j];
      const bool isBefore = inRow ? c.maxX < b.minX : c.maxY < b.minY;
      if (isBefore && n.gap < before) before = n.gap, previous = o;
      if (!isBefore && n.gap < next) next = n.gap, after = o;
      if (Japanese(o) && !HasSmallForm(o) && LabelText(o) != kLongVowel && LabelText(o) != kKanjiOne) {
        largest = std::max(largest, Extent(c));
        tall = std::max(tall, inRow ? Height(c) : Width(c));
        start = std::min(start, inRow ? c.minY : c.minX);
        end = std::max(end, inRow ? c.maxY : c.maxX);
      }
    }
    if (group != kNoGroup) {
      // The script of its word: of its neighbours when they agree (or one of them is none).
      const int was = previous ? ScriptOf(previous) : kScripts, then = after ? ScriptOf(after) : kScripts;
      const int script = was == kScripts ? then : then == kScripts || then == was ? was : kScripts;
      if (script != kScripts && kLookAlike[group][script][0]) SetLabel(r.label, kLookAlike[group][script]);
    }
    if (HasSmallForm(r.label)) {
      // Small kana stand at the foot of a row, at the right of a column (a flat kana such as
      // "つ" stands in the middle).
      const double drop = largest > 0 ? ((inRow ? b.minY : b.minX) - start) / tall : 0;
      const double rest = largest > 0 ? (end - (inRow ? b.maxY : b.maxX)) / tall : 0;
      if (largest > 0 && (Extent(b) < kSmallKana * largest || (drop > kSmallKanaDrop && rest < drop / 2)))
        r.label[1] = static_cast<char>(r.label[1] - 1);
    } else if (bar && inRow && previous && Katakana(previous)) {
      SetLabel(r.label, kLongVowel);  // a bar after katakana lengthens its vowel
    } else if (bar && inRow && (previous || after) && !(previous && Japanese(previous)) &&
               !(after && Japanese(after))) {
      SetLabel(r.label, "-");  // between letters and digits
    }
  }
}

void textSettleZeros(std::vector<CharItem>& chars) {
  std::map<int, std::vector<TextBox>> framed;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    CharResult& r = chars[i].result;
    const bool bar = OneOf(r.label, "Il"), hash = OneOf(r.label, "#");
    if (!OneOf(r.label, "O0") && !bar && !hash) continue;
    std::vector<TextBox>& boxes = framed[r.angle];
    if (boxes.empty())
      for (const CharItem& ch : chars) boxes.push_back(textFrameBox(ch.node.pixels, r.angle));
    const TextBox& b = boxes[i];
    // Its neighbours in its word: on its line, nearer than a space.
    bool digit = false, letter = false, digitBefore = false, digitAfter = false;
    for (std::size_t j = 0; j < chars.size(); ++j) {
      const char* o = chars[j].result.label;
      if (j == i || chars[j].result.angle != r.angle || !o[0] || o[1]) continue;
      const TextBox& c = boxes[j];
      if (c.minY > b.maxY || c.maxY < b.minY) continue;
      if (std::max(c.minX - b.maxX, b.minX - c.maxX) > kWordGap * Height(b)) continue;
      const auto ch = static_cast<unsigned char>(o[0]);
      const bool number = std::isdigit(ch) || ch == '.' || ch == ',' || ch == ':';
      digit = digit || number;
      letter = letter || std::isalpha(ch);
      (c.maxX < b.minX ? digitBefore : digitAfter) |= number;
    }
    // An open "4" is drawn much as "#", and a "#" stands before its number, never after a digit:
    // after one among digits alone it is a "4"; one before a number stays, marked unsure.
    if (hash) {
      if (digitBefore && !letter)
        SetLabel(r.label, "4");
      else if (digitAfter)
        r.margin = 0;
      continue;
    }
    // A digit or decimal point beside it makes it a digit ("C0.5", "M10"); letters alone a
    // letter ("ROD", "NO"). A bar is a "1" among digits alone ("2087I", "I:50").
    if (bar) {
      if (digit && !letter) SetLabel(r.label, "1");
    } else if (digit)
      SetLabel(r.label, "0");
    else if (letter)
      SetLabel(r.label, "O");
  }
}

namespace {

// The character a look-alike stands for, as icrLookAlike groups them.
std::string ShapeOf(const char* label) {
  const std::string l = LabelText(label);
  if (l.size() == 1) {
    const char c = l[0];
    if (std::strchr("Oo0", c)) return "O";
    if (std::strchr("Il1|", c)) return "I";
    if (std::strchr("cosvwxz", c)) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return c == '-' ? kKanjiOne : l;
  }
  if (l == kDegree) return "O";
  if (l == kLongVowel) return kKanjiOne;
  if (l.size() == 2)
    for (const char* k : kKanaWithSmallForm)
      if (l[0] == k[0] && static_cast<char>(l[1] + 1) == k[1]) return k;
  const int group = LookAlikeGroup(label);
  return group == kNoGroup ? l : std::string("\x01") + static_cast<char>('0' + group);
}

}  // namespace

bool icrLookAlike(const char* a, const char* b) { return SameLabel(a, b) || ShapeOf(a) == ShapeOf(b); }
