// The job as the host the shared figure and recognition code asks (the current layer and
// its colour, the resolution, the width classes) while a HostScope lives, and the
// conversion of a layer through the shared recognition code.
#pragma once

#include <memory>

#include "figures/figservices.h"
#include "figures/rasterlayer.h"
#include "recognition/conversion.h"

namespace plenmarch {

class CBatchJob;

class HostScope {
 public:
  explicit HostScope(CBatchJob* job);
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  std::unique_ptr<quillarc::FigureServices> services_;
  quillarc::FigureServices* previous_;
};

// Converts the layer's pick into figures appended to target with composed segments (the
// layer's images lent to the engine for the call); 1 when figures came. The engine's
// status goes to engineStatus when given.
int VectorizeLayer(quillarc::CRasterLayer& layer, quillarc::CFigGroup* target,
                   const quillarc::ConversionSettings& settings, double* widthTable,
                   std::int32_t* engineStatus = nullptr);

// The black pixels of an image.
std::uint64_t InkPixels(rastImage image);

}  // namespace plenmarch
