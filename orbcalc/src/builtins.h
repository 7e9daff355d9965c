// The built-in functions and named constants of the macro language.
#pragma once

#include <string>
#include <string_view>

#include "symbols.h"

namespace orbcalc {

// Adds the five constants to `constants` and the 40 built-in functions to `globals`.
void macroInstallSymbols(SymbolTable& globals, SymbolTable& constants);

// Text of a real as rtos writes it: fixed notation with `digits` digits after the
// point; with a non-zero flag, trailing zero digits are dropped (and the point too
// when none remains).
std::string RtosText(double r, int flag, int digits);

}  // namespace orbcalc
