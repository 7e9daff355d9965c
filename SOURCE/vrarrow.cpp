/*
 * Decides whether a blob on a line or arc is an arrowhead and, if so, replaces its fill shapes by
 * one triangle. Try_arrowhead first builds the triangle from the blob, its carrier, the base point
 * and the tip, then draws it and the listed records into raster windows and compares the pixels.
 * The shape is written after both tests pass. The list is kept in the engine context, so it must
 * be reset with the blob and filled with the other records before a candidate is tried. Windows
 * keep page columns but count rows from their own top.
 */
#include "vrarrow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "blockpool.h"
#include "vrcontext.h"
#include "vrdbutil.h"
#include "vrerrrtn.h"
#include "vrgeom.h"
#include "vrvector.h"

namespace {

constexpr int kFillPoints = 256;
constexpr std::int32_t kPageMax = 65535;
constexpr std::int32_t kMaxRows = 200;

// The list belongs to the engine context, so it keeps its records between calls until
// Arrow_list_reset.
VrArrowState& Arrow() { return VrContext().arrow; }

// Limits a coordinate to the page, 0 to 65535; -30 becomes 0.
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
  // Rewinding first lets the same window be read repeatedly, as the raster check does.
  VrRasterRewind(b);
  std::uint16_t first = 0, row = 0, length = 0;
  while (VrRasterNextRun(b, &first, &row, &length)) f(first, row, length);
}

// Every run of the source set or cleared in the target, rows shifted between the windows.
void Carry(Raster_window* target, const Raster_window* source, bool set) {
  // With the source's top at 110 and the target's at 100, the shift is 10 and source row 0 lands
  // in target row 10.
  const std::int32_t shift = source->top - target->top;
  ForEachRun(source, [&](int first, int row, int length) {
    if (set) {
      VrRaster(target->buffer, first, row + shift, length);
    } else {
      VrRasterClearRun(target->buffer, first, row + shift, length);
    }
  });
}

// Fills a polygon of at most kFillPoints points, rows relative to the window (a row above
// it taken as its first).
void FillPoints(const std::uint16_t* xy, int count, Raster_window* w) {
  // The array is fixed, so count must not exceed kFillPoints; Draw_record tests this before
  // calling.
  VrRasterPoint points[kFillPoints];
  for (int i = 0; i < count; ++i) {
    points[i].x = xy[2 * i];
    // Without the lower limit a row above the window would wrap to a large unsigned value.
    points[i].y = static_cast<std::uint16_t>(std::max<std::int32_t>(xy[2 * i + 1] - w->top, 0));
  }
  VrRasterFillPolygon(1, w->buffer, points, count);
}

// The extreme point of the circle passed when an arc running with decreasing angle leaves
// each quadrant (0: x >= cx, y >= cy; 1: x < cx, y >= cy; 2: x < cx, y < cy; 3: x >= cx,
// y < cy), and the quadrant it enters.
int Quadrant(VrPoint p, VrPoint c) {
  // Points on an axis count to the side with the larger coordinate: round (500, 500), the point
  // (400, 500) is in quadrant 1 and (500, 400) in quadrant 3.
  if (p.y >= c.y) return p.x >= c.x ? 0 : 1;
  return p.x < c.x ? 2 : 3;
}

}  // namespace

// --- Arrow list ------------------------------------------------------------------------

void Arrow_list_reset(V_Record* blob) {
  // Slot 0 is the blob itself, so its own pixels take part in the raster check.
  Arrow().list[0] = blob;
  Arrow().count = 1;
}

bool Arrow_list_add(V_Record* record) {
  VrArrowState& a = Arrow();
  // A full list is left unchanged and the caller is told through the result.
  if (a.count >= VR_ARROW_LIST_MAX) return false;
  a.list[a.count++] = record;
  return true;
}

int Arrow_list_count() { return Arrow().count; }

// --- Raster windows ----------------------------------------------------------------------

Raster_window Create_raster_window(std::int32_t top, std::int32_t bottom, std::int32_t ref_x, std::int32_t ref_y) {
  Raster_window w{top, ref_x, ref_y - top, nullptr};
  // Both bounds belong to the window, so rows 490 to 610 need 121 rows.
  w.buffer = VrRasterCreate(static_cast<std::uint16_t>(bottom - top + 1), 65535);
  return w;
}

void Free_raster_window(Raster_window* window) {
  VrRasterDestroy(window->buffer);
  // The null marks the window as released, which the clean-up in Arrow_raster_check tests for.
  window->buffer = nullptr;
}

void Fill_triangle(VrPoint a, VrPoint b, VrPoint c, Raster_window* window) {
  const std::uint16_t xy[6] = {static_cast<std::uint16_t>(a.x), static_cast<std::uint16_t>(a.y),
                               static_cast<std::uint16_t>(b.x), static_cast<std::uint16_t>(b.y),
                               static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y)};
  FillPoints(xy, 3, window);
}

void Draw_record(const V_Record* r, Raster_window* w) {
  // Gives the full drawn width in pixels: 50 is drawn 10 wide. Blobs and nodes are read through
  // the link form too, so the width must sit at the same place in the three forms.
  const int width = r->u.link.width / 5;
  VrRasterBuffer* b = w->buffer;
  const auto low = [](std::int32_t v) { return static_cast<int>(static_cast<std::uint16_t>(v)); };
  switch (V_Type(r)) {
    case V_BLOB:
      if (r->u.blob.shapes == nullptr) {
        VrRasterDrawDisc(1, b, low(r->u.blob.cx), low(r->u.blob.cy) - w->top, width);
        return;
      }
      for (const VrFillShape* s = r->u.blob.shapes; s != nullptr; s = s->next) {
        const std::uint16_t* v = VrShapeValues(s);
        // Polygons without points or with more than FillPoints can hold are left out of the
        // drawing.
        if (IsPolygon(s) && s->count > 0 && s->count <= kFillPoints) {
          FillPoints(v, s->count, w);
        } else if (IsDisc(s)) {
          // The third value is a radius, while the disc call takes a diameter.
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
      // Composed lines are drawn as one straight stroke between their ends, without looking at
      // their members.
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

std::int64_t Window_area(const Raster_window* window) {
  // The sum is a pixel count because overlapping runs come back from the buffer merged.
  std::int64_t area = 0;
  ForEachRun(window, [&area](int, int, int length) { area += length; });
  return area;
}

// Sets pixels without clearing others, exactly as Add_window does, so the target must be empty for
// a true copy.
void Copy_window(const Raster_window* from, Raster_window* to) { Carry(to, from, true); }
void Add_window(Raster_window* target, const Raster_window* source) { Carry(target, source, true); }
void Subtract_window(Raster_window* target, const Raster_window* source) { Carry(target, source, false); }

// --- Boxes -------------------------------------------------------------------------------

Arrow_box Arc_box(VrPoint start, VrPoint end, VrPoint centre, std::int32_t radius) {
  const std::int64_t cx = centre.x, cy = centre.y, r = radius;
  // The two ends always belong to the box; the code below adds the extreme points passed between
  // them.
  std::int64_t left = std::min(start.x, end.x), right = std::max(start.x, end.x);
  std::int64_t top = std::min(start.y, end.y), bottom = std::max(start.y, end.y);
  auto whole = [&] { return Arrow_box{Clamp16(cx - r), Clamp16(cy - r), Clamp16(cx + r), Clamp16(cy + r)}; };
  // Equal ends mean a full circle, not an empty arc.
  if (start.x == end.x && start.y == end.y) return whole();
  int q = Quadrant(start, centre);
  const int qe = Quadrant(end, centre);
  // Ends in one quadrant mean either a short arc, whose box the ends already span, or one that
  // goes nearly all the way round. Comparing the ends with the direction of travel tells them
  // apart.
  if (q == qe) {
    // Moving with decreasing angle: x grows in quadrants 0 and 1, y grows in 1 and 2.
    const bool x_ahead = q <= 1 ? end.x >= start.x : end.x <= start.x;
    const bool y_ahead = q == 1 || q == 2 ? end.y >= start.y : end.y <= start.y;
    if (!(x_ahead && y_ahead)) return whole();
  } else {
    // Going from quadrant 0 to quadrant 1 passes 3 and 2 on the way, so right, top and left are
    // extended and bottom stays with the ends.
    while (q != qe) {
      // Leaving quadrant q the arc passes +x (0), +y (1), -x (2) or -y (3).
      switch (q) {
        case 0: right = std::max(right, cx + r); break;
        case 1: bottom = std::max(bottom, cy + r); break;
        case 2: left = std::min(left, cx - r); break;
        default: top = std::min(top, cy - r); break;
      }
      // Adding 3 modulo 4 steps back by one, 0 to 3 to 2 to 1, which is the order of decreasing
      // angle.
      q = (q + 3) % 4;
    }
  }
  return Arrow_box{Clamp16(left), Clamp16(top), Clamp16(right), Clamp16(bottom)};
}

bool Shape_box(const VrFillShape* shapes, Arrow_box* box) {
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
      // Stops at the counted points, so the closing pair of 65535 does not enter the box.
      for (int i = 0; i < s->count; ++i) take(v[2 * i], v[2 * i + 1], v[2 * i], v[2 * i + 1]);
    } else if (IsDisc(s)) {
      const std::int64_t rr = static_cast<std::int16_t>(v[2]);
      take(v[0] - rr, v[1] - rr, v[0] + rr, v[1] + rr);
    }
  }
  // The start values are still crossed if no element contributed a point; the box is then left
  // unwritten.
  if (left > right) return false;
  *box = Arrow_box{Clamp16(left), Clamp16(top), Clamp16(right), Clamp16(bottom)};
  return true;
}

bool Record_row_range(const V_Record* r, std::int32_t* top, std::int32_t* bottom) {
  // The margin is the full drawn width although a stroke reaches half of it to each side, so the
  // range has some rows to spare.
  const std::int64_t w = r->u.link.width / 5;
  std::int64_t t = 0, b = 0;
  switch (V_Type(r)) {
    case V_BLOB: {
      Arrow_box box{};
      if (r->u.blob.shapes == nullptr) {
        t = r->u.blob.cy - w;
        b = r->u.blob.cy + w;
      } else if (Shape_box(r->u.blob.shapes, &box)) {
        // The shapes describe the filled area itself, so no width is added.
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
      // The ends are read in pixel form, the same form Draw_record uses.
      const Arrow_box box = Arc_box(V_Start_point(r, false), V_End_point(r, false), {k.cx, k.cy}, k.r);
      t = box.top - w;
      b = box.bottom + w;
      break;
    }
    case V_CIRCLE:
    case V_COMPOSED_CIRCLE: {
      const V_Circular& k = r->u.link.geom.circle;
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
  // A tip on the base point would make the height, a divisor below, zero.
  if (a.x == c.x && a.y == c.y) return 0;
  const bool circular = IsCircular(carrier);
  const V_LinkPixel& k = carrier->u.link;
  if (circular) {
    // The angle between base point and tip as seen from the carrier's centre, where a full turn is
    // 2147483647.
    std::int64_t alpha =
        std::llabs(static_cast<std::int64_t>(angle_scaled(k.geom.circle.cx, k.geom.circle.cy, c.x, c.y)) -
                   angle_scaled(k.geom.circle.cx, k.geom.circle.cy, a.x, a.y));
    // Differences above half a turn are taken the other way round, so 350 degrees counts as 10.
    // The limit that follows is 40 degrees.
    if (alpha > 1073741823) alpha = 2147483647 - alpha;
    if (alpha > 238609280) return 0;
  }
  vr_int px = 0, py = 0;
  // The foot of the blob's centre on the carrier is where the base corners are first set up.
  if (project_point_on_record(blob->u.blob.cx, blob->u.blob.cy, carrier, &px, &py) == 0) return 0;
  std::int16_t nx = 0, ny = 0;
  // The corners lie across the carrier: along the radius for a circular one, along the direction
  // turned by a right angle for a line.
  if (circular) {
    unit_direction(px - k.geom.circle.cx, py - k.geom.circle.cy, &nx, &ny);
  } else {
    nx = static_cast<std::int16_t>(-k.geom.line.dy);
    ny = k.geom.line.dx;
  }
  if (nx == 0 && ny == 0) return 0;
  // The division is done in integers, so widths 140 to 149 all give 15.
  const double r = blob->u.blob.width / 10 + 1;
  VrPoint corner[2] = {{Round(px - r * nx / 32767.0), Round(py - r * ny / 32767.0)},
                       {Round(px + r * nx / 32767.0), Round(py + r * ny / 32767.0)}};
  // Slides the corners along their sides of the triangle until they lie level with the base point.
  // With the foot 40 from the tip, corners 10 out and a base point 60 from the tip, they end up 15
  // out.
  for (VrPoint& q : corner) {
    std::int16_t ux = 0, uy = 0;
    unit_direction(c.x - q.x, c.y - q.y, &ux, &uy);
    vr_int x = 0, y = 0;
    const int code = intersect_lines_dir(a.x, a.y, nx, ny, q.x, q.y, ux, uy, &x, &y);
    // Code 0 leaves the corner where it was set up.
    if (code == 1) {
      q = {x, y};
    } else if (code != 0) {
      return 0;  // the sides meet off the page
    }
    if (q.x < 0 || q.x > kPageMax || q.y < 0 || q.y > kPageMax) return 0;
  }
  const float base = std::sqrt(static_cast<float>(DistSq(corner[0], corner[1])));
  const float height = std::sqrt(static_cast<float>(DistSq(a, c)));
  // The base is measured after the corners have moved, so the ratio describes the final triangle.
  const float ratio = base / height;
  // Both limits are accepted. The corners are handed out after this test, so a rejected call
  // leaves q1 and q2 untouched.
  if (ratio > 1.5f || ratio < 0.2f) return 0;
  *q1 = corner[0];
  *q2 = corner[1];
  return 1;
}

int Arrow_raster_check(const Arrow_candidate& candidate, VrPoint q1, VrPoint q2, VrPoint c) {
  const std::int32_t t0 = std::min({q1.y, q2.y, c.y}), t1 = std::max({q1.y, q2.y, c.y});
  // The range starts crossed, so if no listed record has a row range r1 stays below r0 and the
  // candidate is rejected.
  std::int32_t r0 = kPageMax, r1 = 0;
  const VrArrowState& list = Arrow();
  for (int i = 0; i < list.count; ++i) {
    std::int32_t top = 0, bottom = 0;
    if (!Record_row_range(list.list[i], &top, &bottom)) continue;
    r0 = std::min(r0, top);
    r1 = std::max(r1, bottom);
  }
  // Comes before the windows are created, which keeps them at 200 rows or fewer.
  if (t1 - t0 >= kMaxRows || r1 - r0 >= kMaxRows || r1 < r0) return 0;

  const V_Record* blob = candidate.blob;
  const std::int32_t rx = static_cast<std::uint16_t>(blob->u.blob.cx), ry = static_cast<std::uint16_t>(blob->u.blob.cy);
  // The four windows are freed however the check ends, the job's end included.
  struct Windows {
    // The buffers start as null, so the destructor skips windows that were not created yet.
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
  if (w.t.buffer == nullptr || w.t2.buffer == nullptr || w.r.buffer == nullptr || w.r2.buffer == nullptr) return 0;

  Fill_triangle(q1, q2, c, &w.t);
  const std::int64_t a = Window_area(&w.t);
  // Triangles of 101 to 9999 pixels go on; this is settled before the records are drawn.
  if (a <= 100 || a >= 10000) return 0;
  for (int i = 0; i < list.count; ++i) Draw_record(list.list[i], &w.r);
  // The plain area comparison rejects clear misfits before the windows are copied.
  if (Arrow_area_test(a, Window_area(&w.r)) == 0) return 0;

  // t2 becomes the triangle without the records and r2 the records without the triangle. The
  // originals must stay intact until both differences are counted.
  Copy_window(&w.t, &w.t2);
  Copy_window(&w.r, &w.r2);
  Subtract_window(&w.t2, &w.r);
  const std::int64_t c1 = Window_area(&w.t2);
  Subtract_window(&w.r2, &w.t);
  const std::int64_t c2 = Window_area(&w.r2);
  // Turns the triangle's window into the union, so it has to come after the last use of the
  // triangle alone.
  Add_window(&w.t, &w.r);
  const std::int64_t u = Window_area(&w.t);
  return Arrow_mismatch_test(c1 + c2, u, DistSq(q1, q2), DistSq(candidate.a, c));
}

int Arrow_area_test(std::int64_t triangle, std::int64_t records) {
  // The percentage is taken of the records' area, not the triangle's: a triangle of 1500 against
  // records of 1000 gives 50 and fails, 1000 against 1500 gives 33 and passes.
  const std::int64_t d = std::llabs(records - triangle);
  return records > 0 && d < 2000 && 100 * d / records < 50 ? 1 : 0;
}

int Arrow_mismatch_test(std::int64_t mismatch, std::int64_t uni, std::int64_t base_sq, std::int64_t height_sq) {
  // The absolute limit applies to the unweighted mismatch; the other two tests protect the
  // divisions.
  if (mismatch >= 2000 || uni <= 0 || height_sq <= 0) return 0;
  // The mismatch is weighted by base over height, so blunt triangles must fit better. With squares
  // 1600 and 400 the factor is 2, and 150 counts as 300: 30 percent of a union of 1000 instead of
  // 15.
  const auto m = static_cast<std::int64_t>(std::floor(
      static_cast<double>(mismatch) * std::sqrt(static_cast<double>(base_sq) / static_cast<double>(height_sq))));
  return 100 * m / uni < 20 ? 1 : 0;
}

void Set_arrow_shape(V_Record* blob, VrPoint q1, VrPoint q2, VrPoint c) {
  // Room for the three points and the closing point.
  auto* shape = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 8 * sizeof(std::uint16_t)));
  if (shape == nullptr) {
    Err_Log("vrarrow.cpp", __LINE__, ERR_FATAL, ERR_NO_MEMORY, "Set_arrow_shape - Insufficient memory", nullptr, 0);
    return;
  }
  shape->code = VR_SHAPE_POLYGON;
  shape->count = 3;
  std::uint16_t* v = VrShapeValues(shape);
  int i = 0;
  for (const VrPoint p : {q1, q2, c}) {
    v[i++] = static_cast<std::uint16_t>(p.x);
    v[i++] = static_cast<std::uint16_t>(p.y);
  }
  // The closing pair follows the points and is not included in the count of 3.
  v[6] = 0xFFFF;
  v[7] = 0xFFFF;
  // The blob owns its chain, and the successor has to be read before its element is freed.
  for (VrFillShape* s = blob->u.blob.shapes; s != nullptr;) {
    VrFillShape* next = s->next;
    V_Free(s);
    s = next;
  }
  blob->u.blob.shapes = shape;
}

// The geometric test supplies the corners the raster check needs and spares the drawing if the
// proportions are wrong. A candidate that fails either test leaves the blob as it was.
void Try_arrowhead(const Arrow_candidate& candidate) {
  VrPoint q1{}, q2{};
  if (Arrow_triangle(candidate.blob, candidate.carrier, candidate.a, candidate.c, &q1, &q2) == 0) return;
  if (Arrow_raster_check(candidate, q1, q2, candidate.c) == 0) return;
  Set_arrow_shape(candidate.blob, q1, q2, candidate.c);
}
