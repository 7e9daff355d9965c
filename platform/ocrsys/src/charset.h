// Character sets of the engine: the whitelist of a character-kind mask and the folding of
// recognised characters to their half-width or full-width forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ocrsys/ocrsys.h"

namespace ocrsys {

// The UTF-8 characters of the kinds in the mask, each kind in its half-width and full-width
// forms (the models emit either); empty when the mask holds all seven kinds (no whitelist).
std::string Whitelist(std::uint16_t mask);

// The CP932 text with ASCII symbols, letters and digits and katakana in the form their
// PRM_HALF_* switch asks: 1 half-width (single byte), anything else full-width.
std::string FoldWidths(std::string_view cp932, const YndRecogParam& param);

// The UTF-8 text in NFKC's width forms: full-width ASCII to ASCII, the ideographic space to a
// space, half-width katakana (with a following voiced mark joined) to full-width katakana.
std::string FoldCompatibility(std::string_view utf8);

// True for a code point of Japanese or Chinese script (words there carry no spaces).
bool IsCjk(char32_t c);
// The first code point of a UTF-8 text, 0 when empty.
char32_t FirstCodePoint(std::string_view utf8);

}  // namespace ocrsys
