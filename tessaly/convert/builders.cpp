#include "convert/builders.h"

#include <cmath>
#include <cstring>

#include "db/components.h"
#include "db/model.h"
#include "repair/access.h"

namespace tessaly {
namespace {

void setReal(Dat& dat, int code, double value) {
  if (char* f = componentField(dat, code)) lgcChgDXFVAL_FLT(f, value, 0);
}
void setInt(Dat& dat, int code, int32_t value) {
  if (char* f = componentField(dat, code)) lgcChgDXFVAL_INT(f, value, 0);
}
void setStr(Dat& dat, int code, int32_t value) {
  if (char* f = componentField(dat, code)) lgcChgDXFVAL_STR(f, value, 0);
}
void setPoint(Dat& dat, int code, Point3D p) {
  if (char* f = componentField(dat, code)) setDxfPoint(f, p);
}

// The start of every builder: a fresh data set of the type at work index a.
Dat& begin(int a, int type, const CommonAttr* attr, uint32_t low, uint32_t high, const PlacementContext* context) {
  Dat& dat = workDat(a);
  lgcClearDATs(&dat, 1);
  void* component = lgcNewComponent(type, 0);
  lgcSetDatCont(&dat, 0, low, high, static_cast<int16_t>(type), attr ? attr : &db().defaultCommonAttr, component, 0,
                nullptr, nullptr, nullptr, nullptr, 0);
  resolveNewDatAttributes(dat.attr, context);
  return dat;
}

void finishSolid(Dat& dat, const double* thickness, const Point3D* extrusion) {
  if (thickness) setReal(dat, 39, *thickness);
  if (extrusion) setPoint(dat, 210, *extrusion);
}

}  // namespace

Dat& workDat(int index) {
  growWorkDats(index);
  return db().workDats[index];
}

void resolveByBlockValue(int32_t& value, int code, const PlacementContext* context) {
  if (!context) return;
  if (code == 6) {
    if (acadStricmp(strText(value), "BYBLOCK") == 0) value = context->linetype;
  } else if (code == 62) {
    if (value == 0) value = context->colour;
  }
}

void resolveNewDatAttributes(CommonAttr& attr, const PlacementContext* context) {
  int32_t linetype = fieldInt(&attr.linetype);
  if (linetype >= 0) {
    resolveByBlockValue(linetype, 6, context);
    const char* text = strText(linetype);
    bool present = *text != '\0' && acadStricmp(text, "BYLAYER") != 0;
    lgcSetDXFVAL_STR(&attr.linetype, linetype, present ? DXFVAL_PRESENT : 0);
  }
  int32_t colour = fieldInt(&attr.color);
  if (colour >= -256 && colour <= 256) {
    resolveByBlockValue(colour, 62, context);
    if (colour < 0) colour = 256;
    lgcSetDXFVAL_INT(&attr.color, colour, colour == 256 ? 0 : DXFVAL_PRESENT);
  } else {
    setFieldFlags(&attr.color, 0);
  }
}

void setDxfPoint(void* field, Point3D p) {
  char* f = static_cast<char*>(field);
  lgcChgDXFVAL_FLT(f, p.x, 0);
  lgcChgDXFVAL_FLT(f + 10, p.y, 0);
  lgcChgDXFVAL_FLT(f + 20, p.z, 0);
}

int addText(int a, const TextSpec& spec, const double* thickness, const Point3D* extrusion, const CommonAttr* attr,
            uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  Dat& dat = begin(a, DT_TEXT, attr, handleLow, handleHigh, context);
  setPoint(dat, 10, spec.insertion);
  setReal(dat, 40, spec.height);
  setStr(dat, 1, spec.text);
  setReal(dat, 41, spec.widthFactor);
  setInt(dat, 71, spec.generation);
  if (std::fabs(spec.rotation) > 1e-6) setReal(dat, 50, spec.rotation);
  if (std::fabs(spec.oblique) > 1e-6) setReal(dat, 51, spec.oblique);
  if (spec.style != 0) setStr(dat, 7, spec.style);
  if (spec.horizontal != 0) setInt(dat, 72, spec.horizontal);
  if (spec.vertical != 0) setInt(dat, 73, spec.vertical);
  if (spec.horizontal != 0 || spec.vertical != 0) setPoint(dat, 11, spec.alignment);
  finishSolid(dat, thickness, extrusion);
  return a + 1;
}

int convertAttribToText(int slot, int listKind, int record, int index, int removeHidden, int layer) {
  DbListEntry* list = listEntry(slot, listKind);
  if (!list || record < 0 || record >= list->count) return 1;
  Cts& rec = list->records[record];
  if (index < 0 || index >= rec.datCount) return 1;
  Dat& src = rec.dats[index];
  if (src.type != DT_ATTRIB && src.type != DT_ATTDEF) return 1;
  auto realOr = [&](int code, double def) { return lgcGetDVal(componentField(src, code), def); };
  auto intOr = [&](int code, int def) { return lgcGetIVal(componentField(src, code), def); };
  auto point = [&](int code) {
    const char* f = componentField(src, code);
    return f ? dxfValVecToPoint(f) : Point3D{0, 0, 0};
  };
  int32_t value = presentStrId(componentField(src, 1));
  if (removeHidden == 1) {
    bool hidden = src.type == DT_ATTDEF ? *strText(value) == '\0' : (intOr(70, 0) & 1) != 0;
    if (hidden) {
      dbDelete(slot, 3, &rec, index, 1);
      return 0;
    }
  }
  TextSpec spec{};
  spec.insertion = point(10);
  spec.alignment = point(11);
  spec.height = realOr(40, 1.0);
  spec.text = value;
  spec.widthFactor = realOr(41, 1.0);
  spec.rotation = realOr(50, 0.0);
  spec.oblique = realOr(51, 0.0);
  spec.horizontal = intOr(72, 0);
  spec.vertical = intOr(74, 0);
  int32_t style = presentStrId(componentField(src, 7));
  spec.style = style ? style : SID_STANDARD;
  spec.generation = intOr(71, 0);
  const char* t = componentField(src, 39);
  double thickness = t ? fieldReal(t) : 0.0;
  const char* e = componentField(src, 210);
  Point3D extrusion = e ? dxfValVecToPoint(e) : Point3D{0, 0, 1};
  bool hasExtrusion = e && (fieldPresent(e) || fieldPresent(e + 10) || fieldPresent(e + 20));
  CommonAttr attr = src.attr;
  if (layer != -1 && fieldPresent(&attr.layer) && std::strcmp(strText(fieldInt(&attr.layer)), "0") == 0)
    lgcSetDXFVAL_STR(&attr.layer, layer, DXFVAL_PRESENT);
  addText(0, spec, t && fieldPresent(t) ? &thickness : nullptr, hasExtrusion ? &extrusion : nullptr, &attr,
          src.handleLow, src.handleHigh, nullptr);
  Dat& built = workDat(0);
  built.line = src.line;
  dbSwap(slot, 3, &rec, index, 1, &built, 1);
  lgcClearDATs(&built, 1);
  return 1;
}

}  // namespace tessaly
