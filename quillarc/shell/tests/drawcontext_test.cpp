/*
 * Pins the arithmetic that carries points and lengths between world, device and image coordinates,
 * the selection filter for each pass, and the placement transform with its inverse. The mapping
 * tests share a fixture whose page origin and ratios are set afresh before each one, and some then
 * change the scales for their own case.
 */
#include "shell/drawcontext.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace quillarc;

class DrawContextMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    dc.m_page = DeviceRect{100, 50, 900, 650};
    dc.m_scaleX = dc.m_scaleY = 1.0;
    dc.m_imgPerDevX = dc.m_imgPerDevY = 2.0;
  }
  CDrawContext dc;
};

TEST_F(DrawContextMapping, ConstructionDefaults) {
  CDrawContext fresh;
  EXPECT_EQ(fresh.m_overlay, 1);
  EXPECT_EQ(fresh.m_selectionMode, 0);
  EXPECT_EQ(fresh.m_fixedColour, 0);
  EXPECT_EQ(fresh.m_banding, 0);
}

TEST_F(DrawContextMapping, WorldToDeviceRoundsByTruncatingAfterAddingHalf) {
  const struct {
    double x;
    int want;
  } cases[] = {{0.0, 100}, {-0.3, 100}, {-0.6, 100}, {-1.6, 99}, {2.5, 103}, {2.49, 102}};
  // The half is added and truncated before the page origin joins: -1.6 + 0.5 = -1.1 cuts to -1,
  // giving 99, while -0.6 cuts to 0 and gives 100.
  for (const auto& c : cases) {
    DevicePoint p;
    dc.WorldToDevice(c.x, 0.0, &p);
    EXPECT_EQ(p.x, c.want) << c.x;
    EXPECT_EQ(p.y, 50);
  }
  int len;
  dc.m_scaleX = 4.0;
  dc.m_scaleY = 2.0;  // lengths use the x scale in every direction
  // 1.2 x 4 = 4.8, plus a half, truncates to 5; the y scale would give 2.
  dc.WorldToDeviceLength(1.2, &len);
  EXPECT_EQ(len, 5);
  double mm;
  dc.DeviceToWorldLength(10, &mm);
  EXPECT_DOUBLE_EQ(mm, 2.5);
  EXPECT_DOUBLE_EQ(dc.ToDevice(1.2), 5.3);
  DeviceRect r;
  dc.WorldRectToDevice(CBBox(1, 1, 2, 3), &r);
  EXPECT_EQ(r.left, 104);
  EXPECT_EQ(r.top, 52);
  EXPECT_EQ(r.right, 108);
  EXPECT_EQ(r.bottom, 56);
}

TEST_F(DrawContextMapping, DeviceToWorldAndImage) {
  CDPoint w, img;
  dc.m_scaleX = dc.m_scaleY = 4.0;
  dc.DeviceToWorld(110, 70, &w);
  EXPECT_DOUBLE_EQ(w.x, 2.5);
  EXPECT_DOUBLE_EQ(w.y, 5.0);
  // Uses the offset from the page origin and the image ratio alone: 10 x 2 and 20 x 2, with no
  // part for the scale of 4.
  dc.DeviceToImage(110, 70, &img);
  EXPECT_DOUBLE_EQ(img.x, 20.0);
  EXPECT_DOUBLE_EQ(img.y, 40.0);
}

TEST_F(DrawContextMapping, SelectionFilterByPass) {
  const struct {
    int pass;
    bool unselected, selected;
  } cases[] = {{0, true, false}, {1, false, true}, {2, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    dc.m_pass = c.pass;
    // The two flag words differ only in bit 0x10000, which marks the selected one.
    EXPECT_EQ(dc.PassesSelectionFilter(0x8000), c.unselected) << c.pass;
    EXPECT_EQ(dc.PassesSelectionFilter(0x18000), c.selected) << c.pass;
  }
}

TEST(GridPlacement, IdentityIsBitForBitAndFlipOnlyNegatesY) {
  CDPoint in(0.1 + 0.2, 7.7), out;
  CDrawContext::PlaceToWorld(0, 0, 0, 0, in, &out);
  // Compared exactly, since 0.1 + 0.2 carries a rounding error that must survive unchanged.
  EXPECT_EQ(out.x, in.x);
  EXPECT_EQ(out.y, in.y);
  CDrawContext::PlaceToWorld(0, 0, 0, 1, CDPoint(3, 4), &out);
  EXPECT_DOUBLE_EQ(out.x, 3);
  EXPECT_DOUBLE_EQ(out.y, -4);
}

TEST(GridPlacement, WorldToPlaceUndoesPlaceToWorld) {
  const double angles[] = {0.0, 0.3, std::numbers::pi / 2, 4.0};
  for (double angle : angles) {
    for (int flip = 0; flip < 2; ++flip) {
      CDPoint world, back;
      CDrawContext::PlaceToWorld(12.5, -3, angle, flip, CDPoint(7.25, 1.5), &world);
      CDrawContext::WorldToPlace(12.5, -3, angle, flip, world, &back);
      EXPECT_NEAR(back.x, 7.25, 1e-12) << angle << flip;
      EXPECT_NEAR(back.y, 1.5, 1e-12) << angle << flip;
    }
  }
}
