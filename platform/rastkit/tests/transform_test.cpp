/*
 * Checks the kit's turns, shifts, mirrors, scalings, canvas changes and transposition of
 * two-colour images against pictures worked out pixel by pixel. Exact maps are compared with Map,
 * which sends each black pixel of a Bits page to its new place; scalings are checked backwards,
 * from each result pixel to its source. Small rotations may put a pixel one place off, so
 * TurnSmall and Turned supply the exact position and the tests allow for that neighbour. Several
 * tests also compare the kit's memory before and after with a failing allocator, to pin down who
 * releases the image, so everything they create has to be freed before the last comparison.
 */
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace rastkit_test;

namespace {

constexpr double kPi = std::numbers::pi;

// Sends every black pixel through `to` and drops those that land off the page; places nothing
// lands on stay white. This suits maps that are one to one, such as turns, mirrors and shifts. An
// enlargement would leave gaps, so scaling tests look up the source pixel instead.
Bits Map(const Bits& in, int rows, int columns, auto to) {
  Bits out(rows, columns);
  for (int y = 0; y < in.rows; ++y)
    for (int x = 0; x < in.columns; ++x)
      if (in.at(x, y)) {
        auto [nx, ny] = to(x, y);
        if (nx >= 0 && ny >= 0 && nx < columns && ny < rows) out.at(nx, ny) = 1;
      }
  return out;
}

struct Centroid {
  double x = 0, y = 0;
};
// Averages the centres of the black pixels, hence the 0.5: columns 100 to 159 average to exactly
// 130. A page without black would divide by zero, so callers pass one with ink.
Centroid CentreOf(const Bits& b) {
  Centroid c;
  long n = 0;
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.columns; ++x)
      if (b.at(x, y)) c.x += x + 0.5, c.y += y + 0.5, ++n;
  c.x /= n;
  c.y /= n;
  return c;
}

TEST(Rotation, QuarterTurnsOfTheWholeImageAreExact) {
  std::size_t base = KitMemoryInUse();
  Bits ref = RandomBits(70, 100, 41);
  rastImage image = MakeImage(ref);
  // The row resolution comes first, then the column resolution. A quarter turn exchanges them, so
  // the turned image must have 400 along its rows.
  rastSetImageDPI(image, 200, 400);
  int w = 100, h = 70;
  struct Turn {
    double angle;
    int rows, columns;
    // Gives the new column and row of a pixel. For a quarter turn of this page of 100 columns, (x,
    // y) goes to (y, 99 - x): the top right pixel (99, 0) lands on (0, 0), so positive angles turn
    // counter-clockwise.
    std::function<std::pair<int, int>(int, int)> to;
  } turns[] = {
      {kPi / 2, w, h,
       [&](int x, int y) {
         return std::pair{y, w - 1 - x};
       }},
      {kPi, h, w,
       [&](int x, int y) {
         return std::pair{w - 1 - x, h - 1 - y};
       }},
      {-kPi / 2, w, h,
       [&](int x, int y) {
         return std::pair{h - 1 - y, x};
       }},
  };
  for (const Turn& t : turns) {
    rastImage out = rastRotateImage(image, t.angle, nullptr, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(Read(out), Map(ref, t.rows, t.columns, t.to)) << t.angle;
    // Only the quarter turns have as many rows as the page had columns; the half turn keeps its
    // resolutions.
    if (t.rows == w) {
      EXPECT_EQ(rastGetImageRowDPI(out), 400);
    }
    rastFreeImage(out);
  }
  // copy = 0 consumes the image.
  rastImage turned = rastRotateImage(image, kPi / 2, nullptr, 0);
  ASSERT_TRUE(turned);
  rastFreeImage(turned);
  EXPECT_EQ(KitMemoryInUse(), base);  // the old image went with the call
}

TEST(Rotation, SameCanvasRotationAboutAPoint) {
  Bits ref = RandomBits(64, 64, 42);
  rastImage image = MakeImage(ref);
  gPoint c{32, 32};
  rastImage half = rastRotateImageData(image, &c, kPi, 1);
  // The centre of pixel x lies at x + 0.5 and turns about 32 to 63.5 - x, which is pixel 63 - x.
  // The point is thus a corner between pixels, not a pixel.
  EXPECT_EQ(Read(half), Map(ref, 64, 64, [](int x, int y) { return std::pair{63 - x, 63 - y}; }));
  rastFreeImage(half);

  // An arbitrary angle keeps the black area and turns the content about the point.
  Bits block(200, 200);
  for (int y = 80; y < 120; ++y)
    for (int x = 100; x < 160; ++x) block.at(x, y) = 1;
  rastImage bi = MakeImage(block);
  gPoint p{100, 100};
  rastImage turned = rastRotateImageData(bi, &p, 0.3, 0);  // consumes bi
  ASSERT_TRUE(turned);
  Bits r = Read(turned);
  // The block has 60 * 40 = 2400 pixels, so up to 72 may be gained or lost at the slanted edges.
  EXPECT_NEAR(r.count(), block.count(), block.count() * 0.03);
  Centroid got = CentreOf(r);
  // The block's centre (130, 100) turns counter-clockwise as seen (y down: upwards).
  EXPECT_NEAR(got.x, 100 + 30 * std::cos(0.3), 1.0);
  // The centre starts 30 to the right of the point, so it should arrive near (128.7, 91.1).
  EXPECT_NEAR(got.y, 100 - 30 * std::sin(0.3), 1.0);
  rastFreeImage(turned);
  rastFreeImage(image);
}

// Small angles go by whole-pixel shears: every pixel moves, none is lost or doubled, and
// each lands on the pixel under its exact image or a neighbour.
struct SmallTurn {
  int rows, columns;
  double angle;
  bool sameCanvas;  // about the point (0.4 w, 0.6 h) on the same canvas, else the grown canvas
};
// Both signs and both canvases occur. The last angle is a whole turn plus 0.1 and has to give the
// same result as 0.1.
constexpr SmallTurn kSmallTurns[] = {
    {70, 100, 0.7 * kPi / 180, false},
    {70, 100, -0.7 * kPi / 180, true},
    {130, 97, 0.05, false},
    {130, 97, -0.2, true},
    {64, 200, 0.34, false},
    {64, 200, -0.34, false},
    {96, 90, 2 * kPi + 0.1, true},
};

// The turned page and the exact maps from a pixel's centre to the pixel under its image.
struct Turned {
  // The point (sx, sy) of the source lands on (dx, dy) of the result. About a point the two are
  // equal; on a grown canvas they are the centres of the two pages.
  Bits got;
  double sx, sy, dx, dy, c, s;
  std::pair<int, int> Forward(int x, int y) const {
    double u = x + 0.5 - sx, v = y + 0.5 - sy;
    // With y running down, a positive angle lifts what lies to the right, hence the minus before u
    // * s. Using floor matters off the page: -0.3 must become -1, while a plain cast would give 0,
    // a pixel on the page.
    return {static_cast<int>(std::floor(dx + u * c + v * s)), static_cast<int>(std::floor(dy - u * s + v * c))};
  }
  // The inverse of Forward: the same cosine with the signs of the sine terms exchanged, going from
  // a pixel of the result to the source pixel under it.
  std::pair<int, int> Backward(int x, int y) const {
    double u = x + 0.5 - dx, v = y + 0.5 - dy;
    return {static_cast<int>(std::floor(sx + u * c - v * s)), static_cast<int>(std::floor(sy + u * s + v * c))};
  }
};

Turned TurnSmall(const Bits& page, const SmallTurn& t) {
  rastImage image = MakeImage(page);
  gPoint centre{0.4 * t.columns, 0.6 * t.rows};
  rastImage out =
      t.sameCanvas ? rastRotateImageData(image, &centre, t.angle, 1) : rastRotateImage(image, t.angle, nullptr, 1);
  // A failed rotation gives an empty page, so the comparisons in the tests fail instead of Read
  // being called on no image.
  Turned r{out ? Read(out) : Bits(), centre.x, centre.y, centre.x, centre.y, std::cos(t.angle), std::sin(t.angle)};
  // The size of the grown canvas is known only once the result has been read, so the centres are
  // put in afterwards.
  if (!t.sameCanvas) r.sx = t.columns / 2.0, r.sy = t.rows / 2.0, r.dx = r.got.columns / 2.0, r.dy = r.got.rows / 2.0;
  rastFreeImage(out);
  rastFreeImage(image);
  return r;
}

TEST(Rotation, SmallAnglesKeepEveryPixelNearItsExactPlace) {
  for (const SmallTurn& t : kSmallTurns) {
    SCOPED_TRACE(t.angle);
    // Isolated dots, 6 apart, far enough inside for none to leave the canvas.
    std::mt19937 rng(7);
    Bits dots(t.rows, t.columns);
    std::vector<std::pair<int, int>> placed;
    for (int y = 8; y + 8 < t.rows; y += 6)
      for (int x = 8; x + 8 < t.columns; x += 6)
        if (rng() % 3) {
          // A shift of 0 or 1 varies how dots sit on the grid but keeps neighbours at least 5
          // apart. After the turn the 3 by 3 search around one dot therefore cannot meet another.
          int px = x + static_cast<int>(rng() % 2), py = y + static_cast<int>(rng() % 2);
          dots.at(px, py) = 1;
          placed.push_back({px, py});
        }
    if (t.sameCanvas) {  // keep the dots near the centre of turn on the canvas
      for (auto it = placed.begin(); it != placed.end();) {
        // Keeps dots within 0.3 of the width and height of the turning point. With 97 columns that
        // is within 29.1 of column 38.8.
        bool inner = std::abs(it->first - 0.4 * t.columns) < 0.3 * t.columns &&
                     std::abs(it->second - 0.6 * t.rows) < 0.3 * t.rows;
        // The page and the list must lose the same dots, or the search below would look for one
        // that was never drawn.
        if (!inner) dots.at(it->first, it->second) = 0;
        it = inner ? it + 1 : placed.erase(it);
      }
    }
    Turned turned = TurnSmall(dots, t);
    const Bits& got = turned.got;
    EXPECT_EQ(got.count(), dots.count());
    for (auto [x, y] : placed) {
      auto [ex, ey] = turned.Forward(x, y);
      int near = 0;
      for (int ny = ey - 1; ny <= ey + 1; ++ny)
        for (int nx = ex - 1; nx <= ex + 1; ++nx)
          near += nx >= 0 && ny >= 0 && nx < got.columns && ny < got.rows && got.at(nx, ny);
      // Zero would mean that the dot strayed by more than one pixel or vanished, two that it was
      // doubled.
      EXPECT_EQ(near, 1) << x << "," << y;
    }
  }
}

TEST(Rotation, SmallAnglesKeepTheInkOfEveryKindOfTile) {
  for (const SmallTurn& t : kSmallTurns) {
    SCOPED_TRACE(t.angle);
    // White, black, sparse and dense tiles inside a white margin wide enough that no pixel
    // leaves the canvas: the ink is kept exactly. The nearest-pixel map keeps it roughly.
    Bits ref = RandomBits(t.rows, t.columns, 48);
    // On the same canvas the turn can push corners out, so a quarter of each side is kept white:
    // 25 columns and 17 rows on a page of 100 by 70. The grown canvas needs only 3.
    int mx = t.sameCanvas ? t.columns / 4 : 3, my = t.sameCanvas ? t.rows / 4 : 3;
    for (int y = 0; y < t.rows; ++y)
      for (int x = 0; x < t.columns; ++x)
        if (x < mx || y < my || x >= t.columns - mx || y >= t.rows - my) ref.at(x, y) = 0;
    Turned turned = TurnSmall(ref, t);
    const Bits& got = turned.got;
    EXPECT_EQ(got.count(), ref.count());
    // The same pixels as the nearest-pixel map, but for those moved by one.
    long differ = 0;
    for (int y = 0; y < got.rows; ++y)
      for (int x = 0; x < got.columns; ++x) {
        // Looks up the exact source pixel for every pixel of the result; one whose source is off
        // the page is expected to be white.
        auto [fx, fy] = turned.Backward(x, y);
        bool nearest = fx >= 0 && fy >= 0 && fx < t.columns && fy < t.rows && ref.at(fx, fy);
        differ += nearest != (got.at(x, y) != 0);
      }
    // A pixel moved by one place can count twice, once where it is missing and once where it
    // appears, so the limit is a fifth of the ink rather than zero.
    EXPECT_LT(differ, ref.count() / 5) << differ << " of " << ref.count();
  }
}

TEST(Rotation, SmallAngleRotationFailsCleanlyWithoutMemory) {
  std::size_t base = KitMemoryInUse();
  Bits ref = RandomBits(70, 100, 49);
  rastImage image = MakeImage(ref);
  // The level every failed call must come back to: the image alone, with no working memory left
  // behind.
  std::size_t withImage = KitMemoryInUse();
  // Lets the failure come one allocation later each time round, so every allocation of the
  // rotation fails once. The loop has no upper limit and ends with the first rotation that
  // succeeds.
  for (long after = 0;; ++after) {
    rastImage out;
    {
      FailingAllocator fail(after);
      out = rastRotateImage(image, 0.05, nullptr, 1);
    }
    if (out) {
      rastFreeImage(out);
      break;
    }
    EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
    EXPECT_EQ(KitMemoryInUse(), withImage);
  }
  // With copy = 1 neither the failures nor the final success may have changed the source.
  EXPECT_EQ(Read(image), ref);
  gPoint c{50, 35};
  {
    FailingAllocator fail(2);
    EXPECT_EQ(rastRotateImageData(image, &c, 0.05, 0), nullptr);  // consumed by the failure
  }
  EXPECT_EQ(KitMemoryInUse(), base);
}

TEST(Rotation, ConsumeRulesOnFailure) {
  std::size_t base = KitMemoryInUse();
  Bits ref = RandomBits(64, 64, 43);
  gPoint c{10, 10};
  // Memory: the consumed image is released with the failure.
  rastImage image = MakeImage(ref);
  {
    FailingAllocator fail;
    EXPECT_EQ(rastRotateImageData(image, &c, 0.5, 0), nullptr);
  }
  // The error is read once the failing allocator is gone, and it must have outlasted it.
  EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
  EXPECT_EQ(KitMemoryInUse(), base);
  // Another error keeps it.
  image = MakeImage(ref);
  // The missing point is found before the image is touched, so the caller still owns it, and the
  // following calls go on using it.
  EXPECT_EQ(rastRotateImageData(image, nullptr, 0.5, 0), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_ARGUMENT);
  EXPECT_EQ(Read(image), ref);
  // copy = 1 never releases it.
  {
    FailingAllocator fail;
    EXPECT_EQ(rastScaleImageData(image, &c, 2, 2, 1), nullptr);
  }
  EXPECT_EQ(Read(image), ref);
  // The translation releases the image whatever the error.
  EXPECT_EQ(rastTranslateImageData(image, 1e300, 0, 0), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
  EXPECT_EQ(KitMemoryInUse(), base);
}

TEST(Translation, ShiftsByTruncatedWholePixelsInPlaceOrCopy) {
  Bits ref = RandomBits(70, 90, 44);
  rastImage image = MakeImage(ref);
  rastImage copy = rastTranslateImageData(image, 5.9, -3.7, 1);
  // Truncation goes towards zero: 5.9 becomes 5 and -3.7 becomes -3, where rounding down would
  // give -4.
  EXPECT_EQ(Read(copy), Map(ref, 70, 90, [](int x, int y) { return std::pair{x + 5, y - 3}; }));
  rastImage same = rastTranslateImageData(image, -33, 40, 0);
  // With copy = 0 the shift works in the image itself and returns the same pointer, so there is
  // only one image to free.
  EXPECT_EQ(same, image);
  EXPECT_EQ(Read(image), Map(ref, 70, 90, [](int x, int y) { return std::pair{x - 33, y + 40}; }));
  // A shift of 500 rows on a page of 70 moves everything off, which is a valid result and not an
  // error.
  EXPECT_EQ(rastTranslateImageData(image, 0, 500, 0), image);
  EXPECT_TRUE(rastImageIsAllWhite(image));
  // Extreme maps give white pictures, not undefined arithmetic.
  gPoint far{1e300, -1e300};
  rastImage white = rastRotateImageData(copy, &far, 1.0, 1);
  ASSERT_TRUE(white);
  EXPECT_TRUE(rastImageIsAllWhite(white));
  rastFreeImage(white);
  gPoint origin{0, 0};
  // Only the fact that a picture comes back is checked here, not what is in it.
  white = rastScaleImageData(copy, &origin, 1e-300, 1e300, 1);
  ASSERT_TRUE(white);
  rastFreeImage(white);
  rastFreeImage(copy);
  rastFreeImage(image);
}

TEST(MirrorAndScale, SameCanvasMirrorAndScaleAboutAPoint) {
  Bits ref = RandomBits(64, 100, 45);
  rastImage image = MakeImage(ref);
  gPoint p{50, 32};
  rastImage m = rastMirrorImageData(image, &p, kPi / 2, 1);  // the vertical line x = 50
  // The angle gives the direction of the mirror line. A centre at x + 0.5 reflects in x = 50 to
  // 99.5 - x, which is pixel 99 - x.
  EXPECT_EQ(Read(m), Map(ref, 64, 100, [](int x, int y) { return std::pair{99 - x, y}; }));
  rastFreeImage(m);
  gPoint onDiagonal{40, 40};
  m = rastMirrorImageData(image, &onDiagonal, -kPi / 4, 1);  // down-right: the line y = x
  // The canvas keeps its 64 rows, so pixels from column 64 on are lost: (70, 10) would go to row
  // 70.
  EXPECT_EQ(Read(m), Map(ref, 64, 100, [](int x, int y) { return std::pair{y, x}; }));
  rastFreeImage(m);
  m = rastMirrorImageData(image, &p, 0, 1);  // the horizontal line y = 32
  EXPECT_EQ(Read(m), Map(ref, 64, 100, [](int x, int y) { return std::pair{x, 63 - y}; }));
  rastFreeImage(m);

  Bits block(100, 100);
  for (int y = 20; y < 30; ++y)
    for (int x = 20; x < 40; ++x) block.at(x, y) = 1;
  rastImage bi = MakeImage(block);
  gPoint origin{20, 20};
  // The 20 by 10 block grows away from its own top left corner, so it covers columns 20 to 59 and
  // rows 20 to 49. The pixels tested below lie just inside and just outside those limits.
  rastImage s = rastScaleImageData(bi, &origin, 3, 2, 1);  // rows x3, columns x2
  Bits r = Read(s);
  EXPECT_EQ(r.count(), 40 * 30);
  EXPECT_TRUE(r.at(20, 20) && r.at(59, 49));
  EXPECT_FALSE(r.at(60, 20) || r.at(20, 50));
  rastFreeImage(s);
  rastFreeImage(bi);
  rastFreeImage(image);
}

TEST(MirrorAndScale, HalvingAndDoublingTakeTheSourcePixelUnderEachCentre) {
  Bits ref = RandomBits(70, 100, 47);
  rastImage image = MakeImage(ref);
  for (gPoint p :
       {gPoint{0, 0}, gPoint{33, 17}, gPoint{50.5, 20.25}, gPoint{99, 3.75}, gPoint{1, 0}, gPoint{0.75, 2}}) {
    for (double fx : {0.5, 2.0}) {
      for (double fy : {0.5, 1.0, 2.0}) {
        // The row factor comes before the column factor.
        rastImage scaled = rastScaleImageData(image, &p, fy, fx, 1);
        ASSERT_TRUE(scaled);
        Bits got = Read(scaled), want(70, 100);
        for (int y = 0; y < 70; ++y)
          for (int x = 0; x < 100; ++x) {
            // When halving, a centre often falls exactly between two source pixels: for p.x = 33
            // and x = 40 it is 33 + 7.5 / 0.5 = 48, and pixel 48 is the one expected. The 1e-9
            // keeps rounding from slipping to the pixel before.
            int sx = static_cast<int>(std::floor(p.x + (x + 0.5 - p.x) / fx + 1e-9));
            int sy = static_cast<int>(std::floor(p.y + (y + 0.5 - p.y) / fy + 1e-9));
            want.at(x, y) = sx >= 0 && sy >= 0 && sx < 100 && sy < 70 && ref.at(sx, sy);
          }
        EXPECT_EQ(got, want) << p.x << "," << p.y << " columns x" << fx << " rows x" << fy;
        rastFreeImage(scaled);
      }
    }
  }
  rastFreeImage(image);
}

TEST(MirrorAndScale, WholeImageScalingAndWindows) {
  Bits ref = RandomBits(64, 96, 46);
  rastImage image = MakeImage(ref);
  rastSetImageDPI(image, 100, 200);
  // Here the column factor comes first, the reverse of rastScaleImageData: 96 columns become 192
  // and 64 rows become 32. The resolutions are multiplied by the same factors.
  rastImage twice = rastScaleImage(image, 2, 0.5);
  ASSERT_TRUE(twice);
  EXPECT_EQ(rastGetImageWidth(twice), 192u);
  EXPECT_EQ(rastGetImageHeight(twice), 32u);
  EXPECT_EQ(rastGetImageColumnDPI(twice), 400);
  EXPECT_EQ(rastGetImageRowDPI(twice), 50);
  Bits got2 = Read(twice);  // nearest pixels: column x / 2, row 2 y + 1
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 192; ++x) ASSERT_EQ(got2.at(x, y), ref.at(x / 2, 2 * y + 1)) << x << "," << y;
  rastFreeImage(twice);

  // At scale 1 a window is copied, whether the width counts the last column or not.
  gExtents win{10, 5, 49, 44};
  // The window spans columns 10 to 49 inclusive, which is 40 pixels, though its corners differ by
  // only 39. Either number has to mean scale 1.
  for (double width : {40.0, 39.0}) {
    rastImage part = rastScaleImageWindow(image, width, width, &win);
    ASSERT_TRUE(part);
    Bits got = Read(part);
    for (int y = 0; y < got.rows; ++y)
      for (int x = 0; x < got.columns; ++x) ASSERT_EQ(got.at(x, y), ref.at(x + 10, y + 5));
    rastFreeImage(part);
  }
  gExtents outside{90, 60, 109, 79};  // partly outside: white there
  rastImage part = rastScaleImageWindow(image, 20, 20, &outside);
  Bits got = Read(part);
  // The page ends at column 95 and row 63, so only the first 6 columns and 4 rows of the window
  // lie on it.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(got.at(x, y), x < 6 && y < 4 ? ref.at(90 + x, 60 + y) : 0);
  rastFreeImage(part);
  rastFreeImage(image);
}

TEST(Canvas, ResizeKeepsContentsTopLeft) {
  Bits ref(40, 40);
  for (auto& p : ref.px) p = 1;  // black tiles cut by the edge
  rastImage image = MakeImage(ref);
  // The number of rows comes first and is truncated, 70.4 giving 70. Although 40 is not a whole
  // number of tiles, the added area must be white right from the old edge.
  rastImage big = rastResizeImage(image, 70.4, 100);
  ASSERT_TRUE(big);
  EXPECT_EQ(Read(big), Map(ref, 70, 100, [](int x, int y) { return std::pair{x, y}; }));
  // Shrinks to 10 rows and 33 columns, all inside the black part, so every pixel must be black.
  rastImage small = rastResizeImage(big, 10, 33);
  EXPECT_EQ(Read(small).count(), 10 * 33);
  rastSetLastError(0);
  EXPECT_EQ(rastResizeImage(image, 2e6, 10), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_TOO_LARGE);
  EXPECT_EQ(rastResizeImage(image, 0, 10), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
  rastFreeImage(small);
  rastFreeImage(big);
  rastFreeImage(image);
}

TEST(Canvas, TileMirrorsRoundUpToWholeTiles) {
  Bits ref = RandomBits(100, 70, 47);
  for (int x = 0; x < 70; ++x)
    for (int y = 96; y < 100; ++y) ref.at(x, y) = 1;  // black bottom tiles cut by the edge
  rastImage image = MakeImage(ref);
  ASSERT_EQ(rastHorizontalMirrorImage(image, 0, 0), image);
  // Tiles are 32 pixels wide and high: 100 rows grow to 4 * 32 = 128, and 70 columns grow to 3 *
  // 32 = 96 below.
  EXPECT_EQ(rastGetImageHeight(image), 128u);
  // The mirror turns the rounded height, not the old one, so row 0 goes to row 127 and the 28
  // padding rows come out white at the top.
  EXPECT_EQ(Read(image), Map(ref, 128, 70, [](int x, int y) { return std::pair{x, 127 - y}; }));
  ASSERT_EQ(rastVerticalMirrorImage(image, 0, 0), image);
  EXPECT_EQ(rastGetImageWidth(image), 96u);
  EXPECT_EQ(Read(image), Map(ref, 128, 96, [](int x, int y) { return std::pair{95 - x, 127 - y}; }));
  rastUndoEnableImage(image);
  rastSetLastError(0);
  // Refused once undo is enabled. The null result does not release the image, which is still freed
  // below.
  EXPECT_EQ(rastVerticalMirrorImage(image, 0, 0), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_UNDO_ACTIVE);
  rastFreeImage(image);
}

TEST(Canvas, TransposeEvenWithoutMemory) {
  Bits ref = RandomBits(70, 100, 48);
  rastImage image = MakeImage(ref);
  Bits t = Map(ref, 100, 70, [](int x, int y) { return std::pair{y, x}; });
  ASSERT_TRUE(MirrorDiagonalTPicture(image));
  EXPECT_EQ(Read(image), t);
  {
    FailingAllocator fail;
    // The transposition has to undo the first one with no allocation succeeding, and bring back
    // the 70 by 100 shape as well.
    MirrorDiagonaTPicturePanic(image);  // back, by following cycles in place
  }
  EXPECT_EQ(Read(image), ref);
  rastUndoProtectImage(image);
  // A protected image may not be transposed; the refusal is a 0 together with the error.
  EXPECT_EQ(MirrorDiagonalTPicture(image), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_UNDO_ACTIVE);
  rastFreeImage(image);
}

}  // namespace
