// Orbcalc: the macro expression engine's exported entry points.
//
// Every function returns 0 on any failure and reports nothing else: no text, no
// error code, no exception. Calls must not overlap (the engine's state is
// process-wide). Without sysInitMacro no keyword, built-in or constant exists, and a
// text can still be evaluated as arithmetic on literals ("12.5*2+3;").
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORBCALC_EXPORT __attribute__((visibility("default")))
#else
#define ORBCALC_EXPORT
#endif

// A vector result: x then y.
typedef struct tagNvsVector {
  double x;
  double y;
} tagNvsVector;

// Installs the constants, keywords and built-in functions; forgets every global
// variable. Always 1.
ORBCALC_EXPORT int sysInitMacro(void);
// Releases every script, global variable, keyword, built-in and constant.
ORBCALC_EXPORT void sysTermMacro(void);
// Compiles and runs text as a temporary script. 1 when it ran and its last expression
// statement left a value (kept in the engine's result slot), else 0.
ORBCALC_EXPORT int sysMacroRunScriptString(const char* text, unsigned short flag);
// Runs text; 1 with *out set when the result is an integer or a real (truncated).
ORBCALC_EXPORT int nvsMacroGetScriptValueInt(const char* text, long* out);
// Runs text; 1 with *out set when the result is a real or an integer.
ORBCALC_EXPORT int nvsMacroGetScriptValueReal(const char* text, double* out);
// Runs text; 1 with *out set when the result is a computed vector such as "(3, 4);".
ORBCALC_EXPORT int nvsMacroGetScriptValueVect(const char* text, tagNvsVector* out);
// Removes the script with this handle; 1 when one was removed, else 0.
ORBCALC_EXPORT int nvsMacroDestroyScriptHandle(long handle);

#ifdef __cplusplus
}
#endif
