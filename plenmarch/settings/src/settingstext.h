// Numbers in the profile files of the batch editor: read from the start of a text as
// the C library reads them, written as "%d" and "%lf" whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace plenmarch {

// The number at the start of a text; none gives 0. Integers beyond 32 bits saturate.
double LeadingReal(const char* text);
std::int32_t LeadingInt(const char* text);

std::string Fixed6(double value);
// A number as a message shows it: rounded to six decimals, without trailing zeros.
std::string Shown(double value);
inline std::string Int(long value) { return std::to_string(value); }

}  // namespace plenmarch
