// A raster layer's conversion commands: drawn pages through the real engine, the command
// records each command sends, and shapes picked from the raster as figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include "figures/fake_services.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/raster_fixture.h"
#include "figures/rasterlayer.h"
#include "recognition/conversion.h"
#include "shell/linetables.h"

namespace quillarc {
namespace {

class LayerConversion : public testing::RasterTest {
 protected:
  void TearDown() override {
    list_.SetCount(0);
    GetConversionContext() = ConversionContext{};
    testing::RasterTest::TearDown();
  }
  // A white page of width x height pixels with the strokes drawn by `draw`.
  void MakePage(int width, int height, double xDpi, double yDpi, const std::function<void(rastImage, rastGC)>& draw) {
    ASSERT_TRUE(layer_.Create(width, height, xDpi, yDpi));
    rastGC gc = rastAllocGC();
    draw(layer_.m_image, gc);
    rastFreeGC(gc);
    layer_.m_empty = 0;
  }
  fakes::FakeServices services_;
  CRasterLayer layer_;
  CFigGroup list_;
};

// Every vertex or end of the figures, in mm.
std::vector<CDPoint> FigurePoints(const CFigGroup& list) {
  std::vector<CDPoint> points;
  for (int i = 0; i < list.GetCount(); ++i) {
    CFigure* fig = list.GetAt(i);
    if (fig->GetType() == kFigLine) {
      auto* line = static_cast<CFigLine*>(fig);
      points.insert(points.end(), {line->m_start, line->m_end});
    } else if (fig->GetType() == 6) {
      int count = 0;
      CDPoint* vertices = fig->GetVertices(&count);
      points.insert(points.end(), vertices, vertices + count);
    } else {
      ADD_FAILURE() << "figure of type " << fig->GetType();
    }
  }
  return points;
}

TEST_F(LayerConversion, DrawnStrokesBecomeFiguresInPageMillimetresAndTheRasterGoes) {
  // An L of 3-px strokes on a page of 300 dpi across and 200 dpi down: millimetres differ
  // per axis, so a y divided by the x resolution lands half as far again down the page.
  const double xMm = 25.4 / 300, yMm = 25.4 / 200;
  auto draw = [](rastImage image, rastGC gc) {
    rastSetGCLineWidth(gc, 3);
    const gLine lines[] = {{60, 60, 460, 60}, {460, 60, 460, 300}};
    for (const gLine& l : lines) rastLine(image, &l, gc);
  };
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "CAD" : "MAP");
    ConvertSetting().mode = mode;
    MakePage(560, 360, 300, 200, draw);
    ASSERT_EQ(layer_.VectorizeAll(&list_, 1, 0), 1);
    EXPECT_TRUE(testing::SlotsAreNull());
    EXPECT_EQ(GetConversionContext().targetList, nullptr);
    EXPECT_TRUE(rastImageIsAllWhite(layer_.m_image));  // erase is on by default
    ASSERT_GE(list_.GetCount(), 1);
    // Each point lies on the L's centre line, the centres of pixels 60 and 460 (within a
    // pixel on each axis).
    for (const CDPoint& p : FigurePoints(list_)) {
      const double dx = std::abs(p.x - 460.5 * xMm), dy = std::abs(p.y - 60.5 * yMm);
      const bool onTop = dy < yMm && p.x > 59 * xMm && p.x < 462 * xMm;
      const bool onSide = dx < xMm && p.y > 59 * yMm && p.y < 302 * yMm;
      EXPECT_TRUE(onTop || onSide) << p.x << ", " << p.y;
    }
    // Nothing is picked any more: the engine hands out nothing and the run fails.
    EXPECT_EQ(layer_.Vectorize(&list_, 1), 0);
    list_.SetCount(0);
  }
}

// The records of the last conversion command, copied while it ran.
struct Sent {
  std::int32_t code = 0;
  reditEdge edge{};
  reditConvert convert{};
  reditContour contour{};
  std::vector<double> widths;
  bool hasConvert = false, hasContour = false;
};

// Answers conversion commands itself (after handing out `kinds`, with `status`), passes
// every other command to the engine.
class FakeConversion {
 public:
  FakeConversion()
      : scope_([this](std::int32_t code, void* record) -> std::int32_t {
          if (code != REDIT_CONVERT && code != REDIT_CONTOUR && code != REDIT_EDGE) return RasterEdit(code, record);
          sent = Sent{};
          sent.code = code;
          void* inner = record;
          std::int32_t innerCode = code;
          if (code == REDIT_EDGE) {
            sent.edge = *static_cast<reditEdge*>(record);
            inner = sent.edge.convert;
            innerCode = sent.edge.mode == 2 ? REDIT_CONVERT : sent.edge.mode == 3 ? REDIT_CONTOUR : 0;
          }
          R2vResultCallback result = nullptr;
          if (innerCode == REDIT_CONVERT) {
            sent.convert = *static_cast<reditConvert*>(inner);
            sent.hasConvert = true;
            result = sent.convert.function;
          } else if (innerCode == REDIT_CONTOUR) {
            sent.contour = *static_cast<reditContour*>(inner);
            sent.hasContour = true;
            sent.widths.assign(sent.contour.widthTable, sent.contour.widthTable + 16);
            result = sent.contour.function;
          }
          std::int32_t values[8] = {};
          for (std::int32_t kind : kinds)
            if (result) result(kind, values);
          return status;
        }) {}
  Sent sent;
  std::vector<std::int32_t> kinds;
  std::int32_t status = 0;

 private:
  ScopedRasterEditEntry scope_;
};

TEST_F(LayerConversion, EachCommandSendsItsRecordAndAnswersByItsOwnRule) {
  const double* table = LineWidthTable().widths;
  OutputConversion byWidth;
  byWidth.mode = R2vMode::kMap;
  byWidth.smoothing = 8;
  byWidth.maxLineWidth = 50;  // px at 254 dpi: 5 mm
  byWidth.outputKind = 3;
  byWidth.resolution = 254;
  for (int i = 0; i < 16; ++i) byWidth.layerWidths[i] = 10.0 * (i + 1);  // layer width n is n mm
  OutputConversion oneLayer = byWidth;
  oneLayer.outputKind = 0;

  struct Case {
    const char* name;
    int mode, edge;  // the conversion and "Edge" settings
    std::function<int(CRasterLayer&, CFigGroup*)> run;
    std::function<void(const Sent&)> check;
    int withoutResult, withResult;  // answers when the engine answers 0
  };
  const std::vector<Case> cases = {
      {"Vectorize CAD", 0, 0, [](CRasterLayer& l, CFigGroup* t) { return l.Vectorize(t, 0); },
       [](const Sent& s) {
         ASSERT_EQ(s.code, REDIT_CONVERT);
         EXPECT_EQ(s.convert.composedSegments, 0);
         EXPECT_EQ(s.convert.promoteAlignments, 1);
         EXPECT_EQ(s.convert.spatialGap, 50);
         EXPECT_EQ(s.convert.erase, 0);
         EXPECT_EQ(s.convert.rectifyInfo.vertCount, 5);
         EXPECT_EQ(s.convert.function, OnR2vResult);
         // The divisors are engine units per mm on each axis.
         EXPECT_NEAR(GetConversionContext().unitsPerMmX, 400 / 25.4 * 1024, 1e-9);
         EXPECT_NEAR(GetConversionContext().unitsPerMmY, 200 / 25.4 * 1024, 1e-9);
       },
       0, 1},
      {"Vectorize MAP", 1, 0, [](CRasterLayer& l, CFigGroup* t) { return l.Vectorize(t, 1); },
       [&](const Sent& s) {
         ASSERT_EQ(s.code, REDIT_CONTOUR);
         EXPECT_EQ(s.contour.lineWidthMax, 2.5);
         EXPECT_EQ(s.contour.smoothing, 7.0);
         EXPECT_EQ(s.contour.erase, 0);
         EXPECT_EQ(s.widths, std::vector<double>(table, table + 16));
       },
       0, 1},
      {"output CAD", 0, 0, [](CRasterLayer& l, CFigGroup* t) { return l.VectorizeForOutput(t, 1, 0, nullptr); },
       [](const Sent& s) {
         ASSERT_EQ(s.code, REDIT_CONVERT);
         EXPECT_EQ(s.convert.composedSegments, 1);
         EXPECT_EQ(s.convert.promoteAlignments, 0);
         EXPECT_EQ(s.convert.spatialGap, 0);
         EXPECT_EQ(s.convert.erase, 1);
         EXPECT_EQ(s.convert.rectifyInfo.vertCount, 5);
       },
       1, 1},
      {"output by width", 0, 0, [&](CRasterLayer& l, CFigGroup* t) { return l.VectorizeForOutput(t, 1, 0, &byWidth); },
       [](const Sent& s) {
         ASSERT_EQ(s.code, REDIT_CONTOUR);
         EXPECT_NEAR(s.contour.lineWidthMax, 5.0, 1e-6);
         EXPECT_EQ(s.contour.smoothing, 8.0);
         EXPECT_EQ(s.contour.erase, 1);
         const double expected[16] = {1, 3, 5, 7, 9, 11, 13, 15, 2, 4, 6, 8, 10, 12, 14, 16};
         for (int k = 0; k < 16; ++k) EXPECT_NEAR(s.widths[k], expected[k], 1e-6) << k;
       },
       1, 1},
      {"output one layer", 0, 0,
       [&](CRasterLayer& l, CFigGroup* t) { return l.VectorizeForOutput(t, 1, 0, &oneLayer); },
       [&](const Sent& s) {
         ASSERT_EQ(s.code, REDIT_CONTOUR);
         EXPECT_EQ(s.widths, std::vector<double>(table, table + 16));
       },
       1, 1},
      {"edge then CAD", 0, 1, [](CRasterLayer& l, CFigGroup* t) { return l.EdgeEdit(t); },
       [](const Sent& s) {
         ASSERT_EQ(s.code, REDIT_EDGE);
         EXPECT_EQ(s.edge.mode, 2);
         ASSERT_TRUE(s.hasConvert);
         EXPECT_EQ(s.convert.composedSegments, 1);
         EXPECT_EQ(s.convert.promoteAlignments, 1);
         EXPECT_EQ(s.convert.spatialGap, 0);
         EXPECT_EQ(s.convert.erase, 0);
         EXPECT_EQ(s.convert.rectifyInfo.vertCount, 0);
       },
       1, 1},
      {"edge then MAP", 1, 1, [](CRasterLayer& l, CFigGroup* t) { return l.EdgeEdit(t); },
       [](const Sent& s) {
         EXPECT_EQ(s.edge.mode, 3);
         ASSERT_TRUE(s.hasContour);
         EXPECT_EQ(s.contour.lineWidthMax, 2.5);
       },
       1, 1},
      {"edge only", 0, 0, [](CRasterLayer& l, CFigGroup* t) { return l.EdgeEdit(t); },
       [](const Sent& s) {
         EXPECT_EQ(s.edge.mode, 1);
         EXPECT_EQ(s.edge.convert, nullptr);
         // The divisors stay in dots per inch.
         EXPECT_EQ(GetConversionContext().unitsPerMmX, 400);
         EXPECT_EQ(GetConversionContext().unitsPerMmY, 200);
       },
       1, 1},
  };
  ASSERT_TRUE(layer_.Create(40, 30, 400, 200));
  FakeConversion engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertSetting() = ConvertSettings{c.mode, 7, 2.5, 0, 5.0, 10.0, 0, 1};
    GeneralSetting().edgeConvert = c.edge;
    // A shape (kind 4) makes no figure but is a result; a failing engine fails each command.
    for (const auto& [kinds, status, answer] : {std::tuple{std::vector<std::int32_t>{}, 0, c.withoutResult},
                                                {std::vector<std::int32_t>{4}, 0, c.withResult},
                                                {std::vector<std::int32_t>{4}, 24, 0}}) {
      engine.kinds = kinds;
      engine.status = status;
      EXPECT_EQ(c.run(layer_, &list_), answer);
      c.check(engine.sent);
      EXPECT_EQ(list_.GetCount(), 0);
      EXPECT_EQ(GetConversionContext().targetList, nullptr);
      EXPECT_TRUE(testing::SlotsAreNull());
    }
  }
}

TEST_F(LayerConversion, PickedShapesBecomeFiguresInTheLayerColourAndThePickIsErased) {
  ASSERT_TRUE(layer_.Create(300, 300, 254, 127));  // 10 px per mm across; the y resolution is not used
  layer_.m_colour = 5;
  const double pi = std::numbers::pi;
  reditLine line{{}, {20, 30, 120, 30}, 20};
  reditArc arc{{}, {100, 100, 50, 0, pi / 2}, 20};
  reditCircle circle{{}, {150, 100, 40}, 20};
  struct Case {
    const char* name;
    std::function<int(CFigGroup*)> add;
    std::function<void(CFigure*)> check;
  };
  const Case cases[] = {
      {"line", [&](CFigGroup* t) { return layer_.AddLineFromRaster(t, &line); },
       [](CFigure* fig) {
         auto* l = static_cast<CFigLine*>(fig);
         EXPECT_NEAR(l->m_start.x, 2, 1e-12);
         EXPECT_NEAR(l->m_start.y, 3, 1e-12);  // no conversion offset
         EXPECT_NEAR(l->m_end.x, 12, 1e-12);
         EXPECT_DOUBLE_EQ(l->m_recWidth, 2);
       }},
      {"arc", [&](CFigGroup* t) { return layer_.AddArcFromRaster(t, &arc); },
       [](CFigure* fig) {
         auto* a = static_cast<CFigArc*>(fig);
         EXPECT_NEAR(a->m_centre.x, 10, 1e-12);
         EXPECT_NEAR(a->m_centre.y, 10, 1e-12);
         EXPECT_NEAR(a->m_radius, 5, 1e-12);
         EXPECT_NEAR(a->m_start.x, 15, 1e-12);
         EXPECT_NEAR(a->m_start.y, 10, 1e-12);
         EXPECT_NEAR(a->m_end.x, 10, 1e-12);
         EXPECT_NEAR(a->m_end.y, 5, 1e-12);
       }},
      {"circle", [&](CFigGroup* t) { return layer_.AddCircleFromRaster(t, &circle); },
       [](CFigure* fig) {
         auto* c = static_cast<CFigCirc*>(fig);
         EXPECT_NEAR(c->m_centre.x, 15, 1e-12);
         EXPECT_NEAR(c->m_centre.y, 10, 1e-12);
         EXPECT_NEAR(c->m_radius, 4, 1e-12);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool withList : {true, false}) {
      testing::EngineRecorder recorder;
      list_.SetCount(0);
      EXPECT_EQ(c.add(withList ? &list_ : nullptr), withList ? 1 : 0);
      // The pick is erased whether or not the figure was kept.
      EXPECT_EQ(recorder.Codes(), (std::vector<std::int32_t>{REDIT_ERASE, REDIT_PICK_SELECT}));
      if (!withList) continue;
      ASSERT_EQ(list_.GetCount(), 1);
      CFigure* fig = list_.GetAt(0);
      c.check(fig);
      EXPECT_EQ(fig->GetColour(), 5);
      EXPECT_EQ(fig->GetLayer(), 0);  // not the document's current layer
      EXPECT_EQ(fig->GetAttr(), 0u);
      int lineType = -1, widthIndex = -1;
      fig->GetLineStyle(&lineType, &widthIndex);
      EXPECT_EQ(lineType, 0);
      EXPECT_EQ(widthIndex, LineWidthTable().IndexOf(2.0));  // 20 px at 10 px per mm
    }
  }
}

}  // namespace
}  // namespace quillarc
