// The MAP job driver with its hand-out of lines, curves and polylines, and the raster snap.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/block_pool.h"
#include "jobs/map_parameters.h"
#include "r2v/vrfgeom.h"
#include "jobs/job_run.h"
#include "jobs/square_pixels.h"
#include "desegment/cad_desegmentation.h"
#include "database/engine_context.h"
#include "database/database_check.h"
#include "database/database_passes.h"
#include "database/integer_geometry.h"
#include "vectorise/ink_fit.h"
#include "desegment/map_desegmentation.h"
#include "vectorise/map_line_straightening.h"
#include "jobs/map_raster_conversion.h"

namespace {

constexpr char kSource[] = "rastmap.cpp";

void Send(std::int32_t code) {
  if (R2vProgressCallback progress = VrContext().progress) progress(code);
}

void MapProgressRelay(double done, double total) {
  VrEngineContext& c = VrContext();
  if (total == 0 || c.progress == nullptr) return;
  const auto percent = static_cast<std::int32_t>(std::trunc(90 * done) / total);
  if (percent == c.progress_last[1]) return;
  c.progress_last[1] = percent;
  c.progress(percent);
}

double WidthValue(const V_Record* r) {
  return static_cast<double>(static_cast<std::int32_t>(r->u.xlink.width) * 1024 / 5);
}

// A buffer of point pairs for one hand-out; "Not enough memory" (level 6, code 7) when it
// cannot be had.
double* PairBuffer(std::int64_t pairs) {
  auto* values = static_cast<double*>(V_Calloc(static_cast<std::size_t>(pairs), 2 * sizeof(double)));
  if (values == nullptr) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, "Not enough memory", nullptr, 0);
  return values;
}

// Calls f(x, y) for the curve's stored points k = from, from + step, ... while k stays
// within 0 .. count - 1 and f answers true.
template <class F>
void WalkCurvePoints(V_Record* curve, std::int32_t from, int step, F f) {
  const std::int32_t count = curve->u.xlink.geom.curve.npoints;
  std::vector<V_Points*> blocks;
  for (V_Points* b = curve->u.xlink.geom.curve.points; b != nullptr; b = b->next) blocks.push_back(b);
  for (std::int32_t k = from; k >= 0 && k < count; k += step) {
    const std::size_t b = static_cast<std::size_t>(k / V_CURVE_BLOCK_POINTS);
    if (b >= blocks.size()) return;
    const std::uint32_t p = blocks[b]->pnt[k % V_CURVE_BLOCK_POINTS];
    if (!f(static_cast<double>(p & 0xFFFF), static_cast<double>(p >> 16))) return;
  }
}

// A point list to hand out as a polyline: its width value, its points in pixels and the
// tolerance it is straightened to (0: not straightened).
struct PointList {
  double width = 0;
  std::vector<double> xy;
  double straighten = 0;
};

void EmitList(const PointList& list, R2vResultCallback callback) {
  const std::int64_t n = static_cast<std::int64_t>(list.xy.size() / 2);
  double* values = PairBuffer(n + 1);
  if (values == nullptr) return;
  // Freed also when the job ends inside the callback.
  struct Free {
    void operator()(double* block) const { V_Free(block); }
  };
  const std::unique_ptr<double, Free> owned(values);
  values[0] = list.width;
  values[1] = static_cast<double>(n);
  std::copy(list.xy.begin(), list.xy.end(), values + 2);
  callback(R2V_POLYLINE, values);
}

// The straightening tolerance of a record: the smoothing, at most half the stroke (a chord
// then stays on the ink) and at most a pixel and a half (the zig-zag of whole pixels; a
// vertex farther off is the stroke's shape, and chords of a bend straightened farther than
// that lie off it by more than they need); hairlines under two pixels keep the smoothing; 0
// when off.
double StraightenTolerance(const V_Record* r, double smoothing) {
  if (smoothing <= 0) return 0;
  const double width = r->u.xlink.width / 5.0;
  return width < 2 ? smoothing : std::min({smoothing, width / 2, 1.5});
}

// A curve's points; none when its count is 0 or less.
std::optional<PointList> CurvePoints(V_Record* curve, double smoothing) {
  const std::int32_t n = curve->u.xlink.geom.curve.npoints;
  if (n <= 0) return std::nullopt;
  std::vector<double> xy;
  xy.reserve(2 * static_cast<std::size_t>(n));
  WalkCurvePoints(curve, 0, 1, [&](double x, double y) {
    xy.insert(xy.end(), {x, y});
    return static_cast<std::int32_t>(xy.size() / 2) < n;
  });
  // A list cut short (missing point blocks) is handed out as it is, the rest zero.
  const bool whole = xy.size() == 2 * static_cast<std::size_t>(n);
  xy.resize(2 * static_cast<std::size_t>(n), 0.0);
  return PointList{WidthValue(curve), std::move(xy), whole ? StraightenTolerance(curve, smoothing) : 0};
}

// A polyline's points from its members; none when it has no points.
std::optional<PointList> PolylinePoints(V_Record* polyline, double smoothing) {
  V_MemberList& list = polyline->u.xlink.geom.members;
  if (list.first == nullptr) return std::nullopt;
  // Orientation: each member is walked from the junction the previous one ended at; where
  // neither of its junctions is that one (two junctions at one place), from its end nearer
  // to where the previous one ended.
  std::vector<std::pair<V_Record*, bool>> members;
  V_Record* running = polyline->u.xlink.start_junction;
  double tail_x = polyline->u.xlink.sx, tail_y = polyline->u.xlink.sy;
  std::int64_t count = 0;
  V_Listlink* link = list.first;
  do {
    V_Record* m = link->member;
    const V_LinkExtended& x = m->u.xlink;
    const bool forward = x.start_junction == running ||
                         (x.end_junction != running &&
                          std::hypot(x.sx - tail_x, x.sy - tail_y) <= std::hypot(x.ex - tail_x, x.ey - tail_y));
    running = forward ? x.end_junction : x.start_junction;
    tail_x = forward ? x.ex : x.sx, tail_y = forward ? x.ey : x.sy;
    members.emplace_back(m, forward);
    count += V_Type(m) == V_CURVE ? m->u.xlink.geom.curve.npoints : 2;
    link = link->next;
  } while (link != nullptr && link != list.first);
  count = count + 1 - static_cast<std::int64_t>(members.size());
  if (count <= 0) return std::nullopt;
  std::vector<double> xy;
  xy.reserve(2 * static_cast<std::size_t>(count));
  auto put = [&](double x, double y) {
    if (static_cast<std::int64_t>(xy.size() / 2) >= count) return false;
    xy.insert(xy.end(), {x, y});
    return static_cast<std::int64_t>(xy.size() / 2) < count;
  };
  put(polyline->u.xlink.sx / 1024.0, polyline->u.xlink.sy / 1024.0);
  for (const auto& [m, forward] : members) {
    if (static_cast<std::int64_t>(xy.size() / 2) >= count) break;
    if (V_Type(m) == V_CURVE) {
      const std::int32_t n = m->u.xlink.geom.curve.npoints;
      if (forward) {
        WalkCurvePoints(m, 1, 1, put);
      } else {
        WalkCurvePoints(m, n - 2, -1, put);
      }
    } else {
      const VrPoint p = forward ? V_End_point(m, true) : V_Start_point(m, true);
      put(p.x / 1024.0, p.y / 1024.0);
    }
  }
  const bool whole = xy.size() == 2 * static_cast<std::size_t>(count);
  xy.resize(2 * static_cast<std::size_t>(count), 0.0);
  return PointList{WidthValue(polyline), std::move(xy), whole ? StraightenTolerance(polyline, smoothing) : 0};
}

// Pixels along the way from (ax, ay) to (bx, by) with no ink within `reach` pixels.
int PaperAlong(rastImage image, double ax, double ay, double bx, double by, int reach) {
  const int steps = static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay)));
  int paper = 0;
  for (int i = 0; i <= steps; ++i) {
    const double t = steps > 0 ? static_cast<double>(i) / steps : 0;
    const double x = std::floor(ax + t * (bx - ax) + 0.5), y = std::floor(ay + t * (by - ay) + 0.5);
    bool ink = false;
    for (int dy = -reach; dy <= reach && !ink; ++dy) {
      for (int dx = -reach; dx <= reach && !ink; ++dx) {
        const gPoint p{x + dx, y + dy};
        ink = rastPixelIsBlack(image, &p) == 1;
      }
    }
    paper += !ink;
  }
  return paper;
}

// The middle of the ink along a segment: the offsets, along the unit normal (nx, ny), of the
// middles of the ink runs that cross it, every two pixels or at a dozen places, away from its
// ends; runs more than two pixels wider than the stroke (a crossing, a touching stroke) are
// left out. A segment with fewer than three runs stays (0, 0); a short one moves by their
// mean; a long one by the line fitted through them, fitted once more without the middles
// far off the first fit (where the stroke bends away from the segment near an end), so it
// turns as well when straightening tilted it towards a bend. The offsets at the segment's
// start and end come back in d[0] and d[1]. A run's ends are found in half-pixel steps from a
// quarter pixel out, so that no step falls on a pixel's edge where the segment lies on the
// pixel grid (steps from half a pixel out met the edges, which round to the pixel beyond on
// one side and to the pixel within on the other, and put the middle a quarter pixel off).
void InkOffsets(rastImage image, double ax, double ay, double bx, double by, double nx, double ny, double width,
                double d[2], double places = 12) {
  d[0] = d[1] = 0;
  const double length = std::hypot(bx - ax, by - ay);
  const double reach = width / 2 + 2;
  // Steps of half a pixel meet most pixels twice: the last one read is kept (rounded by
  // truncation after an offset: the page's coordinates are never below -1024).
  std::int32_t last_x = -1, last_y = -1;
  bool last_black = false;
  auto black = [&](double x, double y) {
    const std::int32_t px = static_cast<std::int32_t>(x + 1024.5) - 1024,
                       py = static_cast<std::int32_t>(y + 1024.5) - 1024;
    if (px != last_x || py != last_y) {
      last_x = px, last_y = py, last_black = TPicturePixelIsBlack(image, px, py) == 1;
    }
    return last_black;
  };
  constexpr int kMostRuns = 14;
  double ts[kMostRuns], ms[kMostRuns];
  int runs = 0;
  const double step = std::max(2.0, (length - 2) / places);
  for (double t = 1; t < length - 1 && runs < kMostRuns; t += step) {
    const double x = ax + (bx - ax) * t / length, y = ay + (by - ay) * t / length;
    if (!black(x, y)) continue;
    double hi = 0, lo = 0;
    while (hi <= reach && black(x + (hi + 0.25) * nx, y + (hi + 0.25) * ny)) hi += 0.5;
    while (lo <= reach && black(x - (lo + 0.25) * nx, y - (lo + 0.25) * ny)) lo += 0.5;
    if (hi > reach || lo > reach || hi + lo > width + 2) continue;
    ts[runs] = t, ms[runs] = (hi - lo) / 2;
    ++runs;
  }
  if (runs < 3) return;
  constexpr double kTurnLength = 64;  // pixels: shorter segments are only moved
  constexpr double kOff = 0.75;       // pixels off a first fit that a middle is left out at
  // The line through the middles within kOff of the line from a0 to a1 (offsets at the
  // segment's ends); false with fewer than 8 of them.
  auto fit = [&](double a0, double a1, double* f0, double* f1) {
    double n = 0, st = 0, sm = 0, stt = 0, stm = 0;
    for (int i = 0; i < runs; ++i) {
      if (std::abs(ms[i] - (a0 + (a1 - a0) * ts[i] / length)) > kOff) continue;
      n += 1, st += ts[i], sm += ms[i], stt += ts[i] * ts[i], stm += ts[i] * ms[i];
    }
    const double det = n * stt - st * st;
    if (n < 8 || det <= 0) return false;
    const double slope = (n * stm - st * sm) / det, at0 = (sm - slope * st) / n;
    *f0 = at0, *f1 = at0 + slope * length;
    return true;
  };
  double f0 = 0, f1 = 0;
  if (length >= kTurnLength && fit(0, 0, &f0, &f1)) {
    if (!fit(f0, f1, &d[0], &d[1])) d[0] = f0, d[1] = f1;
  } else {
    double sum = 0;
    for (int i = 0; i < runs; ++i) sum += ms[i];
    d[0] = d[1] = sum / runs;
  }
  d[0] = std::clamp(d[0], -1.0, 1.0), d[1] = std::clamp(d[1], -1.0, 1.0);
}

// Moves a handed-out point list onto the middle of its ink: each segment's line is moved
// across by the offset of its ink (at most a pixel), and each vertex between two segments
// goes to where their moved lines meet. Where the two hardly turn, or their lines would meet
// more than a stroke width (at least two pixels) away, the vertex goes to the mean of its
// feet on them, weighted by the segments' lengths. A chain of whole traced pixels then no
// longer leans to one side, a chord of a bend lies across the bend's ink, not inside it, and
// a long side keeps its own line into its corner instead of taking half the offset of the
// short chord after it.
void CentreOnInk(PointList* list, rastImage image, double places = 12) {
  std::vector<double>& xy = list->xy;
  const std::size_t n = xy.size() / 2;
  if (n < 2) return;
  const double width = list->width / 1024;
  struct Moved {
    double px = 0, py = 0, ux = 0, uy = 0;  // a point of the moved line and its unit direction
    double length = 0;                      // 0: a segment of no length, not moved
  };
  std::vector<Moved> segments(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * i + 2], by = xy[2 * i + 3];
    const double length = std::hypot(bx - ax, by - ay);
    if (length <= 0) continue;
    const double nx = -(by - ay) / length, ny = (bx - ax) / length;
    double d[2];
    InkOffsets(image, ax, ay, bx, by, nx, ny, width, d, places);
    const double sx = ax + d[0] * nx, sy = ay + d[0] * ny, ex = bx + d[1] * nx, ey = by + d[1] * ny;
    const double l = std::hypot(ex - sx, ey - sy);
    segments[i] = {sx, sy, (ex - sx) / l, (ey - sy) / l, length};
  }
  // Lines that turn by less than about 15 degrees meet too far off to be told.
  constexpr double kLeastTurn = 0.25;
  const double far = std::max(2.0, width);
  std::vector<double> out(xy);
  for (std::size_t k = 0; k < n; ++k) {
    const Moved* a = k > 0 && segments[k - 1].length > 0 ? &segments[k - 1] : nullptr;
    const Moved* b = k + 1 < n && segments[k].length > 0 ? &segments[k] : nullptr;
    if (a == nullptr && b == nullptr) continue;
    const double x = xy[2 * k], y = xy[2 * k + 1];
    double fx = 0, fy = 0, weight = 0;
    for (const Moved* m : {a, b}) {
      if (m == nullptr) continue;
      const double t = (x - m->px) * m->ux + (y - m->py) * m->uy;
      fx += m->length * (m->px + t * m->ux), fy += m->length * (m->py + t * m->uy);
      weight += m->length;
    }
    fx /= weight, fy /= weight;
    if (a != nullptr && b != nullptr) {
      const double cross = a->ux * b->uy - a->uy * b->ux;
      if (std::abs(cross) >= kLeastTurn) {
        const double s = ((b->px - a->px) * b->uy - (b->py - a->py) * b->ux) / cross;
        const double mx = a->px + s * a->ux, my = a->py + s * a->uy;
        if (std::hypot(mx - x, my - y) <= far) fx = mx, fy = my;
      }
    }
    out[2 * k] = fx, out[2 * k + 1] = fy;
  }
  xy.swap(out);
}

// The shortest way through the ink from (ax, ay) to (bx, by): 8-connected black pixels within
// a box `margin` pixels around the two, from the black pixel nearest each end (within
// `reach`), straightened to within a pixel. Its vertices run from a to b, the ends
// themselves first and last; none when the ink does not join them there or the box is
// larger than the search may take.
std::vector<double> InkWay(rastImage image, double ax, double ay, double bx, double by, int reach, int margin) {
  const std::int64_t imageW = rastGetImageWidth(image), imageH = rastGetImageHeight(image);
  const std::int64_t x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(std::min(ax, bx))) - margin),
                     y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(std::min(ay, by))) - margin),
                     x1 = std::min(imageW - 1, static_cast<std::int64_t>(std::ceil(std::max(ax, bx))) + margin),
                     y1 = std::min(imageH - 1, static_cast<std::int64_t>(std::ceil(std::max(ay, by))) + margin);
  const std::int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  constexpr std::int64_t kLargestBox = std::int64_t{1} << 22;
  if (w <= 0 || h <= 0 || w * h > kLargestBox) return {};
  auto black = [&](std::int64_t x, std::int64_t y) {
    const gPoint p{static_cast<double>(x), static_cast<double>(y)};
    return rastPixelIsBlack(image, &p) == 1;
  };
  // The black pixel of the box nearest to (x, y) within reach; -1 when none.
  auto nearest = [&](double x, double y) -> std::int64_t {
    const std::int64_t cx = std::llround(x), cy = std::llround(y);
    std::int64_t found = -1;
    double best = DBL_MAX;
    for (std::int64_t py = cy - reach; py <= cy + reach; ++py)
      for (std::int64_t px = cx - reach; px <= cx + reach; ++px) {
        if (px < x0 || px > x1 || py < y0 || py > y1 || !black(px, py)) continue;
        const double d = std::hypot(px - x, py - y);
        if (d < best) best = d, found = (py - y0) * w + (px - x0);
      }
    return found;
  };
  const std::int64_t from = nearest(ax, ay), to = nearest(bx, by);
  if (from < 0 || to < 0) return {};
  // Breadth first from b's pixel, so that the parents lead from a's pixel to b's.
  std::vector<std::int32_t> parent(static_cast<std::size_t>(w * h), -1);
  std::vector<std::int32_t> queue{static_cast<std::int32_t>(to)};
  parent[static_cast<std::size_t>(to)] = static_cast<std::int32_t>(to);
  for (std::size_t head = 0; head < queue.size() && parent[static_cast<std::size_t>(from)] < 0; ++head) {
    const std::int64_t k = queue[head], kx = k % w, ky = k / w;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const std::int64_t nx = kx + dx, ny = ky + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const std::size_t n = static_cast<std::size_t>(ny * w + nx);
        if (parent[n] >= 0 || !black(nx + x0, ny + y0)) continue;
        parent[n] = static_cast<std::int32_t>(k);
        queue.push_back(static_cast<std::int32_t>(n));
      }
  }
  if (parent[static_cast<std::size_t>(from)] < 0) return {};
  std::vector<double> way{ax, ay};
  for (std::int64_t k = from;; k = parent[static_cast<std::size_t>(k)]) {
    way.insert(way.end(), {static_cast<double>(k % w + x0), static_cast<double>(k / w + y0)});
    if (k == to) break;
  }
  way.insert(way.end(), {bx, by});
  VrMapStraighten(&way, 1.0);
  return way;
}

// Keeps a handed-out point list on its ink: a segment that runs over paper (a sample of it
// with no ink within half the stroke and a pixel: a chord across a bend, a corner or a
// junction) is replaced by the way the ink takes between its ends. Such a segment stays
// when the ink does not join its ends within a few stroke widths of it.
void KeepOnInk(PointList* list, rastImage image) {
  const double width = list->width / 1024;
  const int reach = static_cast<int>(width / 2) + 1;
  std::vector<double> xy;
  const std::size_t n = list->xy.size() / 2;
  if (n < 2) return;
  xy.insert(xy.end(), {list->xy[0], list->xy[1]});
  bool changed = false;
  for (std::size_t k = 1; k < n; ++k) {
    const double ax = list->xy[2 * k - 2], ay = list->xy[2 * k - 1], bx = list->xy[2 * k], by = list->xy[2 * k + 1];
    if (PaperAlong(image, ax, ay, bx, by, reach) > 0) {
      const int margin = static_cast<int>(std::hypot(bx - ax, by - ay) / 2 + 4 * width + 8);
      std::vector<double> way = InkWay(image, ax, ay, bx, by, reach, margin);
      if (way.size() > 4) {
        xy.insert(xy.end(), way.begin() + 2, way.end());
        changed = true;
        continue;
      }
    }
    xy.insert(xy.end(), {bx, by});
  }
  if (changed) list->xy.swap(xy);
}

// A straight piece to hand out: a line, or a point list of two points; ends in pixels.
struct Straight {
  double ax, ay, bx, by;
  double width;          // width value
  std::int32_t line[4];  // a line's own end values, handed out as they are when not joined
  PointList* list;       // the list it came from, null for a line
  bool joined = false;
  bool alive = true;
  double Length() const { return std::hypot(bx - ax, by - ay); }
};

// Ends of pieces filed by the square cell of kCell pixels they lie in, for finding the ends
// near a point.
class EndGrid {
 public:
  static constexpr double kCell = 32;

  void Add(double x, double y, std::size_t piece, int end) { ends_.push_back({Key(x, y), piece, end}); }

  // Files what was added (none may be added after).
  void Sort() {
    std::stable_sort(ends_.begin(), ends_.end(), [](const End& a, const End& b) { return a.key < b.key; });
  }

  // Calls f(piece, end) for every end in the cell of (x, y) and in the eight around it.
  template <class F>
  void ForNear(double x, double y, F f) const {
    const std::int64_t cx = Cell(x), cy = Cell(y);
    for (std::int64_t column = cx - 1; column <= cx + 1; ++column) {
      // A column's cells follow one another in the order of the keys.
      const std::int64_t last = Key(column, cy + 1);
      auto it = std::lower_bound(ends_.begin(), ends_.end(), Key(column, cy - 1),
                                 [](const End& e, std::int64_t k) { return e.key < k; });
      for (; it != ends_.end() && it->key <= last; ++it) f(it->piece, it->end);
    }
  }

 private:
  struct End {
    std::int64_t key;
    std::size_t piece;
    int end;
  };
  static std::int64_t Cell(double v) { return static_cast<std::int64_t>(std::floor(v / kCell)); }
  // Ordered by column, then by row.
  static std::int64_t Key(std::int64_t column, std::int64_t row) { return column * (std::int64_t{1} << 32) + row; }
  static std::int64_t Key(double x, double y) { return Key(Cell(x), Cell(y)); }
  std::vector<End> ends_;
};

// Joins straight pieces that continue each other across a break in the trace (a neck of the
// stroke) or in the ink (a pixel or two that noise took): facing ends no farther apart than
// a few stroke widths, at most two pixels between them off the ink, and the joined line
// within half the stroke (at least a pixel) of every end it replaces.
void JoinStraightPieces(std::vector<Straight>* pieces, rastImage image) {
  constexpr double kCell = EndGrid::kCell;
  auto end = [](const Straight& s, int e) { return e == 0 ? std::pair{s.ax, s.ay} : std::pair{s.bx, s.by}; };
  for (bool changed = true; changed;) {
    changed = false;
    EndGrid grid;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
      const Straight& s = (*pieces)[i];
      if (!s.alive) continue;
      order.push_back(i);
      for (int e : {0, 1}) grid.Add(end(s, e).first, end(s, e).second, i, e);
    }
    grid.Sort();
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return (*pieces)[a].Length() > (*pieces)[b].Length(); });
    for (std::size_t i : order) {
      for (int e = 0; e < 2 && (*pieces)[i].alive;) {
        // Each end takes on pieces until none continues it.
        Straight& p = (*pieces)[i];
        const auto [ex, ey] = end(p, e);
        const auto [ox, oy] = end(p, 1 - e);
        std::size_t best = 0;
        int best_end = -1;
        double best_gap = 0;
        grid.ForNear(ex, ey, [&](std::size_t j, int f) {
          const Straight& q = (*pieces)[j];
          if (j == i || !q.alive) return;
          const auto [fx, fy] = end(q, f);
          const auto [qx, qy] = end(q, 1 - f);
          const double w = std::max(p.width, q.width) / 1024;  // pixels
          const double gap = std::hypot(fx - ex, fy - ey);
          if (gap > std::min(4 * w + 4, kCell) || (best_end >= 0 && gap >= best_gap)) return;
          // The joined line runs from p's other end to q's other end, past both.
          const double dx = qx - ox, dy = qy - oy, length = std::hypot(dx, dy);
          if (length <= std::max(p.Length(), q.Length())) return;
          const double tolerance = std::max(1.0, w / 2);
          bool within = true;
          for (const auto& [x, y] : {std::pair{ex, ey}, std::pair{fx, fy}}) {
            const double t = ((x - ox) * dx + (y - oy) * dy) / (length * length);
            within = within && t > 0 && t < 1 && std::abs((x - ox) * dy - (y - oy) * dx) / length <= tolerance;
          }
          if (!within) return;
          best = j, best_end = f, best_gap = gap;
        });
        if (best_end < 0) {
          ++e;
          continue;
        }
        Straight& q = (*pieces)[best];
        const double w = std::max(p.width, q.width) / 1024;
        const auto [fx, fy] = end(q, best_end);
        if (PaperAlong(image, ex, ey, fx, fy, std::max(1, static_cast<int>(w / 2))) > 2) {
          ++e;
          continue;
        }
        const auto [qx, qy] = end(q, 1 - best_end);
        if (q.Length() > p.Length()) p.width = q.width;
        (e == 0 ? p.ax : p.bx) = qx;
        (e == 0 ? p.ay : p.by) = qy;
        p.joined = true;
        q.alive = false;
        changed = true;
      }
    }
  }
}

// Joins pieces that continue one another across a junction: a noise spur off a side makes a
// junction there, and the side came back as two pieces. Two ends meet when they lie within a
// stroke width (at least two pixels) of each other with ink between them (at most two pixels
// off it); the pieces continue one another when both end vertices lie within half the stroke
// (at least a pixel) of the segment from the vertex before the one end to the vertex after the
// other, between its ends. The end vertices are dropped and that segment joins the pieces: the
// first piece takes the second's vertices, the second is left empty. At least one of the two
// has three vertices or more (straight pieces are joined by JoinStraightPieces). Empty and
// single-vertex lists take no part.
void JoinListsAtJunctions(const std::vector<PointList*>& lists, rastImage image) {
  // The vertex of a list at its end e (0 start, 1 end), `inward` vertices in from it.
  auto at = [](const PointList& l, int e, std::size_t inward) {
    const std::size_t n = l.xy.size() / 2, k = e == 0 ? inward : n - 1 - inward;
    return std::pair{l.xy[2 * k], l.xy[2 * k + 1]};
  };
  // Each round looks from the lists that the round before joined (the first from all): a list
  // that found no partner then finds none later but in a joined one, which looks for it.
  std::vector<char> look(lists.size(), 1);
  for (bool changed = true; changed;) {
    changed = false;
    EndGrid grid;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      if (lists[i]->xy.size() < 4) continue;
      for (int e : {0, 1}) {
        const auto [x, y] = at(*lists[i], e, 0);
        grid.Add(x, y, i, e);
      }
    }
    grid.Sort();
    std::vector<char> joined(lists.size(), 0);
    for (std::size_t i = 0; i < lists.size(); ++i) {
      for (int e = 0; e < 2 && look[i] && lists[i]->xy.size() >= 4;) {
        PointList& a = *lists[i];
        const auto [ex, ey] = at(a, e, 0);
        const auto [px, py] = at(a, e, 1);
        std::size_t best = 0;
        int best_end = -1;
        double best_off = 0;
        grid.ForNear(ex, ey, [&](std::size_t j, int f) {
          const PointList& b = *lists[j];
          if (j == i || b.xy.size() < 4 || (a.xy.size() == 4 && b.xy.size() == 4)) return;
          const double w = std::max(a.width, b.width) / 1024;  // pixels
          const auto [fx, fy] = at(b, f, 0);
          if (std::hypot(fx - ex, fy - ey) > std::max(2.0, w)) return;
          const auto [qx, qy] = at(b, f, 1);
          const double dx = qx - px, dy = qy - py, length = std::hypot(dx, dy);
          if (length <= 0) return;
          double off = 0;
          bool within = true;
          for (const auto& [x, y] : {std::pair{ex, ey}, std::pair{fx, fy}}) {
            const double t = ((x - px) * dx + (y - py) * dy) / (length * length);
            off = std::max(off, std::abs((x - px) * dy - (y - py) * dx) / length);
            within = within && t > 0 && t < 1;
          }
          if (!within || off > std::max(1.0, w / 2) || (best_end >= 0 && off >= best_off)) return;
          best = j, best_end = f, best_off = off;
        });
        if (best_end < 0) {
          ++e;
          continue;
        }
        PointList& b = *lists[best];
        const auto [fx, fy] = at(b, best_end, 0);
        const double w = std::max(a.width, b.width) / 1024;
        if (PaperAlong(image, ex, ey, fx, fy, std::max(1, static_cast<int>(w / 2))) > 2) {
          ++e;
          continue;
        }
        // a's vertices up to the one before its joined end, then b's from the one after its own.
        const std::size_t na = a.xy.size() / 2, nb = b.xy.size() / 2;
        std::vector<double> xy;
        xy.reserve(2 * (na + nb - 2));
        for (std::size_t k = 0; k + 1 < na; ++k) {
          const auto [x, y] = at(a, 1 - e, k);
          xy.insert(xy.end(), {x, y});
        }
        for (std::size_t k = 1; k < nb; ++k) {
          const auto [x, y] = at(b, best_end, k);
          xy.insert(xy.end(), {x, y});
        }
        if (a.xy.size() < b.xy.size()) a.width = b.width;
        a.xy.swap(xy);
        b.xy.clear();
        changed = true;
        joined[i] = 1;
        e = 0;  // the joined list's ends are looked at anew
      }
    }
    look.swap(joined);
  }
}

}  // namespace

void VrMapHandOut(VrDatabase* db, R2vResultCallback callback, double smoothing, rastImage image) {
  VrDatabaseBinding binding(db);
  std::vector<Straight> straight;
  vrDbScanStart(db, (1u << V_LINE) | (1u << V_COMPOSED_LINE));
  while (V_Record* r = vrDbScanNext()) {
    const V_LinkExtended& x = r->u.xlink;
    straight.push_back(
        {x.sx / 1024.0, x.sy / 1024.0, x.ex / 1024.0, x.ey / 1024.0, WidthValue(r), {x.sx, x.sy, x.ex, x.ey}, nullptr});
  }
  std::vector<PointList> curves, polylines;
  vrDbScanStart(db, 1u << V_CURVE);
  while (V_Record* r = vrDbScanNext()) {
    if (auto list = CurvePoints(r, smoothing)) curves.push_back(std::move(*list));
  }
  vrDbScanStart(db, 1u << V_POLYLINE);
  while (V_Record* r = vrDbScanNext()) {
    if (auto list = PolylinePoints(r, smoothing)) polylines.push_back(std::move(*list));
  }
  vrDbScanEnd();
  // Each list is straightened, without its blips; with the page at hand, from its vertices
  // centred on their ink (fewer of them lie off by a pixel there), and centred again after.
  for (std::vector<PointList>* lists : {&curves, &polylines}) {
    for (PointList& l : *lists) {
      if (image != nullptr) CentreOnInk(&l, image);
      if (l.straighten > 0) VrMapDropBlips(&l.xy, l.width / 1024);
      if (VrMapStraighten(&l.xy, l.straighten) && image != nullptr) CentreOnInk(&l, image);
      if (l.straighten > 0) VrMapRoundCorners(&l.xy, l.width / 1024);
    }
  }
  // Lines take part in the joining of lists as lists of two points; one that is joined goes
  // out as part of a list.
  std::vector<PointList> lines(straight.size());
  if (image != nullptr) {
    std::vector<PointList*> pieces;
    for (std::size_t i = 0; i < straight.size(); ++i) {
      const Straight& s = straight[i];
      lines[i] = {s.width, {s.ax, s.ay, s.bx, s.by}, 0};
      pieces.push_back(&lines[i]);
    }
    for (std::vector<PointList>* lists : {&curves, &polylines}) {
      for (PointList& l : *lists) pieces.push_back(&l);
    }
    JoinListsAtJunctions(pieces, image);
    for (std::size_t i = 0; i < straight.size(); ++i) {
      if (lines[i].xy.size() != 4) {
        straight[i].alive = false;  // joined: it goes out in a list (or it is one)
      } else {
        lines[i].xy.clear();
      }
    }
    for (std::vector<PointList>* lists : {&curves, &polylines, &lines}) {
      for (PointList& l : *lists) {
        if (l.xy.size() == 4) straight.push_back({l.xy[0], l.xy[1], l.xy[2], l.xy[3], l.width, {}, &l});
      }
    }
    JoinStraightPieces(&straight, image);
  }
  // A list joined into a line, or taken by one, goes out with it.
  std::unordered_set<const PointList*> taken;
  for (const Straight& s : straight) {
    if (s.list != nullptr && (s.joined || !s.alive)) taken.insert(s.list);
  }
  // Every piece that goes out keeps to its ink: a line that runs over paper goes out as the
  // way its ink takes, with the polylines.
  std::vector<PointList> detours;
  if (image != nullptr) {
    for (std::vector<PointList>* lists : {&curves, &polylines, &lines}) {
      for (PointList& l : *lists) {
        if (taken.count(&l) == 0) KeepOnInk(&l, image);
      }
    }
  }
  if (callback != nullptr) {
    for (Straight& s : straight) {
      if (!s.alive || (s.list != nullptr && !s.joined)) continue;
      if (image != nullptr) {
        PointList way{s.width, {s.ax, s.ay, s.bx, s.by}, 0};
        KeepOnInk(&way, image);
        if (way.xy.size() > 4) {
          detours.push_back(std::move(way));
          continue;
        }
      }
      std::int32_t v[5] = {s.line[0], s.line[1], s.line[2], s.line[3], static_cast<std::int32_t>(s.width)};
      if (s.joined) {
        v[0] = static_cast<std::int32_t>(std::lround(s.ax * 1024)),
        v[1] = static_cast<std::int32_t>(std::lround(s.ay * 1024));
        v[2] = static_cast<std::int32_t>(std::lround(s.bx * 1024)),
        v[3] = static_cast<std::int32_t>(std::lround(s.by * 1024));
      }
      // A line whose ends met (a stroke end both of whose junctions settled on one point) is
      // no figure: its ink is its neighbours'.
      if (std::abs(v[0] - v[2]) < 512 && std::abs(v[1] - v[3]) < 512) continue;
      callback(R2V_LINE, v);
    }
  }
  Send(98);
  for (const PointList& l : curves) {
    if (callback != nullptr && taken.count(&l) == 0 && !l.xy.empty()) EmitList(l, callback);
  }
  Send(99);
  for (std::vector<PointList>* lists : {&polylines, &lines, &detours}) {
    for (const PointList& l : *lists) {
      if (callback != nullptr && taken.count(&l) == 0 && !l.xy.empty()) EmitList(l, callback);
    }
  }
  Send(100);
}

namespace {

// --- Raster snap ----------------------------------------------------------------------

struct SnapQuery {
  FPoint point;
  FPoint result;
  int modes;
  int found;
  double best;
  double tolerance;
};

constexpr int kSnapEnds = 1;
constexpr int kSnapJunctions = 2;
constexpr int kSnapNearest = 4;
constexpr int kSnapPixels = 8;

FPoint Unscaled(std::int32_t x, std::int32_t y) { return {x / 1024.0, y / 1024.0}; }

double Point_distance_squared(const FPoint& a, const FPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

bool IsEndJunction(V_Record* junction) {
  const int n = V_Type(junction) == V_BLOB ? junction->u.blob.nlinks : 2;
  for (int i = 0; i < n; ++i) {
    V_Record* link = V_Get_topo_ref(junction, static_cast<std::int16_t>(i));
    if (link == nullptr) continue;
    // A crossover (two strokes passing over each other at the junction) is no stroke and has
    // no owner: it tells nothing about an end.
    if (V_Type(link) == V_CROSSOVER) continue;
    V_Record* owner = link->u.xlink.owner;
    if (owner == nullptr) return true;
    const bool at_start = owner->u.xlink.start_junction == junction, at_end = owner->u.xlink.end_junction == junction;
    if (at_start != at_end) return true;
  }
  return false;
}

void OfferJunction(SnapQuery& q, V_Record* j, int kind) {
  const FPoint p = Unscaled(j->u.node.cx, j->u.node.cy);
  if (std::max(std::fabs(p.x - q.point.x), std::fabs(p.y - q.point.y)) >= q.tolerance) return;
  const double d = std::sqrt(Point_distance_squared(p, q.point));
  if (d >= q.best) return;
  q.best = d;
  q.result = p;
  q.found = kind;
}

void Offer(SnapQuery& q, double d_sq, const FPoint& p) {
  const double d = std::sqrt(d_sq);
  if (d >= q.best || d >= q.tolerance) return;
  q.best = d;
  q.result = p;
  q.found = kSnapNearest;
}

void SnapVisit(VrDatabase* db, SnapQuery& q) {
  VrDatabaseBinding binding(db);
  const std::uint16_t junctions = (1u << V_BLOB) | (1u << V_NODE);
  if (q.modes & kSnapEnds) {
    vrDbScanStart(db, junctions);
    while (V_Record* j = vrDbScanNext()) {
      if (IsEndJunction(j)) OfferJunction(q, j, kSnapEnds);
    }
  }
  if (q.modes & kSnapJunctions) {
    vrDbScanStart(db, junctions);
    while (V_Record* j = vrDbScanNext()) {
      const int links = V_Type(j) == V_NODE ? 2 : j->u.blob.nlinks;
      if (links >= 2) OfferJunction(q, j, kSnapJunctions);
    }
  }
  if (q.modes & kSnapNearest) {
    vrDbScanStart(db, 0x00A6);
    while (V_Record* r = vrDbScanNext()) {
      const V_LinkExtended& x = r->u.xlink;
      FPoint near;
      const double d = nearest_point_on_segment({Unscaled(x.sx, x.sy), Unscaled(x.ex, x.ey)}, q.point, &near);
      Offer(q, d, near);
    }
    vrDbScanStart(db, (1u << V_ARC) | (1u << V_COMPOSED_ARC));
    while (V_Record* r = vrDbScanNext()) {
      const V_LinkExtended& x = r->u.xlink;
      const FPoint c = Unscaled(x.geom.circle.cx, x.geom.circle.cy);
      const FArc arc{c.x, c.y, x.geom.circle.r / 1024.0, angle_to_point(c.x, c.y, Unscaled(x.sx, x.sy)),
                     angle_to_point(c.x, c.y, Unscaled(x.ex, x.ey))};
      FPoint near;
      const double d = nearest_point_on_arc(arc, q.point, &near);
      Offer(q, d, near);
    }
    vrDbScanStart(db, (1u << V_CIRCLE) | (1u << V_COMPOSED_CIRCLE));
    while (V_Record* r = vrDbScanNext()) {
      const V_LinkExtended& x = r->u.xlink;
      const FPoint c = Unscaled(x.geom.circle.cx, x.geom.circle.cy);
      FPoint near;
      const double d = nearest_point_on_circle({c.x, c.y, x.geom.circle.r / 1024.0}, q.point, &near);
      Offer(q, d, near);
    }
  }
  vrDbScanEnd();
}

// The window converted in CAD mode, junctions processed, then the searches; 1 when a result
// pair was made.
int rastSnapConvert(rastImage image, SnapQuery& q) {
  int made = 0;
  const int status = VrRunJob(1, [&](vrRecogParam* p) {
    p->Resolution = static_cast<std::int16_t>(std::trunc(rastGetImageRowDPI(image)));
    p->NoiseMin = 0;
    p->NoiseMax = 4;
    p->BlobJunctions = 0;
    p->TextMin = 0;
    p->TextMax = 0;
    Set_intersect_tolerance(1);
    VrResultPair* pair = vrCadR2vWindow(image, p, nullptr);
    if (pair == nullptr) return 20;
    made = 1;
    if (VrHasResults(pair)) {
      VrDatabase* db = pair->first;
      VrCadDesegSteps(db, p, nullptr);
      VrProcessJunctions(db);
      SnapVisit(db, q);
    }
    vrFreeVrResults(pair);
    VrContext().job.results = nullptr;
    return 0;
  });
  return status == 0 ? made : 0;
}

}  // namespace

void vrMapFreeResult(VrResultPair* pair) { vrFreeVrResults(pair); }

int rastMapConvert(rastImage page, double lineWidthMax, double* widthTable, double smoothing, int composeSegments,
                   int layerFill, int textString, double textOption, char units, R2vResultCallback resultCallback) {
  const SquarePixelJob square(page, resultCallback);
  rastImage image = square.image();
  return VrRunJob(2, [&](vrRecogParam* p) {
    set_mapparam_val(2, smoothing);
    set_mapparam_val(7, lineWidthMax);
    set_mapparam_val(6, textOption);
    set_mapparam_bol(2, composeSegments);
    set_mapparam_bol(3, layerFill);
    set_mapparam_bol(5, textString);
    if (widthTable != nullptr) set_mapparam_widths(widthTable);
    set_mapparam_units(units);
    // Every job converts its own values: a width or unit changed since the last job counts.
    clear_mapparam_computed();
    const std::int16_t resolution = static_cast<std::int16_t>(std::trunc(rastGetImageRowDPI(image)));
    const double r = resolution;
    p->Resolution = resolution;
    p->NoiseMin = 0;
    p->NoiseMax = 4;
    p->TextMin = 0;
    p->TextMax = 0;
    p->MaxLineWidth = static_cast<std::int16_t>(get_mapparam(7, r));
    p->Spare2 = static_cast<std::int16_t>(get_mapparam(5, r));
    p->TextOption = static_cast<std::int16_t>(get_mapparam(6, r));
    p->Smoothing = static_cast<std::int16_t>(get_mapparam(2, r));
    VrSetLineWidthClasses(p, get_mapparam_widths(0, r), rastMapSortLineWidths);
    Set_intersect_tolerance(1);
    VrResultPair* pair = vrMapR2vWindow(image, p, MapProgressRelay);
    if (pair == nullptr) return 20;
    if (VrHasResults(pair)) {
      VrDatabase* db = pair->first;
      vrDbAbsorbShortLinks(db);
      Send(91);
      VrMapTopoDeseg(db, p);
      Send(93);
      VrMapPolylineDeseg(db, p);
      Send(94);
      VrMapSpatialDeseg(db, p);
      Send(95);
      VrProcessJunctions(db);
      {
        VrDatabaseBinding binding(db);
        Centre_lines_on_ink(image);
      }
      Send(97);
      DBG_vr_data_consistent(kSource, __LINE__, db);
      VrMapHandOut(db, square.callback(), p->Smoothing, image);
    }
    vrMapFreeResult(pair);
    VrContext().job.results = nullptr;
    return 0;
  });
}

int rastMapSnap(rastImage window, double x, double y, double tolerance, int modes, gPoint* result, int* kind) {
  SnapQuery q{{x, y}, {0, 0}, modes, 0, DBL_MAX, std::trunc(tolerance)};
  if (modes != kSnapPixels) rastSnapConvert(window, q);
  *kind = q.found;
  if (q.found != 0) *result = {q.result.x, q.result.y};
  if ((modes & kSnapPixels) == 0) return 1;
  const gPoint point{x, y};
  if (rastPixelIsWhite(window, &point) == 0) {
    if (rastNotImage(window) == 0) return 0;
  }
  gPoint pixel;
  if (rastFindClosestBlackPixel(window, &point, &pixel) == 0) {
    const int error = rastGetLastError();
    if (error == RAST_ERR_NO_BLACK_PIXEL) rastSetLastError(0);
    return error == RAST_ERR_NO_BLACK_PIXEL || error == RAST_ERR_MEMORY ? 0 : 1;
  }
  const double px = pixel.x, py = pixel.y;
  const FSegment edges[4] = {{{px, py}, {px + 1, py}},
                             {{px, py}, {px, py + 1}},
                             {{px + 1, py + 1}, {px + 1, py}},
                             {{px + 1, py + 1}, {px, py + 1}}};
  double best = DBL_MAX;
  FPoint near{};
  for (const FSegment& e : edges) {
    FPoint p;
    const double d = nearest_point_on_segment(e, {x, y}, &p);
    if (d < best) {
      best = d;
      near = p;
    }
  }
  const double d = std::sqrt(best);
  if (d < q.best && d < q.tolerance) {
    *kind = kSnapPixels;
    *result = {near.x, near.y};
  }
  return 1;
}
