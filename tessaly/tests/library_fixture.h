// Shared by the tests that run whole jobs through the shared library on corpus drawings:
// waiting for a job, and a fixture that initialises the engine in a fresh home.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qbase/corpus.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"

namespace tessaly::testing {

// The engine's state once the running job has finished (or after two minutes).
inline EngineStat waitForJob() {
  EngineStat s{};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    getEngineStat(&s);
    if (s.finished == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return s;
}

class LibraryJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QBASE_ASSERT_CORPUS();
    ASSERT_EQ(allInit(), 1);
  }
  void TearDown() override { dbAllFree(); }
  std::string path(const std::string& name) const { return (home.data() / name).string(); }
  qbase::testing::ScopedHome home;
};

}  // namespace tessaly::testing
