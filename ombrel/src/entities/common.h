// Helpers shared by the entity classes.
#pragma once

#include <cmath>

#include <memory>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/geometry.h"
#include "ombrel/object.h"
#include "ombrel/subents.h"

namespace ombrel::detail {

// An angle brought to [0, 2 pi) when negative (one remainder, so a wild angle cannot loop).
inline double PositiveAngle(double a) { return a < 0.0 ? std::fmod(a, k2Pi) + k2Pi : a; }

// A difference of angles brought into [0, 2 pi).
inline double IntoTurn(double v) {
  v = std::fmod(v, k2Pi);
  return v < 0.0 ? v + k2Pi : v;
}

// The drawing points of an entity are its feature points.
inline int DrawExVts(const CKObjMix& e, tagDVT2D* out, int* count) {
  const int n = e.ckGetFeatureVts(out);
  if (count) *count = n;
  return 1;
}

// The feature points in the class's own static storage, valid until the next call for that class.
inline tagDVT2D* StaticFeatures(const CKObjMix& e, tagDVT2D* storage, int* count, int* closed, int closedValue) {
  const int n = e.ckGetFeatureVts(storage);
  if (count) *count = n;
  if (closed) *closed = closedValue;
  return storage;
}

// Whether the figure part (or with second set, the text part) of a dimension or pointer
// entity passes the device's drawing filter: construction lines always do, others by the
// colour and pen of the part.
inline int PartShown(const CMxEnt& e, const CKDC* dc, bool second) {
  if (e.ckIsCLine()) return 1;
  if (!dc || !dc->m_pBase) return 1;
  const _CMxEntAttr& a = e.m_attr;
  return dc->m_pBase->m_filter.ckIsColorPenON(second ? a.m_color2 : a.m_color, second ? a.m_pen2 : a.m_pen);
}

// The drawing's print (paper) scale; 1 without a drawing.
inline double PrintScale(const CMxBase* db) {
  double s = 1.0;
  if (db) db->m_env.ckGetPScale(&s, nullptr);
  return s;
}

// The terminal mark of the kind at the tip pointing away from the reference: drawn, or its
// region added.
inline void TermMark(int kind, tagDVT2D tip, tagDVT2D reference, double size, CKDC* dc, CKDReg2D* region) {
  if (!kind) return;
  std::unique_ptr<CKMxSubTerm> mark(CKMxSubTerm::_ckCreate(kind, tip, reference, size));
  if (!mark) return;
  if (dc) mark->ckDraw(dc);
  if (region) {
    CKDReg2D r;
    mark->ckCalReg2D(&r, nullptr);
    region->kExpand(r);
  }
}

}  // namespace ombrel::detail
