/*
 * Builds the UTF-8 characters a kind mask allows and folds recognised text between half-width and
 * full-width forms. Both work on CP932 codes through the qbase conversions and produce UTF-8 only
 * at the end. Narrowing looks a double-byte code up in a table built once, on first use; widening
 * calls the code page's conversion directly. FoldCompatibility runs FoldWidths with a fixed
 * parameter block, so a change to the folding rules reaches both.
 */
#include "charset.h"

#include <map>
#include <set>
#include <utility>

#include "qbase/cp932.h"

namespace ocrsys {
namespace {

enum class Kind { kNone, kSymbol, kAlpha, kNumber, kKatakana };

// Digits and letters are tested first because the symbol range spans them too. Space and control
// codes have no kind.
Kind AsciiKind(unsigned char c) {
  if (c >= '0' && c <= '9') return Kind::kNumber;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Kind::kAlpha;
  if (c >= 0x21 && c <= 0x7E) return Kind::kSymbol;
  return Kind::kNone;
}

// Needs two bytes. The casts keep a byte of 0x80 or more from sign-extending into the high half.
std::uint16_t Code(std::string_view two) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(two[0]) << 8 | static_cast<unsigned char>(two[1]));
}

// Full-width codes back to the half-width bytes they come from: ASCII 0x21-0x7E, and the
// katakana with their marks (voiced forms to two bytes). Built from the code page's own
// full-width conversion so that both directions agree.
struct HalfForms {
  std::map<std::uint16_t, std::pair<std::string, Kind>> of;
  HalfForms() {
    for (int c = 0x21; c <= 0x7E; ++c) {
      const std::string half(1, static_cast<char>(c));
      of[Code(qbase::ToFullWidth(half))] = {half, AsciiKind(static_cast<unsigned char>(c))};
    }
    // Katakana letters, the long vowel and the marks (0xA6-0xDF); the punctuation 0xA1-0xA5 stays.
    for (int c = 0xA6; c <= 0xDF; ++c) {
      const std::string half(1, static_cast<char>(c));
      of[Code(qbase::ToFullWidth(half))] = {half, Kind::kKatakana};
      for (char mark : {'\xDE', '\xDF'}) {
        const std::string pair = half + mark;
        const std::string full = qbase::ToFullWidth(pair);
        // A mark that does not join its letter gives a longer result and is skipped; emplace keeps
        // a code entered earlier.
        if (full.size() == 2) of.emplace(Code(full), std::make_pair(pair, Kind::kKatakana));
      }
    }
  }
};

const HalfForms& Halves() {
  static const HalfForms halves;
  return halves;
}

bool WantsHalf(Kind kind, const YndRecogParam& p) {
  switch (kind) {
    case Kind::kSymbol: return p.halfSymbol == 1;
    case Kind::kAlpha: return p.halfAlpha == 1;
    case Kind::kNumber: return p.halfNum == 1;
    case Kind::kKatakana: return p.halfKata == 1;
    case Kind::kNone: break;
  }
  // kNone ends here too, so code that widens must test for it first, or spaces would be widened.
  return false;
}

void AddRange(std::set<std::string>& out, std::uint16_t first, std::uint16_t last) {
  for (unsigned code = first; code <= last; ++code) {
    std::string cp;
    if (code < 0x100) {
      cp.assign(1, static_cast<char>(code));
    } else {
      // A range may run across lead bytes: after 0x88FC the next valid code is 0x8940, and those
      // between are skipped.
      if (!qbase::IsLeadByte(code >> 8) || !qbase::IsTrailByte(code & 0xFF)) continue;
      cp = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    }
    const std::string utf8 = qbase::ToUtf8(cp);
    if (utf8 != "\xEF\xBF\xBD" && utf8 != "?") out.insert(utf8);
  }
}

// Half-width ranges and their full-width forms in one go.
void AddHalfAndFull(std::set<std::string>& out, std::uint16_t first, std::uint16_t last) {
  AddRange(out, first, last);
  for (unsigned c = first; c <= last; ++c) {
    // Converted one by one, since neighbouring ASCII symbols do not have neighbouring full-width
    // codes.
    const std::string full = qbase::ToFullWidth(std::string(1, static_cast<char>(c)));
    if (full.size() == 2) AddRange(out, Code(full), Code(full));
  }
}

}  // namespace

std::string Whitelist(std::uint16_t mask) {
  // No kind at all counts like all seven, and bits above the seven are ignored: 0x80 gives an
  // empty list.
  if ((mask & 127) == 127 || (mask & 127) == 0) return {};
  // A set, because the full-width symbols come up again in the 0x8141-0x81FC range.
  std::set<std::string> chars;
  if (mask & 1) {
    for (auto [a, b] : {std::pair{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}) AddHalfAndFull(chars, a, b);
    AddRange(chars, 0xA1, 0xA5);
    AddRange(chars, 0x8141, 0x81FC);
  }
  if (mask & 2) {
    AddHalfAndFull(chars, 'A', 'Z');
    AddHalfAndFull(chars, 'a', 'z');
  }
  if (mask & 4) AddHalfAndFull(chars, '0', '9');
  if (mask & 8) AddRange(chars, 0x829F, 0x82F1);
  if (mask & 16) {
    AddRange(chars, 0x8340, 0x8396);
    AddRange(chars, 0xA6, 0xDF);
    AddRange(chars, 0x815B, 0x815B);  // the long vowel mark
  }
  if (mask & 32) AddRange(chars, 0x889F, 0x9872);
  // The span crosses 0xA0-0xDF, which are no lead bytes in CP932; AddRange drops those codes.
  if (mask & 64) AddRange(chars, 0x989F, 0xEAA4);
  // The space stays: the models mark the end of a word with it.
  std::string out = " ";
  for (const std::string& c : chars) out += c;
  return out;
}

std::string FoldWidths(std::string_view s, const YndRecogParam& param) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = qbase::CharLength(s, i);
    if (n == 2) {
      const auto half = Halves().of.find(Code(s.substr(i, 2)));
      if (half != Halves().of.end() && WantsHalf(half->second.second, param))
        out += half->second.first;
      else
        out += s.substr(i, 2);
    } else if (qbase::IsHalfWidthKatakana(c)) {
      std::size_t take = 1;
      // A letter and its mark are widened together, so 0xB6 0xDE becomes one voiced character; a
      // mark is never the base of such a pair.
      if (i + 1 < s.size() && (s[i + 1] == '\xDE' || s[i + 1] == '\xDF') && c != 0xDE && c != 0xDF) take = 2;
      if (param.halfKata == 1 || c < 0xA6)
        out += s.substr(i, take);
      else
        out += qbase::ToFullWidth(s.substr(i, take));
      // Advances by one or two bytes here, so the common step below must be skipped.
      i += take;
      continue;
    } else if (AsciiKind(c) != Kind::kNone && !WantsHalf(AsciiKind(c), param)) {
      out += qbase::ToFullWidth(s.substr(i, 1));
    } else {
      out += s.substr(i, 1);
    }
    i += n;
  }
  return out;
}

std::string FoldCompatibility(std::string_view utf8) {
  YndRecogParam narrow{};
  // halfKata stays 0, which widens katakana while ASCII narrows.
  narrow.halfSymbol = narrow.halfAlpha = narrow.halfNum = 1;
  std::string cp = FoldWidths(qbase::FromUtf8(utf8), narrow);
  std::string out;
  for (std::size_t i = 0; i < cp.size(); i = qbase::CharNext(cp, i)) {
    // The table starts at 0x21 and so lacks the space. Stepping by whole characters keeps a trail
    // byte 0x81 before "@" from matching.
    if (cp.compare(i, 2, "\x81\x40") == 0)
      out += ' ';
    else
      out += cp.substr(i, qbase::CharLength(cp, i));
  }
  return qbase::ToUtf8(out);
}

// Expects the text to start on a character boundary; a sequence cut short yields the bits present.
// For E5 BA A6, n is 3 and the mask 0x0F: 5, then 0x17A, then 0x5EA6.
char32_t FirstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return c;
  const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (0x3F >> (n - 1));
  for (int k = 1; k < n && k < static_cast<int>(s.size()); ++k)
    cp = cp << 6 | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}

// Half-width katakana count, full-width ASCII does not, so callers treat full-width letters like
// Latin ones.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF61 && c <= 0xFF9F) ||
         (c >= 0x20000 && c <= 0x2FFFF);
}

}  // namespace ocrsys
