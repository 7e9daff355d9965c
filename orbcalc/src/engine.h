// The engine's process-wide state and its run procedure: the global and constant
// lists, the list of scripts, the result slot, and compiling and running a text as
// a temporary script.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "errors.h"
#include "pcode.h"
#include "symbols.h"
#include "value.h"

namespace orbcalc {

// The value of the last run: kind 0 (none), 295 real, 296 integer, 297 text or 1005
// vector.
struct ResultSlot {
  ValueKind kind = ValueKind::kEmpty;
  double real = 0;
  std::int32_t integer = 0;
  std::string text;
  double x = 0, y = 0;
};

inline constexpr std::string_view kTemporaryScriptName = "$$$$$$$$.8^)";

class Engine {
 public:
  static Engine& Instance();

  // Installs constants, keywords and built-ins; forgets every global variable.
  void Init();
  // Releases every script and every global and constant symbol.
  void Term();

  // Compiles and runs text as a temporary script; true when it ran and left a
  // result in the slot. The failure's code and detail stay in LastError().
  bool RunScriptString(std::string_view text, unsigned short flag);
  // Removes the first script with this handle.
  bool macroDestroyScript(long handle);

  ResultSlot& Result() { return result_; }
  const MacroError& LastError() const { return lastError_; }
  std::size_t ScriptCount() const { return scripts_.size(); }
  SymbolTable& Globals() { return globals_; }
  SymbolTable& Constants() { return constants_; }
  unsigned short Flag() const { return flag_; }

 private:
  MacroScript& macroCreateScript();
  void RemoveScript(const MacroScript& script);
  bool macroTakeResult(const MacroValue& v);

  SymbolTable globals_;
  SymbolTable constants_;
  std::list<std::unique_ptr<MacroScript>> scripts_;  // newest first
  ResultSlot result_;
  unsigned short flag_ = 0;
  MacroError lastError_;
};

}  // namespace orbcalc
