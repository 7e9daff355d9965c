#include "opendialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <cmath>
#include <cstdio>
#include <utility>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "render.h"
#include "thumbnail.h"

namespace pravlet {

namespace {

// Texts of the dialog in code page 932 source literals, shown as Unicode.
QString Text(const char* cp932) { return QString::fromStdString(qbase::ToUtf8(cp932)); }

// A number typed into a field, as the dialog data exchange reads it.
bool ParseNumber(const QString& text, double* out) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::string SystemPathOf(const QString& path) {
  return qbase::SystemPath(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

QString Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return QString::fromLatin1(text);
}

}  // namespace

std::string FormatFileTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, hour,
                local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string& CFileIconDlg::RememberedPath() {
  static std::string path;
  return path;
}

CFileIconDlg::CFileIconDlg(bool withOptions) : withOptions_(withOptions) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  // Only existing files, and no default extension: a typed name is taken as it stands.
  setFileMode(QFileDialog::ExistingFile);
  setNameFilter(withOptions ? "DXF/DWG Files (*.dxf *.DXF *.dwg *.DWG)"
                            : "Drawing Exchange Format (dxf) (*.dxf *.DXF);;Standard Draw File (dwg) (*.dwg *.DWG)");

  auto* panel = new QWidget(this);
  auto* rows = new QVBoxLayout(panel);
  if (withOptions_) {
    auto* options = new QHBoxLayout;
    rotation_ = new QLineEdit(Number(m_rotation), panel);
    scale_ = new QLineEdit(Number(m_scale), panel);
    charWidth_ = new QCheckBox(Text("文字幅調整"), panel);
    rotation_->setObjectName("rotation");
    scale_->setObjectName("scale");
    charWidth_->setObjectName("charWidth");
    options->addWidget(new QLabel(Text("回転角"), panel));
    options->addWidget(rotation_);
    options->addWidget(new QLabel(Text("°"), panel));
    options->addWidget(new QLabel(Text("倍率"), panel));
    options->addWidget(scale_);
    options->addWidget(charWidth_);
    options->addStretch();
    rows->addLayout(options);
  }
  auto* lower = new QHBoxLayout;
  auto* properties = new QGroupBox(Text("プロパティ"), panel);
  auto* grid = new QGridLayout(properties);
  const char* labels[4] = {"サイズ", "作成日時", "更新日時", "アクセス日時"};
  QLabel** values[4] = {&size_, &created_, &modified_, &accessed_};
  const char* names[4] = {"size", "created", "modified", "accessed"};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(Text(labels[i]), properties), i, 0);
    *values[i] = new QLabel(properties);
    (*values[i])->setObjectName(names[i]);
    grid->addWidget(*values[i], i, 1);
  }
  lower->addWidget(properties);
  auto* previewGroup = new QGroupBox(panel);
  auto* previewRows = new QVBoxLayout(previewGroup);
  previewBox_ = new QCheckBox(Text("プレビュー"), previewGroup);
  previewBox_->setObjectName("previewBox");
  previewBox_->setChecked(true);  // on each time a dialog opens
  preview_ = new QLabel(previewGroup);
  preview_->setObjectName("preview");
  // 110 x 80 dialog units of the dialog's font.
  const QFontMetrics metrics(font());
  preview_->setFixedSize(110 * metrics.averageCharWidth() / 4, 80 * metrics.height() / 8);
  previewRows->addWidget(previewBox_);
  previewRows->addWidget(preview_);
  lower->addWidget(previewGroup);
  rows->addLayout(lower);
  if (auto* layout = qobject_cast<QGridLayout*>(this->layout()))
    layout->addWidget(panel, layout->rowCount(), 0, 1, layout->columnCount());
  ClearPreview();

  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
    // The selection of the file the name field named already is no second selection.
    if (std::exchange(typedPreview_, std::string()) == SystemPathOf(path)) return;
    OnFileNameChange(path);
  });
  // A name typed into the name field (a full path, or one in the folder shown) that names a
  // file is previewed as if selected; the list selects only names of the folder shown.
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) { OnFileNameTyped(text); });
  // A name typed in one folder is not carried to the next.
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString&) {
    if (auto* name = findChild<QLineEdit*>("fileNameEdit")) name->clear();
  });
}

void CFileIconDlg::ClearPreview() {
  QPixmap blank(preview_->size());
  blank.fill(palette().color(QPalette::Button));
  preview_->setPixmap(blank);
}

void CFileIconDlg::ShowLoading() {
  QPixmap loading(preview_->size());
  loading.fill(palette().color(QPalette::Button));
  QPainter painter(&loading);
  painter.setPen(palette().color(QPalette::ButtonText));
  const QFontMetrics metrics(painter.font());
  painter.drawText(QPoint(10, loading.height() / 2 - 10 + metrics.ascent()), Text("ファイル読み込み中..."));
  painter.end();
  preview_->setPixmap(loading);
  preview_->repaint();
}

void CFileIconDlg::ShowFileProperties(const QString& path, bool* opened) {
  for (QLabel* l : {size_, created_, modified_, accessed_}) l->clear();
  QFile file(path);
  *opened = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
  if (!*opened) return;
  const QFileInfo info(path);
  file.close();
  const auto seconds = [](const QDateTime& t) { return static_cast<std::time_t>(t.toSecsSinceEpoch()); };
  const QDateTime birth = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
  size_->setText(QString::asprintf("%d bytes", static_cast<int>(info.size())));
  created_->setText(QString::fromStdString(FormatFileTime(seconds(birth))));
  modified_->setText(QString::fromStdString(FormatFileTime(seconds(info.lastModified()))));
  accessed_->setText(QString::fromStdString(FormatFileTime(std::time(nullptr))));
}

void CFileIconDlg::OnFileNameChange(const QString& path) {
  ClearPreview();
  const std::string system = SystemPathOf(path);
  if (system == RememberedPath()) return;  // the same file again: the area stays empty
  RememberedPath() = system;
  bool opened = false;
  ShowFileProperties(path, &opened);
  if (!opened || !previewBox_->isChecked() || !IsDrawingFile(system)) return;
  // A thumbnail the file carries is shown stretched over the whole area; a damaged one
  // counts as none.
  std::vector<unsigned char> thumbnail;
  if (GetDrawingThumbnail(system, &thumbnail) == 0) {
    const QImage picture = MakeThumbnailBitmap(thumbnail);
    if (!picture.isNull()) {
      preview_->setPixmap(QPixmap::fromImage(picture.scaled(preview_->size(), Qt::IgnoreAspectRatio)));
      return;
    }
  }
  ShowLoading();
  const QImage image = RenderDrawingBitmap(system, preview_->width(), preview_->height(), true);
  if (image.isNull())
    ClearPreview();
  else
    preview_->setPixmap(QPixmap::fromImage(image));
}

void CFileIconDlg::OnFileNameTyped(const QString& text) {
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return;
  const QFileInfo info(directory().filePath(typed));
  if (!info.isFile()) return;
  const QString path = info.absoluteFilePath();
  // The selection of the same file has shown it already.
  if (SystemPathOf(path) == RememberedPath()) return;
  OnFileNameChange(path);
  typedPreview_ = RememberedPath();
}

bool CFileIconDlg::UpdateData() {
  if (!withOptions_) return true;
  struct Field {
    QLineEdit* edit;
    double low, high;
    const char* lowText;
    const char* highText;
    double* member;
  } fields[] = {{rotation_, -360, 360, "-360", "360", &m_rotation},
                {scale_, 0.000001, 10000, "0.000001", "10000", &m_scale}};
  double values[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const Field& f = fields[i];
    bool ok = ParseNumber(f.edit->text(), &values[i]);
    if (!ok || values[i] < f.low || values[i] > f.high) {
      const QString message = ok ? Text("%1 から %2 までの数字を入力してください。").arg(f.lowText, f.highText)
                                 : Text("数字を入力してください。");
      QMessageBox::warning(this, windowTitle(), message);
      f.edit->setFocus();
      f.edit->selectAll();
      return false;
    }
  }
  m_rotation = values[0];
  m_scale = values[1];
  m_charWidth = charWidth_->isChecked() ? 1 : 0;
  return true;
}

void CFileIconDlg::accept() {
  // Return on a typed folder (absolute or from the folder shown) changes to that folder.
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"); name && !name->text().trimmed().isEmpty()) {
    const QFileInfo typed(directory().filePath(name->text().trimmed()));
    if (typed.isDir()) {
      setDirectory(typed.absoluteFilePath());
      name->clear();
      return;
    }
  }
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return;
  const QByteArray native = QFile::encodeName(files.front());
  const std::string system = qbase::SystemPath(std::filesystem::path(native.toStdString()));
  // Only an existing drawing file, whose path fits the caller's record, is confirmed.
  if (!IsDrawingFile(system) || native.size() >= 4096) return;
  if (!UpdateData()) return;
  m_path = native.toStdString();
  QFileDialog::accept();
}

}  // namespace pravlet
