#include "dimension/dim_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dimension/text_width.h"
#include "dxf/text.h"
#include "repair/access.h"

namespace tessaly {

namespace {

// The font, big font, fixed height and width factor of a text style.
struct StyleFonts {
  const char* font = "TXT";
  const char* bigFont = "";
  double fixedHeight = 0, width = 0;
};

StyleFonts styleFonts(int slot, const Dat& text) {
  StyleFonts out;
  int styleId = presentStrId(componentField(text, 7));
  if (void* style = lgcGetTableCompoByName(slot, LK_STYLE, styleId ? strText(styleId) : "STANDARD")) {
    if (int id = presentStrId(componentField(style, DT_STYLE, 3))) out.font = strText(id);
    if (int id = presentStrId(componentField(style, DT_STYLE, 4))) out.bigFont = strText(id);
    const char* h = componentField(style, DT_STYLE, 40);
    const char* w = componentField(style, DT_STYLE, 41);
    if (h && fieldPresent(h)) out.fixedHeight = fieldReal(h);
    if (w && fieldPresent(w)) out.width = fieldReal(w);
  }
  return out;
}

double textLength(const std::string& text, const StyleFonts& fonts) {
  const double zen[2] = {1.0, 1.0}, han[2] = {0.5, 0.5};
  return getTextLen(text.c_str(), 1, fonts.font, fonts.bigFont, zen, han, 0).proportional;
}

// The lines an MTEXT shows, without its formatting codes: "\P" ends a line,
// and so does "\X", which puts the rest of a dimension text below its line;
// codes with a value run to their ";", a stacked text keeps its two parts.
std::vector<std::string> mtextLines(const char* text) {
  std::vector<std::string> lines(1);
  for (const char* p = text ? text : ""; *p;) {
    if (isSjisPair(p)) {
      lines.back().append(p, 2);
      p += 2;
    } else if (*p == '{' || *p == '}') {
      ++p;
    } else if (*p != '\\' || !p[1] || ((p[1] == 'U' || p[1] == 'M') && p[2] == '+')) {
      // Characters, and the "\U+" and "\M+" escapes the measure reads itself.
      lines.back() += *p++;
    } else if (p[1] == 'P' || p[1] == 'X') {
      lines.emplace_back();
      p += 2;
    } else if (p[1] == '~') {
      lines.back() += ' ';
      p += 2;
    } else if (std::strchr("\\{}", p[1])) {
      lines.back() += p[1];
      p += 2;
    } else if (std::strchr("LlOoKk", p[1])) {
      p += 2;
    } else if (p[1] == 'S') {
      for (p += 2; *p && *p != ';'; ++p)
        if (*p != '^' && *p != '/' && *p != '#') lines.back() += *p;
      if (*p) ++p;
    } else {
      const char* end = std::strchr(p, ';');
      p = end ? end + 1 : p + std::strlen(p);
    }
  }
  return lines;
}

// Widens the box by a text's start point (the corner at its own origin) and
// the far corner of its box, in the frame turned by its rotation.
void widen(Point2D origin, Point2D low, Point2D high, double rotation, double box[4]) {
  Point2D local = origin;
  pointRotate2D(local, -rotation);
  Point2D a{local.x + low.x, local.y + low.y}, b{local.x + high.x, local.y + high.y};
  pointRotate2D(a, rotation);
  pointRotate2D(b, rotation);
  for (Point2D p : {a, b}) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
}

}  // namespace

bool dimBlockTextMiddle(int slot, const Cts* block, Point2D* middle) {
  double box[4] = {1e308, 1e308, -1e308, -1e308};
  bool any = false;
  for (int d = 0; block && block->dats && d < block->datCount; ++d) {
    const Dat& text = block->dats[d];
    if (text.type != DT_TEXT && text.type != DT_MTEXT) continue;
    any = true;
    const Point2D start{lgcGetDVal(componentField(text, 10), 0), lgcGetDVal(componentField(text, 20), 0)};
    const StyleFonts fonts = styleFonts(slot, text);
    const double own = lgcGetDVal(componentField(text, 40), 0);
    if (text.type == DT_TEXT) {
      const double r = lgcGetDVal(componentField(text, 50), 0) * kDegToRad;
      const double h = fonts.fixedHeight > 0 ? fonts.fixedHeight : own;
      const double ownWidth = lgcGetDVal(componentField(text, 41), 0);
      const double f = ownWidth > 0 ? ownWidth : fonts.width;
      const double n = textLength(strText(presentStrId(componentField(text, 1))), fonts);
      widen(start, {0, 0}, {f * n * h, h}, r, box);
      continue;
    }
    // An MTEXT (the dimension text of the newer versions) is placed by its
    // attachment point: its box lies left, right or around it, and above,
    // below or around it, lines 1.65 heights apart.
    const char* dx = componentField(text, 11);
    const char* dy = componentField(text, 21);
    const double r = dx && dy && (fieldPresent(dx) || fieldPresent(dy))
                         ? std::atan2(lgcGetDVal(dy, 0), lgcGetDVal(dx, 1))
                         : lgcGetDVal(componentField(text, 50), 0) * kDegToRad;
    const double h = own > 0 ? own : fonts.fixedHeight;
    const double f = fonts.width > 0 ? fonts.width : 1.0;
    const char* content = componentField(text, 1);
    const std::vector<std::string> lines = mtextLines(content && fieldPresent(content) ? strText(fieldInt(content)) : "");
    double n = 0;
    for (const std::string& line : lines) n = std::max(n, textLength(line, fonts));
    const double width = f * n * h, height = h * (1 + 1.65 * static_cast<double>(lines.size() - 1));
    int attachment = lgcGetIVal(componentField(text, 71), 1);
    if (attachment < 1 || attachment > 9) attachment = 1;
    const double left = -width * ((attachment - 1) % 3) / 2, top = height * ((attachment - 1) / 3) / 2;
    widen(start, {left, top - height}, {left + width, top}, r, box);
  }
  if (!any) {
    *middle = {0, 0};
    return false;
  }
  *middle = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
  return true;
}

Point2D analyzeDimBlockGeometry(int slot, const Cts* block) {
  Point2D middle;
  dimBlockTextMiddle(slot, block, &middle);
  return middle;
}

}  // namespace tessaly
