/*
 * Replaces a polyline in its record by lines and arcs. explodePolyline has collectPolySegments
 * turn the head and its vertices into a segment list, by faces, by mesh grid or from vertex to
 * vertex, optionally outlines the wide segments, then builds the new data sets in the work area
 * and swaps them for the whole run in one step. The early returns of 0 come before that swap, so
 * the polyline stays in place. The function is entered in explodeSteps() during static
 * initialisation.
 */
#include "convert/polyline_explode.h"

#include <cmath>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/settings.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/explode_common.h"
#include "convert/plane_geometry.h"
#include "convert/single_figures.h"
#include "db/model.h"
#include "explode/steps.h"

namespace tessaly {
namespace {

// Serves as the limit for lengths and half widths, and also for the bulge below which a segment
// counts as straight.
constexpr double kZeroLength = 1e-6;

enum VertexKind { VK_ORDINARY = 1, VK_FRAME = 2, VK_FACE = 3 };

struct PolyVertex {
  Point2D p;
  int index[4];
  double bulge;
  int kind;
  double startWidth, endWidth;
};

PolySegment lineSegment(Point2D a, Point2D b, double sw, double ew) {
  PolySegment s{};
  s.kind = 0;
  s.start = a;
  s.end = b;
  s.startWidth = sw;
  s.endWidth = ew;
  return s;
}

// A segment from vertex a to b with a's bulge and widths.
void addVertexSegment(std::vector<PolySegment>& out, const PolyVertex& a, const PolyVertex& b) {
  if (std::fabs(a.bulge) <= kZeroLength) {
    out.push_back(lineSegment(a.p, b.p, a.startWidth, a.endWidth));
    return;
  }
  if (pointsEqual2D(a.p, b.p)) return;
  PolySegment s{};
  s.kind = 1;
  s.startWidth = a.startWidth;
  s.endWidth = a.endWidth;
  // A sagitta below 1e-6 leaves the three points collinear; such a flat arc becomes a line so that
  // no gap opens.
  if (bulgeToArc(a.p, b.p, a.bulge, &s.centre, &s.radius, &s.startDeg, &s.endDeg))
    out.push_back(s);
  else
    out.push_back(lineSegment(a.p, b.p, a.startWidth, a.endWidth));
}

// The visible edges of the polyface's face records. Only numbers of position
// vertices (before the face records, not face records themselves) are drawn to;
// an edge naming anything else is skipped with one note per polyline.
void polyfaceEdges(const std::vector<PolyVertex>& v, int line, std::vector<PolySegment>& out) {
  bool noted = false;
  auto vertexOf = [&](int number) -> const PolyVertex* {
    // Face numbers count from 1 and a minus sign only marks a hidden edge, so the vertex is looked
    // up by the absolute value.
    int k = std::abs(number);
    if (k < 1 || k > static_cast<int>(v.size()) || v[k - 1].kind == VK_FACE) {
      if (!noted)
        appendLog(LogText("＊ 多面メッシュの面が存在しない頂点番号 %d を指しているので、その辺は描きません。（%d行目からのPOLYLINE要素）",
                          number, line)
                      .c_str());
      noted = true;
      return nullptr;
    }
    return &v[k - 1];
  };
  bool faces = false;
  for (const PolyVertex& f : v) {
    if (f.kind == VK_FACE) faces = true;
    if (!faces) continue;
    for (int k = 0; k < 4 && f.index[k] != 0; ++k) {
      if (f.index[k] < 0) continue;
      // The last corner closes to the first. Corners 1, 2, -3, 0 draw 1-2 and 2-3, while 3-1 is
      // hidden because the number it starts from is negative.
      int next = (k == 3 || f.index[k + 1] == 0) ? f.index[0] : f.index[k + 1];
      const PolyVertex* a = vertexOf(f.index[k]);
      const PolyVertex* b = a ? vertexOf(next) : nullptr;
      if (a && b) out.push_back(lineSegment(a->p, b->p, 0, 0));
    }
  }
}

bool meshEdges(const std::vector<PolyVertex>& v, int m, int n, int flags, int line, std::vector<PolySegment>& out) {
  // Widened before multiplying, since the product of two counts read from the drawing may exceed
  // an int.
  const long long expected = static_cast<long long>(m) * n;
  if (m <= 0 || n <= 0 || static_cast<long long>(v.size()) != expected) {
    appendLog(LogText(" ＊ 長方形メッシュの頂点数　%d 個が、Ｍ×Ｎ＝%d×%d＝%lld 個と一致しないので、分解できません。（%d行目からのPOLYLINE要素）",
                      static_cast<int>(v.size()), m, n, expected, line)
                  .c_str());
    return false;
  }
  auto at = [&](int i, int j) { return v[static_cast<std::size_t>(i) * n + j].p; };
  auto edge = [&](Point2D a, Point2D b) {
    if (a.x == b.x && a.y == b.y) return;
    out.push_back(lineSegment(a, b, 0, 0));
  };
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j + 1 < n; ++j) edge(at(i, j), at(i, j + 1));
    // Flag 32 closes the mesh along N, flag 1 below along M. An open 3 x 4 mesh gives 3 * 3 + 4 *
    // 2 = 17 edges, and the two closures add 3 + 4, less the edges whose ends coincide.
    if (flags & 32) edge(at(i, n - 1), at(i, 0));
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i + 1 < m; ++i) edge(at(i, j), at(i + 1, j));
    if (flags & 1) edge(at(m - 1, j), at(0, j));
  }
  return true;
}

// The outline of a wide segment (half width w of its start width) in out.
void outlineSegment(const PolySegment& s, std::vector<PolySegment>& out) {
  const double w = s.startWidth / 2;
  if (w < kZeroLength) {
    out.push_back(s);
    return;
  }
  if (s.kind == 0) {
    Point2D d = vecSub2D(s.end, s.start);
    double length = vecLength2D(d);
    if (length < kZeroLength) return;
    // The normal has the length of the half width: from (0, 0) to (10, 0) with width 2 it is (0,
    // 1), and the corners are (0, -1), (10, -1), (10, 1) and (0, 1).
    Point2D nrm = vecScale2D(w / length, {-d.y, d.x});
    Point2D a1 = vecSub2D(s.start, nrm), a2 = vecSub2D(s.end, nrm), b2 = vecAdd2D(s.end, nrm),
            b1 = vecAdd2D(s.start, nrm);
    out.push_back(lineSegment(a1, a2, 0, 0));
    out.push_back(lineSegment(a2, b2, 0, 0));
    out.push_back(lineSegment(b2, b1, 0, 0));
    out.push_back(lineSegment(b1, a1, 0, 0));
    return;
  }
  const double inner = s.radius - w, outer = s.radius + w;
  auto radial = [&](double deg, double r) {
    return Point2D{s.centre.x + r * std::cos(deg * kDegToRad), s.centre.y + r * std::sin(deg * kDegToRad)};
  };
  // When the half width reaches the centre there is no inner arc: radius 1 and width 4 give inner
  // -1, and the outline is two radii and the arc of radius 3.
  const double from = inner > 0 ? inner : 0;
  out.push_back(lineSegment(radial(s.startDeg, from), radial(s.startDeg, outer), 0, 0));
  PolySegment arc = s;
  arc.radius = outer;
  arc.startWidth = arc.endWidth = 0;
  out.push_back(arc);
  out.push_back(lineSegment(radial(s.endDeg, outer), radial(s.endDeg, from), 0, 0));
  if (inner > 0) {
    arc.radius = inner;
    out.push_back(arc);
  }
}

}  // namespace

int bulgeToArc(Point2D p1, Point2D p2, double bulge, Point2D* centre, double* radius, double* startDeg,
               double* endDeg) {
  const double chord = vecDistance2D(p1, p2);
  const double sagitta = chord * bulge / 2;
  const Point2D mid = midPoint2D(p1, p2);
  // A positive bulge lies to the right of p1->p2, which is the left of p2->mid. For (0, 0), (2, 0)
  // and bulge 1 the sagitta is 1 and q is (1, -1), giving centre (1, 0), radius 1 and the arc from
  // 180 to 0 degrees.
  const Point2D q = perpendicularOffset2D(p2, mid, sagitta);
  Point2D c;
  double r;
  if (!circleThrough3Points(p1, p2, q, &c, &r)) return 0;
  // A clockwise arc from p1 to p2 is the counter-clockwise one from p2 to p1.
  if (bulge < 0) std::swap(p1, p2);
  *centre = c;
  *radius = std::fabs(r);
  *startDeg = normalizeDeg360(lineAngle2D(c, p1) * kRadToDeg);
  *endDeg = normalizeDeg360(lineAngle2D(c, p2) * kRadToDeg);
  return 1;
}

bool collectPolySegments(const Dat* dats, int available, std::vector<PolySegment>& segments, int& runLength) {
  const Dat& head = dats[0];
  const int flags = intOf(head, 70, 0) & 0xFF;
  std::vector<PolyVertex> vertices, frame;
  runLength = 1;
  if (head.type == DT_LWPOLYLINE) {
    const double width = realOf(head, 43, 0.0);
    const int count = head.component ? componentCount(head.component, LWPOLYLINE_VERTEX_COUNT) : 0;
    const char* list = head.component ? componentPointer<const char>(head.component, LWPOLYLINE_VERTICES) : nullptr;
    for (int k = 0; list && k < count; ++k) {
      const char* e = list + static_cast<std::size_t>(k) * LWPOLYLINE_VERTEX_SIZE;
      PolyVertex v{};
      v.p = {lgcGetDVal(e, 0.0), lgcGetDVal(e + 10, 0.0)};
      v.bulge = lgcGetDVal(e + 50, 0.0);
      v.kind = VK_ORDINARY;
      v.startWidth = v.endWidth = width;
      vertices.push_back(v);
    }
  } else {
    const double sw = realOf(head, 40, 0.0), ew = realOf(head, 41, 0.0);
    int k = 1;
    for (; k < available && dats[k].type == DT_VERTEX; ++k) {
      const Dat& d = dats[k];
      const int vf = intOf(d, 70, 0);
      PolyVertex v{};
      Point3D p = pointOf(d, 10);
      v.p = {p.x, p.y};
      for (int i = 0; i < 4; ++i) v.index[i] = intOf(d, 71 + i, 0);
      v.bulge = realOf(d, 42, 0.0);
      // Flag 16 marks a spline control point, 128 without 64 a face record. Control points go to
      // frame, which is not drawn and keeps them out of the mesh count; in a polyface they stay,
      // so that the face numbers still match the positions.
      v.kind = (vf & 16) ? VK_FRAME : ((vf & 128) && !(vf & 64)) ? VK_FACE : VK_ORDINARY;
      v.startWidth = realOf(d, 40, sw);
      v.endWidth = realOf(d, 41, ew);
      (v.kind == VK_FRAME && !(flags & 64) ? frame : vertices).push_back(v);
    }
    // SEQEND is taken only when it is there: a head with four vertices takes 6 data sets with it
    // and 5 without, so a following entity is not swallowed.
    runLength = k < available && dats[k].type == DT_SEQEND ? k + 1 : k;
  }

  if (head.type == DT_POLYLINE && (flags & 64)) {
    polyfaceEdges(vertices, head.line, segments);
    return true;
  }
  if (head.type == DT_POLYLINE && (flags & 16)) {
    const bool smooth = intOf(head, 75, 0) != 0;
    // A smoothed mesh is sized by its densities 73 and 74, because the control points that 71 and
    // 72 count were set aside above.
    const int m = intOf(head, smooth ? 73 : 71, 0), n = intOf(head, smooth ? 74 : 72, 0);
    return meshEdges(vertices, m, n, flags, head.line, segments);
  }
  const int n = static_cast<int>(vertices.size());
  for (int k = 0; k + 1 < n; ++k) addVertexSegment(segments, vertices[k], vertices[k + 1]);
  // The last vertex's bulge and widths shape the closing segment.
  if ((flags & 1) && n > 0) addVertexSegment(segments, vertices[n - 1], vertices[0]);
  return true;
}

int explodePolyline(int slot, int listKind, int record, int index, int versionTest, int insideExplosion) {
  Cts* rec = recordAt(slot, listKind, record);
  Dat* head = datAt(slot, listKind, record, index);
  if (!rec || !head) return 0;
  if (!explodePolylineActs(slot, *head, versionTest, insideExplosion)) return 0;
  std::vector<PolySegment> collected;
  int run = 1;
  if (!collectPolySegments(head, rec->datCount - index, collected, run)) return 0;
  std::vector<PolySegment> segments;
  if (currentSettings().POLYLINE_CNV == 2)
    for (const PolySegment& s : collected) outlineSegment(s, segments);
  else
    segments = std::move(collected);
  // A polyline that gives no segment (fewer than two vertices, only hidden
  // edges) is left as it is rather than removed: the callers take 0 as "left
  // alone" and walk on from the next data set.
  if (segments.empty()) return 0;

  const Carried from(*head);
  int n = 0;
  for (const PolySegment& s : segments) {
    const bool first = n == 0;
    if (s.kind == 0)
      n = addLine2D(n, s.start, s.end, from.thick(), from.extr(), &from.attr, from.low(first), from.high(first),
                    nullptr);
    else
      n = addArc2D(n, s.centre, s.radius, s.startDeg, s.endDeg, from.thick(), from.extr(), &from.attr,
                   from.low(first), from.high(first), nullptr);
  }
  for (int k = 0; k < n; ++k) workDat(k).line = from.line;
  // The run covers the head, its vertices and SEQEND, so none is left behind. What the pieces need
  // from head is read before this call, as head may no longer point at the polyline afterwards.
  swapDatsTaking(slot, rec, index, run, &workDat(0), n);
  lgcClearDATs(&workDat(0), n);
  return static_cast<int>(segments.size());
}

void installPolylineExplosion() { explodeSteps().explodePolyline = explodePolyline; }

namespace {
// The comma expression gives the void call a value, so that initialising this constant runs the
// installation.
const bool gPolylineExplosionInstalled = (installPolylineExplosion(), true);
}

}  // namespace tessaly
