/*
 * Drives the property page on which the user customises tool bars: a tree of categories picks the
 * buttons that a palette bar shows, while the toolbar manager keeps the customising mode and the
 * selection. Opening the page copies the non-popup bars into saved_, activating it turns
 * customising on and rebuilds the branch of popup groups, and cancelling refills the bars that
 * differ from the copy. A tree item carries a number that leads from the selection to a category
 * or group, and so to a new palette. The manager has to be set first, since opening and activating
 * fail without it.
 */
#include "ui/tbarcustomize.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

#include "qui/frame.h"
#include "qui/text.h"
#include "ui/toolbar_manager.h"

namespace quillarc {
namespace {

constexpr int kPaletteBorder = 1;
constexpr int kSeparatorWidth = 8;

// The palette: the buttons of one category inside the page's palette area, in rows that
// wrap at the area's right edge.
class CzvPaletteBar : public CzvToolBar {
 public:
  explicit CzvPaletteBar(QWidget* area) : area_(area) { SetPaletteMessage(kPaletteMessage); }

  // Lays the slots out from left to right and starts a new row where the next one would pass the
  // limit. In an area 102 pixels wide the limit is 100, so four buttons of 24 fill 96 and a fifth,
  // ending at 120, goes to the next row. Before MakeWindow has made the grid there is nothing to
  // place.
  void Layout() {
    if (!grid_) return;
    const qui::CSize button = Manager()->ButtonSize();
    const int limit = area_->width() - 2 * kPaletteBorder;
    int x = 0, y = 0, rowHeight = button.cy, widest = 0;
    for (int i = 0; i < ButtonCount(); ++i) {
      Slot& slot = slots_[static_cast<size_t>(i)];
      // Marks from an earlier layout are cleared as the loop reaches each slot; a mark set below
      // goes on a slot already passed, so it survives the loop.
      slot.record.state &= static_cast<std::uint8_t>(~kStateWrap);
      const int w = slot.widget ? slot.widget->width() : kSeparatorWidth;
      // The x > 0 test lets a slot wider than the whole area stand in its row instead of leaving
      // an empty row above it.
      if (x > 0 && x + w > limit) {
        // The wrap mark goes on the button before, unless that one is a separator.
        if (!(slots_[static_cast<size_t>(i - 1)].record.style & kStyleSeparator) ||
            (slots_[static_cast<size_t>(i - 1)].record.data & kCtrlKindMask))
          slots_[static_cast<size_t>(i - 1)].record.state |= kStateWrap;
        x = 0;
        y += rowHeight;
      }
      if (slot.widget) {
        slot.widget->move(x, y + (button.cy - slot.widget->height()) / 2);
        slot.widget->show();
      }
      x += w;
      widest = std::max(widest, x);
    }
    grid_->setFixedSize(std::max(1, widest), std::max(1, y + rowHeight));
    ToolBar()->setGeometry(area_->rect());
  }

 protected:
  bool MakeWindow(const CzvToolbarInfo& info) override {
    if (!CreateInside(area_, static_cast<unsigned>(info.id), info.title)) return false;
    ToolBar()->setContentsMargins(kPaletteBorder, kPaletteBorder, kPaletteBorder, kPaletteBorder);
    // One inner widget holds the buttons, because the toolkit bar would lay its own items out in a
    // single line and Layout needs rows.
    grid_ = new QWidget(ToolBar());
    ToolBar()->addWidget(grid_);
    return true;
  }
  void PlaceSlot(int index) override {
    // Changing the parent hides a widget in Qt, so the Layout call that follows is also what shows
    // it again.
    if (QWidget* widget = slots_[static_cast<size_t>(index)].widget) widget->setParent(grid_);
    Layout();
  }
  void UnplaceSlot(int index) override {
    if (QWidget* widget = slots_[static_cast<size_t>(index)].widget) widget->deleteLater();
    slots_[static_cast<size_t>(index)].widget = nullptr;
  }

 private:
  QWidget* area_;
  QWidget* grid_ = nullptr;
};

QTreeWidget* Tree(const qui::CWnd* page) { return qobject_cast<QTreeWidget*>(page->GetDlgItem(kCtrlCategoryTree)); }

std::vector<ToolButtonRecord> RecordsOf(const CzvToolbarInfo& info) {
  std::vector<ToolButtonRecord> records;
  for (int i = 0; i < info.count; ++i)
    records.push_back({i, static_cast<unsigned>(info.entries[i].id), kStateEnabled,
                       static_cast<std::uint8_t>(info.entries[i].id == 0 ? kStyleSeparator : 0), info.entries[i].data});
  return records;
}

// Gives the bar these buttons instead of its own.
void ReplaceButtons(CzvToolBarManager* manager, CzvToolBar* bar, const std::vector<ToolButtonRecord>& records) {
  while (bar->ButtonCount() > 0) bar->DeleteButton(bar->ButtonCount() - 1, false, false, true);
  // The loop above asks for the count afresh because DeleteButton can also drop separators left at
  // the ends. For a control the record's image field holds its width, which AddButtons passes on
  // when it makes the control again.
  if (!records.empty()) bar->AddButtons(static_cast<int>(records.size()), records.data(), true, true);
  bar->RefreshImages(true);
  manager->NotifyHost(bar, 0, true);
}

}  // namespace

// ---- dialog 319 ----

bool CDlgToolbarName::OnInitDialog() {
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kCtrlToolbarName))) edit->setText(qui::ToQt(m_name));
  return true;
}

void CDlgToolbarName::OnOK() {
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kCtrlToolbarName))) m_name = qui::FromQt(edit->text());
  qui::CDialog::OnOK();
}

// ---- the page ----

CPagTbarCustmize::CPagTbarCustmize() : qui::CPropertyPage(kTbarCustomizeDialog) {}

CPagTbarCustmize::~CPagTbarCustmize() { DestroyPalette(); }

bool CPagTbarCustmize::OnInitDialog() {
  if (!m_pManager) return false;
  if (auto* large = qobject_cast<QCheckBox*>(GetDlgItem(kCtrlLargeButtons))) {
    large->setChecked(m_pManager->LargeButtons());
    QObject::connect(large, &QCheckBox::clicked, [this] { OnLargeButtons(); });
  }
  if (auto* reset = qobject_cast<QPushButton*>(GetDlgItem(kCtrlResetBars)))
    QObject::connect(reset, &QPushButton::clicked, [this] { OnReset(); });
  m_pManager->SetCustomizing(false);
  saved_.clear();
  for (int i = 0; i < m_pManager->BarCount(); ++i) {
    CzvToolBar* bar = m_pManager->GetBar(i);
    // Popup groups stay out of the copy, and the loops in OnCancel leave them as they are.
    if (bar->IsPopup()) continue;
    std::vector<ToolButtonRecord> records;
    for (int k = 0; k < bar->ButtonCount(); ++k) records.push_back(*bar->Button(k));
    saved_.emplace_back(static_cast<int>(bar->BarId()), std::move(records));
  }
  FillTree();
  if (QTreeWidget* tree = Tree(this))
    QObject::connect(tree, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnSelChanged(item); });
  SelectFirstItem();
  return true;
}

void CPagTbarCustmize::IdlePass() {
  if (!m_pManager || !m_pManager->Frame()) return;
  m_pManager->Frame()->UpdateCommandUI();
  if (palette_) palette_->OnUpdateCmdUI(m_pManager->Frame());
}

void CPagTbarCustmize::SelectFirstItem() {
  QTreeWidget* tree = Tree(this);
  if (!tree || tree->topLevelItemCount() == 0) return;
  // Qt sends no change signal when the item is already current, so the palette is then built by a
  // direct call.
  if (tree->currentItem() == tree->topLevelItem(0))
    OnSelChanged(tree->currentItem());
  else
    tree->setCurrentItem(tree->topLevelItem(0));
}

bool CPagTbarCustmize::OnSetActive() {
  if (!m_pManager) return false;
  // Customising goes on before SelectFirstItem builds the palette, because MakeControl looks at
  // the mode to size combo boxes and disable controls.
  m_pManager->SetCustomizing(true);
  m_pManager->SetDragLock(false);
  m_pManager->SetDescriptionWindow(qobject_cast<QLabel*>(GetDlgItem(kCtrlButtonDescription)));
  RebuildGroupCategory();
  SelectFirstItem();
  IdlePass();
  return true;
}

bool CPagTbarCustmize::OnKillActive() {
  if (!m_pManager) return true;
  m_pManager->ClearSelection(true);
  m_pManager->SetCustomizing(false);
  m_pManager->SetDragLock(true);
  IdlePass();
  return true;
}

bool CPagTbarCustmize::OnApply() {
  if (!m_pManager) return true;
  m_pManager->ClearSelection(true);
  m_pManager->SaveState();
  return true;
}

void CPagTbarCustmize::OnCancel() {
  if (!m_pManager) return;
  m_pManager->ClearSelection(false);
  // The refill below needs the mode off: MakeControl would otherwise ignore the saved combo widths
  // and leave the controls disabled.
  m_pManager->SetCustomizing(false);
  // User toolbars made while the page was open go; every bar gets its buttons back.
  std::vector<CzvToolBar*> doomed;
  for (int i = 0; i < m_pManager->BarCount(); ++i) {
    CzvToolBar* bar = m_pManager->GetBar(i);
    const int id = static_cast<int>(bar->BarId());
    const bool known = std::any_of(saved_.begin(), saved_.end(), [id](const auto& s) { return s.first == id; });
    if (!bar->IsPopup() && !known && CzvToolBarManager::IsUserOrGroupBarId(id)) doomed.push_back(bar);
  }
  for (CzvToolBar* bar : doomed) m_pManager->RemoveUserBar(bar);
  for (const auto& [id, records] : saved_) {
    CzvToolBar* bar = m_pManager->FindBar(id);
    if (!bar) continue;
    // A bar whose ids, data and image values still match keeps its widgets; state is left out of
    // the comparison because command updates change it.
    bool same = bar->ButtonCount() == static_cast<int>(records.size());
    for (int k = 0; same && k < bar->ButtonCount(); ++k)
      same = bar->Button(k)->id == records[static_cast<size_t>(k)].id &&
             bar->Button(k)->data == records[static_cast<size_t>(k)].data &&
             bar->Button(k)->image == records[static_cast<size_t>(k)].image;
    if (!same) ReplaceButtons(m_pManager, bar, records);
  }
  m_pManager->SetLargeButtons(m_pManager->LargeButtons());
  m_pManager->SetupBars(true);
}

void CPagTbarCustmize::OnDestroy() {
  DestroyPalette();
  if (!m_pManager) return;
  // The sheet is gone, however it ended: the bars take commands again.
  m_pManager->SetCustomizing(false);
  m_pManager->SetDragLock(true);
  m_pManager->SetDescriptionWindow(nullptr);
  // The item belonged to the tree, which goes with the dialog; a kept pointer would make
  // RebuildGroupCategory delete it a second time.
  groupRoot_ = nullptr;
}

void CPagTbarCustmize::DestroyPalette() {
  if (!palette_) return;
  // The manager must not go on pointing at a bar that is about to be destroyed.
  if (m_pManager && m_pManager->SelectedBar() == palette_.get()) m_pManager->ClearSelection(true);
  palette_.reset();
}

void CPagTbarCustmize::FillTree() {
  QTreeWidget* tree = Tree(this);
  if (!tree) return;
  const QSignalBlocker quiet(tree);
  tree->clear();
  groupRoot_ = nullptr;
  // The last category is kept for the popup groups, which RebuildGroupCategory fills in; the
  // others become roots if their id is 0.
  const int last = static_cast<int>(m_categories.size()) - 1;
  for (int i = 0; i < last; ++i) {
    const CzvToolbarInfo& category = m_categories[static_cast<size_t>(i)];
    if (category.id != 0) continue;
    auto* root = new QTreeWidgetItem(tree, {qui::ToQt(category.title)});
    // Stored as index plus one, category 0 as 1, because an item without data reads as 0 and
    // OnSelChanged ignores that.
    root->setData(0, Qt::UserRole, i + 1);
    for (int e = 0; e < category.count; ++e) {
      if (!(category.entries[e].data & kButtonGroup)) continue;
      // The top byte names the group: data whose highest byte is 0x05 gives group 5, and the first
      // category with that id becomes the child.
      const int group = static_cast<int>(category.entries[e].data >> 24);
      for (size_t j = 0; j < m_categories.size(); ++j)
        if (m_categories[j].id == group) {
          auto* child = new QTreeWidgetItem(root, {qui::ToQt(m_categories[j].title + " ｸﾞﾙｰﾌﾟ")});
          child->setData(0, Qt::UserRole, static_cast<int>(j) + 1);
          break;
        }
    }
  }
}

// groupEntries_, groupStore_ and groupList_ run in parallel, with one index for a group in the
// three. Entries for a known group id are appended to its store, and the group's button takes the
// command of the first new entry.
void CPagTbarCustmize::AddGroupEntry(int groupId, const std::string& title,
                                     const std::vector<CzvToolbarEntry>& entries) {
  if (entries.empty()) return;
  const CzvToolbarEntry button{entries.front().id, GroupButtonData(static_cast<unsigned>(groupId))};
  for (size_t k = 0; k < groupList_.size(); ++k)
    if (groupList_[k].id == groupId) {
      std::vector<CzvToolbarEntry>& store = *groupStore_[k];
      store.insert(store.end(), entries.begin(), entries.end());
      // The insert may have moved the vector's storage, so the count and the pointer are taken
      // again.
      groupList_[k].count = static_cast<int>(store.size());
      groupList_[k].entries = store.data();
      groupEntries_[k] = button;
      return;
    }
  groupEntries_.push_back(button);
  groupStore_.push_back(std::make_unique<std::vector<CzvToolbarEntry>>(entries));
  groupList_.push_back({title, static_cast<int>(entries.size()), groupStore_.back()->data(), groupId});
}

void CPagTbarCustmize::RebuildGroupCategory() {
  QTreeWidget* tree = Tree(this);
  if (!tree || !m_pManager || m_categories.empty()) return;
  const QSignalBlocker quiet(tree);
  if (groupRoot_) {
    // The current item is about to be deleted and signals are blocked, so the palette showing it
    // has to be dropped by hand.
    if (palette_ && tree->currentItem() &&
        (tree->currentItem() == groupRoot_ || tree->currentItem()->parent() == groupRoot_))
      DestroyPalette();
    delete groupRoot_;
    groupRoot_ = nullptr;
  }
  groupEntries_.clear();
  groupList_.clear();
  groupStore_.clear();
  for (int i = 0; i < m_pManager->BarCount(); ++i) {
    CzvToolBar* bar = m_pManager->GetBar(i);
    if (!bar->IsPopup() || !bar->IsUserOrGroupBar() || bar->ButtonCount() == 0) continue;
    std::vector<CzvToolbarEntry> entries;
    for (int k = 0; k < bar->ButtonCount(); ++k)
      entries.push_back({static_cast<std::int32_t>(bar->GetButtonId(k)), bar->Button(k)->data});
    AddGroupEntry(static_cast<int>(bar->BarId()), bar->GetTitle(), entries);
  }
  // Filled in after the last push_back: growing groupEntries_ later would leave the category with
  // a dead pointer.
  CzvToolbarInfo& category = m_categories.back();
  category.count = static_cast<int>(groupEntries_.size());
  category.entries = groupEntries_.data();
  groupRoot_ = new QTreeWidgetItem(tree, {qui::ToQt(category.title)});
  groupRoot_->setData(0, Qt::UserRole, static_cast<int>(m_categories.size()));
  for (size_t k = 0; k < groupList_.size(); ++k) {
    auto* child = new QTreeWidgetItem(groupRoot_, {qui::ToQt(groupList_[k].title)});
    // Groups count down from -1, so that they can't be taken for categories: group 2 is stored as
    // -3, and OnSelChanged gets back 3 - 1 = 2.
    child->setData(0, Qt::UserRole, -static_cast<int>(k) - 1);
  }
}

void CPagTbarCustmize::OnSelChanged(QTreeWidgetItem* item) {
  if (!item || !m_pManager) return;
  const int data = item->data(0, Qt::UserRole).toInt();
  if (data == 0) return;
  const CzvToolbarInfo* info = nullptr;
  if (data < 0 && static_cast<size_t>(-data - 1) < groupList_.size())
    info = &groupList_[static_cast<size_t>(-data - 1)];
  else if (data > 0 && static_cast<size_t>(data - 1) < m_categories.size())
    info = &m_categories[static_cast<size_t>(data - 1)];
  if (!info) return;
  // The old palette goes first, so the area does not hold two. The new one reaches palette_ after
  // its creation succeeds, and a failure leaves the page without a palette.
  DestroyPalette();
  QWidget* area = GetDlgItem(kCtrlPaletteArea);
  if (!area) return;
  auto palette = std::make_unique<CzvPaletteBar>(area);
  // The buttons come enabled, their controls at the customising width.
  if (!palette->CreateFromInfo(m_pManager, *info, 0x40000032, 0, 0)) return;
  palette->RefreshImages(true);
  palette->Layout();
  palette->ToolBar()->show();
  palette_ = std::move(palette);
  IdlePass();
}

void CPagTbarCustmize::OnLargeButtons() {
  auto* large = qobject_cast<QCheckBox*>(GetDlgItem(kCtrlLargeButtons));
  if (!m_pManager || !large) return;
  m_pManager->SetLargeButtons(large->isChecked());
  large->setChecked(m_pManager->LargeButtons());
}

void CPagTbarCustmize::OnReset() {
  if (!m_pManager) return;
  m_pManager->ClearSelection(true);
  m_pManager->SetCustomizing(false);
  std::vector<CzvToolBar*> userBars;
  for (int i = 0; i < m_pManager->BarCount(); ++i) {
    CzvToolBar* bar = m_pManager->GetBar(i);
    if (!bar->IsCustomizable()) continue;
    if (bar->IsUserOrGroupBar()) {
      if (!bar->IsPopup()) userBars.push_back(bar);
      continue;
    }
    for (const CzvToolbarInfo& reset : m_resetList)
      if (reset.id == static_cast<int>(bar->BarId())) ReplaceButtons(m_pManager, bar, RecordsOf(reset));
  }
  for (CzvToolBar* bar : userBars) m_pManager->RemoveUserBar(bar);
  if (groupRoot_) RebuildGroupCategory();
  m_pManager->SetCustomizing(true);
  IdlePass();
}

}  // namespace quillarc
