// The customisable toolbar: a control bar built from a description, whose buttons are
// image buttons (one glyph per position in the bar's own image strip), separators,
// embedded controls (combo box, edit box, label, or a control the host supplies) and
// popup-group buttons that open a group of related commands. Every toolbar belongs to
// a toolbar manager, which answers its questions about glyphs, widths and the host.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "qui/frame.h"

class QToolButton;

namespace quillarc {

class CzvToolBarManager;

// A glyph picture with the standard button colours (face 0xC0C0C0, shadow 0x808080,
// highlight white) replaced by the current system colours.
QImage MapToSystemColors(QImage image);

// The short name of a command (its string after the first line break): its tooltip.
std::string CommandShortName(unsigned id);

// Button data word.
enum : std::uint32_t {
  kCtrlKindMask = 0xF,
  kCtrlNone = 0,
  kCtrlCombo = 1,
  kCtrlEdit = 2,
  kCtrlLabel = 3,
  kCtrlHost = 4,
  kButtonNoDrag = 0x10,
  kButtonNoResize = 0x20,
  kButtonGroup = 0x40,  // bits 24-31: the popup group's bar id
  kComboDropList = 0x100,
  kComboOwnerDrawFixed = 0x200,
  kComboSort = 0x400,
  kComboAutoHScroll = 0x800,
};
inline std::uint32_t GroupButtonData(unsigned groupId) { return (groupId << 24) | kButtonGroup; }

// Button state and style bits of a live button record.
enum : std::uint8_t {
  kStateChecked = 0x1,
  kStatePressed = 0x2,
  kStateEnabled = 0x4,
  kStateHidden = 0x8,
  kStateIndeterminate = 0x10,
  kStateWrap = 0x20
};
enum : std::uint8_t { kStyleSeparator = 0x1 };

// Layout requests of CalcDynamicLayout.
enum : unsigned {
  LM_STRETCH = 0x01,
  LM_HORZ = 0x02,
  LM_MRUWIDTH = 0x04,
  LM_HORZDOCK = 0x08,
  LM_VERTDOCK = 0x10,
  LM_LENGTHY = 0x20,
  LM_COMMIT = 0x40
};

// Bar options.
enum : std::uint32_t { kBarSidesMask = 0xF000, kBarStretch = 0x100000, kBarNotCustomizable = 0x200000 };

struct CzvToolbarEntry {
  std::int32_t id;     // 0: separator
  std::uint32_t data;  // button data word
};

struct CzvToolbarInfo {
  std::string title;  // CP932
  std::int32_t count = 0;
  const CzvToolbarEntry* entries = nullptr;  // not owned
  std::int32_t id = -1;
};

// A live button: image index (a control's width for a control placeholder), command
// id, state, style and data word.
struct ToolButtonRecord {
  int image = 0;
  unsigned id = 0;
  std::uint8_t state = kStateEnabled;
  std::uint8_t style = 0;
  std::uint32_t data = 0;
};

class CzvToolBar : public qui::CControlBar {
 public:
  CzvToolBar();
  ~CzvToolBar() override;

  // Creates the bar from the description (see the manager for the frame it docks in);
  // true at once when the frame already has a bar with the id.
  bool CreateFromInfo(CzvToolBarManager* manager, const CzvToolbarInfo& info, unsigned style, unsigned barOptions,
                      int nextToId);

  // Buttons are added, inserted and deleted with their controls when asked; a deletion
  // that leaves a plain separator at either end removes it too.
  bool AddButtons(int count, const ToolButtonRecord* records, bool reposition, bool createControls);
  int InsertButton(int index, ToolButtonRecord record, bool reposition, bool createControl);
  bool DeleteButton(int index, bool keepFixed, bool reposition, bool destroyControl);
  void SetButtonData(int index, std::uint32_t data);
  // Gives the button at index another command, keeping its data word (last used command).
  void SetButtonCommand(int index, unsigned id);
  // Moves button from to position to (counted before the move), keeping its widget.
  void MoveButton(int from, int to);

  // The control of button index by its control kind: a combo box, an edit box, a label or
  // the host's control (asked for through the bar notification). width < 0: the slot's
  // width; a combo narrower than 36 takes the manager's combo width of its command (while
  // customising, the customising width when a width was given). Nothing when the bar
  // already has a child with the button's command id; false when the host gave none.
  bool CreateButtonControl(int index, int width, int dropHeight);
  // Gives the control of button index the width (at least 36).
  void ResizeControl(int index, int width);
  // Shows every control in its slot, centred vertically; relayout recomputes the bar's size.
  void RepositionControls(bool relayout);
  // The docked size of the bar: its buttons in one row (horizontal) or one column, up to
  // 3000 pixels long when stretched. A bar lower than one button keeps the height of a
  // one-row bar (remembered from the last bar lower than two buttons).
  qui::CSize CalcFixedLayout(bool stretch, bool horizontal);
  // The size for a layout request (LM_*): docked requests without a length, most recently
  // used width or commit are CalcFixedLayout's; otherwise the buttons wrap into rows no
  // longer than length (columns no higher with LM_LENGTHY), and a commit marks the wraps.
  qui::CSize CalcDynamicLayout(int length, unsigned mode);
  // True when the bar's id lies in the user-toolbar or popup-group id range.
  bool IsUserOrGroupBar() const;
  // Where a button dragged within its own bar lands: index is the dragged button, dropped
  // its rectangle at the drop (bar coordinates). Separators are inserted or removed on the
  // way; the result is the button's new index, or -1 when the rectangle misses the bar.
  int GetDropIndex(int index, const qui::CRect& dropped);
  // The bar's palette message (the customising page's palette posts it; 0 for a bar).
  void SetPaletteMessage(unsigned message) { paletteMessage_ = message; }
  unsigned PaletteMessage() const { return paletteMessage_; }
  int ButtonCount() const { return static_cast<int>(slots_.size()); }
  const ToolButtonRecord* Button(int index) const;
  unsigned GetButtonId(int index) const;
  int GetGroupId(int index) const;
  QWidget* GetButtonControl(int index) const;
  QWidget* GetButtonWidget(int index) const;
  std::string GetTitle() const { return GetWindowText(); }
  // A control's own rectangle (without slot) or the button slot, in bar coordinates.
  qui::CRect GetButtonRect(int index, bool slot) const;
  // The button under the point, -1 none, -2 none and nearer the far end.
  int HitTest(int x, int y) const;

  bool RefreshImages(bool rebuild = false, bool forceSmall = false);
  bool BuildImageStrip(bool large);
  const QImage& Strip() const { return smallStrip_; }

  virtual bool IsPalette() const { return paletteMessage_ != 0; }
  virtual bool IsPopup() const { return false; }
  bool IsCustomizable() const { return (barOptions_ & kBarNotCustomizable) == 0; }
  unsigned BarOptions() const { return barOptions_; }
  int NextToId() const { return nextToId_; }
  // The side the bar docks at on a first start: its style's alignment within its sides.
  unsigned StartSide() const;
  int HotIndex() const { return hotIndex_; }
  void UpdateHotButton(int index);
  CzvToolBarManager* Manager() const { return manager_; }

  // A button was clicked: its command goes to the manager's host.
  virtual void OnButtonClicked(int index);
  // Command 1000 + n toggles the manager's n-th bar; false for other commands.
  bool OnCommand(unsigned id);
  void OnUpdateCmdUI(qui::CMDIFrameWnd* target) override;

 protected:
  // Where the bar's toolkit widget is made: docked in the frame, or inside a popup.
  virtual bool MakeWindow(const CzvToolbarInfo& info);
  // Puts the slot's widget at its place in the bar.
  virtual void PlaceSlot(int index);
  virtual void UnplaceSlot(int index);

  struct Slot {
    ToolButtonRecord record;
    QWidget* widget = nullptr;        // button, separator or control
    class QAction* action = nullptr;  // its place in a docked bar
  };
  std::vector<Slot> slots_;

 private:
  ToolButtonRecord Normalised(ToolButtonRecord record) const;
  QWidget* MakeSlotWidget(const ToolButtonRecord& record, bool createControl, int width);
  QWidget* MakeControl(const ToolButtonRecord& record, int width);
  void ApplyIcon(int index);
  void WatchButton(QWidget* button);
  bool PlainSeparator(int index) const;
  void DropEndSeparators();
  // The toolkit bar keeps at least the height CalcFixedLayout gives (an emptied bar stays
  // one row high).
  void ApplyLayout();
  // The slots' sizes along and across the bar, wrapped into rows of at most length.
  qui::CSize WrapLayout(int length, bool horizontal, bool commit);

  unsigned paletteMessage_ = 0;
  CzvToolBarManager* manager_ = nullptr;
  int nextToId_ = 0;
  int hotIndex_ = -1;
  QImage smallStrip_;
  QImage largeStrip_;
  unsigned barOptions_ = 0;
  unsigned style_ = 0;
  class QObject* watcher_ = nullptr;
};

}  // namespace quillarc
