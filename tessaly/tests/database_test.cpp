/*
 * Exercises the engine's two drawing slots from below the job level: the fixed texts and numbered
 * string pool, the lists that createRoot sets up, and the functions that insert, delete, swap,
 * copy and move elements. Drawings are built in memory by the tests, without reading a file.
 * Results are checked in three ways: the stored contents, the per-slot counts of records and data
 * sets, and the memory in use once everything is freed. The slots and the pool are shared engine
 * state, so lists may be touched only after createRoot, and arrays that a test holds outside a
 * slot must be freed by that test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/components.h"
#include "qbase/cp932_assert.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

using DatabaseTest = EngineTest;

// Ids are positions in the pool. The last fixed text has id 51, so 52 reads as null until "X" is
// registered and gets exactly that id; after the second allInit, 52 is null again. Inserting a
// fixed text would shift the ids that follow it.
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

// allInit alone creates no lists; they stay null until createRoot. The first handle is set only in
// slot 0, while slot 1 starts at 0.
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
  // -1 follows the fourth type and ends the list, so a loop over a category stops there instead of
  // at a stored count.
  EXPECT_EQ(others[4], -1);
  EXPECT_EQ(EntityCategories[13].types[0], DT_INSERT);  // HATCH names INSERT

  struct Case {
    int code, type;
  };
  // The cases sit on the edges of the code ranges, where a wrong bound would show: 289 gives 1
  // although 288 and 290 give 2, and 1070 gives 2 while 1071 gives 3. Codes beyond the ranges,
  // such as 1080 and 5000, give 5.
  for (Case c :
       {Case{289, 1}, {280, 2}, {288, 2},  {290, 2},  {299, 2},  {90, 3},   {99, 3}, {1071, 3}, {10, 4},  {59, 4},
        {140, 4},     {147, 4}, {210, 4},  {1010, 4}, {1059, 4}, {0, 5},    {9, 5},  {100, 5},  {105, 5}, {300, 5},
        {369, 5},     {999, 5}, {1000, 5}, {1009, 5}, {1080, 5}, {5000, 5}, {62, 2}, {1070, 2}})
    EXPECT_EQ(groupValueType(c.code), c.type) << c.code;
}

TEST_F(DatabaseTest, CallerBuiltDrawingIsQueriedCopiedAndFreedWithoutLeak) {
  ASSERT_EQ(dbAllFree(), 0);
  // The baseline is taken after dbAllFree and before allInit, because the fixed texts that allInit
  // registers use memory too. The dbAllFree at the end has to come back to this figure.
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

  // The name was stored as "Walls"; the search ignores case.
  Cts* walls = dbSearchCtsByName(DB_CNV, LK_LAYER, "WALLS");
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(dbGetIVal(&walls->dats[0], 62, -1), 3);

  // The first argument is the slot written, the second the slot read. Slot 0 has no records before
  // this call and three after it.
  dbRestore(DB_ORG, DB_CNV);
  EXPECT_EQ(db().counts[DB_ORG].records, 3);
  ASSERT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "Doors"), nullptr);

  // The restore is a deep copy: changing slot 1 leaves slot 0 as it was.
  dbDeleteCts(DB_CNV, LK_LAYER, "Doors");
  // The delete has worked on the same record array, so the earlier pointer may no longer point at
  // Walls and the record is looked up again.
  walls = dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls");
  // Group 0 is the 62 given first to addRecord. If the slots shared the group array, slot 0 would
  // now read 9 instead of 3 below.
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
  // Both elements point to the same data set, which in turn uses a local variable. The swap
  // therefore has to store copies of its own; keeping these pointers would free one array twice in
  // dbAllFree.
  Cts twice[2] = {replacement, replacement};
  ASSERT_EQ(dbSwap(DB_CNV, 2, &entities, 0, 1, twice, 2), 1);
  EXPECT_EQ(entities.count, 2);
  // Slot 1 held three data sets after the restore: two layers and the LINE. The swap takes out one
  // and puts in two, 3 - 1 + 2 = 4.
  EXPECT_EQ(db().counts[DB_CNV].dats, 4);

  ASSERT_EQ(dbAllFree(), 0);
  EXPECT_EQ(rootOf(DB_ORG).listCount, 0);
  EXPECT_EQ(db().counts[DB_ORG].records, 0);
  EXPECT_EQ(memoryInUse(), emptyEngine);
  // After dbAllFree the fixed texts are gone as well, so the first registration gets id 1, not 52.
  EXPECT_EQ(dbStrRegister(DB_ORG, "again"), 1);
}

// The second argument of the array functions is the level they work on: 1 the lists of a root, 2
// the records of a list, 3 the data sets of a record, 4 the groups of a data set. These tests
// mostly use level 4 on a data set that hangs in no slot.
class ArrayOperationsTest : public EngineTest {
 protected:
  // A data set holding groups with the codes 0, 1, 2 ... n - 1.
  void fill(int n) {
    // This clears dat without freeing its groups, so call fill only once per test; a second call
    // would lose the first array.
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
    // No slot owns dat, so its groups are released here.
    lgcClearDATs(&dat, 1);
    EngineTest::TearDown();
  }
  Dat dat{};
};

TEST_F(ArrayOperationsTest, InsertPositionsAndNothingToDo) {
  // Inserting nothing succeeds even without a target, whereas a delete without a target is
  // refused.
  EXPECT_EQ(dbInsert(DB_ORG, 4, nullptr, 0, nullptr, 0), 1);
  fill(3);
  Grp g = intGroup(9, 9);
  // A position past the end appends, here at index 3; a negative one is refused below.
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, 100, &g, 1), 1);
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, 0, &g, 1), 1);
  EXPECT_EQ(codes(), "9,0,1,2,9,");
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, -1, &g, 1), 0);
  EXPECT_EQ(dbInsert(DB_ORG, 1, &dat, 0, &g, 1), 0);
  // The 1 is matched against the group codes and is not an index: the new group lands behind code
  // 1, at index 3. Taken as an index it would have given 9,0,9,1,2,9.
  EXPECT_EQ(dbInsertGrpAfter(DB_ORG, &dat, 1, &g, 1), 1);
  EXPECT_EQ(codes(), "9,0,1,9,2,9,");
  // Inserting part of the same array is safe although the array moves.
  EXPECT_EQ(dbInsert(DB_ORG, 4, &dat, 0, dat.grps + 4, 2), 1);
  // The source run at indexes 4 and 5 held the codes 2 and 9, and these arrive in front as they
  // were before the array moved.
  EXPECT_EQ(codes(), "2,9,9,0,1,9,2,9,");
}

TEST_F(ArrayOperationsTest, DeleteCutsTheCountAndRefusesPositionsPastTheEnd) {
  fill(4);
  EXPECT_EQ(dbDelete(DB_ORG, 4, &dat, 4, 1), 0);
  // Only one group is left from index 3, so the count of 5 is cut to 1. A start equal to the group
  // count, as above, is refused instead.
  EXPECT_EQ(dbDelete(DB_ORG, 4, &dat, 3, 5), 1);
  EXPECT_EQ(codes(), "0,1,2,");
  EXPECT_EQ(dbDelete(DB_ORG, 4, &dat, 0, 0), 1);
  EXPECT_EQ(dbDelete(DB_ORG, 4, nullptr, 0, 1), 0);
}

TEST_F(ArrayOperationsTest, SwapReplacesRunsAndClampsTheStart) {
  fill(5);
  Grp g = intGroup(7, 7);
  // Indexes 1 to 3 go out and one group comes in, so five groups become three.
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
  // Registering directly keeps the caller's array and returns the same pointer, but still adds to
  // the slot count: 2 + 2 = 4. The array stays the test's to free.
  EXPECT_EQ(dbRegisterDirect(DB_ORG, 3, registered, 2), registered);
  EXPECT_EQ(db().counts[DB_ORG].dats, 4);
  memFree(registered);
}

// Five data sets covering what a copy keeps and drops: a LINE whose component
// makes its leftover groups go (with a filled pack and an empty one holding an
// array), a SEQEND and an untyped data set keeping their groups, an
// LWPOLYLINE with two vertices and one whose empty vertex array goes.
void buildTakingSources(Dat* d) {
  // Whatever d held is overwritten, not freed, so the caller must have emptied it with
  // lgcClearDATs or a taking call first.
  std::memset(static_cast<void*>(d), 0, sizeof(Dat) * 5);
  auto groups = [](int n) {
    Grp* g = memAllocArray<Grp>(n);
    for (int i = 0; i < n; ++i) g[i] = intGroup(10 + i, i);
    return g;
  };
  auto lwpolyline = [](int count) {
    void* c = lgcNewComponent(DT_LWPOLYLINE, 0);
    std::memcpy(static_cast<char*>(c) + LWPOLYLINE_VERTEX_COUNT, &count, sizeof count);
    // Room for two vertices is allocated even for a count of 0, which gives the last source an
    // array that a correct move has to drop. The running byte values make a misplaced or partial
    // copy visible.
    auto* vertices = static_cast<unsigned char*>(memAllocZero(2 * LWPOLYLINE_VERTEX_SIZE));
    for (int i = 0; i < 2 * LWPOLYLINE_VERTEX_SIZE; ++i) vertices[i] = static_cast<unsigned char>(i);
    std::memcpy(static_cast<char*>(c) + LWPOLYLINE_VERTICES, &vertices, sizeof vertices);
    return c;
  };
  lgcSetDatCont(&d[0], 3, 0x10, 0, DT_LINE, nullptr, lgcNewComponent(DT_LINE, 0), 2, groups(2), nullptr, nullptr,
                nullptr, 1);
  d[0].xdata = {1, groups(1)};
  d[0].struc102 = {0, groups(1)};
  lgcSetDatCont(&d[1], 4, 0, 0, DT_SEQEND, nullptr, nullptr, 1, groups(1), nullptr, nullptr, nullptr, 0);
  lgcSetDatCont(&d[2], 5, 0x11, 0, DT_NONE, nullptr, nullptr, 3, groups(3), nullptr, nullptr, nullptr, 0);
  lgcSetDatCont(&d[3], 6, 0x12, 0, DT_LWPOLYLINE, nullptr, lwpolyline(2), 1, groups(1), nullptr, nullptr, nullptr, 0);
  lgcSetDatCont(&d[4], 7, 0x13, 0, DT_LWPOLYLINE, nullptr, lwpolyline(0), 0, nullptr, nullptr, nullptr, nullptr, 0);
  d[4].doneMark = 2;
}

// A failed ASSERT leaves only the helper it stands in; the calling test carries on.
void expectSamePack(const GrpPack& a, const GrpPack& b) {
  ASSERT_EQ(a.count, b.count);
  ASSERT_EQ(a.grps == nullptr, b.grps == nullptr);
  if (a.grps) {
    EXPECT_EQ(std::memcmp(a.grps, b.grps, sizeof(Grp) * a.count), 0);
  }
}

// The same data set: fixed fields, component bytes (pointers aside), array
// parts, groups and packs.
void expectSameDat(const Dat& a, const Dat& b) {
  // All bytes ahead of the component are compared at once, so a plain field added there is covered
  // automatically, but an owned pointer placed there would make equal copies differ.
  EXPECT_EQ(std::memcmp(&a, &b, offsetof(Dat, component)), 0);
  EXPECT_EQ(a.deleteMark, b.deleteMark);
  EXPECT_EQ(a.doneMark, b.doneMark);
  ASSERT_EQ(a.component == nullptr, b.component == nullptr) << a.type;
  // The component contains the address of its own vertex array, which differs between two deep
  // copies. The bytes before and after that pointer are compared separately, and the vertices by
  // content.
  if (a.component && a.type == DT_LWPOLYLINE) {
    const int n = componentCount(a.component, LWPOLYLINE_VERTEX_COUNT);
    EXPECT_EQ(n, componentCount(b.component, LWPOLYLINE_VERTEX_COUNT));
    const void* va = componentPointer<const void>(a.component, LWPOLYLINE_VERTICES);
    const void* vb = componentPointer<const void>(b.component, LWPOLYLINE_VERTICES);
    ASSERT_EQ(va == nullptr, vb == nullptr);
    if (va) {
      EXPECT_EQ(std::memcmp(va, vb, static_cast<std::size_t>(n) * LWPOLYLINE_VERTEX_SIZE), 0);
    }
    const int after = LWPOLYLINE_VERTICES + static_cast<int>(sizeof(void*));
    EXPECT_EQ(std::memcmp(a.component, b.component, LWPOLYLINE_VERTICES), 0);
    EXPECT_EQ(std::memcmp(static_cast<char*>(a.component) + after, static_cast<char*>(b.component) + after,
                          lgcComponentSize(DT_LWPOLYLINE) - after),
              0);
  } else if (a.component) {
    // Comparing every byte suits only components without owned pointers; another type that has one
    // needs a branch like the one above.
    EXPECT_EQ(std::memcmp(a.component, b.component, lgcComponentSize(a.type)), 0);
  }
  expectSamePack({a.grpCount, a.grps}, {b.grpCount, b.grps});
  expectSamePack(a.struc102, b.struc102);
  expectSamePack(a.xdata, b.xdata);
  expectSamePack(a.unmapped, b.unmapped);
}

void expectSameRecords(const Cts& a, const Cts& b) {
  ASSERT_EQ(a.datCount, b.datCount);
  for (int i = 0; i < a.datCount; ++i) {
    SCOPED_TRACE(i);
    expectSameDat(a.dats[i], b.dats[i]);
  }
}

void expectOwnsNothing(const Dat* d, int n) {
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(d[i].component, nullptr);
    EXPECT_EQ(d[i].grps, nullptr);
    EXPECT_EQ(d[i].struc102.grps, nullptr);
    EXPECT_EQ(d[i].xdata.grps, nullptr);
  }
}

// The moving forms store what dbInsert and dbSwap store (nothing leaks or is
// freed twice under the sanitizers), leave the sources empty and keep the
// slot counts; a source inside its target is refused.
TEST_F(DatabaseTest, TakingDataSetsStoresWhatCopyingStores) {
  Dat a[5], b[5];
  buildTakingSources(a);
  buildTakingSources(b);
  Cts copied{}, taken{};
  ASSERT_EQ(dbInsert(DB_ORG, 3, &copied, 0, a, 5), 1);
  ASSERT_EQ(insertDatsTaking(DB_CNV, &taken, 0, b, 5), 1);
  expectSameRecords(copied, taken);
  expectOwnsNothing(b, 5);
  // The fifth source had a vertex count of 0, so its array is not carried over.
  EXPECT_EQ(componentPointer<void>(taken.dats[4].component, LWPOLYLINE_VERTICES), nullptr);
  lgcClearDATs(a, 5);
  lgcClearDATs(b, 5);

  buildTakingSources(a);
  buildTakingSources(b);
  ASSERT_EQ(dbSwap(DB_ORG, 3, &copied, 1, 3, a, 5), 1);
  ASSERT_EQ(swapDatsTaking(DB_CNV, &taken, 1, 3, b, 5), 1);
  expectSameRecords(copied, taken);
  expectOwnsNothing(b, 5);
  // Five stored, three replaced by five: 5 - 3 + 5 = 7, the same for copying and moving.
  EXPECT_EQ(db().counts[DB_ORG].dats, 7);
  EXPECT_EQ(db().counts[DB_CNV].dats, 7);
  lgcClearDATs(a, 5);

  // Moving an element out of the array being changed would empty part of the target itself, so the
  // call returns 0 and the count stays 7.
  EXPECT_EQ(swapDatsTaking(DB_CNV, &taken, 0, 1, taken.dats + 2, 1), 0);
  EXPECT_EQ(insertDatsTaking(DB_CNV, nullptr, 0, b, 1), 0);
  EXPECT_EQ(taken.datCount, 7);

  // A record taken into a list keeps its array and adds its data sets.
  createRoot();
  DbListEntry& blocks = listAt(DB_CNV, LK_BLOCK);
  Dat* array = taken.dats;
  ASSERT_EQ(insertRecordTaking(DB_CNV, blocks, 0, taken), 1);
  EXPECT_EQ(taken.dats, nullptr);
  EXPECT_EQ(blocks.count, 1);
  EXPECT_EQ(blocks.records[0].dats, array);
  // The seven data sets were already counted when they went into the loose record, and taking the
  // record into the list counts them again.
  EXPECT_EQ(db().counts[DB_CNV].dats, 14);
  EXPECT_EQ(db().counts[DB_CNV].records, 1);
  // The copied record never entered a list, so it is freed by hand, contents before array. The
  // taken one now belongs to the BLOCK list.
  lgcClearDATs(copied.dats, copied.datCount);
  memFree(copied.dats);
}

TEST_F(DatabaseTest, DeletingListsKeepsTheirEntries) {
  createRoot();
  addRecord(DB_ORG, LK_LAYER, "A", DT_LAYER, 0);
  addRecord(DB_ORG, LK_STYLE, "S", DT_STYLE, 0);
  // At level 1 the count is also cut to what exists, but the lists are only emptied: all 39
  // entries remain, so indexing by list kind still works.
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
  // A source slot that does not exist is ignored in the same way.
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
  // The copy shares the name id but gets a new string for the original name, so changing one
  // record's original name leaves the other's alone.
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
  // Each text is the decimal form of the id it should get, so any id can be checked by reading it
  // back after the pool has grown.
  for (int i = lastFixed + 1; i <= 10000; ++i) id = dbStrRegister(DB_ORG, std::to_string(i).c_str());
  EXPECT_EQ(id, 10000);
  EXPECT_EQ(db().pool.capacity, 12000);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 9999), "9999");
  EXPECT_STREQ(dbStrRefer(DB_ORG, 23), "0");
  EXPECT_EQ(dbStrRefer(DB_ORG, 10001), nullptr);

  // Deleting keeps the id in place and makes it read as empty, so later ids do not move and
  // dbStrChange can fill it again.
  EXPECT_EQ(dbStrDelete(DB_ORG, 9999), 1);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 9999), "");
  EXPECT_EQ(dbStrChange(DB_ORG, 9999, "changed"), 1);
  EXPECT_STREQ(dbStrRefer(DB_ORG, 9999), "changed");
  EXPECT_EQ(dbStrChange(DB_ORG, 0, "x"), 0);
  EXPECT_EQ(dbStrDelete(DB_ORG, 10001), 0);
  int copy = dbStrCopy(DB_ORG, DB_ORG, 9999);
  EXPECT_STREQ(dbStrRefer(DB_ORG, copy), "changed");
  // Copying an unknown id still returns a usable id, one that reads as the empty string.
  EXPECT_STREQ(dbStrRefer(DB_ORG, dbStrCopy(DB_ORG, DB_ORG, 99999)), "");
}

}  // namespace
}  // namespace tessaly::testing
