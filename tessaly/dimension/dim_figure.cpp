#include "dimension/dim_figure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/dat_types.h"
#include "base/engine_state.h"
#include "dimension/dim_analysis.h"
#include "dimension/dim_geometry.h"
#include "repair/access.h"

namespace tessaly {
namespace {

using dim::DimGroup;

// A real as the analysis reads it back from its "%-15.12le" text: 13 significant digits.
double thirteenDigits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12e", v);
  return std::strtod(text, nullptr);
}

void addReal(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  if (f && fieldPresent(f)) dim::appendDimGroup({code, 0, thirteenDigits(fieldReal(f)), nullptr});
}
void addPoint(const Dat& dat, int code) {
  addReal(dat, code);
  addReal(dat, code + 10);
}
void addInt(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  if (f && fieldPresent(f)) dim::appendDimGroup({code, fieldInt(f), static_cast<double>(fieldInt(f)), nullptr});
}
void addText(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  if (f && fieldPresent(f)) dim::appendDimGroup({code, 0, 0.0, strText(fieldInt(f))});
}

// The block's data sets as the analysis reads them: an entity start per data
// set, then the values of the entity kinds a figure is made of (the other
// kinds keep only their start, so that entity boundaries stay).
void buildDimGroupList(const Cts& block) {
  dim::clearDimGroupList();
  for (int d = 0; block.dats && d < block.datCount; ++d) {
    const Dat& dat = block.dats[d];
    dim::appendDimGroup({0, dat.type, 0.0, datTypeName(dat.type)});
    switch (dat.type) {
      case DT_LINE:
      case DT_3DLINE:
        addPoint(dat, 10);
        addPoint(dat, 11);
        break;
      case DT_POLYLINE:
        addInt(dat, 70);
        addReal(dat, 40);
        addReal(dat, 41);
        break;
      case DT_VERTEX:
        addPoint(dat, 10);
        addReal(dat, 40);
        addReal(dat, 41);
        addReal(dat, 42);
        addInt(dat, 70);
        break;
      case DT_ARC:
        addPoint(dat, 10);
        addReal(dat, 40);
        addReal(dat, 50);
        addReal(dat, 51);
        break;
      case DT_CIRCLE:
        addPoint(dat, 10);
        addReal(dat, 40);
        break;
      case DT_TEXT:
      case DT_MTEXT:
        addPoint(dat, 10);
        addReal(dat, 40);
        addText(dat, 1);
        break;
      case DT_SOLID:
      case DT_3DFACE:
        for (int code = 10; code <= 13; ++code) addPoint(dat, code);
        addInt(dat, 70);
        break;
      case DT_INSERT:
        addText(dat, 2);
        addPoint(dat, 10);
        addReal(dat, 41);
        break;
      default: break;
    }
  }
  dim::appendDimGroup({-1, 0, 0.0, "0"});
}

// What the dispatch finds for one block.
struct BlockAnalysis {
  Point2D p[7];
  double rotation, oblique;
  bool hasExtensionLength;
};

bool analyseLinear(int* kind, int diameterFlag, BlockAnalysis& a) {
  dim::LinearResult r{};
  if (!dim::analyseLinearFigure(r)) return false;
  double l1 = vecDistance2D(r.d1, r.e1), l2 = vecDistance2D(r.d2, r.e2);
  a.hasExtensionLength = l1 > 1e-6 || l2 > 1e-6;
  if (diameterFlag == 1 && !a.hasExtensionLength) {
    // No extension line of any length: laid out as a diameter. A figure with
    // extension lines stays linear even with a diameter sign in its text (a
    // cylinder's width seen from the side), so its origins are kept.
    if (*kind == 1) *kind = 0;
    Point2D d1 = r.d1, d2 = r.d2, m = midPoint2D(d1, d2), foot = m;
    dim::projectOnSegmentLine(d1, d2, m, &foot);
    if (vecDistance2D(foot, d2) - vecDistance2D(foot, d1) > dim::context().distTol) std::swap(d1, d2);
    a.p[0] = d1;
    a.p[5] = d2;
    return true;
  }
  a.p[0] = r.d1;
  a.p[3] = r.e1;
  a.p[4] = r.e2;
  if (*kind == 1) {
    Point2D o1 = vecSub2D(r.d1, r.e1), o2 = vecSub2D(r.d2, r.e2);
    bool aligned = l1 > 1e-6 && l2 > 1e-6 && std::fabs(l1 - l2) <= 1e-6 && vecDot2D(o1, o2) >= 0;
    if (!aligned) *kind = 0;
  }
  double rotation = r.d1.x == r.d2.x && r.d1.y == r.d2.y
                        ? 90.0
                        : normalizeDeg(std::atan2(r.d2.y - r.d1.y, r.d2.x - r.d1.x) * kRadToDeg);
  if (*kind == 0)
    while (rotation > 180) rotation -= 180;
  a.rotation = rotation;
  if (r.subKind == 4 || r.subKind == 5) {
    double oblique = r.oblique;
    while (oblique > 180) oblique -= 180;
    a.oblique = oblique;
  }
  return true;
}

bool analyseDiameter(BlockAnalysis& a) {
  Point2D d1, d2;
  if (!dim::analyseDiameterFigure(&d1, &d2)) return false;
  // The reference point is the middle of the line; the ends are exchanged
  // only when its foot lies clearly nearer the first one.
  Point2D m = midPoint2D(d1, d2), foot = m;
  dim::projectOnSegmentLine(d1, d2, m, &foot);
  if (vecDistance2D(foot, d2) - vecDistance2D(foot, d1) > dim::context().distTol) std::swap(d1, d2);
  a.p[0] = d1;
  a.p[5] = d2;
  return true;
}

bool analyseAngular(int kind, BlockAnalysis& a) {
  dim::AngularResult r{};
  if (!dim::analyseAngularFigure(r)) return false;
  // The angle runs counter-clockwise from the first side to the second.
  double from = std::atan2(r.t[0].y - r.centre.y, r.t[0].x - r.centre.x);
  double to = std::atan2(r.t[1].y - r.centre.y, r.t[1].x - r.centre.x);
  if (normalizeRad(to - from) > M_PI) {
    std::swap(r.t[0], r.t[1]);
    std::swap(r.p[0], r.p[1]);
  }
  if (kind == 2) {
    a.p[0] = r.p[0];
    a.p[4] = r.p[1];
    a.p[3] = a.p[5] = r.centre;
    if (r.hasArcPoint) a.p[6] = r.arcPoint;
  } else {
    if (r.hasArcPoint) a.p[0] = r.arcPoint;
    a.p[3] = r.p[0];
    a.p[4] = r.p[1];
    a.p[5] = r.centre;
  }
  return true;
}

// The dispatch by kind; false when the figure was refused or the kind is not analysed.
bool analyseDimensionBlock(const char* blockName, Point2D offset, int* kind, int guessedMode, int diameterFlag,
                           BlockAnalysis& a) {
  const CnvSettings& s = currentSettings();
  dim::startAnalysis(blockName, offset, s.DIM_ACC_LNG, s.DIM_ACC_ANG * 0.017453292519943295, guessedMode);
  a.hasExtensionLength = false;
  switch (*kind) {
    case 0:
    case 1: return analyseLinear(kind, diameterFlag, a);
    case 2:
    case 5: return analyseAngular(*kind, a);
    case 3: return analyseDiameter(a);
    default: return false;
  }
}

Point2D dimensionPoint(const Dat& dat, int index) {
  return {lgcGetDVal(componentField(dat, 10 + index), 0.0), lgcGetDVal(componentField(dat, 20 + index), 0.0)};
}

}  // namespace

void setDimensionPoint(void* component, int index, double x, double y) {
  lgcChgDXFVAL_FLT(componentField(component, DT_DIMENSION, 10 + index), x, 0);
  lgcChgDXFVAL_FLT(componentField(component, DT_DIMENSION, 20 + index), y, 0);
}

int analyseDimensionFigure(int slot, int* kind, int* changed, Dat& dat, const char* blockName, int oldType70,
                           int guessedMode, int diameterFlag, int radiusFlag) {
  const Cts* block = dbSearchCtsByName(slot, LK_BLOCK, blockName ? blockName : "");
  return analyseDimensionFigureOf(slot, block, kind, changed, dat, blockName, oldType70, guessedMode, diameterFlag,
                                  radiusFlag);
}

int analyseDimensionFigureOf(int slot, const Cts* block, int* kind, int* changed, Dat& dat, const char* blockName,
                             int oldType70, int guessedMode, int diameterFlag, int radiusFlag) {
  if (changed) *changed = 0;
  if (!dat.component) return 0;
  BlockAnalysis a{};
  for (int i = 0; i < 7; ++i) a.p[i] = dimensionPoint(dat, i);
  const char* rotationField = componentField(dat, 50);
  const bool hadRotation = rotationField && fieldPresent(rotationField);
  const double oldRotation = lgcGetDVal(rotationField, 0.0), oldOblique = lgcGetDVal(componentField(dat, 52), 90.0);
  a.rotation = oldRotation;
  a.oblique = oldOblique;
  const BlockAnalysis old = a;

  if (!block) {
    *kind = -1;
    return 1;
  }
  buildDimGroupList(*block);
  bool analysed = analyseDimensionBlock(blockName, a.p[2], kind, guessedMode, diameterFlag, a);
  dim::freeDimGroupList();
  if (!analysed) return 0;

  // The middle of the block's texts; a block without a text keeps the
  // dimension's own point rather than taking the origin.
  if (Point2D middle; dimBlockTextMiddle(slot, block, &middle)) a.p[1] = middle;
  if (*kind == 0 && !a.hasExtensionLength) {
    if (diameterFlag == 1)
      *kind = 3;
    else if (radiusFlag == 1)
      return 0;
  }
  bool differs = false;
  auto write = [&](int index) {
    setDimensionPoint(dat.component, index, a.p[index].x, a.p[index].y);
    differs |= a.p[index].x != old.p[index].x || a.p[index].y != old.p[index].y;
  };
  write(0);
  write(1);
  if (*kind != 3) {
    write(3);
    write(4);
  }
  if (*kind != 0 && *kind != 1) write(5);
  if (*kind == 2 || *kind == 5) write(6);
  if (*kind == 0 || (*kind == 1 && hadRotation)) {
    lgcChgDXFVAL_FLT(componentField(dat, 50), a.rotation, 0);
    differs |= a.rotation != oldRotation;
  }
  if (std::fabs(a.oblique - oldOblique) > 1e-5 && (*kind == 0 || *kind == 1)) {
    lgcChgDXFVAL_FLT(componentField(dat, 52), a.oblique, 0);
    differs = true;
  }
  int type = *kind | (oldType70 & 0xA0);
  differs |= type != lgcGetIVal(componentField(dat, 70), 0);
  lgcChgDXFVAL_INT(componentField(dat, 70), type, 0);
  if (changed) *changed = differs ? 1 : 0;
  return 1;
}

}  // namespace tessaly
