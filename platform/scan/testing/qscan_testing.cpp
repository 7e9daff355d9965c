#include <dlfcn.h>
#include <glob.h>

#include "qscan_testing.h"

namespace qscan::testing {

void KeepTestBackendLoaded() {
  // Held for the life of the process, so that the leak report can name the backend.
  static void* const handle = [] {
    void* opened = nullptr;
    glob_t found{};
    if (::glob("/usr/lib{,/*}/sane/libsane-test.so.1", GLOB_BRACE, nullptr, &found) == 0 && found.gl_pathc > 0)
      opened = ::dlopen(found.gl_pathv[0], RTLD_NOW | RTLD_LOCAL);
    ::globfree(&found);
    return opened;
  }();
  (void)handle;
}

}  // namespace qscan::testing
