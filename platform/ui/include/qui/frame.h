// Frame windows: the MDI main frame with its menu, accelerators and control bars, and
// the MDI child frames that hold a document's view. The main frame keeps one action
// per command id; menus, accelerators and toolbar buttons all trigger those actions,
// and the command-UI pass (at idle time and before a menu opens) asks the route for
// each id's state.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qui/docview.h"
#include "qui/resources.h"
#include "qui/wnd.h"

class QAction;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolBar;

namespace qui {

struct CREATESTRUCT {
  int x = -1, y = -1, cx = -1, cy = -1;  // -1: the toolkit's default
  unsigned style = 0;
  std::string className;
};
inline constexpr unsigned WS_MAXIMIZE = 0x01000000, WS_MINIMIZE = 0x20000000;

struct WINDOWPLACEMENT {
  unsigned length = 44;
  unsigned flags = 0;  // WPF_RESTORETOMAXIMIZED = 2
  unsigned showCmd = SW_SHOWNORMAL;
  CPoint ptMinPosition{-1, -1}, ptMaxPosition{-1, -1};
  CRect rcNormalPosition;
};
inline constexpr unsigned WPF_RESTORETOMAXIMIZED = 2;

// Docking sides of control bars.
enum : unsigned {
  CBRS_ALIGN_LEFT = 0x1000,
  CBRS_ALIGN_TOP = 0x2000,
  CBRS_ALIGN_RIGHT = 0x4000,
  CBRS_ALIGN_BOTTOM = 0x8000,
  CBRS_ALIGN_ANY = 0xF000
};

// A bar that docks at the frame's sides or floats: toolbars and dialog bars.
class CControlBar : public CWnd {
 public:
  ~CControlBar() override;
  unsigned BarId() const { return barId_; }
  QToolBar* ToolBar() const;
  // Makes the toolkit bar with the id, title and allowed docking sides.
  bool CreateBar(class CFrameWnd* frame, unsigned id, const std::string& title, unsigned sides);
  // Makes the toolkit bar inside parent, docked nowhere (a bar of a popup window); with
  // a frame, the bar is the frame's control bar and takes part in its command-UI pass.
  bool CreateInside(QWidget* parent, unsigned id, const std::string& title, class CFrameWnd* frame = nullptr);
  bool IsFloating() const;
  unsigned DockedSide() const;  // CBRS_ALIGN_* of the side it docks at, 0 when floating
  // The command-UI pass of the bar's own buttons and controls (target: the frame).
  virtual void OnUpdateCmdUI(class CMDIFrameWnd* target) { (void)target; }

 private:
  unsigned barId_ = 0;
  class CFrameWnd* frame_ = nullptr;
};

// A dialog bar: a control bar holding the controls of a dialog template.
class CDialogBar : public CControlBar {
 public:
  bool Create(CFrameWnd* frame, unsigned templateId, unsigned sides, unsigned id);
  QWidget* Panel() const { return panel_; }

 private:
  QWidget* panel_ = nullptr;
};

// The status bar: a message pane and indicator panes sized from their string-table
// texts; pane texts come from the command-UI pass of each indicator id.
class CStatusBar : public CWnd {
 public:
  ~CStatusBar() override;
  bool Create(CFrameWnd* frame, unsigned id);
  bool SetIndicators(const unsigned* ids, int count);
  int CommandToIndex(unsigned id) const;
  unsigned GetItemID(int index) const;
  void SetPaneText(int index, const std::string& cp932);
  std::string GetPaneText(int index) const;
  // The pane's rectangle in the status bar's client coordinates.
  CRect GetItemRect(int index) const;
  int PaneCount() const { return static_cast<int>(ids_.size()); }

 private:
  QStatusBar* Bar() const;
  std::vector<unsigned> ids_;
  std::vector<QLabel*> panes_;
  class CFrameWnd* frame_ = nullptr;
};

class CFrameWnd : public CWnd {
 public:
  // The view that receives commands first, and its document.
  virtual CView* GetActiveView() const { return view_.get(); }
  CDocument* GetActiveDocument() const;
  virtual bool PreCreateWindow(CREATESTRUCT& cs) {
    (void)cs;
    return true;
  }
  // The route: active view (and its document), this frame's table, the application.
  bool OnCmdMsg(unsigned id, CCmdUI* ui) override;
  void OnClose() override;
  virtual bool PreTranslateMessage(QEvent* event) {
    (void)event;
    return false;
  }

  // Control bars of the frame, by id (the status bar too).
  void RegisterControlBar(unsigned id, CWnd* bar);
  void UnregisterControlBar(CWnd* bar);
  CWnd* GetControlBar(unsigned id) const;
  const std::map<unsigned, CWnd*>& Bars() const { return bars_; }
  void ShowControlBar(CWnd* bar, bool show);

  bool GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  bool SetWindowPlacement(const WINDOWPLACEMENT& placement);

  // The child frame keeps its view; the document keeps the child frame.
  void SetView(std::unique_ptr<CView> view) { view_ = std::move(view); }
  CDocument* FrameDocument() const { return document_; }
  void SetFrameDocument(CDocument* document) { document_ = document; }

 protected:
  virtual bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) {
    (void)id;
    (void)ui;
    return false;
  }

 private:
  std::unique_ptr<CView> view_;
  CDocument* document_ = nullptr;
  std::map<unsigned, CWnd*> bars_;
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;
  // Creates the main window: PreCreateWindow, the menu, accelerators and title of the
  // resource id, then OnCreate. False when any step fails.
  bool LoadFrame(unsigned resourceId);
  QMainWindow* MainWindow() const;
  QMdiArea* MdiArea() const { return mdiArea_; }
  std::weak_ptr<bool> AliveToken() const { return alive_; }

  // The active child frame; a child being destroyed is never active (the next one is).
  CMDIChildWnd* MDIGetActive() const;
  std::vector<CMDIChildWnd*> MDIChildren() const;
  CView* GetActiveView() const override;
  // The route of the main frame: the active child frame first, then this frame (its own
  // table, then the window commands: cascade and tile, enabled while a child is open).
  bool OnCmdMsg(unsigned id, CCmdUI* ui) override;
  void OnClose() override;
  void OnDestroy() override;

  // The action of a command id (one per id), created on first use.
  QAction* CommandAction(unsigned id);
  // Runs the command through the route; false when no target took it.
  bool SendCommand(unsigned id);
  // Asks the route for the state of every command action and status pane.
  void UpdateCommandUI();
  // The command-UI state of one id as the route gives it: disabled when no target takes
  // it, else enabled unless its update handler disabled it.
  CCmdUI QueryCommandUI(unsigned id);

  // Shows the menu of the resource id (the frame's own, or a template's while one of its
  // documents is active).
  void SetMenuResource(unsigned menuId);
  unsigned CurrentMenuResource() const { return menuId_; }
  QMenu* TopMenu(int index) const;
  QMenu* BuildPopupMenu(const MenuItem& popup, QWidget* parent);
  // The menu's recent-file entries: one per name of the application's list, or the
  // disabled placeholder item of the menu resource while the list is empty.
  void UpdateRecentFileItems();

  // The window list of a menu that holds the window commands: one item per child frame,
  // "&n title", the active one checked; choosing one activates it.
  void UpdateWindowList(QMenu* menu);

  // Docking state, kept in the application's profile under the name.
  void SaveBarState(const char* profileName) const;
  bool LoadBarState(const char* profileName);
  // Frame title: product name, or "product - document". (Child frames carry no
  // toolkit title: the toolkit would add it to the main title once more when maximised.)
  void OnUpdateFrameTitle();
  // The installed status bar (null when none).
  CStatusBar* StatusBar() const { return statusBar_; }
  void SetStatusBar(CStatusBar* bar) { statusBar_ = bar; }
  // Files dropped on the window open as documents, one after the other.
  void DragAcceptFiles();
  virtual void OnDropFiles(const std::vector<std::string>& paths);
  // Called by a child frame when it becomes active, and when it goes.
  void OnChildActivated(CMDIChildWnd* child);
  void ForgetChild(CMDIChildWnd* child);

 private:
  bool OnWindowCommand(unsigned id, CCmdUI* ui);
  unsigned resourceId_ = 0;
  unsigned menuId_ = 0;
  QPointer<QMdiArea> mdiArea_;
  std::map<unsigned, QAction*> actions_;
  static constexpr unsigned kRecentFileCommands = 16;
  std::string recentFilesText_;
  CStatusBar* statusBar_ = nullptr;
  CMDIChildWnd* lastActive_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // watched by the child frames
  class QObject* inputFilter_ = nullptr;
  class QObject* dropFilter_ = nullptr;
};

// Tracks a popup menu at a screen point; the chosen command runs through the frame's
// route and its id is returned (0 none). A test (or headless run) answers through the
// answer handler instead of a menu.
unsigned TrackPopupMenu(CMDIFrameWnd* frame, const MenuItem& popup, CPoint screenPoint);
using PopupMenuAnswer = std::function<unsigned(const MenuItem&, CPoint)>;
void SetPopupMenuAnswer(PopupMenuAnswer answer);

class CMDIChildWnd : public CFrameWnd {
 public:
  ~CMDIChildWnd() override;
  // Creates the child window inside the main frame (PreCreateWindow first).
  bool Create(CMDIFrameWnd* mainFrame);
  CMDIFrameWnd* GetMDIFrame() const { return mainFrame_; }
  QMdiSubWindow* SubWindow() const;
  void MDIMaximize();
  void MDIActivate();
  // activate: this frame became active (activated) or lost it (deactivated).
  virtual void OnMDIActivate(bool activate, CWnd* activated, CWnd* deactivated);
  void OnClose() override;
  // A child that goes hands the activation on: to the next child, or back to the main
  // frame's own menu and caption when it was the last.
  void OnDestroy() override;

 private:
  CMDIFrameWnd* mainFrame_ = nullptr;
  std::weak_ptr<bool> mainAlive_;  // expires with the main frame
};

}  // namespace qui
