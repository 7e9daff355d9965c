// Helpers shared by the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ombrel/types.h"

namespace ombrel {

inline std::ostream& operator<<(std::ostream& os, const tagDVT2D& p) { return os << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, const CPoint& p) { return os << "(" << p.x << ", " << p.y << ")"; }

inline ::testing::AssertionResult PtNear(const tagDVT2D& p, double x, double y, double tol) {
  if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << p << " is not within " << tol << " of (" << x << ", " << y << ")";
}

// The lines of a file the test data script wrote (testdata/ombrel); a failure when it is missing.
inline std::vector<std::string> FixtureLines(const char* name) {
  const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/ombrel/" + name;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  if (lines.empty()) ADD_FAILURE() << path << " is missing or empty: run /usr/bin/python3 tools/ombrel/gen_cases.py";
  return lines;
}

#define EXPECT_PT_NEAR(p, ex, ey, tol) EXPECT_TRUE(::ombrel::PtNear((p), (ex), (ey), (tol)))

}  // namespace ombrel
