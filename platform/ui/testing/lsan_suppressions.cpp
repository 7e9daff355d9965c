// Leak reports of the font configuration library (its caches live for the process) and of
// the message bus library the X11 platform loads are not ours; nor is the picture buffer
// SANE's test backend drops when a scan is cancelled while its reader thread runs.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libdbus\nleak:libsane-test.so\n";
}
