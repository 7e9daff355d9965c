// The steps chained as the per-object pipeline runs them, on a whole page.
#include <gtest/gtest.h>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "objects/link_analysis.h"
#include "objects/centre_location.h"
#include "objects/distance_transform.h"
#include "objects/object_search.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"
#include "objects/thinning.h"

namespace {

class Steps : public VrEngineTest {};

TEST_F(Steps, AWhiteA0PageWithOneLineNeedsLittleMemoryBeyondTheImage) {
  rastkit::OwnedImage image(rastAllocImage(13240, 18720));
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 5);
  const gLine line{18000, 9000, 18100, 9000};
  rastLine(image.get(), &line, gc);
  rastFreeGC(gc);
  vrRecogParam* param = vrCreateVrRecogParam(1);
  // The image and the parameters already exist here, so the peak minus this start counts only what
  // the stages themselves allocate.
  KitResetMemoryPeak();
  const std::size_t start = KitMemoryInUse();
  VrObjectSets* sets = VrObjectSearch(VrObjectGrabberImage(image.get()), param);
  ASSERT_EQ(sets->main->count, 1);
  VrObject* object = sets->main->objects;
  VrFrame* frame = VrFrameCreator(object);
  // The frame is built by now, so the object can go before the later stages add to the peak. The
  // set drops its pointer first, or it would still lead VrFreeObjectSets to freed memory at the
  // end.
  sets->main->objects = nullptr;
  VrFreeObject(object);
  // Each stage takes over the frame it is given and returns the one to go on with, so no frame is
  // freed here.
  frame = VrThinning(vrConnect(vrCenterLocate(VrDistTransform(frame))));
  VrTraceGraph* graph = VrAnalyzer(VrTracer(frame), param);
  EXPECT_EQ(vrtest::CountLinks(graph), 1);
  EXPECT_LT(KitMemoryPeak() - start, std::size_t{1} << 20);
  VrFreeTraceGraph(graph);
  VrFreeObjectSets(sets);
  vrFreeVrRecogParam(param);
}

}  // namespace
