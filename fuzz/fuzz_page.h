// Bilevel pages from fuzz input, for the targets that read pages (they link the raster kit).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rastkit/rastkit.h"

namespace fuzz {

// Sets the page's black pixels from `pixels`: one bit each (1 black, the first pixel in the
// low bit), rows padded to whole bytes, the bytes repeated over the page; none leave it white.
inline void FillPage(rastImage page, const std::uint8_t* pixels, std::size_t count, std::uint32_t width,
                     std::uint32_t height) {
  if (count == 0) return;
  const std::size_t rowBits = (width + 7) / 8 * 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::int32_t start = -1;
    for (std::uint32_t x = 0; x <= width; ++x) {
      const std::size_t bit = y * rowBits + x;
      const bool black = x < width && (pixels[(bit / 8) % count] >> (bit % 8) & 1) != 0;
      if (black && start < 0) start = static_cast<std::int32_t>(x);
      if (!black && start >= 0) {
        rastSetRowRun(page, static_cast<std::int32_t>(y), start, static_cast<std::int32_t>(x) - 1, 1);
        start = -1;
      }
    }
  }
}

}  // namespace fuzz
