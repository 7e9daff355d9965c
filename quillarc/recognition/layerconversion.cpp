// The raster layer's conversion commands: the picked raster of a layer through the raster
// edit engine's CAD, MAP and edge commands into figures, and single lines, arcs and circles
// picked from the raster as figures.
#include <cmath>
#include <cstdint>

#include "figures/figgroup.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "recognition/conversion.h"
#include "shell/linetables.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// The program's conversion settings as the result callback reads them.
ConversionSettings ProgramSettings() {
  const ConvertSettings& s = ConvertSetting();
  ConversionSettings out;
  out.mode = R2vModeOfNumber(s.mode);
  out.smoothing = s.mapPrecision;
  out.maxLineWidth = s.mapMaxLineWidth;
  out.erase = s.deleteAfterConversion;
  out.snapAngleTolerance = s.cadSlopeTolerance;
  out.snapMinLength = s.cadLength;
  out.snapHorizontalVertical = s.cadHvCorrection;
  out.promoteAlignments = s.cadGap;
  return out;
}

// The records of one run and the command that carries them.
struct Command {
  reditConvert convert;
  reditContour contour;
  gPoint rectangle[5];
  std::int32_t code = 0;
  void* Record() { return code == REDIT_CONTOUR ? static_cast<void*>(&contour) : static_cast<void*>(&convert); }
  void Cad(int composedSegments, int promoteAlignments, int erase, int vertexCount) {
    FillConvertRecord(&convert, rectangle, composedSegments, promoteAlignments, erase, vertexCount);
    code = REDIT_CONVERT;
  }
  void Map(double maxLineWidth, double* widthTable, double smoothing, int erase) {
    FillContourRecord(&contour, maxLineWidth, widthTable, smoothing, erase);
    code = REDIT_CONTOUR;
  }
};

// Lends the layer's images with its empty run routine, and installs the program's settings
// for the result callback.
bool Prepare(CRasterLayer* layer, RasterLending& lent) {
  if (!lent) return false;
  layer->SetCallback();
  SetConversionSettings(ProgramSettings());
  return true;
}

// Appends the figure; deletes it when the list refuses it.
int Append(CFigGroup* target, CFigure* fig) {
  if (target != nullptr && target->AddFigure(fig) > 0) return 1;
  fig->FreeData();
  delete fig;
  return 0;
}

}  // namespace

int CRasterLayer::Vectorize(CFigGroup* target, int composedSegments) {
  RasterLending lent(this, false);
  if (!Prepare(this, lent)) return 0;
  SetConversionDivisors(reditSlots.curImage);
  const ConversionSettings s = ProgramSettings();
  Command command;
  if (s.mode == R2vMode::kMap) {
    command.Map(s.maxLineWidth, LineWidthTable().widths, s.smoothing, s.erase);
  } else {
    command.Cad(composedSegments, s.promoteAlignments, s.erase, 5);
  }
  bool arrived = false;
  const std::int32_t status = RunConversion(CallRasterEdit, command.code, command.Record(), target, &arrived);
  return status == 0 && arrived ? 1 : 0;
}

int CRasterLayer::VectorizeAll(CFigGroup* target, int composedSegments, int deselect) {
  SelectAll(deselect, 0);
  return Vectorize(target, composedSegments);
}

int CRasterLayer::EdgeEdit(CFigGroup* target) {
  RasterLending lent(this, false);
  if (!Prepare(this, lent)) return 0;
  ConversionContext& c = GetConversionContext();
  c.unitsPerMmX = rastGetImageColumnDPI(reditSlots.curImage);
  c.unitsPerMmY = rastGetImageRowDPI(reditSlots.curImage);
  reditEdge edge{};
  if (GeneralSetting().edgeConvert == 0) {
    edge.mode = 1;
    return CallRasterEdit(REDIT_EDGE, &edge) == 0 ? 1 : 0;
  }
  SetConversionDivisors(reditSlots.curImage);
  const ConversionSettings s = ProgramSettings();
  Command command;
  // The edge record numbers its runs: 1 edge editing alone, 2 with CAD, 3 with MAP.
  if (s.mode == R2vMode::kMap) {
    command.Map(s.maxLineWidth, LineWidthTable().widths, s.smoothing, s.erase);
    edge.mode = 3;
  } else {
    command.Cad(1, 1, s.erase, 0);
    command.convert.spatialGap = 0;
    edge.mode = 2;
  }
  edge.convert = command.Record();
  bool arrived = false;
  return RunConversion(CallRasterEdit, REDIT_EDGE, &edge, target, &arrived) == 0 ? 1 : 0;
}

int CRasterLayer::VectorizeForOutput(CFigGroup* target, int composedSegments, int deselect,
                                     const OutputConversion* output) {
  const ConversionSettings s = ProgramSettings();
  const R2vMode mode = output ? output->mode : s.mode;
  const double smoothing = output ? output->smoothing : s.smoothing;
  const double maxLineWidth = output ? OutputMaxLineWidth(*output) : s.maxLineWidth;
  SelectAll(deselect, 0);
  RasterLending lent(this, false);
  if (!Prepare(this, lent)) return 0;
  SetConversionDivisors(reditSlots.curImage);
  Command command;
  double widths[16];
  if (mode == R2vMode::kMap) {
    if (output) {
      OutputWidthTable(*output, LineWidthTable().widths, widths);
    } else {
      for (int k = 0; k < 16; ++k) widths[k] = LineWidthTable().widths[k];
    }
    command.Map(maxLineWidth, widths, smoothing, 1);
  } else {
    command.Cad(composedSegments, 0, 1, 5);
  }
  bool arrived = false;
  return RunConversion(CallRasterEdit, command.code, command.Record(), target, &arrived) == 0 ? 1 : 0;
}

namespace {

// Pixels per mm of a layer for picked shapes: the page's x resolution on both axes; 0
// without a page.
double PickScale(const CRasterLayer& layer) {
  double x = 0, y = 0;
  layer.GetResolution(&x, &y);
  return x > 0 ? x / 25.4 : 0;
}

// Adds the figure made from the picked shape (none without a record or a page), then
// erases the pick.
template <class Figure, class Record, class Fill>
int AddPicked(CRasterLayer* layer, CFigGroup* target, const Record* record, Fill fill) {
  const double k = PickScale(*layer);
  int added = 0;
  if (record != nullptr && k > 0) {
    auto* fig = new Figure;
    fig->SetAttr(0);
    fill(fig, record->result, k);
    fig->m_recWidth = static_cast<std::uint32_t>(record->width) / k;
    fig->m_widthIndex = LineWidthTable().IndexOf(fig->m_recWidth);
    fig->m_lineType = 0;
    fig->SetColour(layer->m_colour);
    added = Append(target, fig);
  }
  layer->EraseSelection();
  return added;
}

}  // namespace

int CRasterLayer::AddLineFromRaster(CFigGroup* target, const reditLine* record) {
  return AddPicked<CFigLine>(this, target, record, [](CFigLine* line, const gLine& g, double k) {
    line->m_start.Set(g.x1 / k, g.y1 / k);
    line->m_end.Set(g.x2 / k, g.y2 / k);
  });
}

int CRasterLayer::AddArcFromRaster(CFigGroup* target, const reditArc* record) {
  return AddPicked<CFigArc>(this, target, record, [](CFigArc* arc, const gArc& g, double k) {
    auto at = [&](double angle) {
      return CDPoint((g.xcenter + g.radius * std::cos(angle)) / k, (g.ycenter - g.radius * std::sin(angle)) / k);
    };
    arc->m_centre.Set(g.xcenter / k, g.ycenter / k);
    arc->m_radius = g.radius / k;
    arc->m_start = at(g.startAngle);
    arc->m_end = at(g.endAngle);
  });
}

int CRasterLayer::AddCircleFromRaster(CFigGroup* target, const reditCircle* record) {
  return AddPicked<CFigCirc>(this, target, record, [](CFigCirc* circle, const gCirc& g, double k) {
    circle->m_centre.Set(g.xcenter / k, g.ycenter / k);
    circle->m_radius = g.radius / k;
  });
}

}  // namespace quillarc
