#include "rastkit/kitalloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(KitAllocator, AccountsEveryBlockAndKeepsContentsOnRealloc) {
  std::size_t base = KitMemoryInUse();
  char* a = static_cast<char*>(KitAlloc(100));
  ASSERT_TRUE(a);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(KitMemoryInUse(), base + 100);
  std::memcpy(a, "0123456789", 10);
  a = static_cast<char*>(KitRealloc(a, 5));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::memcmp(a, "01234", 5), 0);
  EXPECT_EQ(KitMemoryInUse(), base + 5);
  EXPECT_GE(KitMemoryPeak(), base + 100);

  auto* z = static_cast<unsigned char*>(KitCalloc(4, 8));
  ASSERT_TRUE(z);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(z[i], 0);
  EXPECT_EQ(KitCalloc(static_cast<std::size_t>(-1) / 2, 4), nullptr);  // overflow is refused
  KitFree(z);
  KitFree(a);
  KitFree(nullptr);
  EXPECT_EQ(KitMemoryInUse(), base);
}
