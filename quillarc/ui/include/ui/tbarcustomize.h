// Toolbar customisation: the page (template 320) that, while it is shown, lets the user
// drag buttons between toolbars, copy them from a palette of every command by category,
// resize controls and reset the predefined bars; and the name dialog of a new user
// toolbar (319). The toolbar manager carries the dragging; the page switches it on.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qui/dialog.h"
#include "qui/propsheet.h"
#include "ui/toolbar.h"

class QTreeWidgetItem;

namespace quillarc {

class CzvToolBarManager;

inline constexpr unsigned kToolbarNameDialog = 319;
inline constexpr unsigned kTbarCustomizeDialog = 320;
inline constexpr unsigned kCtrlToolbarName = 3556;
inline constexpr unsigned kCtrlButtonDescription = 3554;
inline constexpr unsigned kCtrlPaletteArea = 3555;
inline constexpr unsigned kCtrlResetBars = 3557;
inline constexpr unsigned kCtrlLargeButtons = 3565;
inline constexpr unsigned kCtrlCategoryTree = 3605;
inline constexpr unsigned kPaletteMessage = 1124;

// Dialog 319: the name of a new user toolbar.
class CDlgToolbarName : public qui::CDialog {
 public:
  CDlgToolbarName() : qui::CDialog(kToolbarNameDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  std::string m_name;  // CP932
};

class CPagTbarCustmize : public qui::CPropertyPage {
 public:
  CPagTbarCustmize();
  ~CPagTbarCustmize() override;

  // Set by the host before the page is shown: the manager, the categories (root
  // categories have id 0, a popup group's description its group id; the last one is the
  // popup-group category) and the predefined bars' initial buttons by bar id.
  CzvToolBarManager* m_pManager = nullptr;
  unsigned m_notifyMessage = 0;
  std::vector<CzvToolbarInfo> m_categories;
  std::vector<CzvToolbarInfo> m_resetList;

  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnApply() override;
  // Cancel: every bar gets back the buttons it had when the page opened, user toolbars
  // made since are removed and the saved docking state is applied again.
  void OnCancel() override;
  void OnDestroy() override;

  void FillTree();
  void RebuildGroupCategory();
  // Shows the palette of the tree item's category (item data: n > 0 category n - 1,
  // n < 0 group -n - 1).
  void OnSelChanged(QTreeWidgetItem* item);
  void OnLargeButtons();
  // Button 3557: every predefined bar gets its initial buttons back, user toolbars go.
  void OnReset();

  CzvToolBar* Palette() const { return palette_.get(); }
  const std::vector<CzvToolbarInfo>& GroupList() const { return groupList_; }

 private:
  void AddGroupEntry(int groupId, const std::string& title, const std::vector<CzvToolbarEntry>& entries);
  void DestroyPalette();
  void SelectFirstItem();
  void IdlePass();

  std::unique_ptr<CzvToolBar> palette_;
  QTreeWidgetItem* groupRoot_ = nullptr;
  // The popup-group category's entries and the group descriptions with their entries.
  std::vector<CzvToolbarEntry> groupEntries_;
  std::vector<CzvToolbarInfo> groupList_;
  std::vector<std::unique_ptr<std::vector<CzvToolbarEntry>>> groupStore_;
  // Each bar's buttons when the page opened, for Cancel.
  std::vector<std::pair<int, std::vector<ToolButtonRecord>>> saved_;
};

}  // namespace quillarc
