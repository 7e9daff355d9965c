// Shared set-up of the engine tests: a fresh engine and home folder per test,
// and small builders for a database made through the exported functions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/memory.h"
#include "db/model.h"
#include "engine/jobs.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"

namespace tessaly::testing {

inline Grp intGroup(int code, int value, int type = GVT_INT16) {
  Grp g{};
  setGrpContInt(&g, 0, code, type, value);
  return g;
}
inline Grp realGroup(int code, double value) {
  Grp g{};
  setGrpContFlt(&g, 0, code, GVT_REAL, value);
  return g;
}
inline Grp textGroup(int code, const char* text) {
  Grp g{};
  setGrpContStr(&g, 0, code, GVT_STR, dbStrRegister(DB_CNV, text));
  return g;
}

// Appends a record of one data set to a list through the exported functions;
// the engine deep-copies it, so the caller's storage may go at once.
inline Cts* addRecord(int slot, int kind, const char* name, int type, uint32_t handle, std::vector<Grp> groups = {}) {
  DbRoot* roots = nullptr;
  getDBAddress(reinterpret_cast<void**>(&roots));
  DbListEntry* list = &roots[slot].lists[kind];
  Dat dat;
  std::memset(&dat, 0, sizeof dat);
  lgcSetDatCont(&dat, 0, handle, 0, static_cast<int16_t>(type), nullptr, nullptr, static_cast<int>(groups.size()),
                groups.data(), nullptr, nullptr, nullptr, 0);
  Cts rec;
  std::memset(&rec, 0, sizeof rec);
  int id = name ? dbStrRegister(slot, name) : 0;
  setCtsContents(&rec, id, 1, 1, &dat, id, 0, 0, 0);
  EXPECT_EQ(dbInsert(slot, 2, list, list->records ? list->count : 0, &rec, 1), 1);
  return &list->records[list->count - 1];
}

inline DbListEntry& listAt(int slot, int kind) { return rootOf(slot).lists[kind]; }

// Polls the status record until the job has finished.
inline EngineStat waitForJob() {
  EngineStat s{};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    getEngineStat(&s);
    if (s.finished == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < deadline);
  joinJobThread();
  return s;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(allInit(), 1); }
  void TearDown() override {
    joinJobThread();
    jobSteps() = JobSteps{};
    dbAllFree();
  }
  // A root of 39 empty lists in both slots, as a caller that builds its own drawing makes it.
  void createRoot() { dbCreateRoot(); }

  qbase::testing::ScopedHome home;
};

}  // namespace tessaly::testing
