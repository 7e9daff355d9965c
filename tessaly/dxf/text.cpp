/*
 * Classifies, measures and converts the byte strings of drawings, and adds helpers for record
 * names, group codes and dates. Walks over Shift-JIS text ask isSjisPair before looking at single
 * bytes, because a trail byte can equal an ASCII backslash or letter. Escapes go from
 * convertUnicodeEscapes through parseUnicodeEscape to unicodeToLocal; two file-level variables
 * remember what was met until a caller clears or takes them. KanjiScan tells Shift-JIS from EUC
 * for one text or a whole slot, and the conversions between the two work on a copy that replaces
 * the text only if something changed.
 */
#include "dxf/text.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "db/components.h"
#include "db/model.h"
#include "qbase/cp932.h"

namespace tessaly {
namespace {

// Set even by a run that only analyses, and stays set over texts until clearUnicodeEscapesSeen.
bool gUnicodeEscapesSeen = false;
UnheldEscapes gUnheldEscapes;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "%%" codes of three characters; countTextChars leaves "v" out.
bool isPercentLetter(char c, bool withV) {
  switch (c) {
    case '%':
    case 'c':
    case 'C':
    case 'd':
    case 'D':
    case 'o':
    case 'O':
    case 'p':
    case 'P':
    case 'u':
    case 'U': return true;
    case 'v': return withV;
    default: return false;
  }
}

// The tests run left to right and a terminator is no digit, so a text ending early is not read
// past its end.
bool threeDigits(const char* p) { return isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]); }

// Decodes the first character only. Sequences of four bytes, cut sequences and the empty string
// give 0, which sjisToWide passes on as "no code point".
unsigned decodeUtf8(const std::string& s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (b(0) < 0x80) return b(0);
  if ((b(0) & 0xE0) == 0xC0 && s.size() >= 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if ((b(0) & 0xF0) == 0xE0 && s.size() >= 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return 0;
}

unsigned decimalDigits(unsigned v) {
  unsigned n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

}  // namespace

// Both versions must lie within DXF_EX2 to DXF_ACAD2000. An unknown version therefore gives 0 in
// either position, and callers that negate the result treat it like a newer one.
int isOlderVersion(int a, int b) {
  return a >= DXF_EX2 && a <= DXF_ACAD2000 && b >= DXF_EX2 && b <= DXF_ACAD2000 && a < b;
}

// The gap from 160 to 223 keeps the half-width katakana bytes (161 to 223) from being taken for
// the start of a pair.
int isSjisLeadByte(unsigned char c) { return (c >= 129 && c <= 159) || (c >= 224 && c <= 252); }
int isSjisTrailByte(unsigned char c) { return (c >= 64 && c <= 126) || (c >= 128 && c <= 252); }
int isSjisPair(const char* text) {
  return text && isSjisLeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0' &&
         isSjisTrailByte(static_cast<unsigned char>(text[1]));
}
int isHalfKatakanaByte(unsigned char c) { return c >= 161 && c <= 223; }
int isKatakanaLetterByte(unsigned char c) { return c >= 166 && c <= 223; }
int isHighByte(const char* p) { return p && static_cast<unsigned char>(*p) >= 128; }

// Stepping over whole pairs keeps a pattern such as a backslash from matching the trail byte 0x5C
// of a double-byte character. An empty pattern matches at the start, also in an empty text, where
// the loop never runs.
const char* sjisFind(const char* text, const char* pattern) {
  if (!text || !pattern) return nullptr;
  std::size_t n = std::strlen(pattern);
  for (const char* p = text; *p; p += isSjisPair(p) ? 2 : 1)
    if (std::strncmp(p, pattern, n) == 0) return p;
  return n == 0 ? text + std::strlen(text) : nullptr;
}

int percentCodeLength(const char* text) {
  if (!text || text[0] != '%' || text[1] != '%' || text[2] == '\0') return 0;
  if (isPercentLetter(text[2], true)) return 3;
  if (threeDigits(text + 2)) return 5;
  return 0;
}

int parseHex4(const char* text, unsigned* out) {
  if (!text) return 0;
  for (int i = 0; i < 4; ++i)
    if (!isHex(text[i])) return 0;
  // The copy ends the number after four digits: in "00B0F" the F is left out and the value is
  // 0xB0.
  char digits[5] = {text[0], text[1], text[2], text[3], '\0'};
  if (out) *out = static_cast<unsigned>(std::strtoul(digits, nullptr, 16));
  return 1;
}

int isHexString(const char* text, int n) {
  if (!text) return 0;
  int len = 0;
  for (const char* p = text; *p; ++p, ++len)
    if (!isHex(*p)) return 0;
  return len <= n ? 1 : 0;
}

int parseUnicodeEscape(unsigned* out, const char* text) {
  if (!text || text[0] != '\\' || (text[1] != 'U' && text[1] != 'u') || text[2] != '+') return 0;
  return parseHex4(text + 3, out);
}

// Counts steps, not bytes: "A%%d\U+00B0" has 11 bytes and moves on by 1, 3 and 7, which makes 3
// characters.
int countTextChars(const char* text, int version) {
  if (!text) return 0;
  bool before13 = isOlderVersion(version, DXF_R13J) != 0;
  int count = 0;
  std::size_t len = std::strlen(text);
  for (std::size_t i = 0; i < len; ++count) {
    const char* p = text + i;
    if (isSjisPair(p))
      i += 2;
    else if (p[0] == '%' && p[1] == '%') {
      if (p[2] != '\0' && isPercentLetter(p[2], false))
        i += 3;
      else if (threeDigits(p + 2))
        i += 5;
      else
        i += before13 && p[2] != '\0' ? 3 : 2;
    } else if (parseUnicodeEscape(nullptr, p))
      i += 7;
    else
      i += 1;
  }
  return count;
}

void removeRange(char* text, int start, int end) {
  if (!text || start >= end || start < 0) return;
  int len = static_cast<int>(std::strlen(text));
  if (start >= len) return;
  if (end > len) end = len;
  // The extra byte moves the terminator too, so the text stays closed even when everything from
  // start on is removed.
  std::memmove(text + start, text + end, static_cast<std::size_t>(len - end + 1));
}

unsigned sjisToWide(const char* text) {
  if (!isSjisPair(text)) return 0;
  std::string utf8 = qbase::ToUtf8(std::string_view(text, 2));
  unsigned cp = decodeUtf8(utf8);
  return cp == 0xFFFD ? 0 : cp;
}

// The three special symbols are settled by mode before the code page is asked. With -1 the caller
// must keep the escape itself: mode 3 fills out with "__", other unlisted modes leave it
// untouched.
int unicodeToLocal(std::string& out, unsigned codePoint, int mode) {
  struct Special {
    unsigned cp;
    const char* percent;
    const char* sjis;
  };
  static const Special kSpecials[] = {
      {0x00B0, "%%d", "\x81\x4B"}, {0x00B1, "%%p", "\x81\x7D"}, {0x2205, "%%c", "\x83\xD3"}};
  for (const Special& s : kSpecials) {
    if (s.cp != codePoint) continue;
    if (mode == 1)
      out = s.percent;
    else if (mode == 2)
      out = s.sjis;
    else if (mode == 3)
      out = "__";
    if (mode == 1 || mode == 2) return 1;
    return -1;
  }
  std::string local = codePoint == 0 || codePoint > 0xFFFF ? "?" : qbase::FromCodePoint(codePoint);
  // A "?" from the code page means there is no form, so it becomes "__", except when the code
  // point is the question mark itself.
  out = local == "?" && codePoint != '?' ? "__" : local;
  return 0;
}

// Builds the result beside the text, since p points into text during the walk. With analyseOnly 1
// the text and the count of unheld escapes stay as they were, but the flags are still worked out.
int convertUnicodeEscapes(std::string& text, int analyseOnly, int mode) {
  int flags = 0;
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    const char* p = text.c_str() + i;
    unsigned cp = 0;
    if (isSjisPair(p)) {
      result.append(p, 2);
      flags |= 2;
      i += 2;
    } else if (parseUnicodeEscape(&cp, p)) {
      gUnicodeEscapesSeen = true;
      std::string local;
      int r = unicodeToLocal(local, cp, mode);
      flags |= r == 1 ? 8 : 4;
      if (r == -1)
        result.append(p, 7);
      else
        result += local;
      // The order of the tests matters: the count goes up only for a replaced escape, and only the
      // first one since the last take is stored.
      if (r == 0 && local == "__" && analyseOnly != 1 && gUnheldEscapes.count++ == 0) gUnheldEscapes.first.assign(p, 7);
      i += 7;
    } else {
      result += *p;
      flags |= 1;
      ++i;
    }
  }
  if (analyseOnly != 1) text = result;
  return flags;
}

bool unicodeEscapesSeen() { return gUnicodeEscapesSeen; }

UnheldEscapes takeUnheldEscapes() {
  UnheldEscapes taken = gUnheldEscapes;
  gUnheldEscapes = UnheldEscapes{};
  return taken;
}
void clearUnicodeEscapesSeen() { gUnicodeEscapesSeen = false; }

namespace {

// The running state of the text-kind detection, shared over the texts of a slot.
struct KanjiScan {
  bool eucSign = false;
  int run = 0;
  // 1 Shift-JIS, 2 EUC when decided, else 0.
  int feed(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; p[i]; ++i) {
      // One valid pair settles Shift-JIS at once, even when an earlier text left eucSign set. That
      // sign only counts in result(), after all texts have passed without a decision.
      if (isSjisPair(text + i)) return 1;
      unsigned char c = p[i];
      if ((c >= 128 && c <= 160) || c >= 224) {
        eucSign = true;
        run = 0;
      } else if (c >= 161 && c <= 223 && i > 0 && p[i - 1] == 0x8E) {
        eucSign = true;
        if (++run > 3) return 2;
      } else {
        run = 0;
      }
    }
    return 0;
  }
  int result() const { return eucSign ? 2 : 0; }
};

}  // namespace

int detectKanjiCodeOfText(const char* text) {
  KanjiScan scan;
  int decided = text ? scan.feed(text) : 0;
  return decided ? decided : scan.result();
}

// Goes through the lists, records and groups in stored order with one scan, so signs add up over
// texts. The first decided text ends the search.
int detectKanjiCode(int slot, bool entitiesLeadWithText) {
  if (!validSlot(slot)) return 0;
  KanjiScan scan;
  const DbRoot& root = rootOf(slot);
  for (int k = 0; root.lists && k < root.listCount; ++k) {
    const DbListEntry& list = root.lists[k];
    // What the ASCII texts of those entities would do to the scan.
    if (k == LK_ENTITIES && entitiesLeadWithText) scan.feed(" ");
    for (int r = 0; list.records && r < list.count; ++r) {
      const Cts& rec = list.records[r];
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        const Dat& dat = rec.dats[d];
        for (int g = 0; dat.grps && g < dat.grpCount; ++g) {
          const Grp& grp = dat.grps[g];
          if (grp.valueType != GVT_STR || !isTextGroupCode(k, grp.code)) continue;
          if (int decided = scan.feed(strText(grp.value.i))) return decided;
        }
      }
    }
  }
  return scan.result();
}

// A single byte from 0x80 up gets the prefix 0x8E, so 0xB1 becomes 0x8EB1. For a pair, each lead
// byte covers two rows of 94: 0x82A0 gives row 0x24 and cell 0x22, and with the high bits set
// 0xA4A2.
unsigned sjisCodeToEuc(unsigned code) {
  if (code < 0x100) return code >= 0x80 ? 0x8E00 | code : code;
  // Lead byte 0xEF already reaches row 0x7E, the last one; higher leads would not fit in seven
  // bits, so they pass unchanged.
  if (code >= 0xF000) return code;
  unsigned s1 = code >> 8, s2 = code & 0xFF;
  if (s1 >= 0xE0) s1 -= 0x40;
  unsigned j1 = (s1 - 0x81) * 2 + 0x21 + (s2 >= 0x9F ? 1 : 0);
  // Trail bytes skip 0x7F, hence the one less from 0x80 up in the lower half.
  unsigned j2 = s2 >= 0x9F ? s2 - 0x9F + 0x21 : s2 - 0x40 + 0x21 - (s2 >= 0x80 ? 1 : 0);
  return ((j1 | 0x80) << 8) | (j2 | 0x80);
}

// The inverse of sjisCodeToEuc: 0xA4A2 has the even row 0x24, so the lead is 0x82 and the trail
// 0x22 - 0x21 + 0x9F = 0xA0. Odd rows take the trails from 0x40, stepping over 0x7F.
unsigned eucCodeToSjis(unsigned code) {
  unsigned e1 = code >> 8, e2 = code & 0xFF;
  if (e1 == 0x8E) return e2;
  if (e1 < 0xA1 || e2 < 0xA1) return code;
  unsigned j1 = e1 & 0x7F, j2 = e2 & 0x7F;
  unsigned s1 = ((j1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  unsigned s2;
  if (j1 & 1) {
    s2 = j2 - 0x21 + 0x40;
    if (s2 >= 0x7F) ++s2;
  } else {
    s2 = j2 - 0x21 + 0x9F;
  }
  return (s1 << 8) | s2;
}

// Text grows here: a half-width byte becomes two bytes, while a pair keeps its length. Pure ASCII
// is left alone and gives false.
bool sjisToEucInPlace(std::string& text) {
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned code;
    if (isSjisPair(text.c_str() + i)) {
      code = sjisCodeToEuc((c << 8) | static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else if (c >= 0x80) {
      code = sjisCodeToEuc(c);
      i += 1;
    } else {
      out += text[i++];
      continue;
    }
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    changed = true;
  }
  if (changed) text = out;
  return changed;
}

bool eucToSjisInPlace(std::string& text) {
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A high byte at the very end has no partner and is copied as it is.
    if (c < 0x80 || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    changed = true;
    if (c == 0x8F) {
      out += "???";
      // A three-byte character takes three bytes, or whatever is left of a cut one, so i never
      // passes the end.
      i += i + 2 < text.size() ? 3 : text.size() - i;
      continue;
    }
    unsigned code = eucCodeToSjis((c << 8) | static_cast<unsigned char>(text[i + 1]));
    if (code >= 0x100) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    i += 2;
  }
  if (changed) text = out;
  return changed;
}

int convertStringEucToSjis(int slot, int id) {
  const char* current = strRefer(id);
  if (!current) return 0;
  std::string text = current;
  if (!eucToSjisInPlace(text)) return 0;
  return dbStrChange(slot, id, text.c_str());
}

LocalTimeParts localTimeParts() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

double julianDate(int year, int month, int day, int hour, int minute, int second) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The constant makes 1 January 1980 day 0, which returns 2444240.0 at midnight. The table is for
  // common years; leap days are added below.
  long days = day + 365L * year + (month >= 1 && month <= 12 ? kDaysBefore[month - 1] : 0) - 722701L;
  // In January and February the leap day of the year itself has not come yet. 1 March 1980 gives
  // 59 days plus one, so 60.
  int lastYear = month <= 2 ? year - 1 : year;
  for (int y = 1980; y <= lastYear; ++y) {
    if (y % 4 == 0) ++days;
    if (y % 100 == 0 && y % 400 != 0) --days;
  }
  return static_cast<double>(days) + 2444240.0 + (3600.0 * hour + 60.0 * minute + second) / 86400.0;
}

double currentJulianDate() {
  LocalTimeParts t = localTimeParts();
  return julianDate(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The counter is shared by all calls and goes on from its last value, so numbers are not tried
// again from the start.
int makeUniqueName(int slot, int kind, std::string& candidate, const char* baseName) {
  if (!dbSearchCtsByName(slot, kind, candidate.c_str())) return 0;
  std::size_t limit = kind == LK_MLINESTYLE ? 31 : static_cast<std::size_t>(db().nameLengthLimit);
  std::string base(qbase::CutAtCharBoundary(baseName ? baseName : "", limit));
  unsigned& counter = db().uniqueNameCounter;
  do {
    // When the digits no longer fit, the whole base is dropped, not shortened: 30 characters and
    // counter 10 exceed a limit of 31, so the name becomes "10". The base then stays empty for the
    // rest of the loop.
    if (base.size() + decimalDigits(counter) > limit) base.clear();
    candidate = base + std::to_string(counter);
    ++counter;
  } while (dbSearchCtsByName(slot, kind, candidate.c_str()));
  return 1;
}

Cts* findBlockForName(int slot, int version, int nameId) {
  const char* text = strRefer(nameId);
  if (!text || !*text) return nullptr;
  std::string name(qbase::CutAtCharBoundary(text, 62));
  if (Cts* block = dbSearchCtsByName(slot, LK_BLOCK, name.c_str())) return block;
  // The length test leaves room for the underscore within the 62 bytes.
  if (!isOlderVersion(version, DXF_R12J) && name.size() < 62)
    return dbSearchCtsByName(slot, LK_BLOCK, ("_" + name).c_str());
  return nullptr;
}

int isTextGroupCode(int kind, int code) {
  if (code > 1079) return 1;
  if (code < 0) return 0;
  // DIMSTYLE records carry their handle in 105 and a text in 5, the reverse of other records. The
  // swap lets the tests below serve both.
  if (kind == LK_DIMSTYLE && (code == 5 || code == 105)) code = code == 5 ? 105 : 5;
  if (code == 0 || code == 100) return 0;
  // Must come before the hexadecimal test, which would turn 105 down.
  if (code == 105) return 1;
  if (hexGroupMaxLen(code) > 0) return 0;
  return groupValueType(code) == GVT_STR ? 1 : 0;
}

// The same code differs by entity: 42 gives 16 for an ellipse or hatch, 7 for a spline and 0 for a
// multiline.
int realPrecisionFor(int datType, int code) {
  auto in = [code](std::initializer_list<int> codes) {
    for (int c : codes)
      if (c == code) return true;
    return false;
  };
  switch (datType) {
    case DT_MLINE: return in({10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 41}) ? 16 : 0;
    case DT_RAY:
    case DT_XLINE: return in({11, 21, 31}) ? 16 : 0;
    case DT_ELLIPSE: return in({11, 21, 31, 41, 42}) ? 16 : 0;
    case DT_SPLINE:
      if (in({10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40})) return 16;
      if (code == 42 || code == 43) return 7;
      return code == 44 ? 10 : 0;
    case DT_LEADER: return in({211, 221, 231}) ? 16 : 0;
    case DT_HATCH: return in({10, 20, 42, 45, 46}) ? 16 : 0;
    default: return 0;
  }
}

int isNameGroupCode(int kind, int code, int datType) {
  if (kind == LK_HEADER) return code == 9;
  if (kind == LK_CLASSES) return code == 1;
  // Relies on the table kinds being consecutive in the list enumeration.
  if (kind >= LK_LTYPE && kind <= LK_BLOCK_RECORD) return code == 2;
  // Entities inside a block can use code 2 as well, an INSERT for the block it refers to, so the
  // entity type must be BLOCK.
  if (kind == LK_BLOCK) return code == 2 && datType == DT_BLOCK;
  if (kind == LK_MLINESTYLE) return code == 2;
  return 0;
}

int maskedFlags(const void* field) { return field ? fieldInt(field) & ~(32 | 128) : 0; }

}  // namespace tessaly

// Tells only equal (0) from different (1), so it cannot be used for sorting. A null on either
// side, or on both, counts as different.
extern "C" int acadStricmp(const char* a, const char* b) {
  if (!a || !b) return 1;
  // Equal when of one length and equal at every place: ASCII letters in
  // either case, a double-byte character of a byte for byte. One walk over
  // both finds the first difference, the end of either included.
  for (std::size_t i = 0;;) {
    const char ca = a[i], cb = b[i];
    if (ca == cb) {
      if (ca == '\0') return 0;
      if (static_cast<unsigned char>(ca) >= 0x80 && tessaly::isSjisPair(a + i)) {
        // Trail bytes can be ASCII letters, and folding them would make 0x83 0x41 and 0x83 0x61,
        // two different characters, equal. Reading b[i + 1] is in bounds because b[i] equals a
        // lead byte and is not the terminator.
        if (a[i + 1] != b[i + 1]) return 1;
        i += 2;
        continue;
      }
      ++i;
      continue;
    }
    if (ca == '\0' || cb == '\0' || tessaly::upperAscii(ca) != tessaly::upperAscii(cb)) return 1;
    ++i;
  }
}
