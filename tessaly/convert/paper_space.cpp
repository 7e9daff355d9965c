/*
 * Flattens model space and paper space into a single paper space. combineSpaces takes paper space
 * and viewports out of ENTITIES, explodes what remains into simple figures, places a copy of them
 * through each viewport's transform, clips it to the frame and writes it as a block with an insert
 * and a border. The geometry functions serve that path, and DatList owns the data sets while they
 * move between lists. Placing and clipping both build their results in the shared work array, so
 * these must be taken out before the next user starts filling it.
 */
#include "convert/paper_space.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/memory.h"
#include "base/settings.h"
#include "convert/builders.h"
#include "convert/placement.h"
#include "convert/plane_geometry.h"
#include "convert/single_figures.h"
#include "convert/steps.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/text.h"
#include "explode/inserts.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double realOr(const Dat& dat, int code, double def) { return lgcGetDVal(componentField(dat, code), def); }
Point3D pointOf(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  return f ? dxfValVecToPoint(f) : Point3D{0, 0, 0};
}
// One present part, x or y, is enough; the y part lies 10 bytes after x.
bool hasPoint(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  return f && (fieldPresent(f) || fieldPresent(f + 10));
}
// Does nothing for a type that has no field of this code.
void setPoint(Dat& dat, int code, Point3D p) {
  if (char* f = componentField(dat, code)) setDxfPoint(f, p);
}
Point2D flat(Point3D p) { return {p.x, p.y}; }

// A fresh data set of the type in the work array at index at, with the source's
// line and attributes and, when asked, its handle; the fields of codes copied.
Dat& rebuildAs(int at, int type, const Dat& from, bool withHandle, std::initializer_list<int> codes) {
  Dat& dat = workDat(at);
  // The target slot is emptied before from is read, so from may not itself be the data set at that
  // index.
  lgcClearDATs(&dat, 1);
  lgcSetDatCont(&dat, from.line, withHandle ? from.handleLow : 0, withHandle ? from.handleHigh : 0,
                static_cast<int16_t>(type), &from.attr, lgcNewComponent(type, 1), 0, nullptr, nullptr, nullptr, nullptr,
                0);
  for (int code : codes) {
    const char* src = componentField(from, code);
    char* dst = componentField(dat, code);
    if (!src || !dst) continue;
    // Codes 10 and 210 are vectors and the others single reals. Another vector code has to be
    // added here, or only one real's worth of it would be copied.
    std::size_t size = code == 10 || code == 210 ? sizeof(DxfValVec) : sizeof(DxfRealVal);
    std::memcpy(dst, src, size);
  }
  return dat;
}

// The cross product over the edge length is the signed distance to the edge, negative on its
// right. For the edge (0, 0) to (10, 0), the point (5, -2) gives -20 / 10 = -2 and is outside,
// while (5, -1e-7) is within the tolerance. An edge of no length excludes nothing.
bool outside(Point2D p, const BoxEdge& e) {
  Point2D d = vecSub2D(e.to, e.from);
  double length = vecLength2D(d);
  return length > 1e-200 && vecCross2D(d, vecSub2D(p, e.from)) / length < -1e-6;
}

}  // namespace

// Releases its own contents before taking the other's, and leaves the other empty so that only one
// list frees the array.
DatList& DatList::operator=(DatList&& other) noexcept {
  if (this != &other) {
    clear();
    dats = std::exchange(other.dats, nullptr);
    count = std::exchange(other.count, 0);
    capacity = std::exchange(other.capacity, 0);
  }
  return *this;
}

// Moves the data set by raw copy and zeroes the source, so what it points to keeps a single owner.
// The emptied source can be cleared or filled again.
void DatList::take(Dat& dat) {
  if (count == capacity) {
    // Doubling while growing copies the array; from a megabyte on the array is
    // a mapping that grows in place, so it grows by an eighth and leaves little
    // room unused (a rebuilt ENTITIES record holds most of a drawing).
    constexpr int kMappedDats = static_cast<int>((1u << 20) / sizeof(Dat));
    capacity = capacity < 16 ? 16 : capacity < kMappedDats ? capacity * 2 : capacity + capacity / 8;
    dats = memReallocArray(dats, capacity);
  }
  dats[count++] = dat;
  std::memset(&dat, 0, sizeof dat);
}

// Releases what the data sets own as well as the array, and leaves an empty list that can be used
// again.
void DatList::clear() {
  if (dats) lgcClearDATs(dats, count);
  memFree(dats);
  dats = nullptr;
  count = capacity = 0;
}

// An absent space field means model space; only a present 1 means paper space.
int isModelSpaceDat(const CommonAttr& attr) { return fieldPresent(&attr.space) && fieldInt(&attr.space) == 1 ? 0 : 1; }

// Compares the entity's layer name with the viewport's frozen layers. Something other than a
// viewport, or one without data, hides nothing.
int isLayerShownInViewport(const Dat& dat, const Dat& viewport) {
  if (viewport.type != DT_VIEWPORT || !viewport.component) return 1;
  // An entity without a layer field lies on layer "0", so freezing "0" hides it.
  const char* layer = fieldPresent(&dat.attr.layer) ? strText(fieldInt(&dat.attr.layer)) : "0";
  int n = componentCount(viewport.component, VIEWPORT_FROZEN_COUNT);
  const char* names = componentPointer<const char>(viewport.component, VIEWPORT_FROZEN_FLAGS);
  for (int i = 0; names && i < n; ++i)
    if (acadStricmp(strText(fieldInt(names + i * sizeof(DxfIntVal))), layer) == 0) return 0;
  return 1;
}

// Starts a neutral context carrying the entity's own attributes. Absent ones become layer "0",
// colour 256 (BYLAYER) and linetype BYLAYER, and paperSpace is set because the copies end up
// there.
void initContextFromDat(PlacementContext& c, const Dat& dat) {
  resetPlacementContext(c);
  c.mirrorSign = 1.0;
  c.layer = fieldPresent(&dat.attr.layer) ? fieldInt(&dat.attr.layer) : SID_LAYER0;
  c.colour = fieldPresent(&dat.attr.color) ? fieldInt(&dat.attr.color) : 256;
  c.linetype = fieldPresent(&dat.attr.linetype) ? fieldInt(&dat.attr.linetype) : SID_BYLAYER;
  c.layerColour = c.colour;
  c.layerLinetype = c.linetype;
  c.paperSpace = 1;
  c.sourceKind = PLACE_OTHER;
  c.attributesFollow = 0;
}

// Builds the view from six simple placements, of which stack[5] acts first and stack[0] last:
// scale, turn to the view direction, tilt, target to the origin, twist, and shift into the frame.
// The caller also needs stack itself, to pass on to transformEntityCopy.
void viewportTransform(PlacementContext& result, PlacementContext stack[6], const Dat& dat, const Dat& vp) {
  const double cx = realOr(vp, 10, 0), cy = realOr(vp, 20, 0), height = realOr(vp, 41, 0);
  const double vcx = realOr(vp, 12, 0), vcy = realOr(vp, 22, 0), viewHeight = realOr(vp, 45, 0);
  const double dx = realOr(vp, 16, 0), dy = realOr(vp, 26, 0), dz = realOr(vp, 36, 0);
  const Point3D target = pointOf(vp, 17);
  const double twist = realOr(vp, 51, 0) * kDegToRad;

  // Paper units per model unit: a frame 200 high showing a view 1000 high gives 0.2. A view height
  // of zero gives 0 instead of a division by zero.
  const double k = std::fabs(viewHeight) < 1e-200 ? 0.0 : height / viewHeight;
  // Turns the view direction to point down the y axis. For (0, -1, 0) atan2 gives -90 degrees and
  // a is 0; for (1, 0, 0) a is -90 degrees. Straight from above there is no direction to turn.
  const double a = std::fabs(dx) < 1e-200 && std::fabs(dy) < 1e-200 ? 0.0 : -(std::atan2(dy, dx) + 1.570796327);
  // Elevation of the view direction. A plan view (0, 0, 1) gives 90 degrees, which makes the tilt
  // below in effect the identity.
  const double e = std::fabs(dz) < 1e-200 ? 0.0 : std::atan2(dz, std::sqrt(dx * dx + dy * dy));

  for (int i = 0; i < 6; ++i) initContextFromDat(stack[i], dat);
  // Points are multiplied as row vectors, so row 3 of the matrix holds the shift.
  auto translate = [](PlacementContext& c, double x, double y) {
    c.matrix.m[3][0] = c.insertion.x = x;
    c.matrix.m[3][1] = c.insertion.y = y;
  };
  // With row vectors these four terms turn counterclockwise for a positive angle.
  auto turn = [](PlacementContext& c, double angle) {
    c.matrix.m[0][0] = std::cos(angle);
    c.matrix.m[0][1] = std::sin(angle);
    c.matrix.m[1][0] = -std::sin(angle);
    c.matrix.m[1][1] = std::cos(angle);
  };
  PlacementContext& scale = stack[5];
  scale.matrix.m[0][0] = scale.matrix.m[1][1] = scale.matrix.m[2][2] = k;
  scale.scale = {k, k, k};
  PlacementContext& rotation = stack[4];
  turn(rotation, a);
  rotation.rotation = normalizeDeg(a * kRadToDeg + 90);
  PlacementContext& tilt = stack[3];
  // The new y is y sin e + z cos e, less the scaled height of the target; height shows on paper
  // only as far as the view is tilted.
  tilt.matrix.m[1][1] = std::sin(e);
  tilt.matrix.m[2][1] = std::cos(e);
  tilt.matrix.m[3][1] = tilt.insertion.y = -k * target.z * std::cos(e);
  tilt.scale.y = std::sin(e);
  // Where the target lands after scale, turn and tilt. Shifting it back to the origin makes the
  // twist turn about the target.
  Point3D t = transformPoint(transformPoint(transformPoint(target, scale.matrix), rotation.matrix), tilt.matrix);
  translate(stack[2], -t.x, -t.y);
  turn(stack[1], twist);
  stack[1].rotation = twist * kRadToDeg;
  // Brings the scaled view centre onto the frame's centre. With cx = 100, k = 0.2 and vcx = 50 the
  // shift is 90, and 90 + 0.2 * 50 is 100 again.
  translate(stack[0], cx - k * vcx, cy - k * vcy);

  result = stack[0];
  for (int i = 1; i < 6; ++i) combinePlacementContexts(result, stack[i], result, 1);
}

// Width and height are full sizes, hence the halves: a frame of 200 by 80 around (100, 50) spans x
// 0 to 200 and y 10 to 90.
ViewportBox viewportBox(const Dat& vp) {
  double cx = realOr(vp, 10, 0), cy = realOr(vp, 20, 0), w = realOr(vp, 40, 0) / 2, h = realOr(vp, 41, 0) / 2;
  return {cx - w, cy - h, cx + w, cy + h};
}

// The edges run counterclockwise, which outside relies on: the inside must lie to the left of
// each.
BoxEdges boxEdges(const ViewportBox& b) {
  Point2D p0{b.xmin, b.ymin}, p1{b.xmax, b.ymin}, p2{b.xmax, b.ymax}, p3{b.xmin, b.ymax};
  return {BoxEdge{p0, p1}, BoxEdge{p1, p2}, BoxEdge{p2, p3}, BoxEdge{p3, p0}};
}

// Points on the border count as inside, without a tolerance.
int pointInBox(Point2D p, const ViewportBox& b) {
  return b.xmin <= p.x && p.x <= b.xmax && b.ymin <= p.y && p.y <= b.ymax ? 1 : 0;
}

// Cuts the segment at one edge after another, changing s and e in place. In a box from 0 to 10,
// the segment (-5, 5, 0) to (5, 5, 10) meets the left edge halfway, so s becomes (0, 5, 5).
// Returns 0 when nothing of it is inside; s and e may have been changed even then.
int clipSegmentToBox(Point3D& s, Point3D& e, const BoxEdges& edges) {
  for (const BoxEdge& edge : edges) {
    Point2D cross;
    if (intersectLines2D(flat(s), flat(e), edge.from, edge.to, 1, 1, &cross) != 1) continue;
    Point3D& end = outside(flat(s), edge) ? s : e;
    // Neither end lies beyond this edge, so the crossing is a mere touch and nothing is cut.
    if (!outside(flat(end), edge)) continue;
    // z follows the segment to the crossing.
    double length = vecDistance2D(flat(s), flat(e));
    double t = length > 1e-200 ? vecDistance2D(flat(s), cross) / length : 0;
    end = {cross.x, cross.y, s.z + (e.z - s.z) * t};
  }
  // A segment that misses the box was never cut and still has an end outside.
  for (const BoxEdge& edge : edges)
    if (outside(flat(s), edge) || outside(flat(e), edge)) return 0;
  return 1;
}

int lineBoxIntersections(Point2D p1, Point2D p2, const BoxEdges& edges, Point2D* q1, Point2D* q2) {
  Point2D found[2];
  int n = 0;
  for (const BoxEdge& edge : edges) {
    Point2D p;
    // The 0 leaves the line through p1 and p2 unbounded, while the 1 keeps the crossing on the
    // edge.
    if (intersectLines2D(p1, p2, edge.from, edge.to, 0, 1, &p) != 1) continue;
    bool seen = false;
    for (int i = 0; i < n; ++i) seen = seen || pointsEqual2D(found[i], p);
    // A line through a corner meets two edges at one point, which counts once. Touching only a
    // corner therefore finds a single point and gives 0.
    if (seen) continue;
    if (n == 2) return 0;
    found[n++] = p;
  }
  if (n != 2) return 0;
  *q1 = found[0];
  *q2 = found[1];
  return 1;
}

// When a exceeds b the arc runs through angle 0 and the plain mean lies opposite it: 350 and 10
// degrees average 180, and half a turn more gives 360, which is on the arc.
Point2D arcMidPoint(Point2D centre, double radius, double a, double b) {
  double mid = (a + b) / 2 + (a > b ? kTwoPi / 2 : 0);
  return {centre.x + radius * std::cos(mid), centre.y + radius * std::sin(mid)};
}

// Keeps the angles ascending from start, even past a full turn: with start 300 degrees, an angle
// of 30 is stored as 390. An angle within 1e-9 of a neighbour is ignored. The array needs room for
// one more entry.
void insertArcSplitPoints(double* angles, int& count, double start, double angle) {
  double offset = normalizeRad(angle - start);
  int at = 0;
  while (at < count && angles[at] - start < offset) ++at;
  if ((at < count && angles[at] - start - offset < 1e-9) || (at > 0 && offset - (angles[at - 1] - start) < 1e-9))
    return;
  std::memmove(angles + at + 1, angles + at, sizeof(double) * (count - at));
  angles[at] = start + offset;
  ++count;
}

// Returns -1 when the curve can stay as it is, 0 when nothing is visible, and otherwise the number
// of ARCs written to the work array from at on.
int clipArcToBox(int at, const Dat& curve, const BoxEdges& edges, const ViewportBox& box) {
  const Point3D c3 = pointOf(curve, 10);
  const Point2D c{c3.x, c3.y};
  const double r = realOr(curve, 40, 0);
  // Tests the whole circle even for an ARC. An arc that is inside although its circle reaches out
  // is rebuilt below as one piece.
  if (box.xmin <= c.x - r && c.x + r <= box.xmax && box.ymin <= c.y - r && c.y + r <= box.ymax) return -1;

  const bool circle = curve.type == DT_CIRCLE;
  double start = 0, sweep = kTwoPi;
  // A circle is split from its first crossing, so no visible piece is broken at an arbitrary
  // start. With no crossing it lies outside the box or surrounds it, and nothing shows.
  if (circle) {
    bool crossed = false;
    for (const BoxEdge& edge : edges) {
      Point2D q;
      if (intersectLineCircle(edge.from, edge.to, c, r, 1, &q, nullptr) > 0) {
        start = std::atan2(q.y - c.y, q.x - c.x);
        crossed = true;
        break;
      }
    }
    if (!crossed) return 0;
  } else {
    start = realOr(curve, 50, 0) * kDegToRad;
    // From 350 to 10 degrees the span is 20. Equal start and end angles give a span of 0, and the
    // full turn set above stays.
    double span = normalizeRad(realOr(curve, 51, 0) * kDegToRad - start);
    if (span > 1e-6) sweep = span;
  }
  const double end = start + sweep;

  // The ends and at most eight crossings.
  double split[10];
  int n = 0;
  split[n++] = start;
  for (const BoxEdge& edge : edges) {
    Point2D q[2];
    int found = circle ? intersectLineCircle(edge.from, edge.to, c, r, 1, &q[0], &q[1])
                       : intersectLineArc(edge.from, edge.to, c, r, start, end, 1, &q[0], &q[1]);
    for (int i = 0; i < found; ++i) {
      double angle = std::atan2(q[i].y - c.y, q[i].x - c.x);
      // Crossings at the very end are left out, because end is appended separately after the loop.
      if (normalizeRad(angle - start) < sweep - 1e-9) insertArcSplitPoints(split, n, start, angle);
    }
  }
  split[n++] = end;

  int pieces = 0;
  for (int i = 0; i + 1 < n; ++i) {
    // No edge is crossed between neighbouring split points, so the middle of a piece decides for
    // the whole of it.
    if (split[i + 1] - split[i] < 1e-9 || !pointInBox(arcMidPoint(c, r, split[i], split[i + 1]), box)) continue;
    // Only the first piece takes the handle, since two pieces must not share one.
    Dat& arc = rebuildAs(at + pieces, DT_ARC, curve, pieces == 0, {10, 40, 39, 210});
    // Split angles may lie beyond a full turn and are brought back into range here.
    lgcChgDXFVAL_FLT(componentField(arc, 50), normalizeDeg(split[i] * kRadToDeg), 0);
    lgcChgDXFVAL_FLT(componentField(arc, 51), normalizeDeg(split[i + 1] * kRadToDeg), 0);
    ++pieces;
  }
  return pieces;
}

// Moves what is visible into a new list. Types without a case are dropped, so compound entities
// must have been exploded before this runs.
void clipToViewport(DatList& dats, const Dat& viewport) {
  const ViewportBox box = viewportBox(viewport);
  const BoxEdges edges = boxEdges(box);
  auto inBox = [&](const Dat& dat, int code) { return pointInBox(flat(pointOf(dat, code)), box) == 1; };
  DatList kept;
  for (int i = 0; i < dats.count; ++i) {
    Dat& dat = dats.dats[i];
    switch (dat.type) {
      case DT_LINE:
      case DT_3DLINE: {
        Point3D s = pointOf(dat, 10), e = pointOf(dat, 11);
        if (!clipSegmentToBox(s, e, edges)) break;
        setPoint(dat, 10, s);
        setPoint(dat, 11, e);
        kept.take(dat);
        break;
      }
      case DT_ARC:
      case DT_CIRCLE: {
        int pieces = clipArcToBox(0, dat, edges, box);
        if (pieces < 0) kept.take(dat);
        // The pieces sit in the work array from index 0; taking them empties it for the next
        // curve.
        for (int p = 0; p < pieces; ++p) kept.take(workDat(p));
        break;
      }
      case DT_TEXT:
      case DT_ATTDEF:
      case DT_ATTRIB:
        // Only an alignment point the text holds counts: an absent one reads as the origin.
        if (inBox(dat, 10) || (hasPoint(dat, 11) && inBox(dat, 11))) kept.take(dat);
        break;
      case DT_POINT:
      case DT_SHAPE:
      case DT_IMAGE:
        if (inBox(dat, 10)) kept.take(dat);
        break;
      case DT_RAY:
      case DT_XLINE: {
        Point3D base = pointOf(dat, 10), dir = hasPoint(dat, 11) ? pointOf(dat, 11) : Point3D{1, 0, 0};
        Point2D b = flat(base), u = vecNormalize2D(flat(dir)), p1, p2;
        if (!lineBoxIntersections(b, vecAdd2D(b, u), edges, &p1, &p2)) break;
        // Signed distances from the base along the direction; a negative one lies behind the base,
        // where a ray does not reach.
        double t1 = vecDot2D(vecSub2D(p1, b), u), t2 = vecDot2D(vecSub2D(p2, b), u);
        if (dat.type == DT_RAY && t1 < 0 && t2 < 0) break;
        if (dat.type == DT_RAY && t2 < 0) p2 = b;  // the ray starts inside: P1 to its base
        // P1 lies behind the base, so the old P2 becomes the start and the base the end. Both
        // cannot be behind here, as that case has left above.
        if (dat.type == DT_RAY && t1 < 0) p1 = std::exchange(p2, b);
        Dat& line = rebuildAs(0, DT_LINE, dat, true, {});
        setPoint(line, 10, {p1.x, p1.y, base.z});
        setPoint(line, 11, {p2.x, p2.y, base.z});
        kept.take(line);
        break;
      }
      // These are kept whole wherever they lie, with no test against the box.
      case DT_3DSOLID:
      case DT_BODY:
      case DT_REGION:
      case DT_OLEFRAME:
      case DT_OLE2FRAME:
      case DT_XRECORD:
      case DT_ZOMBIE_ENTITY:
      case DT_PROXY_ENTITY: kept.take(dat); break;
      default: break;
    }
  }
  // The assignment frees the old list together with the data sets that were not taken over.
  dats = std::move(kept);
}

namespace {

// The slot holds a data set of the type in its BLOCK or ENTITIES list.
bool slotHolds(int slot, int type) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      if (dbSearchDatIDByType(&list->records[r], type, 0) >= 0) return true;
  }
  return false;
}

// Sets an integer setting for the life of the scope.
class SettingScope {
 public:
  // The old value comes back on every way out of the scope, early returns included.
  SettingScope(int32_t& setting, int32_t value) : setting_(setting), saved_(setting) { setting = value; }
  ~SettingScope() { setting_ = saved_; }
  // A copy would restore the setting a second time, so copying is ruled out.
  SettingScope(const SettingScope&) = delete;
  SettingScope& operator=(const SettingScope&) = delete;

 private:
  int32_t& setting_;
  int32_t saved_;
};

// Explodes the data set at index of an ENTITIES record; true when the walk is to
// look at the same position again (the data set there was replaced or deleted).
bool explodeEntity(int slot, int r, int i, bool& toleranceExploded) {
  ExplodeSteps& x = explodeSteps();
  CnvSettings& s = currentSettings();
  Cts& rec = listEntry(slot, LK_ENTITIES)->records[r];
  // A copy, because the explosion may overwrite or remove the original; its plain fields are
  // compared at the end.
  const Dat before = rec.dats[i];
  const int count = rec.datCount;
  switch (before.type) {
    case DT_POLYLINE: {
      if (s.DONUT_CNV != 0 && convertDonut(slot, LK_ENTITIES, r, i) > 0) return true;
      SettingScope plain(s.OEMSPEC, 0);
      return requireStep(x.explodePolyline, "explodePolyline")(slot, LK_ENTITIES, r, i, 0, 1) > 0;
    }
    case DT_SOLID:
      // The fill is made while the SOLID still exists, before the shared outline case replaces it.
      if (s.SOLID_CNV == 1) requireStep(x.addSolidFill, "addSolidFill")(slot, LK_ENTITIES, r, i);
      [[fallthrough]];
    case DT_TRACE: outlineSolidOrTrace(slot, LK_ENTITIES, r, i, 0); return true;
    case DT_3DFACE: explode3dFace(slot, LK_ENTITIES, r, i); return true;
    case DT_SPLINE: {
      SettingScope polyline(s.POLYLINE_CNV, 1);
      requireStep(x.explodeSpline, "explodeSpline")(slot, LK_ENTITIES, r, i);
      return true;
    }
    case DT_LWPOLYLINE: return lwpolylineToPolyline(slot, LK_ENTITIES, r, i, 0) != 0;
    case DT_MLINE: requireStep(x.explodeMline, "explodeMline")(slot, LK_ENTITIES, r, i, 0); break;
    case DT_ELLIPSE: requireStep(x.convertEllipseEntity, "convertEllipseEntity")(slot, LK_ENTITIES, r, i, 0); break;
    case DT_MTEXT: requireStep(x.explodeMtext, "explodeMtext")(slot, LK_ENTITIES, r, i, 0); break;
    case DT_LEADER: requireStep(x.convertLeader, "convertLeader")(slot, LK_ENTITIES, r, i, 0); break;
    case DT_TOLERANCE:
      requireStep(x.explodeTolerance, "explodeTolerance")(slot, LK_ENTITIES, r, i, 0);
      // Asks explodeModelSpace for another pass, in which INSERTs left by the explosion are
      // converted in turn.
      toleranceExploded = true;
      break;
    case DT_HATCH: requireStep(x.explodeHatch, "explodeHatch")(slot, LK_ENTITIES, r, i, 0); break;
    case DT_ZOMBIE_ENTITY:
    case DT_IMAGE:
    case DT_PROXY_ENTITY:
    case DT_RTEXT:
    // Deletion moves the next data set to index i, so the walk has to look at i again.
    case DT_WIPEOUT: dbDelete(slot, 3, &rec, i, 1); return true;
    default: return false;
  }
  // An explosion that left the data set as it was (nothing replaced or deleted) is passed.
  const Dat& now = rec.dats[i];
  // Returning true for an unchanged data set would make the walk meet it at the same index
  // forever.
  return !(rec.datCount == count && now.type == before.type && now.line == before.line &&
           now.handleLow == before.handleLow && now.handleHigh == before.handleHigh);
}

}  // namespace

void explodeModelSpace(int slot) {
  ExplodeSteps& x = explodeSteps();
  // The symbol blocks are made, and cleared up, only for a drawing with tolerances: the
  // clear-up deletes by the names of the last blocks made, which would otherwise be those
  // of an earlier drawing.
  const bool tolerances = slotHolds(slot, DT_TOLERANCE);
  if (tolerances) requireStep(x.makeGdtSymbolBlocks, "makeGdtSymbolBlocks")(slot);
  // The dimension and reference explosions run only when the slot holds their entities:
  // with none they change nothing and would only walk the whole slot.
  if (slotHolds(slot, DT_DIMENSION)) requireStep(x.convertDimensionsBySettings, "convertDimensionsBySettings")(1);
  // Each pass converts inserts first and then walks the entities; it repeats as long as a pass
  // exploded a TOLERANCE.
  for (bool again = true; again;) {
    again = false;
    if (slotHolds(slot, DT_INSERT)) convertInsertsBySettings(0);
    DbListEntry* list = listEntry(slot, LK_ENTITIES);
    for (int r = 0; list && r < list->count; ++r)
      for (int i = 0; i < list->records[r].datCount;)
        if (!explodeEntity(slot, r, i, again)) ++i;
  }
  if (tolerances) requireStep(x.removeUnusedGdtSymbolBlocks, "removeUnusedGdtSymbolBlocks")(slot);
}

namespace {

// The attributes of what the combination adds to paper space.
CommonAttr paperSpaceAttr(const CommonAttr& base) {
  CommonAttr attr = base;
  lgcSetDXFVAL_INT(&attr.space, 1, DXFVAL_PRESENT);
  return attr;
}

// The ENTITIES record everything ends in (made when the list has none).
Cts& entitiesRecord(int slot) {
  // The list itself must exist; only its first record is made on demand.
  DbListEntry* list = listOf(slot, LK_ENTITIES);
  if (list->count == 0) {
    Cts empty{};
    dbInsert(slot, 2, list, 0, &empty, 1);
  }
  return list->records[0];
}

// The caller keeps ownership of dats and clears the list itself. The name may be changed to make
// it unique among the blocks.
void appendBlockInsert(int slot, const DatList& dats, const char* name, const char* base) {
  std::string unique = name;
  makeUniqueName(slot, LK_BLOCK, unique, base);
  CommonAttr attr = paperSpaceAttr(db().blockCommonAttr);
  addBlockWithInsert(slot, dats.dats, dats.count, unique.c_str(), 0, 0, LK_ENTITIES, 0, -1, {0, 0, 0}, {1, 1, 1},
                     {1, 0}, nullptr, &attr, 0);
}

}  // namespace

// Draws the frame as a closed polyline with the viewport's layer, linetype and colour, and puts it
// at the end of the first ENTITIES record.
void addViewportBorder(int slot, const Dat& vp) {
  const double cx = realOr(vp, 10, 0), cy = realOr(vp, 20, 0), z = realOr(vp, 30, 0);
  const double w = realOr(vp, 40, 0) / 2, h = realOr(vp, 41, 0) / 2;
  const Point3D corners[4] = {{cx - w, cy + h, z}, {cx - w, cy - h, z}, {cx + w, cy - h, z}, {cx + w, cy + h, z}};
  CommonAttr attr = paperSpaceAttr(db().defaultCommonAttr);
  attr.layer = vp.attr.layer;
  attr.linetype = vp.attr.linetype;
  attr.color = vp.attr.color;
  int n = addPolyline(0, 4, corners, nullptr, 1, nullptr, nullptr, &attr, 0, 0, nullptr);
  Cts& rec = entitiesRecord(slot);
  dbInsert(slot, 3, &rec, rec.datCount, &workDat(0), n);
  lgcClearDATs(&workDat(0), n);
}

void combineSpaces(int slot) {
  DbListEntry* list = listOf(slot, LK_ENTITIES);
  if (!list) return;
  CnvSettings& s = currentSettings();
  // Forced on for this run whatever the job asked for, and restored on return, because clipping
  // has no case for INSERT or DIMENSION.
  SettingScope general(s.BLKCNV_GENERAL, 1), distort(s.BLKCNV_DISTORT, 1), mirror(s.BLKCNV_MIRROR, 1),
      dimensions(s.DIM_CNV, 1);

  // Paper space and the viewports come out; model space stays, marked paper space.
  DatList paper, viewports;
  for (int r = 0; r < list->count; ++r) {
    Cts& rec = list->records[r];
    int kept = 0;
    for (int i = 0; i < rec.datCount; ++i) {
      Dat& dat = rec.dats[i];
      const bool model = isModelSpaceDat(dat.attr);
      if (dat.type != DT_VIEWPORT && model) {
        lgcSetDXFVAL_INT(&dat.attr.space, 1, DXFVAL_PRESENT);
        // The place at kept was emptied earlier in this loop, so the swap moves the entity down
        // and the hole up.
        if (kept != i) std::swap(rec.dats[kept], dat);
        ++kept;
      } else if (dat.type != DT_VIEWPORT) {
        paper.take(dat);
      } else if (model) {
        lgcClearDATs(&dat, 1);
      } else {
        // Viewport 1 is the paper space view itself and stays with the paper. Higher numbers show
        // model space when their status is above 0; the rest are released.
        const int id = lgcGetIVal(componentField(dat, 69), -1), status = lgcGetIVal(componentField(dat, 68), 0);
        if (id == 1)
          paper.take(dat);
        else if (id > 1 && status > 0)
          viewports.take(dat);  // a view into model space
        else
          lgcClearDATs(&dat, 1);
      }
    }
    // Data sets left the record without dbDelete, so the slot's total is corrected by hand.
    db().counts[slot].dats -= rec.datCount - kept;
    rec.datCount = kept;
  }

  // Has to run while ENTITIES holds model space alone, and before any copy is placed, so that the
  // viewports share the exploded figures.
  explodeModelSpace(slot);

  // What each viewport shows, placed and clipped.
  std::vector<DatList> shown(viewports.count);
  for (int v = 0; v < viewports.count; ++v) {
    const Dat& vp = viewports.dats[v];
    int at = 0;
    for (int r = 0; r < list->count; ++r)
      for (int i = 0; i < list->records[r].datCount; ++i) {
        const Dat& dat = list->records[r].dats[i];
        if (!isLayerShownInViewport(dat, vp)) continue;
        PlacementContext context, stack[6];
        viewportTransform(context, stack, dat, vp);
        // One entity may give several data sets or none; the copies gather from at on, and next is
        // the first free index.
        int next =
            requireStep(explodeSteps().transformEntityCopy, "transformEntityCopy")(dat, context, stack, 5, at, 0);
        if (next > at) workDat(at).attr = dat.attr;
        at = next;
      }
    // Emptied before clipping, which builds its own arcs and lines in the same work array from
    // index 0.
    for (int k = 0; k < at; ++k) shown[v].take(workDat(k));
    clipToViewport(shown[v], vp);
  }

  // Model space leaves ENTITIES, which takes the paper space back.
  DatList model;
  for (int r = 0; r < list->count; ++r) {
    Cts& rec = list->records[r];
    // Kept rather than freed at once, because a drawing without viewports still needs it below.
    for (int i = 0; i < rec.datCount; ++i) model.take(rec.dats[i]);
    db().counts[slot].dats -= rec.datCount;
    rec.datCount = 0;
  }
  Cts& home = entitiesRecord(slot);
  dbInsert(slot, 3, &home, 0, paper.dats, paper.count);
  paper.clear();

  // With no viewport to show it the model would be lost, so it goes in unclipped and at its own
  // coordinates as one block.
  if (viewports.count == 0) appendBlockInsert(slot, model, "VIEWPORTLESS", "VIEWPORTLESS_");
  model.clear();
  for (int v = 0; v < viewports.count; ++v) {
    const Dat& vp = viewports.dats[v];
    // A viewport with number 3 asks for the name VIEWPORT_ID3.
    appendBlockInsert(slot, shown[v], ("VIEWPORT_ID" + std::to_string(lgcGetIVal(componentField(vp, 69), 0))).c_str(),
                      "VIEWPORT_");
    addViewportBorder(slot, vp);
  }
}

void installPaperSpaceStep() { convertSteps().combineSpaces = combineSpaces; }

namespace {
// Fills the hook at load, so convertDatabase finds the step when SPACE_COMBINE is on.
const bool gPaperSpaceInstalled = (installPaperSpaceStep(), true);
}

}  // namespace tessaly
