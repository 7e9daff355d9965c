#include "convert/spline_explode.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/settings.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/explode_common.h"
#include "convert/plane_geometry.h"
#include "convert/written_curves.h"
#include "db/model.h"
#include "dxf/entity_writer.h"
#include "explode/steps.h"

namespace tessaly {
namespace {

constexpr double kTiny = 1e-200;
// Refinement ends at this many samples, and an interval shorter than 1e-12 of
// the parameter range is not halved: a curve with a jump (a knot repeated
// beyond its degree, a zero weight) would otherwise be halved without end.
constexpr int kSampleCap = 200000;

struct Sample {
  Point3D p;
  double t;
};

double term(double num, double den) { return std::fabs(den) < kTiny ? 0.0 : num / den; }

// The groups of a SPLINE: flags, degree, knots, control points and weights.
struct SplineData {
  int flags = 0, degree = 3, knotCount = 0, pointCount = 0;
  std::vector<double> knots, weights;
  std::vector<Point3D> points;

  // values false: the counts and whether the knots are finite, nothing kept.
  explicit SplineData(const Dat& dat, bool values = true) {
    int xs = 0, ys = 0, zs = 0;
    int room = 0;  // the control points the list holds
    for (int i = 0; i < dat.grpCount; ++i) {
      const Grp& g = dat.grps[i];
      const double d = g.valueType == GVT_REAL ? g.value.d : g.value.i;
      const int n = g.valueType == GVT_REAL ? static_cast<int>(g.value.d) : g.value.i;
      switch (g.code) {
        case 70: flags = n; break;
        case 71: degree = n; break;
        case 72:
          knotCount = n;
          if (values && n > 0 && n < (1 << 24)) knots.reserve(n);
          break;
        case 73:
          pointCount = n;
          if (n > 0 && n < (1 << 24)) {
            room = n;
            if (values) {
              points.assign(n, {0, 0, 0});
              weights.assign(n, 1.0);
            }
          }
          break;
        case 40:
          if (knotsRead < knotCount) {
            ++knotsRead;
            finiteKnots = finiteKnots && std::isfinite(d);
            if (values) knots.push_back(d);
          }
          break;
        case 41:
          if (values && static_cast<std::size_t>(weightsRead) < weights.size()) weights[weightsRead++] = d;
          break;
        case 10:
          if (xs < room) {
            if (values) points[xs].x = d;
            ++xs;
          }
          break;
        case 20:
          if (ys < room) {
            if (values) points[ys].y = d;
            ++ys;
          }
          break;
        case 30:
          if (values && zs < room) points[zs++].z = d;
          break;
        default: break;
      }
    }
    pointsRead = std::min(xs, ys);
  }
  // The counts agree with what was read and with each other.
  bool consistent() const {
    return degree >= 1 && pointCount > 0 && knotCount == pointCount + degree + 1 && knotsRead == knotCount &&
           pointsRead == pointCount;
  }
  int knotsRead = 0, weightsRead = 0, pointsRead = 0;
  bool finiteKnots = true;
};

double gDimscale = 1.0;  // the $DIMSCALE read last

}  // namespace

namespace {

// Knots whose magnitudes stay below this keep every term of the recursion
// finite (a difference below 4e100 over a denominator of at least kTiny).
constexpr double kTameKnot = 1e100;

bool tameKnots(const double* knots, int n) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(knots[i]) <= kTameKnot)) return false;
  return true;
}

// The basis functions of the given order that may be nonzero at t: n[j] is
// that of index base + j, for j below order (n holds order + 1 values). False
// when t lies in no knot interval. tame: the knots passed tameKnots.
bool basisOnSpan(std::vector<double>& n, int& base, double t, int order, int count, const double* knots, bool tame) {
  n.assign(static_cast<std::size_t>(order) + 1, 0.0);
  const int last = order + count - 1;  // knots[0 .. last]
  // Only the first-order interval holding t is 1; the higher orders are nonzero
  // only on the order - 1 intervals before it.
  const double* at = std::upper_bound(knots, knots + last + 1, t);
  int span = static_cast<int>(at - knots) - 1;
  if (span < 0 || span > last - 1 || !(knots[span] <= t && t < knots[span + 1])) return false;
  base = span - order + 1;
  n[order - 1] = 1.0;
  if (tame && base >= 0 && span + order <= last) {
    // Every knot the recursion reads is in the list: the entries of each order
    // without the checks, the first by its right term, the last by its left.
    for (int k = 2; k <= order; ++k) {
      const int from = order - k;
      const double* at = knots + base + from;
      n[from] = term(at[k] - t, at[k] - at[1]) * n[from + 1];
      for (int j = from + 1; j < order - 1; ++j) {
        at = knots + base + j;
        const double left = term(t - at[0], at[k - 1] - at[0]) * n[j];
        const double right = term(at[k] - t, at[k] - at[1]) * n[j + 1];
        n[j] = left + right;
      }
      at = knots + base + order - 1;
      n[order - 1] = term(t - at[0], at[k - 1] - at[0]) * n[order - 1];
    }
    return true;
  }
  for (int k = 2; k <= order; ++k) {
    // At order k only the entries from order - k on may be nonzero. With tame
    // knots every term is finite, so an entry before them is a zero times a
    // finite term: it is left out, and so is the zero it would add to the
    // first entry (order - k) and the one the last entry's right term adds.
    // Only the sign of a zero could differ, and a zero entry adds nothing.
    const int from = tame ? order - k : 0;
    for (int j = from; j < order; ++j) {
      const int i = base + j;
      if (i < 0 || i + k > last) {
        n[j] = 0;
        continue;
      }
      if (tame && j == from) {
        n[j] = term(knots[i + k] - t, knots[i + k] - knots[i + 1]) * n[j + 1];
        continue;
      }
      const double left = term(t - knots[i], knots[i + k - 1] - knots[i]) * n[j];
      if (tame && j == order - 1) {
        n[j] = left;
        continue;
      }
      const double right = term(knots[i + k] - t, knots[i + k] - knots[i + 1]) * n[j + 1];
      n[j] = left + right;
    }
  }
  return true;
}

// The curve point at t; tame: the knots passed tameKnots.
Point3D evaluate(double t, int order, int count, const Point3D* points, const double* knots, const double* weights,
                 bool tame) {
  // A spline's samples are evaluated by the thousand: the basis values go in
  // one array kept for the thread, and only those of t's span are summed, in
  // the order of their indices (the others are zero).
  thread_local std::vector<double> n;
  int base = 0;
  double w = 0, x = 0, y = 0;
  if (basisOnSpan(n, base, t, order, count, knots, tame)) {
    for (int j = 0; j < order; ++j) {
      const int i = base + j;
      if (i < 0 || i >= count || n[j] == 0) continue;
      const double nw = n[j] * weights[i];
      w += nw;
      x += nw * points[i].x;
      y += nw * points[i].y;
    }
  }
  if (std::fabs(w) < kTiny) w = 1;
  return {x / w, y / w, 0};
}

}  // namespace

void bsplineBasis(std::vector<double>& values, double t, int order, int count, const double* knots) {
  values.assign(count, 0.0);
  std::vector<double> n;
  int base = 0;
  if (!basisOnSpan(n, base, t, order, count, knots, false)) return;
  for (int j = 0; j < order; ++j)
    if (base + j >= 0 && base + j < count) values[base + j] = n[j];
}

Point3D evaluateNurbs(double t, int order, int count, const Point3D* points, const double* knots,
                      const double* weights) {
  return evaluate(t, order, count, points, knots, weights, tameKnots(knots, order + count));
}

std::vector<Point3D> approximateSpline(int degree, int count, const Point3D* points, const double* knots,
                                       const double* weights, double tolerance, double tStart, double tEnd) {
  if (tStart > tEnd) std::swap(tStart, tEnd);
  const int order = degree + 1;
  const double tMax = knots[count + degree];
  if (tolerance < 1e-5) tolerance = 0.05;
  const bool tame = tameKnots(knots, order + count);
  auto pointAt = [&](double t) {
    return t >= tMax ? Point3D{points[count - 1].x, points[count - 1].y, 0}
                     : evaluate(t, order, count, points, knots, weights, tame);
  };
  const int m = count + degree + 1;
  const double first = knots[0], range = knots[m - 1] - knots[0];
  // The sample arrays are kept for the thread: a drawing's splines are
  // approximated by the thousand, and a fresh array for each was searched for
  // in a heap full of the freed pieces of the entities exploded before it.
  thread_local std::vector<Sample> samples, refined;
  thread_local std::vector<std::pair<Sample, Sample>> open;
  samples.clear();
  refined.clear();
  open.clear();
  samples.reserve(std::max(1000, m));
  for (int i = 0; i < m; ++i) {
    const double t = i == m - 1 ? knots[m - 1] : first + range * i / (m - 1);
    samples.push_back({pointAt(t), t});
  }
  // Each interval is halved depth first, so the refined samples come out in
  // parameter order without moving the ones already made.
  const double shortest = std::fabs(range) * 1e-12;
  refined.reserve(samples.size());
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    open.push_back({samples[i], samples[i + 1]});
    while (!open.empty()) {
      auto [a, b] = open.back();
      open.pop_back();
      if (b.t - a.t > shortest && refined.size() + open.size() < static_cast<std::size_t>(kSampleCap)) {
        const double mid = (a.t + b.t) / 2;
        const Point3D p = pointAt(mid);
        if (distancePointToLine2D({a.p.x, a.p.y}, {b.p.x, b.p.y}, {p.x, p.y}) > tolerance) {
          open.push_back({Sample{p, mid}, b});
          open.push_back({a, Sample{p, mid}});
          continue;
        }
      }
      refined.push_back(a);
    }
  }
  if (!samples.empty()) refined.push_back(samples.back());
  samples.swap(refined);
  std::vector<Point3D> out;
  out.reserve(samples.size());
  for (const Sample& s : samples)
    if (s.t >= tStart && s.t <= tEnd) out.push_back(s.p);
  return out;
}

namespace {

// The $DIMSCALE group of the slot's header. Every spline asks, and a search
// of the header by name took thousands of instructions: the record found
// last is asked first, and taken when it still bears the name.
const Grp* dimscaleGroup(int slot) {
  static int lastSlot = -1, lastRecord = -1;
  const DbListEntry* header = listEntry(slot, LK_HEADER);
  if (!header) return nullptr;
  auto named = [&](int r) {
    const char* name = strRefer(header->records[r].nameId);
    return name && acadStricmp(name, "$DIMSCALE") == 0;
  };
  int found = slot == lastSlot && lastRecord < header->count && lastRecord >= 0 && named(lastRecord) ? lastRecord : -1;
  for (int r = 0; found < 0 && r < header->count; ++r)
    if (named(r)) found = r;
  if (found < 0) return nullptr;
  lastSlot = slot;
  lastRecord = found;
  const Cts& rec = header->records[found];
  return rec.datCount >= 1 && rec.dats ? dbSearchGrpByCode(&rec.dats[0], 40) : nullptr;
}

// The SPLINE's POLYLINE (polyline) or LINEs through the points of its
// approximation at work [0, n), each with the source's line; n.
int buildSplineFigures(const Dat& dat, const SplineData& s, double tolerance, bool polyline) {
  const std::vector<Point3D> points = approximateSpline(s.degree, s.pointCount, s.points.data(), s.knots.data(),
                                                        s.weights.data(), tolerance, s.knots.front(), s.knots.back());
  const Carried from(dat);
  const bool closed = (s.flags & 1) != 0;
  const int count = static_cast<int>(points.size());
  int n = 0;
  if (polyline) {
    n = addPolyline(0, count, points.data(), nullptr, closed ? 1 : 0, from.thick(), nullptr, &from.attr, from.handleLow,
                    from.handleHigh, nullptr);
  } else {
    const ResolvedAttr attr(from.attr, nullptr);
    for (int k = 0; k + 1 < count; ++k)
      n = addLine(n, {points[k].x, points[k].y, 0}, {points[k + 1].x, points[k + 1].y, 0}, from.thick(), nullptr, attr,
                  from.low(n == 0), from.high(n == 0));
  }
  for (int k = 0; k < n; ++k) workDat(k).line = from.line;
  return n;
}

}  // namespace

int buildSplinePolyline(const Dat& spline, double tolerance) {
  const SplineData s(spline);
  return s.consistent() ? buildSplineFigures(spline, s, tolerance, true) : 0;
}

int explodeSpline(int slot, int listKind, int record, int index) {
  Cts* rec = recordAt(slot, listKind, record);
  Dat* dat = datAt(slot, listKind, record, index);
  if (!rec || !dat || dat->type != DT_SPLINE || explodesWhenWritten(*dat)) return 1;
  const SplineData counts(*dat, false);
  // Counts that disagree with each other or with the groups read are deleted
  // too (the curve would be read out of its arrays), with a note of the loss.
  if (counts.knotCount <= 0 || counts.pointCount <= 0 || !counts.consistent()) {
    appendLog(
        LogText("＊ SPLINE要素の次数・節点数・制御点数が合わないので、その要素を削除しました。（%d行目のSPLINE要素）",
                dat->line)
            .c_str());
    dbDelete(slot, 3, rec, index, 1);
    return 0;
  }
  if (const Grp* g = dimscaleGroup(slot); g && g->valueType == GVT_REAL) gDimscale = g->value.d;
  const double tolerance = currentSettings().SPLINE_PARA * gDimscale;
  // Finite knots put both ends of the curve among the samples: the polyline
  // has at least two vertices, as the second pass requires.
  const bool polyline = currentSettings().POLYLINE_CNV == 0;
  if (polyline && counts.finiteKnots && leaveCurveForWriter(slot, *dat, &tolerance)) return 1;
  const int n = buildSplineFigures(*dat, SplineData(*dat), tolerance, polyline);
  if (n > 0)
    swapDatsTaking(slot, rec, index, 1, &workDat(0), n);
  else
    dbDelete(slot, 3, rec, index, 1);
  lgcClearDATs(&workDat(0), n);
  return n > 0 ? 1 : 0;
}

void installSplineExplosion() {
  explodeSteps().explodeSpline = explodeSpline;
  installWrittenCurves();
}

namespace {
const bool gSplineExplosionInstalled = (installSplineExplosion(), true);
}

}  // namespace tessaly
