// The seven exported entry points. No exception leaves them: every failure is the
// result 0.
#include <cstring>

#include "engine.h"
#include "numtext.h"
#include "orbcalc/orbcalc.h"
#include "value.h"

using orbcalc::Engine;
using orbcalc::ResultSlot;
using orbcalc::ValueKind;

namespace {

// Runs an entry point's body; any exception becomes the result 0.
template <typename Body>
int Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return 0;
  }
}

bool Run(const char* text, unsigned short flag = 0) {
  if (text == nullptr) return false;
  return Engine::Instance().RunScriptString(std::string_view(text, std::strlen(text)), flag);
}

// Runs text for a getter: the result slot, or null when the run failed.
ResultSlot* RunForResult(const char* text, const void* out) {
  if (out == nullptr || !Run(text)) return nullptr;
  return &Engine::Instance().Result();
}

}  // namespace

extern "C" {

int sysInitMacro(void) {
  Guarded([] {
    Engine::Instance().Init();
    return 1;
  });
  return 1;
}

void sysTermMacro(void) {
  Guarded([] {
    Engine::Instance().Term();
    return 1;
  });
}

int sysMacroRunScriptString(const char* text, unsigned short flag) {
  return Guarded([&] { return Run(text, flag) ? 1 : 0; });
}

int nvsMacroGetScriptValueInt(const char* text, long* out) {
  return Guarded([&] {
    ResultSlot* r = RunForResult(text, out);
    if (r == nullptr) return 0;
    if (r->kind == ValueKind::kInt) {
      *out = r->integer;
    } else if (r->kind == ValueKind::kReal) {
      *out = orbcalc::TruncToInt(r->real);
    } else {
      return 0;
    }
    return 1;
  });
}

int nvsMacroGetScriptValueReal(const char* text, double* out) {
  return Guarded([&] {
    ResultSlot* r = RunForResult(text, out);
    if (r == nullptr) return 0;
    if (r->kind == ValueKind::kReal) {
      *out = r->real;
    } else if (r->kind == ValueKind::kInt) {
      *out = r->integer;
    } else {
      return 0;
    }
    return 1;
  });
}

int nvsMacroGetScriptValueVect(const char* text, tagNvsVector* out) {
  return Guarded([&] {
    ResultSlot* r = RunForResult(text, out);
    if (r == nullptr || r->kind != ValueKind::kTempVector) return 0;
    out->x = r->x;
    out->y = r->y;
    *r = ResultSlot();  // the engine's copy is released
    return 1;
  });
}

int nvsMacroDestroyScriptHandle(long handle) {
  return Guarded([&] { return Engine::Instance().macroDestroyScript(handle) ? 1 : 0; });
}

}  // extern "C"
