// The locational tree and its reads, checked against a scan of every record.
#include "desegment/locational_tree.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

// Builds locational trees over bare records, reads them back by window or by junction, and
// compares the result with answers worked out separately: a scan of the records, a sorted order or
// numbers done by hand. Raw makes the records, Square the windows, and ReadAll opens a read and
// drains it. The tree and the open read are shared state, not arguments of a read, so a test must
// install a tree with Set_locational_tree before a window read can find anything. TearDown drops
// that state first, because the tree holds pointers to the records.
class LocationalTest : public JunctionTest {
 protected:
  void TearDown() override {
    Release_locational_state();
    JunctionTest::TearDown();
  }

  // A line record of the type from a to b in the current object, with no junctions.
  static V_Record* Raw(Px a, Px b, std::int16_t type = V_LINE) {
    V_Record* r = V_Create_record(type);
    V_Set_start_point(r, a.x, a.y);
    V_Set_end_point(r, b.x, b.y);
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // The direction is a unit vector scaled to 32767: from (0, 0) to (30, 40) the length is 50,
    // giving dx 19660 and dy 26214. Zero-length records are skipped because the division by len
    // would have no meaning.
    if (len > 0 && V_Type_in(r, V_STRAIGHT_TYPES)) {
      r->u.link.geom.line.dx = static_cast<std::int16_t>(std::lround(32767 * (b.x - a.x) / len));
      r->u.link.geom.line.dy = static_cast<std::int16_t>(std::lround(32767 * (b.y - a.y) / len));
    }
    V_Link_record(r);
    return r;
  }

  // `once` asks for each record a single time even if both its ends were entered; `filter` limits
  // the read to the types last given to Set_deseg_types.
  static std::vector<V_Record*> ReadAll(const std::vector<VrPoint>& window, bool once, bool filter = false) {
    Open_locational_read(nullptr, window.data(), static_cast<int>(window.size()), filter, once);
    std::vector<V_Record*> out;
    while (V_Record* r = Next_locational_read()) out.push_back(r);
    return out;
  }

  // The window takes five slots: four corners and a closing (-1, -1). The vector returned holds
  // just the corners, since ReadAll passes its size as the corner count.
  static std::vector<VrPoint> Square(int x, int y, int r) {
    VrPoint p[5];
    int n = 0;
    Square_read_window(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::int16_t>(r), p,
                       &n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(p[4], (VrPoint{-1, -1}));
    return {p, p + n};
  }
};

// Independent oracle: a convex polygon in the windows' sense has every point of it on the
// right of (or on) each edge.
bool InsideConvex(VrPoint p, const std::vector<VrPoint>& poly) {
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const VrPoint a = poly[i], b = poly[(i + 1) % poly.size()];
    // The sign of the cross product tells the side. For the edge (40, 50) to (50, 60), the point
    // (50, 50) gives 10 * 0 - 10 * 10 = -100 and is inside, while (44, 55) gives 10 * 5 - 10 * 4 =
    // 10 and is outside; 0 is on the edge and counts as inside. 1LL widens the products, which
    // could pass the int range for 16-bit coordinates.
    const long long c = 1LL * (b.x - a.x) * (p.y - a.y) - 1LL * (b.y - a.y) * (p.x - a.x);
    if (c > 0) return false;
  }
  return true;
}

TEST_F(LocationalTest, TreeShapeFollowsTheBounds) {
  struct Case {
    int x0, y0, x1, y1, s, k, c, d;
  };
  // In these rows root_size halved depth times gives the 32-pixel cell: 512 takes 4 halvings and
  // 32768 takes 10. key_scale is root_size / 2048 but at least 1, so 4096 gives 2 and 32768 gives
  // 16. An image of 10 by 20 pixels still gets one 32-pixel level, with depth 0.
  for (const Case& t : {Case{0, 0, 1000, 500, 512, 1, 32, 4}, Case{0, 0, 40000, 100, 32768, 16, 32, 10},
                        Case{100, 100, 110, 120, 32, 1, 32, 0}, Case{0, 0, 65535, 65535, 32768, 16, 32, 10},
                        Case{0, 0, 5000, 5000, 4096, 2, 32, 7}}) {
    Locational_tree* tree = Build_locational_tree(t.x0, t.y0, t.x1, t.y1);
    EXPECT_EQ(tree->root_size, t.s) << t.x1;
    EXPECT_EQ(tree->key_scale, t.k) << t.x1;
    EXPECT_EQ(tree->cell_size, t.c) << t.x1;
    EXPECT_EQ(tree->depth, t.d) << t.x1;
    EXPECT_EQ(tree->level_size[tree->depth], 32) << t.x1;
    Destroy_locational_tree(tree);
  }
}

TEST_F(LocationalTest, KeysNameOneCellAndPointsOutsideAreIgnored) {
  Locational_tree* tree = Build_locational_tree(10, 20, 1010, 520);
  // The bounds are inclusive, so the far corner still has a key. Its low four bits hold the tree's
  // depth, 4 for an extent of 1000.
  EXPECT_EQ(Locational_cell_key(tree, 1010, 520) & 0xF, 4u);
  EXPECT_EQ(Locational_cell_key(tree, 1011, 100), LOCATIONAL_OUTSIDE);
  EXPECT_EQ(Locational_cell_key(tree, 9, 100), LOCATIONAL_OUTSIDE);
  EXPECT_EQ(Locational_cell_key(tree, 100, 521), LOCATIONAL_OUTSIDE);
  // Cells of one 2 x 2 block share the block bits and differ in the quadrant bit.
  const std::uint32_t k00 = Locational_cell_key(tree, 10, 20), k01 = Locational_cell_key(tree, 10, 52),
                      k10 = Locational_cell_key(tree, 42, 20), k11 = Locational_cell_key(tree, 42, 52);
  // Keys count from the tree's corner (10, 20), so x = 42 is already the second cell across. Bit
  // 0x80 marks low x and low y, 0x40 low x and high y, 0x20 high x and low y, 0x10 high x and high
  // y; the 4 is the depth.
  EXPECT_EQ(k00, 0x84u);
  EXPECT_EQ(k01, 0x44u);
  EXPECT_EQ(k10, 0x24u);
  EXPECT_EQ(k11, 0x14u);
  // 64 pixels from the corner a new 2 x 2 block begins. Its x offset goes in from bit 20 up and
  // its y offset from bit 8 up.
  EXPECT_EQ(Locational_cell_key(tree, 74, 20), (64u << 20) | 0x84u);
  // The largest key of a wide tree still fits its 12 bits.
  Locational_tree* wide = Build_locational_tree(0, 0, 65535, 65535);
  // The last block starts at 65472, the largest multiple of 64 not above 65535; divided by the key
  // scale of 16 that is 4092, under the 4095 that 12 bits can hold.
  EXPECT_EQ(Locational_cell_key(wide, 65535, 65535), (4092u << 20) | (4092u << 8) | 0x10u | 10u);
  V_Record* r = Raw({1, 1}, {2, 2});
  // Inserting under LOCATIONAL_OUTSIDE must leave the tree as it was, so callers may pass on a key
  // without testing it.
  Insert_into_locational_tree(r, LOCATIONAL_OUTSIDE, tree);
  Remove_from_locational_tree(r, Locational_cell_key(tree, 500, 500), tree);  // not there: nothing happens
  // Neither tree was handed to Set_locational_tree, so the test destroys both itself.
  Destroy_locational_tree(wide);
  Destroy_locational_tree(tree);
}

TEST_F(LocationalTest, PointInPolygonCountsCornersAndEdgesInTheWindowsSenseOnly) {
  const std::vector<VrPoint> diamond{{40, 50}, {50, 60}, {60, 50}, {50, 40}};
  std::vector<VrPoint> reversed(diamond.rbegin(), diamond.rend());
  struct Case {
    int x, y;
    bool in;
  };
  // A point is in this diamond when its distances from (50, 50) along x and y add up to at most
  // 10: (45, 55) gives 10 and is on an edge, (44, 55) gives 11 and is out. The last two points lie
  // level with corners, where a crossing count can easily go wrong.
  for (const Case& t : {Case{50, 50, true}, Case{40, 50, true}, Case{50, 60, true}, Case{45, 55, true},
                        Case{45, 45, true}, Case{55, 45, true}, Case{44, 55, false}, Case{50, 61, false},
                        Case{39, 50, false}, Case{56, 56, false}, Case{100, 50, false}, Case{50, 0, false}}) {
    EXPECT_EQ(Locational_point_in_polygon(t.x, t.y, diamond.data(), 4), t.in) << t.x << "," << t.y;
  }
  // With the corners listed the other way round even the centre counts as outside, so callers must
  // keep the order the window functions produce.
  EXPECT_FALSE(Locational_point_in_polygon(50, 50, reversed.data(), 4));
  const std::vector<VrPoint> square = Square(100, 100, 5);
  for (const VrPoint& corner : square) EXPECT_TRUE(Locational_point_in_polygon(corner.x, corner.y, square.data(), 4));
  EXPECT_TRUE(Locational_point_in_polygon(100, 95, square.data(), 4));
  EXPECT_FALSE(Locational_point_in_polygon(100, 94, square.data(), 4));
}

TEST_F(LocationalTest, EndWindowsLookOutwardFromEitherEnd) {
  VrPoint p[5];
  int n = 0;
  V_Record* r = Raw({100, 100}, {20, 100});  // direction (-32767, 0): flipped to point away from the start
  // Flag 1 means the start of the record and 0 its end. The window begins 10 pixels behind that
  // end, runs 50 pixels outward and reaches 10 to either side: from x = 100 looking right it
  // covers 90 to 140.
  End_read_window(r, 1, p, &n, 50);
  EXPECT_EQ(n, 4);
  EXPECT_THAT(
      std::vector<VrPoint>(p, p + 5),
      ::testing::ElementsAre(VrPoint{90, 90}, VrPoint{90, 110}, VrPoint{140, 110}, VrPoint{140, 90}, VrPoint{-1, -1}));
  V_Record* s = Raw({20, 100}, {100, 100});
  End_read_window(s, 0, p, &n, 50);
  EXPECT_THAT(std::vector<VrPoint>(p, p + 4),
              ::testing::ElementsAre(VrPoint{90, 90}, VrPoint{90, 110}, VrPoint{140, 110}, VrPoint{140, 90}));
  End_read_window(s, 1, p, &n, 50);  // looking left from (20, 100)
  EXPECT_THAT(std::vector<VrPoint>(p, p + 4),
              ::testing::ElementsAre(VrPoint{30, 110}, VrPoint{30, 90}, VrPoint{-20, 90}, VrPoint{-20, 110}));
  // The window runs past 32767, and its corners must come out as 32807 rather than wrap to a
  // negative 16-bit value.
  V_Record* edge = Raw({32767, 0}, {32000, 0});
  End_read_window(edge, 1, p, &n, 50);
  EXPECT_THAT(std::vector<VrPoint>(p, p + 4),
              ::testing::ElementsAre(VrPoint{32757, -10}, VrPoint{32757, 10}, VrPoint{32807, 10}, VrPoint{32807, -10}));
}

TEST_F(LocationalTest, RecordsAreEnteredAtEachEndAndFoundOnceWhenAsked) {
  V_Record* same = Raw({100, 100}, {110, 105});
  V_Record* apart = Raw({100, 200}, {300, 200});
  V_Record* owned = Raw({101, 101}, {102, 102});
  owned->type |= V_OWNED;
  Raw({120, 120}, {130, 130}, V_CURVE);
  Set_locational_tree(Build_locational_tree(0, 0, 1000, 1000));
  // Both ends of `same` lie in the 32-pixel cell starting at (96, 96), so it is entered once; the
  // ends of `apart` lie in two cells, so it comes twice. The owned line and the curve are left
  // out, which makes 1 + 2 = 3.
  const auto all = ReadAll(Square(200, 150, 120), false);
  EXPECT_EQ(std::count(all.begin(), all.end(), same), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), apart), 2);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_THAT(ReadAll(Square(200, 150, 120), true), ::testing::UnorderedElementsAre(same, apart));
  // The wide tree holds curves too.
  Set_locational_tree(Build_locational_tree_wide(0, 0, 1000, 1000));
  EXPECT_EQ(ReadAll(Square(200, 150, 120), true).size(), 3u);
  // The mask has one bit per record type and takes effect in reads opened with the filter on; here
  // it drops the curve that the wide tree holds.
  Set_deseg_types(1 << V_LINE);
  EXPECT_THAT(ReadAll(Square(200, 150, 120), true, true), ::testing::UnorderedElementsAre(same, apart));
  // Destroying the current tree also clears the shared pointer to it, and a window read without a
  // tree ends at once instead of failing.
  Destroy_locational_tree(Get_locational_tree());
  EXPECT_EQ(Get_locational_tree(), nullptr);
  EXPECT_TRUE(ReadAll(Square(200, 150, 120), false).empty());
}

// A read returns the cells' records in the quadtree's order (at each level the quarter at low
// x and low y, low x and high y, high x and low y, high x and high y; a cell's records in the
// order they entered), whatever order they entered the tree in: the passes take the first
// of equally good candidates.
TEST_F(LocationalTest, ReadsFollowTheQuadtreesOrder) {
  // Cells 6 to 9 across and down straddle the split at 256 pixels of a tree whose root is
  // 1024 pixels square; two records share each cell.
  std::vector<std::pair<std::uint32_t, V_Record*>> want;
  std::mt19937 rng(3);
  std::vector<std::pair<int, int>> cells;
  for (int a = 6; a <= 9; ++a)
    for (int b = 6; b <= 9; ++b) cells.emplace_back(a, b);
  std::shuffle(cells.begin(), cells.end(), rng);
  // Interleaves the bits of the two cell numbers, x above y, so that sorting by the key walks the
  // quarters in the order given above. Cell (7, 8) gives 01 10 10 10 = 106 and (8, 7) gives 10 01
  // 01 01 = 149, so (7, 8) comes first.
  auto morton = [](int a, int b) {
    std::uint32_t key = 0;
    for (int bit = 9; bit >= 0; --bit) key = (key << 2) | (((a >> bit) & 1) << 1) | ((b >> bit) & 1);
    return key;
  };
  for (auto [a, b] : cells) {
    for (int k = 0; k < 2; ++k) {
      // Both ends stay within offsets 5 to 20 of one 32-pixel cell, so each record is entered once
      // and its place in the order is unambiguous.
      V_Record* r = Raw({32 * a + 5 + 10 * k, 32 * b + 5}, {32 * a + 10 + 10 * k, 32 * b + 20});
      want.emplace_back(morton(a, b), r);
    }
  }
  std::stable_sort(want.begin(), want.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  // The tree is built from the chain, which lists the last record made first.
  for (std::size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
  Set_locational_tree(Build_locational_tree(0, 0, 1000, 1000));
  std::vector<V_Record*> order;
  for (const auto& [key, r] : want) order.push_back(r);
  EXPECT_EQ(ReadAll(Square(256, 256, 70), true), order);
}

TEST_F(LocationalTest, ReadsAgreeWithAScanOfEveryRecord) {
  std::mt19937 rng(18);
  auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int w = 3000, h = 2000;
  std::vector<V_Record*> records;
  for (int i = 0; i < 1500; ++i) {
    const Px a{coord(0, w), coord(0, h)};
    // Clamping keeps both ends within the tree's bounds; an end outside would not be entered,
    // while the scan below would still count it.
    const Px b{std::clamp(a.x + coord(-80, 80), 0, w), std::clamp(a.y + coord(-80, 80), 0, h)};
    records.push_back(Raw(a, b, static_cast<std::int16_t>(coord(1, 3))));
  }
  Set_locational_tree(Build_locational_tree(0, 0, w, h));
  auto expected = [&](const std::vector<VrPoint>& window) {
    std::multiset<V_Record*> out;
    for (V_Record* r : records) {
      // A record belongs to a window when one of its ends is inside. A line that merely crosses
      // the window does not count, as the tree knows records by their ends.
      if (InsideConvex(V_Start_point(r, false), window) || InsideConvex(V_End_point(r, false), window)) {
        out.insert(r);
      }
    }
    return out;
  };
  auto check = [&](const std::vector<VrPoint>& window, const char* what) {
    const std::multiset<V_Record*> want = expected(window);
    const auto once = ReadAll(window, true);
    // Compared as multisets, so a record returned twice by a once-only read fails the check.
    EXPECT_EQ(std::multiset<V_Record*>(once.begin(), once.end()), want) << what;
    const auto repeated = ReadAll(window, false);
    const std::set<V_Record*> distinct(repeated.begin(), repeated.end());
    EXPECT_EQ(distinct, std::set<V_Record*>(want.begin(), want.end())) << what;
    // A record is entered at most once for each of its two ends, which bounds the repeats.
    EXPECT_LE(repeated.size(), 2 * distinct.size()) << what;
  };
  for (int i = 0; i < 150; ++i) {
    check(Square(coord(0, w), coord(0, h), coord(1, 200)), "square");
    // Squares past the image's edges are clipped and still find what lies inside.
    check(Square(coord(0, 60), coord(0, h), coord(20, 150)), "left edge");
    check(Square(coord(0, w), coord(0, 40), coord(20, 150)), "bottom edge");
  }
  for (V_Record* r : std::vector<V_Record*>(records.begin(), records.begin() + 300)) {
    if (V_Type(r) != V_LINE) continue;
    for (int start = 0; start < 2; ++start) {
      VrPoint p[5];
      int n = 0;
      End_read_window(r, start, p, &n, 60);
      const std::vector<VrPoint> window(p, p + 4);
      // End windows with a negative corner are left out of the comparison; the edge squares above
      // already cover reads past the low bounds.
      if (std::any_of(window.begin(), window.end(), [](VrPoint q) { return q.x < 0 || q.y < 0; })) continue;
      check(window, "end window");
    }
  }
  // A window over the whole square reads every record.
  EXPECT_EQ(ReadAll(Square(32767, 32767, 32767), true).size(), records.size());
  EXPECT_EQ(ReadAll({{-5, -5}, {-5, 70000}, {70000, 70000}, {70000, -5}}, true).size(), records.size());
  // This square starts 400 pixels beyond the upper bounds and the next window lies wholly below
  // zero, so neither may return anything.
  EXPECT_TRUE(ReadAll(Square(w + 500, h + 500, 100), false).empty());
  EXPECT_TRUE(ReadAll({{-50, -50}, {-50, -10}, {-10, -10}, {-10, -50}}, false).empty());
}

TEST_F(LocationalTest, EndWindowsInEightDirectionsFindTheRecordAhead) {
  // The tree is built while there are no records, so each round enters its three by hand, at their
  // start points only.
  Set_locational_tree(Build_locational_tree(0, 0, 1000, 1000));
  for (int k = 0; k < 8; ++k) {
    const double a = k * M_PI / 4;
    const Px from{500 - static_cast<int>(std::lround(100 * std::cos(a))),
                  500 - static_cast<int>(std::lround(100 * std::sin(a)))};
    V_Record* line = Raw(from, {500, 500});
    const Px ahead{500 + static_cast<int>(std::lround(30 * std::cos(a))),
                   500 + static_cast<int>(std::lround(30 * std::sin(a)))};
    V_Record* next = Raw(ahead, {ahead.x + 5, ahead.y + 5});
    const Px behind{500 - static_cast<int>(std::lround(30 * std::cos(a))),
                    500 - static_cast<int>(std::lround(30 * std::sin(a)))};
    V_Record* back = Raw(behind, behind);
    Locational_tree* tree = Get_locational_tree();
    for (V_Record* r : {line, next, back}) {
      Insert_into_locational_tree(r, Locational_cell_key(tree, V_Start_point(r).x, V_Start_point(r).y), tree);
    }
    VrPoint p[5];
    int n = 0;
    // With a length of 50 the window covers about 10 pixels behind the line's end and 40 ahead, so
    // the record 30 ahead is inside and the one 30 behind is not.
    End_read_window(line, 0, p, &n, 50);
    const auto found = ReadAll(std::vector<VrPoint>(p, p + 4), true);
    EXPECT_THAT(found, ::testing::Contains(next)) << k;
    EXPECT_THAT(found, ::testing::Not(::testing::Contains(back))) << k;
    // Takes the records out again so that the next direction starts with an empty tree; the keys
    // match because the start points have not changed.
    for (V_Record* r : {line, next, back}) {
      Remove_from_locational_tree(r, Locational_cell_key(tree, V_Start_point(r).x, V_Start_point(r).y), tree);
    }
  }
}

TEST_F(LocationalTest, InsertAndRemoveChurnLosesNothing) {
  std::mt19937 rng(7);
  Locational_tree* tree = Set_locational_tree(Build_locational_tree(0, 0, 400, 400));
  std::vector<V_Record*> pool;
  for (int i = 0; i < 200; ++i) pool.push_back(Raw({0, 0}, {0, 0}));
  // Remembers the key each record was entered under, since a removal must name the same cell and
  // the record's position changes whenever it is entered again.
  std::map<V_Record*, std::uint32_t> in;
  for (int step = 0; step < 20000; ++step) {
    V_Record* r = pool[rng() % pool.size()];
    auto it = in.find(r);
    if (it != in.end()) {
      Remove_from_locational_tree(r, it->second, tree);
      in.erase(it);
    } else {
      // Crowd a few cells so chains of several buckets form and empty again.
      const int x = static_cast<int>(rng() % 3) * 40 + 5, y = static_cast<int>(rng() % 2) * 40 + 5;
      // Both ends share one point, so the record lies in a single cell and a read that allows
      // repeats still returns it once. That lets the size of `in` be compared directly with the
      // number found.
      V_Set_start_point(r, x, y);
      V_Set_end_point(r, x, y);
      in[r] = Locational_cell_key(tree, x, y);
      Insert_into_locational_tree(r, in[r], tree);
    }
    if (step % 997 == 0) {
      const auto found = ReadAll(Square(200, 200, 200), false);
      ASSERT_EQ(found.size(), in.size()) << step;
      for (V_Record* f : found) ASSERT_TRUE(in.count(f)) << step;
    }
  }
  // Removing under an open read keeps the read's buckets alive.
  Open_locational_read(nullptr, Square(200, 200, 200).data(), 4, 0, 0);
  std::size_t left = in.size();
  // Each record is taken out as soon as it is returned. `left` reaches 0 only if the read still
  // gets through the rest while its cells empty under it.
  while (V_Record* r = Next_locational_read()) {
    Remove_from_locational_tree(r, in[r], tree);
    --left;
  }
  EXPECT_EQ(left, 0u);
  EXPECT_TRUE(ReadAll(Square(200, 200, 200), false).empty());
}

// Once-only reads: each record once, also when a read returns more records than its first
// table holds and each record lies in two cells; the 65,536th read and the reads on either
// side of the read number's wrap find everything again.
TEST_F(LocationalTest, OnceOnlyReadsReturnEachRecordOnceAndForgetEarlierReads) {
  std::vector<V_Record*> records;
  for (int i = 0; i < 400; ++i) {
    const int x = 10 + (i % 20) * 15, y = 10 + (i / 20) * 15;
    // The ends are 40 pixels apart in x, more than a cell's 32, so they always fall in different
    // cells and each record is entered twice.
    records.push_back(Raw({x, y}, {x + 40, y + 3}));
  }
  Set_locational_tree(Build_locational_tree(0, 0, 400, 400));
  const auto window = Square(200, 200, 200);
  const auto once = ReadAll(window, true);
  EXPECT_EQ(once.size(), records.size());
  EXPECT_EQ(std::set<V_Record*>(once.begin(), once.end()).size(), records.size());
  EXPECT_GT(ReadAll(window, false).size(), records.size());  // the records in two cells come twice

  const auto small = Square(40, 15, 20);
  const std::size_t in_small = ReadAll(small, true).size();
  ASSERT_GT(in_small, 0u);
  // These reads are opened and abandoned. The read after them is number 65,536 counted from the
  // one that gave in_small, so a read number kept in 16 bits would have come round to the same
  // value and the records would look already returned.
  for (int i = 0; i < 65535; ++i) Open_locational_read(nullptr, small.data(), 4, 0, 1);
  EXPECT_EQ(ReadAll(small, true).size(), in_small);
  // Placed just under the 32-bit limit so that the three reads below cross the wrap.
  VrContext().locational.read_number = 0xFFFFFFFEu;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(window, true).size(), records.size()) << i;
}

TEST_F(LocationalTest, JunctionReadsReturnTheLinksEndingThereInOrder) {
  V_Record* j = db().Blob(100, 100);
  V_Record* a = db().Line(j, db().Blob(200, 100), {100, 100}, {200, 100});
  V_Record* b = db().Line(db().Blob(100, 0), j, {100, 0}, {100, 100});
  V_Record* c = db().Arc(j, db().Blob(0, 100), {50, 100}, 50, 0, 180);
  V_Record* other = db().Line(db().Blob(300, 300), db().Blob(400, 300), {300, 300}, {400, 300});
  DbBuilder::Attach(j, other);  // referenced but not ending here
  // This line stops at (100, 101), one pixel off the junction, yet is expected in the read:
  // membership goes by the junction a link names as its end, not by coordinates.
  V_Record* d = db().Line(db().Blob(100, 200), j, {100, 200}, {100, 101});
  Open_locational_read(j, nullptr, 0, 0, 0);
  std::vector<V_Record*> got;
  while (V_Record* r = Next_locational_read()) got.push_back(r);
  EXPECT_THAT(got, ::testing::ElementsAre(a, b, c, d));
  Set_deseg_types(1 << V_LINE);
  // The filter leaves out the arc c, while the remaining links keep their order.
  Open_locational_read(j, nullptr, 0, 1, 1);
  got.clear();
  while (V_Record* r = Next_locational_read()) got.push_back(r);
  EXPECT_THAT(got, ::testing::ElementsAre(a, b, d));
  Close_locational_read();
  EXPECT_EQ(Next_locational_read(), nullptr);
  V_Remove_topo_references(j, other);
}

TEST_F(LocationalTest, RunningOutOfMemoryEndsTheJobAndResetFreesTheTree) {
  for (int i = 0; i < 60; ++i) Raw({5 + 13 * i, 7 * i}, {200 + 9 * i, 400 - 5 * i});
  int failures = 0;
  std::set<std::string> errors;
  // Lets one more allocation succeed in each round until the whole job runs through, so each
  // allocation on the way gets its turn to fail.
  for (long n = 0;; ++n) {
    KitFailAllocationsAfter(n);
    const std::string error = FatalError([] {
      Set_locational_tree(Build_locational_tree(0, 0, 1000, 1000));
      VrPoint p[5];
      int count = 0;
      Square_read_window(500, 200, 400, p, &count);
      for (int k = 0; k < 3; ++k) {
        Open_locational_read(nullptr, p, count, 0, 1);
        while (Next_locational_read() != nullptr) {
        }
      }
    });
    KitFailAllocationsAfter(-1);
    // Runs after failures at any stage, including a half-built tree, and must leave the state fit
    // for the next round to build again.
    Release_locational_state();
    if (error == "no error") break;
    ++failures;
    errors.insert(error);
    EXPECT_THAT(error, ::testing::HasSubstr("out of memory")) << n;
    EXPECT_EQ(VrJobFailureStatus(), VR_STATUS_NO_MEMORY) << n;
  }
  // The tree takes its nodes and buckets from a few blocks; the reads allocate as they grow.
  EXPECT_GT(failures, 5);
  // Both messages must turn up, which shows that the failures reached the building of the tree and
  // the opening of a read.
  EXPECT_THAT(errors, ::testing::Contains(::testing::HasSubstr("Locational_tree - out of memory")));
  EXPECT_THAT(errors, ::testing::Contains(::testing::HasSubstr("Open_locational_read() - out of memory")));
}

}  // namespace
}  // namespace vrtest
