#include "qbase/cp932.h"
#include "qbase/shownname.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qbase {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
bool IsHalfWidthKatakana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

std::size_t CharLength(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  if (IsLeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size() && s[pos + 1] != '\0') return 2;
  return 1;
}

std::size_t CharNext(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  return pos + CharLength(s, pos);
}

std::size_t CharPrev(std::string_view s, std::size_t pos) {
  if (pos > s.size()) pos = s.size();
  std::size_t prev = 0;
  for (std::size_t i = 0; i < pos;) {
    prev = i;
    i += CharLength(s, i);
  }
  return prev;
}

std::size_t FindLastCharDbcs(std::string_view s, char c) {
  // One forward walk gives the character starts; the last match wins, the first
  // character excluded.
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    if (i > 0 && s[i] == c && CharLength(s, i) == 1) found = i;
  }
  return found;
}

std::size_t FindCharDbcs(std::string_view s, char c) {
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    if (s[i] == c && CharLength(s, i) == 1) return i;
  }
  return std::string_view::npos;
}

std::string_view CutAtCharBoundary(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = 0;
  while (end < s.size()) {
    std::size_t next = end + CharLength(s, end);
    if (next > maxBytes) break;
    end = next;
  }
  return s.substr(0, end);
}

std::size_t CopyCut(char* buf, std::size_t size, std::string_view s) {
  if (size == 0) return 0;
  std::string_view cut = CutAtCharBoundary(s.substr(0, std::min(s.size(), s.find('\0'))), size - 1);
  std::memcpy(buf, cut.data(), cut.size());
  buf[cut.size()] = '\0';
  return cut.size();
}

static unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  bool inDouble = false;  // the byte at i is the trail byte of a double-byte character
  for (; i < a.size() && i < b.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (!inDouble) {
      ca = FoldAscii(ca);
      cb = FoldAscii(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    inDouble = !inDouble && IsLeadByte(ca);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); i += CharLength(out, i)) {
    if (CharLength(out, i) == 1) out[i] = static_cast<char>(FoldAscii(static_cast<unsigned char>(out[i])));
  }
  return out;
}

// ---- full-width conversion ----

namespace {

// Full-width forms of the printable ASCII characters 0x20-0x7E in CP932.
constexpr unsigned short kAsciiFull[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C,
    0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, 0x8257, 0x8258, 0x8146, 0x8147,
    0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268,
    0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, 0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285,
    0x8286, 0x8287, 0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160};

// Full-width forms of the half-width katakana bytes 0xA1-0xDF.
constexpr unsigned short kKanaFull[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

void PutDouble(std::string& out, unsigned short code) {
  out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace

std::string ToFullWidth(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(c) || c < 0x20 || c == 0x7F) {
      // A double-byte character (or a control byte with the byte after it) stays.
      std::size_t n = std::min<std::size_t>(2, s.size() - i);
      out.append(s.substr(i, n));
      i += n;
    } else if (IsHalfWidthKatakana(c)) {
      unsigned char mark = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
      unsigned short base = kKanaFull[c - 0xA1];
      bool voicable = (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE);
      if (mark == 0xDE && (voicable || c == 0xB3)) {
        PutDouble(out, c == 0xB3 ? 0x8394 : base + 1);  // ヴ, or the voiced form that follows the plain one
        i += 2;
      } else if (mark == 0xDF && c >= 0xCA && c <= 0xCE) {
        PutDouble(out, base + 2);
        i += 2;
      } else {
        PutDouble(out, base);
        i += 1;
      }
    } else {
      if (c >= 0x20 && c <= 0x7E) PutDouble(out, kAsciiFull[c - 0x20]);
      i += 1;  // bytes without a full-width form are dropped
    }
  }
  return out;
}

// ---- conversion to and from UTF-8 ----

namespace {

constexpr unsigned kUserLeadFirst = 0xF0, kUserLeadLast = 0xF9;
constexpr char32_t kUserAreaBase = 0xE000;

unsigned char TrailByte(int index) { return static_cast<unsigned char>(index < 63 ? 0x40 + index : 0x41 + index); }

constexpr std::pair<unsigned char, char32_t> kSingleExtras[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
constexpr std::pair<char32_t, unsigned short> kBestFit[] = {{0x301C, 0x8160}, {0x2212, 0x817C}, {0x2016, 0x8161},
                                                            {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA}};

struct Tables {
  std::array<char32_t, 256> single{};  // 0 = no character
  std::vector<char32_t> dbcs = std::vector<char32_t>(65536, 0);
  std::unordered_map<char32_t, unsigned short> reverse;  // code point -> 1- or 2-byte code
};

char32_t ConvertOne(iconv_t cd, const unsigned char* in, std::size_t len) {
  char32_t out = 0;
  char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  char* op = reinterpret_cast<char*>(&out);
  std::size_t il = len, ol = sizeof(out);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || ol != 0) return 0;
  return out;
}

int EncodeOne(iconv_t cd, char32_t cp, unsigned char out[2]) {
  char* ip = reinterpret_cast<char*>(&cp);
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = sizeof(cp), ol = 2;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return 0;
  return static_cast<int>(2 - ol);
}

const Tables& GetTables() {
  static Tables t;
  static std::once_flag once;
  std::call_once(once, [] {
    iconv_t dec = iconv_open("UTF-32LE", "CP932");
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    for (int b = 0; b < 256; ++b) {
      if (IsLeadByte(static_cast<unsigned char>(b))) continue;
      unsigned char in = static_cast<unsigned char>(b);
      t.single[b] = b < 0x80 ? static_cast<char32_t>(b) : (dec != (iconv_t)-1 ? ConvertOne(dec, &in, 1) : 0);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (int ti = 0; ti < 188; ++ti) {
        unsigned char in[2] = {static_cast<unsigned char>(lead), TrailByte(ti)};
        char32_t cp;
        if (lead >= static_cast<int>(kUserLeadFirst) && lead <= static_cast<int>(kUserLeadLast)) {
          cp = kUserAreaBase + (lead - kUserLeadFirst) * 188 + ti;
        } else {
          cp = dec != (iconv_t)-1 ? ConvertOne(dec, in, 2) : 0;
        }
        t.dbcs[(lead << 8) | in[1]] = cp;
      }
    }
    // The reverse table takes the encoder's preferred code for every code point, so
    // duplicates of the vendor extensions collapse as the Microsoft table does.
    for (int code = 0; code < 65536; ++code) {
      char32_t cp = code < 256 ? t.single[code] : t.dbcs[code];
      if (cp == 0 || t.reverse.count(cp)) continue;
      unsigned short chosen = static_cast<unsigned short>(code);
      if (cp >= kUserAreaBase && cp < kUserAreaBase + 1880) {
        t.reverse[cp] = chosen;
        continue;
      }
      unsigned char out[2];
      int n = enc != (iconv_t)-1 ? EncodeOne(enc, cp, out) : 0;
      if (n == 1) chosen = out[0];
      if (n == 2) chosen = static_cast<unsigned short>((out[0] << 8) | out[1]);
      t.reverse[cp] = chosen;
    }
    t.single[0] = 0;
    t.reverse[0] = 0;
    // Mappings of the code page's own table that the system converter leaves out: five
    // single bytes (to control and private-use characters, both ways) and six characters
    // that take the code of their look-alike on the way in only.
    for (auto [code, cp] : kSingleExtras) {
      t.single[code] = cp;
      t.reverse[cp] = code;
    }
    for (auto [cp, code] : kBestFit) t.reverse.emplace(cp, code);
    if (dec != (iconv_t)-1) iconv_close(dec);
    if (enc != (iconv_t)-1) iconv_close(enc);
  });
  return t;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr char32_t kNoChar = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at s[i] and advances past it. A sequence that is not
// well-formed (an overlong form, a surrogate, a code point above U+10FFFF, a sequence
// cut short, a stray continuation byte) gives kNoChar and advances past its longest
// valid beginning, at least one byte, so that the byte that broke it starts the next.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int n = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // overlong below U+0800
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;  // overlong below U+10000
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return kNoChar;  // a continuation byte, an overlong lead (C0, C1) or F5-FF
  }
  for (int k = 0; k < n; ++k) {
    if (i >= s.size()) return kNoChar;
    unsigned char cc = static_cast<unsigned char>(s[i]);
    if (cc < lo || cc > hi) return kNoChar;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (cc & 0x3F);
    ++i;
  }
  return cp;
}

// The escape codes of native names: rows the code page leaves empty, one per quarter
// of the byte range, with trail bytes 0x80-0xBF. Only the bytes a name is escaped for
// (0x80-0xFF and the backslash) have one, so no escape code spells '/' or NUL.
constexpr unsigned char kEscapeLead[4] = {0x85, 0x86, 0xEB, 0xEC};

bool IsEscapedByte(int b) { return b == '\\' || b >= 0x80; }

void PutEscape(std::string& out, unsigned char b) {
  out.push_back(static_cast<char>(kEscapeLead[b >> 6]));
  out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
}

// The byte an escape code stands for, or -1 when the pair is no escape code.
int EscapedByte(unsigned char lead, unsigned char trail) {
  if (trail < 0x80 || trail > 0xBF) return -1;
  for (int q = 0; q < 4; ++q) {
    int b = (q << 6) | (trail & 0x3F);
    if (kEscapeLead[q] == lead) return IsEscapedByte(b) ? b : -1;
  }
  return -1;
}

// The tables are built on the first character outside ASCII: a program that only
// handles ASCII names never pays for them.
std::string ToUtf8Impl(std::string_view s, bool native) {
  std::string out;
  out.reserve(s.size() * 3 / 2);
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const Tables& t = GetTables();
    char32_t cp = 0;
    if (IsLeadByte(c) && i + 1 < s.size() && IsTrailByte(static_cast<unsigned char>(s[i + 1]))) {
      unsigned char trail = static_cast<unsigned char>(s[i + 1]);
      i += 2;
      if (int raw = native ? EscapedByte(c, trail) : -1; raw >= 0) {
        out.push_back(static_cast<char>(raw));
        continue;
      }
      cp = t.dbcs[(c << 8) | trail];
    } else {
      cp = IsLeadByte(c) ? 0 : t.single[c];
      i += 1;
    }
    AppendUtf8(out, cp ? cp : 0xFFFD);
  }
  return out;
}

// The code of cp, or -1 when the code page has none. With exact set, a code that
// decodes to another character (a look-alike's) counts as none.
int CodeOf(const Tables& t, char32_t cp, bool exact) {
  auto it = t.reverse.find(cp);
  if (it == t.reverse.end()) return -1;
  unsigned short code = it->second;
  if (exact && (code < 0x100 ? t.single[code] : t.dbcs[code]) != cp) return -1;
  return code;
}

std::string FromUtf8Impl(std::string_view s, bool native) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t cp = DecodeUtf8(s, i);
    int code = cp == kNoChar ? -1 : cp < 0x80 ? static_cast<int>(cp) : CodeOf(GetTables(), cp, native);
    if (native && (code < 0 || code == '\\')) {
      for (std::size_t k = start; k < i; ++k) PutEscape(out, static_cast<unsigned char>(s[k]));
    } else if (code < 0) {
      out.push_back('?');
    } else if (code < 0x100) {
      out.push_back(static_cast<char>(code));
    } else {
      PutDouble(out, static_cast<unsigned short>(code));
    }
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::string_view s) { return ToUtf8Impl(s, false); }
std::string FromUtf8(std::string_view s) { return FromUtf8Impl(s, false); }
std::string FromCodePoint(char32_t code) {
  if ((code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return "?";
  std::string utf8;
  AppendUtf8(utf8, code);
  return FromUtf8(utf8);
}
std::string ToNativeName(std::string_view s) { return ToUtf8Impl(s, true); }
std::string FromNativeName(std::string_view s) { return FromUtf8Impl(s, true); }
std::string ShownName(std::string_view s) { return FromUtf8Impl(ToUtf8Impl(s, true), false); }

}  // namespace qbase
