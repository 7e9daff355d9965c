/*
 * Pins parts of the engine's in-memory layout: the fixed byte distance between two database roots,
 * then the order and widths of record fields.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

using LayoutTest = EngineTest;

TEST_F(LayoutTest, SlotOneRootFollowsSlotZeroAt1056Bytes) {
  unsigned char* base = nullptr;
  getDBAddress(reinterpret_cast<void**>(&base));
  ASSERT_NE(base, nullptr);
  const DbRoot* slot1 = reinterpret_cast<const DbRoot*>(base + 1056);
  EXPECT_EQ(slot1, &rootOf(DB_CNV));
  uint32_t next = 0;
  // The word starts 16 bytes before slot 1 (1056 - 1040); memcpy reads it without breaking
  // aliasing rules.
  std::memcpy(&next, base + 1040, 4);  // $HANDSEED word of slot 0
  EXPECT_EQ(next, 23u);
}

TEST_F(LayoutTest, PointerBearingRecordsKeepFieldOrderAndWidths) {
  // Order is compared, not exact offsets, because pointer size shifts them between 32-bit and
  // 64-bit builds.
  EXPECT_LT(offsetof(Cts, datCount), offsetof(Cts, dats));
  EXPECT_LT(offsetof(Cts, dats), offsetof(Cts, walkMark));
  EXPECT_LT(offsetof(Dat, attr), offsetof(Dat, component));
  EXPECT_LT(offsetof(Dat, unmapped), offsetof(Dat, deleteMark));
  EXPECT_EQ(sizeof(Dat::deleteMark), 2u);
  EXPECT_EQ(sizeof(DbListEntry::records), sizeof(void*));
}

}  // namespace
}  // namespace tessaly::testing
