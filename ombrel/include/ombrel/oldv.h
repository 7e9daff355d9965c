// The export to the older "V3.0/Win" drawing format: its settings (which map the drawing's
// colours, line types and construction-line colours to the older codes and give fixed
// defaults), the conversion of texts to full-width code page 932 and the conversion
// history log. CMxBase::ckWriteOldV writes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ombrel {

// The export settings: a 96-byte record filled from "MixOvfS.ini".
struct MxOvfSaveStatus {
  std::uint8_t bytes[96] = {};

  // The older code of a drawing colour 1..16, of a construction-line colour 17..24 and of
  // a line type 1..16; 0 for a value outside its range.
  unsigned ColorCode(int c) const { return c >= 1 && c <= 16 ? bytes[49 + c] : 0; }
  unsigned ClineColorCode(int c) const { return c >= 17 && c <= 24 ? bytes[67 + c] : 0; }
  unsigned LineTypeCode(int t) const { return t >= 1 && t <= 16 ? bytes[66 + t] : 0; }
  double Real(int at) const {
    double v;
    std::memcpy(&v, bytes + at, 8);
    return v;
  }
  void SetReal(int at, double v) { std::memcpy(bytes + at, &v, 8); }
};

// The settings file: "Style/MixOvfS.ini" in the user's configuration folder, else in the
// installed data folder (the library's style folder).
std::string kMixGetOvfSettingsPath();
// The history log: "MixOvf.log" in the user's state folder ($XDG_STATE_HOME/Quillarch,
// or ~/.local/state/Quillarch; $QUILLARCH_HOME/state when that is set), not beside the
// settings file: the installed data folder is not writable for users.
std::string kMixGetOvfLogPath();

// Reads the settings into the record: missing keys, and a file that cannot be read, give
// the defaults; the bytes the file does not name keep what the record held. 1; 0 for a
// null record.
int _kGetOvfSaveStatus(MxOvfSaveStatus* status, int unused);

// Converts a text for the older format into out (260 bytes, zeroed first): double-byte
// characters are copied (those past the older character set become the full-width
// space), the format code 0x1C becomes a backslash before the letter after it (flag 1),
// and single bytes become their full-width forms (flag 2), those without one dropped;
// the result is cut to 254 bytes at a character boundary. Answers the flags.
int _kCvOvfStrCharToSjis(const char* source, char out[260]);

// The thumbnail's pixels (values 0..15) packed by runs: a run of n (1..15) pixels of a
// value v > 0 is the byte 16 v + n, a run of n (1..4095) zeros the bytes n / 256, n % 256.
std::vector<std::uint8_t> kOvfPackThumbnail(const std::uint8_t* pixels, std::size_t n);

// The print-scale text of the older format for a scale s: A / B, one of them "1".
void kOvfPrintScaleText(double s, std::string* a, std::string* b);

}  // namespace ombrel
