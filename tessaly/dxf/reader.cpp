#include "dxf/reader.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/status.h"
#include "base/textformat.h"
#include "db/model.h"
#include "dxf/build_components.h"
#include "dxf/structure.h"
#include "dxf/text.h"
#include "dxf/utf8_text.h"
#include "dxf/writer.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace tessaly {
namespace {

// Once-per-analysis flags of the reader's messages, kept with the engine's other
// flags that allInit clears.
enum {
  ONCE_CODE_BLANKS = 1,
  ONCE_NUMBER_BLANKS = 2,
  ONCE_NAME_BLANKS = 3,
  ONCE_NAME_CASE = 4,
  ONCE_NOT_HANDLE = 5,
  ONCE_BAD_NUMBER = 10
};

bool once(int flag) {
  bool& seen = db().onceFlags[flag];
  if (seen) return false;
  seen = true;
  return true;
}

void log(const LogText& text) { appendLog(text.c_str()); }
void log(const char* text) { appendLog(text); }

// Group problem flags.
enum {
  GF_INVALID = 1,
  GF_TRAILING_BLANKS = 2,
  GF_LEADING_BLANKS = 4,
  GF_RAISED = 8,
  GF_BAD_NAME = 16,
  GF_LAST_LINE = 32,
  GF_BAD_NEXT_CODE = 64,
  GF_EOF_BYTE = 128,
  GF_NOT_HEX = 256  // a handle group's value is no hexadecimal number
};

// Progress and the stop request are looked at every 4096 lines, not at every
// line: a drawing has millions of lines, and a stop is still seen at once.
constexpr int kProgressStride = 4096;
constexpr int kVersionCheckBytes = 2048;
// Line offsets are 32-bit: the largest file they address.
constexpr std::uint64_t kLargestReadableFile = std::uint64_t{1} << 32;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// ------------------------------------------------------------------ lines

// The file in one buffer, cut into lines in place: each line ends in a zero.
struct Lines {
  char* buffer = nullptr;
  std::uint32_t* starts = nullptr;  // offsets of the lines in the buffer
  int count = 0;
  int capacity = 0;

  ~Lines() {
    memFree(starts);
    memFree(buffer);
  }
  bool has(int i) const { return i >= 0 && i < count; }
  // Gives the memory of the lines before line i back to the system: the
  // reader never looks back, and the database grows while the file is read.
  void releaseBefore(int i) {
    if (i < kReleaseMargin) return;
    releaseBelow(buffer, releasedText, starts[i - kReleaseMargin]);
    releaseBelow(starts, releasedStarts, static_cast<std::size_t>(i - kReleaseMargin) * sizeof *starts);
  }
  static constexpr int kReleaseMargin = 16;
  std::size_t releasedText = 0;
  std::size_t releasedStarts = 0;
  // Releases the whole pages of block below `bytes` beyond those released
  // before, a megabyte at a time.
  static void releaseBelow(void* block, std::size_t& released, std::size_t bytes) {
    constexpr std::size_t kPage = 4096;
    bytes &= ~(kPage - 1);
    if (bytes < released + (1u << 20)) return;
    memReleasePages(static_cast<char*>(block) + released, static_cast<char*>(block) + bytes);
    released = bytes;
  }
  char* at(int i) const { return buffer + starts[i]; }
  // The length of line i as split: the lines lie one after another, each
  // ended by its zero.
  std::size_t lengthOf(int i) const { return i + 1 < count ? starts[i + 1] - starts[i] - 1 : std::strlen(at(i)); }
  // Grows by 10000 entries, or by a quarter once that is more, so that a file
  // of millions of short lines is not copied over and over.
  void push(std::uint32_t offset) {
    if (capacity - count <= 10) {
      capacity += capacity / 4 > 10000 ? capacity / 4 : 10000;
      starts = memReallocArray(starts, static_cast<std::size_t>(capacity));
    }
    starts[count++] = offset;
  }
};

// The index of the first byte below 32 at or after r, or n: eight bytes at a
// time, a word flagging each byte below 32 by its high bit. Bytes of 128 and
// above are never flagged, and the lowest flag is exact (a borrow only runs
// upwards from a flagged byte), so it names the byte.
std::size_t skipOrdinaryBytes(const char* b, std::size_t r, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  while (r + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, b + r, 8);
    if (const std::uint64_t below = (word - kOnes * 32) & ~word & kHighs; below != 0) {
      if constexpr (std::endian::native == std::endian::little) return r + (std::countr_zero(below) >> 3);
      break;
    }
    r += 8;
  }
  while (r < n && static_cast<unsigned char>(b[r]) >= 32) ++r;
  return r;
}

// Cuts ordinary lines (bytes of 32 and above, ended by LF or, for an
// EndLength of 2, CR+LF) from r up to the next progress report: each line's
// end becomes its zero. Without Move the lines stay in place (LF lines when no
// byte was dropped before them); with it each moves down to w, over the bytes
// the line ends before it dropped. True when the run ended at a progress
// report or at the end; false at a line of another kind, which starts at r
// and is to be written at w.
template <int EndLength, bool Move>
bool splitOrdinaryLines(Lines& lines, std::size_t n, std::size_t& r, std::size_t& w, int& lineNo) {
  char* b = lines.buffer;
  std::uint32_t* starts = lines.starts;
  int count = lines.count;
  int room = lines.capacity - 10;  // push grows the array from here
  bool ordinary = true;
  for (;;) {
    const std::size_t end = skipOrdinaryBytes(b, r, n);
    const bool ends = EndLength == 1 ? end < n && b[end] == '\n' : end + 1 < n && b[end] == '\r' && b[end + 1] == '\n';
    if (!ends || end - r > static_cast<std::size_t>(kMaxTextBytes)) {
      ordinary = false;
      break;
    }
    const std::size_t length = end - r;
    if (Move) std::memmove(b + w, b + r, length);
    const std::size_t at = Move ? w : r;
    b[at + length] = '\0';
    if (end + EndLength < n || length > 0) {
      if (count < room) {
        starts[count++] = static_cast<std::uint32_t>(at);
      } else {
        lines.count = count;
        lines.push(static_cast<std::uint32_t>(at));
        starts = lines.starts;
        count = lines.count;
        room = lines.capacity - 10;
      }
    }
    r = end + EndLength;
    w = Move ? at + length + 1 : r;
    if (r >= n || (static_cast<unsigned>(lineNo) & (kProgressStride - 1)) == 0) break;
    ++lineNo;
  }
  lines.count = count;
  return ordinary;
}

struct SplitState {
  bool tabReported = false;
  bool longLineReported = false;
  bool mixedEndsReported = false;
};

// Cuts the buffer of size n into lines; false when a stop request was found.
// The cutting of one line and the taking of each byte are done inline, over
// runs of ordinary bytes, rather than a function call a byte: files are large.
bool splitLines(Lines& lines, std::size_t n, int mode, bool dosFile, bool versionCheck) {
  char* b = lines.buffer;
  std::size_t r = 0, w = 0;
  int lineNo = 0;
  SplitState s;
  bool acadverSeen = false, stopAfterNext = false;
  lines.capacity = static_cast<int>(n / 5 + 16);
  lines.starts = memAllocArrayUncleared<std::uint32_t>(static_cast<std::size_t>(lines.capacity));  // filled up to count
  while (r < n) {
    if ((lineNo % kProgressStride) == 0) {
      if (status().stopRequested()) return false;
      status().setBytesConsumed(static_cast<int>(r));
      status().setProgress(n ? static_cast<int>(r * 100 / n) : 0);
    }
    ++lineNo;
    // The common lines of a file with LF or CR+LF line ends, up to the next
    // progress report; a line of any other kind goes on below.
    if (mode == LINE_END_UNIX && !versionCheck && w == r) {
      if (splitOrdinaryLines<1, false>(lines, n, r, w, lineNo)) continue;
    } else if ((mode == LINE_END_UNIX || mode == LINE_END_DOS) && !versionCheck) {
      if (mode == LINE_END_UNIX ? splitOrdinaryLines<1, true>(lines, n, r, w, lineNo)
                                : splitOrdinaryLines<2, true>(lines, n, r, w, lineNo))
        continue;
    }
    std::size_t start = w;
    bool hidden = false;
    bool ended = false;
    while (r < n) {
      // Most bytes are kept as they are: a run of them is only moved when a
      // dropped byte before it has opened a gap.
      const std::size_t end = skipOrdinaryBytes(b, r, n);
      if (w != r) std::memmove(b + w, b + r, end - r);
      w += end - r;
      r = end;
      if (r >= n) break;
      unsigned char c = static_cast<unsigned char>(b[r++]);
      if (c == '\r' || c == '\n') {
        // CR CR LF (a CR LF file saved again in text mode) is one line end.
        if (c == '\r' && r + 1 < n && b[r] == '\r' && b[r + 1] == '\n') {
          r += 2;
        } else if (mode == LINE_END_ANY) {
          if (r < n && (b[r] == '\r' || b[r] == '\n') && b[r] != static_cast<char>(c)) ++r;
        } else {
          // A file whose line ends change inside it (CR+LF, LF and CR in turn, as files
          // joined or edited by other programs are) is read on: each of them ends a line.
          const bool crlf = c == '\r' && r < n && b[r] == '\n';
          if (crlf) ++r;
          const int kind = crlf ? LINE_END_DOS : c == '\n' ? LINE_END_UNIX : LINE_END_MAC;
          if (kind != mode && !s.mixedEndsReported) {
            s.mixedEndsReported = true;
            log(LogText(
                "＊ 改行コードが途中で変わっていますので、CR+LF、LF、CR のいずれも改行として読みました。（%d行目など）",
                lineNo));
          }
        }
        ended = true;
        break;
      }
      if (c == 26) {
        if (!(dosFile && r == n))
          log(LogText("＊ %d行目のファイル終了制御コードは無視して、ファイル読み込みを続行します。", lineNo));
        continue;
      }
      if (c == '\t') {
        if (!s.tabReported) {
          s.tabReported = true;
          log(LogText("＊ 水平タブが現れましたので、空白で置換しました。（%d行目など）", lineNo));
        }
        c = ' ';
      } else {
        c = '?';
        hidden = true;
      }
      b[w++] = static_cast<char>(c);
    }
    if (hidden) reportHiddenChars(lineNo, 0, -1, 0, 0);
    std::size_t length = w - start;
    if (length > static_cast<std::size_t>(kMaxTextBytes)) {
      std::size_t cut = qbase::CutAtCharBoundary(std::string_view(b + start, length), kMaxTextBytes).size();
      if (!s.longLineReported) {
        s.longLineReported = true;
        log(LogText("＊ %d行目は%zuバイトの長さがあり長すぎるため、%zuバイトまでで切り詰めました。", lineNo, length,
                    cut));
        noteLoss(LogText("%d行目の%zuバイトの行を%zuバイトに切り詰め", lineNo, length, cut).c_str());
      }
      w = start + cut;
    }
    b[w++] = '\0';
    bool last = !ended || r >= n;
    if (!last || length > 0) lines.push(static_cast<std::uint32_t>(start));
    if (versionCheck) {
      if (stopAfterNext) break;
      const char* text = b + start;
      if (!acadverSeen && std::strstr(text, "$ACADVER"))
        acadverSeen = true;
      else if (acadverSeen && std::strstr(text, "ENDSEC"))
        stopAfterNext = true;
    }
  }
  status().setBytesConsumed(static_cast<int>(r));
  // A last line cut out empty by the version check's end is not kept.
  if (versionCheck && lines.count > 0 && *lines.at(lines.count - 1) == '\0' && stopAfterNext) --lines.count;
  return true;
}

// ------------------------------------------------------------ group checks

struct CodeCheck {
  bool valid = false;
  int code = 0;
  int type = 0;
  bool trailing = false;
};

// The value type and the longest hexadecimal value of each group code below
// 1080, looked up once per group instead of searched; codes above have text values.
struct CodeTable {
  static constexpr int kSize = 1080;
  std::int8_t type[kSize];
  std::int16_t hexLimit[kSize];
  CodeTable() {
    for (int code = 0; code < kSize; ++code) {
      type[code] = static_cast<std::int8_t>(groupValueType(code));
      hexLimit[code] = static_cast<std::int16_t>(hexGroupMaxLen(code));
    }
  }
  static const CodeTable& get();
  int typeOf(int code) const { return code < kSize ? type[code] : groupValueType(code); }
  int hexLimitOf(int code) const { return code < kSize ? hexLimit[code] : hexGroupMaxLen(code); }
};

// Made as the library loads (the two tables it asks hold constants), so that
// the look-up of every group pays no guard.
const CodeTable gCodeTable;
const CodeTable& CodeTable::get() { return gCodeTable; }

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Most code lines are three characters, the code right-aligned: "  0", " 10",
// "330". The code of such a line, as parseGroupCode reads it; -1 for any other line.
[[gnu::always_inline]] inline int plainCode(const char* s) {
  if (s[0] == '\0' || s[1] == '\0' || !isDigit(s[2]) || s[3] != '\0') return -1;
  if (isDigit(s[1])) {
    if (isDigit(s[0])) return (s[0] - '0') * 100 + (s[1] - '0') * 10 + (s[2] - '0');
    return isBlank(s[0]) ? (s[1] - '0') * 10 + (s[2] - '0') : -1;
  }
  return isBlank(s[0]) && isBlank(s[1]) ? s[2] - '0' : -1;
}

[[gnu::always_inline]] inline CodeCheck parseGroupCode(const char* s) {
  CodeCheck c;
  if (const int code = plainCode(s); code >= 0) {
    c.valid = true;
    c.code = code;
    c.type = CodeTable::get().typeOf(code);
    return c;
  }
  const char* p = s;
  while (isBlank(*p)) ++p;
  const char* digits = p;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    if (p - digits >= 9) return c;
    v = v * 10 + (*p++ - '0');
  }
  if (p == digits) return c;
  const char* end = p;
  while (isBlank(*p)) ++p;
  if (*p) return c;
  c.valid = true;
  c.code = static_cast<int>(v);
  c.type = CodeTable::get().typeOf(c.code);
  c.trailing = *end != '\0';
  return c;
}

struct ValueCheck {
  int flags = 0;
  long long i = 0;
  double d = 0;
  int decimals = 1;
  const char* begin = nullptr;  // the value without the blanks that are dropped
  std::size_t length = 0;
  bool raise = false;
};

bool isIntegerType(int type) { return type >= GVT_INT && type <= GVT_LONG; }

// Integers: blanks around one optionally signed run of digits.
bool checkInteger(const char* s, ValueCheck& v) {
  const char* p = s;
  while (isBlank(*p)) ++p;
  const char* begin = p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* digits = p;
  unsigned long long value = 0;
  while (*p >= '0' && *p <= '9') {
    if (p - digits >= 12) return false;
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
  }
  if (p == digits) return false;
  const char* end = p;
  while (isBlank(*p)) ++p;
  if (*p) return false;
  // Values up to 2^32 - 1 keep their bits (unsigned colour and flag words).
  if (value > (negative ? 2147483648ULL : 4294967295ULL)) return false;
  v.i = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  if (*end) v.flags |= GF_TRAILING_BLANKS;
  v.begin = begin;
  v.length = static_cast<std::size_t>(end - begin);
  return true;
}

// Most reals of a drawing are plain decimals ("-12.5": an optional sign, digits,
// at most one point with digits on both sides). When their digits make an
// integer of at most 2^53 and there are at most 22 decimals, that integer and
// the power of ten are exact doubles and one division rounds the quotient
// correctly: the value from_chars gives (Clinger's fast path). Every other form
// goes to from_chars.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common line of a real: an optional '-', digits, and a point followed by
// digits or nothing more, with no blank; true when it is one and fits the exact
// division below, with v set as checkReal sets it. The value is the same as
// checkReal's: only the walk over the characters is shorter.
bool readPlainReal(const char* s, ValueCheck& v) {
  const char* p = s + (*s == '-');
  const char* digitsStart = p;
  std::uint64_t mantissa = 0;
  while (isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  const long whole = p - digitsStart;
  if (whole == 0) return false;
  long decimals = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    // Two digits a step: the fractions of coordinates are long.
    for (;;) {
      const unsigned first = static_cast<unsigned char>(p[0]) - unsigned{'0'};
      if (first > 9) break;
      const unsigned second = static_cast<unsigned char>(p[1]) - unsigned{'0'};  // p[1] is at most the line's zero
      if (second > 9) {
        mantissa = mantissa * 10 + first;
        ++p;
        break;
      }
      mantissa = mantissa * 100 + first * 10 + second;
      p += 2;
    }
    decimals = p - fraction;
    if (decimals == 0 || decimals > 22) return false;
  }
  if (*p != '\0' || whole + decimals > 19 || mantissa > (std::uint64_t{1} << 53)) return false;
  const double m = static_cast<double>(mantissa);
  v.d = decimals > 0 ? m / kPowersOfTen[decimals] : m;
  if (*s == '-') v.d = -v.d;
  v.decimals = decimals > 0 ? static_cast<int>(decimals) : 1;
  v.begin = s;
  v.length = static_cast<std::size_t>(p - s);
  return true;
}

bool checkReal(const char* s, ValueCheck& v) {
  if (readPlainReal(s, v)) return true;
  const char* p = s;
  while (isBlank(*p)) ++p;
  if (p != s) v.flags |= GF_LEADING_BLANKS;
  const char* begin = p;
  // The last '.', 'E' and 'e' of the number, noted on the way, with the digits
  // as an integer for the fast path.
  const char* dot = nullptr;
  const char* upperE = nullptr;
  const char* lowerE = nullptr;
  std::uint64_t mantissa = 0;  // meaningless beyond 19 digits, which the fast path refuses
  int digits = 0;
  bool plain = true;
  while (*p && !isBlank(*p)) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++digits;
      ++p;
      continue;
    }
    if (c == '.') {
      plain = plain && !dot;
      dot = p;
    } else if (c == 'E') {
      upperE = p;
      plain = false;
    } else if (c == 'e') {
      lowerE = p;
      plain = false;
    } else if (c == '+' || c == '-') {
      plain = plain && p == begin;
    } else {
      return false;
    }
    ++p;
  }
  const char* end = p;
  while (isBlank(*p)) ++p;
  if (*p || end == begin) return false;
  if (*end) v.flags |= GF_TRAILING_BLANKS;
  const char* numberStart = *begin == '+' ? begin + 1 : begin;
  if (numberStart == end || *numberStart == '+') return false;
  const char* digitsStart = begin + (*begin == '+' || *begin == '-');
  if (plain && digits > 0 && digits <= 19 && mantissa <= (std::uint64_t{1} << 53) &&
      (!dot || (dot > digitsStart && dot + 1 < end)) && (!dot || end - dot - 1 <= 22)) {
    const double m = static_cast<double>(mantissa);
    v.d = dot ? m / kPowersOfTen[end - dot - 1] : m;
    if (*begin == '-') v.d = -v.d;
    v.decimals = dot ? static_cast<int>(end - dot - 1) : 1;
    v.begin = begin;
    v.length = static_cast<std::size_t>(end - begin);
    return true;
  }
  auto [ptr, ec] = std::from_chars(numberStart, end, v.d);
  if (ptr != end) return false;
  if (ec == std::errc::result_out_of_range) {
    // Under- and overflowing values keep their sign as zero or a huge value.
    bool tiny = false;
    for (const char* q = numberStart; q < end; ++q)
      if (*q == 'e' || *q == 'E') tiny = q[1] == '-';
    bool negative = *numberStart == '-';
    v.d = tiny ? 0.0 : (negative ? -1.0e308 : 1.0e308);
  } else if (ec != std::errc()) {
    return false;
  }
  const char* exponent = upperE ? upperE : lowerE ? lowerE : end;
  v.decimals = dot && exponent > dot + 1 ? static_cast<int>(exponent - dot - 1) : 1;
  v.begin = begin;
  v.length = static_cast<std::size_t>(end - begin);
  return true;
}

// ---------------------------------------------------------------- reader

struct Reader {
  Lines lines;
  bool tableSeen = false;  // a group 0 TABLE was read: group 9 is then a plain group
  EngineState& engine = tessaly::engine();

  // checks a value line; `next` is the index of the line after it. Inline:
  // it is made for every group, and its result stays in registers.
  [[gnu::always_inline]] ValueCheck parseGroupValue(char* s, int code, int type, int next) const {
    ValueCheck v;
    if (isIntegerType(type)) {
      if (!checkInteger(s, v)) v.flags |= GF_INVALID;
      return v;
    }
    if (type == GVT_REAL) {
      if (!checkReal(s, v)) v.flags |= GF_INVALID;
      return v;
    }
    v.begin = s;
    v.length = lines.lengthOf(next - 1);
    int hexLimit = CodeTable::get().hexLimitOf(code);
    if (hexLimit > 0 && code != 5 && !isHexString(s, hexLimit)) {
      v.flags |= GF_INVALID | GF_NOT_HEX;
      return v;
    }
    bool header9 = code == 9 && !tableSeen;
    if (code == 0 || header9) {
      const char* p = s;
      while (isBlank(*p)) ++p;
      if (p != s) v.flags |= GF_LEADING_BLANKS;
      const char* end = s + v.length;
      while (end > p && end[-1] == ' ') --end;
      if (end != s + v.length) v.flags |= GF_TRAILING_BLANKS;
      v.begin = p;
      v.length = static_cast<std::size_t>(end - p);
      for (const char* q = p; q < end; ++q)
        if (*q >= 'a' && *q <= 'z') v.raise = true;
      if (v.raise) v.flags |= GF_RAISED;
      auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      if (v.length == 3 && upper(p[0]) == 'E' && upper(p[1]) == 'O' && upper(p[2]) == 'F') return v;
      if (code == 0) {
        bool sound = v.length >= 3;
        for (const char* q = p; q < end && sound; ++q) {
          char c = upper(*q);
          sound = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }
        if (!sound) v.flags |= GF_BAD_NAME | GF_INVALID;
      } else if (v.length == 0 || *p != '$') {
        v.flags |= GF_BAD_NAME | GF_INVALID;
      }
      return v;
    }
    if (code == 999) return v;
    if (!lines.has(next)) {
      v.flags |= GF_LAST_LINE;
    } else if (*lines.at(next) != '\0') {
      nextCodeLine = next;
      nextCode = parseGroupCode(lines.at(next));
      if (!nextCode.valid) v.flags |= GF_BAD_NEXT_CODE | GF_INVALID;
    }
    return v;
  }

  // The check of a text value looks at the code line after it; the group that
  // starts there takes that check instead of making it again. Code lines are
  // never changed (only the values accepted are).
  mutable int nextCodeLine = -1;
  mutable CodeCheck nextCode;
  CodeCheck codeAt(int i) const { return i == nextCodeLine ? nextCode : parseGroupCode(lines.at(i)); }

  // One walk of the resynchronisation: index of the record start reached, or -1.
  int walk(int j, int& stoppedAt) const {
    while (true) {
      stoppedAt = j;
      if (!lines.has(j) || !lines.has(j + 1)) return -1;
      CodeCheck c = parseGroupCode(lines.at(j));
      if (!c.valid) return -1;
      ValueCheck v = parseGroupValue(lines.at(j + 1), c.code, c.type, j + 2);
      if (v.flags & GF_INVALID) return -1;
      if (c.code == 0 || c.code == 999 || (c.code == 9 && !tableSeen)) return j;
      j += 2;
    }
  }

  // The group-code line to resume at, or -1 when the resynchronisation failed.
  int resyncGroups(int start, int tries) const {
    while (true) {
      int stopA = start, stopB = start + 1;
      int a = walk(start, stopA);
      int b = walk(start + 1, stopB);
      if ((a >= 0) != (b >= 0)) return a >= 0 ? a : b;
      int further = stopA > stopB ? stopA : stopB;
      if (--tries <= 0 || !lines.has(further + 1)) return -1;
      start = further + 1;
    }
  }

  enum { GROUP_READ = 0, GROUP_END = 1, GROUP_LOST = 2 };

  struct Group {
    int line = 0;
    int code = 0;
    int type = 0;
    long long i = 0;
    double d = 0;
    int decimals = 1;
    const char* text = "";
    std::size_t textLength = 0;
    bool error = false;
    bool notHandle = false;  // a text (a name, say) where a handle belongs
    bool skip = false;       // a group left out alone, the file sound around it
    int next = 0;            // the line index after the group
  };

  int forcedEnd(int i) {
    log(LogText("＊ %d行目のグループコード「%s」以降の行が不正のため、ファイルの強制終了とみなします。", i + 1,
                lines.at(i)));
    markRepairDifficult();
    return GROUP_LOST;
  }

  // Reads the group whose code line is i, skipping damaged lines.
  int readGroup(int i, Group& g) {
    g = Group{};
    char* codeText = lines.at(i);
    CodeCheck c = codeAt(i);
    if (!c.valid) {
      int resume = resyncGroups(i + 1, 3);
      if (resume < 0) {
        log(LogText("！ %d行目のグループコードが不正で、修復もできませんでした。", i + 1));
        return GROUP_END;
      }
      log(LogText("＊ %d行目のグループコードが不正なため、%d行目まで読み飛ばします。", i + 1, resume + 1));
      g.error = true;
      g.next = resume;
      return GROUP_READ;
    }
    if (c.trailing && once(ONCE_CODE_BLANKS))
      log(LogText("＊ 行の右側にある空白で不要なものは、全て取り除きます。（%d行目のグループコード「%s」など）", i + 1,
                  codeText));
    // A version check reads only the file's start: its lines running out is no damage.
    if (!lines.has(i + 1)) return tessaly::engine().versionCheckMode == 1 ? GROUP_END : forcedEnd(i);
    char* valueText = lines.at(i + 1);
    ValueCheck v = parseGroupValue(valueText, c.code, c.type, i + 2);
    if (!(v.flags & GF_INVALID)) {
      accept(g, i, c, v, valueText);
      return GROUP_READ;
    }
    // Some writers put a record's name where its handle belongs. When the groups
    // after it are sound, the file is intact: the group is read as it stands
    // and the database building decides what becomes of it.
    if (v.flags & GF_NOT_HEX) {
      int stop = 0;
      if (walk(i + 2, stop) >= 0) {
        accept(g, i, c, v, valueText);
        g.notHandle = true;
        return GROUP_READ;
      }
    }
    bool number = isIntegerType(c.type) || c.type == GVT_REAL;
    // One number no reader can take ("nan", a colour written "1.0", a value past
    // its width) among sound groups: that group alone is left out, as other
    // readers leave it; the entity stays unless it needed it.
    if (number && lines.has(i + 3)) {
      int stop = 0;
      if (walk(i + 2, stop) >= 0) {
        if (once(ONCE_BAD_NUMBER))
          log(LogText("＊ %d行目のGr.%d値「%s」は、%sでないため、そのグループを除きました。（他のグループも同様）",
                      i + 2, c.code, valueText, c.type == GVT_REAL ? "小数点付き数値" : "整数"));
        noteLoss(LogText("%d行目の不正な数値「%.40s」のGr.%dを除外", i + 2, valueText, c.code).c_str());
        g.skip = true;
        g.next = i + 2;
        return GROUP_READ;
      }
    }
    int from = number ? i + 2 : i + 3;
    if (!lines.has(from)) return forcedEnd(i);
    int resume = resyncGroups(from, 3);
    if (resume < 0) return forcedEnd(i);
    if (number) {
      log(LogText("＊ %d行目のGr.%d値「%s」は、%sでないため不正で、%d行目まで読み飛ばします。", i + 2, c.code,
                  valueText, c.type == GVT_REAL ? "小数点付き数値" : "整数", resume + 1));
    } else if (c.code == 0 || (c.code == 9 && !tableSeen)) {
      log(LogText("＊ %d行目のGr.%d値「%s」は、%sないため不正で、%d行目まで読み飛ばします。", i + 2, c.code, valueText,
                  c.code == 0 ? "DXFが定めた名称で" : "DXF変数名で", resume + 1));
    } else if (hexGroupMaxLen(c.code) > 0) {
      log(LogText("＊ %d行目のGr.%d値「%s」は不適切な16進文字列のため、%d行目まで読み飛ばします。", i + 2, c.code,
                  valueText, resume + 1));
    } else {
      log(LogText(
          "＊ %d行目のGr.%d値「%s」は、次のグループコードを不正な「%s」に変えたため、%d行目まで読み飛ばします。", i + 2,
          c.code, valueText, lines.at(i + 2), resume + 1));
    }
    if (lines.has(resume + 1) && parseGroupCode(lines.at(resume)).code == 0 &&
        acadStricmp(lines.at(resume + 1), "TABLE") == 0)
      tableSeen = true;
    g.error = true;
    g.next = resume;
    return GROUP_READ;
  }

  // Applies the checks' changes to a sound group and takes its value.
  void accept(Group& g, int i, const CodeCheck& c, const ValueCheck& v, char* valueText) {
    g.line = i + 1;
    g.code = c.code;
    g.type = c.type;
    g.next = i + 2;
    if ((v.flags & GF_TRAILING_BLANKS || (c.type == GVT_REAL && v.flags & GF_LEADING_BLANKS)) &&
        (isIntegerType(c.type) || c.type == GVT_REAL) && once(ONCE_NUMBER_BLANKS))
      log(LogText("＊ 数値を表すグループ値の空白は、全て取り除きます。（%d行目のGr.%d値「%s」など）", i + 2, c.code,
                  valueText));
    bool name = c.code == 0 || (c.code == 9 && !tableSeen);
    if (name && (v.flags & (GF_TRAILING_BLANKS | GF_LEADING_BLANKS)) && once(ONCE_NAME_BLANKS))
      log(LogText("＊ DXF変数名やDXFが定めた名称の空白は、全て取り除きます。（%d行目のGr.%d値「%s」など）", i + 2,
                  c.code, valueText));
    if (name && v.raise && once(ONCE_NAME_CASE))
      log(LogText("： DXF変数名やDXFが定めた名称の英小文字は、全て英大文字に変更します。（%d行目のGr.%d値「%s」など）",
                  i + 2, c.code, valueText));
    if (isIntegerType(c.type)) {
      g.i = v.i;
    } else if (c.type == GVT_REAL) {
      g.d = v.d;
      g.decimals = v.decimals;
    } else {
      char* text = const_cast<char*>(v.begin);
      text[v.length] = '\0';
      if (v.raise)
        for (char* q = text; *q; ++q)
          if (*q >= 'a' && *q <= 'z') *q = static_cast<char>(*q - 32);
      g.text = text;
      g.textLength = v.length;
      if (c.code == 0 && acadStricmp(text, "TABLE") == 0) tableSeen = true;
    }
  }
};

// ------------------------------------------------------- database building

// Keeps a group of a TABLE head: its handle (group 5) and its group-102
// structures; other groups of the head are the writer's to make.
void keepTableHeadGroup(TableHead& head, const Reader::Group& g) {
  if (g.code == 5) {
    uint64_t h = handleStr2Val(g.text);
    head.handleLow = static_cast<uint32_t>(h);
    head.handleHigh = static_cast<uint32_t>(h >> 32);
    DbRoot& root = rootOf(DB_ORG);
    if (cmpHandle(head.handleLow, head.handleHigh, root.highestHandleLow, root.highestHandleHigh) > 0) {
      root.highestHandleLow = head.handleLow;
      root.highestHandleHigh = head.handleHigh;
    }
    return;
  }
  GrpPack& pack = head.struc102;
  bool open = pack.count > 0 && std::strcmp(strText(pack.grps[pack.count - 1].value.i), "}") != 0;
  bool opens = g.code == 102 && g.text[0] == '{';
  if (!open && !opens) return;
  auto append = [&pack](int code, const char* text, int line) {
    pack.grps = memReallocArray(pack.grps, static_cast<std::size_t>(pack.count) + 1);
    Grp& grp = pack.grps[pack.count++];
    std::memset(&grp, 0, sizeof grp);
    grp.line = line;
    grp.code = static_cast<int16_t>(code);
    grp.valueType = GVT_STR;
    grp.decimals = 1;
    grp.value.i = strRegister(text);
  };
  if (open && opens) append(102, "}", g.line);
  append(g.code, g.text, g.line);
}

// Closes a group-102 structure of a TABLE head that the file left open.
void closeTableHeads() {
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind) {
    GrpPack& pack = tableHeadOf(DB_ORG, kind)->struc102;
    if (pack.count == 0 || std::strcmp(strText(pack.grps[pack.count - 1].value.i), "}") == 0) continue;
    pack.grps = memReallocArray(pack.grps, static_cast<std::size_t>(pack.count) + 1);
    pack.grps[pack.count] = pack.grps[pack.count - 1];
    pack.grps[pack.count].code = 102;
    pack.grps[pack.count++].value.i = strRegister("}");
  }
}

int objectListKind(const char* name) {
  for (int k = LK_DICTIONARY; k <= LK_LAYOUT; ++k)
    if (acadStricmp(name, ListKindNames[k]) == 0) return k;
  if (acadStricmp(name, ListKindNames[LK_THUMBNAILIMAGE]) == 0) return LK_THUMBNAILIMAGE;
  return LK_UNKNOWN_OBJECT;
}

// What a read leaves for the checks after it: the reader itself stores no empty
// record or data set, and texts of nothing but ASCII give the text-encoding
// detection nothing to find, so these checks need not walk a slot the read
// filled from empty.
struct ReadOutcome {
  bool slotHeldRecords = true;  // the slot held records before the read
  bool eightBitTexts = true;    // a text read had a byte of 0x80 or more
  // Entities built as they were read hold no groups for the detection to
  // walk; they lead the ENTITIES list, and this tells whether one had a text.
  bool builtEntityTexts = false;
};

// Collects groups into data sets, data sets into records and records into the
// lists of slot 0 as the reader meets them.
class SlotBuilder {
 public:
  // With outcome, entities whose texts are ASCII are built as they are read.
  SlotBuilder(std::size_t fileSize, int totalLines, ReadOutcome* outcome)
      : fileSize_(fileSize), totalLines_(totalLines), outcome_(outcome) {}
  ~SlotBuilder() {
    entityBuilder_.drop();
    lgcClearDATs(entityDats_, entityCount_);
    memFree(entityDats_);
    lgcClearDATs(dats_.data(), static_cast<int>(dats_.size()));
    for (Cts& r : records_) {
      lgcClearDATs(r.dats, r.datCount);
      memFree(r.dats);
    }
  }

  // Places a group in list `kind`, record `record`; startsDataSet for a group 0
  // of the BLOCK and ENTITIES lists.
  void add(int kind, int record, Grp& g, const char* zeroName, int recordLine) {
    if (kind != kind_) {
      finishList();
      kind_ = kind;
    }
    if (record != record_) {
      finishRecord();
      record_ = record;
      recordLine_ = recordLine >= 0 ? recordLine : g.line;
    }
    bool multi = kind == LK_BLOCK || kind == LK_ENTITIES;
    if (g.code == 0 && (multi || groups_.empty())) {
      finishDataSet();
      datType_ = typeOfName(zeroName);
      datLine_ = g.line;
      if (kind == LK_ENTITIES && outcome_ && !outcome_->eightBitTexts) startEntity();
    }
    if (groups_.empty()) datLine_ = g.line;
    addToDataSet(g);
  }

  // A data set of a block or of the ENTITIES list is open: its next groups,
  // plain groups of its record, may go to addToDataSet straight.
  bool collectsEntity() const { return (kind_ == LK_ENTITIES || kind_ == LK_BLOCK) && !groups_.empty(); }
  int kind() const { return kind_; }
  int record() const { return record_; }

  // Adds a group of the data set being collected; the entity being built may
  // change g.
  void addToDataSet(Grp& g) {
    groups_.push_back(g);
    if (!entityBuilder_.building()) return;
    if (!texts_ && g.valueType == GVT_STR && isTextGroupCode(LK_ENTITIES, g.code) && *strText(g.value.i)) texts_ = true;
    entityBuilder_.take(g);
  }

  void finish() { finishList(); }

 private:
  // dataSetTypeFromName, remembering the last name: entities of a kind tend to
  // follow one another.
  int typeOfName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof lastName_) return dataSetTypeFromName(name);
    if (length == lastNameLength_ && std::memcmp(name, lastName_, length) == 0) return lastType_;
    lastType_ = dataSetTypeFromName(name);
    std::memcpy(lastName_, name, length);
    lastNameLength_ = length;
    return lastType_;
  }

  void finishDataSet() {
    if (groups_.empty()) return;
    int n = static_cast<int>(groups_.size());
    if (entityBuilder_.building()) {
      // An entity with a text of eight-bit bytes is built after the read.
      if (!outcome_->eightBitTexts && entityBuilder_.finish()) {
        ++entityCount_;
        outcome_->builtEntityTexts = texts_;
        groups_.clear();
        datType_ = 0;
        return;
      }
      entityBuilder_.drop();
    }
    // The groups of a data set are many small arrays: they go to the arena.
    Grp* grps = arenaAllocArray<Grp>(kGroupArena, static_cast<std::size_t>(n));
    std::memcpy(grps, groups_.data(), sizeof(Grp) * n);
    Dat dat;
    std::memset(&dat, 0, sizeof dat);
    lgcSetDatCont(&dat, datLine_, 0, 0, static_cast<int16_t>(datType_), nullptr, nullptr, n, grps, nullptr, nullptr,
                  nullptr, 0);
    if (kind_ == LK_ENTITIES) {
      growEntityDataSets(entityCount_);
      entityDats_[entityCount_++] = dat;
    } else {
      dats_.push_back(dat);
    }
    groups_.clear();
    datType_ = 0;
  }

  // Starts building the entity whose group 0 comes next in its place in the
  // entity array, unless its type has no component.
  void startEntity() {
    growEntityDataSets(entityCount_);
    Dat& dat = entityDats_[entityCount_];
    std::memset(&dat, 0, sizeof dat);
    texts_ = outcome_->builtEntityTexts;
    entityBuilder_.start(DB_ORG, &dat, datType_, datLine_);
  }

  // Makes the entity work array large enough for an index.
  // Starts from an estimate of one entity per 200 bytes of file; when that is
  // too small, grows to what the entities so far suggest for the lines still
  // to come, so that the array is never much larger than what it holds.
  void growEntityDataSets(int index) {
    if (!entityDats_) {
      entityCapacity_ = static_cast<int>(fileSize_ / 200 > 100 ? fileSize_ / 200 : 100);
      if (entityCapacity_ <= index) entityCapacity_ = index + 100;
      // Uncleared: startEntity clears each data set as it is reached, and an
      // estimate far above the entities there (a file that is mostly its
      // thumbnail) then costs no clearing of memory never used.
      entityDats_ = memAllocArrayUncleared<Dat>(static_cast<std::size_t>(entityCapacity_));
    } else if (index >= entityCapacity_) {
      long long projected = datLine_ > 0 ? static_cast<long long>(index) * totalLines_ / datLine_ : 0;
      long long least = entityCapacity_ + 100LL;
      entityCapacity_ =
          static_cast<int>(std::min<long long>(INT32_MAX, std::max(least, projected + projected / 32 + 100)));
      entityDats_ = memReallocArray(entityDats_, static_cast<std::size_t>(entityCapacity_));
    }
  }

  void finishRecord() {
    finishDataSet();
    if (record_ < 0) return;
    Cts rec;
    std::memset(&rec, 0, sizeof rec);
    Dat* dats = nullptr;
    int n = 0;
    if (kind_ == LK_ENTITIES) {
      n = entityCount_;
      dats = n > 0 ? static_cast<Dat*>(
                         dbRegisterDirect(DB_ORG, 3, memReallocArray(entityDats_, static_cast<std::size_t>(n)), n))
                   : nullptr;
      if (!dats) memFree(entityDats_);
      entityDats_ = nullptr;
      entityCount_ = 0;
      entityCapacity_ = 0;
    } else {
      n = static_cast<int>(dats_.size());
      dats = n > 0 ? static_cast<Dat*>(dbRegister(DB_ORG, 3, dats_.data(), n)) : nullptr;
      dats_.clear();
    }
    int nameId = 0;
    // ENTITIES records have no naming group: their thousands of groups are not searched.
    for (int d = 0; kind_ != LK_ENTITIES && d < n && nameId == 0; ++d)
      for (int i = 0; i < dats[d].grpCount; ++i) {
        const Grp& g = dats[d].grps[i];
        if ((g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM) &&
            isNameGroupCode(kind_, g.code, dats[d].type)) {
          nameId = g.value.i;
          break;
        }
      }
    setCtsContents(&rec, nameId, 1, n, dats, nameId, recordLine_, 0, 0);
    records_.push_back(rec);
    record_ = -1;
  }

  void finishList() {
    finishRecord();
    if (kind_ < 0 || records_.empty()) {
      records_.clear();
      return;
    }
    DbListEntry* list = listOf(DB_ORG, kind_);
    int n = static_cast<int>(records_.size());
    if (list->count == 0) list->firstLine = records_.front().line;
    list->records = memReallocArray(list->records, static_cast<std::size_t>(list->count + n));
    std::memcpy(list->records + list->count, records_.data(), sizeof(Cts) * n);
    list->count += n;
    list->reserved = 0;
    db().counts[DB_ORG].records += n;
    records_.clear();
  }

  std::size_t fileSize_;
  int totalLines_;
  ReadOutcome* outcome_;
  EntityBuilder entityBuilder_;
  bool texts_ = false;  // an entity built so far, or the one being built, holds a text
  int kind_ = -1;
  int record_ = -1;
  int recordLine_ = 0;
  int datLine_ = 0;
  int datType_ = 0;
  std::vector<Grp> groups_;
  std::vector<Dat> dats_;
  std::vector<Cts> records_;
  Dat* entityDats_ = nullptr;
  int entityCount_ = 0;
  int entityCapacity_ = 0;
  char lastName_[32];
  std::size_t lastNameLength_ = sizeof lastName_;  // no name remembered
  int lastType_ = 0;
};

// Deletes the records without data sets and the data sets without groups, but
// for placeholder objects: a handle is all they have, and dictionaries name them.
void dropEmptyEntries(int slot) {
  DbRoot& root = rootOf(slot);
  for (int k = 0; root.lists && k < root.listCount; ++k) {
    DbListEntry& list = root.lists[k];
    for (int r = list.count - 1; r >= 0; --r) {
      Cts& rec = list.records[r];
      for (int d = rec.datCount - 1; d >= 0; --d)
        if (rec.dats[d].grpCount == 0 && !rec.dats[d].component &&
            !(k == LK_PLACEHOLDER && (rec.dats[d].handleLow || rec.dats[d].handleHigh)))
          dbDelete(slot, 3, &rec, d, 1);
      if (rec.datCount == 0) dbDelete(slot, 2, &list, r, 1);
    }
  }
}

const char* fileWord(bool work) { return work ? "作業" : "DXF"; }

void failRead(const char* message) {
  status().setMessage(message);
  status().setProgress(-1);
}

bool holdsRecords(int slot) {
  const DbRoot& root = rootOf(slot);
  for (int k = 0; root.lists && k < root.listCount; ++k)
    if (root.lists[k].count > 0) return true;
  return false;
}

bool hasEightBitByte(const char* text, std::size_t length) {
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (word & 0x8080808080808080ULL) return true;
  }
  for (; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

// Follows the nesting of a MULTILEADER's groups: depth 1 in its context data, 2 in
// a leader, 3 in a leader line. True for a group that opens or closes one.
bool multileaderNesting(int code, int& depth) {
  if (code == 300 && depth == 0) {
    depth = 1;
  } else if ((code == 302 && depth == 1) || (code == 304 && depth == 2)) {
    ++depth;
  } else if ((code == 305 && depth == 3) || (code == 303 && depth == 2) || (code == 301 && depth == 1)) {
    --depth;
  } else {
    return false;
  }
  return true;
}

// The text of a multi-line attribute (AutoCAD 2018 on), from the groups after its own
// group 1 at line i up to the next entity: the lines of its embedded MTEXT (its groups 3
// and 1 after "101 Embedded Object"), joined by " / ", which every version's attribute
// holds. Empty when the attribute has no embedded text of more than one line.
std::string multiLineAttributeText(const Lines& lines, int i) {
  std::string text;
  bool embedded = false;
  for (; lines.has(i + 1); i += 2) {
    const CodeCheck c = parseGroupCode(lines.at(i));
    if (!c.valid || c.code == 0) break;
    const char* value = lines.at(i + 1);
    if (c.code == 101) {
      embedded = strcasecmp(value, "Embedded Object") == 0;
    } else if (embedded && (c.code == 3 || c.code == 1)) {
      text += value;
      if (c.code == 1) break;
    }
  }
  // A paragraph break \P becomes the separator; \\ stands for a backslash, which an
  // attribute's one-line text holds as it is.
  // (The form is of UTF-8 versions: no byte 0x5C inside a character.)
  std::string joined;
  bool broken = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == 'P' || text[at + 1] == '\\')) {
      broken = broken || text[at + 1] == 'P';
      joined += text[at + 1] == 'P' ? " / " : "\\";
      ++at;
    } else {
      joined += text[at];
    }
  }
  return broken ? joined : std::string();
}

// What a MULTILEADER holds, from the groups after its code line i: an MTEXT
// (a text in its context data, and no block named as its content) and leader lines.
struct MultileaderContent {
  bool text = false;
  bool leaders = false;
};

MultileaderContent scanMultileader(const Lines& lines, int i) {
  MultileaderContent found;
  int depth = 0;
  bool block = false;
  for (; lines.has(i + 1); i += 2) {
    const CodeCheck c = parseGroupCode(lines.at(i));
    if (!c.valid || c.code == 0) break;
    if (multileaderNesting(c.code, depth)) {
      found.leaders = found.leaders || depth == 2;
    } else if (c.code == 304 && depth == 1) {
      found.text = true;
    } else if (c.code == 172 && depth == 0) {
      block = std::atoi(lines.at(i + 1)) == 1;
    }
  }
  found.text = found.text && !block;
  return found;
}

// A group of a MULTILEADER read as its MTEXT, turned into the MTEXT's group: the
// text, its place, height, direction, width, attachment and colour from the
// context data. False for a group with no MTEXT counterpart (it goes).
bool multileaderGroupAsText(Reader::Group& g, int& depth, bool colourSeen) {
  if (multileaderNesting(g.code, depth) || depth != 1) return false;
  switch (g.code) {
    case 304: g.code = 1; return true;  // the text
    case 12:
    case 22:
    case 32:  // text location
    case 13:
    case 23:
    case 33:  // text direction
      g.code -= 2;
      return true;
    case 41: g.code = 40; return true;   // text height
    case 43: g.code = 41; return true;   // text width
    case 171: g.code = 71; return true;  // attachment point
    case 90: {                           // text colour: ByBlock or a colour number kept
      const std::uint32_t raw = static_cast<std::uint32_t>(g.i);
      if (colourSeen || ((raw >> 24) != 0xC0 && (raw >> 24) != 0xC3)) return false;
      g.code = 62;
      g.type = CodeTable::get().typeOf(62);
      g.i = (raw >> 24) == 0xC0 ? 0 : raw & 0xFF;
      return true;
    }
    default: return false;
  }
}

// Reads the plain groups of the open entity (or block data set, or the
// thumbnail's data) from code line i on, as the group loop of readIntoSlot
// would read them, straight into the data set (and into the entity being
// built): groups with nothing to check further, log or note. The thumbnail's
// binary chunks are taken here too, undecoded (they are only ever written out
// again), once their hex digits are checked. Returns the code line of the first group that is not
// one (the group loop takes it), or where a progress report is due.
int readPlainEntityGroups(Reader& reader, SlotBuilder& builder, int i, ReadOutcome& outcome) {
  const Lines& lines = reader.lines;
  const int kind = builder.kind();
  const int record = builder.record();
  for (; lines.has(i + 1) && (i & (kProgressStride - 1)) >= 2; i += 2) {
    const int code = plainCode(lines.at(i));
    if (code < 0 || code == 0 || code == 9 || code == 999) break;
    const int type = CodeTable::get().typeOf(code);
    char* value = lines.at(i + 1);
    Grp grp;
    std::memset(&grp, 0, sizeof grp);
    grp.line = i + 1;
    grp.code = code;
    grp.valueType = type;
    grp.decimals = 1;
    std::size_t length = 0;
    if (isIntegerType(type)) {
      ValueCheck v;
      if (!checkInteger(value, v) || v.flags != 0) break;
      grp.value.i = static_cast<int32_t>(static_cast<std::uint32_t>(v.i));
    } else if (type == GVT_REAL) {
      ValueCheck v;
      if (!readPlainReal(value, v)) break;
      grp.value.d = v.d;
      grp.decimals = static_cast<int16_t>(v.decimals);
    } else {
      // A text value is sound when a group code follows it.
      const int hexLimit = CodeTable::get().hexLimitOf(code);
      if ((hexLimit > 0 && code != 5 && !isHexString(value, hexLimit)) || !lines.has(i + 2)) break;
      if (const char* next = lines.at(i + 2); *next != '\0' && !parseGroupCode(next).valid) break;
      length = lines.lengthOf(i + 1);
    }
    if (!trackRecordBodyGroup(code, kind, record)) break;
    if (!isIntegerType(type) && type != GVT_REAL) {
      grp.value.i = strRegister(value, length);
      if (!outcome.eightBitTexts) outcome.eightBitTexts = hasEightBitByte(value, length);
    }
    if (code == 100) readInfo().subclassMarkers = true;
    builder.addToDataSet(grp);
  }
  return i;
}

// Reads the file into slot 0.
int readIntoSlot(const char* path, bool isWorkFile, bool buildEntities, ReadOutcome& outcome) {
  EngineState& e = engine();
  bool versionCheck = e.versionCheckMode == 1;
  resetHiddenCharReport();
  resetReadTracker();
  readInfo().subclassMarkers = false;
  readInfo().comments = false;
  db().defaultDecimals = 1;
  settleSharedSlot();  // a read into a slot that holds records adds to them, never to slot 1
  dbCreateRoot();
  outcome.slotHeldRecords = holdsRecords(DB_ORG);
  outcome.eightBitTexts = false;

  std::FILE* file = std::fopen(qbase::NativePath(path ? path : "").c_str(), "rb");
  if (!file) {
    log(LogText("！ %sファイル「%s」を開くことができません。", fileWord(isWorkFile), path ? path : ""));
    failRead("？ 読み込みの続行ができません。");
    return 0;
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};

  std::uint64_t size = qbase::FileSize(path).value_or(0);
  if (size >= kLargestReadableFile) {
    log(LogText("！ %sファイル「%s」は 4GB 以上あるため、読み込めません。", fileWord(isWorkFile), path ? path : ""));
    failRead("？ 読み込みの続行ができません。");
    return 0;
  }
  readInfo().fileSize = size;
  status().setInputSize(static_cast<int>(size > INT32_MAX ? INT32_MAX : size));
  status().setBytesConsumed(0);
  status().setCaption(isWorkFile ? "ＤＷＧファイル読み込み中 ..." : "ＤＸＦファイル読み込み中 ...");
  status().setMessage("");
  status().setProgress(0);

  int mode = detectLineEnd(file);
  switch (mode) {
    case LINE_END_BINARY:
      status().setMessage(
          "このDXFは、文字形式ではなく、バイナリー形式（コンピュ\r\nータ用数値データ）で書かれているため、処理できませ"
          "ん。");
      log("！ "
          "このDXFは、文字形式ではなく、バイナリー形式（コンピュータ用数値データ）で書かれているため、処理できません"
          "。");
      status().setProgress(-1);
      return 0;
    case LINE_END_NONE:
    case LINE_END_CR_AT_END:
    case LINE_END_TOO_LONG: {
      const char* message = mode == LINE_END_NONE ? "改行無しでファイルが終了したため、判定できません。"
                                                  : "１行の長さが２５６バイトを越えているため、判定できません。";
      status().setMessage(message);
      log(LogText("！ 改行コード  %s", message));
      status().setProgress(-1);
      return 0;
    }
    case LINE_END_DOS: log("： 改行コード  DOS形式 （CR+LF）"); break;
    case LINE_END_UNIX: log("： 改行コード  UNIX形式 （LF）"); break;
    default: log("： 改行コード  MAC形式 （CR）"); break;
  }
  readInfo().lineEndMode = mode;

  std::size_t wanted = versionCheck && size > kVersionCheckBytes ? kVersionCheckBytes : static_cast<std::size_t>(size);
  Reader reader;
  reader.lines.buffer = memAllocArrayUncleared<char>(wanted + 1);  // filled by the read below
  memPopulate(reader.lines.buffer, wanted + 1);
  std::size_t got = std::fread(reader.lines.buffer, 1, wanted, file);
  reader.lines.buffer[got] = '\0';
  if (got < wanted) {
    log(LogText(isWorkFile
                    ? "！ 作業ファイル全体のメモリー読み込みに失敗しました。（ファイルサイズ=%lu,読み込みサイズ=%lu）"
                    : "！ DXFファイル全体のメモリー読み込みに失敗しました。（ファイルサイズ=%lu,読み込みサイズ=%lu）",
                static_cast<unsigned long>(wanted), static_cast<unsigned long>(got)));
    failRead("？ 読み込みの続行ができません。");
    return 0;
  }
  // A UTF-8 byte order mark before the first group code is no part of the drawing.
  if (got >= 3 && std::memcmp(reader.lines.buffer, "\xEF\xBB\xBF", 3) == 0) {
    got -= 3;
    std::memmove(reader.lines.buffer, reader.lines.buffer + 3, got + 1);
    log("： ファイル先頭のUTF-8のバイト順マーク（BOM）は読み飛ばしました。");
  }
  int splitMode = currentSettings().NEWLINE_MODE != 0 ? LINE_END_ANY : mode;
  if (!splitLines(reader.lines, got, splitMode, mode == LINE_END_DOS, versionCheck)) {
    failRead("？ 読み込みの続行ができません。");
    return 0;
  }

  status().setCaption("データベース構築中 ...");
  status().setMessage("");
  // A slot read into from empty is built by the repair pass right after: its
  // entities may be built now. A version check reads too little to gain.
  SlotBuilder builder(static_cast<std::size_t>(size), reader.lines.count,
                      buildEntities && !versionCheck && !outcome.slotHeldRecords ? &outcome : nullptr);
  bool eofRead = false;
  bool firstGroup = true;
  int objectKind = -1;
  int objectRecord = -1;
  int objectCounts[DB_LIST_KIND_COUNT] = {};
  bool headOpen = false;  // between a TABLE's name and its first record
  freeTableHeads(DB_ORG);
  int classRecords = -1;
  std::int64_t announced[DB_LIST_KIND_COUNT];
  std::fill(std::begin(announced), std::end(announced), -1);
  Reader::Group g;
  // An ACAD_TABLE is read as the INSERT of its anonymous block, which holds its
  // cells as drawn: the groups up to its table data stand for an INSERT.
  bool tableAsInsert = false, tableDataMet = false;
  // A multi-line attribute (AutoCAD 2018 on) carries its lines in an embedded MTEXT,
  // a second group 1 after the attribute's own; the attribute's own text is read as
  // those lines joined, said.
  bool attribute = false;
  int attributeTexts = 0;
  std::string attributeText;
  // A MULTILEADER holding an MTEXT is read as that MTEXT; its leader lines go, said.
  bool multileaderAsText = false, multileaderBody = false, multileaderColour = false;
  int multileaderDepth = 0;
  int total = reader.lines.count;
  for (int i = 0; reader.lines.has(i) && !eofRead;) {
    if ((i & (kProgressStride - 1)) < 2) {
      if (status().stopRequested()) {
        status().setProgress(-1);
        return 0;
      }
      status().setProgress(total > 0 ? static_cast<int>(static_cast<long long>(i) * 100 / total) : 0);
      reader.lines.releaseBefore(i);
    }
    int result = reader.readGroup(i, g);
    if (result != Reader::GROUP_READ) {
      if (g.error) markRepairDifficult();
      break;
    }
    i = g.next;
    if (g.error) {
      markRepairDifficult();
      continue;
    }
    if (g.skip) continue;
    if (g.code == 0) {
      attribute = strcasecmp(g.text, "ATTRIB") == 0 || strcasecmp(g.text, "ATTDEF") == 0;
      attributeTexts = 0;
      tableAsInsert = strcasecmp(g.text, "ACAD_TABLE") == 0;
      tableDataMet = false;
      if (tableAsInsert) {
        g.text = "INSERT";
        g.textLength = 6;
      }
      multileaderAsText = multileaderBody = multileaderColour = false;
      multileaderDepth = 0;
      if (strcasecmp(g.text, "MULTILEADER") == 0 || strcasecmp(g.text, "MLEADER") == 0) {
        const MultileaderContent content = scanMultileader(reader.lines, g.next);
        if (content.text) {
          multileaderAsText = true;
          g.text = "MTEXT";
          g.textLength = 5;
          if (content.leaders) {
            log(LogText("＊ %d行目のMULTILEADERは、文字をMTEXTとして読み込み、引出線を削除しました。", g.line));
            noteDeletion("MULTILEADER_LEADER");
          }
        }
      }
    } else if (attribute && g.code == 1 && ++attributeTexts == 1) {
      attributeText = multiLineAttributeText(reader.lines, g.next);
      if (!attributeText.empty()) {
        log(LogText("＊ %d行目の複数行属性は、各行を「 / 」で区切った1行の文字として読み込みました。", g.line));
        noteChange(ChangeKind::Repair, LogText("%d行目の複数行属性を「 / 」で区切った1行の文字に", g.line).c_str());
        g.text = attributeText.c_str();
        g.textLength = attributeText.size();
      }
    } else if (multileaderAsText) {
      if (multileaderBody) {
        if (!multileaderGroupAsText(g, multileaderDepth, multileaderColour)) continue;
      } else if (g.code == 100 && strcasecmp(g.text, "AcDbMLeader") == 0) {
        multileaderBody = true;
        g.text = "AcDbMText";
        g.textLength = 9;
      } else if (g.code == 62) {
        multileaderColour = true;
      }
    } else if (tableAsInsert) {
      if (g.code == 100 && strcasecmp(g.text, "AcDbTable") == 0) tableDataMet = true;
      if (tableDataMet) continue;
    }
    if (g.code == 0 && std::strcmp(g.text, "EOF") == 0) {
      eofRead = true;
      if (reader.lines.has(g.next) && *reader.lines.at(g.next) != '\0')
        log("： DXFデータのEOF以降もファイルが続いていますが無視します。");
    }
    if (firstGroup) {
      rootOf(DB_ORG).firstLine = g.line;
      firstGroup = false;
    }
    bool text = g.type == GVT_STR || g.type == GVT_STR_VERBATIM;
    TrackedGroup t = trackReadStructure(g.code, text ? g.text : "", g.line);
    if (t.status == TRACK_EOF) break;
    if (g.code == 999) {
      readInfo().comments = true;
      if (t.status == TRACK_NOTED) continue;
    }
    int kind = t.listKind;
    int record = t.record;
    if (g.code == 0) headOpen = false;
    if (g.code == 2 && t.state == RS_TABLE_NAME) headOpen = true;
    if (headOpen && record < 0 && text && (g.code == 5 || g.code == 102 || g.code == 330 || g.code == 360))
      if (TableHead* head = tableHeadOf(DB_ORG, kind)) {
        if (!outcome.eightBitTexts) outcome.eightBitTexts = hasEightBitByte(g.text, g.textLength);
        keepTableHeadGroup(*head, g);
        continue;
      }
    if (kind >= LK_LTYPE && kind <= LK_BLOCK_RECORD && record < 0 && g.code == 70 && !text) {
      listOf(DB_ORG, kind)->announcedCount = static_cast<int32_t>(g.i);
      announced[kind] = (announced[kind] < 0 ? 0 : announced[kind]) + static_cast<std::int64_t>(g.i);
      continue;
    }
    if (kind < 0 || record < 0) continue;
    if (kind == LK_CLASSES) {
      if (g.code == 0) ++classRecords;
      if (classRecords < 0) continue;
      record = classRecords;
    } else if (kind == LK_DICTIONARY) {
      if (g.code == 0) {
        objectKind = objectListKind(g.text);
        objectRecord = objectCounts[objectKind]++;
      }
      if (objectKind < 0) continue;
      kind = objectKind;
      record = objectRecord;
    }
    Grp grp;
    std::memset(&grp, 0, sizeof grp);
    grp.line = g.line;
    grp.code = g.code;
    grp.valueType = g.type;
    grp.decimals = 1;
    if (isIntegerType(g.type)) {
      grp.value.i = static_cast<int32_t>(static_cast<std::uint32_t>(g.i));
    } else if (g.type == GVT_REAL) {
      grp.value.d = g.d;
      grp.decimals = static_cast<int16_t>(g.decimals);
    } else {
      grp.value.i = strRegister(g.text, g.textLength);
      if (!outcome.eightBitTexts) outcome.eightBitTexts = hasEightBitByte(g.text, g.textLength);
    }
    if (g.code == 100) readInfo().subclassMarkers = true;
    // A text in a handle group names no object. A DIMSTYLE's text style (340)
    // is kept for the repair, which looks the name up; any other such group goes.
    if (g.notHandle && !(kind == LK_DIMSTYLE && g.code == 340)) {
      if (once(ONCE_NOT_HANDLE))
        log(LogText(
            "＊ "
            "ハンドルを記すべきGr.の値が16進文字列でないものは、そのGr.を削除しました。（%d行目のGr.%d値「%s」など）",
            g.line + 1, g.code, g.text));
      continue;
    }
    builder.add(kind, record, grp, g.code == 0 ? g.text : "", t.recordLine);
    // A table's groups go through the loop, which leaves out its table data; so do an
    // attribute's, whose text the loop takes with the lines of its embedded MTEXT.
    if ((builder.collectsEntity() && !tableAsInsert && !multileaderAsText && !attribute) ||
        kind == LK_THUMBNAILIMAGE)
      i = readPlainEntityGroups(reader, builder, i, outcome);
  }
  // A version check stops at the end of the HEADER section: no EOF is missing there.
  if (!eofRead && !versionCheck) {
    log("＊ DXFデータに正しいEOFがありませんでしたが、補充して修復します。");
    markRepairDifficult();
  }
  builder.finish();
  closeTableHeads();
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind) {
    int count = listOf(DB_ORG, kind)->count;
    if (announced[kind] >= 0 && announced[kind] != count)
      log(LogText("： %sテーブルのレコード数は %lld と記されていましたが、%d 個でした。", ListKindNames[kind],
                  static_cast<long long>(announced[kind]), count));
  }
  return 1;
}

// 26 tables of data-set type names by initial letter, and one for the others.
struct TypeIndex {
  std::vector<int> byInitial[27];
  TypeIndex() {
    for (int t = 1; t < DAT_TYPE_COUNT; ++t) byInitial[slotOf(DatTypeNames[t][0])].push_back(t);
  }
  static int slotOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return c >= 'A' && c <= 'Z' ? c - 'A' : 26;
  }
};

}  // namespace

ReadInfo& readInfo() {
  static ReadInfo info;
  return info;
}

const ReadInfo& lastRead() {
  static const ReadInfo none;
  return db().kanjiCode != -1 ? readInfo() : none;
}

int dataSetTypeFromName(const char* name) {
  if (!name || !*name) return 0;
  static const TypeIndex index;
  for (int t : index.byInitial[TypeIndex::slotOf(name[0])])
    if (acadStricmp(name, DatTypeNames[t]) == 0) return t;
  return 0;
}

int detectLineEnd(std::FILE* file) {
  unsigned char head[258];
  std::size_t n = std::fread(head, 1, sizeof head, file);
  std::fseek(file, 0, SEEK_SET);
  static const char kBinary[] = "AutoCAD Binary DXF";
  constexpr std::size_t kBinaryLength = sizeof kBinary - 1;
  if (n >= kBinaryLength && qbase::EqualNoCase(std::string_view(reinterpret_cast<char*>(head), kBinaryLength), kBinary))
    return LINE_END_BINARY;
  for (std::size_t i = 0; i < n && i <= 256; ++i) {
    unsigned char c = head[i];
    if (c == 26) return LINE_END_NONE;
    if (c == '\n') return LINE_END_UNIX;
    if (c == '\r') {
      if (i + 1 >= n || head[i + 1] == 26) return LINE_END_CR_AT_END;
      const bool crCrLf = i + 2 < n && head[i + 1] == '\r' && head[i + 2] == '\n';
      return head[i + 1] == '\n' || crCrLf ? LINE_END_DOS : LINE_END_MAC;
    }
  }
  return n <= 256 ? LINE_END_NONE : LINE_END_TOO_LONG;
}

namespace {

int readFile(const char* path, int isWorkFile, bool buildEntities) {
  int result = 0;
  ReadOutcome outcome;
  const int firstNewText = db().pool.lastId;
  try {
    result = readIntoSlot(path, isWorkFile == 1, buildEntities, outcome);
  } catch (...) {
    dropEmptyEntries(DB_ORG);
    throw;
  }
  if (outcome.slotHeldRecords) dropEmptyEntries(DB_ORG);
  if (result != 1) return 0;

  // Texts of nothing but ASCII read the same in UTF-8 and code page 932.
  takeEscapedChars();
  engine().sourceCodePage.clear();
  const Grp* version = dbGetHeaderVarValue(DB_ORG, "$ACADVER", 1);
  const Grp* page = dbGetHeaderVarValue(DB_ORG, "$DWGCODEPAGE", 3);
  const std::string named = page && page->valueType == GVT_STR ? strText(page->value.i) : "";
  const char* codePage = foreignCodePage(named.c_str());
  const bool utf8 = version && isUtf8DxfVersion(strText(version->value.i));
  if (utf8 && outcome.eightBitTexts && convertUtf8Texts(firstNewText)) {
    log("： AC1021以降のDXFの文字列はUTF-8ですので、シフトJISに変換しました（無い文字は \\U+ 形式）。");
    // The texts are code page 932 now, and the drawing says so.
    setDwgCodePage(DB_ORG, DXF_ACAD2000, 0);
    engine().sourceCodePage = "UTF-8";
  } else if (!utf8 && !codePage && outcome.eightBitTexts && currentSettings().KANJI_MODE != 1 &&
             textsAreUtf8NotShiftJis(firstNewText) && convertUtf8Texts(firstNewText)) {
    // An older file whose texts are well-formed UTF-8 and no Shift-JIS was written in
    // UTF-8 whatever its header says: read as such.
    log("： 文字列がUTF-8で書かれていますので、シフトJISに変換しました（無い文字は \\U+ 形式）。");
    setDwgCodePage(DB_ORG, DXF_ACAD2000, 0);
    engine().sourceCodePage = "UTF-8";
  }
  // Before AC1021 the texts are in the code page $DWGCODEPAGE names: one other than
  // 932 is converted the same way.
  if (!utf8 && outcome.eightBitTexts && codePage && convertCodePageTexts(firstNewText, codePage)) {
    log(LogText("： $DWGCODEPAGE %s の文字列を、シフトJISに変換しました（無い文字は \\U+ 形式）。", named.c_str()));
    setDwgCodePage(DB_ORG, DXF_ACAD2000, 0);
    engine().sourceCodePage = named;
    while (!engine().sourceCodePage.empty() && engine().sourceCodePage.back() == ' ')
      engine().sourceCodePage.pop_back();
  }
  // A character no escape holds is written "?": the caller is told. What stays an
  // escape is said by the write, which may find a code page that holds it.
  if (EscapedChars escaped = takeEscapedChars(); escaped.unheld > 0)
    noteLoss(LogText("文字コードに無い%d文字を「?」で出力", escaped.unheld).c_str());
  int kind = outcome.slotHeldRecords || outcome.eightBitTexts ? detectKanjiCode(DB_ORG, outcome.builtEntityTexts) : 0;
  const char* dxfWord = isWorkFile == 1 ? "DWG" : "DXF";
  if (currentSettings().KANJI_MODE == 1) {
    if (kind != 0)
      log(LogText("%s%s%sユーザー指定によりEUCとみなします。", "： 漢字コード  ", "", ""));
    else
      log(LogText("%s%s%sユーザー指定によりEUCとみなします。", "： 漢字コード  ", dxfWord,
                  "ファイルに日本語は含まれていません。"));
    kind = 2;
  } else if (kind == 1) {
    log("： 漢字コード  シフトJIS");
  } else if (kind == 2) {
    log("： 漢字コード  EUC");
  } else {
    log(LogText("%s%s%s", "： 漢字コード  ", dxfWord,
                "ファイルに日本語は含まれていません。便宜上シフトJISとみなします。"));
  }
  db().kanjiCode = kind;
  status().setProgress(100);
  return 1;
}

// The read job's step: the first repair pass follows it and builds the data
// sets' components, so the entities are built as they are read.
int dxfReadForRepair(const char* path, int isWorkFile) { return readFile(path, isWorkFile, true); }

}  // namespace

int dxfRead(const char* path, int isWorkFile) { return readFile(path, isWorkFile, false); }

void installDxfReader() { jobSteps().dxfRead = dxfReadForRepair; }

namespace {
const bool gReaderInstalled = (installDxfReader(), true);
}

}  // namespace tessaly
