// Typed input of the command-line bar: numbers and points written as expressions, with
// degree-minute-second groups ("30 15 30") and slope ratios ("1:2") rewritten to degrees
// before the macro expression engine evaluates them.
#pragma once

#include <string>

namespace quillarc {

// Evaluates text; 1 with a finite value, 0 when the text is empty, malformed, holds a
// degree group of more than three numbers, or its value is not finite.
int EvaluateFormula(const std::string& text, double* value);
// The command-line bar's ParsePoint and ParseValue over its edit text.
// "x,y": 0 read, 1 empty, 2 an expression failed, 3 no comma. Text after a second comma
// is ignored.
int ParsePointText(const std::string& text, double* x, double* y);
// One value: 0 read, 1 empty, 2 the expression failed.
int ParseValueText(const std::string& text, double* value);

}  // namespace quillarc
