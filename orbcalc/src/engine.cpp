/*
 * Compiles a text into a temporary script, runs it and copies the value it left last into the
 * result slot. Init fills the symbol lists that the compiler looks names up in, so it has to come
 * before the first run. Global variables that a script declares stay in those lists when the
 * script is removed, until Init or Term clears them. Errors thrown while compiling or running stop
 * in RunScriptString and become false plus LastError().
 */
#include "engine.h"

#include <new>
#include <optional>

#include "builtins.h"
#include "compiler.h"
#include "executor.h"

namespace orbcalc {
namespace {

void InstallKeywords(SymbolTable& globals) {
  static const std::pair<const char*, int> kKeywords[] = {
      {"local", kKwLocal},
      {"global", kKwGlobal},
      {"extern", kKwExtern},
      {"real", kKwReal},
      {"int", kKwInt},
      {"string", kKwString},
      {"vector", kKwVector},
      {"entity", kKwEntity},
      {"strAttr", kKwStrAttr},
      {"attr", kKwAttr},
      {"propData", kKwPropData},
      {"subEntity", kKwSubEntity},
      {"entHndl", kKwEntHndl},
      {"memHndl", kKwMemHndl},
      {"fileHndl", kKwFileHndl},
      {"findHndl", kKwFindHndl},
      {"dlgCtrl", kKwDlgCtrl},
      {"print", kKwPrint},
      {"lprint", kKwLprint},
      {"printPrompt", kKwPrintPrompt},
      {"printStatLine", kKwPrintStatLine},
      {"printLine", kKwPrintLine},
      {"goto", kKwGoto},
      {"if", kKwIf},
      {"else", kKwElse},
      {"while", kKwWhile},
      {"for", kKwFor},
      {"break", kKwBreak},
      {"continue", kKwContinue},
      {"return", kKwReturn},
      {"end", kKwEnd},
  };
  for (const auto& [name, code] : kKeywords) {
    auto s = std::make_unique<MacroSymbol>();
    s->kind = code;
    s->name = name;
    s->scope = Scope::kGlobal;
    globals.Add(std::move(s));
  }
}

}  // namespace

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

void Engine::Init() {
  // Emptying both lists first keeps a second Init from adding every symbol again.
  globals_.Clear();
  constants_.Clear();
  macroInstallSymbols(globals_, constants_);
  InstallKeywords(globals_);
}

void Engine::Term() {
  // Scripts go first because their operand tables hold plain pointers to symbols.
  scripts_.clear();
  globals_.Clear();
  constants_.Clear();
}

MacroScript& Engine::macroCreateScript() {
  auto script = std::make_unique<MacroScript>();
  // The list is newest first, so the front holds the highest handle: after 3, 2, 1 comes 4. A
  // handle comes round again once the newest script is gone.
  script->handle = scripts_.empty() ? 1 : scripts_.front()->handle + 1;
  script->name = std::string(kTemporaryScriptName);
  scripts_.push_front(std::move(script));
  return *scripts_.front();
}

void Engine::RemoveScript(const MacroScript& script) {
  scripts_.remove_if([&](const std::unique_ptr<MacroScript>& s) { return s.get() == &script; });
}

bool Engine::macroDestroyScript(long handle) {
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if ((*it)->handle == handle) {
      scripts_.erase(it);
      return true;
    }
  }
  return false;
}

bool Engine::macroTakeResult(const MacroValue& v) {
  // Clearing first leaves kind kEmpty when the value is of a kind the slot cannot hold, such as a
  // record reference.
  result_ = ResultSlot();
  switch (v.kind) {
    case ValueKind::kString:
      result_.kind = ValueKind::kString;
      result_.text = std::string(TextOf(v));
      return true;
    case ValueKind::kInt:
    case ValueKind::kIntRef:
      result_.kind = ValueKind::kInt;
      result_.integer = *macroFetchInt(v);
      return true;
    case ValueKind::kReal:
    case ValueKind::kRealRef:
      result_.kind = ValueKind::kReal;
      result_.real = macroFetchNumber(v)->real;
      return true;
    case ValueKind::kTempVector:
      result_.kind = ValueKind::kTempVector;
      result_.x = v.real;
      result_.y = v.y;
      return true;
    default: return false;
  }
}

bool Engine::RunScriptString(std::string_view text, unsigned short flag) {
  lastError_ = MacroError();
  const unsigned short savedFlag = flag_;
  flag_ = flag;
  MacroScript& script = macroCreateScript();
  // Declared outside the try so that its last value can be read after a run-time error. It stays
  // empty when compiling fails, and then no result is taken.
  std::optional<Executor> executor;
  bool ok = false;
  try {
    macroParse(text, script, GlobalLists{globals_, constants_});
    executor.emplace(script);
    // No SIGFPE handler is installed for the run: a signal handler cannot leave the run
    // safely, and only integer faults would trap here. Division and remainder by 0 and
    // the lowest integer's division by -1 are tested before they happen and raise 2001;
    // other real arithmetic (log of 0, asin of 2) gives infinities and NaNs, untrapped.
    executor->macroExecute(0);
    ok = true;
  } catch (const MacroError& e) {
    lastError_ = e;
  } catch (const std::bad_alloc&) {
    lastError_ = MacroError{kErrMemory, {}};
  }
  // Taken after a failed run too, and while the script's storage still exists, so
  // that references are read through.
  if (executor && !macroTakeResult(executor->LastRemoved())) ok = false;
  // The executor's cells may point into the script's storage, so it is destroyed before the
  // script.
  executor.reset();
  RemoveScript(script);
  flag_ = savedFlag;
  return ok;
}

}  // namespace orbcalc
