#include "ui/toolbar.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolBar>
#include <QPainter>
#include <QToolButton>

#include "ui/buttondc.h"
#include "qui/resources.h"
#include "qui/text.h"
#include "ui/toolbar_manager.h"

namespace quillarc {
namespace {

constexpr int kSeparatorWidth = 8;
constexpr QRgb kStandardFace = 0xFFC0C0C0u;
constexpr int kMinControlWidth = 36;

}  // namespace

// An image button painted by the bar itself (glyph strip, state and hot mark).
class ZvButton : public QToolButton {
 public:
  ZvButton(CzvToolBar* bar, QWidget* parent) : QToolButton(parent), bar_(bar) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    int index = -1;
    for (int i = 0; i < bar_->ButtonCount(); ++i)
      if (bar_->GetButtonWidget(i) == this) index = i;
    const ToolButtonRecord* record = bar_->Button(index);
    if (!record) return;
    QImage picture(size(), QImage::Format_RGB32);
    std::uint32_t state = (static_cast<std::uint32_t>(record->state) << 16) | record->style;
    state &= ~kPaintEnabled;
    if (isEnabled()) state |= kPaintEnabled;
    if (isDown()) state |= kPaintPressed;
    if (bar_->HotIndex() == index) state |= kPaintHot;
    CToolButtonDC dc;
    if (!dc.BeginButton(&picture, &bar_->Strip(), record->image, qui::CRect(0, 0, width(), height()),
                        bar_->Manager()->ImageSize()))
      return;
    bool horizontal = !bar_->ToolBar() || bar_->ToolBar()->orientation() == Qt::Horizontal;
    dc.DrawButton(state, qui::CRect(0, 0, width(), height()), horizontal);
    dc.EndButton();
    QPainter(this).drawImage(0, 0, picture);
  }

 private:
  CzvToolBar* bar_;
};

QImage MapToSystemColors(QImage image) {
  const ButtonColors& colors = ButtonColorCache();
  const std::pair<QRgb, qui::COLORREF> kMap[] = {
      {kStandardFace, colors.face}, {0xFF808080u, colors.shadow}, {0xFFFFFFFFu, colors.highlight}};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      for (const auto& [from, to] : kMap)
        if (image.pixel(x, y) == from) {
          image.setPixel(x, y, qui::ToQColor(to).rgb());
          break;
        }
  return image;
}

std::string CommandShortName(unsigned id) {
  std::string text = qui::LoadString(id);
  size_t brk = text.find('\n');
  return brk == std::string::npos ? text : text.substr(brk + 1);
}

// Hands pointer input over the bar's buttons to the manager (popup groups).
class ToolBarWatcher : public QObject {
 public:
  explicit ToolBarWatcher(CzvToolBar* bar) : bar_(bar) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    CzvToolBarManager* manager = bar_->Manager();
    if (!widget || !manager || manager->Customizing()) return false;
    int index = -1;
    for (int i = 0; i < bar_->ButtonCount(); ++i)
      if (bar_->GetButtonWidget(i) == widget) index = i;
    // A disabled button gets no pointer input: its bar does, and hit-tests it.
    if (index < 0 && watched == bar_->ToolBar() && event->type() == QEvent::MouseMove) {
      QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      index = std::max(bar_->HitTest(at.x(), at.y()), -1);
    }
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::MouseMove:
        bar_->UpdateHotButton(index);
        if (auto* popup = dynamic_cast<CzvToolBarPopup*>(bar_))
          popup->OnPointerOver(index);
        else
          manager->OnToolBarPointer(bar_, index, false);
        break;
      case QEvent::Leave:
        bar_->UpdateHotButton(-1);
        if (!bar_->IsPopup()) manager->OnToolBarPointer(bar_, -1, false);
        break;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && !bar_->IsPopup()) {
          manager->OnToolBarPointer(bar_, index, true);
          return true;
        }
        break;
      case QEvent::ApplicationPaletteChange:
        if (watched == bar_->ToolBar()) {
          // System colours changed: the colour cache and the strip follow.
          RefreshButtonColors();
          bar_->RefreshImages(true);
        }
        break;
      case QEvent::ContextMenu:
        if (!bar_->IsPopup())
          manager->OnToolBarContextMenu(bar_, qui::CPoint(static_cast<QContextMenuEvent*>(event)->globalPos()));
        return true;
      default: break;
    }
    return false;
  }

 private:
  CzvToolBar* bar_;
};

CzvToolBar::CzvToolBar() : watcher_(new ToolBarWatcher(this)) {}

CzvToolBar::~CzvToolBar() {
  // The slot widgets go with the bar's window; the watcher must not outlive them unseen.
  if (QWidget* widget = GetWidget())
    for (QWidget* child : widget->findChildren<QWidget*>()) child->removeEventFilter(watcher_);
  delete watcher_;
}

bool CzvToolBar::MakeWindow(const CzvToolbarInfo& info) {
  return CreateBar(manager_->Frame(), static_cast<unsigned>(info.id), info.title, barOptions_ & kBarSidesMask);
}

bool CzvToolBar::CreateFromInfo(CzvToolBarManager* manager, const CzvToolbarInfo& info, unsigned style,
                                unsigned barOptions, int nextToId) {
  manager_ = manager;
  style_ = style;
  if (!manager || !manager->Frame()) return false;
  if (!IsPopup() && manager->Frame()->GetControlBar(static_cast<unsigned>(info.id))) return true;
  barOptions_ = barOptions;
  nextToId_ = nextToId;
  if (!IsWindow() && !MakeWindow(info)) return false;
  SetWindowText(info.title);
  if (QToolBar* bar = ToolBar()) {
    bar->setIconSize(QSize(manager->ImageSize().cx, manager->ImageSize().cy));
    bar->installEventFilter(watcher_);
  }
  if (info.count > 0 && info.entries) {
    std::vector<ToolButtonRecord> records;
    for (int i = 0; i < info.count; ++i) {
      const CzvToolbarEntry& e = info.entries[i];
      records.push_back({i, static_cast<unsigned>(e.id), kStateEnabled,
                         static_cast<std::uint8_t>(e.id == 0 ? kStyleSeparator : 0), e.data});
    }
    if (!AddButtons(info.count, records.data(), false, true)) return false;
  }
  RefreshImages();
  manager->NotifyHost(this, 0, true);
  return true;
}

ToolButtonRecord CzvToolBar::Normalised(ToolButtonRecord record) const {
  if (record.id == 0) record.style |= kStyleSeparator;
  if ((record.style & kStyleSeparator) && (record.data & kCtrlKindMask) == kCtrlNone) record.id = 0;
  return record;
}

void CzvToolBar::WatchButton(QWidget* button) {
  button->setMouseTracking(true);
  button->installEventFilter(watcher_);
}

QWidget* CzvToolBar::MakeSlotWidget(const ToolButtonRecord& record, bool createControl, int width) {
  unsigned kind = record.data & kCtrlKindMask;
  QWidget* parent = GetWidget();
  qui::CSize slot = manager_->ButtonSize();
  int height = static_cast<int>(record.data >> 16);
  if (kind != kCtrlNone && createControl) {
    QWidget* control = nullptr;
    switch (kind) {
      case kCtrlCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(!(record.data & kComboDropList));
        combo->setMaxVisibleItems(12);
        if (width < kMinControlWidth) width = manager_->GetComboWidth(static_cast<int>(record.id));
        if (width <= 0) width = slot.cx;
        control = combo;
        break;
      }
      case kCtrlEdit:
        control = new QLineEdit(parent);
        if (width <= 0) width = 100;
        break;
      case kCtrlLabel:
        control = new QLabel(QStringLiteral("Label"), parent);
        if (width <= 0) width = 100;
        break;
      case kCtrlHost:
        manager_->NotifyHost(this, static_cast<qui::LPARAM>(record.id), false);
        control = GetDlgItem(record.id);
        if (!control) return nullptr;
        width = control->width();
        break;
    }
    control->setProperty("qui.ctrlId", record.id);
    control->setFixedSize(std::max(width, kMinControlWidth), height > 0 ? height : slot.cy);
    WatchButton(control);
    return control;
  }
  if (record.style & kStyleSeparator) return nullptr;
  auto* button = new ZvButton(this, parent);
  button->setFixedSize(slot.cx, slot.cy);
  button->setProperty("qui.ctrlId", record.id);
  WatchButton(button);
  QObject::connect(button, &QToolButton::clicked, button, [this, button] {
    for (int i = 0; i < ButtonCount(); ++i)
      if (GetButtonWidget(i) == button) return OnButtonClicked(i);
  });
  return button;
}

void CzvToolBar::PlaceSlot(int index) {
  QToolBar* bar = ToolBar();
  Slot& slot = slots_[static_cast<size_t>(index)];
  QAction* before = nullptr;
  for (size_t i = static_cast<size_t>(index) + 1; i < slots_.size() && !before; ++i) before = slots_[i].action;
  if (slot.widget)
    slot.action = bar->insertWidget(before, slot.widget);
  else
    slot.action = bar->insertSeparator(before);
}

void CzvToolBar::UnplaceSlot(int index) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.action) ToolBar()->removeAction(slot.action);
  if (slot.widget) slot.widget->deleteLater();
  slot.action = nullptr;
  slot.widget = nullptr;
}

bool CzvToolBar::AddButtons(int count, const ToolButtonRecord* records, bool reposition, bool createControls) {
  (void)reposition;  // the toolkit lays the bar out
  if (count <= 0 || !records || !IsWindow()) return false;
  for (int i = 0; i < count; ++i) {
    Slot slot{Normalised(records[i]), nullptr, nullptr};
    slot.widget = MakeSlotWidget(slot.record, createControls, records[i].image);
    if ((slot.record.data & kCtrlKindMask) != kCtrlNone && slot.widget) {
      slot.record.style |= kStyleSeparator;
      slot.record.image = slot.widget->width();
    }
    slots_.push_back(slot);
    PlaceSlot(ButtonCount() - 1);
  }
  return true;
}

int CzvToolBar::InsertButton(int index, ToolButtonRecord record, bool reposition, bool createControl) {
  (void)reposition;
  if (!IsWindow()) return -1;
  if (index < 0 || index > ButtonCount()) index = ButtonCount();
  Slot slot{Normalised(record), nullptr, nullptr};
  slot.widget = MakeSlotWidget(slot.record, createControl, -1);
  if ((slot.record.data & kCtrlKindMask) != kCtrlNone && slot.widget) {
    slot.record.style |= kStyleSeparator;
    slot.record.image = slot.widget->width();
  }
  slots_.insert(slots_.begin() + index, slot);
  PlaceSlot(index);
  ApplyIcon(index);
  return index;
}

bool CzvToolBar::DeleteButton(int index, bool keepFixed, bool reposition, bool destroyControl) {
  (void)reposition;
  (void)destroyControl;  // a control lives in its slot
  if (index < 0 || index >= ButtonCount()) return false;
  if (keepFixed && (slots_[static_cast<size_t>(index)].record.data & kButtonNoDrag)) return true;
  UnplaceSlot(index);
  slots_.erase(slots_.begin() + index);
  // A separator left at either end goes too.
  auto plainSeparator = [&](int i) {
    const auto& r = slots_[static_cast<size_t>(i)].record;
    return (r.style & kStyleSeparator) && (r.data & kCtrlKindMask) == kCtrlNone;
  };
  if (ButtonCount() > 0 && plainSeparator(0)) {
    UnplaceSlot(0);
    slots_.erase(slots_.begin());
  }
  if (ButtonCount() > 0 && plainSeparator(ButtonCount() - 1)) {
    UnplaceSlot(ButtonCount() - 1);
    slots_.pop_back();
  }
  return true;
}

void CzvToolBar::SetButtonData(int index, std::uint32_t data) {
  if (index < 0 || index >= ButtonCount() || slots_[static_cast<size_t>(index)].record.data == data) return;
  slots_[static_cast<size_t>(index)].record.data = data;
}

void CzvToolBar::SetButtonCommand(int index, unsigned id) {
  if (index < 0 || index >= ButtonCount()) return;
  Slot& slot = slots_[static_cast<size_t>(index)];
  slot.record.id = id;
  if (slot.widget) slot.widget->setProperty("qui.ctrlId", id);
}

const ToolButtonRecord* CzvToolBar::Button(int index) const {
  return index >= 0 && index < ButtonCount() ? &slots_[static_cast<size_t>(index)].record : nullptr;
}

unsigned CzvToolBar::GetButtonId(int index) const { return Button(index) ? Button(index)->id : 0; }

int CzvToolBar::GetGroupId(int index) const {
  const ToolButtonRecord* r = Button(index);
  return r && (r->data & kButtonGroup) ? static_cast<int>(r->data >> 24) : 0;
}

QWidget* CzvToolBar::GetButtonControl(int index) const {
  const ToolButtonRecord* r = Button(index);
  return r && (r->data & kCtrlKindMask) != kCtrlNone ? slots_[static_cast<size_t>(index)].widget : nullptr;
}

QWidget* CzvToolBar::GetButtonWidget(int index) const {
  return Button(index) ? slots_[static_cast<size_t>(index)].widget : nullptr;
}

qui::CRect CzvToolBar::GetButtonRect(int index, bool slot) const {
  if (!Button(index) || !GetWidget()) return {};
  const Slot& s = slots_[static_cast<size_t>(index)];
  QWidget* widget = s.widget;
  if (!widget && s.action && ToolBar()) widget = ToolBar()->widgetForAction(s.action);
  if (!widget) return {};
  QRect r(widget->mapTo(GetWidget(), QPoint(0, 0)), widget->size());
  if (slot && GetButtonControl(index)) r.setHeight(std::max(r.height(), manager_->ButtonSize().cy));
  return qui::CRect(r);
}

int CzvToolBar::HitTest(int x, int y) const {
  for (int i = 0; i < ButtonCount(); ++i) {
    const ToolButtonRecord& r = *Button(i);
    bool plainSeparator = (r.style & kStyleSeparator) && (r.data & kCtrlKindMask) == kCtrlNone;
    if (!plainSeparator && GetButtonRect(i, false).PtInRect({x, y})) return i;
  }
  QWidget* widget = GetWidget();
  if (!widget) return -1;
  bool vertical = ToolBar() && ToolBar()->orientation() == Qt::Vertical;
  int along = vertical ? y : x, length = vertical ? widget->height() : widget->width();
  return along > length - along ? -2 : -1;
}

QImage CzvToolBarManager::GlyphOf(int k, bool groupForm) const {
  const auto& list = groupForm ? groupList_ : normalList_;
  int offset = 0;
  for (const auto& entry : list) {
    if (entry.count <= 0) break;
    if (k < offset + entry.count) {
      QImage bitmap = LoadBitmap(entry.bitmapId);
      int w = imageSize_.cx, h = imageSize_.cy;
      if (bitmap.width() < (k - offset + 1) * w || bitmap.height() < h) return {};
      return bitmap.copy((k - offset) * w, 0, w, h);
    }
    offset += entry.count;
  }
  return {};
}

bool CzvToolBar::BuildImageStrip(bool large) {
  (void)large;  // both settings use the same lists and sizes here
  qui::CSize image = manager_->ImageSize();
  if (ButtonCount() == 0) return false;
  QImage strip(ButtonCount() * image.cx, image.cy, QImage::Format_RGB32);
  strip.fill(QColor(kStandardFace));
  for (int p = 0; p < ButtonCount(); ++p) {
    const ToolButtonRecord& r = slots_[static_cast<size_t>(p)].record;
    if (r.style & kStyleSeparator) continue;
    int k = manager_->GetImageIndex(r.id);
    QImage glyph = manager_->GlyphOf(k, (r.data & kButtonGroup) != 0);
    if (glyph.isNull()) continue;
    for (int y = 0; y < image.cy; ++y)
      for (int x = 0; x < image.cx; ++x) strip.setPixel(p * image.cx + x, y, glyph.pixel(x, y));
  }
  smallStrip_ = MapToSystemColors(strip);
  largeStrip_ = smallStrip_;
  return true;
}

void CzvToolBar::ApplyIcon(int index) {
  QWidget* button = GetButtonWidget(index);
  if (!button || GetButtonControl(index)) return;
  unsigned id = GetButtonId(index);
  std::string text = qui::LoadString(id);
  button->setToolTip(qui::ToQt(CommandShortName(id)));
  button->setStatusTip(qui::ToQt(text.substr(0, text.find('\n'))));
  button->update();
}

bool CzvToolBar::RefreshImages(bool rebuild, bool forceSmall) {
  (void)forceSmall;
  if (ButtonCount() == 0) return false;
  if (rebuild || smallStrip_.isNull())
    if (!BuildImageStrip(manager_->LargeButtons())) return false;
  for (int i = 0; i < ButtonCount(); ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (slot.record.style & kStyleSeparator) {
      if ((slot.record.data & kCtrlKindMask) == kCtrlNone) slot.record.image = kSeparatorWidth;
      continue;
    }
    slot.record.image = i;
    ApplyIcon(i);
  }
  return true;
}

unsigned CzvToolBar::StartSide() const {
  unsigned sides = barOptions_ & kBarSidesMask;
  for (unsigned side : {qui::CBRS_ALIGN_TOP, qui::CBRS_ALIGN_LEFT, qui::CBRS_ALIGN_BOTTOM, qui::CBRS_ALIGN_RIGHT})
    if ((style_ & side) && (sides & side)) return side;
  for (unsigned side : {qui::CBRS_ALIGN_TOP, qui::CBRS_ALIGN_BOTTOM, qui::CBRS_ALIGN_LEFT, qui::CBRS_ALIGN_RIGHT})
    if (sides & side) return side;
  return qui::CBRS_ALIGN_TOP;
}

void CzvToolBar::UpdateHotButton(int index) {
  const ToolButtonRecord* r = Button(index);
  bool eligible = r && !(r->style & kStyleSeparator) && !(r->state & kStatePressed) && (r->state & kStateEnabled);
  int hot = eligible ? index : -1;
  if (hot == hotIndex_) return;
  for (int i : {hotIndex_, hot})
    if (QWidget* widget = GetButtonWidget(i)) widget->update();
  hotIndex_ = hot;
}

void CzvToolBar::OnButtonClicked(int index) {
  unsigned id = GetButtonId(index);
  if (id == 0 || !manager_ || !manager_->Host()) return;
  if (OnCommand(id)) return;
  manager_->Host()->SendCommand(id);
  manager_->Host()->UpdateCommandUI();
}

bool CzvToolBar::OnCommand(unsigned id) {
  if (id < 1000 || !manager_ || id - 1000 >= static_cast<unsigned>(manager_->BarCount())) return false;
  CzvToolBar* bar = manager_->GetBar(static_cast<int>(id - 1000));
  if (bar && bar->GetWidget()) bar->GetWidget()->setVisible(!bar->GetWidget()->isVisible());
  return true;
}

void CzvToolBar::OnUpdateCmdUI(qui::CMDIFrameWnd* target) {
  for (int i = 0; i < ButtonCount(); ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (!slot.widget || (slot.record.style & kStyleSeparator && (slot.record.data & kCtrlKindMask) == kCtrlNone))
      continue;
    qui::CCmdUI ui = target->QueryCommandUI(slot.record.id);
    // Controls stay usable; their content follows the application, not the route.
    if ((slot.record.data & kCtrlKindMask) != kCtrlNone) continue;
    slot.record.state = static_cast<std::uint8_t>(
        (ui.enabled() ? kStateEnabled : 0) | (ui.checked() ? kStateChecked : 0) | (slot.record.state & kStatePressed));
    slot.widget->setEnabled(ui.enabled());
    slot.widget->update();
  }
  if (hotIndex_ >= 0) UpdateHotButton(hotIndex_);
}

}  // namespace quillarc
