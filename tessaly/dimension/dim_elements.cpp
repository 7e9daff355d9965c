// The figure elements of a dimension block: segments, nodes, arrow heads and dots.
#include <cmath>
#include <cstring>

#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"
#include "dimension/dim_analysis.h"

namespace tessaly::dim {
namespace {

// Turns the group list of one dimension block into tables of segments, nodes, arrow heads and
// dots, all held in the single shared context below. startAnalysis sets the tolerances, then
// collectFigureElements reads the entities, joins collinear segments, merges coincident nodes,
// takes out regular polygons as dots and looks for arrow heads. The tables refer to each other by
// index, and removed entries keep their slots, so the iteration helpers must be used to skip them.
// A stage that cannot go on logs a note and returns false, which ends the analysis of that block.
DimContext gContext;

// Indexed by the kind constants below, so both must change together; entry 0 is a filler because
// the kinds start at 1.
const char* const kEdgeKindNames[] = {"", "LINE", "VERTEX", "SOLID", "3DFACE"};
enum { kKindLine = 1, kKindVertex = 2, kKindSolid = 3, kKind3dFace = 4 };

// Writes the note but does not stop anything: the caller still has to return false. The format
// must take exactly one string, the block name.
void refuse(const char* format) { logDimNote(LogText(format, gContext.blockName).c_str()); }

// Removal is a role, not a deletion, so that indexes held by nodes, crossings and heads stay
// valid.
bool live(const FigureSegment& s) { return s.role != kRoleRemoved; }

// Insertion sort of a small table by an order that may hold ties: stable, and
// safe for orders with tolerances that are not strict weak orders.
template <class Less>
void sortOrder(int* order, int n, Less greater) {
  // Neighbours are exchanged only when the left one is strictly greater, so ties keep their order
  // and the inner loop ends at j = 0 even if the order is not transitive.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && greater(order[j - 1], order[j]); --j) std::swap(order[j - 1], order[j]);
}

}  // namespace

DimContext& context() { return gContext; }

// Resets the tables and settings but leaves the group list alone, since the list may be filled
// before this call. A null name becomes an empty one, and a long name is cut to the buffer.
void startAnalysis(const char* blockName, Point2D offset, double distTol, double angTol, int guessedMode) {
  DimContext& c = gContext;
  std::snprintf(c.blockName, sizeof c.blockName, "%s", blockName ? blockName : "");
  c.offset = offset;
  c.distTol = distTol;
  c.angTol = angTol;
  c.guessedMode = guessedMode;
  c.overshoot = 1.0;
  c.originOffset = 1.0;
  c.defaultTerminatorSize = 2.0;
  c.segmentCount = c.nodeCount = c.headCount = c.circleCount = 0;
  c.slotsUsed = 0;
  // A negative height means that no text has been read.
  c.textHeight = -1.0;
}

void logDimNote(const char* text) { appendLog(text); }

// ------------------------------------------------------------------ the list

void clearDimGroupList() { gContext.listCount = 0; }

// Grows the array to 200 entries first and by 100 after that. Entities are named by their index in
// the list, which stays valid when growing moves the array.
void appendDimGroup(const DimGroup& g) {
  DimContext& c = gContext;
  if (c.listCount == c.listCapacity) {
    int capacity = c.listCapacity == 0 ? 200 : c.listCapacity + 100;
    c.list = memReallocArray(c.list, capacity);
    c.listCapacity = capacity;
  }
  c.list[c.listCount++] = g;
}

// Capacity goes back to zero together with the pointer, so a later append allocates anew;
// clearDimGroupList, in contrast, keeps the memory for the next block.
void freeDimGroupList() {
  memFree(gContext.list);
  gContext.list = nullptr;
  gContext.listCount = gContext.listCapacity = 0;
}

// The search begins after the entity's start and ends at the next code of 0 or less, that is at
// the next entity or the end mark, so a value of a following entity is not picked up. The first
// match wins.
int findDimGroup(int entity, int code) {
  const DimContext& c = gContext;
  for (int i = entity + 1; i < c.listCount && c.list[i].code > 0; ++i)
    if (c.list[i].code == code) return i;
  return -1;
}

double groupReal(int entity, int code, double def) {
  int i = findDimGroup(entity, code);
  return i < 0 ? def : gContext.list[i].real;
}

// Reads the integer member of the group, while groupReal reads the real one. A group stored with
// just its real value therefore gives 0 here, not the default.
int groupInt(int entity, int code, int def) {
  int i = findDimGroup(entity, code);
  return i < 0 ? def : gContext.list[i].value;
}

// The y value is stored under the x code plus 10. The block offset is added here, so figure points
// are already shifted; a missing coordinate counts as 0 before the shift.
Point2D groupPoint(int entity, int code) {
  return {groupReal(entity, code, 0.0) + gContext.offset.x, groupReal(entity, code + 10, 0.0) + gContext.offset.y};
}

// Pass -1 to get the first entity. A negative code is the end mark and stops the search even if
// more entries follow.
int nextEntity(int i) {
  const DimContext& c = gContext;
  for (++i; i < c.listCount; ++i)
    if (c.list[i].code == 0)
      return i;
    else if (c.list[i].code < 0)
      return -1;
  return -1;
}

int entityType(int entity) { return gContext.list[entity].value; }

// ------------------------------------------------------------- iteration

int nextLiveSegment(int i) {
  for (++i; i < gContext.segmentCount; ++i)
    if (live(gContext.segments[i])) return i;
  return -1;
}

// The roles array must end with a negative value. Removed segments are skipped before the
// comparison, so listing the removed role finds nothing.
int nextSegmentWithRole(int i, const int* roles) {
  for (i = nextLiveSegment(i); i >= 0; i = nextLiveSegment(i))
    for (const int* r = roles; *r >= 0; ++r)
      if (gContext.segments[i].role == *r) return i;
  return -1;
}

int nextLiveNode(int i) {
  for (++i; i < gContext.nodeCount; ++i)
    if (gContext.nodes[i].state != 9) return i;
  return -1;
}

int countUndefinedLines() {
  int n = 0;
  for (int s = nextLiveSegment(-1); s >= 0; s = nextLiveSegment(s)) n += gContext.segments[s].role == kRoleUndefined;
  return n;
}

Point2D nodePoint(int node) { return {gContext.nodes[node].x, gContext.nodes[node].y}; }

double segmentLength(int segment) {
  const FigureSegment& s = gContext.segments[segment];
  return vecDistance2D(nodePoint(s.start), nodePoint(s.end));
}

// ------------------------------------------------------------------ orders

int compareSegmentsByDirection(const FigureSegment& a, const FigureSegment& b) {
  const DimContext& c = gContext;
  if (std::fabs(a.angle - b.angle) > c.angTol) return a.angle < b.angle ? -1 : 1;
  if (std::fabs(a.constant - b.constant) > 10 * c.distTol) return a.constant < b.constant ? -1 : 1;
  bool horizontal = std::fabs(a.angle) < c.angTol;
  double va = horizontal ? c.nodes[a.start].x : c.nodes[a.start].y;
  double vb = horizontal ? c.nodes[b.start].x : c.nodes[b.start].y;
  if (std::fabs(va - vb) > c.distTol) return va < vb ? -1 : 1;
  return 0;
}

int compareNodesByPosition(const FigureNode& a, const FigureNode& b) {
  double tol = gContext.distTol;
  if (std::fabs(a.x - b.x) > tol) return a.x < b.x ? -1 : 1;
  if (std::fabs(a.y - b.y) > tol) return a.y < b.y ? -1 : 1;
  return 0;
}

// Takes segment indexes, not records, because lengths come from the current node positions; it is
// meant for index tables such as the one in detectArrowHeadAtNode.
int compareSegmentsByLength(int a, int b) {
  double la = segmentLength(a), lb = segmentLength(b);
  if (std::fabs(la - lb) > gContext.distTol) return la < lb ? -1 : 1;
  return 0;
}

// The tables refer to each other by index, so a sort moves the records and
// renumbers every reference to them.
void sortSegments(int (*compare)(const FigureSegment&, const FigureSegment&)) {
  DimContext& c = gContext;
  // order gives the old index for each new place and moved is its inverse: if order is {2, 0, 1},
  // then moved[2] = 0, moved[0] = 1 and moved[1] = 2. References are renumbered through moved.
  int n = c.segmentCount, order[kMaxSegments], moved[kMaxSegments];
  for (int i = 0; i < n; ++i) order[i] = i;
  sortOrder(order, n, [&](int a, int b) { return compare(c.segments[a], c.segments[b]) > 0; });
  // The static buffer keeps a whole table off the stack, but makes the function unfit for nested
  // or concurrent calls.
  static FigureSegment sorted[kMaxSegments];
  for (int i = 0; i < n; ++i) {
    sorted[i] = c.segments[order[i]];
    moved[order[i]] = i;
  }
  std::memcpy(c.segments, sorted, sizeof(FigureSegment) * n);
  for (int i = 0; i < c.nodeCount; ++i)
    for (int k = 0; k < c.nodes[i].count; ++k) c.nodes[i].links[k].segment = moved[c.nodes[i].links[k].segment];
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < c.segments[i].crossingCount; ++k)
      c.segments[i].crossings[k].other = moved[c.segments[i].crossings[k].other];
  for (int i = 0; i < c.headCount; ++i)
    for (int& side : c.heads[i].sides) side = moved[side];
}

void sortNodes() {
  DimContext& c = gContext;
  int n = c.nodeCount, order[kMaxNodes], moved[kMaxNodes];
  for (int i = 0; i < n; ++i) order[i] = i;
  sortOrder(order, n, [&](int a, int b) { return compareNodesByPosition(c.nodes[a], c.nodes[b]) > 0; });
  static FigureNode sorted[kMaxNodes];
  for (int i = 0; i < n; ++i) {
    sorted[i] = c.nodes[order[i]];
    moved[order[i]] = i;
  }
  std::memcpy(c.nodes, sorted, sizeof(FigureNode) * n);
  // Removed segments are renumbered as well, so their start and end still name their own nodes
  // after the sort.
  for (int i = 0; i < c.segmentCount; ++i) {
    c.segments[i].start = moved[c.segments[i].start];
    c.segments[i].end = moved[c.segments[i].end];
  }
  for (int i = 0; i < c.headCount; ++i) {
    c.heads[i].tip = moved[c.heads[i].tip];
    for (int& corner : c.heads[i].corners) corner = moved[corner];
  }
}

// ---------------------------------------------------------------- geometry

void lineAngleAndConstant(Point2D a, Point2D b, double* angle, double* constant) {
  double tol = gContext.distTol;
  double dx = b.x - a.x, dy = b.y - a.y;
  // The ends are put left to right for a horizontal line and bottom to top otherwise, so the
  // result does not depend on the order in which the ends are given.
  if (std::fabs(dy) <= tol ? a.x > b.x : a.y > b.y) {
    std::swap(a, b);
    dx = -dx;
    dy = -dy;
  }
  double deg = lineAngle2D(a, b) * kRadToDeg;
  if (deg >= 180) deg -= 180;
  *angle = deg;
  if (std::fabs(dx) > tol)
    *constant = a.y - a.x * dy / dx;
  else
    *constant = dy != 0 ? a.x - a.y * dx / dy : a.x;
}

// Gives the place of p's foot on the line as a fraction from a to b, not clamped to 0..1. For a =
// (0,0), b = (4,0), p = (1,3) it is 4 / 16 = 0.25. A segment shorter than the tolerance returns
// false and leaves t unset.
bool segmentParameter(Point2D a, Point2D b, Point2D p, double* t) {
  Point2D d = vecSub2D(b, a);
  double len2 = vecDot2D(d, d);
  if (len2 < square(gContext.distTol)) return false;
  *t = vecDot2D(d, vecSub2D(p, a)) / len2;
  return true;
}

bool projectOnSegmentLine(Point2D a, Point2D b, Point2D p, Point2D* foot) {
  double t;
  // On failure foot is overwritten with a far point, so a default stored there by the caller is
  // lost.
  if (!segmentParameter(a, b, p, &t)) {
    *foot = {1e6, 1e6};
    return false;
  }
  *foot = vecAdd2D(a, vecScale2D(t, vecSub2D(b, a)));
  return true;
}

// The directions are compared as lines: opposite directions are parallel too,
// else their crossing would divide by nothing.
bool intersectionParameters(Point2D a, Point2D b, Point2D c, Point2D d, double* t, double* u) {
  *t = *u = 1e30;
  double tol = gContext.angTol;
  double da = normalizeDeg(std::atan2(b.y - a.y, b.x - a.x) * kRadToDeg);
  double dc = normalizeDeg(std::atan2(d.y - c.y, d.x - c.x) * kRadToDeg);
  // Reducing by 180 makes 10 and 190 degrees differ by 0. A difference just under 180, such as 0
  // against 179.9999, is also nearly parallel, hence the second test on 180 - diff.
  double diff = std::fmod(std::fabs(da - dc), 180.0);
  if (diff < tol || 180.0 - diff < tol) return false;
  Point2D r = vecSub2D(b, a), s = vecSub2D(d, c), q = vecSub2D(c, a);
  // Solves a + t * r = c + u * s with cross products. For (0,0)-(4,0) and (1,-1)-(1,3), den is 16
  // and both numerators are 4, so t = u = 0.25 and the crossing is (1,0).
  double den = vecCross2D(r, s);
  if (std::fabs(den) < 1e-200) return false;
  *t = vecCross2D(q, s) / den;
  *u = vecCross2D(q, r) / den;
  return true;
}

// Each segment gets class 1 if the crossing is at one of its ends, 2 if it is between them and 3
// if it is outside. Parallel lines return false with the outputs untouched.
bool classifyCrossing(Point2D a, Point2D b, Point2D c, Point2D d, double tol, Point2D* at, int* cls1, int* cls2) {
  double t, u;
  if (!intersectionParameters(a, b, c, d, &t, &u)) return false;
  *at = vecAdd2D(a, vecScale2D(t, vecSub2D(b, a)));
  auto classOf = [&](Point2D s, Point2D e, double p) {
    // The end test comes first, so a crossing slightly past an end still gets class 1. On a
    // segment of length 10, p = 1.001 lies 0.01 beyond the end, which is class 1 with a tolerance
    // of 0.05.
    if (vecDistance2D(*at, p >= 0.5 ? e : s) <= tol) return 1;
    return p >= 0 && p <= 1 ? 2 : 3;
  };
  *cls1 = classOf(a, b, t);
  *cls2 = classOf(c, d, u);
  return true;
}

bool classifySegmentCrossing(int s1, int s2, double tol, Point2D* at, int* cls1, int* cls2) {
  const FigureSegment& a = gContext.segments[s1];
  const FigureSegment& b = gContext.segments[s2];
  return classifyCrossing(nodePoint(a.start), nodePoint(a.end), nodePoint(b.start), nodePoint(b.end), tol, at, cls1,
                          cls2);
}

double distanceToLineOrPoint(Point2D a, Point2D b, Point2D p) {
  Point2D d = vecSub2D(b, a);
  double len2 = vecDot2D(d, d);
  // Below a length of 0.001 the direction means nothing, so the distance to a is used. Otherwise
  // the cross product divided by the length gives the distance to the unbounded line.
  if (len2 < 1e-6) return vecDistance2D(p, a);
  return std::fabs(vecCross2D(d, vecSub2D(p, a))) / std::sqrt(len2);
}

bool intersectLinesWithParameters(Point2D a, Point2D b, Point2D c, Point2D d, Point2D* at, double* fromC,
                                  double* fromD) {
  double tol = gContext.distTol;
  if (vecDistance2D(a, b) < tol || vecDistance2D(c, d) < tol) return false;
  double t, u;
  if (!intersectionParameters(a, b, c, d, &t, &u)) return false;
  *at = vecAdd2D(a, vecScale2D(t, vecSub2D(b, a)));
  *fromC = u;
  *fromD = 1.0 - u;
  return true;
}

bool intersectSegmentLines(Point2D a, Point2D b, Point2D c, Point2D d, Point2D* at) {
  Point2D r = vecSub2D(b, a), s = vecSub2D(d, c);
  double den = vecCross2D(r, s);
  // Dividing den by both lengths would give the sine of the angle between the lines, so this
  // parallel test is independent of segment length and of the context's tolerances. The second
  // limit guards against tiny or zero lengths.
  if (std::fabs(den) <= 1e-10 * vecLength2D(r) * vecLength2D(s) || std::fabs(den) < 1e-200) return false;
  *at = vecAdd2D(a, vecScale2D(vecCross2D(vecSub2D(c, a), s) / den, r));
  return true;
}

// ---------------------------------------------------------- reading entities

bool addFigureSegment(Point2D a, Point2D b, int kindIndex) {
  DimContext& c = gContext;
  double tol = c.distTol;
  double dx = b.x - a.x, dy = b.y - a.y;
  if (std::fabs(dx) <= tol && std::fabs(dy) <= tol) {
    // A SOLID with three corners commonly repeats one of them, so its empty edge is dropped
    // without a note. Skipping a short edge is not a failure and returns true.
    if (kindIndex != kKindSolid)
      logDimNote(
          LogText("： 寸法線 %s の %s にある、長さが精度以下の辺は無視します。", c.blockName, kEdgeKindNames[kindIndex])
              .c_str());
    return true;
  }
  // Start is the left end of a horizontal segment and the lower end of any other. Sorting and
  // joining rely on this, as they extend a run at its end only.
  if (std::fabs(dy) <= tol ? a.x > b.x : a.y > b.y) std::swap(a, b);
  // Checked before any slot is taken, so a refusal leaves the tables unchanged.
  if (c.nodeCount + 2 > kMaxNodes || c.segmentCount >= kMaxSegments) {
    refuse("＊ 寸法線 %s は、図形数が多すぎて図形分析できません。");
    return false;
  }
  int s = c.segmentCount++;
  int n0 = c.nodeCount++, n1 = c.nodeCount++;
  c.nodes[n0] = FigureNode{};
  c.nodes[n0].links[0] = {s, 0};
  c.nodes[n0].count = 1;
  c.nodes[n0].x = a.x;
  c.nodes[n0].y = a.y;
  c.nodes[n1] = FigureNode{};
  c.nodes[n1].links[0] = {s, 1};
  c.nodes[n1].count = 1;
  c.nodes[n1].x = b.x;
  c.nodes[n1].y = b.y;
  FigureSegment& seg = c.segments[s];
  seg = FigureSegment{};
  seg.start = n0;
  seg.end = n1;
  lineAngleAndConstant(a, b, &seg.angle, &seg.constant);
  return true;
}

bool addWidthTerminator(Point2D a, Point2D b, double width) {
  DimContext& c = gContext;
  if (c.circleCount >= kMaxCircles) {
    refuse("＊ 寸法線 %s は、丸の端末数が多すぎて図形分析できません。");
    return false;
  }
  double d = vecDistance2D(a, b);
  CircleTerminator& t = c.circles[c.circleCount++];
  Point2D m = midPoint2D(a, b);
  t.x = m.x;
  t.y = m.y;
  // The points are a diameter of the ring's centre line, so the hole is d - width across and the
  // outside d + width. Points 1 apart with width 1 leave no hole: kind 2, size 2. Zero width is
  // kind 1, and other widths are kind 3.
  t.kind = width == 0 ? 1 : std::fabs(width - d) < c.distTol ? 2 : 3;
  t.size = width + d;
  return true;
}

namespace {

// The vertices of the POLYLINE being read.
struct PolylineState {
  bool active = false;
  int flags = 0;
  double startWidth = 0, endWidth = 0;
  int vertices = 0;
  Point2D first{}, previous{};
  double previousBulge = 0;
};

bool endPolyline(PolylineState& p) {
  bool ok = true;
  // Bit 1 of the flags marks a closed polyline, whose last edge has no vertex of its own and is
  // added here.
  if (p.active && (p.flags & 1) && p.vertices >= 2) ok = addFigureSegment(p.previous, p.first, kKindVertex);
  p.active = false;
  return ok;
}

bool readVertex(PolylineState& p, int e) {
  // A vertex without its own widths takes those of the vertex before it, or of the POLYLINE for
  // the first one.
  p.startWidth = groupReal(e, 40, p.startWidth);
  p.endWidth = groupReal(e, 41, p.endWidth);
  Point2D at = groupPoint(e, 10);
  double bulge = groupReal(e, 42, 0.0);
  bool ok = true;
  if (p.vertices == 0) {
    p.first = at;
  } else if (p.flags == 1 && p.previousBulge == 1.0 && bulge == 1.0 && p.startWidth == p.endWidth) {
    // Two half circles of one width: a donut.
    ok = addWidthTerminator(p.previous, at, p.startWidth);
    // With the count back at zero, endPolyline adds no closing edge across the donut.
    p.vertices = 0;
    return ok;
  } else {
    // A bulge outside the donut case is not followed: the edge is entered as the straight chord.
    ok = addFigureSegment(p.previous, at, kKindVertex);
  }
  p.previous = at;
  p.previousBulge = bulge;
  ++p.vertices;
  return ok;
}

}  // namespace

bool readFigureEntities(int mode, double* textHeight) {
  DimContext& c = gContext;
  c.segmentCount = c.nodeCount = c.headCount = c.circleCount = 0;
  c.textHeight = -1.0;
  bool textSeen = false;
  PolylineState poly;
  for (int e = nextEntity(-1); e >= 0; e = nextEntity(e)) {
    int type = entityType(e);
    // The entity after the last vertex ends the polyline, so the closing edge is added before that
    // entity is handled.
    if (poly.active && type != DT_VERTEX && !endPolyline(poly)) return false;
    bool ok = true;
    switch (type) {
      case DT_LINE:
      case DT_3DLINE: ok = addFigureSegment(groupPoint(e, 10), groupPoint(e, 11), kKindLine); break;
      case DT_ATTDEF: refuse("＊ 寸法線 %s は、本来無いはずの要素 ATTDEF を持つため、図形分析しません。"); return false;
      case DT_TEXT:
      case DT_MTEXT:
        // The first text decides the height; later texts are ignored, and a first text without a
        // height gives 0, not -1.
        if (!textSeen) c.textHeight = groupReal(e, 40, 0.0);
        textSeen = true;
        break;
      case DT_POLYLINE:
        poly = PolylineState{};
        poly.active = true;
        poly.flags = groupInt(e, 70, 0);
        poly.startWidth = groupReal(e, 40, 0.0);
        poly.endWidth = groupReal(e, 41, 0.0);
        break;
      case DT_VERTEX:
        if (poly.active) ok = readVertex(poly, e);
        break;
      case DT_SOLID: {
        // SOLID corners are stored crosswise, so they are taken in the order 10, 12, 13, 11 to go
        // round the outline. Taken in code order, two of the edges would be diagonals.
        Point2D p[4] = {groupPoint(e, 10), groupPoint(e, 12), groupPoint(e, 13), groupPoint(e, 11)};
        for (int k = 0; ok && k < 4; ++k) ok = addFigureSegment(p[k], p[(k + 1) % 4], kKindSolid);
        break;
      }
      case DT_3DFACE: {
        // Bit k - 1 hides edge k: a value of 5 hides edges 1 and 3 and leaves 2 and 4.
        int hidden = groupInt(e, 70, 0);
        Point2D p[4] = {groupPoint(e, 10), groupPoint(e, 11), groupPoint(e, 12), groupPoint(e, 13)};
        for (int k = 1; ok && k <= 4; ++k)
          if (!(hidden & (1 << (k - 1)))) ok = addFigureSegment(p[k - 1], p[k % 4], kKind3dFace);
        break;
      }
      default: break;
    }
    if (!ok) return false;
  }
  if (poly.active && !endPolyline(poly)) return false;
  *textHeight = c.textHeight;
  // Both merges compare an entry with its followers in table order, so each needs its sort first.
  // Collinear joining also marks nodes as removed, which keeps them out of the node merge.
  sortSegments(compareSegmentsByDirection);
  if (!mergeCollinearSegments(mode)) return false;
  sortNodes();
  return mergeCoincidentNodes();
}

// ---------------------------------------------------------------- merging

namespace {

int liveLinks(int node) {
  const FigureNode& n = gContext.nodes[node];
  int k = 0;
  for (int i = 0; i < n.count; ++i) k += live(gContext.segments[n.links[i].segment]);
  return k;
}

// Both tests concern F's unbounded line, so segments with a gap between them still count as
// collinear.
bool collinear(int f, int g) {
  const DimContext& c = gContext;
  const FigureSegment &F = c.segments[f], &G = c.segments[g];
  return std::fabs(F.angle - G.angle) < c.angTol &&
         distanceToLineOrPoint(nodePoint(F.start), nodePoint(F.end), nodePoint(G.end)) < c.distTol;
}

bool sharesNode(int f, int g) {
  const FigureSegment &F = gContext.segments[f], &G = gContext.segments[g];
  return F.start == G.start || F.start == G.end || F.end == G.start || F.end == G.end;
}

// A run's first segment takes the run's farthest end.
void endRun(int f, int farthest) {
  DimContext& c = gContext;
  FigureSegment& F = c.segments[f];
  if (farthest == F.end) return;
  c.nodes[F.end].state = 9;
  F.end = farthest;
  FigureNode& n = c.nodes[farthest];
  n.state = 0;
  n.count = 1;
  n.links[0] = {f, 1};
}

// Joins each run of collinear segments into its first one; join tells which
// collinear pairs may be joined.
template <class Join>
void joinCollinearRuns(Join join) {
  DimContext& c = gContext;
  int f = nextLiveSegment(-1);
  if (f < 0) return;
  int farthest = c.segments[f].end;
  for (int g = nextLiveSegment(f); g >= 0; g = nextLiveSegment(g)) {
    // Each candidate is compared with the run's first segment, not with the previous one, so small
    // deviations do not add up along the run.
    if (collinear(f, g) && join(f, g)) {
      FigureSegment& G = c.segments[g];
      G.role = kRoleRemoved;
      c.nodes[G.start].state = 9;
      c.nodes[G.end].state = 9;
      bool horizontal = std::fabs(c.nodes[c.segments[f].end].y - c.nodes[c.segments[f].start].y) <= c.distTol;
      double now = horizontal ? c.nodes[farthest].x : c.nodes[farthest].y;
      double candidate = horizontal ? c.nodes[G.end].x : c.nodes[G.end].y;
      // A later segment may lie inside the run: after 0 to 10, a piece from 2 to 5 must not
      // shorten it. The start needs no such test because the sort puts the earliest one first.
      if (candidate > now) farthest = G.end;
      continue;
    }
    endRun(f, farthest);
    f = g;
    farthest = c.segments[g].end;
  }
  // The last run has no follower to close it, so it is closed after the loop.
  endRun(f, farthest);
}

}  // namespace

bool mergeCollinearSegments(int mode) {
  if (nextLiveSegment(-1) < 0) {
    refuse("＊ 寸法線 %s は、線が無いので、図形分析できません。");
    return false;
  }
  // Outside mode 1 collinearity is enough, so (0,0)-(2,0) and (5,0)-(9,0) become one segment from
  // 0 to 9. In mode 1 this pass asks for a shared node, and the next one for a segment of the pair
  // with both ends free.
  joinCollinearRuns([mode](int f, int g) { return mode != 1 || sharesNode(f, g); });
  if (mode == 1) {
    joinCollinearRuns([](int f, int g) {
      const FigureSegment &F = gContext.segments[f], &G = gContext.segments[g];
      return (liveLinks(F.start) == 1 && liveLinks(F.end) == 1) || (liveLinks(G.start) == 1 && liveLinks(G.end) == 1);
    });
  }
  return true;
}

bool mergeCoincidentNodes() {
  DimContext& c = gContext;
  int current = nextLiveNode(-1);
  if (current < 0) {
    refuse("＊ 寸法線 %s は、点が無いので、図形分析できません。");
    return false;
  }
  for (int n = nextLiveNode(current); n >= 0; n = nextLiveNode(n)) {
    FigureNode& into = c.nodes[current];
    FigureNode& from = c.nodes[n];
    // Nodes are compared with the first node of the group, whose position is kept unchanged; no
    // average is taken.
    if (std::fabs(from.x - into.x) > c.distTol || std::fabs(from.y - into.y) > c.distTol) {
      current = n;
      continue;
    }
    for (int k = 0; k < from.count; ++k) {
      // A refusal here leaves the tables partly merged, so the caller has to give up the figure.
      if (into.count >= kMaxLinksPerNode) {
        refuse("＊ 寸法線 %s は、１点から１１本以上の線が出ているため、図形分析できません。");
        return false;
      }
      NodeLink link = from.links[k];
      // The link and the segment's end must change together, as either side may be used to find
      // the other.
      into.links[into.count++] = link;
      FigureSegment& s = c.segments[link.segment];
      (link.end == 0 ? s.start : s.end) = current;
    }
    from.count = 0;
    from.state = 9;
  }
  return true;
}

// ------------------------------------------------------------ dots and heads

namespace {

// The other end of a segment seen from a node.
int otherEnd(int segment, int node) {
  const FigureSegment& s = gContext.segments[segment];
  return s.start == node ? s.end : s.start;
}

// Depends on the way the segment is walked, unlike the stored angle, which is folded below 180 and
// so cannot tell one way from the other.
double travelDirection(int from, int to) {
  Point2D a = nodePoint(from), b = nodePoint(to);
  return normalizeDeg(std::atan2(b.y - a.y, b.x - a.x) * kRadToDeg);
}

// Follows the chain of two-segment nodes from the segment's start; the number
// of sides when it closes as a regular polygon, else 0. The chain's segments
// go to chain[].
int walkRegularPolygon(int first, int* chain) {
  const DimContext& c = gContext;
  const int start = c.segments[first].start;
  const double side = segmentLength(first);
  int node = c.segments[first].end, segment = first;
  double direction = travelDirection(start, node), firstTurn = 0;
  bool spoiled = false;
  int n = 1;
  chain[0] = first;
  for (;;) {
    const FigureNode& here = c.nodes[node];
    // A corner where a further line is attached has more than two links, so such an outline is not
    // taken for a dot.
    if (here.count != 2) return 0;
    int next = here.links[0].segment == segment ? here.links[1].segment : here.links[0].segment;
    if (!live(c.segments[next]) || next == segment) return 0;
    int nextNode = otherEnd(next, node);
    double nextDirection = travelDirection(node, nextNode);
    double turn = normalizeDeg(nextDirection - direction);
    if (n == 1)
      firstTurn = turn;
    else if (std::fabs(turn - firstTurn) > c.angTol)
      spoiled = true;
    if (std::fabs(segmentLength(next) - side) > c.distTol) spoiled = true;
    if (next == first) break;  // back at the start, its corner compared too
    // Keeps chain within its size if the walk does not come back to the first segment.
    if (n >= kMaxSegments) return 0;
    chain[n++] = next;
    node = nextNode;
    segment = next;
    direction = nextDirection;
  }
  return spoiled ? 0 : n;
}

bool findPolygonDots() {
  DimContext& c = gContext;
  for (int s = nextLiveSegment(-1); s >= 0; s = nextLiveSegment(s)) {
    const FigureSegment& seg = c.segments[s];
    if (c.nodes[seg.start].count != 2 || c.nodes[seg.end].count != 2) continue;
    int chain[kMaxSegments];
    int n = walkRegularPolygon(s, chain);
    if (n < 4) continue;  // triangles are left for the arrow heads
    if (c.circleCount >= kMaxCircles) {
      refuse("＊ 寸法線 %s は、丸の端末数が多すぎて図形分析できません。");
      return false;
    }
    // For a square of side 1 the two diameters are 1.4142 and 1, so the size becomes about 1.2071.
    double side = segmentLength(s);
    CircleTerminator& dot = c.circles[c.circleCount++];
    dot.x = c.nodes[seg.start].x;
    dot.y = c.nodes[seg.start].y;
    dot.kind = 4;
    // The mean of the circumscribed and inscribed diameters.
    dot.size = side * (1 / std::sin(M_PI / n) + 1 / std::tan(M_PI / n)) / 2;
    // Sides and corners are removed before the arrow head search; otherwise the two equal sides
    // meeting at each corner would be taken for a head.
    for (int k = 0; k < n; ++k) {
      FigureSegment& member = c.segments[chain[k]];
      member.role = kRoleRemoved;
      c.nodes[member.start].state = 9;
      c.nodes[member.end].state = 9;
    }
  }
  return true;
}

}  // namespace

// Sorts the live segments at the node by length and takes each run of exactly two equal lengths as
// a head with its tip here. Lengths 3, 3 and 20 give one head, with the 20 left over. Finding none
// still returns true; false means refusal.
bool detectArrowHeadAtNode(int node) {
  DimContext& c = gContext;
  FigureNode& n = c.nodes[node];
  int order[kMaxLinksPerNode], count = 0;
  for (int k = 0; k < n.count; ++k)
    if (live(c.segments[n.links[k].segment])) order[count++] = n.links[k].segment;
  sortOrder(order, count, [](int a, int b) { return compareSegmentsByLength(a, b) > 0; });
  int run = 1, nearMisses = 0;
  double largestMiss = 0;
  bool headFound = false;
  // The extra step at i = count closes the last run; there is no segment to read then, so the
  // length is set to 0.
  for (int i = 1; i <= count; ++i) {
    double previous = segmentLength(order[i - 1]);
    double length = i < count ? segmentLength(order[i]) : 0.0;
    double diff = std::fabs(length - previous);
    if (i < count && diff <= c.distTol) {
      ++run;
      continue;
    }
    if (run == 2) {
      int a = order[i - 2], b = order[i - 1];
      for (int side : {a, b})
        if (c.segments[side].start != node && c.segments[side].end != node) {
          refuse("＊ 寸法線 %s は、矢印頂点が不明なため、図形分析できません。");
          return false;
        }
      if (c.headCount >= kMaxArrowHeads) {
        refuse("＊ 寸法線 %s は、図形数が多すぎて図形分析できません。");
        return false;
      }
      ArrowHead& h = c.heads[c.headCount++];
      h.tip = node;
      h.corners[0] = otherEnd(a, node);
      h.corners[1] = otherEnd(b, node);
      h.sides[0] = a;
      h.sides[1] = b;
      h.state = 0;
      c.segments[a].role = c.segments[b].role = kRoleNewArrowSide;
      h.cx = (n.x + c.nodes[h.corners[0]].x + c.nodes[h.corners[1]].x) / 3;
      h.cy = (n.y + c.nodes[h.corners[0]].y + c.nodes[h.corners[1]].y) / 3;
      headFound = true;
    } else if (run >= 3) {
      refuse("＊ 寸法線 %s は、３本以上の同じ長さの線で端点が重なるため、図形分析できません。");
      return false;
    }
    // Lengths that differ by more than the tolerance but under 1% of the shorter one are counted
    // for a hint: 100 and 100.5 differ by 0.5, which is below 1. The note goes out only if the
    // node has no head.
    if (i < count && diff < 0.01 * std::min(length, previous)) {
      ++nearMisses;
      largestMiss = std::max(largestMiss, diff);
    }
    run = 1;
  }
  if (!headFound && nearMisses > 0)
    logDimNote(LogText("： 寸法線 %s は、距離の精度を %lg 以上にすると、点（%lg，%lg）上で端末記号が %d 個増加します。",
                       c.blockName, largestMiss, n.x, n.y, nearMisses)
                   .c_str());
  return true;
}

bool findArrowHeads() {
  // Visiting nodes in sorted order also fixes the order of the heads, by x of the tip and then by
  // y.
  sortNodes();
  if (nextLiveNode(-1) < 0) {
    refuse("＊ 寸法線 %s は、分析に用いる点が無いため、図形分析できません。");
    return false;
  }
  for (int n = nextLiveNode(-1); n >= 0; n = nextLiveNode(n))
    if (gContext.nodes[n].count >= 2 && !detectArrowHeadAtNode(n)) return false;
  return true;
}

// The order matters: dots need merged nodes, and heads need the dots' sides gone. The text height
// is already set when a later stage fails, so it alone does not show success.
bool collectFigureElements(int mode, double* textHeight) {
  return readFigureEntities(mode, textHeight) && findPolygonDots() && findArrowHeads();
}

}  // namespace tessaly::dim
