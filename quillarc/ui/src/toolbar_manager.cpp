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
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "qui/text.h"

namespace quillarc {
namespace {

constexpr unsigned kPopupTimer = 123;
constexpr unsigned kShowDelayMs = 600;
constexpr unsigned kHideDelayMs = 400;
constexpr int kPopupColumns = 5;

struct IdRanges {
  int userFirst = 0, userLast = 0, groupFirst = 0, groupLast = 0, commandFirst = 0, commandLast = 0;
};
IdRanges& Ranges() {
  static IdRanges ranges;
  return ranges;
}

// Watches the open popup: the pointer leaving it, and presses anywhere else (the popup
// closes and the press goes on to the window under the pointer).
class PopupWatcher : public QObject {
 public:
  explicit PopupWatcher(CzvToolBarManager* manager) : manager_(manager) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    CzvToolBarPopup* popup = manager_->ActivePopup();
    CzvPopupFrame* frame = manager_->PopupFrame();
    if (!popup || !popup->IsShown() || !frame || !frame->GetWidget()) return false;
    QWidget* frameWidget = frame->GetWidget();
    if (event->type() == QEvent::Leave && watched == frameWidget) {
      manager_->OnPopupPointerLeft();
    } else if (event->type() == QEvent::MouseButtonPress) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->window() != frameWidget) popup->ShowPopup(false, nullptr, -1, false);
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
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  widget->setWindowTitle(QStringLiteral("Popup"));
  widget->setMouseTracking(true);
  caption_ = new QLabel(widget);
  caption_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setProperty("qui.ctrlId", 0xFFFFu);
  return AttachWidget(widget);
}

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
  if (popup && (!show || (owner && index >= 0))) timerArmed_ = StartTimer(show ? kShowDelayMs : kHideDelayMs);
}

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
  StopTimer();
  timerArmed_ = false;
  CzvToolBarPopup* popup = pendingPopup_;
  CzvToolBar* owner = pendingOwner_;
  int index = pendingIndex_;
  bool show = pendingShow_;
  pendingPopup_ = nullptr;
  pendingOwner_ = nullptr;
  pendingIndex_ = -1;
  if (!popup || !manager_) return;
  if (show) {
    // Only when the pointer is still over the anchor button (hit-tested, so a disabled
    // group button, which is never hot, opens its group too).
    if (owner && index >= 0 && owner->GetWidget()) {
      QPoint at = owner->GetWidget()->mapFromGlobal(QCursor::pos());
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
  CzvPopupFrame* frame = Manager()->EnsurePopupFrame();
  // The frame's command-UI pass enables and checks the group's buttons as any bar's.
  if (!frame || !CreateInside(frame->GetWidget(), static_cast<unsigned>(info.id), info.title, Manager()->Frame()))
    return false;
  grid_ = new QWidget(ToolBar());
  ToolBar()->addWidget(grid_);
  ToolBar()->setContentsMargins(2, 2, 2, 2);
  ToolBar()->hide();
  return true;
}

bool CzvToolBarPopup::Create(CzvToolBarManager* manager, const CzvToolbarInfo& info) {
  if (!manager || manager->FindFreeBarId(true) < 0) return false;
  if (!CreateFromInfo(manager, info, 0x5040FFFD, kBarSidesMask, 0)) return false;
  LayoutPopup();
  return true;
}

void CzvToolBarPopup::PlaceSlot(int index) {
  if (QWidget* widget = slots_[static_cast<size_t>(index)].widget) {
    widget->setParent(grid_);
    widget->show();
  }
  LayoutPopup();
}

void CzvToolBarPopup::UnplaceSlot(int index) {
  if (QWidget* widget = slots_[static_cast<size_t>(index)].widget) widget->deleteLater();
  slots_[static_cast<size_t>(index)].widget = nullptr;
}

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

bool CzvToolBarPopup::IsShown() const {
  CzvPopupFrame* frame = Manager() ? Manager()->PopupFrame() : nullptr;
  return frame && frame->IsWindowVisible() && ToolBar() && !ToolBar()->isHidden();
}

void CzvToolBarPopup::ShowPopup(bool show, CzvToolBar* owner, int anchor, bool delayed) {
  CzvToolBarManager* manager = Manager();
  CzvPopupFrame* frame = manager ? manager->PopupFrame() : nullptr;
  if (!frame || !IsWindow()) return;
  if (delayed) {
    if (show != IsShown()) {
      frame->ArmTimer(show, this, owner, anchor);
      if (show) manager->SetActivePopup(this);
    }
    return;
  }
  QWidget* frameWidget = frame->GetWidget();
  if (show) {
    if (!IsShown()) {
      for (int i = 0; i < manager->BarCount(); ++i)
        if (CzvToolBar* other = manager->GetBar(i); other && other->IsPopup() && other != this && other->ToolBar())
          other->ToolBar()->hide();
      ToolBar()->show();
      ToolBar()->adjustSize();
      QSize bar = ToolBar()->sizeHint();
      ToolBar()->setGeometry(0, 0, bar.width(), bar.height());
      int textHeight = frame->CaptionLine()->fontMetrics().height();
      frame->CaptionLine()->setGeometry(2, bar.height() + 2, std::max(1, bar.width() - 4), textHeight + 3);
      int w = bar.width(), h = bar.height() + textHeight + 5;
      // Place next to the anchor by the owner's side.
      qui::CRect slot = owner ? owner->GetButtonRect(anchor, true) : qui::CRect();
      QPoint topLeft =
          owner && owner->GetWidget() ? owner->GetWidget()->mapToGlobal(QPoint(slot.left, slot.top)) : QPoint();
      qui::CRect a(topLeft.x(), topLeft.y(), topLeft.x() + slot.Width(), topLeft.y() + slot.Height());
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
    if (manager->ActivePopup() == this) manager->SetActivePopup(nullptr);
  } else if (manager->ActivePopup() == this) {
    manager->SetActivePopup(nullptr);
  }
  frame->ArmTimer(false, nullptr, nullptr, -1);
}

void CzvToolBarPopup::OnPointerOver(int index) {
  CzvPopupFrame* frame = Manager() ? Manager()->PopupFrame() : nullptr;
  if (!frame) return;
  unsigned id = GetButtonId(index);
  frame->SetCaption(id ? CommandShortName(id) : GetTitle());
}

void CzvToolBarPopup::OnButtonClicked(int index) {
  ShowPopup(false, nullptr, -1, false);
  CzvToolBar::OnButtonClicked(index);
}

// ---- the manager ----

CzvToolBarManager::CzvToolBarManager() = default;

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

void CzvToolBarManager::SetIdRanges(int userFirst, int userLast, int groupFirst, int groupLast, int commandFirst,
                                    int commandLast) {
  Ranges() = {userFirst, userLast, groupFirst, groupLast, commandFirst, commandLast};
}

bool CzvToolBarManager::IsUserOrGroupBarId(int id) {
  const IdRanges& r = Ranges();
  return (id >= r.userFirst && id <= r.userLast && !(r.userFirst == 0 && r.userLast == 0)) ||
         (id >= r.groupFirst && id <= r.groupLast);
}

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

void CzvToolBarManager::AddToolBar(int id, const std::string& title, int count, const CzvToolbarEntry* entries,
                                   unsigned style, unsigned barOptions, int nextToId) {
  CzvToolbarInfo info{title, count, entries, id};
  auto bar = std::make_unique<CzvToolBar>();
  if (bar->CreateFromInfo(this, info, style, barOptions, nextToId)) bars_.push_back(std::move(bar));
}

void CzvToolBarManager::AddPopupGroup(int id, const std::string& title, int count, const CzvToolbarEntry* entries) {
  CzvToolbarInfo info{title, count, entries, id};
  auto bar = std::make_unique<CzvToolBarPopup>();
  if (bar->Create(this, info)) bars_.push_back(std::move(bar));
}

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
    popupFrame_->ArmTimer(false, nullptr, nullptr, -1);
    popupFrame_->SetClock(clock);
  }
  popupClock_ = clock;
}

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
      unsigned side = row.front()->StartSide();
      Qt::ToolBarArea area = side == qui::CBRS_ALIGN_TOP      ? Qt::TopToolBarArea
                             : side == qui::CBRS_ALIGN_BOTTOM ? Qt::BottomToolBarArea
                             : side == qui::CBRS_ALIGN_LEFT   ? Qt::LeftToolBarArea
                                                              : Qt::RightToolBarArea;
      main->addToolBarBreak(area);
      for (CzvToolBar* bar : row) main->addToolBar(area, bar->ToolBar());
    }
  }
  LoadBarState(false);
  if (reload) SaveState();
  return true;
}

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
  for (CzvToolBar* bar : hiddenFloating_)
    if (bar->ToolBar()) bar->ToolBar()->hide();
}

CzvToolBar* CzvToolBarManager::GetBar(int index) const {
  return index >= 0 && index < BarCount() ? bars_[static_cast<size_t>(index)].get() : nullptr;
}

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

int CzvToolBarManager::GetImageIndex(unsigned commandId) const {
  if (commandId == 0) return 8;
  size_t count = master_.size();
  size_t start = 0;
  size_t step = count / 20;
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

int CzvToolBarManager::FindFreeBarId(bool popupRange) const {
  const IdRanges& r = Ranges();
  int first = popupRange ? r.groupFirst : r.userFirst, last = popupRange ? r.groupLast : r.userLast;
  for (int id = first; id < last; ++id)
    if (!FindBar(id)) return id;
  return -1;
}

void CzvToolBarManager::NotifyHost(CzvToolBar* bar, qui::LPARAM value, bool post) {
  if (!host_ || hostMessage_ == 0) return;
  auto wParam = reinterpret_cast<qui::WPARAM>(bar);
  if (post)
    host_->PostMessage(hostMessage_, wParam, value);
  else
    host_->SendMessage(hostMessage_, wParam, value);
}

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
      if (group && std::find(groups.begin(), groups.end(), group) != groups.end() && bar->GetButtonId(i) != commandId) {
        bar->SetButtonCommand(i, commandId);
        changed = true;
      }
    }
    if (changed) bar->RefreshImages(true);
  }
}

void CzvToolBarManager::ShowGroupPopup(CzvToolBar* bar, int index, bool delayed) {
  auto* group = dynamic_cast<CzvToolBarPopup*>(FindBar(bar->GetGroupId(index)));
  if (!group) return;
  if (activePopup_ && activePopup_ != group) activePopup_->ShowPopup(false, nullptr, -1, false);
  group->ShowPopup(true, bar, index, delayed);
}

void CzvToolBarManager::OnToolBarPointer(CzvToolBar* bar, int index, bool immediate) {
  if (customizing_ || !bar || bar->IsPopup()) return;
  CzvToolBarPopup* popup = activePopup_;
  if (popup && popup->IsShown()) {
    // The open popup decides: its anchor keeps it (a close already on its way stays on
    // its way), another group button of its owner takes over at once, anything else
    // closes it 400 ms later.
    if (bar == popup->OwnerBar() && index == popup->AnchorIndex()) return;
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
  if (popup) popup->ShowPopup(false, nullptr, -1, false);
}

void CzvToolBarManager::OnPopupPointerLeft() {
  if (activePopup_ && activePopup_->IsShown()) activePopup_->ShowPopup(false, nullptr, -1, true);
}

std::vector<std::pair<std::string, bool>> CzvToolBarManager::BarListMenu() const {
  std::vector<std::pair<std::string, bool>> items;
  for (const auto& bar : bars_)
    if (!bar->IsPopup()) items.emplace_back(bar->GetTitle(), bar->ToolBar() && !bar->ToolBar()->isHidden());
  return items;
}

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
    action->setData(100 + i);
  }
  if (QAction* chosen = menu.exec(screenPoint.ToQt())) OnBarListChoice(chosen->data().toUInt());
}

}  // namespace quillarc
