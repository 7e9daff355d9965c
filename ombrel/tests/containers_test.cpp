// Integer arrays, crossing lists and point sets.
#include <gtest/gtest.h>

#include <vector>

#include "ombrel/containers.h"
#include "testutil.h"

namespace ombrel {
namespace {

std::vector<int> Items(const CKIntAr& a) { return std::vector<int>(a.m_pItems, a.m_pItems + a.m_nCount); }

TEST(IntegerArrays, RangesUniqueAppendAndDeepCopies) {
  CKIntAr a;
  a.ckMakeArrayMinMax(3, 5);
  EXPECT_EQ(Items(a), (std::vector<int>{3, 4, 5}));
  a.ckMakeArrayMinMax(9, 2);  // high below low: unchanged
  EXPECT_EQ(Items(a), (std::vector<int>{3, 4, 5}));
  CKIntAr b;
  b.ckMakeArrayMinMax(4, 7);
  a.kInc(b, 1);
  EXPECT_EQ(Items(a), (std::vector<int>{3, 4, 5, 6, 7}));
  a.kInc(b, 0);
  EXPECT_EQ(a.m_nCount, 9);

  CKIntAr copy = a;  // its own storage: both free theirs
  copy.m_pItems[0] = 100;
  EXPECT_EQ(a.m_pItems[0], 3);
  copy = b;
  EXPECT_EQ(Items(copy), Items(b));

  CKUIntArray u;
  EXPECT_EQ(u.MakeArrayMinMax(5, 4), 0);
  EXPECT_EQ(u.GetSortAr(a), 0);
  u.Add(7), u.Add(static_cast<unsigned>(-2)), u.Add(0);
  u.SortINC();  // as signed values
  EXPECT_EQ(u[0], static_cast<unsigned>(-2));
  EXPECT_EQ(u.MakeArrayMinMax(-1, 1), 3);
  CKIntAr sorted;
  ASSERT_EQ(u.GetSortAr(sorted), 1);
  EXPECT_EQ(Items(sorted), (std::vector<int>{-1, 0, 1}));
}

TEST(IntegerArrays, CapacityGivenUpFront) {
  CKIntAr reserved(300);  // room for 299 appends without a new block (one value is kept spare)
  EXPECT_EQ(reserved.m_nCount, 0);
  ASSERT_EQ(reserved.m_nCapacity, 300);
  const int* block = reserved.m_pItems;
  for (int i = 0; i < 299; ++i) reserved.kInc(i);
  EXPECT_EQ(reserved.m_pItems, block);
  EXPECT_EQ(reserved.m_pItems[298], 298);
  for (int capacity : {0, -4}) {
    CKIntAr none(capacity);
    EXPECT_EQ(none.m_pItems, nullptr);
    EXPECT_EQ(none.m_nCapacity, 0);
  }

  CKUIntArray u;
  u.MakeArrayMinMax(1, 3);
  u.SetMaxSize(100, 0);  // room made, elements kept
  EXPECT_EQ(u.GetSize(), 3);
  EXPECT_GE(u.GetMaxSize(), 100);
  EXPECT_EQ(u[2], 3u);
  u.SetMaxSize(2, 0);  // below the count: the tail goes
  EXPECT_EQ(u.GetSize(), 2);
  EXPECT_EQ(u[1], 2u);
  u.SetMaxSize(-1, 0);
  EXPECT_EQ(u.GetSize(), 2);
}

std::vector<double> Ts(const CKTlmnAr& a) {
  std::vector<double> ts;
  for (int i = 0; i < a.m_nCount; ++i) ts.push_back(a.m_pItems[i].t);
  return ts;
}

TEST(CrossingLists, OrderedInsertCancelsAndKeepsEnds) {
  CKTlmnAr list;
  list.ckIncSort({0.5, 0, 1, 1});
  list.ckIncSort({0.5 + 1e-13, 0, 1, 1});  // the same owner at the same place: both go
  EXPECT_EQ(list.m_nCount, 0);

  list.ckIncSort({0.5, 0, 1, 1});
  list.ckIncSort({0.5, 0, 1, 2});  // another owner at the same place goes behind
  list.ckIncSort({0.2, 0, 1, 3});
  ASSERT_EQ(list.m_nCount, 3);
  EXPECT_EQ(list.m_pItems[2].owner, 2);
  EXPECT_EQ(list.m_pItems[0].owner, 3);

  CKTlmnAr ends;
  ends.ckIncSort({-0.2, 0, -1, 1});
  ends.ckIncSort({-0.1, 0, -1, 2});  // larger t at or before the start replaces
  ends.ckIncSort({-0.1, 0, 1, 3});   // equal t: the one of sense +1
  ends.ckIncSort({-0.3, 0, 1, 4});
  ASSERT_EQ(ends.m_nCount, 1);
  EXPECT_EQ(ends.m_pItems[0].owner, 3);
  ends.ckIncSort({1.2, 0, 1, 5});
  ends.ckIncSort({1.1, 0, 1, 6});  // smaller t beyond the end replaces the last
  ends.ckIncSort({1.1, 0, -1, 7});
  EXPECT_EQ(Ts(ends), (std::vector<double>{-0.1, 1.1}));
  EXPECT_EQ(ends.m_pItems[1].owner, 7);
  ends.ckIncSort({0.0, 0, 1, 8});  // the first item is at the start: it stays unless t is larger
  EXPECT_EQ(ends.m_nCount, 2);

  // Many items grow the storage in steps.
  CKTlmnAr many;
  for (int i = 0; i < 600; ++i) many.ckIncSort({0.001 * (599 - i) + 0.0005, 0, 1, i});
  ASSERT_EQ(many.m_nCount, 600);
  for (int i = 1; i < 600; ++i) ASSERT_LT(many.m_pItems[i - 1].t, many.m_pItems[i].t);
  CKTlmnAr copy = many;
  copy.ckRemove(0);
  EXPECT_EQ(many.m_nCount, 600);
}

TEST(CrossingLists, AppendingASegmentSkipsTheJoint) {
  CKTlmnAr list, next;
  list.ckInc({1.0, 3, 1, 1});
  next.ckInc({0.0, 0, 1, 1});
  next.ckInc({0.5, 0, 1, 1});
  EXPECT_EQ(list.ckIncEx(4, next), 2);
  EXPECT_EQ(list.m_pItems[1].seg, 4);
  EXPECT_EQ(list.m_pItems[1].t, 0.5);
  EXPECT_EQ(list.ckIncEx(9, next), 4);  // not the next segment: nothing is skipped
  EXPECT_EQ(list.ckAlloc(0), 1);
  EXPECT_EQ(list.m_nCount, 0);
}

TEST(PointSets, UnionSymmetricDifferenceAndDifference) {
  const double tol = 0.001;
  CKVt2Ds set;
  const tagDVT2D origin[] = {{0, 0}};
  EXPECT_EQ(set.ckExInc(1, origin, tol), 1);
  const tagDVT2D more[] = {{0.0000001, 0}, {5, 5}};
  EXPECT_EQ(set.ckExInc(2, more, tol), 1);
  EXPECT_EQ(set.m_nCount, 2);
  EXPECT_EQ(set.ckExInc(tagDVT2D{5, 5.0001}, tol), 0);

  CKVt2Ds x;
  const tagDVT2D a[] = {{0, 0}, {1, 1}}, b[] = {{1, 1}, {2, 2}};
  x.ckExInc(2, a, tol);
  EXPECT_EQ(x.ckExIncXOR(2, b, tol), 0);
  ASSERT_EQ(x.m_nCount, 2);
  EXPECT_PT_NEAR(x.m_pVts[0], 0, 0, 0);
  EXPECT_PT_NEAR(x.m_pVts[1], 2, 2, 0);
  EXPECT_EQ(x.ckExDelAND(1, origin, tol), 1);
  EXPECT_EQ(x.m_nCount, 1);

  CKVt2Ds empty;
  EXPECT_EQ(empty.ckExDelAND(1, origin, tol), 0);
  EXPECT_EQ(empty.ckExAppend(0, 1, x, tol), 1);  // the symmetric difference of an empty set is a union

  // Growth beyond the first step keeps every point; copies own their points.
  CKVt2Ds big;
  for (int i = 0; i < 1000; ++i) big.ckExInc(tagDVT2D{double(i), 0}, tol);
  EXPECT_EQ(big.m_nCount, 1000);
  CKVt2Ds copy = big;
  EXPECT_NE(copy.m_pVts, big.m_pVts);
  EXPECT_EQ(copy.m_pVts[999].x, 999);
}

}  // namespace
}  // namespace ombrel
