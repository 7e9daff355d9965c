/*
 * Runs a main window's toolbars: hover popups for button groups, a saved layout, and a customising
 * mode in which buttons are dragged between bars. The manager owns ordinary bars and popup groups
 * in one list, and the groups share one frame window, one timer and one active-popup pointer.
 * Pointer input from a bar goes to OnToolBarPointer, which opens or closes a group at once or
 * through the frame's timer, while an application-wide event filter closes it on outside clicks.
 * In customising mode the press, move and release handlers work on one shared selection and drag
 * state. The id ranges must be set before popup groups are added, because creating a group
 * searches them.
 */
#include "ui/toolbar_manager.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/text.h"
#include "ui/tbarcustomize.h"

namespace quillarc {
namespace {

constexpr unsigned kPopupTimer = 123;
constexpr unsigned kShowDelayMs = 600;
constexpr unsigned kHideDelayMs = 400;
constexpr int kPopupColumns = 5;

struct IdRanges {
  int userFirst = 0, userLast = 0, groupFirst = 0, groupLast = 0, commandFirst = 0, commandLast = 0;
};
// One set for the whole process, shared by all managers and all zero until SetIdRanges runs.
IdRanges& Ranges() {
  static IdRanges ranges;
  return ranges;
}

// Watches the open popup in place of a mouse capture: the pointer leaving it, presses
// anywhere else (the popup closes and the press goes on to the window under the pointer)
// and releases on the popup off its buttons (it closes).
class PopupWatcher : public QObject {
 public:
  explicit PopupWatcher(CzvToolBarManager* manager) : manager_(manager) {}
  // Installed on the application object, so it sees events meant for any object. It returns false
  // in each case, which lets the event travel on to its receiver after the popup has reacted.
  bool eventFilter(QObject* watched, QEvent* event) override {
    CzvToolBarPopup* popup = manager_->ActivePopup();
    CzvPopupFrame* frame = manager_->PopupFrame();
    if (!popup || !popup->IsShown() || !frame || !frame->GetWidget()) return false;
    QWidget* frameWidget = frame->GetWidget();
    if (event->type() == QEvent::Leave && watched == frameWidget) {
      manager_->OnPopupPointerLeft();
    } else if (event->type() == QEvent::MouseButtonPress) {
      // Mouse events also pass through here for objects that are not widgets, such as native
      // window objects; the cast gives null for those and they are ignored.
      auto* widget = qobject_cast<QWidget*>(watched);
      // A press inside the frame leaves the popup open, so the button under it can still complete
      // its click.
      if (widget && widget->window() != frameWidget) popup->ShowPopup(false, nullptr, -1, false);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* widget = qobject_cast<QWidget*>(watched);
      QWidget* bar = popup->GetWidget();
      if (widget && bar && widget->window() == frameWidget) {
        // Hit-tested: a release on a disabled button reaches its parents, and keeps the popup.
        const QPoint at = bar->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        if (popup->HitTest(at.x(), at.y()) < 0) popup->ShowPopup(false, nullptr, -1, false);
      }
    }
    return false;
  }

 private:
  CzvToolBarManager* manager_;
};

}  // namespace

// ---- the popup frame ----

bool CzvPopupFrame::Create() {
  auto* widget =
      new qui::WndWidget<QWidget>(this, nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Keeps the main window active while the popup appears, so keyboard focus is not pulled away by
  // hovering.
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  widget->setWindowTitle(QStringLiteral("Popup"));
  widget->setMouseTracking(true);
  // The label is a child of the frame widget and is destroyed with it.
  caption_ = new QLabel(widget);
  caption_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setProperty("qui.ctrlId", 0xFFFFu);
  return AttachWidget(widget);
}

// Holds one pending request at a time. A repeat for the same popup, owner and direction only
// updates the index and lets the countdown run: a show asked for at 0 ms and again at 200 ms still
// fires at 600 ms. Anything else replaces the request, and a null popup just cancels it.
void CzvPopupFrame::ArmTimer(bool show, CzvToolBarPopup* popup, CzvToolBar* owner, int index) {
  if (popup && popup == pendingPopup_ && owner == pendingOwner_) {
    pendingIndex_ = index;
    if (timerArmed_ && pendingShow_ == show) return;
  }
  if (timerArmed_) StopTimer();
  timerArmed_ = false;
  pendingPopup_ = popup;
  pendingOwner_ = owner;
  pendingIndex_ = index;
  pendingShow_ = show;
  // A show needs an owner and a button index to check against when the time is up; a hide needs
  // only the popup, as ShowPopup passes no owner for it.
  if (popup && (!show || (owner && index >= 0))) timerArmed_ = StartTimer(show ? kShowDelayMs : kHideDelayMs);
}

// An injected clock calls OnTimer with the same id the window timer uses, so both sources run
// through the same code.
bool CzvPopupFrame::StartTimer(unsigned ms) {
  if (!clock_) return SetTimer(kPopupTimer, ms) != 0;
  clock_->Start(ms, [this] { OnTimer(kPopupTimer); });
  return true;
}

void CzvPopupFrame::StopTimer() {
  if (clock_)
    clock_->Stop();
  else
    KillTimer(kPopupTimer);
}

void CzvPopupFrame::OnTimer(unsigned id) {
  if (id != kPopupTimer) return;
  // Stopped before anything else, so that a request fires once.
  StopTimer();
  timerArmed_ = false;
  CzvToolBarPopup* popup = pendingPopup_;
  CzvToolBar* owner = pendingOwner_;
  int index = pendingIndex_;
  bool show = pendingShow_;
  // The request is copied and cleared before it is carried out, because ShowPopup ends by calling
  // ArmTimer itself and would otherwise meet the old values there.
  pendingPopup_ = nullptr;
  pendingOwner_ = nullptr;
  pendingIndex_ = -1;
  if (!popup || !manager_) return;
  if (show) {
    // Only when the pointer is still over the anchor button (hit-tested, so a disabled
    // group button, which is never hot, opens its group too).
    if (owner && index >= 0 && owner->GetWidget()) {
      QPoint at = owner->GetWidget()->mapFromGlobal(QCursor::pos());
      // If the pointer has moved to another button during the delay, the show request is simply
      // dropped.
      if (owner->HitTest(at.x(), at.y()) == index) popup->ShowPopup(true, owner, index, false);
    }
  } else {
    popup->ShowPopup(false, nullptr, -1, false);
  }
}

void CzvPopupFrame::SetCaption(const std::string& text) {
  if (caption_) caption_->setText(qui::ToQt(text));
}

std::string CzvPopupFrame::Caption() const { return caption_ ? qui::FromQt(caption_->text()) : std::string(); }

// ---- popup groups ----

bool CzvToolBarPopup::MakeWindow(const CzvToolbarInfo& info) {
  // The first group to be created brings the shared frame into being; later groups get the same
  // one.
  CzvPopupFrame* frame = Manager()->EnsurePopupFrame();
  // The frame's command-UI pass enables and checks the group's buttons as any bar's.
  if (!frame || !CreateInside(frame->GetWidget(), static_cast<unsigned>(info.id), info.title, Manager()->Frame()))
    return false;
  // A tool bar lays its widgets out in a single line, so the buttons sit on a plain child widget
  // where LayoutPopup can place them in rows.
  grid_ = new QWidget(ToolBar());
  ToolBar()->addWidget(grid_);
  ToolBar()->setContentsMargins(2, 2, 2, 2);
  // Starts hidden because the frame is shared: the one bar not hidden tells which group the frame
  // is showing.
  ToolBar()->hide();
  return true;
}

// The free-id search only checks that the group range has room; the bar itself takes info.id. With
// the ranges still unset the search gives -1 and no group can be created.
bool CzvToolBarPopup::Create(CzvToolBarManager* manager, const CzvToolbarInfo& info) {
  if (!manager || manager->FindFreeBarId(true) < 0) return false;
  if (!CreateFromInfo(manager, info, 0x5040FFFD, kBarSidesMask, 0)) return false;
  LayoutPopup();
  return true;
}

void CzvToolBarPopup::PlaceSlot(int index) {
  if (QWidget* widget = slots_[static_cast<size_t>(index)].widget) {
    // Changing a widget's parent hides it in Qt, hence the show() that follows.
    widget->setParent(grid_);
    widget->show();
  }
  LayoutPopup();
}

void CzvToolBarPopup::UnplaceSlot(int index) {
  // Deletion waits for the event loop, so a button can be removed while one of its own events is
  // being handled. The pointer is cleared at once, and LayoutPopup then skips the slot.
  if (QWidget* widget = slots_[static_cast<size_t>(index)].widget) widget->deleteLater();
  slots_[static_cast<size_t>(index)].widget = nullptr;
}

// Places the buttons in rows of five and sizes the grid to fit. With 7 buttons, index 4 gets the
// wrap flag, index 6 lands in column 1 of row 1, and the grid is 5 buttons wide and 2 high. An
// empty group still gets a 1 by 1 grid.
void CzvToolBarPopup::LayoutPopup() {
  if (!grid_) return;
  qui::CSize button = Manager()->ButtonSize();
  int rows = 0;
  for (int i = 0; i < ButtonCount(); ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    // Every fifth button ends a row.
    if (i % kPopupColumns == kPopupColumns - 1)
      slot.record.state |= kStateWrap;
    else
      slot.record.state &= static_cast<std::uint8_t>(~kStateWrap);
    if (slot.widget) slot.widget->move((i % kPopupColumns) * button.cx, (i / kPopupColumns) * button.cy);
    rows = i / kPopupColumns + 1;
  }
  int columns = std::min(ButtonCount(), kPopupColumns);
  grid_->setFixedSize(std::max(1, columns * button.cx), std::max(1, rows * button.cy));
  ToolBar()->adjustSize();
}

// Both tests are needed: the frame may be visible on behalf of another group, and a bar may be
// left unhidden inside a hidden frame.
bool CzvToolBarPopup::IsShown() const {
  CzvPopupFrame* frame = Manager() ? Manager()->PopupFrame() : nullptr;
  return frame && frame->IsWindowVisible() && ToolBar() && !ToolBar()->isHidden();
}

// Shows or hides the group; anchor is the index of the button in owner that it opens from. With
// delayed set, it only arms the frame's timer, which later calls back here without the delay. An
// undelayed call acts at once and cancels whatever was pending.
void CzvToolBarPopup::ShowPopup(bool show, CzvToolBar* owner, int anchor, bool delayed) {
  CzvToolBarManager* manager = Manager();
  CzvPopupFrame* frame = manager ? manager->PopupFrame() : nullptr;
  if (!frame || !IsWindow()) return;
  if (delayed) {
    // A delayed request for the state the popup is already in does nothing, and leaves a countdown
    // in the other direction running.
    if (show != IsShown()) {
      frame->ArmTimer(show, this, owner, anchor);
      // Made active before it is visible, so that OnToolBarPointer can find the waiting popup and
      // cancel it when the pointer moves off the group button.
      if (show) manager->SetActivePopup(this);
    }
    return;
  }
  QWidget* frameWidget = frame->GetWidget();
  if (show) {
    if (!IsShown()) {
      // The frame is shared, so the bars of the other groups have to go before this one appears in
      // it.
      for (int i = 0; i < manager->BarCount(); ++i)
        if (CzvToolBar* other = manager->GetBar(i); other && other->IsPopup() && other != this && other->ToolBar())
          other->ToolBar()->hide();
      ToolBar()->show();
      ToolBar()->adjustSize();
      QSize bar = ToolBar()->sizeHint();
      ToolBar()->setGeometry(0, 0, bar.width(), bar.height());
      // The caption runs below the buttons. For a bar 44 high and text 14 high it starts at y 46
      // and is 17 high, ending at 63, which is the frame height computed below (44 + 14 + 5).
      int textHeight = frame->CaptionLine()->fontMetrics().height();
      frame->CaptionLine()->setGeometry(2, bar.height() + 2, std::max(1, bar.width() - 4), textHeight + 3);
      int w = bar.width(), h = bar.height() + textHeight + 5;
      // Place next to the anchor by the owner's side.
      qui::CRect slot = owner ? owner->GetButtonRect(anchor, true) : qui::CRect();
      QPoint topLeft =
          owner && owner->GetWidget() ? owner->GetWidget()->mapToGlobal(QPoint(slot.left, slot.top)) : QPoint();
      qui::CRect a(topLeft.x(), topLeft.y(), topLeft.x() + slot.Width(), topLeft.y() + slot.Height());
      // Starts below the anchor with left edges aligned, which suits a bar docked at the top. The
      // other docked sides open towards the middle of the window: on a bottom bar, an anchor top
      // of 700 and a height of 63 give y 637.
      int x = a.left, y = a.bottom;
      switch (owner ? owner->DockedSide() : 0u) {
        case qui::CBRS_ALIGN_BOTTOM: y = a.top - h; break;
        case qui::CBRS_ALIGN_LEFT:
          x = a.right;
          y = a.top;
          break;
        case qui::CBRS_ALIGN_RIGHT:
          x = a.left - w;
          y = a.top;
          break;
        case qui::CBRS_ALIGN_TOP: break;
        default: {
          QWidget* main = manager->Frame() ? manager->Frame()->GetWidget() : nullptr;
          QSize client = main ? main->size() : QSize(w, h);
          if (x + w > client.width()) x = a.right - w;
          if (y + h > client.height()) y = a.top - h;
          break;
        }
      }
      // OnToolBarPointer compares these two with the button under the pointer to decide whether
      // the popup stays open.
      owner_ = owner;
      anchor_ = anchor;
      manager->SetActivePopup(this);
      frame->SetCaption(GetTitle());
      frameWidget->setGeometry(x, y, w, h);
      frameWidget->show();
      frameWidget->raise();
    }
  } else if (IsShown() || frameWidget->isVisible()) {
    ToolBar()->hide();
    frameWidget->hide();
    frame->SetCaption(std::string());
    owner_ = nullptr;
    anchor_ = -1;
    // Cleared only if this group is still the active one, so closing a group cannot drop the
    // registration of another that has taken over.
    if (manager->ActivePopup() == this) manager->SetActivePopup(nullptr);
  } else if (manager->ActivePopup() == this) {
    manager->SetActivePopup(nullptr);
  }
  // A direct show or hide overrides any waiting request; without this an earlier countdown could
  // still close or open the popup afterwards.
  frame->ArmTimer(false, nullptr, nullptr, -1);
}

void CzvToolBarPopup::OnPointerOver(int index) {
  CzvPopupFrame* frame = Manager() ? Manager()->PopupFrame() : nullptr;
  if (!frame) return;
  // An id of 0 brings back the group's title in place of a command name.
  unsigned id = GetButtonId(index);
  frame->SetCaption(id ? CommandShortName(id) : GetTitle());
}

void CzvToolBarPopup::OnButtonClicked(int index) {
  // The popup is closed before the command runs, since its frame stays on top and would cover a
  // dialog the command opens.
  ShowPopup(false, nullptr, -1, false);
  CzvToolBar::OnButtonClicked(index);
}

// ---- the manager ----

CzvToolBarManager::CzvToolBarManager() = default;

// The order matters. The event filter calls into the manager, so it goes first; the popup bars
// live inside the frame's window, so the bars are destroyed before the frame.
CzvToolBarManager::~CzvToolBarManager() {
  if (clickWatcher_) {
    qApp->removeEventFilter(clickWatcher_);
    delete clickWatcher_;
  }
  activePopup_ = nullptr;
  bars_.clear();
  if (popupFrame_) popupFrame_->ForgetManager();
  popupFrame_.reset();
}

// Has to run before AddPopupGroup, which fails while the group range is empty, and before users
// can create bars of their own.
void CzvToolBarManager::SetIdRanges(int userFirst, int userLast, int groupFirst, int groupLast, int commandFirst,
                                    int commandLast) {
  Ranges() = {userFirst, userLast, groupFirst, groupLast, commandFirst, commandLast};
}

// Both ends of a range count as inside. SetupBars leaves these bars out of the default layout, and
// RemoveUserBar removes no others.
bool CzvToolBarManager::IsUserOrGroupBarId(int id) {
  const IdRanges& r = Ranges();
  return (id >= r.userFirst && id <= r.userLast && !(r.userFirst == 0 && r.userLast == 0)) ||
         (id >= r.groupFirst && id <= r.groupLast);
}

// Copies the tables into vectors, so the arrays themselves are not needed afterwards. The combo
// list ends at an id of 0 and the bitmap lists at a count of 0 or less. The master table must be
// sorted by ascending id, because GetImageIndex relies on that. Without a host, the frame receives
// the notifications.
bool CzvToolBarManager::Init(qui::CMDIFrameWnd* frame, qui::CMDIFrameWnd* host, int commandCount,
                             const MasterCommand* master, const ComboWidth* comboWidths, unsigned hostMessage,
                             const BitmapListEntry* normalList, const BitmapListEntry* groupList, qui::CSize buttonSize,
                             qui::CSize imageSize, BitmapLoader loader) {
  frame_ = frame;
  host_ = host ? host : frame;
  master_.assign(master, master + std::max(commandCount, 0));
  comboWidths_.clear();
  for (const ComboWidth* c = comboWidths; c && c->id != 0; ++c) comboWidths_.push_back(*c);
  hostMessage_ = hostMessage;
  normalList_.clear();
  groupList_.clear();
  for (const BitmapListEntry* e = normalList; e && e->count > 0; ++e) normalList_.push_back(*e);
  for (const BitmapListEntry* e = groupList; e && e->count > 0; ++e) groupList_.push_back(*e);
  buttonSize_ = buttonSize;
  imageSize_ = imageSize;
  loader_ = std::move(loader);
  // No user toolbar outlives a run: nothing to load, large buttons off.
  largeButtons_ = false;
  return true;
}

// A bar that cannot be created is dropped without notice. The order of calls matters: it sets the
// indexes GetBar uses, and a bar with a nextToId joins that bar's row only if the other was added
// earlier.
void CzvToolBarManager::AddToolBar(int id, const std::string& title, int count, const CzvToolbarEntry* entries,
                                   unsigned style, unsigned barOptions, int nextToId) {
  CzvToolbarInfo info{title, count, entries, id};
  auto bar = std::make_unique<CzvToolBar>();
  if (bar->CreateFromInfo(this, info, style, barOptions, nextToId)) bars_.push_back(std::move(bar));
}

// Groups go into the same list as ordinary bars, so a button's group id is resolved with FindBar
// and must not equal the id of an ordinary bar.
void CzvToolBarManager::AddPopupGroup(int id, const std::string& title, int count, const CzvToolbarEntry* entries) {
  CzvToolbarInfo info{title, count, entries, id};
  auto bar = std::make_unique<CzvToolBarPopup>();
  if (bar->Create(this, info)) bars_.push_back(std::move(bar));
}

// Creates the frame on first use, together with the event filter that serves it. After a failure
// popupFrame_ is empty again, so the next call makes a new attempt.
CzvPopupFrame* CzvToolBarManager::EnsurePopupFrame() {
  if (!popupFrame_) {
    popupFrame_ = std::make_unique<CzvPopupFrame>(this);
    popupFrame_->SetClock(popupClock_);
    if (!popupFrame_->Create()) {
      popupFrame_.reset();
      return nullptr;
    }
    clickWatcher_ = new PopupWatcher(this);
    qApp->installEventFilter(clickWatcher_);
  }
  return popupFrame_.get();
}

void CzvToolBarManager::SetPopupClock(PopupClock* clock) {
  if (popupFrame_) {
    // The pending request is cancelled while the old clock is still set; after the switch,
    // StopTimer would reach only the new clock and the old one could still fire.
    popupFrame_->ArmTimer(false, nullptr, nullptr, -1);
    popupFrame_->SetClock(clock);
  }
  popupClock_ = clock;
}

// With reload false, it builds the default layout and then applies the saved state over it. With
// reload true, it applies only the saved state and writes it back. Returns false when there are no
// bars or no main window.
bool CzvToolBarManager::SetupBars(bool reload) {
  if (bars_.empty()) return false;
  QMainWindow* main = frame_ ? frame_->MainWindow() : nullptr;
  if (!main) return false;
  if (!reload) {
    // First-start layout: each bar on its own row at its first allowed side, except a
    // bar docked after another, which follows that one in its row.
    std::vector<std::vector<CzvToolBar*>> rows;
    for (const auto& bar : bars_) {
      if (bar->IsPopup() || IsUserOrGroupBarId(static_cast<int>(bar->BarId()))) continue;
      bool placed = false;
      for (auto& row : rows) {
        // Bars A, B next to A, C, and D next to A give the rows A B D and C: a match anywhere in
        // the row appends the bar at its end. A nextToId that matches nothing so far starts a row
        // of its own.
        if (bar->NextToId() != 0 && std::find_if(row.begin(), row.end(), [&](CzvToolBar* b) {
                                      return static_cast<int>(b->BarId()) == bar->NextToId();
                                    }) != row.end()) {
          row.push_back(bar.get());
          placed = true;
          break;
        }
      }
      if (!placed) rows.push_back({bar.get()});
    }
    for (const auto& row : rows) {
      // The first bar decides the side for its whole row.
      unsigned side = row.front()->StartSide();
      Qt::ToolBarArea area = side == qui::CBRS_ALIGN_TOP      ? Qt::TopToolBarArea
                             : side == qui::CBRS_ALIGN_BOTTOM ? Qt::BottomToolBarArea
                             : side == qui::CBRS_ALIGN_LEFT   ? Qt::LeftToolBarArea
                                                              : Qt::RightToolBarArea;
      // The break makes the row start on a new line instead of continuing the previous one in that
      // area.
      main->addToolBarBreak(area);
      for (CzvToolBar* bar : row) main->addToolBar(area, bar->ToolBar());
    }
  }
  // At start floating bars wait for the shown window; a reload shows them at once.
  LoadBarState(reload);
  if (reload) SaveState();
  return true;
}

// Applies the saved layout and, unless told to show floating bars, hides those that came back
// visible and remembers them for ShowFloatingBars. Bars the saved state had hidden are not
// remembered and so stay hidden.
bool CzvToolBarManager::LoadBarState(bool showFloatingFrames) {
  if (!frame_) return false;
  bool loaded = frame_->LoadBarState(GetProfileName());
  hiddenFloating_.clear();
  for (const auto& bar : bars_) {
    if (bar->IsPopup() || !bar->ToolBar() || !bar->ToolBar()->isFloating() || bar->ToolBar()->isHidden()) continue;
    if (!showFloatingFrames) {
      bar->ToolBar()->hide();
      hiddenFloating_.push_back(bar.get());
    }
  }
  return loaded;
}

// Meant for when the main window is visible. The list is emptied, so a second call changes
// nothing.
void CzvToolBarManager::ShowFloatingBars() {
  for (CzvToolBar* bar : hiddenFloating_)
    if (bar->ToolBar()) bar->ToolBar()->show();
  hiddenFloating_.clear();
}

void CzvToolBarManager::SaveState() const {
  if (!frame_) return;
  // Bars held back before their first showing are saved as they will be shown.
  for (CzvToolBar* bar : hiddenFloating_)
    if (bar->ToolBar()) bar->ToolBar()->show();
  frame_->SaveBarState(GetProfileName());
  // Hidden again but kept in the list, so that ShowFloatingBars still brings them up later.
  for (CzvToolBar* bar : hiddenFloating_)
    if (bar->ToolBar()) bar->ToolBar()->hide();
}

CzvToolBar* CzvToolBarManager::GetBar(int index) const {
  return index >= 0 && index < BarCount() ? bars_[static_cast<size_t>(index)].get() : nullptr;
}

// Searches ordinary bars and popup groups alike, and gives null for an unknown id.
CzvToolBar* CzvToolBarManager::FindBar(int id) const {
  for (const auto& bar : bars_)
    if (static_cast<int>(bar->BarId()) == id) return bar.get();
  return nullptr;
}

CzvToolBar* CzvToolBarManager::FindBarByTitle(const std::string& title) const {
  for (const auto& bar : bars_)
    if (bar->GetTitle() == title) return bar.get();
  return nullptr;
}

// Looks up a command's image in a table sorted by id: strides of a twentieth of the table find a
// start, then a linear scan finishes. With 100 entries of ids 1 to 100 and id 38, the stride is 5,
// the start is index 35 (id 36), and the match is index 37. Unknown ids give 0.
int CzvToolBarManager::GetImageIndex(unsigned commandId) const {
  if (commandId == 0) return 8;
  size_t count = master_.size();
  size_t start = 0;
  size_t step = count / 20;
  // Tables of fewer than 20 entries have a stride of 0, which would never advance, so they get the
  // linear scan alone.
  if (step >= 1)
    for (size_t p = 0; p < count && master_[p].id < commandId; p += step) start = p;
  for (size_t p = start; p < count && master_[p].id <= commandId; ++p)
    if (master_[p].id == commandId) return master_[p].image;
  return 0;
}

int CzvToolBarManager::GetComboWidth(int commandId) const {
  for (const auto& c : comboWidths_)
    if (c.id == commandId) return c.width;
  return 0;
}

// Returns the lowest unused id, or -1 if there is none. The end of the range is not handed out: a
// range of 10 to 12 yields 10 or 11.
int CzvToolBarManager::FindFreeBarId(bool popupRange) const {
  const IdRanges& r = Ranges();
  int first = popupRange ? r.groupFirst : r.userFirst, last = popupRange ? r.groupLast : r.userLast;
  for (int id = first; id < last; ++id)
    if (!FindBar(id)) return id;
  return -1;
}

// The bar's pointer travels in the message's first parameter. A posted message returns before the
// host has handled it; a sent one waits for the host. A message number of 0 turns notifications
// off.
void CzvToolBarManager::NotifyHost(CzvToolBar* bar, qui::LPARAM value, bool post) {
  // The palette tells its own parent (the customising page), which listens to nothing.
  if (bar && bar->IsPalette()) return;
  if (!host_ || hostMessage_ == 0) return;
  auto wParam = reinterpret_cast<qui::WPARAM>(bar);
  if (post)
    host_->PostMessage(hostMessage_, wParam, value);
  else
    host_->SendMessage(hostMessage_, wParam, value);
}

// Makes group buttons show the command last used. If group 200 holds commands 5 and 6 and 6 is
// used, a bar button for group 200 that showed 5 now shows 6. The groups containing the command
// are collected first, since several may hold it.
void CzvToolBarManager::OnCommandUsed(unsigned commandId) {
  if (!popupFrame_) return;
  std::vector<int> groups;
  for (const auto& bar : bars_) {
    if (!bar->IsPopup()) continue;
    for (int i = 0; i < bar->ButtonCount(); ++i)
      if (bar->GetButtonId(i) == commandId) groups.push_back(static_cast<int>(bar->BarId()));
  }
  if (groups.empty()) return;
  for (const auto& bar : bars_) {
    if (bar->IsPopup()) continue;
    bool changed = false;
    for (int i = 0; i < bar->ButtonCount(); ++i) {
      int group = bar->GetGroupId(i);
      // Buttons already showing the command are left out, so that bars where nothing changes do
      // not rebuild their images.
      if (group && std::find(groups.begin(), groups.end(), group) != groups.end() && bar->GetButtonId(i) != commandId) {
        bar->SetButtonCommand(i, commandId);
        changed = true;
      }
    }
    if (changed) bar->RefreshImages(true);
  }
}

void CzvToolBarManager::ShowGroupPopup(CzvToolBar* bar, int index, bool delayed) {
  // The cast also rejects an id that belongs to an ordinary bar, as well as a failed search.
  auto* group = dynamic_cast<CzvToolBarPopup*>(FindBar(bar->GetGroupId(index)));
  if (!group) return;
  // Closes the other group at once, including one that is only waiting for its delay, which
  // cancels its timer.
  if (activePopup_ && activePopup_ != group) activePopup_->ShowPopup(false, nullptr, -1, false);
  group->ShowPopup(true, bar, index, delayed);
}

// Receives the button under the pointer, with a negative index when there is none. The immediate
// flag skips the delays. Popup bars and customising mode are left out, so hovering opens nothing
// while buttons are being edited.
void CzvToolBarManager::OnToolBarPointer(CzvToolBar* bar, int index, bool immediate) {
  if (customizing_ || !bar || bar->IsPopup()) return;
  CzvToolBarPopup* popup = activePopup_;
  if (popup && popup->IsShown()) {
    // The open popup decides: its anchor keeps it (a close already on its way stays on
    // its way), another group button of its owner takes over at once, anything else
    // closes it 400 ms later.
    if (bar == popup->OwnerBar() && index == popup->AnchorIndex()) return;
    // FindBar is asked too, so a group button whose popup was never created is treated like a
    // plain button.
    if (bar == popup->OwnerBar() && index >= 0 && bar->GetGroupId(index) && FindBar(bar->GetGroupId(index))) {
      ShowGroupPopup(bar, index, false);
      return;
    }
    if (immediate)
      popup->ShowPopup(false, nullptr, -1, false);
    else
      popup->ShowPopup(false, nullptr, -1, true);
    return;
  }
  if (index >= 0 && bar->GetGroupId(index) && FindBar(bar->GetGroupId(index))) {
    ShowGroupPopup(bar, index, !immediate);
    return;
  }
  // Here the popup is active but not yet visible: the pointer has reached something other than a
  // group button before the show delay ended. The undelayed hide stops the timer and clears the
  // active popup.
  if (popup) popup->ShowPopup(false, nullptr, -1, false);
}

bool CzvToolBarManager::PointerOnPopup() const {
  QWidget* frame = popupFrame_ ? popupFrame_->GetWidget() : nullptr;
  return frame && frame->isVisible() && frame->geometry().contains(QCursor::pos());
}

void CzvToolBarManager::OnPopupPointerLeft() {
  if (!activePopup_ || !activePopup_->IsShown()) return;
  // Onto its owner bar the bar's own pointer input decides (the anchor keeps the popup).
  if (CzvToolBar* owner = activePopup_->OwnerBar(); owner && owner->GetWidget()) {
    QWidget* bar = owner->GetWidget();
    if (bar->isVisible() && bar->rect().contains(bar->mapFromGlobal(QCursor::pos()))) return;
  }
  activePopup_->ShowPopup(false, nullptr, -1, true);
}

// Groups are left out, so once a group precedes a bar, positions in this list differ from the
// indexes GetBar takes.
std::vector<std::pair<std::string, bool>> CzvToolBarManager::BarListMenu() const {
  std::vector<std::pair<std::string, bool>> items;
  for (const auto& bar : bars_)
    if (!bar->IsPopup()) items.emplace_back(bar->GetTitle(), bar->ToolBar() && !bar->ToolBar()->isHidden());
  return items;
}

// A choice is 100 plus the bar's index in the manager's list, so 103 toggles GetBar(3). Lower
// values, indexes past the end and popup groups are ignored.
void CzvToolBarManager::OnBarListChoice(unsigned choice) {
  if (choice < 100) return;
  unsigned n = choice - 100;
  if (CzvToolBar* bar = GetBar(static_cast<int>(n)); bar && !bar->IsPopup() && bar->ToolBar())
    bar->ToolBar()->setVisible(bar->ToolBar()->isHidden());
}

void CzvToolBarManager::OnToolBarContextMenu(CzvToolBar* bar, qui::CPoint screenPoint) {
  (void)bar;
  if (activePopup_ && activePopup_->IsShown()) return;
  QMenu menu;
  for (int i = 0; i < BarCount(); ++i) {
    CzvToolBar* item = GetBar(i);
    if (item->IsPopup()) continue;
    QAction* action = menu.addAction(qui::ToQt(item->GetTitle()));
    action->setCheckable(true);
    action->setChecked(item->ToolBar() && !item->ToolBar()->isHidden());
    // Uses the index in the full list, not the position in the menu, because skipped groups leave
    // gaps between them.
    action->setData(100 + i);
  }
  if (QAction* chosen = menu.exec(screenPoint.ToQt())) OnBarListChoice(chosen->data().toUInt());
}

// ---- customisation ----

void CzvToolBarManager::SetCustomizing(bool on) {
  customizing_ = on;
  if (on && activePopup_) activePopup_->ShowPopup(false, nullptr, -1, false);
  for (const auto& bar : bars_) bar->UpdateHotButton(-1);
}

// The old selection is dropped first, so an invalid bar or index leaves nothing selected. The
// stored rectangle is in the bar's own coordinates and goes stale when buttons move, which is why
// callers select again after a change.
void CzvToolBarManager::SelectButton(CzvToolBar* bar, int index, bool repaint) {
  ClearSelection(repaint);
  if (!bar || !bar->Button(index)) return;
  selectedBar_ = bar;
  selectedIndex_ = index;
  selectedRect_ = bar->GetButtonRect(index, false);
  if (description_) {
    std::string text;
    if (int group = bar->GetGroupId(index); group && FindBar(group))
      text = FindBar(group)->GetTitle() + " ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ";
    else
      text = qui::LoadString(bar->GetButtonId(index));
    description_->setText(qui::ToQt(text));
  }
  if (repaint) RedrawSelection(bar);
}

void CzvToolBarManager::ClearSelection(bool repaint) {
  (void)repaint;  // the frame is a window of its own: hiding it repaints what it covered
  if (selectionBand_) selectionBand_->hide();
  selectedBar_ = nullptr;
  selectedIndex_ = -1;
  selectedRect_ = qui::CRect();
  if (description_) description_->clear();
}

void CzvToolBarManager::RedrawSelection(CzvToolBar* bar) {
  if (!bar || bar != selectedBar_ || !bar->GetWidget()) return;
  // The drag frame stays on top of the selection frame.
  qui::CRect frame = dragFrame_;
  DrawDragFrame(nullptr);
  // The band is a child of the bar it marks and uses that bar's coordinates, so selecting on
  // another bar needs a new one.
  if (!selectionBand_ || selectionBand_->parentWidget() != bar->GetWidget()) {
    delete selectionBand_.data();
    selectionBand_ = new QRubberBand(QRubberBand::Rectangle, bar->GetWidget());
    // Lets clicks through to the button under the band; otherwise the next press would land on the
    // band itself.
    selectionBand_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  selectionBand_->setGeometry(selectedRect_.ToQt());
  selectionBand_->show();
  selectionBand_->raise();
  if (!frame.IsRectEmpty()) DrawDragFrame(&frame);
}

// The selection and drag frames are rubber-band windows over the bars instead of frames
// inverted on the screen with a pattern brush: a compositing desktop keeps no screen
// contents to invert, and a window erases itself when hidden.
void CzvToolBarManager::DrawDragFrame(const qui::CRect* rect) {
  // A frame equal to the selected rectangle also counts as none, so dragging back to the start
  // hides the band.
  if (!rect || rect->IsRectEmpty() || *rect == selectedRect_ || !selectedBar_ || !selectedBar_->GetWidget()) {
    if (dragBand_) dragBand_->hide();
    dragFrame_ = qui::CRect();
    return;
  }
  if (!dragBand_) {
    // Has no parent, so it is a window of its own that can leave the bar; its position is
    // therefore mapped to the screen below.
    dragBand_ = new QRubberBand(QRubberBand::Rectangle);
    dragBand_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  dragFrame_ = *rect;
  dragBand_->setGeometry(QRect(selectedBar_->GetWidget()->mapToGlobal(rect->ToQt().topLeft()), rect->ToQt().size()));
  dragBand_->show();
}

namespace {

constexpr int kResizeZone = 5;
constexpr int kDragSlop = 2;

// Whether a press at x lies on the resizable right edge of the selected control.
bool OnResizeEdge(const CzvToolBar* bar, int index, const qui::CRect& rect, int x) {
  const ToolButtonRecord* r = bar->Button(index);
  // The zone is the last five pixels inside the edge: with a right edge of 100, x from 95 to 99
  // counts. Plain buttons have no control and are never resized.
  return r && bar->GetButtonControl(index) && !(r->data & kButtonNoResize) && x >= rect.right - kResizeZone &&
         x < rect.right;
}

// The toolkit's own copy and horizontal-resize cursors stand for the drag cursors.
void SetOverrideCursor(Qt::CursorShape shape) {
  // Override cursors form a stack. Changing the top one keeps repeated mouse moves from piling up
  // entries.
  if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(shape);
  else
    QApplication::setOverrideCursor(shape);
}

// Empties the whole stack, so an override set by other code in the application goes too.
void RestoreCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

}  // namespace

// Starts a drag in customising mode. Returns true for a press on any button, even one that may not
// be dragged, and false when no button is hit.
bool CzvToolBarManager::OnToolBarLButtonDown(CzvToolBar* bar, unsigned flags, int x, int y) {
  (void)flags;
  if (!customizing_ || !bar) return false;
  const int index = bar->HitTest(x, y);
  if (index < 0) return false;
  if (!bar->IsCustomizable() || (bar->Button(index)->data & kButtonNoDrag)) return true;
  SelectButton(bar, index, true);
  dragStart_ = qui::CPoint(x, y);
  // 0 means no drag, 1 moving a button and 2 resizing a control.
  dragState_ = 1;
  if (OnResizeEdge(bar, index, selectedRect_, x)) {
    SetOverrideCursor(Qt::SizeHorCursor);
    dragState_ = 2;
  }
  return true;
}

bool CzvToolBarManager::OnToolBarMouseMove(CzvToolBar* bar, unsigned flags, int x, int y) {
  if (!customizing_ || dragLock_ || !bar) return false;
  if (dragState_ != 0 && bar == selectedBar_ && (flags & qui::MK_LBUTTON)) {
    const int dx = x - dragStart_.x, dy = y - dragStart_.y;
    // The frame is worked out anew from the selected rectangle and the total distance since the
    // press, so rounding or missed moves cannot add up.
    qui::CRect frame = selectedRect_;
    if (dragState_ == 2) {
      // Keeps the frame at least 36 wide: with left 10, right 60 and dx -40, the right edge
      // becomes 46 instead of 20.
      frame.right = std::max(frame.left + 36, frame.right + dx);
    } else {
      // Read on each move, so the cursor follows Ctrl being pressed or released during the drag.
      if (flags & qui::MK_CONTROL)
        SetOverrideCursor(Qt::DragCopyCursor);
      else
        RestoreCursor();
      frame = qui::CRect(frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy);
    }
    DrawDragFrame(&frame);
    return true;
  }
  if (dragState_ == 0) {
    const int index = bar->HitTest(x, y);
    const bool edge = index >= 0 && OnResizeEdge(bar, index, bar->GetButtonRect(index, false), x);
    if (edge)
      SetOverrideCursor(Qt::SizeHorCursor);
    else
      RestoreCursor();
  }
  return false;
}

// Starts at the innermost widget under the point and climbs through its parents, since a button or
// control usually lies on top of the bar. Bars of another manager do not count.
CzvToolBar* CzvToolBarManager::BarAt(QPoint global) const {
  for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
    if (auto* bar = dynamic_cast<CzvToolBar*>(qui::CWnd::FromWidget(w)); bar && bar->Manager() == this) return bar;
  return nullptr;
}

// Ends a drag. A resize sets the new width. A moved button may be dropped at a place on its own
// bar, moved or copied to another bar, or dropped outside: there Ctrl or the palette creates a new
// bar for a copy, and a plain drop removes the button.
bool CzvToolBarManager::OnToolBarLButtonUp(CzvToolBar* bar, unsigned flags, int x, int y) {
  if (!customizing_ || dragState_ == 0 || !bar || bar != selectedBar_) return false;
  DrawDragFrame(nullptr);
  const int state = dragState_;
  // Reset before the early returns and before NewUserToolBar opens its dialog, so later mouse
  // moves are not taken for this drag.
  dragState_ = 0;
  RestoreCursor();
  // Kept as a local because ClearSelection resets selectedIndex_ before the button is deleted
  // below.
  const int index = selectedIndex_;
  const int dx = x - dragStart_.x, dy = y - dragStart_.y;
  // Movement of up to 2 pixels in both directions is a click, which leaves the button selected; 3
  // pixels in either is a drag.
  if (std::abs(dx) <= kDragSlop && std::abs(dy) <= kDragSlop) return true;
  if (state == 2) {
    bar->ResizeControl(index, selectedRect_.Width() + dx);
    bar->RepositionControls(true);
    SelectButton(bar, index, true);
    return true;
  }
  // Dragging from the palette is a copy even without Ctrl, so the palette keeps its buttons.
  const bool copy = (flags & qui::MK_CONTROL) || bar->IsPalette();
  const qui::CRect dropped(selectedRect_.left + dx, selectedRect_.top + dy, selectedRect_.right + dx,
                           selectedRect_.bottom + dy);
  if (!bar->IsPalette()) {
    const int at = bar->GetDropIndex(index, dropped);
    if (at >= 0) {
      SelectButton(bar, at, true);
      NotifyHost(bar, 0, true);
      return true;
    }
  }
  const QPoint global = bar->GetWidget()->mapToGlobal(QPoint(x, y));
  CzvToolBar* target = BarAt(global);
  // Copied by value, because inserting and deleting buttons below changes the list the pointer
  // refers to.
  const ToolButtonRecord record = *bar->Button(index);
  if (!target) {
    if (copy) {
      // Null when the user cancels or the name is refused; then no button is copied.
      if (CzvToolBar* user = NewUserToolBar()) {
        user->InsertButton(0, record, true, true);
        user->RefreshImages(true);
        NotifyHost(user, 0, true);
        SelectButton(user, 0, true);
        // The new bar floats where the button was dropped, laid out as a top bar.
        if (QToolBar* floating = user->ToolBar()) {
          floating->setAllowedAreas(Qt::AllToolBarAreas);
          floating->setOrientation(Qt::Horizontal);
          // Changing window flags hides the widget, so show() has to come after it.
          floating->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
          floating->adjustSize();
          floating->move(global);
          floating->show();
        }
      }
    } else {
      ClearSelection(true);
      bar->DeleteButton(index, true, true, true);
      // Two separators meeting where the button was become one.
      for (int i = 1; i < bar->ButtonCount(); ++i) {
        const ToolButtonRecord *a = bar->Button(i - 1), *b = bar->Button(i);
        auto plain = [](const ToolButtonRecord* r) {
          // A record with separator style may carry a control, and such a one is not a plain gap.
          // Removing B from A, gap, B, gap, C leaves gaps at 1 and 2, and the one at 2 is deleted.
          return (r->style & kStyleSeparator) && (r->data & kCtrlKindMask) == kCtrlNone;
        };
        if (plain(a) && plain(b)) {
          bar->DeleteButton(i, false, true, true);
          break;
        }
      }
      bar->RefreshImages(true);
      if (bar->ButtonCount() == 0) RemoveWhenEmpty(static_cast<int>(bar->BarId()));
    }
  } else if (target != bar && target->IsCustomizable() && !target->IsPalette()) {
    const QPoint local = target->GetWidget()->mapFromGlobal(global);
    int at = target->HitTest(local.x(), local.y());
    // A hit of -2 appends at the end; other misses insert at the front.
    at = at == -2 ? target->ButtonCount() : std::max(at, 0);
    // A bar takes each command or group once. Groups are compared by the id in the top byte of
    // data, so 0x12000000 means group 18. Entries with command id 0, such as separators, may
    // repeat. If the button is already there, the source keeps its own.
    bool present = false;
    for (int i = 0; i < target->ButtonCount() && !present; ++i)
      present = record.data & kButtonGroup ? target->GetGroupId(i) == static_cast<int>(record.data >> 24)
                                           : target->GetButtonId(i) == record.id && record.id != 0;
    if (!present) {
      at = target->InsertButton(at, record, true, true);
      NotifyHost(target, 0, true);
      if (!copy) {
        ClearSelection(true);
        bar->DeleteButton(index, false, true, true);
        bar->RefreshImages(true);
        if (bar->ButtonCount() == 0) RemoveWhenEmpty(static_cast<int>(bar->BarId()));
      }
      target->RefreshImages(true);
      SelectButton(target, at, true);
    }
  }
  if (!bar->IsPalette()) NotifyHost(bar, 0, true);
  return true;
}

// Removal waits until the event loop runs again, because OnToolBarLButtonUp still uses the bar
// after asking. The id is captured instead of a pointer, and the bar is looked up and checked once
// more, as it may have gone or been refilled by then. RemoveUserBar leaves built-in bars alone,
// even empty ones.
void CzvToolBarManager::RemoveWhenEmpty(int id) {
  // The frame's window carries the request: gone with it, the request goes too.
  QWidget* context = frame_ ? frame_->GetWidget() : nullptr;
  if (!context) return;
  QTimer::singleShot(0, context, [this, id] {
    CzvToolBar* bar = FindBar(id);
    if (bar && bar->ButtonCount() == 0) RemoveUserBar(bar);
  });
}

// Asks for a name and adds an empty bar. Returns null when no id is free, the dialog is cancelled,
// the name is empty or taken, or creation fails. The proposed name ends in the id, such as
// MixToolbar12.
CzvToolBar* CzvToolBarManager::NewUserToolBar() {
  const int id = FindFreeBarId(false);
  if (id < 0) return nullptr;
  CDlgToolbarName dialog;
  char proposed[64];
  std::snprintf(proposed, sizeof proposed, "MixToolbar%lu", static_cast<unsigned long>(id));
  dialog.m_name = proposed;
  if (dialog.DoModal(frame_) != qui::IDOK || dialog.m_name.empty()) return nullptr;
  // Group titles are compared as well, so a user bar cannot take the name of a popup group.
  if (FindBarByTitle(dialog.m_name)) {
    qui::MessageBox("ツールバーの名前が重複しています", std::string(), qui::MB_OK);
    return nullptr;
  }
  auto bar = std::make_unique<CzvToolBar>();
  if (!bar->CreateFromInfo(this, CzvToolbarInfo{dialog.m_name, 0, nullptr, id}, 0x10002834, 0, 0)) return nullptr;
  bars_.push_back(std::move(bar));
  // The list owns the bar. The pointer stays valid as the list grows, because the list holds
  // pointers and not the bars themselves.
  return bars_.back().get();
}

// Destroys a bar after clearing the plain pointers to it in the selection, the held-back floating
// bars and the active popup. Any further member that points to a bar has to be cleared here as
// well.
void CzvToolBarManager::RemoveUserBar(CzvToolBar* bar) {
  if (!bar || !IsUserOrGroupBarId(static_cast<int>(bar->BarId()))) return;
  auto it = std::find_if(bars_.begin(), bars_.end(), [bar](const auto& b) { return b.get() == bar; });
  if (it == bars_.end()) return;
  if (selectedBar_ == bar) ClearSelection(false);
  hiddenFloating_.erase(std::remove(hiddenFloating_.begin(), hiddenFloating_.end(), bar), hiddenFloating_.end());
  if (activePopup_ == bar) activePopup_ = nullptr;
  bars_.erase(it);
}

void CzvToolBarManager::SetLargeButtons(bool on) {
  largeButtons_ = on;
  // Both settings use the same sizes and glyphs here: every bar rebuilds its strip.
  for (const auto& bar : bars_) {
    bar->RefreshImages(true);
    bar->RepositionControls(true);
    NotifyHost(bar.get(), 0, true);
    // Popups place their buttons on their own grid, so they need this extra layout pass.
    if (bar->IsPopup()) static_cast<CzvToolBarPopup*>(bar.get())->LayoutPopup();
  }
}

}  // namespace quillarc
