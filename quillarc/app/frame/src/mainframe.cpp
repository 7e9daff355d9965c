/*
 * Runs the main window's life: it restores and saves the window placement, loads the settings,
 * builds the bars, and answers menu, status bar and toolbar events. The shared bar code calls
 * plain function hooks that carry no object, so they reach the frame through one file-level
 * pointer that the constructor sets and the destructor clears. Commands pass through a table of id
 * ranges, each with a handler and a state updater. Those updaters read the active drawing or
 * process-wide settings afresh, so the window shows changes made elsewhere at the next command
 * update.
 */
#include "app/mainframe.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QStatusBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/document.h"
#include "exchange/cnvsettings.h"
#include "qui/app.h"
#include "qui/resources.h"
#include "shell/linetables.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "ui/barboxes.h"

namespace quillarc {
namespace {

// Sender and receiver must register exactly the same text, since the message number is derived
// from it at run time.
constexpr const char* kInstanceMessageName = "QuillarchVer1001ZovTavin";
// Zero-based pane positions as PaneAt returns them, distinct from the pane command ids used in the
// command table.
enum : int { kPaneSelect = 1, kPaneConvert = 2, kPaneUnitIndex = 3, kPaneScaleIndex = 4 };

// Not an owning pointer. It is null before a frame is constructed and after it is destroyed, so
// each hook tests it first.
CMainFrame* g_mainFrame = nullptr;

void RefreshLayerBox() {
  if (g_mainFrame) g_mainFrame->UpdateLayerBox();
}

void NoteCommandUsed(unsigned id) {
  if (g_mainFrame) g_mainFrame->Bars().OnCommandUsed(id);
}

// The frame runs the command once control is back in the loop, as a posted command.
void PostCommand(qui::CMDIFrameWnd* frame, unsigned id) {
  // The frame's widget is the timer's context, so Qt drops the call if the widget is destroyed
  // before the loop gets to it.
  QTimer::singleShot(0, frame->GetWidget(), [frame, id] { frame->SendCommand(id); });
}

// Gives null both when no document is active and when the active one is of another type.
CImgPDoc* ActiveDrawing(const qui::CMDIFrameWnd* frame) { return dynamic_cast<CImgPDoc*>(frame->GetActiveDocument()); }

// The line-type or line-width box's choice reaches the active drawing's selection.
void ApplyLineStyleChoice(int which) {
  if (!g_mainFrame) return;
  if (CImgPDoc* document = ActiveDrawing(g_mainFrame))
    document->ChangeSelectionLineStyle(GetCurrentLineType(), GetCurrentLineWidthIndex(), which);
}

// The layer box's choice becomes the active drawing's current layer, shown at once.
void ApplyLayerChoice(int index) {
  if (!g_mainFrame) return;
  if (CImgPDoc* document = ActiveDrawing(g_mainFrame)) document->SetCurrentLayer(index, 1);
}

}  // namespace

// Fits a stored rectangle into the whole virtual desktop. With a desktop 1920 wide starting at 0,
// stored edges 2500 and 3300 give width 800, and left is pulled back to 1920 - 800 = 1120.
qui::CRect PlacementOnDesktop(const WindowRect& r) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect desktop = screen ? screen->availableVirtualGeometry() : QRect();
  // Sizes in 64 bits: stored edges may lie anywhere in the int range.
  std::int64_t width = std::abs(std::int64_t{r.right} - r.left);
  std::int64_t height = std::abs(std::int64_t{r.bottom} - r.top);
  // Taking the smaller edge as the origin, with the absolute size above, turns a rectangle with
  // swapped edges the right way round.
  std::int64_t left = std::min(r.left, r.right), top = std::min(r.top, r.bottom);
  // With no screen to measure against, the stored edges go back exactly as they were.
  if (desktop.isEmpty()) return qui::CRect(r.left, r.top, r.right, r.bottom);
  // The size is trimmed before the position is clamped: std::clamp needs its lower bound not above
  // its upper one, which holds only while the window is no larger than the desktop.
  width = std::min<std::int64_t>(width, desktop.width());
  height = std::min<std::int64_t>(height, desktop.height());
  // A window placed for a screen that is gone comes back inside the desktop.
  left = std::clamp<std::int64_t>(left, desktop.left(), desktop.left() + desktop.width() - width);
  top = std::clamp<std::int64_t>(top, desktop.top(), desktop.top() + desktop.height() - height);
  // The edges now lie within the desktop, so narrowing them back to int loses nothing.
  return qui::CRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
                    static_cast<int>(top + height));
}

CImgPDoc* GetActiveDrawing() { return g_mainFrame ? ActiveDrawing(g_mainFrame) : nullptr; }

// Handed out by reference so that other code can test and set it. It turns 1 in the callback given
// to ReadAllSettings.
int& FrameReady() {
  static int ready = 0;
  return ready;
}
int& FitToPagePrint() {
  static int fit = 1;
  return fit;
}
TextFontRecord& TextFont() {
  static TextFontRecord record;
  return record;
}
int& TextSizeFixed() {
  static int fixed = 0;
  return fixed;
}
double& FixedTextSize() {
  static double size = 3.0;
  return size;
}
// A table of optional callbacks; an entry may be empty, so OnCreate tests it before calling.
FrameServices& MainFrameServices() {
  static FrameServices services;
  return services;
}

CMainFrame::CMainFrame() { g_mainFrame = this; }

CMainFrame::~CMainFrame() {
  // If a later frame has taken over the pointer, the hooks now serve that one and must stay in
  // place.
  if (g_mainFrame == this) {
    g_mainFrame = nullptr;
    SetLayerBoxUpdate(nullptr);
    SetCommandUsedHook(nullptr);
    SetLineStyleChosen(nullptr);
    SetLayerChosen(nullptr);
  }
}

bool CMainFrame::PreCreateWindow(qui::CREATESTRUCT& cs) {
  cs.className = kMainWindowClass;
  WindowPlacement placement;
  // When no placement can be read, the position and style already in cs stand.
  if (ReadWindowPlacement(&placement)) {
    qui::CRect r = PlacementOnDesktop(placement.normalPosition);
    cs.x = r.left;
    cs.y = r.top;
    cs.cx = r.Width();
    cs.cy = r.Height();
    // The normal rectangle is set even when the frame starts maximised or minimised; the state is
    // only added as a style bit.
    if (placement.showCmd == 3) cs.style |= qui::WS_MAXIMIZE;
    if (placement.showCmd == 2) cs.style |= qui::WS_MINIMIZE;
  }
  return qui::CMDIFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate() {
  // The ready flag is set in the callback whether or not a text recognition starter is installed.
  ReadAllSettings([] {
    if (MainFrameServices().startTextRecognition) MainFrameServices().startTextRecognition();
    FrameReady() = 1;
  });
  ReadDefaultCnvParamFile();
  TextSizeFixed() = 0;
  FixedTextSize() = 3.0;
  TextFontRecord& text = TextFont();
  // Starts from a fresh record because the static one may hold values from an earlier frame.
  text = TextFontRecord();
  text.font.lfHeight = 10;
  text.font.lfWeight = 400;
  text.font.lfCharSet = 128;
  text.font.lfQuality = 1;
  text.font.lfPitchAndFamily = 1;
  // Copies at most one byte less than the array holds, so the last byte keeps what the fresh
  // record put there.
  std::strncpy(text.font.lfFaceName, "ＭＳ ゴシック", sizeof text.font.lfFaceName - 1);
  // The bars get a closure bound to this frame and the shared code gets a plain function; both end
  // in UpdateLayerBox. All hooks are installed before the bars are created below, so a call made
  // during creation already finds them.
  bars_.SetLayerBoxUpdate([this] { UpdateLayerBox(); });
  SetLayerBoxUpdate(&RefreshLayerBox);
  SetCommandUsedHook(&NoteCommandUsed);
  SetLineStyleChosen(&ApplyLineStyleChoice);
  SetLayerChosen(&ApplyLayerChoice);
  // Without its bars (their resources missing) the frame is not made.
  return bars_.Create(this, this, kBarNotifyMessage) ? 0 : -1;
}

void CMainFrame::OnClose() {
  // A minimised frame is restored first, so the state and placement read next describe the window
  // as it will reopen.
  if (IsIconic()) ShowWindow(qui::SW_RESTORE);
  qui::WINDOWPLACEMENT current;
  // If the placement cannot be read, nothing is written and the stored one remains.
  if (GetWindowPlacement(&current)) {
    WindowPlacement placement;
    placement.length = 44;
    placement.flags = IsZoomed() ? 2 : 0;
    placement.showCmd = current.showCmd;
    placement.minPosition = {current.ptMinPosition.x, current.ptMinPosition.y};
    placement.maxPosition = {current.ptMaxPosition.x, current.ptMaxPosition.y};
    const qui::CRect& r = current.rcNormalPosition;
    placement.normalPosition = {r.left, r.top, r.right, r.bottom};
    WriteWindowPlacement(placement);
  }
  // The font name and bar state are saved before the base class handles the close, while the bars
  // are still there to be asked.
  WriteFontSetting(DxfFontName());
  bars_.Manager()->SaveState();
  qui::CMDIFrameWnd::OnClose();
}

// Returns -1 for a missing or hidden status bar as well as for a point outside the panes. The
// point comes in screen coordinates because the mouse event may belong to any widget.
int CMainFrame::PaneAt(qui::CPoint screen) const {
  qui::CStatusBar* status = StatusBar();
  if (!status || !status->IsWindow() || !status->IsWindowVisible()) return -1;
  qui::CPoint client = status->ScreenToClient(screen);
  for (int i = 0; i < status->PaneCount(); ++i)
    if (status->GetItemRect(i).PtInRect(client)) return i;
  return -1;
}

// Returning true swallows the event. Only a left press on the unit pane does so; double clicks are
// acted on but still travel on to their widget.
bool CMainFrame::PreTranslateMessage(QEvent* event) {
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  // Mouse moves end here too, since Qt reports no button as their cause.
  if (!mouse || mouse->button() != Qt::LeftButton) return false;
  int pane = PaneAt(qui::CPoint(mouse->globalPosition().toPoint()));
  if (event->type() == QEvent::MouseButtonPress && pane == kPaneUnitIndex) {
    const auto* menu = qui::Resources().Menu(kUnitMenu);
    if (menu && !menu->empty()) {
      qui::CRect rect = StatusBar()->GetItemRect(pane);
      // The menu opens at the pane's top left corner, converted to screen coordinates.
      qui::TrackPopupMenu(this, menu->front(), StatusBar()->ClientToScreen({rect.left, rect.top}));
    }
    // The press is consumed even when the menu resource is missing or empty.
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (pane == kPaneSelect) {
      // Selection mode 0 posts 33486 and any other mode 33487; with no drawing the double click
      // does nothing.
      if (CImgPDoc* document = ActiveDrawing(this)) PostCommand(this, document->m_selectionMode == 0 ? 33486 : 33487);
    } else if (pane == kPaneConvert) {
      // This setting is changed directly, not by a command, so the pane text has to be refreshed
      // explicitly.
      ConvertSetting().mode = ConvertSetting().mode == 0 ? 1 : 0;
      UpdateCommandUI();
    } else if (pane == kPaneScaleIndex) {
      PostCommand(this, 33813);
    }
  }
  return false;
}

qui::LRESULT CMainFrame::OnMessage(unsigned message, qui::WPARAM wParam, qui::LPARAM lParam) {
  // The bar-created notification (OnBarMessage).
  if (message == kBarNotifyMessage) {
    // wParam carries the address of the toolbar just created, so the sender must pass a live
    // CzvToolBar.
    bars_.AttachBarCombos(reinterpret_cast<CzvToolBar*>(wParam));
    return 1;
  }
  // The number is assigned at run time, so it can only be compared, not used as a case label.
  if (message == qui::RegisterWindowMessage(kInstanceMessageName)) return OnShowRunningInstance();
  return qui::CMDIFrameWnd::OnMessage(message, wParam, lParam);
}

qui::LRESULT CMainFrame::OnShowRunningInstance() {
  if (QWidget* widget = GetWidget()) {
    // Only a minimised or hidden window is shown at normal size; a maximised one stays maximised
    // and just comes to the front.
    if (widget->isMinimized() || widget->isHidden()) widget->showNormal();
    widget->raise();
    widget->activateWindow();
  }
  return 1;
}

void CMainFrame::UpdateLayerBox() {
  CImgPDoc* document = ActiveDrawing(this);
  // Both an active drawing and an active child window are needed; otherwise the box is filled
  // without names and no selection is set.
  if (document && MDIGetActive()) {
    std::vector<std::string> names = document->LayerNames();
    std::vector<int> colours;
    // Colours are gathered in layer order so that each index matches its name. The same index
    // comes back through ApplyLayerChoice when the user picks an entry.
    for (int i = 0; i < document->LayerCount(); ++i) colours.push_back(document->Layer(i)->m_colour);
    bars_.FillLayerCombo(&names, &colours);
    // Selected after filling, because the index refers to the new entries.
    bars_.SetLayerSel(document->m_currentLayer);
  } else {
    bars_.FillLayerCombo(nullptr);
  }
}

bool CMainFrame::OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  using E = qui::CommandEntry<CMainFrame>;
  // Each row holds the first and last id, the handler and the state updater. The status panes have
  // no handler, as they only show text. Ids left out of the ranges, such as 33837, 33838 and
  // 33841, are not handled by this table; 33808 has its own row because its handler differs from
  // its neighbours'.
  static const E kCommands[] = {
      {kPaneScale, kPaneScale, nullptr, &CMainFrame::OnUpdatePaneScale},
      {kPaneSelectMode, kPaneSelectMode, nullptr, &CMainFrame::OnUpdatePaneSelectMode},
      {kPaneConvertMode, kPaneConvertMode, nullptr, &CMainFrame::OnUpdatePaneConvertMode},
      {kPaneUnit, kPaneUnit, nullptr, &CMainFrame::OnUpdatePaneUnit},
      {33030, 33034, &CMainFrame::OnUnit, &CMainFrame::OnUpdateUnit},
      {33040, 33043, &CMainFrame::OnPointMode, &CMainFrame::OnUpdatePointMode},
      {33800, 33800, &CMainFrame::OnPointModeSwitch, &CMainFrame::OnUpdatePointModeSwitch},
      {33812, 33812, &CMainFrame::OnFitToPage, &CMainFrame::OnUpdateFitToPage},
      {33805, 33807, &CMainFrame::OnOptionDialog, &CMainFrame::OnUpdateOptionDialog},
      {33809, 33811, &CMainFrame::OnOptionDialog, &CMainFrame::OnUpdateOptionDialog},
      {33808, 33808, &CMainFrame::OnLineTypeSettings, &CMainFrame::OnUpdateOptionDialog},
      {33492, 33492, &CMainFrame::OnOptionDialog, &CMainFrame::OnUpdateOptionDialog},
      {33814, 33814, &CMainFrame::OnOptionDialog, &CMainFrame::OnUpdateOptionDialog},
      {33830, 33836, &CMainFrame::OnViewBar, &CMainFrame::OnUpdateViewBar},
      {33839, 33840, &CMainFrame::OnViewBar, &CMainFrame::OnUpdateViewBar},
      {33842, 33843, &CMainFrame::OnViewBar, &CMainFrame::OnUpdateViewBar},
      {59392, 59393, &CMainFrame::OnViewBar, &CMainFrame::OnUpdateViewBar},
  };
  return qui::DispatchCommand<CMainFrame>(this, kCommands, id, ui);
}

void CMainFrame::OnUpdatePaneScale(qui::CCmdUI* ui) {
  CImgPDoc* document = ActiveDrawing(this);
  char text[64];
  // Two ints of at most 11 characters each, the label, the slash and the terminator come to 31
  // bytes in UTF-8, well inside the buffer. Without a drawing the text reads 1/1.
  std::snprintf(text, sizeof text, "尺度 %d/%d", document ? document->m_scaleNum : 1,
                document ? document->m_scaleDen : 1);
  ui->SetText(text);
}

void CMainFrame::OnUpdatePaneSelectMode(qui::CCmdUI* ui) {
  CImgPDoc* document = ActiveDrawing(this);
  ui->SetText(document && document->m_selectionMode == 1 ? "選択ﾓｰﾄﾞ ベクタ" : "選択ﾓｰﾄﾞ ラスタ");
}

void CMainFrame::OnUpdatePaneConvertMode(qui::CCmdUI* ui) {
  ui->SetText(ConvertSetting().mode == 1 ? "変換ﾓｰﾄﾞ MAP" : "変換ﾓｰﾄﾞ CAD");
}

void CMainFrame::OnUpdatePaneUnit(qui::CCmdUI* ui) {
  static const char* const kTexts[] = {"単位 mm", "単位 cm", "単位 m", "単位 inch", "単位 pixel"};
  int unit = GetDisplayUnit();
  // The texts are in unit order 0 to 4; a value outside that range falls back to millimetres.
  ui->SetText(unit >= 0 && unit <= 4 ? kTexts[unit] : kTexts[0]);
}

// The unit chosen stays chosen at the next start.
void CMainFrame::OnUnit(unsigned id) {
  // The offset from the first id is the unit number: 33033 gives 3, the inch entry of the pane
  // texts.
  SetDisplayUnit(static_cast<int>(id - 33030));
  WriteGeneralSettings();
}
void CMainFrame::OnUpdateUnit(qui::CCmdUI* ui) {
  ui->SetRadio(GetDisplayUnit() == static_cast<int>(ui->m_nID - 33030));
}
// Each mode is a single bit: 33040 gives 1, 33041 gives 2, 33042 gives 4 and 33043 gives 8.
// Assigning replaces the previous mode, so one is chosen at a time.
void CMainFrame::OnPointMode(unsigned id) { PointMode() = 1 << (id - 33040); }
void CMainFrame::OnUpdatePointMode(qui::CCmdUI* ui) { ui->SetRadio(PointMode() == 1 << (ui->m_nID - 33040)); }
void CMainFrame::OnPointModeSwitch(unsigned) { PointModeSetting().on = PointModeSetting().on ? 0 : 1; }
void CMainFrame::OnUpdatePointModeSwitch(qui::CCmdUI* ui) { ui->SetCheck(PointModeSetting().on != 0); }
void CMainFrame::OnFitToPage(unsigned) { FitToPagePrint() = FitToPagePrint() ? 0 : 1; }
void CMainFrame::OnUpdateFitToPage(qui::CCmdUI* ui) { ui->SetCheck(FitToPagePrint() == 0); }
void CMainFrame::OnViewBar(unsigned id) { bars_.ToggleByViewCommand(id, this); }

void CMainFrame::OnUpdateViewBar(qui::CCmdUI* ui) {
  // A bar that could not be made shows no check mark and does nothing.
  int bar = CFrameBars::BarOfViewCommand(ui->m_nID);
  // Bar number 0 and the command line bar count as existing without asking the toolbar manager.
  bool exists = bar == 0 || bar == static_cast<int>(kCmdLineBarId) || bars_.Manager()->FindBar(bar);
  ui->Enable(exists);
  ui->SetCheck(bars_.IsViewCommandChecked(ui->m_nID));
}

// Looks the frame up through the application's main window, and gives null when there is no
// application or that window is not a CMainFrame.
CCmdLineBar* GetCommandLineBar() {
  auto* app = qui::AfxGetApp();
  auto* frame = app ? dynamic_cast<CMainFrame*>(app->GetMainWnd()) : nullptr;
  return frame ? &frame->Bars().CmdLineBar() : nullptr;
}

qui::CStatusBar* GetStatusBar() {
  auto* app = qui::AfxGetApp();
  auto* frame = app ? dynamic_cast<CMainFrame*>(app->GetMainWnd()) : nullptr;
  return frame ? &frame->Bars().StatusBar() : nullptr;
}

void RedrawChildWindows(qui::CWnd* window, int flag) {
  (void)flag;  // every window repaints whole here
  if (!window || !window->GetWidget()) return;
  // findChildren descends through all levels, so nested widgets are repainted too; the window
  // itself is not.
  for (QWidget* child : window->GetWidget()->findChildren<QWidget*>()) {
    // Widgets that belong to a CWnd are invalidated through it, and plain Qt widgets directly.
    if (qui::CWnd* wnd = qui::CWnd::FromWidget(child))
      wnd->Invalidate();
    else
      child->update();
  }
}

}  // namespace quillarc
