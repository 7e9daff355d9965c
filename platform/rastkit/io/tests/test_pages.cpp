/*
 * Builds one-bit test pages in memory, finds the first pixel where two of them differ, and writes
 * a page out as a TIFF. Both page builders start from MakeBitRows and from then on only add black
 * pixels, so they rely on it to hand back a white page. Each call seeds its own random engine, so
 * calls share no state.
 */
#include "test_pages.h"

#include "rastkit/rasterfile.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace rastkit::testing {

BitRows RandomPage(std::int32_t width, std::int32_t height, double blackShare, std::uint32_t seed) {
  BitRows page;
  MakeBitRows(width, height, page);
  std::mt19937 rng(seed);
  std::bernoulli_distribution black(blackShare);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // Pixels are packed eight to a byte with the leftmost in the highest bit: x = 10 falls in
      // byte 1 with mask 0x80 >> 2 = 0x20.
      if (black(rng)) page.Row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return page;
}

BitRows DrawingPage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  BitRows page;
  MakeBitRows(width, height, page);
  std::mt19937 rng(seed);
  // Ranges are half-open and clamped to the page, so the callers below may pass boxes that hang
  // over an edge; one wholly outside shrinks to zero width or height.
  auto box = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    for (std::int32_t y = y0; y < y1; ++y) FillBlack(page.Row(y), x0, x1);
  };
  // Both bounds are inclusive, so width and height must be at least 1.
  std::uniform_int_distribution<std::int32_t> xs(0, width - 1), ys(0, height - 1);
  const std::int32_t pen = std::max(1, width / 1000);
  // A frame, grid lines and ruled boxes, as on a drawing sheet.
  box(0, 0, width, pen);
  box(0, height - pen, width, height);
  box(0, 0, pen, height);
  box(width - pen, 0, width, height);
  // The product is taken in 64 bits before dividing; 1800 x 700 gives 1,260,000 / 400,000 = 3, so
  // 23 lines.
  const int lines = 20 + static_cast<int>(static_cast<std::int64_t>(width) * height / 400000);
  for (int i = 0; i < lines; ++i) {
    const std::int32_t x = xs(rng), y = ys(rng);
    const std::int32_t len = 1 + (xs(rng) + ys(rng)) / 3;
    if (i % 2) {
      box(x, y, x + len, y + pen);
    } else {
      box(x, y, x + pen, y + len);
    }
  }
  // Diagonal strokes (stair steps stress the vertical modes).
  for (int i = 0; i < lines / 4; ++i) {
    std::int32_t x = xs(rng), y = ys(rng);
    // Gives -1, 1, 1 for i % 3 = 0, 1, 2; without the special case the middle one would be 0 and
    // draw a vertical bar.
    const int dx = (i % 3) - 1 == 0 ? 1 : (i % 3) - 1;
    for (int s = 0; s < 400 && y < height; ++s, ++y, x += dx) box(x, y, x + 2 * pen, y + 1);
  }
  // Text-like blobs: small dense clusters.
  for (int i = 0; i < lines * 4; ++i) {
    const std::int32_t x = xs(rng), y = ys(rng);
    for (int s = 0; s < 6; ++s) box(x + (s * 3) % 11, y + s * 2, x + (s * 3) % 11 + 3, y + s * 2 + 3);
  }
  return page;
}

std::string FirstDifference(const BitRows& a, const BitRows& b) {
  if (a.width != b.width || a.height != b.height) {
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
  }
  for (std::int32_t y = 0; y < a.height; ++y) {
    for (std::int32_t x = 0; x < a.width; ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

void WriteDrawingPageTiff(const std::string& path, std::int32_t width, std::int32_t height, std::uint32_t seed) {
  BitRows page = DrawingPage(width, height, seed);
  page.xdpi = page.ydpi = 400;
  std::FILE* f = std::fopen(path.c_str(), "wb+");
  if (!f) return;
  WriteRasterPage(f, page, RAST_FORMAT_TIFF);
  std::fclose(f);
}

}  // namespace rastkit::testing
