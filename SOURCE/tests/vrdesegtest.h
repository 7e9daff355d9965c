// Test support of the desegmentation tests.
#pragma once

#include <string>
#include <vector>

#include "vrdbcheck.h"
#include "vrdeseg.h"
#include "vrjunctest.h"
#include "vrlcread.h"
#include "vrstruct.h"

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
};

}  // namespace vrtest
