// The profile settings store: every user setting that outlives a run lives in the
// profile "QLMASTER.INI" of the per-user data folder. Each setting is a process-wide
// value with compiled-in defaults, overwritten by the readers at main-frame creation
// and by the option dialogs. A value read from the profile is applied only when all
// its fields parse and lie in range; lengths, angles and ratios are stored as integers
// in thousandths (multiplied by 1000 and truncated toward zero on writing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillarc {

// Section names of the profile.
inline constexpr const char* kSectionSettings = "Settings";
inline constexpr const char* kSectionQuillarch = "QuillarchSettings";
inline constexpr const char* kSectionTextStack = "TextStack";
inline constexpr const char* kSectionStates = "States";

// A length, angle or ratio in thousandths, truncated toward zero. A value read from
// thousandths gives its integer back exactly (2.010 gives 2010, not 2009); values
// beyond the int range give its bounds.
int Thousandths(double value);

// A value, or "" when the key, the section or the file is missing (at most 254 bytes).
std::string ReadProfileValue(const char* section, const char* key);
// Writes or replaces a value; a null key deletes the whole section.
void WriteProfileValue(const char* section, const char* key, const char* text);

// ---- window placement ("WindowPos") ----
struct WindowPoint {
  std::int32_t x = 0, y = 0;
};
struct WindowRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct WindowPlacement {
  std::uint32_t length = 0;  // 44 when filled from the profile
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  WindowPoint minPosition, maxPosition;
  WindowRect normalPosition;
};
inline constexpr std::uint32_t kWindowPlacementSize = 44;
int ReadWindowPlacement(WindowPlacement* placement);
void WriteWindowPlacement(const WindowPlacement& placement);

// ---- DXF font name ("Font") ----
void ReadFontSetting(char* buffer, int size);
void WriteFontSetting(const char* text);

// ---- line tables ("LWidth", "LWidthMax", "LPitch0".."LPitch4", "LType") ----
void ReadLineSettings();
void WriteLineSettings();
// The fallback dash row of a line type, thousandths of a mm.
void GetDefaultDashPattern(int lineType, int out[6]);

// ---- dimension style ("DimnStyle", "DimnFont") ----
struct DimensionStyle {
  int terminatorKind = 0;  // 0 arrow, 1 slash, 2 circle
  double terminatorLength = 5.0;
  double dimensionDistance = 2.0;
  double extensionLength = 2.0;
  double markerSize = 10.0;
  double arrowAngle = 20.0;
  double slashAngle = 60.0;
};
// A font description as the drawing code takes it (the fields of a LOGFONT).
struct FontRecord {
  std::int32_t height = 10;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 128;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 1;
  std::uint8_t pitchAndFamily = 1;
  char faceName[32] = "ＭＳ ゴシック";
};
DimensionStyle& DimensionStyleSetting();
FontRecord& DimensionFont();
void ReadDimensionStyleSettings();
void WriteDimensionStyleSettings();

// ---- text conversion ("ConvertText") ----
struct ConvertTextSettings {
  int learn = 1;
  int deleteRaster = 1;
  double alignmentRatio = 0.0;
  double spaceRatio = 1.0;
  double minCharSize = 1.016;  // 8 pixels at 200 dpi
  double maxCharSize = 10.16;  // 80 pixels at 200 dpi
  int checkConfidence = 0;
  int confidenceThreshold = 90;
};
ConvertTextSettings& ConvertTextSetting();
void ReadConvertTextSettings();
void WriteConvertTextSettings();

// ---- colours ("Colors"); the indices live in the display-colour table ----
struct ColorOptions {
  int rasterFigureColor = 0;  // 1 system colour, 0 layer colours
  int vectorFigureColor = 0;
};
ColorOptions& ColorOptionSetting();
void ReadColorSettings();
void WriteColorSettings();
// Fills the display-colour table at start-up in the variant the stored background
// choice of "Colors" asks for (light without a valid value).
void InitDisplayColors();
void WriteBackgroundColorSetting();

// ---- general settings; display unit and default resolution live with the units ----
struct GeneralSettings {
  int surveySupport = 0;  // "SUPORT" of the machine key, never written
  int surveyMode = 0;
  double speckleWidth = 5.0;
  double speckleHeight = 5.0;
  double lineDegree = 45.0;
  double selTextMin = 8.0;
  double selTextMax = 80.0;
  int edgeConvert = 0;
  int standardPlot = 1;
};
GeneralSettings& GeneralSetting();
void ReadGeneralSettings();
void WriteGeneralSettings();

// ---- conversion ("Convert") ----
struct ConvertSettings {
  int mode = 0;  // 0 CAD, 1 MAP
  int mapPrecision = 5;
  double mapMaxLineWidth = 5.0;
  int deleteAfterConversion = 1;
  double cadSlopeTolerance = 5.0;
  double cadLength = 10.0;
  int cadHvCorrection = 0;
  int cadGap = 1;
};
ConvertSettings& ConvertSetting();
void ReadConvertSettings();
void WriteConvertSettings();

// ---- files ("ParamFileName", "WorkDirectory") ----
char* ParamFileName();  // 260 bytes
void ReadParamFileNameSetting();
// The work folder, the file dialogs' first folder: 260 bytes, always ending with "\".
// The one buffer that the reader, the general settings' writer and the frame share.
char* WorkDirectory();
void ReadWorkDirectorySetting(char* buffer);
void WriteWorkDirectorySetting(const char* text);

// ---- text stack ----
void ReadTextStack(std::vector<std::string>* items);
void WriteTextStack(const std::vector<std::string>& items);

// ---- modal dialog position ("DialogPos0"; the dialog id is accepted and ignored) ----
int ReadDialogPos(int dialogId, WindowPoint* point);
void WriteDialogPos(int dialogId, int x, int y);

// ---- point mode ("PntMode", "LineDeg") ----
struct PointModeSettings {
  int on = 0;
  int searchArea = 1;        // 0 large, 1 medium, 2 small
  std::uint32_t kinds = 15;  // bit 0 free, 1 end point, 2 intersection, 3 vertex, 4 on element
};
PointModeSettings& PointModeSetting();
void ReadPointModeSettings();
void WritePointModeSettings();

// The reads of main-frame creation, in order: font name, general, line, colour,
// dimension style, conversion, text conversion and work-folder settings; then
// beforeParamFile (the frame starts the built-in recogniser there), then the
// parameter file name.
void ReadAllSettings(const std::function<void()>& beforeParamFile = {});

// Sets every value of this store back to its compiled-in default (for a fresh start).
void ResetSettingsToDefaults();

}  // namespace quillarc
