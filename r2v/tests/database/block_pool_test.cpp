#include "database/block_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rastkit/kitalloc.h"
#include "vectorise/least_squares.h"
#include "database/records.h"
#include "tests/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(AllocationWrappers, AreAccountedAndReturnOne) {
  const std::size_t before = KitMemoryInUse();
  auto* zeroed = static_cast<unsigned char*>(V_Calloc(10, 8));
  void* raw = vrMalloc(100);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(zeroed[i], 0);
  EXPECT_GE(KitMemoryInUse() - before, 180u);
  EXPECT_EQ(V_Free(zeroed), 1);
  EXPECT_EQ(vrFree(raw), 1);
  EXPECT_EQ(KitMemoryInUse(), before);
}

class SlotPools : public VrEngineTest {};

constexpr std::ptrdiff_t kRecordSlot = V_Pool_slot_bytes(sizeof(V_Record));

// Records made one after another lie one slot apart, going down, across the pool's chunks
// (apart from the steps between chunks); a database freed whole gives every chunk back, and
// the next one is laid out the same way even after records were freed in no order.
TEST_F(SlotPools, RecordsMadeInTurnLieSideBySideAndFreeingAllGivesTheMemoryBack) {
  for (int round = 0; round < 2; ++round) {
    std::vector<V_Record*> made;
    for (int i = 0; i < 20000; ++i) made.push_back(V_Create_record(V_LINE));
    EXPECT_GT(MemoryUsed(), 20000 * sizeof(V_Record));
    int adjacent = 0;
    for (std::size_t i = 1; i < made.size(); ++i) {
      adjacent += reinterpret_cast<char*>(made[i - 1]) - reinterpret_cast<char*>(made[i]) == kRecordSlot;
    }
    EXPECT_GE(adjacent, 19990) << round;
    // Freed every third first, then the rest: the order must not matter.
    for (std::size_t i = 0; i < made.size(); i += 3) V_Free_record(made[i]);
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (i % 3 != 0) V_Free_record(made[i]);
    }
    EXPECT_EQ(MemoryUsed(), 0u) << round;
  }
}

// Freed slots are taken again, zeroed, once the chunk in hand has no fresh slot left, and no
// slot is handed out twice.
TEST_F(SlotPools, FreedSlotsComeBackZeroedAndNeverTwice) {
  std::vector<V_Regres*> held;
  for (int i = 0; i < 3000; ++i) held.push_back(V_Create_regres());
  std::vector<V_Regres*> freed;
  for (std::size_t i = 0; i < held.size(); i += 2) {
    held[i]->count = 7;
    freed.push_back(held[i]);
    V_Dispose(held[i]);
    held[i] = nullptr;
  }
  held.erase(std::remove(held.begin(), held.end(), nullptr), held.end());
  std::vector<V_Regres*> again;
  for (int i = 0; i < 20000; ++i) {
    V_Regres* r = V_Create_regres();
    ASSERT_EQ(r->count, 0);
    r->count = 1;
    again.push_back(r);
  }
  std::vector<V_Regres*> all = held;
  all.insert(all.end(), again.begin(), again.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a slot handed out twice";
  std::sort(freed.begin(), freed.end());
  const auto reused = std::count_if(again.begin(), again.end(),
                                    [&](V_Regres* r) { return std::binary_search(freed.begin(), freed.end(), r); });
  EXPECT_EQ(reused, static_cast<long>(freed.size()));
  for (V_Regres* r : all) V_Dispose(r);
}

TEST_F(SlotPools, DisposeTellsSlotsFromTheKitsBlocks) {
  V_Regres* regres = V_Create_regres();
  V_Listlink* link = V_Create_listlink();
  void* plain = V_Malloc(sizeof(V_Regres));
  EXPECT_TRUE(V_Pool_owns(regres));
  EXPECT_FALSE(V_Pool_owns(link));
  EXPECT_FALSE(V_Pool_owns(plain));
  V_Dispose(regres);
  V_Dispose(link);
  V_Dispose(plain);
}

// Every slot counts as an allocation of the kit: a failure injected there reaches records
// made from a chunk in hand.
TEST_F(SlotPools, RecordsMeetTheKitsFailures) {
  V_Record* first = V_Create_record(V_BLOB);
  for (const V_Pool_kind kind : {V_POOL_RECORD, V_POOL_REGRES}) {
    KitFailAllocationsAfter(0);
    EXPECT_EQ(V_Pool_calloc(kind), nullptr) << kind;
    KitFailAllocationsAfter(1);
    void* granted = V_Pool_calloc(kind);
    EXPECT_NE(granted, nullptr) << kind;
    EXPECT_EQ(V_Pool_calloc(kind), nullptr) << kind;
    KitFailAllocationsAfter(-1);
    V_Pool_free(granted);
  }
  V_Free_record(first);
}

#if defined(__SANITIZE_ADDRESS__)
// A freed record stays poisoned until its slot is taken again, so that a stale pointer to it
// meets the sanitizer.
TEST_F(SlotPools, AFreedRecordIsPoisoned) {
  V_Record* keep = V_Create_record(V_NODE);
  V_Record* gone = V_Create_record(V_NODE);
  V_Free_record(gone);
  EXPECT_TRUE(__asan_address_is_poisoned(&gone->type));
  EXPECT_FALSE(__asan_address_is_poisoned(&keep->type));
  EXPECT_DEATH(V_Free_record(gone), "");
  V_Free_record(keep);
}
#endif

}  // namespace
