/*
 * Pins both sides of the tolerance within which two points count as equal.
 */
#include "figures/points.h"

#include <gtest/gtest.h>

using namespace quillarc;

TEST(Points, EqualityIsStrictlyBelowTenToTheMinusTen) {
  EXPECT_TRUE(PointsEqual({0, 0}, {5e-11, -5e-11}));
  EXPECT_FALSE(PointsEqual({0, 0}, {1e-10, 0}));
}
