// The folder selection dialog (template 129, "ディレクトリ選択"): a tree of the computer's
// folders under a root item, read one level at a time as the user opens it. The top items
// are "/", the home folder and the mounted volumes; removable and remote volumes are not
// looked into until the user opens them.
#pragma once

#include <string>
#include <vector>

#include "qui/dialog.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace plenmarch {

inline constexpr unsigned kFolderSelectTemplate = 129;
inline constexpr unsigned kFolderTree = 1002;
inline constexpr unsigned kFolderSelected = 2024;

// Names sorted without regard to case.
class CSortedNameList {
 public:
  int Add(const std::string& name);  // the new count
  const std::string* Get(int index) const;
  void Sort(bool ascending = true);
  void Clear() { names_.clear(); }
  int Count() const { return static_cast<int>(names_.size()); }

 private:
  std::vector<std::string> names_;
};

// The non-empty pieces of a text cut at every separator.
class CSplitList {
 public:
  CSplitList(const std::string& text, char separator);
  int Count() const { return static_cast<int>(pieces_.size()); }
  const std::string& Get(int index) const { return pieces_[static_cast<std::size_t>(index)]; }
  void Clear() { pieces_.clear(); }

 private:
  std::vector<std::string> pieces_;
};

// How much of the disk the tree has read: folders opened and entries read.
struct FolderReads {
  long opens = 0;
  long entries = 0;
};
FolderReads& FolderReadCounts();

// The tree (control 1002): the root item, the top folders, and folders read lazily. An
// unread folder that holds a folder shows an expand button through an empty placeholder
// child.
class CFolderTreeCtrl {
 public:
  CFolderTreeCtrl(QTreeWidget* tree, std::string rootLabel);
  // Fills the tree afresh with the root and its top folders (the root opened).
  void Fill();
  // The path of an item: its text after those of its parents below the root; the root
  // itself gives the root label.
  std::string PathOf(QTreeWidgetItem* item) const;
  // Opens the folders of the path and selects its last one (a top folder is only opened).
  void SelectPath(const std::string& path);
  void OnExpanding(QTreeWidgetItem* item);
  void OnCollapsed(QTreeWidgetItem* item);
  QTreeWidgetItem* Root() const { return root_; }
  const std::string& SelectedPath() const { return selectedPath_; }
  bool RootSelected() const;
  void OnSelectionChanged(QTreeWidgetItem* item);

 private:
  // A folder's item (not yet in the tree) with its placeholder when it holds a folder, or
  // always without a look inside.
  static QTreeWidgetItem* MakeFolder(const std::string& path, const std::string& text, int image, bool lookInside);
  static QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const std::string& text);
  QTreeWidget* tree_;
  std::string rootLabel_;
  std::string selectedPath_;
  QTreeWidgetItem* root_ = nullptr;
};

class CFolderSelectDlg : public qui::CDialog {
 public:
  CFolderSelectDlg() : qui::CDialog(kFolderSelectTemplate) {}
  bool OnInitDialog() override;
  void OnOK() override;
  void SetInitialFolder(const std::string& folder) { initialFolder_ = folder; }
  void SetRootLabel(const std::string& label) { rootLabel_ = label; }
  const std::string& ChosenFolder() const { return chosenFolder_; }
  CFolderTreeCtrl* Tree() { return tree_.get(); }
  // Command 2024 from the tree, and the enabling of OK after every command.
  void OnCommand(unsigned id);

 private:
  std::unique_ptr<CFolderTreeCtrl> tree_;
  std::string rootLabel_ = "ﾏｲｺﾝﾋﾟｭｰﾀ";
  std::string initialFolder_;
  std::string chosenFolder_;
};

}  // namespace plenmarch
