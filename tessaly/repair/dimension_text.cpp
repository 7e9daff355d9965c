/*
 * Turns a measured length or angle into the string a dimension displays, and reduces MTEXT strings
 * to plain lines. dimTextFormatOf layers its sources from weakest to strongest into one
 * DimTextFormat: the struct's defaults, header variables, the style record, then the dimension's
 * own override, a later source overwriting what it holds. The formatting functions read that
 * struct and keep no state: unitsText picks the notation, decimalText, wholeAndFraction and
 * feetAndInches build the digits, and placed sets them into a prefix or suffix pattern. The MTEXT
 * functions step over double-byte characters, whose second byte can equal a backslash or a brace.
 */
#include "repair/dimension_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "dimension/dimstyle_override.h"
#include "repair/access.h"

namespace tessaly {

namespace {

// The variables read, by DIMSTYLE group code and header name.
struct IntVar {
  int code;
  const char* header;
  // Pointer to the member that receives the value, so that one loop serves a whole table.
  int DimTextFormat::*member;
};
struct RealVar {
  int code;
  const char* header;
  double DimTextFormat::*member;
};
struct TextVar {
  int code;
  const char* header;
  std::string DimTextFormat::*member;
};
// A row here is enough to have a variable read from every source: the header is searched by name,
// style and override by group code.
constexpr IntVar kIntVars[] = {{271, "$DIMDEC", &DimTextFormat::dimdec},     {78, "$DIMZIN", &DimTextFormat::dimzin},
                               {277, "$DIMLUNIT", &DimTextFormat::dimlunit}, {278, "$DIMDSEP", &DimTextFormat::dimdsep},
                               {275, "$DIMAUNIT", &DimTextFormat::dimaunit}, {179, "$DIMADEC", &DimTextFormat::dimadec},
                               {79, "$DIMAZIN", &DimTextFormat::dimazin},    {170, "$DIMALT", &DimTextFormat::dimalt},
                               {171, "$DIMALTD", &DimTextFormat::dimaltd},   {273, "$DIMALTU", &DimTextFormat::dimaltu},
                               {285, "$DIMALTZ", &DimTextFormat::dimaltz},   {176, "$DIMCLRD", &DimTextFormat::dimclrd},
                               {177, "$DIMCLRE", &DimTextFormat::dimclre},   {178, "$DIMCLRT", &DimTextFormat::dimclrt},
                               {173, "$DIMSAH", &DimTextFormat::dimsah},     {272, "$DIMTDEC", &DimTextFormat::dimtdec},
                               {284, "$DIMTZIN", &DimTextFormat::dimtzin}};
constexpr RealVar kRealVars[] = {{144, "$DIMLFAC", &DimTextFormat::dimlfac},
                                 {45, "$DIMRND", &DimTextFormat::dimrnd},
                                 {143, "$DIMALTF", &DimTextFormat::dimaltf},
                                 {148, "$DIMALTRND", &DimTextFormat::dimaltrnd},
                                 {142, "$DIMTSZ", &DimTextFormat::dimtsz}};
constexpr TextVar kTextVars[] = {{3, "$DIMPOST", &DimTextFormat::dimpost},
                                 {4, "$DIMAPOST", &DimTextFormat::dimapost},
                                 {5, "$DIMBLK", &DimTextFormat::dimblk},
                                 {6, "$DIMBLK1", &DimTextFormat::dimblk1},
                                 {7, "$DIMBLK2", &DimTextFormat::dimblk2}};
// The arrow blocks by handle (R2000 on), beside their names.
constexpr TextVar kArrowHandles[] = {{342, nullptr, &DimTextFormat::dimblk},
                                     {343, nullptr, &DimTextFormat::dimblk1},
                                     {344, nullptr, &DimTextFormat::dimblk2}};

// The units of R13 and R14 (DIMUNIT, 270) in those of later versions (DIMLUNIT).
int linearUnitsOfDimunit(int dimunit) {
  // DIMUNIT tells stacked from unstacked architectural (4, 6) and fractional (5, 7) units;
  // DIMLUNIT has one value for each pair. An unknown value reads as decimal.
  switch (dimunit) {
    case 1:
    case 2:
    case 3: return dimunit;
    case 4:
    case 6: return 4;
    case 5:
    case 7: return 5;
    case 8: return 6;
    default: return 2;
  }
}

// Converts by the stored type, since a header value may be held as a real or as text: reals lose
// their fraction, and text that is no number gives 0.
int headerInt(const Grp& g) {
  if (g.valueType == GVT_REAL) return static_cast<int>(g.value.d);
  if (g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM)
    return static_cast<int>(std::strtol(strText(g.value.i), nullptr, 10));
  return g.value.i;
}
double headerReal(const Grp& g) {
  if (g.valueType == GVT_REAL) return g.value.d;
  if (g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM) return std::strtod(strText(g.value.i), nullptr);
  return g.value.i;
}

// Applies the present fields of a DIMSTYLE component (a style record or an override).
void applyComponent(int slot, void* compo, DimTextFormat& f, int* dimunit, bool* lunitSet) {
  // Without a component f keeps what weaker sources gave it.
  if (!compo) return;
  auto present = [&](int code) -> const char* {
    const char* field = componentField(compo, DT_DIMSTYLE, code);
    return field && fieldPresent(field) ? field : nullptr;
  };
  for (const IntVar& v : kIntVars)
    if (const char* field = present(v.code)) f.*v.member = fieldInt(field);
  for (const RealVar& v : kRealVars)
    if (const char* field = present(v.code)) f.*v.member = fieldReal(field);
  for (const TextVar& v : kTextVars)
    if (const char* field = present(v.code)) f.*v.member = strText(fieldInt(field));
  // Handles come after the names, so a handle that finds its block record wins over a name in the
  // same component; one that is 0 or finds nothing leaves the name standing.
  for (const TextVar& v : kArrowHandles)
    if (const char* field = present(v.code)) {
      const uint64_t h = handleStr2Val(strText(fieldInt(field)));
      if (const Cts* record =
              h ? dbSearchCtsByHandle(slot, LK_BLOCK_RECORD, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32))
                : nullptr)
        f.*v.member = strText(record->nameId);
    }
  // Gathered over all sources, because DIMUNIT may replace DIMLUNIT only once it is known that
  // none of them gave DIMLUNIT.
  if (present(277)) *lunitSet = true;
  if (const char* field = present(270)) *dimunit = fieldInt(field);
}

// A number with the decimals given, zeros suppressed by the bits of zin (4 leading, 8
// trailing) and the separator given.
std::string decimalText(double value, int decimals, int zin, int separator) {
  // Brings a count read from a file into 0 to 8 before it serves as a precision.
  decimals = std::clamp(decimals, 0, 8);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // A value that rounds to zero loses its sign: -0.001 at two decimals prints "-0.00" and becomes
  // "0.00".
  if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos) text.erase(0, text[0] == '-');
  // Zeros go only behind a decimal point, so "100" stays whole, "2.500" becomes "2.5" and "3.000"
  // becomes "3".
  if ((zin & 8) && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // "0.50" becomes ".50" and "-0.50" becomes "-.50"; a plain "0" has no point behind it and stays.
  if (zin & 4) {
    const std::size_t at = text[0] == '-' ? 1 : 0;
    if (text.size() > at + 2 && text[at] == '0' && text[at + 1] == '.') text.erase(at, 1);
  }
  // The separator goes in last, because the zero suppression above looks for a '.'.
  if (const std::size_t dot = text.find('.'); dot != std::string::npos && separator > 0 && separator < 256)
    text[dot] = static_cast<char>(separator);
  return text;
}

// Feet and inches joined as zin's low two bits say: 0 zero feet and zero inches left out, 1
// both shown, 2 zero feet shown and zero inches left out, 3 zero inches shown and zero feet
// left out.
std::string feetAndInches(long feet, const std::string& inches, bool inchesZero, int zin) {
  const int mode = zin & 3;
  const bool showFeet = feet != 0 || mode == 1 || mode == 2;
  // Inches are forced when the feet are left out, so that a length of zero still shows 0" in mode
  // 0 instead of nothing.
  const bool showInches = !inchesZero || mode == 1 || mode == 3 || !showFeet;
  std::string text;
  if (showFeet) text = std::to_string(feet) + "'";
  if (showFeet && showInches) text += "-";
  if (showInches) text += inches + "\"";
  return text;
}

// A whole number and a fraction of 1/2^precision: "5 1/4", "5", "1/4" (or "0 1/4" where
// the whole is wanted).
std::string wholeAndFraction(double value, int precision, bool keepZeroWhole) {
  const long denominator = 1L << std::clamp(precision, 0, 8);
  // Counting in units of the fraction lets rounding carry into the whole: at precision 4, 5.25 is
  // 84 sixteenths, whole 5 and 4/16, reduced to "5 1/4"; 5.99 is 96 sixteenths, hence "6".
  long units = std::lround(value * static_cast<double>(denominator));
  const long whole = units / denominator;
  long numerator = units % denominator, d = denominator;
  if (numerator == 0) return std::to_string(whole);
  const long g = std::gcd(numerator, d);
  numerator /= g, d /= g;
  const std::string fraction = std::to_string(numerator) + "/" + std::to_string(d);
  return whole != 0 || keepZeroWhole ? std::to_string(whole) + " " + fraction : fraction;
}

// A length in the units given (DIMLUNIT's values).
std::string unitsText(double value, int units, int decimals, int zin, int separator) {
  // The feet and fraction cases work on the magnitude and get their sign at the end; the decimal
  // case returns early, as decimalText deals with the sign itself.
  const bool negative = value < 0;
  const double v = std::fabs(value);
  std::string text;
  switch (units) {
    case 1: {  // scientific
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*E", std::clamp(decimals, 0, 8), v);
      text = buffer;
      if (const std::size_t dot = text.find('.'); dot != std::string::npos && separator > 0 && separator < 256)
        text[dot] = static_cast<char>(separator);
      break;
    }
    case 3: {  // engineering: feet and decimal inches
      const double step = std::pow(10.0, -std::clamp(decimals, 0, 8));
      // Rounded before the feet are split off, so that 11.999 at two decimals becomes 1 foot and
      // 0.00 inches, not 12.00 inches. The 1e-9 below absorbs a quotient that falls a hair short
      // of a whole foot.
      const double rounded = std::round(v / step) * step;
      long feet = static_cast<long>(std::floor(rounded / 12 + 1e-9));
      double inches = rounded - 12.0 * static_cast<double>(feet);
      if (inches < 0) inches = 0;
      text = feetAndInches(feet, decimalText(inches, decimals, zin & 12, separator), inches < step / 2, zin);
      break;
    }
    case 4: {  // architectural: feet, inches and a fraction
      // decimals is a power of two here: 4 means steps of 1/16 inch.
      const double step = 1.0 / static_cast<double>(1L << std::clamp(decimals, 0, 8));
      const double rounded = std::round(v / step) * step;
      const long feet = static_cast<long>(std::floor(rounded / 12 + 1e-9));
      const double inches = std::max(0.0, rounded - 12.0 * static_cast<double>(feet));
      const bool zeroInches = inches < step / 2;
      // Behind feet a zero whole inch is kept, so 12.25 reads 1'-0 1/4" while 0.25 reads 1/4".
      const bool feetShown = feet != 0 || (zin & 3) == 1 || (zin & 3) == 2;
      text = feetAndInches(feet, wholeAndFraction(inches, decimals, feetShown), zeroInches, zin);
      break;
    }
    case 5:  // fractional
      text = wholeAndFraction(v, decimals, false);
      break;
    default:  // decimal and the desktop's own (decimal here)
      return decimalText(value, decimals, zin, separator);
  }
  // No minus before a length whose digits are all zero: -0.01 in sixteenths reads 0", not -0".
  return negative && text.find_first_not_of("0'\"-/ .") != std::string::npos ? "-" + text : text;
}

// pattern with the placeholder replaced by value, or value followed by pattern without one.
std::string placed(const std::string& pattern, const char* placeholder, const std::string& value) {
  // "R<> mm" with "5" gives "R5 mm", and " mm" alone gives "5 mm". The first placeholder is
  // replaced, and it must be two characters long, as "<>" and "[]" are.
  if (pattern.empty()) return value;
  std::string text = pattern;
  if (const std::size_t at = text.find(placeholder); at != std::string::npos) return text.replace(at, 2, value);
  return value + text;
}

// A step of 0 or less turns rounding off; 5.3 with a step of 0.25 gives 5.25.
double roundedTo(double value, double step) { return step > 0 ? std::round(value / step) * step : value; }

}  // namespace

DimTextFormat dimTextFormatOf(int slot, const Dat& dat) {
  DimTextFormat f;
  int dimunit = -1;
  bool lunitSet = false;
  for (const IntVar& v : kIntVars)
    if (const Grp* g = dbGetHeaderVarValue(slot, v.header, 70)) f.*v.member = headerInt(*g);
  for (const RealVar& v : kRealVars)
    if (const Grp* g = dbGetHeaderVarValue(slot, v.header, 40)) f.*v.member = headerReal(*g);
  for (const TextVar& v : kTextVars)
    if (const Grp* g = dbGetHeaderVarValue(slot, v.header, 1); g && g->valueType >= GVT_STR)
      f.*v.member = strText(g->value.i);
  if (dbGetHeaderVarValue(slot, "$DIMLUNIT", 70)) lunitSet = true;
  if (const Grp* g = dbGetHeaderVarValue(slot, "$DIMUNIT", 70)) dimunit = headerInt(*g);

  const int styleName = presentStrId(componentField(dat, 3));
  void* style = styleName ? lgcGetTableCompoByName(slot, LK_DIMSTYLE, strText(styleName)) : nullptr;
  // A style name that is absent or finds no record falls back to STANDARD; if that is missing too,
  // the header's values stand.
  if (!style) style = lgcGetTableCompoByName(slot, LK_DIMSTYLE, "STANDARD");
  applyComponent(slot, style, f, &dimunit, &lunitSet);
  void* override = readDimStyleOverride(slot, dat);
  applyComponent(slot, override, f, &dimunit, &lunitSet);
  // The override is released once applied; f holds its own string copies, so nothing points into
  // it afterwards.
  lgcClearCompoPart(DT_DIMSTYLE, &override);
  if (!lunitSet && dimunit >= 0) f.dimlunit = linearUnitsOfDimunit(dimunit);
  return f;
}

std::string formatLinearMeasurement(double measured, const DimTextFormat& f, bool paperSpace) {
  // A factor of -2 doubles a length in paper space and leaves it unscaled elsewhere; 0 counts as
  // 1, since it would wipe out the measurement.
  const double factor = f.dimlfac < 0 ? (paperSpace ? -f.dimlfac : 1.0) : f.dimlfac == 0 ? 1.0 : f.dimlfac;
  const double scaled = measured * factor;
  std::string text = unitsText(roundedTo(scaled, f.dimrnd), f.dimlunit, f.dimdec, f.dimzin, f.dimdsep);
  text = placed(f.dimpost, "<>", text);
  if (f.dimalt != 0) {
    // Starts from the scaled value before DIMRND, so rounding the main value does not shift the
    // alternate one.
    const double alternate = roundedTo(scaled * f.dimaltf, f.dimaltrnd);
    text += " [" + placed(f.dimapost, "[]", unitsText(alternate, f.dimaltu, f.dimaltd, f.dimaltz, f.dimdsep)) + "]";
  }
  return text;
}

std::string formatDeviation(double value, const DimTextFormat& f) {
  // The sign is dropped, so the caller has to place plus or minus itself; DIMLFAC and DIMRND are
  // not applied here.
  return unitsText(std::fabs(value), f.dimlunit, f.dimtdec, f.dimtzin, f.dimdsep);
}

std::string formatAngleMeasurement(double degrees, const DimTextFormat& f) {
  const int decimals = f.dimadec < 0 ? f.dimdec : f.dimadec;
  // DIMAZIN's bits: 1 leading, 2 trailing, as DIMZIN's 4 and 8.
  const int zin = ((f.dimazin & 1) ? 4 : 0) | ((f.dimazin & 2) ? 8 : 0);
  switch (f.dimaunit) {
    case 1: {  // degrees, minutes and seconds as far as the decimals go
      // 0 decimals show degrees, 1 or 2 add minutes, 3 or 4 add whole seconds, and from 5 on the
      // seconds get decimals of their own.
      const int parts = decimals <= 0 ? 1 : decimals <= 2 ? 2 : 3;
      const int secondDecimals = std::max(0, decimals - 4);
      const double unit = parts == 1 ? 1.0 : parts == 2 ? 1.0 / 60 : std::pow(10.0, -secondDecimals) / 3600;
      // Rounded to the smallest part shown before splitting, so that 29.9999 degrees with minutes
      // reads 30 degrees 0', not 29 degrees 60'.
      const double value = std::round(degrees / unit) * unit;
      const long whole = static_cast<long>(std::floor(value + 1e-9));
      std::string text = std::to_string(whole) + "%%d";
      if (parts == 1) return text;
      const double minutesAll = (value - static_cast<double>(whole)) * 60;
      const long minutes = static_cast<long>(std::floor(minutesAll + 1e-6));
      text += std::to_string(minutes) + "'";
      if (parts == 2) return text;
      const double seconds = std::max(0.0, (minutesAll - static_cast<double>(minutes)) * 60);
      return text + decimalText(seconds, secondDecimals, zin & 8, f.dimdsep) + "\"";
    }
    case 2: return decimalText(degrees * 400 / 360, decimals, zin, f.dimdsep) + "g";
    case 3: return decimalText(degrees * M_PI / 180, decimals, zin, f.dimdsep) + "r";
    default: return decimalText(degrees, decimals, zin, f.dimdsep) + "%%d";
  }
}

std::string dimensionShownText(const std::string& own, const std::string& measured) {
  // An own text without "<>" comes back unchanged, and so does the single blank that hides the
  // text.
  if (own.empty()) return measured;
  std::string text = own;
  if (const std::size_t at = text.find("<>"); at != std::string::npos) text.replace(at, 2, measured);
  return text;
}

namespace {

bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

bool hasMtextCodes(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The pair is skipped whole, so a second byte of 0x5C is not taken for a backslash.
    if (isLeadByte(c) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (c == '{' || c == '}') return true;
    if (c == '\\' && i + 1 < text.size() && std::strchr("PSHfFCcWQTALlOoKkNp~\\{}X", text[i + 1])) return true;
  }
  return false;
}

std::vector<std::string> mtextPlainLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      lines.back() += text.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '{' || c == '}') continue;
    // A backslash that ends the text has nothing to escape and stays as it is.
    if (c != '\\' || i + 1 >= text.size()) {
      lines.back() += c;
      continue;
    }
    const char code = text[++i];
    // Without a ';' a code that takes a value swallows the rest of the text.
    const std::size_t end = text.find(';', i);
    switch (code) {
      case 'P':
      case 'X': lines.emplace_back(); break;
      case '~': lines.back() += ' '; break;
      case '\\':
      case '{':
      case '}': lines.back() += code; break;
      case 'S': {  // a stack "a/b;", "a#b;" or "a^b;"
        std::string stack = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        for (char& s : stack)
          if (s == '#') s = '/';
        // "+0.1^-0.2" reads "+0.1 -0.2"; with one side empty, as in "2^", the blank goes too and
        // "2" is left.
        if (const std::size_t caret = stack.find('^'); caret != std::string::npos) {
          stack[caret] = ' ';
          if (caret + 1 == stack.size() || caret == 0) stack.erase(caret, 1);
        }
        // "1\S1/4;" reads "1 1/4".
        if (!lines.back().empty() && std::isdigit(static_cast<unsigned char>(lines.back().back()))) lines.back() += ' ';
        lines.back() += stack;
        i = end == std::string::npos ? text.size() : end;
        break;
      }
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
      case 'N': break;
      case 'U':  // "\U+XXXX", which a TEXT reads as well
        lines.back() += "\\U";
        break;
      default:  // codes with a value up to ';': height, font, colour, width, ...
        // A code not listed loses its backslash and keeps its letter.
        if (std::strchr("HfFCcWQTAp", code))
          i = end == std::string::npos ? text.size() : end;
        else
          lines.back() += code;
        break;
    }
  }
  return lines;
}

}  // namespace tessaly
