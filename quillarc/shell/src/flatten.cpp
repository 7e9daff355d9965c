#include "shell/flatten.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/geometry.h"
#include "shell/drawcontext.h"
#include "shell/linetables.h"

namespace quillarc {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
constexpr double kMinStep = 1e-5;

struct StepRow {
  double maxDeviceRadius;
  double degrees;
};
constexpr StepRow kDisplaySteps[] = {{1, 90},  {2, 45},     {8, 22.5},   {16, 18},  {32, 15},    {102, 10},
                                     {410, 6}, {1230, 4.5}, {4981, 2.5}, {9341, 2}, {18682, 1.5}};

CDPoint EllipsePoint(CDPoint centre, double a, double b, double rotation, double t) {
  return centre + RotateVector(CDPoint(a * std::cos(t), b * std::sin(t)), rotation);
}

void AppendIfNew(std::vector<CDPoint>* out, CDPoint p) {
  if (p.x != out->back().x || p.y != out->back().y) out->push_back(p);
}

// A turn by one angle as RotateVector makes it: its cosine and sine, or the exact quarter
// turn it takes for pi / 2.
struct Turn {
  double c, s;
  bool quarter;
};

Turn TurnBy(double angle) {
  const CDPoint unit = RotateVector(CDPoint(1.0, 0.0), angle);
  return {unit.x, unit.y, std::fabs(angle - kPi / 2) < 1e-10};
}

// RotateVector(v, angle) for the turn's angle, to the bit: the same products and sums.
CDPoint Turned(CDPoint v, const Turn& t) {
  if (t.quarter) return {-v.y, v.x};
  return {t.c * v.x - t.s * v.y, t.s * v.x + t.c * v.y};
}

// The turns by step, step + step, ... (summed one step at a time, as the flattening sums
// them) for the few steps a display uses (its table has 11), kept per thread: an arc then
// costs no sine or cosine per vertex. Null when more turns are asked than are kept.
const Turn* StepTurns(double step, int count) {
  constexpr int kTables = 16, kMostTurns = 4096;
  struct Table {
    double step = 0.0;   // no step is 0
    double angle = 0.0;  // the last angle turned by
    std::vector<Turn> turns;
  };
  thread_local Table tables[kTables];
  thread_local int next = 0;
  if (count > kMostTurns) return nullptr;
  Table* table = nullptr;
  for (Table& t : tables) {
    if (t.step == step) {
      table = &t;
      break;
    }
  }
  if (!table) {
    table = &tables[next];
    next = (next + 1) % kTables;
    table->step = step;
    table->angle = 0.0;
    table->turns.clear();
  }
  while (static_cast<int>(table->turns.size()) < count) {
    table->angle += step;
    table->turns.push_back(TurnBy(table->angle));
  }
  return table->turns.data();
}

}  // namespace

double ArcStep(const CDrawContext& dc, const DeviceCaps& caps, double radius) {
  if (caps.technology == 0 || caps.technology == 2) {
    const int q = caps.vertResPixels != 0 ? caps.vertSizeMm / caps.vertResPixels : 0;
    const double r = radius == 0.0 ? 1e-8 : radius;
    double s = 2 * kPi * q / r;
    if (s > 5 * kDegree) s = 5 * kDegree;
    if (!(s >= 0.5 * kDegree)) s = 0.5 * kDegree;  // also a NaN radius
    return s;
  }
  const double deviceRadius = dc.ToDevice(radius);
  for (const StepRow& row : kDisplaySteps) {
    if (deviceRadius <= row.maxDeviceRadius) return row.degrees * kPi / 180;
  }
  return 1 * kPi / 180;
}

// The chord whose sagitta is 0.001 mm subtends 2 acos((r - 0.001) / r).
double ArcChordStep(double radius) {
  if (!(radius >= 0.0005)) return 0.0;
  const double step = 2 * std::acos((radius - 0.001) / radius);
  return step > kPi / 4 ? kPi / 4 : step;
}

int ArcToPolyline(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end,
                  double radius, std::vector<CDPoint>* out) {
  return ArcToPolylineStep(dc, caps, centre, start, end, radius, ArcStep(dc, caps, radius), out);
}

// Fixed angular step: the start vector turned by k * step about the centre.
int ArcToPolylineStep(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end,
                      double radius, double step, std::vector<CDPoint>* out) {
  out->clear();
  if (!IsFinitePoint(centre) || !IsFinitePoint(start) || !IsFinitePoint(end)) return 0;
  if (!(step >= kMinStep)) step = ArcStep(dc, caps, radius);
  const double sweep = SweepAngle(centre, start, end);
  const int n = static_cast<int>(sweep / step);
  out->reserve(static_cast<std::size_t>(n) + 2);
  out->push_back(start);
  if (const Turn* turns = n > 1 ? StepTurns(step, n - 1) : nullptr) {
    for (int k = 1; k < n; ++k) AppendIfNew(out, centre + Turned(start - centre, turns[k - 1]));
  } else {
    double angle = 0.0;
    for (int k = 1; k < n; ++k) {
      angle += step;
      AppendIfNew(out, centre + RotateVector(start - centre, angle));
    }
  }
  AppendIfNew(out, end);
  return static_cast<int>(out->size());
}

int EArcToPolyline(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end, double a,
                   double b, double rotation, double stepRadius, std::vector<CDPoint>* out) {
  return EArcToPolylineStep(dc, caps, centre, start, end, a, b, rotation, ArcStep(dc, caps, stepRadius), out);
}

// Fixed step of the eccentric-anomaly parameter t of (a cos t, b sin t), turned by the
// rotation; the parameters of start and end by atan2 in the ellipse's frame.
int EArcToPolylineStep(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end,
                       double a, double b, double rotation, double step, std::vector<CDPoint>* out) {
  out->clear();
  if (!IsFinitePoint(centre) || !IsFinitePoint(start) || !IsFinitePoint(end) || !std::isfinite(a) ||
      !std::isfinite(b) || !std::isfinite(rotation)) {
    return 0;
  }
  if (!(step >= kMinStep)) step = ArcStep(dc, caps, (a + b) / 2);
  const CDPoint ws = RotateVector(start - centre, -rotation), we = RotateVector(end - centre, -rotation);
  double t1 = std::atan2(ws.y * a, ws.x * b), t2 = std::atan2(we.y * a, we.x * b);
  if (t1 < 0) t1 += 2 * kPi;
  if (t2 < 0) t2 += 2 * kPi;
  if (!(t1 > t2)) t1 += 2 * kPi;
  int n = static_cast<int>(std::fabs(t2 - t1) / step);
  if (n < 1) n = 1;
  out->reserve(static_cast<std::size_t>(n) + 2);
  out->push_back(EllipsePoint(centre, a, b, rotation, t1));
  double t = t1;
  for (int k = 1; k < n; ++k) {
    t -= step;
    AppendIfNew(out, EllipsePoint(centre, a, b, rotation, t));
  }
  AppendIfNew(out, EllipsePoint(centre, a, b, rotation, t2));
  return static_cast<int>(out->size());
}

}  // namespace quillarc

namespace quillarc {

namespace {

int RoundDevice(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

void DrawDashedPolyline(const CDrawContext& dc, int lineType, const CDPoint* points, int count) {
  CDC* device = dc.m_dc;
  if (!device || !points || count <= 0) return;
  const DeviceRect clip = device->GetClipBox();
  // A segment with both ends strictly inside the box meets it; only the others are cut.
  const double left = clip.left, top = clip.top, right = clip.right, bottom = clip.bottom;
  auto inside = [&](CDPoint p) { return left < p.x && p.x < right && top < p.y && p.y < bottom; };
  auto meetsClip = [&](CDPoint a, CDPoint b) {
    return (inside(a) && inside(b)) || ClipSegmentToRect(clip, &a, &b) != 0;
  };
  device->MoveTo(RoundDevice(points[0].x), RoundDevice(points[0].y));
  const bool dashed = lineType >= 1 && lineType < kLineTypeCount;
  if (!dashed) {
    // Solid: whole segments, those off the clip box as moves.
    for (int i = 1; i < count; ++i) {
      const int x = RoundDevice(points[i].x), y = RoundDevice(points[i].y);
      if (meetsClip(points[i - 1], points[i]))
        device->LineTo(x, y);
      else
        device->MoveTo(x, y);
    }
    return;
  }
  const int cycle = DashCycleLength(lineType);
  int k = 0;
  double rest = 0.0;  // what is left of an element begun on an earlier segment
  for (int i = 1; i < count; ++i) {
    const CDPoint a = points[i - 1], b = points[i];
    const double length = Distance(a, b);
    const CDPoint u = UnitVector(a, b);
    const bool visible = meetsClip(a, b);
    CDPoint w = a;
    for (;;) {
      const double step = rest == 0.0 ? dc.ToDevice(DashLength(lineType, k)) : rest;
      if (!(step > 0.0)) {  // a piece that does not advance would never end
        device->LineTo(RoundDevice(b.x), RoundDevice(b.y));
        break;
      }
      w = w + u * step;
      const double e = Distance(a, w);
      if (e >= length) {
        rest = e - length;
        w = b;
      } else {
        rest = 0.0;
      }
      if (k % 2 == 0 && visible)
        device->LineTo(RoundDevice(w.x), RoundDevice(w.y));
      else
        device->MoveTo(RoundDevice(w.x), RoundDevice(w.y));
      if (rest == 0.0) k = (k + 1) % cycle;
      if (e >= length) break;
    }
  }
}

void DrawDeviceArc(const CDrawContext& dc, int lineType, const DeviceRect& rect, DevicePoint a, DevicePoint b) {
  const int r = (rect.right - rect.left) / 2;
  if (r > 65535 || !dc.m_dc) return;
  const CDPoint centre(rect.left + r, rect.top + r);
  thread_local std::vector<CDPoint> points;  // kept from arc to arc: a view draws thousands
  const int n = ArcToPolyline(dc, dc.m_dc->GetDeviceCaps(), centre, CDPoint(b.x, b.y), CDPoint(a.x, a.y), r, &points);
  DrawDashedPolyline(dc, lineType, points.data(), n);
}

void DrawDeviceEArc(const CDrawContext& dc, int lineType, DevicePoint centre, DevicePoint start, DevicePoint end,
                    double a, double b, double rotation) {
  if (!dc.m_dc) return;
  thread_local std::vector<CDPoint> points;
  const int n = EArcToPolyline(dc, dc.m_dc->GetDeviceCaps(), CDPoint(centre.x, centre.y), CDPoint(start.x, start.y),
                               CDPoint(end.x, end.y), a, b, rotation, a / 2, &points);
  DrawDashedPolyline(dc, lineType, points.data(), n);
}

}  // namespace quillarc
