// Units of length: codes, the five conversions, the display unit and the paper sizes.
// All drawing geometry is in millimetres; lengths are shown and typed in the display
// unit; raster sizes are pixels at a resolution in dots per inch.
#pragma once

namespace quillarc {

// UnitKind: the unit codes.
enum UnitKind : int { kUnitMm = 0, kUnitCm = 1, kUnitMetre = 2, kUnitInch = 3, kUnitPixel = 4 };

// Millimetres per inch in every unit conversion (the conversions use this value, not 25.4).
inline constexpr double kMmPerInchConversion = 25.399999;
// Millimetres per inch where pixels per millimetre of a document are derived from its resolution.
inline constexpr double kMmPerInch = 25.4;

// The five conversions: value in unit -> target unit, resolution in dpi used only for
// pixels; the result is rounded to 6 decimals. An unknown unit leaves the value as it is.
double ConvertToMm(int unit, double value, double resolution);
double ConvertToCm(int unit, double value, double resolution);
double ConvertToMetre(int unit, double value, double resolution);
double ConvertToInch(int unit, double value, double resolution);
double ConvertToPixel(int unit, double value, double resolution);

// The program-wide display unit (0 at load, then the settings) and default resolution
// (200 dpi at load, then the settings).
int GetDisplayUnit();
void SetDisplayUnit(int unit);
double GetDefaultResolution();
void SetDefaultResolution(double dpi);

// Millimetres <-> the display unit. Pixels use the default resolution, never the
// active document's; with the display unit mm the value is returned unrounded.
double MmToDisplayUnit(double mm);
double DisplayUnitToMm(double value);
// "mm", "cm", "m", "inch" or "pixel".
const char* GetDisplayUnitName();
const char* GetUnitName(int unit);

// The questions units put to the active document; the main program installs them.
struct ActiveDocumentQueries {
  // The active document's x resolution; false when no document is active.
  bool (*documentDpi)(double* dpi) = nullptr;
  // The active document's input range in mm; false when no document is active.
  bool (*inputRange)(double* min, double* max) = nullptr;
};
void SetActiveDocumentQueries(const ActiveDocumentQueries& queries);

// The active document's resolution, or the default resolution when there is none.
void GetDocumentDpi(double* dpi);
// The allowed range of a length typed in mm.
void GetLengthInputRange(double* min, double* max, double resolution);

// Paper codes 0..11 (A5, A4, A3, A2, A1, A0, B5, B4, B3, B2, B1, B0), 12 custom.
inline constexpr int kPaperCustom = 12;
struct PaperSize {
  const char* name;
  int first;   // the longer side, mm
  int second;  // the shorter side, mm
};
const PaperSize& GetPaperSize(int code);  // code 0..11
// The first code whose sides lie within 1 mm of (a, b); 12 when none does.
int PaperCodeForSize(int a, int b);

}  // namespace quillarc
