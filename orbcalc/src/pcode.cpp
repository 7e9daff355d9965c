/*
 * Builds and decodes the flat word array that holds a script's p-code. An instruction is one op
 * word followed by as many operand words as OperandCount gives. Symbols and member descriptions do
 * not fit in a word, so they go into side tables and the code carries their indices.
 */
#include "pcode.h"

#include "errors.h"

namespace orbcalc {

// Has to agree with what is emitted for each op: a wrong count makes DecodeOps read operands as
// ops. An op missing from the switch counts as having none, so a new op with operands needs a case
// here.
int OperandCount(Op op) {
  switch (op) {
    case Op::kGotoLabel:
    case Op::kJump:
    case Op::kPushLiteral:
    case Op::kPushSymbol: return 1;
    case Op::kIf:
    case Op::kWhile:
    case Op::kFor:
    case Op::kCallBuiltin:
    case Op::kCallFunction: return 2;
    default: return 0;
  }
}

std::string_view OpName(Op op) {
  // Both tables are indexed by op value, so their order must follow the enum: kLow starts at 0 and
  // kHigh at kPushLiteral.
  static constexpr std::string_view kLow[] = {"end", "goto", "jump", "break", "continue"};
  static constexpr std::string_view kHigh[] = {"pushLiteral",
                                               "pushSymbol",
                                               "load",
                                               "index",
                                               "wholeArray",
                                               "assign",
                                               "assignElement",
                                               "assignWholeVectorArray",
                                               "makeVector",
                                               "add",
                                               "subtract",
                                               "multiply",
                                               "divide",
                                               "remainder",
                                               "bitOr",
                                               "bitAnd",
                                               "power",
                                               "slopeAngle",
                                               "negate",
                                               "not",
                                               "greater",
                                               "less",
                                               "equal",
                                               "notEqual",
                                               "greaterEqual",
                                               "lessEqual",
                                               "logicalAnd",
                                               "logicalOr",
                                               "addTo",
                                               "subtractFrom",
                                               "multiplyBy",
                                               "divideBy",
                                               "remainderBy",
                                               "pop",
                                               "if",
                                               "while",
                                               "for",
                                               "callBuiltin",
                                               "callFunction",
                                               "return",
                                               "returnValue",
                                               "appendOutput",
                                               "output"};
  auto v = static_cast<std::uint32_t>(op);
  if (v <= 4) return kLow[v];
  // The subtraction is unsigned, so a value above 4 but below kPushLiteral wraps to a huge number,
  // fails the bound check and gives "?".
  v -= static_cast<std::uint32_t>(Op::kPushLiteral);
  return v < std::size(kHigh) ? kHigh[v] : std::string_view("?");
}

// Reserving the full area means macroEmit, which stops at the same limit, never makes the vector
// reallocate.
MacroScript::MacroScript() { code.reserve(kCodeAreaWords); }

void MacroScript::macroEmit(std::uint32_t word) {
  if (code.size() >= kCodeAreaWords) macroRaiseError(kErrCodeAreaFull);
  code.push_back(word);
}

// Each call appends an entry, even for a symbol already in the table, so indices already written
// into the code stay valid.
std::uint32_t MacroScript::SymbolOperand(MacroSymbol* s) {
  operandSymbols.push_back(s);
  return static_cast<std::uint32_t>(operandSymbols.size() - 1);
}

// The index comes back combined with kMemberOperand, which sets it apart from a symbol index. A
// reader must remove that mark before using it on operandMembers.
std::uint32_t MacroScript::MemberOperand(const MemberDesc& d) {
  operandMembers.push_back(d);
  return static_cast<std::uint32_t>(operandMembers.size() - 1) | kMemberOperand;
}

// Walks the words in storage order without following jumps. The words kPushLiteral, 0, kEnd give
// two ops, since the 0 is skipped as an operand. If the last instruction lacks operand words, its
// op is still listed and the loop ends.
std::vector<Op> DecodeOps(const MacroScript& script) {
  std::vector<Op> ops;
  for (std::size_t i = 0; i < script.code.size();) {
    Op op = static_cast<Op>(script.code[i]);
    ops.push_back(op);
    i += 1 + static_cast<std::size_t>(OperandCount(op));
  }
  return ops;
}

}  // namespace orbcalc
