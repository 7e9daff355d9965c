// The continuous output (33307): its dialog, and the conversion of one input file into a
// vector target in a private document that no open window shares.
#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "dlgcnv.h"
#include "exchange/cnvsettings.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "recognition/conversion.h"

namespace quillarc {
namespace {

bool IsDrawingFile(const std::string& path) {
  const std::string extension = qbase::ExtensionOf(path);
  for (const char* drawing : {".rvx", ".rvd", ".rvz"})
    if (qbase::EqualNoCase(extension, drawing)) return true;
  return false;
}

// The vector output's own conversion settings, lengths in pixels at the conversion resolution.
OutputConversion OutputSettings(const CnvParams& p) {
  OutputConversion output;
  output.mode = p.CNVMODE == 1 ? R2vMode::kMap : R2vMode::kCad;
  output.smoothing = p.CNVSMOOTH;
  output.maxLineWidth = p.MAXLINEWIDTH;
  output.outputKind = p.CNVTYPE;
  for (int k = 0; k < kWidthClassCount; ++k) output.layerWidths[k] = p.LAYERWIDTH[k];
  output.resolution = ConversionResolution();
  return output;
}

}  // namespace

void CImgPApp::OnVectorOutputMulti() {
  CDlgCnvMulti dialog;
  dialog.DoModal(GetMainWnd());
}

int CImgPApp::ConvertFile(const std::string& input, const std::string& output) {
  if (Templates().empty()) return 0;
  CImgPDoc* user = GetActiveDrawing();
  // A document of its own: an open window of the same file keeps its unsaved edits.
  DocumentCreationState().quietMode = 1;
  g_openReported = 0;
  g_pageSelectCancelled = 0;
  auto* document = dynamic_cast<CImgPDoc*>(Templates().front()->OpenDocumentFile(input.c_str(), false));
  DocumentCreationState().quietMode = 0;
  if (!document) {
    CloseOutputDocument(nullptr, user);
    if (!g_openReported) qui::MessageBoxId(kMessageCannotRead, qui::MB_OK | qui::MB_ICONERROR);
    g_openReported = 0;
    g_pageSelectCancelled = 0;
    return 0;
  }
  qui::CWaitCursor wait;
  const CnvParams& params = CurrentCnvParams();
  const int current = document->m_currentLayer;
  document->m_outputRasterFlag = IsDrawingFile(input) ? 1 : 0;
  const OutputConversion settings = OutputSettings(params);
  for (int i = 0; i < document->LayerCount(); ++i) {
    CRasterLayer* layer = document->Layer(i);
    document->m_currentLayer = i;
    if (params.USEFILLTER) {
      layer->Speckle(0, 0, 0);
      layer->Speckle(params.USEFILLTER, params.FILLTERWIDTH, params.FILLTERHEIGHT);
      layer->SelectAll(0, 0);
      layer->EraseSelection();
      layer->Speckle(0, 0, 0);
      layer->SelectAll(0, 0);
    }
    if (!(params.OUTRASTIMAGE && document->m_outputRasterFlag))
      layer->VectorizeForOutput(&document->m_figures, 1, document->m_removeSelect, &settings);
  }
  document->m_currentLayer = current;
  const int colour = params.CNVTYPE == 0 ? document->Layer(current)->m_colour : params.CNVTYPE == 2 ? 0 : -1;
  if (colour >= 0)
    for (int i = 0; i < document->LayerCount(); ++i) document->m_figures.ReassignLayerAttr(i, colour);
  if (params.POLYCUT) document->m_figures.ExplodePolylines(params.POLYCUTNUM);
  document->m_outputCaller = 2;
  // The result is the write's, not a plain 1: a file whose output failed is not listed as
  // converted by the continuous output dialog.
  const int written = document->WriteVectorOutput(output);
  CloseOutputDocument(document, user);
  if (GetMainWnd() && GetMainWnd()->GetWidget()) GetMainWnd()->GetWidget()->update();
  return written;
}

}  // namespace quillarc
