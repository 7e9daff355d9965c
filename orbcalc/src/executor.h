// Runs a compiled script's p-code on a value stack of fixed size.
//
// Every run-time error throws MacroError and abandons the run; the stacks are this
// object's own, so nothing needs undoing beyond destroying it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pcode.h"
#include "value.h"

namespace orbcalc {

inline constexpr int kStackCells = 256;
inline constexpr int kMaxLoops = 10;
inline constexpr std::size_t kMaxCalls = 255;
// Conditions run as nested runs; calls bound how deep they can go.
inline constexpr int kMaxNestedRuns = 2 * static_cast<int>(kMaxCalls) + 2;
// Instructions one run may execute, nested condition runs included: a script that loops
// forever ends with an error instead of freezing its caller.
inline constexpr std::uint64_t kMaxSteps = 10'000'000;

class Executor {
 public:
  explicit Executor(const MacroScript& script);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs from start until an end word.
  void macroExecute(std::uint32_t start);

  // The value most recently removed from the stack: after a run, the value of the
  // last expression statement executed.
  MacroValue LastRemoved() const;

  // Stack access for built-in routines.
  MacroValue Pop();
  void Push(const MacroValue& v);

 private:
  struct Place;
  struct CallRecord;

  std::uint32_t Operand(std::uint32_t pos) const;
  MacroSymbol* SymbolAt(std::uint32_t pos) const;

  Place ResolveName();
  MacroValue PlaceValue(const Place& place) const;
  void Store(const Place& place, const MacroValue& value);
  std::int32_t PopIndex(const MacroSymbol& array, std::uint32_t count);

  void Load();
  void Index();
  void WholeArray();
  void Assign();
  void AssignElement();
  void AssignWholeVectorArray();
  void Arithmetic(Op op);
  void Comparison(Op op);
  void Compound(Op op);
  void Negate(bool logicalNot);
  void MakeVector();
  bool Condition(std::uint32_t start);
  void EnterLoop(std::uint32_t pos);
  void CallBuiltin(std::uint32_t pos);
  std::uint32_t CallFunction(std::uint32_t pos);
  std::uint32_t Return(const MacroValue* result);
  void Bind(MacroSymbol& param, const MacroValue& arg, std::byte* temporary);

  const MacroScript& script_;
  std::array<MacroValue, kStackCells> cells_{};
  int top_ = 0;  // cells_[0] is the bottom cell, kind empty
  std::array<std::uint32_t, kMaxLoops> loops_{};
  int loopCount_ = 0;
  std::vector<CallRecord> calls_;
  int runDepth_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace orbcalc
