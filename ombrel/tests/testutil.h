// Helpers shared by the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "ombrel/types.h"

namespace ombrel {

inline std::ostream& operator<<(std::ostream& os, const tagDVT2D& p) { return os << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, const CPoint& p) { return os << "(" << p.x << ", " << p.y << ")"; }

inline ::testing::AssertionResult PtNear(const tagDVT2D& p, double x, double y, double tol) {
  if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << p << " is not within " << tol << " of (" << x << ", " << y << ")";
}

#define EXPECT_PT_NEAR(p, ex, ey, tol) EXPECT_TRUE(::ombrel::PtNear((p), (ex), (ey), (tol)))

}  // namespace ombrel
