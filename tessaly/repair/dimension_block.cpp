#include "repair/dimension_block.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "dimension/dimstyle_override.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "repair/defaults.h"
#include "repair/dimension_text.h"

namespace tessaly {

namespace {

struct P {
  double x, y;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, double k) { return {a.x * k, a.y * k}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y; }
double length(P a) { return std::hypot(a.x, a.y); }
P unit(P a) {
  const double l = length(a);
  return l > 1e-12 ? a * (1 / l) : P{1, 0};
}
P turned(P a, double deg) {
  const double r = deg * M_PI / 180, c = std::cos(r), s = std::sin(r);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}
double degrees(P a) {
  double d = std::atan2(a.y, a.x) * 180 / M_PI;
  return d < 0 ? d + 360 : d;
}
// The counter-clockwise sweep from angle a to angle b, in [0, 360).
double sweep(double a, double b) {
  double d = std::fmod(b - a, 360.0);
  return d < 0 ? d + 360 : d;
}

constexpr int kFlags = DXFVAL_REQUIRED | DXFVAL_PRESENT;

// The entities of the block being drawn, built in the slot's own form.
class BlockFigure {
 public:
  BlockFigure(int slot, double arrowSize) : slot_(slot), arrowSize_(arrowSize) {
    attr_ = db().blockCommonAttr;
    attr_.color.value = 0;  // BYBLOCK: the dimension's colour draws it
    attr_.color.flags = kFlags;
  }
  ~BlockFigure() {
    if (!dats_.empty()) lgcClearDATs(dats_.data(), static_cast<int>(dats_.size()));
  }

  // The colour of the entities drawn next (0 BYBLOCK, 256 BYLAYER, else an index).
  void colour(int c) { attr_.color.value = static_cast<int16_t>(c >= 0 && c <= 256 ? c : 0); }

  void line(P a, P b) {
    if (length(b - a) < 1e-9) return;
    Dat& d = add(DT_LINE);
    set(d, 10, a.x), set(d, 20, a.y), set(d, 30, 0);
    set(d, 11, b.x), set(d, 21, b.y), set(d, 31, 0);
  }
  void arc(P centre, double radius, double startDeg, double endDeg) {
    if (radius < 1e-9) return;
    Dat& d = add(DT_ARC);
    set(d, 10, centre.x), set(d, 20, centre.y), set(d, 30, 0), set(d, 40, radius);
    set(d, 50, startDeg), set(d, 51, endDeg);
  }
  void circle(P centre, double radius) {
    if (radius < 1e-9) return;
    Dat& d = add(DT_CIRCLE);
    set(d, 10, centre.x), set(d, 20, centre.y), set(d, 30, 0), set(d, 40, radius);
  }
  // The arrow head of the kind named (an arrow block name of a dimension style, with or
  // without its leading "_"; empty the default) with its tip at tip, pointing against
  // direction: a tick (oblique stroke), a dot, nothing, or an arrow of two sides (three
  // when closed). tickSize > 0 draws ticks of that size whatever the name.
  void arrow(P tip, P direction, const std::string& kind, double tickSize) {
    const char* name = kind.c_str() + (kind.size() > 0 && kind[0] == '_');
    const P back = unit(direction) * arrowSize_;
    auto is = [&](const char* k) { return strcasecmp(name, k) == 0; };
    if (tickSize > 0 || is("OBLIQUE") || is("ARCHTICK")) {
      const P half = turned(unit(direction), 45) * ((tickSize > 0 ? tickSize : arrowSize_) / 2);
      line(tip - half, tip + half);
    } else if (is("DOT") || is("DOTBLANK") || is("ORIGIN") || is("ORIGIN2")) {
      circle(tip, arrowSize_ / 4);
    } else if (is("DOTSMALL") || is("SMALL")) {
      circle(tip, arrowSize_ / 8);
    } else if (!is("NONE")) {
      const P a = tip + turned(back, 15), b = tip + turned(back, -15);
      line(tip, a);
      line(tip, b);
      if (is("") || is("CLOSED") || is("CLOSEDBLANK") || is("CLOSEDFILLED")) line(a, b);
    }
  }
  // A text whose point is, by default, its middle; horizontal 0 its start on its line.
  void text(P at, double height, double rotation, int text, int style, int horizontal = 4) {
    Dat& d = add(DT_TEXT);
    set(d, 10, at.x), set(d, 20, at.y), set(d, 30, 0);
    set(d, 11, at.x), set(d, 21, at.y), set(d, 31, 0);
    set(d, 40, height), set(d, 50, rotation);
    lgcSetDXFVAL_STR(componentField(d, 1), text, kFlags);
    if (style) lgcSetDXFVAL_STR(componentField(d, 7), style, kFlags);
    lgcSetDXFVAL_INT(componentField(d, 72), horizontal, kFlags);
  }
  // An MTEXT attached by its middle to at, its codes kept.
  void mtext(P at, double height, double rotation, int text, int style) {
    Dat& d = add(DT_MTEXT);
    set(d, 10, at.x), set(d, 20, at.y), set(d, 30, 0);
    set(d, 40, height), set(d, 50, rotation);
    lgcSetDXFVAL_STR(componentField(d, 1), text, kFlags);
    if (style) lgcSetDXFVAL_STR(componentField(d, 7), style, kFlags);
    lgcSetDXFVAL_INT(componentField(d, 71), 5, kFlags);
  }

  // Moves the entities into the block record (between BLOCK and ENDBLK).
  void moveInto(Cts& block) {
    if (dats_.empty()) return;
    insertDatsTaking(slot_, &block, 1, dats_.data(), static_cast<int>(dats_.size()));
    dats_.clear();
  }

 private:
  Dat& add(int type) {
    Dat d{};
    const uint64_t h = makeNewHandle(slot_);
    lgcSetDatCont(&d, 0, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32), static_cast<int16_t>(type), &attr_,
                  lgcNewComponent(type, 1), 0, nullptr, nullptr, nullptr, nullptr, 0);
    dats_.push_back(d);
    return dats_.back();
  }
  static void set(Dat& d, int code, double v) {
    if (char* f = componentField(d, code)) lgcSetDXFVAL_FLT(f, v, kFlags);
  }

  int slot_;
  double arrowSize_;
  CommonAttr attr_;
  std::vector<Dat> dats_;
};

// A text angle that reads from below or from the right.
double readable(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg < 0) deg += 360;
  return deg > 90 && deg <= 270 ? deg - 180 : deg;
}

// The sector between rays from the centre along ±first and ±second that holds the point:
// its start and end angles (counter-clockwise) in degrees.
void sectorHolding(P first, P second, P centre, P at, double* startDeg, double* endDeg) {
  const double a = degrees(at - centre);
  for (const P r1 : {first, first * -1})
    for (const P r2 : {second, second * -1}) {
      double s = degrees(r1), e = degrees(r2);
      if (sweep(s, e) > 180) std::swap(s, e);
      if (sweep(s, a) <= sweep(s, e) + 1e-9) {
        *startDeg = s;
        *endDeg = e;
        return;
      }
    }
  *startDeg = degrees(first);
  *endDeg = degrees(second);
}

// The crossing of the lines a + t u and b + s v, false when they are parallel.
bool crossing(P a, P u, P b, P v, P* at) {
  const double d = u.x * v.y - u.y * v.x;
  if (std::fabs(d) < 1e-12) return false;
  const double t = ((b.x - a.x) * v.y - (b.y - a.y) * v.x) / d;
  *at = a + u * t;
  return true;
}

}  // namespace

int buildDimensionBlock(int slot, int listKind, int record, int datIndex) {
  DbListEntry* list = listOf(slot, listKind);
  if (!list || record < 0 || record >= list->count) return 0;
  Dat& dim = list->records[record].dats[datIndex];
  if (dim.type != DT_DIMENSION || !dim.component) return 0;
  auto real = [&](int code, double def) {
    const char* f = componentField(dim, code);
    return f && fieldPresent(f) ? fieldReal(f) : def;
  };
  auto point = [&](int code) { return P{real(code, 0), real(code + 10, 0)}; };
  const char* typeField = componentField(dim, 70);
  const int type = (typeField && fieldPresent(typeField) ? fieldInt(typeField) : 0) & 7;
  const int styleId = presentStrId(componentField(dim, 3));
  DimStyleValues style{};
  getDimStyleValues(style, slot, styleId ? strText(styleId) : "", &dim, 1, 1);
  const double scale = style.dimscale > 0 ? style.dimscale : 1;
  const double height = (style.dimtxt > 0 ? style.dimtxt : 2.5) * scale;
  BlockFigure figure(slot, (style.dimasz > 0 ? style.dimasz : 2.5) * scale);
  const DimTextFormat format = dimTextFormatOf(slot, dim);
  const double tick = format.dimtsz * scale;
  const std::string& arrow1 = format.dimsah ? format.dimblk1 : format.dimblk;
  const std::string& arrow2 = format.dimsah ? format.dimblk2 : format.dimblk;

  const P p10 = point(10), p11 = point(11), p13 = point(13), p14 = point(14), p15 = point(15), p16 = point(16);
  double measured = 0, textAngle = 0;
  std::string prefix;
  bool angle = false;
  switch (type) {
    case 0:
    case 1: {  // rotated and aligned: the dimension line through 10, extension lines from 13 and 14
      const P u = type == 1 && length(p14 - p13) > 1e-12 ? unit(p14 - p13) : turned({1, 0}, real(50, 0));
      const P d1 = p10 + u * dot(p13 - p10, u), d2 = p10 + u * dot(p14 - p10, u);
      figure.colour(format.dimclre);
      figure.line(p13, d1);
      figure.line(p14, d2);
      figure.colour(format.dimclrd);
      figure.line(d1, d2);
      figure.arrow(d1, d2 - d1, arrow1, tick);
      figure.arrow(d2, d1 - d2, arrow2, tick);
      measured = length(d2 - d1);
      textAngle = degrees(u);
      break;
    }
    case 2:    // two lines: 13-14 and 10-15, the arc through 16
    case 5: {  // three points: the vertex 15, the rays to 13 and 14, the arc through 10
      P centre = p15;
      P first = p13 - p15, second = p14 - p15, at = p10;
      if (type == 2) {
        first = p14 - p13, second = p15 - p10, at = p16;
        if (!crossing(p13, first, p10, second, &centre)) {
          figure.colour(format.dimclre);
          figure.line(p13, p14);
          figure.line(p10, p15);
          break;
        }
      }
      double startDeg = 0, endDeg = 0;
      if (type == 2) {
        sectorHolding(first, second, centre, at, &startDeg, &endDeg);
      } else {
        startDeg = degrees(first), endDeg = degrees(second);
        const double a = degrees(at - centre);
        if (sweep(startDeg, a) > sweep(startDeg, endDeg)) std::swap(startDeg, endDeg);
      }
      const double radius = length(at - centre);
      figure.colour(format.dimclrd);
      figure.arc(centre, radius, startDeg, endDeg);
      measured = sweep(startDeg, endDeg);
      angle = true;
      break;
    }
    case 3:  // diameter: 15 and 10 on the circle
      figure.colour(format.dimclrd);
      figure.line(p15, p10);
      figure.arrow(p15, p10 - p15, arrow1, tick);
      figure.arrow(p10, p15 - p10, arrow2, tick);
      measured = length(p10 - p15);
      prefix = "%%c";
      textAngle = degrees(p10 - p15);
      break;
    case 4:  // radius: the centre 10, 15 on the circle
      figure.colour(format.dimclrd);
      figure.line(p10, p15);
      figure.arrow(p15, p10 - p15, arrow2, tick);
      measured = length(p15 - p10);
      prefix = "R";
      textAngle = degrees(p15 - p10);
      break;
    default: {  // ordinate: from the feature 13 to the leader end 14, measured from the origin 10
      figure.colour(format.dimclre);
      figure.line(p13, p14);
      const bool alongX = (typeField && fieldPresent(typeField) ? fieldInt(typeField) : 0) & 64;
      measured = std::fabs(alongX ? p13.x - p10.x : p13.y - p10.y);
      textAngle = degrees(p14 - p13);
      break;
    }
  }
  const char* space = reinterpret_cast<const char*>(&dim.attr.space);
  const bool paperSpace = fieldPresent(space) && fieldInt(space) == 1;
  const std::string value =
      angle ? formatAngleMeasurement(measured, format) : prefix + formatLinearMeasurement(measured, format, paperSpace);
  const int ownText = presentStrId(componentField(dim, 1));
  const std::string shown = dimensionShownText(ownText ? strText(ownText) : "", value);
  const char* rotation = componentField(dim, 53);
  const double textRotation =
      rotation && fieldPresent(rotation) ? fieldReal(rotation) : readable(angle ? 0 : textAngle);
  const auto deviation = [&format](double v) { return (v > 0 ? "+" : v < 0 ? "-" : "") + formatDeviation(v, format); };
  figure.colour(format.dimclrt);
  const bool tolerance = style.dimtol != 0 && shown != " " && (style.dimtp != 0 || style.dimtm != 0);
  if (tolerance && style.dimtp == style.dimtm) {
    const std::string both = shown + "%%p" + formatDeviation(style.dimtp, format);
    figure.text(p11, height, textRotation, dbStrRegister(slot, both.c_str()), style.textStyleNameId);
  } else if (tolerance) {
    // The value and, after it, its deviations, the upper one over the lower one, so that
    // each reads as a number of its own; the three stand about the text point, each from
    // its start (every reader places such a text alike), by widths of 0.8 of a height a
    // byte, as no font is measured here.
    const P along = turned(P{1, 0}, textRotation), up = turned(P{0, 1}, textRotation);
    const double small = height * (style.dimtfac > 0 ? style.dimtfac : 1), gap = height * 0.25;
    const std::string upper = deviation(style.dimtp), lower = deviation(-style.dimtm);
    const double valueWidth = 0.8 * height * static_cast<double>(shown.size());
    const double total = valueWidth + gap + 0.8 * small * static_cast<double>(std::max(upper.size(), lower.size()));
    const P start = p11 - along * (total / 2), after = start + along * (valueWidth + gap);
    const int font = style.textStyleNameId;
    figure.text(start - up * (height / 2), height, textRotation, dbStrRegister(slot, shown.c_str()), font, 0);
    figure.text(after + up * (gap / 4), small, textRotation, dbStrRegister(slot, upper.c_str()), font, 0);
    figure.text(after - up * (gap / 4 + small), small, textRotation, dbStrRegister(slot, lower.c_str()), font, 0);
  } else if (shown != " " && hasMtextCodes(shown) && isOlderVersion(currentSettings().ORG_VER, DXF_R13J) != 1) {
    figure.mtext(p11, height, textRotation, dbStrRegister(slot, shown.c_str()), style.textStyleNameId);
  } else if (shown != " ") {
    // A version without MTEXT shows the text's lines as TEXTs, one under the other about
    // the text point.
    const std::vector<std::string> lines = hasMtextCodes(shown) ? mtextPlainLines(shown) : std::vector{shown};
    const P down = turned(P{0, -1}, textRotation) * (height * 5 / 3);
    const P first = p11 - down * (static_cast<double>(lines.size() - 1) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!lines[i].empty())
        figure.text(first + down * static_cast<double>(i), height, textRotation, dbStrRegister(slot, lines[i].c_str()),
                    style.textStyleNameId);
  }

  // The first free anonymous dimension block name.
  std::string name;
  for (int n = 0;; ++n) {
    name = "*D" + std::to_string(n);
    if (!dbSearchCtsByName(slot, LK_BLOCK, name.c_str())) break;
  }
  const int nameId = dbStrRegister(slot, name.c_str());
  // The new record goes first in the block list: a dimension of a block definition moves
  // one record on.
  const int blocksBefore = listOf(slot, LK_BLOCK)->count;
  addBlockRecord(slot, nameId, nameId, 1, 1);
  if (listKind == LK_BLOCK) record += listOf(slot, LK_BLOCK)->count - blocksBefore;
  Cts* block = dbSearchCtsByNameID(slot, LK_BLOCK, nameId);
  if (!block) return 0;
  if (char* f = componentField(block->dats[0], 10)) lgcSetDXFVAL_FLT(f, 0, kFlags);
  if (char* f = componentField(block->dats[0], 20)) lgcSetDXFVAL_FLT(f, 0, kFlags);
  if (char* f = componentField(block->dats[0], 30)) lgcSetDXFVAL_FLT(f, 0, kFlags);
  figure.moveInto(*block);
  // The block list may have grown: the dimension is found again.
  Dat& again = listOf(slot, listKind)->records[record].dats[datIndex];
  lgcSetDXFVAL_STR(componentField(again, 2), nameId, kFlags);
  return nameId;
}

}  // namespace tessaly
