// Conversion and character recognition: the pick goes to the job drivers or the character
// recognition through the outside entries (reditservices.h), and their answers become
// engine statuses. A conversion that fails never loses the raster: the pick is merged back.
#include <cmath>

#include "reditchardisplay.h"
#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

// The pick goes back into the raster; the command fails with `status`.
std::int32_t GiveBack(std::int32_t status) {
  reditShow(P(), E.colorFg, E.colorFg);
  reditMergePick();
  return status;
}

// The pick is closed when a conversion starts, so what its last step selected and added
// (W1, W2) no longer serves to undo that step, and every end of a conversion (erase or
// merge) clears them anyway: clearing them first leaves their memory to the conversion. In
// entity mode W1 holds the picked entities, which erasing still uses.
void DropPickCopies() {
  if (!E.pickEntMode && W1()) rastClearImage(W1());
  if (W2()) rastClearImage(W2());
}

// The record's tolerances, switches and callback, with its rectify pairs as copied by the
// caller; grouping, blob junctions, spacing detection and line styles off.
R2vCadParams CadParams(const reditConvert* r, gPgon* rectify) {
  R2vCadParams params;
  params.orthoTolerance = r->orthoTolerance;
  params.orthoUseWidth = r->orthoUseWidth;
  params.gridTolerance = r->gridTolerance;
  params.gridUseWidth = r->gridUseWidth;
  params.composedSegments = r->composedSegments;
  params.promoteAlignments = r->promoteAlignments;
  params.resultCallback = r->function;
  params.rectifyInfo = rectify;
  return params;
}

std::int32_t Convert(const reditConvert* r) {
  auto cad = reditServices().cadConvert;
  if (!cad) return GiveBack(kReditFailed);
  DropPickCopies();
  reditShow(P(), E.colorFg, E.colorFg);
  gPgon rectify = r->rectifyInfo;
  R2vCadParams params = CadParams(r, &rectify);
  params.blobJunctions = r->blobJunctions;
  params.snapLimit = r->snapLimit;
  params.alignmentCallback = r->alignmentFunction;
  params.spatialGap = r->spatialGap;
  std::int32_t status = cad(P(), params);
  if (status != 0) {
    reditMergePick();
    return status;
  }
  return r->erase ? reditErase() : reditMergePick();
}

std::int32_t CallMap(const reditContour* r) {
  return reditServices().mapConvert(P(), r->lineWidthMax, r->widthTable, r->smoothing, r->composeSegments, r->layerFill,
                                    r->textString, r->textOption, r->units, r->function);
}

std::int32_t Contour(const reditContour* r) {
  if (!reditServices().mapConvert) return GiveBack(kReditFailed);
  DropPickCopies();
  std::int32_t status = CallMap(r);
  if (status != 0) return GiveBack(status);
  if (r->erase) return reditErase();
  reditShow(P(), E.colorFg, E.colorFg);
  return reditMergePick();
}

std::int32_t Edge(const reditEdge* r) {
  const ReditServices& s = reditServices();
  bool converts = r->mode == 2 || r->mode == 3;
  // An unknown mode (or a converting mode without its record) is refused before
  // anything changes: carried through, it would take the pick out of the image
  // and still report success.
  if (r->mode < 1 || r->mode > 3 || (converts && !r->convert)) return GiveBack(kReditFailed);
  if (!s.edgeExtract || (r->mode == 2 && !s.cadConvert) || (r->mode == 3 && !s.mapConvert))
    return GiveBack(kReditFailed);
  if (!s.edgeExtract(C(), P(), W2())) return GiveBack(kReditFailed);
  const std::int32_t fg = E.colorFg, bg = E.colorBg;
  reditShow(P(), bg, fg);
  rastUndoResetImage(C());
  if (!rastUndoEnableImage(C()) || !rastOrImage(C(), P(), 0)) {
    rastOrImage(C(), P(), 1);
    rastUndoResetImage(C());
    reditShow(P(), fg, fg);
    return kReditShutDown;
  }
  rastUndoToggleImage(C());  // C is without the pick again; its kept state has it
  rastUndoResetImage(P());
  if (!rastUndoEnableImage(P())) {
    // Without a record of P the pick could not come back after the conversion: merge it.
    rastUndoToggleImage(C());
    rastUndoResetImage(C());
    rastClearImage(P());
    reditShow(C(), fg, fg);
    return kReditNoMemory;
  }
  std::int32_t status = 0;
  if (r->mode == 1) {
    rastOrImage(C(), W2(), 0);
    rastClearImage(P());
    rastClearImage(W2());
    rastClearImage(W1());
  } else {
    rastClearImage(P());
    rastOrImage(P(), W2(), 1);
    std::int32_t erase = 0;
    if (r->mode == 2) {
      auto* c = static_cast<reditConvert*>(r->convert);
      gPgon rectify = c->rectifyInfo;
      status = s.cadConvert(P(), CadParams(c, &rectify));
      erase = c->erase;
    } else {
      auto* c = static_cast<reditContour*>(r->convert);
      status = CallMap(c);
      erase = c->erase;
    }
    if (status != 0 || erase == 0) {
      // The raster stays (a failed conversion never loses it): P holds the pick again.
      rastUndoToggleImage(P());
      rastUndoResetImage(P());
      if (!rastOrImage(C(), P(), 0)) rastOrImage(C(), P(), 1);
    } else {
      // Erased: C's kept state holds the raster for undo; the outline and the pick's last
      // step must not be merged back by a later end of the pick.
      rastClearImage(P());
      rastClearImage(W2());
      rastClearImage(W1());
    }
  }
  reditShow(C(), fg, fg);
  return status;
}

std::int32_t ConvertText(const reditTextConvert* r) {
  auto text = reditServices().textConvert;
  std::int32_t alignment = 0, threshold = 0;
  if (!text || !reditToInt(r->char_alignment, &alignment) || !reditToInt(r->recogthresh, &threshold))
    return GiveBack(kReditFailed);
  rastkit::OwnedImage copy(rastCopyImage(P()));
  if (!copy) return GiveBack(kReditNoMemory);
  reditInstallCharDisplay();
  int recognised =
      text(copy.get(), alignment, r->spacesize, r->callback, E.orientations, E.numOrientations, threshold, r->icrflag,
           r->maxSpaces, r->minCharSize, r->maxCharSize, r->ambiguous, r->numAmbiguous, r->ptrVerifyFunction,
           r->wordflag, r->wordlowsim, r->wordhighsim, r->ptrWordVerifyFunction, r->touchflag);
  copy.reset();
  if (recognised && r->delraster) return reditErase();
  reditShow(P(), E.colorFg, E.colorFg);
  if (recognised) return reditMergePick();
  if (!rastOrImage(C(), P(), 0)) rastOrImage(C(), P(), 1);
  return 0;
}

std::int32_t Setup(std::int32_t code, void* record) {
  const ReditServices& s = reditServices();
  switch (code) {
    case REDIT_TEXT_SAMPLES: {
      auto* r = static_cast<reditTextSamples*>(record);
      if (!s.textEnumSamples) return kReditFailed;
      reditInstallCharDisplay();
      s.textEnumSamples(r->numOrients, r->orients, r->numLabels, r->labels, r->reviewFunction);
      return 0;
    }
    case REDIT_TEXT_ICR_INIT: {
      auto* r = static_cast<reditICRInit*>(record);
      if (!s.icrInit || !s.icrInit(r->orientations, r->numOfOrients)) return kReditFailed;
      E.orientations = r->orientations;
      E.numOrientations = r->numOfOrients;
      return 0;
    }
    case REDIT_TEXT_ICR_OPEN: {
      auto* r = static_cast<reditICROpen*>(record);
      if (!s.icrOpen) return kReditFailed;
      return s.icrOpen(r->loadAnyFile, r->fileName, &r->fileID, &r->numOfChars, &r->errorCode, &E.classifiers);
    }
    case REDIT_TEXT_ICR_TRAIN: {
      auto* r = static_cast<reditICRTrain*>(record);
      if (!s.icrTrain) return kReditFailed;
      return s.icrTrain(r->fileID, r->trainOn, &E.classifiers) ? 0 : kReditFailed;
    }
    case REDIT_TEXT_ICR_SAVE: {
      auto* r = static_cast<reditICRSave*>(record);
      if (!s.icrSave) return kReditFailed;
      return s.icrSave(r->fileName, r->fileID, &r->numOfChars, &E.classifiers);
    }
    case REDIT_TEXT_ICR_CLOSE: {
      auto* r = static_cast<reditICRClose*>(record);
      if (!s.icrClose) return kReditFailed;
      return s.icrClose(&r->fileID, &E.classifiers) ? 0 : kReditFailed;
    }
    case REDIT_TEXT_WORD_INIT: {
      auto* r = static_cast<reditTextWordInit*>(record);
      if (!s.textWordInit) return kReditFailed;
      int result = s.textWordInit(r->dictCount, r->dictNameList, r->errorFlagList, r->trainIndex, r->simFileName);
      return result == 1 ? kReditFile : result;
    }
    case REDIT_TEXT_WORD_SAVE:
      if (!s.textWordSave) return kReditFailed;
      return s.textWordSave(static_cast<reditTextWordSave*>(record)) ? kReditWriteFailed : 0;
    case REDIT_TEXT_TOUCH_INIT: {
      auto* r = static_cast<reditTextTouchInit*>(record);
      if (!s.textTouchInit) return kReditFailed;
      int result = s.textTouchInit(r->cfgFileName, r->refFileName);
      // Switching off (an empty reference file name) answers 0, not 19: only a file that does not open fails.
      return result == 1 ? kReditFile : result == 2 ? kReditShutDown : 0;
    }
    default: return 0;
  }
}

}  // namespace

std::int32_t reditConvertCommand(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_CONVERT: return Convert(static_cast<reditConvert*>(record));
    case REDIT_CONTOUR: return Contour(static_cast<reditContour*>(record));
    case REDIT_EDGE: return Edge(static_cast<reditEdge*>(record));
    case REDIT_CONVERT_TEXT: return ConvertText(static_cast<reditTextConvert*>(record));
    default: return Setup(code, record);
  }
}
