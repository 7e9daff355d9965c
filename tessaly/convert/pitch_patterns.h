// Linetype dash patterns rewritten from the pattern texts of the settings
// (CHG_PITCH), in the notation of linetype definition files: plain dashes and
// gaps, and complex elements that embed a text or a shape.
#pragma once

#include <string>
#include <vector>

#include "tessaly/tessaly.h"

namespace tessaly {

struct PitchElement {
  double length = 0;
  int type = 0;         // 0 plain, 2 text, 4 shape
  int shapeNumber = 0;  // 1 for a text
  std::string styleName;
  int32_t styleHandle = 0;  // string ID of the STYLE record's handle text
  double S = 0, R = 0, X = 0, Y = 0;
  std::string text;
};

// The elements of a pattern text (the style handles are not looked up).
std::vector<PitchElement> parsePitchPattern(const char* pattern, double scale, int scaleMethod);
// The groups written for an element: 49, 74, and for complex ones 75, 340, 46,
// 50, 44, 45 and (text) 9.
std::vector<Grp> pitchElementGroups(const PitchElement& element);

// Rewrites the pattern of the LTYPE record of that name in slot 1; nothing when there is none.
void applyPitchChange(const char* linetype, double scale, const char* pattern);
// Every CHG_PITCH entry in order.
void applyPitchChanges();

void installPitchChanges();

}  // namespace tessaly
