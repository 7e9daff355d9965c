// The recognition jobs, CAD (rastCadConvert) and MAP (rastMapConvert), on a small bilevel
// page the input describes:
//   bytes 0-1  width, little-endian: 1 + value % 640
//   bytes 2-3  height: 1 + value % 640
//   byte  4    bit 0 CAD, bit 1 MAP (neither: both), bit 2 promotion, bit 3 composed
//              segments, bits 4-5 MAP units (M, P, I, M), bit 6 blob junctions, bit 7 layer fill
//   byte  5    MAP smoothing 1..9 (value % 9 + 1); the CAD spatial gap when bit 2 is set
//   byte  6    MAP largest line width in tenths of the unit (0: 5.0); CAD snap limit (% 16)
//   byte  7    resolution: 100 + 25 x (value % 21) dots per inch
//   bytes 8-   the pixels row by row, one bit each (1 black, the first pixel in the low
//              bit), rows padded to whole bytes, repeated over the page (no bytes: white)
// A missing header byte counts as 0. A MAP polyline whose point count is negative or absurd,
// or whose numbers are not finite, is reported as a failure.
#include <cmath>
#include <string>

#include "fuzz_page.h"
#include "fuzz_support.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"
#include "r2v/rastr2v.h"

namespace {

int CheckResult(std::int32_t kind, void* values) {
  if (kind != R2V_POLYLINE) return 1;
  const auto* v = static_cast<const double*>(values);
  if (!(v[1] >= 0 && v[1] <= 1e7)) fuzz::Fail("MAP polyline with a point count that is negative or not a number");
  const long numbers = 2 + 2 * static_cast<long>(v[1]);
  for (long i = 0; i < numbers; ++i)
    if (!std::isfinite(v[i])) fuzz::Fail("MAP polyline with a number that is not finite");
  return 1;
}

void NoProgress(std::int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  const std::uint32_t width = 1 + (byte(0) | byte(1) << 8) % 640;
  const std::uint32_t height = 1 + (byte(2) | byte(3) << 8) % 640;
  const unsigned flags = byte(4);
  const double dpi = 100 + 25 * (byte(7) % 21);
  rastkit::OwnedImage image(rastAllocImage(height, width));
  if (image == nullptr) return 0;
  rastSetImageDPI(image.get(), dpi, dpi);
  if (size > 8) fuzz::FillPage(image.get(), data + 8, size - 8, width, height);
  rastSetProgressCallback(NoProgress);
  const bool cad = (flags & 1) != 0 || (flags & 3) == 0;
  const bool map = (flags & 2) != 0 || (flags & 3) == 0;
  if (cad) {
    R2vCadParams params;
    params.composedSegments = (flags >> 3) & 1;
    params.promoteAlignments = (flags >> 2) & 1;
    params.resultCallback = CheckResult;
    params.blobJunctions = (flags >> 6) & 1;
    params.snapLimit = static_cast<int>(byte(6) % 16);
    params.spatialGap = (flags & 4) ? static_cast<int>(byte(5)) : 0;
    rastCadConvert(image.get(), params);
  }
  if (map) {
    static const char kUnits[] = {'M', 'P', 'I', 'M'};
    double widths[16];
    for (int i = 0; i < 16; ++i) widths[i] = 0.5 * (i + 1);
    const double largest = byte(6) != 0 ? byte(6) / 10.0 : 5.0;
    rastMapConvert(image.get(), largest, widths, byte(5) % 9 + 1, (flags >> 3) & 1, (flags >> 7) & 1, 1, 0.0,
                   kUnits[(flags >> 4) & 3], CheckResult);
  }
  rastSetProgressCallback(nullptr);
  return 0;
}
