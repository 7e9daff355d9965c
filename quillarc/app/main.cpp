// Quillarc: the main program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "qbase/memory.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Whether Qt has a display to open: an X or Wayland display, or a platform chosen by
// QT_QPA_PLATFORM or by the -platform argument. Without one Qt aborts with a core dump.
bool HasDisplay(int argc, char** argv) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qbase::KeepLargeBlocksInHeap();
  if (!HasDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "quillarc: no display to open (DISPLAY and WAYLAND_DISPLAY are not set); start it in a "
                 "desktop session\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quillarc::CImgPApp app(arguments);
  return app.Run();
}
