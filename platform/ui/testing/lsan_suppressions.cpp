// Leak reports of the font configuration library (its caches live for the process) and of
// the message bus library the X11 platform loads are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }
