// The library's entries: the open dialog and the bitmap outputs.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <filesystem>

#include "bmpfile.h"
#include "opendialog.h"
#include "pravlet/pravlet.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "render.h"
#include "thumbnail.h"

#define PRAVLET_EXPORT __attribute__((visibility("default")))

namespace pravlet {
namespace {

QString Text(const char* cp932) { return QString::fromStdString(qbase::ToUtf8(cp932)); }

std::string SystemPathOf(const char* native) {
  return native ? qbase::SystemPath(std::filesystem::path(native)) : std::string();
}

// Writes the bitmap file, telling the user why when it cannot: "メモリを確保できません。"
// or "bmpファイルを作成できません。" in a message box over parent.
bool WriteBitmapOrSay(QWidget* parent, const std::string& bitmap, const QImage& picture) {
  const BmpWrite written = WriteBmpFile(bitmap, picture);
  if (written == BmpWrite::kWritten) return true;
  QMessageBox::information(
      parent, QString(),
      Text(written == BmpWrite::kNoMemory ? "メモリを確保できません。" : "bmpファイルを作成できません。"));
  return false;
}

// Writes the bitmap file of the drawing: the thumbnail it carries at the thumbnail's own
// size, else the whole drawing rendered at width x height. 0, or -1 when no file was
// written (a missing drawing, or one that cannot be read or rendered whole, silently; a
// file error with its message), so that a caller of either export learns that the file
// is not there.
int ConvertToBitmapFile(QWidget* parent, const std::string& drawing, const std::string& bitmap, int width, int height) {
  if (!IsDrawingFile(drawing)) return -1;
  std::vector<unsigned char> thumbnail;
  if (GetDrawingThumbnail(drawing, &thumbnail) == 0) {
    const QImage picture = MakeThumbnailBitmap(thumbnail);
    if (!picture.isNull()) return WriteBitmapOrSay(parent, bitmap, picture) ? 0 : -1;
  }
  const QImage image = RenderDrawingBitmap(drawing, width, height, true, Purpose::kOutput);
  if (image.isNull()) return -1;
  return WriteBitmapOrSay(parent, bitmap, image) ? 0 : -1;
}

// The bitmap output dialog "ビットマップファイル出力": drawing and bitmap paths with their
// browse buttons, width and height (32 to 2048). With both paths given it converts at
// once and closes.
class CBmpOutputDlg : public QDialog {
 public:
  CBmpOutputDlg(const char* drawing, const char* bitmap, int width, int height) {
    setWindowTitle(Text("ビットマップファイル出力"));
    auto* grid = new QGridLayout(this);
    drawing_ = new QLineEdit(QFile::decodeName(drawing ? drawing : ""), this);
    bitmap_ = new QLineEdit(QFile::decodeName(bitmap ? bitmap : ""), this);
    width_ = new QLineEdit(QString::number(width), this);
    height_ = new QLineEdit(QString::number(height), this);
    drawing_->setObjectName("drawing");
    bitmap_->setObjectName("bitmap");
    width_->setObjectName("width");
    height_->setObjectName("height");
    auto* browseDrawing = new QPushButton(Text("参照"), this);
    auto* browseBitmap = new QPushButton(Text("参照"), this);
    grid->addWidget(new QLabel("DXF/DWG", this), 0, 0);
    grid->addWidget(drawing_, 0, 1, 1, 3);
    grid->addWidget(browseDrawing, 0, 4);
    grid->addWidget(new QLabel("BMP", this), 1, 0);
    grid->addWidget(bitmap_, 1, 1, 1, 3);
    grid->addWidget(browseBitmap, 1, 4);
    auto* size = new QGroupBox("SIZE", this);
    auto* sizes = new QHBoxLayout(size);
    sizes->addWidget(new QLabel("WIDTH", size));
    sizes->addWidget(width_);
    sizes->addWidget(new QLabel("HEIGHT", size));
    sizes->addWidget(height_);
    grid->addWidget(size, 2, 1, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("ｷｬﾝｾﾙ"));
    grid->addWidget(buttons, 2, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseDrawing, &QPushButton::clicked, this, [this] {
      Browse(drawing_, "Drawing Exchange Format (dxf) (*.dxf *.DXF);;Standard Draw File (dwg) (*.dwg *.DWG)");
    });
    connect(browseBitmap, &QPushButton::clicked, this, [this] { Browse(bitmap_, "Bitmap File (bmp) (*.bmp)"); });
    automatic_ = drawing && *drawing && bitmap && *bitmap;
  }

  // 0 when a file was written, else -1 (not always 0), so that a caller learns that the
  // file is not there.
  int Run() {
    if (automatic_) {
      OnOK();
      if (written_) return 0;  // done without the user
    }
    exec();
    return written_ ? 0 : -1;
  }

 private:
  void Browse(QLineEdit* field, const char* filter) {
    QFileDialog dialog(this, QString(), QString(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (field == drawing_) dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      field->setText(dialog.selectedFiles().front());
  }

  bool Size(QLineEdit* field, int* out) {
    bool ok = false;
    const int v = field->text().trimmed().toInt(&ok);
    if (ok && v >= 32 && v <= 2048) return *out = v, true;
    QMessageBox::warning(this, windowTitle(), Text("%1 から %2 までの整数を入力してください。").arg(32).arg(2048));
    field->setFocus();
    return false;
  }

  void OnOK() {
    int width = 0, height = 0;
    if (!Size(width_, &width) || !Size(height_, &height)) return;
    const std::string drawing = SystemPathOf(QFile::encodeName(drawing_->text()).constData());
    const std::string bitmap = SystemPathOf(QFile::encodeName(bitmap_->text()).constData());
    if (!IsDrawingFile(drawing)) return;
    // A file that was not written keeps the dialog open, also in automatic use, and says
    // nothing of an end: the user may correct the paths and try again.
    if (ConvertToBitmapFile(this, drawing, bitmap, width, height) != 0) return;
    written_ = true;
    if (automatic_) {
      reject();
      return;
    }
    QMessageBox::information(this, windowTitle(), Text("出力終了"));
  }

  QLineEdit *drawing_, *bitmap_, *width_, *height_;
  bool automatic_ = false;
  bool written_ = false;
};

}  // namespace
}  // namespace pravlet

extern "C" {

PRAVLET_EXPORT int cu_ResourceLoad(tagQlDxf* record) {
  pravlet::CFileIconDlg dialog(record != nullptr);
  const int result = dialog.exec();
  if (!record) return result == QDialog::Accepted ? 1 : 0;
  record->rotation = dialog.m_rotation;
  record->scale = dialog.m_scale;
  record->charWidth = dialog.m_charWidth;
  std::memset(record->path, 0, sizeof record->path);
  if (dialog.m_path.size() < sizeof record->path) std::memcpy(record->path, dialog.m_path.data(), dialog.m_path.size());
  return result == QDialog::Accepted && !dialog.m_path.empty() && dialog.m_path.size() < sizeof record->path ? 1 : 0;
}

PRAVLET_EXPORT int cu_ConvertToBmp(const char* drawingPath, const char* bitmapPath, int width, int height) {
  pravlet::CBmpOutputDlg dialog(drawingPath, bitmapPath, width, height);
  return dialog.Run();
}

PRAVLET_EXPORT int cu_ConvertToBmps(const char* drawingPath, const char* bitmapPath, int width, int height) {
  if (width < 1 || height < 1) {
    QMessageBox::information(nullptr, QString(), pravlet::Text("出力サイズを正の整数で指定してください。"));
    return -1;
  }
  return pravlet::ConvertToBitmapFile(nullptr, pravlet::SystemPathOf(drawingPath), pravlet::SystemPathOf(bitmapPath),
                                      width, height);
}

}  // extern "C"
