/*
 * Builds the placement of a reference, dimension or block header from its DXF groups and folds
 * nested placements into one. initPlacementContext resets the context, reads the groups for its
 * kind, then derives matrix, mirror sign and drawing attributes from them.
 * combinePlacementContexts multiplies two such contexts and resolves the child's layer, colour and
 * linetype against the parent's. The parent's own values must be resolved by then, so nested
 * references are combined from the outermost inwards.
 */
#include "convert/placement.h"

#include <cmath>
#include <cstring>

#include "convert/builders.h"
#include "convert/dimension_marks.h"
#include "convert/plane_geometry.h"
#include "db/components.h"
#include "db/geometry.h"
#include "db/model.h"
#include "repair/access.h"

namespace tessaly {
namespace {

bool isNamed(int32_t id, const char* name) { return acadStricmp(strText(id), name) == 0; }

double realOr(const Dat& dat, int code, double def) { return lgcGetDVal(componentField(dat, code), def); }
int32_t intOr(const Dat& dat, int code, int32_t def) { return lgcGetIVal(componentField(dat, code), def); }
DbPoint3 pointOf(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  Point3D p = f ? dxfValVecToPoint(f) : Point3D{0, 0, 0};
  return {p.x, p.y, p.z};
}

}  // namespace

void resetPlacementContext(PlacementContext& c) {
  std::memset(&c.matrix, 0, sizeof c.matrix);
  for (int i = 0; i < 4; ++i) c.matrix.m[i][i] = 1.0;
  c.insertion = {0, 0, 0};
  c.scale = {1, 1, 1};
  c.rotation = 0;
  c.base = {0, 0, 0};
  c.columns = c.rows = 1;
  c.columnSpacing = c.rowSpacing = 0;
}

void initPlacementContext(PlacementContext& c, const Dat& dat, int kind) {
  resetPlacementContext(c);
  c.attributesFollow = 0;
  if (kind == PLACE_INSERT) {
    c.insertion = pointOf(dat, 10);
    c.scale = {realOr(dat, 41, 1.0), realOr(dat, 42, 1.0), realOr(dat, 43, 1.0)};
    c.rotation = realOr(dat, 50, 0.0);
    c.columns = intOr(dat, 70, 1);
    c.rows = intOr(dat, 71, 1);
    c.columnSpacing = realOr(dat, 44, 0.0);
    c.rowSpacing = realOr(dat, 45, 0.0);
    c.attributesFollow = intOr(dat, 66, 0);
  } else if (kind == PLACE_DIMENSION) {
    c.insertion = pointOf(dat, 12);
  } else if (kind == PLACE_BLOCK) {
    c.base = pointOf(dat, 10);
    c.attributesFollow = (intOr(dat, 70, 0) & 2) != 0;
  }
  if (kind == PLACE_INSERT || kind == PLACE_DIMENSION)
    c.paperSpace = fieldPresent(&dat.attr.space) ? fieldInt(&dat.attr.space) : 0;

  const double r = c.rotation * kDegToRad, cs = std::cos(r), sn = std::sin(r);
  const DbPoint3 s = c.scale, b = c.base, p = c.insertion;
  // Points are row vectors, so rows 0 to 2 hold the images of the axes and row 3 the translation
  // that brings the base point to the insertion point. Scale (2, 1), rotation 90 and insertion
  // (10, 5) give the rows (0, 2), (-1, 0) and (10, 5), and the point (1, 0) lands on (10, 7).
  c.matrix.m[0][0] = cs * s.x;
  c.matrix.m[0][1] = sn * s.x;
  c.matrix.m[1][0] = -sn * s.y;
  c.matrix.m[1][1] = cs * s.y;
  c.matrix.m[2][2] = s.z;
  c.matrix.m[3][0] = p.x - (s.x * cs * b.x - s.y * sn * b.y);
  c.matrix.m[3][1] = p.y - (s.x * sn * b.x + s.y * cs * b.y);
  c.mirrorSign = signOfReal(s.y) * signOfReal(s.x);

  // -1 makes combinePlacementContexts take layer, linetype and colour all from the parent,
  // whatever is read for the last two below.
  c.layer = kind != PLACE_BLOCK && fieldPresent(&dat.attr.layer) ? fieldInt(&dat.attr.layer) : -1;
  c.colour = fieldPresent(&dat.attr.color) ? fieldInt(&dat.attr.color) : 256;
  c.linetype = fieldPresent(&dat.attr.linetype) ? fieldInt(&dat.attr.linetype) : SID_BYLAYER;
  // Before a combine these stand in for the layer's values: a child on layer "0" with colour 256
  // inside a reference of colour 5 gets 5.
  c.layerColour = c.colour;
  c.layerLinetype = c.linetype;
  c.sourceKind = kind;
}

void combinePlacementContexts(PlacementContext& result, const PlacementContext& childIn,
                              const PlacementContext& parentIn, int layerZeroRule) {
  // Copied because result, written at the end, may be the same object.
  const PlacementContext parent = parentIn;
  PlacementContext c = childIn;
  if (c.layer < 0) {
    c.layer = parent.layer;
    c.linetype = parent.linetype;
    c.colour = parent.colour;
  }
  multiplyMatrix4(c.matrix, childIn.matrix, parent.matrix);
  c.rotation = childIn.rotation + parent.rotation;
  c.mirrorSign = childIn.mirrorSign * parent.mirrorSign;
  c.attributesFollow = parent.attributesFollow;

  const char* layerName = c.layer < 0 ? "" : strText(c.layer);
  if (*layerName != '\0' && std::strcmp(layerName, "0") != 0) {
    c.layerLinetype = layerLinetypeOf(DB_CNV, c.layer, parent.linetype);
    if (c.linetype < 0 || isNamed(c.linetype, "BYBLOCK"))
      c.linetype = parent.linetype;
    else if (*strText(c.linetype) == '\0' || isNamed(c.linetype, "BYLAYER"))
      c.linetype = c.layerLinetype;
    c.layerColour = layerColourOf(DB_CNV, c.layer, parent.colour);
    // Colour 0 is BYBLOCK and 256 BYLAYER; another number is the child's own and stays.
    if (c.colour == 0)
      c.colour = parent.colour;
    else if (c.colour == 256)
      c.colour = c.layerColour;
  } else {
    // Saved first because the next two lines overwrite them with the parent's layer values, which
    // remain for BYLAYER and for an absent linetype.
    const int32_t ownLinetype = c.linetype, ownColour = c.colour;
    c.layerLinetype = c.linetype = parent.layerLinetype;
    c.layerColour = c.colour = parent.layerColour;
    if (ownLinetype >= 0 && *strText(ownLinetype) != '\0' && !isNamed(ownLinetype, "BYLAYER"))
      c.linetype = isNamed(ownLinetype, "BYBLOCK") ? parent.linetype : ownLinetype;
    if (ownColour == 0)
      c.colour = parent.colour;
    else if (ownColour != 256)
      c.colour = ownColour;
    if (layerZeroRule == 1) c.layer = parent.layer;
  }
  result = c;
}

int classifyInsertScale(const PlacementContext& c) {
  // Signs count only once the sizes agree: (2, -2) is mirrored, (-1, -1) is a half turn and so
  // general, (1, -1.5) is distorted.
  if (std::fabs(std::fabs(c.scale.x) - std::fabs(c.scale.y)) > 1e-6) return SCALE_DISTORTED;
  return c.scale.x * c.scale.y >= 0 ? SCALE_GENERAL : SCALE_MIRRORED;
}

}  // namespace tessaly
