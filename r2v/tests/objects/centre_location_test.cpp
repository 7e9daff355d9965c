/*
 * Runs the centre line stages on small drawings and generated rasters and compares the resulting
 * frames with expected pictures or independent counts. A frame passes through the distance
 * transform, vrCenterLocate, vrConnect and VrThinning in that order, and StagesOf runs as many of
 * them as its number says. Each stage takes the frame over and returns it, so the test frees what
 * the last call returned; a stage that throws has already freed it. In the frames' values -1 is
 * white, and bit 15 marks a centre found by vrCenterLocate without disturbing the distance in the
 * lower bits.
 */
#include "objects/centre_location.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "objects/distance_transform.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"
#include "objects/thinning.h"

namespace {

using vrtest::Bitmap;
using vrtest::FromAscii;

class Centres : public VrEngineTest {};

// The pixels of a frame whose value passes the test, as ASCII rows over the bitmap's size.
template <class F>
std::vector<std::string> Picture(VrFrame* frame, std::int32_t width, std::int32_t height, F&& keep) {
  const auto grid = vrtest::FrameValues(frame, width, height);
  std::vector<std::string> rows(height, std::string(width, '.'));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (grid.at(x, y) > 0 || grid.at(x, y) < -1) rows[y][x] = keep(grid.at(x, y)) ? '#' : '.';
  return rows;
}
// Also true for white, -1; Picture filters that value out beforehand.
bool IsMarked(std::int32_t v) { return (v & 0x8000) != 0; }
bool IsPresent(std::int32_t v) { return v > 0; }

TEST_F(Centres, RidgeTableAndItsCharacteristicCodes) {
  unsigned char table[VR_RIDGE_TABLE_BYTES];
  vrCenterTable(table);
  int bits = 0;
  for (unsigned char b : table) bits += std::popcount(b);
  EXPECT_EQ(bits, 5398);
  // Codes have eight base-3 digits and run from 0 to 6560. At eight codes to a byte, 6560 = 820 *
  // 8 falls in byte 820 alone, so the other seven bits there have to stay clear.
  EXPECT_EQ(table[820] & 0x7F, 0);
  // A digit is 0 for a lower neighbour, 1 for an equal one and 2 for a higher one. Code 0 is thus
  // a peak and 3280, all ones, a plateau; both are centres. 738 = 729 + 9 and 246 = 243 + 3 are
  // lines through two opposite neighbours, and 6560, all twos, is a pit.
  const struct {
    int code;
    bool centre;
  } codes[] = {{0, true},     {82, true},   {738, true},  {246, true},  {1, true},     {3280, true},
               {6560, false}, {3241, true}, {121, false}, {2929, true}, {1089, false}, {6400, false}};
  for (const auto& c : codes) EXPECT_EQ(vrIsCenterCode(c.code), c.centre) << c.code;
  // Digits: equal right and left in a horizontal line.
  const std::uint16_t line[8] = {10, 0, 0, 0, 10, 0, 0, 0};
  // Neighbours 0 and 4 equal the pixel and the others are lower, which gives 3^0 + 3^4 = 1 + 81 =
  // 82.
  EXPECT_EQ(vrCenterPattern(10, line), 82);
  // Pixel and last neighbour carry the mark bit, the other neighbours do not. The result is 6560,
  // all digits 2, only if the mark is ignored: compared raw, 20 would be lower than 0x800A.
  const std::uint16_t larger[8] = {20, 20, 20, 20, 20, 20, 20, 0x8014};
  EXPECT_EQ(vrCenterPattern(0x800A, larger), 6560);
}

TEST_F(Centres, LocationMarksRidgesAndKeepsDistances) {
  // Corners of a band are ridge ends as well; the cases compare the columns (rows) away
  // from the band's ends.
  struct Case {
    const char* name;
    std::vector<std::string> art, marked;
    // Inclusive bounds of the pixels compared; pixels outside them may be marked or not.
    int x0, x1, y0, y1;
  };
  // In the band three rows high the distances are 10, 20, 10, so the middle row is the ridge. Two
  // equal rows or columns have no middle, and the tie goes to the upper row or the left column.
  const Case cases[] = {
      {"single pixel", {"#"}, {"#"}, 0, 0, 0, 0},
      {"three high", {"########", "########", "########"}, {"........", ".######.", "........"}, 1, 6, 0, 2},
      {"two high: upper row", {"########", "########"}, {"########", "........"}, 1, 6, 0, 1},
      {"two wide: left column", {"##", "##", "##", "##", "##"}, {"#.", "#.", "#.", "#.", "#."}, 0, 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap b = FromAscii(c.art);
    VrFrame* distances = vrtest::StagesOf(b, 1);
    // Copied out before the call, because vrCenterLocate works on the same frame and the old
    // values could not be read afterwards.
    const auto before = vrtest::FrameValues(distances, b.width, b.height);
    VrFrame* frame = vrCenterLocate(distances);
    const auto after = vrtest::FrameValues(frame, b.width, b.height);
    const auto marked = Picture(frame, b.width, b.height, IsMarked);
    for (int y = c.y0; y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1; ++x) EXPECT_EQ(marked[y][x], c.marked[y][x]) << x << "," << y;
    for (std::size_t i = 0; i < after.values.size(); ++i) {
      // Masking off bit 15 leaves the distance, so this shows that the mark is the sole change, in
      // white pixels as well.
      EXPECT_EQ(after.values[i] & 0x7FFF, before.values[i] & 0x7FFF);
    }
    VrFreeFrame(frame);
  }
}

TEST_F(Centres, ConnectionDropsLoneEdgePixelsAndKeepsLines) {
  VrFrame* frame = vrtest::StagesOf(FromAscii({"#"}), 3);
  // The frame itself survives with its record, but the run has lost its values because its one
  // pixel was dropped.
  EXPECT_EQ(frame->first->run[0].values, nullptr);
  VrFreeFrame(frame);
  // The first pixel touches the rest by a corner alone. It has to stay, so a diagonal neighbour
  // counts as a connection.
  const Bitmap line = FromAscii({"#......", ".######"});
  frame = vrtest::StagesOf(line, 3);
  EXPECT_EQ(Picture(frame, line.width, line.height, IsPresent), (std::vector<std::string>{"#......", ".######"}));
  VrFreeFrame(frame);
}

// Counts 8-connected pieces of the present pixels of a value grid.
int Pieces(const vrtest::ValueGrid& grid, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // Pixels outside the box stay white in the copy. Only positive values are counted, so white at
  // -1 and pixels with the mark bit still set are not part of a piece.
  Bitmap b(grid.width, grid.height);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) b.set(x, y, grid.at(x, y) > 0);
  return static_cast<int>(vrtest::ReferenceObjects(b).size());
}

TEST_F(Centres, EachDrawnStrokeHasOneConnectedCentreSet) {
  rastkit::OwnedImage image(rastAllocImage(420, 420));
  rastGC gc = rastAllocGC();
  for (int pen = 1; pen <= 9; ++pen) {
    rastSetGCLineWidth(gc, pen);
    // The strokes have to stay apart for the count below. The lines are at least 36 pixels from
    // each other, and the arcs, of radius 15, have centres 45 pixels apart and lie below the
    // lines.
    const gLine line{15.0 + 40 * pen, 20, 40.0 + 36 * pen, 200};
    rastLine(image.get(), &line, gc);
    const gArc arc{45.0 * pen, 320, 15, 0.2, 4.0};
    rastDrawArc(image.get(), &arc, gc);
  }
  rastFreeGC(gc);
  const Bitmap b = vrtest::FromImage(image.get());
  VrObjectSet* set = vrtest::Grab(b);
  // Nine pens with a line and an arc each. ASSERT stops the test if strokes have merged, since the
  // loop would then be checking other shapes.
  ASSERT_EQ(set->count, 18);
  for (const VrObject* o = set->objects; o != nullptr; o = o->next) {
    VrFrame* frame = vrtest::StagesOf(o, 3);
    const auto grid = vrtest::FrameValues(frame, b.width, b.height);
    // The grid covers the full raster, so the count is limited to the object's own bounding box.
    EXPECT_EQ(Pieces(grid, o->min_col, o->first_row, o->max_col, o->last_row), 1)
        << "object at " << o->min_col << "," << o->first_row;
    VrFreeFrame(frame);
  }
  VrFreeObjectSet(set);
}

// Where a noisy stroke narrows to a neck two pixels wide, the ridges on either side fall
// towards it and climbing never crossed it: these 4 px strokes from noisy 300 dpi scans came
// back in pieces. In the second, the lower piece ends in a one-pixel hook that points away
// from the upper piece, and the only runs of ink to it pass the neck's corners.
TEST_F(Centres, AStrokeThroughNecksKeepsOneCentreSet) {
  struct Case {
    const char* name;
    std::vector<std::string> art;
  };
  // The tightest place of the first picture is its eleventh row, "......##.....", with ink in
  // columns 6 and 7 alone. In the second it is the twelfth row, with columns 8 and 9.
  const Case cases[] = {
      {"necks of two pixels",
       {".......#####.", ".......####..", ".......####..", ".....######..", "......####...", ".....#####...",
        "......####...", ".....#####...", ".....####....", ".....####....", "......##.....", "....#.###....",
        ".....###.....", ".....###.....", "...#.###.....", "....#####....", "...#####.....", ".....##......",
        "....####.....", "....####.....", ".....###.....", ".....###.....", "...#####.....", ".....###....."}},
      {"a hooked end below a neck",
       {"##.####..........", "..#####..........", "....####.........", "..######.........", "....#####........",
        ".....###.........", "....#.#####......", "....######.......", ".......##.#......", "......####.......",
        "......#####......", "........##.......", "......#.###......", ".......#####.....", ".......#####.....",
        "........####.....", "........#####....", "........####.....", "........####.....", "........####.....",
        ".......######....", "........####....."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap b = FromAscii(c.art);
    VrFrame* frame = vrtest::StagesOf(b, 3);
    EXPECT_EQ(Pieces(vrtest::FrameValues(frame, b.width, b.height), 0, 0, b.width - 1, b.height - 1), 1);
    VrFreeFrame(frame);
  }
}

// ---------------------------------------------------------------------------------------
// Thinning

// A frame whose centre set is the bitmap's black pixels, each carrying a distinct value.
VrFrame* CentreSet(const Bitmap& b) {
  // The distance stage is run merely to get a frame with allocated values; the loop then
  // overwrites them, so that thinning sees the full bitmap as its centre set.
  VrFrame* frame = vrtest::StagesOf(b, 1);
  std::int16_t next = 10;
  for (FrameRecd* r = frame->first; r != nullptr; r = r->next) {
    VrForEachFrameRun(r, [&](VrFrameRun& run) {
      // Counts 11, 12 and so on up to 30000 and then starts again at 1. Values therefore stay
      // positive, which marks a pixel as present, and are distinct for up to 30000 pixels.
      for (int i = 0; i < run.length; ++i) run.values[i] = next = static_cast<std::int16_t>(next % 30000 + 1);
    });
  }
  return frame;
}

TEST_F(Centres, ThinningCases) {
  struct Case {
    const char* name;
    std::vector<std::string> art, thin;
  };
  // The small shapes fix which pixels go. The 2 x 2 block keeps its lower right pixel, and the
  // band keeps its lower row without the two end columns. A lone pixel and a line that is already
  // thin are left as they are.
  const Case cases[] = {
      {"already thin",
       {"#....#", ".#..#.", "..##..", "..#...", "..#..."},
       {"#....#", ".#..#.", "..##..", "..#...", "..#..."}},
      {"2 x 2 block", {"##", "##"}, {"..", ".#"}},
      {"band 2 x 8", {"########", "########"}, {"........", ".######."}},
      {"isolated pixel", {"#"}, {"#"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap b = FromAscii(c.art);
    VrFrame* frame = CentreSet(b);
    const auto before = vrtest::FrameValues(frame, b.width, b.height);
    frame = VrThinning(frame);
    const auto after = vrtest::FrameValues(frame, b.width, b.height);
    EXPECT_EQ(Picture(frame, b.width, b.height, IsPresent), c.thin);
    for (std::size_t i = 0; i < after.values.size(); ++i) {
      // Removed pixels have no value to compare. A survivor must carry its own number, which would
      // expose a value moved in from a neighbour.
      if (after.values[i] > 0) {
        EXPECT_EQ(after.values[i], before.values[i]);
      }
    }
    VrFreeFrame(frame);
  }
}

// Holes: 4-connected white pieces inside the box that do not reach its border.
int Holes(const Bitmap& b) {
  // The margin of one white pixel joins the outside into a single piece, even where the ink
  // reaches the bitmap's border. A 3 x 3 ring thus gives two pieces, the margin and the centre,
  // and so one hole.
  Bitmap white(b.width + 2, b.height + 2);
  for (int y = -1; y <= b.height; ++y)
    for (int x = -1; x <= b.width; ++x) white.set(x + 1, y + 1, !b.at(x, y));
  std::vector<int> label(white.pixels.size(), -1);
  int pieces = 0;
  for (int y = 0; y < white.height; ++y) {
    for (int x = 0; x < white.width; ++x) {
      if (!white.at(x, y) || label[y * white.width + x] >= 0) continue;
      std::vector<std::pair<int, int>> stack{{x, y}};
      // A pixel is labelled when it is pushed and not when it is popped, so it enters the stack
      // once.
      label[y * white.width + x] = pieces;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        // Only straight steps, because ink counts as connected across corners. A diagonal line of
        // ink must therefore separate the white on its two sides.
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = px + dx, ny = py + dy;
          if (white.at(nx, ny) && label[ny * white.width + nx] < 0) {
            label[ny * white.width + nx] = pieces;
            stack.push_back({nx, ny});
          }
        }
      }
      ++pieces;
    }
  }
  return pieces - 1;  // the outside
}

Bitmap Present(const vrtest::ValueGrid& grid) {
  Bitmap b(grid.width, grid.height);
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) b.set(x, y, grid.at(x, y) > 0);
  return b;
}

TEST_F(Centres, ThinningKeepsTopologyEndsAndValues) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // One object: the largest of a random blob raster, with every one-pixel gap of a row
    // bridged (thinning is checked on shapes without white channels one pixel wide).
    Bitmap blobs = vrtest::RandomBlobs(60, 50, 1 + seed % 3, seed);
    for (int y = 0; y < blobs.height; ++y)
      for (int x = 1; x + 1 < blobs.width; ++x)
        if (blobs.at(x - 1, y) && blobs.at(x + 1, y)) blobs.set(x, y);
    VrObjectSet* set = vrtest::Grab(blobs);
    const VrObject* largest = set->objects;
    for (const VrObject* o = set->objects; o != nullptr; o = o->next)
      if (o->pixel_count > largest->pixel_count) largest = o;
    // Copies the object's pixels into a bitmap of their own, as the set is freed on the next line.
    const Bitmap shape = vrtest::ObjectPixels(largest, blobs.width, blobs.height);
    VrFreeObjectSet(set);
    VrFrame* frame = CentreSet(shape);
    const auto before = vrtest::FrameValues(frame, shape.width, shape.height);
    frame = VrThinning(frame);
    const auto after = vrtest::FrameValues(frame, shape.width, shape.height);
    const Bitmap thin = Present(after);
    // One piece with the same number of holes means that thinning neither broke the shape nor
    // opened or closed a loop.
    EXPECT_EQ(vrtest::ReferenceObjects(thin).size(), 1u);
    EXPECT_EQ(Holes(thin), Holes(shape));
    for (int y = 0; y < shape.height; ++y) {
      for (int x = 0; x < shape.width; ++x) {
        if (!shape.at(x, y)) continue;
        int neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && shape.at(x + dx, y + dy);
        // A pixel with one neighbour is the end of a line and one with none is a lone pixel. Both
        // must survive, or lines would shrink from their ends.
        if (neighbours <= 1) {
          EXPECT_TRUE(thin.at(x, y)) << "end point lost at " << x << "," << y;
        }
        if (thin.at(x, y)) {
          EXPECT_EQ(after.at(x, y), before.at(x, y));
        }
        // One pixel wide: no 2 x 2 block survives.
        if (thin.at(x, y) && thin.at(x + 1, y) && thin.at(x, y + 1) && thin.at(x + 1, y + 1)) {
          ADD_FAILURE() << "2 x 2 block at " << x << "," << y;
        }
      }
    }
    VrFreeFrame(frame);
  }
}

TEST_F(Centres, OutOfMemoryInTheScansFreesTheFrame) {
  // Wider than the scans' fixed row lists: a comb of 200 teeth.
  Bitmap comb(600, 12);
  for (int x = 0; x < 600; ++x) comb.set(x, 11);
  for (int x = 0; x < 600; x += 3)
    for (int y = 0; y < 11; ++y) comb.set(x, y);
  for (int stage = 2; stage <= 4; ++stage) {
    SCOPED_TRACE(stage);
    // The input is made by the stages before the one under test, while allocations still succeed.
    VrFrame* frame = vrtest::StagesOf(comb, stage - 1);
    // Zero makes the very next allocation fail, so the stage has to allocate at least once. If it
    // does not, the ADD_FAILURE below reports it.
    KitFailAllocationsAfter(0);
    try {
      switch (stage) {
        case 2: frame = vrCenterLocate(frame); break;
        case 3: frame = vrConnect(frame); break;
        default: frame = VrThinning(frame); break;
      }
      ADD_FAILURE() << "no failure";
    } catch (const VrFatalError& e) {
      const char* texts[] = {"vrCenterLocate - Insufficient memory", "vrConnect - Insufficient memory",
                             "VrThinning - Insufficient memory"};
      EXPECT_STREQ(e.what(), texts[stage - 2]);
      // The stage freed the frame before throwing and the assignment did not take place, so this
      // variable still holds the old address. Clearing it prevents a second free below.
      frame = nullptr;
    }
    KitFailAllocationsAfter(-1);
    VrFreeFrame(frame);
    EXPECT_EQ(MemoryUsed(), 0u);
  }
}

}  // namespace
