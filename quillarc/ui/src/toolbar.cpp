/*
 * Builds and runs a tool bar as a row of slots, where a slot holds a button record, its widget and
 * the action that places it in the toolkit bar. CreateFromInfo turns a table into records,
 * AddButtons makes and places the widgets, and RefreshImages gives them their pictures. Pointer
 * input passes through ToolBarWatcher to the manager, clicks go on as commands, and OnUpdateCmdUI
 * brings the enabled and checked states back for the next paint. Slots and toolkit actions have to
 * stay in the same order, so a change to slots_ goes with a matching change to the actions.
 */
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
constexpr const char* kHeldProperty = "quillarc.heldForCustomising";

// Disables an enabled control for customising, marked so that only customising frees it
// again (a control the application disabled stays so).
void HoldControl(QWidget* control) {
  if (!control->isEnabled()) return;
  control->setEnabled(false);
  control->setProperty(kHeldProperty, true);
}

}  // namespace

// An image button painted by the bar itself (glyph strip, state and hot mark).
class ZvButton : public QToolButton {
 public:
  ZvButton(CzvToolBar* bar, QWidget* parent) : QToolButton(parent), bar_(bar) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    int index = -1;
    // The button looks up its own index at each paint, because inserts, deletes and moves shift
    // the slots. A button already taken out of its slot but not yet deleted gets -1, Button
    // returns null and nothing is drawn.
    for (int i = 0; i < bar_->ButtonCount(); ++i)
      if (bar_->GetButtonWidget(i) == this) index = i;
    const ToolButtonRecord* record = bar_->Button(index);
    if (!record) return;
    QImage picture(size(), QImage::Format_RGB32);
    // The record's state goes in the upper half and its style in the lower: state 0x04 with style
    // 0x01 gives 0x00040001. The enabled bit is then replaced by the widget's own, so the picture
    // agrees with whether Qt lets the button be clicked.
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
  // Pixels are compared exactly, and the search stops at the first match. Without the stop, a face
  // pixel turned into 0xFF808080 would match the next entry and change again into the shadow
  // colour.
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
  // A command string can hold a long text, a line break and a short text: "Open a file", a break
  // and "Open" gives "Open". A string without a break is returned whole.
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
    if (!widget || !manager) return false;
    if (manager->Customizing()) return Customize(manager, widget, event);
    int index = -1;
    for (int i = 0; i < bar_->ButtonCount(); ++i)
      if (bar_->GetButtonWidget(i) == widget) index = i;
    // A disabled button gets no pointer input: its bar does, and hit-tests it.
    if (index < 0 && watched == bar_->ToolBar() && event->type() == QEvent::MouseMove) {
      QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // HitTest tells the two halves of the bar apart with -1 and -2; for pointer tracking both
      // mean no button, so -2 becomes -1.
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
        // Into the open popup the popup keeps itself open (no capture hands it the moves).
        if (!bar_->IsPopup() && !manager->PointerOnPopup()) manager->OnToolBarPointer(bar_, -1, false);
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
  // While customising, the bar's mouse input goes to the manager (in bar coordinates);
  // a double click is swallowed. Otherwise a double click does nothing of its own: the
  // toolkit's bars float and dock by dragging their handle, with no double-click toggle.
  bool Customize(CzvToolBarManager* manager, QWidget* widget, QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QWidget* barWidget = bar_->GetWidget();
        if (!barWidget) return false;
        const QPoint at =
            widget == barWidget ? mouse->position().toPoint() : widget->mapTo(barWidget, mouse->position().toPoint());
        unsigned flags = 0;
        if (mouse->buttons() & Qt::LeftButton) flags |= qui::MK_LBUTTON;
        if (mouse->buttons() & Qt::RightButton) flags |= qui::MK_RBUTTON;
        if (mouse->modifiers() & Qt::ControlModifier) flags |= qui::MK_CONTROL;
        if (mouse->modifiers() & Qt::ShiftModifier) flags |= qui::MK_SHIFT;
        // Moves are handed on before the left-button test, because button() names none during a
        // move. buttons() lists those still held, so the release of the left button comes without
        // MK_LBUTTON in flags.
        if (event->type() == QEvent::MouseMove) return manager->OnToolBarMouseMove(bar_, flags, at.x(), at.y());
        if (mouse->button() != Qt::LeftButton) return false;
        return event->type() == QEvent::MouseButtonPress ? manager->OnToolBarLButtonDown(bar_, flags, at.x(), at.y())
                                                         : manager->OnToolBarLButtonUp(bar_, flags, at.x(), at.y());
      }
      case QEvent::MouseButtonDblClick: return true;
      default: return false;
    }
  }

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
  // If the frame already has a bar with this id, none is built and the call still counts as a
  // success; popups and palettes skip the test.
  if (!IsPopup() && !IsPalette() && manager->Frame()->GetControlBar(static_cast<unsigned>(info.id))) return true;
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

// Id 0 and the separator style imply each other for slots without a control. A plain separator
// that arrives with id 57 leaves with id 0, while a control that carries the separator style keeps
// its id.
ToolButtonRecord CzvToolBar::Normalised(ToolButtonRecord record) const {
  if (record.id == 0) record.style |= kStyleSeparator;
  if ((record.style & kStyleSeparator) && (record.data & kCtrlKindMask) == kCtrlNone) record.id = 0;
  return record;
}

void CzvToolBar::WatchButton(QWidget* button) {
  button->setMouseTracking(true);
  button->installEventFilter(watcher_);
}

// Makes the control that a record asks for, or returns null for an unknown kind or a host that
// supplies none. The width comes from the caller: AddButtons passes the record's image field, and
// InsertButton passes -1 for no width.
QWidget* CzvToolBar::MakeControl(const ToolButtonRecord& record, int width) {
  unsigned kind = record.data & kCtrlKindMask;
  QWidget* parent = GetWidget();
  qui::CSize slot = manager_->ButtonSize();
  // The upper 16 bits hold a height: 0x00160000 gives 22, and 0 falls back to the button height at
  // the end.
  int height = static_cast<int>(record.data >> 16);
  QWidget* control = nullptr;
  switch (kind) {
    case kCtrlCombo: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(!(record.data & kComboDropList));
      combo->setMaxVisibleItems(12);
      if (manager_->Customizing()) {
        width = manager_->GetComboWidth(width >= 0 ? -1 : static_cast<int>(record.id));
      } else {
        // With -1 and buttons 24 wide, width becomes 24, which is below 36, so the manager
        // supplies the width for this command id. A width of 80 is kept.
        if (width < 0) width = slot.cx;
        if (width < kMinControlWidth) width = manager_->GetComboWidth(static_cast<int>(record.id));
      }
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
    default: return nullptr;
  }
  control->setProperty("qui.ctrlId", record.id);
  control->setFixedSize(std::max(width, kMinControlWidth), height > 0 ? height : slot.cy);
  // While customising, controls only show where they are.
  if (manager_->Customizing()) HoldControl(control);
  WatchButton(control);
  return control;
}

QWidget* CzvToolBar::MakeSlotWidget(const ToolButtonRecord& record, bool createControl, int width) {
  // A control left out here gives a slot without a widget, which PlaceSlot fills with a separator
  // until CreateButtonControl makes the control.
  if ((record.data & kCtrlKindMask) != kCtrlNone) return createControl ? MakeControl(record, width) : nullptr;
  if (record.style & kStyleSeparator) return nullptr;
  qui::CSize slot = manager_->ButtonSize();
  auto* button = new ZvButton(this, GetWidget());
  button->setFixedSize(slot.cx, slot.cy);
  button->setProperty("qui.ctrlId", record.id);
  WatchButton(button);
  QObject::connect(button, &QToolButton::clicked, button, [this, button] {
    // The index is searched at click time since the slots may have moved. The return ends the loop
    // at once, because the command may change the slots it runs over.
    for (int i = 0; i < ButtonCount(); ++i)
      if (GetButtonWidget(i) == button) return OnButtonClicked(i);
  });
  return button;
}

bool CzvToolBar::CreateButtonControl(int index, int width, int dropHeight) {
  (void)dropHeight;  // the toolkit sizes the drop-down list by its items
  const ToolButtonRecord* record = Button(index);
  if (!record || (record->data & kCtrlKindMask) == kCtrlNone) return false;
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.widget || GetDlgItem(record->id)) return true;
  QWidget* control = MakeControl(*record, width);
  if (!control) return false;
  // The separator that stood in for the control goes before PlaceSlot inserts the control in the
  // same position.
  if (slot.action) ToolBar()->removeAction(slot.action);
  slot.action = nullptr;
  slot.widget = control;
  // A slot with a control carries the separator style and keeps the control's width in image; the
  // kind bits in data tell it from a plain separator.
  slot.record.style |= kStyleSeparator;
  slot.record.image = control->width();
  PlaceSlot(index);
  return true;
}

void CzvToolBar::PlaceSlot(int index) {
  QToolBar* bar = ToolBar();
  Slot& slot = slots_[static_cast<size_t>(index)];
  QAction* before = nullptr;
  // The new item goes in front of the next slot that has an action; with none, before stays null
  // and Qt appends.
  for (size_t i = static_cast<size_t>(index) + 1; i < slots_.size() && !before; ++i) before = slots_[i].action;
  if (slot.widget)
    slot.action = bar->insertWidget(before, slot.widget);
  else
    slot.action = bar->insertSeparator(before);
}

void CzvToolBar::UnplaceSlot(int index) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.action) ToolBar()->removeAction(slot.action);
  // deleteLater rather than delete, because the widget may be in the middle of its own event. The
  // caller still has to erase the slot.
  if (slot.widget) slot.widget->deleteLater();
  slot.action = nullptr;
  slot.widget = nullptr;
}

bool CzvToolBar::AddButtons(int count, const ToolButtonRecord* records, bool reposition, bool createControls) {
  if (count <= 0 || !records || !IsWindow()) return false;
  for (int i = 0; i < count; ++i) {
    Slot slot{Normalised(records[i]), nullptr, nullptr};
    slot.widget = MakeSlotWidget(slot.record, createControls, records[i].image);
    if ((slot.record.data & kCtrlKindMask) != kCtrlNone && slot.widget) {
      slot.record.style |= kStyleSeparator;
      slot.record.image = slot.widget->width();
    }
    // Pushed before PlaceSlot, which reads the slot by its index. No tips or pictures are set
    // here, so the callers follow with RefreshImages.
    slots_.push_back(slot);
    PlaceSlot(ButtonCount() - 1);
  }
  if (reposition) RepositionControls(true);
  return true;
}

int CzvToolBar::InsertButton(int index, ToolButtonRecord record, bool reposition, bool createControl) {
  if (!IsWindow()) return -1;
  if (index < 0 || index > ButtonCount()) index = ButtonCount();
  Slot slot{Normalised(record), nullptr, nullptr};
  slot.widget = MakeSlotWidget(slot.record, createControl, -1);
  if ((slot.record.data & kCtrlKindMask) != kCtrlNone && slot.widget) {
    slot.record.style |= kStyleSeparator;
    slot.record.image = slot.widget->width();
  } else if (slot.record.style & kStyleSeparator) {
    slot.record.image = kSeparatorWidth;
  }
  slots_.insert(slots_.begin() + index, slot);
  PlaceSlot(index);
  ApplyIcon(index);
  if (reposition) RepositionControls(true);
  return index;
}

bool CzvToolBar::PlainSeparator(int index) const {
  const ToolButtonRecord* r = Button(index);
  return r && (r->style & kStyleSeparator) && (r->data & kCtrlKindMask) == kCtrlNone;
}

void CzvToolBar::DropEndSeparators() {
  if (ButtonCount() > 0 && PlainSeparator(0)) {
    UnplaceSlot(0);
    slots_.erase(slots_.begin());
  }
  if (ButtonCount() > 0 && PlainSeparator(ButtonCount() - 1)) {
    UnplaceSlot(ButtonCount() - 1);
    slots_.pop_back();
  }
}

bool CzvToolBar::DeleteButton(int index, bool keepFixed, bool reposition, bool destroyControl) {
  (void)destroyControl;  // a control lives in its slot
  if (index < 0 || index >= ButtonCount()) return false;
  // A fixed button stays, yet the answer is true: the result tells whether the index was valid,
  // not whether a button went.
  if (keepFixed && (slots_[static_cast<size_t>(index)].record.data & kButtonNoDrag)) return true;
  UnplaceSlot(index);
  slots_.erase(slots_.begin() + index);
  // Removing a button can leave a separator at an end: deleting A from A, separator, B leaves B
  // alone. Callers must count again afterwards, as up to three slots may be gone.
  DropEndSeparators();
  if (reposition) RepositionControls(true);
  ApplyLayout();
  return true;
}

void CzvToolBar::MoveButton(int from, int to) {
  // The target is a gap counted before the button is taken out, so from and from + 1 both mean its
  // present place. Moving button 1 to gap 4 ends at index 3, which is why the target is lowered by
  // one below.
  if (from < 0 || from >= ButtonCount() || to < 0 || to > ButtonCount() || to == from || to == from + 1) return;
  Slot slot = slots_[static_cast<size_t>(from)];
  slots_.erase(slots_.begin() + from);
  if (to > from) --to;
  slots_.insert(slots_.begin() + to, slot);
  if (!ToolBar() || !slot.action) return;
  // Inserting an action the bar holds moves it; its widget goes along.
  QAction* before = nullptr;
  for (size_t i = static_cast<size_t>(to) + 1; i < slots_.size() && !before; ++i) before = slots_[i].action;
  ToolBar()->insertAction(before, slot.action);
  if (slot.widget) slot.widget->show();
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

// The pointer leads into slots_, so it is good until a slot is inserted or erased; null marks an
// index out of range.
const ToolButtonRecord* CzvToolBar::Button(int index) const {
  return index >= 0 && index < ButtonCount() ? &slots_[static_cast<size_t>(index)].record : nullptr;
}

unsigned CzvToolBar::GetButtonId(int index) const { return Button(index) ? Button(index)->id : 0; }

int CzvToolBar::GetGroupId(int index) const {
  // The group id is the top byte of data, 7 if that byte is 0x07; without the group flag the
  // answer is 0.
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
  // A plain separator has no widget in its slot, so the rectangle comes from the one Qt made for
  // its action.
  if (!widget && s.action && ToolBar()) widget = ToolBar()->widgetForAction(s.action);
  if (!widget) return {};
  QRect r(widget->mapTo(GetWidget(), QPoint(0, 0)), widget->size());
  if (slot && GetButtonControl(index)) r.setHeight(std::max(r.height(), manager_->ButtonSize().cy));
  return qui::CRect(r);
}

// Returns the slot under the point, passing over plain separators. If there is none, -1 means the
// first half of the bar and -2 the second: on a bar 200 long, 80 gives -1 and 150 gives -2.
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

// Finds picture k in a list of bitmaps whose pictures are numbered on from one bitmap to the next.
// With counts of 10 and 5, k = 12 is the picture at place 2 of the second bitmap. The list ends at
// the first entry without a positive count, and a bitmap too small for the picture gives a null
// image.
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
  // One cell per slot, separators included, so a slot's position is also its picture number: with
  // pictures 16 wide, slot 3 starts at 48. Slots without a picture keep the standard face, which
  // MapToSystemColors then turns into the system's.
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
    // The number refers to the strip as last built and travels with the record when a slot moves.
    // After a change of order the strip has to be rebuilt, or the new numbers would point at old
    // pictures.
    slot.record.image = i;
    ApplyIcon(i);
  }
  return true;
}

unsigned CzvToolBar::StartSide() const {
  unsigned sides = barOptions_ & kBarSidesMask;
  // The side named in the style wins if the bar may dock there; otherwise the first permitted side
  // is used, trying bottom before left. With no side permitted the answer is top.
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
  // update only schedules a paint, so the old and the new button are both drawn after this
  // assignment and read the new index.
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
  // Ids from 1000 stand for bars by index: with 4 bars, 1002 shows or hides bar 2, and 1004 goes
  // on to the host. The first test keeps the unsigned subtraction from wrapping.
  if (id < 1000 || !manager_ || id - 1000 >= static_cast<unsigned>(manager_->BarCount())) return false;
  CzvToolBar* bar = manager_->GetBar(static_cast<int>(id - 1000));
  if (bar && bar->GetWidget()) bar->GetWidget()->setVisible(!bar->GetWidget()->isVisible());
  return true;
}

void CzvToolBar::OnUpdateCmdUI(qui::CMDIFrameWnd* target) {
  if (manager_ && manager_->Customizing()) {
    // Every button shows as it will look; controls take no input.
    for (Slot& slot : slots_) {
      slot.record.state = static_cast<std::uint8_t>((slot.record.state & ~kStatePressed) | kStateEnabled);
      if (!slot.widget) continue;
      if ((slot.record.data & kCtrlKindMask) == kCtrlNone)
        slot.widget->setEnabled(true);
      else
        HoldControl(slot.widget);
      slot.widget->update();
    }
    hotIndex_ = -1;
    return;
  }
  for (int i = 0; i < ButtonCount(); ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (!slot.widget || (slot.record.style & kStyleSeparator && (slot.record.data & kCtrlKindMask) == kCtrlNone))
      continue;
    qui::CCmdUI ui = target->QueryCommandUI(slot.record.id);
    // Controls follow the application, not the route; one held for customising is freed.
    if ((slot.record.data & kCtrlKindMask) != kCtrlNone) {
      if (slot.widget->property(kHeldProperty).toBool()) {
        slot.widget->setProperty(kHeldProperty, false);
        slot.widget->setEnabled(true);
      }
      continue;
    }
    slot.record.state = static_cast<std::uint8_t>(
        (ui.enabled() ? kStateEnabled : 0) | (ui.checked() ? kStateChecked : 0) | (slot.record.state & kStatePressed));
    slot.widget->setEnabled(ui.enabled());
    slot.widget->update();
  }
  if (hotIndex_ >= 0) UpdateHotButton(hotIndex_);
}

void CzvToolBar::ResizeControl(int index, int width) {
  QWidget* control = GetButtonControl(index);
  if (!control) return;
  width = std::max(width, kMinControlWidth);
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (control->width() != width) {
    control->setFixedWidth(width);
    slot.record.image = width;
    ApplyLayout();
  }
  control->show();
}

void CzvToolBar::RepositionControls(bool relayout) {
  // The toolkit bar places each control at its slot, centred across the bar.
  for (int i = 0; i < ButtonCount(); ++i)
    if (QWidget* control = GetButtonControl(i)) control->show();
  if (relayout) ApplyLayout();
}

namespace {

constexpr int kBorderX = 2, kBorderY = 3;  // the bar's inside margins on each side
constexpr int kMaxStretch = 3000;
// One-row heights remembered across all bars, one per layout override.
int gFixedRowHeight = 0;
int gDynamicRowHeight = 0;

// A bar lower than one button keeps the remembered one-row height; a bar lower than two
// buttons is the one-row height from now on.
void KeepRowHeight(qui::CSize* size, int buttonHeight, int* remembered) {
  // With buttons 22 high, a height of 6 is replaced by the remembered row height, or by 22 if
  // there is none; 28 is below 44 and is remembered; 72 passes unchanged.
  if (size->cy < buttonHeight)
    size->cy = *remembered > 0 ? *remembered : buttonHeight;
  else if (size->cy < 2 * buttonHeight)
    *remembered = size->cy;
}

}  // namespace

// Measures the bar, breaking rows at length, or keeping one row if length is 0. With five buttons
// of 24 by 22 and a length of 60, a third button would reach 72, so the rows hold 2, 2 and 1; that
// is 48 by 66, or 52 by 72 with the borders. Wrap marks are written if commit is set, so a trial
// leaves the slots untouched.
qui::CSize CzvToolBar::WrapLayout(int length, bool horizontal, bool commit) {
  const qui::CSize button = manager_->ButtonSize();
  int along = 0, across = 0, rowAlong = 0, rowAcross = 0, longest = 0;
  for (int i = 0; i < ButtonCount(); ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    const bool separator = PlainSeparator(i);
    int w = separator ? kSeparatorWidth : slot.widget ? slot.widget->width() : button.cx;
    int h = slot.widget && !separator ? std::max(slot.widget->height(), button.cy) : button.cy;
    if (!horizontal) std::swap(w, h);
    // The swap above would give a separator the button's height along a vertical bar; it takes 8
    // along and the button's width across instead.
    if (separator && !horizontal) w = kSeparatorWidth, h = button.cx;
    if (commit) slot.record.state &= static_cast<std::uint8_t>(~kStateWrap);
    // A separator does not start a row; it may run past the end of the one before it.
    if (rowAlong > 0 && length > 0 && rowAlong + w > length && !separator) {
      if (commit && i > 0) slots_[static_cast<size_t>(i - 1)].record.state |= kStateWrap;
      longest = std::max(longest, rowAlong);
      across += rowAcross;
      rowAlong = rowAcross = 0;
    }
    rowAlong += w;
    rowAcross = std::max(rowAcross, h);
  }
  longest = std::max(longest, rowAlong);
  across += rowAcross;
  along = longest;
  qui::CSize size = horizontal ? qui::CSize{along, across} : qui::CSize{across, along};
  if (ButtonCount() > 0) size.cx += 2 * kBorderX, size.cy += 2 * kBorderY;
  return size;
}

qui::CSize CzvToolBar::CalcFixedLayout(bool stretch, bool horizontal) {
  qui::CSize size = WrapLayout(0, horizontal, false);
  if (stretch || (barOptions_ & kBarStretch)) (horizontal ? size.cx : size.cy) = kMaxStretch;
  KeepRowHeight(&size, manager_->ButtonSize().cy, &gFixedRowHeight);
  return size;
}

qui::CSize CzvToolBar::CalcDynamicLayout(int length, unsigned mode) {
  if (length == -1 && !(mode & (LM_MRUWIDTH | LM_COMMIT)) && (mode & (LM_HORZDOCK | LM_VERTDOCK)))
    return CalcFixedLayout(mode & LM_STRETCH, mode & LM_HORZDOCK);
  qui::CSize size;
  if (mode & LM_LENGTHY) {
    // The narrowest row length whose rows fit the height.
    size = WrapLayout(1, true, false);
    for (int w = manager_->ButtonSize().cx; w <= size.cx + manager_->ButtonSize().cx; w += 4) {
      qui::CSize trial = WrapLayout(w, true, false);
      if (trial.cy <= length) {
        size = WrapLayout(w, true, mode & LM_COMMIT);
        break;
      }
    }
  } else {
    // The length includes the borders, so 104 leaves 100 for the buttons; 0 or less means one row.
    size = WrapLayout(length > 0 ? length - 2 * kBorderX : 0, true, mode & LM_COMMIT);
  }
  KeepRowHeight(&size, manager_->ButtonSize().cy, &gDynamicRowHeight);
  return size;
}

void CzvToolBar::ApplyLayout() {
  QToolBar* bar = ToolBar();
  if (!bar || IsPopup()) return;
  const bool horizontal = bar->orientation() == Qt::Horizontal;
  const qui::CSize size = CalcFixedLayout(false, horizontal);
  // A minimum is set across the bar, and its length is left to the toolkit. For a vertical bar
  // with buttons 24 wide the minimum is 24 + 4 = 28.
  if (horizontal)
    bar->setMinimumHeight(size.cy);
  else
    bar->setMinimumWidth(manager_->ButtonSize().cx + 2 * kBorderX);
}

bool CzvToolBar::IsUserOrGroupBar() const { return CzvToolBarManager::IsUserOrGroupBarId(static_cast<int>(BarId())); }

// Applies a drag of button i to the rectangle d and returns the button's index afterwards, or -1
// if d lies outside the bar. A shift of up to 2 pixels changes nothing. A drag short of the
// neighbour opens or closes a gap by inserting or deleting a separator; a drag past it moves the
// button.
int CzvToolBar::GetDropIndex(int i, const qui::CRect& d) {
  QWidget* widget = GetWidget();
  if (!widget || !Button(i)) return -1;
  if (!d.ToQt().intersects(QRect(0, 0, widget->width(), widget->height()))) return -1;
  const bool vertical = ToolBar() && ToolBar()->orientation() == Qt::Vertical;
  const qui::CRect r = GetButtonRect(i, true);
  auto start = [&](const qui::CRect& x) { return vertical ? x.top : x.left; };
  auto end = [&](const qui::CRect& x) { return vertical ? x.bottom : x.right; };
  // The button under a point along the bar (the probe runs 4 pixels inside the drop).
  auto under = [&](int along) { return vertical ? HitTest(d.left + 4, along) : HitTest(along, d.top + 4); };
  const int n = ButtonCount();
  int target = i;
  bool move = false;
  if (start(d) < start(r) - 2) {
    if (i > 0 && end(d) < end(GetButtonRect(i - 1, true))) {
      // The button goes in front of the one under the end of d; a miss, -1 or -2, becomes position
      // 0.
      target = std::max(under(end(d)), 0);
      move = true;
    } else if (i > 0 && PlainSeparator(i - 1)) {
      DeleteButton(i - 1, false, true, true);
      return i - 1;
    } else if (i > 0 && i + 1 < n && !PlainSeparator(i + 1)) {
      // There is no gap in front to close, so dragging away from the next button opens one after
      // this button, whose own index stays.
      InsertButton(i + 1, {kSeparatorWidth, 0, kStateEnabled, kStyleSeparator, 0}, true, false);
      return i;
    } else if (i == 0 && n > 1 && !PlainSeparator(1)) {
      InsertButton(1, {kSeparatorWidth, 0, kStateEnabled, kStyleSeparator, 0}, true, false);
      return 0;
    }
  } else if (end(d) > end(r) + 2) {
    if (i == n - 1) {
      if (i > 0 && !PlainSeparator(i - 1)) {
        InsertButton(i, {kSeparatorWidth, 0, kStateEnabled, kStyleSeparator, 0}, true, false);
        return i + 1;
      }
    } else if (start(d) > start(GetButtonRect(i + 1, true))) {
      const int hit = under(start(d));
      // MoveButton expects a gap, so a drop over button 4 asks for gap 5. From i = 2 the button
      // ends at 4, as the slots behind it close up. A miss in the second half of the bar leaves it
      // where it is.
      target = hit >= 0 ? std::min(hit + 1, n) : hit == -1 ? 0 : i;
      move = target != i;
    } else if (PlainSeparator(i + 1)) {
      DeleteButton(i + 1, false, true, true);
      return i;
    } else if (i > 0 && !PlainSeparator(i - 1)) {
      InsertButton(i, {kSeparatorWidth, 0, kStateEnabled, kStyleSeparator, 0}, true, false);
      return i + 1;
    }
  }
  if (!move) return i;
  MoveButton(i, target);
  int now = target > i ? target - 1 : target;
  // A separator left at either end goes.
  if (ButtonCount() > 0 && PlainSeparator(0)) {
    DeleteButton(0, false, true, true);
    // Moving A to the end of A, separator, B gives separator, B, A; when the separator goes, A's
    // index falls from 2 to 1.
    if (now > 0) --now;
  }
  if (ButtonCount() > 0 && PlainSeparator(ButtonCount() - 1)) DeleteButton(ButtonCount() - 1, false, true, true);
  RepositionControls(true);
  return now;
}

}  // namespace quillarc
