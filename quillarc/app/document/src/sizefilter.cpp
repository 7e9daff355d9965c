// The size filter and the two selection modes. While the filter is on, window selections
// take only small objects: in raster mode the raster edit engine's speckle selection of
// the current layer runs, in vector mode the object selection's window takes only small,
// ungrouped figures that are not texts. The engine is shared by every open document, so
// the filter runs in one document at a time.
#include <QTimer>

#include "app/app.h"
#include "app/cmdmanager.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/undo.h"
#include "figures/rasterlayer.h"
#include "qui/cursor.h"
#include "shell/settings.h"
#include "ui/cmdlinebar.h"

namespace quillarc {

namespace {
constexpr unsigned kRectAreaSelect = 33458, kPolygonAreaSelect = 33460;
constexpr unsigned kAddDrawingCommand = 33613;
}  // namespace

int CImgPDoc::ClearSelectionDroppingUndo() {
  const bool hadFigures = !m_selection.m_indices.empty();
  // A pick the last run emptied is no selection to clear.
  if (CRasterLayer* layer = Layer(m_currentLayer)) layer->UpdateSelectionFlag();
  const bool hadRaster = ClearRasterSelection() != 0;
  ClearFigureSelection();
  if (!hadFigures && !hadRaster) return 0;
  if (!m_undo.GetRecord() || !IsConversionKind(m_undo.GetRecord()->GetKind())) m_undo.Clear();
  UpdateAllViews(nullptr);
  return 1;
}

int CImgPDoc::SwitchSpeckleFilter(int on) {
  CRasterLayer* layer = Layer(m_currentLayer);
  if (!layer) return 0;
  const GeneralSettings& limits = GeneralSetting();
  return layer->Speckle(on, limits.speckleWidth * m_pixPerMmX, limits.speckleHeight * m_pixPerMmX);
}

void CImgPDoc::EndSizeFilter() {
  if (!m_filterSelect) return;
  SwitchSpeckleFilter(0);
  m_filterSelect = 0;
}

void CImgPDoc::LeaveFilterMode() {
  if (m_selectionMode == 0) ClearSelectionDroppingUndo();
  EndSizeFilter();
}

void CImgPDoc::OnDeactivateLeaveFilter() {
  ClearSelectionDroppingUndo();
  EndSizeFilter();
}

void CImgPDoc::RestartSizeFilter() {
  if (!m_filterSelect) return;
  ClearSelectionDroppingUndo();
  // The vector filter reads the limits at each selection; only the engine's speckle
  // selection is started again. Starting it in vector mode would leave it running in
  // the engine after the filter is switched off there.
  if (m_selectionMode != 0) return;
  SwitchSpeckleFilter(0);
  SwitchSpeckleFilter(1);
}

void CImgPApp::LeaveFilterModeInOtherDocuments(const CImgPDoc* skip) {
  if (Templates().empty() || !Templates().front()) return;
  for (qui::CDocument* document : Templates().front()->Documents())
    if (auto* drawing = dynamic_cast<CImgPDoc*>(document); drawing && drawing != skip) drawing->LeaveFilterMode();
}

void COpCmdManager::OnSizeFilter(unsigned) {
  CImgPDoc* doc = m_document;
  if (!doc) return;
  doc->ClearSelectionDroppingUndo();
  if (!doc->m_filterSelect)
    if (auto* app = dynamic_cast<CImgPApp*>(qui::AfxGetApp())) app->LeaveFilterModeInOtherDocuments(doc);
  int switchedOn = 0;
  if (doc->m_selectionMode == 1) {
    doc->m_filterSelect = doc->m_filterSelect ? 0 : 1;
    switchedOn = doc->m_filterSelect;
  } else {
    const int on = doc->m_filterSelect ? 0 : 1;
    if (doc->SwitchSpeckleFilter(on)) {
      doc->m_filterSelect = on;
      switchedOn = on;
    }
  }
  if (!switchedOn) return;
  // Only the area selections take the speckle selection; any other command gives way.
  const unsigned active = GetActiveCommandID();
  if (active == 0 || active == kRectAreaSelect || active == kPolygonAreaSelect) return;
  EndCommand(0, 0);
  doc->m_cursor = nullptr;
  if (doc->m_selectionMode == 1)
    if (CCmdLineBar* bar = GetCommandLineBar()) bar->UpdateForCommand(0);
}

void COpCmdManager::OnUpdateSizeFilter(qui::CCmdUI* ui) {
  ui->Enable(m_document != nullptr);
  ui->SetCheck(m_document && m_document->m_filterSelect ? 1 : 0);
}

void COpCmdManager::ToggleSelectionMode(unsigned id) {
  CImgPDoc* doc = m_document;
  if (!doc) return;
  const int vector = id == kVectorModeCommand ? 1 : 0;
  if (doc->m_selectionMode == vector) return;
  // A command between its points keeps the mode, except the add-drawing command, which
  // starts its placing again.
  if (VCKOperate* command = GetActiveCommand(); command && command->GetStep() > 0) {
    if (command->GetID() != kAddDrawingCommand) return;
    command->HideFeedback();
    command->m_nStep = 0;
    command->ShowFeedback();
  }
  doc->ClearSelectionDroppingUndo();
  doc->m_selectionMode = vector;
  doc->UpdateAllViews(nullptr);
  if (vector) {
    doc->EndSizeFilter();
    StartDefaultSelect();
  } else if (qui::CMDIFrameWnd* frame = qui::AfxGetApp() ? qui::AfxGetApp()->GetMainWnd() : nullptr) {
    // The rectangle area selection starts once control is back in the loop.
    QTimer::singleShot(0, frame->GetWidget(), [frame] { frame->SendCommand(kRectAreaSelect); });
  }
}

void COpCmdManager::OnUpdateSelectionMode(qui::CCmdUI* ui) {
  ui->Enable(m_document != nullptr);
  const int vector = ui->m_nID == kVectorModeCommand ? 1 : 0;
  ui->SetCheck(m_document && m_document->m_selectionMode == vector ? 1 : 0);
}

}  // namespace quillarc
