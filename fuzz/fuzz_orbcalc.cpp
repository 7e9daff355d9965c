// Orbcalc scripts through the library's exported calls, the way a host hands over a user's
// expression: the input's text up to its first zero byte runs as a script, then once more
// through one of the value getters (chosen by the text's length, so globals the first run
// left are seen), a script handle is destroyed, and the engine is torn down.
#include <string>

#include "fuzz_support.h"
#include "orbcalc/orbcalc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = bytes.substr(0, bytes.find('\0'));
  sysInitMacro();
  sysMacroRunScriptString(text.c_str(), 0);
  long integer = 0;
  double real = 0;
  tagNvsVector vector{};
  switch (text.size() % 3) {
    case 0: nvsMacroGetScriptValueInt(text.c_str(), &integer); break;
    case 1: nvsMacroGetScriptValueReal(text.c_str(), &real); break;
    default: nvsMacroGetScriptValueVect(text.c_str(), &vector); break;
  }
  nvsMacroDestroyScriptHandle(static_cast<long>(text.size() % 4));
  sysTermMacro();
  return 0;
}
