// The value text of dimensions: the measured value scaled and converted to the length unit,
// broken lengths, decimals, trailing zeros, thousands separators, degrees or degrees,
// minutes and seconds, the kinds' prefixes, templates with a value placeholder, and
// full-width characters.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ombrel/base.h"
#include "ombrel/dim.h"

namespace ombrel {

namespace {

constexpr std::size_t kMaxText = 254;
constexpr const char* kDegree = "\x81\x8B";
constexpr const char* kMinute = "\x81\x8C";
constexpr const char* kSecond = "\x81\x8D";
constexpr const char* kUnitSuffix[4] = {" mm", " m", " km", " in."};

// Cut to at most n bytes, never inside a double-byte character or a 0x1C code.
void CutText(std::string& s, std::size_t n) {
  // Walks whole characters from the start, since a byte seen alone could be the second half of a
  // pair. One single byte followed by two double-byte characters, cut to 4, keeps 3 bytes.
  if (s.size() <= n) return;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t step = (kIsLeadByte(c) || c == 0x1C) && i + 1 < s.size() ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  s.resize(i);
}

std::string FullWidth(const std::string& s) {
  std::string out(s.size() * 6 + 4, '\0');
  // The converter's return value becomes the length, dropping the unused rest of the zero-filled
  // buffer.
  out.resize(static_cast<std::size_t>(_NvHanCharToZenSjis(s.c_str(), out.data(), out.size())));
  return out;
}

std::string DegreeToDms(double x) {
  const bool negative = x < 0;
  if (negative) x = -x;
  // Degrees wrap at 7200, and the fmod calls below likewise drop whole turns of 60 from minutes
  // and seconds.
  long degrees = static_cast<long>(std::fmod(x, 7200.0));
  const double m = (x - degrees) * 60;
  long minutes = static_cast<long>(std::fmod(m, 60.0));
  const double s = (m - minutes) * 60;
  long seconds = static_cast<long>(std::fmod(s, 60.0));
  // Rounding to whole seconds can carry all the way up: 29.9999 splits into 29, 59 and 59.64, the
  // seconds become 60, and the result is 30, 0, 0.
  if (s - seconds >= 0.5) {
    if (++seconds == 60) seconds = 0, ++minutes;
    if (minutes == 60) minutes = 0, ++degrees;
    if (degrees == 7200) degrees = 0;
  }
  if (negative) degrees = -degrees;
  char out[96];
  std::snprintf(out, sizeof out, "%ld%s%ld%s%ld%s", degrees, kDegree, minutes, kMinute, seconds, kSecond);
  return out;
}

// Decimals the dimension dialogs offer.
int ClampDecimals(int d) { return d < 0 ? 0 : d > 8 ? 8 : d; }

}  // namespace

// Mode 3 gives degrees, minutes and seconds, mode 1 adds the unit suffix, and modes 0 and 2 give
// the bare number. Any other mode gives an empty string.
std::string CMxDim::_kNumberToText(int unit, double x, int decimals, int mode) {
  // Infinities, NaN and values under 1e-6 in size print as zero.
  if (!std::isfinite(x) || std::fabs(x) < 1e-6) x = 0.0;
  // The nudge away from zero makes exact halves round outward: 0.125 with two decimals would print
  // as 0.12 under round-half-to-even, but 0.1250000001 prints as 0.13.
  x += x >= 0 ? 1e-10 : -1e-10;
  if (mode == 3) return DegreeToDms(x);
  if (mode < 0 || mode > 2) return {};
  char out[64];
  // Values beyond the buffer print in exponent form rather than overrun it.
  if (std::fabs(x) < 1e15) {
    std::snprintf(out, sizeof out, "%.*f", ClampDecimals(decimals), x);
  } else {
    std::snprintf(out, sizeof out, "%.*g", 15, x);
  }
  std::string text = out;
  if (mode == 1 && unit >= 0 && unit <= 3) text += kUnitSuffix[unit];
  return text;
}

// Turns 12.500 into 12.5 and 12.000 into 12, while 100 has no point and stays whole. It must run
// before a degree mark is appended, because it only strips zeros at the very end.
void CMxDim::_kOmitZero(std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return;
  std::size_t end = text.size();
  while (end > dot + 1 && text[end - 1] == '0') --end;
  if (end == dot + 1) end = dot;
  text.resize(end);
}

void CMxDim::_kOmitZeroDms(std::string& text) {
  int d = 0, m = 0, s = 0, used = 0;
  const std::string format = std::string("%d") + kDegree + "%d" + kMinute + "%d" + kSecond + "%n";
  // The text is parsed back and changed only if all three parts match, nothing follows them and
  // the seconds are zero. So 30, 15, 0 loses its seconds, 30, 0, 0 keeps only the degrees, and 30,
  // 0, 5 stays as it is.
  if (std::sscanf(text.c_str(), format.c_str(), &d, &m, &s, &used) != 3 || used != static_cast<int>(text.size()) ||
      s != 0)
    return;
  text = std::to_string(d) + kDegree;
  if (m != 0) text += std::to_string(m) + kMinute;
}

void CMxDim::_kInsertComma(std::string& text, unsigned char mode) {
  if (mode == 0 || text.empty() || text[0] == '.') return;
  // The sign stays in front of the groups.
  const std::size_t start = text[0] == '-' ? 1 : 0;
  // Grouping ends at the decimal point or at a 0x1C code, so decimals are never grouped.
  std::size_t end = text.find_first_of(std::string(".") + '\x1C', start);
  if (end == std::string::npos) end = text.size();
  const std::size_t digits = end - start;
  if (digits <= 3) return;
  const char separator = mode == 1 ? ',' : ' ';
  std::string out = text.substr(0, start);
  // The first group takes the odd digits, or three if there are none, so no separator leads the
  // number. 1234567.25 has seven digits, giving 1 and then two full groups: 1,234,567.25.
  const std::size_t first = digits % 3 ? digits % 3 : 3;
  out += text.substr(start, first);
  for (std::size_t i = start + first; i < end; i += 3) out += separator + text.substr(i, 3);
  text = out + text.substr(end);
}

int CMxDim::_ckDimValueToText(CMxBase* db, double value, const std::string& tmpl, std::string& out,
                              const CMxDimExAttr* x) const {
  out.clear();
  const int kind = m_dimAttr.m_kind;
  for (std::size_t i = 0; i < tmpl.size();) {
    // The two bytes 0x1C and 'v' stand for the value and may occur more than once. Other bytes are
    // copied unchanged; only the inserted value is converted to full width.
    if (tmpl[i] == 0x1C && i + 1 < tmpl.size() && tmpl[i + 1] == 'v') {
      std::string piece;
      if (kind == 8 || kind == 9) {
        if (db->m_env.kGetUnitAngle()) {
          piece = _kNumberToText(0, value, 0, 3);
        } else {
          piece = _kNumberToText(0, value, x->m_decimals, 2);
          if (x->m_zomit) _kOmitZero(piece);
          _kInsertComma(piece, x->m_separator);
          piece += kDegree;
        }
      } else {
        const int unit = db->m_env.kGetUnitLenth();
        piece = _kNumberToText(unit, value, x->m_decimals, 0);
        if (x->m_zomit) _kOmitZero(piece);
        _kInsertComma(piece, x->m_separator);
      }
      if (db->m_env.kGetEnvAntDosCv()) piece = FullWidth(piece);
      // A value that no longer fits ends the expansion instead of being cut in the middle.
      if (out.size() + piece.size() > kMaxText) break;
      out += piece;
      i += 2;
    } else {
      if (out.size() + 1 > kMaxText) break;
      out += tmpl[i++];
    }
  }
  return 1;
}

// With m_textFlag set, text is the template on entry and the result on exit; otherwise its old
// content is discarded. The return value is the length in bytes, and db must not be null.
int CMxDim::ckDimValueToText(CMxBase* db, double value, std::string& text, const CMxDimExAttr* x,
                             double factor) const {
  const int kind = m_dimAttr.m_kind;
  double v = value * factor;
  const int unit = db->m_env.kGetUnitLenth();
  const double divisor = db->m_env.m_unitFactor;
  // The broken-off length is added back before unit conversion, twice for kind 5. A value of 100
  // with a break of 20, factor 1 and divisor 10 gives 12, or 14 for kind 5. Kind 7 skips it when
  // the value is practically zero.
  if (kind <= 7 && x->m_break) {
    const double brk = x->m_breakLength * factor * (kind == 5 ? 2 : 1);
    if (kind != 7 || std::fabs(value) >= 1e-6) v += brk;
  }
  const double w = v / divisor;
  if (x->m_textFlag) {
    std::string expanded;
    // Angles go in without the length divisor. This path returns early, so a template gets no kind
    // prefix.
    _ckDimValueToText(db, kind == 8 || kind == 9 ? v : w, text, expanded, x);
    CutText(expanded, kMaxText);
    text = expanded;
    return static_cast<int>(text.size());
  }
  std::string number;
  text.clear();
  if (kind == 8 || kind == 9) {
    if (db->m_env.kGetUnitAngle()) {
      number = _kNumberToText(unit, v, 0, 3);
      if (x->m_zomit) _kOmitZeroDms(number);
    } else {
      number = _kNumberToText(unit, v, x->m_decimals, 2);
      if (x->m_zomit) _kOmitZero(number);
      number += kDegree;
    }
  } else {
    number = _kNumberToText(unit, w, x->m_decimals, 0);
    if (x->m_zomit) _kOmitZero(number);
    _kInsertComma(number, x->m_separator);
    if (kind >= 10 && kind <= 12) text = "R";
    if (kind == 14) text = "C";
    if (kind == 16) text = "\x83\xD3";  // phi
  }
  // Cut here and again below, because the prefix and the full-width conversion can lengthen the
  // text.
  CutText(number, kMaxText);
  text += number;
  if (db->m_env.kGetEnvAntDosCv()) text = FullWidth(text);
  CutText(text, kMaxText);
  return static_cast<int>(text.size());
}

int CMxDim::ckCalDimnValueStr(CMxBase* db, std::string& text) {
  const int kind = m_dimAttr.m_kind;
  double value = ckGetDimnAutoValue();
  if (kind != 8 && kind != 9) {
    // The dimension's own scale counts only when ckIsClipText holds and its bytes differ from
    // kOne; otherwise the drawing's scale applies. A measured 50 at scale 0.5 becomes 100, and a
    // zero scale leaves the value alone.
    const bool own = ckIsClipText() && std::memcmp(&m_valueScale, &kOne, sizeof kOne) != 0;
    const double scale = own ? m_valueScale : db->m_valueScale;
    value = scale != 0.0 ? value / scale : value;
  }
  CMxDimExAttr x;
  ckGetCMxDimExAttr(db, &x);
  text.clear();
  // The stored text is loaded first because it may be the template.
  m_text.ckGetStr(text);
  const int n = ckDimValueToText(db, value, text, &x, 1.0);
  // In template mode the result is not stored, since that would overwrite the template and freeze
  // the value.
  if (!m_dimAttr.kmDimA_textFlag()) m_text.ckSetStr(text);
  return n;
}

}  // namespace ombrel
