/*
 * Finds arrowheads at filled blobs and, where geometry and pixels agree, replaces a blob's fill
 * shapes with a single triangle. Resolve_blob_junctions scans the blobs and picks a routine by
 * shape kind and number of links; that routine chooses a carrier (the line or circle the arrow
 * lies on), a head, a shaft, a base point and an apex in an Arrow_candidate. Try_arrowhead then
 * builds the triangle, compares it in raster windows with the listed records and stores it. The
 * record list and the scratch carrier live in the engine context and are shared by these steps, so
 * the list has to be reset for each blob before a candidate is built.
 */
#include "desegment/arrowheads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "database/database.h"
#include "jobs/error_log.h"
#include "database/integer_geometry.h"
#include "vectorise/vectoriser.h"

namespace {

// Size of the stack array in FillPoints; DrawInto leaves out polygons with more points than this.
constexpr int kFillPoints = 256;
constexpr std::int32_t kPageMax = 65535;
// A triangle or record set spanning this many rows or more is refused, which bounds the buffers of
// the raster check.
constexpr std::int32_t kMaxRows = 200;

VrArrowState& Arrow() { return VrContext().arrow; }

// Takes 64 bits so that sums such as centre plus radius reach the clamp unwrapped: -5 becomes 0
// and 70000 becomes 65535.
std::int32_t Clamp16(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kPageMax)); }
std::int64_t Sq(std::int64_t v) { return v * v; }
std::int64_t DistSq(VrPoint a, VrPoint b) { return Sq(a.x - b.x) + Sq(a.y - b.y); }
std::int32_t Round(double v) { return static_cast<std::int32_t>(std::lround(v)); }

bool IsPolygon(const VrFillShape* s) { return s->code == VR_SHAPE_POLYGON || s->code == VR_SHAPE_LINE_POLYGON; }
bool IsDisc(const VrFillShape* s) { return s->code == VR_SHAPE_DISC || s->code == VR_SHAPE_LINE_DISC; }
bool IsCircular(const V_Record* r) { return V_Type_in(r, V_CIRCULAR_TYPES); }

// The runs of a window, one call per run: first column, row, length.
template <class F>
void ForEachRun(const Raster_window* w, F f) {
  VrRasterBuffer* b = w->buffer;
  // The buffer keeps its own read position, so each walk rewinds first, and a callback must not
  // start a second walk over the same buffer.
  VrRasterRewind(b);
  std::uint16_t first = 0, row = 0, length = 0;
  while (VrRasterNextRun(b, &first, &row, &length)) f(first, row, length);
}

// Draws into a window's buffer. A buffer that runs out of memory destroys itself before the
// job ends: the window forgets it, so that nothing frees it twice.
template <class F>
void Drawing(Raster_window* w, F draw) {
  try {
    draw(w->buffer);
  } catch (...) {
    w->buffer = nullptr;
    throw;
  }
}

// Every run of the source set or cleared in the target, rows shifted between the windows.
void Carry(Raster_window* target, const Raster_window* source, bool set) {
  // A run in source row r lies on page row source->top + r. With source top 120 and target top
  // 100, row 3 goes to row 23. The two windows must differ, because the source is still being
  // walked while the target is written.
  const std::int32_t shift = source->top - target->top;
  Drawing(target, [&](VrRasterBuffer* b) {
    ForEachRun(source, [&](int first, int row, int length) {
      if (set) {
        VrRaster(b, first, row + shift, length);
      } else {
        VrRasterClearRun(b, first, row + shift, length);
      }
    });
  });
}

// Fills a polygon of at most kFillPoints points, rows relative to the window (a row above
// it taken as its first).
void FillPoints(const std::uint16_t* xy, int count, std::int32_t top, VrRasterBuffer* b) {
  VrRasterPoint points[kFillPoints];
  for (int i = 0; i < count; ++i) {
    points[i].x = xy[2 * i];
    points[i].y = static_cast<std::uint16_t>(std::max<std::int32_t>(xy[2 * i + 1] - top, 0));
  }
  VrRasterFillPolygon(1, b, points, count);
}

// The extreme point of the circle passed when an arc running with decreasing angle leaves
// each quadrant (0: x >= cx, y >= cy; 1: x < cx, y >= cy; 2: x < cx, y < cy; 3: x >= cx,
// y < cy), and the quadrant it enters.
int Quadrant(VrPoint p, VrPoint c) {
  // Ties go to the greater side: a point level with the centre and left of it is in quadrant 1,
  // and the centre itself is in quadrant 0.
  if (p.y >= c.y) return p.x >= c.x ? 0 : 1;
  return p.x < c.x ? 2 : 3;
}

}  // namespace

// --- Arrow list ------------------------------------------------------------------------

void Arrow_list_reset(V_Record* blob) {
  // Slot 0 holds the blob, so the raster check draws the blob even when no link is added.
  Arrow().list[0] = blob;
  Arrow().count = 1;
}

bool Arrow_list_add(V_Record* record) {
  VrArrowState& a = Arrow();
  // A full list refuses the record and stays as it was; ExtendHead takes the refusal as the end of
  // growth.
  if (a.count >= VR_ARROW_LIST_MAX) return false;
  a.list[a.count++] = record;
  return true;
}

int Arrow_list_count() { return Arrow().count; }

// --- Raster windows ----------------------------------------------------------------------

Raster_window Create_raster_window(std::int32_t top, std::int32_t bottom, std::int32_t ref_x, std::int32_t ref_y) {
  Raster_window w{top, ref_x, ref_y - top, nullptr};
  // Both rows belong to the window, hence the extra one: rows 100 to 149 need 50. The buffer may
  // come back null, which Arrow_raster_check tests.
  w.buffer = VrRasterCreate(static_cast<std::uint16_t>(bottom - top + 1), 65535);
  return w;
}

void Free_raster_window(Raster_window* window) {
  VrRasterDestroy(window->buffer);
  // Forgetting the buffer keeps the clean-up in Arrow_raster_check from freeing it a second time.
  window->buffer = nullptr;
}

void Fill_triangle(VrPoint a, VrPoint b, VrPoint c, Raster_window* window) {
  const std::uint16_t xy[6] = {static_cast<std::uint16_t>(a.x), static_cast<std::uint16_t>(a.y),
                               static_cast<std::uint16_t>(b.x), static_cast<std::uint16_t>(b.y),
                               static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y)};
  Drawing(window, [&](VrRasterBuffer* b) { FillPoints(xy, 3, window->top, b); });
}

namespace {

void DrawInto(const V_Record* r, const Raster_window* w, VrRasterBuffer* b) {
  // Widths are held in fifths of a pixel, so 37 draws as 7 pixels. The field is read through the
  // link member for blobs and nodes too, which relies on it having the same place in each member
  // of the union.
  const int width = r->u.link.width / 5;
  const auto low = [](std::int32_t v) { return static_cast<int>(static_cast<std::uint16_t>(v)); };
  switch (V_Type(r)) {
    case V_BLOB:
      if (r->u.blob.shapes == nullptr) {
        VrRasterDrawDisc(1, b, low(r->u.blob.cx), low(r->u.blob.cy) - w->top, width);
        return;
      }
      // A blob with shapes is drawn from the whole chain, and its own centre and width are then
      // not used.
      for (const VrFillShape* s = r->u.blob.shapes; s != nullptr; s = s->next) {
        const std::uint16_t* v = VrShapeValues(s);
        if (IsPolygon(s) && s->count > 0 && s->count <= kFillPoints) {
          FillPoints(v, s->count, w->top, b);
        } else if (IsDisc(s)) {
          // The shape stores a radius while the drawing call takes a diameter, as the plain blob
          // case shows by passing the full width.
          VrRasterDrawDisc(1, b, v[0], v[1] - w->top, 2 * static_cast<std::int16_t>(v[2]));
        }
      }
      return;
    case V_NODE: VrRasterDrawDisc(1, b, low(r->u.node.cx), low(r->u.node.cy) - w->top, width); return;
    case V_LINE:
    case V_LINE_ARC:
    case V_COMPOSED_LINE:
    case V_COMPOSED_LINE_ARC: {
      const V_LinkPixel& l = r->u.link;
      VrRasterDrawLine(1, b, l.sx, l.sy - w->top, l.ex, l.ey - w->top, width);
      return;
    }
    case V_ARC:
    case V_CIRCLE:
    case V_COMPOSED_ARC:
    case V_COMPOSED_CIRCLE: {
      // The records run with decreasing angle, the drawing with increasing angle from its
      // start: the record's end is where the drawing starts.
      const V_LinkPixel& l = r->u.link;
      const V_Circular& k = l.geom.circle;
      VrRasterDrawArc(1, b, low(k.cx), low(k.cy) - w->top, l.sx, l.sy - w->top, l.ex, l.ey - w->top, width);
      return;
    }
    default: return;
  }
}

}  // namespace

void Draw_record(const V_Record* record, Raster_window* window) {
  Drawing(window, [&](VrRasterBuffer* b) { DrawInto(record, window, b); });
}

std::int64_t Window_area(const Raster_window* window) {
  std::int64_t area = 0;
  ForEachRun(window, [&area](int, int, int length) { area += length; });
  return area;
}

// Runs are set but nothing is cleared first, so the result is a true copy only when the target
// starts empty, as the freshly created windows of the raster check do.
void Copy_window(const Raster_window* from, Raster_window* to) { Carry(to, from, true); }
void Add_window(Raster_window* target, const Raster_window* source) { Carry(target, source, true); }
void Subtract_window(Raster_window* target, const Raster_window* source) { Carry(target, source, false); }

// --- Boxes -------------------------------------------------------------------------------

Arrow_box Arc_box(VrPoint start, VrPoint end, VrPoint centre, std::int32_t radius) {
  // Starts from the box of the two end points and widens it by each axis extreme the arc passes.
  // With centre (100,100), radius 50, start (100,150) and end (100,50), the walk goes from
  // quadrant 0 to 3 and passes +x, so the box covers columns 100 to 150 and rows 50 to 150.
  const std::int64_t cx = centre.x, cy = centre.y, r = radius;
  std::int64_t left = std::min(start.x, end.x), right = std::max(start.x, end.x);
  std::int64_t top = std::min(start.y, end.y), bottom = std::max(start.y, end.y);
  auto whole = [&] { return Arrow_box{Clamp16(cx - r), Clamp16(cy - r), Clamp16(cx + r), Clamp16(cy + r)}; };
  // Coinciding ends are read as a full turn, not as an arc of no length.
  if (start.x == end.x && start.y == end.y) return whole();
  int q = Quadrant(start, centre);
  const int qe = Quadrant(end, centre);
  if (q == qe) {
    // Moving with decreasing angle: x grows in quadrants 0 and 1, y grows in 1 and 2.
    const bool x_ahead = q <= 1 ? end.x >= start.x : end.x <= start.x;
    const bool y_ahead = q == 1 || q == 2 ? end.y >= start.y : end.y <= start.y;
    // An end lying behind the start in the same quadrant means that the arc has gone nearly all
    // the way round, through all four extremes. An end ahead of it passes none, and the box of the
    // end points is enough.
    if (!(x_ahead && y_ahead)) return whole();
  } else {
    while (q != qe) {
      // Leaving quadrant q the arc passes +x (0), +y (1), -x (2) or -y (3).
      switch (q) {
        case 0: right = std::max(right, cx + r); break;
        case 1: bottom = std::max(bottom, cy + r); break;
        case 2: left = std::min(left, cx - r); break;
        default: top = std::min(top, cy - r); break;
      }
      // Adding 3 modulo 4 steps back one quadrant without going negative: 0 leads to 3, then 2,
      // then 1.
      q = (q + 3) % 4;
    }
  }
  return Arrow_box{Clamp16(left), Clamp16(top), Clamp16(right), Clamp16(bottom)};
}

bool Shape_box(const VrFillShape* shapes, Arrow_box* box) {
  // The limits start inverted so that a chain without a polygon point or disc is recognised
  // afterwards by left > right; the caller's box is then left untouched.
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  auto take = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    left = std::min(left, x0);
    top = std::min(top, y0);
    right = std::max(right, x1);
    bottom = std::max(bottom, y1);
  };
  for (const VrFillShape* s = shapes; s != nullptr; s = s->next) {
    const std::uint16_t* v = VrShapeValues(s);
    if (IsPolygon(s)) {
      for (int i = 0; i < s->count; ++i) take(v[2 * i], v[2 * i + 1], v[2 * i], v[2 * i + 1]);
    } else if (IsDisc(s)) {
      const std::int64_t rr = static_cast<std::int16_t>(v[2]);
      take(v[0] - rr, v[1] - rr, v[0] + rr, v[1] + rr);
    }
  }
  if (left > right) return false;
  *box = Arrow_box{Clamp16(left), Clamp16(top), Clamp16(right), Clamp16(bottom)};
  return true;
}

// Finds the page rows a record may cover, so that a window can be sized before drawing. Strokes
// and plain discs are padded by their full width on each side, more than the half they need, while
// fill shapes already describe their own outline. On false the outputs are not written, and the
// caller has to skip the record.
bool Record_row_range(const V_Record* r, std::int32_t* top, std::int32_t* bottom) {
  const std::int64_t w = r->u.link.width / 5;
  std::int64_t t = 0, b = 0;
  switch (V_Type(r)) {
    case V_BLOB: {
      Arrow_box box{};
      if (r->u.blob.shapes == nullptr) {
        t = r->u.blob.cy - w;
        b = r->u.blob.cy + w;
      } else if (Shape_box(r->u.blob.shapes, &box)) {
        t = box.top;
        b = box.bottom;
      } else {
        return false;
      }
      break;
    }
    case V_NODE:
      t = r->u.node.cy - w;
      b = r->u.node.cy + w;
      break;
    case V_LINE:
    case V_LINE_ARC:
    case V_COMPOSED_LINE:
    case V_COMPOSED_LINE_ARC:
      t = std::min(r->u.link.sy, r->u.link.ey) - w;
      b = std::max(r->u.link.sy, r->u.link.ey) + w;
      break;
    case V_ARC:
    case V_COMPOSED_ARC: {
      const V_Circular& k = r->u.link.geom.circle;
      const Arrow_box box = Arc_box(V_Start_point(r, false), V_End_point(r, false), {k.cx, k.cy}, k.r);
      t = box.top - w;
      b = box.bottom + w;
      break;
    }
    case V_CIRCLE:
    case V_COMPOSED_CIRCLE: {
      const V_Circular& k = r->u.link.geom.circle;
      // Widening to 64 bits before the subtraction keeps a large radius from wrapping; the clamp
      // at the end brings the rows back onto the page.
      t = static_cast<std::int64_t>(k.cy) - k.r - w;
      b = static_cast<std::int64_t>(k.cy) + k.r + w;
      break;
    }
    default: return false;
  }
  *top = Clamp16(t);
  *bottom = Clamp16(b);
  return true;
}

// --- Triangle, raster check and shape ------------------------------------------------------

int Arrow_triangle(const V_Record* blob, const V_Record* carrier, VrPoint a, VrPoint c, VrPoint* q1, VrPoint* q2) {
  // Steps out from the carrier at the blob's centre to both edges of the blob, then runs a side
  // from the apex c through each edge point to the cross line at the base point a. With a
  // horizontal carrier, blob centre (100,100), width 100, a (90,100) and c (130,100), the edge
  // points are 11 pixels off, the corners about 15, and base over height is about 0.73. The
  // corners are handed out only on success. Equal a and c are refused, since the height divides
  // later.
  if (a.x == c.x && a.y == c.y) return 0;
  const bool circular = IsCircular(carrier);
  const V_LinkPixel& k = carrier->u.link;
  if (circular) {
    std::int64_t alpha =
        std::llabs(static_cast<std::int64_t>(angle_scaled(k.geom.circle.cx, k.geom.circle.cy, c.x, c.y)) -
                   angle_scaled(k.geom.circle.cx, k.geom.circle.cy, a.x, a.y));
    // The two angles may lie on either side of the wrap, so the difference is folded to the
    // shorter way round: 100 and 2147483547 differ by 2147483447, which folds to 200. Arcs
    // spanning more than the limit below are refused.
    if (alpha > 1073741823) alpha = 2147483647 - alpha;
    if (alpha > 238609280) return 0;
  }
  vr_int px = 0, py = 0;
  if (project_point_on_record(blob->u.blob.cx, blob->u.blob.cy, carrier, &px, &py) == 0) return 0;
  std::int16_t nx = 0, ny = 0;
  if (circular) {
    unit_direction(px - k.geom.circle.cx, py - k.geom.circle.cy, &nx, &ny);
  } else {
    // A line's normal is its direction turned by a right angle, while a circle's is the radius
    // through the projected point. Both are unit vectors scaled to 32767.
    nx = static_cast<std::int16_t>(-k.geom.line.dy);
    ny = k.geom.line.dx;
  }
  if (nx == 0 && ny == 0) return 0;
  // Width in fifths divided by ten is half the width in whole pixels, and one pixel is added:
  // width 104 gives 11. The division is done in integers before the conversion.
  const double r = blob->u.blob.width / 10 + 1;
  VrPoint corner[2] = {{Round(px - r * nx / 32767.0), Round(py - r * ny / 32767.0)},
                       {Round(px + r * nx / 32767.0), Round(py + r * ny / 32767.0)}};
  for (VrPoint& q : corner) {
    std::int16_t ux = 0, uy = 0;
    unit_direction(c.x - q.x, c.y - q.y, &ux, &uy);
    vr_int x = 0, y = 0;
    const int code = intersect_lines_dir(a.x, a.y, nx, ny, q.x, q.y, ux, uy, &x, &y);
    // Code 1 moves the corner to the crossing; code 0 leaves it at the stepped-out edge point.
    if (code == 1) {
      q = {x, y};
    } else if (code != 0) {
      return 0;  // the sides meet off the page
    }
    // The corners are later narrowed to 16 bits for filling and storing, so a corner off the page
    // would wrap to a wrong place.
    if (q.x < 0 || q.x > kPageMax || q.y < 0 || q.y > kPageMax) return 0;
  }
  const float base = std::sqrt(static_cast<float>(DistSq(corner[0], corner[1])));
  const float height = std::sqrt(static_cast<float>(DistSq(a, c)));
  const float ratio = base / height;
  // The base must measure between 0.2 and 1.5 times the height: for a height of 40 pixels, from 8
  // to 60.
  if (ratio > 1.5f || ratio < 0.2f) return 0;
  *q1 = corner[0];
  *q2 = corner[1];
  return 1;
}

// Rasterises the triangle and the listed records into separate windows, measures what each covers
// that the other doesn't, and accepts a small enough mismatch. The list must already hold the blob
// and the chosen head links, since whatever is missing there counts against the triangle.
int Arrow_raster_check(const Arrow_candidate& candidate, VrPoint q1, VrPoint q2, VrPoint c) {
  const std::int32_t t0 = std::min({q1.y, q2.y, c.y}), t1 = std::max({q1.y, q2.y, c.y});
  // The range starts inverted, so r1 < r0 afterwards means that no listed record had any rows.
  std::int32_t r0 = kPageMax, r1 = 0;
  const VrArrowState& list = Arrow();
  for (int i = 0; i < list.count; ++i) {
    std::int32_t top = 0, bottom = 0;
    if (!Record_row_range(list.list[i], &top, &bottom)) continue;
    r0 = std::min(r0, top);
    r1 = std::max(r1, bottom);
  }
  // No record with rows (r1 < r0) leaves nothing to compare: the check fails rather than
  // size a window of negative height.
  if (t1 - t0 >= kMaxRows || r1 - r0 >= kMaxRows || r1 < r0) return 0;

  const V_Record* blob = candidate.blob;
  const std::int32_t rx = static_cast<std::uint16_t>(blob->u.blob.cx), ry = static_cast<std::uint16_t>(blob->u.blob.cy);
  // The four windows are freed however the check ends, the job's end included.
  struct Windows {
    Raster_window t{}, t2{}, r{}, r2{};
    ~Windows() {
      for (Raster_window* w : {&t, &t2, &r, &r2}) {
        if (w->buffer != nullptr) Free_raster_window(w);
      }
    }
  } w;
  w.t = Create_raster_window(t0, t1, rx, ry);
  w.t2 = Create_raster_window(t0, t1, rx, ry);
  w.r = Create_raster_window(r0, r1, rx, ry);
  w.r2 = Create_raster_window(r0, r1, rx, ry);
  // Any of the four creations may fail; returning here still frees the others through the
  // destructor.
  if (w.t.buffer == nullptr || w.t2.buffer == nullptr || w.r.buffer == nullptr || w.r2.buffer == nullptr) return 0;

  Fill_triangle(q1, q2, c, &w.t);
  const std::int64_t a = Window_area(&w.t);
  // Triangles of 100 pixels or fewer, or of 10000 or more, are refused before any record is drawn.
  if (a <= 100 || a >= 10000) return 0;
  // The records share one window, so pixels where they overlap count once in the area.
  for (int i = 0; i < list.count; ++i) Draw_record(list.list[i], &w.r);
  // The plain comparison of areas comes first because it rejects poor candidates before the copies
  // and differences are made.
  if (Arrow_area_test(a, Window_area(&w.r)) == 0) return 0;

  Copy_window(&w.t, &w.t2);
  Copy_window(&w.r, &w.r2);
  Subtract_window(&w.t2, &w.r);
  const std::int64_t c1 = Window_area(&w.t2);
  Subtract_window(&w.r2, &w.t);
  const std::int64_t c2 = Window_area(&w.r2);
  // The union is built last because it overwrites the triangle's window, which the second
  // difference still needed unchanged.
  Add_window(&w.t, &w.r);
  const std::int64_t u = Window_area(&w.t);
  return Arrow_mismatch_test(c1 + c2, u, DistSq(q1, q2), DistSq(candidate.a, c));
}

// The areas may differ by less than half of the records' area and by less than 2000 pixels. A
// triangle of 580 against records of 400 gives 45 percent and passes; against 380 it gives 52 and
// fails. Testing records > 0 first guards the division.
int Arrow_area_test(std::int64_t triangle, std::int64_t records) {
  const std::int64_t d = std::llabs(records - triangle);
  return records > 0 && d < 2000 && 100 * d / records < 50 ? 1 : 0;
}

// The mismatch is scaled by base over height, so a slender triangle tolerates more. With mismatch
// 150, base 20 and height 40 it counts as 75, which is 12 percent of a union of 600 and passes;
// with base equal to height it would be 25 percent and fail at the limit of 20.
int Arrow_mismatch_test(std::int64_t mismatch, std::int64_t uni, std::int64_t base_sq, std::int64_t height_sq) {
  if (mismatch >= 2000 || uni <= 0 || height_sq <= 0) return 0;
  const auto m = static_cast<std::int64_t>(std::floor(
      static_cast<double>(mismatch) * std::sqrt(static_cast<double>(base_sq) / static_cast<double>(height_sq))));
  return 100 * m / uni < 20 ? 1 : 0;
}

void Set_arrow_shape(V_Record* blob, VrPoint q1, VrPoint q2, VrPoint c) {
  // Room for the three points and the closing point.
  auto* shape = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 8 * sizeof(std::uint16_t)));
  // The old shapes are freed only after the new one exists, so a failed allocation leaves the
  // blob's chain as it was.
  if (shape == nullptr) {
    Err_Log("vrarrow.cpp", __LINE__, ERR_FATAL, ERR_NO_MEMORY, "Set_arrow_shape - Insufficient memory", nullptr, 0);
    return;
  }
  shape->code = VR_SHAPE_POLYGON;
  // The count leaves out the closing point, which is stored behind the three corners as a pair of
  // 0xFFFF values.
  shape->count = 3;
  std::uint16_t* v = VrShapeValues(shape);
  int i = 0;
  for (const VrPoint p : {q1, q2, c}) {
    v[i++] = static_cast<std::uint16_t>(p.x);
    v[i++] = static_cast<std::uint16_t>(p.y);
  }
  v[6] = 0xFFFF;
  v[7] = 0xFFFF;
  // The successor is read before each shape is freed. Afterwards the blob owns a chain of just the
  // new triangle, whose next pointer is null from the zeroed allocation.
  for (VrFillShape* s = blob->u.blob.shapes; s != nullptr;) {
    VrFillShape* next = s->next;
    V_Free(s);
    s = next;
  }
  blob->u.blob.shapes = shape;
}

// The last step for each kind of blob. A candidate refused by the geometry or by the pixels leaves
// the blob untouched, so callers need no undo; carrier, a, c and the record list must be complete
// by now.
void Try_arrowhead(const Arrow_candidate& candidate) {
  VrPoint q1{}, q2{};
  if (Arrow_triangle(candidate.blob, candidate.carrier, candidate.a, candidate.c, &q1, &q2) == 0) return;
  if (Arrow_raster_check(candidate, q1, q2, candidate.c) == 0) return;
  Set_arrow_shape(candidate.blob, q1, q2, candidate.c);
}

// --- Recognition at blobs ------------------------------------------------------------------

namespace {

// Residuals must stay below this limit for a fit to count. The marker for no fit lies above it, so
// plain comparisons reject a failed fit without a separate flag.
constexpr int kFitLimit = 512;
constexpr std::int16_t kNoResidual = 32767;

// A record standing for a joint fit, never linked: its accumulator lives beside it.
struct FitRecord {
  V_Record record{};
  V_Regres acc{};
  // The record points at the accumulator beside it. A member-wise copy would keep pointing into
  // the source object, so each copy sets the pointer to its own accumulator again.
  FitRecord() { record.u.link.regres = &acc; }
  FitRecord(const FitRecord& other) : record(other.record), acc(other.acc) { record.u.link.regres = &acc; }
  FitRecord& operator=(const FitRecord& other) {
    record = other.record;
    acc = other.acc;
    record.u.link.regres = &acc;
    return *this;
  }
};

V_Record* Scratch() { return &Arrow().scratch; }

// The scratch carrier's contents, to put back when a step that wrote a fit into it fails.
struct ScratchCopy {
  V_Record record;
  V_Regres acc;
};
ScratchCopy SaveScratch() { return {Arrow().scratch, Arrow().scratch_acc}; }
void RestoreScratch(const ScratchCopy& copy) {
  Arrow().scratch = copy.record;
  Arrow().scratch_acc = copy.acc;
  // The pointer is set again so that the restored record uses the shared accumulator whatever the
  // saved copy held.
  Arrow().scratch.u.link.regres = &Arrow().scratch_acc;
}
// The scratch carrier takes a fit: its accumulator, carrier and type.
void ScratchTakes(const V_Record& fit) {
  V_Record& s = Arrow().scratch;
  // The accumulator is copied by value, so the fit may be overwritten or go out of scope
  // afterwards. Of the type word only the top four bits are taken over.
  Arrow().scratch_acc = *fit.u.link.regres;
  s.u.link.geom = fit.u.link.geom;
  s.type = static_cast<std::uint16_t>((s.type & ~0xF000u) | (fit.type & 0xF000u));
}

// Read through the node member for blobs as well, which relies on both kinds keeping the centre in
// the same place.
VrPoint Centre(const V_Record* j) { return {j->u.node.cx, j->u.node.cy}; }
VrPoint Low16(VrPoint p) { return {static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y)}; }
V_Record* FirstOwner(const V_Record* r) { return r->u.link.owner[0]; }
bool HasSecondOwner(const V_Record* r) { return r->u.link.owner[1] != nullptr; }
// A composed owner stands for the whole run its link belongs to, so its geometry is preferred.
// Callers turn away links with a second owner, for which the choice would be ambiguous.
V_Record* CarrierOf(V_Record* link) { return FirstOwner(link) != nullptr ? FirstOwner(link) : link; }
bool EndsAt(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j || r->u.link.end_junction == j;
}
bool Loops(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j && r->u.link.end_junction == j;
}
// The end of a record at a junction: its start point when its start junction is J.
VrPoint EndAt(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j ? V_Start_point(r, false) : V_End_point(r, false);
}
// For a record that starts and ends at the junction the answer is that same junction. The answer
// may also be null, which callers test before projecting its centre.
V_Record* OtherJunction(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j ? r->u.link.end_junction : r->u.link.start_junction;
}
bool OwnedBy(const V_Record* r, const V_Record* owner) {
  // The owner slots are filled from the front, so the first null ends the search.
  for (const V_Record* o : r->u.link.owner) {
    if (o == nullptr) return false;
    if (o == owner) return true;
  }
  return false;
}
int LinkCount(const V_Record* j) { return V_Type(j) == V_BLOB ? j->u.blob.nlinks : 2; }
V_Record* LinkOf(V_Record* j, int i) { return V_Get_topo_ref(j, static_cast<std::int16_t>(i)); }
// Width ratios divide by at least 10, which is two pixels; a zero width can't divide, and very
// thin links don't inflate the ratio.
int Divisor(int width) { return std::max(width, 10); }

VrPoint Projected(VrPoint p, const V_Record* k) {
  // The coordinates start as the point itself, so a projection that writes nothing hands the point
  // back.
  vr_int x = p.x, y = p.y;
  project_point_on_record(p.x, p.y, k, &x, &y);
  return {Clamp16(x), Clamp16(y)};
}

// The carrier's direction near the blob: a line's own, a circle's tangent at the projection
// of the blob's centre.
void CarrierDirection(const V_Record* k, const V_Record* blob, std::int16_t* dx, std::int16_t* dy) {
  // The sign of the direction has no meaning here: a line may have been stored either way round.
  // Callers therefore work with absolute values.
  if (!IsCircular(k)) {
    *dx = k->u.link.geom.line.dx;
    *dy = k->u.link.geom.line.dy;
    return;
  }
  const V_Circular& c = k->u.link.geom.circle;
  const VrPoint p = Projected(Centre(blob), k);
  std::int16_t nx = 0, ny = 0;
  unit_direction(p.x - c.cx, p.y - c.cy, &nx, &ny);
  *dx = static_cast<std::int16_t>(-ny);
  *dy = nx;
}

// Adds the point statistics of both records and fits a line and a circle to the sum, so no pixels
// are read again. The line wins only with a strictly smaller residual; at a tie the circle is
// taken. The output must bring its own accumulator, distinct from those of a and b, because it is
// cleared first. On failure its type and geometry stay, but the accumulator has been overwritten.
int Fit_two(const V_Record* a, const V_Record* b, V_Record* out, std::int16_t* residual) {
  V_Regres* acc = out->u.link.regres;
  Clear_regres(acc);
  if (a->u.link.regres != nullptr) Sum_regres(acc, a->u.link.regres, acc);
  if (b->u.link.regres != nullptr) Sum_regres(acc, b->u.link.regres, acc);
  Line_fit_result line{};
  std::int16_t rl = Fit_regres_line(acc, VR_FIT_RESIDUAL, &line);
  if (rl < 0) rl = kNoResidual;
  Circle_fit_result circle{};
  std::int16_t rc = Fit_regres_circle(acc, VR_FIT_RESIDUAL, &circle);
  // A circle residual of zero counts as no fit, whereas for the line only negative values do.
  if (rc <= 0) rc = kNoResidual;
  const auto retype = [out](int type) {
    out->type = static_cast<std::uint16_t>((out->type & ~0xF000u) | (static_cast<unsigned>(type) << V_TYPE_SHIFT));
  };
  if (rl < kFitLimit && rl < rc) {
    retype(V_LINE);
    out->u.link.geom.line = V_Straight{line.x, line.y, line.dx, line.dy};
    *residual = rl;
    return 1;
  }
  if (rc < kFitLimit) {
    retype(V_ARC);
    out->u.link.geom.circle = V_Circular{circle.x, circle.y, circle.r};
    *residual = rc;
    return 1;
  }
  *residual = kNoResidual;
  return 0;
}

// The blob's polygon point near the carrier farthest from the blob's centre, and dmax, the
// largest squared distance of a polygon point from the carrier.
bool PolygonApex(const V_Record* blob, const V_Record* k, VrPoint* apex, std::int64_t* dmax) {
  // Two passes: the first finds the largest squared distance d from the carrier, the second the
  // point farthest from the centre among those with a squared distance below d / 2. With d = 100,
  // a point 6 pixels off (36) qualifies and one 8 pixels off (64) doesn't. The apex must also lie
  // farther from the centre than the widest point from the carrier. If all points lie on the
  // carrier, none qualifies.
  const VrFillShape* first = blob->u.blob.shapes;
  if (first == nullptr || !IsPolygon(first)) return false;
  double d = 0;
  for (const VrFillShape* s = first; s != nullptr; s = s->next) {
    if (!IsPolygon(s)) continue;
    const std::uint16_t* v = VrShapeValues(s);
    for (int i = 0; i < s->count; ++i) d = std::max(d, dist_sq_to_record(v[2 * i], v[2 * i + 1], k));
  }
  const VrPoint p = Centre(blob);
  bool found = false;
  double far = 0;
  for (const VrFillShape* s = first; s != nullptr; s = s->next) {
    if (!IsPolygon(s)) continue;
    const std::uint16_t* v = VrShapeValues(s);
    for (int i = 0; i < s->count; ++i) {
      if (dist_sq_to_record(v[2 * i], v[2 * i + 1], k) >= d / 2) continue;
      const double e = dist_sq(p.x, p.y, v[2 * i], v[2 * i + 1]);
      if (!found || e > far) {
        far = e;
        *apex = {v[2 * i], v[2 * i + 1]};
        found = true;
      }
    }
  }
  *dmax = static_cast<std::int64_t>(d);
  return found && far > static_cast<double>(*dmax);
}

void ShiftBaseBack(Arrow_candidate& x) {
  std::int16_t dx = 0, dy = 0;
  CarrierDirection(x.carrier, x.blob, &dx, &dy);
  // The signs are chosen per axis to point from the base towards the apex, so subtracting moves
  // the base away from it. With a (100,50), c (140,50), a horizontal carrier and size 12, a
  // becomes (88,50). Both a and c must be set before the call.
  const std::int64_t ux = x.c.x <= x.a.x ? -std::abs(dx) : std::abs(dx);
  const std::int64_t uy = x.c.y <= x.a.y ? -std::abs(dy) : std::abs(dy);
  x.a = {Clamp16(x.a.x - x.size * ux / 32767), Clamp16(x.a.y - x.size * uy / 32767)};
}

void ApexFromFarJunction(Arrow_candidate& x) { x.c = Projected(Centre(x.far_junction), x.carrier); }

// The wider of two links becomes the head when it is at least half as wide again.
bool ByWidth(Arrow_candidate& x, V_Record* a, V_Record* b) {
  if (a == nullptr || b == nullptr) return false;
  // The excess width is compared in units of 1/32767 of the narrower width. Widths 61 and 40 give
  // 21 x 32767 / 40 = 17202 and pass the limit of 16384. On false the candidate keeps its head and
  // shaft.
  const int wa = a->u.link.width, wb = b->u.link.width;
  if (wa == wb) return false;
  V_Record* wide = wa > wb ? a : b;
  V_Record* narrow = wa > wb ? b : a;
  const std::int64_t r =
      static_cast<std::int64_t>(wide->u.link.width - narrow->u.link.width) * 32767 / Divisor(narrow->u.link.width);
  if (r < 16384) return false;
  x.head = wide;
  x.shaft = narrow;
  return true;
}

// The link whose end at the blob lies clearly nearer the apex becomes the head.
bool ByApex(Arrow_candidate& x, V_Record* a, V_Record* b, VrPoint apex) {
  if (a == nullptr || b == nullptr) return false;
  // The distances are squared, so the needed excess of a half means about 1.22 times the plain
  // distance. Distances 10 and 13 give 69 x 32767 / 100 = 22609 and decide; 10 and 12 give 14417
  // and don't. A distance of zero is handled apart to avoid dividing by it.
  const std::int64_t da = DistSq(EndAt(a, x.blob), apex), db = DistSq(EndAt(b, x.blob), apex);
  const std::int64_t small = std::min(da, db), large = std::max(da, db);
  std::int64_t r = 0;
  if (small == 0 && large > 0) {
    r = 32767;
  } else if (small != large) {
    r = static_cast<std::int64_t>(static_cast<double>(large - small) * 32767.0 / static_cast<double>(small));
  }
  if (r < 16384) return false;
  x.head = da < db ? a : b;
  x.shaft = da < db ? b : a;
  return true;
}

// By width, or else the wider link when it is the shorter and short for its width.
bool ByShape(Arrow_candidate& x, V_Record* a, V_Record* b) {
  if (ByWidth(x, a, b)) return true;
  if (a == nullptr || b == nullptr || a->u.link.width == b->u.link.width) return false;
  V_Record* wide = a->u.link.width > b->u.link.width ? a : b;
  V_Record* narrow = wide == a ? b : a;
  const int n = wide->u.link.pntlength;
  // Five times the length over the width is the length in stroke widths. A link of width 40 with
  // 30 points gives 3 and passes; with 45 points it gives 5 and fails.
  if (n >= narrow->u.link.pntlength || 5 * n / Divisor(wide->u.link.width) > 4) return false;
  x.head = wide;
  x.shaft = narrow;
  return true;
}

// L crosses the carrier at about a right angle at the far junction.
bool CrossesCarrier(const Arrow_candidate& x, V_Record* link) {
  V_Record* m = FirstOwner(link);
  // The owner's geometry is used only when the owner runs on through the junction; an owner ending
  // there is replaced by the link itself.
  if (m == nullptr || EndsAt(m, x.far_junction)) m = link;
  std::int16_t kx = 0, ky = 0;
  CarrierDirection(x.carrier, x.blob, &kx, &ky);
  if (V_Type_in(m, V_STRAIGHT_TYPES)) {
    const V_Straight& l = m->u.link.geom.line;
    // The cross product of two unit vectors is the sine of their angle. The limit is about 0.985
    // of full scale, so the line must be within roughly ten degrees of a right angle.
    return std::llabs(static_cast<std::int64_t>(ky) * -l.dx + static_cast<std::int64_t>(kx) * l.dy) / 32767 > 32269;
  }
  if (!IsCircular(m) || x.head == nullptr) return false;  // curves, polylines and crossovers never cross
  const V_Circular& c = m->u.link.geom.circle;
  const VrPoint e = EndAt(x.head, x.far_junction);
  std::int16_t ux = 0, uy = 0;
  unit_direction(c.cx - e.x, c.cy - e.y, &ux, &uy);
  // Here the vector is the radius, which runs along the carrier when the circle itself crosses it
  // squarely. The sine must therefore be small, below about 0.174, the same ten degrees.
  return std::llabs(static_cast<std::int64_t>(kx) * uy - static_cast<std::int64_t>(ky) * ux) / 32767 < 5690;
}

void AddFarJunction(const Arrow_candidate& x) {
  V_Record* j = x.far_junction;
  if (j == nullptr || V_Type(j) != V_BLOB) return;
  bool all = true;
  for (int i = 0; i < j->u.blob.nlinks && all; ++i) {
    V_Record* l = LinkOf(j, i);
    all = std::find(Arrow().list, Arrow().list + Arrow().count, l) != Arrow().list + Arrow().count;
  }
  // A blob at the tip is drawn only when nothing beyond the listed records hangs on it; otherwise
  // its pixels belong to other strokes as well.
  if (j->u.blob.nlinks == 1 || all) Arrow_list_add(j);
}

// The head grows along the carrier through nodes and two-link junctions and through at
// most one branching blob while each step keeps a valid triangle.
void ExtendHead(Arrow_candidate& x) {
  // Each step is tried on a working copy and taken over only once it has passed, so x holds the
  // last valid head throughout.
  Arrow_candidate w = x;
  bool passed = false, crossing = false;
  V_Record* saved_junction = nullptr;
  V_Record* saved_head = nullptr;
  V_Record* blob_link = nullptr;
  int saved_count = 0;
  const int s = std::max<int>(x.size, 1);
  FitRecord fit;
  for (;;) {
    V_Record* j = w.far_junction;
    if (j == nullptr || w.head == nullptr) break;
    V_Record* n = nullptr;
    // The accepted candidate may already use the scratch carrier, so a step that refits it and is
    // then refused must put the old contents back.
    const ScratchCopy before = SaveScratch();
    bool wrote_scratch = false;
    if (V_Type(j) == V_NODE || (V_Type(j) == V_BLOB && j->u.blob.nlinks == 2)) {
      n = LinkOf(j, 0) == w.head ? LinkOf(j, 1) : LinkOf(j, 0);
      if (n == nullptr) break;
      if (FirstOwner(n) != w.carrier) {
        std::int16_t residual = 0;
        // The fit goes to a separate record because w.carrier may itself be the scratch carrier,
        // whose accumulator would be cleared before it was read. A failed fit therefore leaves the
        // scratch as it was.
        if (Fit_two(w.carrier, n, &fit.record, &residual) == 0) break;
        ScratchTakes(fit.record);
        w.carrier = Scratch();
        wrote_scratch = true;
      }
    } else if (!passed) {
      bool crossed = false;
      for (int i = 0; i < LinkCount(j); ++i) {
        V_Record* l = LinkOf(j, i);
        if (l == nullptr) break;
        // At a branching blob no new fit is tried: the head can go on only along a link that the
        // carrier already owns.
        if (l != w.head && (l->u.link.owner[0] == w.carrier || l->u.link.owner[1] == w.carrier)) {
          n = l;
        } else if (!crossed && CrossesCarrier(w, l)) {
          crossed = crossing = true;
          // The junction and head are remembered here, so that the head can be cut back to this
          // blob if the part beyond it turns out not to belong.
          saved_junction = j;
          saved_head = w.head;
        }
        if (n != nullptr && crossed) break;
      }
      if (n == nullptr) break;
      passed = true;
      blob_link = n;
      // Taken before the link beyond the blob is added, so cutting the list back to this count
      // drops that link and everything after it.
      saved_count = Arrow().count;
    } else {
      break;
    }
    const std::int32_t length = n->u.link.pntlength + w.length;
    // The head may not grow wider towards the tip, and its length must stay below four blob sizes:
    // with size 12, a length of 47 gives 3 and is allowed, while 48 stops the growth.
    bool ok = n->u.link.width <= w.head->u.link.width && length / s < 4;
    if (ok) {
      w.length = length;
      w.head = n;
      w.far_junction = OtherJunction(n, j);
      ok = w.far_junction != nullptr;
      if (ok) ApexFromFarJunction(w);
    }
    VrPoint q1{}, q2{};
    // The link is added to the list as the last condition, so a step refused by the triangle
    // leaves no entry behind.
    if (ok && Arrow_triangle(w.blob, w.carrier, w.a, w.c, &q1, &q2) != 0 && Arrow_list_add(n)) {
      x = w;
      continue;
    }
    if (wrote_scratch) RestoreScratch(before);
    break;
  }
  // Only a head that met a crossing link at the branching blob is looked at again; in the other
  // cases the growth stands.
  if (!passed || !crossing || x.far_junction == nullptr) return;
  bool crosses = false;
  for (int i = 0; i < LinkCount(x.far_junction) && !crosses; ++i) {
    V_Record* l = LinkOf(x.far_junction, i);
    if (l == nullptr) break;
    crosses = l != x.head && CrossesCarrier(x, l);
  }
  // The part beyond the blob is kept if another link crosses at the new tip too and the first link
  // beyond the blob is more than one and a half times as wide as the shaft: over 30 for a shaft of
  // 20.
  if (crosses && x.shaft != nullptr && blob_link->u.link.width > 3 * x.shaft->u.link.width / 2) return;
  x.head = saved_head;
  x.far_junction = saved_junction;
  ApexFromFarJunction(x);
  Arrow().count = std::min(Arrow().count, saved_count);
}

// Head chain length against the blob size: the head is followed when the shaft is thin
// beside the blob and the head short.
bool ExtendWanted(const Arrow_candidate& x) {
  // Shaft width and size are both in pixels here. With size 20 a shaft of 13 gives 39 / 2 = 19 and
  // qualifies, one of 14 gives 21 and doesn't.
  return 3 * x.shaft_width / 2 < x.size && x.length / std::max<int>(x.size, 1) < 8;
}

// With a single link the link itself is the head and there is no shaft. The apex is the link's
// other end, and the base is the blob's centre moved back by the blob's size, so the disc forms
// the broad end. The apex is set first because the shift takes its direction from it.
void DiscOneLink(Arrow_candidate& x) {
  V_Record* b = x.blob;
  V_Record* l = LinkOf(b, 0);
  if (l == nullptr || HasSecondOwner(l)) return;
  x.carrier = CarrierOf(l);
  x.c = l->u.link.start_junction == b ? V_End_point(l, false) : V_Start_point(l, false);
  x.a = Low16(Centre(b));
  ShiftBaseBack(x);
  x.length = static_cast<std::int32_t>(std::sqrt(static_cast<double>(DistSq(x.a, x.c))));
  // A link no wider than a third of the blob is too thin to be part of a head.
  if (l->u.link.width <= b->u.blob.width / 3) return;
  x.head = l;
  x.shaft = nullptr;
  x.far_junction = OtherJunction(l, b);
  Arrow_list_add(l);
  ExtendHead(x);
  AddFarJunction(x);
  Try_arrowhead(x);
}

void PolygonOneLink(Arrow_candidate& x) {
  V_Record* b = x.blob;
  V_Record* l = LinkOf(b, 0);
  if (l == nullptr || HasSecondOwner(l)) return;
  V_Record* k = CarrierOf(l);
  x.carrier = k;
  const VrPoint p = Centre(b);
  // The blob's centre must lie within one blob size of the carrier; both sides of the comparison
  // are squared.
  if (dist_sq_to_record(p.x, p.y, k) >= static_cast<double>(x.size) * x.size) return;
  VrPoint f{};
  std::int64_t dmax = 0;
  if (!PolygonApex(b, k, &f, &dmax)) return;
  const VrPoint fp = Projected(f, k), pp = Projected(p, k), e = EndAt(k, b);
  // Compares the polygon's apex with its centre as seen from the link's end. If the polygon
  // narrows towards the link, the link continues the head and its far junction gives the tip; if
  // it narrows away from the link, the link is the shaft and the polygon alone makes the head.
  if (point_is_nearer(e.x, e.y, pp.x, pp.y, fp.x, fp.y) == 0) {
    x.head = k;
    x.shaft = nullptr;
    x.far_junction = OtherJunction(k, b);
    if (x.far_junction == nullptr) return;
    ApexFromFarJunction(x);
    x.a = pp;
    ShiftBaseBack(x);
    Arrow_list_add(k);
    ExtendHead(x);
  } else {
    x.shaft = k;
    x.head = nullptr;
    x.far_junction = nullptr;
    x.c = fp;
    x.a = e;
  }
  AddFarJunction(x);
  Try_arrowhead(x);
}

// Head and shaft chosen on one carrier: the tip is the head's far junction.
void CommonTail(Arrow_candidate& x) {
  V_Record* b = x.blob;
  // The base lies where the shaft meets the blob, and the tip at the far end of the head. Carrier,
  // head and shaft must be chosen before.
  x.a = EndAt(x.shaft, b);
  x.far_junction = OtherJunction(x.head, b);
  if (x.far_junction == nullptr) return;
  ApexFromFarJunction(x);
  x.length = x.head->u.link.pntlength;
  x.shaft_width = static_cast<std::uint16_t>(x.shaft->u.link.width / 5);
  Arrow_list_add(x.head);
  if (ExtendWanted(x)) ExtendHead(x);
  AddFarJunction(x);
  Try_arrowhead(x);
}

void TwoLinks(Arrow_candidate& x, bool disc) {
  V_Record* b = x.blob;
  V_Record* l1 = LinkOf(b, 0);
  V_Record* l2 = LinkOf(b, 1);
  // The two links must be different records with at most one owner each, so that each has one
  // clear carrier.
  if (l1 == nullptr || l2 == nullptr || l1 == l2 || HasSecondOwner(l1) || HasSecondOwner(l2)) return;
  V_Record* k1 = CarrierOf(l1);
  V_Record* k2 = CarrierOf(l2);
  bool one_carrier = true;
  std::int16_t residual = 0;
  if (k1 == k2) {
    x.carrier = k1;
  } else if (Fit_two(k1, k2, Scratch(), &residual) != 0) {
    x.carrier = Scratch();
  } else {
    one_carrier = false;
  }
  if (disc) {
    if (one_carrier && ByShape(x, l1, l2)) CommonTail(x);
    return;
  }
  if (one_carrier) {
    VrPoint f{};
    std::int64_t dmax = 0;
    // The tests run from the clearest sign to the weakest, and f is filled by PolygonApex before
    // ByApex reads it.
    if (ByWidth(x, l1, l2) || (PolygonApex(b, x.carrier, &f, &dmax) && ByApex(x, l1, l2, f)) || ByShape(x, l1, l2)) {
      CommonTail(x);
    }
    return;
  }
  const VrPoint p = Centre(b);
  // Half the size is rounded down before squaring: size 15 gives 49. Exactly one link must pass
  // closer to the blob's centre than this to be the shaft; if both or neither do, the blob is left
  // alone.
  const double h = static_cast<double>(x.size / 2) * (x.size / 2);
  const double d1 = dist_sq_to_record(p.x, p.y, l1), d2 = dist_sq_to_record(p.x, p.y, l2);
  V_Record* shaft = d1 < h && h < d2 ? l1 : d2 < h && h < d1 ? l2 : nullptr;
  if (shaft == nullptr) return;
  x.shaft = shaft;
  x.head = nullptr;
  x.carrier = CarrierOf(shaft);
  VrPoint f{};
  std::int64_t dmax = 0;
  if (!PolygonApex(b, x.carrier, &f, &dmax)) return;
  const VrPoint fp = Projected(f, x.carrier), pp = Projected(p, x.carrier), e = EndAt(x.carrier, b);
  if (point_is_nearer(e.x, e.y, pp.x, pp.y, fp.x, fp.y) == 0) return;
  x.c = fp;
  x.a = e;
  // No link was listed, so the raster check compares the triangle with the blob alone.
  Try_arrowhead(x);
}

void DiscManyLinks(Arrow_candidate& x, std::int16_t kind) {
  V_Record* b = x.blob;
  const int n = b->u.blob.nlinks;
  V_Record* head = nullptr;
  for (int i = 0; i < n; ++i) {
    V_Record* l = LinkOf(b, i);
    // The widest link is the provisional head; among equal widths the first one stays.
    if (l != nullptr && (head == nullptr || l->u.link.width > head->u.link.width)) head = l;
  }
  if (head == nullptr || head->u.link.width <= b->u.blob.width / 3 || HasSecondOwner(head)) return;
  V_Record* k0 = CarrierOf(head);
  V_Record* shaft = nullptr;
  // If the head's carrier ends at the blob, the shaft is the first other link that fits jointly
  // with it. If the carrier runs through the blob, the shaft must be another link that it owns.
  if (EndsAt(k0, b)) {
    for (int i = 0; i < n && shaft == nullptr; ++i) {
      V_Record* l = LinkOf(b, i);
      if (l == nullptr || l == k0 || FirstOwner(l) == k0 || HasSecondOwner(l)) continue;
      std::int16_t residual = 0;
      // The search stops at the first success, so the scratch record still holds the fit that
      // belongs to the chosen shaft.
      if (Fit_two(k0, CarrierOf(l), Scratch(), &residual) != 0) shaft = l;
    }
    if (shaft == nullptr) return;
    x.carrier = Scratch();
  } else {
    x.carrier = k0;
    for (int i = 0; i < n && shaft == nullptr; ++i) {
      V_Record* l = LinkOf(b, i);
      if (l != nullptr && l != head && OwnedBy(l, k0)) shaft = l;
    }
    if (shaft == nullptr) return;
  }
  const VrPoint p = Centre(b);
  if (dist_sq_to_record(p.x, p.y, x.carrier) >= static_cast<double>(x.size) * x.size) return;
  // A decision by width or shape may swap the provisional roles, so the code below reads x.head
  // and x.shaft instead of the local names.
  const bool decided = kind == VR_SHAPE_DISC ? ByShape(x, head, shaft) : ByWidth(x, head, shaft);
  if (!decided) return;
  Arrow_list_add(x.head);
  x.a = EndAt(x.shaft, b);
  x.far_junction = OtherJunction(x.head, b);
  if (x.far_junction == nullptr) return;
  ApexFromFarJunction(x);
  AddFarJunction(x);
  Try_arrowhead(x);
}

void PolygonManyLinks(Arrow_candidate& x, std::int16_t kind) {
  V_Record* b = x.blob;
  const VrPoint p = Centre(b);
  const double h = static_cast<double>(x.size / 2) * (x.size / 2);
  bool kept = false, paired_accepted = false;
  std::int64_t best = 0;
  // Each link is tried in turn as the shaft. A candidate with a head link beats one without; among
  // those with a head the smaller spread beside the carrier (dmax) wins, and among those without,
  // a later valid one replaces an earlier.
  Arrow_candidate w = x;
  FitRecord trial, chosen;
  for (int i = 0; i < b->u.blob.nlinks; ++i) {
    V_Record* l = LinkOf(b, i);
    if (l == nullptr || Loops(l, b)) continue;
    V_Record* k0 = CarrierOf(l);
    const double points = k0->u.link.regres != nullptr ? k0->u.link.regres->count : 0;
    const double width = Divisor(k0->u.link.width);
    // The squared ratio of points to width in pixels must exceed 3, so the run needs about 1.73
    // widths of points. At width 50, 18 points give 3.24 and pass, 17 give 2.89 and don't. A
    // carrier without an accumulator counts as zero points and is skipped.
    if (!(points * points * 25 / (width * width) > 3)) continue;
    const VrPoint q = Low16(Projected(p, k0));
    if (!(DistSq(p, q) < h)) continue;
    bool paired = false;
    if (EndsAt(k0, b)) {
      std::int16_t lowest = kNoResidual;
      for (int k = 0; k < b->u.blob.nlinks; ++k) {
        V_Record* m = LinkOf(b, k);
        if (m == nullptr || m == l || Loops(m, b)) continue;
        std::int16_t residual = kNoResidual;
        // Of all partners that fit, the one with the lowest residual is kept; the trial record is
        // reused, so the winner is copied to its own record.
        if (Fit_two(k0, CarrierOf(m), &trial.record, &residual) == 0 || residual >= lowest) continue;
        lowest = residual;
        chosen = trial;
        w.carrier = &chosen.record;
        w.head = m;
        w.shaft = l;
        paired = true;
      }
    } else {
      paired = true;
      w.carrier = k0;
      w.shaft = l;
      w.head = nullptr;
      for (int k = 0; k < b->u.blob.nlinks && w.head == nullptr; ++k) {
        V_Record* m = LinkOf(b, k);
        if (m != nullptr && m != l && !Loops(m, b) && OwnedBy(m, k0)) w.head = m;
      }
    }
    if (!paired) {
      w.carrier = l;
      w.shaft = l;
      w.head = nullptr;
    }
    VrPoint f{};
    std::int64_t dmax = 0;
    // The apex itself must lie within half a blob size of the carrier, with both sides squared.
    if (!PolygonApex(b, w.carrier, &f, &dmax) || !(dist_sq_to_record(f.x, f.y, w.carrier) < h)) continue;
    VrPoint q1{}, q2{};
    if (paired && (!paired_accepted || dmax < best)) {
      if (!ByWidth(w, w.head, w.shaft) && !ByApex(w, w.head, w.shaft, f)) {
        // When neither width nor apex tells head from shaft, the link is handed on to the test
        // without a head link below, which looks for this carrier.
        w.carrier = l;
      } else {
        w.a = EndAt(w.shaft, b);
        w.far_junction = OtherJunction(w.head, b);
        if (w.far_junction != nullptr) {
          ApexFromFarJunction(w);
          if (Arrow_triangle(b, w.carrier, w.a, w.c, &q1, &q2) != 0) {
            x = w;
            if (w.carrier == &chosen.record) {
              // The chosen fit is a local record that later links overwrite, so an accepted one is
              // moved to the scratch carrier, which outlasts the loop.
              ScratchTakes(chosen.record);
              x.carrier = Scratch();
            }
            best = dmax;
            kept = paired_accepted = true;
          }
        }
      }
    }
    if (!paired_accepted && w.carrier == l) {
      w.shaft = l;
      w.head = nullptr;
      w.far_junction = nullptr;
      w.a = EndAt(l, b);
      w.c = Projected(f, l);
      if (Arrow_triangle(b, l, w.a, w.c, &q1, &q2) != 0) {
        x = w;
        best = dmax;
        kept = true;
      }
    }
  }
  if (!kept) return;
  if (x.head != nullptr) Arrow_list_add(x.head);
  if (kind == VR_SHAPE_LINE_POLYGON) {
    // Line polygons meet stricter terms: both a head and a shaft, and blob and head each more than
    // twice as wide as the shaft, so 21 or more for a shaft of 10.
    if (x.head == nullptr || x.shaft == nullptr) return;
    const int shaft_width = x.shaft->u.link.width;
    if (b->u.blob.width <= 2 * shaft_width || x.head->u.link.width <= 2 * shaft_width) return;
  }
  if (paired_accepted) {
    x.length = x.head->u.link.pntlength;
    x.shaft_width = static_cast<std::uint16_t>(x.shaft->u.link.width / 5);
    if (ExtendWanted(x)) ExtendHead(x);
  }
  AddFarJunction(x);
  Try_arrowhead(x);
}

}  // namespace

// The output record must arrive with its own accumulator attached, since the joint sum is written
// there.
int Fit_two_records(const V_Record* a, const V_Record* b, V_Record* out, std::int16_t* residual) {
  return Fit_two(a, b, out, residual);
}

// These three forms answer 1 with head and shaft set, or 0 with the candidate unchanged.
int Choose_head_by_width(Arrow_candidate* x, V_Record* a, V_Record* b) { return ByWidth(*x, a, b) ? 1 : 0; }
int Choose_head_by_apex(Arrow_candidate* x, V_Record* a, V_Record* b, VrPoint apex) {
  return ByApex(*x, a, b, apex) ? 1 : 0;
}
int Choose_head_by_shape(Arrow_candidate* x, V_Record* a, V_Record* b) { return ByShape(*x, a, b) ? 1 : 0; }

void Resolve_blob_junctions() {
  V_Record& scratch = Arrow().scratch;
  // Fits are written through this pointer, so it has to be set before the first blob is handled.
  scratch.u.link.regres = &Arrow().scratch_acc;
  scratch.type = static_cast<std::uint16_t>(scratch.type & (0xF000u | V_OWNED_MASK));
  Arrow().count = 0;
  V_Scan_start(1u << V_BLOB, 1);
  while (V_Record* b = V_Scan_next()) {
    // Blobs without a shape or a link, and those of 10000 points or more, are passed over; the
    // last branches below therefore see at least three links.
    if (b->u.blob.pntlength >= 10000 || b->u.blob.shapes == nullptr || b->u.blob.nlinks <= 0) continue;
    Arrow_candidate x{};
    x.blob = b;
    x.size = static_cast<std::uint16_t>(b->u.blob.width / 5);
    // Starting the list afresh keeps the links of the previous blob out of this one's raster
    // check.
    Arrow_list_reset(b);
    // The first shape of the chain decides the kind, even when other shapes follow it.
    const std::int16_t kind = b->u.blob.shapes->code;
    const int n = b->u.blob.nlinks;
    if (kind == VR_SHAPE_DISC || kind == VR_SHAPE_LINE_DISC) {
      if (n == 1) {
        DiscOneLink(x);
      } else if (n == 2) {
        TwoLinks(x, true);
      } else {
        DiscManyLinks(x, kind);
      }
    } else if (kind == VR_SHAPE_POLYGON || kind == VR_SHAPE_LINE_POLYGON) {
      if (n == 1) {
        PolygonOneLink(x);
      } else if (n == 2) {
        TwoLinks(x, false);
      } else {
        PolygonManyLinks(x, kind);
      }
    }
  }
  V_Scan_end();
}
