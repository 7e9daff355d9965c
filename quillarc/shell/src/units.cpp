/*
 * Converts lengths between millimetres, centimetres, metres, inches and pixels, and holds the
 * display unit and default resolution used along the way. The ConvertTo functions scale by source
 * unit and end in Round6, so results carry at most six decimals. MmToDisplayUnit and
 * DisplayUnitToMm choose among them by the current display unit. Document resolution and input
 * range come from callbacks set through SetActiveDocumentQueries, with local fallbacks when a
 * callback is empty or returns false.
 */
#include "shell/units.h"

#include <cstdio>
#include <cstdlib>

namespace quillarc {

namespace {

constexpr double kInch = kMmPerInchConversion;
constexpr double kCmPerInch = 2.5399999;
constexpr double kMetrePerInch = 0.025399999;

int displayUnit = kUnitMm;
double defaultResolution = 200.0;
ActiveDocumentQueries documentQueries;

// Indexed by unit code, so the order must follow the kUnit values.
constexpr const char* kUnitNames[] = {"mm", "cm", "m", "inch", "pixel"};

// The index is the paper code that PaperCodeForSize returns, so reordering changes what each code
// means. Sides are in millimetres, longer one first.
constexpr PaperSize kPapers[12] = {
    {"A5", 210, 148}, {"A4", 297, 210}, {"A3", 420, 297}, {"A2", 594, 420}, {"A1", 840, 594},  {"A0", 1188, 840},
    {"B5", 257, 182}, {"B4", 364, 257}, {"B3", 514, 364}, {"B2", 728, 514}, {"B1", 1028, 728}, {"B0", 1456, 1028},
};

// Rounds to 6 decimals the way the values are shown: formatted with "%.6f" and read back.
double Round6(double v) {
  // Large enough for any finite double: a sign, 309 digits, a point and six decimals take 317
  // characters.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return std::strtod(buf, nullptr);
}

}  // namespace

// r is pixels per inch, read only for kUnitPixel, where it must not be zero: 100 pixels at 200
// come to about 12.7 mm.
double ConvertToMm(int unit, double v, double r) {
  switch (unit) {
    case kUnitCm: v = v * 10; break;
    case kUnitMetre: v = v * 1000; break;
    case kUnitInch: v = v * kInch; break;
    case kUnitPixel: v = v / (r / kInch); break;
    default: break;
  }
  return Round6(v);
}

double ConvertToCm(int unit, double v, double r) {
  switch (unit) {
    case kUnitMm: v = v / 10; break;
    case kUnitMetre: v = v * 100; break;
    case kUnitInch: v = v * kCmPerInch; break;
    case kUnitPixel: v = v / (r * 10 / kInch); break;
    default: break;
  }
  return Round6(v);
}

double ConvertToMetre(int unit, double v, double r) {
  switch (unit) {
    case kUnitMm: v = v / 1000; break;
    case kUnitCm: v = v / 100; break;
    case kUnitInch: v = v * kMetrePerInch; break;
    case kUnitPixel: v = v / (r * 1000 / kInch); break;
    default: break;
  }
  return Round6(v);
}

double ConvertToInch(int unit, double v, double r) {
  switch (unit) {
    case kUnitMm: v = v / kInch; break;
    case kUnitCm: v = v * 10 / kInch; break;
    case kUnitMetre: v = v * 1000 / kInch; break;
    case kUnitPixel: v = v / r; break;
    default: break;
  }
  return Round6(v);
}

double ConvertToPixel(int unit, double v, double r) {
  switch (unit) {
    case kUnitMm: v = (r / kInch) * v; break;
    case kUnitCm: v = v * 10 * r / kInch; break;
    case kUnitMetre: v = v * 1000 * r / kInch; break;
    case kUnitInch: v = v * r; break;
    default: break;
  }
  return Round6(v);
}

int GetDisplayUnit() { return displayUnit; }
void SetDisplayUnit(int unit) { displayUnit = unit; }
double GetDefaultResolution() { return defaultResolution; }
void SetDefaultResolution(double dpi) { defaultResolution = dpi; }

double MmToDisplayUnit(double v) {
  switch (displayUnit) {
    // The 1.0 goes unread, since only pixel conversions use the resolution.
    case kUnitCm: return ConvertToCm(kUnitMm, v, 1.0);
    case kUnitMetre: return ConvertToMetre(kUnitMm, v, 1.0);
    case kUnitInch: return ConvertToInch(kUnitMm, v, 1.0);
    case kUnitPixel: return ConvertToPixel(kUnitMm, v, defaultResolution);
    default: return v;
  }
}

// Undoes MmToDisplayUnit only to the six decimals kept: 12.3456 mm shows as 0.012346 m and comes
// back as 12.346 mm.
double DisplayUnitToMm(double v) {
  switch (displayUnit) {
    case kUnitCm:
    case kUnitMetre:
    case kUnitInch: return ConvertToMm(displayUnit, v, 1.0);
    case kUnitPixel: return ConvertToMm(kUnitPixel, v, defaultResolution);
    default: return v;
  }
}

const char* GetUnitName(int unit) { return unit >= 0 && unit <= 4 ? kUnitNames[unit] : kUnitNames[0]; }
const char* GetDisplayUnitName() { return GetUnitName(displayUnit); }

void SetActiveDocumentQueries(const ActiveDocumentQueries& queries) { documentQueries = queries; }

void GetDocumentDpi(double* dpi) {
  if (!documentQueries.documentDpi || !documentQueries.documentDpi(dpi)) *dpi = defaultResolution;
}

void GetLengthInputRange(double* min, double* max, double resolution) {
  // Without a document range the limits are one and one million pixels, about 0.127 mm to 127,000
  // mm at 200 pixels per inch.
  if (documentQueries.inputRange && documentQueries.inputRange(min, max)) return;
  *min = ConvertToMm(kUnitPixel, 1, resolution);
  *max = ConvertToMm(kUnitPixel, 1000000, resolution);
}

const PaperSize& GetPaperSize(int code) { return kPapers[code >= 0 && code < 12 ? code : 0]; }

int PaperCodeForSize(int a, int b) {
  for (int code = 0; code < 12; ++code) {
    // One millimetre of slack per side lets 1189 x 841 match A0. The sides are not swapped, so 210
    // x 297 gives kPaperCustom.
    if (std::abs(kPapers[code].first - a) <= 1 && std::abs(kPapers[code].second - b) <= 1) return code;
  }
  return kPaperCustom;
}

}  // namespace quillarc
