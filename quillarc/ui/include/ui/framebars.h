// The main frame's bar set: the command-line bar, the status bar with its five panes,
// the eleven predefined toolbars with the line-width, line-type and layer boxes, and the
// ten popup groups. It creates them with the frame, shows and hides them for the View
// menu, keeps the boxes in step, and tells the toolbar manager every command used.
#pragma once

#include <QFont>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "ui/barboxes.h"
#include "ui/cmdlinebar.h"
#include "qui/frame.h"
#include "ui/toolbar_manager.h"

namespace quillarc {

// Status bar pane ids.
inline constexpr unsigned kPaneSelectMode = 59144, kPaneConvertMode = 59145, kPaneUnit = 59146, kPaneScale = 59143;
inline constexpr unsigned kStatusBarId = 59393;
inline constexpr unsigned kBarNotifyMessage = 1124;  // WM_USER + 100
// Box command ids.
inline constexpr unsigned kLineWidthBoxId = 33801, kLineTypeBoxId = 33803, kLayerBoxId = 33804;

// The 161 commands with glyphs, in glyph order (image index = position).
const std::vector<unsigned>& MasterCommandOrder();
// The glyph bitmaps 592, 593, 594 (normal) and 1071, 1072 (popup-group form: the same
// glyphs with a mark in the lower right corner), drawn from the glyph table.
QImage LoadGlyphBitmap(unsigned bitmapId);

class CFrameBars {
 public:
  CFrameBars();
  ~CFrameBars();
  CFrameBars(const CFrameBars&) = delete;
  CFrameBars& operator=(const CFrameBars&) = delete;

  bool Create(qui::CMDIFrameWnd* frame, qui::CMDIFrameWnd* host, unsigned hostMessage);

  bool IsToolBarVisible(int id) const;
  void ToggleToolBar(int id, qui::CFrameWnd* frame);
  bool IsStatusBarVisible() const;
  void ToggleStatusBar(qui::CFrameWnd* frame);
  bool IsCmdLineBarVisible() const;
  void ToggleCmdLineBar(qui::CFrameWnd* frame);
  // The View menu's commands: the bar each toggles (0 the status bar, 308 the command line).
  static int BarOfViewCommand(unsigned commandId);
  bool IsViewCommandChecked(unsigned commandId) const;
  void ToggleByViewCommand(unsigned commandId, qui::CFrameWnd* frame);

  void SetLineWidthSel(int n);
  void SetLineTypeSel(int n);
  void SetLayerSel(int n);
  // The layer box takes the document's layer names, or none (empty and disabled).
  void FillLayerCombo(const std::vector<std::string>* layerNames, const std::vector<int>* colours = nullptr);
  // The bar-created notification: attaches the boxes the bar holds.
  void AttachBarCombos(CzvToolBar* toolbar);
  void OnCommandUsed(unsigned commandId);
  void ShowFloatingBars();
  void CreateBarFont(int size);
  // Runs the toolbar customisation sheet: one category per predefined toolbar, the
  // popup groups under the bars that hold them and in a category of their own; OK keeps
  // and saves the arrangement, Cancel puts every bar back as it was. IDOK or IDCANCEL.
  int Customize();

  CzvToolBarManager* Manager() const { return manager_.get(); }
  CCmdLineBar& CmdLineBar() { return cmdLineBar_; }
  qui::CStatusBar& StatusBar() { return statusBar_; }
  CLineWidthComboBox& LineWidthBox() { return lineWidthBox_; }
  CLineTypeComboBox& LineTypeBox() { return lineTypeBox_; }
  CLayerComboBox& LayerBox() { return layerBox_; }
  // Asked by the layer box when it is attached: the frame's layer-box update.
  void SetLayerBoxUpdate(std::function<void()> update) { layerBoxUpdate_ = std::move(update); }

 private:
  std::unique_ptr<CzvToolBarManager> manager_;
  QFont barFont_;
  CCmdLineBar cmdLineBar_;
  qui::CStatusBar statusBar_;
  CLineWidthComboBox lineWidthBox_;
  CLineTypeComboBox lineTypeBox_;
  CLayerComboBox layerBox_;
  int boxHeight_ = 0;
  std::function<void()> layerBoxUpdate_;
};

}  // namespace quillarc
