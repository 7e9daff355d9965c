// Measurements and row access: snap a point to the raster, the stroke width and the stroke
// size at a point, and one bit row of the current image read or written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

// A half-open stretch of pixels: {3, 7} covers 3 to 6 and has length 4. A negative first means no
// run was found.
struct Run {
  std::int32_t first = -1, end = -1;
  std::int32_t length() const { return end - first; }
};

// The black runs of one row of `image`.
class RowRuns {
 public:
  // Allocation can fail, so ok() has to be tested before Read.
  explicit RowRuns(std::int32_t width) : buffer_(alloc_sline(width)), width_(width) {}
  ~RowRuns() { free_sline(buffer_); }
  bool ok() const { return buffer_ != nullptr; }
  // Returns start and end pairs closed by a negative start. The buffer is shared, so each call
  // overwrites the runs of the one before. The preset -1 makes the list empty if nothing is
  // written to it.
  const std::int32_t* Read(rastImage image, std::int32_t row) {
    buffer_[0] = -1;
    rastGetRowRuns(image, row, 0, width_ - 1, buffer_);
    return buffer_;
  }

 private:
  std::int32_t* buffer_;
  std::int32_t width_;
};

// With runs {3, 7} and {10, 12}, x = 6 gives the first and x = 7 gives none.
Run RunThrough(const std::int32_t* runs, std::int32_t x) {
  for (; runs[0] >= 0; runs += 2)
    if (runs[0] <= x && x < runs[1]) return {runs[0], runs[1]};
  return {};
}

// lo and hi are both inclusive, and the leftmost match wins.
Run FirstOverlap(const std::int32_t* runs, std::int32_t lo, std::int32_t hi) {
  for (; runs[0] >= 0; runs += 2)
    if (runs[0] <= hi && runs[1] - 1 >= lo) return {runs[0], runs[1]};
  return {};
}

// Cuts a window around the source point, lets the mapSnap service search that copy, and shifts its
// answer back to image coordinates.
std::int32_t Snap(reditSnap* r) {
  auto snap = reditServices().mapSnap;
  if (!snap) return kReditFailed;
  if (!C()) return kReditNoImage;
  std::int32_t px, py, b;
  if (!reditToInt(r->source.x, &px) || !reditToInt(r->source.y, &py) || !reditToInt(r->aperture, &b) ||
      !std::isfinite(r->tolerance))
    return kReditFailed;
  // Keeps the four bits that match the kinds 1, 2, 4 and 8 accepted below.
  int mode = r->mode & 15;
  const std::int64_t W = rastGetImageWidth(C()), H = rastGetImageHeight(C());
  // Widened to 64 bits so that adding a large aperture cannot overflow.
  const std::int64_t x = px, y = py, a = b;
  if (x + a <= 0 || x - a > W || y + a <= 0 || y - a > H) return kReditNothing;
  gExtents window{static_cast<double>(std::max<std::int64_t>(x - a, 0)),
                  static_cast<double>(std::max<std::int64_t>(y - a, 0)), static_cast<double>(std::min(x + a, W)),
                  static_cast<double>(std::min(y + a, H))};
  double width = window.xmax - window.xmin, height = window.ymax - window.ymin;
  // Catches an aperture of 0, whose window has no width.
  if (width < 1 || height < 1) return kReditNothing;
  rastSetLastError(0);
  // Window copies that cannot be had answer 27, not 0: a 0 would tell the caller that a snap
  // point was written.
  rastkit::OwnedImage copy(rastScaleImageWindow(C(), width, height, &window));
  if (!copy) return kReditNoMemory;
  // Picked pixels have left C, so they are merged into the copy to let the search see the whole
  // raster.
  if (P()) {
    rastkit::OwnedImage picked(rastScaleImageWindow(P(), width, height, &window));
    if (!picked) return kReditNoMemory;
    rastOrImage(copy.get(), picked.get(), 1);
  }
  gPoint found{};
  int kind = 0;
  int ran = snap(copy.get(), r->source.x - window.xmin, r->source.y - window.ymin, r->tolerance, mode, &found, &kind);
  rastSetLastError(0);
  if (!ran || (kind != 1 && kind != 2 && kind != 4 && kind != 8)) return kReditNothing;
  // With window.xmin 40, a point found at 2.5 is reported as 42.5.
  r->result = {found.x + window.xmin, found.y + window.ymin};
  r->type = static_cast<std::uint32_t>(kind);
  return 0;
}

// Measures the black run through the nearest black pixel across and down, takes the shorter,
// follows the stroke a few rows to find its slant, and corrects the length for it.
std::int32_t WidthAtPoint(reditWidthAtPoint* r) {
  if (!C()) return kReditNoImage;
  if (!std::isfinite(r->point.x) || !std::isfinite(r->point.y)) return kReditFailed;
  gPoint q{};
  rastSetLastError(0);
  if (!rastFindClosestBlackPixel(C(), &r->point, &q)) {
    bool memory = rastGetLastError() == RAST_ERR_MEMORY;
    rastSetLastError(0);
    return memory ? kReditNoMemory : kReditNoImage;
  }
  double dpi = std::trunc(rastGetImageRowDPI(C()));
  double half = std::floor(dpi / 2);
  const gExtents& v = E.display.viewport;
  auto round = [](double d) { return std::floor(d + 0.5); };
  gExtents w;
  // The window is about one inch wide around the pixel, cut to the viewport. At 300 dpi and q.x =
  // 1000 it runs from 851 to 1151.
  w.xmin = round(std::max(q.x - half + 1, v.xmin));
  w.ymin = round(std::max(q.y - half + 1, v.ymin));
  w.xmax = round(std::min(v.xmax, w.xmin + dpi));
  w.ymax = round(std::min(v.ymax, w.ymin + dpi));
  double width = w.xmax - w.xmin + 1, height = w.ymax - w.ymin + 1;
  std::int32_t qx, qy;
  // The size test is negated so that NaN fails it too. A nearest pixel outside the viewport's
  // window ends here as well.
  if (!(width >= 1 && height >= 1 && width <= RAST_MAX_SIDE && height <= RAST_MAX_SIDE) ||
      !reditToInt(q.x - w.xmin, &qx) || !reditToInt(q.y - w.ymin, &qy) || qx < 0 || qy < 0 || qx >= width ||
      qy >= height)
    return kReditNothing;
  rastkit::OwnedImage pic(rastScaleImageWindow(C(), width, height, &w));
  if (!pic) return kReditNoMemory;
  // Sized for the longer side, because the picture is also read with rows and columns exchanged.
  RowRuns runs(std::max(pic->rows, pic->columns));
  if (!runs.ok()) return kReditNoMemory;

  // No run through the nearest pixel (the viewport cut it off) answers 7 rather than 0, so the
  // caller does not take the untouched field for a measure.
  Run run = RunThrough(runs.Read(pic.get(), qy), qx);
  if (run.first < 0) return kReditNothing;
  std::int32_t row = qy;
  // Turns columns into rows, so the vertical run is read like a horizontal one, with qx as the row
  // and qy as the position.
  MirrorDiagonalTPicture(pic.get());
  Run vertical = RunThrough(runs.Read(pic.get(), qx), qy);
  // The shorter run crosses the stroke. If that is the vertical one the picture stays turned,
  // since the loop below reads rows parallel to the chosen run; otherwise it is turned back.
  if (vertical.first >= 0 && run.length() >= vertical.length()) {
    run = vertical;
    row = qx;
  } else {
    MirrorDiagonalTPicture(pic.get());
  }
  const std::int32_t L0 = run.length();
  std::int32_t minFirst = run.first, maxFirst = run.first, minRow = row, maxRow = row;
  for (int dir : {-1, 1}) {
    Run followed = run;
    for (int k = 1; k <= 5; ++k) {
      std::int32_t y = row + dir * k;
      if (y < 0 || y >= pic->rows) break;
      // Widened by one pixel on either side, so runs that touch just diagonally still count as the
      // same stroke.
      Run next = FirstOverlap(runs.Read(pic.get(), y), std::max(followed.first - 1, 0), followed.end);
      // A length more than 4 away from the starting run suggests a junction or an end, and
      // following stops.
      if (next.first < 0 || std::abs(next.length() - L0) > 4) break;
      followed = next;
      minFirst = std::min(minFirst, next.first);
      maxFirst = std::max(maxFirst, next.first);
      minRow = std::min(minRow, y);
      maxRow = std::max(maxRow, y);
    }
  }
  std::int64_t L = L0;
  std::int64_t dx = maxFirst - minFirst, dy = maxRow - minRow;
  if (dx != 0) {
    // Scales the run by the cosine of the slant in tenths, then rounds. A run of 10 with dx = dy =
    // 10 gives 1000 / 14 = 71, so the width is 7.
    std::int64_t z = L * 10 * dy / rastRoundedSqrt(dy * dy + dx * dx);
    if (z % 10 >= 5) z += 10;
    L = z / 10;
  }
  r->value = static_cast<std::int32_t>(std::max<std::int64_t>(L, 1));
  return 0;
}

// Uses W1 as scratch: the segment around the point is selected into it and the longer side of its
// bounds is the answer. Bounds of 10 to 40 by 5 to 15 give 30.
std::int32_t SizeAtPoint(reditSizeAtPoint* r) {
  auto select = reditServices().selectSegment;
  if (!select) return kReditFailed;
  if (!C() || !W1()) return kReditNoImage;
  if (!std::isfinite(r->point.x) || !std::isfinite(r->point.y)) return kReditFailed;
  rastClearImage(W1());
  rastSetLastError(0);
  if (!select(C(), W1(), &r->point, &E.display.viewport)) {
    if (rastGetLastError() != RAST_ERR_MEMORY) return kReditNothing;
    rastClearImage(W1());
    return kReditNoMemory;
  }
  rastSetLastError(0);
  if (rastImageIsAllWhite(W1())) return kReditNothing;
  gExtents b{};
  rastGetImageBounds(W1(), &b);
  r->value = static_cast<std::int32_t>(std::max(b.ymax - b.ymin, b.xmax - b.xmin));
  return 0;
}

std::int32_t Row(std::int32_t code, reditRow* r) {
  if (!C()) return kReditNoImage;
  // The row and the buffer are checked: a row outside the image would read or write past it.
  if (r->index < 0 || r->index >= static_cast<std::int32_t>(rastGetImageHeight(C()))) return kReditRange;
  if (!r->buffer) return kReditFailed;
  if (code == REDIT_GET_ROW) {
    // The buffer must hold the row rounded up to whole 32-bit words: 33 pixels take 2. Clearing it
    // first leaves no stale bits.
    std::fill_n(r->buffer, (rastGetImageWidth(C()) + 31) / 32, 0u);
    rastGetRowWords(C(), r->index, r->buffer);
    return 0;
  }
  return rastPutRowWords(C(), r->index, r->buffer) ? 0 : kReditNoMemory;
}

}  // namespace

// Codes not named here go to Row, which writes to the image for anything but REDIT_GET_ROW, so
// callers must send just the codes meant for it.
std::int32_t reditMeasureCommand(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_SNAP: return Snap(static_cast<reditSnap*>(record));
    case REDIT_WIDTH_AT_POINT: return WidthAtPoint(static_cast<reditWidthAtPoint*>(record));
    case REDIT_SIZE_AT_POINT: return SizeAtPoint(static_cast<reditSizeAtPoint*>(record));
    default: return Row(code, static_cast<reditRow*>(record));
  }
}
