/*
 * Ties documents, their views and their frames together, from opening through painting, scrolling
 * and printing to closing. A template owns its documents, a document owns its frames, each frame
 * is given its view, and the document keeps plain pointers to the views for updates. Commands go
 * from the view to the document and on to the template until one takes them. Opening builds the
 * frame and view before the content is loaded; closing destroys the frames first and deletes the
 * document later, since it may still be running its own code.
 */
#include "qui/docview.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include "qbase/shownname.h"
#include "qbase/files.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/print.h"
#include "qui/resources.h"

namespace qui {

// ---- views ----

bool CView::Create(CFrameWnd* frame, CDocument* document) {
  frame_ = frame;
  auto* widget = new WndWidget<QWidget>(this, frame ? frame->GetWidget() : nullptr);
  // Qt then does not clear the background; OnPaint has to cover the area itself, which its white
  // fill does.
  widget->setAttribute(Qt::WA_OpaquePaintEvent);
  widget->setMouseTracking(true);
  widget->setFocusPolicy(Qt::StrongFocus);
  if (!AttachWidget(widget)) return false;
  EnablePixelBuffer();
  // The view joins the document only after its widget is attached, so a view that failed before
  // this point is not in the list.
  if (document) document->AddView(this);
  document_ = document;
  return true;
}

void CView::OnPaint() {
  CDC dc(PixelBuffer());
  // An empty update rectangle means no clip, and the whole view is drawn.
  if (!GetUpdateRect().IsRectEmpty()) dc.IntersectClipRect(GetUpdateRect());
  // The fill must come before OnPrepareDC: that call may move the origin by the scroll position,
  // and the rectangle here is in client coordinates.
  dc.FillSolidRect(GetClientRect(), RGB(255, 255, 255));
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

bool CView::OnCmdMsg(unsigned id, CCmdUI* ui) {
  if (OnOwnCmdMsg(id, ui)) return true;
  return document_ && document_->OnCmdMsg(id, ui);
}

// Direct printing and preview skip the dialog and go on with the values already in info.
bool CView::DoPreparePrinting(CPrintInfo* info) {
  if (info->m_bDirect || info->m_bPreview) return true;
  return RunPrintDialog(this, info);
}

// Returns false if the printer could not be started or the document could not be ended. OnPrint
// can stop the run after the current page by clearing m_bContinuePrinting.
bool CView::PrintPages(CPrintInfo* info) {
  CPrinterDC dc(info->m_printer);
  if (!dc.IsValid()) return false;
  OnBeginPrinting(&dc, info);
  for (int page = info->m_minPage; page <= info->m_maxPage && info->m_bContinuePrinting; ++page) {
    info->m_nCurPage = page;
    // Repeated for each page, after m_nCurPage is set, so an override can prepare the mapping page
    // by page.
    OnPrepareDC(&dc);
    OnPrint(&dc, info);
    if (!dc.EndPage()) break;
    // Without a known last page one page is printed.
    if (info->m_maxPage == 0xFFFF) info->m_bContinuePrinting = false;
  }
  // Also reached after a failed EndPage, so each OnBeginPrinting gets its matching call.
  OnEndPrinting(&dc, info);
  return dc.EndDoc();
}

bool CView::OnFilePrint(bool direct) {
  CPrintInfo info;
  info.m_printer = &AppPrinter();
  info.m_bDirect = direct;
  if (!OnPreparePrinting(&info)) return false;
  return PrintPages(&info);
}

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_printer = &AppPrinter();
  info.m_bPreview = true;
  if (OnPreparePrinting(&info)) {
    RunPrintPreview(this, &info, [&](QPrinter* printer) {
      // Each rendering works on a fresh copy, because PrintPages changes the current page and may
      // clear the continue flag; a second rendering would otherwise start from the state the first
      // one left.
      CPrintInfo pages = info;
      pages.m_printer = printer;
      PrintPages(&pages);
    });
  }
  // Called even when OnPreparePrinting refused and no preview was shown.
  OnEndPrintPreview();
}

bool CScrollView::Create(CFrameWnd* frame, CDocument* document) {
  if (!CView::Create(frame, document)) return false;
  horizontal_ = new QScrollBar(Qt::Horizontal, GetWidget());
  vertical_ = new QScrollBar(Qt::Vertical, GetWidget());
  // Scrolling only repaints; the new bar values take effect when OnPrepareDC reads them. This
  // covers the user, the wheel and ScrollToPosition alike.
  for (QScrollBar* bar : {horizontal_, vertical_})
    QObject::connect(bar, &QScrollBar::valueChanged, [this] { Invalidate(); });
  LayoutBars();
  return true;
}

// A page or line size of 0 in either direction lets LayoutBars derive the step from the visible
// area.
void CScrollView::SetScrollSizes(CSize total, CSize page, CSize line) {
  total_ = total;
  page_ = page;
  line_ = line;
  LayoutBars();
  Invalidate();
}

CPoint CScrollView::GetScrollPosition() const {
  return {horizontal_ ? horizontal_->value() : 0, vertical_ ? vertical_->value() : 0};
}

// QScrollBar brings a position outside its range to the nearest end, so callers need not limit it.
void CScrollView::ScrollToPosition(CPoint position) {
  if (horizontal_) horizontal_->setValue(position.x);
  if (vertical_) vertical_->setValue(position.y);
}

// The client area without the bars. Qt reports the bars as not visible while the view itself is
// hidden, and then the full client area comes back.
CRect CScrollView::GetViewRect() const {
  CRect rect = GetClientRect();
  if (vertical_ && vertical_->isVisible()) rect.right -= vertical_->width();
  if (horizontal_ && horizontal_->isVisible()) rect.bottom -= horizontal_->height();
  return rect;
}

void CScrollView::OnPrepareDC(CDC* dc) {
  if (dc->IsPrinting()) return;
  CPoint position = GetScrollPosition();
  // With the vertical bar at 200, content at y = 200 lands on the top pixel row.
  dc->SetViewportOrg(-position.x, -position.y);
  CRect view = GetViewRect();
  // The origin has already moved, so the clip is given in content coordinates, starting at the
  // scroll position. It keeps the drawing out of the strips that the bars take up. Printing
  // returned earlier, so pages are not scrolled.
  dc->IntersectClipRect(CRect(position.x, position.y, position.x + view.Width(), position.y + view.Height()));
}

void CScrollView::OnSize(unsigned, int, int) { LayoutBars(); }

bool CScrollView::OnMouseWheel(unsigned flags, int dx, int dy, CPoint) {
  if (flags & (MK_CONTROL | MK_SHIFT)) return false;
  auto turn = [](QScrollBar* bar, int delta) {
    if (!bar || delta == 0 || !bar->isVisible()) return false;
    // A wheel notch is 120 and moves three single steps: with a step of 20, a delta of 120 lowers
    // the value by 60 and one of -120 raises it by 60.
    bar->setValue(bar->value() - delta * 3 * bar->singleStep() / 120);
    return true;
  };
  // A vertical turn moves across the page when only the horizontal bar is there.
  if (dy != 0 && !(vertical_ && vertical_->isVisible())) return turn(horizontal_, dy);
  // Kept in a variable so that a diagonal turn moves both bars; joining the two calls with ||
  // could skip the second.
  const bool moved = turn(vertical_, dy);
  return turn(horizontal_, dx) || moved;
}

void CScrollView::LayoutBars() {
  // SetScrollSizes may come before Create has made the bars; the sizes are stored and Create lays
  // them out.
  if (!horizontal_ || !GetWidget()) return;
  QWidget* widget = GetWidget();
  int extent = widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int width = widget->width(), height = widget->height();
  // One bar takes room from the other direction and can make the second bar necessary. For content
  // of 110 by 90 in a 100 by 100 view with bars 16 wide, only the horizontal one is needed at
  // first; that leaves 84 rows for 90, so the vertical one follows. The visible area is then 84 by
  // 84 and the ranges end at 26 and 6.
  bool needH = total_.cx > width, needV = total_.cy > height;
  if (needH && !needV) needV = total_.cy > height - extent;
  if (needV && !needH) needH = total_.cx > width - extent;
  int viewW = width - (needV ? extent : 0), viewH = height - (needH ? extent : 0);
  horizontal_->setVisible(needH);
  vertical_->setVisible(needV);
  horizontal_->setGeometry(0, height - extent, viewW, extent);
  vertical_->setGeometry(width - extent, 0, extent, viewH);
  // Content that fits gives the range 0 to 0, which also brings an old scroll position back to 0.
  horizontal_->setRange(0, std::max(0, total_.cx - viewW));
  vertical_->setRange(0, std::max(0, total_.cy - viewH));
  horizontal_->setPageStep(page_.cx > 0 ? page_.cx : std::max(1, viewW));
  vertical_->setPageStep(page_.cy > 0 ? page_.cy : std::max(1, viewH));
  horizontal_->setSingleStep(line_.cx > 0 ? line_.cx : std::max(1, viewW / 10));
  vertical_->setSingleStep(line_.cy > 0 ? line_.cy : std::max(1, viewH / 10));
}

// ---- documents ----

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Frames (and their views) go before the document they show.
  frames_.clear();
}

void CDocument::SetTitle(const std::string& title) {
  title_ = title;
  if (auto* app = AfxGetApp(); app && app->GetMainWnd()) app->GetMainWnd()->OnUpdateFrameTitle();
}

void CDocument::SetPathName(const std::string& path, bool addToMru) {
  path_ = path;
  // The name as the user reads it: characters the code page cannot hold show as '?'.
  SetTitle(qbase::ShownName(qbase::FileNameOf(path)));
  if (addToMru && AfxGetApp()) AfxGetApp()->AddToRecentFileList(path);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(0);
  return true;
}

// The base version reads nothing; it empties the document and marks it unmodified. Reading the
// file is up to an override.
bool CDocument::OnOpenDocument(const char*) {
  DeleteContents();
  SetModifiedFlag(0);
  return true;
}

bool CDocument::OnSaveDocument(const char*) {
  SetModifiedFlag(0);
  return true;
}

void CDocument::AddView(CView* view) { views_.push_back(view); }

void CDocument::RemoveView(CView* view) { std::erase(views_, view); }

// The sender is left out because it has already shown its own change; with a null sender all views
// are updated.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, const void* object) {
  for (CView* view : views_)
    if (view != sender) view->OnUpdate(sender, hint, object);
}

// True means the caller may go on and drop the content: nothing was changed, the user said No, or
// the save succeeded. Cancel and a failed save both return false.
bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  std::string name = path_.empty() ? title_ : path_;
  std::string prompt = LoadString(61446);  // "save changes to %1?"
  size_t at = prompt.find("%1");
  if (at != std::string::npos) prompt.replace(at, 2, name);
  switch (MessageBox(prompt, std::string(), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return false;
    case IDYES: return DoFileSave();
    default: return true;
  }
}

bool CDocument::DoFileSave() { return DoSave(path_); }

// An empty path asks for a name first. The document takes the new path and title only after the
// save succeeded, so a failed one leaves the old name in place.
bool CDocument::DoSave(const std::string& path) {
  std::string target = path;
  if (target.empty() && !(AfxGetApp() && AfxGetApp()->DoPromptFileName(&target, true))) return false;
  if (!OnSaveDocument(target.c_str())) return false;
  SetPathName(target);
  return true;
}

// The save question comes only with the last open frame; while another one still shows the
// document, nothing is lost by closing this one.
bool CDocument::CanCloseFrame(CFrameWnd* frame) {
  for (const auto& other : frames_)
    if (other.get() != frame && other->IsWindow()) return true;
  return SaveModified();
}

void CDocument::OnCloseDocument() {
  // Stops a second call that arrives while the frames are being destroyed. The flag also takes the
  // document out of CMultiDocTemplate::Documents.
  if (closing_) return;
  closing_ = true;
  for (const auto& frame : frames_) frame->DestroyWindow();
  views_.clear();
  DeleteContents();
  if (template_) template_->RemoveDocument(this);
}

// With ui set the call only asks for the state of the command; with null it carries it out.
// OnOwnCmdMsg goes first, so a document can handle closing itself.
bool CDocument::OnCmdMsg(unsigned id, CCmdUI* ui) {
  if (OnOwnCmdMsg(id, ui)) return true;
  if (id == ID_FILE_CLOSE) {
    // Close: the save question, then the document with its frames.
    if (ui) {
      ui->Enable(true);
    } else if (SaveModified()) {
      OnCloseDocument();
    }
    return true;
  }
  return template_ && template_->OnCmdMsg(id, ui);
}

// ---- the template ----

CMultiDocTemplate::CMultiDocTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame,
                                     ViewFactory view)
    : resourceId_(resourceId),
      makeDocument_(std::move(document)),
      makeFrame_(std::move(frame)),
      makeView_(std::move(view)) {}

CMultiDocTemplate::~CMultiDocTemplate() = default;

// The resource string holds its fields separated by line breaks: from "a\nb\nc", index 1 skips
// past the first break and returns "b". A field that is not there gives an empty string.
std::string CMultiDocTemplate::GetDocString(DocStringIndex index) const {
  std::string all = LoadString(resourceId_);
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = all.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  size_t end = all.find('\n', start);
  return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The returned pointer is borrowed: the document owns the frame. On failure null is returned and
// the frame and view made so far are destroyed.
CMDIChildWnd* CMultiDocTemplate::CreateNewFrame(CDocument* document) {
  CWinApp* app = AfxGetApp();
  if (!app || !app->GetMainWnd()) return nullptr;
  std::unique_ptr<CMDIChildWnd> frame = makeFrame_();
  frame->SetFrameDocument(document);
  if (!frame->Create(app->GetMainWnd())) return nullptr;
  std::unique_ptr<CView> view = makeView_();
  if (!view->Create(frame.get(), document)) return nullptr;
  QMdiSubWindow* window = frame->SubWindow();
  window->setWidget(view->GetWidget());
  // Without a size from PreCreateWindow the frame takes two thirds of the client area.
  if (window->height() < 100 || window->width() < 100) {
    // A client area of 1200 by 900 gives a frame of 800 by 600; the frame does not get smaller
    // than 200 by 150 here.
    QSize area = app->GetMainWnd()->MdiArea()->size();
    window->resize(std::max(200, area.width() * 2 / 3), std::max(150, area.height() * 2 / 3));
  }
  frame->SetView(std::move(view));
  CMDIChildWnd* raw = frame.get();
  document->frames_.push_back(std::move(frame));
  return raw;
}

// A null path makes a new untitled document. The document enters documents_ before anything can
// fail, so from there on each failure has to leave through discard.
CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  std::unique_ptr<CDocument> owned = makeDocument_();
  CDocument* document = owned.get();
  document->template_ = this;
  documents_.push_back(std::move(owned));
  // A document that fails to open leaves the front window as it was: the area would
  // otherwise bring up whichever window it takes next.
  CWinApp* app = AfxGetApp();
  // QPointer turns null by itself if that window is destroyed in the meantime.
  QPointer<QMdiSubWindow> front;
  if (app && app->GetMainWnd())
    if (CMDIChildWnd* active = app->GetMainWnd()->MDIGetActive()) front = active->SubWindow();
  auto discard = [&] {
    // This deletes the document together with its frames, so the former front window can be
    // activated only afterwards, and document must not be used again.
    std::erase_if(documents_, [&](const auto& d) { return d.get() == document; });
    if (!app || !app->GetMainWnd()) return nullptr;
    if (front)
      if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(front))) child->MDIActivate();
    app->GetMainWnd()->OnUpdateFrameTitle();
    return nullptr;
  };
  CMDIChildWnd* frame = CreateNewFrame(document);
  if (!frame) return discard();
  if (path) {
    // The path is set only after the file has opened, so a file that fails does not become the
    // document's name.
    if (!document->OnOpenDocument(path)) return discard();
    document->SetPathName(path);
  } else {
    std::string name = GetDocString(fileNewName);
    // The counter goes up first: a base name "Doc" gives "Doc1", then "Doc2". If OnNewDocument
    // fails the number is taken back and the next document uses it.
    document->SetTitle(name + std::to_string(++untitledCount_));
    if (!document->OnNewDocument()) {
      --untitledCount_;
      return discard();
    }
  }
  // The views get their first update once the content is there and before the frame is shown.
  for (CView* view : document->Views()) view->OnInitialUpdate();
  if (makeVisible) {
    frame->ShowWindow(SW_SHOW);
    frame->MDIActivate();
  }
  return document;
}

// Stops at the first Cancel or failed save; documents saved before that stay saved.
bool CMultiDocTemplate::SaveAllModified() {
  for (CDocument* document : Documents())
    if (!document->SaveModified()) return false;
  return true;
}

void CMultiDocTemplate::CloseAllDocuments() {
  // Documents returns a separate list, which matters here: each OnCloseDocument takes an entry out
  // of documents_.
  for (CDocument* document : Documents()) document->OnCloseDocument();
}

std::vector<CDocument*> CMultiDocTemplate::Documents() const {
  std::vector<CDocument*> out;
  for (const auto& d : documents_)
    if (!d->closing_) out.push_back(d.get());
  return out;
}

void CMultiDocTemplate::RemoveDocument(CDocument* document) {
  for (auto it = documents_.begin(); it != documents_.end(); ++it) {
    if (it->get() != document) continue;
    // The call comes from inside the document's own OnCloseDocument, so deletion has to wait until
    // that has returned. After release the erase only removes an empty pointer.
    DeleteLater(it->release());
    documents_.erase(it);
    return;
  }
}

}  // namespace qui
