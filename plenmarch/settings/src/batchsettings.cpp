#include "plenmarch/batchsettings.h"

#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "iniscan.h"
#include "settingstext.h"
#include "shell/units.h"

namespace plenmarch {
namespace {

constexpr const char* kRastEdit = "RAST_EDIT";
constexpr const char* kVectEdit = "VECT_EDIT";
constexpr const char* kLayerLineWidth = "LAYER_LINE_WIDTH";

constexpr const char* kCnvParam = "CNVPARAM";
constexpr const char* kCnvMulti = "CNVMULTI";
constexpr const char* kCnvBatch = "CNVBATCH";

// Parameter file values are read into a buffer of 30 characters; .cnv reals into 256.
constexpr unsigned kParamValueSize = 30;
// Room for a value with a comment after it, read before the comment goes.
constexpr unsigned kParamLineSize = 1024;
constexpr unsigned kCnvRealSize = 256;

std::string Numbered(const char* base, int n) { return base + std::to_string(n); }

const char* Switch(std::int32_t on) { return on ? "ON" : "OFF"; }

bool InRange(double value, double min, double max) { return value >= min && value <= max; }

// The text of a value as the reader takes it: without a comment after it (a ";" at its
// start or after a blank, as in "ON  ; deskew") and the blanks before that; a missing
// key gives def. cut says whether it is then cut to the buffer's 29 characters.
std::string ParamText(const std::optional<std::string>& value, const char* def, bool cut = true) {
  std::string buf(value ? std::string(qbase::CutAtCharBoundary(*value, kParamLineSize - 1)) : std::string(def));
  for (std::size_t at = buf.find(';'); at != std::string::npos; at = buf.find(';', at + 1))
    if (at == 0 || buf[at - 1] == ' ' || buf[at - 1] == '\t') {
      buf.resize(at);
      break;
    }
  while (!buf.empty() && (buf.back() == ' ' || buf.back() == '\t')) buf.pop_back();
  if (cut && buf.size() > kParamValueSize - 1) buf.resize(kParamValueSize - 1);
  return buf;
}

// The record's lengths to and from pixels at dpi, in the unit CNVUNIT names.
double LengthToPixels(std::uint8_t cnvUnit, double value, double dpi) {
  return quillarc::ConvertToPixel(cnvUnit ? quillarc::kUnitInch : quillarc::kUnitMm, value, dpi);
}
double PixelsToLength(std::uint8_t cnvUnit, double pixels, double dpi) {
  return cnvUnit ? quillarc::ConvertToInch(quillarc::kUnitPixel, pixels, dpi)
                 : quillarc::ConvertToMm(quillarc::kUnitPixel, pixels, dpi);
}

}  // namespace

namespace {
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}
}  // namespace

double LeadingReal(const char* text) { return strtod_l(text, nullptr, CLocale()); }

std::int32_t LeadingInt(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

namespace {

// True when the text is well-formed UTF-8 with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(const std::string& text) {
  bool beyond = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    beyond = beyond || n > 1;
    i += n;
  }
  return beyond;
}

// A value as a message shows it: a value written in UTF-8 (a Linux editor) in the
// messages' code page 932, so that it reads as written.
std::string ValueAsShown(const std::string& text) { return IsUtf8BeyondAscii(text) ? qbase::FromUtf8(text) : text; }

enum class WholeNumber { kYes, kNo, kOutOfRange };
// Whether text is one whole number (sign and digits) within 32 bits.
WholeNumber ReadsAsWholeNumber(const std::string& text) {
  std::int32_t value = 0;
  const char* first = text.c_str() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.c_str() + text.size(), value);
  if (text.empty() || end != text.c_str() + text.size()) return WholeNumber::kNo;
  return error == std::errc()                      ? WholeNumber::kYes
         : error == std::errc::result_out_of_range ? WholeNumber::kOutOfRange
                                                   : WholeNumber::kNo;
}

// Whether text is one finite number (as "%lf" writes and strtod reads it).
bool IsRealNumber(const std::string& text) {
  if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, CLocale());
  return end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

std::string Fixed6(double value) {
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

std::string Shown(double value) {
  std::string text = Fixed6(value);
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

UnitRange GetUnitRange(int unitKind, double resolution) {
  auto fromPixels = [&](double pixels) {
    switch (unitKind) {
      case quillarc::kUnitMm: return quillarc::ConvertToMm(quillarc::kUnitPixel, pixels, resolution);
      case quillarc::kUnitCm: return quillarc::ConvertToCm(quillarc::kUnitPixel, pixels, resolution);
      case quillarc::kUnitMetre: return quillarc::ConvertToMetre(quillarc::kUnitPixel, pixels, resolution);
      case quillarc::kUnitInch: return quillarc::ConvertToInch(quillarc::kUnitPixel, pixels, resolution);
      default: return pixels;
    }
  };
  return {fromPixels(1.0), fromPixels(1000000.0)};
}

CBatchSettings::CBatchSettings() {
  for (int i = 0; i < kWidthClassCount; ++i) {
    LAYERWIDTH[i] = (i + 1) * 4.0;
    // Colour indexes run 0 to 6; the eighth pair keeps the last one.
    LAYERCOL[i] = i / 2 < 6 ? i / 2 : 6;
  }
}

namespace {

// How a key of the parameter file is read and written.
enum class KeyKind { kSwitch, kInteger, kByte, kReal };
// Which part of the writer writes a key; kNever keys are only read.
enum class WriteGroup { kRaster, kVector, kWidthClasses, kNever };
// The range a key's value must lie in when its check applies.
// kOutputType: the output types the caller can write.
enum class RangeKind { kNone, kFixed, kMillimetres, kVectorUnit, kAscendingVectorUnit, kOutputType };

struct ParamKey {
  const char* section;
  const char* name;  // numbered 1 to 16 for the width classes
  KeyKind kind;
  const char* readDefault;
  WriteGroup group;
  int count;  // 1, or kWidthClassCount for a numbered key
  // The field of entry i (0 for single keys): exactly one of the three is set.
  std::int32_t* (*integer)(CBatchSettings&, int);
  std::uint8_t* (*byte)(CBatchSettings&, int);
  double* (*real)(CBatchSettings&, int);
  // Validation: whether the check applies, the range, and the message (with "%1" and
  // "%2" standing for the range's ends).
  bool (*checked)(const CBatchSettings&);
  RangeKind range;
  double min, max;
  const char* message;
};

using S = CBatchSettings;
constexpr auto kNoInt = static_cast<std::int32_t* (*)(S&, int)>(nullptr);
constexpr auto kNoByte = static_cast<std::uint8_t* (*)(S&, int)>(nullptr);
constexpr auto kNoReal = static_cast<double* (*)(S&, int)>(nullptr);
// A key without a check of its own.
#define PM_UNCHECKED nullptr, RangeKind::kNone, 0, 0, nullptr

#define PM_INT(field) [](S& s, int) { return &s.field; }, kNoByte, kNoReal
#define PM_BYTE(field) kNoInt, [](S& s, int) { return &s.field; }, kNoReal
#define PM_REAL(field) kNoInt, kNoByte, [](S& s, int) { return &s.field; }

bool Vector(const S& s) { return s.VECT != 0; }
bool VectorCad(const S& s) { return s.VECT && s.CNVMODE == 0 && s.CADHORIVERT; }
bool VectorMap(const S& s) { return s.VECT && s.CNVMODE == 1; }
bool WidthClasses(const S& s) { return s.VECT && s.CNVTYPE == 3; }

const char* const kWidthMessage =
    "線幅設定値は、\n%1より大きく1つ前の線幅より大きい値で、かつ%2より小さい値\nを設定してください。";

// Every key of the batch parameter file in the order it is read, written and checked.
// FILTERW and FILTERH read as 0.5 mm when missing, as the record starts, not 5 mm: 5 mm
// erases drawn marks (letters, arrowheads) along with the dust.
const ParamKey kParamKeys[] = {
    {kRastEdit, "FILTER", KeyKind::kSwitch, "OFF", WriteGroup::kRaster, 1, PM_INT(FILTER), PM_UNCHECKED},
    {kRastEdit, "FILTERW", KeyKind::kReal, "0.5", WriteGroup::kRaster, 1, PM_REAL(FILTERW),
     [](const S& s) { return s.FILTER != 0; }, RangeKind::kMillimetres, 0, 0,
     "ゴミ取り幅は、%1から%2を設定してください。"},
    {kRastEdit, "FILTERH", KeyKind::kReal, "0.5", WriteGroup::kRaster, 1, PM_REAL(FILTERH),
     [](const S& s) { return s.FILTER != 0; }, RangeKind::kMillimetres, 0, 0,
     "ゴミ取り高さは、%1から%2を設定してください。"},
    {kRastEdit, "HORIVERT", KeyKind::kSwitch, "ON", WriteGroup::kRaster, 1, PM_INT(HORIVERT), PM_UNCHECKED},
    {kRastEdit, "ROTATE", KeyKind::kSwitch, "OFF", WriteGroup::kRaster, 1, PM_INT(ROTATE), PM_UNCHECKED},
    {kRastEdit, "ROTATEANG", KeyKind::kReal, "0.0", WriteGroup::kRaster, 1, PM_REAL(ROTATEANG),
     [](const S& s) { return s.ROTATE != 0; }, RangeKind::kFixed, 0, 360, "回転角度は、0°から360°を設定してください。"},
    {kRastEdit, "DPI", KeyKind::kSwitch, "OFF", WriteGroup::kRaster, 1, PM_INT(DPI), PM_UNCHECKED},
    {kRastEdit, "DPIVAL", KeyKind::kReal, "400", WriteGroup::kRaster, 1, PM_REAL(DPIVAL),
     [](const S& s) { return s.DPI != 0; }, RangeKind::kFixed, 30, 2000, "解像度は、30から2000を設定してください。"},
    {kRastEdit, "VECT", KeyKind::kSwitch, "OFF", WriteGroup::kRaster, 1, PM_INT(VECT), PM_UNCHECKED},
    {kVectEdit, "OUTRASTER", KeyKind::kSwitch, "ON", WriteGroup::kNever, 1, PM_INT(OUTRASTER), PM_UNCHECKED},
    {kVectEdit, "OUTTYPE", KeyKind::kInteger, "0", WriteGroup::kVector, 1, PM_INT(OUTTYPE), Vector,
     RangeKind::kOutputType, kOutR14Dxf, kOutCadFormat, nullptr},
    {kVectEdit, "ENABLELAYER", KeyKind::kSwitch, "OFF", WriteGroup::kVector, 1, PM_INT(ENABLELAYER), PM_UNCHECKED},
    {kVectEdit, "CNVUNIT", KeyKind::kByte, "0", WriteGroup::kVector, 1, PM_BYTE(CNVUNIT), Vector, RangeKind::kFixed, 0,
     1, "変換単位系は、\n0:ミリ/1:インチ\nのいずれかを設定してください。"},
    {kVectEdit, "CNVTYPE", KeyKind::kInteger, "0", WriteGroup::kVector, 1, PM_INT(CNVTYPE), Vector, RangeKind::kFixed,
     0, 3, "レイヤ分割は、\n0:単一レイヤ/1:レイヤ分割/2:要素分割/3:線幅分割\nのいずれかを設定してください。"},
    {kVectEdit, "CNVMODE", KeyKind::kByte, "0", WriteGroup::kVector, 1, PM_BYTE(CNVMODE), Vector, RangeKind::kFixed, 0,
     1, "変換モードは、\n0:CAD/1:MAP\nのいずれかを設定してください。"},
    {kVectEdit, "CADHORIVERT", KeyKind::kSwitch, "OFF", WriteGroup::kVector, 1, PM_INT(CADHORIVERT), PM_UNCHECKED},
    {kVectEdit, "CADHORIVERTANG", KeyKind::kReal, "0", WriteGroup::kVector, 1, PM_REAL(CADHORIVERTANG), VectorCad,
     RangeKind::kFixed, 0, 45, "水平垂直補正の傾きは、0から45を設定してください。"},
    {kVectEdit, "CADHORIVERTLEN", KeyKind::kReal, "10", WriteGroup::kVector, 1, PM_REAL(CADHORIVERTLEN), VectorCad,
     RangeKind::kVectorUnit, 0, 0, "水平垂直補正の長さは、%1から%2を設定してください。"},
    {kVectEdit, "CNVSMOOTH", KeyKind::kInteger, "OFF", WriteGroup::kVector, 1, PM_INT(CNVSMOOTH), VectorMap,
     RangeKind::kFixed, 1, 9, "変換精度は、1(低)から9(高)を設定してください。"},
    {kVectEdit, "MAXLINEWIDTH", KeyKind::kReal, "10", WriteGroup::kVector, 1, PM_REAL(MAXLINEWIDTH), VectorMap,
     RangeKind::kVectorUnit, 0, 0, "線幅最大値は、%1から%2を設定してください。"},
    {kVectEdit, "GAP", KeyKind::kSwitch, "OFF", WriteGroup::kVector, 1, PM_INT(GAP), PM_UNCHECKED},
    {kVectEdit, "POLYCUT", KeyKind::kSwitch, "OFF", WriteGroup::kVector, 1, PM_INT(POLYCUT), PM_UNCHECKED},
    {kVectEdit, "POLYCUTNUM", KeyKind::kInteger, "0", WriteGroup::kVector, 1, PM_INT(POLYCUTNUM),
     [](const S& s) { return s.VECT && s.POLYCUT; }, RangeKind::kFixed, 2, 2147483647.0,
     "ポリライン頂点数制限値は、2から2147483647を設定してください。"},
    {kLayerLineWidth, "LAYERWIDTH", KeyKind::kReal, "0", WriteGroup::kWidthClasses, kWidthClassCount, kNoInt, kNoByte,
     [](S& s, int i) { return &s.LAYERWIDTH[i]; }, WidthClasses, RangeKind::kAscendingVectorUnit, 0, 0, kWidthMessage},
    {kLayerLineWidth, "LAYERCOL", KeyKind::kInteger, "0", WriteGroup::kWidthClasses, kWidthClassCount,
     [](S& s, int i) { return &s.LAYERCOL[i]; }, kNoByte, kNoReal, WidthClasses, RangeKind::kFixed, 0, 6,
     "レイヤ色は、0から6を設定してください。"},
    {kVectEdit, "OUTBLOCK", KeyKind::kSwitch, "0", WriteGroup::kWidthClasses, 1, PM_INT(OUTBLOCK), PM_UNCHECKED},
};

#undef PM_INT
#undef PM_BYTE
#undef PM_REAL
#undef PM_UNCHECKED

std::string KeyName(const ParamKey& k, int i) { return k.count == 1 ? k.name : Numbered(k.name, i + 1); }

// The value of entry i as the file writes it, or (shown) as a message shows it.
std::string ValueText(const ParamKey& k, CBatchSettings& s, int i, bool shown = false) {
  switch (k.kind) {
    case KeyKind::kSwitch: return Switch(*k.integer(s, i));
    case KeyKind::kInteger: return Int(*k.integer(s, i));
    case KeyKind::kByte: return Int(*k.byte(s, i));
    case KeyKind::kReal: return shown ? Shown(*k.real(s, i)) : Fixed6(*k.real(s, i));
  }
  return {};
}

double Value(const ParamKey& k, CBatchSettings& s, int i) {
  if (k.integer) return *k.integer(s, i);
  if (k.byte) return *k.byte(s, i);
  return *k.real(s, i);
}

// The range message of OUTTYPE: the types that can be written, by number and name.
std::string OutputTypeMessage(OutputTypeFilter writable) {
  static const char* const kNames[] = {"R14 DXF", "R14 DWG", "R12J DXF", "R12J DWG", "PIW"};
  std::string choices;
  for (int type = kOutR14Dxf; type <= kOutCadFormat; ++type)
    if (!writable || writable(type)) choices += (choices.empty() ? "" : "/") + Int(type) + ":" + kNames[type];
  return "出力ファイル形式は、\n" + choices + "\nのいずれかを設定してください。";
}

std::string Replace(std::string text, const char* mark, const std::string& by) {
  const std::size_t at = text.find(mark);
  return at == std::string::npos ? text : text.replace(at, std::strlen(mark), by);
}

}  // namespace

void CBatchSettings::ReadParamFile(const std::string& file) {
  const std::string from = file.empty() ? path : file;
  unknownSwitch_.clear();
  badNumberMessage_.clear();
  badNumber_.clear();
  written_.clear();
  IniScan scan = IniScan::Load(from);
  std::unordered_set<std::string> known;  // "SECTION\nKEY" of every key read
  for (const ParamKey& k : kParamKeys) {
    for (int i = 0; i < k.count; ++i) {
      const std::string key = KeyName(k, i);
      known.insert(std::string(k.section) + "\n" + key);
      const std::optional<std::string> value = scan.Get(k.section, key);
      const std::string text = ParamText(value, k.readDefault);
      if (value) written_[std::string(k.section) + "\n" + key] = ParamText(value, k.readDefault, false);
      switch (k.kind) {
        case KeyKind::kSwitch: {
          *k.integer(*this, i) = strcasecmp(text.c_str(), "ON") == 0;
          // A value that is neither word would silently read as off: Validate refuses it.
          const std::string word = qbase::ToUpperAscii(text);
          const bool isKnown = word == "ON" || word == "OFF" || text == k.readDefault;
          if (!isKnown && unknownSwitch_.empty())
            unknownSwitch_ = "[" + std::string(k.section) + "]\n" + key + "=" + ValueAsShown(text);
          break;
        }
        case KeyKind::kInteger: *k.integer(*this, i) = LeadingInt(text.c_str()); break;
        case KeyKind::kByte: *k.byte(*this, i) = static_cast<std::uint8_t>(LeadingInt(text.c_str())); break;
        case KeyKind::kReal: *k.real(*this, i) = LeadingReal(text.c_str()); break;
      }
      // A number read from the start of a word ("R12" as 0, "2.7" as 2, "" as 0) would
      // convert with another value than the file says: Validate refuses it.
      if (k.kind != KeyKind::kSwitch && value && badNumber_.empty()) {
        const std::string whole = ParamText(value, k.readDefault, false);
        const bool real = k.kind == KeyKind::kReal;
        const WholeNumber number = real ? WholeNumber::kYes : ReadsAsWholeNumber(whole);
        if (whole != k.readDefault && (real ? !IsRealNumber(whole) : number != WholeNumber::kYes)) {
          // A whole number past 32 bits is out of the key's range, which its message names.
          const bool ownRange = k.range == RangeKind::kFixed && k.message;
          badNumberMessage_ = real                                 ? "数値を設定してください。"
                              : number != WholeNumber::kOutOfRange ? "整数を設定してください。"
                              : ownRange                           ? k.message
                                         : "整数が範囲外です（-2147483648～2147483647）。";
          badNumber_ = "[" + std::string(k.section) + "]\n" + key + "=" + ValueAsShown(whole);
        }
      }
    }
  }
  knownSections_ = 0;
  for (const IniScan::Section& section : scan.sections()) {
    const std::string name = qbase::ToUpperAscii(section.name);
    if (name != kRastEdit && name != kVectEdit && name != kLayerLineWidth) {
      scan.Note(section.line, "unknown section [" + section.name + "] (its keys are not read)");
      continue;
    }
    ++knownSections_;
    for (const IniScan::Key& key : section.keys)
      if (!known.count(name + "\n" + qbase::ToUpperAscii(key.name)))
        scan.Note(key.line, "unknown key " + key.name + " in [" + section.name + "] (not read)");
  }
  notes_ = scan.TakeNotes();
  path = from;
}

bool CBatchSettings::WriteParamFile(const std::string& file, bool onlyNeeded) {
  if (!file.empty()) path = file;
  return qbase::EditIniFile(path, [&](qbase::IniDocument& doc) {
    bool ok = true;
    for (const ParamKey& k : kParamKeys) {
      if (k.group == WriteGroup::kNever) continue;
      if (onlyNeeded && k.group == WriteGroup::kVector && !VECT) break;
      if (onlyNeeded && k.group == WriteGroup::kWidthClasses && CNVTYPE != 3) break;
      for (int i = 0; i < k.count; ++i) ok = doc.Set(k.section, KeyName(k, i), ValueText(k, *this, i)) && ok;
    }
    return ok;
  });
}

bool CBatchSettings::Validate(OutputTypeFilter writable) {
  message_ = "No Error.";
  detail_.clear();
  if (!unknownSwitch_.empty()) {
    message_ = "スイッチの値は、ON か OFF を設定してください。";
    detail_ = unknownSwitch_;
    return false;
  }
  if (!badNumber_.empty()) {
    message_ = badNumberMessage_;
    detail_ = badNumber_;
    return false;
  }
  const UnitRange mm = GetUnitRange(quillarc::kUnitMm);
  const UnitRange unit = GetUnitRange(CNVUNIT ? quillarc::kUnitInch : quillarc::kUnitMm);
  for (const ParamKey& k : kParamKeys) {
    if (!k.checked || !k.checked(*this)) continue;
    for (int i = 0; i < k.count; ++i) {
      double min = k.min, max = k.max;
      switch (k.range) {
        case RangeKind::kMillimetres: min = mm.min, max = mm.max; break;
        case RangeKind::kVectorUnit: min = unit.min, max = unit.max; break;
        // Each class at least as wide as the one before it (equal passes).
        case RangeKind::kAscendingVectorUnit: min = i == 0 ? unit.min : *k.real(*this, i - 1), max = unit.max; break;
        default: break;
      }
      const double value = Value(k, *this, i);
      const bool writableType = k.range != RangeKind::kOutputType || !writable || writable(static_cast<int>(value));
      if (InRange(value, min, max) && writableType) continue;
      // Range ends are shown as a user types them (0.127, not 0.127000): trailing zeros are dropped.
      const UnitRange shown = k.range == RangeKind::kMillimetres ? mm : unit;
      message_ = k.range == RangeKind::kOutputType
                     ? OutputTypeMessage(writable)
                     : Replace(Replace(k.message, "%1", Shown(shown.min)), "%2", Shown(shown.max));
      // The value as the file writes it, else (a default) as the record holds it. The key
      // is named as the file spells it (CNVUNIT, CNVMODE), so that the user finds it.
      const auto written = written_.find(std::string(k.section) + "\n" + KeyName(k, i));
      detail_ = "[" + std::string(k.section) + "]\n" + KeyName(k, i) + "=" +
                (written != written_.end() ? written->second : ValueText(k, *this, i, true));
      return false;
    }
  }
  return true;
}

void CBatchSettings::ToCnvParams(quillarc::CnvParams* target, double dpi) const {
  target->CNVUNIT = CNVUNIT;
  target->SEPLAYER = 0;
  for (int i = 0; i < kWidthClassCount; ++i) {
    target->LAYERWIDTH[i] = LengthToPixels(CNVUNIT, LAYERWIDTH[i], dpi);
    target->LAYERCOL[i] = LAYERCOL[i];
  }
  target->CNVMODE = CNVMODE;
  target->CNVSMOOTH = CNVSMOOTH;
  target->MAXLINEWIDTH = LengthToPixels(CNVUNIT, MAXLINEWIDTH, dpi);
  target->CNVTYPE = CNVTYPE;
  target->ENABLELAYER = static_cast<std::uint8_t>(ENABLELAYER);
  target->OUTTYPE = OUTTYPE;
  target->POLYCUT = POLYCUT;
  target->POLYCUTNUM = POLYCUTNUM;
  target->OUTRASTER = OUTRASTER;
  target->CADHORIVERT = CADHORIVERT;
  target->CADHORIVERTANG = CADHORIVERTANG;
  target->CADHORIVERTLEN = LengthToPixels(CNVUNIT, CADHORIVERTLEN, dpi);
  target->GAP = GAP;
  target->OUTBLOCK = OUTBLOCK;
}

void CBatchSettings::FromCnvParams(const quillarc::CnvParams& source) {
  CNVUNIT = source.CNVUNIT;
  for (int i = 0; i < kWidthClassCount; ++i) {
    LAYERWIDTH[i] = PixelsToLength(CNVUNIT, source.LAYERWIDTH[i], DPIVAL);
    LAYERCOL[i] = source.LAYERCOL[i];
  }
  CNVMODE = source.CNVMODE;
  CNVSMOOTH = source.CNVSMOOTH;
  MAXLINEWIDTH = PixelsToLength(CNVUNIT, source.MAXLINEWIDTH, DPIVAL);
  CNVTYPE = source.CNVTYPE;
  ENABLELAYER = source.ENABLELAYER;
  OUTTYPE = source.OUTTYPE;
  POLYCUT = source.POLYCUT;
  POLYCUTNUM = source.POLYCUTNUM;
  OUTRASTER = source.OUTRASTER;
  CADHORIVERT = source.CADHORIVERT;
  CADHORIVERTANG = source.CADHORIVERTANG;
  CADHORIVERTLEN = PixelsToLength(CNVUNIT, source.CADHORIVERTLEN, DPIVAL);
  GAP = source.GAP;
  OUTBLOCK = source.OUTBLOCK;
}

bool CBatchSettings::SaveCnvFile(const std::string& file) const {
  quillarc::CnvParams params;
  ToCnvParams(&params);
  return WriteBatchCnvFile(file.c_str(), params);
}

bool CBatchSettings::LoadCnvFile(const std::string& file) {
  if (!qbase::IsFile(file)) return false;
  // Keys whose missing value is the one before the read keep the record's own.
  quillarc::CnvParams params;
  ToCnvParams(&params);
  ReadBatchCnvFile(file.c_str(), &params);
  FromCnvParams(params);
  return true;
}

namespace {

// A path of a list file as the system's CP932 path. Lists written on Windows are CP932,
// lists written on Linux UTF-8; the same bytes rarely name a file both ways, so the file
// system decides: the CP932 reading when something is there under it, else the UTF-8
// reading when the text is UTF-8 (what a Linux editor wrote, also for a missing file).
// outsideCp932 is set when the UTF-8 reading has a character without a CP932 code.
std::string ListPath(const std::string& text, bool folder, bool* outsideCp932) {
  auto exists = [folder](const std::string& path) { return folder ? qbase::IsFolder(path) : qbase::PathExists(path); };
  if (!IsUtf8BeyondAscii(text)) {
    // Bytes that are neither (Latin-1, as an old list may hold) name the file they are.
    const std::string bytes = qbase::FromNativeName(text);
    return exists(text) || bytes == text || !exists(bytes) ? text : bytes;
  }
  if (exists(text)) return text;
  std::string cp932 = qbase::FromUtf8(text);
  // A character without a CP932 code would become another one (a look-alike or "?"): the
  // path keeps the bytes of the text instead, so that a message names the file as it is.
  const bool outside = qbase::ToUtf8(cp932) != text;
  if (outsideCp932) *outsideCp932 = outside;
  return outside ? qbase::FromNativeName(text) : cp932;
}

}  // namespace

namespace {

// The number of a list key "FILEn" (any case, up to nine digits), or -1 for another key.
long FileKeyNumber(const std::string& key) {
  const std::string upper = qbase::ToUpperAscii(key);
  if (upper.size() < 5 || upper.size() > 13 || upper.compare(0, 4, "FILE") != 0) return -1;
  long number = 0;
  for (std::size_t i = 4; i < upper.size(); ++i) {
    if (upper[i] < '0' || upper[i] > '9') return -1;
    number = number * 10 + (upper[i] - '0');
  }
  return number;
}

}  // namespace

int CInputListFile::Read(const std::string& file) {
  Clear();
  IniScan scan = IniScan::Load(file);
  outputFolder_ = ListPath(scan.Get("OUTPUTPATH", "OUTPATH").value_or(""), true, &outputOutsideCp932_);
  struct NumberedEntry {
    long number;
    int line;
  };
  std::vector<NumberedEntry> numbers;
  for (const IniScan::Section& section : scan.sections()) {
    const std::string name = qbase::ToUpperAscii(section.name);
    const bool inputs = name == "INPUTFILES";
    if (!inputs && name != "OUTPUTPATH") {
      scan.Note(section.line, "unknown section [" + section.name + "] (its keys are not read)");
      continue;
    }
    knownSection_ = true;
    for (const IniScan::Key& key : section.keys) {
      const long number = inputs ? FileKeyNumber(key.name) : -1;
      if (!inputs && qbase::EqualNoCase(key.name, "OUTPATH")) continue;
      if (number < 0) {
        scan.Note(key.line, "unknown key " + key.name + " in [" + section.name + "] (not read)");
        continue;
      }
      if (key.value.empty()) {
        scan.Note(key.line, key.name + " names no file (skipped)");
        continue;
      }
      bool outside = false;
      items_.push_back(ListPath(key.value, false, &outside));
      if (outside) outsideCp932_.push_back(GetCount() - 1);
      numbers.push_back({number, key.line});
    }
  }
  // A gap in the numbering ends nothing: every entry is read, and the gap is named.
  std::sort(numbers.begin(), numbers.end(),
            [](const NumberedEntry& a, const NumberedEntry& b) { return a.number < b.number; });
  long expected = 0;
  for (const NumberedEntry& n : numbers) {
    if (n.number > expected) {
      const std::string missing = n.number == expected + 1
                                      ? "FILE" + std::to_string(expected)
                                      : "FILE" + std::to_string(expected) + " to FILE" + std::to_string(n.number - 1);
      scan.Note(n.line, "the numbering jumps to FILE" + std::to_string(n.number) + ": no " + missing +
                            " (every entry is read, in the file's order)");
    }
    expected = std::max(expected, n.number + 1);
  }
  notes_ = scan.TakeNotes();
  return GetCount();
}

void CInputListFile::Clear() {
  items_.clear();
  outsideCp932_.clear();
  outputFolder_.clear();
  outputOutsideCp932_ = false;
  notes_.clear();
  knownSection_ = false;
}

const char* CInputListFile::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[index].c_str();
}

bool CInputListFile::IsOutsideCp932(int index) const {
  return std::binary_search(outsideCp932_.begin(), outsideCp932_.end(), index);
}

bool CInputListFile::Write(const std::string& file, const std::vector<std::string>& items,
                           const std::string& outputFolder) {
  return qbase::EditIniFile(file, [&](qbase::IniDocument& doc) {
    doc.DeleteSection("INPUTFILES");
    bool ok = true;
    for (std::size_t n = 0; n < items.size(); ++n) ok = doc.Set("INPUTFILES", Numbered("File", int(n)), items[n]) && ok;
    return doc.Set("OUTPUTPATH", "OUTPATH", outputFolder) && ok;
  });
}

void ReadBatchCnvFile(const char* path, quillarc::CnvParams* p) {
  auto integer = [path](const char* section, const char* key, int def) {
    return qbase::GetPrivateProfileInt(section, key, def, path);
  };
  auto text = [path](const char* section, const std::string& key, const char* def) {
    char buf[kCnvRealSize];
    qbase::GetPrivateProfileString(section, key.c_str(), def, buf, sizeof buf, path);
    return std::string(buf);
  };
  p->SEPLAYER = static_cast<std::uint8_t>(integer(kCnvParam, "SEPLAYER", p->SEPLAYER));
  p->CNVTYPE = integer(kCnvParam, "CNVTYPE", p->CNVTYPE);
  p->ENABLELAYER = static_cast<std::uint8_t>(integer(kCnvParam, "ENABLELAYER", p->ENABLELAYER));
  p->CNVUNIT = static_cast<std::uint8_t>(integer(kCnvParam, "CNVUNIT", p->CNVUNIT));
  for (int n = 1; n <= kWidthClassCount; ++n) {
    p->LAYERWIDTH[n - 1] = LeadingReal(text(kCnvParam, Numbered("LAYERWIDTH", n), "").c_str());
    p->LAYERCOL[n - 1] = LeadingInt(text(kCnvParam, Numbered("LAYERCOL", n), "").c_str());
  }
  p->CNVMODE = static_cast<std::uint8_t>(integer(kCnvMulti, "CNVMODE", p->CNVMODE));
  p->CNVSMOOTH = integer(kCnvMulti, "CNVSMOOTH", p->CNVSMOOTH);
  p->MAXLINEWIDTH = LeadingReal(text(kCnvMulti, "MAXLINEWIDTH", "").c_str());
  p->OUTTYPE = integer(kCnvMulti, "OUTTYPE", 0);
  p->POLYCUT = integer(kCnvParam, "POLYCUT", 0);
  p->POLYCUTNUM = integer(kCnvParam, "POLYCUTNUM", 2);
  p->OUTRASTER = integer(kCnvBatch, "OUTRASTER", 0);
  p->CADHORIVERT = integer(kCnvBatch, "CADHORIVERT", 0);
  p->CADHORIVERTANG = LeadingReal(text(kCnvBatch, "CADHORIVERTANG", "5").c_str());
  p->CADHORIVERTLEN = LeadingReal(text(kCnvBatch, "CADHORIVERTLEN", "10").c_str());
  p->GAP = integer(kCnvBatch, "GAP", 0);
  p->OUTBLOCK = integer(kCnvBatch, "OUTBLOCK", 0);
}

bool WriteBatchCnvFile(const char* path, const quillarc::CnvParams& p) {
  return qbase::EditIniFile(path, [&p](qbase::IniDocument& doc) {
    bool ok = true;
    auto put = [&](const char* section, const std::string& key, const std::string& value) {
      ok = doc.Set(section, key, value) && ok;
    };
    put(kCnvParam, "SEPLAYER", Int(p.SEPLAYER));
    put(kCnvParam, "CNVTYPE", Int(p.CNVTYPE));
    put(kCnvParam, "ENABLELAYER", Int(p.ENABLELAYER));
    put(kCnvParam, "CNVUNIT", Int(p.CNVUNIT));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kCnvParam, Numbered("LAYERWIDTH", n), Fixed6(p.LAYERWIDTH[n - 1]));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kCnvParam, Numbered("LAYERCOL", n), Int(p.LAYERCOL[n - 1]));
    // The speckle filter keys carry fixed values; the batch editor filters the raster itself.
    put(kCnvMulti, "USEFILLTER", "0");
    put(kCnvMulti, "FILLTERHEIGHT", Fixed6(39.37008));
    put(kCnvMulti, "FILLTERWIDTH", Fixed6(39.37008));
    put(kCnvMulti, "CNVMODE", Int(p.CNVMODE));
    put(kCnvMulti, "CNVSMOOTH", Int(p.CNVSMOOTH));
    put(kCnvMulti, "MAXLINEWIDTH", Fixed6(p.MAXLINEWIDTH));
    put(kCnvMulti, "OUTTYPE", Int(p.OUTTYPE));
    put(kCnvParam, "POLYCUT", Int(p.POLYCUT));
    put(kCnvParam, "POLYCUTNUM", Int(p.POLYCUTNUM));
    put(kCnvBatch, "CADHORIVERT", Int(p.CADHORIVERT));
    put(kCnvBatch, "CADHORIVERTANG", Fixed6(p.CADHORIVERTANG));
    put(kCnvBatch, "CADHORIVERTLEN", Fixed6(p.CADHORIVERTLEN));
    put(kCnvBatch, "GAP", Int(p.GAP));
    put(kCnvBatch, "OUTBLOCK", Int(p.OUTBLOCK));
    return ok;
  });
}

}  // namespace plenmarch
