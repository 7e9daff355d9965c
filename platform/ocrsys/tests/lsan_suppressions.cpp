// Fontconfig keeps its caches for the life of the process: those are its allocations, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
