// Pick mode: opening, switching and ending picks, the pick dispatcher with its window, view
// and polygon shapes, undoing a pick, erase, apply, cancel, speckle picks and the redisplay
// commands.
//
// While adding, the current image C holds the raster that is not picked and the pick image P
// the picked raster; they are disjoint and together make the layer's raster. While removing
// the two are exchanged, so every pick takes pixels out of C and puts them into P. After a
// pick, W1 holds everything the pick selected and W2 what it added to P.
#include <algorithm>
#include <cmath>

#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

// Work images may be absent, for instance after a shutdown, so null is accepted.
void Clear(rastImage image) {
  if (image) rastClearImage(image);
}

bool Failed(int result) { return result == 0; }

// Meaningful only if the last error was reset before the call being judged; an older memory error
// would be read otherwise.
bool OutOfMemory() { return rastGetLastError() == RAST_ERR_MEMORY; }

// The context is made on first need and then shared, so each user sets its colour before drawing.
bool EnsureGc() {
  if (!E.gc) E.gc = rastAllocGC();
  return E.gc != nullptr;
}

// In this state the pick holds white spots to be filled, which are not raster taken out of C. The
// pick must therefore not be merged into the raster when it is given back or undone.
bool RemovingWhiteSpeckles() { return E.speckleMode && !E.speckleBlack; }

// A whole pick is merely noted, without moving pixels: until it is settled, C and P together are
// picked.
bool AllPickPending() { return E.lastPickCode == REDIT_ALL && !E.pickUndone; }

// Tail of the window and polygon picks: W2 holds the filled shape.
std::int32_t TakeShape() {
  // W1 receives the raster inside the shape. C is still untouched, so a failure here needs no
  // repair.
  if (Failed(rastImageAndImage(W1(), W2(), C()))) {
    Clear(W1());
    Clear(W2());
    return kReditNoMemory;
  }
  rastAndNotImage(C(), W2(), 1);
  // W2 has to change from the filled shape to the picked pixels. They have already left C, so on
  // failure they go into P rather than being lost.
  if (Failed(rastOrImage(W2(), W1(), 0))) {
    Clear(W2());
    rastOrImage(P(), W1(), 1);
    return kReditNoMemory;
  }
  // While removing, C is the pick and P the raster. White spots taken out of the pick are dropped,
  // since they do not belong to the raster.
  if (RemovingWhiteSpeckles()) return 0;
  std::int32_t status = 0;
  // Leaves in W2 what P did not have before, so undoing this pick cannot take out pixels of an
  // earlier one.
  if (Failed(rastAndNotImage(W2(), P(), 0))) status = kReditNoMemory;
  rastPackWhiteImage(W2());
  if (Failed(rastOrImage(P(), W2(), 0))) {
    // The pixels are no longer in C, so they are still put into P although the command reports a
    // failure.
    rastOrImage(P(), W2(), 1);
    status = kReditNoMemory;
  }
  return status;
}

std::int32_t FillWindow(gExtents window) {
  reditClampWindow(&window, C());
  if (!EnsureGc()) return kReditNoMemory;
  rastSetGCColor(E.gc, 1);
  if (Failed(rastDrawFilledRectangle(W2(), &window, E.gc))) {
    Clear(W2());
    return kReditNoMemory;
  }
  return 0;
}

// 0 filled, 27 out of memory, -1 the polygon cannot be filled (nothing picked).
std::int32_t FillPolygon(const gPgon* polygon) {
  if (!EnsureGc()) return kReditNoMemory;
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  if (Failed(rastDrawFilledPolygon(W2(), polygon, E.gc))) {
    // Read before the reset below wipes it. The answer tells a lack of memory from a polygon that
    // cannot be filled.
    bool memory = OutOfMemory();
    Clear(W2());
    rastSetLastError(0);
    return memory ? kReditNoMemory : -1;
  }
  rastPackBlackImage(W2());
  return 0;
}

// Speckles inside the window (and the polygon when given) move into the pick.
std::int32_t SpecklePick(gExtents window, const gPgon* polygon) {
  auto select = reditServices().selectSpeckles;
  if (!select) return kReditFailed;
  if (!EnsureGc()) return kReditNoMemory;
  reditClampWindow(&window, C());
  // The drawing colour tells the service which kind of speckle to select.
  rastSetGCColor(E.gc, E.speckleBlack ? 1 : 0);
  // One limit serves both directions, the larger of height and width.
  double limit = std::max(E.speckleMaxHeight, E.speckleMaxWidth);
  rastSetLastError(0);
  if (Failed(select(C(), W1(), &window, E.gc, limit))) {
    if (!OutOfMemory()) return kReditNothing;
    Clear(W1());
    return kReditNoMemory;
  }
  // Black speckles left the current image when selected: those outside the polygon go back.
  auto giveBack = [](rastImage image) {
    if (E.speckleBlack) rastOrImage(C(), image, 1);
  };
  // The service searched the bounding box; this step narrows the result to the polygon itself.
  if (polygon) {
    rastSetGCColor(E.gc, 1);
    rastSetLastError(0);
    if (Failed(rastDrawFilledPolygon(W2(), polygon, E.gc))) {
      bool memory = OutOfMemory();
      giveBack(W1());
      Clear(W1());
      Clear(W2());
      return memory ? kReditNoMemory : kReditNothing;
    }
    rastPackBlackImage(W2());
    // W2 becomes the speckles inside the polygon. For black ones W1 is then cut down to those
    // outside, which return to C.
    if (Failed(rastAndImage(W2(), W1(), 0))) {
      giveBack(W1());
      Clear(W1());
      Clear(W2());
      return kReditNoMemory;
    }
    if (E.speckleBlack && Failed(rastAndNotImage(W1(), W2(), 0))) {
      giveBack(W1());
      giveBack(W2());
      return kReditNoMemory;
    }
    giveBack(W1());
    // Brings the speckles inside into W1, where the window path has them too, and discards what is
    // left in W2.
    reditExchange(W1(), W2());
    Clear(W2());
  }
  // Drops what was already picked, so W2 records just the pixels this pick adds.
  if (Failed(rastAndNotImage(W1(), P(), 0)) || Failed(rastOrImage(W2(), W1(), 0))) {
    giveBack(W1());
    Clear(W1());
    Clear(W2());
    return kReditNoMemory;
  }
  if (E.speckleBlack) {
    rastAndNotImage(C(), W1(), 1);
    rastPackWhiteImage(C());
    if (Failed(rastOrImage(P(), W2(), 0))) {
      rastOrImage(P(), W2(), 1);
      return kReditNoMemory;
    }
    return 0;
  }
  // White speckles change P alone; C keeps its pixels until the speckle sequence ends.
  if (Failed(rastOrImage(P(), W2(), 0))) {
    rastOrImage(P(), W2(), 1);
    Clear(W1());
    return kReditNoMemory;
  }
  return 0;
}

// Speckle search applies while adding. Removing uses the plain shape path on the exchanged images.
std::int32_t WindowPick(const gExtents& window) {
  if (E.speckleMode && E.pickOp == REDIT_ADD) return SpecklePick(window, nullptr);
  std::int32_t status = FillWindow(window);
  return status ? status : TakeShape();
}

std::int32_t PolygonPick(const gPgon* polygon) {
  if (E.speckleMode && E.pickOp == REDIT_ADD) {
    // Starts inverted so that the first vertex sets the minimum. Vertices (10, 20) and (30, 5)
    // give 10, 5, 30, 20.
    gExtents box{2147483647.0, 2147483647.0, 0, 0};
    for (std::int32_t i = 0; i < polygon->vertCount && polygon->vertices; ++i) {
      box.xmin = std::min(box.xmin, polygon->vertices[i].x);
      box.ymin = std::min(box.ymin, polygon->vertices[i].y);
      box.xmax = std::max(box.xmax, polygon->vertices[i].x);
      box.ymax = std::max(box.ymax, polygon->vertices[i].y);
    }
    return SpecklePick(box, polygon);
  }
  std::int32_t status = FillPolygon(polygon);
  // A polygon that cannot be filled is answered like a pick that found nothing, not as an error.
  if (status < 0) return 0;
  return status ? status : TakeShape();
}

// Records what Unpick and the redraw commands need later: the code and the direction of the pick,
// which may differ from pickOp once the direction is switched.
void CountPick(std::int32_t code) {
  E.wholeChanged = 0;
  ++E.pickCount;
  E.pickUndone = 0;
  E.lastPickCode = code;
  E.lastPickOp = E.pickOp;
}

// Resets the counters but leaves the images alone. P may still hold the pick for PREVIOUS, and the
// first shape pick clears it because pickCount is 0.
void SetMode(std::int32_t cut, std::int32_t ent) {
  E.pickCount = 0;
  E.pickOp = E.lastPickOp = E.lastPickCode = 1;
  E.pickUndone = 0;
  E.pickCutMode = cut;
  E.pickEntMode = ent;
}

// Repaints both images according to the pick state. The order of each pair matters, because the
// later one lies on top: in cut mode that is the unpicked raster, otherwise the pick.
std::int32_t Redraw() {
  const std::int32_t fg = E.colorFg, hl = E.colorHl;
  if (!E.pickOpen || E.pickCount == 0) {
    reditShow(C(), fg, fg);
  } else if (E.pickEntMode) {
    reditShow(C(), fg, fg);
    if (E.showEntities) reditShow(W1(), hl, fg);
  } else if (E.lastPickCode == REDIT_ALL && !E.pickUndone) {
    // Both images share one colour: highlighted after a whole pick, plain after a whole removal.
    std::int32_t first = E.lastPickOp == REDIT_ADD ? hl : fg;
    reditShow(C(), first, fg);
    reditShow(P(), first, fg);
  } else if (E.pickOp == REDIT_ADD) {
    if (!E.pickCutMode) {
      reditShow(C(), fg, fg);
      reditShow(P(), hl, fg);
    } else {
      reditShow(P(), hl, fg);
      reditShow(C(), fg, fg);
    }
  } else if (!E.pickCutMode) {
    reditShow(P(), fg, fg);
    reditShow(C(), hl, fg);
  } else {
    reditShow(C(), hl, fg);
    reditShow(P(), fg, fg);
  }
  // Leaves the display colours ready for the next pick to be drawn.
  reditSetPickColours();
  return 0;
}

std::int32_t RedrawPicked() {
  if (E.pickOpen && E.pickCount) {
    const std::int32_t fg = E.colorFg, hl = E.colorHl;
    if (E.pickEntMode) {
      if (E.showEntities) reditShow(W1(), hl, fg);
    } else if (AllPickPending()) {
      // After a whole removal nothing is picked, so nothing is drawn.
      if (E.lastPickOp == REDIT_ADD) {
        reditShow(C(), hl, fg);
        reditShow(P(), hl, fg);
      }
    } else {
      // While removing, the pick is in C.
      reditShow(E.pickOp == REDIT_REMOVE ? C() : P(), hl, fg);
    }
  }
  reditSetPickColours();
  return 0;
}

std::int32_t RedrawUnpicked() {
  const std::int32_t fg = E.colorFg;
  if (!E.pickOpen || E.pickCount == 0 || E.pickEntMode) {
    reditShow(C(), fg, fg);
  } else if (AllPickPending()) {
    // The counterpart of RedrawPicked: unpicked raster exists here only after a whole removal.
    if (E.lastPickOp == REDIT_REMOVE) {
      reditShow(C(), fg, fg);
      reditShow(P(), fg, fg);
    }
  } else {
    reditShow(E.pickOp == REDIT_REMOVE ? P() : C(), fg, fg);
  }
  reditSetPickColours();
  return 0;
}

// Brings back the pick of the sequence that ended before. It must be the first pick of a sequence,
// because it takes over the contents of P.
std::int32_t Previous() {
  if (E.pickCount != 0) return kReditPicksMade;
  const std::int32_t fg = E.colorFg, hl = E.colorHl;
  if (E.wholeChanged) {
    // The earlier pick was the entire raster, so an exchange replaces all pixel work.
    reditExchange(C(), P());
    reditShow(P(), hl, fg);
    CountPick(REDIT_PREVIOUS);
    return 0;
  }
  Clear(W2());
  // Old records are dropped first, so the toggles below and in UnpickPrevious return to the state
  // before this command.
  rastUndoResetImage(P());
  rastUndoResetImage(C());
  if (Failed(rastUndoEnableImage(P())) || Failed(rastUndoEnableImage(C()))) {
    rastUndoDisableImage(P());
    rastUndoDisableImage(C());
    return kReditNoMemory;
  }
  if (rastImageIsAllWhite(P())) return kReditNoPrevious;
  bool ok = !Failed(rastAndNotImage(C(), P(), 0));
  if (ok) {
    // W1 holds the pixels that were black in both images when the pick was merged. Subtracting P
    // took them out of C as well, so they are put back.
    rastOrImage(C(), W1(), 1);
    rastPackWhiteImage(C());
    if (!E.pickCutMode) {
      reditShow(P(), hl, fg);
    } else {
      ok = !Failed(rastUndoInquireImage(C(), W1()));
      if (ok) reditShow(W1(), hl, fg);
    }
  }
  if (!ok) {
    // Returns C to its state before the subtraction, then drops the pick and the work images.
    rastUndoToggleImage(C());
    rastUndoResetImage(C());
    Clear(P());
    rastUndoResetImage(P());
    Clear(W1());
    Clear(W2());
    return kReditNoMemory;
  }
  // Clearing and then toggling leaves the pick in P with an empty image as its undo state, so
  // undoing PREVIOUS empties P and redoing it fills P again.
  rastClearImage(P());
  rastUndoToggleImage(P());
  CountPick(REDIT_PREVIOUS);
  return 0;
}

std::int32_t All() {
  if (!E.pickOpen) return 0;
  rastUndoDisableImage(P());
  rastUndoDisableImage(C());
  Clear(W1());
  Clear(W2());
  // Without a counted pick P may hold pixels of an earlier sequence, which must not join this one.
  // Otherwise a pending whole pick is settled before its code is overwritten.
  if (E.pickCount == 0)
    Clear(P());
  else
    reditSettleWholePick();
  reditDisplayImage(C());
  CountPick(REDIT_ALL);
  return 0;
}

// Undo (or redo) a shape pick: move the pixels of W1 and W2 back between C and P.
std::int32_t UnpickShape(bool redo) {
  std::int32_t status = 0;
  const std::int32_t fg = E.colorFg, hl = E.colorHl, bg = E.colorBg;
  if (!RemovingWhiteSpeckles()) {
    // If the direction was switched since the pick, C and P have been exchanged, and each role
    // below moves to the other image.
    bool same = E.pickOp == E.lastPickOp;
    rastImage takeFrom = same ? (redo ? C() : P()) : (redo ? P() : C());
    // Undo takes W2 out of the pick, not W1, so that pixels picked earlier stay; W1 goes back into
    // the raster. Redo reverses both.
    rastImage takeOut = same ? (redo ? W1() : W2()) : (redo ? W1() : W2());
    rastImage putInto = same ? (redo ? P() : C()) : (redo ? C() : P());
    rastImage putBack = same ? (redo ? W2() : W1()) : (redo ? W2() : W1());
    if (Failed(rastAndNotImage(takeFrom, takeOut, 0)) || Failed(rastOrImage(putInto, putBack, 0))) {
      // The move is carried through on the failure path too, so that no pixel stays in between,
      // and everything is redrawn.
      rastAndNotImage(takeFrom, takeOut, 1);
      rastOrImage(putInto, putBack, 1);
      Redraw();
      return kReditNoMemory;
    }
    // Pixels that return to the raster are drawn plain, the others highlighted. Undoing an ADD and
    // redoing a REMOVE are the two plain cases.
    bool plain = (E.lastPickOp == REDIT_REMOVE && redo) || (E.lastPickOp == REDIT_ADD && !redo);
    reditSetDisplayColours(plain ? fg : hl, fg);
  } else {
    rastImage target = E.pickOp == REDIT_ADD ? P() : C();
    // Undo while adding takes the spots out of the pick; undo while removing puts them back. Redo
    // flips either case.
    bool takeOut = (E.pickOp == REDIT_ADD) != redo;
    int ok = takeOut ? rastAndNotImage(target, W1(), 0) : rastOrImage(target, W1(), 0);
    if (Failed(ok)) {
      if (takeOut)
        rastAndNotImage(target, W1(), 1);
      else
        rastOrImage(target, W1(), 1);
      Redraw();
      return kReditNoMemory;
    }
    bool plain = (E.lastPickOp == REDIT_REMOVE && redo) || (E.lastPickOp == REDIT_ADD && !redo);
    // White spots that leave the pick are white again, hence the background colour.
    reditSetDisplayColours(plain ? bg : hl, fg);
  }
  reditDisplayImage(E.shownImage);
  return status;
}

void UnpickPrevious(bool redo) {
  const std::int32_t fg = E.colorFg, hl = E.colorHl;
  if (E.wholeChanged) {
    reditExchange(C(), P());
    if (redo)
      reditShow(P(), hl, fg);
    else
      reditShow(C(), fg, fg);
    return;
  }
  rastImage raster = E.pickOp == REDIT_ADD ? C() : P();
  rastImage pick = E.pickOp == REDIT_ADD ? P() : C();
  // The toggles swap the states recorded by Previous, so the same call serves undo and redo.
  rastUndoToggleImage(raster);
  if (redo) {
    rastUndoToggleImage(pick);
    reditShow(E.pickCutMode ? W1() : pick, hl, fg);
  } else {
    // Drawn before the toggle, which empties the pick; on redo the order is reversed for the same
    // reason.
    reditShow(pick, fg, fg);
    rastUndoToggleImage(pick);
  }
}

// A repeated UNPICK redoes the pick, since pickUndone flips each time. A failed step returns
// before the flip, so the flag still describes the earlier state.
std::int32_t Unpick() {
  if (!E.pickOpen || E.pickCount == 0) return 0;
  bool redo = E.pickUndone != 0;
  switch (E.lastPickCode) {
    case REDIT_WINDOW:
    case REDIT_POLYGON:
    case REDIT_LINE:
    case REDIT_ARC:
    case REDIT_CIRCLE:
    case REDIT_OBJECT:
    case REDIT_PLINE:
    case REDIT_VIEW:
    case REDIT_POINT:
    case REDIT_CROSSING:
    case REDIT_PCROSSING:
    case REDIT_INSIDE:
    case REDIT_PINSIDE:
    case REDIT_TEXTLINE:
    case REDIT_TEXTWINDOW:
    case REDIT_PICK_POINT:
    case REDIT_FILLED_POLYGON:
      if (std::int32_t status = UnpickShape(redo)) return status;
      break;
    case REDIT_PREVIOUS: UnpickPrevious(redo); break;
    case REDIT_ALL:
      // A whole pick moved no pixels, so changing the flag is enough; Redraw reads it and
      // therefore comes after.
      E.pickUndone = !E.pickUndone;
      Redraw();
      return 0;
    default: return kReditNoUnpick;
  }
  reditSetPickColours();
  E.pickUndone = !E.pickUndone;
  return 0;
}

std::int32_t Apply() {
  const std::int32_t fg = E.colorFg;
  reditShow(P(), fg, fg);
  Clear(W1());
  Clear(W2());
  E.wholeChanged = 0;
  // The sequence ends here: the pick stays in P for a later PREVIOUS only.
  E.pickOpen = 0;
  E.pickCount = 0;
  E.pickOp = 1;
  // The overlap has to be taken before the merge; afterwards P would lie entirely inside C.
  // Previous uses it to keep those pixels in C.
  if (Failed(rastImageAndImage(W1(), P(), C())) || Failed(rastOrImage(C(), P(), 0))) {
    rastOrImage(C(), P(), 1);
    Clear(W1());
    return kReditNoMemory;
  }
  if (Failed(rastUndoEnableImage(P()))) return 0;  // P stays the pick, undo unchanged
  rastClearImage(P());
  rastUndoToggleImage(P());
  return 0;
}

std::int32_t Speckle(const reditSpeckle* r) {
  if (!std::isfinite(r->height) || !std::isfinite(r->width)) return kReditFailed;
  E.speckleMode = 1;
  // Limits larger than the image are cut to its size.
  E.speckleMaxHeight = std::min(r->height, static_cast<double>(rastGetImageHeight(C())));
  E.speckleMaxWidth = std::min(r->width, static_cast<double>(rastGetImageWidth(C())));
  E.speckleBlack = r->mode;
  // The order matters: PICK_CUT resets the counters and the direction, then ADD opens the pick.
  reditNestedCall(REDIT_PICK_CUT, nullptr);
  reditNestedCall(REDIT_ADD, nullptr);
  return 0;
}

// Ends the speckle sequence: picked black speckles are deleted from C, picked white ones are
// filled in.
std::int32_t SpeckEnd() {
  E.pickOpen = 0;
  E.speckleMode = 0;
  if (E.pickCount && C() && P()) {
    const std::int32_t fg = E.colorFg, bg = E.colorBg;
    // Brings the raster back into C and the pick into P before they are combined.
    if (E.pickOp == REDIT_REMOVE) reditExchange(C(), P());
    Clear(W1());
    Clear(W2());
    if (Failed(rastUndoEnableImage(C()))) {
      // Without an undo record the speckles could not come back: the image stays as it was.
      if (E.speckleBlack)
        rastOrImage(C(), P(), 1);
      else
        Clear(P());
      reditSetDisplayColours(E.colorFg, E.colorFg);
      return kReditNoMemory;
    }
    if (E.speckleBlack) {
      reditShow(P(), bg, fg);
      // The speckles are merged back while recording and then toggled away. C ends without them,
      // and its undo state has them, so UNDO can restore them.
      rastOrImage(C(), P(), 1);
      rastUndoToggleImage(C());
      rastPackWhiteImage(C());
    } else {
      reditShow(P(), fg, fg);
      // Merging fills the white spots with black; the undo state keeps the image from before.
      rastOrImage(C(), P(), 1);
      rastPackBlackImage(C());
    }
  }
  reditSetDisplayColours(E.colorFg, E.colorFg);
  return 0;
}

}  // namespace

// Sets the colours in which the next picked pixels appear: highlighted when adding, plain when
// removing, or background when removing white speckles, which are not part of the raster.
void reditSetPickColours() {
  if (E.pickOp == REDIT_ADD)
    reditSetDisplayColours(E.colorHl, E.colorFg);
  else if (E.pickOp == REDIT_REMOVE && RemovingWhiteSpeckles())
    reditSetDisplayColours(E.colorBg, E.colorFg);
  else
    reditSetDisplayColours(E.colorFg, E.colorFg);
}

// Carries out a pending whole pick by gathering all pixels in one image; with none pending it
// answers 1. If the direction has not changed since, that image is P, otherwise C. A 0 answer
// means the merge failed.
int reditSettleWholePick() {
  if (C()) rastUndoDisableImage(C());
  if (P()) rastUndoDisableImage(P());
  if (E.lastPickCode != REDIT_ALL || E.pickUndone || !C() || !P()) return 1;
  if ((E.lastPickOp == REDIT_ADD) == (E.pickOp == REDIT_ADD)) return rastOrImage(P(), C(), 1);
  return rastOrImage(C(), P(), 1);
}

// Ends the pick without drawing and without keeping it for PREVIOUS. Layer switching and shutdown
// need this before they free P.
void reditGiveBackPick() {
  if (!E.pickOpen || E.pickCount == 0 || !C() || !P()) return;
  reditSwapIn(REDIT_REMOVE);
  rastUndoDisableImage(C());
  rastUndoDisableImage(P());
  // Entities taken out of C are held in W1, so they are returned from there.
  if (E.pickEntMode && W1()) rastOrImage(C(), W1(), 1);
  if (!RemovingWhiteSpeckles()) rastOrImage(C(), P(), 1);
  rastClearImage(P());
  E.pickOpen = 0;
  E.pickCount = 0;
  E.pickOp = 1;
  E.speckleMode = 0;
  E.pickEntMode = 0;
}

// Called with REDIT_REMOVE, it brings the raster back into C. Settling comes first, because it
// judges C and P by the direction they still stand in. pickOp itself is unchanged and is reset by
// the callers.
void reditSwapIn(std::int32_t code) {
  reditSettleWholePick();
  if (E.pickOp == code) reditExchange(C(), P());
}

// Merges the pick into C while P keeps it for PREVIOUS, and leaves in W1 the pixels both images
// had.
std::int32_t reditMergePick() {
  Clear(W1());
  Clear(W2());
  if (rastImageIsAllWhite(C())) {
    // With C empty the pick was the whole raster; an exchange does the merge, and the flag tells
    // Previous to exchange back.
    E.wholeChanged = 1;
    reditExchange(C(), P());
    return 0;
  }
  E.wholeChanged = 0;
  // The overlap is taken before C grows, since afterwards it would be all of P.
  if (Failed(rastImageAndImage(W2(), P(), C())) || Failed(rastOrImage(C(), P(), 0)) ||
      Failed(rastOrImage(W1(), W2(), 0))) {
    rastOrImage(C(), P(), 1);
    Clear(W1());
    Clear(W2());
    return kReditNoMemory;
  }
  return 0;
}

std::int32_t reditErase() {
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  E.pickOpen = 0;
  if (E.pickEntMode) {
    reditShow(W1(), bg, fg);
    if (Failed(rastUndoEnableImage(C()))) {
      // Without an undo record the erased entities could not come back: keep them.
      rastOrImage(C(), W1(), 1);
      reditSetDisplayColours(fg, fg);
      E.pickEntMode = 0;
      return kReditNoMemory;
    }
    // The entities return while recording is on, and the toggle removes them again, which leaves
    // an undo state that contains them.
    rastOrImage(C(), W1(), 1);
    rastUndoToggleImage(C());
    rastUndoDisableImage(P());
    Clear(P());
    Clear(W2());
  } else {
    Clear(W2());
    rastPackWhiteImage(C());
    bool recording = rastUndoEnableImage(C());
    rastUndoDisableImage(P());
    Clear(W1());
    // Everything was picked: the raster moves into C by exchange, is recorded there and then
    // cleared, so UNDO can bring it back.
    if (rastImageIsAllWhite(C())) {
      reditShow(P(), bg, fg);
      reditExchange(C(), P());
      if (Failed(rastUndoEnableImage(C()))) {
        // Without an undo record the raster could not come back: it stays in C.
        reditSetDisplayColours(fg, fg);
        E.pickEntMode = 0;
        return kReditNoMemory;
      }
      rastClearImage(C());
    } else if (!recording) {
      // Without an undo record the erased raster could not come back: keep it.
      rastOrImage(C(), P(), 1);
      reditSetDisplayColours(fg, fg);
      E.pickEntMode = 0;
      return kReditNoMemory;
    } else {
      rastOrImage(C(), P(), 1);
      // Collects the recorded change in W2, so just the erased pixels are drawn in the background
      // colour. If that fails, the whole raster is redrawn.
      bool inquired = !Failed(rastUndoInquireImage(C(), W2()));
      rastUndoToggleImage(C());
      if (inquired) {
        reditShow(W2(), bg, fg);
        Clear(W2());
      } else {
        Clear(W2());
        reditSetDisplayColours(fg, fg);
        Redraw();
      }
    }
    reditSetDisplayColours(fg, fg);
  }
  E.pickEntMode = 0;
  return 0;
}

// Ends the pick sequence with the picked raster back in C. An ordinary pick stays available for
// PREVIOUS; speckle picks do not.
std::int32_t reditCancel() {
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  std::int32_t status = 0;
  reditSetDisplayColours(fg, fg);
  if (E.pickOpen && E.pickCount) {
    // If the pick was in removing mode, C and P are exchanged first, so the steps below can take C
    // as raster and P as pick.
    reditSwapIn(REDIT_REMOVE);
    rastUndoDisableImage(C());
    rastUndoDisableImage(P());
    if (E.pickEntMode) {
      if (E.showEntities) reditShow(W1(), fg, fg);
      rastOrImage(C(), W1(), 1);
    }
    if (!E.speckleMode) {
      reditShow(P(), fg, fg);
      if (!rastImageIsAllWhite(C())) {
        status = reditMergePick();
      } else {
        E.wholeChanged = 1;
        reditExchange(C(), P());
        rastUndoDisableImage(P());
      }
    } else if (E.speckleBlack) {
      Clear(W1());
      Clear(W2());
      reditShow(P(), fg, fg);
      // Black speckles were part of the raster and return to it.
      rastOrImage(C(), P(), 1);
    } else {
      Clear(W1());
      Clear(W2());
      reditShow(P(), bg, fg);
      // White speckles had not changed C, so dropping the pick is enough.
      Clear(P());
    }
    E.pickCount = 0;  // the sequence ends; P keeps the pick for PREVIOUS
  } else if (E.selectionScaled) {
    reditShow(P(), fg, fg);
    rastFreeImage(W1());
    // W1 is allocated afresh to match C after the scaling; without it the engine cannot go on and
    // shuts down.
    W1() = rastAllocRegisterImage(C());
    if (!W1()) status = reditShutdown();
  }
  E.selectionScaled = 0;
  E.pickOpen = 0;
  E.speckleMode = 0;
  E.pickEntMode = 0;
  E.pickOp = 1;
  return status;
}

// Runs one shape pick: checks the record, sets the last work images aside, picks into fresh ones,
// then keeps or restores them by the result, and displays what was picked.
std::int32_t reditPickByShape(std::int32_t code, void* record) {
  gExtents view = E.display.viewport;
  if (!C() || !P() || !W1() || !W2()) return kReditNothing;
  // A pick whose selection entry is missing, or whose record holds no usable shape, changes
  // nothing (the work images still hold the last pick for UNPICK).
  bool text = code == REDIT_TEXTLINE || code == REDIT_TEXTWINDOW;
  if (!(text ? reditTextPickReady(code, record) : reditShapePickReady(code, record))) return kReditFailed;
  rastUndoDisableImage(P());
  rastUndoDisableImage(C());
  // The last pick's work images are kept aside while this one runs: a pick that fails
  // leaves them for UNPICK, and entity picks keep the entities taken out before.
  rastkit::OwnedImage kept1(rastAllocRegisterImage(W1())), kept2(rastAllocRegisterImage(W2()));
  if (kept1 && kept2) {
    // W1 and W2 become the new images, and the kept pair holds the last pick.
    reditExchange(W1(), kept1);
    reditExchange(W2(), kept2);
  } else {
    kept1.reset();
    kept2.reset();
    // Without room for a spare pair the last pick is given up, and the work images are reused.
    Clear(W1());
    Clear(W2());
  }
  // P may still hold the pick of an ended sequence, which the first pick of a new one must not
  // inherit.
  if (E.pickCount == 0) Clear(P());
  reditSettleWholePick();
  std::int32_t result = 0;
  switch (code) {
    case REDIT_WINDOW: result = WindowPick(static_cast<reditWindow*>(record)->extents); break;
    case REDIT_VIEW: result = WindowPick(view); break;
    case REDIT_POLYGON:
    case REDIT_FILLED_POLYGON: result = PolygonPick(&static_cast<reditPolygon*>(record)->poly); break;
    case REDIT_TEXTLINE:
    case REDIT_TEXTWINDOW: result = reditTextPick(code, record); break;
    default: result = reditShapePick(code, record); break;
  }
  if (result != 0 && E.pickCount == 0) rastOrImage(C(), P(), 1);  // an uncounted pick holds nothing
  if (kept1) {
    if (result != 0) {
      reditExchange(W1(), kept1);
      reditExchange(W2(), kept2);
    } else if (E.pickEntMode && !rastOrImage(W1(), kept1.get(), 0)) {
      rastOrImage(C(), kept1.get(), 1);
    }
    kept1.reset();
    kept2.reset();
  }
  if (E.pickEntMode) return result;
  // W1 shows everything selected, W2 just what was new to P. Cut mode needs W1 while adding, plain
  // mode while removing. UnpickShape draws the image remembered here.
  bool showSelected = (E.pickCutMode && E.pickOp == REDIT_ADD) || (!E.pickCutMode && E.pickOp == REDIT_REMOVE);
  E.shownImage = showSelected || E.speckleMode ? W1() : W2();
  if (result == kReditNoMemory)
    Redraw();
  else
    reditDisplayImage(E.shownImage);
  return result;
}

// Dispatches the pick commands; most of those that combine images first check that all four exist.
std::int32_t reditPickCommand(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_PICK_SELECT: SetMode(0, 0); return 0;
    case REDIT_PICK_CUT: SetMode(1, 0); return 0;
    case REDIT_PICK_ENT:
      SetMode(1, 1);
      E.showEntities = 0;
      return 0;
    case REDIT_PICK_SHOW_ENT:
      SetMode(1, 1);
      E.showEntities = 1;
      return 0;
    case REDIT_ADD:
      // Exchanges back if the pick was removing, so C is the raster again before the direction
      // changes.
      if (E.pickOpen && E.pickOp == REDIT_REMOVE) reditExchange(C(), P());
      E.pickOp = REDIT_ADD;
      E.pickOpen = 1;
      reditSetPickColours();
      return 0;
    case REDIT_REMOVE:
      // With no pick made there is nothing to remove from.
      if (E.pickCount == 0) return kReditNoPick;
      if (E.pickOp == REDIT_ADD) reditExchange(C(), P());
      E.pickOp = REDIT_REMOVE;
      reditSetPickColours();
      return 0;
    case REDIT_MERGE: E.pickOpen = 0; return 0;
    case REDIT_CLEAR:
      Clear(W1());
      Clear(W2());
      if (P()) {
        // Also discards the pick kept for PREVIOUS, together with its undo record.
        rastClearImage(P());
        rastUndoResetImage(P());
      }
      return 0;
    case REDIT_PREVIOUS:
      if (!C() || !P() || !W1() || !W2()) return kReditNoPrevious;
      return Previous();
    case REDIT_ALL:
      if (!C() || !P() || !W1() || !W2()) return 0;
      return All();
    case REDIT_UNPICK: return Unpick();
    case REDIT_CANCEL:
      if (!C() || !P() || !W1() || !W2()) return 0;
      return reditCancel();
    case REDIT_APPLY:
      if (!C() || !P() || !W1() || !W2()) return 0;
      return Apply();
    case REDIT_ERASE:
      if (!C() || !P() || !W1() || !W2()) return 0;
      return reditErase();
    case REDIT_SPECKLE: return Speckle(static_cast<reditSpeckle*>(record));
    case REDIT_SPECK_END: return SpeckEnd();
    case REDIT_REDRAW: return Redraw();
    case REDIT_REDRAW_PICKED: return RedrawPicked();
    case REDIT_REDRAW_UNPICKED: return RedrawUnpicked();
    default: return 0;
  }
}
