// Picks by recognised raster: the object or the stroke at a point, the objects a polyline
// crosses, the objects crossing or lying inside a window or polygon, and the raster line,
// circle or arc fitted along a shape the user traced, with its measured width. The
// selection itself is done by the outside entries of reditservices.h.
//
// Every handler leaves the raster whole: what it took out of the current image is either in
// the pick image or has been moved back (move forms need no memory).
#include <algorithm>
#include <cmath>
#include <vector>

#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

constexpr double kCoordLimit = 1e9;

bool Failed(int result) { return result == 0; }
bool OutOfMemory() { return rastGetLastError() == RAST_ERR_MEMORY; }
bool Coord(double v) { return std::isfinite(v) && std::abs(v) <= kCoordLimit; }
bool PointOk(const gPoint& p) { return Coord(p.x) && Coord(p.y); }

bool VerticesOk(const gPgon& poly) {
  if (poly.vertCount < 0 || (poly.vertCount > 0 && !poly.vertices)) return false;
  for (std::int32_t i = 0; i < poly.vertCount; ++i)
    if (!PointOk(poly.vertices[i])) return false;
  return true;
}

gExtents ClampedView() {
  gExtents view = E.display.viewport;
  reditClampWindow(&view, C());
  return view;
}

// Puts whatever `image` holds back into the current image (no memory needed).
void GiveBack(rastImage image) { rastOrImage(C(), image, 1); }

// W2, less what is picked already, goes into the pick.
std::int32_t AddToPick(std::int32_t status) {
  if (Failed(rastAndNotImage(W2(), P(), 0))) status = kReditNoMemory;
  rastPackWhiteImage(W2());
  if (Failed(rastOrImage(P(), W2(), 0))) {
    rastOrImage(P(), W2(), 1);
    return kReditNoMemory;
  }
  return status;
}

// The pixels of W1, already out of the current image, go into the pick; W2 receives what
// was not picked before.
std::int32_t MoveIntoPick() {
  if (Failed(rastOrImage(W2(), W1(), 0))) {
    rastClearImage(W2());
    rastOrImage(P(), W1(), 1);
    return kReditNoMemory;
  }
  return AddToPick(0);
}

// Object (19) and stroke (70, 85) at a point, confined to the viewport.
std::int32_t PointPick(std::int32_t code, const gPoint& point) {
  gExtents view = ClampedView();
  const ReditServices& s = reditServices();
  rastSetLastError(0);
  int found;
  if (code == REDIT_OBJECT) {
    rastSetGCColor(E.gc, 1);
    found = s.selectObject(C(), W1(), &point, &view, E.gc);
  } else {
    found = s.selectSegment(C(), W1(), &point, &view);
  }
  if (Failed(found)) {
    bool memory = OutOfMemory();
    GiveBack(W1());
    return memory ? kReditNoMemory : kReditNothing;
  }
  if (rastImageIsAllWhite(W1())) return kReditNothing;
  if (Failed(rastAndNotImage(C(), W1(), 0))) {
    GiveBack(W1());
    return kReditNoMemory;
  }
  rastPackWhiteImage(C());
  return MoveIntoPick();
}

// Objects the polyline crosses (38), confined to the viewport.
std::int32_t PolylinePick(const gPline& polyline) {
  gExtents view = ClampedView();
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  if (Failed(reditServices().selectObjectPolyLines(C(), W1(), &polyline, &view, E.gc))) {
    bool memory = OutOfMemory();
    GiveBack(W1());
    if (memory) return kReditNoMemory;
  }
  return MoveIntoPick();
}

gExtents BoundingWindow(const gPgon& poly) {
  gExtents box{2147483647.0, 2147483647.0, 0, 0};
  for (std::int32_t i = 0; i < poly.vertCount; ++i) {
    box.xmin = std::min(box.xmin, poly.vertices[i].x);
    box.ymin = std::min(box.ymin, poly.vertices[i].y);
    box.xmax = std::max(box.xmax, poly.vertices[i].x);
    box.ymax = std::max(box.ymax, poly.vertices[i].y);
  }
  return box;
}

// Objects inside a window or polygon (77, 78), and with those crossing its border (75, 76).
// The crossing objects are found along the border; the inside pick gives them back.
std::int32_t ObjectsPick(std::int32_t code, void* record) {
  const bool polygon = code == REDIT_PCROSSING || code == REDIT_PINSIDE;
  const bool inside = code == REDIT_INSIDE || code == REDIT_PINSIDE;
  gExtents window{};
  gPoint corners[5];
  gPline border{};
  const gPgon* poly = nullptr;
  std::vector<gPoint> ring;
  if (polygon) {
    poly = code == REDIT_PCROSSING ? &static_cast<reditPCrossing*>(record)->poly
                                   : &static_cast<reditPInside*>(record)->poly;
    border = *poly;
    // The boundary is the closed ring, so that an object crossing only the closing edge
    // is found as crossing (and left whole by the inside pick).
    const std::int32_t n = poly->vertCount;
    if (n > 1 && (poly->vertices[0].x != poly->vertices[n - 1].x || poly->vertices[0].y != poly->vertices[n - 1].y)) {
      ring.assign(poly->vertices, poly->vertices + n);
      ring.push_back(poly->vertices[0]);
      border.vertices = ring.data();
      border.vertCount = n + 1;
    }
  } else {
    window = code == REDIT_CROSSING ? static_cast<reditCrossing*>(record)->extents
                                    : static_cast<reditInside*>(record)->extents;
    reditClampWindow(&window, C());
    corners[0] = corners[4] = {window.xmin, window.ymin};
    corners[1] = {window.xmin, window.ymax};
    corners[2] = {window.xmax, window.ymax};
    corners[3] = {window.xmax, window.ymin};
    border = {window, 5, 1, 0, corners};
  }
  gExtents confine = ClampedView();
  if (inside) {
    confine = polygon ? BoundingWindow(*poly) : window;
    reditClampWindow(&confine, C());
  }
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  if (Failed(reditServices().selectObjectPolyLines(C(), W1(), &border, &confine, E.gc)) && OutOfMemory()) {
    GiveBack(W1());
    return kReditNoMemory;
  }
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  int filled = polygon ? rastDrawFilledPolygon(W2(), poly, E.gc) : rastDrawFilledRectangle(W2(), &window, E.gc);
  if (Failed(filled) || Failed(rastAndImage(W2(), C(), 0))) {
    bool memory = OutOfMemory();
    GiveBack(W1());
    rastClearImage(W2());
    rastSetLastError(0);
    return memory ? kReditNoMemory : 0;  // a polygon the kit cannot fill picks nothing
  }
  if (Failed(rastAndNotImage(C(), W2(), 0))) {
    GiveBack(W2());
    GiveBack(W1());
    return kReditNoMemory;
  }
  rastPackWhiteImage(C());
  std::int32_t status = 0;
  if (inside) {
    GiveBack(W1());
    if (Failed(rastOrImage(W1(), W2(), 0))) status = kReditNoMemory;
  } else {
    rastOrImage(W1(), W2(), 1);
    if (Failed(rastOrImage(W2(), W1(), 0))) {
      rastClearImage(W2());
      rastOrImage(P(), W1(), 1);
      return kReditNoMemory;
    }
  }
  return AddToPick(status);
}

// The width tolerance handed to the line, circle and arc recognisers: five display pixels
// in image pixels (1 to 20), at most a quarter of the traced length; 0 without a display.
std::int32_t WidthHint(double length) {
  if (E.display.canvasNcols == 0) return 0;
  double across = (E.display.viewport.xmax - E.display.viewport.xmin) * 5.0 / E.display.canvasNcols;
  double q = std::clamp(std::isfinite(across) ? std::trunc(across) : 20.0, 1.0, 20.0);
  if (4 * q > length) q = std::trunc(length / 4.0);
  return static_cast<std::int32_t>(q);
}

struct Fitted {
  gLine line{};
  gCirc circle{};
  gArc arc{};
};

// Line (9), circle (14) and arc (12) picks.
std::int32_t ShapePick(std::int32_t code, void* record) {
  const ReditServices& s = reditServices();
  Fitted fit;
  double width = 0;
  std::int32_t* widthField = nullptr;
  rastSetLastError(0);
  int found = 0;
  if (code == REDIT_LINE) {
    auto* r = static_cast<reditLine*>(record);
    const gLine& l = r->source;
    found = s.selectLine(C(), W1(), &l, 0, 0, WidthHint(std::hypot(l.x2 - l.x1, l.y2 - l.y1)), &fit.line, &width);
    if (found) r->result = fit.line;
    widthField = &r->width;
  } else if (code == REDIT_CIRCLE) {
    auto* r = static_cast<reditCircle*>(record);
    found = s.selectCircle(C(), W1(), &r->source, 0, WidthHint(r->source.radius), &fit.circle, &width);
    if (found) r->result = fit.circle;
    widthField = &r->width;
  } else {
    auto* r = static_cast<reditArc*>(record);
    found = s.selectArc(C(), W1(), &r->source, 0, 0, WidthHint(r->source.radius), &fit.arc, &width);
    if (found) r->result = fit.arc;
    widthField = &r->width;
  }
  if (Failed(found)) {
    bool memory = OutOfMemory();
    rastClearImage(W1());
    return memory ? kReditNoMemory : kReditNothing;
  }
  std::int32_t measured = 0;
  if (!reditToInt(width, &measured)) measured = 0;
  *widthField = measured;

  if (E.pickEntMode) {
    if (Failed(rastAndImage(W1(), C(), 0))) {
      rastClearImage(W1());
      return kReditNoMemory;
    }
    if (Failed(rastAndNotImage(C(), W1(), 0))) {
      GiveBack(W1());
      return kReditNoMemory;
    }
    if (E.showEntities) reditShow(W1(), E.colorHl, E.colorFg);
    return 0;
  }

  // The pick gets the recognised raster and the raster under the fitted shape drawn at the
  // measured width; the current image gives up only the recognised raster.
  rastSetGCColor(E.gc, 1);
  rastSetGCLineWidth(E.gc, std::max(measured, 1));
  bool ok = !Failed(rastAndImage(W1(), C(), 0));
  if (ok) {
    rastSetLastError(0);
    int drawn = code == REDIT_LINE     ? rastLine(W2(), &fit.line, E.gc)
                : code == REDIT_CIRCLE ? rastDrawCircle(W2(), &fit.circle, E.gc)
                                       : rastDrawArc(W2(), &fit.arc, E.gc);
    // A shape the kit cannot draw (off the page) adds nothing; only memory is a failure.
    ok = !Failed(drawn) || !OutOfMemory();
    rastSetLastError(0);
  }
  ok = ok && !Failed(rastOrImage(W2(), W1(), 0)) && !Failed(rastAndImage(W2(), C(), 0)) &&
       !Failed(rastAndNotImage(W2(), P(), 0));
  if (!ok) {
    rastClearImage(W1());
    rastClearImage(W2());
    return kReditNoMemory;
  }
  if (Failed(rastOrImage(P(), W2(), 0)) || Failed(rastAndNotImage(C(), W1(), 0))) {
    rastOrImage(P(), W2(), 1);
    rastAndNotImage(C(), W1(), 1);
    return kReditNoMemory;
  }
  return 0;
}

}  // namespace

bool reditShapePickReady(std::int32_t code, void* record) {
  const ReditServices& s = reditServices();
  switch (code) {
    case REDIT_OBJECT: return s.selectObject && PointOk(static_cast<reditObject*>(record)->point);
    case REDIT_POINT:
    case REDIT_PICK_POINT: return s.selectSegment && PointOk(static_cast<reditPoint*>(record)->source);
    case REDIT_PLINE: return s.selectObjectPolyLines && VerticesOk(static_cast<reditPLine*>(record)->source);
    case REDIT_CROSSING:
    case REDIT_INSIDE: return s.selectObjectPolyLines;
    case REDIT_PCROSSING: return s.selectObjectPolyLines && VerticesOk(static_cast<reditPCrossing*>(record)->poly);
    case REDIT_PINSIDE: return s.selectObjectPolyLines && VerticesOk(static_cast<reditPInside*>(record)->poly);
    case REDIT_LINE: {
      const gLine& l = static_cast<reditLine*>(record)->source;
      return s.selectLine && Coord(l.x1) && Coord(l.y1) && Coord(l.x2) && Coord(l.y2);
    }
    case REDIT_CIRCLE: {
      const gCirc& c = static_cast<reditCircle*>(record)->source;
      return s.selectCircle && Coord(c.xcenter) && Coord(c.ycenter) && Coord(c.radius);
    }
    case REDIT_ARC: {
      const gArc& a = static_cast<reditArc*>(record)->source;
      return s.selectArc && Coord(a.xcenter) && Coord(a.ycenter) && Coord(a.radius) && Coord(a.startAngle) &&
             Coord(a.endAngle);
    }
    default: return true;
  }
}

std::int32_t reditShapePick(std::int32_t code, void* record) {
  if (!E.gc) E.gc = rastAllocGC();
  if (!E.gc) return kReditNoMemory;
  switch (code) {
    case REDIT_OBJECT: return PointPick(code, static_cast<reditObject*>(record)->point);
    case REDIT_POINT:
    case REDIT_PICK_POINT: return PointPick(code, static_cast<reditPoint*>(record)->source);
    case REDIT_PLINE: return PolylinePick(static_cast<reditPLine*>(record)->source);
    case REDIT_CROSSING:
    case REDIT_PCROSSING:
    case REDIT_INSIDE:
    case REDIT_PINSIDE: return ObjectsPick(code, record);
    default: return ShapePick(code, record);
  }
}
