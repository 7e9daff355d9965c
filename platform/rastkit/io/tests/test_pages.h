// Pages for the raster file tests and benchmarks: random noise and drawing-like pages
// (lines, boxes, text-like blobs), reproducible from a seed.
#pragma once

#include <cstdint>
#include <string>

#include "rastkit/bitrows.h"

namespace rastkit::testing {

BitRows RandomPage(std::int32_t width, std::int32_t height, double blackShare, std::uint32_t seed);
BitRows DrawingPage(std::int32_t width, std::int32_t height, std::uint32_t seed);
// A drawing page at 400 dpi written as a TIFF file at `path` (benchmarks read it back).
void WriteDrawingPageTiff(const std::string& path, std::int32_t width, std::int32_t height, std::uint32_t seed);

// The first differing pixel as "x,y", or "" when both pages hold the same pixels.
std::string FirstDifference(const BitRows& a, const BitRows& b);

}  // namespace rastkit::testing
