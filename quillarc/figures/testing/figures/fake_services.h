// A stand-in for the program that hosts the figure model.
#pragma once

#include <bitset>

#include "figures/figservices.h"

namespace quillarc::fakes {

class FakeServices : public FigureServices {
 public:
  FakeServices() {
    hidden.reset();
    SetFigureServices(this);
  }
  ~FakeServices() override { SetFigureServices(nullptr); }

  bool GetCurrentLayer(int* layer, int* colour) override {
    if (!documentActive) return false;
    *layer = currentLayer;
    *colour = currentColour;
    return true;
  }
  bool GetLayerVisibility(std::uint8_t visible[64]) override {
    if (!documentActive) return false;
    for (std::size_t i = 0; i < 64; ++i) visible[i] = hidden.test(i) ? 0 : 1;
    return true;
  }
  // Width classes of a tenth of a millimetre, so tests can see the width passed.
  int LineWidthIndexOf(double widthMm) override {
    lastWidth = widthMm;
    return static_cast<int>(widthMm * 10) % 16;
  }

  int SnapSearchArea() override { return snapArea; }
  bool PaleOtherLayerFigures() override { return paleOtherLayers; }
  // Answers true from the abortAfter-th question on (never while it is 0).
  bool AbortRequested() override { return abortAfter > 0 && ++abortQuestions >= abortAfter; }

  int snapArea = 1;
  bool paleOtherLayers = false;
  int abortAfter = 0;
  int abortQuestions = 0;
  bool documentActive = true;
  int currentLayer = 3;
  int currentColour = 7;
  std::bitset<64> hidden;
  double lastWidth = -1;
};

}  // namespace quillarc::fakes
