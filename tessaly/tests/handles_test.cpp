#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/handle_table.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

using HandlesTest = EngineTest;

TEST(HandleValues, CompareAndIncrease) {
  EXPECT_EQ(cmpHandle(0xFFFFFFFF, 0, 0, 1), -1);
  EXPECT_EQ(cmpHandle(0, 1, 0xFFFFFFFF, 0), 1);
  EXPECT_EQ(cmpHandle(5, 2, 5, 2), 0);
  EXPECT_EQ(cmpHandle(6, 2, 5, 2), 1);
  uint32_t h[2] = {0xFFFFFFFF, 0};
  increaseHandle(h);
  EXPECT_EQ(h[0], 0u);
  EXPECT_EQ(h[1], 1u);
}

TEST(HandleValues, TextForms) {
  char buf[32];
  struct Case {
    uint32_t low, high;
    const char* text;
  };
  for (Case c : {Case{0, 0, "0"}, {0x2F, 0, "2F"}, {0x10, 0x2, "200000010"}, {0xABCDEF01, 0x1F, "1FABCDEF01"}}) {
    EXPECT_EQ(handleVal2Str(buf, sizeof buf, c.low, c.high), static_cast<int>(std::string(c.text).size()));
    EXPECT_STREQ(buf, c.text);
  }
  // A small buffer is never overrun.
  char small[4];
  EXPECT_EQ(handleVal2Str(small, sizeof small, 0x12345, 0), 5);
  EXPECT_STREQ(small, "123");

  struct Parse {
    const char* text;
    uint64_t value;
  };
  for (Parse p : {Parse{"1A", 0x1A},
                  {"1a", 0x1A},
                  {"", 0},
                  {"123456789", 0x123456789ull},
                  {"F0123456789ABCDEF", 0x0123456789ABCDEFull},
                  {"1A ", 0},
                  {"X12345678", 0x12345678},
                  {"1X2345678", 0},
                  {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull}})
    EXPECT_EQ(handleStr2Val(p.text), p.value) << p.text;
}

TEST(HandleValues, GroupCodeClasses) {
  EXPECT_EQ(isHandleReference(320), 1);
  EXPECT_EQ(isHandleReference(369), 1);
  EXPECT_EQ(isHandleReference(370), 0);
  EXPECT_EQ(isCodeForReactor(289), 1);
  EXPECT_EQ(isCodeForReactor(290), 0);
  EXPECT_EQ(isCodeForReactor(102), 1);
  EXPECT_EQ(isCodeForReactor(105), 1);
  EXPECT_EQ(isCodeForReactor(300), 1);
  EXPECT_EQ(isCodeForReactor(370), 0);
}

// The same with the slot searched per candidate and through an index of its handles.
TEST_F(HandlesTest, NewHandlesSkipThoseInUse) {
  for (bool indexed : {false, true}) {
    createRoot();
    addRecord(DB_ORG, LK_LAYER, "A", DT_LAYER, 23);
    addRecord(DB_ORG, LK_ENTITIES, nullptr, DT_LINE, 24);
    addRecord(DB_ORG, LK_ENTITIES, nullptr, DT_LINE, 27);
    DbRoot& root = rootOf(DB_ORG);
    root.nextHandleLow = 23;
    root.highestHandleLow = 40;
    std::optional<HandleIndexScope> scope;
    if (indexed) scope.emplace(DB_ORG);
    EXPECT_EQ(makeNewHandle(DB_ORG), 25u);
    EXPECT_EQ(root.nextHandleLow, 26u);
    EXPECT_EQ(makeNewHandle(DB_ORG), 26u);
    EXPECT_EQ(makeNewHandle(DB_ORG), 28u);
    EXPECT_EQ(root.highestHandleLow, 40u);
    scope.reset();
    dbAllFree();
    ASSERT_EQ(allInit(), 1);
  }
}

TEST_F(HandlesTest, HandseedIsWrittenOrAdded) {
  createRoot();
  DbRoot& root = rootOf(DB_ORG);
  root.nextHandleLow = 0x30;
  root.highestHandleLow = 0x40;
  registerHANDSEED(DB_ORG);
  Grp* g = dbGetHeaderVarValue(DB_ORG, "$HANDSEED", 5);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(dbStrRefer(DB_ORG, g->value.i), "41");
  root.nextHandleLow = 0x50;
  registerHANDSEED(DB_ORG);
  EXPECT_STREQ(dbStrRefer(DB_ORG, dbGetHeaderVarValue(DB_ORG, "$HANDSEED", 5)->value.i), "50");
  EXPECT_EQ(listAt(DB_ORG, LK_HEADER).count, 1);
  EXPECT_STREQ(dbStrRefer(DB_ORG, handleVal2StrID(DB_ORG, 0x10, 0x2)), "200000010");
}

// The handle table keeps every handle through growth, the all-ones handle of a
// malformed file included, and refuses a handle a second time.
TEST(HandleTableTest, KeepsEveryHandleThroughGrowth) {
  HandleTable<int> table;
  const uint64_t odd[] = {0, ~uint64_t{0}, 0x100000000ULL, 0xFFFFFFFFULL};
  for (uint64_t h : odd) EXPECT_TRUE(table.emplace(h, 7).second);
  for (uint64_t h = 1; h <= 5000; ++h) EXPECT_TRUE(table.emplace(h << 4, static_cast<int>(h)).second);
  EXPECT_EQ(table.size(), 5004u);
  for (uint64_t h : odd) {
    auto again = table.emplace(h, 9);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(*again.first, 7);
  }
  for (uint64_t h = 1; h <= 5000; ++h) ASSERT_EQ(*table.find(h << 4), static_cast<int>(h));
  EXPECT_EQ(table.find(0x11), nullptr);
  table.clear();
  EXPECT_EQ(table.count(~uint64_t{0}), 0u);
  EXPECT_EQ(table.count(0x10), 0u);
  EXPECT_TRUE(table.insert(0x10).second);
}

// A table told how many handles to expect keeps runs of handles in pages and
// the rest hashed: handles entered before, runs, handles past the paged range
// and handles scattered over more pages than allowed are all found once, with
// their values, and clear empties both parts.
TEST(HandleTableTest, ExpectedHandlesAreFoundInPagesAndHashedAlike) {
  HandleTable<int> table;
  EXPECT_TRUE(table.emplace(0x30, 1).second);               // hashed, then paged by reserve
  EXPECT_TRUE(table.emplace(uint64_t{1} << 40, 2).second);  // past the paged range: stays hashed
  table.reserve(1000);  // pages for handles below 64 * 1000 + 2^20, at most 19 of them
  std::vector<uint64_t> keys;
  for (uint64_t h = 0x100000; h < 0x100000 + 5000; ++h) keys.push_back(h);  // a run over 5 pages
  for (uint64_t p = 0; p < 40; ++p) keys.push_back(p * 1024 * 20 + 7);      // one per page: pages run out
  for (uint64_t h : {~uint64_t{0}, ~uint64_t{0} - 1, uint64_t{1} << 33}) keys.push_back(h);
  for (uint64_t h : keys) EXPECT_TRUE(table.emplace(h, static_cast<int>(h & 0xFFFFF)).second) << h;
  EXPECT_EQ(table.size(), keys.size() + 2);
  EXPECT_EQ(*table.find(0x30), 1);
  EXPECT_EQ(*table.find(uint64_t{1} << 40), 2);
  for (uint64_t h : keys) {
    ASSERT_NE(table.find(h), nullptr) << h;
    EXPECT_EQ(*table.find(h), static_cast<int>(h & 0xFFFFF)) << h;
    EXPECT_FALSE(table.emplace(h, -1).second) << h;
  }
  for (uint64_t h : {uint64_t{0x100000 + 5000}, uint64_t{0x31}, uint64_t{39 * 1024 * 20 + 8}, uint64_t{3} << 33})
    EXPECT_EQ(table.find(h), nullptr) << h;
  table.clear();
  for (uint64_t h : keys) EXPECT_EQ(table.count(h), 0u) << h;
  EXPECT_EQ(table.count(0x30), 0u);
  EXPECT_TRUE(table.insert(0x100000).second);
  EXPECT_TRUE(table.insert(39 * 1024 * 20 + 7).second);
  EXPECT_EQ(table.size(), 2u);
  // Expecting more keeps what is held.
  table.reserve(100000);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.count(0x100000), 1u);
  EXPECT_EQ(table.count(39 * 1024 * 20 + 7), 1u);
}

}  // namespace
}  // namespace tessaly::testing
