// SANE's test backend drops its picture buffer when a scan is cancelled while its reader
// thread runs: that leak is the backend's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }
