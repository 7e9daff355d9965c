// libtiff as the reference coder of the tests and benchmarks: one-strip TIFF images held in
// memory, encoded or decoded by libtiff, and raw strips handed in or out.
#pragma once

#include <cstdint>
#include <vector>

#include "rastkit/bitrows.h"

namespace rastkit::testing {

struct ReferenceCoding {
  std::uint16_t compression;  // COMPRESSION_CCITTFAX3 or COMPRESSION_CCITTFAX4
  std::uint32_t t4options = 0;
  std::uint16_t fillOrder = 1;
};

// libtiff encodes the page as one strip; the strip's raw bytes.
std::vector<std::uint8_t> LibtiffEncode(const BitRows& page, ReferenceCoding coding);

// libtiff decodes a raw strip of the given size; false when libtiff reports an error.
bool LibtiffDecode(const std::vector<std::uint8_t>& strip, std::int32_t width, std::int32_t height,
                   ReferenceCoding coding, BitRows& page);

}  // namespace rastkit::testing
