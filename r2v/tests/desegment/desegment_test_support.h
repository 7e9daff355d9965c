// Test support of the desegmentation tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/database_check.h"
#include "rastkit/kitalloc.h"
#include "desegment/vector_desegmentation.h"
#include "jobs/error_log.h"
#include "tests/junctions/junction_test_support.h"
#include "desegment/locational_tree.h"
#include "database/records.h"

namespace vrtest {

// The filled owner slots of a pixel-form link.
inline std::vector<V_Record*> OwnersOf(const V_Record* r) {
  std::vector<V_Record*> out;
  for (V_Record* o : r->u.link.owner) {
    if (o != nullptr) out.push_back(o);
  }
  return out;
}

// The consistency check's findings on the database in use, run whatever the fault marker.
inline std::vector<std::string> CheckFindings() {
  std::vector<std::string> lines;
  DBG_Set_sink([](const char* line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
               &lines);
  DBG_vr_check_groups(350);
  DBG_Set_sink(nullptr, nullptr);
  return lines;
}

// A hand-built database with the passes' residual limit set; the locational state is freed
// at the end.
class DesegPassTest : public JunctionTest {
 protected:
  void SetUp() override {
    JunctionTest::SetUp();
    Set_deseg_limit(256);
  }
  void TearDown() override {
    Release_locational_state();
    JunctionTest::TearDown();
  }

  // Builds a fresh database and runs the passes with the n-th allocation failing, for n = 0, 1,
  // ... until they run through: every failure must end the job with an out-of-memory message
  // and leave nothing allocated once the database and the context are freed. Answers the
  // number of failures.
  int FailEachAllocation(const std::function<void()>& build, const std::function<void()>& passes) {
    int failures = 0;
    for (long n = 0;; ++n) {
      db_.emplace();
      build();
      KitFailAllocationsAfter(n);
      const std::string error = FatalError(passes);
      KitFailAllocationsAfter(-1);
      const int status = VrJobFailureStatus();
      db_.reset();
      VrResetContext();
      Set_deseg_limit(256);
      EXPECT_EQ(MemoryUsed(), 0u) << "after failing allocation " << n;
      if (error == "no error") break;
      ++failures;
      EXPECT_THAT(error, ::testing::HasSubstr("memory")) << n;
      EXPECT_EQ(status, VR_STATUS_NO_MEMORY) << n;
    }
    db_.emplace();
    return failures;
  }
};

}  // namespace vrtest
