/*
 * Lets the figure and shell code ask about the active drawing without depending on the frame. One
 * function pointer, set at installation, finds that drawing anew for each question, so answers
 * follow the user from drawing to drawing. Queries that need a drawing return false when there is
 * none and leave their outputs unwritten; the rest read global settings.
 */
#include "app/programservices.h"

#include <cstdint>

#include "app/document.h"
#include "figures/figservices.h"
#include "qui/input.h"
#include "shell/linetables.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// Null until InstallProgramServices runs; until then Active reports no drawing.
ActiveDocumentFn activeDocument = nullptr;

CImgPDoc* Active() { return activeDocument ? activeDocument() : nullptr; }

class ProgramFigureServices : public FigureServices {
 public:
  bool GetCurrentLayer(int* layer, int* colour) override {
    CImgPDoc* doc = Active();
    const CRasterLayer* current = doc ? doc->Layer(doc->m_currentLayer) : nullptr;
    // Fails without a drawing and also when the current index yields no layer.
    if (!current) return false;
    *layer = doc->m_currentLayer;
    *colour = current->m_colour;
    return true;
  }
  bool GetLayerVisibility(std::uint8_t visible[64]) override {
    CImgPDoc* doc = Active();
    if (!doc) return false;
    // Bit 0 of a layer's flags means visible. Slots beyond the existing layers count as visible:
    // with two layers, entries from 2 upwards are 1.
    for (int i = 0; i < kMaxLayers; ++i) visible[i] = i < doc->LayerCount() ? (doc->Layer(i)->m_flags & 1) : 1;
    return true;
  }
  int LineWidthIndexOf(double widthMm) override { return LineWidthTable().IndexOf(widthMm); }
  int SnapSearchArea() override { return PointModeSetting().searchArea; }
  bool PaleOtherLayerFigures() override { return ColorOptionSetting().vectorFigureColor != 0; }
  DimensionStyle GetDimensionStyle() override { return DimensionStyleSetting(); }
  FontRecord GetDimensionFont() override { return DimensionFont(); }
  // A long search (a loop trace) stops on a waiting Escape or mouse button press.
  bool AbortRequested() override { return qui::IsStopInputWaiting(); }
  bool GetDocumentScale(double* ratio, double* dpi) override {
    CImgPDoc* doc = Active();
    if (!doc) return false;
    *ratio = doc->GetScaleRatio();
    *dpi = doc->m_dpiX;
    return true;
  }
};

bool DocumentDpi(double* dpi) {
  CImgPDoc* doc = Active();
  if (!doc) return false;
  *dpi = doc->m_dpiX;
  return true;
}

bool DocumentInputRange(double* min, double* max) {
  CImgPDoc* doc = Active();
  if (!doc) return false;
  doc->GetInputRange(kUnitMm, min, max);
  return true;
}

}  // namespace

void InstallProgramServices(ActiveDocumentFn fn) {
  // Static, so the pointer registered below outlives this call. Calling again only replaces the
  // function and registers the same object.
  static ProgramFigureServices services;
  activeDocument = fn;
  SetFigureServices(&services);
  SetActiveDocumentQueries({&DocumentDpi, &DocumentInputRange});
}

}  // namespace quillarc
