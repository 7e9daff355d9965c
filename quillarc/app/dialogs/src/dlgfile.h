// The drawing and raster file dialogs. Each file kind of the filter has one extension
// (from its pattern; none for "*.*"), and the kind chosen decides the extension a name
// without one is checked with. A name's extension is read from its file name only, and
// is usable when the name ends in ".tiff" or has at most three characters after its last
// dot.
//
// CKFileDialog: "save as" and the continuous output's file list. The name confirmed must
// be of a known kind, may not be a drawing open read-only or held by another document,
// and an existing file other than a TIFF is replaced only after the user agrees.
// CKFileDialogNew: File > Open, with the chosen file's size and times and an optional
// preview of its first page read on its own (no document is opened for it).
// Messages: 50035 bad name, 50036 bad extension, 50209 read-only drawing, 50211 open
// elsewhere, 50204 overwrite question (caption 50203), 50000 unusable work folder.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "qui/dc.h"
#include "qui/filedialog.h"

namespace quillarc {

class CImgPDoc;

// Whether a file name's extension is usable (see above).
bool HasUsableExtension(const std::string& path);

class CKFileDialog : public qui::CFileDialog {
 public:
  CKFileDialog(bool open, const std::string& fileName, const std::string& filter, bool multiple,
               const CImgPDoc* document);

 protected:
  bool OnFileNameOK() override;
  void OnTypeChange() override;
  // CKFileDialogNew checks without the ">" test and the multiple selection, and refuses
  // a missing file in an open dialog even of a known kind.
  bool newStyle_ = false;

 private:
  // The table extension of a kind (1-based), "" for none.
  std::string KindExtension(int index) const;
  int KnownKinds() const;
  bool Refuse(unsigned message);
  bool RefusePath(const std::string& path, unsigned message);

  std::vector<std::string> extensions_;
  const CImgPDoc* document_;
};

class CKFileDialogNew : public CKFileDialog {
 public:
  CKFileDialogNew(const std::string& fileName, const std::string& filter);
  ~CKFileDialogNew() override;

  // The panel's values (3502 preview; 3505..3508 size, created, modified, access).
  bool m_preview = false;
  std::string m_size, m_created, m_modified, m_access;
  // The picture shown, null when none.
  const QImage* PreviewImage() const { return m_bitmap.isNull() ? nullptr : &m_bitmap; }

 protected:
  void OnInitDialog() override;
  void OnSelChange(const std::string& path) override;

 private:
  class Panel;
  void OnPreviewToggled(bool on);
  void Refresh();
  void DrawPreview(qui::CDC* dc, const qui::CRect& rect);
  std::string m_selected;
  QImage m_bitmap;
  std::unique_ptr<Panel> m_panel;
};

// The first layer of the file opened as a hidden document, its raster and its figures,
// drawn into a picture of width x height on the display background; null when the file
// does not open. Shows no message.
QImage DrawFilePreview(const std::string& path, int width, int height);

// The work-folder chooser: OK takes the folder shown, which must become the process's
// current folder; an empty or unusable one shows 50000 and keeps the dialog open.
class CDlgWorkDir : public QFileDialog {
 public:
  CDlgWorkDir(QWidget* parent, const std::string& folder);
  // The folder chosen, ending in "/".
  const std::string& GetFolder() const { return m_folder; }
  void accept() override;

 private:
  std::string m_folder;
};

}  // namespace quillarc
