// Hatch fill drawing: the regions clip the device (several regions with one pattern
// combined by exclusive-or, so nested ones become holes) and the pattern is painted in
// world millimetres over their box. The scattered patterns draw from their own
// generator reseeded with 0, so every redraw shows the same scatter.
#include <cmath>
#include <numbers>

#include "figures/figfill.h"
#include "geometry/geometry.h"
#include "shell/drawcontext.h"
#include "shell/linetables.h"
#include "shell/pens.h"

namespace quillarc {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kRandMax = 32767;
// A sweep that has not left the box after this many lines is given up.
constexpr int kMaxSweepLines = 1000000;

// The generator of the ISO C example: values 0..32767.
class HatchRandom {
 public:
  // The state wraps modulo 2^32 and bits 16 to 30 form the result. From state 0 the first values
  // are 0 and 21468.
  int operator()() {
    next_ = next_ * 1103515245u + 12345u;
    return static_cast<int>((next_ / 65536u) % 32768u);
  }

 private:
  std::uint32_t next_ = 0;
};

// A parameter missing from a short list counts as 0: as an angle that means unturned, as a step or
// size the painters' guards stop on it.
double Param(const std::vector<double>& p, std::size_t i) { return i < p.size() ? p[i] : 0.0; }
double Radians(double degrees) { return degrees * kPi / 180; }

// Both ends are kept: with a period of 180 degrees, -30 becomes 150 while 180 stays 180.
double IntoRange(double t, double period) {
  while (t < 0) t += period;
  while (t > period) t -= period;
  return t;
}

void Stroke(const CDrawContext& dc, CDPoint a, CDPoint b) {
  const CDPoint w[2] = {a, b};
  DevicePoint d[2];
  dc.WorldToDeviceArray(2, w, d);
  dc.m_dc->MoveTo(d[0].x, d[0].y);
  dc.m_dc->LineTo(d[1].x, d[1].y);
}

void Outline(const CDrawContext& dc, const CDPoint* points, int count) {
  for (int i = 1; i < count; ++i) Stroke(dc, points[i - 1], points[i]);
}

}  // namespace

// Gathers the cuts with the four edge lines, packed at the front of out because n advances only on
// success. The order is bottom y, top y, left x, right x. The points are not tested against the
// box here; CutAcrossBox does that.
int ClipLineToBox(CDPoint a, CDPoint b, const CBBox& box, CDPoint out[4]) {
  const CDPoint edges[4][2] = {{{box.minx, box.miny}, {box.maxx, box.miny}},
                               {{box.minx, box.maxy}, {box.maxx, box.maxy}},
                               {{box.minx, box.miny}, {box.minx, box.maxy}},
                               {{box.maxx, box.miny}, {box.maxx, box.maxy}}};
  int n = 0;
  for (const auto& e : edges) {
    if (IntersectLines(a, b, e[0], e[1], &out[n])) ++n;
  }
  return n;
}

bool IsOnBoxEdge(CDPoint p, const CBBox& box) {
  const CDPoint c[4] = {{box.minx, box.miny}, {box.maxx, box.miny}, {box.maxx, box.maxy}, {box.minx, box.maxy}};
  for (int i = 0; i < 4; ++i)
    if (PointOnSegment(c[i], c[(i + 1) % 4], p)) return true;
  return false;
}

// Only neighbours are compared, and the last point fills the gap, so the order is not kept. A line
// through one corner and the opposite side gives A, A, C: the second A is overwritten by C and the
// count drops to 2.
int RemoveDuplicatePoints(int count, CDPoint* points) {
  for (int i = 0; i + 1 < count;) {
    if (Distance(points[i], points[i + 1]) < 1e-6) {
      points[i + 1] = points[count - 1];
      --count;
      i = 0;  // from the first pair again, so the point moved in is compared with its neighbour too
      continue;
    }
    ++i;
  }
  return count;
}

bool GetRotatedBoxSize(const CBBox& box, double negSin, double cos, double* width, double* height) {
  *width = *height = 0.0;
  // P, Q and R are corners of the turned rectangle around the box, so the size is two distances
  // between them. The choice of box corners holds for turns from 0 to 90 degrees; beyond that
  // other corners would be the outermost. A box 30 by 40 with cosine 0.8 and sine 0.6 gives width
  // 24 + 24 = 48 and height 18 + 32 = 50.
  const CDPoint along(cos, negSin), across(-negSin, cos);
  const CDPoint p0(box.minx, box.miny), p1(box.minx, box.maxy), p2(box.maxx, box.maxy), p3(box.maxx, box.miny);
  CDPoint P, Q, R;
  if (!IntersectLines(p0, p0 + along, p1, p1 + across, &P) || !IntersectLines(p1, p1 + across, p2, p2 + along, &Q) ||
      !IntersectLines(p0, p0 + along, p3, p3 + across, &R))
    return false;
  *width = Distance(R, P);
  *height = Distance(Q, P);
  return true;
}

namespace {

// The part of the line through p along u that lies on the box; false when it misses.
bool CutAcrossBox(CDPoint p, CDPoint u, const CBBox& box, CDPoint* a, CDPoint* b) {
  CDPoint cuts[4];
  const int n = ClipLineToBox(p, p + u, box, cuts);
  CDPoint kept[4];
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (IsOnBoxEdge(cuts[i], box)) kept[k++] = cuts[i];
  if (k < 2) return false;
  // A line through a corner cuts two edges at the same point. Without this step the two ends could
  // both be that corner and the piece would have no length.
  if (k > 2) k = RemoveDuplicatePoints(k, kept);
  if (k < 2) return false;
  *a = kept[0];
  *b = kept[1];
  return true;
}

// u runs along the lines, n is the direction across them, and corner is the box corner farthest
// along n, so going against n crosses the whole box.
struct Sweep {
  CDPoint u, n, corner;
  double angle;
};

Sweep MakeSweep(double degrees, const CBBox& box) {
  const double t = IntoRange(Radians(degrees), kPi);
  Sweep s;
  s.angle = t;
  s.u = CDPoint(std::cos(t), -std::sin(t));
  s.n = CDPoint(std::sin(t), std::cos(t));
  // Up to 90 degrees both parts of n are positive or zero, which makes (maxx, maxy) the farthest
  // corner. Past 90 degrees the y part turns negative and (maxx, miny) takes over.
  s.corner = t > kPi / 2 ? CDPoint(box.maxx, box.miny) : CDPoint(box.maxx, box.maxy);
  return s;
}

// Parallel lines one step after another from the corner until one misses the box; each
// line's ends go to draw. Steps that are not positive paint nothing.
template <typename Draw>
void SweepLines(const Sweep& s, const CBBox& box, const std::vector<double>& steps, Draw draw) {
  // One step of zero or less could stall the sweep or turn it back, so all are checked before the
  // first line. The list must hold at least one step, since its size is the divisor below.
  for (double step : steps)
    if (!(step > 0.0)) return;
  double d = 0.0;
  for (int k = 0; k < kMaxSweepLines; ++k) {
    // The steps repeat in turn and the first line lies one step in from the corner: steps 3 and 1
    // put lines at 3, 4, 7 and 8. Because the sweep starts at the outermost corner of a convex
    // box, the first miss means that no later line can hit.
    d -= steps[static_cast<std::size_t>(k) % steps.size()];
    CDPoint a, b;
    if (!CutAcrossBox(s.corner + s.n * d, s.u, box, &a, &b)) return;
    draw(a, b);
  }
}

// A line in pieces of 25 mm, each point dropped by up to 6 mm across the line.
void WavyLine(const CDrawContext& dc, CDPoint a, CDPoint b, double angle, HatchRandom& rnd) {
  // The count is cut to whole pieces, which are then stretched to fill the line: 60 mm gives two
  // pieces of 30 mm. A line shorter than 25 mm is not drawn.
  const int m = static_cast<int>(Distance(a, b) / 25);
  if (m < 1) return;
  CDPoint prev;
  for (int j = 0; j <= m; ++j) {
    // Two numbers are taken for each point even where the angle cancels one of them, so the
    // sequence advances equally at any angle.
    const double rx = rnd(), ry = rnd();
    const CDPoint p = a + (b - a) * (static_cast<double>(j) / m) +
                      CDPoint(rx * -std::sin(angle) * 6 / kRandMax, ry * std::cos(angle) * 6 / kRandMax);
    if (j > 0) Stroke(dc, prev, p);
    prev = p;
  }
}

// The point the region's lines through its points reach first in the given corner.
CDPoint ReferencePoint(const CFillLoop& region, const Sweep& s, const CBBox& box, CDPoint start, int sx, int sy) {
  CDPoint ref = start;
  for (const CDPoint& v : region.m_points) {
    CDPoint a, b;
    if (!CutAcrossBox(v, s.u, box, &a, &b)) continue;
    for (const CDPoint& q : {a, b}) {
      // A point takes over only if it lies at least as far as the current one in both x and y, as
      // signed by sx and sy. The start must therefore be the box corner opposite to the one aimed
      // at.
      if ((q.x - ref.x) * sx >= 0 && (q.y - ref.y) * sy >= 0) ref = q;
    }
  }
  return ref;
}

// The frame of the grid patterns: angle reduced into [0, pi/2] for the size, the
// unreduced angle for the turn about the box centre.
struct TurnedFrame {
  double width = 0, height = 0, angle = 0;
  CDPoint centre;
  // Maps frame coordinates with the origin at the box centre to world ones. The x axis runs along
  // (cos, -sin) and the y axis along (sin, cos), as u and n do in a Sweep.
  CDPoint At(double x, double y) const {
    return {x * std::cos(angle) + y * std::sin(angle) + centre.x,
            -x * std::sin(angle) + y * std::cos(angle) + centre.y};
  }
};

TurnedFrame MakeFrame(double degrees, const CBBox& box) {
  TurnedFrame f;
  f.angle = Radians(degrees);
  const double reduced = IntoRange(f.angle, kPi / 2);
  GetRotatedBoxSize(box, -std::sin(reduced), std::cos(reduced), &f.width, &f.height);
  box.GetCenter(&f.centre);
  return f;
}

void PaintBricks(const CDrawContext& dc, const CBBox& box, const std::vector<double>& p, bool running) {
  const double h = Param(p, 1), l = Param(p, 2), jl = Param(p, 3), jh = Param(p, 4);
  // Both pitches must be positive or the loops below would not end; the joints themselves may be
  // zero.
  if (!(h + jh > 0) || !(l + jl > 0) || !(l > 0)) return;
  TurnedFrame f = MakeFrame(Param(p, 0), box);
  // The extra length makes room for the half-brick shift. With a width of 100 and bricks of 20,
  // rows start at -60 and shifted rows at -50, so both reach the left edge.
  if (running) f.width += l;
  bool shifted = false;
  for (double v = -f.height / 2; v < f.height / 2; v += h + jh, shifted = !shifted) {
    const double first = -f.width / 2 + (running && shifted ? l / 2 : 0.0);
    for (double w = first; w < f.width / 2; w += l + jl) {
      const CDPoint brick[5] = {f.At(w, v), f.At(w, v + h), f.At(w + l, v + h), f.At(w + l, v), f.At(w, v)};
      Outline(dc, brick, 5);
    }
  }
}

// Paints over the whole box and relies on the caller's clip to cut the pattern to shape. The
// region serves only kinds 10 and 11, which take their reference point from it.
void PaintPattern(const CDrawContext& dc, const CFillLoop& region, const CBBox& box, int kind,
                  const std::vector<double>& p) {
  CDC* device = dc.m_dc;
  auto line = [&dc](CDPoint a, CDPoint b) { Stroke(dc, a, b); };
  const double W = box.Width(), H = box.Height();
  switch (kind) {
    case 0: {
      DeviceRect r;
      dc.WorldRectToDevice(box, &r);
      // The two extra device units on each side cover what rounding may leave open at the rim; the
      // clip removes the surplus.
      device->FillRect(DeviceRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, Drawing().pen.colour);
      break;
    }
    case 1: SweepLines(MakeSweep(Param(p, 0), box), box, {Param(p, 1)}, line); break;
    case 2:
      SweepLines(MakeSweep(Param(p, 0), box), box, {Param(p, 2)}, line);
      SweepLines(MakeSweep(Param(p, 1), box), box, {Param(p, 3)}, line);
      break;
    case 3: SweepLines(MakeSweep(Param(p, 0), box), box, {Param(p, 1), Param(p, 2)}, line); break;
    // Repeating the second step makes groups of three: steps 5 and 1 put lines at 5, 6, 7 and then
    // 12, 13, 14.
    case 14: SweepLines(MakeSweep(Param(p, 0), box), box, {Param(p, 1), Param(p, 2), Param(p, 2)}, line); break;
    case 4:
    case 5: {
      // The number of strokes follows the root of the area, so large boxes are filled more thinly.
      // A box of 100 by 400 gives 1000 strokes for kind 4 and 200 for kind 5.
      const int n = static_cast<int>(std::sqrt(W * H) * (kind == 4 ? 5 : 1));
      HatchRandom rnd;
      for (int i = 0; i < n; ++i) {
        const double x = rnd() * W / kRandMax + box.minx;
        const double y = rnd() * H / kRandMax + box.miny;
        Stroke(dc, {x, y}, {x + 0.5, y + 0.5});
      }
      break;
    }
    case 6:
    case 7: {
      const int n = static_cast<int>(std::sqrt(W * H) * (kind == 6 ? 4 : 1));
      HatchRandom rnd;
      for (int i = 0; i < n; ++i) {
        const double x = rnd() * W / kRandMax + box.minx;
        const double y = rnd() * H / kRandMax + box.miny;
        // Integer division leaves 0 for draws up to 16383, 1 from 16384 and 2 only for 32767. When
        // both come out as 0 the stroke has no length.
        const int a = 2 * rnd() / kRandMax, b = 2 * rnd() / kRandMax;
        Stroke(dc, {x, y}, {x + a, y + b});
      }
      // One square for every ten strokes, placed with the numbers that follow theirs in the same
      // generator.
      for (int i = 0; i < n / 10; ++i) {
        const double x = rnd() * W / kRandMax + box.minx;
        const double y = rnd() * H / kRandMax + box.miny;
        DevicePoint p1, p2;
        dc.WorldToDevice(x, y, &p1);
        dc.WorldToDevice(x + 1, y + 1, &p2);
        // Built from two opposite corners in device units, so its sides stay parallel to the
        // device axes.
        const DevicePoint square[5] = {{p1.x, p1.y}, {p2.x, p1.y}, {p2.x, p2.y}, {p1.x, p2.y}, {p1.x, p1.y}};
        device->MoveTo(square[0].x, square[0].y);
        for (int k = 1; k < 5; ++k) device->LineTo(square[k].x, square[k].y);
      }
      break;
    }
    case 8: {
      // Each cell of side s gets four strokes, a quarter of s apart and three quarters long, and
      // the sum of row and column decides their direction. With s = 8 the strokes lie at 0, 2, 4
      // and 6 and are 6 long; neighbouring cells alternate like parquet.
      const double s = Param(p, 1), q = s / 4;
      if (!(s > 0)) break;
      const TurnedFrame f = MakeFrame(Param(p, 0), box);
      int k = 0;
      for (double v = f.height / 2; v >= -f.height / 2; v -= s, ++k) {
        int j = 0;
        for (double w = -f.width / 2; w < f.width / 2; w += s, ++j) {
          for (int i = 0; i < 4; ++i) {
            if ((k + j) % 2 == 0)
              Stroke(dc, f.At(w + i * q, v), f.At(w + i * q, v - 3 * q));
            else
              Stroke(dc, f.At(w, v - i * q), f.At(w + 3 * q, v - i * q));
          }
        }
      }
      break;
    }
    case 9: {
      HatchRandom rnd;
      const Sweep s = MakeSweep(0.0, box);
      // The generator is shared by reference, so each line goes on with the sequence instead of
      // repeating the waves of the one before.
      SweepLines(s, box, {10.0}, [&](CDPoint a, CDPoint b) { WavyLine(dc, a, b, s.angle, rnd); });
      break;
    }
    case 11: {
      const Sweep s = MakeSweep(0.0, box);
      const CDPoint ref = ReferencePoint(region, s, box, {box.maxx, box.maxy}, -1, -1);
      HatchRandom rnd;
      // The lines start at the region's smallest y and spread out: steps of 1.6, 2.56 and 4.096
      // put them at 1.6, 4.16 and 8.256.
      double d = 0, g = 1.6;
      for (int k = 0; k < kMaxSweepLines; ++k) {
        d += g;
        g *= 1.6;
        CDPoint a, b;
        if (!CutAcrossBox(ref + s.n * d, s.u, box, &a, &b)) break;
        WavyLine(dc, a, b, s.angle, rnd);
      }
      break;
    }
    case 10: {
      const Sweep s = MakeSweep(Param(p, 0), box);
      double g = Param(p, 1);
      const double growth = Param(p, 2);
      if (!(g > 0) || !(growth > 0)) break;
      const bool fromB = s.angle > kPi / 2;
      // The start is the box corner lying farthest against s.n, so the search moves towards the
      // region's outermost point along s.n, where the lines begin.
      const CDPoint ref = fromB ? ReferencePoint(region, s, box, {box.minx, box.maxy}, 1, -1)
                                : ReferencePoint(region, s, box, {box.minx, box.miny}, 1, 1);
      const double sign = fromB ? 1.0 : -1.0;
      double d = 0;
      // With a growth below 1 the distances converge and may never leave the box: 10 and 0.8 give
      // 10, 18, 24.4 and so on towards 50. The lower limit on g ends that case.
      for (int k = 0; k < kMaxSweepLines && g > 1e-9; ++k) {
        d += sign * g;
        g *= growth;
        CDPoint a, b;
        // The sign enters d and this product, so it cancels: in both cases the lines move from the
        // reference point against s.n by the sum of the steps.
        if (!CutAcrossBox(ref - s.n * (sign * d), s.u, box, &a, &b)) break;
        Stroke(dc, a, b);
      }
      break;
    }
    case 12:
    case 13: PaintBricks(dc, box, p, kind == 13); break;
    default: break;
  }
}

// Clip rings stay in logical units: the device maps them as it maps every stroke, so
// neither the view's scroll position nor a print preview's scaling is applied here. The
// ring stands in for the drawing context's MakePolygonRegion.
std::vector<DevicePoint> DeviceRing(const CDrawContext& dc, const std::vector<CDPoint>& points) {
  std::vector<DevicePoint> ring(points.size());
  dc.WorldToDeviceArray(static_cast<int>(points.size()), points.data(), ring.data());
  return ring;
}

CBBox PointsBox(const std::vector<CDPoint>& points) {
  CBBox box;
  if (!points.empty()) GetPointsBounds(static_cast<int>(points.size()), points.data(), &box);
  return box;
}

}  // namespace

// Sets no clip itself, so the pattern covers the whole box unless the caller has set one.
void PaintHatchPattern(const CDrawContext& dc, const CFillLoop& region, const CBBox& box, int kind,
                       const std::vector<double>& params) {
  PaintPattern(dc, region, box, kind, params);
}

void CFillLoop::Draw(CDrawContext* dc) const {
  if (m_points.empty()) return;
  const DragPreviewState& preview = DragPreview();
  // During a drag only the moved outline is drawn, in the preview's raster mode; the pattern is
  // left out.
  if (preview.active) {
    std::vector<CDPoint> moved;
    for (const CDPoint& p : m_points) moved.push_back(preview.Transform(p));
    const std::vector<DevicePoint> ring = DeviceRing(*dc, moved);
    dc->m_dc->SetROP2(preview.rop);
    dc->m_dc->Polyline(ring.data(), static_cast<int>(ring.size()));
    return;
  }
  DrawHatch(dc, PointsBox(m_points), m_pattern.m_kind, m_pattern.m_params);
}

void CFillLoop::DrawHatch(CDrawContext* dc, const CBBox& box, int kind, const std::vector<double>& params) const {
  if (m_points.size() < 3) return;
  // The clip must be in place before painting and emptied afterwards, or whatever is drawn next
  // would be cut to this region.
  dc->m_dc->SetClipPolygons({DeviceRing(*dc, m_points)});
  PaintPattern(*dc, *this, box, kind, params);
  dc->m_dc->SetClipPolygons({});
}

void CFigFill::DrawBoundary(CDrawContext* dc, int kind, const std::vector<double>& params) const {
  std::vector<std::vector<DevicePoint>> rings;
  CBBox box;
  // A region too small to clip is left out rather than blanking the whole fill when it
  // happens to come first.
  for (const CFillLoop& region : m_regions) {
    if (region.m_points.size() < 3) continue;
    rings.push_back(DeviceRing(*dc, region.m_points));
    box.Union(PointsBox(region.m_points));
  }
  if (rings.empty()) return;
  // All rings go to the device in one call, which is what lets a nested ring become a hole. The
  // box is the union of theirs, so one pattern runs through all regions without a seam.
  dc->m_dc->SetClipPolygons(rings);
  PaintPattern(*dc, m_regions.front(), box, kind, params);
  dc->m_dc->SetClipPolygons({});
}

int CFigFill::Draw(CDrawContext* dc) {
  // A width index outside the table falls back to entry 0.
  const int index = m_widthIndex >= 0 && m_widthIndex < kLineWidthCount ? m_widthIndex : 0;
  int width = 0;
  dc->WorldToDeviceLength(GetLineWidthValue(index), &width);
  if (!dc->m_fixedColour) SetDrawColor(dc->m_dc, GetDrawColour(dc));
  if (DragPreview().active) {
    for (const CFillLoop& region : m_regions) region.Draw(dc);
  } else {
    SetPenStyle(dc->m_dc, 0, width);
    if (!m_regions.empty()) {
      const CHatchPattern& first = m_regions.front().m_pattern;
      bool same = true;
      // Only the kinds are compared; when they agree, the first region's parameters serve the
      // whole fill. With mixed kinds each region is clipped and painted on its own, so a nested
      // region is painted over the outer one instead of leaving a hole.
      for (const CFillLoop& region : m_regions) same = same && region.m_pattern.m_kind == first.m_kind;
      if (same) {
        DrawBoundary(dc, first.m_kind, first.m_params);
      } else {
        for (const CFillLoop& region : m_regions) region.Draw(dc);
      }
    }
  }
  if (!IsSelected() && !dc->m_fixedColour) {
    const CDisplayColors& colors = DisplayColors();
    SetDrawColor(dc->m_dc, colors.colors[colors.fallbackIndex]);
  }
  return 1;
}

}  // namespace quillarc
