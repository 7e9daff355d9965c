// Test support: a plain bit array as the reference for images, random drawing-like
// contents, and a guard that makes the kit's allocator fail.
#pragma once

#include <gtest/gtest.h>

#include "rastkit/kitalloc.h"
#include "rastkit/rastkit.h"

#include <cstdint>
#include <random>
#include <vector>

namespace rastkit_test {

struct Bits {
  int rows = 0, columns = 0;
  std::vector<std::uint8_t> px;
  Bits() = default;
  Bits(int r, int c) : rows(r), columns(c), px(static_cast<std::size_t>(r) * c, 0) {}
  std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * columns + x]; }
  std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * columns + x]; }
  long count() const {
    long n = 0;
    for (auto p : px) n += p;
    return n;
  }
  bool operator==(const Bits&) const = default;
};

inline Bits Read(rastImage image) {
  Bits b(static_cast<int>(rastGetImageHeight(image)), static_cast<int>(rastGetImageWidth(image)));
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.columns; ++x) b.at(x, y) = TPicturePixelIsBlack(image, x, y) ? 1 : 0;
  return b;
}

// Writes the reference into the image pixel by pixel through the row-run setter.
inline void Write(rastImage image, const Bits& b) {
  rastClearImage(image);
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.columns; ++x)
      if (b.at(x, y)) rastSetRowRun(image, y, x, x, 1);
}

// Contents with every kind of tile: white, black, sparse and dense stored tiles.
inline Bits RandomBits(int rows, int columns, unsigned seed) {
  std::mt19937 rng(seed);
  Bits b(rows, columns);
  for (int ty = 0; ty * 32 < rows; ++ty)
    for (int tx = 0; tx * 32 < columns; ++tx) {
      int kind = static_cast<int>(rng() % 4);  // 0 white, 1 black, 2 sparse, 3 dense
      for (int y = ty * 32; y < rows && y < ty * 32 + 32; ++y)
        for (int x = tx * 32; x < columns && x < tx * 32 + 32; ++x) {
          unsigned r = rng() % 16;
          b.at(x, y) = kind == 1 || (kind == 2 && r == 0) || (kind == 3 && r < 10);
        }
    }
  return b;
}

inline rastImage MakeImage(const Bits& b) {
  rastImage image = rastAllocImage(static_cast<std::uint32_t>(b.rows), static_cast<std::uint32_t>(b.columns));
  Write(image, b);
  rastPackBlackImage(image);
  rastPackWhiteImage(image);
  return image;
}

// A white page with an empty selection of its size and a context to draw strokes with.
struct DrawingPage {
  rastImage image;
  rastImage selection;
  rastGC gc = rastAllocGC();
  DrawingPage(std::uint32_t rows, std::uint32_t columns, double dpi = 0)
      : image(rastAllocImage(rows, columns)), selection(rastAllocRegisterImage(image)) {
    rastSetImageDPI(image, dpi, dpi);
    rastSetImageDPI(selection, dpi, dpi);
  }
  ~DrawingPage() {
    rastFreeGC(gc);
    rastFreeImage(selection);
    rastFreeImage(image);
  }
  DrawingPage(const DrawingPage&) = delete;
  DrawingPage& operator=(const DrawingPage&) = delete;
  // A stroke of the width with round caps.
  void Line(double x1, double y1, double x2, double y2, int width) {
    rastSetGCLineWidth(gc, width);
    const gLine l{x1, y1, x2, y2};
    ASSERT_EQ(rastLine(image, &l, gc), 1);
  }
};

// Makes every allocation of the kit fail while it lives.
struct FailingAllocator {
  explicit FailingAllocator(long after = 0) { KitFailAllocationsAfter(after); }
  ~FailingAllocator() { KitFailAllocationsAfter(-1); }
};

}  // namespace rastkit_test
