// The application's file commands: File > Open with the drawing and raster filters, the
// recent files and Close All; File > Backup's two commands.
#include "app/app.h"
#include "app/document.h"
#include "dlgfile.h"
#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

// Routes the file menu's commands and opens drawings for both the dialog and the recent files.
// OnOwnCmdMsg serves two kinds of call: with a CCmdUI it only sets whether the item is enabled,
// without one it runs the command. Both ways of opening end in OpenDrawing, which uses two global
// flags to learn whether the open already reported its failure or the user cancelled the page
// choice.
constexpr unsigned kMessageCannotRead = 50015;
constexpr unsigned kCloseAllCommand = 33301;
constexpr unsigned kBackupSaveCommand = 33302;
constexpr unsigned kBackupRestoreCommand = 33303;

// In the order of the first eight entries of kOpenFilter; moving a filter there means moving its
// extension here.
const char* const kOpenExtensions[8] = {".tif", ".tiff", ".rvx", ".rvz", ".rvd", ".cg4", ".g3", ".g4"};

}  // namespace

// The two run-length filters read "RunLength", not the misspelt "RunLenght" the other
// programs' lists carry: a name the user reads, and no file depends on it.
const char* const kOpenFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|QuillarchV4 ﾌｧｲﾙ (*.rvx)|*.rvx|"
    "QuillarchV3 ﾌｧｲﾙ (*.rvz)|*.rvz|QuillarchV2 ﾌｧｲﾙ (*.rvd)|*.rvd|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|"
    "G3 ﾌｧｲﾙ(*.g3)|*.g3|G4 ﾌｧｲﾙ (*.g4)|*.g4|BoeingBedmics ﾌｧｲﾙ (*.B4)|*.B4|RunLength G4 ﾌｧｲﾙ (*.rnl)|*.rnl|"
    "CImageCorp ﾌｧｲﾙ(*.dsi)|*.dsi|JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)|*.c4|FileET ﾌｧｲﾙ (*.img)|*.img|"
    "PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|Image Systems RunLength ﾌｧｲﾙ (*.rlc)|*.rlc|Fuji/Xerox MMR ﾌｧｲﾙ (*.mmr)|*.mmr|"
    "InterGraph ﾌｧｲﾙ(*.cit)|*.cit|すべてのﾌｧｲﾙ(*.*)|*.*||";

// Filter indexes count from 1: "plan" with filter 3 becomes "plan.rvx". A name that has an
// extension, or a filter from the ninth on, is left unchanged.
std::string OpenTarget(const std::string& chosen, int filterIndex) {
  if (!qbase::ExtensionOf(chosen).empty() || filterIndex < 1 || filterIndex > 8) return chosen;
  return chosen + kOpenExtensions[filterIndex - 1];
}

bool CImgPApp::OpenDrawing(const std::string& path, bool* cancelled) {
  g_openReported = 0;
  g_pageSelectCancelled = 0;
  const bool opened = OpenDocumentFile(path.c_str()) != nullptr;
  // The general message appears only if the open failed without a message of its own and without a
  // cancel.
  if (!opened && !g_openReported && !g_pageSelectCancelled)
    qui::MessageBoxId(kMessageCannotRead, qui::MB_OK | qui::MB_ICONSTOP);
  // Must be read before the flag is cleared on the next line.
  if (cancelled) *cancelled = g_pageSelectCancelled != 0;
  g_pageSelectCancelled = 0;
  g_openReported = 0;
  return opened;
}

bool CImgPApp::OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (OnAppCommand(id, ui)) return true;
  const bool recent = id >= qui::ID_FILE_MRU_FILE1 && id < qui::ID_FILE_MRU_FILE1 + 16;
  if (id == kBackupSaveCommand || id == kBackupRestoreCommand) {
    if (ui) {
      ui->Enable(id == kBackupSaveCommand ? HasNoDocumentData() == 0 : qbase::IsFile(UserDataFolder() + "Backup.dat"));
    } else if (id == kBackupSaveCommand) {
      OnBackupSave();
    } else {
      OnBackupRestore();
    }
    return true;
  }
  if (id != qui::ID_FILE_OPEN && id != kCloseAllCommand && !recent) return false;
  if (ui) {
    if (id == kCloseAllCommand) {
      bool any = false;
      for (const auto& docTemplate : Templates()) any = any || docTemplate->DocumentCount() > 0;
      ui->Enable(any);
    } else {
      // File > Open is always enabled; a recent-file item only if the list reaches its slot. With
      // one entry the second item has index 1, which is not below 1, and is disabled.
      ui->Enable(!recent ||
                 (RecentFileList() && static_cast<int>(id - qui::ID_FILE_MRU_FILE1) < RecentFileList()->Count()));
    }
    return true;
  }
  if (id == qui::ID_FILE_OPEN) OnFileOpen();
  if (id == kCloseAllCommand) OnCloseAll();
  if (recent) OnOpenRecentFile(id);
  return true;
}

void CImgPApp::OnDocumentAlreadyOpen(qui::CDocument*, const std::string& path) {
  qui::MessageBox(qbase::FileNameOf(path) + "\nこのﾌｧｲﾙは既に開いています。", std::string(),
                  qui::MB_OK | qui::MB_ICONINFORMATION);
}

void CImgPApp::OnFileOpen() {
  const std::string folder = WorkDirectory();
  // No separator is added, so the work directory must already end with one. A lone backslash gives
  // the bare pattern.
  CKFileDialogNew dialog(folder == "\\" ? std::string("*.tif") : folder + "*.tif", kOpenFilter);
  if (dialog.DoModal(GetMainWnd()) != qui::IDOK) return;
  OpenDrawing(OpenTarget(dialog.GetPathName(), dialog.GetFilterIndex()));
}

void CImgPApp::OnOpenRecentFile(unsigned id) {
  qui::CRecentFileList* list = RecentFileList();
  const int index = static_cast<int>(id - qui::ID_FILE_MRU_FILE1);
  if (!list || index < 0 || index >= list->Count()) return;
  // Copied, so the path stays valid whatever the open does to the list.
  const std::string path = (*list)[index];
  bool cancelled = false;
  // A file whose page choice was cancelled stays in the list.
  if (!OpenDrawing(path, &cancelled) && !cancelled) list->Remove(index);
}

void CImgPApp::OnCloseAll() {
  for (const auto& docTemplate : Templates()) {
    // Closing a document changes the template's own list, so the loop runs over a copy.
    const std::vector<qui::CDocument*> documents = docTemplate->Documents();
    for (qui::CDocument* document : documents) {
      // A refusal here ends the whole command; documents closed before it stay closed and the rest
      // stay open.
      if (!document->SaveModified()) return;
      document->OnCloseDocument();
    }
  }
}

}  // namespace quillarc
