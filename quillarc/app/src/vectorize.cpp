// The document's vectorise commands from the window: the picked raster (33732) or the whole
// current layer (33733) turned into figures by the conversion driver in the conversion mode
// of the settings (CAD or MAP), behind a progress dialog whose Cancel takes the run back,
// and as one undo step.
#include <QCoreApplication>
#include <QProgressDialog>

#include "app/document.h"
#include "app/undo.h"
#include "figures/rasterlayer.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/frame.h"
#include "qui/text.h"
#include "recognition/conversion.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

constexpr unsigned kVectorizeSelectionCommand = 33732;
constexpr unsigned kVectorizeAllCommand = 33733;

// The progress dialog of the running conversion; the engine's progress reports repaint it
// and let the user reach its Cancel button.
QProgressDialog* g_progress = nullptr;

void ShowConversionProgress(std::int32_t percent) {
  if (!g_progress) return;
  // The dialog reaches 100 only when it is closed.
  g_progress->setValue(std::clamp<int>(percent, 0, 99));
  QCoreApplication::processEvents();
}

class ConversionProgress {
 public:
  explicit ConversionProgress(QWidget* parent)
      : dialog_(qui::ToQt("ﾍﾞｸﾀ化しています..."), qui::ToQt("ｷｬﾝｾﾙ"), 0, 100, parent) {
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setMinimumDuration(0);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setValue(0);
    dialog_.show();
    QCoreApplication::processEvents();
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
  if (!m_undo.CreateRecord(UndoVectorize, nullptr, 1)) {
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
    SetModifiedFlag(modifiedBefore);
    converted = 0;
  } else if (!converted && ConvertSetting().deleteAfterConversion && m_undo.GetRecord()) {
    m_undo.GetRecord()->RevertRaster();
  }
  layer->UpdateSelectionFlag();
  UpdateAllViews(nullptr);
  return converted;
}

bool CImgPDoc::OnVectorizeCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (id != kVectorizeSelectionCommand && id != kVectorizeAllCommand) return false;
  CRasterLayer* layer = Layer(m_currentLayer);
  if (ui) {
    if (id == kVectorizeAllCommand)
      ui->Enable(!CRasterLayer::IsEmpty(layer));
    else
      ui->Enable(m_selectionMode == 0 && CRasterLayer::HasSelection(layer));
    return true;
  }
  VectorizeFromWindow(id == kVectorizeAllCommand);
  return true;
}

}  // namespace quillarc
