// The outline of black areas against a pixel-by-pixel reference.
#include <gtest/gtest.h>

#include "reference.h"

using namespace rastkit_test;

namespace {

// Black pixels with a white 4-neighbour inside the picture; the sides count as black.
Bits ReferenceEdges(const Bits& b) {
  // Serves as the plain definition the tile-based code is compared with. Because positions outside
  // the picture count as black, a black pixel on the border is an edge only if a neighbour inside
  // the picture is white.
  Bits e(b.rows, b.columns);
  auto black = [&](int x, int y) { return x < 0 || y < 0 || x >= b.columns || y >= b.rows || b.at(x, y); };
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.columns; ++x)
      e.at(x, y) = b.at(x, y) && !(black(x - 1, y) && black(x + 1, y) && black(x, y - 1) && black(x, y + 1));
  return e;
}

// Owns three images of one size and frees them when it goes out of scope, also when an ASSERT
// leaves the test early.
struct Images {
  rastImage current, source, output;
  explicit Images(const Bits& b)
      : current(rastAllocImage(b.rows, b.columns)), source(MakeImage(b)), output(rastAllocImage(b.rows, b.columns)) {}
  ~Images() {
    rastFreeImage(current);
    rastFreeImage(source);
    rastFreeImage(output);
  }
};

Bits Square(int rows, int columns, int x0, int y0, int x1, int y1) {
  Bits b(rows, columns);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) b.at(x, y) = 1;
  return b;
}

TEST(EdgeExtract, MatchesTheReferenceOnEveryKindOfTile) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    // 96 by 128 pixels make three by four whole tiles of 32.
    Bits b = RandomBits(96, 128, seed);
    Images im(b);
    ASSERT_EQ(rastEdgeExtract(im.current, im.source, im.output), 1);
    EXPECT_EQ(Read(im.output), ReferenceEdges(b)) << seed;
    EXPECT_EQ(Read(im.source), b) << "the source is left as it was";
  }
}

// A solid square of side n has 4 * (n - 1) outline pixels: 4 * 31 for side 32, and 4 * 23 for the
// one from 20 to 43. The wholly black picture has none, since its sides count as black.
TEST(EdgeExtract, Shapes) {
  struct Case {
    const char* name;
    Bits bits;
    long outline;
  } cases[] = {
      {"3x3 square keeps its centre white", Square(40, 40, 5, 5, 7, 7), 8},
      {"single pixel", Square(40, 40, 20, 20, 20, 20), 1},
      {"black tile framed by white tiles", Square(96, 96, 32, 32, 63, 63), 4 * 31},
      {"whole picture black, padding included", Square(40, 40, 0, 0, 39, 39), 0},
      {"black square across a tile corner", Square(64, 64, 20, 20, 43, 43), 4 * 23},
  };
  for (const Case& c : cases) {
    Images im(c.bits);
    ASSERT_EQ(rastEdgeExtract(im.current, im.source, im.output), 1) << c.name;
    Bits out = Read(im.output);
    EXPECT_EQ(out.count(), c.outline) << c.name;
    EXPECT_EQ(out, ReferenceEdges(c.bits)) << c.name;
  }
}

TEST(EdgeExtract, FailureGivesThePickBackAndLeavesNoOutline) {
  Bits b = RandomBits(64, 64, 9);
  Images im(b);
  EXPECT_EQ(rastEdgeExtract(nullptr, im.source, im.output), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_IMAGE);
  {
    FailingAllocator failing;
    EXPECT_EQ(rastEdgeExtract(im.current, im.source, im.output), 0);
  }
  EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
  // After the memory failure the source's picture is found in the current image and the source is
  // white, unlike after a success, where the source keeps its pixels.
  EXPECT_EQ(Read(im.current), b);
  EXPECT_EQ(rastImageIsAllWhite(im.source), 1);
  EXPECT_EQ(rastImageIsAllWhite(im.output), 1);
}

}  // namespace
