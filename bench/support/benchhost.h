// What the benchmarks share: wall-clock seconds, MiB, and a figure-services host
// with an active drawing and every layer shown.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "figures/figservices.h"

namespace benchhost {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
inline double MiB(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

class BenchServices : public quillarc::FigureServices {
 public:
  bool GetCurrentLayer(int* layer, int* colour) override {
    *layer = 0;
    *colour = 0;
    return true;
  }
  bool GetLayerVisibility(std::uint8_t visible[64]) override {
    for (int i = 0; i < 64; ++i) visible[i] = 1;
    return true;
  }
  int LineWidthIndexOf(double) override { return 0; }
};

}  // namespace benchhost
