// Raster files through the kit's import, the call a scan is opened with: the format is found
// from the content (TIFF of every compression, strips or tiles; the native run, G3 and G4
// files; CALS; PCX). The first and second page are read; a picture read is looked over and,
// up to a megapixel, written in a format its size picks and read back.
#include <cstdio>

#include "fuzz_support.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

namespace {

void WriteAndReadBack(rastImage image) {
  const std::uint64_t w = rastGetImageWidth(image), h = rastGetImageHeight(image);
  if (w == 0 || h == 0 || w * h > (1u << 20)) return;
  static const int kFormats[] = {3, 4, 5, 6, 10, 20};
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;
  if (rastExportImage(file, image, kFormats[(w + h) % 6], "fuzz", nullptr, nullptr)) {
    std::rewind(file);
    rastkit::OwnedImage back(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
    if (back == nullptr) fuzz::Fail("a picture the kit wrote cannot be read back");
    if (rastGetImageWidth(back.get()) != w || rastGetImageHeight(back.get()) != h)
      fuzz::Fail("the picture read back changed size");
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  for (int page = 0; page < 2; ++page) {
    std::rewind(file);
    int format = 0;
    char* description = nullptr;
    rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, &format, &description, page));
    if (description != nullptr) KitFree(description);
    if (image == nullptr) break;
    gExtents bounds{};
    rastGetImageBounds(image.get(), &bounds);
    rastImageIsAllWhite(image.get());
    if (page == 0) WriteAndReadBack(image.get());
  }
  std::fclose(file);
  return 0;
}
