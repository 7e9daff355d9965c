// File > Backup: every open drawing written as an .rvx copy into the per-user "Backup"
// folder with an index "Backup.dat", and brought back as documents with their names,
// file locks, layer flags, guide-line switch and modified state.
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "app/backupindex.h"
#include "app/document.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/paths.h"

namespace quillarc {
namespace {

// Copies all open drawings to disk and opens them again later, with an index file as the only link
// between the two commands. Saving removes the copies listed by the previous index, writes one
// numbered copy per drawing and writes the new index last, so it names only copies that were
// written. Restoring checks that every listed copy exists, opens each one in a new document and
// then lays the recorded name, locks and state over it. Both commands hold the shared
// backupInProgress flag while they work, and each way out after setting it must clear it.
constexpr unsigned kMessageBackupAsk = 50214;
constexpr unsigned kMessageBackupDone = 50215;

// The folder keeps the case of the copies' paths ("Backup"), not an upper-case name: on a
// case-sensitive file system the listed copies would not be found in "BACKUP".
std::string BackupFolder() { return UserDataFolder() + "Backup"; }
// The index lies beside the folder, not in it. The menu code builds this same path itself to
// enable the restore command, so the two must change together.
std::string BackupIndexPath() { return UserDataFolder() + "Backup.dat"; }

// Counter 0 gives "Backup/Backup0.rvx" under the user data folder. IsOwnCopy must accept every
// name built here, or old copies would never be deleted.
std::string CopyPath(int counter) {
  char name[32];
  std::snprintf(name, sizeof name, "/Backup%d.rvx", counter);
  return BackupFolder() + name;
}

// Only copies this program wrote are deleted: a name "Backup<n>.rvx" right in the backup
// folder, whatever an index file says.
bool IsOwnCopy(const std::string& path) {
  const std::string folder = BackupFolder() + "/";
  if (path.compare(0, folder.size(), folder) != 0) return false;
  const std::string name = path.substr(folder.size());
  // "Backup.rvx" is exactly 10 characters and has no number, so at least 11 are needed, as in
  // "Backup0.rvx". The digit loop below also rejects any further slash, which keeps the match to
  // files directly in the folder.
  if (name.size() <= 10 || name.compare(0, 6, "Backup") != 0 || name.compare(name.size() - 4, 4, ".rvx") != 0)
    return false;
  for (std::size_t i = 6; i < name.size() - 4; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

void RestoreFailed(const char* reason) {
  qui::MessageBox(std::string("復帰できません\n") + reason, std::string(), qui::MB_OK | qui::MB_ICONERROR);
}

// Looks only at the first template and leaves out documents that are not drawings. The list is a
// snapshot of unowned pointers, valid only while those documents stay open.
std::vector<CImgPDoc*> Drawings(const qui::CWinApp& app) {
  std::vector<CImgPDoc*> drawings;
  if (app.Templates().empty() || !app.Templates().front()) return drawings;
  for (qui::CDocument* document : app.Templates().front()->Documents())
    if (auto* drawing = dynamic_cast<CImgPDoc*>(document)) drawings.push_back(drawing);
  return drawings;
}

}  // namespace

// Returns 0 at the first drawing with a figure, an entry in its backup list or a non-empty layer.
// Open but blank drawings therefore still count as no data.
int CImgPApp::HasNoDocumentData() const {
  for (const auto& docTemplate : Templates()) {
    for (qui::CDocument* document : docTemplate->Documents()) {
      auto* drawing = dynamic_cast<CImgPDoc*>(document);
      if (!drawing) continue;
      if (drawing->m_figures.GetCount() > 0 || !drawing->m_backupList.empty()) return 0;
      for (int i = 0; i < drawing->LayerCount(); ++i)
        if (!drawing->Layer(i)->IsEmpty()) return 0;
    }
  }
  return 1;
}

int CImgPApp::IsDocumentOpen(const std::string& pathName, const std::string& title) const {
  for (CImgPDoc* drawing : Drawings(*this)) {
    // A drawing never saved has no path, so its title is compared instead, exactly; paths are
    // compared without regard to case.
    if (pathName.empty() ? drawing->GetTitle() == title : qbase::EqualNoCase(drawing->GetPathName(), pathName))
      return 1;
  }
  return 0;
}

void CImgPApp::OnBackupSave() {
  if (qui::MessageBoxId(kMessageBackupAsk, qui::MB_OKCANCEL | qui::MB_ICONQUESTION) != qui::IDOK) return;
  // Held in an optional so that the wait cursor can be ended before a message box asks for the
  // user's attention.
  std::optional<qui::CWaitCursor> wait(std::in_place);
  const std::string folder = BackupFolder();
  if (!qbase::IsFolder(folder) && !qbase::CreateFolderTree(folder)) {
    wait.reset();
    qui::MessageBox(folder + "\nフォルダを作成できません", std::string(), qui::MB_OK | qui::MB_ICONERROR);
    return;
  }
  // The new index replaces the old one, so old copies must go while they are still listed. After a
  // backup of five drawings followed by one of two, Backup2 to Backup4 would otherwise stay behind
  // with nothing naming them.
  std::vector<BackupEntry> old;
  if (qbase::IsFile(BackupIndexPath()) && ReadBackupIndex(BackupIndexPath(), &old)) {
    for (const BackupEntry& entry : old)
      if (IsOwnCopy(entry.copyPath)) qbase::RemoveFile(entry.copyPath);
  }

  DocumentCreation& creation = DocumentCreationState();
  creation.backupInProgress = true;
  std::vector<BackupEntry> index;
  std::vector<std::string> notSaved;
  // Advances only after a successful write, so numbers have no gaps: if the second of three
  // drawings fails, the third is written as Backup1.rvx.
  int counter = 0;
  for (CImgPDoc* drawing : Drawings(*this)) {
    BackupEntry entry;
    entry.copyPath = CopyPath(counter);
    entry.pathName = drawing->GetPathName();
    entry.title = drawing->GetTitle();
    // A name too long for its field could not be given back.
    if (!FitsBackupField(entry.copyPath) || !FitsBackupField(entry.pathName)) {
      notSaved.push_back(entry.pathName.empty() ? entry.title : entry.pathName);
      continue;
    }
    entry.currentLayer = drawing->m_currentLayer;
    for (int i = 0; i < drawing->LayerCount(); ++i) entry.layerFlags.push_back(drawing->Layer(i)->m_flags);
    entry.guideLines = drawing->m_figures.m_guidesShown;
    entry.modified = drawing->IsModified();

    // The current layer and the undo layer are put back together after the write, since the undo
    // must refer to the layer being edited.
    const int current = drawing->m_currentLayer;
    drawing->UnlockFiles();
    const bool written = drawing->WriteRvxFile(entry.copyPath) != 0;
    drawing->m_currentLayer = current;
    drawing->m_undo.m_layer = drawing->Layer(current);
    // Runs before the result is tested, so a drawing whose copy failed gets its locks back too. An
    // untitled drawing has no file to lock.
    if (!entry.pathName.empty()) drawing->LockFiles(entry.pathName);
    if (!written) {
      // The entry leaves the index, so that restore never opens another document's
      // copy under this one's name.
      qbase::RemoveFile(entry.copyPath);
      notSaved.push_back(entry.pathName.empty() ? entry.title : entry.pathName);
      continue;
    }
    index.push_back(std::move(entry));
    ++counter;
  }
  const bool indexWritten = WriteBackupIndex(index, BackupIndexPath());
  creation.backupInProgress = false;
  wait.reset();

  if (!indexWritten) {
    qui::MessageBox(BackupIndexPath() + "\nファイルに書き込めません", std::string(), qui::MB_OK | qui::MB_ICONERROR);
    return;
  }
  if (notSaved.empty()) {
    qui::MessageBoxId(kMessageBackupDone, qui::MB_OK | qui::MB_ICONINFORMATION);
    return;
  }
  std::string text = qui::LoadString(kMessageBackupDone) + "\n次の図面は保存できませんでした：";
  for (const std::string& name : notSaved) text += "\n" + name;
  qui::MessageBox(text, std::string(), qui::MB_OK | qui::MB_ICONEXCLAMATION);
}

void CImgPApp::OnBackupRestore() {
  qui::CWaitCursor wait;
  std::vector<BackupEntry> index;
  if (!ReadBackupIndex(BackupIndexPath(), &index) || index.empty()) return RestoreFailed("未保存です");
  if (Templates().empty()) return RestoreFailed("先頭が見つかりません");
  qui::CMultiDocTemplate* docTemplate = Templates().front().get();
  if (!docTemplate) return RestoreFailed("NextDocが見つかりません");
  // All copies are checked before the first is opened, so a missing one stops the restore with no
  // document created.
  for (const BackupEntry& entry : index)
    if (!qbase::IsFile(entry.copyPath)) return RestoreFailed("バックアップファイルが見つかりません");

  DocumentCreation& creation = DocumentCreationState();
  creation.backupInProgress = true;
  for (const BackupEntry& entry : index) {
    // A drawing that is still open is left as it is, with its present contents, rather than opened
    // twice.
    if (IsDocumentOpen(entry.pathName, entry.title)) continue;
    auto* drawing = dynamic_cast<CImgPDoc*>(docTemplate->OpenDocumentFile(nullptr, true));
    if (!drawing) {
      creation.backupInProgress = false;
      return RestoreFailed("バックアップファイルを開けません");
    }
    // The new drawing's first layer gives up its images before the copy is read into the same
    // document.
    if (CRasterLayer* first = drawing->Layer(0)) first->FreeImages();
    if (!drawing->OnOpenDocument(entry.copyPath.c_str())) {
      // The open said what was wrong with the copy; the empty drawing goes.
      drawing->OnCloseDocument();
      creation.backupInProgress = false;
      return RestoreFailed("バックアップファイルを開けません");
    }
    // From here the drawing stops standing for the copy: locks are released first, then taken on
    // the original path once the name is set.
    drawing->UnlockFiles();
    drawing->SetTitle(entry.title);
    drawing->SetPathName(entry.pathName.empty() ? entry.title : entry.pathName, false);
    if (!entry.pathName.empty()) drawing->LockFiles(entry.pathName);
    // The number comes from the index file, so it is checked against the layers really read; out
    // of range, the layer chosen by the open stays current.
    if (entry.currentLayer >= 0 && entry.currentLayer < drawing->LayerCount()) {
      drawing->m_currentLayer = entry.currentLayer;
      drawing->m_undo.m_layer = drawing->Layer(entry.currentLayer);
    }
    // With three layers and five recorded flags only three are set; with fewer flags than layers,
    // the remaining layers keep the flags read from the copy.
    const int layers = std::min(drawing->LayerCount(), static_cast<int>(entry.layerFlags.size()));
    for (int i = 0; i < layers; ++i) drawing->Layer(i)->m_flags = entry.layerFlags[static_cast<std::size_t>(i)];
    drawing->m_figures.m_guidesShown = entry.guideLines;
    // Set after the open and the renaming, so that the state recorded at backup is the one that
    // remains.
    drawing->SetModifiedFlag(entry.modified);
    drawing->UpdateAllViews(nullptr, 0, nullptr);
  }
  creation.backupInProgress = false;
  NotifyLayerTableChanged();
}

}  // namespace quillarc
