#include "dimension/dim_geometry.h"

#include <algorithm>
#include <cmath>

#include "dimension/text_width.h"
#include "repair/access.h"

namespace tessaly {

Point2D analyzeDimBlockGeometry(int slot, const Cts* block) {
  double minX = 1e308, minY = 1e308, maxX = -1e308, maxY = -1e308;
  bool any = false;
  for (int d = 0; block && block->dats && d < block->datCount; ++d) {
    const Dat& text = block->dats[d];
    if (text.type != DT_TEXT) continue;
    any = true;
    Point2D start{lgcGetDVal(componentField(text, 10), 0), lgcGetDVal(componentField(text, 20), 0)};
    double r = lgcGetDVal(componentField(text, 50), 0) * kDegToRad;
    int styleId = presentStrId(componentField(text, 7));
    const char* styleName = styleId ? strText(styleId) : "STANDARD";
    const char* font = "TXT";
    const char* bigFont = "";
    double fixedHeight = 0, styleWidth = 0;
    if (void* style = lgcGetTableCompoByName(slot, LK_STYLE, styleName)) {
      if (int id = presentStrId(componentField(style, DT_STYLE, 3))) font = strText(id);
      if (int id = presentStrId(componentField(style, DT_STYLE, 4))) bigFont = strText(id);
      const char* h = componentField(style, DT_STYLE, 40);
      const char* w = componentField(style, DT_STYLE, 41);
      if (h && fieldPresent(h)) fixedHeight = fieldReal(h);
      if (w && fieldPresent(w)) styleWidth = fieldReal(w);
    }
    double h = fixedHeight > 0 ? fixedHeight : lgcGetDVal(componentField(text, 40), 0);
    double ownWidth = lgcGetDVal(componentField(text, 41), 0);
    double f = ownWidth > 0 ? ownWidth : styleWidth;
    const double zen[2] = {1.0, 1.0}, han[2] = {0.5, 0.5};
    double n = getTextLen(strText(presentStrId(componentField(text, 1))), 1, font, bigFont, zen, han, 0).proportional;
    // The far corner in the frame turned by -r, turned back.
    Point2D local = start;
    pointRotate2D(local, -r);
    Point2D corner{local.x + f * n * h, local.y + h};
    pointRotate2D(corner, r);
    for (Point2D p : {start, corner}) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  if (!any) return {0, 0};
  return {(minX + maxX) / 2, (minY + maxY) / 2};
}

}  // namespace tessaly
