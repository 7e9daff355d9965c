// The main dialog: the input list, the output folder and the raster edit switches;
// it runs the batch over the list and keeps its values in the settings file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plenmarch/batchsettings.h"
#include "plenmarch/filelist.h"
#include "plenmarch/mainsettings.h"
#include "qui/dialog.h"

class QListWidget;

namespace plenmarch {

// Control ids of the main dialog.
enum MainDialogControl : unsigned {
  kAddButton = 1000,
  kRemoveButton = 1001,
  kFileCountEdit = 1002,
  kInputList = 1003,
  kOutputFolderEdit = 1005,
  kBrowseButton = 1006,
  kFilterCheck = 1008,
  kSkewCheck = 1009,
  kRotateCheck = 1010,
  kDpiCheck = 1011,
  kVectoriseCheck = 1012,
  kRotateList = 1013,
  kDpiEdit = 1014,
  kVectorSettingsButton = 1015,
  kFilterHeightEdit = 1016,
  kFilterWidthEdit = 1017,
  kHelpButton = 9,
  kSaveSettingsButton = 1227,
  kSaveListButton = 1228,
};
// Every control above, for the check that each is in the dialog template (the one
// source of the dialog's controls) and that the template has no other active control.
inline constexpr unsigned kMainDialogControls[] = {kAddButton,        kRemoveButton,
                                                   kFileCountEdit,    kInputList,
                                                   kOutputFolderEdit, kBrowseButton,
                                                   kFilterCheck,      kSkewCheck,
                                                   kRotateCheck,      kDpiCheck,
                                                   kVectoriseCheck,   kRotateList,
                                                   kDpiEdit,          kVectorSettingsButton,
                                                   kFilterHeightEdit, kFilterWidthEdit,
                                                   kHelpButton,       kSaveSettingsButton,
                                                   kSaveListButton};
inline constexpr unsigned kMainDialogTemplate = 102;
// The help page "ヘルプ" opens, in the program folder's plenmarch/.
inline constexpr const char* kHelpPageName = "Plenhelp.html";
// What opens a page for the user (the desktop's browser unless set; null restores that);
// false when it could not be opened.
using PageOpener = bool (*)(const std::string& path);
void SetPageOpener(PageOpener opener);
inline constexpr unsigned kAboutTemplate = 100;
// The about command of the dialog's window menu.
inline constexpr unsigned kAboutCommand = 16;

// Runs the files of the list through the progress dialog; true when the run was
// aborted. Installed by the program; without one "変換" converts nothing.
using InteractiveRun = bool (*)(qui::CWnd* parent, const std::vector<std::string>& inputs,
                                const std::string& outputFolder, const CBatchSettings& settings);

class CBatchMainDlg : public qui::CDialog {
 public:
  // userFolder ends with '/'; saveButtons shows the buttons that save the settings as a
  // parameter file and the list as a list file.
  CBatchMainDlg(std::string userFolder, bool saveButtons, InteractiveRun run);

  bool OnInitDialog() override;
  void OnOK() override;      // "変換"
  void OnCancel() override;  // "終了"
  void OnClose() override;   // the window's close button and Escape: "終了"

  // Dialog values to the members (false, with the message shown and the value's control
  // focused, when an edit holds no number or one outside its range) or back.
  bool UpdateData(bool saveAndValidate);
  // The dialog's values into the record.
  void CopyValuesToRecord();

  void OnAddFiles();        // "登録...": the image file open dialog
  void OnVectorSettings();  // "設定...": the vector conversion settings on a copy of the record
  void OnRemoveFiles();
  void OnBrowseFolder();  // "参照...": the folder selection dialog
  void OnSaveSettings();
  void OnSaveList();
  void OnHelp();
  void OnSysCommand(unsigned id);
  // Takes the known raster files of paths that exist into the list.
  void AddInputFiles(const std::vector<std::string>& paths);

  std::vector<std::string> InputFiles() const;
  const MainDialogValues& Values() const { return values_; }
  MainDialogValues& Values() { return values_; }
  const CBatchSettings& Settings() const { return settings_; }
  std::string SettingsFilePath() const { return userFolder_ + kSettingsFileName; }

 private:
  QListWidget* List() const;
  void UpdateFileCount();

  std::string userFolder_;
  bool saveButtons_;
  InteractiveRun run_;
  MainDialogValues values_;
  CBatchSettings settings_;
  std::unique_ptr<CDropFileListBox> dropList_;
};

}  // namespace plenmarch
