/*
 * Builds the main window of a multi-document program on Qt widgets: tool, dialog and status bars,
 * the frame, its child windows, menus and popup placement. One QAction per command id is shared by
 * menus and shortcuts; triggering it sends the id through OnCmdMsg to the active child, the frame
 * itself, the window-arranging commands and then the application. The same route with a CCmdUI
 * asks for a command's state instead of running it, and UpdateCommandUI copies the answers to
 * actions and panes. Child switches meet in OnChildActivated, which swaps menu and title.
 * LoadFrame has to succeed before bars, children or drops can be added.
 */
#include "qui/frame.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

#include "qbase/shownname.h"
#include "qui/app.h"
#include "qui/dialog.h"
#include "qui/text.h"

namespace qui {
namespace {

// Maps each side bit on its own, so left and top together give both areas. Zero gives no area,
// which is why CreateBar replaces a zero mask before it calls this.
Qt::ToolBarAreas AreasOf(unsigned sides) {
  Qt::ToolBarAreas areas;
  if (sides & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (sides & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  return areas;
}

// Picks one starting area from a mask that may name several sides: top wins, then bottom, then
// left. Right is also the answer when none of the bits is set.
Qt::ToolBarArea FirstArea(unsigned sides) {
  if (sides & CBRS_ALIGN_TOP) return Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
  if (sides & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
  return Qt::RightToolBarArea;
}

// Hands mouse input inside the main frame to its PreTranslateMessage first.
class PreTranslateFilter : public QObject {
 public:
  // The filter is a child of the frame's widget and is deleted with it, so the frame has to take
  // it off the application while that widget still exists.
  explicit PreTranslateFilter(CMDIFrameWnd* frame) : QObject(frame->GetWidget()), frame_(frame) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the whole application, so events of dialogs and other top-level windows
    // pass here too. They are let through untouched; only widgets whose window is the main frame
    // go on.
    if (!widget || !frame_->GetWidget() || widget->window() != frame_->GetWidget()) return false;
    // A true result stops the event here, and the widget it was meant for does not get it.
    return frame_->PreTranslateMessage(event);
  }

 private:
  CMDIFrameWnd* frame_;
};

// Takes files dropped on the main window.
class DropFilter : public QObject {
 public:
  explicit DropFilter(CMDIFrameWnd* frame) : QObject(frame->GetWidget()), frame_(frame) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // Drag-enter and drag-move events both derive from QDropEvent in Qt, so this one cast serves
      // either type.
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData() && drag->mimeData()->hasUrls()) drag->acceptProposedAction();
      return true;
    }
    if (event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths;
    // URLs that are not local files are left out, so the list handed to OnDropFiles may be empty.
    if (drop->mimeData())
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(FromQt(url.toLocalFile()));
    drop->acceptProposedAction();
    frame_->OnDropFiles(paths);
    return true;
  }

 private:
  CMDIFrameWnd* frame_;
};

}  // namespace

// ---- control bars ----

CControlBar::~CControlBar() {
  // Takes the bar out of the frame's map, which holds plain pointers and would otherwise keep one
  // to a destroyed bar.
  if (frame_) frame_->UnregisterControlBar(this);
}

QToolBar* CControlBar::ToolBar() const { return qobject_cast<QToolBar*>(GetWidget()); }

// Fails without side effects when the frame has no QMainWindow yet, so the frame has to be loaded
// first. A zero side mask means the bar may dock anywhere.
bool CControlBar::CreateBar(CFrameWnd* frame, unsigned id, const std::string& title, unsigned sides) {
  auto* main = frame ? qobject_cast<QMainWindow*>(frame->GetWidget()) : nullptr;
  if (!main) return false;
  barId_ = id;
  frame_ = frame;
  auto* bar = new WndWidget<QToolBar>(this, ToQt(title), main);
  // QMainWindow's saveState and restoreState recognise a toolbar by its object name. Id 7 becomes
  // "Bar7"; changing the id or this pattern makes saved layouts miss the bar.
  bar->setObjectName(QStringLiteral("Bar%1").arg(id));
  bar->setAllowedAreas(AreasOf(sides ? sides : CBRS_ALIGN_ANY));
  bar->setFloatable(true);
  main->addToolBar(FirstArea(sides ? sides : CBRS_ALIGN_ANY), bar);
  if (!AttachWidget(bar)) return false;
  frame->RegisterControlBar(id, this);
  return true;
}

// Makes a fixed bar inside an arbitrary parent instead of a dock area. The frame is optional: with
// one, the bar is registered and can be found and updated by id; without one, it stays unknown to
// the frame.
bool CControlBar::CreateInside(QWidget* parent, unsigned id, const std::string& title, CFrameWnd* frame) {
  barId_ = id;
  auto* bar = new WndWidget<QToolBar>(this, ToQt(title), parent);
  bar->setObjectName(QStringLiteral("Bar%1").arg(id));
  bar->setMovable(false);
  bar->setFloatable(false);
  if (!AttachWidget(bar)) return false;
  if (frame) {
    frame_ = frame;
    frame->RegisterControlBar(id, this);
  }
  return true;
}

bool CControlBar::IsFloating() const { return ToolBar() && ToolBar()->isFloating(); }

// Returns 0 for a bar that has no side: one that floats, has no widget, or whose parent is not a
// main window, as can be with CreateInside.
unsigned CControlBar::DockedSide() const {
  QToolBar* bar = ToolBar();
  auto* main = bar ? qobject_cast<QMainWindow*>(bar->parentWidget()) : nullptr;
  if (!main || bar->isFloating()) return 0;
  switch (main->toolBarArea(bar)) {
    case Qt::LeftToolBarArea: return CBRS_ALIGN_LEFT;
    case Qt::RightToolBarArea: return CBRS_ALIGN_RIGHT;
    case Qt::BottomToolBarArea: return CBRS_ALIGN_BOTTOM;
    default: return CBRS_ALIGN_TOP;
  }
}

// The template is looked up first, so a missing one leaves no empty bar behind. CreateBar has to
// come before the panel, because ToolBar() is null until the widget is attached.
bool CDialogBar::Create(CFrameWnd* frame, unsigned templateId, unsigned sides, unsigned id) {
  const DialogTemplate* t = Resources().Dialog(templateId);
  if (!t || !CreateBar(frame, id, t->caption, sides)) return false;
  panel_ = new QWidget(ToolBar());
  BuildDialogControls(panel_, *t, nullptr);
  CSize size = DialogUnitsToPixels(*t, t->cx, t->cy);
  // The template's size is in dialog units; the converted pixel size is fixed so that the
  // toolbar's layout cannot stretch or squeeze the controls.
  panel_->setFixedSize(size.cx, size.cy);
  ToolBar()->addWidget(panel_);
  return true;
}

CStatusBar::~CStatusBar() {
  if (frame_) frame_->UnregisterControlBar(this);
  // Clears the main frame's pointer only if it still names this bar; a status bar set later must
  // stay in place.
  if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame_); mdi && mdi->StatusBar() == this) mdi->SetStatusBar(nullptr);
}

QStatusBar* CStatusBar::Bar() const { return qobject_cast<QStatusBar*>(GetWidget()); }

bool CStatusBar::Create(CFrameWnd* frame, unsigned id) {
  auto* main = frame ? qobject_cast<QMainWindow*>(frame->GetWidget()) : nullptr;
  if (!main) return false;
  auto* bar = new WndWidget<QStatusBar>(this, main);
  bar->setSizeGripEnabled(false);
  main->setStatusBar(bar);
  if (!AttachWidget(bar)) return false;
  frame_ = frame;
  SetDlgCtrlID(id);
  frame->RegisterControlBar(id, this);
  // The main frame keeps its own pointer to the status bar, through which UpdateCommandUI fills
  // the panes and the bar state is saved and loaded.
  if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame)) mdi->SetStatusBar(this);
  return true;
}

// Replaces the whole set of panes. A missing bar, null ids or a count below 1 return false and
// leave the old panes as they were.
bool CStatusBar::SetIndicators(const unsigned* ids, int count) {
  QStatusBar* bar = Bar();
  if (!bar || !ids || count <= 0) return false;
  for (QLabel* label : panes_) delete label;
  panes_.clear();
  // ids_ and panes_ run in parallel: the same index gives the command id and the label of a pane.
  ids_.assign(ids, ids + count);
  for (int i = 0; i < count; ++i) {
    auto* label = new QLabel(bar);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (ids[i] == ID_SEPARATOR) {
      // The separator pane gets the stretch factor and so takes the width that the other panes
      // leave. It starts empty, while the permanent widgets line up at the right.
      bar->addWidget(label, 1);
      continue;
    }
    // A pane is as wide as its string-table text, which is also its first text.
    std::string text = LoadString(ids[i]);
    label->setText(ToQt(text));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(ToQt(text)) + 8);
    bar->addPermanentWidget(label);
    panes_.push_back(label);
  }
  // panes_ holds every pane in index order; the message pane first.
  panes_.clear();
  // The direct children come in the order they were created, separators included. For the ids
  // {ID_SEPARATOR, A, B} the message label is at 0, A at 1 and B at 2, matching ids_.
  for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) panes_.push_back(label);
  return true;
}

int CStatusBar::CommandToIndex(unsigned id) const {
  for (size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == id) return static_cast<int>(i);
  return -1;
}

unsigned CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < PaneCount() ? ids_[static_cast<size_t>(index)] : 0;
}

// An index out of range is ignored, so the -1 that CommandToIndex gives for an unknown id can be
// passed straight in.
void CStatusBar::SetPaneText(int index, const std::string& cp932) {
  if (index >= 0 && index < static_cast<int>(panes_.size())) panes_[static_cast<size_t>(index)]->setText(ToQt(cp932));
}

std::string CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= static_cast<int>(panes_.size())) return {};
  return FromQt(panes_[static_cast<size_t>(index)]->text());
}

// The rectangle is in the status bar's own coordinates, and empty for a bad index or a missing
// bar.
CRect CStatusBar::GetItemRect(int index) const {
  if (index < 0 || index >= static_cast<int>(panes_.size()) || !Bar()) return {};
  QLabel* label = panes_[static_cast<size_t>(index)];
  return CRect(QRect(label->mapTo(Bar(), QPoint(0, 0)), label->size()));
}

// ---- frames ----

CDocument* CFrameWnd::GetActiveDocument() const {
  // The active view decides; document_ counts only while there is no view.
  CView* view = GetActiveView();
  return view ? view->GetDocument() : document_;
}

// The first target that returns true ends the route. A null ui means run the command, a non-null
// one means report its state, and both take the same path.
bool CFrameWnd::OnCmdMsg(unsigned id, CCmdUI* ui) {
  if (CView* view = GetActiveView(); view && view->OnCmdMsg(id, ui)) return true;
  if (OnOwnCmdMsg(id, ui)) return true;
  return AfxGetApp() && AfxGetApp()->OnCmdMsg(id, ui);
}

void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::RegisterControlBar(unsigned id, CWnd* bar) { bars_[id] = bar; }

void CFrameWnd::UnregisterControlBar(CWnd* bar) {
  // Searches by pointer, not by id. If a second bar was registered under the same id, the first
  // one's destructor finds no entry of its own and leaves the newer bar in the map.
  std::erase_if(bars_, [bar](const auto& entry) { return entry.second == bar; });
}

CWnd* CFrameWnd::GetControlBar(unsigned id) const {
  auto it = bars_.find(id);
  // A bar that is registered but has lost its window counts as absent.
  return it == bars_.end() || !it->second->IsWindow() ? nullptr : it->second;
}

void CFrameWnd::ShowControlBar(CWnd* bar, bool show) {
  if (bar && bar->GetWidget()) bar->GetWidget()->setVisible(show);
}

bool CFrameWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
  QWidget* widget = GetWidget();
  if (!widget || !placement) return false;
  *placement = WINDOWPLACEMENT();
  // Visibility is tested first, so a hidden window reports SW_HIDE even if it is also maximised.
  placement->showCmd = !widget->isVisible()    ? SW_HIDE
                       : widget->isMinimized() ? SW_SHOWMINIMIZED
                       : widget->isMaximized() ? SW_SHOWMAXIMIZED
                                               : SW_SHOWNORMAL;
  // A maximised or minimised window gives the rectangle it would return to, not its present one.
  // Where Qt has no such rectangle, the current geometry stands in.
  QRect normal = widget->normalGeometry().isValid() ? widget->normalGeometry() : widget->geometry();
  placement->rcNormalPosition = CRect(normal);
  return true;
}

bool CFrameWnd::SetWindowPlacement(const WINDOWPLACEMENT& placement) {
  QWidget* widget = GetWidget();
  if (!widget) return false;
  const CRect& r = placement.rcNormalPosition;
  if (!r.IsRectEmpty()) {
    // The window goes to its normal state before it gets the rectangle, so that this becomes the
    // place it is restored to when ShowWindow then maximises or minimises it. An empty rectangle
    // changes the show state alone.
    widget->showNormal();
    widget->setGeometry(r.ToQt());
  }
  ShowWindow(static_cast<int>(placement.showCmd));
  return true;
}

CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() {
  if (inputFilter_) qApp->removeEventFilter(inputFilter_);
  // Deleting the widget tears down the MDI area and its subwindows. Without this disconnect, an
  // activation signal sent on the way would call OnChildActivated on a frame that is already being
  // destroyed.
  if (mdiArea_) QObject::disconnect(mdiArea_, nullptr, nullptr, nullptr);
  DeleteWidgetNow();
}

void CMDIFrameWnd::DragAcceptFiles() {
  // A second call does nothing, and a call before LoadFrame has no widget to work on and is
  // dropped.
  if (!GetWidget() || dropFilter_) return;
  GetWidget()->setAcceptDrops(true);
  dropFilter_ = new DropFilter(this);
  GetWidget()->installEventFilter(dropFilter_);
}

void CMDIFrameWnd::OnDropFiles(const std::vector<std::string>& paths) {
  if (GetWidget()) GetWidget()->activateWindow();
  for (const std::string& path : paths)
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(path.c_str());
}

// Called from the child's destructor, so that OnChildActivated does not later look into a deleted
// child through lastActive_.
void CMDIFrameWnd::ForgetChild(CMDIChildWnd* child) {
  if (lastActive_ == child) lastActive_ = nullptr;
}

QMainWindow* CMDIFrameWnd::MainWindow() const { return qobject_cast<QMainWindow*>(GetWidget()); }

bool CMDIFrameWnd::LoadFrame(unsigned resourceId) {
  CREATESTRUCT cs;
  // PreCreateWindow may change the size, style and class name, or refuse, before any widget
  // exists.
  if (!PreCreateWindow(cs)) return false;
  resourceId_ = resourceId;
  auto* main = new WndWidget<QMainWindow>(this);
  main->setObjectName(QString::fromLatin1(cs.className.c_str()));
  if (cs.cx > 0 && cs.cy > 0) main->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  if (cs.style & WS_MAXIMIZE) main->setWindowState(Qt::WindowMaximized);
  if (cs.style & WS_MINIMIZE) main->setWindowState(Qt::WindowMinimized);
  main->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
  mdiArea_ = new QMdiArea(main);
  main->setCentralWidget(mdiArea_);
  QObject::connect(mdiArea_, &QMdiArea::subWindowActivated, main, [this](QMdiSubWindow* window) {
    OnChildActivated(window ? dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(window)) : nullptr);
  });
  std::string title = LoadString(resourceId);
  // The resource string may hold several lines and the first is the title: "App\nDoc" gives "App".
  // Without a line break find returns npos and the whole string is used.
  main->setWindowTitle(ToQt(title.substr(0, title.find('\n'))));
  // Has to come before the accelerators and the menu: CommandAction makes its actions children of
  // GetWidget() and adds them to it, which is what lets shortcuts work in the window.
  if (!AttachWidget(main)) return false;
  if (const auto* accelerators = Resources().Accelerators(resourceId)) {
    for (const auto& a : *accelerators) {
      QAction* action = CommandAction(a.id);
      auto shortcuts = action->shortcuts();
      // Appends instead of replacing, so a command listed with two keys answers to both.
      shortcuts.append(QKeySequence(QString::fromStdString(a.key)));
      action->setShortcuts(shortcuts);
    }
  }
  SetMenuResource(resourceId);
  inputFilter_ = new PreTranslateFilter(this);
  qApp->installEventFilter(inputFilter_);
  return true;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  if (!mdiArea_) return nullptr;
  auto live = [](QMdiSubWindow* window) {
    auto* child = window ? dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(window)) : nullptr;
    return child && !child->IsDestroying() ? child : nullptr;
  };
  QMdiSubWindow* window = mdiArea_->activeSubWindow();
  // The area has no active subwindow while focus is outside it, for instance in another window;
  // the current subwindow still names the child the user was working in.
  if (!window) window = mdiArea_->currentSubWindow();
  if (CMDIChildWnd* child = live(window)) return child;
  // The area may still report a child that is going: the topmost other one takes over.
  auto stack = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  // The stacking list ends with the topmost window, hence the walk from the back. Hidden children,
  // such as those just created, are passed over.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (CMDIChildWnd* child = live(*it); child && !(*it)->isHidden()) return child;
  return nullptr;
}

// Hidden children and those being destroyed are included; callers such as UpdateWindowList filter
// them out.
std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIChildren() const {
  std::vector<CMDIChildWnd*> out;
  if (!mdiArea_) return out;
  for (QMdiSubWindow* window : mdiArea_->subWindowList())
    if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(window))) out.push_back(child);
  return out;
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

bool CMDIFrameWnd::OnCmdMsg(unsigned id, CCmdUI* ui) {
  if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, ui)) return true;
  if (OnOwnCmdMsg(id, ui)) return true;
  if (OnWindowCommand(id, ui)) return true;
  return AfxGetApp() && AfxGetApp()->OnCmdMsg(id, ui);
}

bool CMDIFrameWnd::OnWindowCommand(unsigned id, CCmdUI* ui) {
  if (id != ID_WINDOW_CASCADE && id != ID_WINDOW_TILE_HORZ && id != ID_WINDOW_TILE_VERT) return false;
  // With a ui this is a state query: arranging is enabled while the area holds at least one
  // subwindow, and no window is moved.
  if (ui) {
    ui->Enable(mdiArea_ && !mdiArea_->subWindowList().isEmpty());
    return true;
  }
  if (!mdiArea_) return true;
  // A maximised child hides the others: the arrangement shows them all.
  for (QMdiSubWindow* window : mdiArea_->subWindowList())
    if (window->isMaximized() || window->isMinimized()) window->showNormal();
  if (id == ID_WINDOW_CASCADE) {
    mdiArea_->cascadeSubWindows();
  } else {
    mdiArea_->tileSubWindows();
  }
  return true;
}

// Rebuilds the list each time the menu opens. The "windowList" property marks the separator and
// entries added here, so the next call removes those and leaves the resource's own items alone.
void CMDIFrameWnd::UpdateWindowList(QMenu* menu) {
  for (QAction* action : menu->actions())
    if (action->property("windowList").toBool()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  const std::vector<CMDIChildWnd*> children = MDIChildren();
  CMDIChildWnd* active = MDIGetActive();
  int number = 0;
  // Documents of one name are told apart as the desktop does: the second is "name <2>".
  std::map<std::string, int> sameName;
  for (CMDIChildWnd* child : children) {
    if (child->IsDestroying() || !child->SubWindow() || child->SubWindow()->isHidden()) continue;
    if (number == 0) menu->addSeparator()->setProperty("windowList", true);
    CDocument* document = child->FrameDocument();
    std::string title = document ? document->GetTitle() : std::string();
    // The count is kept under the bare title, before the suffix and the doubled '&' change it.
    // Three documents called "a" show as "a", "a <2>" and "a <3>".
    if (const int same = ++sameName[title]; same > 1) title += " <" + std::to_string(same) + ">";
    // Doubles each '&' so that Qt shows it: "R&D" becomes "R&&D". Going on at + 2 steps over the
    // pair; a smaller step would find the inserted character again and never end.
    for (std::size_t at = title.find('&'); at != std::string::npos; at = title.find('&', at + 2))
      title.insert(at, 1, '&');
    ++number;
    // The first nine entries get their digit as mnemonic, as in "&1 name"; from 10 on the number
    // is plain.
    QAction* action = menu->addAction(ToQt((number < 10 ? "&" : "") + std::to_string(number) + " " + title));
    action->setProperty("windowList", true);
    action->setCheckable(true);
    action->setChecked(child == active);
    // The window may be deleted while its entry still exists. The QPointer then turns null and the
    // click does nothing.
    QPointer<QMdiSubWindow> window = child->SubWindow();
    QObject::connect(action, &QAction::triggered, action, [this, window] {
      if (!window) return;
      if (auto* target = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(window))) target->MDIActivate();
    });
  }
}

void CMDIFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  // If saving is cancelled, the frame and its documents stay open. Otherwise the documents are
  // closed while the frame still exists, and the window goes last.
  if (app && !app->SaveAllModified()) return;
  if (app) app->CloseAllDocuments();
  DestroyWindow();
}

void CMDIFrameWnd::OnDestroy() {
  if (inputFilter_) {
    qApp->removeEventFilter(inputFilter_);
    // Cleared so that the destructor does not use the filter again; the widget that owns it may be
    // gone by then.
    inputFilter_ = nullptr;
  }
  if (CWinApp* app = AfxGetApp(); app && app->GetMainWnd() == this) app->OnMainWindowDestroyed();
}

// Gives the one action of a command, creating it on first use. Menus and accelerators share it, so
// a new enabled state, mark or text shows wherever it appears. The id kept as its data is what
// TrackPopupMenu returns.
QAction* CMDIFrameWnd::CommandAction(unsigned id) {
  auto it = actions_.find(id);
  if (it != actions_.end()) return it->second;
  QWidget* owner = GetWidget();
  auto* action = new QAction(owner ? static_cast<QObject*>(owner) : qApp);
  action->setData(id);
  if (owner) owner->addAction(action);
  QObject::connect(action, &QAction::triggered, action, [this, id] {
    SendCommand(id);
    // The command may have changed the state of others. Qt also toggles a checkable action when it
    // is clicked, and this puts the mark back to what the handlers report.
    UpdateCommandUI();
  });
  actions_[id] = action;
  return action;
}

bool CMDIFrameWnd::SendCommand(unsigned id) { return OnCmdMsg(id, nullptr); }

CCmdUI CMDIFrameWnd::QueryCommandUI(unsigned id) {
  CCmdUI ui(id);
  // A command no target takes is disabled; one a target takes is enabled unless its
  // update handler said otherwise.
  if (!OnCmdMsg(id, &ui))
    ui.Enable(false);
  else if (!ui.enableSet())
    ui.Enable(true);
  return ui;
}

void CMDIFrameWnd::UpdateCommandUI() {
  for (const auto& [id, action] : actions_) {
    CCmdUI ui = QueryCommandUI(id);
    action->setEnabled(ui.enabled());
    // Only a marked item is checkable: an unmarked one shows no empty box, as a command
    // that was marked while it ran (a drawing command) shows none after it ended.
    action->setCheckable(ui.checked() != 0);
    action->setChecked(ui.checked() != 0);
    if (ui.text()) action->setText(ToQt(*ui.text()));
  }
  // Has to follow the loop above, which also sets the recent-file actions and could enable the
  // placeholder that is shown for an empty list.
  UpdateRecentFileItems();
  for (const auto& [id, bar] : Bars())
    if (auto* control = dynamic_cast<CControlBar*>(bar); control && control->IsWindow()) control->OnUpdateCmdUI(this);
  if (statusBar_) {
    for (int i = 0; i < statusBar_->PaneCount(); ++i) {
      unsigned id = statusBar_->GetItemID(i);
      // The separator pane holds free message text and belongs to no command, so updates leave it
      // alone. The other panes change only when a handler supplies a text.
      if (id == ID_SEPARATOR) continue;
      CCmdUI ui(id);
      if (OnCmdMsg(id, &ui) && ui.text()) statusBar_->SetPaneText(i, *ui.text());
    }
  }
}

void CMDIFrameWnd::UpdateRecentFileItems() {
  CWinApp* app = AfxGetApp();
  const CRecentFileList* list = app ? app->RecentFileList() : nullptr;
  const int count = list ? list->Count() : 0;
  // With two files in the list, the first two actions read "&1 ..." and "&2 ..." and the rest are
  // hidden. With none, the first shows the menu's own text, disabled. Actions not created yet are
  // skipped, not created.
  for (unsigned i = 0; i < kRecentFileCommands; ++i) {
    auto it = actions_.find(ID_FILE_MRU_FILE1 + i);
    if (it == actions_.end()) continue;
    QAction* action = it->second;
    const int index = static_cast<int>(i);
    if (index < count) {
      std::string name = qbase::ShownName((*list)[index]);
      // A '&' of the name is shown, not taken as the item's mnemonic.
      for (std::size_t at = name.find('&'); at != std::string::npos; at = name.find('&', at + 2))
        name.insert(at, 1, '&');
      action->setText(ToQt("&" + std::to_string(index + 1) + " " + name));
      action->setVisible(true);
    } else {
      action->setText(ToQt(recentFilesText_));
      action->setVisible(index == 0);
      if (index == 0) action->setEnabled(false);
    }
  }
}

QMenu* CMDIFrameWnd::BuildPopupMenu(const MenuItem& popup, QWidget* parent) {
  auto* menu = new QMenu(ToQt(popup.text), parent);
  // The menu of the window commands lists the open windows below them.
  const bool windowMenu = std::any_of(popup.children.begin(), popup.children.end(), [](const MenuItem& item) {
    return item.kind == MenuItem::kItem && (item.id == ID_WINDOW_CASCADE || item.id == ID_WINDOW_TILE_HORZ);
  });
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, windowMenu] {
    // States are refreshed just before the menu appears, so its items match the current document
    // and view.
    UpdateCommandUI();
    if (windowMenu) UpdateWindowList(menu);
  });
  for (const auto& item : popup.children) {
    switch (item.kind) {
      case MenuItem::kSeparator: menu->addSeparator(); break;
      case MenuItem::kPopup: menu->addMenu(BuildPopupMenu(item, menu)); break;
      case MenuItem::kItem: {
        if (item.id == ID_FILE_MRU_FILE1) {
          // The recent-file entries take the place of this item; it shows, disabled,
          // while the list is empty.
          recentFilesText_ = item.text;
          // The item's text has to be stored before this, as UpdateRecentFileItems uses it for the
          // empty list.
          for (unsigned i = 0; i < kRecentFileCommands; ++i) menu->addAction(CommandAction(ID_FILE_MRU_FILE1 + i));
          UpdateRecentFileItems();
          break;
        }
        QAction* action = CommandAction(item.id);
        // The action is shared, so the first menu to name a command sets its text. Later menus do
        // not overwrite it, nor a text that an update handler has set.
        if (action->text().isEmpty()) action->setText(ToQt(item.text));
        menu->addAction(action);
        break;
      }
    }
  }
  return menu;
}

void CMDIFrameWnd::SetMenuResource(unsigned menuId) {
  QMainWindow* main = MainWindow();
  // Switching between children of the same type asks for the same id and keeps the menu. An
  // unknown id also leaves the present one standing.
  if (!main || menuId == menuId_) return;
  const auto* menu = Resources().Menu(menuId);
  if (!menu) return;
  menuId_ = menuId;
  QMenuBar* bar = main->menuBar();
  bar->clear();
  // bar->clear() removes the entries but not the QMenu objects. They are deleted later because
  // this can run from a command chosen in one of them, which is still on the call stack. The
  // command actions belong to the main widget and survive the change.
  for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  for (const auto& top : *menu)
    if (top.kind == MenuItem::kPopup) bar->addMenu(BuildPopupMenu(top, bar));
}

QMenu* CMDIFrameWnd::TopMenu(int index) const {
  QMainWindow* main = MainWindow();
  if (!main) return nullptr;
  auto actions = main->menuBar()->actions();
  return index >= 0 && index < actions.size() ? actions[index]->menu() : nullptr;
}

void CMDIFrameWnd::SaveBarState(const char* profileName) const {
  CWinApp* app = AfxGetApp();
  QMainWindow* main = MainWindow();
  if (!app || !main) return;
  // The layout is binary data, so it is written as hex digits to fit a profile string.
  app->WriteProfileString(profileName, "State", main->saveState().toHex().constData());
  // The saved layout covers toolbars and docks, not the status bar, hence a separate value.
  // isHidden() asks whether the bar itself was hidden, so a main window that is not showing does
  // not count against it.
  app->WriteProfileInt(profileName, "StatusBar",
                       statusBar_ && statusBar_->GetWidget() && !statusBar_->GetWidget()->isHidden());
}

// The bars have to exist before this call, since the layout is matched to them by object name.
// Returns false when nothing was saved or Qt rejects the data.
bool CMDIFrameWnd::LoadBarState(const char* profileName) {
  CWinApp* app = AfxGetApp();
  QMainWindow* main = MainWindow();
  if (!app || !main) return false;
  std::string hex = app->GetProfileString(profileName, "State", "");
  if (hex.empty()) return false;
  if (!main->restoreState(QByteArray::fromHex(QByteArray::fromStdString(hex)))) return false;
  if (statusBar_ && statusBar_->GetWidget())
    statusBar_->GetWidget()->setVisible(app->GetProfileInt(profileName, "StatusBar", 1) != 0);
  // A floating bar saved on a screen that is gone comes back inside the desktop.
  QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  for (QToolBar* bar : main->findChildren<QToolBar*>()) {
    if (!bar->isFloating()) continue;
    QRect r = bar->frameGeometry();
    // On a desktop whose right edge is 1919, a bar 200 wide that ends at 2500 moves to x = 1719.
    // The maximum below then keeps the left and top edges in view, even for a bar larger than the
    // desktop.
    int x = r.right() >= desktop.right() ? desktop.right() - r.width() : r.x();
    int y = r.bottom() >= desktop.bottom() ? desktop.bottom() - r.height() : r.y();
    bar->move(std::max(x, desktop.left()), std::max(y, desktop.top()));
  }
  return true;
}

void CMDIFrameWnd::OnUpdateFrameTitle() {
  QMainWindow* main = MainWindow();
  if (!main) return;
  std::string title = LoadString(resourceId_);
  title = title.substr(0, title.find('\n'));
  CDocument* document = GetActiveDocument();
  if (document) title += " - " + document->GetTitle();
  main->setWindowTitle(ToQt(title));
}

// Reached from the area's signal and from direct calls by the children, so one switch can arrive
// twice; the comparison with lastActive_ drops the repeat. A child being destroyed counts as none.
void CMDIFrameWnd::OnChildActivated(CMDIChildWnd* child) {
  if (child && child->IsDestroying()) child = nullptr;
  if (child == lastActive_) return;
  CMDIChildWnd* previous = lastActive_;
  if (previous && (!previous->IsWindow() || previous->IsDestroying())) previous = nullptr;
  // Set before the views are told, so a nested call for the same child returns at once. The old
  // child is deactivated before the new one is activated.
  lastActive_ = child;
  if (previous) previous->OnMDIActivate(false, child, previous);
  if (child) child->OnMDIActivate(true, child, previous);
  CDocument* document = child ? child->FrameDocument() : nullptr;
  // The document's template chooses the menu; without a child, document or template the frame's
  // own menu returns.
  SetMenuResource(document && document->GetDocTemplate() ? document->GetDocTemplate()->ResourceId() : resourceId_);
  OnUpdateFrameTitle();
  UpdateCommandUI();
}

static PopupMenuAnswer& MenuAnswer() {
  static PopupMenuAnswer answer;
  return answer;
}

// Installs a function that answers popup menus in place of the user. While it is set,
// TrackPopupMenu shows no menu; an empty one brings the real menu back.
void SetPopupMenuAnswer(PopupMenuAnswer answer) { MenuAnswer() = std::move(answer); }

static QPoint PopupMenuPlace(QPoint pointer, QSize size) {
  QScreen* screen = QGuiApplication::screenAt(pointer);
  // A point that lies on no screen is measured against the primary one.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return pointer;
  const QRect area = screen->availableGeometry();
  QPoint at = pointer;
  // Below the pointer where it fits, else above it; a menu too tall for either side ends at
  // the screen's bottom edge, as near the pointer as it can stand whole.
  if (at.y() + size.height() - 1 > area.bottom())
    at.setY(pointer.y() - size.height() >= area.top() ? pointer.y() - size.height()
                                                      : std::max(area.top(), area.bottom() - size.height() + 1));
  // The same rule sideways: right of the pointer, else left of it, else against the right edge.
  // With an area from 0 to 1919, a menu 300 wide at x = 1800 would end at 2099, so it opens at
  // 1500.
  if (at.x() + size.width() - 1 > area.right())
    at.setX(pointer.x() - size.width() >= area.left() ? pointer.x() - size.width()
                                                      : std::max(area.left(), area.right() - size.width() + 1));
  return at;
}

unsigned TrackPopupMenu(CMDIFrameWnd* frame, const MenuItem& popup, CPoint screenPoint) {
  if (MenuAnswer()) {
    unsigned id = MenuAnswer()(popup, screenPoint);
    // No action is triggered on this path, so the command is sent by hand. With a real menu the
    // chosen action sends it during exec, and sending it again below would run it twice.
    if (id && frame) frame->SendCommand(id);
    return id;
  }
  if (!frame) return 0;
  std::unique_ptr<QMenu> menu(frame->BuildPopupMenu(popup, frame->GetWidget()));
  QAction* chosen = menu->exec(PopupMenuPlace(screenPoint.ToQt(), menu->sizeHint()));
  // Returns 0 when the menu is dismissed, and also for an entry without an id, such as one of the
  // window list.
  return chosen ? chosen->data().toUInt() : 0;
}

bool CMDIChildWnd::Create(CMDIFrameWnd* mainFrame) {
  if (!mainFrame || !mainFrame->MdiArea()) return false;
  mainFrame_ = mainFrame;
  // Tells later whether the main frame still exists, as mainFrame_ is a plain pointer that does
  // not change when the frame goes.
  mainAlive_ = mainFrame->AliveToken();
  CREATESTRUCT cs;
  if (!PreCreateWindow(cs)) return false;
  auto* window = new WndWidget<QMdiSubWindow>(this);
  // Closing must not delete the widget, because this object deletes it in its destructor.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  mainFrame->MdiArea()->addSubWindow(window);
  if (cs.cx > 0 && cs.cy > 0) window->setGeometry(std::max(cs.x, 0), std::max(cs.y, 0), cs.cx, cs.cy);
  // The new child stays hidden until it is shown explicitly, and MDIGetActive's search of the
  // stack passes it over until then.
  window->hide();
  return AttachWidget(window);
}

CMDIChildWnd::~CMDIChildWnd() {
  if (!mainAlive_.expired()) mainFrame_->ForgetChild(this);
  DeleteWidgetNow();
}

QMdiSubWindow* CMDIChildWnd::SubWindow() const { return qobject_cast<QMdiSubWindow*>(GetWidget()); }

void CMDIChildWnd::MDIMaximize() {
  if (SubWindow()) SubWindow()->showMaximized();
}

void CMDIChildWnd::MDIActivate() {
  if (SubWindow() && mainFrame_) mainFrame_->MdiArea()->setActiveSubWindow(SubWindow());
  // Called directly so that the menu, title and views switch even if the area sends no signal. If
  // it did send one, lastActive_ makes this call do nothing.
  if (mainFrame_) mainFrame_->OnChildActivated(this);
}

// Runs once for the child losing activation and once for the one gaining it. The casts need both
// windows to be frames, as OnChildActivated passes them; a missing side gives a null view.
void CMDIChildWnd::OnMDIActivate(bool activate, CWnd* activated, CWnd* deactivated) {
  if (CView* view = GetActiveView())
    view->OnActivateView(activate, activated ? static_cast<CFrameWnd*>(activated)->GetActiveView() : nullptr,
                         deactivated ? static_cast<CFrameWnd*>(deactivated)->GetActiveView() : nullptr);
}

void CMDIChildWnd::OnDestroy() {
  if (mainAlive_.expired() || !mainFrame_) return;
  CMDIFrameWnd* main = mainFrame_;
  // MDIGetActive skips a child that is being destroyed, so the next live one takes over, or none.
  main->OnChildActivated(main->MDIGetActive());
}

void CMDIChildWnd::OnClose() {
  CDocument* document = FrameDocument();
  if (document && !document->CanCloseFrame(this)) return;
  int open = 0;
  if (document)
    for (const auto& frame : document->Frames()) open += frame->IsWindow() ? 1 : 0;
  if (document && open <= 1) {
    document->OnCloseDocument();
  } else {
    DestroyWindow();
  }
  if (mainFrame_) mainFrame_->OnChildActivated(mainFrame_->MDIGetActive());
}

}  // namespace qui
