/*
 * Checks the search, sort and set helpers on plain int arrays and IndexArray, and the growth of
 * CIndexList. Many helpers report through their return value, either a position, a count or an
 * added flag, so most checks pin that value along with the contents.
 */
#include "figures/indexsets.h"

#include <gtest/gtest.h>

using namespace quillarc;

TEST(IntArrays, FindSumAndSort) {
  int v[] = {5, 3, 9, 3};
  // With duplicates the first match wins; -1 means absent.
  EXPECT_EQ(FindInt(3, 4, v), 1);
  EXPECT_EQ(FindInt(7, 4, v), -1);
  EXPECT_EQ(FindIntHint(9, 4, v, 0), 2);   // wrong hint still finds it
  EXPECT_EQ(FindIntHint(3, 4, v, 3), 3);   // right hint
  EXPECT_EQ(FindIntHint(3, 4, v, -5), 3);  // the last element is tried first
  // A hint beyond the count is tolerated, and an empty range answers -1.
  EXPECT_EQ(FindIntHint(5, 1, v, 7), 0);
  EXPECT_EQ(FindIntHint(5, 0, v, 0), -1);
  EXPECT_EQ(SumInts(4, v), 20);
  EXPECT_EQ(SumInts(-1, v), 0);
  SortInts(4, v);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[3], 9);
  int idx[] = {0, 1, 2};
  const double keys[] = {3.5, -1.0, 2.0};
  // Reorders the indices by ascending key and leaves the keys alone: -1.0, 2.0, 3.5 gives 1, 2, 0.
  SortIndicesByKey(3, idx, keys);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[2], 0);
}

TEST(IndexArrays, SetOperations) {
  IndexArray out{99};
  EXPECT_EQ(IndexArraySymDiff(out, {1, 3, 5}, {3, 4}), 3);
  EXPECT_EQ(out, (IndexArray{1, 4, 5}));
  EXPECT_EQ(IndexArraySymDiff(out, {2}, {2}), 0);
  EXPECT_TRUE(out.empty());
  // Two empty inputs leave the output untouched, unlike {2} and {2} above, which empty it.
  out = {7};
  EXPECT_EQ(IndexArraySymDiff(out, {}, {}), 0);
  EXPECT_EQ(out, (IndexArray{7}));
  EXPECT_EQ(IndexArraySymDiff(out, {}, {2, 8}), 2);

  IndexArray a{1, 4, 7};
  // With the unique flag an existing value is not inserted again, but its position is still
  // returned.
  EXPECT_EQ(IndexArrayInsertAscending(a, 4, true), 1);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(IndexArrayInsertAscending(a, 4, false), 1);
  EXPECT_EQ(a, (IndexArray{1, 4, 4, 7}));
  EXPECT_EQ(IndexArrayInsertAscending(a, 10, true), 4);
  IndexArray d{9, 5, 1};
  EXPECT_EQ(IndexArrayInsertDescending(d, 6, true), 1);
  EXPECT_EQ(d, (IndexArray{9, 6, 5, 1}));

  IndexArray b{1, 2};
  // The result is the size before appending: 2 here, 4 in the next call.
  EXPECT_EQ(IndexArrayAppend(b, {2, 3, 3}, true), 2);
  EXPECT_EQ(b, (IndexArray{1, 2, 3, 3}));  // duplicates inside the other array stay
  EXPECT_EQ(IndexArrayAppend(b, {1}, false), 4);
  EXPECT_EQ(b.size(), 5u);
  EXPECT_EQ(IndexArrayAddUnique(b, 3), 0);
  EXPECT_EQ(IndexArrayAddUnique(b, 8), 1);
  // Toggle removes only the first match: {1, 2, 3, 3, 1, 8} becomes {2, 3, 3, 1, 8}.
  EXPECT_EQ(IndexArrayToggle(b, 1), 0);
  EXPECT_EQ(IndexArrayFind(b, 1), 3);  // the second 1 remains
  EXPECT_EQ(IndexArrayToggle(b, 50), 1);
  EXPECT_EQ(IndexArrayReserve(b, 100, 16), static_cast<int>(b.size()));
  EXPECT_GE(b.capacity(), 100u);
  IndexArray c;
  IndexArrayCopy(c, b);
  EXPECT_EQ(c, b);
  EXPECT_EQ(IndexArrayData(c), c.data());
}

TEST(IndexList, GrowsBy256WhenAPushWouldFillTheStorage) {
  CIndexList list;
  list.Push(1);
  EXPECT_EQ(list.GetCapacity(), 256);
  // Brings the count to 255, one below the capacity; the next push is the 256th and already grows
  // the storage.
  for (int i = 1; i < 255; ++i) list.Push(i);
  EXPECT_EQ(list.GetCount(), 255);
  EXPECT_EQ(list.GetCapacity(), 256);
  list.Push(255);
  EXPECT_EQ(list.GetCapacity(), 512);
  EXPECT_EQ(list.GetItems()[254], 254);
  EXPECT_EQ(list.Reserve(0), 1);
  EXPECT_EQ(list.GetCount(), 0);
  // An explicit reserve is taken exactly, not rounded up to 256.
  EXPECT_EQ(list.Reserve(10), 1);
  EXPECT_EQ(list.GetCapacity(), 10);
  list.Free();
  EXPECT_EQ(list.GetItems(), nullptr);
}
