/*
 * Moves the program's settings between memory and the profile file, most of them as
 * comma-separated integers under one key per group. Lengths, angles and ratios are stored in
 * thousandths: readers divide by 1000 and writers go through Thousandths. Each reader decides for
 * itself whether a missing or malformed value keeps the present settings or restores defaults, so
 * the two cases must be told apart when one is changed. The profile path must be set before
 * anything is read or written. ReadAllSettings gives the start-up order, and
 * ResetSettingsToDefaults changes memory alone.
 */
#include "shell/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cmath>
#include <cstring>
#include <map>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qbase/registry.h"
#include "shell/displaycolors.h"
#include "shell/linetables.h"
#include "shell/paths.h"
#include "shell/units.h"

namespace quillarc {

namespace {

DimensionStyle dimensionStyle;
FontRecord dimensionFont;
ConvertTextSettings convertText;
ColorOptions colorOptions;
GeneralSettings general;
ConvertSettings convert;
PointModeSettings pointMode;
char paramFileName[260];
char workDirectory[260] = "\\";

// The size includes the terminating zero, so a value has at most 254 bytes.
constexpr int kProfileBuffer = 255;

// Reads integers separated by commas the way "%d,%d,..." scans them: blanks before a
// number are skipped, the comma must follow the number at once. Returns how many of the
// n fields converted; *end receives the position after the last converted field.
int ParseInts(const std::string& text, int n, long long* out, std::size_t* end = nullptr) {
  const char* p = text.c_str();
  int count = 0;
  for (; count < n; ++count) {
    // The first number has no comma before it. In "12,34x" with n = 3, 12 and 34 convert, the x is
    // no comma, and the scan ends with a count of 2 and *end at 5.
    if (count > 0) {
      if (*p != ',') break;
      ++p;
    }
    char* stop = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &stop, 10);
    if (stop == p) break;
    out[count] = v;
    p = stop;
  }
  if (end) *end = static_cast<std::size_t>(p - text.c_str());
  return count;
}

// Parses exactly n integers into ints; false when fewer convert.
bool ParseExact(const std::string& text, int n, int* out) {
  // The buffer limits n to 32; a larger n would write past it.
  long long v[32];
  // Text after the nth number is ignored, so "1,2,3" passes for n = 2. On failure out is left
  // untouched, and callers rely on that to keep their old values.
  if (text.empty() || ParseInts(text, n, v) != n) return false;
  // Values beyond the int range are clamped to its ends instead of wrapping round to an unrelated
  // number that could pass a range check.
  for (int i = 0; i < n; ++i) out[i] = static_cast<int>(v[i] < INT_MIN ? INT_MIN : v[i] > INT_MAX ? INT_MAX : v[i]);
  return true;
}

bool ParseOne(const std::string& text, int* out) { return ParseExact(text, 1, out); }

std::string JoinInts(const int* values, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += std::to_string(values[i]);
  }
  return s;
}

void Write(const char* key, const std::string& text) { WriteProfileValue(kSectionQuillarch, key, text.c_str()); }
std::string Read(const char* key) { return ReadProfileValue(kSectionQuillarch, key); }

void CopyField(char* buf, std::size_t size, const std::string& text) { qbase::CopyCut(buf, size, text); }

// The angle increment divides the full turn into steps: a value of 0 or less is refused.
void ReadLineDegree() {
  int v;
  // Both the general and the point mode readers come here, as both of their writers store this
  // key. A stored 1500 becomes 1.5; text that does not parse keeps the present value.
  if (ParseOne(Read("LineDeg"), &v) && v > 0) general.lineDegree = v / 1000.0;
}

}  // namespace

// Converts a setting to the integer stored in the profile. What lies beyond the third decimal is
// cut towards zero, so 1.2345 gives 1234 and -1.2345 gives -1234. NaN gives 0, and infinities end
// at the int limits.
int Thousandths(double value) {
  double scaled = value * 1000;
  if (std::isnan(scaled)) return 0;
  // A value read from thousandths multiplies back to a few ulp below its integer
  // (2.010 x 1000 = 2009.9999999999998): that integer is meant, not the one below.
  double nearest = std::round(scaled);
  // The tolerance grows with the value: near 2010 it is about 1.8e-12, wide enough for the gap of
  // about 2.3e-13 in the example, yet far too narrow to round up a real fraction.
  if (std::abs(scaled - nearest) <= 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(nearest)))
    scaled = nearest;
  scaled = std::trunc(scaled);
  // The limits are tested before the cast, because converting a double outside the int range is
  // undefined.
  if (scaled <= INT_MIN) return INT_MIN;
  if (scaled >= INT_MAX) return INT_MAX;
  return static_cast<int>(scaled);
}

std::string ReadProfileValue(const char* section, const char* key) {
  char buf[kProfileBuffer];
  // The default is an empty string, so callers cannot tell a missing key from an empty value and
  // treat both alike.
  qbase::GetPrivateProfileString(section, key, "", buf, kProfileBuffer, ProfilePath().c_str());
  return buf;
}

// A null key is passed on with a null text, which in the Windows profile call of this name removes
// the whole section. WriteTextStack uses this form.
void WriteProfileValue(const char* section, const char* key, const char* text) {
  // A write failure is not reported: the value stays in memory and the next write retries.
  qbase::WritePrivateProfileString(section, key, key ? text : nullptr, ProfilePath().c_str());
}

// ---- window placement ----

int ReadWindowPlacement(WindowPlacement* wp) {
  int v[10];
  // All ten numbers must parse before wp is touched. Their order is the one WriteWindowPlacement
  // prints.
  if (!ParseExact(ReadProfileValue(kSectionSettings, "WindowPos"), 10, v)) return 0;
  wp->length = kWindowPlacementSize;
  wp->flags = static_cast<std::uint32_t>(v[0]);
  wp->showCmd = static_cast<std::uint32_t>(v[1]);
  wp->minPosition = {v[2], v[3]};
  wp->maxPosition = {v[4], v[5]};
  wp->normalPosition = {v[6], v[7], v[8], v[9]};
  return 1;
}

void WriteWindowPlacement(const WindowPlacement& wp) {
  char text[160];
  std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", wp.flags, wp.showCmd, wp.minPosition.x,
                wp.minPosition.y, wp.maxPosition.x, wp.maxPosition.y, wp.normalPosition.left, wp.normalPosition.top,
                wp.normalPosition.right, wp.normalPosition.bottom);
  WriteProfileValue(kSectionSettings, "WindowPos", text);
}

// ---- font ----

void ReadFontSetting(char* buffer, int size) {
  std::string v = Read("Font");
  // With no stored value the buffer keeps what it holds, so a name loaded earlier from the DXF
  // font file survives.
  if (!v.empty() && size > 0) CopyField(buffer, static_cast<std::size_t>(size), v);
}

void WriteFontSetting(const char* text) { Write("Font", text); }

// ---- line tables ----

void GetDefaultDashPattern(int lineType, int out[6]) {
  // Entries beyond the cycle of a dashed type keep this filler. DashCycleLength wraps before
  // reaching them: types 1 and 2 use two entries, type 3 four and type 4 six.
  for (int k = 0; k < 6; ++k) out[k] = 300;
  switch (lineType) {
    case 1:
      out[0] = 5000;
      out[1] = 2000;
      break;
    case 2:
      out[0] = 1000;
      out[1] = 1000;
      break;
    case 3:
      out[0] = 4000;
      out[1] = 1000;
      out[2] = 1000;
      out[3] = 1000;
      break;
    case 4:
      for (int k = 0; k < 6; ++k) out[k] = k == 0 ? 4000 : 1000;
      break;
    default: break;
  }
}

// The widths, thresholds and current selection are stored together at the end, after LWidth,
// LWidthMax and LType have all passed. Dash rows are stored as they are read, once the first two
// keys have parsed.
void ReadLineSettings() {
  int widths[kLineWidthCount];
  int bounds[kLineWidthCount - 1];
  if (!ParseExact(Read("LWidth"), kLineWidthCount, widths)) return;
  if (!ParseExact(Read("LWidthMax"), kLineWidthCount - 1, bounds)) return;
  CDashPatterns& dashes = DashPatterns();
  for (int t = 0; t < kLineTypeCount; ++t) {
    char key[16];
    std::snprintf(key, sizeof key, "LPitch%d", t);
    int row[kDashEntries];
    // A bad row falls back on its own to the built-in pattern, given in the same thousandths, so
    // the division below serves both: 5000 becomes 5.0.
    if (!ParseExact(Read(key), kDashEntries, row)) GetDefaultDashPattern(t, row);
    for (int k = 0; k < kDashEntries; ++k) dashes.rows[t][k] = row[k] / 1000.0;
  }
  int current[2];
  if (!ParseExact(Read("LType"), 2, current)) return;
  // The width index is later used on the table without a check by GetLineWidthValue, so an
  // out-of-range value must be refused here.
  if (current[0] < 0 || current[0] > 4 || current[1] < 0 || current[1] > 15) return;
  CLineWidthTable& table = LineWidthTable();
  for (int i = 0; i < kLineWidthCount; ++i) table.widths[i] = widths[i] / 1000.0;
  for (int i = 0; i < kLineWidthCount - 1; ++i) table.thresholds[i] = bounds[i] / 1000.0;
  SetCurrentLineType(current[0]);
  SetCurrentLineWidthIndex(current[1]);
}

void WriteLineSettings() {
  const CLineWidthTable& table = LineWidthTable();
  // Reused below for the thresholds and for each dash row, so kDashEntries must not exceed
  // kLineWidthCount.
  int v[kLineWidthCount];
  for (int i = 0; i < kLineWidthCount; ++i) v[i] = Thousandths(table.widths[i]);
  Write("LWidth", JoinInts(v, kLineWidthCount));
  for (int i = 0; i < kLineWidthCount - 1; ++i) v[i] = Thousandths(table.thresholds[i]);
  Write("LWidthMax", JoinInts(v, kLineWidthCount - 1));
  for (int t = 0; t < kLineTypeCount; ++t) {
    for (int k = 0; k < kDashEntries; ++k) v[k] = Thousandths(DashPatterns().rows[t][k]);
    char key[16];
    std::snprintf(key, sizeof key, "LPitch%d", t);
    Write(key, JoinInts(v, kDashEntries));
  }
  int current[2] = {GetCurrentLineType(), GetCurrentLineWidthIndex()};
  Write("LType", JoinInts(current, 2));
}

// ---- dimension style ----

DimensionStyle& DimensionStyleSetting() { return dimensionStyle; }
FontRecord& DimensionFont() { return dimensionFont; }

void ReadDimensionStyleSettings() {
  int v[7];
  // The seven fields are accepted as a whole; if one is missing, the entire style returns to its
  // defaults rather than mixing old and new values.
  if (ParseExact(Read("DimnStyle"), 7, v)) {
    dimensionStyle.terminatorKind = v[0];
    dimensionStyle.terminatorLength = v[1] / 1000.0;
    dimensionStyle.dimensionDistance = v[2] / 1000.0;
    dimensionStyle.extensionLength = v[3] / 1000.0;
    dimensionStyle.markerSize = v[4] / 1000.0;
    dimensionStyle.arrowAngle = v[5] / 1000.0;
    dimensionStyle.slashAngle = v[6] / 1000.0;
  } else {
    dimensionStyle = DimensionStyle();
  }

  // A missing or malformed font value resets the font to the defaults.
  FontRecord font;
  std::string text = Read("DimnFont");
  long long f[6];
  std::size_t end = 0;
  // After six numbers, end points just behind the sixth, where a comma must introduce the face. In
  // "10,0,400,0,0,0,Foo Bar" the face becomes "Foo Bar".
  if (!text.empty() && ParseInts(text, 6, f, &end) == 6 && end < text.size() && text[end] == ',') {
    // The face is the whole text after the last comma, so a face with blanks stays whole.
    std::size_t lastComma = end;
    for (std::size_t i = end; i < text.size(); i = qbase::CharNext(text, i)) {
      if (text[i] == ',') lastComma = i;
    }
    std::string face = text.substr(lastComma + 1);
    // If nothing but blanks follows the sixth number, the value is refused and font keeps its
    // default fields, the numbers included.
    if (text.find_first_not_of(" \t", end + 1) != std::string::npos) {
      font.height = static_cast<std::int32_t>(f[0]);
      font.width = static_cast<std::int32_t>(f[1]);
      font.weight = static_cast<std::int32_t>(f[2]);
      font.italic = static_cast<std::uint8_t>(f[3]);
      font.underline = static_cast<std::uint8_t>(f[4]);
      font.strikeOut = static_cast<std::uint8_t>(f[5]);
      CopyField(font.faceName, sizeof font.faceName, face);
    }
  }
  dimensionFont = font;
}

void WriteDimensionStyleSettings() {
  const DimensionStyle& s = dimensionStyle;
  int v[7] = {s.terminatorKind,
              Thousandths(s.terminatorLength),
              Thousandths(s.dimensionDistance),
              Thousandths(s.extensionLength),
              Thousandths(s.markerSize),
              Thousandths(s.arrowAngle),
              Thousandths(s.slashAngle)};
  Write("DimnStyle", JoinInts(v, 7));
  const FontRecord& f = dimensionFont;
  int fv[6] = {f.height, f.width, f.weight, f.italic, f.underline, f.strikeOut};
  // The length is bounded by the array size, so a face name that fills the array without a
  // terminator is not read past its end.
  Write("DimnFont", JoinInts(fv, 6) + "," + std::string(f.faceName, strnlen(f.faceName, sizeof f.faceName)));
}

// ---- text conversion ----

ConvertTextSettings& ConvertTextSetting() { return convertText; }

void ReadConvertTextSettings() {
  int v[8];
  if (ParseExact(Read("ConvertText"), 8, v)) {
    convertText.learn = v[0];
    convertText.deleteRaster = v[1];
    convertText.alignmentRatio = v[2] / 1000.0;
    convertText.spaceRatio = v[3] / 1000.0;
    convertText.minCharSize = v[4] / 1000.0;
    convertText.maxCharSize = v[5] / 1000.0;
    convertText.checkConfidence = v[6];
    convertText.confidenceThreshold = v[7];
    return;
  }
  double r;
  // Without a usable value the character size limits depend on the document's resolution: 8 and 80
  // pixels expressed in millimetres. At 200 dots per inch these are 1.016 mm and 10.16 mm.
  GetDocumentDpi(&r);
  convertText = ConvertTextSettings();
  convertText.minCharSize = ConvertToMm(kUnitPixel, 8, r);
  convertText.maxCharSize = ConvertToMm(kUnitPixel, 80, r);
}

void WriteConvertTextSettings() {
  const ConvertTextSettings& c = convertText;
  int v[8] = {c.learn,
              c.deleteRaster,
              Thousandths(c.alignmentRatio),
              Thousandths(c.spaceRatio),
              Thousandths(c.minCharSize),
              Thousandths(c.maxCharSize),
              c.checkConfidence,
              c.confidenceThreshold};
  Write("ConvertText", JoinInts(v, 8));
}

// ---- colours ----

ColorOptions& ColorOptionSetting() { return colorOptions; }

void ReadColorSettings() {
  std::string text = Read("Colors");
  CDisplayColors& colors = DisplayColors();
  int v[5];
  // An empty value selects these built-in colours, while a malformed one or an index out of range
  // leaves everything as it was.
  if (text.empty()) {
    v[0] = 0;
    v[1] = 0;
    v[2] = 4;
    v[3] = 12;
    v[4] = 0;
  } else if (!ParseExact(text, 5, v)) {
    return;
  } else {
    // The first four values are colour indices and must lie in 0 to 14. The fifth is the
    // background flag and is not range-checked. All are tested before any is stored, so a refusal
    // changes nothing.
    for (int i = 0; i < 4; ++i) {
      if (v[i] < 0 || v[i] > 14) return;
    }
  }
  colorOptions.rasterFigureColor = v[0];
  colorOptions.vectorFigureColor = v[1];
  colors.selectedFigureIndex = v[2];
  colors.guideLineIndex = v[3];
  SetDarkBackground(v[4]);
  colors.defaultColorIndex = 0;
  colors.fallbackIndex = 10;
}

void InitDisplayColors() {
  int v[5];
  // Just the fifth value matters here, but all five must parse; otherwise the light background is
  // used.
  bool dark = ParseExact(Read("Colors"), 5, v) && v[4] != 0;
  DisplayColors().Init(dark);
}

namespace {
// The order of the stored value, as ReadColorSettings expects it. Both writers share it so that
// they cannot drift apart.
void CurrentColorValues(int v[5]) {
  v[0] = colorOptions.rasterFigureColor;
  v[1] = colorOptions.vectorFigureColor;
  v[2] = DisplayColors().selectedFigureIndex;
  v[3] = DisplayColors().guideLineIndex;
  v[4] = GetDarkBackground();
}
}  // namespace

void WriteColorSettings() {
  int v[5];
  CurrentColorValues(v);
  Write("Colors", JoinInts(v, 5));
}

void WriteBackgroundColorSetting() {
  int v[5];
  CurrentColorValues(v);
  std::string stored = Read("Colors");
  if (!stored.empty()) {
    // The first four values stay as stored; those that do not parse take the current ones.
    long long s[4];
    int n = ParseInts(stored, 4, s);
    // Overwrites the current colours with the stored ones but never reaches v[4]. A stored
    // "1,2,4,12,0" with a background flag of 1 is written back as "1,2,4,12,1", and colour changes
    // not yet saved stay unsaved.
    for (int i = 0; i < n; ++i) v[i] = static_cast<int>(s[i]);
  }
  Write("Colors", JoinInts(v, 5));
}

// ---- general ----

GeneralSettings& GeneralSetting() { return general; }

void ReadGeneralSettings() {
  // Cleared first, so a registry key that cannot be opened means no support rather than the
  // previous answer.
  general.surveySupport = 0;
  if (auto key = qbase::RegKey::Open(qbase::RegRoot::LocalMachine, "Software\\Tavin\\Quillarch\\Survey")) {
    general.surveySupport = static_cast<int>(key->QueryDword("SUPORT").value_or(0));
  }
  int v[2];
  if (ParseOne(Read("SurveyMode"), v) && (v[0] == 0 || v[0] == 1)) general.surveyMode = v[0];
  if (ParseOne(Read("Unit"), v) && v[0] >= 0 && v[0] <= 4) SetDisplayUnit(v[0]);
  // The limits are in thousandths: resolutions from 30 to 2000 are accepted, others keep the
  // present one.
  if (ParseOne(Read("DPI"), v) && v[0] >= 30000 && v[0] <= 2000000) SetDefaultResolution(v[0] / 1000.0);

  // A bad value here ends the function, so the keys read further down keep their present settings
  // too. The place of a key in this function therefore matters.
  if (!ParseExact(Read("Speckle"), 2, v) || v[0] < 0 || v[0] > 1000000 || v[1] < 0 || v[1] > 1000000) return;
  general.speckleWidth = v[0] / 1000.0;
  general.speckleHeight = v[1] / 1000.0;

  ReadLineDegree();

  std::string sel = Read("SelTextSize");
  if (ParseExact(sel, 2, v)) {
    double lo = v[0] / 1000.0, hi = v[1] / 1000.0;
    // Each limit is checked separately against 8 to 400 and falls back to its own default.
    // "5000,500000" gives 5 and 500, both outside, and so 8 and 80.
    general.selTextMin = lo < 8 || lo > 400 ? 8.0 : lo;
    general.selTextMax = hi < 8 || hi > 400 ? 80.0 : hi;
  } else if (!sel.empty()) {
    general.selTextMin = 8.0;
    general.selTextMax = 80.0;
  }

  std::string edge = Read("Edge");
  // A missing key keeps the setting; a present one turns it on just for 1.
  if (!edge.empty()) general.edgeConvert = ParseOne(edge, v) && v[0] == 1 ? 1 : 0;
  std::string plot = Read("Plot");
  // The reverse of the rule for Edge: a present value that is not 0, even unreadable text, gives
  // 1.
  if (!plot.empty()) general.standardPlot = ParseOne(plot, v) && v[0] == 0 ? 0 : 1;
}

void WriteGeneralSettings() {
  Write("SurveyMode", std::to_string(general.surveyMode));
  Write("Unit", std::to_string(GetDisplayUnit()));
  Write("DPI", std::to_string(Thousandths(GetDefaultResolution())));
  int speckle[2] = {Thousandths(general.speckleWidth), Thousandths(general.speckleHeight)};
  Write("Speckle", JoinInts(speckle, 2));
  Write("LineDeg", std::to_string(Thousandths(general.lineDegree)));
  int sel[2] = {Thousandths(general.selTextMin), Thousandths(general.selTextMax)};
  Write("SelTextSize", JoinInts(sel, 2));
  Write("Edge", std::to_string(general.edgeConvert));
  Write("Plot", std::to_string(general.standardPlot));
  Write("WorkDirectory", workDirectory);
}

// ---- conversion ----

ConvertSettings& ConvertSetting() { return convert; }

void ReadConvertSettings() {
  std::string text = Read("Convert");
  // An empty value keeps the present settings, whereas one that does not parse resets them all.
  if (text.empty()) return;
  int v[8];
  if (!ParseExact(text, 8, v)) {
    convert = ConvertSettings();
    return;
  }
  double width = v[2] / 1000.0;
  convert.mode = v[0] == 0 || v[0] == 1 ? v[0] : 0;
  convert.mapPrecision = v[1] >= 1 && v[1] <= 10 ? v[1] : 5;
  // From here a field out of range gets its own default while the others stand. A stored 12000 is
  // 12.0, above the limit of 10, and becomes 5.0.
  convert.mapMaxLineWidth = width >= 0.3 && width <= 10.0 ? width : 5.0;
  convert.deleteAfterConversion = v[3];
  convert.cadSlopeTolerance = v[4] / 1000.0;
  convert.cadLength = v[5] / 1000.0;
  convert.cadHvCorrection = v[6] == 0 || v[6] == 1 ? v[6] : 0;
  convert.cadGap = v[7] == 0 || v[7] == 1 ? v[7] : 0;
}

void WriteConvertSettings() {
  const ConvertSettings& c = convert;
  int v[8] = {c.mode,
              c.mapPrecision,
              Thousandths(c.mapMaxLineWidth),
              c.deleteAfterConversion,
              Thousandths(c.cadSlopeTolerance),
              Thousandths(c.cadLength),
              c.cadHvCorrection,
              c.cadGap};
  Write("Convert", JoinInts(v, 8));
}

// ---- files ----

char* ParamFileName() { return paramFileName; }
char* WorkDirectory() { return workDirectory; }

void ReadParamFileNameSetting() {
  // The default goes in first, so a missing or blank value can simply return below.
  CopyField(paramFileName, sizeof paramFileName, UserDataFolder() + "default.cnv");
  std::string v = Read("ParamFileName");
  std::size_t b = v.find_first_not_of(" \t");
  if (b == std::string::npos) return;
  std::size_t e = v.find_first_of(" \t", b);
  CopyField(paramFileName, sizeof paramFileName, v.substr(b, e == std::string::npos ? e : e - b));
}

void ReadWorkDirectorySetting(char* buffer) {
  std::string v = Read("WorkDirectory");
  // Cut first so that the closing backslash always fits; a lead byte left without its
  // trail byte goes too, or the backslash would become its trail byte.
  std::string folder(qbase::CutAtCharBoundary(v, sizeof workDirectory - 2));
  // Finds the start of the last character, not the last byte, because in code page 932 a backslash
  // byte can be the second half of a character. For a folder ending in the bytes 0x83 0x5C, last
  // is at 0x83, so the final byte does not count as a separator.
  std::size_t last = folder.empty() ? 0 : qbase::CharPrev(folder, folder.size());
  if (!folder.empty() && qbase::CharLength(folder, last) == 1 && qbase::IsLeadByte(folder[last])) {
    folder.pop_back();
    last = folder.empty() ? 0 : qbase::CharPrev(folder, folder.size());
  }
  // A folder this system wrote ends with its own separator, which counts as well: another
  // one appended would grow the folder by a separator at every start.
  bool endsWithSeparator =
      !folder.empty() && last == folder.size() - 1 && (folder.back() == '\\' || folder.back() == '/');
  if (!endsWithSeparator) folder += '\\';
  // The buffer must have the size of workDirectory, as no length is passed in. At most 258 bytes
  // of folder, one separator and the terminator make exactly 260. An empty value gives a lone
  // backslash.
  CopyField(buffer, sizeof workDirectory, folder);
}

void WriteWorkDirectorySetting(const char* text) { Write("WorkDirectory", text); }

// ---- text stack ----

void ReadTextStack(std::vector<std::string>* items) {
  // One read of the file; the items are the section's keys "TStackItem<i>" with i from
  // 1 to the count, so a huge count costs no more than the keys that are there.
  qbase::IniDocument profile = qbase::IniDocument::Load(ProfilePath());
  // Stays 0 if the count is missing or unreadable, and then the range check below rejects every
  // item.
  int count = 0;
  ParseOne(std::string(qbase::CutAtCharBoundary(profile.Get(kSectionTextStack, "TStackCount").value_or(""),
                                                kProfileBuffer - 1)),
           &count);
  constexpr std::string_view kItemKey = "TStackItem";
  // The map puts the items in numeric order, whatever the order of keys in the file, and keeps the
  // first of two with the same number.
  std::map<int, std::string> found;
  for (const std::string& key : profile.Keys(kSectionTextStack)) {
    if (key.size() <= kItemKey.size() || !qbase::EqualNoCase(key.substr(0, kItemKey.size()), kItemKey)) continue;
    std::string number = key.substr(kItemKey.size());
    char* end = nullptr;
    errno = 0;
    long i = std::strtol(number.c_str(), &end, 10);
    // Only the key spelt as the reader asks for it ("TStackItem7", not "TStackItem07").
    if (errno || *end || i < 1 || i > count || std::to_string(i) != number) continue;
    std::string item(qbase::CutAtCharBoundary(profile.Get(kSectionTextStack, key).value_or(""), kProfileBuffer - 1));
    if (!item.empty()) found.emplace(static_cast<int>(i), std::move(item));
  }
  // Items are appended, and what the caller's list already holds stays in front.
  for (auto& [i, item] : found) items->push_back(std::move(item));
}

void WriteTextStack(const std::vector<std::string>& items) {
  // Clears the section first, or items of a longer earlier list would remain in the file.
  WriteProfileValue(kSectionTextStack, nullptr, nullptr);
  // The count includes empty items, since keys are numbered by position and the reader refuses
  // numbers above the count. For "a", "", "b" it is 3, with items 1 and 3 written; reading returns
  // "a" and "b".
  WriteProfileValue(kSectionTextStack, "TStackCount", std::to_string(items.size()).c_str());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    std::string key = "TStackItem" + std::to_string(i + 1);
    WriteProfileValue(kSectionTextStack, key.c_str(), items[i].c_str());
  }
}

// ---- dialog position ----

int ReadDialogPos(int /*dialogId*/, WindowPoint* point) {
  int v[2];
  // A value whose two fields do not both parse gives no position.
  if (!ParseExact(ReadProfileValue(kSectionStates, "DialogPos0"), 2, v)) return 0;
  point->x = v[0];
  point->y = v[1];
  return 1;
}

void WriteDialogPos(int /*dialogId*/, int x, int y) {
  int v[2] = {x, y};
  // The dialog id is not used, so all dialogs share this one stored position, as in ReadDialogPos.
  WriteProfileValue(kSectionStates, "DialogPos0", JoinInts(v, 2).c_str());
}

// ---- point mode ----

PointModeSettings& PointModeSetting() { return pointMode; }

void ReadPointModeSettings() {
  std::string text = Read("PntMode");
  if (!text.empty()) {
    long long v[3];
    // Unlike most readers here, this one accepts a partial value: "1,20" sets the first two fields
    // and leaves kinds alone.
    int n = ParseInts(text, 3, v);
    if (n > 0) pointMode.on = static_cast<int>(v[0]);
    if (n > 1) pointMode.searchArea = static_cast<int>(v[1]);
    if (n > 2) pointMode.kinds = static_cast<std::uint32_t>(v[2]);
  }
  ReadLineDegree();
}

void WritePointModeSettings() {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%u", pointMode.on, pointMode.searchArea, pointMode.kinds);
  Write("PntMode", text);
  Write("LineDeg", std::to_string(Thousandths(general.lineDegree)));
}

void ReadAllSettings(const std::function<void()>& beforeParamFile) {
  ReadFontSetting(DxfFontName(), 64);
  ReadGeneralSettings();
  ReadLineSettings();
  ReadColorSettings();
  ReadDimensionStyleSettings();
  ReadConvertSettings();
  ReadConvertTextSettings();
  ReadWorkDirectorySetting(WorkDirectory());
  // Runs after every other group has been loaded and before the parameter file name is set, so the
  // callback sees the new settings but still the old name. An empty function is skipped.
  if (beforeParamFile) beforeParamFile();
  ReadParamFileNameSetting();
}

// Nothing is written to the profile; the stored values stay until a writer runs. A setting added
// to this code needs its default restored here as well.
void ResetSettingsToDefaults() {
  dimensionStyle = DimensionStyle();
  dimensionFont = FontRecord();
  convertText = ConvertTextSettings();
  colorOptions = ColorOptions();
  general = GeneralSettings();
  convert = ConvertSettings();
  pointMode = PointModeSettings();
  paramFileName[0] = '\0';
  std::strcpy(workDirectory, "\\");
  DisplayColors().Init(false);
  SetDarkBackground(0);
  SetDisplayUnit(kUnitMm);
  SetDefaultResolution(200.0);
  LineWidthTable() = CLineWidthTable();
  DashPatterns() = CDashPatterns();
  SetCurrentLineType(0);
  SetCurrentLineWidthIndex(0);
}

}  // namespace quillarc
