// Drawing into the raster with pick mode closed: points, lines, arcs, circles, polylines,
// filled polygons and filled outlines with holes, into the pick image or into the scaled
// selection; and the rasterize bracket that merges (black) or erases (white) what was drawn.
#include <algorithm>
#include <cmath>
#include <vector>

#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

constexpr double kCoordLimit = 1e9;

bool Failed(int result) { return result == 0; }

bool Coord(double v) { return std::isfinite(v) && std::abs(v) <= kCoordLimit; }

bool Vertices(const gPgon& p) {
  if (p.vertCount < 0 || (p.vertCount > 0 && !p.vertices)) return false;
  for (std::int32_t i = 0; i < p.vertCount; ++i)
    if (!Coord(p.vertices[i].x) || !Coord(p.vertices[i].y)) return false;
  return true;
}

bool ValidRecord(std::int32_t code, const void* record) {
  switch (code) {
    case REDIT_POINT: {
      auto* r = static_cast<const reditPoint*>(record);
      return Coord(r->source.x) && Coord(r->source.y);
    }
    case REDIT_LINE: {
      const gLine& l = static_cast<const reditLine*>(record)->source;
      return Coord(l.x1) && Coord(l.y1) && Coord(l.x2) && Coord(l.y2);
    }
    case REDIT_ARC: {
      const gArc& a = static_cast<const reditArc*>(record)->source;
      return Coord(a.xcenter) && Coord(a.ycenter) && Coord(a.radius) && Coord(a.startAngle) && Coord(a.endAngle);
    }
    case REDIT_CIRCLE: {
      const gCirc& c = static_cast<const reditCircle*>(record)->source;
      return Coord(c.xcenter) && Coord(c.ycenter) && Coord(c.radius);
    }
    case REDIT_PLINE: return Vertices(static_cast<const reditPLine*>(record)->source);
    default: return Vertices(static_cast<const reditPolygon*>(record)->poly);
  }
}

// Maps the shape of the record into the scaled selection, in place.
void MapIntoSelection(std::int32_t code, void* record) {
  const ReditSelection& s = E.selection;
  auto x = [&](double& v) { v = (v - s.window.xmin) * s.scale; };
  auto y = [&](double& v) { v = (v - s.window.ymin) * s.scale; };
  auto length = [&](double& v) { v = std::trunc(v * s.scale); };
  auto width = [&](std::int32_t& w) { w = static_cast<std::int32_t>(std::trunc(w * s.scale)); };
  auto points = [&](gPgon& p) {
    x(p.extents.xmin);
    x(p.extents.xmax);
    y(p.extents.ymin);
    y(p.extents.ymax);
    for (std::int32_t i = 0; i < p.vertCount; ++i) {
      x(p.vertices[i].x);
      y(p.vertices[i].y);
    }
  };
  switch (code) {
    case REDIT_POINT: {
      auto* r = static_cast<reditPoint*>(record);
      x(r->source.x);
      y(r->source.y);
      width(r->width);
      break;
    }
    case REDIT_LINE: {
      auto* r = static_cast<reditLine*>(record);
      x(r->source.x1);
      y(r->source.y1);
      x(r->source.x2);
      y(r->source.y2);
      width(r->width);
      break;
    }
    case REDIT_ARC: {
      auto* r = static_cast<reditArc*>(record);
      x(r->source.xcenter);
      y(r->source.ycenter);
      length(r->source.radius);
      width(r->width);
      break;
    }
    case REDIT_CIRCLE: {
      auto* r = static_cast<reditCircle*>(record);
      x(r->source.xcenter);
      y(r->source.ycenter);
      length(r->source.radius);
      width(r->width);
      break;
    }
    case REDIT_PLINE: {
      auto* r = static_cast<reditPLine*>(record);
      points(r->source);
      width(r->width);
      break;
    }
    default: points(static_cast<reditPolygon*>(record)->poly);
  }
}

// 0, or 22 when the kit ran out of memory; other kit failures draw nothing and are not reported.
std::int32_t Outcome(int result) {
  return Failed(result) && rastGetLastError() == RAST_ERR_MEMORY ? kReditDrawNoMemory : 0;
}

struct Ring {
  std::int32_t first, count;
};

// Splits the vertex list into closed rings: a ring starts with two vertices, whose box is
// its reference; it runs until it has left that neighbourhood, come back, and a vertex lies
// outside again. The last vertex of each ring is made its first, which closes it.
// Every ring is kept, however many: a cap would fill the holes beyond it black.
std::vector<Ring> SplitRings(gPgon& p) {
  std::vector<Ring> rings;
  const std::int32_t n = p.vertCount;
  gPoint* v = p.vertices;
  for (std::int32_t i = 0; i < n;) {
    const gPoint f = v[i];
    std::int32_t count = std::min(2, n - i);
    if (count == 2) {
      const gPoint g = v[i + 1];
      const double x0 = std::min(f.x, g.x), x1 = std::max(f.x, g.x);
      const double y0 = std::min(f.y, g.y), y1 = std::max(f.y, g.y);
      bool left = false, back = false;
      for (std::int32_t j = i + 2; j < n; ++j) {
        const gPoint q = v[j];
        bool near = (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) ||
                    (std::abs(q.x - f.x) < 1.0 && std::abs(q.y - f.y) < 1.0);
        if (back && !near) break;
        ++count;
        if (!left)
          left = !near;
        else if (near)
          back = true;
      }
    }
    v[i + count - 1] = f;
    rings.push_back({i, count});
    i += count;
  }
  return rings;
}

std::int32_t FillRing(rastImage image, gPgon& whole, const Ring& ring) {
  gPgon part = whole;
  part.vertices = whole.vertices + ring.first;
  part.vertCount = ring.count;
  return Outcome(rastDrawFilledPolygonInPlace(image, &part, E.gc));
}

// Even-odd fill of the rings: each ring is filled on its own and XORed into the sum, so
// holes stay white.
std::int32_t FillOutline(gPgon& polygon) {
  std::vector<Ring> rings = SplitRings(polygon);
  if (rings.size() == 1) return FillRing(E.drawTarget, polygon, rings[0]);
  // The work images are the scratch unless the target is not of their size (or is one of
  // them: the scaled selection lives in work image 1).
  rastImage sum = W1(), ring = W2();
  rastkit::OwnedImage ownSum, ownRing;
  bool own = E.drawTarget == W1() || E.drawTarget == W2() ||
             rastGetImageWidth(E.drawTarget) != rastGetImageWidth(W1()) ||
             rastGetImageHeight(E.drawTarget) != rastGetImageHeight(W1());
  if (own) {
    ownSum.reset(sum = rastAllocRegisterImage(E.drawTarget));
    ownRing.reset(ring = rastAllocRegisterImage(E.drawTarget));
  }
  std::int32_t status = sum && ring ? 0 : kReditDrawNoMemory;
  if (status == 0) rastClearImage(sum);
  for (std::size_t i = 0; status == 0 && i < rings.size(); ++i) {
    rastClearImage(ring);
    status = FillRing(ring, polygon, rings[i]);
    if (status == 0) status = Outcome(rastXorImage(sum, ring, 0));
  }
  if (status == 0) status = Outcome(rastOrImage(E.drawTarget, sum, 0));
  if (!own) {
    rastClearImage(W1());
    rastClearImage(W2());
  }
  return status;
}

std::int32_t WidthOf(std::int32_t code, const void* record) {
  switch (code) {
    case REDIT_POINT: return static_cast<const reditPoint*>(record)->width;
    case REDIT_LINE: return static_cast<const reditLine*>(record)->width;
    case REDIT_ARC: return static_cast<const reditArc*>(record)->width;
    case REDIT_CIRCLE: return static_cast<const reditCircle*>(record)->width;
    case REDIT_PLINE: return static_cast<const reditPLine*>(record)->width;
    default: return 1;
  }
}

}  // namespace

std::int32_t reditDrawCommand(std::int32_t code, void* record) {
  // Coordinates that are not finite or lie beyond 1e9 pixels are refused before the kit sees them.
  if (!ValidRecord(code, record)) return kReditFailed;
  if (P()) rastUndoDisableImage(P());
  if (!E.selectionScaled) E.drawTarget = P();
  if (!E.drawTarget || !W1() || !W2()) return kReditNoImage;
  if (!E.gc) E.gc = rastAllocGC();
  if (!E.gc) return kReditDrawNoMemory;
  if (E.selectionScaled) MapIntoSelection(code, record);
  rastSetGCLineWidth(E.gc, std::max(WidthOf(code, record), 1));
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  rastImage target = E.drawTarget;
  switch (code) {
    case REDIT_POINT: return Outcome(rastPoint(target, &static_cast<reditPoint*>(record)->source, E.gc));
    case REDIT_LINE: return Outcome(rastLine(target, &static_cast<reditLine*>(record)->source, E.gc));
    case REDIT_ARC: return Outcome(rastDrawArc(target, &static_cast<reditArc*>(record)->source, E.gc));
    case REDIT_CIRCLE: return Outcome(rastDrawCircle(target, &static_cast<reditCircle*>(record)->source, E.gc));
    case REDIT_PLINE: return Outcome(rastDrawPline(target, &static_cast<reditPLine*>(record)->source, E.gc));
    case REDIT_POLYGON: return Outcome(rastDrawFilledPolygon(target, &static_cast<reditPolygon*>(record)->poly, E.gc));
    default: return FillOutline(static_cast<reditPolygon*>(record)->poly);
  }
}

std::int32_t reditRasterizeCommand(std::int32_t code, void* record) {
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  if (!C() || !P() || !W1() || !W2()) return kReditNoImage;
  if (code == REDIT_BEGIN_RASTERIZE) {
    // An open pick goes back into the raster before the pick image becomes the canvas.
    reditGiveBackPick();
    E.pickOpen = 0;
    E.selection.scale = 1.0;
    rastUndoResetImage(C());
    rastUndoDisableImage(P());
    rastClearImage(P());
    E.drawTarget = P();
    E.rasterizeBlack = static_cast<reditBeginRasterize*>(record)->color != 0;
    return 0;
  }
  std::int32_t status = 0;
  if (Failed(rastUndoEnableImage(C()))) {
    status = kReditNoMemory;
  } else if (E.rasterizeBlack) {
    reditShow(P(), fg, fg);
    status = reditMergePick();
    if (status == 0) {
      // The drawing stays where it is, with an empty baseline, so UNDO takes it away.
      rastImage drawing = E.wholeChanged ? C() : P();
      rastClearImage(W2());
      if (!Failed(rastUndoEnableImage(drawing))) {
        rastClearImage(drawing);
        rastUndoToggleImage(drawing);
      }
    }
  } else {
    if (Failed(rastAndNotImage(C(), P(), 0))) {
      rastUndoToggleImage(C());
      rastUndoResetImage(C());
      status = kReditNoMemory;
    } else {
      reditShow(P(), bg, fg);
    }
  }
  E.rasterizeBlack = 1;
  return status;
}
