// Object selection by seed fill and by labelling, against scipy's 8-connected labelling of
// random pages (testdata/raster/labels_*.txt, made by tools/raster/gen_labels.py), and the
// argument checks of the selection entries.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "rastkit/select.h"
#include "reference.h"

using namespace rastkit_test;

namespace {

// Both label tables are indexed by y * columns + x. Labels run from 1 to the count of their
// colour, and the seed fill test relies on each of them occurring at least once.
struct Labelled {
  Bits page;
  std::vector<int> black, white;  // label per pixel, row by row (0: the other colour)
  int blackCount = 0, whiteCount = 0;
};

// Reads the row and column counts, one word of '#' and other characters per row, then for black
// and for white a title, a count and one label per pixel. A file that cannot be opened is recorded
// as a failure and gives an empty result with counts of 0, so callers have to stop by themselves.
Labelled LoadLabels(const std::string& name) {
  const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/raster/labels_" + name + ".txt";
  std::ifstream in(path);
  Labelled l;
  if (!in) {
    ADD_FAILURE() << "cannot read " << path << " (made by tools/raster/gen_labels.py)";
    return l;
  }
  int rows = 0, columns = 0;
  in >> rows >> columns;
  l.page = Bits(rows, columns);
  for (int y = 0; y < rows; ++y) {
    std::string line;
    in >> line;
    for (int x = 0; x < columns; ++x) l.page.at(x, y) = line[static_cast<std::size_t>(x)] == '#';
  }
  // The pairs hold pointers, so the loop fills the fields of l although the pairs are temporary.
  // Black must come before white, in the order of the file; the title is read only to step over
  // it.
  for (auto [labels, count] : {std::pair{&l.black, &l.blackCount}, std::pair{&l.white, &l.whiteCount}}) {
    std::string title;
    in >> title >> *count;
    labels->resize(static_cast<std::size_t>(rows) * columns);
    for (int& v : *labels) in >> v;
  }
  // A failed read leaves the stream failed, so this one check at the end covers all the reads
  // above.
  EXPECT_TRUE(in) << path;
  return l;
}

// Starts inside out, so that the first pixel sets all four sides through min and max. Both corners
// are inclusive: a single pixel has x1 - x0 = 0.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

std::map<int, Box> Boxes(const Labelled& l, const std::vector<int>& labels) {
  std::map<int, Box> boxes;
  for (int y = 0; y < l.page.rows; ++y)
    for (int x = 0; x < l.page.columns; ++x) {
      int v = labels[static_cast<std::size_t>(y) * l.page.columns + x];
      if (!v) continue;
      // The first pixel of a label creates its inverted box here, so labels need not come in any
      // order.
      Box& b = boxes[v];
      b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
    }
  return boxes;
}

// The pixels of the labels `keep` accepts.
template <class Keep>
Bits Objects(const Labelled& l, const std::vector<int>& labels, Keep keep) {
  Bits out(l.page.rows, l.page.columns);
  // Label 0 is dropped before keep is asked, so a predicate may look its label up with boxes.at
  // without meeting a missing key.
  for (std::size_t i = 0; i < labels.size(); ++i) out.px[i] = labels[i] && keep(labels[i]);
  return out;
}

// Owns a page, an empty selection made to match it, and a context. The image must stay declared
// before the selection, because members are set up in that order and the selection is made from
// the image. Tests that set no colour rely on a new context selecting black.
struct SelectImages {
  rastImage image, selection;
  rastGC gc = rastAllocGC();
  explicit SelectImages(const Bits& page) : image(MakeImage(page)), selection(rastAllocRegisterImage(image)) {}
  ~SelectImages() {
    rastFreeGC(gc);
    rastFreeImage(selection);
    rastFreeImage(image);
  }
};

class Reference : public ::testing::TestWithParam<const char*> {};

// A seed on each object takes exactly that object, black and white, and nothing else.
TEST_P(Reference, SeedFillTakesEachLabelledObject) {
  const Labelled l = LoadLabels(GetParam());
  // Without labels the loops below would run zero times and check nothing.
  ASSERT_GT(l.blackCount, 0);
  for (int color : {1, 0}) {
    const std::vector<int>& labels = color ? l.black : l.white;
    const int count = color ? l.blackCount : l.whiteCount;
    for (int label = 1; label <= count; ++label) {
      std::size_t first = 0;
      while (labels[first] != label) ++first;
      // Turns the index back into column and row. On a page 90 columns wide index 205 is column
      // 25, row 2, giving the seed (25.7, 2.2). The fraction 0.7 would reach the next column if
      // the kit rounded instead of truncating.
      const gPoint seed{static_cast<double>(first % l.page.columns) + 0.7,
                        static_cast<double>(first / l.page.columns) + 0.2};
      // Needs a fresh page for each label, since the fill takes the object out of the image.
      SelectImages im(l.page);
      rastSetGCColor(im.gc, color);
      const gExtents all{-10, -10, 1e6, 1e6};
      ASSERT_EQ(rastSelectObject(im.image, im.selection, &seed, &all, im.gc), 1);
      const Bits expected = Objects(l, labels, [&](int v) { return v == label; });
      ASSERT_TRUE(Read(im.selection) == expected) << "colour " << color << " label " << label;
      Bits rest = l.page;
      // What is taken changes colour in the image: black objects turn white and white ones turn
      // black. In the selection both appear as black pixels.
      for (std::size_t i = 0; i < rest.px.size(); ++i)
        if (expected.px[i]) rest.px[i] = color ? 0 : 1;
      ASSERT_TRUE(Read(im.image) == rest) << "colour " << color << " label " << label;
    }
  }
}

// Seeds on several objects, repeated seeds and seeds on the other colour.
TEST_P(Reference, SeedPointsTakeTheirObjectsOnce) {
  const Labelled l = LoadLabels(GetParam());
  std::vector<gPoint> seeds;
  std::map<int, bool> hit;
  // Takes every 37th pixel, whatever its colour. Only black ones are noted in hit, so the seeds on
  // white must add nothing.
  for (std::size_t i = 0; i < l.black.size(); i += 37) {
    seeds.push_back({static_cast<double>(i % l.page.columns), static_cast<double>(i / l.page.columns)});
    if (l.black[i]) hit[l.black[i]] = true;
  }
  // By the time this repeated seed is used its object has already left the image, and that must
  // neither put it back nor count as an error.
  seeds.push_back(seeds.front());
  SelectImages im(l.page);
  // The list borrows the vector's storage, so seeds must not grow after this point.
  gPline list{{}, static_cast<std::int32_t>(seeds.size()), 0, 0, seeds.data()};
  const gExtents all{0, 0, 1e6, 1e6};
  ASSERT_EQ(rastSelectObjectPoints(im.image, im.selection, &list, &all, im.gc), 1);
  EXPECT_TRUE(Read(im.selection) == Objects(l, l.black, [&](int v) { return hit.count(v) > 0; }));
}

// Window objects and speckles keep the objects whose box passes the size test and lies
// inside the window, less the last four columns and rows of the page.
TEST_P(Reference, LabellingKeepsTheObjectsOfTheSizeRange) {
  const Labelled l = LoadLabels(GetParam());
  struct Case {
    gExtents window;
    double sizeMin, sizeMax;
    int outside;
  } cases[] = {
      {{0, 0, 1e6, 1e6}, 0, 1e6, 0},   {{0, 0, 1e6, 1e6}, 2, 6, 0}, {{0, 0, 1e6, 1e6}, 2, 6, 1},
      {{12.8, 9.1, 60, 50}, 3, 30, 0}, {{60, 50, 12, 9}, 1, 4, 1},  {{-30, -30, 20, 20}, 0, 3, 0},
  };
  const int w = l.page.columns, h = l.page.rows;
  for (int color : {1, 0}) {
    const auto& labels = color ? l.black : l.white;
    const auto boxes = Boxes(l, labels);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "colour " << color << " sizes " << c.sizeMin << ".." << c.sizeMax
                                        << " outside " << c.outside << " window " << c.window.xmin);
      const int x0 = std::max(0, static_cast<int>(std::min(c.window.xmin, c.window.xmax)));
      const int y0 = std::max(0, static_cast<int>(std::min(c.window.ymin, c.window.ymax)));
      // The last column is w - 1, and four columns less gives w - 5: on a page 90 wide the window
      // ends at column 85 at most. The corners are sorted and truncated first, so {60, 50, 12, 9}
      // means columns 12 to 60 and rows 9 to 50, the same as {12.8, 9.1, 60, 50}.
      const int x1 = std::min(w - 5, static_cast<int>(std::max(c.window.xmin, c.window.xmax)));
      const int y1 = std::min(h - 5, static_cast<int>(std::max(c.window.ymin, c.window.ymax)));
      auto inWindow = [&](const Box& b) { return b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1; };
      const int lo = static_cast<int>(c.sizeMin), hi = static_cast<int>(std::min(c.sizeMax, 1e5));
      const Bits objects = Objects(l, labels, [&](int v) {
        const Box& b = boxes.at(v);
        const int bw = b.x1 - b.x0, bh = b.y1 - b.y0;
        // One side is enough to reach the minimum, but both must stay within the maximum. Sizes
        // are differences of coordinates: for 2..6 a run of 3 pixels measures 2 by 0 and passes,
        // while a run of 8 measures 7 and fails.
        const bool sized = (bw >= lo || bh >= lo) && bw <= hi && bh <= hi;
        // The outside flag turns round the size test only; an object beyond the window is left out
        // either way.
        return inWindow(b) && sized != (c.outside != 0);
      });
      SelectImages im(l.page);
      // The colour is an argument here, while rastSelectSpeckles takes it from the context. The
      // answer is 1 only if something was selected.
      EXPECT_EQ(rastSelectWindowObjects(im.image, im.selection, &c.window, color, c.sizeMin, c.sizeMax, c.outside),
                objects.count() ? 1 : 0);
      EXPECT_TRUE(Read(im.selection) == objects);
      // Labelling copies the objects and leaves the page as it was, unlike the seed fill.
      EXPECT_TRUE(Read(im.image) == l.page);

      // Speckles have no minimum and no outside flag: all objects in the window with both sides up
      // to the maximum count, even in the cases that set those values.
      const Bits speckles = Objects(l, labels, [&](int v) {
        const Box& b = boxes.at(v);
        return inWindow(b) && b.x1 - b.x0 <= hi && b.y1 - b.y0 <= hi;
      });
      // The first pair's selection already holds the window objects, so speckles start from a new
      // one.
      SelectImages sp(l.page);
      rastSetGCColor(sp.gc, color);
      EXPECT_EQ(rastSelectSpeckles(sp.image, sp.selection, &c.window, sp.gc, c.sizeMax), speckles.count() ? 1 : 0);
      EXPECT_TRUE(Read(sp.selection) == speckles);
    }
  }
}

// Each name completes a file name, as in labels_sparse.txt, and every TEST_P above runs once per
// name.
INSTANTIATE_TEST_SUITE_P(Pages, Reference, ::testing::Values("sparse", "dense"));

// Builds a page from text, '#' being black. The first row sets the number of columns and each row
// is read up to its end, so all rows must be equally long and there must be at least one.
Bits FromRows(std::initializer_list<const char*> rows) {
  Bits b(static_cast<int>(rows.size()), static_cast<int>(std::string(*rows.begin()).size()));
  int y = 0;
  for (const char* r : rows) {
    for (int x = 0; r[x]; ++x) b.at(x, y) = r[x] == '#';
    ++y;
  }
  return b;
}

// An object crossing the window's edge is taken only up to the edge, and only the part
// connected inside the window.
TEST(SelectObject, IsCutAtTheWindow) {
  const Bits page = FromRows({
      "..........",
      ".########.",
      ".#......#.",
      ".#..##..#.",
      ".#......#.",
  });
  SelectImages im(page);
  // Both corners are inclusive, giving columns 1 to 4 and rows 1 to 4. The right arm is joined to
  // the seed only through columns past 4, so it stays; column 4 of the block is inside but touches
  // nothing that was taken.
  const gExtents window{1, 1, 4, 4};  // the U's left arm and top, not the block at column 4-5
  const gPoint seed{1, 3};
  ASSERT_EQ(rastSelectObject(im.image, im.selection, &seed, &window, im.gc), 1);
  const Bits expected = FromRows({
      "..........",
      ".####.....",
      ".#........",
      ".#........",
      ".#........",
  });
  EXPECT_TRUE(Read(im.selection) == expected);
  Bits rest = page;
  // What was selected has left the image; the cut-off remainder of the object stays there.
  for (std::size_t i = 0; i < rest.px.size(); ++i) rest.px[i] &= !expected.px[i];
  EXPECT_TRUE(Read(im.image) == rest);
}

// Picks at the page's corners and along its last row and column.
TEST(SelectObject, TakesObjectsAtThePageBorder) {
  Bits page(70, 75);
  for (int x = 0; x < 75; ++x) page.at(x, 69) = 1;  // last row
  for (int y = 0; y < 70; ++y) page.at(74, y) = 1;  // last column
  page.at(0, 0) = 1;
  const gExtents all{0, 0, 74, 69};
  // The last seed truncates to pixel (74, 69), the corner shared by the row and the column.
  for (gPoint seed : {gPoint{74, 0}, gPoint{0, 69}, gPoint{74.9, 69.9}}) {
    SelectImages im(page);
    ASSERT_EQ(rastSelectObject(im.image, im.selection, &seed, &all, im.gc), 1);
    // The row has 75 pixels and the column 70, of which the corner is already counted. The single
    // pixel at (0, 0) is not connected and must not add to it.
    EXPECT_EQ(Read(im.selection).count(), 75 + 69);
  }
  SelectImages im(page);
  const gPoint corner{0, 0};
  ASSERT_EQ(rastSelectObject(im.image, im.selection, &corner, &all, im.gc), 1);
  EXPECT_EQ(Read(im.selection).count(), 1);
}

// The polyline takes every object it crosses with what is connected to them, and none of its
// own pixels over white; the white form opens a path through the black it crosses.
TEST(SelectObjectPolyLines, TakesTheCrossedObjectsTogether) {
  const Bits page = FromRows({
      "....................",
      ".##....#.......###..",
      ".##....#.......#.#..",
      ".##....###.....###..",
      "...............#....",
      "..#.................",
  });
  // Row 2 crosses the bar at columns 1 and 2, the L at column 7 and the box at columns 15 and 17.
  // The pixel at (15, 4) comes along because it touches the box; the one at (2, 5) touches nothing
  // and stays.
  gPoint vertices[] = {{0, 2}, {19, 2}};
  gPline line{{}, 2, 0, 0, vertices};
  const gExtents all{0, 0, 19, 5};
  {
    SelectImages im(page);
    ASSERT_EQ(rastSelectObjectPolyLines(im.image, im.selection, &line, &all, im.gc), 1);
    EXPECT_TRUE(Read(im.selection) == FromRows({
                                          "....................",
                                          ".##....#.......###..",
                                          ".##....#.......#.#..",
                                          ".##....###.....###..",
                                          "...............#....",
                                          "....................",
                                      }));
    EXPECT_TRUE(Read(im.image) == FromRows({
                                      "....................",
                                      "....................",
                                      "....................",
                                      "....................",
                                      "....................",
                                      "..#.................",
                                  }));
  }
  {
    // White: a path opened through the box joins its hole to the background; the black
    // pixel it crossed stays black.
    SelectImages im(page);
    rastSetGCColor(im.gc, 0);
    // Runs from the hole of the box down to the last row, through the black pixel (16, 3). Without
    // that opening the hole would be a white object of its own.
    gPoint across[] = {{16, 2}, {16, 5}};
    gPline cut{{}, 2, 0, 0, across};
    ASSERT_EQ(rastSelectObjectPolyLines(im.image, im.selection, &cut, &all, im.gc), 1);
    Bits white = page;
    for (auto& p : white.px) p = !p;
    // Equality with the inverted page shows that the crossed pixel is not selected, though the
    // path ran over it.
    EXPECT_TRUE(Read(im.selection) == white);
    // All 120 pixels are black afterwards: the white ones were taken out and so turned black, and
    // the others were black before.
    EXPECT_EQ(Read(im.image).count(), 6 * 20);
  }
  // Two ways to select nothing without an error: a list with a single vertex, and a line on row 2
  // with a window that covers only rows 4 and 5.
  for (gPline nothing : {gPline{{}, 1, 0, 0, vertices}, line}) {
    SelectImages im(page);
    const gExtents away{0, 4, 1, 5};
    EXPECT_EQ(rastSelectObjectPolyLines(im.image, im.selection, &nothing, nothing.vertCount == 1 ? &all : &away, im.gc),
              0);
    EXPECT_EQ(rastGetLastError(), 0);
    EXPECT_TRUE(Read(im.image) == page);
    EXPECT_TRUE(rastImageIsAllWhite(im.selection));
  }
}

// Memory running out part way gives every taken pixel back.
TEST(SelectObject, GivesTheObjectBackWhenMemoryRunsOut) {
  const Labelled l = LoadLabels("dense");
  const gExtents all{0, 0, 1e6, 1e6};
  gPoint vertices[] = {{0, 0}, {89, 63}};
  gPline line{{}, 2, 0, 0, vertices};
  int failures = 0;
  for (long after : {0L, 1L, 3L, 8L, 20L}) {
    for (int polyline : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "after " << after << " polyline " << polyline);
      // The images are made before the allocator starts failing, so the failure can only hit the
      // selecting call itself.
      SelectImages im(l.page);
      int found;
      {
        FailingAllocator failing(after);
        found = polyline ? rastSelectObjectPolyLines(im.image, im.selection, &line, &all, im.gc)
                         : rastSelectObject(im.image, im.selection, &vertices[0], &all, im.gc);
      }
      // A run that had enough memory is no use here; the check after the loops asks for at least
      // three failures among the ten runs.
      if (found) continue;
      ++failures;
      EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
      // Pixels already moved when memory ran out must be back in the image, and the selection must
      // be empty again.
      EXPECT_TRUE(Read(im.image) == l.page);
      EXPECT_TRUE(rastImageIsAllWhite(im.selection));
    }
  }
  EXPECT_GT(failures, 2);
}

// Argument checks: the status, the error, and nothing changed.
TEST(SelectEntries, CheckTheirArgumentsFirst) {
  const Bits page = FromRows({"#####", "#...#", "#####"});
  SelectImages im(page);
  const gPoint p{0, 0}, bad{std::nan(""), 0};
  const gExtents all{0, 0, 4, 2}, nanWindow{0, std::nan(""), 4, 2}, outside{10, 10, 20, 20};
  gPoint v[] = {{0, 0}, {4, 2}};
  const gPline pl{{}, 2, 0, 0, v}, broken{{}, 2, 0, 0, nullptr};
  // Holds the outcome of a call that has already been made: the call runs while the Case is being
  // built, before the body of run starts.
  struct Case {
    const char* what;
    int result;
    int error;
  };
  // Reads the error left by the call in the argument, so no other kit call may come between them.
  // All cases share one pair of images, which works because every one of these calls must leave
  // both unchanged.
  auto run = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(rastGetLastError(), c.error);
    EXPECT_TRUE(Read(im.image) == page);
    EXPECT_TRUE(rastImageIsAllWhite(im.selection));
  };
  rastSetLastError(RAST_ERR_MEMORY);  // an earlier failure does not leak into the answers
  run({"object: no image", rastSelectObject(nullptr, im.selection, &p, &all, im.gc), RAST_ERR_NO_IMAGE});
  // The point is missing too, but the check of the images comes first and decides the error.
  run({"object: no selection", rastSelectObject(im.image, nullptr, nullptr, &all, im.gc), RAST_ERR_NO_IMAGE});
  // Both the point and the context are missing: the missing argument is reported before the
  // missing context.
  run({"object: no point", rastSelectObject(im.image, im.selection, nullptr, &all, nullptr), RAST_ERR_NO_ARGUMENT});
  run({"object: no window", rastSelectObject(im.image, im.selection, &p, nullptr, im.gc), RAST_ERR_NO_ARGUMENT});
  run({"object: no context", rastSelectObject(im.image, im.selection, &p, &all, nullptr), RAST_ERR_NO_GC});
  run({"object: NaN point", rastSelectObject(im.image, im.selection, &bad, &all, im.gc), RAST_ERR_GEOMETRY});
  run({"object: NaN window", rastSelectObject(im.image, im.selection, &p, &nanWindow, im.gc), RAST_ERR_GEOMETRY});
  // A window off the page is an empty answer, not an error. The 0 also shows that the error of the
  // call before has been cleared.
  run({"object: window off the page", rastSelectObject(im.image, im.selection, &p, &outside, im.gc), 0});
  run({"points: no list", rastSelectObjectPoints(im.image, im.selection, nullptr, &all, im.gc), RAST_ERR_NO_ARGUMENT});
  // The list exists and claims two vertices, but has no array behind it.
  run({"points: no vertices", rastSelectObjectPoints(im.image, im.selection, &broken, &all, im.gc),
       RAST_ERR_NO_ARGUMENT});
  run({"points: no context", rastSelectObjectPoints(im.image, im.selection, &pl, &all, nullptr), RAST_ERR_NO_GC});
  run({"polyline: no image", rastSelectObjectPolyLines(im.image, nullptr, &pl, &all, im.gc), RAST_ERR_NO_IMAGE});
  run({"polyline: no window", rastSelectObjectPolyLines(im.image, im.selection, &pl, nullptr, im.gc),
       RAST_ERR_NO_ARGUMENT});
  run({"segment: no selection", rastSelectSegment(im.image, nullptr, &p, &all), RAST_ERR_NO_IMAGE});
  run({"segment: no point", rastSelectSegment(im.image, im.selection, nullptr, &all), RAST_ERR_NO_ARGUMENT});
  run({"segment: no window", rastSelectSegment(im.image, im.selection, &p, nullptr), RAST_ERR_NO_ARGUMENT});
  run({"segment: NaN point", rastSelectSegment(im.image, im.selection, &bad, &all), RAST_ERR_GEOMETRY});
  run({"segment: window off the page", rastSelectSegment(im.image, im.selection, &p, &outside), 0});
  const gCirc circle{2, 1, 5}, tiny{2, 1, 1.0}, nanCircle{2, std::nan(""), 5};
  // The radius 0.2 is too small to span pixels yet counts as a valid arc that selects nothing,
  // whereas 1e12 is refused as geometry.
  const gArc arc{2, 1, 5, 0, 1}, flatArc{2, 1, 0.2, 0, 1}, hugeArc{2, 1, 1e12, 0, 1};
  gCirc circleOut{};
  gArc arcOut{};
  double width = 0;
  run({"circle: no selection", rastSelectCircle(im.image, nullptr, &circle, 0, 0, &circleOut, &width),
       RAST_ERR_NO_IMAGE});
  run({"circle: no result", rastSelectCircle(im.image, im.selection, &circle, 0, 0, nullptr, &width),
       RAST_ERR_NO_ARGUMENT});
  run({"circle: no width", rastSelectCircle(im.image, im.selection, &circle, 0, 0, &circleOut, nullptr),
       RAST_ERR_NO_ARGUMENT});
  // Modes outside the accepted values are refused with RAST_ERR_MODE rather than clamped; the same
  // holds for the end mode 3 and the smoothing -1 below.
  run({"circle: smoothing 2", rastSelectCircle(im.image, im.selection, &circle, 2, 0, &circleOut, &width),
       RAST_ERR_MODE});
  run({"circle: radius 1", rastSelectCircle(im.image, im.selection, &tiny, 0, 0, &circleOut, &width),
       RAST_ERR_GEOMETRY});
  run({"circle: NaN centre", rastSelectCircle(im.image, im.selection, &nanCircle, 0, 0, &circleOut, &width),
       RAST_ERR_GEOMETRY});
  run({"arc: no image", rastSelectArc(nullptr, im.selection, &arc, 0, 0, 0, &arcOut, &width), RAST_ERR_NO_IMAGE});
  run({"arc: no arc", rastSelectArc(im.image, im.selection, nullptr, 0, 0, 0, &arcOut, &width),
       RAST_ERR_NO_ARGUMENT});
  run({"arc: end mode 3", rastSelectArc(im.image, im.selection, &arc, 3, 0, 0, &arcOut, &width), RAST_ERR_MODE});
  run({"arc: smoothing -1", rastSelectArc(im.image, im.selection, &arc, 0, -1, 0, &arcOut, &width), RAST_ERR_MODE});
  run({"arc: radius beyond the kit", rastSelectArc(im.image, im.selection, &hugeArc, 0, 0, 0, &arcOut, &width),
       RAST_ERR_GEOMETRY});
  run({"arc: all three points on one pixel", rastSelectArc(im.image, im.selection, &flatArc, 0, 0, 0, &arcOut, &width),
       0});
  run({"window objects: no window", rastSelectWindowObjects(im.image, im.selection, nullptr, 1, 0, 9, 0),
       RAST_ERR_NO_ARGUMENT});
  run({"window objects: NaN size", rastSelectWindowObjects(im.image, im.selection, &all, 1, 0, std::nan(""), 0),
       RAST_ERR_GEOMETRY});
  // The page has only three rows, and the last four are always left out: the window would end at
  // row 3 - 5 = -2. Nothing can lie inside it, which gives 0 without an error.
  run({"window objects: the last four rows", rastSelectWindowObjects(im.image, im.selection, &all, 1, 0, 9, 0), 0});
  run({"speckles: no context", rastSelectSpeckles(im.image, im.selection, &all, nullptr, 9), RAST_ERR_NO_GC});
  run({"speckles: no image", rastSelectSpeckles(nullptr, im.selection, &all, im.gc, 9), RAST_ERR_NO_IMAGE});
}

}  // namespace
