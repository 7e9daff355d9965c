// Test support: every engine test starts from a fresh engine context and its own
// per-user folders, and ends with the kit's memory back where it started.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "qbase/test_home.h"
#include "rastkit/kitalloc.h"
#include "database/engine_context.h"

class VrEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VrResetContext();
    baseline_ = KitMemoryInUse();
  }
  void TearDown() override {
    EXPECT_EQ(KitMemoryInUse(), baseline_) << "engine memory leaked";
    VrResetContext();
  }
  std::size_t MemoryUsed() const { return KitMemoryInUse() - baseline_; }

  qbase::testing::ScopedHome home_;

 private:
  std::size_t baseline_ = 0;
};
