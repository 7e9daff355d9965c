// The main window of Quillarc: it restores its placement, reads the program settings
// when it is created, builds the bar set, keeps the status panes up to date and turns
// clicks on them into commands, shows and hides the bars for the View menu, answers the
// single-instance message, and stores placement, font and bar layout when it closes.
#pragma once

#include <string>

#include "qui/dc.h"
#include "qui/frame.h"
#include "ui/framebars.h"

namespace quillarc {

inline constexpr const char* kMainWindowClass = "Quillarch1001 ZOV and Tivan";  // window class (the object name)
inline constexpr unsigned kMainFrameResource = 100;
inline constexpr unsigned kUnitMenu = 107;

class CImgPDoc;
struct WindowRect;

// A stored normal position made to fit the available desktop: no larger than it and
// moved inside it.
qui::CRect PlacementOnDesktop(const WindowRect& rect);

// The drawing of the active child frame, or null when no drawing is open.
CImgPDoc* GetActiveDrawing();

// Program-wide values of the main frame.
int& FrameReady();      // 1 once the settings are read
int& FitToPagePrint();  // 1 scale to the printer page, 0 real size
struct TextFontRecord {
  int flag = 0;
  qui::LOGFONT font;
};
TextFontRecord& TextFont();
// The text style the text dialogs and commands share, set back at each start of the main
// frame and kept in no profile: the text size fixed (0) and that size in mm (3.0).
int& TextSizeFixed();
double& FixedTextSize();

// The services the frame starts that come from other modules. Each does nothing until
// its module installs it.
struct FrameServices {
  void (*startTextRecognition)() = nullptr;  // built-in recognition with "default.icr"
};
FrameServices& MainFrameServices();

class CMainFrame : public qui::CMDIFrameWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;

  bool PreCreateWindow(qui::CREATESTRUCT& cs) override;
  int OnCreate() override;
  void OnClose() override;
  bool PreTranslateMessage(QEvent* event) override;
  qui::LRESULT OnMessage(unsigned message, qui::WPARAM wParam, qui::LPARAM lParam) override;
  // The registered single-instance message: the window comes back from hidden or minimised.
  qui::LRESULT OnShowRunningInstance();

  void UpdateLayerBox();
  CFrameBars& Bars() { return bars_; }

  // Status panes and commands.
  void OnUpdatePaneScale(qui::CCmdUI* ui);
  void OnUpdatePaneSelectMode(qui::CCmdUI* ui);
  void OnUpdatePaneConvertMode(qui::CCmdUI* ui);
  void OnUpdatePaneUnit(qui::CCmdUI* ui);
  void OnUnit(unsigned id);
  void OnUpdateUnit(qui::CCmdUI* ui);
  void OnPointMode(unsigned id);
  void OnUpdatePointMode(qui::CCmdUI* ui);
  void OnPointModeSwitch(unsigned id);
  void OnUpdatePointModeSwitch(qui::CCmdUI* ui);
  void OnFitToPage(unsigned id);
  // The option dialogs (point mode, colours, defaults, dimension shape, conversion and
  // text conversion) with the step that applies each one's result.
  void OnOptionDialog(unsigned id);
  void OnUpdateOptionDialog(qui::CCmdUI* ui);
  // The line-type settings; the toolbar boxes follow the current line type and width.
  void OnLineTypeSettings(unsigned id);
  void OnUpdateFitToPage(qui::CCmdUI* ui);
  void OnViewBar(unsigned id);
  void OnUpdateViewBar(qui::CCmdUI* ui);

 protected:
  bool OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) override;

 private:
  // The index of the status pane under a screen point, -1 none.
  int PaneAt(qui::CPoint screen) const;
  CFrameBars bars_;
};

// The main frame's command-line bar and status bar; null without a main window.
CCmdLineBar* GetCommandLineBar();
qui::CStatusBar* GetStatusBar();
// Repaints every window inside the window.
void RedrawChildWindows(qui::CWnd* window, int flag);

}  // namespace quillarc
