// Figures built in one line, for the tests of every module that makes figures. Each
// maker returns a new figure the caller owns (usually handed to a figure list).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "figures/figfill.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"

namespace quillarc::testing {

inline CFigLine* Line(CDPoint a, CDPoint b) {
  auto* f = new CFigLine;
  f->m_start = a;
  f->m_end = b;
  return f;
}
inline CFigArc* Arc(CDPoint c, double r, CDPoint s, CDPoint e, int direction = 0) {
  auto* f = new CFigArc;
  f->m_centre = c;
  f->m_radius = r;
  f->m_start = s;
  f->m_end = e;
  f->m_direction = direction;
  return f;
}
inline CFigCirc* Circle(CDPoint c, double r) {
  auto* f = new CFigCirc;
  f->m_centre = c;
  f->m_radius = r;
  return f;
}
inline CFigArrow* Arrow(CDPoint a, CDPoint b, CDPoint c) {
  auto* f = new CFigArrow;
  f->m_p[0] = a;
  f->m_p[1] = b;
  f->m_p[2] = c;
  return f;
}
inline CFigText* Text(const std::string& text, CDPoint at, double height, double width, CDPoint dir = {1.0, 0.0}) {
  auto* f = new CFigText;
  f->m_text = text;
  f->m_position = at;
  f->m_height = height;
  f->m_width = width;
  f->m_direction = dir;
  return f;
}
// A column of characters as recognition makes it: in the vertical face "@ＭＳ ゴシック",
// reading down the page from the column's top at `at` (the block, height wide, to its
// right), its length the column's.
inline CFigText* VerticalText(const std::string& text, CDPoint at, double height, double length) {
  TextFontEntry face;
  face.charSet = 128;
  const std::string name = "@ＭＳ ゴシック";
  name.copy(face.faceName, sizeof face.faceName - 1);
  CFigText* f = Text(text, at, height, length, {0.0, 1.0});
  f->m_fontIndex = TextFontTable().FindOrAdd(face);
  return f;
}
// Texts as a drafting office types them (code page 932): percent signs alone, doubled and
// before a code letter, the characters other formats give meaning to (backslash codes,
// braces, caret, tilde), Japanese, the symbols of dimensions, a trailing space and a long
// text.
inline std::vector<std::string> TypedTexts() {
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += "寸x%";
  return {"50%%",  "5% off",     "%%c20", "100%%%", "abc%",         "\\P und \\\\", "{x}~",
          "x^2 ^", "寸法ソ表能", "±0.1",  "30°",    "φ20 \\U+0041", "end ",         longText};
}
inline CFigPoly* Poly(std::vector<CDPoint> points, bool open, double z = 0.0) {
  auto* f = new CFigPoly;
  f->m_vertices = std::move(points);
  f->m_open = open ? 1 : 0;
  f->m_height = z;
  return f;
}
inline CFigOval* Oval(CDPoint c, double a, double b, double rotation) {
  auto* f = new CFigOval;
  f->m_centre = c;
  f->m_a = a;
  f->m_b = b;
  f->m_rotation = rotation;
  return f;
}
inline CFigEArc* EArc(CDPoint c, double a, double b, double rotation, CDPoint s, CDPoint e, int direction = 0) {
  auto* f = new CFigEArc;
  f->m_centre = c;
  f->m_a = a;
  f->m_b = b;
  f->m_rotation = rotation;
  f->m_start = s;
  f->m_end = e;
  f->m_direction = direction;
  return f;
}
// One region per point loop, all with the pattern.
inline CFigFill* Fill(int pattern, std::vector<std::vector<CDPoint>> loops) {
  auto* f = new CFigFill;
  for (auto& points : loops) {
    CFillLoop loop;
    loop.m_pattern.Set(pattern);
    loop.m_points = std::move(points);
    f->AddRegion(std::move(loop));
  }
  return f;
}
// The figure on a layer.
template <typename Figure>
Figure* OnLayer(Figure* f, int layer) {
  f->SetLayer(layer);
  return f;
}

}  // namespace quillarc::testing
