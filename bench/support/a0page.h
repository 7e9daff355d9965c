// The A0 drawing page of the recognition benchmarks at 400 dpi (18,720 x 13,240) drawn with
// the kit: border, title-block grid, seeded lines and arcs of pens 2 to 9 up to a share of
// ink; and the page written as PBM for potrace.
#pragma once

#include <cstdint>
#include <string>

#include "rastkit/rastkit.h"

namespace a0page {

inline constexpr std::uint32_t kRows = 13240;
inline constexpr std::uint32_t kColumns = 18720;

std::int64_t BlackPixels(rastImage image);
// A page with about `percent` of its pixels black, at 400 dpi.
rastImage DrawPage(double percent);
// Binary PBM (black 1); false when the file cannot be written.
bool WritePbm(rastImage image, const std::string& path);
// A page of DrawPage(percent) as a G4 TIFF file; false when it could not be written.
bool WriteG4Tiff(double percent, const std::string& path);

}  // namespace a0page
