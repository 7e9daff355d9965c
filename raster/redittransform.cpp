// Transforms of the picked raster: move, rotate, scale and mirror (taking the pick away or
// preserving it), copy, rectangular and polar arrays, and the scaled selection.
//
// After success C holds the whole raster with the transformed pick ORed over it, P exactly the
// transformed pick (empty after the whole-pick path, which sets wholeChanged), W1 the pixels
// of the transformed pick that were black already, and the undo baselines of C and P are the
// state before the command. On every failure the raster's pixels are back in C.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

constexpr double kCoordLimit = 1e9;   // points and shifts the kit's transforms accept
constexpr double kFactorLimit = 1e6;  // scale factors and their inverses

void Clear(rastImage image) {
  if (image) rastClearImage(image);
}

bool Failed(int result) { return result == 0; }

bool Coord(double v) { return std::isfinite(v) && std::abs(v) <= kCoordLimit; }
bool Coords(const gPoint& p) { return Coord(p.x) && Coord(p.y); }
bool Factor(double f) { return std::isfinite(f) && std::abs(f) <= kFactorLimit && std::abs(f) >= 1 / kFactorLimit; }

// The record of a transform code checked before any image changes.
bool ValidRecord(std::int32_t code, const void* record) {
  switch (code) {
    case REDIT_MOVE: {
      auto* r = static_cast<const reditMove*>(record);
      return Coords(r->point1) && Coords(r->point2);
    }
    case REDIT_COPY: {
      auto* r = static_cast<const reditCopy*>(record);
      return Coords(r->point1) && Coords(r->point2);
    }
    case REDIT_ROTATE: {
      auto* r = static_cast<const reditRotate*>(record);
      return Coord(r->angle) && Coords(r->point);
    }
    case REDIT_SCALE: {
      auto* r = static_cast<const reditScale*>(record);
      return Factor(r->scanline) && Factor(r->pixel) && Coords(r->point);
    }
    case REDIT_MIRROR: {
      auto* r = static_cast<const reditMirror*>(record);
      return Coord(r->angle) && Coords(r->point);
    }
    case REDIT_RECT_ARRAY: {
      auto* r = static_cast<const reditRectArray*>(record);
      return Coord(r->xtran) && Coord(r->ytran);
    }
    case REDIT_POLAR_ARRAY: {
      auto* r = static_cast<const reditPolarArray*>(record);
      return Coords(r->basePoint) && Coords(r->dataPoint) && Coord(r->angle);
    }
    case REDIT_SCALE_SELECTION: {
      auto* r = static_cast<const reditScaleSelection*>(record);
      return Coord(r->window.xmin) && Coord(r->window.ymin) && Coord(r->window.xmax) && Coord(r->window.ymax) &&
             Coord(r->scanline) && Coord(r->pixel) && Coord(r->rowDpi) && Coord(r->colDpi) && Coord(r->angle);
    }
    case REDIT_SAVE_SELECTION: return true;
    default: return false;
  }
}

// Whether an array's counts fit the page. A row or column count above one needs a step of a
// whole pixel at least: the kit shifts by whole pixels, so a shorter step never moves the copy
// off the page and every further item would be laid again on the same spot. A polar array lays
// no more items than there are pixels on the circle its copies travel, widened by the page's
// diagonal for the turn of each copy; beyond that, items only repeat pixels laid already.
bool CountsFit(std::int32_t code, const void* record) {
  if (code == REDIT_RECT_ARRAY) {
    auto* r = static_cast<const reditRectArray*>(record);
    return (r->nrows <= 1 || std::trunc(r->ytran) != 0) && (r->ncols <= 1 || std::trunc(r->xtran) != 0);
  }
  if (code == REDIT_POLAR_ARRAY) {
    auto* r = static_cast<const reditPolarArray*>(record);
    const double radius = std::hypot(r->basePoint.x - r->dataPoint.x, r->basePoint.y - r->dataPoint.y);
    const double diagonal = std::hypot(static_cast<double>(rastGetImageWidth(C())), rastGetImageHeight(C()));
    return r->nitems <= 1 || r->nitems <= 2 * std::numbers::pi * (radius + diagonal) + 1;
  }
  return true;
}

// Whole-pixel shift between two points, each coordinate truncated before subtracting.
double Shift(double from, double to) { return std::trunc(to) - std::trunc(from); }

// Applies the command's kit transform to `image` (consumed). Null on failure; the kit has then
// released the image when its error is memory, and a shift releases it on any failure.
rastImage Apply(std::int32_t code, const void* record, rastImage image) {
  switch (code) {
    case REDIT_MOVE: {
      auto* r = static_cast<const reditMove*>(record);
      return rastTranslateImageData(image, Shift(r->point1.x, r->point2.x), Shift(r->point1.y, r->point2.y), 0);
    }
    case REDIT_ROTATE: {
      auto* r = static_cast<const reditRotate*>(record);
      return rastRotateImageData(image, &r->point, r->angle, 0);
    }
    case REDIT_SCALE: {
      auto* r = static_cast<const reditScale*>(record);
      return rastScaleImageData(image, &r->point, r->scanline, r->pixel, 0);
    }
    default: {
      auto* r = static_cast<const reditMirror*>(record);
      return rastMirrorImageData(image, &r->point, r->angle, 0);
    }
  }
}

// Whether a failed consuming transform released its image.
bool Released(bool shift) { return shift || rastGetLastError() == RAST_ERR_MEMORY; }

// Puts a fresh work image 1 in place of one a failed transform released: 27, or the engine
// shuts down (1) when even that allocation fails.
std::int32_t ReplaceWork1() {
  W1() = rastAllocRegisterImage(C());
  if (!W1()) return reditShutdown();
  return kReditNoMemory;
}

// Restores the raster after a failure once the pick's tail began: C's undo toggles back to
// the raster as it was, P is emptied, the work images cleared.
std::int32_t TailFailure(bool showCurrent) {
  rastUndoToggleImage(C());
  rastUndoResetImage(C());
  Clear(P());
  rastUndoResetImage(P());
  Clear(W1());
  Clear(W2());
  if (showCurrent) reditShow(C(), E.colorFg, E.colorFg);
  return kReditNoMemory;
}

// P := the transformed pick held in W1, W1 := W1 AND C, C := C OR P.
bool LayTransformed() {
  if (Failed(rastUndoEnableImage(P()))) return false;
  Clear(P());
  return !Failed(rastOrImage(P(), W1(), 0)) && !Failed(rastAndImage(W1(), C(), 0)) && !Failed(rastOrImage(C(), P(), 0));
}

std::int32_t TransformPick(std::int32_t code, const void* record, std::int32_t preserve) {
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  const bool shift = code == REDIT_MOVE;
  Clear(W1());
  Clear(W2());
  rastUndoDisableImage(C());
  rastUndoDisableImage(P());

  if (!preserve && rastImageIsAllWhite(C())) {
    E.wholeChanged = 1;
    reditExchange(C(), P());
    reditShow(C(), bg, fg);
    if (Failed(rastOrImage(W1(), C(), 0))) {
      Clear(W1());
      reditShow(C(), fg, fg);
      return kReditNoMemory;
    }
    rastImage moved = Apply(code, record, W1());
    if (!moved) {
      reditShow(C(), fg, fg);
      if (Released(shift)) return ReplaceWork1();
      Clear(W1());
      return kReditNoMemory;
    }
    W1() = moved;
    rastUndoResetImage(C());
    if (Failed(rastUndoEnableImage(C()))) {
      Clear(W1());
      reditShow(C(), fg, fg);
      return kReditNoMemory;
    }
    Clear(C());
    rastOrImage(C(), W1(), 1);
    reditShow(C(), fg, fg);
    return 0;
  }

  E.wholeChanged = 0;
  if (!preserve) {
    rastUndoResetImage(C());
    if (Failed(rastUndoEnableImage(C())) || Failed(rastOrImage(C(), P(), 0))) {
      rastUndoDisableImage(C());
      rastOrImage(C(), P(), 1);
      reditShow(P(), fg, fg);
      return kReditNoMemory;
    }
    if (Failed(rastUndoInquireImage(C(), W1()))) {
      Clear(W1());
      rastUndoResetImage(C());
      reditShow(P(), fg, fg);
      return kReditNoMemory;
    }
    reditShow(W1(), bg, fg);
    Clear(W1());
    rastUndoToggleImage(C());
    rastPackWhiteImage(C());
    if (Failed(rastImageAndImage(W2(), P(), C()))) {
      rastUndoToggleImage(C());
      rastUndoResetImage(C());
      Clear(W2());
      reditShow(P(), fg, fg);
      return kReditNoMemory;
    }
    rastPackWhiteImage(W2());
  } else {
    if (Failed(rastOrImage(C(), P(), 0))) {
      rastOrImage(C(), P(), 1);
      rastUndoResetImage(C());
      reditShow(P(), fg, fg);
      return kReditNoMemory;
    }
    if (Failed(rastUndoEnableImage(C()))) {
      Clear(P());
      return kReditNoMemory;
    }
    reditShow(P(), fg, fg);
  }

  if (Failed(rastOrImage(W1(), P(), 0))) return TailFailure(!preserve);
  rastImage moved = Apply(code, record, W1());
  if (!moved) {
    bool released = Released(shift);
    if (released) W1() = nullptr;
    TailFailure(!preserve);
    return released ? ReplaceWork1() : kReditNoMemory;
  }
  W1() = moved;
  if (!LayTransformed()) return TailFailure(!preserve);
  rastPackWhiteImage(W1());
  reditShow(P(), fg, fg);
  return 0;
}

std::int32_t CopyPick(const reditCopy* r) {
  const std::int32_t fg = E.colorFg;
  Clear(W1());
  Clear(W2());
  reditShow(P(), fg, fg);
  rastUndoDisableImage(C());
  rastUndoDisableImage(P());
  if (Failed(rastImageAndImage(W2(), P(), C())) || Failed(rastOrImage(C(), P(), 0))) {
    Clear(W2());
    rastOrImage(C(), P(), 1);
    return kReditNoMemory;
  }
  rastPackWhiteImage(W2());
  bool released = false;
  bool ok = !Failed(rastUndoEnableImage(C())) && !Failed(rastOrImage(W1(), P(), 0));
  if (ok) {
    rastImage moved = rastTranslateImageData(W1(), Shift(r->point1.x, r->point2.x), Shift(r->point1.y, r->point2.y), 0);
    released = moved == nullptr;
    if (released) W1() = nullptr;
    ok = !released;
  }
  // C's undo recorded nothing before the last step of the lay, so one toggle undoes it.
  if (ok) ok = LayTransformed();
  if (!ok) {
    TailFailure(false);
    return released ? ReplaceWork1() : kReditNoMemory;
  }
  rastPackWhiteImage(W1());
  reditShow(P(), fg, fg);
  return 0;
}

// ORs `item` into W1; the item is freed.
bool AddItem(rastkit::OwnedImage item) {
  if (!item) return false;
  rastOrImage(W1(), item.get(), 1);
  return true;
}

// The array into W1 from the scratch image, which the builders take.
bool BuildRect(rastkit::OwnedImage scratch, const reditRectArray* r) {
  const std::int32_t ncols = std::max(r->ncols, 1), nrows = std::max(r->nrows, 1);
  bool ok = !Failed(rastOrImage(W1(), scratch.get(), 0));
  // Once the scratch has been shifted off the image every further item is white.
  for (std::int32_t row = 1; ok && row < nrows && !rastImageIsAllWhite(scratch.get()); ++row) {
    scratch.reset(rastTranslateImageData(scratch.release(), 0, r->ytran, 0));
    ok = scratch && !Failed(rastOrImage(W1(), scratch.get(), 0));
  }
  if (ok && ncols > 1) {
    ok = !Failed(rastOrImage(scratch.get(), W1(), 0));
    for (std::int32_t col = 1; ok && col < ncols && !rastImageIsAllWhite(scratch.get()); ++col) {
      scratch.reset(rastTranslateImageData(scratch.release(), r->xtran, 0, 0));
      ok = scratch && !Failed(rastOrImage(W1(), scratch.get(), col == ncols - 1 ? 1 : 0));
    }
  }
  return ok;
}

bool BuildPolar(rastkit::OwnedImage scratch, const reditPolarArray* r) {
  bool ok = !Failed(rastOrImage(W1(), scratch.get(), 0));
  const double dx0 = r->basePoint.x - r->dataPoint.x, dy0 = r->basePoint.y - r->dataPoint.y;
  const double radius = std::hypot(dx0, dy0), phase = std::atan2(-dy0, dx0);
  for (std::int32_t i = 1; ok && i < r->nitems; ++i) {
    const double a = i * r->angle;
    if (r->rotate)
      ok = AddItem(rastkit::OwnedImage(rastRotateImageData(scratch.get(), &r->basePoint, a, 1)));
    else
      ok = AddItem(rastkit::OwnedImage(rastTranslateImageData(scratch.get(), dx0 - radius * std::cos(a + phase),
                                                              dy0 + radius * std::sin(a + phase), 1)));
  }
  return ok;
}

std::int32_t ArrayPick(std::int32_t code, const void* record) {
  const std::int32_t fg = E.colorFg;
  Clear(W1());
  Clear(W2());
  rastUndoDisableImage(C());
  rastUndoDisableImage(P());
  reditShow(P(), fg, fg);
  if (rastImageIsAllWhite(C())) {
    E.wholeChanged = 1;
  } else {
    E.wholeChanged = 0;
    if (Failed(rastOrImage(C(), P(), 0))) {
      rastOrImage(C(), P(), 1);
      return kReditNoMemory;
    }
    if (Failed(rastUndoEnableImage(C())) || Failed(rastImageAndImage(W2(), P(), C()))) {
      Clear(W2());
      Clear(P());
      return kReditNoMemory;
    }
    rastPackWhiteImage(W2());
  }
  auto undoArray = [&] {
    Clear(W1());
    if (E.wholeChanged) {
      reditExchange(C(), P());
    } else {
      Clear(P());
      Clear(W2());
    }
    return kReditNoMemory;
  };
  rastkit::OwnedImage scratch(rastAllocRegisterImage(C()));
  if (!scratch || Failed(rastOrImage(scratch.get(), P(), 0))) {
    scratch.reset();
    return undoArray();
  }
  bool built = code == REDIT_RECT_ARRAY ? BuildRect(std::move(scratch), static_cast<const reditRectArray*>(record))
                                        : BuildPolar(std::move(scratch), static_cast<const reditPolarArray*>(record));
  if (!built) return undoArray();
  if (E.wholeChanged) {
    reditExchange(C(), P());
    rastUndoResetImage(C());
    if (Failed(rastUndoEnableImage(C()))) return undoArray();
    Clear(C());
    rastOrImage(C(), W1(), 1);
    reditShow(C(), fg, fg);
    return 0;
  }
  if (!LayTransformed()) return TailFailure(false);
  rastPackWhiteImage(W1());
  reditShow(P(), fg, fg);
  return 0;
}

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kThreeQuarterTurns = 4.71238898038469;

std::int32_t ScaleSelection(reditScaleSelection* r, bool picks) {
  const std::int32_t fg = E.colorFg;
  if (Failed(rastOrImage(C(), P(), 0))) {
    reditShow(P(), fg, fg);
    rastOrImage(C(), P(), 1);
    return kReditNoMemory;
  }
  auto refuse = [&] {
    E.selectionScaled = 0;
    reditShow(P(), fg, fg);
    Clear(P());
    return kReditScaleFailed;
  };
  ReditSelection& s = E.selection;
  s.angle = r->angle;
  s.sidesExchanged = r->angle == kQuarterTurn || r->angle == kThreeQuarterTurns;
  double tw = s.sidesExchanged ? r->nrows : r->ncols;
  double th = s.sidesExchanged ? r->ncols : r->nrows;
  double width = r->window.xmax - r->window.xmin, height = r->window.ymax - r->window.ymin;
  double k;
  if (r->fit) {
    if (width == 0 || height == 0) return refuse();
    k = std::min(th / height, tw / width);
  } else {
    if (r->pixel == 0 || r->scanline == 0) return refuse();
    if (width * r->pixel > tw) {
      r->window.xmax = r->window.xmin + tw / r->pixel;
      width = tw / r->pixel;
    } else if (width * r->pixel < tw) {
      tw = width * r->pixel;
    }
    if (height * r->scanline > th) {
      r->window.ymin = r->window.ymax - th / r->scanline;
      height = th / r->scanline;
    } else if (height * r->scanline < th) {
      th = height * r->scanline;
    }
    k = std::min(r->scanline, r->pixel);
  }
  s.window = r->window;
  const double w = std::min(width * k, tw), h = std::min(height * k, th);
  // Sizes that round to no pixel give no image.
  if (!(w >= 0.5 && h >= 0.5 && tw >= 0.5 && th >= 0.5)) return refuse();
  rastFreeImage(W1());
  W1() = nullptr;
  rastImage scaled = nullptr;
  if (picks) {
    rastkit::OwnedImage window(rastScaleImageWindow(P(), w, h, &r->window));
    if (window) scaled = rastResizeImage(window.get(), th, tw);
  } else {
    scaled = rastAllocImage(static_cast<std::uint32_t>(std::lround(th)), static_cast<std::uint32_t>(std::lround(tw)));
  }
  if (!scaled) {
    E.selectionScaled = 0;
    reditShow(P(), fg, fg);
    Clear(P());
    W1() = rastAllocRegisterImage(C());
    return W1() ? kReditNoMemory : reditShutdown();
  }
  W1() = scaled;
  rastSetImageDPI(W1(), r->rowDpi, r->colDpi);
  s.columns = tw;
  s.rows = th;
  s.scale = k;
  E.selectionScaled = 1;
  E.drawTarget = W1();
  return 0;
}

// Code 48: writes the scaled selection, turned by its angle, and gives work image 1 back.
std::int32_t SaveSelection(const reditSaveSelection* r) {
  if (!E.selectionScaled) return kReditNothing;
  // The name is checked before anything changes: the scaled selection stays for a retry.
  if (const std::int32_t bad = reditCheckWriteName(r->fn)) return bad;
  E.selectionScaled = 0;
  const ReditSelection& s = E.selection;
  rastkit::OwnedImage turned;
  if (s.angle != 0) {
    turned.reset(rastRotateImage(W1(), s.angle, nullptr, 1));
    if (turned && s.sidesExchanged) turned.reset(rastResizeImage(turned.get(), s.columns, s.rows));
  }
  rastImage out = s.angle != 0 ? turned.get() : W1();
  std::int32_t status = out ? reditWriteImageFile(r->fn, out, r->fmt) : kReditNoMemory;
  turned.reset();
  if (status == 0) reditShow(P(), E.colorFg, E.colorFg);
  rastFreeImage(W1());
  E.drawTarget = nullptr;
  W1() = rastAllocRegisterImage(C());
  if (!W1()) return reditShutdown();
  return status;
}

}  // namespace

std::int32_t reditTransformCommand(std::int32_t code, void* record) {
  if (!ValidRecord(code, record)) return kReditFailed;
  if (!C() || !P() || !W1() || !W2()) return kReditNothing;
  if (!CountsFit(code, record)) return kReditFailed;
  if (code == REDIT_SAVE_SELECTION) return SaveSelection(static_cast<reditSaveSelection*>(record));
  const bool picks = E.pickCount != 0;
  E.pickOpen = 0;
  if (code == REDIT_SCALE_SELECTION) {
    if (picks) reditSwapIn(REDIT_REMOVE);
    E.wholeChanged = 0;
    return ScaleSelection(static_cast<reditScaleSelection*>(record), picks);
  }
  if (!picks) return 0;
  reditSwapIn(REDIT_REMOVE);
  switch (code) {
    case REDIT_MOVE: return TransformPick(code, record, static_cast<reditMove*>(record)->preserve);
    case REDIT_ROTATE: return TransformPick(code, record, static_cast<reditRotate*>(record)->preserve);
    case REDIT_SCALE: return TransformPick(code, record, static_cast<reditScale*>(record)->preserve);
    case REDIT_MIRROR: return TransformPick(code, record, static_cast<reditMirror*>(record)->preserve);
    case REDIT_COPY: return CopyPick(static_cast<reditCopy*>(record));
    default: return ArrayPick(code, record);
  }
}
