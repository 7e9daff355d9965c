// Fixture of the junction tests: a fresh engine context and one hand-built database.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vrdbbuild.h"
#include "vrjunc.h"
#include "vrtest.h"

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
    db_.reset();
    VrEngineTest::TearDown();
  }
  DbBuilder& db() { return *db_; }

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

// Junctions whose links do not all end in one point.
std::vector<std::string> JunctionsWithApartEnds();

}  // namespace vrtest
