// The p-code of a compiled script: one 32-bit word per instruction followed by its
// operands, in a code area of fixed size owned by the script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "symbols.h"

namespace orbcalc {

enum class Op : std::uint32_t {
  kEnd = 0,
  kGotoLabel = 1,  // label
  kJump = 2,       // address
  kBreak = 3,
  kContinue = 4,
  kPushLiteral = 16,  // literal symbol
  kPushSymbol,        // symbol or member descriptor
  kLoad,
  kIndex,
  kWholeArray,
  kAssign,
  kAssignElement,
  kAssignWholeVectorArray,
  kMakeVector,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kRemainder,
  kBitOr,
  kBitAnd,
  kPower,
  kSlopeAngle,
  kNegate,
  kNot,
  kGreater,
  kLess,
  kEqual,
  kNotEqual,
  kGreaterEqual,
  kLessEqual,
  kLogicalAnd,
  kLogicalOr,
  kAddTo,
  kSubtractFrom,
  kMultiplyBy,
  kDivideBy,
  kRemainderBy,
  kPop,
  kIf,            // then address, else address
  kWhile,         // body address, exit address
  kFor,           // body address, exit address
  kCallBuiltin,   // argument count, built-in symbol
  kCallFunction,  // argument count, function symbol
  kReturn,
  kReturnValue,
  kAppendOutput,
  kOutput,
};

// Number of operand words that follow an instruction word.
int OperandCount(Op op);
std::string_view OpName(Op op);

inline constexpr std::size_t kCodeAreaWords = 8000;  // 32000 bytes

// An operand word naming a member descriptor has this bit set; otherwise it is the
// index of a symbol in the script's operand table.
inline constexpr std::uint32_t kMemberOperand = 0x80000000u;

struct MacroScript {
  std::int32_t handle = 0;
  std::string name;
  std::vector<std::uint32_t> code;           // the code area, at most kCodeAreaWords
  SymbolTable symbols;                       // locals, literals, labels, user functions
  std::vector<MacroSymbol*> operandSymbols;  // symbols named by operand words
  std::vector<MemberDesc> operandMembers;

  MacroScript();
  // Appends a word; a full code area is compile error 2010.
  void macroEmit(std::uint32_t word);
  void macroEmit(Op op) { macroEmit(static_cast<std::uint32_t>(op)); }
  std::uint32_t Here() const { return static_cast<std::uint32_t>(code.size()); }
  std::uint32_t SymbolOperand(MacroSymbol* s);
  std::uint32_t MemberOperand(const MemberDesc& d);
};

// The instructions of a code area in order (operands skipped), for inspection.
std::vector<Op> DecodeOps(const MacroScript& script);

}  // namespace orbcalc
