// Failures inside the engine. A compile or run-time error is thrown at the point
// of failure and caught by the run procedure, which turns it into the result 0.
#pragma once

#include <string>

namespace orbcalc {

enum ErrorCode : int {
  kErrSyntax = 1,  // "parse error" or "parser stack overflow" (no number of its own)
  kErrMemory = 1000,
  kErrExternUnknown = 1001,
  kErrExternKind = 1002,
  kErrMemberPath = 1003,
  kErrUnknownName = 1004,
  kErrLabelAsValue = 1010,
  kErrLabelTwice = 1011,
  kErrNumberTooLong = 1020,
  kErrNumberPoints = 1021,
  kErrStringTooLong = 1022,
  kErrStringLineBreak = 1023,
  kErrNameTooLong = 1024,
  kErrDivideByZero = 2001,
  kErrCodeAreaFull = 2010,
  kErrStackEmpty = 2020,
  kErrNotNumeric = 2030,
  kErrNoValue = 2031,
  kErrLeftOperand = 2032,
  kErrValueKind = 2033,
  kErrRightOperand = 2034,
  kErrLabelNotPlaced = 2040,
  kErrBreakOutside = 2050,
  kErrContinueOutside = 2051,
  kErrTooFewArguments = 2060,
  kErrTooManyArguments = 2061,
  kErrArgumentKind = 2062,
  kErrIndexNotInteger = 2070,
  kErrIndexRange = 2071,
};

struct MacroError {
  int code = 0;
  std::string detail;
};

[[noreturn]] inline void macroRaiseError(int code, std::string detail = {}) {
  throw MacroError{code, std::move(detail)};
}

}  // namespace orbcalc
