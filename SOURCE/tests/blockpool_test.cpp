/*
 * Checks that both wrapper families feed the kit's memory count and that releasing their blocks
 * restores it.
 */
#include "blockpool.h"

#include <gtest/gtest.h>

#include "rastkit/kitalloc.h"

namespace {

TEST(AllocationWrappers, AreAccountedAndReturnOne) {
  const std::size_t before = KitMemoryInUse();
  auto* zeroed = static_cast<unsigned char*>(V_Calloc(10, 8));
  void* raw = vrMalloc(100);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(zeroed[i], 0);
  // A lower bound: 80 + 100 bytes requested.
  EXPECT_GE(KitMemoryInUse() - before, 180u);
  EXPECT_EQ(V_Free(zeroed), 1);
  EXPECT_EQ(vrFree(raw), 1);
  EXPECT_EQ(KitMemoryInUse(), before);
}

}  // namespace
