// The document's vectorise commands from the window: the picked raster (33732) or the whole
// current layer (33733) turned into figures by the conversion driver in the conversion mode
// of the settings (CAD or MAP), behind a progress dialog whose Cancel takes the run back,
// and as one undo step (33741: the pick plainly, without progress, wait cursor or undo
// step); the pick read as text (33753), replaced by its outline (33387) or
// by the raster drawing of its own vectorised outline (33762), each as one undo step.
#include <QCoreApplication>
#include <QProgressDialog>
#include <utility>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/undo.h"
#include "figures/rasterlayer.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/dialog.h"
#include "qui/frame.h"
#include "qui/text.h"
#include "recognition/conversion.h"
#include "recognition/textrecognition.h"
#include "shell/bitmaps.h"
#include "shell/settings.h"
#include "ui/cmdlinebar.h"

namespace quillarc {
namespace {

constexpr unsigned kVectorizeSelectionCommand = 33732;
constexpr unsigned kVectorizeAllCommand = 33733;
constexpr unsigned kVectorizePlainCommand = 33741;
constexpr unsigned kVectorizeTextCommand = 33753;
constexpr unsigned kEdgeEditCommand = 33387;
constexpr unsigned kSmoothingCommand = 33762;

// The progress dialog of the running conversion; the engine's progress reports repaint it
// and let the user reach its Cancel button.
QProgressDialog* g_progress = nullptr;

void ShowConversionProgress(std::int32_t percent) {
  if (!g_progress) return;
  // The dialog reaches 100 only when it is closed. A report of the same value (the engine's
  // heartbeat in a long step) still repaints it, so that the window is seen alive.
  const int value = std::clamp<int>(percent, 0, 99);
  if (value == g_progress->value())
    g_progress->update();
  else
    g_progress->setValue(value);
  QCoreApplication::processEvents();
}

class ConversionProgress {
 public:
  explicit ConversionProgress(QWidget* parent)
      : dialog_(qui::ToQt("ﾍﾞｸﾀ化しています..."), qui::ToQt("ｷｬﾝｾﾙ"), 0, 100, parent) {
    qui::ShowWorkProgress(dialog_);
    g_progress = &dialog_;
    SetConversionProgressHook(&ShowConversionProgress);
  }
  ~ConversionProgress() {
    SetConversionProgressHook(nullptr);
    g_progress = nullptr;
  }
  bool Cancelled() {
    QCoreApplication::processEvents();
    return dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

// The pick vectorised without composed segments and without an undo step; the views
// show it only when it succeeded.
void VectorizeSelectionPlain(CImgPDoc* doc) {
  CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
  if (!layer) return;
  doc->SetModifiedFlag(1);
  CBBox extent;
  doc->GetSelectionExtent(&extent, doc->m_currentLayer);
  if (!layer->Vectorize(&doc->m_figures, 0)) return;
  layer->UpdateSelectionFlag();
  doc->UpdateAllViews(nullptr, 1, &extent);
}

QWidget* MainWindowWidget() {
  qui::CWinApp* app = qui::AfxGetApp();
  return app && app->GetMainWnd() ? app->GetMainWnd()->GetWidget() : nullptr;
}

}  // namespace

int CImgPDoc::VectorizeFromWindow(bool wholeLayer) {
  CRasterLayer* layer = Layer(m_currentLayer);
  if (!layer) return 0;
  const int modifiedBefore = IsModified();
  SetModifiedFlag(1);
  qui::CWaitCursor wait;
  // The whole layer is picked first, so that the undo record keeps it.
  if (wholeLayer) layer->SelectAll(m_removeSelect, 0);
  // The record before is held, so that a cancelled run gives its undo back.
  CUndoManager::Held before = m_undo.HoldRecord();
  if (!m_undo.CreateRecord(UndoVectorize, nullptr, 1)) {
    m_undo.RestoreRecord(std::move(before));
    SetModifiedFlag(modifiedBefore);
    return 0;
  }
  int converted = 0;
  bool cancelled = false;
  {
    ConversionProgress progress(MainWindowWidget());
    converted = layer->Vectorize(&m_figures, 1);
    cancelled = progress.Cancelled();
  }
  m_undo.FinishRecord(1);
  if (cancelled) {
    // Everything the run made goes: the figures, and the raster it erased comes back.
    if (CUndoRecord* record = m_undo.GetRecord()) record->RevertRaster();
    m_undo.Clear();
    m_undo.RestoreRecord(std::move(before));
    SetModifiedFlag(modifiedBefore);
    converted = 0;
  } else if (!converted && ConvertSetting().deleteAfterConversion && m_undo.GetRecord()) {
    m_undo.GetRecord()->RevertRaster();
  }
  layer->UpdateSelectionFlag();
  UpdateAllViews(nullptr);
  return converted;
}

CRasterLayer* CImgPDoc::IdleRasterPick() {
  CRasterLayer* layer = Layer(m_currentLayer);
  return m_selectionMode == 0 && CRasterLayer::HasSelection(layer) && !layer->m_cached ? layer : nullptr;
}

void CImgPDoc::OnVectorizeText() {
  CRasterLayer* layer = IdleRasterPick();
  if (!layer) return;
  // The view as it is now: the layer shows it while the run holds its images.
  RecognitionImageContext& image = TextImageContext();
  image = RecognitionImageContext{};
  if (!Views().empty()) image.view = CaptureWindowBitmap(Views().front());
  SetModifiedFlag(1);
  qui::CWaitCursor wait;
  CCmdLineBar* bar = GetCommandLineBar();
  if (bar) bar->SetMessage("文字を確認、配置してください。");
  // The busy cursor and the prompt reach the screen before the reading holds the thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  TextRecognitionCancelled() = 0;
  bool opened = false;
  const auto open = [&] { return (opened = m_undo.CreateRecord(UndoVectorizeText, nullptr, 1) != 0) ? 1 : 0; };
  int result = 0;
  bool ran = false;
  TextRecognitionAngle() = 0;
  if (OcrTextRoadAvailable() && GetOcrTextRoad().recognizeSelection) {
    // The engine's road opens the step once its lines are confirmed: a read cancelled,
    // failed or turned down leaves the last step undoable.
    OcrUndoOpener() = open;
    result = GetOcrTextRoad().recognizeSelection(layer, &m_figures);
    OcrUndoOpener() = nullptr;
    ran = true;
  } else if (open()) {
    TextTarget() = TextTargetDocument{1, m_currentLayer, layer->m_colour};
    SetTextSizeLock(&TextSizeFixed(), &FixedTextSize());
    result = layer->RecognizeText(&m_figures);
    TextTarget() = TextTargetDocument{};
    ran = true;
  }
  const bool abandoned = TextRecognitionCancelled() != 0;
  if (opened) {
    m_undo.FinishRecord(1);
    // An abandoned run is taken back; a failed one is taken back and its pick dropped.
    if ((abandoned || !result) && m_undo.GetRecord()) m_undo.GetRecord()->RevertRaster();
  }
  if (ran && !result && !abandoned) layer->SelectAll(1, 1);
  image = RecognitionImageContext{};
  layer->UpdateSelectionFlag();
  UpdateAllViews(nullptr);
  if (bar) bar->SetMessage(nullptr);
}

int CImgPDoc::EdgeEditMode() {
  const ConvertSettings& convert = ConvertSetting();
  const int mode = !GeneralSetting().edgeConvert ? 1 : convert.mode == 1 ? 4 : 2;
  return convert.deleteAfterConversion ? mode | 0x10 : mode;
}

void CImgPDoc::OnEdgeEdit() {
  CRasterLayer* layer = IdleRasterPick();
  if (!layer) return;
  SetModifiedFlag(1);
  qui::CWaitCursor wait;
  int mode = EdgeEditMode();
  if (m_undo.CreateRecord(UndoEdgeEdit, &mode, 1)) m_undo.FinishRecord(layer->EdgeEdit(&m_figures));
  UpdateAllViews(nullptr);
}

void CImgPDoc::OnSmoothing() {
  CRasterLayer* layer = IdleRasterPick();
  if (!layer) return;
  const int first = m_figures.GetCount();
  SetModifiedFlag(1);
  qui::CWaitCursor wait;
  if (m_undo.CreateRecord(UndoSmoothing, nullptr, 1)) {
    // The outline replaces the pick: the run erases what it converts.
    int& erase = ConvertSetting().deleteAfterConversion;
    const int kept = erase;
    erase = 1;
    const int converted = layer->Vectorize(&m_figures, 1);
    erase = kept;
    m_undo.FinishRecord(1);
    // The run erased with the option on whatever it is now, so a failure always takes the
    // raster back.
    if (!converted) {
      if (m_undo.GetRecord()) m_undo.GetRecord()->RevertRaster();
      UpdateAllViews(nullptr);
      return;
    }
  }
  for (int i = first; i < m_figures.GetCount(); ++i) m_figures.SelectAt(i, &m_selection);
  RasterizeSelection();
  UpdateAllViews(nullptr);
}

bool CImgPDoc::OnVectorizeCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (id == kVectorizePlainCommand) {
    if (!ui) VectorizeSelectionPlain(this);
    return true;
  }
  const bool pickCommand = id == kVectorizeTextCommand || id == kEdgeEditCommand || id == kSmoothingCommand;
  if (id != kVectorizeSelectionCommand && id != kVectorizeAllCommand && !pickCommand) return false;
  CRasterLayer* layer = Layer(m_currentLayer);
  if (ui) {
    if (id == kVectorizeAllCommand)
      ui->Enable(!CRasterLayer::IsEmpty(layer));
    else if (pickCommand)
      ui->Enable(IdleRasterPick() != nullptr);
    else
      ui->Enable(m_selectionMode == 0 && CRasterLayer::HasSelection(layer));
    return true;
  }
  switch (id) {
    case kVectorizeTextCommand: OnVectorizeText(); break;
    case kEdgeEditCommand: OnEdgeEdit(); break;
    case kSmoothingCommand: OnSmoothing(); break;
    default: VectorizeFromWindow(id == kVectorizeAllCommand); break;
  }
  return true;
}

}  // namespace quillarc
