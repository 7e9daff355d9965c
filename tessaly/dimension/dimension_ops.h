// Small operations on DIMENSION data sets shared by the repair and the conversion.
#pragma once

#include <string>

#include "tessaly/tessaly.h"

namespace tessaly {

// 1 when the definition point (10) and both extension points (13, 14) are
// present and lie within 1e-10 of each other, else 0.
int isDegenerateDimension(const Dat& dimension);

// Reduces each MTEXT font switch ("\\F" or "\\f" up to ";") to its font name:
// the options after a "|" are dropped; text outside the switches stays.
void stripMtextFontCodes(std::string& text);

}  // namespace tessaly
