/*
 * Draws a repeatable test page, counts its black pixels and writes pages to disk. DrawPage lays
 * down a fixed frame and grid, then adds random strokes until an estimate of the ink reaches the
 * requested share. BlackPixels and WritePbm both walk an image row by row through its runs and
 * assume the page size of the header, while WriteG4Tiff draws its own page and hands it to the
 * kit's exporter. The caller of DrawPage owns the image and has to free it.
 */
#include "a0page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "rastkit/rastfile.h"

namespace a0page {

std::int64_t BlackPixels(rastImage image) {
  std::int32_t* runs = alloc_sline(kColumns);
  std::int64_t n = 0;
  for (std::uint32_t y = 0; y < kRows; ++y) {
    rastGetRowRuns(image, static_cast<std::int32_t>(y), 0, kColumns - 1, runs);
    // Runs are pairs of start and end column, the end excluded, closed by -1: 3, 7, 10, 12, -1
    // counts 4 + 2 = 6 pixels.
    for (const std::int32_t* r = runs; r[0] != -1; r += 2) n += r[1] - r[0];
  }
  free_sline(runs);
  return n;
}

rastImage DrawPage(double percent) {
  rastImage image = rastAllocImage(kRows, kColumns);
  rastSetImageDPI(image, 400, 400);
  rastGC gc = rastAllocGC();
  auto line = [&](double x1, double y1, double x2, double y2, int pen) {
    rastSetGCLineWidth(gc, pen);
    const gLine l{x1, y1, x2, y2};
    rastLine(image, &l, gc);
  };
  // Border and title block.
  const double m = 400;
  line(m, m, kColumns - m, m, 9);
  line(kColumns - m, m, kColumns - m, kRows - m, 9);
  line(kColumns - m, kRows - m, m, kRows - m, 9);
  line(m, kRows - m, m, m, 9);
  const double tx = kColumns - m - 7000, ty = kRows - m - 2800;
  for (int i = 0; i <= 7; ++i) line(tx, ty + 400 * i, kColumns - m, ty + 400 * i, 3);
  for (int i = 0; i <= 6; ++i) line(tx + 1000 * i + (i ? 0 : 0), ty, tx + 1000 * i, kRows - m, 3);
  const double target = percent / 100 * kRows * kColumns;
  // The fixed seed makes the same percent give the same page on each run; adding or reordering
  // draws from it changes every later stroke.
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> ux(m + 300, kColumns - m - 300), uy(m + 300, ty - 300);
  std::uniform_int_distribution<int> pen(2, 9);
  // Estimated ink of the frame and grid, 781,080 pixels or about 0.32% of the page; a smaller
  // percent adds no strokes. Overlaps are counted again for each stroke, so BlackPixels gives the
  // real figure.
  double ink = 2.0 * (kColumns + kRows) * 9 + 7 * 7000 * 3 + 7 * 2800 * 3;
  while (ink < target) {
    const int w = pen(random);
    if (random() % 4 == 0) {
      const double r = 100 + random() % 900;
      // The whole circle, not just the arc, is kept 50 pixels inside the border and above the
      // title block.
      const double cx = std::clamp(ux(random), m + r + 50, kColumns - m - r - 50);
      const double cy = std::clamp(uy(random), m + r + 50, ty - r - 50);
      const double a = (random() % 628) / 100.0, sweep = 0.5 + (random() % 500) / 100.0;
      rastSetGCLineWidth(gc, w);
      const gArc arc{cx, cy, r, a, a + sweep};
      rastDrawArc(image, &arc, gc);
      ink += r * sweep * w;
    } else {
      const double x1 = ux(random), y1 = uy(random);
      const double length = 300 + random() % 3000,
                   angle = (random() % 4 == 0) ? (random() % 628) / 100.0 : (random() % 4) * M_PI / 2;
      const double x2 = std::clamp(x1 + length * std::cos(angle), m + 100, kColumns - m - 100);
      // Clamping can shorten or tilt a stroke, so its ink is taken from the final end points and
      // not from length.
      const double y2 = std::clamp(y1 + length * std::sin(angle), m + 100, ty - 100);
      line(x1, y1, x2, y2, w);
      ink += std::hypot(x2 - x1, y2 - y1) * w;
    }
  }
  rastFreeGC(gc);
  return image;
}

bool WritePbm(rastImage image, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P4\n%u %u\n", kColumns, kRows);
  std::vector<unsigned char> row((kColumns + 7) / 8);
  std::int32_t* runs = alloc_sline(kColumns);
  for (std::uint32_t y = 0; y < kRows; ++y) {
    // Bits are only ever set below, so the previous row has to be cleared first.
    std::fill(row.begin(), row.end(), 0);
    rastGetRowRuns(image, static_cast<std::int32_t>(y), 0, kColumns - 1, runs);
    // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
    for (const std::int32_t* r = runs; r[0] != -1; r += 2)
      for (std::int32_t x = r[0]; x < r[1]; ++x) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    std::fwrite(row.data(), 1, row.size(), file);
  }
  free_sline(runs);
  return std::fclose(file) == 0;
}

bool WriteG4Tiff(double percent, const std::string& path) {
  rastImage page = DrawPage(percent);
  std::FILE* file = std::fopen(path.c_str(), "wb+");
  // A file that failed to open skips the export, and the page is still freed below.
  const bool written = file && rastExportImage(file, page, 10, "", nullptr, nullptr) == 1;
  if (file) std::fclose(file);
  rastFreeImage(page);
  return written;
}

}  // namespace a0page
