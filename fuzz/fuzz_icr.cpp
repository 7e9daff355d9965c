// The built-in character recogniser. Bit 0 of byte 0 chooses what the input is:
//   0  a classifier file (the bytes from byte 1), opened with rastIcrOpen; when it opens, a
//      small fixed page is read against it alone
//   1  a page read with rastTextConvert against the shipped classifier under four
//      orientations, as fuzz_recognition's pages:
//        bytes 1-2  width, little-endian: 1 + value % 320
//        bytes 3-4  height: 1 + value % 320
//        bytes 5-   the pixels, one bit each, rows padded to whole bytes, repeated over the page
//      bits 1-6 of byte 0 are the recognition threshold, bit 7 the split of touching characters.
#include <string>

#include "fuzz_page.h"
#include "fuzz_support.h"
#include "r2v/rasticr.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"

namespace {

IcrClassifier* g_icr_list = nullptr;
std::int32_t g_icr_shipped = -1;

void IgnoreText(int, char**, double*, double*, double, int) {}

int AcceptEveryChar(int, char*, int, double*, double*, int, IcrShowRasterFn, IcrShowPointsFn, int* train) {
  if (train != nullptr) *train = 0;
  return 1;
}

rastkit::OwnedImage IcrPage(const std::uint8_t* pixels, std::size_t count, std::uint32_t width,
                            std::uint32_t height) {
  rastkit::OwnedImage image(rastAllocImage(height, width));
  if (image == nullptr) return image;
  rastSetImageDPI(image.get(), 400, 400);
  fuzz::FillPage(image.get(), pixels, count, width, height);
  return image;
}

int ReadText(rastImage page, int threshold, int touching) {
  return rastTextConvert(page, 50, 0.6, IgnoreText, threshold, 0, 2, 2, 400, nullptr, 0, AcceptEveryChar, 0, 0, 0,
                         nullptr, touching);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::int16_t orientations[] = {0, 90, 180, 270};
  rastIcrInit(orientations, 4);
  const std::string shipped = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  std::int32_t chars = 0, error = 0;
  rastIcrOpen(1, shipped.c_str(), &g_icr_shipped, &chars, &error, &g_icr_list);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    const std::string path = fuzz::PutFile("classifier.icr", data + 1, size - 1);
    // The file alone: the shipped classifier steps aside while it is read against.
    IcrClassifier* own = nullptr;
    std::int32_t id = -1, chars = 0, error = 0;
    if (rastIcrOpen(1, path.c_str(), &id, &chars, &error, &own) == 0) {
      std::uint8_t pixels[400];
      for (int i = 0; i < 400; ++i) pixels[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 3));
      if (rastkit::OwnedImage page = IcrPage(pixels, sizeof pixels, 120, 40)) ReadText(page.get(), 0, 0);
      rastIcrClose(&id, &own);
    }
    rastIcrTrain(g_icr_shipped, 0, &g_icr_list);  // the shipped list in use again
    return 0;
  }
  auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  const std::uint32_t width = 1 + (byte(1) | byte(2) << 8) % 320;
  const std::uint32_t height = 1 + (byte(3) | byte(4) << 8) % 320;
  rastkit::OwnedImage page = IcrPage(size > 5 ? data + 5 : data, size > 5 ? size - 5 : 0, width, height);
  if (page != nullptr) ReadText(page.get(), byte(0) >> 1 & 63, byte(0) >> 7 & 1);
  return 0;
}
