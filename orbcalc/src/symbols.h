// Token codes, symbol kinds and the symbol lists of the macro language.
//
// A name's token is the kind of the symbol it finds, so keyword codes, variable
// kinds and literal kinds share one number space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbcalc {

enum Kind : int {
  kEndOfInput = 0,
  // Storage and type keywords.
  kKwLocal = 258,
  kKwGlobal,
  kKwExtern,
  kKwReal,
  kKwInt,
  kKwString,
  kKwVector,
  kKwEntity,
  kKwStrAttr,
  kKwAttr,
  kKwPropData,
  kKwSubEntity,
  kKwEntHndl,
  kKwMemHndl,
  kKwFileHndl,
  kKwFindHndl,
  kKwDlgCtrl,  // 274
  // Variables, by the storage their declaration creates.
  kVarReal = 275,
  kVarInt,
  kVarString,
  kVarVector,
  kVarStrAttr,
  kVarAttr,
  kVarRealArray,
  kVarIntArray,
  kVarVectorArray,
  kVarPropDataArray,
  kVarSubEntityArray,
  kVarDlgCtrlArray,
  kVarPropData,
  kVarEntity,
  kVarDlgCtrl,
  kVarSubEntity,
  kVarEntHndl,
  kVarMemHndl,
  kVarFileHndl,
  kVarFindHndl,  // 294
  kRealLiteral = 295,
  kIntLiteral = 296,
  kStringLiteral = 297,
  kParamInt = 298,
  kParamReal = 299,
  kKwGoto = 300,
  kLabel = 301,
  kKwIf = 302,
  kKwElse = 303,
  kKwWhile = 304,
  kKwBreak = 305,
  kKwContinue = 306,
  kKwFor = 307,
  kMemberPath = 308,
  kNewName = 309,
  kKwEnd = 310,
  kKwPrint = 311,
  kKwLprint = 312,
  kKwPrintLine = 313,
  kBuiltin = 314,
  kUserFunction = 317,
  kKwReturn = 318,
  kKwPrintPrompt = 319,
  kKwPrintStatLine = 320,
  kOpAndAnd = 321,
  kOpOrOr,
  kOpGreater,
  kOpGreaterEqual,
  kOpLess,
  kOpLessEqual,
  kOpEqualEqual,
  kOpNotEqual,
  kOpAddTo,
  kOpSubtractFrom,
  kOpMultiplyBy,
  kOpDivideBy,
  kOpRemainderBy,  // 333
};

inline bool IsRecordKind(int k) {  // names that open a member path
  return k >= kVarVector && k <= kVarSubEntity;
}
inline bool IsArrayKind(int k) { return k >= kVarRealArray && k <= kVarDlgCtrlArray; }
inline bool IsRecordArrayKind(int k) { return k >= kVarVectorArray && k <= kVarDlgCtrlArray; }

class Executor;
struct MacroSymbol;
// A built-in's routine pops its arguments from the run's stack and pushes its result.
using BuiltinRoutine = void (*)(Executor&, const MacroSymbol&);

enum class Scope : std::uint8_t { kParameter, kScript, kGlobal, kConstant };

struct MacroSymbol {
  int kind = 0;
  std::string name;
  Scope scope = Scope::kScript;
  // Array length, string capacity, parameter or argument count.
  std::uint32_t count = 0;
  // Literal values.
  double real = 0;
  std::int32_t integer = 0;
  // Variable storage: owned by the symbol, or (for a parameter) the argument bound
  // by the innermost call; zero-filled at creation.
  std::unique_ptr<std::byte[]> owned;
  std::byte* data = nullptr;
  // Labels.
  bool placed = false;
  std::uint32_t address = 0;
  // User functions: code start and parameters in declaration order.
  std::vector<MacroSymbol*> params;
  // Built-ins.
  BuiltinRoutine routine = nullptr;

  // Gives the symbol size bytes of zero-filled storage of its own.
  void Allocate(std::size_t size);
};

// One list of symbols, found by name without regard to case.
class SymbolTable {
 public:
  MacroSymbol* Find(std::string_view name) const;
  // Adds a symbol that is found by its name.
  MacroSymbol* Add(std::unique_ptr<MacroSymbol> symbol);
  // Keeps a symbol that is never found by name (a literal, a parameter).
  MacroSymbol* Keep(std::unique_ptr<MacroSymbol> symbol);
  void Clear();
  bool Empty() const { return symbols_.empty(); }

 private:
  std::vector<std::unique_ptr<MacroSymbol>> symbols_;
  std::unordered_map<std::string, MacroSymbol*> byName_;
};

// The key under which a name is found (ASCII upper case).
std::string NameKey(std::string_view name);

}  // namespace orbcalc
