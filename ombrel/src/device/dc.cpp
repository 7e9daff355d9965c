/*
 * Builds compound shapes for a drawing surface out of its simpler calls, and passes pointer moves
 * to a hook the toolkit installs. Ellipse and Arc sample their curve into whole device points,
 * which go to Polygon and Polyline. Device y runs downwards, so the sine is subtracted wherever a
 * point is computed. The cursor hook is a single slot for the whole program, and a null hook means
 * that no pointer is moved.
 */
#include "ombrel/dc.h"
#include "ombrel/device.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ombrel {

namespace {
CursorPosHook g_cursorHook = nullptr;
}

void kSetCursorPosHook(CursorPosHook hook) { g_cursorHook = hook; }

// Declared with the device drawing functions. Pending pointer moves are not taken out of
// the queue around the jump: the toolkit gives no access to its queued input.
void _kCursorPos_Set(void* window, CPoint client, CPoint* screen) {
  CPoint moved = client;
  // The caller's point is written only when a hook exists and reports success; otherwise it keeps
  // its old value.
  if (g_cursorHook && g_cursorHook(window, client, &moved) && screen) *screen = moved;
}

void CDC::Polyline(const CPoint* points, int count) {
  // A single point only moves the current position and draws no segment.
  if (count <= 0) return;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
}

void CDC::PolyPolygon(const CPoint* points, const int* counts, int polygons) {
  // The polygons' points lie one after another. The pointer must advance by counts[i] before i
  // does, or it would skip by the next polygon's count.
  for (int i = 0; i < polygons; points += counts[i], ++i) Polygon(points, counts[i]);
}

void CDC::Ellipse(const CRect& rect) {
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  const double rx = (rect.right - rect.left) / 2.0, ry = (rect.bottom - rect.top) / 2.0;
  // The point count grows with size within limits: half axes of 30 and 40 give 50 * 2 = 100
  // points, and a tiny ellipse still gets 16.
  const int n = std::clamp(static_cast<int>(std::ceil(std::hypot(rx, ry) * 2)), 16, 4096);
  std::vector<CPoint> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    pts[static_cast<std::size_t>(i)] = {static_cast<std::int32_t>(std::lround(cx + rx * std::cos(a))),
                                        static_cast<std::int32_t>(std::lround(cy - ry * std::sin(a)))};
  }
  // The first point is not repeated at the end because a polygon closes itself.
  Polygon(pts.data(), n);
}

void CDC::Arc(const CRect& rect, CPoint start, CPoint end) {
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  const double rx = (rect.right - rect.left) / 2.0, ry = (rect.bottom - rect.top) / 2.0;
  // Angles as the page is seen: y upwards.
  const double a0 = std::atan2(-(start.y - cy), start.x - cx);
  // The end is raised by full turns until it lies beyond the start, so the arc runs
  // counterclockwise as seen. From 90 to 0 degrees the sweep is 270, and equal angles give a full
  // turn.
  double a1 = std::atan2(-(end.y - cy), end.x - cx);
  while (a1 <= a0) a1 += 2 * M_PI;
  const double sweep = a1 - a0;
  // Segments are shared out by sweep: a quarter turn with hypot 50 gets ceil(0.25 * 50) = 13. The
  // lower limits keep small arcs round.
  const int n = std::max(2, static_cast<int>(std::ceil(sweep / (2 * M_PI) * std::max(16.0, std::hypot(rx, ry)))));
  std::vector<CPoint> pts(static_cast<std::size_t>(n) + 1);
  // Both ends are included, hence n + 1 points for n segments.
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * i / n;
    pts[static_cast<std::size_t>(i)] = {static_cast<std::int32_t>(std::lround(cx + rx * std::cos(a))),
                                        static_cast<std::int32_t>(std::lround(cy - ry * std::sin(a)))};
  }
  Polyline(pts.data(), n + 1);
}

}  // namespace ombrel
