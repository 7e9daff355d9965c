/*
 * Peels a frame's pixels in place, pass after pass, until a pass deletes nothing. A deletion is at
 * first only a sign flip, so pixels tested later still count the marked one as present yet can
 * tell that it is going. A row's marks become zeros once the row below it has been tested.
 */
#include "objects/thinning.h"

#include "objects/stage.h"

namespace {

// Neighbour values of x (right, upper-right, upper, upper-left, left, lower-left, lower,
// lower-right); the current run supplies left and right.
void Gather(VrRowWindow& window, const std::int16_t* run, std::int32_t first, std::int32_t length, std::int32_t x,
            std::int16_t out[8]) {
  VrRowCursor& above = window.cursor(VrRowWindow::kAbove);
  VrRowCursor& below = window.cursor(VrRowWindow::kBelow);
  const std::int32_t i = x - first;
  out[0] = i + 1 < length ? run[i + 1] : 0;
  out[1] = above.Value(x + 1);
  out[2] = above.Value(x);
  out[3] = above.Value(x - 1);
  out[4] = i > 0 ? run[i - 1] : 0;
  out[5] = below.Value(x - 1);
  out[6] = below.Value(x);
  out[7] = below.Value(x + 1);
}

bool Deletable(std::int16_t x[8]) {
  if (x[0] && x[2] && x[4] && x[6]) return false;
  int present = 0, positive = 0;
  for (int k = 0; k < 8; ++k) {
    present += x[k] != 0;
    positive += x[k] > 0;
  }
  // An end point or lone pixel stays, and so does one whose neighbours are all marked, or a small
  // blob could vanish whole.
  if (present < 2 || positive == 0) return false;
  if (VrConnectivityNumber(x) != 1) return false;
  // Upper and left were tested earlier in this pass; where one is marked, the pixel must also be
  // removable with it gone, or two deletions could together break a line.
  for (int k : {2, 4}) {
    if (x[k] > 0) continue;
    const std::int16_t kept = x[k];
    x[k] = 0;
    const int n = VrConnectivityNumber(x);
    x[k] = kept;
    if (n != 1) return false;
  }
  return true;
}

bool Pass(VrFrame* frame, VrRowWindow& window) {
  bool changed = false;
  for (FrameRecd* record = frame->first; record != nullptr; record = record->next) {
    window.Load(record);
    VrForEachFrameRun(record, [&](VrFrameRun& run) {
      if (run.values == nullptr) return;
      for (std::int32_t i = 0; i < run.length; ++i) {
        if (run.values[i] <= 0) continue;
        std::int16_t x[8];
        Gather(window, run.values, run.first, run.length, run.first + i, x);
        if (Deletable(x)) run.values[i] = static_cast<std::int16_t>(-run.values[i]);
      }
    });
    // Not sooner: this row's tests had to see the marks above as present.
    if (record->prev != nullptr) changed |= VrThinApplyRow(record->prev);
  }
  if (frame->last != nullptr) changed |= VrThinApplyRow(frame->last);
  return changed;
}

}  // namespace

int VrConnectivityNumber(const std::int16_t x[8]) {
  int n = 0;
  for (int k = 0; k < 8; k += 2) {
    // With only x0 and x4 present, k = 2 and k = 6 count, giving 2: removing the pixel would split
    // a horizontal line.
    if (x[k] == 0 && (x[(k + 1) % 8] != 0 || x[(k + 2) % 8] != 0)) ++n;
  }
  return n;
}

bool VrThinApplyRow(FrameRecd* record) {
  bool changed = false;
  VrForEachFrameRun(record, [&](VrFrameRun& run) {
    if (run.values == nullptr) return;
    bool any = false;
    for (std::int32_t i = 0; i < run.length; ++i) {
      if (run.values[i] < 0) {
        run.values[i] = 0;
        changed = true;
      }
      any |= run.values[i] > 0;
    }
    if (!any) run.values = nullptr;
  });
  return changed;
}

VrFrame* VrThinning(VrFrame* frame) {
  try {
    VrRowWindow window(frame);
    while (Pass(frame, window)) {
    }
    return frame;
  } catch (const VrStageNoMemory&) {
  }
  // Freed before the report, which may not return.
  VrFreeFrame(frame);
  VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, "VrThinning - Insufficient memory");
  return nullptr;
}
