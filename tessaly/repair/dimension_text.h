// The text a dimension shows for its measurement, formatted as its dimension variables
// say: each variable taken from the dimension's override ("DSTYLE" extended data), else
// its style record (the one it names, else "STANDARD"), else the drawing's header
// ($DIM...), else the default of an imperial drawing. R13 and R14's DIMUNIT stands for
// DIMLUNIT where no source gives DIMLUNIT.
#pragma once

#include <string>
#include <vector>

#include "tessaly/tessaly.h"

namespace tessaly {

struct DimTextFormat {
  double dimlfac = 1.0;    // 144: linear scale factor (negative: paper space only)
  double dimrnd = 0.0;     // 45: linear rounding, 0 none
  int dimdec = 4;          // 271: decimals, or the fraction's power of two
  int dimzin = 0;          // 78: zero suppression (0-3 feet and inches, 4 leading, 8 trailing)
  int dimlunit = 2;        // 277: 1 scientific 2 decimal 3 engineering 4 architectural 5 fractional 6 desktop
  int dimdsep = '.';       // 278: decimal separator
  int dimtdec = 4;         // 272: decimals of the tolerance deviations
  int dimtzin = 0;         // 284: their zero suppression, as DIMZIN
  int dimaunit = 0;        // 275: 0 degrees 1 d/m/s 2 gradians 3 radians 4 surveyor's
  int dimadec = 0;         // 179: angular decimals, -1 as DIMDEC
  int dimazin = 0;         // 79: 1 leading, 2 trailing zeros suppressed
  std::string dimpost;     // 3: "<>" stands for the measurement, else a suffix
  int dimalt = 0;          // 170: alternate units shown
  double dimaltf = 25.4;   // 143
  double dimaltrnd = 0.0;  // 148
  int dimaltd = 2;         // 171
  int dimaltu = 2;         // 273: units as DIMLUNIT
  int dimaltz = 0;         // 285: as DIMZIN
  std::string dimapost;    // 4: "[]" stands for the alternate measurement, else a suffix
  int dimclrd = 0;         // 176: dimension line and arrow colour (0 BYBLOCK)
  int dimclre = 0;         // 177: extension line colour
  int dimclrt = 0;         // 178: text colour
  double dimtsz = 0.0;     // 142: tick size, 0 arrows
  int dimsah = 0;          // 173: separate arrow blocks
  std::string dimblk, dimblk1, dimblk2;  // 5, 6, 7 (or the blocks of 342, 343, 344): arrow names
};

// The format of the DIMENSION data set dat of the slot.
DimTextFormat dimTextFormatOf(int slot, const Dat& dat);

// A linear, radial or ordinate measurement as the dimension shows it: scaled (a negative
// DIMLFAC only in paper space), rounded, in its units, with DIMPOST and the alternate
// units ("1.0000 [25.40]").
std::string formatLinearMeasurement(double measured, const DimTextFormat& format, bool paperSpace);
// A tolerance deviation (DIMTP, DIMTM) as the dimension shows it beside its value: in the
// linear units, with DIMTDEC's decimals, DIMTZIN's zero suppression and DIMDSEP, unsigned.
std::string formatDeviation(double value, const DimTextFormat& format);
// An angle (in degrees) in the angular units, "%%d" for the degree sign.
std::string formatAngleMeasurement(double degrees, const DimTextFormat& format);

// The text shown for an override text (group 1): "<>" replaced by the measurement, " "
// none, empty the measurement alone.
std::string dimensionShownText(const std::string& own, const std::string& measured);

// True when the text holds MTEXT formatting codes (a backslash code, braces).
bool hasMtextCodes(const std::string& text);
// The lines of an MTEXT text without its formatting codes: "\P" breaks a line, a stacked
// fraction "\Sa/b;" reads "a/b" ("a b" for a tolerance "a^b"), escaped characters stand
// as themselves. Double-byte characters of code page 932 are passed over whole.
std::vector<std::string> mtextPlainLines(const std::string& text);

}  // namespace tessaly
