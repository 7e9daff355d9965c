// The display-colour table: the colours of the figure colour codes, full and pale,
// the background, and the colour indices with fixed roles. A light and a dark variant
// exist; the variant is chosen at start-up from the profile's background choice.
// The pens and brushes made from the table belong to the drawing code, which frees them:
// the table itself holds no handles and needs no ~CDisplayColors of its own.
#pragma once

#include <cstdint>

namespace quillarc {

// A colour as GDI keeps it: 0x00BBGGRR.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(int r, int g, int b) {
  return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) | (static_cast<ColorRef>(b) << 16);
}

inline constexpr int kDisplayColorCount = 26;

struct CDisplayColors {
  ColorRef colors[kDisplayColorCount];
  ColorRef dottedPenColor;
  ColorRef background;
  int temporaryFigureIndex;
  int defaultColorIndex;
  int selectedFigureIndex;
  int fallbackIndex;
  int guideLineIndex;

  // Fills every colour of the light (dark false) or dark variant and resets the role
  // indices to 14, 0, 4, 10 and 12.
  void Init(bool dark);
};

// The program-wide table, light until Init is called.
CDisplayColors& DisplayColors();

// The background choice of the profile (0 light, 1 dark): read at start-up, written by
// the settings, takes effect at the next start.
int GetDarkBackground();
void SetDarkBackground(int dark);

}  // namespace quillarc
