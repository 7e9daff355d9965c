// What the explosions share: records and data sets looked up by position, field
// values with defaults, and the thickness, extrusion, attributes and handle a
// replacement carries over from the entity it replaces.
#pragma once

#include "db/components.h"
#include "db/geometry.h"
#include "repair/access.h"
#include "tessaly/tessaly.h"

namespace tessaly {

inline Cts* recordAt(int slot, int listKind, int record) {
  DbListEntry* list = listEntry(slot, listKind);
  return list && record >= 0 && record < list->count ? &list->records[record] : nullptr;
}

inline Dat* datAt(int slot, int listKind, int record, int index) {
  Cts* rec = recordAt(slot, listKind, record);
  return rec && index >= 0 && index < rec->datCount ? &rec->dats[index] : nullptr;
}

inline Point3D pointOf(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  return f ? dxfValVecToPoint(f) : Point3D{0, 0, 0};
}

inline double realOf(const Dat& dat, int code, double def) { return lgcGetDVal(componentField(dat, code), def); }
inline int32_t intOf(const Dat& dat, int code, int32_t def) { return lgcGetIVal(componentField(dat, code), def); }

// The thickness and extrusion a replacement carries when the source has them,
// with the source's attributes and handle.
struct Carried {
  double thickness = 0;
  Point3D extrusion{0, 0, 1};
  bool hasThickness = false;
  bool hasExtrusion = false;
  CommonAttr attr;
  uint32_t handleLow, handleHigh;
  int line;

  explicit Carried(const Dat& src)
      : attr(src.attr), handleLow(src.handleLow), handleHigh(src.handleHigh), line(src.line) {
    if (const char* t = componentField(src, 39); t && fieldPresent(t)) {
      thickness = fieldReal(t);
      hasThickness = true;
    }
    if (const char* e = componentField(src, 210)) {
      extrusion = dxfValVecToPoint(e);
      hasExtrusion = fieldPresent(e) || fieldPresent(e + 10) || fieldPresent(e + 20);
    }
  }
  const double* thick() const { return hasThickness ? &thickness : nullptr; }
  const Point3D* extr() const { return hasExtrusion ? &extrusion : nullptr; }
  uint32_t low(bool withHandle) const { return withHandle ? handleLow : 0; }
  uint32_t high(bool withHandle) const { return withHandle ? handleHigh : 0; }
};

}  // namespace tessaly
