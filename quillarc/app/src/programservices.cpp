/*
 * Answers questions from the figure and shell code about the active document, so that they need
 * not find it themselves. InstallProgramServices stores the lookup function and registers the
 * answering object and functions; the document queries look the document up afresh, and so follow
 * a change of active drawing.
 */
#include "app/programservices.h"

#include <cstdint>

#include "app/document.h"
#include "figures/figservices.h"
#include "shell/linetables.h"
#include "shell/units.h"

namespace quillarc {

namespace {

ActiveDocumentFn activeDocument = nullptr;

CImgPDoc* Active() { return activeDocument ? activeDocument() : nullptr; }

class ProgramFigureServices : public FigureServices {
 public:
  bool GetCurrentLayer(int* layer, int* colour) override {
    CImgPDoc* doc = Active();
    // On failure both outputs stay untouched.
    if (!doc || doc->m_currentLayer < 0 || doc->m_currentLayer >= doc->m_layerCount) return false;
    *layer = doc->m_currentLayer;
    *colour = doc->m_layers[doc->m_currentLayer].color;
    return true;
  }
  bool GetLayerVisibility(std::uint8_t visible[64]) override {
    CImgPDoc* doc = Active();
    if (!doc) return false;
    // Bit 0 of a layer's flags is its visibility. With 3 layers, entries 3 to 63 are set to 1.
    for (int i = 0; i < 64; ++i) visible[i] = i < doc->m_layerCount ? (doc->m_layers[i].flags & 1) : 1;
    return true;
  }
  int LineWidthIndexOf(double widthMm) override { return LineWidthTable().IndexOf(widthMm); }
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
  // Static, because its address is handed out and must stay valid after this call.
  static ProgramFigureServices services;
  activeDocument = fn;
  SetFigureServices(&services);
  SetActiveDocumentQueries({&DocumentDpi, &DocumentInputRange});
}

}  // namespace quillarc
