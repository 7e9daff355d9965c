#include "dxf/writer.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/status.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/build_components.h"
#include "dxf/entity_writer.h"
#include "dxf/reader.h"
#include "dxf/text.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace tessaly {
namespace {

constexpr std::size_t kBufferStep = 100000;
// What gathers before it goes to the file: enough that the system calls cost
// nothing beside the text, small enough that the buffer is a heap block,
// whose pages the next output reuses instead of faulting in fresh ones.
constexpr std::size_t kStreamBytes = 512u << 10;
constexpr std::size_t kFixedFormLimit = 250;
constexpr int kMaxDecimals = 340;

bool hasHighByte(const char* text) {
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return true;
  return false;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value times 10^decimals as an integer when the value is that integer over
// 10^decimals as a reader reads it (the integer, below 10^15, and the power are
// exact, so one division rounds as a reader does); false otherwise.
bool decimalMantissa(double value, int decimals, long long& mantissa) {
  if (decimals < 0 || decimals > 22) return false;
  const double scaled = value * kPowersOfTen[decimals];
  if (!(scaled > -1e15 && scaled < 1e15)) return false;
  // The integer within 0.22 of the scaled value, when there is one: adding a
  // half and truncating takes it.
  mantissa = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  return static_cast<double>(mantissa) / kPowersOfTen[decimals] == value;
}

// The fewest decimals that write the value so that it reads back unchanged,
// for the values a decimal of at most 15 digits writes; -1 for the others.
// decimalMantissa holds for no decimals below that fewest and for every count
// from it up to the most that keep the scaled value below 10^15 (there the
// integer is the fewest's times a power of ten, which reads back the same),
// and the fewest's integer ends in no zero (else one decimal fewer would
// read back). So the integer at the most decimals, its trailing zeros
// dropped, gives the fewest. (Below 10^15 the value times a power of ten lies
// within 0.11 of the integer that reads back, when there is one.)
int plainDecimals(double value) {
  auto inRange = [value](int decimals) {
    const double scaled = value * kPowersOfTen[decimals];
    return scaled > -1e15 && scaled < 1e15;
  };
  if (value == 0) return 0;
  if (!inRange(0)) return -1;
  // The most decimals in range: estimated from the binary exponent (a value
  // below 2^(e+1) times 10^k stays below 10^15 for k up to about
  // 15 - (e+1) log10 2), then settled by the test itself.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  int most = std::clamp(static_cast<int>(15 - (exponent + 1) * 0.30103), 0, 22);
  while (most < 22 && inRange(most + 1)) ++most;
  while (most > 0 && !inRange(most)) --most;
  long long mantissa = 0;
  if (!decimalMantissa(value, most, mantissa)) return -1;
  int decimals = most;
  while (decimals > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --decimals;
  }
  return decimals;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// What to_chars writes for the value in fixed form with `decimals` (at least
// 1) decimals, for a value that a decimal of at most 15 digits with that many
// decimals writes: the value times 10^decimals lies within 0.11 of that
// decimal's integer, so the exact rounding is that integer. 0 for other values.
std::size_t plainFixed(char* out, double value, int decimals) {
  long long mantissa = 0;
  if (decimals < 1 || !decimalMantissa(value, decimals, mantissa)) return 0;
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  unsigned long long magnitude = static_cast<unsigned long long>(mantissa < 0 ? -mantissa : mantissa);
  // The digits, two at a time from the last, and zeros before them up to one
  // before the point.
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  for (; magnitude >= 100; magnitude /= 100) {
    first -= 2;
    std::memcpy(first, kDigitPairs + 2 * (magnitude % 100), 2);
  }
  if (magnitude >= 10) {
    first -= 2;
    std::memcpy(first, kDigitPairs + 2 * magnitude, 2);
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  while (end - first <= decimals) *--first = '0';
  const std::size_t whole = static_cast<std::size_t>(end - first - decimals);
  std::memcpy(p, first, whole);
  p += whole;
  *p++ = '.';
  std::memcpy(p, first + whole, static_cast<std::size_t>(decimals));
  return static_cast<std::size_t>(p + decimals - out);
}

}  // namespace

// ------------------------------------------------------------ DxfOutput

DxfOutput::DxfOutput(int slot, int version) : slot_(slot), version_(version) {
  EngineState& e = engine();
  CnvSettings& s = currentSettings();
  markers_ = lastRead().subclassMarkers || !olderThan(DXF_R13J);
  const Grp* handling = dbGetHeaderVarValue(slot, "$HANDLING", 70);
  handles_ = (handling && handling->valueType != GVT_REAL && handling->value.i != 0) || !olderThan(DXF_R13J);
  int kanji = db().kanjiCode;
  textConversion_ = (kanji == 1 && s.KANJI_CNV == 2) || (kanji == 2 && s.KANJI_CNV != 1);
  widenDecimals_ = s.DECIMAL_NUM <= 0;
  defaultDecimals_ = s.DECIMAL_NUM > 0 ? s.DECIMAL_NUM : db().defaultDecimals;
  if (defaultDecimals_ <= 0) defaultDecimals_ = 1;
  lineEnd_ = s.NEWLINE_CNV != 0 ? s.NEWLINE_CNV : lastRead().lineEndMode;
  if (e.crlfOutput) lineEnd_ = 1;
  viewer_ = e.viewerOutput != 0;
  std::size_t records = static_cast<std::size_t>(db().counts[slot].records > 0 ? db().counts[slot].records : 0);
  progressStep_ = records > 0 ? 100.0 / static_cast<double>(records) : 0.0;
  // Grows as the text gathers; streamTo gives it the size of one hand-over.
  capacity_ = kBufferStep;
  buffer_ = static_cast<char*>(memAllocUncleared(capacity_));  // only what is appended is read
}

DxfOutput::~DxfOutput() { memFree(buffer_); }

bool DxfOutput::olderThan(int version) const { return isOlderVersion(version_, version) == 1; }

void DxfOutput::streamTo(qbase::SafeFileWriter* file) {
  flush();
  file_ = file;
  // The buffer only gathers what goes to the file next.
  if (capacity_ < kStreamBytes + kBufferStep) {
    capacity_ = kStreamBytes + kBufferStep;
    if (size_ == 0) {
      // Nothing to keep: a fresh block, touched only as far as it is filled.
      memFree(buffer_);
      buffer_ = static_cast<char*>(memAllocUncleared(capacity_));
    } else {
      buffer_ = static_cast<char*>(memRealloc(buffer_, capacity_));
    }
  }
}

void DxfOutput::flush() {
  if (!file_ || size_ == 0) return;
  if (!failed_ && !file_->Write(buffer_, size_)) failed_ = true;
  streamed_ += size_;
  size_ = 0;
}

bool DxfOutput::finish() {
  flush();
  return !failed_;
}

char* DxfOutput::room(std::size_t n) {
  if (file_ && size_ + n > kStreamBytes) flush();
  if (size_ + n > capacity_) {
    std::size_t grown = capacity_ + std::max(kBufferStep, n + capacity_ / 4);
    buffer_ = static_cast<char*>(memRealloc(buffer_, grown));
    capacity_ = grown;
  }
  return buffer_ + size_;
}

void DxfOutput::append(const char* text, std::size_t n) {
  std::memcpy(room(n), text, n);
  size_ += n;
}

char* DxfOutput::putLineEnd(char* at) const {
  switch (lineEnd_) {
    case 2: *at = '\n'; return at + 1;
    case 3: *at = '\r'; return at + 1;
    default:
      at[0] = '\r';
      at[1] = '\n';
      return at + 2;
  }
}

void DxfOutput::appendLineEnd() {
  char* end = room(2);
  size_ = static_cast<std::size_t>(putLineEnd(end) - buffer_);
}

void DxfOutput::writeLine(std::string_view text) {
  append(text.data(), text.size());
  if (!(text.size() == 1 && text[0] == 26)) appendLineEnd();
}

namespace {

// The value right-aligned in width characters, as "%*d" writes it; its length.
std::size_t formatRightAligned(char* out, int value, int width) {
  char digits[16];
  int n = 0;
  unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) digits[n++] = '-';
  const int pad = width > n ? width - n : 0;
  std::memset(out, ' ', static_cast<std::size_t>(pad));
  for (int i = 0; i < n; ++i) out[pad + i] = digits[n - 1 - i];
  return static_cast<std::size_t>(pad + n);
}

}  // namespace

// The most bytes of a code line and its line end.
constexpr std::size_t kCodeLineBytes = 16;

char* DxfOutput::putCodeLine(char* at, int code) const {
  if (code < 0 || code >= 1000) return putLineEnd(at + formatRightAligned(at, code, code >= 1000 ? 4 : 3));
  // Most codes: three characters, right-aligned.
  at[0] = code >= 100 ? static_cast<char>('0' + code / 100) : ' ';
  at[1] = code >= 10 ? static_cast<char>('0' + code / 10 % 10) : ' ';
  at[2] = static_cast<char>('0' + code % 10);
  return putLineEnd(at + 3);
}

void DxfOutput::setCodePage(const std::string& value, const char* iconvName) {
  recoder_ = std::make_unique<TextRecoder>(iconvName);
  if (!recoder_->ok()) {
    recoder_.reset();
    return;
  }
  codePage_ = value;
}

void DxfOutput::writeGroup(int code, std::string_view text) {
  if (recoder_ && needsRecoding(text)) {
    if (recoder_->recode(text, recoded_))
      text = recoded_;
    else
      ++unrecoded_;
  }
  char* at = putCodeLine(room(kCodeLineBytes + text.size() + 2), code);
  std::memcpy(at, text.data(), text.size());
  at += text.size();
  if (!(text.size() == 1 && text[0] == 26)) at = putLineEnd(at);
  size_ = static_cast<std::size_t>(at - buffer_);
}

void DxfOutput::writeInt(int code, int value, int valueType) {
  char* at = putCodeLine(room(kCodeLineBytes + 24), code);
  at += formatRightAligned(at, value, valueType == GVT_LONG ? 11 : 6);
  size_ = static_cast<std::size_t>(putLineEnd(at) - buffer_);
}

void DxfOutput::writeReal(int code, double value, int decimals) {
  // A value is at most 1100 bytes (formatReal's buffer); no value is the single byte 26.
  char* at = putCodeLine(room(kCodeLineBytes + 1100 + 2), code);
  at += formatRealTo(at, value, decimals);
  size_ = static_cast<std::size_t>(putLineEnd(at) - buffer_);
}

void DxfOutput::writeString(int code, int strId) {
  const char* text = strRefer(strId);
  if (!text) text = "";
  if (textConversion_ && hasHighByte(text)) {
    std::string converted = text;
    sjisToEucInPlace(converted);
    writeGroup(code, converted);
    return;
  }
  writeGroup(code, text);
}

std::string DxfOutput::convertText(const std::string& text) const {
  std::string converted = text;
  if (textConversion_ && hasHighByte(text.c_str())) sjisToEucInPlace(converted);
  return converted;
}

void DxfOutput::writeHandle(int code, uint32_t low, uint32_t high) {
  char buf[24];
  handleVal2Str(buf, sizeof buf, low, high);
  writeGroup(code, buf);
}

bool DxfOutput::codeLeftOut(int code) const {
  if (olderThan(DXF_GX5) && ((code >= 140 && code <= 147) || (code >= 170 && code <= 175) || code >= 1000)) return true;
  if (olderThan(DXF_R13J) && ((code >= 90 && code <= 99) || code == 100 || code == 102 || code == 105 ||
                              (code >= 280 && code <= 289) || (code >= 300 && code <= 369)))
    return true;
  return false;
}

void DxfOutput::writeGroupValue(int datType, const Grp& g) {
  if (codeLeftOut(g.code)) return;
  switch (g.valueType) {
    case GVT_INT:
    case GVT_INT16:
    case GVT_LONG: writeInt(g.code, g.value.i, g.valueType); break;
    case GVT_REAL: {
      int decimals = forcedDecimals_;
      if (decimals == 0) decimals = std::abs(realPrecisionFor(datType, g.code));
      if (decimals == 0) decimals = defaultDecimals_;
      writeReal(g.code, g.value.d, decimals);
      break;
    }
    case GVT_STR: writeString(g.code, g.value.i); break;
    default: {
      const char* text = strRefer(g.value.i);
      writeGroup(g.code, text ? text : "");
      break;
    }
  }
}

void DxfOutput::writeStruc102(const Dat& dat) {
  for (int i = 0; dat.struc102.grps && i < dat.struc102.count; ++i) writeGroupValue(dat.type, dat.struc102.grps[i]);
}

// Dimension variables of a DSTYLE override list that the target knows.
static bool dimVarKnown(const DxfOutput& out, int code) {
  bool is2000 = !out.olderThan(DXF_ACAD2000);
  bool r13 = !out.olderThan(DXF_R13J);
  if (code >= 5 && code <= 7) return !is2000;
  if (code == 79 || code == 148 || code == 179 || (code >= 276 && code <= 279) || code == 289 ||
      (code >= 341 && code <= 344) || code == 371 || code == 372)
    return is2000;
  if (code == 270 || code == 287) return r13 && !is2000;
  if ((code >= 271 && code <= 275) || (code >= 280 && code <= 286) || code == 288 || code == 340) return r13;
  return true;
}

void DxfOutput::writeXData(const Dat& dat) {
  if (olderThan(DXF_GX5) || !dat.xdata.grps) return;
  const Grp* g = dat.xdata.grps;
  int n = dat.xdata.count;
  for (int i = 0; i < n;) {
    int end = i + 1;
    while (end < n && g[end].code != 1001) ++end;
    bool dstyle = false;
    for (int j = i; j < end; ++j)
      if (g[j].code == 1000) {
        dstyle = g[j].valueType == GVT_STR && acadStricmp(strText(g[j].value.i), "DSTYLE") == 0;
        break;
      }
    for (int j = i; j < end; ++j) {
      if (dstyle && g[j].code == 1070) {
        int value = j + 1;
        while (value < end && g[value].code == 999) ++value;
        if (!dimVarKnown(*this, g[j].value.i)) {
          // The value goes with its code, unless the list is broken there.
          if (value < end && g[value].code != 1002) j = value;
          continue;
        }
      }
      writeGroupValue(dat.type, g[j]);
    }
    i = end;
  }
}

void DxfOutput::writeSectionStart(const char* name) {
  writeGroup(0, "SECTION");
  bool first = firstSection_;
  firstSection_ = false;
  auto comments = [&](int kind) {
    const DbListEntry* list = listOf(slot_, kind);
    for (int r = 0; list && list->records && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) {
        const Dat& dat = list->records[r].dats[d];
        for (int i = 0; dat.grps && i < dat.grpCount; ++i) writeGroupValue(dat.type, dat.grps[i]);
      }
  };
  if (first) comments(LK_COMMENTS_AFTER_SECTION);
  writeGroup(2, name);
  if (first) comments(LK_COMMENTS_AFTER_NAME);
}

void DxfOutput::recordWritten() {
  progress_ += progressStep_;
  status().setProgress(static_cast<int>(std::min(progress_, 100.0)));
}

std::size_t DxfOutput::formatRealTo(char* out, double value, int decimals) const {
  int d = decimals != 0 ? decimals : defaultDecimals_;
  const int plain = plainDecimals(value);
  char fixed[1024];
  std::size_t f = 0;
  if (widenDecimals_ && plain >= 0) {
    d = std::max(d, plain);
  } else if (widenDecimals_) {
    // The shortest fixed form that reads back. When the value is written with
    // its decimals, that form is the text: the decimal of those decimals
    // nearest the value (what the fixed conversion of that many decimals
    // gives) reads back as well, and the shortest form is the nearest.
    auto [end, ec] = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
    const char* dot = ec == std::errc() ? std::find(fixed, end, '.') : end;
    const int shortest = dot == end ? 0 : static_cast<int>(end - dot - 1);
    if (shortest >= 1 && shortest >= d && shortest <= kMaxDecimals) f = static_cast<std::size_t>(end - fixed);
    d = std::max(d, shortest);
  }
  d = std::min(std::max(d, 1), kMaxDecimals);
  // A value of few plain decimals, at least as many as written, is written
  // without the general conversion.
  if (plain >= 0 && plain <= d) f = plainFixed(fixed, value, d);
  if (f == 0) {
    auto fr = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, d);
    f = fr.ec == std::errc() ? static_cast<std::size_t>(fr.ptr - fixed) : 0;
  }
  // Trailing zeros go, but one digit stays after the point.
  while (f >= 2 && fixed[f - 1] == '0' && fixed[f - 2] != '.') --f;
  if (f < kFixedFormLimit && decimals != 0) {
    std::memcpy(out, fixed, f);
    return f;
  }
  std::size_t point = static_cast<std::size_t>(std::find(fixed, fixed + f, '.') - fixed);
  std::size_t zeros = 0;
  if (point + 2 == f && fixed[point + 1] == '0' && point >= 2)
    for (std::size_t i = point; i > 1 && fixed[i - 1] == '0'; --i) ++zeros;
  long n = static_cast<long>(f) - (fixed[0] == '-' || fixed[0] == '+' ? 1 : 0) - static_cast<long>(zeros) - 2;
  int digits = std::min(std::max(d, static_cast<int>(n)), kMaxDecimals);
  // The exponent form is written only when shorter, and it takes at least the
  // sign, a digit, the point, `digits` digits and "E+0": f + 3 - zeros bytes.
  if (f < kFixedFormLimit && zeros <= 3 && digits >= n) {
    std::memcpy(out, fixed, f);
    return f;
  }
  char sci[1024];
  auto sr = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, digits);
  std::size_t s = static_cast<std::size_t>(sr.ptr - sci);
  // Upper-case exponent without leading zeros: E+20, E-5, E+0.
  std::size_t e = static_cast<std::size_t>(std::find(sci, sci + s, 'e') - sci);
  std::size_t g = 0;
  char general[1100];
  std::memcpy(general, sci, e);
  g = e;
  if (e < s) {
    general[g++] = 'E';
    std::size_t i = e + 1;
    if (i < s && (sci[i] == '+' || sci[i] == '-')) general[g++] = sci[i++];
    while (i + 1 < s && sci[i] == '0') ++i;
    while (i < s) general[g++] = sci[i++];
  }
  bool useGeneral = f >= kFixedFormLimit || (decimals == 0 && g < f);
  const char* result = useGeneral ? general : fixed;
  std::size_t length = useGeneral ? g : f;
  std::memcpy(out, result, length);
  return length;
}

std::string DxfOutput::formatReal(double value, int decimals) const {
  char buf[1100];
  return std::string(buf, formatRealTo(buf, value, decimals));
}

// --------------------------------------------------------------- sections

namespace {

void checkStop() {
  if (status().stopRequested()) throw FatalExit{kFatalStop};
}

const Dat* firstDat(const Cts& rec) { return rec.datCount > 0 && rec.dats ? &rec.dats[0] : nullptr; }

void writeHeader(DxfOutput& out) {
  const DbListEntry* list = listOf(out.slot(), LK_HEADER);
  for (int r = 0; list && list->records && r < list->count; ++r) {
    checkStop();
    const Cts& rec = list->records[r];
    out.recordWritten();
    const Dat* dat = firstDat(rec);
    if (!dat || dat->deleteMark != 0) continue;
    const char* name = strText(rec.nameId);
    // Readers take the texts' code page from $DWGCODEPAGE (else they guess cp1252): it
    // is written whenever the texts are code page 932, in the older versions too.
    if (acadStricmp(name, "$DWGCODEPAGE") == 0 && out.olderThan(DXF_R13J) && out.eucText()) continue;
    if (acadStricmp(name, "$DWGCODEPAGE") == 0 && !out.codePageValue().empty()) {
      out.writeGroup(9, name);
      out.writeGroup(3, out.codePageValue());
      continue;
    }
    bool anyValue = false;
    for (int d = 0; d < rec.datCount && !anyValue; ++d)
      for (int i = 0; rec.dats[d].grps && i < rec.dats[d].grpCount && !anyValue; ++i)
        anyValue = rec.dats[d].grps[i].code != 9 && !out.codeLeftOut(rec.dats[d].grps[i].code);
    if (!anyValue) continue;  // a bare "9 $NAME" breaks other readers
    out.writeGroup(9, name);
    int decimals = std::max(out.defaultDecimals(), 6);
    if (acadStricmp(name, "$TDCREATE") == 0 || acadStricmp(name, "$TDUPDATE") == 0) decimals = 9;
    if (acadStricmp(name, "$TDINDWG") == 0 || acadStricmp(name, "$TDUSRTIMER") == 0) decimals = 10;
    out.setForcedDecimals(decimals);
    for (int d = 0; d < rec.datCount; ++d)
      for (int i = 0; rec.dats[d].grps && i < rec.dats[d].grpCount; ++i)
        if (rec.dats[d].grps[i].code != 9) out.writeGroupValue(rec.dats[d].type, rec.dats[d].grps[i]);
  }
  out.setForcedDecimals(0);
}

bool hasAnyGroup(const Dat& dat) {
  return dat.grpCount > 0 || dat.struc102.count > 0 || dat.xdata.count > 0 || dat.component;
}

// A placeholder object holds nothing but its handle, which dictionaries name.
bool isBarePlaceholder(int kind, const Dat& dat) { return kind == LK_PLACEHOLDER && (dat.handleLow || dat.handleHigh); }

// The generic record writer: CLASSES, DWGMGR, objects and the preview image.
void writeList(DxfOutput& out, int kind) {
  const DbListEntry* list = listOf(out.slot(), kind);
  bool object = kind == LK_DICTIONARY || kind == LK_GROUP || (kind >= LK_PROXY_OBJECT && kind <= LK_LAYOUT);
  CnvSettings& s = currentSettings();
  for (int r = 0; list && list->records && r < list->count; ++r) {
    const Cts& rec = list->records[r];
    out.recordWritten();
    for (int d = 0; d < rec.datCount; ++d) {
      checkStop();
      const Dat& dat = rec.dats[d];
      if (kind == LK_UNKNOWN_OBJECT) continue;
      if (((kind >= LK_PROXY_OBJECT && kind <= LK_LAYOUT) || kind == LK_THUMBNAILIMAGE) && !hasAnyGroup(dat) &&
          !(out.handles() && isBarePlaceholder(kind, dat)))
        continue;
      if (kind == LK_CLASSES) {
        out.writeGroup(0, "CLASS");
        out.writeString(1, rec.nameId);
      } else if (kind == LK_DWGMGR) {
        out.writeGroup(0, ListKindNames[kind]);
        out.writeString(2, rec.nameId);
      } else if (object) {
        out.writeGroup(0, ListKindNames[kind]);
        if (out.handles() && (dat.handleLow || dat.handleHigh)) out.writeHandle(5, dat.handleLow, dat.handleHigh);
      }
      if (out.handles()) out.writeStruc102(dat);
      for (int i = 0; dat.grps && i < dat.grpCount; ++i) {
        const Grp& g = dat.grps[i];
        if (g.code == 999 && s.COMMENT_CNV && out.slot() == DB_CNV) continue;
        // A GROUP names its owner (330) at R13J and R14 too: without it readers take
        // the group for one without a dictionary.
        out.writeGroupValue(dat.type, g);
      }
      out.writeXData(dat);
    }
  }
}

// The component fields of one table record, each written once.
class TableFieldWriter {
 public:
  TableFieldWriter(DxfOutput& out, const Dat& dat) : out_(out), dat_(dat) {}

  // Fields by code; a point code writes c, c+10 and c+20.
  void write(std::initializer_list<int> codes, bool evenAbsent = false) {
    for (int code : codes) {
      writeOne(code, evenAbsent);
      if ((code >= 10 && code <= 18) || (code >= 110 && code <= 112)) {
        // A point whose x is written gets its y (0 when absent: a file cut between them):
        // readers refuse an x alone.
        const bool x = std::find(written_.begin(), written_.end(), code) != written_.end();
        writeOne(code + 10, evenAbsent || x);
        writeOne(code + 20, evenAbsent);
      }
    }
  }

  // For AutoCAD2000 the fields its tables have beyond the listed ones (plot
  // style and lineweight of layers, viewport settings), so that nothing read
  // is lost when the drawing is written in its own version.
  void writeRemaining() {
    const ComponentLayout* layout = componentLayout(dat_.type);
    if (!layout || !dat_.component || out_.olderThan(DXF_ACAD2000)) return;
    for (const ComponentField& f : layout->fields)
      if (f.code >= 0) writeOne(f.code, false);
  }

 private:
  void writeOne(int code, bool evenAbsent) {
    if (!dat_.component) return;
    for (int done : written_)
      if (done == code) return;
    char kind = 0;
    int offset = componentFieldOffset(dat_.type, code, &kind);
    if (offset < 0) return;
    const char* field = static_cast<const char*>(dat_.component) + offset;
    if (!evenAbsent && !fieldPresent(field)) return;
    written_.push_back(code);
    if (kind == FIELD_REAL)
      out_.writeReal(code, fieldReal(field), 0);
    else if (kind == FIELD_STR)
      out_.writeString(code, fieldInt(field));
    else
      out_.writeInt(code, fieldInt(field), groupValueType(code));
  }

  DxfOutput& out_;
  const Dat& dat_;
  std::vector<int> written_;
};

void writeDimStyleFields(DxfOutput& out, TableFieldWriter& fields) {
  bool old = out.olderThan(DXF_ACAD2000);
  fields.write({70, 3, 4}, old);
  if (old) fields.write({5, 6, 7}, true);
  fields.write({40, 41, 42, 43, 44, 45, 46, 47, 48, 140, 141, 142, 143, 144, 145, 146, 147}, old);
  fields.write({71, 72, 73, 74, 75, 76, 77, 78, 170, 171, 172, 173, 174, 175, 176, 177, 178}, old);
  if (!out.olderThan(DXF_R13J)) {
    if (old) fields.write({270}, true);
    fields.write({271, 272, 273, 274, 340, 275, 280, 281, 282, 283, 284, 285, 286}, old);
    if (old) fields.write({287}, true);
    fields.write({288}, old);
  }
  if (!old) fields.write({179, 148, 79, 289, 278, 276, 277, 371, 372, 279, 341, 342, 343, 344});
}

void writeLinetypeFields(DxfOutput& out, const Dat& dat, TableFieldWriter& fields) {
  fields.write({70, 3, 72, 73, 40});
  if (!dat.component) return;
  int count = componentCount(dat.component, LTYPE_GROUP_COUNT);
  const Grp* groups = componentPointer<const Grp>(dat.component, LTYPE_GROUPS);
  for (int i = 0; groups && i < count; ++i) {
    int c = groups[i].code;
    if (out.olderThan(DXF_R13J) && (c == 9 || (c >= 44 && c <= 46) || c == 50 || c == 74 || c == 75 || c == 340))
      continue;
    out.writeGroupValue(dat.type, groups[i]);
  }
}

// The groups of a block record that AutoCAD2000 keeps beyond its name (layout
// handle, insertion units, explodability, scalability), then its preview
// image (groups 310).
void writeBlockPreview(DxfOutput& out, const Dat& dat) {
  for (const GrpPack& pack : {GrpPack{dat.grpCount, dat.grps}, dat.unmapped})
    for (int i = 0; pack.grps && i < pack.count; ++i)
      if (int c = pack.grps[i].code; c == 340 || c == 70 || c == 280 || c == 281)
        out.writeGroupValue(dat.type, pack.grps[i]);
  if (!dat.component) return;
  int count = componentCount(dat.component, BLOCK_RECORD_GROUP_COUNT);
  const Grp* groups = componentPointer<const Grp>(dat.component, BLOCK_RECORD_GROUPS);
  for (int i = 0; groups && i < count; ++i) out.writeGroupValue(dat.type, groups[i]);
}

struct TableSpec {
  int kind;
  const char* word;  // the record word of the subclass marker
};

void writeTable(DxfOutput& out, const TableSpec& spec, uint64_t tableHandle) {
  const DbListEntry* list = listOf(out.slot(), spec.kind);
  int count = list ? list->count : 0;
  const char* name = ListKindNames[spec.kind];
  bool is2000 = !out.olderThan(DXF_ACAD2000);
  uint32_t low = static_cast<uint32_t>(tableHandle), high = static_cast<uint32_t>(tableHandle >> 32);
  out.writeGroup(0, "TABLE");
  out.writeGroup(2, name);
  if (out.handles()) out.writeHandle(5, low, high);
  // The head's extension dictionary names it as owner: written with the handle it was read with.
  const TableHead& head = *tableHeadOf(out.slot(), spec.kind);
  if (out.handles() && !out.olderThan(DXF_R14) && head.struc102.grps &&
      (static_cast<uint64_t>(head.handleHigh) << 32 | head.handleLow) == tableHandle)
    for (int i = 0; i < head.struc102.count; ++i) out.writeGroupValue(DT_NONE, head.struc102.grps[i]);
  if (is2000) out.writeGroup(330, "0");
  if (out.markers()) out.writeGroup(100, "AcDbSymbolTable");
  out.writeInt(70, count, GVT_INT16);
  if (spec.kind == LK_DIMSTYLE && is2000) {
    out.writeInt(71, count, GVT_INT16);
    for (int r = 0; r < count; ++r)
      if (const Dat* dat = firstDat(list->records[r])) out.writeHandle(340, dat->handleLow, dat->handleHigh);
  }
  for (int r = 0; r < count; ++r) {
    checkStop();
    const Cts& rec = list->records[r];
    out.recordWritten();
    const Dat* dat = firstDat(rec);
    if (!dat) continue;
    out.writeGroup(0, name);
    if (out.handles() && (dat->handleLow || dat->handleHigh))
      out.writeHandle(spec.kind == LK_DIMSTYLE ? 105 : 5, dat->handleLow, dat->handleHigh);
    if (is2000) out.writeHandle(330, low, high);
    if (!out.olderThan(DXF_R14)) out.writeStruc102(*dat);
    if (out.markers()) {
      out.writeGroup(100, "AcDbSymbolTableRecord");
      out.writeGroup(100, LogText("AcDb%sTableRecord", spec.word).c_str());
    }
    out.writeString(2, rec.nameId);
    TableFieldWriter fields(out, *dat);
    switch (spec.kind) {
      case LK_LTYPE: writeLinetypeFields(out, *dat, fields); break;
      case LK_LAYER: fields.write({70, 62, 6}); break;
      case LK_STYLE: fields.write({70, 40, 41, 50, 71, 42, 3, 4}); break;
      case LK_APPID: fields.write({70, 71}); break;
      case LK_DIMSTYLE: writeDimStyleFields(out, fields); break;
      case LK_VIEW: fields.write({70, 40, 10, 41, 11, 12, 42, 43, 44, 50, 71}); break;
      case LK_UCS: fields.write({70, 10, 11, 12}); break;
      case LK_VPORT:
        fields.write(
            {70, 10, 11, 12, 13, 14, 24, 15, 25, 16, 17, 40, 41, 42, 43, 44, 50, 51, 71, 72, 73, 74, 75, 76, 77, 78});
        break;
      default: break;
    }
    if (spec.kind != LK_DIMSTYLE && spec.kind != LK_LTYPE) fields.writeRemaining();
    if (spec.kind == LK_BLOCK_RECORD && !out.olderThan(DXF_ACAD2000)) writeBlockPreview(out, *dat);
    out.writeXData(*dat);
  }
  out.writeGroup(0, "ENDTAB");
}

void writeMlineStyles(DxfOutput& out) {
  const DbListEntry* list = listOf(out.slot(), LK_MLINESTYLE);
  for (int r = 0; list && list->records && r < list->count; ++r) {
    checkStop();
    const Cts& rec = list->records[r];
    out.recordWritten();
    const Dat* dat = firstDat(rec);
    if (!dat) continue;
    out.writeGroup(0, "MLINESTYLE");
    if (out.handles() && (dat->handleLow || dat->handleHigh)) out.writeHandle(5, dat->handleLow, dat->handleHigh);
    if (out.handles()) {
      out.writeStruc102(*dat);
      // The owner: the attribute when known, else the dictionary its reactors name.
      int owner = fieldPresent(&dat->attr.owner) ? fieldInt(&dat->attr.owner) : 0;
      for (int i = 0; !owner && dat->struc102.grps && i < dat->struc102.count; ++i) {
        const Grp& g = dat->struc102.grps[i];
        if (g.code == 330 && (g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM)) owner = g.value.i;
      }
      if (owner) out.writeString(330, owner);
    }
    if (out.markers()) out.writeGroup(100, "AcDbMlineStyle");
    out.writeString(2, rec.nameId);
    TableFieldWriter fields(out, *dat);
    fields.write({70, 3, 62, 51, 52, 71});
    if (dat->component) {
      int count = componentCount(dat->component, MLINESTYLE_ELEMENT_COUNT);
      const char* elements = componentPointer<const char>(dat->component, MLINESTYLE_ELEMENTS);
      for (int i = 0; elements && i < count; ++i) {
        const char* e = elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE;
        out.writeReal(49, fieldReal(e), 0);
        out.writeInt(62, fieldInt(e + 10), GVT_INT16);
        out.writeString(6, fieldInt(e + 16));
      }
    }
    out.writeXData(*dat);
  }
}

// New handles of the ten tables, made before anything is written so that
// $HANDSEED in the header counts them.
struct TableHandles {
  uint64_t of[DB_LIST_KIND_COUNT] = {};
};

// The handles of the slot's table heads that no data set of the slot holds.
std::vector<uint64_t> freeHeadHandles(int slot) {
  std::vector<uint64_t> kept;
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind) {
    const TableHead& head = *tableHeadOf(slot, kind);
    if (uint64_t h = static_cast<uint64_t>(head.handleHigh) << 32 | head.handleLow) kept.push_back(h);
  }
  if (kept.empty()) return kept;
  const DbRoot& root = rootOf(slot);
  for (int k = LK_LTYPE; root.lists && k < root.listCount; ++k) {
    const DbListEntry& list = root.lists[k];
    for (int r = 0; list.records && r < list.count; ++r)
      for (int d = 0; list.records[r].dats && d < list.records[r].datCount; ++d) {
        const Dat& dat = list.records[r].dats[d];
        uint64_t h = static_cast<uint64_t>(dat.handleHigh) << 32 | dat.handleLow;
        kept.erase(std::remove(kept.begin(), kept.end(), h), kept.end());
      }
  }
  return kept;
}

// Each table keeps the handle its head was read with, unless a data set has
// taken it meanwhile; the others get new ones.
TableHandles makeTableHandles(const DxfOutput& out) {
  TableHandles handles;
  if (!out.handles()) return handles;
  std::vector<uint64_t> kept = freeHeadHandles(out.slot());
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind) {
    const TableHead& head = *tableHeadOf(out.slot(), kind);
    uint64_t h = static_cast<uint64_t>(head.handleHigh) << 32 | head.handleLow;
    auto held = h ? std::find(kept.begin(), kept.end(), h) : kept.end();
    handles.of[kind] = held != kept.end() ? h : makeNewHandle(out.slot());
    if (held != kept.end()) kept.erase(held);  // a second table read with the same handle gets a new one
  }
  registerHANDSEED(out.slot());
  return handles;
}

// The DWGMGR table of the oldest versions: its records as they were read. A
// drawing without such records gets no empty table, which other readers refuse.
void writeDrawingManagerTable(DxfOutput& out) {
  const DbListEntry* list = listOf(out.slot(), LK_DWGMGR);
  if (!list || list->count == 0) return;
  out.writeGroup(0, "TABLE");
  out.writeGroup(2, ListKindNames[LK_DWGMGR]);
  out.writeInt(70, list->count, GVT_INT16);
  writeList(out, LK_DWGMGR);
  out.writeGroup(0, "ENDTAB");
}

void writeTables(DxfOutput& out, const TableHandles& handles) {
  static constexpr TableSpec kTables[] = {
      {LK_LTYPE, "Linetype"}, {LK_LAYER, "Layer"},       {LK_STYLE, "TextStyle"},
      {LK_APPID, "RegApp"},   {LK_DIMSTYLE, "DimStyle"}, {LK_VIEW, "View"},
      {LK_UCS, "UCS"},        {LK_VPORT, "Viewport"},    {LK_BLOCK_RECORD, "Block"}};
  out.writeSectionStart("TABLES");
  out.setForcedDecimals(std::max(out.defaultDecimals(), 6));
  for (const TableSpec& spec : kTables) {
    if ((spec.kind == LK_APPID || spec.kind == LK_DIMSTYLE) && out.olderThan(DXF_GX5)) continue;
    if (spec.kind == LK_BLOCK_RECORD && out.olderThan(DXF_R13J)) continue;
    writeTable(out, spec, handles.of[spec.kind]);
    if (spec.kind == LK_VPORT && out.olderThan(DXF_GX5)) writeDrawingManagerTable(out);
  }
  out.setForcedDecimals(0);
  out.writeSectionEnd();
}

void writeObjects(DxfOutput& out) {
  out.writeSectionStart("OBJECTS");
  const DbListEntry* dictionaries = listOf(out.slot(), LK_DICTIONARY);
  if (dictionaries && dictionaries->count > 0) {
    writeList(out, LK_DICTIONARY);
    writeList(out, LK_GROUP);
    out.setForcedDecimals(std::max(out.defaultDecimals(), 6));
    writeMlineStyles(out);
    out.setForcedDecimals(0);
    writeList(out, LK_ZOMBIE_OBJECT);
    if (!out.olderThan(DXF_R14)) {
      writeList(out, LK_PROXY_OBJECT);
      for (int kind = LK_DICTIONARYVAR; kind <= LK_WIPEOUTVARIABLES; ++kind) writeList(out, kind);
    }
    if (!out.olderThan(DXF_ACAD2000))
      for (int kind = LK_DICTIONARYWDFLT; kind <= LK_LAYOUT; ++kind) writeList(out, kind);
  }
  out.writeSectionEnd();
}

// The comment file of ADD_COMMENT, converted to the output's text kind; "" when
// there is none or it cannot be read (noted in the log).
std::string commentFileText() {
  CnvSettings& s = currentSettings();
  if (s.ADD_COMMENT[0] == '\0') return {};
  std::optional<std::uint64_t> size = qbase::FileSize(s.ADD_COMMENT);
  std::optional<std::string> text = qbase::ReadWholeFile(s.ADD_COMMENT);
  if (!size || !qbase::IsFile(s.ADD_COMMENT)) {
    appendLog(LogText("： コメントファイル「%s」を開くことができませんので、結合しません。", s.ADD_COMMENT).c_str());
    return {};
  }
  if (!text || text->size() != *size) {
    appendLog(LogText("： "
                      "コメントファイル全体のメモリー読み込みに失敗しましたので、結合しません。（ファイルサイズ=%lu,"
                      "読み込みサイズ=%lu）",
                      static_cast<unsigned long>(*size), static_cast<unsigned long>(text ? text->size() : 0))
                  .c_str());
    return {};
  }
  int kind = detectKanjiCodeOfText(text->c_str());
  int convert = s.KANJI_CNV;
  if (convert == 0) convert = db().kanjiCode == 2 ? 2 : 1;
  if (convert == 2 && kind == 1)
    sjisToEucInPlace(*text);
  else if (convert == 1 && kind == 2)
    eucToSjisInPlace(*text);
  if (!text->empty() && text->back() == 26) text->pop_back();
  return std::move(*text);
}

// The folder a path names, "." for a bare file name. Paths have no drive here:
// this folder stands where the messages name a drive, its free space is read
// with statvfs (a folder it cannot read skips the test, as a network drive
// did), and the file is streamed rather than built whole first, so the space
// is tested again after a failed write.
std::string folderOfOutput(const char* path) {
  std::string folder = qbase::FolderOf(path);
  return folder.empty() ? std::string(".") : folder;
}

// The free-space message and error for a write that needs more than there is.
void reportNoSpace(const std::string& folder, unsigned long long available, std::size_t needed) {
  status().setMessage(LogText("？ ディスク空き容量不足です。（%s、空き容量%luﾊﾞｲﾄ、必要量%luﾊﾞｲﾄ）", folder.c_str(),
                              static_cast<unsigned long>(available), static_cast<unsigned long>(needed))
                          .c_str());
  status().setOutputError(1);
}

// The bytes free in the folder, or nullopt when the system cannot tell.
std::optional<unsigned long long> availableBytes(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(qbase::NativePath(folder).c_str(), &fs) != 0) return std::nullopt;
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
}

// Texts read from another code page than 932 are written in it (or, read from UTF-8,
// in one 8-bit page that holds them all) where the version declares $DWGCODEPAGE;
// what stays a "\\U+XXXX" escape is said. DWG output and EUC texts stay as they are,
// and so do R13J texts, whose escapes the conversion turned into code page 932 ("__"
// where it lacks them): they are written in that page, which the header declares.
void chooseCodePage(DxfOutput& out) {
  const std::string& source = engine().sourceCodePage;
  if (source.empty() || out.forDwg() || out.eucText()) return;
  if (out.version() == DXF_R13J && currentSettings().UNICODE_CNV != 1) return;
  const OutputCodePage page = chooseOutputCodePage(source);
  const bool declares = !out.olderThan(DXF_R12J) && dbGetHeaderVarValue(out.slot(), "$DWGCODEPAGE", 3) != nullptr;
  if (!page.value.empty() && declares) {
    out.setCodePage(page.value, page.iconvName);
    if (!out.codePageValue().empty()) return;
  }
  if (page.escapes == 0) return;
  const char* why = !page.value.empty() ? "この版はコードページを持たないため、"
                    : page.tried        ? "一つのコードページに収まらないため、"
                                        : "";
  noteLoss(LogText("%sシフトJISに無い%d文字を \\U+ 形式で出力（%sなど）", why, page.escapes, page.firstEscape.c_str())
               .c_str());
}

int writeSlot(int slot, const char* path, bool forDwg) {
  int version = currentSettings().CNV_VER;
  if (version < DXF_EX2 || version > DXF_ACAD2000) version = DXF_R12J;
  DxfOutput out(slot, version);
  out.setForDwg(forDwg);
  chooseCodePage(out);
  std::string comment = commentFileText();
  // A written drawing is about as large as the one read.
  const std::string folder = folderOfOutput(path);
  const std::size_t expected = static_cast<std::size_t>(lastRead().fileSize) + comment.size();
  if (auto available = availableBytes(folder); available && *available < expected) {
    reportNoSpace(folder, *available, expected);
    return 0;
  }
  qbase::SafeFileWriter file(path);
  if (!file.ok()) {
    status().setMessage(LogText("？ 出力DXFファイルを作れません。(%s)", folder.c_str()).c_str());
    status().setOutputError(4);
    return 0;
  }
  out.streamTo(&file);
  if (!comment.empty()) out.writeRaw(comment);
  TableHandles tableHandles = makeTableHandles(out);
  if (!out.viewer()) writeList(out, LK_LEADING_COMMENTS);
  out.writeSectionStart("HEADER");
  if (!out.viewer()) writeHeader(out);
  out.writeSectionEnd();
  if (!out.olderThan(DXF_R13J)) {
    out.writeSectionStart("CLASSES");
    writeList(out, LK_CLASSES);
    out.writeSectionEnd();
  }
  writeTables(out, tableHandles);
  out.writeSectionStart("BLOCKS");
  if (!writeEntityList(out, LK_BLOCK)) throw FatalExit{kFatalStop};
  out.writeSectionEnd();
  out.writeSectionStart("ENTITIES");
  if (!writeEntityList(out, LK_ENTITIES)) throw FatalExit{kFatalStop};
  out.writeSectionEnd();
  if (!out.olderThan(DXF_R13J)) writeObjects(out);
  const DbListEntry* thumbnail = listOf(slot, LK_THUMBNAILIMAGE);
  if (!out.olderThan(DXF_ACAD2000) && thumbnail && thumbnail->count > 0) {
    out.writeSectionStart("THUMBNAILIMAGE");
    writeList(out, LK_THUMBNAILIMAGE);
    out.writeSectionEnd();
  }
  out.writeGroup(0, "EOF");
  if (out.crlfMode()) out.writeLine("\x1a");
  if (out.unrecoded() > 0)
    noteLoss(LogText("%s に無い文字を含む%d個の文字列をシフトJISで出力", out.codePageValue().c_str(), out.unrecoded())
                 .c_str());
  if (out.finish() && file.Commit()) return 1;
  if (auto available = availableBytes(folder); available && *available < kStreamBytes) {
    reportNoSpace(folder, *available, out.streamed());
    return 0;
  }
  status().setMessage(LogText("？ 出力DXFファイルを書き出せません。(%s)", folder.c_str()).c_str());
  status().setOutputError(2);
  return 0;
}

}  // namespace

int dxfWriteFile(int slot, const char* path, int forDwg) {
  status().setPath(StatusPath::Output, path ? path : "");
  status().setCaption(forDwg == 1 ? "ＤＷＧファイル出力準備中（第１次）..." : "ＤＸＦファイル出力中 ...");
  status().setMessage("");
  status().setProgress(0);
  status().setOutputError(0);
  int result = 0;
  try {
    if (!validSlot(slot) || !path || !listOf(slot, LK_HEADER)) throw FatalExit{kFatalSystem};
    result = writeSlot(slot, path, forDwg == 1);
  } catch (const FatalExit& exit) {
    // A stop the user asked for is named as such, not as a shortage of memory.
    status().setMessage(exit.kind == kFatalStop ? "出力の中止 ： ユーザー命令"
                                                : "？ メモリ不足で出力DXFファイルが作れません。");
    status().setOutputError(5);
    result = 0;
  }
  status().setProgress(100);
  return result;
}

void moveHeaderVariable(int slot, const char* name, int position) {
  DbListEntry* list = listOf(slot, LK_HEADER);
  if (!list || !list->records) return;
  int from = dbSearchCtsIDByName(slot, LK_HEADER, name);
  if (from < 0) return;
  int to = std::clamp(position, 0, list->count - 1);
  Cts rec = list->records[from];
  if (from < to)
    std::memmove(list->records + from, list->records + from + 1, sizeof(Cts) * (to - from));
  else
    std::memmove(list->records + to + 1, list->records + to, sizeof(Cts) * (from - to));
  list->records[to] = rec;
}

void setDwgCodePage(int slot, int version, int quiet) {
  CnvSettings& s = currentSettings();
  const char* value;
  if ((version == DXF_R12J || version == DXF_R13J) && s.has_DWGCDPG_R13J)
    value = s.DWGCDPG_R13J;
  else if ((version == DXF_R14 || version == DXF_ACAD2000) && s.has_DWGCDPG_R14)
    value = s.DWGCDPG_R14;
  else
    // R12J output keeps $DWGCODEPAGE (see writeHeader), and its readers take the
    // texts' code page from the Windows name there, so R12J takes the R14 value;
    // the other versions before R14 leave the variable out of their output.
    value = version == DXF_R12J || !isOlderVersion(version, DXF_R14) ? "ANSI_932" : "dos932";
  const char* name = "$DWGCODEPAGE";
  if (acadStricmp(value, "(DELETE)") == 0) {
    bool deleted = false;
    while (dbDeleteCts(slot, LK_HEADER, name)) deleted = true;
    if (deleted && !quiet) appendLog(LogText("： ユーザー指定により、ヘッダー変数 %s を除去しました。", name).c_str());
    return;
  }
  if (dbSearchCtsByName(slot, LK_HEADER, name)) {
    Grp* g = dbGetHeaderVarValue(slot, name, 3);
    if (g && g->valueType == GVT_STR && acadStricmp(strText(g->value.i), value) != 0) {
      if (!quiet)
        appendLog(
            LogText("＊ ヘッダー変数 %s の値が %s でしたが、%s に修正しました。", name, strText(g->value.i), value)
                .c_str());
      g->value.i = dbStrRegister(slot, value);
    }
  } else {
    if (!quiet)
      appendLog(LogText("＊ ヘッダー変数 %s がありませんでしたので、%s として追加しました。", name, value).c_str());
    Grp g{};
    setGrpContStr(&g, 0, 3, GVT_STR, dbStrRegister(slot, value));
    dbAddHeaderVariable(slot, name, &g, 1);
  }
  moveHeaderVariable(slot, name, 1);
}

void installDxfWriter() {
  jobSteps().writeDxf = [](const char* path) { return dxfWriteFile(DB_CNV, path, 0); };
}

namespace {
const bool gWriterInstalled = (installDxfWriter(), true);
}

}  // namespace tessaly
