// The drawing-file open dialog: the toolkit's file dialog (its own widgets, so it runs
// the same everywhere) extended by a property panel (size and three dates of the
// selected file), a preview of the drawing and, for the add-drawing road, the rotation,
// scale and character-width options.
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <ctime>
#include <string>

namespace pravlet {

// "%d/%d/%d %d:%02d %s": month, day, year, hour on a 12-hour clock, minute, AM or PM, in
// local time.
std::string FormatFileTime(std::time_t time);

class CFileIconDlg : public QFileDialog {
 public:
  // withOptions: the rotation, scale and character-width fields (the add-drawing form).
  explicit CFileIconDlg(bool withOptions);

  // Options as last validated; rotation 0, scale 1, no character-width adjustment at first.
  double m_rotation = 0.0;
  double m_scale = 1.0;
  int m_charWidth = 0;
  // The path the user confirmed, in the file system's encoding; empty until then.
  std::string m_path;

  // The preview and property update for the selection (the file-name change).
  void OnFileNameChange(const QString& path);
  // A name typed into the file-name field: the file it names, when it names one, is
  // treated as selected.
  void OnFileNameTyped(const QString& text);
  // The path for which a preview was attempted last, shared by every dialog.
  static std::string& RememberedPath();

 protected:
  void accept() override;

 private:
  // Takes the option fields into the members; false, with a message and the focus on
  // the faulty field, when one is no number or out of its range.
  bool UpdateData();
  void ShowFileProperties(const QString& path, bool* opened);
  void ClearPreview();
  // The blank area with "ファイル読み込み中...", painted at once: a drawing without a
  // thumbnail is being rendered.
  void ShowLoading();

  bool withOptions_;
  QLineEdit* rotation_ = nullptr;
  QLineEdit* scale_ = nullptr;
  QCheckBox* charWidth_ = nullptr;
  QCheckBox* previewBox_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* created_ = nullptr;
  QLabel* modified_ = nullptr;
  QLabel* accessed_ = nullptr;
  std::string typedPreview_;  // the file a typed name showed, until the next selection
};

}  // namespace pravlet
