// Whole-image commands: flip, turn, resize, invert and crop the page, and deskew the pick.
//
// Turn, resize and deskew transform a copy and free the original only after success, so a
// failure leaves the raster as it was (27) instead of losing a page the kit consumed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

constexpr double kPi = std::numbers::pi;

void Clear(rastImage image) {
  if (image) rastClearImage(image);
}

bool Failed(int result) { return result == 0; }

bool Value(double v, double limit = 1e9) { return std::isfinite(v) && std::abs(v) <= limit; }

void ClearPickAndWork() {
  Clear(P());
  Clear(W1());
  Clear(W2());
}

// Puts a new page in place of the current image and gives it fresh pick and work images; the
// engine shuts down (1) when those cannot be had.
std::int32_t ReplacePage(rastImage page) {
  rastFreeImage(C());
  C() = page;
  if (!rastUndoProtectImage(C()) || !reditBuildImageSet()) return reditShutdown();
  rastUndoDisableImage(C());
  return 0;
}

std::int32_t Flip(const reditFlip* r) {
  for (rastImage image : {C(), P()}) {
    rastUndoResetImage(image);
    rastUndoDisableImage(image);
  }
  ClearPickAndWork();
  if (r->type != 1 && r->type != 2) return 0;
  rastImage (*mirror)(rastImage, int, int) = r->type == 1 ? rastHorizontalMirrorImage : rastVerticalMirrorImage;
  // The kit leaves the image as it was when the mirror fails.
  if (!mirror(C(), 0, 0)) return rastGetLastError() == RAST_ERR_MEMORY ? kReditNoMemory : kReditFailed;
  // The white pick and work images follow the page's new size.
  for (rastImage image : {P(), W1(), W2()})
    if (!mirror(image, 0, 0)) return reditBuildImageSet() ? 0 : reditShutdown();
  return 0;
}

std::int32_t Turn(const reditTurn* r) {
  for (rastImage image : {C(), P()}) {
    rastUndoResetImage(image);
    rastUndoAbandonImage(image);
  }
  ClearPickAndWork();
  rastImage turned = rastRotateImage(C(), r->angle, nullptr, 1);
  // A canvas the kit cannot hold is reported as too large (9, as a resize
  // reports it), not as exhausted memory.
  if (!turned) return rastGetLastError() == RAST_ERR_TOO_LARGE ? kReditKitTooLarge : kReditNoMemory;
  return ReplacePage(turned);
}

std::int32_t KitStatus() {
  switch (rastGetLastError()) {
    case RAST_ERR_MEMORY: return kReditNoMemory;
    case RAST_ERR_TOO_LARGE: return kReditKitTooLarge;
    default: return kReditFailed;
  }
}

std::int32_t Resize(const reditResize* r) {
  const double w = rastGetImageWidth(C()), h = rastGetImageHeight(C());
  rastUndoDisableImage(C());
  rastkit::OwnedImage page(r->height > h || r->width > w
                               ? rastResizeImage(C(), std::max(h, r->height), std::max(w, r->width))
                               : rastCopyImage(C()));
  if (!page) return KitStatus();
  if (r->origin.x != 0 || r->origin.y != 0) {
    page.reset(rastTranslateImageData(page.release(), r->origin.x, r->origin.y, 0));  // frees the copy on failure
    if (!page) return KitStatus();
  }
  if (r->height < h || r->width < w) {
    page.reset(rastResizeImage(page.get(), r->height, r->width));
    if (!page) return KitStatus();
  }
  return ReplacePage(page.release());
}

std::int32_t Invert() {
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  rastUndoResetImage(C());
  rastUndoResetImage(P());
  if (Failed(rastUndoEnableImage(C()))) return kReditNoMemory;
  reditShow(C(), bg, fg);
  ClearPickAndWork();
  if (Failed(rastNotImage(C()))) {
    // Tiles inverted before memory ran out go back through the undo record.
    rastUndoToggleImage(C());
    rastUndoResetImage(C());
    reditShow(C(), fg, fg);
    return kReditNoMemory;
  }
  reditShow(C(), fg, fg);
  return 0;
}

std::int32_t Crop(const reditCrop* r) {
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  gExtents window = r->window;
  reditClampWindow(&window, C());
  rastUndoResetImage(P());
  rastUndoDisableImage(P());
  ClearPickAndWork();
  rastUndoResetImage(C());
  if (Failed(rastUndoEnableImage(C()))) return kReditNoMemory;
  if (!E.gc) E.gc = rastAllocGC();
  if (!E.gc || Failed(rastSetGCColor(E.gc, 1)) || Failed(rastDrawFilledRectangle(W2(), &window, E.gc))) {
    Clear(W2());
    return kReditNoMemory;
  }
  rastAndImage(C(), W2(), 1);
  if (Failed(rastUndoInquireImage(C(), W2()))) {
    // The crop is taken back: a failed command leaves the page as it was.
    rastUndoToggleImage(C());
    rastUndoResetImage(C());
    Clear(W2());
    reditPickCommand(REDIT_REDRAW, nullptr);
    return kReditNoMemory;
  }
  reditShow(W2(), bg, fg);
  Clear(W2());
  reditSetDisplayColours(fg, fg);
  return 0;
}

// The rotation that turns a measured direction onto the nearer axis.
double DeskewRotation(double a) {
  if (a >= kPi) a -= kPi * std::floor(a / kPi);
  while (a >= kPi) a -= kPi;
  if (a <= kPi / 4) return -a;
  if (a < 3 * kPi / 4) return kPi / 2 - a;
  return kPi - a;
}

std::int32_t Deskew(const reditDeskew* r) {
  const std::int32_t fg = E.colorFg, bg = E.colorBg, hl = E.colorHl;
  const double rotation = DeskewRotation(r->angle);
  rastUndoAbandonImage(C());
  rastPackWhiteImage(C());
  rastPackBlackImage(C());
  rastImage turned = rastRotateImageData(C(), &r->point, rotation, 1);
  std::int32_t status = 0;
  if (turned) {
    reditShow(C(), bg, fg);
    rastFreeImage(C());
    C() = P();
    P() = turned;
    reditShow(P(), hl, fg);
    reditSetPickColours();
  } else {
    status = kReditNoMemory;
    if (E.pickOp == REDIT_ADD) reditExchange(C(), P());  // the swap-in step undone
  }
  Clear(W1());
  Clear(W2());
  if (!rastUndoProtectImage(C()) || !rastUndoProtectImage(P())) return reditShutdown();
  rastUndoDisableImage(C());
  rastUndoDisableImage(P());
  reditSetDisplayColours(fg, fg);
  return status;
}

bool ValidRecord(std::int32_t code, const void* record) {
  switch (code) {
    case REDIT_TURN: return Value(static_cast<const reditTurn*>(record)->angle);
    case REDIT_DESKEW: {
      auto* r = static_cast<const reditDeskew*>(record);
      return Value(r->angle) && Value(r->point.x) && Value(r->point.y);
    }
    case REDIT_RESIZE: {
      auto* r = static_cast<const reditResize*>(record);
      return Value(r->width) && Value(r->height) && Value(r->origin.x) && Value(r->origin.y);
    }
    case REDIT_CROP: {
      auto* r = static_cast<const reditCrop*>(record);
      return Value(r->window.xmin) && Value(r->window.ymin) && Value(r->window.xmax) && Value(r->window.ymax);
    }
    default: return true;
  }
}

}  // namespace

std::int32_t reditWholeCommand(std::int32_t code, void* record) {
  if (!ValidRecord(code, record)) return kReditFailed;
  if (!C() || !P() || !W1() || !W2()) return kReditNoImage;
  if (code == REDIT_DESKEW) {
    E.pickOpen = 0;
    if (E.pickCount == 0) return 0;
    reditSwapIn(REDIT_ADD);
    return Deskew(static_cast<reditDeskew*>(record));
  }
  if (code == REDIT_TURN && static_cast<reditTurn*>(record)->angle == 0) return 0;
  if (code == REDIT_RESIZE) {
    auto* r = static_cast<reditResize*>(record);
    if (!(r->height > 0) || !(r->width > 0)) return kReditRange;
  }
  // The page changes as a whole: an open pick goes back into it first.
  reditGiveBackPick();
  if (code != REDIT_CROP) E.wholeChanged = 1;
  switch (code) {
    case REDIT_FLIP: return Flip(static_cast<reditFlip*>(record));
    case REDIT_TURN: return Turn(static_cast<reditTurn*>(record));
    case REDIT_RESIZE: return Resize(static_cast<reditResize*>(record));
    case REDIT_INVERT: return Invert();
    default: return Crop(static_cast<reditCrop*>(record));
  }
}
