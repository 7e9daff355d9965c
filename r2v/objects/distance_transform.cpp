/*
 * Gives the pixels of a frame their chamfer distance in two sweeps over one shared row window. The
 * first runs downwards and left to right, the second upwards and right to left, each taking the
 * smallest path through the neighbours already visited. The value arrays must be attached before
 * the window loads a row, because its spans copy the array pointers.
 */
#include "objects/distance_transform.h"

#include <algorithm>

#include "objects/stage.h"

namespace {

constexpr char kNoMemory[] = "VrDistTransform - Insufficient memory";

std::int16_t Nearest(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e) {
  // Clamping happens in 32 bits, before the narrowing: 32760 + 14 = 32774 would no longer fit in
  // 16 signed bits.
  return static_cast<std::int16_t>(std::min({a, b, c, d, e, VR_DISTANCE_MAX}));
}

void Forward(VrFrame* frame, VrRowWindow& window) {
  for (FrameRecd* record = frame->first; record != nullptr; record = record->next) {
    window.Load(record);
    VrRowCursor& above = window.cursor(VrRowWindow::kAbove);
    VrForEachFrameRun(record, [&](VrFrameRun& run) {
      std::int16_t* v = run.values;
      for (std::int32_t i = 0; i < run.length; ++i) {
        const std::int32_t x = run.first + i;
        const std::int32_t left = i > 0 ? v[i - 1] : 0;
        // INT32_MAX fills the unused fifth place. In a 3 x 3 black square the middle row becomes
        // 10, 20, 14 here, and the backward sweep lowers the 14 to 10.
        v[i] = Nearest(left + 10, above.Value(x - 1) + 14, above.Value(x) + 10, above.Value(x + 1) + 14, INT32_MAX);
      }
    });
  }
}

void Backward(VrFrame* frame, VrRowWindow& window) {
  for (FrameRecd* record = frame->last; record != nullptr; record = record->prev) {
    window.Load(record);
    VrRowCursor& below = window.cursor(VrRowWindow::kBelow);
    const VrRowSpan* spans = window.spans(VrRowWindow::kCurrent);
    for (std::int32_t k = window.count(VrRowWindow::kCurrent) - 1; k >= 0; --k) {
      std::int16_t* v = spans[k].values;
      const std::int32_t length = spans[k].last - spans[k].first + 1;
      for (std::int32_t i = length - 1; i >= 0; --i) {
        const std::int32_t x = spans[k].first + i;
        const std::int32_t right = i + 1 < length ? v[i + 1] : 0;
        // The forward result takes part in the minimum, so this sweep can lower a value but not
        // raise it.
        v[i] = Nearest(v[i], right + 10, below.Value(x + 1) + 14, below.Value(x) + 10, below.Value(x - 1) + 14);
      }
    }
  }
}

}  // namespace

VrFrame* VrDistTransform(VrFrame* frame) {
  try {
    std::size_t pixels = 0;
    for (FrameRecd* record = frame->first; record != nullptr; record = record->next) {
      VrForEachFrameRun(record, [&](VrFrameRun& run) { pixels += run.length; });
    }
    // One array serves the whole frame and is cut up run by run below; it lives in frame memory
    // and goes with the frame.
    auto* values = static_cast<std::int16_t*>(VrFrameAlloc(frame, pixels * sizeof(std::int16_t)));
    for (FrameRecd* record = frame->first; record != nullptr; record = record->next) {
      VrForEachFrameRun(record, [&](VrFrameRun& run) {
        run.values = values;
        values += run.length;
      });
    }
    VrRowWindow window(frame);
    Forward(frame, window);
    Backward(frame, window);
    return frame;
  } catch (const VrStageNoMemory&) {
  }
  VrFreeFrame(frame);
  VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
  return nullptr;
}
