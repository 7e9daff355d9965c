/*
 * Tests a picture whose rows are linked lists of black runs. Small cases compare a row's exact
 * runs, read out by Row, while larger ones turn the lists into pixels with ToBitmap, which also
 * checks their form on the way. Runs carry inclusive first and last columns, whereas the slice
 * calls take a first column and a length. The failure case has to restore the kit's allocator
 * itself, as that setting belongs to no picture.
 */
#include "rastkit/ppicture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/rastkit.h"

namespace {

using Bitmap = std::vector<std::vector<bool>>;

// Starting lastEnd at -2 lets the first run begin at column 0 but not before it. After a run
// ending at 14 the next may start at 16 at the earliest, since one starting at 15 should have been
// merged.
Bitmap ToBitmap(const PPicture* p) {
  Bitmap b(p->rows, std::vector<bool>(p->width, false));
  for (int y = 0; y < p->rows; ++y) {
    int lastEnd = -2;
    for (const PRun* r = p->heads[y]; r; r = r->next) {
      EXPECT_GT(r->first, lastEnd + 1) << "runs must be sorted, disjoint and not adjacent";
      EXPECT_LE(r->first, r->last);
      for (int x = r->first; x <= r->last; ++x) b[y][x] = true;
      lastEnd = r->last;
    }
  }
  return b;
}

std::vector<std::pair<int, int>> Row(const PPicture* p, int y) {
  std::vector<std::pair<int, int>> out;
  for (const PRun* r = p->heads[y]; r; r = r->next) out.emplace_back(r->first, r->last);
  return out;
}

using Runs = std::vector<std::pair<int, int>>;

TEST(RunPicture, BlackAndWhiteSlicesKeepRowsSortedAndMerged) {
  PPicture* p = AllocPPicture(2, 100);
  ASSERT_TRUE(p);
  struct Step {
    bool black;
    int first, length;
    Runs want;
  } steps[] = {
      {true, 10, 5, {{10, 14}}},
      {true, 20, 5, {{10, 14}, {20, 24}}},
      {true, 15, 5, {{10, 24}}},  // adjacent on both sides: one run
      {true, 40, 2, {{10, 24}, {40, 41}}},
      {true, 5, 40, {{5, 44}}},              // swallows everything
      {false, 10, 5, {{5, 9}, {15, 44}}},    // split
      {false, 0, 7, {{7, 9}, {15, 44}}},     // shorten the front
      {false, 40, 100, {{7, 9}, {15, 39}}},  // shorten the back, clipped span
      {false, 7, 33, {}},
      {true, -5, 10, {{0, 4}}},  // clipped to the picture
      {true, 98, 10, {{0, 4}, {98, 99}}},
      {true, 3, 0, {{0, 4}, {98, 99}}},  // empty span: nothing
  };
  // The steps build on one another in row 1, so their order matters. Clearing 10+5 takes columns
  // 10 to 14 out of 5..44 and leaves 5..9 and 15..44.
  for (const auto& s : steps) {
    ASSERT_EQ(s.black ? BlackPSlice(p, s.first, 1, s.length) : WhitePSlice(p, s.first, 1, s.length), 1);
    EXPECT_EQ(Row(p, 1), s.want) << (s.black ? "black " : "white ") << s.first << "+" << s.length;
  }
  EXPECT_EQ(BlackPSlice(p, 0, 7, 5), 1);  // a row outside the picture is ignored
  EXPECT_TRUE(Row(p, 0).empty());
  FreePPicture(p);
}

TEST(RunPicture, IteratorWalksRowsAndToleratesClearingTheCurrentRun) {
  PPicture* p = AllocPPicture(5, 50);
  BlackPSlice(p, 1, 0, 2);
  BlackPSlice(p, 10, 0, 2);
  BlackPSlice(p, 3, 3, 4);
  std::vector<std::tuple<int, int, int>> seen;
  RewindPPicture(p, -1);
  int first, row, length;
  while (NextPSlice(p, &first, &row, &length)) {
    seen.emplace_back(first, row, length);
    // Removes the run just returned, so the next NextPSlice call must not depend on that run still
    // being in the row.
    WhitePSlice(p, first, row, length);
  }
  EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{1, 0, 2}, {10, 0, 2}, {3, 3, 4}}));
  EXPECT_EQ(ToBitmap(p), Bitmap(5, std::vector<bool>(50, false)));
  BlackPSlice(p, 0, 1, 1);
  BlackPSlice(p, 0, 4, 1);
  // Starting from 2 passes over the run in row 1, and the walk then crosses the empty row 3 to
  // reach row 4.
  RewindPPicture(p, 2);
  ASSERT_EQ(NextPSlice(p, &first, &row, &length), 1);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(NextPSlice(p, &first, &row, &length), 0);
  FreePPicture(p);
}

TEST(RunPicture, GrowShrinkAndMirrorMatchPixelDefinitions) {
  std::mt19937 rng(7);
  const int rows = 23, width = 37;
  PPicture* p = AllocPPicture(rows, width);
  for (int i = 0; i < 60; ++i) BlackPSlice(p, rng() % width, rng() % rows, 1 + rng() % 9);
  Bitmap src = ToBitmap(p);
  // Pixels outside the picture count as white, so shrinking clears the picture's border pixels,
  // whose 3 by 3 neighbourhood reaches outside.
  auto black = [&](int y, int x) { return y >= 0 && y < rows && x >= 0 && x < width && src[y][x]; };

  PPicture* g = AllocPPicture(rows, width);
  ASSERT_EQ(GrowPPicture(p, g), 1);
  PPicture* s = AllocPPicture(rows, width);
  BlackPSlice(s, 0, 0, width);  // shrink replaces what the destination held
  ASSERT_EQ(ShrinkPPicture(p, s), 1);
  // Mirroring swaps rows and columns, so the destination needs 37 rows of 23 columns; one shaped
  // like the source is refused below.
  PPicture* m = AllocPPicture(width, rows);
  ASSERT_EQ(MirrorPPicture(p, m), 1);
  Bitmap grown = ToBitmap(g), shrunk = ToBitmap(s), mirrored = ToBitmap(m);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      bool any = false, all = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          any = any || black(y + dy, x + dx);
          all = all && black(y + dy, x + dx);
        }
      }
      EXPECT_EQ(grown[y][x], any) << y << "," << x;
      EXPECT_EQ(shrunk[y][x], all) << y << "," << x;
      EXPECT_EQ(mirrored[x][y], src[y][x]) << y << "," << x;
    }
  }
  PPicture* wrong = AllocPPicture(rows, width);
  EXPECT_EQ(MirrorPPicture(p, wrong), 0);
  for (PPicture* q : {p, g, s, m, wrong}) FreePPicture(q);
}

TEST(RunPicture, RowOperationsAndAllocationFailure) {
  PPicture* a = AllocPPicture(3, 20);
  PPicture* b = AllocPPicture(3, 20);
  BlackPSlice(a, 1, 1, 3);
  BlackPSlice(a, 8, 1, 3);
  BlackPSlice(b, 0, 1, 20);
  ASSERT_EQ(MovePPictureRow(a, b, 1), 1);
  EXPECT_TRUE(Row(a, 1).empty());
  EXPECT_EQ(Row(b, 1), (Runs{{1, 3}, {8, 10}}));
  DropPPictureRow(b, 1);
  EXPECT_TRUE(Row(b, 1).empty());
  FreePPicture(a);  // b keeps nothing of a
  EXPECT_EQ(BlackPSlice(b, 2, 2, 2), 1);

  // A split that needs a node while memory is exhausted fails and changes nothing.
  PPicture* c = AllocPPicture(1, 2000);
  // Runs of three columns with one white column between them (0..2, 4..6) cannot merge, so each
  // needs its own node. perBlock must not exceed 499: a 500th run would end at 1998 and touch
  // column 1999, which is added below as a separate run.
  const int perBlock = static_cast<int>(kBlockPoolPayload / sizeof(PRun));
  for (int i = 0; i < perBlock; ++i) BlackPSlice(c, i * 4, 0, 3);  // exactly one full block
  rastSetLastError(0);
  KitFailAllocationsAfter(0);
  // Clearing column 1 would turn 0..2 into 0..0 and 2..2, which takes one more node.
  int split = WhitePSlice(c, 1, 0, 1);
  int added = BlackPSlice(c, 1999, 0, 1);
  KitFailAllocationsAfter(-1);
  EXPECT_EQ(split, 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(rastGetLastError(), 1);
  ASSERT_EQ(Row(c, 0).size(), static_cast<std::size_t>(perBlock));
  EXPECT_EQ(Row(c, 0).front(), (std::pair<int, int>{0, 2}));
  EXPECT_EQ(AllocPPicture(0, 5), nullptr);
  EXPECT_EQ(AllocPPicture(5, 40000), nullptr);
  FreePPicture(b);
  FreePPicture(c);
}

}  // namespace
