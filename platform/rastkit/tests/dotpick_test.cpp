// Speckle selection against a plain flood fill of the same pictures.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "reference.h"

using namespace rastkit_test;

namespace {

// The reference: the objects of `color` wholly inside the window with extents within limit;
// the picture's last four columns and rows are never inside.
Bits Expected(const Bits& page, int color, int x0, int y0, int x1, int y1, double limit) {
  // The fill runs over the whole page and not just the window, so an object that crosses the
  // window's edge is measured in full and then rejected as a whole.
  Bits seen(page.rows, page.columns), out(page.rows, page.columns);
  for (int sy = 0; sy < page.rows; ++sy)
    for (int sx = 0; sx < page.columns; ++sx) {
      if (seen.at(sx, sy) || page.at(sx, sy) != color) continue;
      std::vector<std::pair<int, int>> object, stack{{sx, sy}};
      // Pixels are marked when pushed, not when popped, so none enters the stack twice.
      seen.at(sx, sy) = 1;
      int ax = sx, bx = sx, ay = sy, by = sy;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        object.push_back({x, y});
        ax = std::min(ax, x), bx = std::max(bx, x), ay = std::min(ay, y), by = std::max(by, y);
        // Diagonal neighbours count as joined. The pixel itself is also visited at dx = dy = 0,
        // but it is already marked.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= page.columns || ny >= page.rows || seen.at(nx, ny) ||
                page.at(nx, ny) != color)
              continue;
            seen.at(nx, ny) = 1;
            stack.push_back({nx, ny});
          }
      }
      // Extents are differences of coordinates, not pixel counts: limit 0 admits a single pixel,
      // and limit 3 an object up to 4 pixels wide and high.
      if (ax >= x0 && bx <= x1 && ay >= y0 && by <= y1 && bx - ax <= limit && by - ay <= limit)
        for (auto [x, y] : object) out.at(x, y) = 1;
    }
  return out;
}

// Objects whose parts start apart and join lower down: a U whose small arms make a large
// object, and a V whose arms make a small one.
Bits JoinedArms() {
  // The U covers columns 5 to 10 and rows 2 to 5, extents 5 and 3, so limit 3 refuses it although
  // its arms alone would pass. The V has extents 2 and 2 and is joined only diagonally, through
  // (21, 4).
  Bits page(90, 130);
  for (int y = 2; y <= 5; ++y) page.at(5, y) = page.at(10, y) = 1;
  for (int x = 5; x <= 10; ++x) page.at(x, 5) = 1;
  for (int y = 2; y <= 3; ++y) page.at(20, y) = page.at(22, y) = 1;
  page.at(21, 4) = 1;
  return page;
}

TEST(SelectSpeckles, PicksTheSmallObjectsWhollyInsideTheWindow) {
  struct Case {
    int color;
    gExtents window;
    double limit;
  } cases[] = {
      {1, {0, 0, 129, 89}, 3}, {1, {0, 0, 129, 89}, 0},       {1, {10.7, 5.2, 100.9, 70.1}, 6},
      {0, {0, 0, 129, 89}, 2}, {1, {-50, -50, 500, 500}, 40}, {1, {60, 40, 60, 40}, 0},
  };
  // Seed 0 stands for the hand-made picture; the other seeds give random ones.
  for (unsigned seed : {3u, 4u, 0u}) {
    Bits page = seed ? RandomBits(90, 130, seed) : JoinedArms();
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " colour " << c.color << " limit " << c.limit
                                        << " window " << c.window.xmin << "," << c.window.ymin);
      rastImage source = MakeImage(page);
      rastImage target = rastAllocRegisterImage(source);
      rastGC gc = rastAllocGC();
      rastSetGCColor(gc, c.color);
      const int any = rastSelectSpeckles(source, target, &c.window, gc, c.limit);
      // Window limits are truncated to whole pixels and cut to the page: 10.7 becomes 10, -50
      // becomes 0, and with 130 columns xmax stops at 125, which leaves out columns 126 to 129.
      const Bits expected = Expected(page, c.color, std::max(0, static_cast<int>(c.window.xmin)),
                                     std::max(0, static_cast<int>(c.window.ymin)),
                                     std::min(page.columns - 5, static_cast<int>(c.window.xmax)),
                                     std::min(page.rows - 5, static_cast<int>(c.window.ymax)), c.limit);
      // The return value tells whether any object was picked, so finding none gives 0 just as a
      // failure does.
      EXPECT_EQ(any, expected.count() > 0 ? 1 : 0);
      EXPECT_TRUE(Read(target) == expected);
      EXPECT_TRUE(Read(source) == page);
      rastFreeGC(gc);
      rastFreeImage(target);
      rastFreeImage(source);
    }
  }
}

TEST(SelectSpeckles, FailsCleanlyWhenMemoryRunsOut) {
  Bits page = RandomBits(64, 64, 9);
  rastImage source = MakeImage(page);
  rastImage target = rastAllocRegisterImage(source);
  rastGC gc = rastAllocGC();
  gExtents all{0, 0, 63, 63};
  {
    // The images and the graphics context are made before this scope, so the selection's own
    // allocation is what has to fail.
    FailingAllocator failing;
    rastSetLastError(0);
    EXPECT_EQ(rastSelectSpeckles(source, target, &all, gc, 5), 0);
    EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
  }
  EXPECT_TRUE(Read(source) == page);
  rastFreeGC(gc);
  rastFreeImage(target);
  rastFreeImage(source);
}

}  // namespace
