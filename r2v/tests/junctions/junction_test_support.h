// Fixture of the junction tests: a fresh engine context and one hand-built database.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "database/engine_context.h"
#include "database_builder.h"
#include "junctions/junctions.h"
#include "tests/test_support.h"

inline bool operator==(VrPoint a, VrPoint b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& os, VrPoint p) { return os << "(" << p.x << ", " << p.y << ")"; }

namespace vrtest {

class JunctionTest : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    db_.emplace();
  }
  void TearDown() override {
    FreeUnclaimedJunctions();
    db_.reset();
    VrEngineTest::TearDown();
  }
  DbBuilder& db() { return *db_; }

  // Junctions made by a rule under test that no junction replacement took over.
  static void FreeUnclaimedJunctions() {
    for (V_Record* j = VrContext().junction_work.new_junctions; j != nullptr;) {
      V_Record* next = j->next;
      V_Free_record(j);
      j = next;
    }
    VrContext().junction_work.new_junctions = nullptr;
  }

  // The message of the fatal error a call ends the job with, or "no error".
  template <typename F>
  static std::string FatalError(F call) {
    try {
      call();
    } catch (const VrFatalError& e) {
      return e.what();
    }
    return "no error";
  }

  std::optional<DbBuilder> db_;
};

inline VrPoint StartOf(const V_Record* r) { return V_Start_point(r, V_Is_extended(r)); }
inline VrPoint EndOf(const V_Record* r) { return V_End_point(r, V_Is_extended(r)); }

inline VrPoint Ext(int x, int y) { return {x * 1024, y * 1024}; }
// The point of a link's end at a junction.
inline VrPoint EndAt(const V_Record* link, const V_Record* j) {
  return link->u.xlink.start_junction == j ? StartOf(link) : EndOf(link);
}
inline std::vector<V_Record*> NewJunctions() {
  std::vector<V_Record*> out;
  for (V_Record* j = VrContext().junction_work.new_junctions; j != nullptr; j = j->next) out.push_back(j);
  return out;
}

// Junctions whose links do not all end in one point.
std::vector<std::string> JunctionsWithApartEnds();

}  // namespace vrtest
