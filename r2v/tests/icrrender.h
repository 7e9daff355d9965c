// Test support: text rendered by the system's fonts into raster images, as a scan would
// show it, and the character recognition's set-up around a test.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "rastkit/rastkit.h"

namespace icrtest {

struct Render {
  QString family = "DejaVu Sans";
  int pixelSize = 32;     // em size in pixels
  double angle = 0;       // degrees, counter-clockwise as seen
  double noise = 0;       // chance of flipping a pixel on an ink border (degradation)
  unsigned seed = 1;
  int margin = 8;
  double spacing = 112;  // letter spacing in percent (drawing lettering stands apart)
};

// The text drawn black on a white image just large enough for it; null when the font
// system is unavailable.
rastImage RenderText(const QString& text, const Render& how);

// True when the family is installed (the fonts come from Debian's packages).
bool HaveFont(const QString& family);

// The text as the recogniser writes labels (CP932 bytes).
std::string ToCp932(const QString& text);

}  // namespace icrtest
