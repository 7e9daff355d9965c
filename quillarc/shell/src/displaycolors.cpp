/*
 * Holds the process-wide table of display colours in a light and a dark variant. Drawing code
 * refers to colours by index, so Init can exchange the palette while the indices stay the same.
 * The background choice is kept beside the table as a separate value.
 */
#include "shell/displaycolors.h"

namespace quillarc {

namespace {

// Both palettes must keep the same order, since an index is used with either. Entries 0 and 14
// swap black and white between them; entry 2 is red in both.
constexpr ColorRef kLight[kDisplayColorCount] = {
    Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 0, 0),     Rgb(255, 0, 0),     Rgb(0, 255, 0),
    Rgb(0, 255, 0),     Rgb(0, 0, 255),     Rgb(0, 0, 255),     Rgb(255, 255, 0),   Rgb(255, 255, 0),
    Rgb(255, 0, 255),   Rgb(255, 0, 255),   Rgb(0, 255, 255),   Rgb(0, 255, 255),   Rgb(255, 255, 255),
    Rgb(255, 255, 255), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(192, 192, 192), Rgb(255, 204, 204),
    Rgb(204, 255, 204), Rgb(204, 236, 255), Rgb(255, 255, 204), Rgb(255, 204, 255), Rgb(204, 255, 255),
    Rgb(192, 192, 192)};

constexpr ColorRef kDark[kDisplayColorCount] = {
    Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 0, 0),   Rgb(255, 0, 0),   Rgb(0, 255, 0),     Rgb(0, 255, 0),
    Rgb(0, 0, 255),     Rgb(0, 0, 255),     Rgb(255, 255, 0), Rgb(255, 255, 0), Rgb(255, 0, 255),   Rgb(255, 0, 255),
    Rgb(0, 255, 255),   Rgb(0, 255, 255),   Rgb(0, 0, 0),     Rgb(0, 0, 0),     Rgb(128, 128, 128), Rgb(128, 128, 128),
    Rgb(128, 128, 128), Rgb(168, 0, 33),    Rgb(0, 128, 0),   Rgb(0, 51, 102),  Rgb(191, 191, 0),   Rgb(102, 0, 102),
    Rgb(0, 153, 153),   Rgb(80, 80, 80)};

CDisplayColors MakeTable(bool dark) {
  CDisplayColors t{};
  t.Init(dark);
  return t;
}

// The light variant is in place until Init is called again.
CDisplayColors table = MakeTable(false);
int darkBackground = 0;

}  // namespace

void CDisplayColors::Init(bool dark) {
  const ColorRef* src = dark ? kDark : kLight;
  for (int i = 0; i < kDisplayColorCount; ++i) colors[i] = src[i];
  dottedPenColor = Rgb(255, 0, 0);
  background = dark ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
  temporaryFigureIndex = 14;
  defaultColorIndex = 0;
  selectedFigureIndex = 4;
  fallbackIndex = 10;
  guideLineIndex = 12;
}

CDisplayColors& DisplayColors() { return table; }
int GetDarkBackground() { return darkBackground; }
// Only records the choice; the colours stay as they are until Init runs on the table.
void SetDarkBackground(int dark) { darkBackground = dark; }

}  // namespace quillarc
