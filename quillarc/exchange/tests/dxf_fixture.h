// Test support of the DXF writer: figures built in one line, a run written into a
// string, and the pieces of its text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "exchange/dxfwriter.h"
#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"

namespace quillarc::testing {

// 1 January 2024, 00:00 UTC.
inline constexpr std::time_t kFixedTime = 1704067200;

inline CFigure* Styled(CStyledFigure* f, int layer, int colour, int lineType, int width) {
  f->SetLayer(layer);
  f->SetColour(colour * 2);
  f->m_lineType = lineType;
  f->m_widthIndex = width;
  return f;
}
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

// What a run is given besides the settings.
struct DxfInput {
  std::vector<OutputLayer> layers;
  int currentLayer = 0;
  double width = 200.0, height = 100.0;
  int scaleNumerator = 1, scaleDenominator = 1, scaleFlag = 0;
  const DxfRasterImage* raster = nullptr;
  std::string target = "/out/drawing.dxf";
};

// A run into memory: the text, or "" with *ok false when the run failed.
inline std::string WriteDxf(const CnvParams& params, CFigGroup& figures, const DxfInput& in = {},
                            int* result = nullptr) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  CDxfTextWriter writer(params);
  writer.SetClock([] { return kFixedTime; });
  writer.SetLayerCount(static_cast<int>(in.layers.size()));
  writer.SetCurrentLayer(in.currentLayer);
  writer.SetDrawingScale(in.scaleNumerator, in.scaleDenominator);
  writer.SetScaleFlag(in.scaleFlag);
  EXPECT_EQ(writer.Attach(stream), 1);
  DxfWriteRecord record{in.layers, &figures, in.width, in.height, in.raster, in.target};
  const int written = writer.Write(record);
  const int closed = writer.Close();
  std::string text(data, size);
  std::free(data);
  if (result) *result = written && closed;
  return text;
}

// The text from the line "  0\n<from>\n" (at or after start) up to, not including, the
// next "  0\n<to>\n"; "" when missing.
inline std::string Between(const std::string& text, const std::string& from, const std::string& to,
                           std::size_t start = 0) {
  const std::size_t a = text.find("  0\n" + from + "\n", start);
  if (a == std::string::npos) return "";
  const std::size_t b = text.find("  0\n" + to + "\n", a + 1);
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace quillarc::testing
