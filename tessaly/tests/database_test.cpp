#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qbase/cp932_assert.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

using DatabaseTest = EngineTest;

TEST_F(DatabaseTest, AllInitRegistersTheFixedTextsInOrder) {
  EXPECT_STREQ(dbStrRefer(DB_ORG, 0), "");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 1), "");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 23), "0");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 26), "BYLAYER");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 44), "DesignCenter Data");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 47), "{ACAD_REACTORS");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 51), "AcDbSymbolTableRecord");
  EXPECT_EQ(dbStrRefer(DB_ORG, 52), nullptr);
  EXPECT_EQ(dbStrRegister(DB_ORG, "X"), 52);
  // A second allInit frees the pool and starts it again.
  ASSERT_EQ(allInit(), 1);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 51), "AcDbSymbolTableRecord");
  EXPECT_EQ(dbStrRefer(DB_ORG, 52), nullptr);
}

TEST_F(DatabaseTest, AllInitLeavesEmptyRootsWithTheFirstHandle) {
  const DbRoot& org = rootOf(DB_ORG);
  const DbRoot& cnv = rootOf(DB_CNV);
  EXPECT_EQ(org.lists, nullptr);
  EXPECT_EQ(org.listCount, 0);
  EXPECT_EQ(org.nextHandleLow, 23u);
  EXPECT_EQ(org.highestHandleLow, 23u);
  EXPECT_EQ(cnv.nextHandleLow, 0u);
  EXPECT_EQ(db().defaultDecimals, 6);
  EXPECT_EQ(db().kanjiCode, -1);
  EngineStat s;
  EXPECT_EQ(getEngineStat(&s), 1);
  EXPECT_EQ(s.versionIndex, 8);
  EXPECT_EQ(s.progress, 0);
  EXPECT_EQ(s.message[0], '\0');
}

TEST_F(DatabaseTest, NameTablesAndValueTypes) {
  EXPECT_STREQ(ListKindNames[LK_BLOCK_RECORD], "BLOCK_RECORD");
  EXPECT_STREQ(ListKindNames[38], "COMMENTS After 1st '2,Section Name;'");
  EXPECT_CP932_EQ(ListKindCaptions[LK_LAYER], "画層");
  EXPECT_STREQ(DatTypeNames[DT_LWPOLYLINE], "LWPOLYLINE");
  EXPECT_STREQ(DatTypeNames[DT_XRECORD_OBJECT], "XRECORD");
  EXPECT_STREQ(DatTypeNames[DT_THUMBNAILIMAGE], "THUMBNAILIMAGE");
  EXPECT_STREQ(TableNames[10], "BLOCK");
  EXPECT_STREQ(SectionNames[6], "THUMBNAILIMAGE");
  EXPECT_CP932_EQ(VersionNames[DXF_UNKNOWN], "未知");
  EXPECT_STREQ(EntityCategories[23].key, "OTHERS");
  const int32_t* others = EntityCategories[23].types;
  EXPECT_EQ(others[0], 39);
  EXPECT_EQ(others[3], 33);
  EXPECT_EQ(others[4], -1);
  EXPECT_EQ(EntityCategories[13].types[0], DT_INSERT);  // HATCH names INSERT

  struct Case {
    int code, type;
  };
  for (Case c :
       {Case{289, 1}, {280, 2}, {288, 2},  {290, 2},  {299, 2},  {90, 3},   {99, 3}, {1071, 3}, {10, 4},  {59, 4},
        {140, 4},     {147, 4}, {210, 4},  {1010, 4}, {1059, 4}, {0, 5},    {9, 5},  {100, 5},  {105, 5}, {300, 5},
        {369, 5},     {999, 5}, {1000, 5}, {1009, 5}, {1080, 5}, {5000, 5}, {62, 2}, {1070, 2}})
    EXPECT_EQ(groupValueType(c.code), c.type) << c.code;
}

TEST_F(DatabaseTest, CallerBuiltDrawingIsQueriedCopiedAndFreedWithoutLeak) {
  ASSERT_EQ(dbAllFree(), 0);
  std::uint32_t emptyEngine = memoryInUse();
  ASSERT_EQ(allInit(), 1);
  createRoot();
  EXPECT_EQ(listAt(DB_ORG, LK_LAYER).announcedCount, -1);
  EXPECT_NE(rootOf(DB_ORG).lists, rootOf(DB_CNV).lists);
  addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x30, {intGroup(62, 3), textGroup(6, "DASHED")});
  addRecord(DB_CNV, LK_LAYER, "Doors", DT_LAYER, 0x31, {intGroup(62, 5)});
  addRecord(DB_CNV, LK_ENTITIES, nullptr, DT_LINE, 0x40, {realGroup(10, 1.5), realGroup(20, 2.5)});
  EXPECT_EQ(db().counts[DB_CNV].records, 3);
  EXPECT_EQ(db().counts[DB_CNV].dats, 3);

  Cts* walls = dbSearchCtsByName(DB_CNV, LK_LAYER, "WALLS");
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(dbGetIVal(&walls->dats[0], 62, -1), 3);

  dbRestore(DB_ORG, DB_CNV);
  EXPECT_EQ(db().counts[DB_ORG].records, 3);
  ASSERT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "Doors"), nullptr);

  // The restore is a deep copy: changing slot 1 leaves slot 0 as it was.
  dbDeleteCts(DB_CNV, LK_LAYER, "Doors");
  walls = dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls");
  walls->dats[0].grps[0].value.i = 9;
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "Doors"), nullptr);
  ASSERT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "Doors"), nullptr);
  EXPECT_EQ(dbGetIVal(&dbSearchCtsByName(DB_ORG, LK_LAYER, "Walls")->dats[0], 62, -1), 3);
  EXPECT_EQ(db().counts[DB_CNV].records, 2);
  EXPECT_EQ(db().counts[DB_ORG].records, 3);

  // And back: slot 1 from slot 0 brings the deleted layer back.
  dbRestore(DB_CNV, DB_ORG);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Doors"), nullptr);

  // A swap replaces the ENTITIES record with two copies of a new one.
  DbListEntry& entities = listAt(DB_CNV, LK_ENTITIES);
  Grp x = realGroup(10, 7.0);
  Dat dat;
  lgcSetDatCont(&dat, 0, 0x50, 0, DT_POINT, nullptr, nullptr, 1, &x, nullptr, nullptr, nullptr, 0);
  Cts replacement;
  std::memset(&replacement, 0, sizeof replacement);
  setCtsContents(&replacement, 0, 1, 1, &dat, 0, 0, 0, 0);
  Cts twice[2] = {replacement, replacement};
  ASSERT_EQ(dbSwap(DB_CNV, 2, &entities, 0, 1, twice, 2), 1);
  EXPECT_EQ(entities.count, 2);
  EXPECT_EQ(db().counts[DB_CNV].dats, 4);

  ASSERT_EQ(dbAllFree(), 0);
  EXPECT_EQ(rootOf(DB_ORG).listCount, 0);
  EXPECT_EQ(db().counts[DB_ORG].records, 0);
  EXPECT_EQ(memoryInUse(), emptyEngine);
  EXPECT_EQ(dbStrRegister(DB_ORG, "again"), 1);
}

class ArrayOperationsTest : public EngineTest {
 protected:
  // A data set holding groups with the codes 0, 1, 2 ... n - 1.
  void fill(int n) {
    std::memset(&dat, 0, sizeof dat);
    for (int i = 0; i < n; ++i) {
      Grp g = intGroup(i, i);
      ASSERT_EQ(dbInsert(DB_ORG, 4, &dat, dat.grpCount, &g, 1), 1);
    }
  }
  std::string codes() const {
    std::string s;
    for (int i = 0; i < dat.grpCount; ++i) s += std::to_string(dat.grps[i].code) + ",";
    return s;
  }
  void TearDown() override {
    lgcClearDATs(&dat, 1);
    EngineTest::TearDown();
  }
  Dat dat{};
};

TEST_F(ArrayOperationsTest, InsertPositionsAndNothingToDo) {
  EXPECT_EQ(dbInsert(DB_ORG, 4, nullptr, 0, nullptr, 0), 1);
  fill(3);
  Grp g = intGroup(9, 9);
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, 100, &g, 1), 1);
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, 0, &g, 1), 1);
  EXPECT_EQ(codes(), "9,0,1,2,9,");
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, -1, &g, 1), 0);
  EXPECT_EQ(dbInsert(DB_ORG, 1, &dat, 0, &g, 1), 0);
  EXPECT_EQ(dbInsertGrpAfter(DB_ORG, &dat, 1, &g, 1), 1);
  EXPECT_EQ(codes(), "9,0,1,9,2,9,");
  // Inserting part of the same array is safe although the array moves.
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, 0, dat.grps + 4, 2), 1);
  EXPECT_EQ(codes(), "2,9,9,0,1,9,2,9,");
}

TEST_F(ArrayOperationsTest, DeleteCutsTheCountAndRefusesPositionsPastTheEnd) {
  fill(4);
  EXPECT_EQ(dbDelete(DB_ORG, 4, &dat, 4, 1), 0);
  EXPECT_EQ(dbDelete(DB_ORG, 4, &dat, 3, 5), 1);
  EXPECT_EQ(codes(), "0,1,2,");
  EXPECT_EQ(dbDelete(DB_ORG, 4, &dat, 0, 0), 1);
  EXPECT_EQ(dbDelete(DB_ORG, 4, nullptr, 0, 1), 0);
}

TEST_F(ArrayOperationsTest, SwapReplacesRunsAndClampsTheStart) {
  fill(5);
  Grp g = intGroup(7, 7);
  EXPECT_EQ(dbSwap(DB_ORG, 4, &dat, 1, 3, &g, 1), 1);
  EXPECT_EQ(codes(), "0,7,4,");
  EXPECT_EQ(dbSwap(DB_ORG, 4, &dat, 3, 0, &g, 1), 1);  // start at the count: before the last
  EXPECT_EQ(codes(), "0,7,7,4,");
  EXPECT_EQ(dbSwap(DB_ORG, 4, &dat, -1, 0, &g, 1), 0);
}

TEST_F(ArrayOperationsTest, ExpandAndRegisterKeepTheSlotCounts) {
  createRoot();
  DbListEntry& layers = listAt(DB_ORG, LK_LAYER);
  EXPECT_EQ(dbExpand(DB_ORG, 2, &layers, 2), 1);
  EXPECT_EQ(layers.count, 2);
  EXPECT_EQ(db().counts[DB_ORG].records, 2);
  EXPECT_EQ(dbExpand(DB_ORG, 5, &layers, 2), 0);
  EXPECT_EQ(dbDelete(DB_ORG, 2, &layers, 0, 2), 1);
  EXPECT_EQ(db().counts[DB_ORG].records, 0);

  Dat dats[2]{};
  void* registered = dbRegister(DB_ORG, 3, dats, 2);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(db().counts[DB_ORG].dats, 2);
  EXPECT_EQ(dbRegister(DB_ORG, 7, dats, 2), nullptr);
  EXPECT_EQ(dbRegisterDirect(DB_ORG, 3, registered, 2), registered);
  EXPECT_EQ(db().counts[DB_ORG].dats, 4);
  memFree(registered);
}

TEST_F(DatabaseTest, DeletingListsKeepsTheirEntries) {
  createRoot();
  addRecord(DB_ORG, LK_LAYER, "A", DT_LAYER, 0);
  addRecord(DB_ORG, LK_STYLE, "S", DT_STYLE, 0);
  EXPECT_EQ(dbDelete(DB_ORG, 1, &rootOf(DB_ORG), 0, 100), 1);
  EXPECT_EQ(rootOf(DB_ORG).listCount, 39);
  EXPECT_EQ(listAt(DB_ORG, LK_LAYER).count, 0);
  EXPECT_EQ(listAt(DB_ORG, LK_STYLE).records, nullptr);
  EXPECT_EQ(db().counts[DB_ORG].dats, 0);
  EXPECT_EQ(dbDelete(DB_ORG, 1, &rootOf(DB_ORG), 39, 1), 0);
}

TEST_F(DatabaseTest, RestoreOfASlotOntoItselfChangesNothing) {
  createRoot();
  addRecord(DB_ORG, LK_LAYER, "A", DT_LAYER, 0);
  DbListEntry* before = rootOf(DB_ORG).lists;
  dbRestore(DB_ORG, DB_ORG);
  dbRestore(DB_CNV, DB_CNV);
  dbRestore(DB_CNV, 5);
  EXPECT_EQ(rootOf(DB_ORG).lists, before);
  EXPECT_EQ(listAt(DB_CNV, LK_LAYER).count, 0);
}

TEST_F(DatabaseTest, CopyOfARecordGetsItsOwnNameAsRead) {
  createRoot();
  Cts* rec = addRecord(DB_ORG, LK_LAYER, "Walls", DT_LAYER, 0x30, {intGroup(62, 3)});
  Cts copy;
  dbCopy(2, DB_ORG, &copy, DB_ORG, rec);
  EXPECT_EQ(copy.nameId, rec->nameId);
  EXPECT_NE(copy.orgNameId, rec->orgNameId);
  EXPECT_STREQ(dbStrRefer(DB_ORG, copy.orgNameId), "Walls");
  EXPECT_NE(copy.dats, rec->dats);
  EXPECT_NE(copy.dats[0].grps, rec->dats[0].grps);
  lgcClearDATs(copy.dats, copy.datCount);
  memFree(copy.dats);
}

TEST_F(DatabaseTest, StringPoolGrowsAndKeepsIdsValid) {
  int lastFixed = 51;
  int id = 0;
  for (int i = lastFixed + 1; i <= 10000; ++i) id = dbStrRegister(DB_ORG, std::to_string(i).c_str());
  EXPECT_EQ(id, 10000);
  EXPECT_EQ(db().pool.capacity, 12000);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 9999), "9999");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 23), "0");
  EXPECT_EQ(dbStrRefer(DB_ORG, 10001), nullptr);

  EXPECT_EQ(dbStrDelete(DB_ORG, 9999), 1);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 9999), "");
  EXPECT_EQ(dbStrChange(DB_ORG, 9999, "changed"), 1);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 9999), "changed");
  EXPECT_EQ(dbStrChange(DB_ORG, 0, "x"), 0);
  EXPECT_EQ(dbStrDelete(DB_ORG, 10001), 0);
  int copy = dbStrCopy(DB_ORG, DB_ORG, 9999);
  EXPECT_STREQ(dbStrRefer(DB_ORG, copy), "changed");
  EXPECT_STREQ(dbStrRefer(DB_ORG, dbStrCopy(DB_ORG, DB_ORG, 99999)), "");
}

}  // namespace
}  // namespace tessaly::testing
