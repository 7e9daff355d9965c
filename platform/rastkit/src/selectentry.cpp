// The selection entries: argument checks, conversion of the shapes to whole pixels and the
// window to the picture, then the workers of select.h.
#include <algorithm>
#include <cmath>

#include "rastkit/select.h"
#include "tiles.h"

using namespace rastkit;

namespace {

// Coordinates beyond this are refused (error 2) before they are converted to integers.
constexpr double kCoordLimit = 1e9;

// The limit lies below 2^31 - 1, so a coordinate that passes can be cast to a 32-bit integer. NaN
// and the infinities fail.
bool CoordOk(double v) { return std::isfinite(v) && std::abs(v) <= kCoordLimit; }

// Truncates toward zero, so 3.9 gives 3 and -0.5 gives 0. Test the value with CoordOk first, since
// casting a double outside the integer range is undefined.
std::int32_t Pixel(double v) { return static_cast<std::int32_t>(std::trunc(v)); }

// An empty window is no error: the entries answer 0 for it and leave the last error at 0, while
// kBad becomes the geometry error.
enum class Window { kOk, kEmpty, kBad };

// The window ordered, truncated and clamped to the picture.
Window ToWindow(const TPicture* pic, const gExtents* window, std::int32_t out[4]) {
  // NaN is refused because it would slip through the comparisons below. Infinite sides are
  // accepted, as the clamping brings them to the picture's edge.
  const double v[4] = {window->xmin, window->ymin, window->xmax, window->ymax};
  for (double d : v)
    if (std::isnan(d)) return Window::kBad;
  // With 40 columns, sides 50.7 and -3.2 are ordered, truncated to -3 and 50, then clamped to 0
  // and 39.
  const double x0 = std::max(std::trunc(std::min(v[0], v[2])), 0.0);
  const double y0 = std::max(std::trunc(std::min(v[1], v[3])), 0.0);
  const double x1 = std::min(std::trunc(std::max(v[0], v[2])), pic->columns - 1.0);
  const double y1 = std::min(std::trunc(std::max(v[1], v[3])), pic->rows - 1.0);
  // Each corner is clamped on one side only, so a window beside the picture shows up as a crossed
  // pair: sides -9 and -4 give x0 = 0 and x1 = -4.
  if (x0 > x1 || y0 > y1) return Window::kEmpty;
  // The order is left, top, right, bottom, and the last two are the last column and row inside the
  // window, not one past them.
  out[0] = static_cast<std::int32_t>(x0), out[1] = static_cast<std::int32_t>(y0);
  out[2] = static_cast<std::int32_t>(x1), out[3] = static_cast<std::int32_t>(y1);
  return Window::kOk;
}

// A size limit truncated to an integer; sizes beyond the largest picture mean "any size".
bool ToSize(double v, std::int32_t* out) {
  // Clamping leaves NaN as it is, and the cast would then be undefined. Infinities are fine and
  // become plus or minus the limit.
  if (std::isnan(v)) return false;
  const double limit = 2.0 * RAST_MAX_SIDE;
  *out = static_cast<std::int32_t>(std::trunc(std::clamp(v, -limit, limit)));
  return true;
}

// The common checks: images (7), then each argument record (6), then the context (5).
bool Checked(const TPicture* image, const TPicture* selection, std::initializer_list<const void*> records, bool needGc,
             const void* gc) {
  // The order of the tests decides which error is reported when several arguments are missing.
  // Callers must pass this check before they read through any of the pointers.
  if (!image || !selection) return Fail(RAST_ERR_NO_IMAGE), false;
  for (const void* r : records)
    if (!r) return Fail(RAST_ERR_NO_ARGUMENT), false;
  if (needGc && !gc) return Fail(RAST_ERR_NO_GC), false;
  return true;
}

// The vertices as whole pixels in the kit's point buffer, closed by (-1, -1); null with
// error 6 for a broken list, 2 for a coordinate out of range, 1 for memory.
std::int32_t* VertexBuffer(const gPline* pline) {
  // An empty list is valid even with null vertices; its buffer then holds just the closing pair.
  const std::int32_t n = pline->vertCount;
  if (n < 0 || (n > 0 && !pline->vertices)) return Fail(RAST_ERR_NO_ARGUMENT), nullptr;
  // All vertices are checked before the buffer is requested, so a bad one is refused before
  // anything is written there.
  for (std::int32_t i = 0; i < n; ++i)
    if (!CoordOk(pline->vertices[i].x) || !CoordOk(pline->vertices[i].y)) return Fail(RAST_ERR_GEOMETRY), nullptr;
  // The buffer stays the kit's: the entries pass it on to a worker and do not free it.
  std::int32_t* points = getRastPointsBuffer(n);
  if (!points) return nullptr;
  for (std::int32_t i = 0; i < n; ++i) {
    points[2 * i] = Pixel(pline->vertices[i].x);
    points[2 * i + 1] = Pixel(pline->vertices[i].y);
  }
  // The closing pair sits at index n, so the buffer has to hold n + 1 pairs.
  points[2 * n] = points[2 * n + 1] = -1;
  return points;
}

}  // namespace

extern "C" {

int rastSelectObject(rastImage image, rastImage selection, const gPoint* point, const gExtents* window, rastGC gc) {
  rastSetLastError(0);
  if (!Checked(image, selection, {point, window}, true, gc)) return 0;
  if (!CoordOk(point->x) || !CoordOk(point->y)) return Fail(RAST_ERR_GEOMETRY);
  std::int32_t w[4];
  const Window k = ToWindow(image, window, w);
  if (k != Window::kOk) return k == Window::kBad ? Fail(RAST_ERR_GEOMETRY) : 0;
  // A single point takes the form VertexBuffer gives a list, closing pair included, so both
  // entries can share one worker.
  const std::int32_t seed[4] = {Pixel(point->x), Pixel(point->y), -1, -1};
  return SelectObjectTPicture(image, selection, w, gc->color ? 1 : 0, 1, seed);
}

int rastSelectObjectPoints(rastImage image, rastImage selection, const gPline* points, const gExtents* window,
                           rastGC gc) {
  rastSetLastError(0);
  if (!Checked(image, selection, {points, window}, true, gc)) return 0;
  std::int32_t w[4];
  const Window k = ToWindow(image, window, w);
  if (k != Window::kOk) return k == Window::kBad ? Fail(RAST_ERR_GEOMETRY) : 0;
  // The vertices are converted after the window test, so an empty window answers 0 even when a
  // vertex is out of range.
  const std::int32_t* seeds = VertexBuffer(points);
  if (!seeds) return 0;
  return SelectObjectTPicture(image, selection, w, gc->color ? 1 : 0, points->vertCount, seeds);
}

int rastSelectObjectPolyLines(rastImage image, rastImage selection, const gPline* polyline, const gExtents* window,
                              rastGC gc) {
  rastSetLastError(0);
  if (!Checked(image, selection, {polyline, window}, true, gc)) return 0;
  std::int32_t w[4];
  const Window k = ToWindow(image, window, w);
  if (k != Window::kOk) return k == Window::kBad ? Fail(RAST_ERR_GEOMETRY) : 0;
  const std::int32_t* vertices = VertexBuffer(polyline);
  if (!vertices) return 0;
  return SelectObjectPolyLinesTPicture(image, selection, w, gc->color ? 1 : 0, polyline->vertCount, vertices);
}

int rastSelectSegment(rastImage image, rastImage selection, const gPoint* point, const gExtents* window) {
  rastSetLastError(0);
  if (!Checked(image, selection, {point, window}, false, nullptr)) return 0;
  if (!CoordOk(point->x) || !CoordOk(point->y)) return Fail(RAST_ERR_GEOMETRY);
  std::int32_t w[4];
  const Window k = ToWindow(image, window, w);
  if (k != Window::kOk) return k == Window::kBad ? Fail(RAST_ERR_GEOMETRY) : 0;
  // The point may lie outside the window here; the worker compares it with the window and answers
  // 0 if so.
  return SelectSegmentTPicture(image, selection, w, Pixel(point->x), Pixel(point->y));
}

int rastSelectWindowObjects(rastImage image, rastImage selection, const gExtents* window, std::int32_t color,
                            double sizeMin, double sizeMax, std::int32_t outside) {
  rastSetLastError(0);
  if (!Checked(image, selection, {window}, false, nullptr)) return 0;
  std::int32_t lo = 0, hi = 0, w[4];
  // Sizes are tested before the window, so a NaN size is an error even when the window is empty.
  if (!ToSize(sizeMin, &lo) || !ToSize(sizeMax, &hi)) return Fail(RAST_ERR_GEOMETRY);
  const Window k = ToWindow(image, window, w);
  if (k != Window::kOk) return k == Window::kBad ? Fail(RAST_ERR_GEOMETRY) : 0;
  return SelectWindowObjectsTPicture(image, selection, w, color ? 1 : 0, lo, hi, outside);
}

int rastSelectSpeckles(rastImage image, rastImage selection, const gExtents* window, rastGC gc, double sizeLimit) {
  rastSetLastError(0);
  if (!Checked(image, selection, {window}, true, gc)) return 0;
  std::int32_t hi = 0, w[4];
  if (!ToSize(sizeLimit, &hi)) return Fail(RAST_ERR_GEOMETRY);
  const Window k = ToWindow(image, window, w);
  if (k != Window::kOk) return k == Window::kBad ? Fail(RAST_ERR_GEOMETRY) : 0;
  return SelectSpecklesTPicture(image, selection, w, gc->color ? 1 : 0, hi);
}

int rastSelectLine(rastImage image, rastImage selection, const gLine* line, std::int32_t endMode,
                   std::int32_t smoothing, std::int32_t widthHint, gLine* result, double* width) {
  rastSetLastError(0);
  if (!Checked(image, selection, {line, result, width}, false, nullptr)) return 0;
  if (endMode < 0 || endMode > 2 || smoothing < 0 || smoothing > 1) return Fail(RAST_ERR_MODE);
  for (double v : {line->x1, line->y1, line->x2, line->y2})
    if (!CoordOk(v)) return Fail(RAST_ERR_GEOMETRY);
  const std::int32_t x1 = Pixel(line->x1), y1 = Pixel(line->y1), x2 = Pixel(line->x2), y2 = Pixel(line->y2);
  // The ends are compared as whole pixels: (10.2, 5.9) and (10.8, 5.1) both become (10, 5), and
  // the answer is 0 without an error.
  if (x1 == x2 && y1 == y2) return 0;
  std::int32_t X1, Y1, X2, Y2, w;
  // The result and width are written only after the worker succeeds, so on failure the caller's
  // records keep their values.
  if (!SelectLineTPicture(image, selection, x1, y1, x2, y2, endMode, smoothing, widthHint, &X1, &Y1, &X2, &Y2, &w))
    return 0;
  *result = gLine{static_cast<double>(X1), static_cast<double>(Y1), static_cast<double>(X2), static_cast<double>(Y2)};
  *width = w;
  return 1;
}

int rastSelectCircle(rastImage image, rastImage selection, const gCirc* circle, std::int32_t smoothing,
                     std::int32_t widthHint, gCirc* result, double* width) {
  rastSetLastError(0);
  if (!Checked(image, selection, {circle, result, width}, false, nullptr)) return 0;
  if (smoothing < 0 || smoothing > 1) return Fail(RAST_ERR_MODE);
  for (double v : {circle->xcenter, circle->ycenter, circle->radius})
    if (!CoordOk(v)) return Fail(RAST_ERR_GEOMETRY);
  // A radius of exactly 1 is refused too; anything larger still rounds to at least 1.
  if (!(circle->radius > 1)) return Fail(RAST_ERR_GEOMETRY);
  // Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, where the line and arc entries truncate
  // with Pixel.
  auto round = [](double v) { return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); };
  std::int32_t X, Y, r, w;
  if (!SelectCircleTPicture(image, selection, round(circle->xcenter), round(circle->ycenter), round(circle->radius),
                            smoothing, widthHint, &X, &Y, &r, &w))
    return 0;
  *result = gCirc{static_cast<double>(X), static_cast<double>(Y), static_cast<double>(r)};
  *width = w;
  return 1;
}

int rastSelectArc(rastImage image, rastImage selection, const gArc* arc, std::int32_t endMode, std::int32_t smoothing,
                  std::int32_t widthHint, gArc* result, double* width) {
  rastSetLastError(0);
  if (!Checked(image, selection, {arc, result, width}, false, nullptr)) return 0;
  if (endMode < 0 || endMode > 2 || smoothing < 0 || smoothing > 1) return Fail(RAST_ERR_MODE);
  for (double v : {arc->xcenter, arc->ycenter, arc->radius, arc->startAngle, arc->endAngle})
    if (!CoordOk(v)) return Fail(RAST_ERR_GEOMETRY);
  std::int32_t p[6];
  // The worker takes an arc as three points. Centre and radius are each at most 1e9, so a point
  // reaches 2e9 at most and still fits 32 bits.
  ArcThreePoints(arc, p);
  auto same = [&](int i, int j) { return p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1]; };
  // Three distinct points are needed to fix a circle. Equal start and end angles give the same
  // first and last point, so they end here with 0 and no error.
  if (same(0, 1) || same(1, 2) || same(0, 2)) return 0;
  std::int32_t f[6], w;
  if (!SelectArcTPicture(image, selection, p[0], p[1], p[2], p[3], p[4], p[5], endMode, smoothing, widthHint, &f[0],
                         &f[1], &f[2], &f[3], &f[4], &f[5], &w))
    return 0;
  std::int32_t cx, cy, r;
  // The worker has already succeeded by now, so the selection is cleared before the failure is
  // reported.
  if (!CircleThroughThreePoints(f[0], f[1], f[2], f[3], f[4], f[5], &cx, &cy, &r)) {
    rastClearImage(selection);
    return Fail(RAST_ERR_GEOMETRY);
  }
  // Rows grow downward, hence cy - y. With centre (100, 100), the point (100, 150) gives -pi/2,
  // which is shifted to 3 pi/2 to stay within one positive turn.
  auto angle = [&](std::int32_t x, std::int32_t y) {
    const double a = std::atan2(static_cast<double>(cy) - y, static_cast<double>(x) - cx);
    return a < 0 ? a + 2 * M_PI : a;
  };
  *result = gArc{static_cast<double>(cx), static_cast<double>(cy), static_cast<double>(r), angle(f[0], f[1]),
                 angle(f[4], f[5])};
  *width = w;
  return 1;
}

void ArcThreePoints(const gArc* arc, std::int32_t points[6]) {
  const double s = arc->startAngle, e = arc->endAngle, r = arc->radius;
  // The arc runs from start to end with growing angle, so an end not beyond the start gets a full
  // turn added. From 3 pi/2 to pi/2 the middle is 2 pi, brought back to 0 below.
  double m = e > s ? s + (e - s) / 2 : s + (e - s + 2 * M_PI) / 2;
  if (m >= 2 * M_PI) m -= 2 * M_PI;
  int i = 0;
  for (double a : {s, m, e}) {
    // The points are stored as start, middle, end. The sine is subtracted because rows grow
    // downward, matching how rastSelectArc turns points back into angles.
    points[i++] = Pixel(arc->xcenter + r * std::cos(a));
    points[i++] = Pixel(arc->ycenter - r * std::sin(a));
  }
}
}
