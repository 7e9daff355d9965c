// Tiffhold's page reader, what the page selector shows: the input is a TIFF file whose pages
// 1 to 3, one past any file's end and the impossible pages 0 and -1 are read.
#include <QGuiApplication>
#include <string>

#include "fuzz_support.h"
#include "pageimage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static int argc = 1;
  static char name[] = "fuzz_tiffpage";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the font database's caches stay reachable, as in the programs.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::PutFile("pages.tif", data, size);
  for (int page : {1, 2, 3, 70000, 0, -1}) {
    const QImage image = tiffhold::ReadPageImage(path, page);
    if (page < 1 && !image.isNull()) fuzz::Fail("a page before the first one was read");
  }
  return 0;
}
