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
#include "figures/figgroup.h"
#include "figures/test_figures.h"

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
