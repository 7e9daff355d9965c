/*
 * Exercises the database queries and edits on small databases built in memory: record lookups by
 * name and handle, group values and sums, header variables, 102 structures and extended data. The
 * fixture gives each test a fresh root. The name index tests replay one script of inserts and
 * lookups with no index, a scoped index and a kept index, and take the plain walk as the
 * reference. Most edits are checked by rendering the remaining groups as one string, so their
 * order counts as well as their content.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/name_scope.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

// Starts each test from an empty root and holds what the index tests share: one result list per
// way of looking up, filled by separate builds and compared once all have run.
class QueriesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    createRoot();
  }
  // Each group becomes its code, with ":" and the text if it holds a string, and then a space, so
  // expected strings end in a space. Numeric values are left out: a 1070 group holding 3 shows as
  // "1070 ". Strings are resolved in DB_ORG, so the pack must belong to that database.
  std::string packCodes(const GrpPack& pack) const {
    std::string s;
    for (int i = 0; i < pack.count; ++i) {
      s += std::to_string(pack.grps[i].code);
      if (pack.grps[i].valueType == GVT_STR) s += std::string(":") + dbStrRefer(DB_ORG, pack.grps[i].value.i);
      s += " ";
    }
    return s;
  }
  // Inserts at the current count and so appends. A test that wants exactly these groups must start
  // from an empty pack.
  void setPack(GrpPack& pack, std::initializer_list<Grp> groups) {
    for (const Grp& g : groups) lgcInsertGRPs(&pack.grps, &pack.count, pack.count, &g, 1);
  }
  // The values also subscript results, so the array needs one place for each.
  enum Index { kWalk, kScoped, kKept };
  std::vector<int> results[3];  // by the index that was on
  // An empty database whose list of slot 0 is looked up by the index (none for kWalk).
  void startWithIndex(Index index, int kind, std::optional<ScopedNameIndex>& scope) {
    dbAllFree();
    ASSERT_EQ(allInit(), 1);
    createRoot();
    // The scope object belongs to the caller, so the scoped index outlives this function and
    // covers the records the caller adds next.
    if (index == kScoped) scope.emplace(DB_ORG, kind);
    if (index == kKept) {
      ASSERT_EQ(dbKeepNameIndex(DB_ORG, kind), 1);
    }
  }
  // Gives a LINE with handle 0x40 as the owner of the packs under test. The pointer leads into the
  // record in the list; it is not a copy.
  Dat* entity() {
    Cts* rec = addRecord(DB_ORG, LK_ENTITIES, nullptr, DT_LINE, 0x40);
    return &rec->dats[0];
  }
};

TEST_F(QueriesTest, RecordLookupsByNameIdAndHandle) {
  addRecord(DB_ORG, LK_LAYER, "Layer1", DT_LAYER, 0x20);
  addRecord(DB_ORG, LK_LAYER, "壁", DT_LAYER, 0x21);
  addRecord(DB_ORG, LK_LAYER, nullptr, DT_LAYER, 0x22);
  // Position 1 is the second record added, the one named 壁.
  Cts* named = &listAt(DB_ORG, LK_LAYER).records[1];
  EXPECT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "LAYER1"), nullptr);
  EXPECT_EQ(dbSearchCtsByNameWithCase(DB_ORG, LK_LAYER, "LAYER1"), nullptr);
  EXPECT_EQ(dbSearchCtsIDByName(DB_ORG, LK_LAYER, "壁"), 1);
  EXPECT_EQ(dbSearchCtsIDByName(DB_ORG, LK_LAYER, nullptr), -1);
  // Name ID 0 finds nothing, although the third record was added without a name.
  EXPECT_EQ(dbSearchCtsByNameID(DB_ORG, LK_LAYER, 0), nullptr);
  EXPECT_EQ(dbSearchCtsIDByNameID(DB_ORG, LK_LAYER, named->nameId), 1);
  // Only the current name changes here. The lookup by original name still finds the record under
  // 壁, while the ordinary lookup no longer does.
  named->nameId = dbStrRegister(DB_ORG, "Renamed");
  EXPECT_NE(dbSearchCtsByOrgName(DB_ORG, LK_LAYER, "壁"), nullptr);
  EXPECT_EQ(dbSearchCtsByName(DB_ORG, LK_LAYER, "壁"), nullptr);
  EXPECT_EQ(dbSearchCtsByHandle(DB_ORG, LK_LAYER, 0x22, 0), &listAt(DB_ORG, LK_LAYER).records[2]);
  // A list kind or database number that does not exist gives null, not a failure.
  EXPECT_EQ(dbSearchCtsByName(DB_ORG, 99, "x"), nullptr);
  EXPECT_EQ(dbSearchCtsByName(7, LK_LAYER, "x"), nullptr);
}

TEST_F(QueriesTest, ScopedAndKeptNameIndexesFindWhatTheWalkFinds) {
  // Differs in case on purpose: "Layer1" and "LAYER1" must give one answer, as must "Late" and
  // "late", which have no record until the second round of lookups.
  const char* names[] = {"Layer1", "LAYER1", "壁", "Late", "late", "none", ""};
  auto lookups = [&] {
    std::vector<int> out;
    for (const char* name : names) out.push_back(dbSearchCtsIDByName(DB_ORG, LK_LAYER, name));
    return out;
  };
  auto build = [&](Index index) {
    std::optional<ScopedNameIndex> scope;
    startWithIndex(index, LK_LAYER, scope);
    addRecord(DB_ORG, LK_LAYER, "Layer1", DT_LAYER, 0x20);
    addRecord(DB_ORG, LK_LAYER, "壁", DT_LAYER, 0x21);
    std::vector<int> before = lookups();
    // Appended after the first lookups, and a record renamed away from a name
    // the index holds (a name given to a record in place is not seen: the
    // scope's contract is a list that only grows).
    addRecord(DB_ORG, LK_LAYER, "LATE", DT_LAYER, 0x22);
    addRecord(DB_ORG, LK_LAYER, "layer1", DT_LAYER, 0x23);
    // Position 0 now answers to "Layer2", so "Layer1" must move on to "layer1" at position 3. An
    // index that kept its first answer would still say 0.
    listAt(DB_ORG, LK_LAYER).records[0].nameId = dbStrRegister(DB_ORG, "Layer2");
    std::vector<int> after = lookups();
    before.insert(before.end(), after.begin(), after.end());
    results[index] = before;
    dbDropNameIndex();
  };
  for (Index index : {kWalk, kScoped, kKept}) build(index);
  EXPECT_EQ(results[kScoped], results[kWalk]);
  EXPECT_EQ(results[kKept], results[kWalk]);
  // Seven answers from before the additions, then seven from after. "Layer1" goes from 0 to 3 and
  // "Late" from -1 to 2, so a miss remembered from the first round must not hide a record appended
  // later.
  EXPECT_EQ(results[kWalk], (std::vector<int>{0, 0, 1, -1, -1, -1, -1, 3, 3, 1, 2, 2, -1, -1}));
}

// Enough names to grow an index several times, a second record of a name in
// another case, and Shift-JIS pairs whose trail bytes differ only in case (one
// key, two names).
TEST_F(QueriesTest, NameIndexesFindTheFirstOfManyRecordsAsTheWalkDoes) {
  // Gives bLK0, Blk1, bLK2 and so on: neighbouring names differ in case as well as in number.
  auto name = [](int i) { return std::string(i % 2 ? "Blk" : "bLK") + std::to_string(i); };
  auto build = [&](Index index) {
    std::optional<ScopedNameIndex> scope;
    startWithIndex(index, LK_BLOCK, scope);
    std::vector<int> found;
    auto lookup = [&](const std::string& n) { found.push_back(dbSearchCtsIDByName(DB_ORG, LK_BLOCK, n.c_str())); };
    uint32_t handle = 0x100;
    for (int i = 0; i < 600; ++i) {
      addRecord(DB_ORG, LK_BLOCK, name(i).c_str(), DT_BLOCK, handle++);
      // Adds an upper-case double after every third name. For i = 0 it is BLK1, which comes before
      // Blk1 itself; from i = 3 on, the name it doubles is already in the list.
      if (i % 3 == 0) {
        std::string again = name(i / 2 + 1);
        for (char& c : again) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        addRecord(DB_ORG, LK_BLOCK, again.c_str(), DT_BLOCK, handle++);
      }
      // Looks up while the list is still growing, mixing a name just added, a doubled one and the
      // next one, which is usually still missing.
      if (i % 7 == 0)
        for (int k : {i, i / 2 + 1, i + 1}) lookup(name(k));
    }
    // Only the pair ending in 0x61 is added. Folding bytes to one case would make 0x41 match it,
    // yet the lookup must treat the two as different names.
    addRecord(DB_ORG, LK_BLOCK, "\x83\x61", DT_BLOCK, handle++);
    lookup("\x83\x41");
    lookup("\x83\x61");
    results[index] = found;
    dbDropNameIndex();
  };
  for (Index index : {kWalk, kScoped, kKept}) build(index);
  EXPECT_EQ(results[kScoped], results[kWalk]);
  EXPECT_EQ(results[kKept], results[kWalk]);
  const std::vector<int>& walk = results[kWalk];
  // The loop adds 600 names and 200 doubles, at positions 0 to 799, so the pair stands at 800.
  EXPECT_EQ(std::vector<int>(walk.end() - 2, walk.end()), (std::vector<int>{-1, 800}));
  // At i = 0 the lookups of 0, 1 and 1 give 0, 1 and 1. At i = 7, name 7 stands at 10 after three
  // doubles, name 4 is found at 6 rather than at its double at 9, and name 8 is not there yet.
  EXPECT_EQ(std::vector<int>(walk.begin(), walk.begin() + 6), (std::vector<int>{0, 1, 1, 10, 6, -1}));
}

// A kept index trusts its misses, so it must not outlive the list it follows:
// a job, freeing or setting up the database, or a record taken out of the list.
TEST_F(QueriesTest, AKeptNameIndexEndsWhereTheListChangesOtherThanAtItsEnd) {
  const struct {
    const char* name;
    std::function<void()> change;  // leaves "Second" in the list at position 1, "First" gone
  } cases[] = {
      {"a conversion job renames a block",
       [this] {
         // The job's steps are replaced by stubs, so the rename is the only change made to the
         // block list.
         jobSteps().loadRthFiles = [] {};
         jobSteps().repairPass1 = [] { return 0; };
         jobSteps().repairPass2 = [](int) { return 0; };
         jobSteps().convertDatabase = [] {
           listAt(DB_CNV, LK_BLOCK).records[1].nameId = dbStrRegister(DB_CNV, "Second");
           return 0;
         };
         // The analysis must have finished before the conversion is started, since a conversion
         // needs a database that has been built.
         ASSERT_EQ(analyzeDXF(nullptr, nullptr, nullptr), 0);
         ASSERT_EQ(waitForJob().progress, 100);
         const std::string settings = (home.data() / "dxfcv.chg").string();
         // The stream is a temporary that closes at the end of this statement, so the settings are
         // on disk before the job is given their path.
         std::ofstream(settings, std::ios::binary) << "CMD_ALL\n";
         ASSERT_EQ(convertDXF(nullptr, nullptr, settings.c_str()), 0);
         ASSERT_EQ(waitForJob().progress, 100);
       }},
      {"freed",
       [] {
         dbAllFree();
         dbCreateRoot();
         addRecord(DB_CNV, LK_BLOCK, "Zeroth", DT_BLOCK, 0x40);
         addRecord(DB_CNV, LK_BLOCK, "Second", DT_BLOCK, 0x41);
       }},
      {"set up anew",
       [] {
         ASSERT_EQ(allInit(), 1);
         dbCreateRoot();
         addRecord(DB_CNV, LK_BLOCK, "Zeroth", DT_BLOCK, 0x40);
         addRecord(DB_CNV, LK_BLOCK, "Second", DT_BLOCK, 0x41);
       }},
      {"deleted, then one appended",
       [] {
         // The list shrinks to one record and grows back to two, so its count alone would not
         // reveal the change.
         ASSERT_EQ(dbDeleteCts(DB_CNV, LK_BLOCK, "First"), 1);
         addRecord(DB_CNV, LK_BLOCK, "Second", DT_BLOCK, 0x42);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dbAllFree();
    ASSERT_EQ(allInit(), 1);
    createRoot();
    addRecord(DB_CNV, LK_BLOCK, "Zeroth", DT_BLOCK, 0x40);
    addRecord(DB_CNV, LK_BLOCK, "First", DT_BLOCK, 0x41);
    ASSERT_EQ(dbKeepNameIndex(DB_CNV, LK_BLOCK), 1);
    // Has the index answer from the old list first, so that a stale entry for "First" could show
    // up after the change.
    EXPECT_EQ(dbSearchCtsIDByName(DB_CNV, LK_BLOCK, "first"), 1);
    c.change();
    // An index that survived the change would trust its miss and give -1 here, and would still
    // place "First" at 1 on the next line.
    EXPECT_EQ(dbSearchCtsIDByName(DB_CNV, LK_BLOCK, "SECOND"), 1);
    EXPECT_EQ(dbSearchCtsIDByName(DB_CNV, LK_BLOCK, "First"), -1);
    dbDropNameIndex();
  }
}

TEST_F(QueriesTest, HandleOwnersAreFoundOutsideHeaderAndClasses) {
  addRecord(DB_ORG, LK_CLASSES, "C", DT_NONE, 0x70);
  addRecord(DB_ORG, LK_STYLE, "S", DT_STYLE, 0x71, {intGroup(70, 4)});
  addRecord(DB_ORG, LK_ENTITIES, nullptr, DT_LINE, 0x72);
  // Starts from a value no search gives, so a result of 0 or -1 shows that the call wrote it.
  int kind = -9, rec = -9, dat = -9;
  // The record with handle 0x70 exists, but the search passes over the classes list.
  EXPECT_EQ(dbSearchHandleOwner(&kind, &rec, &dat, DB_ORG, 0x70, 0), 0);
  EXPECT_EQ(dbSearchHandleOwner(&kind, &rec, &dat, DB_ORG, 0x72, 0), 1);
  EXPECT_EQ(kind, LK_ENTITIES);
  EXPECT_NE(dbSearchDatByHandle(DB_ORG, 0x71, 0), nullptr);
  EXPECT_EQ(dbSearchGrpByHandle(DB_ORG, LK_STYLE, 0x71, 0, 70)->value.i, 4);
  // The handle exists in the style list only; a search confined to the layer list must not find
  // it.
  EXPECT_EQ(dbSearchGrpByHandle(DB_ORG, LK_LAYER, 0x71, 0, 70), nullptr);
  EXPECT_NE(dbSearchEntityByHandle(&rec, &dat, DB_ORG, 0x72, 0), nullptr);
  EXPECT_EQ(rec, 0);
  // The handle belongs to a style, not an entity. A miss sets both positions to -1 instead of
  // leaving the earlier ones.
  EXPECT_EQ(dbSearchEntityByHandle(&rec, &dat, DB_ORG, 0x71, 0), nullptr);
  EXPECT_EQ(rec, -1);
  EXPECT_EQ(dat, -1);
  EXPECT_STREQ(getTableNameByHandle(DB_ORG, LK_STYLE, 0x71, 0), "S");
  // A miss gives an empty string, not null.
  EXPECT_STREQ(getTableNameByHandle(DB_ORG, LK_LAYER, 0x71, 0), "");
}

TEST_F(QueriesTest, GroupValuesAndSums) {
  Grp g[] = {realGroup(10, 1), realGroup(20, 2), realGroup(10, 3), intGroup(70, -4), intGroup(70, 6)};
  Dat d{};
  d.grps = g;
  d.grpCount = 5;
  int found = 0;
  // The last group of a code wins: x is 3 from the second group 10, not 1. The absent 30 leaves z
  // at 0, and the point still counts as found.
  DbPoint3 p = dbGet3DVal(&found, &d, 10, 20, 30);
  EXPECT_EQ(found, 1);
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 2);
  EXPECT_DOUBLE_EQ(p.z, 0);
  dbGet2DVal(&found, &d, 11, 21);
  EXPECT_EQ(found, 0);
  int index = 0;
  // The search begins at position 4 and so passes over the -4 at position 3.
  EXPECT_EQ(dbGetIValFrom(&index, g, 5, 4, 70, 0), 6);
  EXPECT_EQ(index, 4);
  EXPECT_DOUBLE_EQ(dbGetDValFrom(&index, g, 5, 0, 99, 8.5), 8.5);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(dbCountupSameGr(g, 5, 10), 2);

  int isum = 0;
  // With a last argument of 1 the absolute values are added, 4 + 6 = 10; with 0 the signs count,
  // -4 + 6 = 2.
  EXPECT_EQ(dbEvalSum(&isum, g, 5, 70, 2, 1), 2);
  EXPECT_EQ(isum, 10);
  EXPECT_EQ(dbEvalSum(&isum, g, 5, 70, 2, 0), 2);
  EXPECT_EQ(isum, 2);
  double dsum = 0;
  // The fifth argument goes with the type of the total: 2 for the int above, 4 for this double.
  EXPECT_EQ(dbEvalSum(&dsum, g, 5, 10, 4, 0), 2);
  EXPECT_DOUBLE_EQ(dsum, 4);
  // Without a total the result only tells whether the code occurs: 1, although there are two
  // groups 10.
  EXPECT_EQ(dbEvalSum(nullptr, g, 5, 10, 0, 0), 1);
  EXPECT_EQ(dbEvalSum(nullptr, g, 5, 99, 0, 0), 0);
}

TEST_F(QueriesTest, CutoffAndAddSameGroups) {
  Grp* grps = nullptr;
  int count = 0;
  for (int code : {10, 20, 10, 10}) {
    Grp g = intGroup(code, code);
    lgcInsertGRPs(&grps, &count, count, &g, 1);
  }
  // Keeps the first group 10 and drops the later two, leaving 10, 20. The result is the new count.
  EXPECT_EQ(dbCutoffSameGr(DB_ORG, &grps, &count, 10, 1), 2);
  // The unary plus hands the macro a plain value instead of a reference to the field.
  EXPECT_EQ(+grps[0].code, 10);
  EXPECT_EQ(+grps[1].code, 20);
  Grp extra = intGroup(62, 1);
  // Appends three copies to the two groups left, so the count becomes 5 and the last copy is at
  // position 4.
  EXPECT_EQ(dbAddSameGr(&grps, &count, &extra, 3), 5);
  EXPECT_EQ(+grps[4].code, 62);
  memFree(grps);
}

TEST_F(QueriesTest, HeaderVariablesAreReadWrittenAndReplaced) {
  Grp value = intGroup(70, 1);
  ASSERT_EQ(dbAddHeaderVariable(DB_ORG, "$ORTHOMODE", &value, 1), 1);
  EXPECT_EQ(dbGetHeaderVarValue(DB_ORG, "$orthomode", 70)->value.i, 1);
  EXPECT_EQ(dbGetHeaderVarValueWithCase(DB_ORG, "$orthomode", 70), nullptr);

  double real = 2.5;
  // Stores the double in the group but leaves its value type as it was, so the group still says
  // GVT_INT16 while its value reads as 2.5.
  EXPECT_EQ(dbSetHeaderVarValue(DB_ORG, "$ORTHOMODE", 70, GVT_REAL, &real), 1);
  Grp* g = dbGetHeaderVarValue(DB_ORG, "$ORTHOMODE", 70);
  EXPECT_DOUBLE_EQ(+g->value.d, 2.5);
  EXPECT_EQ(+g->valueType, GVT_INT16);
  EXPECT_EQ(dbSetHeaderVarValue(DB_ORG, "$ORTHOMODE", 70, 7, &real), 0);
  EXPECT_EQ(dbSetHeaderVarValue(DB_ORG, "$NONE", 70, 1, &real), 0);

  Grp more[] = {intGroup(70, 5), intGroup(71, 6)};
  dbAddHeaderVarValue(DB_ORG, "$ORTHOMODE", more, 2);
  // The variable holds 70, 70, 71 by now; both groups 70 go and only 71 stays.
  dbDeleteHeaderVarValue(DB_ORG, "$ORTHOMODE", 70);
  Cts* rec = dbSearchCtsByName(DB_ORG, LK_HEADER, "$ORTHOMODE");
  ASSERT_EQ(rec->dats[0].grpCount, 1);
  EXPECT_EQ(+rec->dats[0].grps[0].code, 71);

  // Adding again replaces the variable rather than doubling it.
  Grp replaced = intGroup(70, 0);
  dbAddHeaderVariable(DB_ORG, "$ORTHOMODE", &replaced, 1);
  EXPECT_EQ(listAt(DB_ORG, LK_HEADER).count, 1);
  EXPECT_EQ(dbDeleteCts(DB_ORG, LK_HEADER, "$orthoMODE"), 1);
  EXPECT_EQ(dbDeleteCts(DB_ORG, LK_HEADER, "$ORTHOMODE"), 0);
}

TEST_F(QueriesTest, Struc102MembersAreAddedAndRemoved) {
  Dat* d = entity();
  // The entity has no structure yet, so the call adds the opening and closing groups along with
  // the member.
  EXPECT_EQ(dbAddStruc102(DB_ORG, d, STRUC102_REACTORS, 330, 0x2F, 0), 1);
  EXPECT_EQ(packCodes(d->struc102), "102:{ACAD_REACTORS 330:2F 102:} ");
  // A member already present is not added twice; the result is 0.
  EXPECT_EQ(dbAddStruc102(DB_ORG, d, STRUC102_REACTORS, 330, 0x2F, 0), 0);
  EXPECT_EQ(dbAddStruc102(DB_ORG, d, STRUC102_REACTORS, 330, 0x30, 0), 1);
  EXPECT_EQ(packCodes(d->struc102), "102:{ACAD_REACTORS 330:2F 330:30 102:} ");
  EXPECT_EQ(dbAddStruc102(DB_ORG, d, 3, 330, 0x30, 0), 0);
  EXPECT_NE(searchReactor330(DB_ORG, d, 0x30, 0), nullptr);

  EXPECT_EQ(dbDeleteStruc102(DB_ORG, d, STRUC102_REACTORS, 330, 0x2F, 0, 0), 1);
  EXPECT_EQ(packCodes(d->struc102), "102:{ACAD_REACTORS 330:30 102:} ");
  // Taking out the last member removes the two enclosing groups as well, leaving no empty
  // structure.
  EXPECT_EQ(dbDeleteStruc102(DB_ORG, d, STRUC102_REACTORS, 330, 0x30, 0, 0), 1);
  EXPECT_EQ(packCodes(d->struc102), "");

  // An empty structure takes the member between its two groups.
  setPack(d->struc102, {textGroup(102, "{ACAD_REACTORS"), textGroup(102, "}")});
  dbAddStruc102(DB_ORG, d, STRUC102_REACTORS, 330, 0x41, 0);
  EXPECT_EQ(packCodes(d->struc102), "102:{ACAD_REACTORS 330:41 102:} ");
  dbChangeStruc102Code(DB_ORG, d, STRUC102_REACTORS, 330, 360);
  EXPECT_EQ(packCodes(d->struc102), "102:{ACAD_REACTORS 360:41 102:} ");
  dbDeleteStruc102All(d);
  EXPECT_EQ(d->struc102.count, 0);
  EXPECT_EQ(d->struc102.grps, nullptr);
}

TEST_F(QueriesTest, Struc102WholeStructuresAreRemoved) {
  Dat* d = entity();
  setPack(d->struc102, {textGroup(102, "{ACAD_REACTORS"), textGroup(999, "note"), textGroup(102, "}"),
                        textGroup(102, "{ACAD_REACTORS"), textGroup(330, "1F"), textGroup(102, "}")});
  // With a last argument of 1 only a structure without a handle goes. The first holds just a 999
  // note and is removed; the second holds a 330 and stays until the call with 0.
  EXPECT_EQ(dbDeleteStruc102Structure(DB_ORG, d, STRUC102_REACTORS, 1), 1);
  EXPECT_EQ(packCodes(d->struc102), "102:{ACAD_REACTORS 330:1F 102:} ");
  EXPECT_EQ(dbDeleteStruc102Structure(DB_ORG, d, STRUC102_REACTORS, 1), 0);
  EXPECT_EQ(dbDeleteStruc102Structure(DB_ORG, d, STRUC102_REACTORS, 0), 1);
  EXPECT_EQ(packCodes(d->struc102), "");
  // A 330 outside a reactors structure is not a reactor.
  setPack(d->struc102, {textGroup(102, "{ACAD_XDICTIONARY"), textGroup(330, "1F"), textGroup(102, "}")});
  EXPECT_EQ(searchReactor330(DB_ORG, d, 0x1F, 0), nullptr);
}

TEST_F(QueriesTest, ExtendedDataBlocksAreRemovedWithTheirBraces) {
  Dat* d = entity();
  // Nested braces test the pairing: the block ends at the second "}", not the first.
  setPack(d->xdata, {textGroup(1001, "OTHER"), textGroup(1000, "x"), textGroup(1001, "ACAD"), textGroup(1000, "DSTYLE"),
                     textGroup(1002, "{"), intGroup(1070, 3), textGroup(1002, "{"), textGroup(1002, "}"),
                     textGroup(1002, "}"), textGroup(1001, "NEXT")});
  EXPECT_EQ(dbDeleteXData(DB_ORG, d, XDATA_MVIEW), -1);
  EXPECT_EQ(d->xdata.count, 10);
  // The result is the position where the removed part began, that of the "ACAD" group. Positions 2
  // to 8 go, leaving three of the ten groups.
  EXPECT_EQ(dbDeleteXData(DB_ORG, d, XDATA_DSTYLE), 2);
  EXPECT_EQ(packCodes(d->xdata), "1001:OTHER 1000:x 1001:NEXT ");
  EXPECT_EQ(dbDeleteXData(DB_ORG, d, 5), -1);
  dbDeleteXDataAll(d);
  EXPECT_EQ(d->xdata.count, 0);
}

}  // namespace
}  // namespace tessaly::testing
