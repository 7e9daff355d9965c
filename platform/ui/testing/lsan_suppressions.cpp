// Leak reports of the font configuration library (its caches live for the process)
// are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
