// Drawing into images: graphics contexts and the shapes, all filled span by span.
// Coverage rule of the wide shapes: a pixel is drawn when its centre (x + 0.5, y + 0.5)
// lies within width / 2 of the shape's line.
#include "rastkit/kitalloc.h"
#include "tiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace rastkit;

namespace {

bool CheckDraw(const TPicture* pic, const void* shape, rastGC gc) {
  if (!HaveImage(pic)) return false;
  if (!shape) return Fail(RAST_ERR_NO_ARGUMENT), false;
  if (!gc) return Fail(RAST_ERR_NO_GC), false;
  return true;
}

bool CheckColor(int color) {
  if (color == 0 || color == 1) return true;
  Fail(RAST_ERR_COLOR);
  return false;
}

// Inclusive pixel columns whose centres lie in [lo, hi] (reals).
bool CentreSpan(double lo, double hi, std::int64_t* x0, std::int64_t* x1) {
  if (!(lo <= hi)) return false;
  double a = std::ceil(lo - 0.5), b = std::floor(hi - 0.5);
  if (a > b || b < -1e15 || a > 1e15) return false;
  *x0 = static_cast<std::int64_t>(std::max(a, -1.0));
  *x1 = static_cast<std::int64_t>(std::min(b, 4.0 * static_cast<double>(RAST_MAX_SIDE)));
  return *x0 <= *x1;
}

// Row range (inclusive) of pixel centres within [lo, hi], clipped to the picture.
bool RowRange(const TPicture* pic, double lo, double hi, std::int64_t* y0, std::int64_t* y1) {
  if (!CentreSpan(lo, hi, y0, y1)) return false;
  *y0 = std::max<std::int64_t>(*y0, 0);
  *y1 = std::min<std::int64_t>(*y1, pic->rows - 1);
  return *y0 <= *y1;
}

// An interval of x on one row, kept as the union of convex pieces of a shape.
struct Interval {
  double lo = 1, hi = 0;
  bool empty() const { return lo > hi; }
  void Add(double a, double b) {
    if (a > b) return;
    if (empty()) {
      lo = a;
      hi = b;
    } else {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
};

// x range of the disc (cx, cy, r) on the horizontal line y.
void DiscOnRow(double cx, double cy, double r, double y, Interval* out) {
  double dy = y - cy;
  double h = r * r - dy * dy;
  if (h < 0) return;
  double s = std::sqrt(h);
  out->Add(cx - s, cx + s);
}

// Draws the capsule of a segment: all points within r of it (a convex set, so its
// intersection with a row is one interval).
bool Capsule(TPicture* pic, double x1, double y1, double x2, double y2, double r, int color) {
  std::int64_t ya, yb;
  if (!RowRange(pic, std::min(y1, y2) - r, std::max(y1, y2) + r, &ya, &yb)) return true;
  double dx = x2 - x1, dy = y2 - y1;
  double len = std::hypot(dx, dy);
  for (std::int64_t y = ya; y <= yb; ++y) {
    double yc = static_cast<double>(y) + 0.5;
    Interval iv;
    DiscOnRow(x1, y1, r, yc, &iv);
    DiscOnRow(x2, y2, r, yc, &iv);
    if (len > 0 && dy != 0) {
      // The band |cross| <= r * len between the two end normals, on this row.
      double ux = dx / len, uy = dy / len;
      // Points p = (x, yc): t = (p - p1).u in [0, len], |(p - p1) x u| <= r.
      // Both are linear in x; intersect the two x ranges.
      double lo = -1e300, hi = 1e300;
      auto clip = [&](double a, double b, double lim0, double lim1) {
        // a * x + b in [lim0, lim1]
        if (a == 0) {
          if (b < lim0 || b > lim1) lo = 1, hi = 0;
          return;
        }
        double p = (lim0 - b) / a, q = (lim1 - b) / a;
        lo = std::max(lo, std::min(p, q));
        hi = std::min(hi, std::max(p, q));
      };
      double ry = yc - y1;
      clip(ux, -x1 * ux + ry * uy, 0, len);  // along the segment
      clip(-uy, x1 * uy + ry * ux, -r, r);   // across it
      iv.Add(lo, hi);
    } else if (len > 0) {
      if (std::abs(yc - y1) <= r) iv.Add(std::min(x1, x2), std::max(x1, x2));
    }
    std::int64_t x0, xe;
    if (!iv.empty() && CentreSpan(iv.lo, iv.hi, &x0, &xe) && !SetSpan(pic, y, x0, xe, color)) return false;
  }
  return true;
}

// Half the pen width, at least enough for an 8-connected one-pixel line.
double PenRadius(rastGC gc) { return std::max(gc->lineWidth, 1) / 2.0; }

// Centre coordinates of the shapes: a shape point (x, y) given in pixels denotes the
// centre of pixel (floor x, floor y) when whole; the kit draws shapes through the centres
// of the pixels their coordinates name.
double C(double v) { return v + 0.5; }

// Fills the ring r0 <= d <= r1 around (cx, cy), optionally cut to the arc from angle a0
// counter-clockwise to a1 (angles seen with y up).
bool Ring(TPicture* pic, double cx, double cy, double r0, double r1, int color, const double* arc) {
  std::int64_t ya, yb;
  if (!RowRange(pic, cy - r1, cy + r1, &ya, &yb)) return true;
  double sweep = 0, start = 0;
  if (arc) {
    start = arc[0];
    sweep = std::fmod(arc[1] - arc[0], 2 * std::numbers::pi);
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
  }
  for (std::int64_t y = ya; y <= yb; ++y) {
    double yc = static_cast<double>(y) + 0.5, dy = yc - cy;
    double ho = r1 * r1 - dy * dy;
    if (ho < 0) continue;
    double so = std::sqrt(ho);
    double hi2 = r0 * r0 - dy * dy;
    double si = r0 > 0 && hi2 > 0 ? std::sqrt(hi2) : -1;
    // Up to two pieces: [cx - so, cx - si] and [cx + si, cx + so] (one when no hole).
    double pieces[2][2] = {{cx - so, si < 0 ? cx + so : cx - si}, {cx + si, cx + so}};
    int count = si < 0 ? 1 : 2;
    for (int k = 0; k < count; ++k) {
      std::int64_t x0, x1;
      if (!CentreSpan(pieces[k][0], pieces[k][1], &x0, &x1)) continue;
      x0 = std::max<std::int64_t>(x0, 0);
      x1 = std::min<std::int64_t>(x1, pic->columns - 1);
      if (!arc) {
        if (!SetSpan(pic, y, x0, x1, color)) return false;
        continue;
      }
      std::int64_t runStart = -1;
      for (std::int64_t x = x0; x <= x1 + 1; ++x) {
        bool in = false;
        if (x <= x1) {
          double a = std::atan2(-(dy), static_cast<double>(x) + 0.5 - cx) - start;
          a = std::fmod(a, 2 * std::numbers::pi);
          if (a < 0) a += 2 * std::numbers::pi;
          in = a <= sweep;
        }
        if (in && runStart < 0) runStart = x;
        if (!in && runStart >= 0) {
          if (!SetSpan(pic, y, runStart, x - 1, color)) return false;
          runStart = -1;
        }
      }
    }
  }
  return true;
}

// Even-odd fill of a polygon: the pixels whose centres lie inside or on its boundary.
bool FillPolygon(TPicture* pic, const std::vector<gPoint>& v, int color) {
  constexpr double kOnEdge = 1e-9;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const gPoint& p = v[k];
    const gPoint& q = v[(k + 1) % v.size()];
    if (!Capsule(pic, p.x, p.y, q.x, q.y, kOnEdge, color)) return false;
  }
  double ymin = v[0].y, ymax = v[0].y;
  for (const gPoint& p : v) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  std::int64_t ya, yb;
  if (!RowRange(pic, ymin, ymax, &ya, &yb)) return true;
  std::vector<double> xs;
  std::size_t n = v.size();
  for (std::int64_t y = ya; y <= yb; ++y) {
    double yc = static_cast<double>(y) + 0.5;
    xs.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const gPoint& p = v[k];
      const gPoint& q = v[(k + 1) % n];
      if ((p.y <= yc) == (q.y <= yc)) continue;
      xs.push_back(p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      std::int64_t x0, x1;
      if (CentreSpan(xs[k], xs[k + 1], &x0, &x1) && !SetSpan(pic, y, x0, x1, color)) return false;
    }
  }
  return true;
}

// Drops consecutive repeated vertices (and a closing vertex equal to the first is kept, as
// the count rule counts it). Answers the vertex count left.
std::size_t DropRepeats(gPoint* v, std::size_t n) {
  std::size_t out = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (out == 0 || v[k].x != v[out - 1].x || v[k].y != v[out - 1].y) v[out++] = v[k];
  return out;
}

// Pixel-centre form of whole-pixel polygon corners: vertex (x, y) is the centre of
// pixel (x, y), so the pixels the corners name are filled.
std::vector<gPoint> Centred(std::vector<gPoint> v) {
  for (gPoint& p : v) p = gPoint{C(p.x), C(p.y)};
  return v;
}

}  // namespace

namespace {

// Fills the window (inclusive, clipped to the picture): tiles it covers whole become the
// uniform marker without storage, the border tiles are written row by row.
bool FillRect(TPicture* pic, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int color) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, pic->columns - 1);
  y1 = std::min<std::int64_t>(y1, pic->rows - 1);
  const TileEntry marker = color ? kBlackTile : kWhiteTile;
  for (std::int64_t ty = y0 / 32; ty <= y1 / 32 && x0 <= x1; ++ty) {
    std::int64_t top = ty * 32, bottom = std::min<std::int64_t>(top + 31, pic->rows - 1);
    bool wholeRows = y0 <= top && y1 >= bottom;
    for (std::int64_t tx = x0 / 32; tx <= x1 / 32; ++tx) {
      std::int64_t left = tx * 32, right = std::min<std::int64_t>(left + 31, pic->columns - 1);
      if (wholeRows && x0 <= left && x1 >= right) {
        std::size_t i = static_cast<std::size_t>(ty) * pic->tileColumns + static_cast<std::size_t>(tx);
        if ((pic->tiles[i] & ~kTileFlag) != marker && !SetTile(pic, i, marker)) return false;
        continue;
      }
      for (std::int64_t y = std::max(y0, top); y <= std::min(y1, bottom); ++y)
        if (!SetSpan(pic, y, std::max(x0, left), std::min(x1, right), color)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" {

rastGC rastAllocGC(void) {
  auto* gc = static_cast<rastGC>(KitAlloc(sizeof(rastGCRecord)));
  if (!gc) {
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  gc->color = 1;
  gc->lineWidth = 1;
  return gc;
}

int rastFreeGC(rastGC gc) {
  KitFree(gc);
  return 1;
}

int rastSetGCColor(rastGC gc, int color) {
  if (!gc) return Fail(RAST_ERR_NO_GC);
  if (!CheckColor(color)) return 0;
  gc->color = color;
  return 1;
}

int rastSetGCLineWidth(rastGC gc, int width) {
  if (!gc) return Fail(RAST_ERR_NO_GC);
  if (width < 1) return Fail(RAST_ERR_GEOMETRY);
  gc->lineWidth = width;
  return 1;
}

int rastPoint(rastImage image, const gPoint* point, rastGC gc) {
  if (!CheckDraw(image, point, gc)) return 0;
  double fx = std::floor(point->x), fy = std::floor(point->y);
  if (!(fx >= 0 && fy >= 0 && fx < image->columns && fy < image->rows)) return Fail(RAST_ERR_RANGE);
  std::int64_t w = std::max(gc->lineWidth, 1);
  std::int64_t x0 = static_cast<std::int64_t>(fx) - (w - 1) / 2;
  std::int64_t y0 = static_cast<std::int64_t>(fy) - (w - 1) / 2;
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min<std::int64_t>(y0 + w, image->rows); ++y)
    if (!SetSpan(image, y, x0, x0 + w - 1, gc->color)) return 0;
  return 1;
}

}  // extern "C"

namespace {

// A one-pixel line between the pixels its ends name (8-connected, ends included).
bool ThinLine(TPicture* pic, double x1, double y1, double x2, double y2, int color) {
  auto pixel = [](double v) {
    double f = std::floor(v);
    return static_cast<std::int32_t>(std::clamp(f, -2.0 * RAST_MAX_SIDE, 2.0 * RAST_MAX_SIDE));
  };
  return DrawThinLineTPicture(pic, pixel(x1), pixel(y1), pixel(x2), pixel(y2), color) != 0;
}

}  // namespace

extern "C" {

int rastLine(rastImage image, const gLine* line, rastGC gc) {
  if (!CheckDraw(image, line, gc)) return 0;
  if (gc->lineWidth <= 1) return ThinLine(image, line->x1, line->y1, line->x2, line->y2, gc->color) ? 1 : 0;
  return Capsule(image, C(line->x1), C(line->y1), C(line->x2), C(line->y2), PenRadius(gc), gc->color) ? 1 : 0;
}

}  // extern "C"

namespace {

bool Segment(TPicture* pic, const gPoint& p, const gPoint& q, rastGC gc) {
  if (gc->lineWidth <= 1) return ThinLine(pic, p.x, p.y, q.x, q.y, gc->color);
  return Capsule(pic, C(p.x), C(p.y), C(q.x), C(q.y), PenRadius(gc), gc->color);
}

}  // namespace

extern "C" {

int rastDrawCircle(rastImage image, const gCirc* circle, rastGC gc) {
  if (!CheckDraw(image, circle, gc)) return 0;
  if (!(circle->radius >= 0)) return Fail(RAST_ERR_GEOMETRY);
  double r = PenRadius(gc);
  return Ring(image, C(circle->xcenter), C(circle->ycenter), circle->radius - r, circle->radius + r, gc->color, nullptr)
             ? 1
             : 0;
}

int rastDrawArc(rastImage image, const gArc* arc, rastGC gc) {
  if (!CheckDraw(image, arc, gc)) return 0;
  if (!(arc->radius >= 0)) return Fail(RAST_ERR_GEOMETRY);
  double r = PenRadius(gc);
  double angles[2] = {arc->startAngle, arc->endAngle};
  return Ring(image, C(arc->xcenter), C(arc->ycenter), arc->radius - r, arc->radius + r, gc->color, angles) ? 1 : 0;
}

int rastDrawPline(rastImage image, const gPline* pline, rastGC gc) {
  if (!CheckDraw(image, pline, gc)) return 0;
  if (pline->vertCount < 1 || !pline->vertices) return Fail(RAST_ERR_NO_ARGUMENT);
  const gPoint* v = pline->vertices;
  std::int32_t n = pline->vertCount;
  for (std::int32_t k = 0; k + 1 < n || (k == 0 && n == 1); ++k) {
    const gPoint& p = v[k];
    const gPoint& q = n == 1 ? v[0] : v[k + 1];
    if (!Segment(image, p, q, gc)) return 0;
  }
  if (pline->closed == 1 && n > 2 && !Segment(image, v[n - 1], v[0], gc)) return 0;
  return 1;
}

int rastDrawFilledPolygon(rastImage image, const gPgon* polygon, rastGC gc) {
  if (!CheckDraw(image, polygon, gc)) return 0;
  if (polygon->vertCount < 1 || !polygon->vertices) return Fail(RAST_ERR_NO_ARGUMENT);
  std::vector<gPoint> v(polygon->vertices, polygon->vertices + polygon->vertCount);
  for (gPoint& p : v) p = gPoint{std::floor(p.x + 0.5), std::floor(p.y + 0.5)};
  v.resize(DropRepeats(v.data(), v.size()));
  if (v.size() < 4) return Fail(RAST_ERR_GEOMETRY);
  return FillPolygon(image, Centred(std::move(v)), gc->color) ? 1 : 0;
}

int rastDrawFilledPolygonInPlace(rastImage image, gPgon* polygon, rastGC gc) {
  if (!CheckDraw(image, polygon, gc)) return 0;
  if (polygon->vertCount < 1 || !polygon->vertices) return Fail(RAST_ERR_NO_ARGUMENT);
  polygon->vertCount =
      static_cast<std::int32_t>(DropRepeats(polygon->vertices, static_cast<std::size_t>(polygon->vertCount)));
  if (polygon->vertCount < 4) return Fail(RAST_ERR_GEOMETRY);
  std::vector<gPoint> v(polygon->vertices, polygon->vertices + polygon->vertCount);
  return FillPolygon(image, Centred(std::move(v)), gc->color) ? 1 : 0;
}

int rastDrawFilledRectangle(rastImage image, const gExtents* window, rastGC gc) {
  if (!CheckDraw(image, window, gc)) return 0;
  auto round = [](double v) { return std::floor(v + 0.5); };
  double x0 = round(std::min(window->xmin, window->xmax));
  double x1 = round(std::max(window->xmin, window->xmax));
  double y0 = round(std::min(window->ymin, window->ymax));
  double y1 = round(std::max(window->ymin, window->ymax));
  x0 = std::max(x0, 0.0);
  y0 = std::max(y0, 0.0);
  x1 = std::min(x1, image->columns - 1.0);
  y1 = std::min(y1, image->rows - 1.0);
  if (!(x0 <= x1 && y0 <= y1)) return 1;
  return FillRect(image, static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0), static_cast<std::int64_t>(x1),
                  static_cast<std::int64_t>(y1), gc->color)
             ? 1
             : 0;
}

int FillRectangleTPicture(TPicture* pic, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          int color) {
  if (!HaveImage(pic) || !CheckColor(color)) return 0;
  return FillRect(pic, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), color) ? 1 : 0;
}

int DrawThinLineTPicture(TPicture* pic, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int color) {
  if (!HaveImage(pic) || !CheckColor(color)) return 0;
  // Both ends beyond one side of the picture: nothing to draw.
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= pic->columns && x2 >= pic->columns) ||
      (y1 >= pic->rows && y2 >= pic->rows))
    return 1;
  std::int64_t dx = std::abs(static_cast<std::int64_t>(x2) - x1);
  std::int64_t dy = -std::abs(static_cast<std::int64_t>(y2) - y1);
  std::int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  std::int64_t err = dx + dy, x = x1, y = y1;
  for (;;) {
    if (!SetSpan(pic, y, x, x, color)) return 0;
    if (x == x2 && y == y2) return 1;
    std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

int DrawFilledCircleTPicture(TPicture* pic, std::int32_t cx, std::int32_t cy, std::int32_t radius, int color) {
  if (!HaveImage(pic) || !CheckColor(color)) return 0;
  if (radius < 0) return Fail(RAST_ERR_GEOMETRY);
  return Ring(pic, C(cx), C(cy), 0, radius, color, nullptr) ? 1 : 0;
}

int FillPolygonTPicture(TPicture* pic, const std::int32_t* rowColumnPairs, std::int32_t count, int color) {
  if (!HaveImage(pic) || !CheckColor(color)) return 0;
  if (!rowColumnPairs || count < 1) return Fail(RAST_ERR_NO_ARGUMENT);
  std::vector<gPoint> v(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k)
    v[k] = gPoint{static_cast<double>(rowColumnPairs[2 * k + 1]), static_cast<double>(rowColumnPairs[2 * k])};
  v.resize(DropRepeats(v.data(), v.size()));
  if (v.size() < 3) return Fail(RAST_ERR_GEOMETRY);
  return FillPolygon(pic, Centred(std::move(v)), color) ? 1 : 0;
}
}
