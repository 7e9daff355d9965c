/*
 * Finds connected pixel regions in a source raster and draws them into a target raster, in place
 * of the real selection routines. A selection notes its call in the shared gFake, reads the source
 * as text rows, collects regions with Fill or AllBlobs and passes their pixels to Deliver, which
 * writes them or puts both images back. The line, circle and arc selections share FitAt and report
 * the shape they were given, rounded, with a width taken from gFake. FakeServices gathers the
 * functions into the table, so a test sets gFake before a command and reads it afterwards.
 */
#include "fake_selection.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "rastkit/owned_image.h"
#include "redit_fixture.h"

// Nothing in these functions resets this record, so the call counts add up until a test clears
// them.
FakeCalls gFake;

namespace {

using Pixel = std::pair<int, int>;  // x, y

// The box is inclusive and starts inverted, so the first pixel sets all four sides. A blob without
// pixels keeps x1 = -1.
struct Blob {
  std::vector<Pixel> pixels;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// All four sides are inclusive.
struct Box {
  int x0, y0, x1, y1;
  bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Needs at least one row, since the width is read from the first.
Box Whole(const std::vector<std::string>& rows) {
  return {0, 0, static_cast<int>(rows[0].size()) - 1, static_cast<int>(rows.size()) - 1};
}
// Cuts fractions toward zero, so 10.9 becomes 10. The corners must come in ascending order, as a
// reversed box holds no pixel.
Box Trunc(const gExtents& w) {
  return {static_cast<int>(w.xmin), static_cast<int>(w.ymin), static_cast<int>(w.xmax), static_cast<int>(w.ymax)};
}

// The 8-connected region of `colour` at (x, y) within the box; marks it in `seen`.
Blob Fill(const std::vector<std::string>& rows, std::vector<std::string>& seen, int x, int y, bool colour,
          const Box& box) {
  Blob blob;
  const char want = colour ? '#' : '.';
  // The box is tested first because it is the sole guard on the indexing below, so it must lie
  // within the image. A pixel of the other colour or one already seen gives an empty blob.
  if (!box.Holds(x, y) || rows[y][x] != want || seen[y][x]) return blob;
  std::vector<Pixel> stack{{x, y}};
  // Pixels are marked when pushed, not when popped; otherwise several neighbours could push the
  // same pixel and it would be listed twice.
  seen[y][x] = 1;
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    blob.pixels.emplace_back(px, py);
    blob.x0 = std::min(blob.x0, px), blob.x1 = std::max(blob.x1, px);
    blob.y0 = std::min(blob.y0, py), blob.y1 = std::max(blob.y1, py);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int nx = px + dx, ny = py + dy;
        if (box.Holds(nx, ny) && rows[ny][nx] == want && !seen[ny][nx]) {
          seen[ny][nx] = 1;
          stack.emplace_back(nx, ny);
        }
      }
  }
  return blob;
}

std::vector<std::string> Unseen(const std::vector<std::string>& rows) {
  return std::vector<std::string>(rows.size(), std::string(rows[0].size(), '\0'));
}

// One seen map serves the whole scan, so a region is returned once, at its first pixel in row
// order.
std::vector<Blob> AllBlobs(rastImage image, bool colour) {
  std::vector<std::string> rows = Pixels(image), seen = Unseen(rows);
  Box box = Whole(rows);
  std::vector<Blob> blobs;
  for (int y = 0; y <= box.y1; ++y)
    for (int x = 0; x <= box.x1; ++x) {
      Blob b = Fill(rows, seen, x, y, colour, box);
      if (!b.pixels.empty()) blobs.push_back(std::move(b));
    }
  return blobs;
}

// On failure the pixels already written get the opposite colour. That is a true undo only where
// they all had that colour before, as in a source whose region is being taken.
bool SetAll(rastImage image, const std::vector<Pixel>& pixels, int colour) {
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (!rastSetRowRun(image, pixels[i].second, pixels[i].first, pixels[i].first, colour)) {
      for (std::size_t k = 0; k < i; ++k)
        rastSetRowRun(image, pixels[k].second, pixels[k].first, pixels[k].first, !colour);
      rastSetLastError(RAST_ERR_MEMORY);
      return false;
    }
  return true;
}

// Draws the pixels into the target and, when `take`, gives them the other colour in the
// source. All or nothing.
bool Deliver(rastImage source, rastImage target, const std::vector<Pixel>& pixels, bool take, bool colour) {
  // The target may already hold black pixels under the new ones, which the undo in SetAll would
  // turn white. A copy is needed to restore them.
  rastkit::OwnedImage before(rastCopyImage(target));
  if (!before) return false;
  // The source is touched only after the target is complete, and SetAll undoes its own partial
  // work there, so a failure leaves just the target to restore.
  bool ok = SetAll(target, pixels, 1) && (!take || SetAll(source, pixels, !colour));
  if (!ok) {
    rastClearImage(target);
    rastOrImage(target, before.get(), 1);
    rastSetLastError(RAST_ERR_MEMORY);
  }
  return ok;
}

// Moves the region: it turns black in the target and takes the other colour in the source. A point
// that hits nothing still answers 1, with both images unchanged.
int SelectObject(rastImage source, rastImage target, const gPoint* point, const gExtents* window, rastGC gc) {
  ++gFake.calls;
  gFake.window = *window;
  std::vector<std::string> rows = Pixels(source), seen = Unseen(rows);
  Blob b = Fill(rows, seen, static_cast<int>(point->x), static_cast<int>(point->y), gc->color != 0, Trunc(*window));
  return Deliver(source, target, b.pixels, true, gc->color != 0);
}

// Copies a black region and leaves the source alone. Unlike SelectObject, it answers 0 when the
// point hits nothing.
int SelectSegment(rastImage source, rastImage target, const gPoint* point, const gExtents* window) {
  ++gFake.calls;
  gFake.window = *window;
  std::vector<std::string> rows = Pixels(source), seen = Unseen(rows);
  Blob b = Fill(rows, seen, static_cast<int>(point->x), static_cast<int>(point->y), true, Trunc(*window));
  if (b.pixels.empty()) return 0;
  return Deliver(source, target, b.pixels, false, true);
}

int SelectPolyLines(rastImage source, rastImage target, const gPline* pl, const gExtents* window, rastGC gc) {
  ++gFake.calls;
  gFake.window = *window;
  // The target is emptied before anything is searched, so it ends up white even when the stroke
  // touches nothing.
  rastClearImage(target);
  std::vector<std::string> rows = Pixels(source), seen = Unseen(rows);
  Box box = Trunc(*window);
  std::vector<Pixel> taken;
  for (std::int32_t i = 0; i + 1 < pl->vertCount; ++i) {
    gPoint a = pl->vertices[i], b = pl->vertices[i + 1];
    // Sampling is finer than a pixel on both axes: a stroke 10 pixels long gives 41 steps. The
    // added 1 keeps the division below valid when both vertices coincide.
    int steps = 4 * static_cast<int>(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y))) + 1;
    for (int k = 0; k <= steps; ++k) {
      double t = static_cast<double>(k) / steps;
      Blob blob = Fill(rows, seen, static_cast<int>(std::lround(a.x + t * (b.x - a.x))),
                       static_cast<int>(std::lround(a.y + t * (b.y - a.y))), gc->color != 0, box);
      // The seen map is shared by all samples, so an object crossed several times is added once.
      taken.insert(taken.end(), blob.pixels.begin(), blob.pixels.end());
    }
  }
  if (taken.empty()) return 0;
  return Deliver(source, target, taken, true, gc->color != 0);
}

// Sizes are differences of inclusive sides, so a bar 10 pixels wide and 1 high measures 9 by 0.
// One side has to reach sizeMin, but both must stay within sizeMax. Regions are labelled over the
// whole image, so one that crosses the window is left out and not cut.
int SelectWindowObjects(rastImage source, rastImage target, const gExtents* window, std::int32_t colour, double sizeMin,
                        double sizeMax, std::int32_t) {
  ++gFake.calls;
  gFake.window = *window;
  Box box = Trunc(*window);
  std::vector<Pixel> kept;
  for (const Blob& b : AllBlobs(source, colour != 0)) {
    int w = b.x1 - b.x0, h = b.y1 - b.y0;
    if (box.Holds(b.x0, b.y0) && box.Holds(b.x1, b.y1) && (w >= sizeMin || h >= sizeMin) && w <= sizeMax &&
        h <= sizeMax)
      kept.insert(kept.end(), b.pixels.begin(), b.pixels.end());
  }
  if (kept.empty()) return 0;
  return Deliver(source, target, kept, false, true);
}

// The limit also applies to differences, so 2 admits specks up to 3 by 3 pixels.
int SelectSpeckles(rastImage source, rastImage target, const gExtents* window, rastGC gc, double limit) {
  ++gFake.calls;
  gFake.window = *window;
  Box box = Trunc(*window);
  std::vector<Pixel> kept;
  for (const Blob& b : AllBlobs(source, gc->color != 0))
    if (box.Holds(b.x0, b.y0) && box.Holds(b.x1, b.y1) && b.x1 - b.x0 <= limit && b.y1 - b.y0 <= limit)
      kept.insert(kept.end(), b.pixels.begin(), b.pixels.end());
  if (kept.empty()) return 0;
  return Deliver(source, target, kept, false, true);
}

// The black object under the point, copied; the shape's width is the scripted one.
int FitAt(rastImage source, rastImage target, double x, double y, std::int32_t hint, double* width) {
  ++gFake.calls;
  gFake.widthHint = hint;
  // Tested after the call and the hint are recorded, so a scripted miss can still be checked.
  if (gFake.findNothing) return 0;
  std::vector<std::string> rows = Pixels(source), seen = Unseen(rows);
  Blob b = Fill(rows, seen, static_cast<int>(x), static_cast<int>(y), true, Whole(rows));
  if (b.pixels.empty()) return 0;
  if (!Deliver(source, target, b.pixels, false, true)) return 0;
  *width = gFake.width;
  return 1;
}

// The object is looked up under the line's first end, and the returned ends are rounded to whole
// pixels.
int SelectLine(rastImage source, rastImage target, const gLine* line, std::int32_t, std::int32_t, std::int32_t hint,
               gLine* result, double* width) {
  if (!FitAt(source, target, line->x1, line->y1, hint, width)) return 0;
  *result = {std::round(line->x1), std::round(line->y1), std::round(line->x2), std::round(line->y2)};
  return 1;
}

// The probe is the rightmost point of the circle: centre 20 and radius 5 look at column 25.
int SelectCircle(rastImage source, rastImage target, const gCirc* c, std::int32_t, std::int32_t hint, gCirc* result,
                 double* width) {
  if (!FitAt(source, target, c->xcenter + c->radius, c->ycenter, hint, width)) return 0;
  *result = {std::round(c->xcenter), std::round(c->ycenter), std::round(c->radius)};
  return 1;
}

// The probe is the arc's start. Rows count downward, hence the minus: centre (20, 20), radius 5
// and a start angle of a quarter turn look at (20, 15). The angles are returned unrounded.
int SelectArc(rastImage source, rastImage target, const gArc* a, std::int32_t, std::int32_t, std::int32_t hint,
              gArc* result, double* width) {
  double x = a->xcenter + a->radius * std::cos(a->startAngle), y = a->ycenter - a->radius * std::sin(a->startAngle);
  if (!FitAt(source, target, x, y, hint, width)) return 0;
  *result = {std::round(a->xcenter), std::round(a->ycenter), std::round(a->radius), a->startAngle, a->endAngle};
  return 1;
}

// Replays the scripted entities through the callback, so {kind, 3} arrives as that kind with the
// value 3072. The value buffer lasts for one callback only. Entities are reported even when the
// scripted status is a failure, and each must at least hold its kind.
int CadConvert(rastImage, const R2vCadParams& params) {
  const R2vResultCallback result = params.resultCallback;
  ++gFake.cadCalls;
  for (const std::vector<std::int32_t>& e : gFake.entities) {
    std::vector<std::int32_t> values;
    for (std::size_t i = 1; i < e.size(); ++i) values.push_back(e[i] * 1024);
    result(e[0], values.data());
  }
  return gFake.cadStatus;
}

void SetProgress(R2vProgressCallback) {}

}  // namespace

ReditServices FakeServices() {
  ReditServices s;
  s.selectObject = SelectObject;
  s.selectSegment = SelectSegment;
  s.selectObjectPolyLines = SelectPolyLines;
  s.selectWindowObjects = SelectWindowObjects;
  s.selectSpeckles = SelectSpeckles;
  s.selectLine = SelectLine;
  s.selectCircle = SelectCircle;
  s.selectArc = SelectArc;
  s.cadConvert = CadConvert;
  s.setProgressCallback = SetProgress;
  return s;
}
