// Compilation of a source text into a script's p-code, in one pass: a
// recursive-descent parser that emits each construct's code as the construct
// completes and patches forward jumps when the construct that closes them ends.
#pragma once

#include <string_view>

#include "pcode.h"
#include "symbols.h"

namespace orbcalc {

// Lists a compilation finds names in, after the function being defined and the
// script's own list.
struct GlobalLists {
  SymbolTable& globals;    // keywords, built-ins, global variables
  SymbolTable& constants;  // named constants
};

// Nesting of parentheses, prefix operators and statements deeper than this fails the
// compilation ("parser stack overflow") before the machine stack runs short.
inline constexpr int kMaxNesting = 1000;

// Compiles source into script (its code ends with the end word). Declarations create
// their symbols as they are read: local ones in the script's list, global ones in
// lists.globals. Throws MacroError at the first error.
void macroParse(std::string_view source, MacroScript& script, GlobalLists lists);

}  // namespace orbcalc
