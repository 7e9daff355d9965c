// Resize all (33740): every layer of the drawing to the paper and resolution chosen in
// the resize dialog, one undo step. Figures stay where they are.
#include <cmath>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/undo.h"
#include "dlgsizes.h"
#include "figures/rasterlayer.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "ui/cmdlinebar.h"

namespace quillarc {
namespace {

constexpr unsigned kResizeAllCommand = 33740;

// Gives the resize dialog its owner window. Null is returned when there is no application object.
qui::CWnd* MainWindow() {
  qui::CWinApp* app = qui::AfxGetApp();
  return app ? app->GetMainWnd() : nullptr;
}

// The command-line bar's message while the dialog and the resize run.
class BarMessage {
 public:
  explicit BarMessage(const char* text) : bar_(GetCommandLineBar()) {
    if (bar_) bar_->SetMessage(text);
  }
  ~BarMessage() {
    if (bar_) bar_->SetMessage(nullptr);
  }
  // Copying is barred because a copy's destructor would take the message off the bar while the
  // first object still needs it.
  BarMessage(const BarMessage&) = delete;
  BarMessage& operator=(const BarMessage&) = delete;

 private:
  CCmdLineBar* bar_;
};

}  // namespace

// With ui set this only answers the menu's state query, and without it the command runs. False for
// other ids leaves them to the caller.
bool CImgPDoc::OnResizeCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (id != kResizeAllCommand) return false;
  if (ui)
    ui->Enable(true);
  else
    OnResizeAll();
  return true;
}

void CImgPDoc::OnResizeAll() {
  const BarMessage message("ダイアログからサイズ、解像度を選択してください。");
  CRasterLayer* current = Layer(m_currentLayer);
  if (!current) return;
  double width = 0, height = 0, dpi = 0, dpiY = 0;
  current->GetImageSize(&width, &height);
  current->GetResolution(&dpi, &dpiY);

  CDlgResize dialog;
  dialog.m_dpiX = dialog.m_dpiY = dpi;
  dialog.m_paper = m_paperCode;
  dialog.m_orientation = m_landscape;
  dialog.m_widthPixels = width;
  dialog.m_heightPixels = height;
  dialog.m_keepAspect = 1;
  // Height over width, so 2480 x 3508 gives about 1.41; a layer of zero width gets 1.0 instead of
  // a division by zero.
  dialog.m_ratio = width > 0 ? height / width : 1.0;
  // Up to here the document is only read, so cancelling leaves its page, layers and modified flag
  // as they were.
  if (dialog.DoModal(MainWindow()) != qui::IDOK) return;

  SetModifiedFlag(1);
  const qui::CWaitCursor wait;
  ClearSelection(0);
  if (m_undo.CreateRecord(UndoResizeAll, nullptr, 0)) {
    const double r = dialog.m_dpiX;
    const int paper = dialog.m_paper;
    const bool paperChanged = paper != m_paperCode;
    // For example, 210 mm at 300 dpi gives 210 * 300 / 25.4, about 2480.3 pixels.
    const auto toPixels = [r](double mm) { return mm * r / kMmPerInch; };
    // The target canvas W x H in pixels at r.
    double w = width, h = height;
    // When only the resolution differs, none of the three branches applies and w and h keep the
    // old pixel size until the factor below scales them.
    if (paperChanged) {
      if (paper == kPaperCustom) {
        w = toPixels(dialog.m_freeFirst);
        h = toPixels(dialog.m_freeSecond);
        m_customWidth = static_cast<int>(dialog.m_freeFirst);
        m_customHeight = static_cast<int>(dialog.m_freeSecond);
      } else {
        int longer = 0, shorter = 0;
        PaperTableSize(paper, &longer, &shorter);
        const bool landscape = dialog.m_orientation == 1;
        // The table gives the longer side first, so 297 x 210 in portrait becomes a page 210 wide
        // and 297 high.
        m_pageWidth = landscape ? longer : shorter;
        m_pageHeight = landscape ? shorter : longer;
        w = toPixels(m_pageWidth);
        h = toPixels(m_pageHeight);
      }
      m_dpiX = m_dpiY = r;
      m_pixPerMmX = m_pixPerMmY = r / kMmPerInch;
      m_paperCode = paper;
      m_landscape = dialog.m_orientation;
    } else if (dialog.m_orientation != m_landscape && paper != kPaperCustom) {
      w = height;
      h = width;
      m_landscape = dialog.m_orientation;
    } else if (r == dpi) {
      w = toPixels(dialog.m_freeFirst);
      h = toPixels(dialog.m_freeSecond);
      m_customWidth = static_cast<int>(dialog.m_freeFirst);
      m_customHeight = static_cast<int>(dialog.m_freeSecond);
    }
    const double factor = r != dpi && dpi > 0 ? r / dpi : 1.0;
    if (r != dpi) {
      if (!paperChanged) {
        // A new paper's size was already worked out at r, so only an unchanged paper is scaled
        // here: 1655 pixels from 200 to 300 dpi become 2482.5, cut to 2482.
        w = std::trunc(w * factor);
        h = std::trunc(h * factor);
      }
      m_dpiX = m_dpiY = r;
      m_pixPerMmX = m_pixPerMmY = r / kMmPerInch;
    }

    const int mode = m_selectionMode;
    m_selectionMode = 0;
    const GeneralSettings& limits = GeneralSetting();
    int result = 0;
    for (int i = 0; i < LayerCount(); ++i) {
      CRasterLayer* layer = Layer(i);
      rastSetImageDPI(layer->m_image, r, r);
      // The whole page scaled about the origin, with the size filter off around it.
      const auto scale = [&] {
        if (m_filterSelect) layer->Speckle(0, 0, 0);
        layer->SelectAll(1, 0);
        layer->SelectAll(0, 0);
        result = layer->ScaleSelection(factor, factor, CDPoint(0, 0), 0);
        layer->SelectAll(1, 0);
        // The limits are in mm. m_pixPerMmX already holds the new resolution here, so the filter
        // comes back in the new pixels.
        if (m_filterSelect) layer->Speckle(1, limits.speckleWidth * m_pixPerMmX, limits.speckleHeight * m_pixPerMmX);
      };
      // Enlarging widens the canvas first so that the scaled page has room; shrinking scales first
      // so that the smaller canvas cuts off nothing that would still have fitted.
      if (factor == 1.0) {
        result = layer->Resize(w, h, CDPoint(0, 0));
      } else if (factor > 1.0) {
        result = layer->Resize(w, h, CDPoint(0, 0));
        scale();
      } else {
        scale();
        result = layer->Resize(w, h, CDPoint(0, 0));
      }
    }
    m_selectionMode = mode;
    // Each layer overwrites result, so it speaks for the whole operation only when there is a
    // single layer.
    m_undo.FinishRecord(LayerCount() == 1 ? result : 0);
  }
  UpdateAllViews(nullptr);
}

}  // namespace quillarc
