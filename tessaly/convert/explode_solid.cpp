#include "convert/explode_solid.h"

#include <algorithm>
#include <cmath>

#include "base/engine_state.h"
#include "base/settings.h"
#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_support.h"
#include "convert/plane_geometry.h"
#include "db/model.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

constexpr double kZeroLength = 1e-6;
constexpr double kZeroStep = 1e-9;

using Piece = std::vector<Point2D>;  // a convex polygon

Point2D flat(Point3D p) { return {p.x, p.y}; }

// Whether the open segments ab and cd cross at one point inside both.
bool segmentsCross(Point2D a, Point2D b, Point2D c, Point2D d, Point2D* at) {
  Point2D x;
  if (intersectLines2D(a, b, c, d, 1, 1, &x) != 1) return false;
  if (pointsEqual2D(x, a) || pointsEqual2D(x, b) || pointsEqual2D(x, c) || pointsEqual2D(x, d)) return false;
  *at = x;
  return true;
}

// The convex pieces of the outline q0 q1 q2 q3: itself when convex, two
// triangles when two opposite sides cross (a bow-tie), or two triangles split
// at the diagonal from its one reflex corner when it is concave.
std::vector<Piece> quadPieces(const Point2D q[4]) {
  Point2D x;
  if (segmentsCross(q[0], q[1], q[2], q[3], &x)) return {{x, q[1], q[2]}, {x, q[3], q[0]}};
  if (segmentsCross(q[1], q[2], q[3], q[0], &x)) return {{q[0], q[1], x}, {x, q[2], q[3]}};
  double turn[4];
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    turn[i] = vecCross2D(vecSub2D(q[i], q[(i + 3) % 4]), vecSub2D(q[(i + 1) % 4], q[i]));
    positive += turn[i] > 1e-12;
    negative += turn[i] < -1e-12;
  }
  if (positive == 0 || negative == 0) return {{q[0], q[1], q[2], q[3]}};
  // One corner turns against the others: the diagonal from it lies inside.
  bool minority = positive < negative;
  for (int i = 0; i < 4; ++i)
    if ((turn[i] > 1e-12) == minority && std::fabs(turn[i]) > 1e-12)
      return {{q[i], q[(i + 1) % 4], q[(i + 2) % 4]}, {q[i], q[(i + 2) % 4], q[(i + 3) % 4]}};
  return {{q[0], q[1], q[2], q[3]}};
}

// The span of a convex piece on the horizontal line at y; false when it has none.
bool pieceSpan(const Piece& piece, double y, double& lo, double& hi) {
  bool any = false;
  const Point2D p1{0, y}, p2{100, y};
  for (std::size_t i = 0; i < piece.size(); ++i) {
    Point2D a = piece[i], b = piece[(i + 1) % piece.size()];
    Point2D hit;
    if (intersectLines2D(p1, p2, a, b, 0, 1, &hit) != 1) continue;
    lo = any ? std::min(lo, hit.x) : hit.x;
    hi = any ? std::max(hi, hit.x) : hit.x;
    any = true;
  }
  return any && hi - lo > kZeroLength;
}

}  // namespace

double solidLineStep(double y1, double y2) {
  const CnvSettings& s = currentSettings();
  int n = s.SOLID_LNUMMIN > 0 ? s.SOLID_LNUMMIN : 3;
  return std::min(s.SOLID_LDIST, std::fabs(y2 - y1) / (n + 1));
}

std::vector<FillSegment> solidFillSegments(Point3D p1, Point3D p2, Point3D p3, Point3D p4) {
  std::vector<Piece> pieces;
  if (vecDistance2D(flat(p3), flat(p4)) < kZeroLength) {
    pieces.push_back({flat(p1), flat(p2), flat(p3)});
  } else {
    const Point2D outline[4] = {flat(p1), flat(p2), flat(p4), flat(p3)};
    pieces = quadPieces(outline);
  }
  double ylo = std::min({p1.y, p2.y, p3.y, p4.y}), yhi = std::max({p1.y, p2.y, p3.y, p4.y});
  std::vector<FillSegment> out;
  double step = solidLineStep(ylo, yhi);
  if (!(step > kZeroStep)) return out;
  std::vector<std::pair<double, double>> spans;
  for (long k = 0;; ++k) {
    double y = ylo + static_cast<double>(k) * step;
    if (y > yhi) break;
    spans.clear();
    for (const Piece& piece : pieces) {
      double lo = 0, hi = 0;
      if (pieceSpan(piece, y, lo, hi)) spans.push_back({lo, hi});
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size();) {
      double lo = spans[i].first, hi = spans[i].second;
      for (++i; i < spans.size() && spans[i].first <= hi + kZeroLength; ++i) hi = std::max(hi, spans[i].second);
      out.push_back({{lo, y, 0}, {hi, y, 0}});
    }
  }
  return out;
}

void addSolidFill(int slot, int listKind, int record, int index) {
  Dat* solid = explodeDatAt(slot, listKind, record, index);
  if (!solid || solid->type != DT_SOLID) return;
  CommonAttr attr = solid->attr;
  lgcSetDXFVAL_STR(&attr.linetype, SID_CONTINUOUS, DXFVAL_PRESENT);
  std::vector<FillSegment> segments =
      solidFillSegments(fieldPoint(*solid, 10), fieldPoint(*solid, 11), fieldPoint(*solid, 12), fieldPoint(*solid, 13));
  double thickness = fieldRealOr(*solid, 39, 0.0);
  const bool hasThickness = componentField(*solid, 39) && fieldPresent(componentField(*solid, 39));
  Point3D extrusion = fieldPoint(*solid, 210, {0, 0, 1});
  const bool hasExtrusion = fieldPointPresent(*solid, 210);
  int n = 0;
  for (const FillSegment& s : segments)
    if (vecDistance3D(s.a, s.b) >= kZeroLength)
      n = addLine(n, s.a, s.b, hasThickness ? &thickness : nullptr, hasExtrusion ? &extrusion : nullptr, &attr, 0, 0,
                  nullptr);
  if (n == 0) return;
  std::string name = nextBlockName(slot, "SOLIDFILL", blockNameCounters().solidFill++);
  // The INSERT gets a handle of its own (0: a new one), since the SOLID keeps its handle.
  addBlockWithInsert(slot, db().workDats, n, name.c_str(), 0, 0, listKind, record, index + 1, {0, 0, 0}, {1, 1, 1},
                     {1, 0}, hasExtrusion ? &extrusion : nullptr, &attr, 0);
  lgcClearDATs(db().workDats, n);
}

void installSolidFill() { explodeSteps().addSolidFill = addSolidFill; }

namespace {
const bool gSolidFillInstalled = (installSolidFill(), true);
}

}  // namespace tessaly
