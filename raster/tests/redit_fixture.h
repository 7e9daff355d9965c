// A raster layer for the engine's tests: it lends its four images around every call as the
// program's raster layers do (the empty run routine, the whole image as viewport), and
// helpers to draw and compare pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/redit.h"
#include "rastkit/same_pixels.h"
#include "reditengine.h"

class TestLayer {
 public:
  ~TestLayer();
  // Sends one command with the lending steps around it.
  std::int32_t Send(std::int32_t code, void* record = nullptr);
  std::int32_t Create(double width, double height, double rowDpi = 200, double columnDpi = 200);

  rastImage image() const { return slots_.curImage; }
  rastImage pick() const { return slots_.pickImage; }
  rastImage work1() const { return slots_.workImage1; }
  rastImage work2() const { return slots_.workImage2; }
  reditImageSlots& slots() { return slots_; }

  // The display lent with every call; unset: the whole image at one device pixel per pixel.
  std::optional<reditZoom> zoom;

 private:
  reditImageSlots slots_{};
};

// The engine back at its start state before and after each test.
class ReditTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestLayer layer;
};

// Pixels as rows of '#' and '.'.
std::vector<std::string> Pixels(rastImage image);
// Sets the black pixels of a picture given as rows of '#'.
void Draw(rastImage image, const std::vector<std::string>& rows, int x = 0, int y = 0);
// A page with a few strokes and blobs, reproducible from the seed.
void DrawPage(rastImage image, std::uint32_t seed);
using rastkit::testing::SamePixels;
// Number of black pixels.
long Ink(rastImage image);
// a OR b into a new image.
rastImage Union(rastImage a, rastImage b);
bool Disjoint(rastImage a, rastImage b);

gExtents Window(double xmin, double ymin, double xmax, double ymax);
