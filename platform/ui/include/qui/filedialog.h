// The framework's file dialog: the toolkit's own (non-native) file dialog with the hooks a
// subclass overrides: the check of the name the user confirms, the change of file kind
// and the change of the selected file, and a panel of the program's controls below the
// toolkit's. Filters are written as the system writes them ("name|pattern|...||"); the
// filter index counts from 1. Paths are CP932.
//
// While a test answers the file prompts (fileprompt.h), DoModal takes the answer instead
// of showing a window and runs none of the hooks: the answer is the name the user
// confirmed.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace qui {

class CWnd;

class CFileDialog {
 public:
  // open: an open dialog (else a save dialog); multiple: several existing files may be
  // chosen (open dialogs only). fileName may hold a folder and a pattern ("/w/*.tif").
  CFileDialog(bool open, const std::string& fileName, const std::string& filter, bool multiple = false);
  virtual ~CFileDialog();
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  void SetFilterIndex(int index) { filterIndex_ = index; }
  void SetTitle(const std::string& title) { title_ = title; }
  // IDOK or IDCANCEL.
  int DoModal(CWnd* parent);

  // After OK: the first chosen path, every chosen path, the filter chosen.
  std::string GetPathName() const { return paths_.empty() ? std::string() : paths_.front(); }
  const std::vector<std::string>& GetPathNames() const { return paths_; }
  int GetFilterIndex() const;
  bool IsOpenDialog() const { return open_; }

  // While the window is shown: the toolkit's dialog, the text of its file-name field, the
  // full paths the confirmed name stands for.
  QFileDialog* GetDialog() const;
  std::string GetFileNameText() const;
  void SetFileNameText(const std::string& text);
  void FocusFileName();
  std::vector<std::string> SelectedPaths() const;
  // Puts a panel of controls below the toolkit's (made in OnInitDialog).
  void AddPanel(QWidget* panel);

 protected:
  // The window exists, nothing is shown yet.
  virtual void OnInitDialog() {}
  // The user confirmed a name: true closes the dialog with it, false keeps it open.
  virtual bool OnFileNameOK() { return true; }
  // The user chose another file kind (GetFilterIndex is the new one).
  virtual void OnTypeChange() {}
  // The file the user points at changed (path CP932, empty for none).
  virtual void OnSelChange(const std::string& path) { (void)path; }

 private:
  class Widget;
  bool open_, multiple_;
  std::string fileName_, filter_, title_;
  int filterIndex_ = 1;
  int chosenFilter_ = 0;
  std::vector<std::string> paths_;
  Widget* widget_ = nullptr;
};

}  // namespace qui
