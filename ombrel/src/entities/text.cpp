/*
 * Keeps text as byte strings in which 0x1C plus a letter is a format code, and converts them to
 * and from plain text. The setters of _CMxStr end in Store and assignment in ckDup_CMxStr; both
 * fill a heap buffer whose size counts the terminator. ckCodeToText and ckTextToCode translate the
 * format codes first and leave the other characters to _kConvertStringSJisKlorn. _CMxFont scales,
 * turns and mirrors a font reference, and its one-byte id is a position in a CMxFont table.
 */
#include "ombrel/text.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/geometry.h"
#include "qbase/profile.h"

namespace ombrel {

namespace {

using uchar = unsigned char;
constexpr char kCode = 0x1C;

// The format codes and the second bytes (after 0xF0) of the characters that stand for them.
struct FormatCode {
  char letter;
  uchar trail;
};
constexpr FormatCode kFormatCodes[11] = {{'n', 0xC5}, {'u', 0xC3}, {'d', 0xC4}, {'l', 0xC6}, {'c', 0xC7}, {'p', 0xCA},
                                         {'o', 0xCB}, {'e', 0xCD}, {'s', 0xC8}, {'t', 0xC9}, {'v', 0xCC}};

const FormatCode* CodeOfLetter(char letter) {
  for (const FormatCode& c : kFormatCodes)
    if (c.letter == letter) return &c;
  return nullptr;
}

const FormatCode* CodeOfTrail(uchar trail) {
  for (const FormatCode& c : kFormatCodes)
    if (c.trail == trail) return &c;
  return nullptr;
}

// The letter is tested first because strchr would also find the terminating NUL. The code 'v' is
// not in the list, so it counts as content in ckChkString and survives s_ckClearCntlCode.
bool Removable(char letter) { return letter && std::strchr("cdelnopstu", letter) != nullptr; }

// Bytes of the character at s (1, 2 for a lead byte with its trail; a lead byte before the NUL is 1).
std::size_t CharBytes(const char* s) { return kIsLeadByte(uchar(s[0])) && s[1] ? 2 : 1; }

bool EndsWithBreak(const std::string& s) { return s.size() >= 2 && s[s.size() - 2] == kCode && s.back() == 'n'; }

std::string TrimBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

_CMxStr& _CMxStr::operator=(const _CMxStr& other) {
  if (this != &other) other.ckDup_CMxStr(this);
  return *this;
}

_CMxStr::~_CMxStr() { std::free(m_pData); }

void _CMxStr::ckEmpty() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nSize = 0;
}

// The old buffer is freed before the copy, so text must not point into this string's own data. A
// text of 3 bytes gets m_nSize 4; if malloc fails the string stays empty.
void _CMxStr::Store(const char* text, std::size_t length) {
  ckEmpty();
  if (length > kMaxText) {
    // Cut at the last whole character within the limit.
    std::size_t at = 0;
    while (at < length && at + CharBytes(text + at) <= kMaxText) at += CharBytes(text + at);
    length = at;
  }
  m_pData = static_cast<char*>(std::malloc(length + 1));
  if (!m_pData) return;
  std::memcpy(m_pData, text, length);
  m_pData[length] = 0;
  m_nSize = static_cast<std::uint16_t>(length + 1);
}

void _CMxStr::ckSetStr(const std::string& text) {
  if (text.empty())
    ckEmpty();
  else
    Store(text.c_str(), std::strlen(text.c_str()));
}

void _CMxStr::ckSetStr(const char* text) {
  if (!text)
    ckEmpty();
  else
    Store(text, std::strlen(text));
}

void _CMxStr::ckSetStr(const _CMxStr* text) {
  if (!text || !text->m_pData || !text->m_nSize) {
    ckEmpty();
    return;
  }
  // Storing from itself would read the buffer that Store has just freed.
  if (text == this) return;
  Store(text->m_pData, strnlen(text->m_pData, text->m_nSize));
}

void _CMxStr::ckSetStrMD(CMxBase* db, const char* text) {
  if (!text) {
    ckEmpty();
    return;
  }
  const std::uint16_t perLine = db ? db->m_def.ckGetDefText()->lineLength : 80;
  const std::size_t length = std::strlen(text);
  char work[256];
  s_ckSetTextLengMD(work, text, static_cast<std::uint16_t>(length > 0xFFFF ? 0xFFFF : length), perLine);
  ckSetStr(work);
}

void _CMxStr::ckGetStr(std::string& out) const {
  out.clear();
  if (m_pData && m_nSize) out.assign(m_pData, strnlen(m_pData, m_nSize));
}

int _CMxStr::ckDup_CMxStr(_CMxStr* dest) const {
  if (dest == this) return 1;
  dest->ckEmpty();
  if (!m_nSize || !m_pData) return 1;
  dest->m_pData = static_cast<char*>(std::malloc(m_nSize));
  if (!dest->m_pData) return 0;
  std::memcpy(dest->m_pData, m_pData, m_nSize);
  dest->m_nSize = m_nSize;
  return 1;
}

// Returns 1 as soon as something other than NULs and removable codes turns up, so a string of
// break codes gives 0 and a single blank gives 1.
int _CMxStr::ckChkString() const {
  if (!m_pData) return 0;
  for (std::size_t i = 0; i < m_nSize;) {
    if (m_pData[i] == 0) {
      ++i;
    } else if (m_pData[i] == kCode && i + 1 < m_nSize && Removable(m_pData[i + 1])) {
      i += 2;
    } else {
      return 1;
    }
  }
  return 0;
}

int _CMxStr::ckGetFormLeadType() const {
  if (m_nSize <= 1 || !m_pData || m_pData[0] != kCode) return 0;
  return m_pData[1] == 'o' ? 1 : m_pData[1] == 'p' ? 2 : 0;
}

int _CMxStr::ckGetTextLineCn(const char* s) {
  int lines = 0;
  while (s && *s) {
    if (*s == kCode || kIsLeadByte(uchar(*s))) {
      if (s[1] == 0) break;
      if (*s == kCode && s[1] == 'n') ++lines;
      s += 2;
    } else {
      ++s;
    }
  }
  return lines;
}

// end is left on the break code, so the caller has to skip its two bytes before asking for the
// next line; a call that starts on a break gives a count of 0.
int _CMxStr::ckGetNextLineStr(const char* s, int* count, const char** end) {
  if (!s || !*s) return 0;
  const char* p = s;
  while (*p && !(*p == kCode && p[1] == 'n')) p += CharBytes(p);
  *count = static_cast<int>(p - s);
  *end = p;
  return 1;
}

// dst gets no terminator, only count tells its length, and it needs room for as many bytes as the
// source line has.
int _CMxStr::ckGetAndFiltNextLineStr(const char* src, int* count, char* dst, const char** end) {
  if (!src || !*src) return 0;
  const char* p = src;
  int n = 0;
  while (*p) {
    if (*p == kCode) {
      if (p[1] == 0) {  // a lone code before the NUL ends the line there
        ++p;
        break;
      }
      if (p[1] == 'n') break;
      p += 2;
      continue;
    }
    const std::size_t bytes = CharBytes(p);
    for (std::size_t k = 0; k < bytes; ++k) dst[n++] = p[k];
    p += bytes;
  }
  *count = n;
  *end = p;
  return 1;
}

int _CMxStr::s_ckIsThereLeadCode_v(const char* s) {
  for (; s && *s; s += CharBytes(s))
    if (*s == kCode && s[1] == 'v') return 1;
  return 0;
}

void _CMxStr::s_ckClearCntlCode(char* s) {
  if (!s) return;
  std::size_t i = 0, length = std::strlen(s);
  while (s[i]) {
    if (kIsLeadByte(uchar(s[i]))) {
      if (s[i + 1] == 0) break;
      i += 2;
    } else if (s[i] == '\n') {
      // length - i bytes take the terminator along: in "A\nB" with i = 1 two bytes move, the B and
      // the NUL. i stays put because the next byte has moved down to it.
      std::memmove(s + i, s + i + 1, length - i);
      --length;
    } else if (s[i] == kCode && Removable(s[i + 1])) {
      std::memmove(s + i, s + i + 2, length - i - 1);
      length -= 2;
    } else {
      ++i;
    }
  }
}

// Counts a double-byte character or a format code as one step of the line, and returns the bytes
// written. With perLine 3, "abcdef" becomes abc, a break code and def, 8 bytes; a text of exactly
// 3 gets no break. Breaks already in src do not restart the count.
std::uint16_t _CMxStr::s_ckSetTextLengMD(char* dst, const char* src, std::uint16_t srcLen, std::uint16_t perLine) {
  if (srcLen < perLine) {
    std::memcpy(dst, src, srcLen);
    dst[srcLen] = 0;
    return srcLen;
  }
  std::size_t si = 0, out = 0;
  int k = 0;
  while (si < srcLen && src[si]) {
    const bool twoBytes = (src[si] == kCode || kIsLeadByte(uchar(src[si]))) && si + 1 < srcLen && src[si + 1];
    const bool breakFirst = k + 1 > perLine;
    // A step that would pass 254 bytes is not taken.
    if (out + (breakFirst ? 2 : 0) + (twoBytes ? 2 : 1) > 254) break;
    ++k;
    if (breakFirst) dst[out++] = kCode, dst[out++] = 'n', k = 1;
    dst[out++] = src[si++];
    if (twoBytes) dst[out++] = src[si++];
  }
  dst[out] = 0;
  return static_cast<std::uint16_t>(out);
}

// A known code becomes 0xF0 and its trail byte, or CR LF for a break when crlf is set; a code with
// an unknown letter is copied as it is. The result is 0 when the text comes out empty.
int _CMxStr::ckCodeToText(const char* code, std::string& text, int crlf) {
  if (!code) return 0;
  std::string r;
  for (const char* p = code; *p;) {
    const FormatCode* f = *p == kCode ? CodeOfLetter(p[1]) : nullptr;
    if (f) {
      if (crlf && f->letter == 'n')
        r += "\r\n";
      else
        r += char(0xF0), r += char(f->trail);
      p += 2;
    } else {
      r += *p++;
    }
  }
  // In this direction only characters led by 0x84 and 0x85 change, so the pairs just written for
  // the codes pass through.
  _kConvertStringSJisKlorn(r.data(), 1);
  text = r;
  return !text.empty();
}

// i counts the characters on the current line and pending the blanks still owed for a tab. With
// tabWidth above 0, blank lines are dropped; otherwise tabs stay as they are and each break is
// written out.
int _CMxStr::ckTextToCode(const char* text, std::string& code, int crlf, int perLine, int tabWidth) {
  if (!text) return 0;
  std::string r;
  const char* p = text;
  int i = 0, pending = 0;
  auto lineBreak = [&](bool forced) {
    if (!forced) {
      ++p;  // the CR or LF, and an LF right after it
      if (*p == '\n') ++p;
    }
    if (tabWidth <= 0) {
      r += kCode, r += 'n';
      i = 0;
      return;
    }
    // A break at the very end or on a line with nothing on it yet adds no code. This also absorbs
    // a line end that directly follows a forced break.
    if (*p == 0 || i == 0) return;
    const std::string trimmed = TrimBlanks(r);
    if (trimmed.empty() || EndsWithBreak(trimmed)) {
      r = trimmed, i = 0, pending = 0;
      return;
    }
    // At a forced break, tabs with nothing but the line end after them are skipped and the owed
    // blanks cancelled; otherwise the owed blanks move on to the new line.
    if (forced) {
      const char* q = p;
      while (*q == '\t') ++q;
      if (*q == 0 || *q == '\r' || *q == '\n') p = q, pending = 0;
    } else {
      pending = 0;
    }
    r += kCode, r += 'n';
    i = 0;
  };
  while (*p) {
    if (perLine > 0 && i >= perLine) {
      lineBreak(true);
    } else if ((*p == '\r' || *p == '\n') && crlf) {
      lineBreak(false);
    } else if (pending > 0) {
      r += ' ', --pending, ++i;
    } else if (tabWidth > 0 && *p == '\t') {
      pending = tabWidth, ++p;
    } else if (kIsLeadByte(uchar(*p)) && p[1]) {
      const FormatCode* f = uchar(p[0]) == 0xF0 ? CodeOfTrail(uchar(p[1])) : nullptr;
      if (f)
        r += kCode, r += f->letter;
      else
        r += p[0], r += p[1];
      p += 2, ++i;
    } else {
      r += *p++, ++i;
    }
  }
  if (tabWidth > 0) {
    const std::string trimmed = TrimBlanks(r);
    if (trimmed.empty() || EndsWithBreak(trimmed)) r = trimmed;
  }
  _kConvertStringSJisKlorn(r.data(), 0);
  code = r;
  return !code.empty();
}

// Font reference.

void _CMxFont::ckInitFontRef() {
  m_dir = {1, 0};
  m_height = 12, m_width = 12, m_lineGap = 2, m_charGap = 1, m_slant = kPi / 2, m_vExtra = 6, m_hExtra = 0;
  m_fontId = 1, m_placement = 3, m_style = 0, m_reserved = 0;
}

int _CMxFont::ckIsStrokeFont(const CMxBase* db) const { return db ? db->m_font.ckIsStrokeFont(m_fontId) : 1; }

int _CMxFont::ckIsSlantItalic() const {
  // The bounds are 44.9 and 135.1 degrees, and a slant within one degree of upright does not count
  // as italic.
  return m_slant >= 0.7836528 && m_slant <= 2.3579398 && std::fabs(m_slant - kPi / 2) > 0.017453292519943295;
}

void _CMxFont::ckScaleFont(double s) { ckScaleFont(s, s); }

void _CMxFont::ckScaleFont(double sx, double sy) {
  m_height *= sy, m_lineGap *= sy, m_vExtra *= sy;
  m_width *= sx, m_charGap *= sx, m_hExtra *= sx;
}

void _CMxFont::ckAntScale_CMxFont(double s) { m_height *= s, m_width *= s, m_lineGap *= s, m_charGap *= s; }

// A stroke font only shrinks, each direction on its own: from 10 x 10 to 20 x 5 the factors are 1
// and 0.5. For other fonts the height factor is the smaller of the two while the width factor
// stays, here 0.5 and 2.
void _CMxFont::ckResizeFont(const CMxBase* db, double oldX, double oldY, double newX, double newY) {
  // An old extent of 0 gives no factor: that direction stays.
  double fx = oldX != 0.0 ? newX / oldX : 1.0, fy = oldY != 0.0 ? newY / oldY : 1.0;
  if (ckIsStrokeFont(db)) {
    if (std::fabs(newX) > std::fabs(oldX)) fx = 1.0;
    if (std::fabs(newY) > std::fabs(oldY)) fy = 1.0;
  } else {
    fy = std::min(fx, fy);
  }
  ckScaleFont(fx, fy);
}

void _CMxFont::ckRotateFont(double sinA, double cosA) {
  const tagDVT2D d = m_dir;
  m_dir = {d.x * cosA - d.y * sinA, d.x * sinA + d.y * cosA};
}

namespace {

// Gives an angle from 0 up to 2 pi, taking the quadrant from the signs. For sine -0.5 and cosine
// -0.866, asin gives -30 degrees and pi - s gives 210.
double OperandAngle(double sinA, double cosA) {
  if (std::fabs(sinA) < 1e-12) return cosA > 1e-12 ? 0.0 : kPi;
  const double s = std::asin(std::clamp(sinA, -1.0, 1.0));
  if (sinA > 0) return cosA >= 0 ? s : kPi - s;
  return cosA > 0 ? 2 * kPi + s : kPi - s;
}

double DirectionAngle(tagDVT2D d) {
  if (std::fabs(d.x) >= 1e-20) {
    const double a = std::atan(d.y / d.x);
    if (d.x >= 0) return d.y >= 0 ? a : a + 2 * kPi;
    return a + kPi;
  }
  return d.y >= 0 ? kPi / 2 : 3 * kPi / 2;
}

}  // namespace

// Turns the font from its current angle c to e, after bringing e into the half turn above -90 and
// up to 90 degrees so that the text does not stand on its head. 135 becomes -45, and 270 becomes
// 90.
void _CMxFont::TurnReadable(double e, double c) {
  if (!std::isfinite(e)) return;
  e = std::fmod(e, 2 * kPi);
  if (e < 0) e += 2 * kPi;
  if (e > 2 * kPi - 1e-12) e -= 2 * kPi;
  if (e > 3 * kPi / 2) e -= 2 * kPi;
  if (e > kPi / 2) e -= kPi;
  ckRotateFont(std::sin(e - c), std::cos(e - c));
}

void _CMxFont::ckRotateDimFont(double sinA, double cosA) {
  const double c = DirectionAngle(m_dir);
  TurnReadable(c + OperandAngle(sinA, cosA), c);
}

void _CMxFont::ckMirrorDimFont(double sinA, double cosA) {
  const double c = DirectionAngle(m_dir);
  // Mirroring angle c at an axis a gives 2a - c; the extra pi only reverses the text on the same
  // line, and TurnReadable settles that. Axis 0 and text at 30 degrees give -210, then 150, then
  // -30.
  TurnReadable(2 * OperandAngle(sinA, cosA) - (c + kPi), c);
}

// A direction pointing left is reversed and a vertical one is made to point up: (-3, 4) becomes
// (3, -4) and (0, -1) becomes (0, 1). The length is not normalized.
void _CMxFont::ckSetFontDirOnLn(const tagDVT2D& d) {
  const double x = std::fabs(d.x);
  m_dir = {x, x >= 0.000001 ? (d.x >= 0 ? d.y : -d.y) : std::fabs(d.y)};
}

unsigned char _CMxFont::ckGlobalizeFont(const CMxBase* db) {
  const unsigned char old = m_fontId;
  if (old == 0 || !db) return old;
  m_fontId = static_cast<std::uint8_t>(db->ckFontL2G(old));
  return old;
}

unsigned char _CMxFont::ckLocalizeFont(CMxBase* db) {
  const unsigned char old = m_fontId;
  if (old == 0 || !db) return old;
  const int id = db->ckFontG2L(old, 1);
  // An id that does not fit a byte becomes 0, since the bare cast would turn 257 into 1.
  m_fontId = static_cast<std::uint8_t>(id >= 0 && id <= 255 ? id : 0);
  return old;
}

// Font tables.

int CMxFont::sm_cnStroke = 0;

int CMxFont::ckInitMd() {
  ckEmpty();
  ckAddFont("klornwin", 0);
  ckAddFont("ＭＳ 明朝", 1);
  ckAddFont("ＭＳ ゴシック", 1);
  return 1;
}

// A file without FontTable keys leaves the current table in place. Ids follow the order of the
// keys; of the two numbers in a value only the second, the kind, is used.
void CMxFont::ckReadV4File(const char* iniPath) {
  if (m_names.empty()) ckInitMd();
  if (!iniPath || !*iniPath) return;
  const qbase::IniDocument ini = qbase::IniDocument::Load(iniPath);
  const std::vector<std::string> keys = ini.Keys("FontTable");
  if (keys.empty()) return;
  ckEmpty();
  for (const std::string& key : keys) {
    const std::string value = ini.Get("FontTable", key).value_or("");
    int first = 0, kind = 0;
    if (std::sscanf(value.c_str(), "%d %d", &first, &kind) < 2) kind = 0;
    ckAddFont(key.c_str(), static_cast<std::uint8_t>(kind != 0 ? 1 : 0));
  }
}

// An id out of range gives the name of font 0. The pointer leads into m_names, so do not keep it
// across a change of the table.
const char* CMxFont::ckGetFontName(int id) const {
  if (m_names.empty()) return "";
  if (id < 0 || id >= ckGetAllFontCn()) id = 0;
  return m_names[static_cast<std::size_t>(id)].c_str();
}

int CMxFont::ckFindFont(const char* name) const {
  if (!name) return -1;
  for (std::size_t i = 0; i < m_names.size(); ++i)
    if (strcasecmp(m_names[i].c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

// Folds a failed search into 0, the id of the first font; cxGetFontID returns -1 instead.
int CMxFont::ckGetFontID(const char* name, int add, int kind) {
  const int id = cxGetFontID(name, add, kind);
  return id < 0 ? 0 : id;
}

int CMxFont::cxGetFontID(const char* name, int add, int kind) {
  const int found = ckFindFont(name);
  if (found >= 0) return found;
  if (!add || !name) return -1;
  return ckAddFont(name, static_cast<std::uint8_t>(kind));
}

int CMxFont::ckAddFont(const char* name, std::uint8_t kind) {
  m_names.emplace_back(name ? name : "");
  m_kinds.push_back(kind);
  return static_cast<int>(m_names.size()) - 1;
}

int CMxFont::ckIsStrokeFont(int id) const {
  return id < sm_cnStroke || id < 0 || id >= static_cast<int>(m_kinds.size()) || m_kinds[static_cast<std::size_t>(id)] == 0;
}

void CMxFont::s_ckGetDesMxFontType(CMxFont& dest, const CMxFont& src, std::uint8_t& id) {
  if (id) id = static_cast<std::uint8_t>(dest.ckGetFontID(src.ckGetFontName(id), 1, 1));
}

CMxFont* kGlobalGetFont() {
  static CMxFont global;
  return &global;
}

int kGlobalGetAllFontCn() { return kGlobalGetFont()->ckGetAllFontCn(); }
int kGlobalGetFontID(const char* name) { return kGlobalGetFont()->ckGetFontID(name, 0, 1); }
const char* kGlobalGetFontName(int id) { return kGlobalGetFont()->ckGetFontName(id); }
int kFindFont(const char* name) { return kGlobalGetFont()->ckFindFont(name); }

// Character sets.

int _kGaijiCodeToIndex(const char* c) {
  if (!c) return -1;
  const uchar lead = uchar(c[0]), trail = uchar(c[1]);
  if (lead < 0xF0 || lead > 0xF9) return -1;
  int column;
  if (trail >= 0x40 && trail <= 0x7E)
    column = trail - 0x40;
  else if (trail >= 0x80 && trail <= 0xFC)
    column = trail - 0x41;
  else
    return -1;
  // Ten lead bytes of 188 columns make 1880 indexes. Trail 0x7F is skipped, so 0x7E is column 62
  // and 0x80 is column 63; 0xF1 0x40 gives 188.
  const int index = (lead - 0xF0) * 188 + column;
  return index < 1880 ? index : -1;
}

int _kGaijiIndexToCode(int index, char* out) {
  if (index < 0 || index >= 1880) return 0;
  const int row = index / 188, column = index % 188;
  out[0] = char(0xF0 + row);
  out[1] = char(column < 63 ? column + 0x40 : column + 0x41);
  return 1;
}

// Swaps two bytes for two bytes, so the length of s never changes. Towards text, 0x84 0x9F to 0xFC
// are indexes 0 to 93 and 0x85 0x40 to 0x61 are 94 to 127, which end at 0xF0 0xC0, just before the
// two fixed pairs and the format codes.
int _kConvertStringSJisKlorn(char* s, int toText) {
  if (!s) return 0;
  int changed = 0;
  for (char* p = s; *p;) {
    if (!kIsLeadByte(uchar(*p))) {
      ++p;
      continue;
    }
    if (p[1] == 0) break;
    const uchar lead = uchar(p[0]), trail = uchar(p[1]);
    int index = -1;
    if (toText) {
      if (lead == 0x85 && trail == 0x63) {
        p[0] = char(0xF0), p[1] = char(0xC1), changed = 1;
      } else if (lead == 0x85 && trail == 0x64) {
        p[0] = char(0xF0), p[1] = char(0xC2), changed = 1;
      } else if (lead == 0x84 && trail >= 0x9F && trail <= 0xFC) {
        index = trail - 0x9F;
      } else if (lead == 0x85 && trail >= 0x40 && trail <= 0x61) {
        index = trail - 0x40 + 94;
      }
      if (index >= 0) _kGaijiIndexToCode(index, p), changed = 1;
    } else if (lead == 0xF0) {
      if (trail == 0xC1) {
        p[0] = char(0x85), p[1] = char(0x63), changed = 1;
      } else if (trail == 0xC2) {
        p[0] = char(0x85), p[1] = char(0x64), changed = 1;
      } else {
        index = _kGaijiCodeToIndex(p);
        if (index >= 0 && index <= 93)
          p[0] = char(0x84), p[1] = char(index + 0x9F), changed = 1;
        else if (index >= 94 && index <= 127)
          p[0] = char(0x85), p[1] = char(index - 30), changed = 1;
      }
    }
    p += 2;
  }
  return changed;
}

// An entry of a keeps 0x40 only if b has it too; otherwise 0x40 gives way to 0x80, so 0x41 becomes
// 0x81. The result tells whether a had the bit anywhere on entry, even if all were cleared.
int _kMergeMap(int n, std::uint8_t* a, const std::uint8_t* b) {
  int any = 0;
  for (int i = 0; i < n; ++i) {
    if (!(a[i] & 0x40)) continue;
    any = 1;
    if (!(b[i] & 0x40)) a[i] = static_cast<std::uint8_t>((a[i] & 0x3F) | 0x80);
  }
  return any;
}

void _kOrMap(int n, std::uint8_t* a, std::uint8_t v) {
  for (int i = 0; i < n; ++i) a[i] |= v;
}

void _kOrMap(int n, std::uint8_t* a, const std::uint8_t* b) {
  for (int i = 0; i < n; ++i) a[i] |= b[i];
}

}  // namespace ombrel
