// Numbers as text, always in the C locale whatever the process locale is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbcalc {

// Reads the longest prefix of text that forms a decimal real: optional sign, digits
// with at most one point, and an exponent introduced by e, E, d or D. Leading blanks
// are skipped. 0 when no digits are found.
double ReadReal(std::string_view text);

// Reads an optionally signed decimal integer after leading blanks; saturates at the
// 32-bit range. 0 when no digits are found.
std::int32_t ReadInt(std::string_view text);

// Reads digits in the given base (8, 10 or 16) from the start of text, stopping at
// the first character that is not one; values beyond 2147483647 saturate there.
std::int32_t ReadUnsignedBase(std::string_view digits, int base);

// r in fixed notation with `digits` digits after the point (none and no point for 0).
std::string FormatFixed(double r, int digits);

// Real to integer, truncating toward zero. Values outside the 32-bit range and NaN
// give the processor's "integer indefinite" value, -2147483648.
std::int32_t TruncToInt(double r);

}  // namespace orbcalc
