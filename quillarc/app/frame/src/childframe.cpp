#include "app/childframe.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <cmath>

#include "app/app.h"
#include "app/document.h"
#include "app/view.h"
#include "qui/app.h"
#include "qui/resources.h"

namespace quillarc {
namespace {

int CaptionHeight(const QWidget* widget) {
  return widget ? widget->style()->pixelMetric(QStyle::PM_TitleBarHeight) : 18;
}

int SizingFrameHeight(const QWidget* widget) {
  return widget ? widget->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
}

}  // namespace

qui::CREATESTRUCT ChildFrameCreateSize(int clientRight, int clientBottom, int openDocuments, int captionHeight) {
  qui::CREATESTRUCT cs;
  int n = openDocuments;
  while (n > 5) n -= 5;
  cs.x = cs.y = (n - 1) * 16;
  int h = clientBottom * 11 / 12;
  int w = clientRight * 11 / 12;
  int a = captionHeight + 16;
  int b = static_cast<int>(h * 1.414) - a;
  if (w < b)
    h = static_cast<int>((w + a) / 1.414);
  else
    w = b;
  cs.cx = w;
  cs.cy = h;
  return cs;
}

bool CChildFrame::PreCreateWindow(qui::CREATESTRUCT& cs) {
  if (!qui::CMDIChildWnd::PreCreateWindow(cs)) return false;
  qui::CWinApp* app = qui::AfxGetApp();
  qui::CMDIFrameWnd* main = app ? app->GetMainWnd() : nullptr;
  if (!main || !main->MdiArea()) return true;
  int documents = app->Templates().empty() ? 0 : static_cast<int>(app->Templates().front()->DocumentCount());
  QWidget* area = main->MdiArea()->viewport();
  qui::CREATESTRUCT size = ChildFrameCreateSize(area->width(), area->height(), documents, CaptionHeight(area));
  cs.x = size.x;
  cs.y = size.y;
  cs.cx = size.cx;
  cs.cy = size.cy;
  return true;
}

void CChildFrame::OnSize(unsigned type, int cx, int cy) {
  qui::CWinApp* app = qui::AfxGetApp();
  qui::CMDIFrameWnd* main = app ? app->GetMainWnd() : nullptr;
  qui::CMDIChildWnd* active = main ? main->MDIGetActive() : nullptr;
  if (auto* view = active ? dynamic_cast<CImgPView*>(active->GetActiveView()) : nullptr) {
    if (std::fabs(view->m_zoom - 1.0) > 1e-6) {
      if (CImgPDoc* doc = view->GetDocument()) {
        view->UpdateScrollSizes();
        doc->UpdateAllViews(nullptr);
      }
    } else {
      // At zoom 1 the next layout takes both virtual sizes afresh from the client area.
      view->m_virtualW = 0.0;
    }
  }
  qui::CMDIChildWnd::OnSize(type, cx, cy);
}

qui::CRect CascadeRect(int k, int d, const qui::CRect& client) {
  return qui::CRect((k - 1) * d, (k - 1) * d, client.right - (4 - k) * d - 1, client.bottom - (4 - k) * d - 1);
}

void PlaceDocumentFrame(qui::CFrameWnd* frame, int showState) {
  auto* child = dynamic_cast<qui::CMDIChildWnd*>(frame);
  auto* app = dynamic_cast<CImgPApp*>(qui::AfxGetApp());
  if (!child || !child->SubWindow() || !child->GetMDIFrame()) return;
  int k = app ? ++app->m_childFrameCount : 1;
  while (k > 4) k -= 4;
  qui::WINDOWPLACEMENT placement;
  child->GetWindowPlacement(&placement);
  placement.showCmd =
      (showState == qui::SW_SHOWNORMAL || showState == qui::SW_SHOWMAXIMIZED) ? showState : qui::SW_SHOWNORMAL;
  QWidget* area = child->GetMDIFrame()->MdiArea()->viewport();
  int d = SizingFrameHeight(area) + CaptionHeight(area);
  placement.rcNormalPosition = CascadeRect(k, d, qui::CRect(0, 0, area->width(), area->height()));
  if (DocumentCreationState().quietMode == 1) {
    // Documents made by commands for their own work never appear.
    placement.showCmd = qui::SW_HIDE;
    placement.rcNormalPosition = qui::CRect(-1000, -1000, 1, 1);
  }
  // A window already shown maximised (a drawing the backup restore reads into it) stays so.
  QMdiSubWindow* sub = child->SubWindow();
  if (!(sub->isVisible() && sub->isMaximized())) sub->setGeometry(placement.rcNormalPosition.ToQt());
  if (placement.showCmd == qui::SW_HIDE) child->ShowWindow(qui::SW_HIDE);
}

void CChildFrame::OnMDIActivate(bool activate, qui::CWnd* activated, qui::CWnd* deactivated) {
  qui::CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  auto* a = dynamic_cast<qui::CFrameWnd*>(activated);
  auto* b = dynamic_cast<qui::CFrameWnd*>(deactivated);
  // Switching between two windows of one document moves nothing.
  if (a && b && a->GetActiveDocument() == b->GetActiveDocument()) return;
  auto* document = dynamic_cast<CImgPDoc*>(GetActiveDocument());
  if (!document) return;
  // Activation lends the current layer's images to the raster edit engine; the engine
  // runs one size filter, so a document that is left leaves its filter.
  if (activate) {
    document->AttachCurrentLayer();
    NotifyLayerTableChanged();
  } else {
    document->OnDeactivateLeaveFilter();
  }
}

void CChildFrame::OnShowWindow(bool show) {
  // Document windows appear maximised inside the main window. Only their first showing:
  // a window shown again (tiled, or brought back by the area) keeps the arrangement.
  if (!show || m_shownOnce) return;
  m_shownOnce = true;
  if (SubWindow() && !SubWindow()->isMaximized()) MDIMaximize();
}

void CSplashDlg::OnDrawItem(unsigned, qui::CDC* dc, const qui::CRect& rect) {
  // The picture is loaded again at every paint.
  QImage picture = qui::Resources().Bitmap(kSplashBitmap);
  if (picture.isNull()) return;
  dc->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), picture, 0, 0, picture.width(), picture.height(),
                 qui::SRCCOPY);
}

bool CQlSrvrItem::OnDraw(qui::CDC* dc, qui::CSize size) {
  dc->SetMapMode(qui::MM_ANISOTROPIC);
  dc->SetWindowOrg(0, 0);
  dc->SetWindowExt(3000, 3000);
  dc->SetViewportExt(size.cx, size.cy);
  dc->SetTextColor(255);
  dc->SetBkMode(qui::TRANSPARENT);
  dc->DrawText("Quillarch OLE", qui::CRect(0, 0, 3000, 3000), qui::DT_LEFT);
  return true;
}

bool CQlSrvrItem::OnGetExtent(int aspect, qui::CSize* size) const {
  if (aspect != 1 || !size) return false;
  *size = {3000, 3000};
  return true;
}

QImage CQlSrvrItem::RenderPicture(qui::CSize size) {
  QImage picture(std::max(size.cx, 1), std::max(size.cy, 1), QImage::Format_RGB32);
  picture.fill(Qt::white);
  qui::CDC dc(&picture);
  OnDraw(&dc, size);
  return picture;
}

}  // namespace quillarc
