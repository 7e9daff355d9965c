/*
 * Tests the primitive operations on group arrays, data sets, records and the reader's work arrays:
 * where positions are clamped, which bytes and fields a filler leaves alone, and how capacity
 * grows. Small group arrays are built by repeated insertion and compared as a string of their
 * codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

using ContainersTest = EngineTest;

std::string codesOf(const Grp* grps, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(grps[i].code) + ",";
  return s;
}

Grp* groupsWithCodes(int n, int& count) {
  Grp* grps = nullptr;
  count = 0;
  for (int i = 1; i <= n; ++i) {
    Grp g = intGroup(i, i);
    lgcInsertGRPs(&grps, &count, count, &g, 1);
  }
  return grps;
}

TEST_F(ContainersTest, DeleteAndInsertGroupsClampTheirPositions) {
  struct Case {
    int pos, n;
    const char* after;
  };
  // In five groups position 7 is past the end and deletes the last one, while 5, the count itself,
  // deletes nothing. Position -3 counts as 0, and a length of 9 from position 1 stops at the end.
  for (Case c : {Case{7, 1, "1,2,3,4,"}, {5, 1, "1,2,3,4,5,"}, {-3, 2, "3,4,5,"}, {1, 9, "1,"}}) {
    int count = 0;
    Grp* grps = groupsWithCodes(5, count);
    Grp* fresh = lgcDeleteGRPs(&grps, &count, c.pos, c.n);
    EXPECT_EQ(fresh, grps);
    EXPECT_EQ(codesOf(grps, count), c.after) << c.pos;
    memFree(grps);
  }
  int count = 0;
  Grp* grps = groupsWithCodes(3, count);
  Grp extra = intGroup(9, 9);
  lgcInsertGRPs(&grps, &count, 9, &extra, 1);
  lgcInsertGRPs(&grps, &count, -2, &extra, 1);
  EXPECT_EQ(codesOf(grps, count), "9,1,2,3,9,");
  // The search starts at index 1, so it passes over the 9 in front; a negative start counts as 0.
  EXPECT_EQ(lgcSearchGrpByCode(grps, count, 1, 9), &grps[4]);
  EXPECT_EQ(lgcSearchGrpByCode(grps, count, -5, 9), &grps[0]);
  EXPECT_EQ(lgcSearchGrpByCode(nullptr, count, 0, 9), nullptr);
  memFree(grps);
}

TEST_F(ContainersTest, GroupFillersWriteTheirValueWidthOnly) {
  Grp g;
  std::memset(&g, 0xAB, sizeof g);
  setGrpContInt(&g, 12, 70, GVT_INT16, 5);
  unsigned char tail[4];
  // Bytes 16 to 19 must keep the 0xAB fill, since an integer value is narrower than the double
  // that can stand in its place.
  std::memcpy(tail, reinterpret_cast<unsigned char*>(&g) + 16, 4);
  EXPECT_EQ(tail[0], 0xAB);
  EXPECT_EQ(tail[3], 0xAB);
  EXPECT_EQ(+g.decimals, 6);
  EXPECT_EQ(+g.line, 12);
  setGrpContFlt(&g, 0, 10, GVT_REAL, 1.25);
  EXPECT_DOUBLE_EQ(+g.value.d, 1.25);
}

TEST_F(ContainersTest, ClearingADataSetLeavesEmptyPacksAndKeepsTheDoneMark) {
  Grp x = intGroup(1000, dbStrRegister(DB_ORG, "x"), GVT_STR);
  Dat d;
  std::memset(&d, 0, sizeof d);
  lgcSetDatCont(&d, 5, 9, 0, DT_LINE, &db().blockCommonAttr, lgcNewComponent(DT_LINE, 0), 0, nullptr, nullptr, nullptr,
                nullptr, 1);
  d.doneMark = 7;
  lgcAdjustGRPPACKSize(&d, 3, 1);
  d.xdata.grps[0] = x;
  d.xdata.count = 1;
  lgcClearDATs(&d, 1);
  EXPECT_EQ(d.xdata.count, 0);
  EXPECT_EQ(d.xdata.grps, nullptr);
  EXPECT_EQ(d.component, nullptr);
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.handleLow, 0u);
  EXPECT_EQ(d.deleteMark, 0);
  EXPECT_EQ(d.doneMark, 7);
  // The data set was built with the block attributes, whose layer flags are 3; 1 shows that
  // clearing restores the defaults.
  EXPECT_EQ(+d.attr.layer.flags, 1);
}

TEST_F(ContainersTest, RecordFillerLeavesTheLaterMarks) {
  Cts c;
  std::memset(&c, 0, sizeof c);
  c.dimBlockMark = 4;
  c.walkMark = 5;
  EXPECT_EQ(setCtsContents(&c, 3, 1, 0, nullptr, 4, 10, 1, 2), &c);
  EXPECT_EQ(c.orgNameId, 4);
  EXPECT_EQ(c.blockRefMarks, 2);
  EXPECT_EQ(c.dimBlockMark, 4);
  EXPECT_EQ(c.walkMark, 5);
}

TEST_F(ContainersTest, ReaderWorkArraysGrowInSteps) {
  EXPECT_EQ(grownCapacity(100, 250, 100), 300);
  // The capacity must exceed the number asked for, so 100 of 100 already grows by a step and 99
  // does not.
  EXPECT_EQ(grownCapacity(100, 100, 100), 200);
  EXPECT_EQ(grownCapacity(100, 99, 100), 100);
  EXPECT_EQ(db().workRecordCapacity, 500);
  db().workGrps[99] = intGroup(8, 8);
  growWorkGrps(250);
  EXPECT_EQ(db().workGrpCapacity, 300);
  EXPECT_EQ(+db().workGrps[99].code, 8);
}

}  // namespace
}  // namespace tessaly::testing
