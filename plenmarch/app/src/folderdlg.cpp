#include "plenmarch/folderdlg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>

#include <QApplication>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "qbase/files.h"
#include "qui/msgbox.h"
#include "qui/text.h"

namespace plenmarch {
namespace {

// Tree images: 0 disk, 1 removable volume, 2 optical disc, 3 folder, 4 open folder, 5 the
// computer. The image index is kept on each item.
enum Image { kDisk = 0, kRemovable = 1, kDisc = 2, kFolder = 3, kOpenFolder = 4, kComputer = 5 };
constexpr int kImageRole = Qt::UserRole + 1;

// The pixmaps stand in the order of the Image values, which index them. The icons are made at the
// first call, which needs a running QApplication for its style.
QIcon IconOf(int image) {
  static const QStyle::StandardPixmap kinds[] = {QStyle::SP_DriveHDIcon, QStyle::SP_DriveFDIcon,
                                                 QStyle::SP_DriveCDIcon, QStyle::SP_DirIcon,
                                                 QStyle::SP_DirOpenIcon, QStyle::SP_ComputerIcon};
  static std::vector<QIcon> icons;
  if (icons.empty())
    for (QStyle::StandardPixmap kind : kinds) icons.push_back(QApplication::style()->standardIcon(kind));
  return icons[static_cast<std::size_t>(image)];
}

// Avoids a double slash after the root: "/" and "usr" give "/usr", "/usr" and "lib" give
// "/usr/lib".
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Matches "." and ".." alone, so hidden folders such as ".config" are still shown. Let through,
// these two would make each folder contain itself and its parent.
bool IsDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// A directory entry that is a folder: by its type, and by a look at it only when the file
// system does not give the type. Links to folders are not followed (they may loop).
bool IsFolderEntry(int dirFd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Reads the folder's entries: every sub-folder's name, or (firstOnly) until the first one.
// False when the folder cannot be read.
bool ReadFolders(const std::string& path, bool firstOnly, std::vector<std::string>* names) {
  DIR* dir = ::opendir(qbase::NativePath(path).c_str());
  if (!dir) return false;
  // Counts folders that were really opened; a failed opendir has returned by now.
  FolderReadCounts().opens++;
  while (const dirent* entry = ::readdir(dir)) {
    FolderReadCounts().entries++;
    if (IsDot(entry->d_name) || !IsFolderEntry(::dirfd(dir), entry)) continue;
    names->push_back(qbase::SystemPath(entry->d_name));
    // One name is enough to know that an expand button is needed, which spares reading the rest of
    // a large folder.
    if (firstOnly) break;
  }
  ::closedir(dir);
  return true;
}

// A folder that cannot be read counts as holding none and so gets no expand button.
bool HoldsFolder(const std::string& path) {
  std::vector<std::string> names;
  return ReadFolders(path, true, &names) && !names.empty();
}

// A volume whose contents may be slow or absent until used: a removable or remote one.
bool LooksRemote(const QStorageInfo& volume) {
  const QByteArray type = volume.fileSystemType();
  for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs"})
    if (type == remote) return true;
  return false;
}
// Judged by the mount point alone, so a fixed disk mounted under "/mnt/" counts as removable too.
bool LooksRemovable(const QStorageInfo& volume) {
  const QString root = volume.rootPath();
  return root.startsWith("/media/") || root.startsWith("/run/media/") || root.startsWith("/mnt/");
}
bool LooksOptical(const QStorageInfo& volume) {
  return volume.fileSystemType() == "iso9660" || volume.fileSystemType() == "udf";
}

// Empty when HOME is unset or empty. Trailing slashes are cut so that the path compares equal to a
// mount point's in Fill and to a prefix in SelectPath; a lone "/" stays.
std::string Home() {
  const char* home = std::getenv("HOME");
  std::string path = home && *home ? qbase::SystemPath(home) : std::string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

FolderReads& FolderReadCounts() {
  static FolderReads counts;
  return counts;
}

int CSortedNameList::Add(const std::string& name) {
  names_.push_back(name);
  return Count();
}

// Null for an index outside the list; the pointer holds until the list is next changed.
const std::string* CSortedNameList::Get(int index) const {
  return index >= 0 && index < Count() ? &names_[static_cast<std::size_t>(index)] : nullptr;
}

void CSortedNameList::Sort(bool ascending) {
  std::sort(names_.begin(), names_.end(), [ascending](const std::string& a, const std::string& b) {
    // Names equal but for case ("Data", "data") keep one order, capitals first.
    int order = strcasecmp(a.c_str(), b.c_str());
    if (order == 0) order = a.compare(b);
    return ascending ? order < 0 : order > 0;
  });
}

// Empty pieces are dropped, so leading, trailing and doubled separators do no harm: "/a//b" gives
// "a" and "b". After the last piece end is the text's size and start becomes one more, which ends
// the loop.
CSplitList::CSplitList(const std::string& text, char separator) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces_.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The connections capture this without a context object, so this control must live as long as the
// tree can send signals.
CFolderTreeCtrl::CFolderTreeCtrl(QTreeWidget* tree, std::string rootLabel)
    : tree_(tree), rootLabel_(std::move(rootLabel)) {
  tree->setHeaderHidden(true);
  tree->setIndentation(6 + 12);
  tree->setRootIsDecorated(true);
  QObject::connect(tree, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) { OnExpanding(item); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* item) { OnCollapsed(item); });
}

// text becomes a part of what PathOf builds: a top item carries its full path, any other just its
// name. lookInside false avoids touching a volume that may be slow to answer; true costs one
// opening of the folder.
QTreeWidgetItem* CFolderTreeCtrl::MakeFolder(const std::string& path, const std::string& text, int image,
                                             bool lookInside) {
  auto* item = new QTreeWidgetItem(QStringList(qui::ToQt(text)));
  item->setIcon(0, IconOf(image));
  item->setData(0, kImageRole, image);
  // The placeholder gives the item its expand button; without a look inside it is always there.
  if (!lookInside || HoldsFolder(path)) item->addChild(new QTreeWidgetItem(QStringList(QString())));
  return item;
}

void CFolderTreeCtrl::Fill() {
  tree_->clear();
  root_ = new QTreeWidgetItem(tree_, QStringList(qui::ToQt(rootLabel_)));
  root_->setIcon(0, IconOf(kComputer));
  root_->setData(0, kImageRole, kComputer);
  // Paths already shown at the top. The mounted volumes include "/" and may include the home
  // folder, which would otherwise appear twice.
  std::vector<std::string> tops = {"/"};
  root_->addChild(MakeFolder("/", "/", kDisk, true));
  const std::string home = Home();
  if (!home.empty() && home != "/") {
    root_->addChild(MakeFolder(home, home, kDisk, true));
    tops.push_back(home);
  }
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const std::string path = qbase::SystemPath(volume.rootPath().toStdString());
    if (!volume.isValid() || std::find(tops.begin(), tops.end(), path) != tops.end()) continue;
    const bool remote = LooksRemote(volume), removable = LooksRemovable(volume) || LooksOptical(volume);
    // Only volumes of devices and remote ones: not the system's own file systems.
    if (!remote && !volume.device().startsWith("/dev/")) continue;
    if (!remote && !removable) continue;  // a fixed disk's folders are under "/"
    // The optical test goes first, as such a volume also counts as removable. No look inside is
    // taken here, so an empty volume has an expand button until it is opened.
    root_->addChild(MakeFolder(path, path, LooksOptical(volume) ? kDisc : remote ? kDisk : kRemovable, false));
    tops.push_back(path);
  }
  // This also runs OnExpanding, which returns at once for the root because its children are made
  // here and not read from a folder.
  root_->setExpanded(true);
}

// Walks up to the root, putting each text in front: "a" under "docs" under "/home/u" grows from
// "a" to "docs/a" to "/home/u/docs/a". A text that already ends in '/', as the top item "/" does,
// gets no second one. The root gives its label, which is no path.
std::string CFolderTreeCtrl::PathOf(QTreeWidgetItem* item) const {
  if (!item) return {};
  if (item == root_) return rootLabel_;
  std::string path = qui::FromQt(item->text(0));
  for (QTreeWidgetItem* up = item->parent(); up && up != root_; up = up->parent()) {
    std::string text = qui::FromQt(up->text(0));
    if (text.empty() || text.back() != '/') text += '/';
    path = text + path;
  }
  return path;
}

// Expects the item to hold just its placeholder, which OnCollapsed ensures. Each sub-folder found
// is opened in turn to see whether it needs a button, so the cost grows with their number.
void CFolderTreeCtrl::OnExpanding(QTreeWidgetItem* item) {
  if (item == root_ || !item) return;
  // Override cursors are stacked, so each set needs its restore; a return added between the two
  // would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  delete item->takeChild(0);  // the placeholder
  std::vector<std::string> names;
  const std::string path = PathOf(item);
  const bool read = ReadFolders(path, false, &names);
  CSortedNameList sorted;
  for (const std::string& name : names) sorted.Add(name);
  sorted.Sort();
  QList<QTreeWidgetItem*> children;
  for (int i = 0; i < sorted.Count(); ++i)
    children.push_back(MakeFolder(Join(path, *sorted.Get(i)), *sorted.Get(i), kFolder, true));
  item->addChildren(children);
  if (!read || names.empty()) {
    // Nothing to show: the folder stays closed, without a button until it is read again.
    const QSignalBlocker quiet(tree_);
    // With the tree's signals blocked this does not run OnCollapsed, which would read the folder a
    // second time and could put a placeholder back.
    item->setExpanded(false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  QApplication::restoreOverrideCursor();
}

void CFolderTreeCtrl::OnCollapsed(QTreeWidgetItem* item) {
  // The root keeps its children, since only Fill makes them and no later opening would bring them
  // back.
  if (item == root_ || !item) return;
  // Read afresh at the next opening: folders made meanwhile then show.
  for (QTreeWidgetItem* child : item->takeChildren()) delete child;
  // A folder that has lost its last sub-folder meanwhile gets no placeholder and so loses its
  // button.
  if (HoldsFolder(PathOf(item))) item->addChild(new QTreeWidgetItem(QStringList(QString())));
}

QTreeWidgetItem* CFolderTreeCtrl::FindChild(QTreeWidgetItem* parent, const std::string& text) {
  // The exact name first: "Data" and "data" may both be there.
  const QString name = qui::ToQt(text);
  // Case is the outer loop, so all children are tried for the exact name before any is matched
  // without case. With the loops swapped, an earlier "DATA" would win over the "data" asked for.
  for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(0).compare(name, cs) == 0) return parent->child(i);
  return nullptr;
}

// Opens the tree down to the given folder and selects it. Fill must have run. When a folder on the
// way is not found, those opened so far stay open and the selection is unchanged.
void CFolderTreeCtrl::SelectPath(const std::string& given) {
  std::string path = given;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  // The top folder that holds the path most closely ("/" holds every absolute path).
  QTreeWidgetItem* top = nullptr;
  std::size_t topLength = 0;
  for (int i = 0; i < root_->childCount(); ++i) {
    const std::string text = qui::FromQt(root_->child(i)->text(0));
    // The added "/" keeps "/home/u" from claiming "/home/u2".
    const bool holds = text == "/" ? path.rfind('/', 0) == 0 : path == text || path.rfind(text + "/", 0) == 0;
    // The longest match wins: for "/home/u/docs" both "/" (1) and "/home/u" (7) hold the path, the
    // second is taken, and "docs" is left to walk.
    if (holds && text.size() >= topLength) {
      top = root_->child(i);
      topLength = text.size();
    }
  }
  if (!top) return;
  const CSplitList pieces(path.substr(std::min(topLength, path.size())), '/');
  // Expanding runs OnExpanding through the tree's signal, which replaces the placeholder by the
  // real sub-folders. FindChild would find nothing to match without it, and the same goes for each
  // step of the loop.
  top->setExpanded(true);
  QTreeWidgetItem* current = top;
  for (int i = 0; i < pieces.Count(); ++i) {
    QTreeWidgetItem* child = FindChild(current, pieces.Get(i));
    if (!child) return;
    if (i == pieces.Count() - 1) {
      tree_->setCurrentItem(child);
    } else {
      child->setExpanded(true);
      current = child;
    }
  }
}

bool CFolderTreeCtrl::RootSelected() const { return tree_->currentItem() == root_; }

void CFolderTreeCtrl::OnSelectionChanged(QTreeWidgetItem* item) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // No item gives an empty path. The root gives its label, which is why OnCommand turns the OK
  // button off for it.
  selectedPath_ = item ? PathOf(item) : std::string();
  // Only items marked kFolder change their icon; "/", the home folder and volumes keep the image
  // of their kind.
  if (item && item != root_ && item->data(0, kImageRole).toInt() == kFolder) item->setIcon(0, IconOf(kOpenFolder));
  QApplication::restoreOverrideCursor();
}

bool CFolderSelectDlg::OnInitDialog() {
  QWidget* place = GetDlgItem(kFolderTree);
  auto* tree = new QTreeWidget(place->parentWidget());
  tree->setGeometry(place->geometry());
  // The id is taken from the template's control and given to the new tree, so the two do not share
  // kFolderTree.
  place->setProperty("qui.ctrlId", 0u);
  place->hide();
  tree->setProperty("qui.ctrlId", kFolderTree);
  tree->setObjectName("Tree1");
  tree_ = std::make_unique<CFolderTreeCtrl>(tree, rootLabel_);
  tree_->Fill();
  // Connected after Fill and before SelectPath, so the initial folder reaches chosenFolder_ the
  // same way as a click. OnSelectionChanged must come first, because OnCommand reads the path that
  // it stores.
  QObject::connect(tree, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* item) {
    tree_->OnSelectionChanged(item);
    OnCommand(kFolderSelected);
  });
  if (!initialFolder_.empty()) tree_->SelectPath(initialFolder_);
  // Sets the OK button's state even when no initial folder was given or found.
  OnCommand(0);
  return true;
}

void CFolderSelectDlg::OnCommand(unsigned id) {
  if (id == kFolderSelected) chosenFolder_ = tree_->SelectedPath();
  // The computer itself is no folder to choose.
  if (QWidget* ok = GetDlgItem(1)) ok->setEnabled(!tree_->RootSelected());
}

// Takes the path once more from the tree, so the result is what is selected at the moment of
// closing.
void CFolderSelectDlg::OnOK() {
  chosenFolder_ = tree_->SelectedPath();
  EndDialog(qui::IDOK);
}

}  // namespace plenmarch
