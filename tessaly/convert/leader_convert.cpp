/*
 * Replaces a LEADER by lines or one polyline with a solid arrowhead, in place or inside a new
 * block. convertLeader reads the entity and its dimension style into LeaderValues, drops repeated
 * vertices, samples a spline path where one is asked for, adds the hook line and builds the
 * figures in the shared work array, from which they go into the record or the block.
 * adjustLeaderHook uses the same values to move the last vertex of a LEADER that stays. Both are
 * reached through explodeSteps, filled at load.
 */
#include "convert/leader_convert.h"

#include <cmath>
#include <string>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/settings.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_common.h"
#include "convert/plane_geometry.h"
#include "db/model.h"
#include "dimension/dimstyle_override.h"
#include "dxf/text.h"
#include "explode/steps.h"

namespace tessaly {
namespace {

// Half the opening angle of the arrowhead, in radians.
constexpr double kTenDegrees = 0.17453292519943295;

// What the conversion reads of a LEADER and its dimension style.
struct LeaderValues {
  // The initial values stand where the entity, or the style and its override, holds none.
  int arrowhead = 1, pathType = 0, hookDirection = 1;
  bool createdWithText = false;  // 73 present and 0
  double annotationWidth = 0;
  Point3D horizontal{1, 0, 0};
  double dimscale = 1.0, dimasz = 0.2;
  int dimtad = 0;
  std::vector<Point3D> vertices;

  LeaderValues(int slot, const Dat& d) {
    arrowhead = intOf(d, 71, 1);
    pathType = intOf(d, 72, 0);
    const char* creation = componentField(d, 73);
    createdWithText = creation && fieldPresent(creation) && fieldInt(creation) == 0;
    hookDirection = intOf(d, 74, 1);
    annotationWidth = realOf(d, 41, 0.0);
    // The y part lies 10 bytes after x. A direction with either part present is taken; otherwise
    // (1, 0, 0) stays.
    if (const char* h = componentField(d, 211); h && (fieldPresent(h) || fieldPresent(h + 10)))
      horizontal = dxfValVecToPoint(h);
    if (d.component) {
      const int count = componentCount(d.component, LEADER_VERTEX_COUNT);
      const char* v = componentPointer<const char>(d.component, LEADER_VERTICES);
      for (int k = 0; v && k < count; ++k) vertices.push_back(dxfValVecToPoint(v + k * sizeof(DxfValVec)));
    }
    // Both components are released at the end of the constructor, so only plain numbers may be
    // kept from them.
    void* style = getDimStyleCompo(slot, d);
    void* override = readDimStyleOverride(slot, d);
    auto real = [&](int code, double def) {
      // The entity's own override wins over the style, and the default serves when neither holds
      // the value.
      const char* o = componentField(override, DT_DIMSTYLE, code);
      if (o && fieldPresent(o)) return fieldReal(o);
      return lgcGetDVal(componentField(style, DT_DIMSTYLE, code), def);
    };
    dimscale = real(40, 1.0);
    dimasz = real(41, 0.2);
    const char* tad = componentField(override, DT_DIMSTYLE, 77);
    dimtad = tad && fieldPresent(tad) ? fieldInt(tad) : lgcGetIVal(componentField(style, DT_DIMSTYLE, 77), 0);
    lgcClearCompoPart(DT_DIMSTYLE, &style);
    lgcClearCompoPart(DT_DIMSTYLE, &override);
  }
  bool hooked() const { return dimtad == 1 && createdWithText; }
  // The end of the hook line from the point p.
  Point3D hookEnd(Point3D p) const {
    // The hook is a tenth longer than the annotation is wide. A width of 10 gives 11, so from x =
    // 50 with the default direction and a nonzero hookDirection it ends at x = 39.
    const double c = 1.1 * annotationWidth;
    return pointAlong3D(p, horizontal, hookDirection != 0 ? -c : c);
  }
};

// The vertices without consecutive repeats (within 1e-6): a repeated vertex
// would give a LINE of no length, and a spline span of no length has no
// direction (its knot spacing divides).
std::vector<Point3D> distinctNodes(const std::vector<Point3D>& in) {
  // Each point is compared with the last one kept, not the last one read, so a run of tiny steps
  // is dropped until the path has moved far enough.
  std::vector<Point3D> out;
  for (const Point3D& p : in)
    if (out.empty() || vecDistance3D(out.back(), p) >= 1e-6) out.push_back(p);
  return out;
}

int splineSegments(int slot) {
  const Grp* g = dbGetHeaderVarValue(slot, "$SPLINESEGS", 70);
  // A missing variable, a real value or a number below 1 gives 8, so the sampling has at least one
  // step per span.
  const int n = g && g->valueType != GVT_REAL ? g->value.i : 0;
  return n < 1 ? 8 : n;
}

}  // namespace

// With n nodes the result has (n - 1) * samples + 2 points: three nodes and 8 samples give 18.
// Fewer than two distinct vertices come back as they are.
std::vector<Point3D> leaderSplinePath(const std::vector<Point3D>& verticesIn, Point3D endTangent, int samples,
                                      double arrowLength) {
  const std::vector<Point3D> v = distinctNodes(verticesIn);
  if (v.size() < 2) return v;
  const int k = static_cast<int>(v.size());
  int first = 1;
  while (first < k && vecDistance3D(v[first], v[0]) < arrowLength) ++first;
  // A leader that stays within one arrow length of its tip has no such vertex; its vertices are
  // then all used as nodes.
  if (first == k) first = 1;
  const Point3D lead = vecNormalize3D(vecSub3D(v[1], v[0]));
  std::vector<Point3D> nodes{vecAdd3D(v[0], vecScale3D(arrowLength, lead))};
  for (int i = first; i < k; ++i) nodes.push_back(v[i]);
  // A vertex exactly one arrow length along the first segment coincides with the arrow base.
  // Merging again keeps zero out of t, which is divided by below.
  nodes = distinctNodes(nodes);
  std::vector<Point3D> out{v[0]};
  const int n = static_cast<int>(nodes.size());
  if (n < 2) {
    out.push_back(nodes[0]);
    return out;
  }
  std::vector<double> t(n - 1);
  for (int j = 0; j + 1 < n; ++j) t[j] = vecDistance3D(nodes[j], nodes[j + 1]);
  const Point3D end = vecNormalize3D(endTangent);
  // Per coordinate: the clamped spline's node derivatives, by forward elimination and back substitution.
  std::vector<std::vector<double>> derivative(3, std::vector<double>(n, 0.0));
  for (int axis = 0; axis < 3; ++axis) {
    auto P = [&](int j) { return axis == 0 ? nodes[j].x : axis == 1 ? nodes[j].y : nodes[j].z; };
    std::vector<double>& D = derivative[axis];
    // The spline's parameter is chord length, so unit vectors are the fitting end derivatives.
    D[0] = axis == 0 ? lead.x : axis == 1 ? lead.y : lead.z;
    D[n - 1] = axis == 0 ? end.x : axis == 1 ? end.y : end.z;
    if (n > 2) {
      // Row r belongs to the inner node r + 1. With two nodes there is no inner node and the end
      // derivatives settle the curve.
      const int m = n - 2;
      std::vector<double> diag(m), upper(m), lower(m), rhs(m);
      for (int r = 0; r < m; ++r) {
        const int j = r + 1;
        lower[r] = t[j];
        diag[r] = 2 * (t[j - 1] + t[j]);
        upper[r] = t[j - 1];
        // Each row makes the second derivative continuous at node j, between the spans t[j - 1]
        // and t[j]. With unit spans it reads D[j-1] + 4 D[j] + D[j+1] = 3 (P[j+1] - P[j-1]).
        rhs[r] = 3 * (t[j] * t[j] * (P(j) - P(j - 1)) + t[j - 1] * t[j - 1] * (P(j + 1) - P(j))) / (t[j - 1] * t[j]);
      }
      // The end derivatives are known, so their terms move to the right side; with one inner node
      // both land in the same row.
      rhs[0] -= lower[0] * D[0];
      rhs[m - 1] -= upper[m - 1] * D[n - 1];
      // No pivoting is needed: the diagonal is twice the sum of the two spans beside it, which
      // outweighs the other coefficients.
      for (int r = 1; r < m; ++r) {
        const double f = lower[r] / diag[r - 1];
        diag[r] -= f * upper[r - 1];
        rhs[r] -= f * rhs[r - 1];
      }
      D[m] = rhs[m - 1] / diag[m - 1];
      for (int r = m - 2; r >= 0; --r) D[r + 1] = (rhs[r] - upper[r] * D[r + 2]) / diag[r];
    }
  }
  for (int j = 0; j + 1 < n; ++j) {
    const double W = t[j];
    for (int s = 0; s < samples; ++s) {
      const double u = W * s / samples;
      double c[3];
      for (int axis = 0; axis < 3; ++axis) {
        const double p0 = axis == 0 ? nodes[j].x : axis == 1 ? nodes[j].y : nodes[j].z;
        const double p1 = axis == 0 ? nodes[j + 1].x : axis == 1 ? nodes[j + 1].y : nodes[j + 1].z;
        const double d0 = derivative[axis][j], d1 = derivative[axis][j + 1];
        // Cubic that starts at p0 with slope d0 and reaches p1 with slope d1 at u = W.
        const double c3 = 2 * (p0 - p1) / (W * W * W) + (d0 + d1) / (W * W);
        const double c2 = 3 * (p1 - p0) / (W * W) - (2 * d0 + d1) / W;
        c[axis] = ((c3 * u + c2) * u + d0) * u + p0;
      }
      out.push_back({c[0], c[1], c[2]});
    }
  }
  // Each span stops one step short of its end, so an inner node appears once, as the start of the
  // next span, and the last node is added here.
  out.push_back(nodes[n - 1]);
  return out;
}

void convertLeader(int slot, int listKind, int record, int index, int blockMode) {
  Cts* rec = recordAt(slot, listKind, record);
  Dat* leader = datAt(slot, listKind, record, index);
  if (!rec || !leader || leader->type != DT_LEADER) return;
  // Done before the attributes are copied into from, so the figures made carry the layer "0"
  // explicitly.
  if (!fieldPresent(&leader->attr.layer)) lgcSetDXFVAL_STR(&leader->attr.layer, strRegister("0"), DXFVAL_PRESENT);
  const LeaderValues values(slot, *leader);
  std::vector<Point3D> points = distinctNodes(values.vertices);
  if (points.size() < 2) {
    appendLog(LogText("＊ LEADER要素で頂点が２つ以上ないものは、変換できないので削除しました。（%d行目のLEADER要素）",
                      leader->line)
                  .c_str());
    dbDelete(slot, 3, rec, index, 1);
    return;
  }
  const double arrow = values.dimscale * values.dimasz;
  if (values.pathType == 1) {
    // Signed like the hook in hookEnd, so the sampled path runs smoothly into the hook line.
    Point3D tangent = vecNormalize3D(values.horizontal);
    if (values.hookDirection != 0) tangent = vecScale3D(-1, tangent);
    points = leaderSplinePath(points, tangent, splineSegments(slot), arrow);
  }
  // Added after the sampling, which keeps the hook a straight segment.
  if (values.hooked()) points.push_back(values.hookEnd(points.back()));

  const Carried from(*leader);
  const int count = static_cast<int>(points.size());
  int n = 0;
  if (currentSettings().POLYLINE_CNV != 0) {
    for (int k = 0; k + 1 < count; ++k)
      n = addLine(n, points[k], points[k + 1], nullptr, nullptr, &from.attr, from.low(n == 0), from.high(n == 0),
                  nullptr);
  } else {
    n = addPolyline(n, count, points.data(), nullptr, 0, nullptr, nullptr, &from.attr, from.handleLow, from.handleHigh,
                    nullptr);
  }
  const Point3D tip = points[0];
  const Point2D u = vecNormalize2D({points[1].x - tip.x, points[1].y - tip.y});
  if (values.arrowhead == 1 && vecDistance3D(points[0], points[1]) >= 1e-6) {
    // The sides are lengthened so that the arrow's depth along the path equals its size: for 2.5,
    // L is about 2.539, and L times cos 10° is 2.5 again.
    const double L = arrow / std::cos(kTenDegrees);
    const Point2D a = vecRotate2DExact(kTenDegrees, vecScale2D(L, u)), b = vecRotate2DExact(-kTenDegrees, vecScale2D(L, u));
    // Repeating the tip as third and fourth corner makes the SOLID a triangle.
    const Point3D corners[4] = {{tip.x + a.x, tip.y + a.y, tip.z}, {tip.x + b.x, tip.y + b.y, tip.z}, tip, tip};
    n = addSolid(n, corners, 1, nullptr, nullptr, &from.attr, from.low(n == 0), from.high(n == 0), nullptr);
  }
  for (int k = 0; k < n; ++k) workDat(k).line = from.line;
  if (blockMode == 1) {
    // The INSERT takes over the LEADER's handle, so the figures in the block give theirs up;
    // otherwise the handle would occur twice.
    for (int k = 0; k < n; ++k) workDat(k).handleLow = workDat(k).handleHigh = 0;
    std::string name = "LEADER_" + std::to_string(blockNameCounters().leader++);
    makeUniqueName(slot, LK_BLOCK, name, "LEADER_");
    addBlockWithInsert(slot, &workDat(0), n, name.c_str(), from.handleLow, from.handleHigh, listKind, record, index,
                       {0, 0, 0}, {1, 1, 1}, {1, 0}, nullptr, &from.attr, 1);
  } else {
    swapDatsTaking(slot, rec, index, 1, &workDat(0), n);
  }
  lgcClearDATs(&workDat(0), n);
}

void adjustLeaderHook(int slot, Dat& leader) {
  if (leader.type != DT_LEADER || !leader.component) return;
  const LeaderValues values(slot, leader);
  // An empty vertex list must leave here, since last would otherwise point before the array.
  if (!values.hooked() || values.vertices.empty()) return;
  const int count = componentCount(leader.component, LEADER_VERTEX_COUNT);
  char* last = componentPointer<char>(leader.component, LEADER_VERTICES) + (count - 1) * sizeof(DxfValVec);
  const Point3D p = values.hookEnd(values.vertices.back());
  const double xyz[3] = {p.x, p.y, p.z};
  // Parts that are absent stay absent, so a vertex without z does not gain one.
  for (int c = 0; c < 3; ++c)
    if (fieldPresent(last + 10 * c)) setFieldReal(last + 10 * c, xyz[c]);
}

void installLeaderConversion() {
  ExplodeSteps& x = explodeSteps();
  x.convertLeader = convertLeader;
  x.adjustLeaderHook = adjustLeaderHook;
}

namespace {
const bool gLeaderConversionInstalled = (installLeaderConversion(), true);
}

}  // namespace tessaly
