// Text steps on slot 1: fitted and aligned texts made plain, text heights and
// widths magnified, widths adjusted to the character widths of their fonts,
// a style for every text, and derived styles per combination of height,
// width, obliquing and generation flags.
#pragma once

#include <string>

#include "tessaly/tessaly.h"

namespace tessaly {

// TEXT, ATTDEF, ATTRIB, MTEXT, ARCALIGNEDTEXT and RTEXT: the data sets with a text style.
bool isStyledText(int type);

// DISABLE_TXTFIT: aligned (72 = 3) and fit (72 = 5) TEXT, ATTDEF and ATTRIB
// become left-aligned along their baseline; a height or width factor far from
// what the two points give (below 0.3 or above 3 times) takes that value.
void unfitTexts();

// TEXT_MAGNI_TRG, TEXT_MAGNI_H, TEXT_MAGNI_W: heights and width factors scaled
// (a magnification of 0 counts as 1 and is written back as such).
void magnifyTexts();
// Rewrites an MTEXT's width (\W) and height (\H) codes for the ratio and
// TEXT_MAGNI_H, and puts a leading width code before the text when none led.
void scaleMtextWidthCodes(Dat& mtext, double ratio);
// The rewrite of a text (what scaleMtextWidthCodes stores).
std::string scaledMtextCodes(const char* text, double ratio, double heightScale);
// The value of a code that starts at text: the characters before the next
// ";" (appended to out); the number of characters used, ";" included. Without
// a ";" the value is empty and the whole rest is used.
int copyCodeValue(std::string& out, const char* text);

// ADJUST_TEXTLEN: width factors by the character widths of the texts' fonts.
void adjustTextWidths();

// STYLE_NECESSARY / STYLE_CREATE: texts without a style get STANDARD.
void ensureTextStyles();
// STYLE_CREATE: every text gets a style whose height, width factor, obliquing
// and generation flags are its own, derived from its style where none fits.
void createDerivedStyles();
// "%.3f" without trailing zeros or point, "." written "P" (2.5 gives 2P5).
std::string formatStyleNumber(double value);

}  // namespace tessaly
