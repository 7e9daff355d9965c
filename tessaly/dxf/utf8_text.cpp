/*
 * Moves drawing text between UTF-8, 8-bit code pages and the engine's form, code page 932 with
 * "\U+XXXX" escapes. On reading, foreign code pages first pass through iconv to UTF-8, and both
 * sources then share one routine that writes each character or its escape. That routine and the
 * replacing conversion add to one file-wide tally, which a separate call hands over and clears. On
 * output the pooled texts are scanned, candidate pages are tried in order, and the first that
 * holds every affected text wins.
 */
#include "dxf/utf8_text.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/model.h"
#include "qbase/cp932.h"

namespace tessaly {
namespace {

// The length of the well-formed UTF-8 character at s[i] and its code point; 0 when none.
std::size_t decode(std::string_view s, std::size_t i, unsigned& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask drops the length bits of the first byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E3 81 82 gives 3, then 3 << 6 | 1, then 0x3042.
  cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (t & 0x3F);
  }
  // The least code point for each length, so a longer spelling of a short character (C0 80 for 0)
  // is refused, as are surrogates.
  static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Tally of utf8ToDrawingText and of convertWhole in replace mode; it grows over several
// conversions until takeEscapedChars clears it.
EscapedChars gEscaped;

bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code point of a "\U+XXXX" escape at text[i]; -1 when none starts there.
int escapeAt(std::string_view text, std::size_t i) {
  // The escape is seven bytes long, so the length test comes before any indexing.
  if (i + 7 > text.size() || text[i] != '\\' || (text[i + 1] != 'U' && text[i + 1] != 'u') || text[i + 2] != '+')
    return -1;
  int cp = 0;
  for (std::size_t k = 3; k < 7; ++k) {
    const int d = hexDigit(text[i + k]);
    if (d < 0) return -1;
    cp = cp << 4 | d;
  }
  // "\U+0000" yields 0, so callers must test for >= 0, not for nonzero.
  return cp;
}

// Three bytes suffice because cp comes from four hex digits, at most 0xFFFF: 0x20AC becomes E2 82
// AC.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The whole input through cd, appended to out; false when a byte sequence does not
// convert. With replace each such byte becomes "?" (counted as unheld) and the rest goes on.
// Appends what the converter holds back to out and resets it: CP1255 and CP1258 keep the
// last letter of a text in case a combining mark follows.
void flushConverter(iconv_t cd, std::string& out) {
  char buffer[64];
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &to, &toLeft);
  out.append(buffer, static_cast<std::size_t>(to - buffer));
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

bool convertWhole(iconv_t cd, std::string_view input, std::string& out, bool replace = false) {
  // A call that returned false may have left the converter in mid-state, so each conversion starts
  // with a reset.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char buffer[256];
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    // A full buffer is no failure: its bytes are already appended, and iconv has advanced in and
    // inLeft for the next pass.
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // out keeps what was converted up to here; callers must not use it as a whole text.
    if (!replace) return false;
    // A letter still held back precedes the bad byte, so it has to be written before the "?".
    flushConverter(cd, out);
    out += '?';
    ++gEscaped.unheld;
    ++in;
    --inLeft;
  }
  flushConverter(cd, out);
  return true;
}

bool hasHighByte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

EscapedChars takeEscapedChars() {
  EscapedChars taken = gEscaped;
  gEscaped = EscapedChars{};
  return taken;
}

std::string utf8ToDrawingText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned cp = 0;
    std::size_t n = decode(utf8, i, cp);
    if (n == 0) {
      out += '?';
      // Only one byte is skipped, so a good character right after a broken start survives: E3
      // followed by "A" gives "?A".
      ++i;
      continue;
    }
    if (n == 1) {
      out += utf8[i++];
      continue;
    }
    std::string local = qbase::FromUtf8(utf8.substr(i, n));
    // A real question mark is ASCII and was copied above, so "?" here can only mean that code page
    // 932 lacks the character.
    if (local != "?") {
      out += local;
    } else if (cp <= 0xFFFF) {
      // Exactly "\U+", four digits and the terminating zero; the test for 0xFFFF keeps it from
      // being cut short.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\U+%04X", cp);
      out += escape;
      if (gEscaped.count++ == 0) gEscaped.first = escape;
    } else {
      out += '?';  // the escape has four digits
      ++gEscaped.unheld;
    }
    i += n;
  }
  return out;
}

bool isUtf8DxfVersion(const char* acadver) {
  if (!acadver || std::strncmp(acadver, "AC", 2) != 0) return false;
  // atoi stops at the first non-digit and gives 0 without digits, so a malformed value counts as
  // an older version.
  return std::atoi(acadver + 2) >= 1021;
}

bool convertUtf8Texts(int firstId) {
  bool changed = false;
  StrPool& pool = db().pool;
  for (int id = firstId + 1; id <= pool.lastId; ++id) {
    const char* text = strText(id);
    if (!hasHighByte(text)) continue;
    std::string converted = utf8ToDrawingText(text);
    if (converted == text) continue;
    dbStrChange(DB_ORG, id, converted.c_str());
    changed = true;
  }
  return changed;
}

const char* foreignCodePage(const char* dwgcodepage) {
  static constexpr struct {
    const char* value;
    const char* iconvName;
  } kPages[] = {{"ANSI_1250", "CP1250"}, {"ANSI_1251", "CP1251"}, {"ANSI_1252", "CP1252"}, {"ANSI_1253", "CP1253"},
                {"ANSI_1254", "CP1254"}, {"ANSI_1255", "CP1255"}, {"ANSI_1256", "CP1256"}, {"ANSI_1257", "CP1257"},
                {"ANSI_1258", "CP1258"}, {"ANSI_874", "CP874"},   {"ANSI_936", "CP936"},   {"ANSI_949", "CP949"},
                {"ANSI_950", "CP950"}};
  if (!dwgcodepage) return nullptr;
  std::string_view value = dwgcodepage;
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  // The lengths are compared too, since strncasecmp looks at value.size() characters only and
  // "ANSI_125" would otherwise match "ANSI_1250".
  for (const auto& page : kPages)
    if (value.size() == std::strlen(page.value) && strncasecmp(value.data(), page.value, value.size()) == 0)
      return page.iconvName;
  return nullptr;
}

bool convertCodePageTexts(int firstId, const char* iconvName) {
  iconv_t cd = iconv_open("UTF-8", iconvName);
  // Without a converter the texts stay untouched, and the result is the same false as when nothing
  // changed.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool changed = false;
  StrPool& pool = db().pool;
  std::string utf8;
  for (int id = firstId + 1; id <= pool.lastId; ++id) {
    const char* text = strText(id);
    if (!hasHighByte(text)) continue;
    // Each byte sequence the code page does not define becomes "?", the rest its characters.
    utf8.clear();
    convertWhole(cd, text, utf8, true);
    std::string converted = utf8ToDrawingText(utf8);
    if (converted == text) continue;
    dbStrChange(DB_ORG, id, converted.c_str());
    changed = true;
  }
  iconv_close(cd);
  return changed;
}

// Both conditions are needed, because short UTF-8 can pass as code page 932: C3 A9 reads there as
// two half-width katakana. E3 81 82 cannot, as its last byte is a lead byte without a trail.
bool textsAreUtf8NotShiftJis(int firstId) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool any = false, notShiftJis = false;
  std::string scratch;
  for (int id = firstId + 1; id <= db().pool.lastId; ++id) {
    const std::string_view text = strText(id);
    if (!hasHighByte(text)) continue;
    any = true;
    for (std::size_t i = 0; i < text.size();) {
      unsigned cp = 0;
      const std::size_t n = decode(text, i, cp);
      // One malformed text settles the answer for the whole drawing.
      if (n == 0) {
        iconv_close(cd);
        return false;
      }
      i += n;
    }
    scratch.clear();
    // One failure is proof enough, so later texts skip this conversion, but the loop goes on
    // because they must still be well-formed UTF-8.
    if (!notShiftJis && !convertWhole(cd, text, scratch)) notShiftJis = true;
  }
  iconv_close(cd);
  return any && notShiftJis;
}

// A backslash that is a trail byte cannot mislead this test: its lead byte is past ASCII and has
// already returned true.
bool needsRecoding(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80 || (text[i] == '\\' && escapeAt(text, i) >= 0)) return true;
  return false;
}

// Either converter may fail to open, so ok() has to be true before recode is called.
TextRecoder::TextRecoder(const char* iconvName)
    : from932_(iconv_open("UTF-8", "CP932")), toPage_(iconv_open(iconvName, "UTF-8")) {}

TextRecoder::~TextRecoder() {
  if (from932_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(from932_));
  if (toPage_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(toPage_));
}

bool TextRecoder::ok() const {
  return from932_ != reinterpret_cast<void*>(-1) && toPage_ != reinterpret_cast<void*>(-1);
}

bool TextRecoder::recode(std::string_view text, std::string& out) {
  // To UTF-8 first: runs of code page 932 through iconv, escapes as their characters.
  utf8_.clear();
  // Start of the stretch not yet converted; text[run, i) goes through iconv when an escape or the
  // end is reached.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isLeadByte(c)) {
      // Stepping over both bytes keeps such a backslash from being read as the start of an escape.
      // After a lone lead byte at the end, i passes the size, but the tail from run still includes
      // that byte and fails to convert.
      i += 2;  // a trail byte may be a backslash
      continue;
    }
    const int cp = c == '\\' ? escapeAt(text, i) : -1;
    if (cp < 0) {
      ++i;
      continue;
    }
    // The text before the escape goes first, to keep the order.
    if (!convertWhole(static_cast<iconv_t>(from932_), text.substr(run, i - run), utf8_)) return false;
    appendUtf8(utf8_, static_cast<unsigned>(cp));
    i += 7;
    run = i;
  }
  if (run < text.size() && !convertWhole(static_cast<iconv_t>(from932_), text.substr(run), utf8_)) return false;
  out.clear();
  return convertWhole(static_cast<iconv_t>(toPage_), utf8_, out);
}

// Scans the whole pool once to collect the affected texts, count escapes and look for kana, then
// tests the candidates on the collected texts only.
OutputCodePage chooseOutputCodePage(const std::string& sourcePage) {
  OutputCodePage chosen;
  // The texts a page must hold, and the escapes among them.
  std::vector<int> ids;
  bool kana = false;
  for (int id = 1; id <= db().pool.lastId; ++id) {
    const std::string_view text = strText(id);
    if (!needsRecoding(text)) continue;
    ids.push_back(id);
    for (std::size_t i = 0; i < text.size();) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (isLeadByte(c) && i + 1 < text.size()) {
        const unsigned char t = static_cast<unsigned char>(text[i + 1]);
        // Hiragana start at 82 9F and katakana run up to 83 96, so 82 A0 sets the flag; the single
        // bytes A6 to DF below are the half-width forms.
        kana = kana || (c == 0x82 && t >= 0x9F) || (c == 0x83 && t <= 0x96);
        i += 2;
      } else if (const int cp = c == '\\' ? escapeAt(text, i) : -1; cp >= 0) {
        if (chosen.escapes++ == 0) chosen.firstEscape = std::string(text.substr(i, 7));
        i += 7;
      } else {
        kana = kana || (c >= 0xA6 && c <= 0xDF);
        ++i;
      }
    }
  }
  std::vector<std::string> candidates;
  // A known source page is the only candidate. A UTF-8 drawing without escapes gets none, since
  // code page 932 already holds all its characters.
  if (foreignCodePage(sourcePage.c_str())) {
    candidates.push_back(sourcePage);
  } else if (sourcePage == "UTF-8" && chosen.escapes > 0) {
    for (const char* page : {"ANSI_1252", "ANSI_1250", "ANSI_1251", "ANSI_1253", "ANSI_1254", "ANSI_1255", "ANSI_1256",
                             "ANSI_1257", "ANSI_1258", "ANSI_874"})
      candidates.emplace_back(page);
    // These pages have kana of their own, so Japanese text could otherwise fit one of them and be
    // taken for Chinese or Korean.
    if (!kana)
      for (const char* page : {"ANSI_936", "ANSI_949", "ANSI_950"}) candidates.emplace_back(page);
  }
  std::string scratch;
  for (const std::string& page : candidates) {
    const char* iconvName = foreignCodePage(page.c_str());
    TextRecoder recoder(iconvName);
    if (!recoder.ok()) continue;
    bool held = true;
    // Stops at the first text the page cannot hold; with no affected texts the page is accepted at
    // once.
    for (std::size_t k = 0; k < ids.size() && held; ++k) held = recoder.recode(strText(ids[k]), scratch);
    // Stays true only when the last page tested failed, since a success clears it and ends the
    // search.
    chosen.tried = !held;
    if (!held) continue;
    chosen.value = page;
    chosen.iconvName = iconvName;
    break;
  }
  return chosen;
}

}  // namespace tessaly
