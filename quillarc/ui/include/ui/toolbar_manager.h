// The toolbar manager owns every toolbar and popup group of one frame: it creates them
// from descriptions, docks them, restores the saved docking state, answers the bars'
// questions (glyphs by command, combo widths, the host to notify), and runs the popup
// groups: a group opens 600 ms after the pointer rests on its button, closes 400 ms after
// the pointer leaves, and its buttons on every bar carry the group's last used command.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolbar.h"

class QLabel;
class QRubberBand;

namespace quillarc {

struct MasterCommand {
  unsigned id;
  int image;
};
struct ComboWidth {
  int id;  // -1: the width during customisation; 0 ends the table
  int width;
};
struct BitmapListEntry {
  int count;  // 0 ends the list
  unsigned bitmapId;
};

class CzvToolBarPopup;

// The time source of the popup delays: the popup frame's window timer unless a clock is
// installed (a test installs one it advances by hand).
class PopupClock {
 public:
  virtual ~PopupClock() = default;
  // Runs fire once, ms milliseconds from now; a later Start replaces the pending one.
  virtual void Start(unsigned ms, std::function<void()> fire) = 0;
  virtual void Stop() = 0;
};

// The borderless window that shows one popup group at a time with its caption line.
class CzvPopupFrame : public qui::CWnd {
 public:
  explicit CzvPopupFrame(CzvToolBarManager* manager) : manager_(manager) {}
  bool Create();
  // Arms timer 123: 600 ms before a show, 400 ms before a hide; a request in the same
  // direction for the same popup does not restart it. popup null stops the timer.
  void ArmTimer(bool show, CzvToolBarPopup* popup, CzvToolBar* owner, int index);
  bool TimerArmed() const { return timerArmed_; }
  bool PendingShow() const { return pendingShow_; }
  void SetCaption(const std::string& text);
  std::string Caption() const;
  QLabel* CaptionLine() const { return caption_; }
  void OnTimer(unsigned id) override;
  void ForgetManager() { manager_ = nullptr; }
  void SetClock(PopupClock* clock) { clock_ = clock; }

 private:
  bool StartTimer(unsigned ms);
  void StopTimer();

  CzvToolBarManager* manager_;
  PopupClock* clock_ = nullptr;
  QLabel* caption_ = nullptr;
  CzvToolBarPopup* pendingPopup_ = nullptr;
  CzvToolBar* pendingOwner_ = nullptr;
  int pendingIndex_ = -1;
  bool pendingShow_ = false;
  bool timerArmed_ = false;
};

// A popup group: a small bar of related commands shown in the popup frame, five
// buttons a row.
class CzvToolBarPopup : public CzvToolBar {
 public:
  bool Create(CzvToolBarManager* manager, const CzvToolbarInfo& info);
  bool IsPopup() const override { return true; }
  void LayoutPopup();
  // Shows (or hides) the group next to the owner's button anchor; delayed goes through
  // the frame's timer.
  void ShowPopup(bool show, CzvToolBar* owner, int anchor, bool delayed);
  bool IsShown() const;
  CzvToolBar* OwnerBar() const { return owner_; }
  int AnchorIndex() const { return anchor_; }
  // A button of the group was clicked: the group closes and the owner's host runs it.
  void OnButtonClicked(int index);
  // The pointer is over button index of the group (caption shows its short name).
  void OnPointerOver(int index);

 protected:
  bool MakeWindow(const CzvToolbarInfo& info) override;
  void PlaceSlot(int index) override;
  void UnplaceSlot(int index) override;

 private:
  CzvToolBar* owner_ = nullptr;
  int anchor_ = -1;
  QWidget* grid_ = nullptr;
};

class CzvToolBarManager {
 public:
  using BitmapLoader = std::function<QImage(unsigned bitmapId)>;

  CzvToolBarManager();
  ~CzvToolBarManager();
  CzvToolBarManager(const CzvToolBarManager&) = delete;
  CzvToolBarManager& operator=(const CzvToolBarManager&) = delete;

  // Process-wide id ranges, set by the host before Init.
  static void SetIdRanges(int userFirst, int userLast, int groupFirst, int groupLast, int commandFirst,
                          int commandLast);
  static bool IsUserOrGroupBarId(int id);

  bool Init(qui::CMDIFrameWnd* frame, qui::CMDIFrameWnd* host, int commandCount, const MasterCommand* master,
            const ComboWidth* comboWidths, unsigned hostMessage, const BitmapListEntry* normalList,
            const BitmapListEntry* groupList, qui::CSize buttonSize, qui::CSize imageSize, BitmapLoader loader);
  void AddToolBar(int id, const std::string& title, int count, const CzvToolbarEntry* entries, unsigned style,
                  unsigned barOptions, int nextToId);
  void AddPopupGroup(int id, const std::string& title, int count, const CzvToolbarEntry* entries);
  // Docks the bars (first start layout) and applies the saved state; false without bars.
  bool SetupBars(bool reload);
  bool LoadBarState(bool showFloatingFrames);
  void ShowFloatingBars();
  void SaveState() const;
  static const char* GetProfileName() { return "QLToolBar"; }

  int BarCount() const { return static_cast<int>(bars_.size()); }
  CzvToolBar* GetBar(int index) const;
  CzvToolBar* FindBar(int id) const;
  CzvToolBar* FindBarByTitle(const std::string& title) const;
  int GetImageIndex(unsigned commandId) const;
  int GetComboWidth(int commandId) const;
  int FindFreeBarId(bool popupRange) const;

  qui::CMDIFrameWnd* Frame() const { return frame_; }
  qui::CMDIFrameWnd* Host() const { return host_; }
  CzvPopupFrame* PopupFrame() const { return popupFrame_.get(); }
  CzvPopupFrame* EnsurePopupFrame();
  // Times the popup delays by clock (not owned; null: the popup frame's window timer).
  void SetPopupClock(PopupClock* clock);
  CzvToolBarPopup* ActivePopup() const { return activePopup_; }
  void SetActivePopup(CzvToolBarPopup* popup) { activePopup_ = popup; }
  qui::CSize ButtonSize() const { return buttonSize_; }
  qui::CSize ImageSize() const { return imageSize_; }
  bool LargeButtons() const { return largeButtons_; }
  bool Customizing() const { return customizing_; }
  // The glyph strip of bitmap list entry bitmapId (normal or popup-group form).
  QImage LoadBitmap(unsigned bitmapId) const { return loader_ ? loader_(bitmapId) : QImage(); }
  // The glyph k of the list (k counted over the whole list), or a null image.
  QImage GlyphOf(int k, bool groupForm) const;

  // The bar-created notification to the host (posted or sent).
  void NotifyHost(CzvToolBar* bar, qui::LPARAM value, bool post);
  // Popup groups.
  void OnCommandUsed(unsigned commandId);
  void ShowGroupPopup(CzvToolBar* bar, int index, bool delayed);
  // The pointer moved over button index of an ordinary bar (-1: over none of its
  // buttons); immediate for a right-button press.
  void OnToolBarPointer(CzvToolBar* bar, int index, bool immediate);
  // The pointer left the open popup.
  void OnPopupPointerLeft();
  // Whether the pointer is on the open popup's window.
  bool PointerOnPopup() const;
  // The bar list menu: every bar that is not a popup, checked when visible; the chosen
  // one (100 + list index, 0 none) is toggled.
  std::vector<std::pair<std::string, bool>> BarListMenu() const;
  void OnBarListChoice(unsigned choice);
  void OnToolBarContextMenu(CzvToolBar* bar, qui::CPoint screenPoint);

  // ---- customisation: while the customising page is shown, buttons are selected and
  // dragged (moved, copied with Ctrl or from the palette, removed by a drop outside every
  // toolbar), controls resized by their right edge, and new user toolbars made. ----
  void SetCustomizing(bool on);
  void SetDragLock(bool on) { dragLock_ = on; }
  // The static that shows the selected button's description (null: none).
  void SetDescriptionWindow(QLabel* label) { description_ = label; }
  int DragState() const { return dragState_; }
  CzvToolBar* SelectedBar() const { return selectedBar_; }
  int SelectedIndex() const { return selectedIndex_; }
  qui::CRect SelectedRect() const { return selectedRect_; }
  qui::CRect DragFrame() const { return dragFrame_; }
  void SelectButton(CzvToolBar* bar, int index, bool repaint);
  void ClearSelection(bool repaint);
  // Shows the drag frame at rect (the selected bar's coordinates), or hides it (null).
  void DrawDragFrame(const qui::CRect* rect);
  void RedrawSelection(CzvToolBar* bar);
  // Mouse input of a bar while customising, in the bar's coordinates (MK_* flags); true
  // when the customisation took it.
  bool OnToolBarLButtonDown(CzvToolBar* bar, unsigned flags, int x, int y);
  bool OnToolBarMouseMove(CzvToolBar* bar, unsigned flags, int x, int y);
  bool OnToolBarLButtonUp(CzvToolBar* bar, unsigned flags, int x, int y);
  // Asks for a name (dialog 319) and makes an empty user toolbar with the next free user
  // id; null without a free id, on Cancel, for an empty name or a name in use (refused
  // with a message).
  CzvToolBar* NewUserToolBar();
  // Removes a bar of the user-toolbar range from the frame and deletes it.
  void RemoveUserBar(CzvToolBar* bar);
  void SetLargeButtons(bool on);
  // The customisable bar under a screen point (the palette included), or null.
  CzvToolBar* BarAt(QPoint global) const;

 private:
  // Removes the user toolbar with the id once control is back in the loop, when it is
  // still empty.
  void RemoveWhenEmpty(int id);

  qui::CMDIFrameWnd* frame_ = nullptr;
  qui::CMDIFrameWnd* host_ = nullptr;
  std::unique_ptr<CzvPopupFrame> popupFrame_;
  std::vector<std::unique_ptr<CzvToolBar>> bars_;
  std::vector<MasterCommand> master_;
  std::vector<ComboWidth> comboWidths_;
  std::vector<BitmapListEntry> normalList_, groupList_;
  qui::CSize buttonSize_{24, 23}, imageSize_{16, 16};
  bool largeButtons_ = false;
  unsigned hostMessage_ = 0;
  bool customizing_ = false;
  CzvToolBarPopup* activePopup_ = nullptr;
  PopupClock* popupClock_ = nullptr;
  BitmapLoader loader_;
  std::vector<CzvToolBar*> hiddenFloating_;  // floating bars held back until ShowFloatingBars
  class QObject* clickWatcher_ = nullptr;
  // Customisation state.
  bool dragLock_ = true;
  int dragState_ = 0;
  QLabel* description_ = nullptr;
  CzvToolBar* selectedBar_ = nullptr;
  int selectedIndex_ = -1;
  qui::CRect selectedRect_, dragFrame_;
  qui::CPoint dragStart_;
  QPointer<QRubberBand> selectionBand_;  // on the selected bar
  QPointer<QRubberBand> dragBand_;       // a screen window: the drag crosses bars
};

}  // namespace quillarc
