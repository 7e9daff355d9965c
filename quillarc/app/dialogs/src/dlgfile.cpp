/*
 * The file dialogs check a chosen name against the filter's extensions, the open document and
 * locks held on the file before accepting it. The open dialog with a preview adds a panel: a new
 * selection goes through Refresh, which fills the property texts and has DrawFilePreview load the
 * file as a hidden document and draw it into an image. That image is kept in m_bitmap and painted
 * later, when the panel's button asks for DrawPreview. The work folder dialog accepts a folder
 * only once the process has changed into it.
 */
#include "dlgfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <cstdio>
#include <ctime>

#include "app/document.h"
#include "qui/app.h"
#include "qui/dc.h"
#include "app/drawingfile.h"
#include "app/mainframe.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qui/msgbox.h"
#include "qui/propsheet.h"
#include "qui/resources.h"
#include "qui/text.h"
#include "shell/displaycolors.h"

namespace quillarc {
namespace {

constexpr unsigned kMessageBadName = 50035, kMessageBadExtension = 50036, kMessageCaption = 50203,
                   kMessageOverwrite = 50204, kMessageReadOnly = 50209, kMessageOpenElsewhere = 50211,
                   kMessageBadPath = 50000;
constexpr unsigned kPreviewCheck = 3502, kPreviewButton = 3504, kSizeText = 3505, kCreatedText = 3506,
                   kModifiedText = 3507, kAccessText = 3508;
constexpr unsigned kPanelTemplate = 327;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  // The size test must come first, because the subtraction would wrap round for a text shorter
  // than the ending.
  return text.size() >= end.size() && qbase::EqualNoCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// The extension of each kind of a filter "name|*.ext|...||" ("" for a pattern that is not
// one extension).
std::vector<std::string> KindExtensions(const std::string& filter) {
  // Takes name and pattern in pairs, so index 0 belongs to filter kind 1. "TIFF|*.tif|All|*.*||"
  // gives ".tif" and "", and the empty name at the closing bar ends the loop.
  std::vector<std::string> extensions;
  std::size_t pos = 0;
  while (pos < filter.size()) {
    const std::size_t bar = filter.find('|', pos);
    if (bar == std::string::npos || bar == pos) break;
    std::size_t end = filter.find('|', bar + 1);
    if (end == std::string::npos) end = filter.size();
    const std::string pattern = filter.substr(bar + 1, end - bar - 1);
    // A pattern such as "*.tif;*.tiff" fails here because of the semicolon and gets "", just like
    // "*.*".
    const bool one = pattern.rfind("*.", 0) == 0 && pattern.find_first_of("*?;", 2) == std::string::npos;
    extensions.push_back(one ? Lower(pattern.substr(1)) : std::string());
    pos = end + 1;
  }
  return extensions;
}

// Whether another document holds the file (its lock, see CImgPDoc::LockFiles), or the
// file cannot be opened for reading at all.
bool HeldElsewhere(const std::string& path) {
  const int fd = ::open(qbase::NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  // LOCK_NB makes flock fail at once instead of waiting. The lock belongs to this opening of the
  // file, so one held through another descriptor of the same process counts as well; closing fd
  // releases the lock if it was obtained.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

std::string TimeText(const QDateTime& time) {
  if (!time.isValid()) return std::string();
  const std::time_t t = time.toSecsSinceEpoch();
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%Y %I:%M %p", &local);
  return text;
}

// Red is in the lowest byte, so 0x0000FF is pure red.
QColor Colour(std::uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

}  // namespace

// Up to three characters after the last dot count as an extension, plus ".tiff": "a.tif" has 5 - 1
// - 1 = 3 and passes, "plan.draft" has 5 and does not. A name ending in a dot passes with 0.
bool HasUsableExtension(const std::string& path) {
  const std::string name = qbase::FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  return EndsWithNoCase(name, ".tiff") || name.size() - dot - 1 <= 3;
}

// ---- CKFileDialog ----

CKFileDialog::CKFileDialog(bool open, const std::string& fileName, const std::string& filter, bool multiple,
                           const CImgPDoc* document)
    : qui::CFileDialog(open, fileName, filter, multiple), extensions_(KindExtensions(filter)), document_(document) {}

// Filter indexes start at 1. One out of range gives "", which callers cannot tell from a kind
// without an extension.
std::string CKFileDialog::KindExtension(int index) const {
  return index >= 1 && index <= static_cast<int>(extensions_.size()) ? extensions_[index - 1] : std::string();
}

// Kinds whose extension counts as known: every kind with an extension.
int CKFileDialog::KnownKinds() const { return static_cast<int>(extensions_.size()); }

bool CKFileDialog::Refuse(unsigned message) {
  qui::MessageBoxId(message, qui::MB_OK | qui::MB_ICONSTOP);
  return false;
}

bool CKFileDialog::RefusePath(const std::string& path, unsigned message) {
  qui::MessageBox(path + " " + qui::LoadString(message), qui::LoadString(kMessageCaption),
                  qui::MB_OK | qui::MB_ICONSTOP);
  return false;
}

// True accepts the choice and false refuses it. The extension is settled first, since the later
// tests for existence, locks and overwriting work on the completed path.
bool CKFileDialog::OnFileNameOK() {
  const std::vector<std::string> chosen = SelectedPaths();
  if (chosen.empty()) return false;
  const std::string dialogPath = chosen.front();
  std::string path = dialogPath;
  const int index = GetFilterIndex();
  // The kind of "all files" has no extension.
  const bool allFiles = KindExtension(index).empty();
  bool found = false;
  // The field is refilled with the pattern of the current kind, for example "*.tif", so the user
  // can start again.
  if (!newStyle_ && path.find('>') != std::string::npos) {
    Refuse(kMessageBadName);
    FocusFileName();
    SetFileNameText("*" + KindExtension(index));
    return false;
  }
  const bool several = !newStyle_ && chosen.size() > 1;
  if (several) {
    found = true;
  } else {
    // An extension counts only if the filter has it. Otherwise the current kind's one is appended,
    // so with ".tif" selected "plan" becomes "plan.tif" and "plan.v2" becomes "plan.v2.tif".
    if (HasUsableExtension(path))
      for (int kind = 1; kind <= KnownKinds() && !found; ++kind)
        found = !KindExtension(kind).empty() && EndsWithNoCase(path, KindExtension(kind));
    if (!found) {
      if (IsOpenDialog() && allFiles) return Refuse(HasUsableExtension(path) ? kMessageBadExtension : kMessageBadName);
      path += KindExtension(index);
    }
  }
  // Compares the path as the dialog gave it, before an extension was appended. Without a document
  // this is false.
  const bool sameAsDocument = document_ && qbase::EqualNoCase(dialogPath, document_->GetPathName());
  if (!IsOpenDialog() && sameAsDocument && document_->m_readOnly) return RefusePath(dialogPath, kMessageReadOnly);
  if (several) return true;
  // A missing file is fine for saving. For opening, it passes only if the name was given with a
  // known extension and the dialog is not the new style one.
  if (!qbase::IsFile(path)) {
    if (!IsOpenDialog()) return true;
    if (found && !newStyle_) return true;
    return Refuse(kMessageBadName);
  }
  if (IsOpenDialog()) return true;
  // The document's own file skips the lock test, because the lock the document holds on it would
  // look like somebody else's.
  if (!sameAsDocument && HeldElsewhere(path)) return RefusePath(path, kMessageOpenElsewhere);
  // Names ending in "tif" are accepted here without the question; "plan.tiff" ends differently and
  // is asked about.
  if (!EndsWithNoCase(path, "tif") &&
      qui::MessageBox(path + " " + qui::LoadString(kMessageOverwrite), qui::LoadString(kMessageCaption),
                      qui::MB_YESNO | qui::MB_ICONWARNING) != qui::IDYES)
    return false;
  return true;
}

void CKFileDialog::OnTypeChange() {
  // Swaps a known extension for that of the new kind: "plan.dxf" becomes "plan.tif", while an
  // ending outside the filter stays and is added to. An empty field starts as "*.tif" so that it
  // can turn into the new kind's pattern, and a bare "*" left by a kind without extension is
  // cleared.
  std::string text = GetFileNameText();
  if (text.empty()) text = "*.tif";
  if (HasUsableExtension(text)) {
    for (int kind = 1; kind <= KnownKinds(); ++kind)
      if (!KindExtension(kind).empty() && EndsWithNoCase(text, KindExtension(kind))) {
        text.erase(text.find_last_of('.'));
        break;
      }
  }
  text += KindExtension(GetFilterIndex());
  if (text == "*") text.clear();
  SetFileNameText(text);
}

// ---- CKFileDialogNew ----

// Template 327 below the toolkit's controls: the preview check box, the four property
// texts and the owner-drawn preview.
class CKFileDialogNew::Panel : public qui::CPropertyPage {
 public:
  explicit Panel(CKFileDialogNew* owner) : qui::CPropertyPage(kPanelTemplate), owner_(owner) {}
  bool OnInitDialog() override {
    if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kPreviewCheck))) {
      check->setChecked(owner_->m_preview);
      // Connected after setChecked, so setting the initial state does not run OnPreviewToggled.
      QObject::connect(check, &QCheckBox::toggled, check, [this](bool on) { owner_->OnPreviewToggled(on); });
    }
    return true;
  }
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override {
    if (id == kPreviewButton) owner_->DrawPreview(dc, rect);
  }
  void Show(unsigned id, const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id))) label->setText(qui::ToQt(text));
  }
  void RepaintPreview() {
    if (QWidget* button = GetDlgItem(kPreviewButton))
      if (qui::CWnd* wnd = qui::CWnd::FromWidget(button)) wnd->Invalidate();
  }
  // The area the picture fills: the button less its frame and margin.
  QSize PictureSize() {
    // The 14 is twice the 5 pixel inset plus the 2 pixel offset used in DrawPreview: a button 114
    // wide leaves 100. Without a button the size is invalid (-1), and DrawFilePreview answers that
    // with a null image.
    QWidget* button = GetDlgItem(kPreviewButton);
    return button ? QSize(std::max(0, button->width() - 14), std::max(0, button->height() - 14)) : QSize();
  }

 private:
  CKFileDialogNew* owner_;
};

CKFileDialogNew::CKFileDialogNew(const std::string& fileName, const std::string& filter)
    : CKFileDialog(true, fileName, filter, false, nullptr) {
  // Skips the '>' test in OnFileNameOK and makes it refuse a missing file even when its extension
  // is known.
  newStyle_ = true;
}

// Defined here because Panel must be a complete type where its owner destroys it.
CKFileDialogNew::~CKFileDialogNew() = default;

void CKFileDialogNew::OnInitDialog() {
  m_panel = std::make_unique<Panel>(this);
  if (m_panel->CreatePage(GetDialog())) AddPanel(m_panel->GetWidget());
}

void CKFileDialogNew::OnSelChange(const std::string& path) {
  m_selected = path;
  Refresh();
}

void CKFileDialogNew::OnPreviewToggled(bool on) {
  // Must be set before Refresh, which reads it to decide whether to draw.
  m_preview = on;
  if (on) {
    m_bitmap = QImage();
    Refresh();
  } else if (!m_bitmap.isNull()) {
    m_bitmap = QImage();
    if (m_panel) m_panel->RepaintPreview();
  }
}

void CKFileDialogNew::Refresh() {
  // Opening the file proves it is readable. The IsFile test is still needed, since a directory can
  // be opened read-only too.
  const int fd = m_selected.empty() ? -1 : ::open(qbase::NativePath(m_selected).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !qbase::IsFile(m_selected)) {
    if (fd >= 0) ::close(fd);
    m_bitmap = QImage();
    if (m_panel) m_panel->RepaintPreview();
    return;
  }
  ::close(fd);
  const QFileInfo info(qbase::NativePath(m_selected).c_str());
  char size[40];
  std::snprintf(size, sizeof size, "%lld bytes", static_cast<long long>(info.size()));
  m_size = size;
  // Not every file system records a creation time; the time of the last metadata change then takes
  // its place.
  const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
  m_created = TimeText(created);
  m_modified = TimeText(info.lastModified());
  // This is the moment of the refresh, not a time read from the file.
  m_access = TimeText(QDateTime::currentDateTime());
  if (m_panel) {
    m_panel->Show(kSizeText, m_size);
    m_panel->Show(kCreatedText, m_created);
    m_panel->Show(kModifiedText, m_modified);
    m_panel->Show(kAccessText, m_access);
  }
  // The texts above are updated even with the preview off; only the costly loading of the drawing
  // is skipped.
  if (!m_preview) return;
  m_bitmap = QImage();
  if (m_panel) {
    const QSize area = m_panel->PictureSize();
    m_bitmap = DrawFilePreview(m_selected, area.width(), area.height());
    m_panel->RepaintPreview();
  }
}

void CKFileDialogNew::DrawPreview(qui::CDC* dc, const qui::CRect& rect) {
  QImage* image = dc->GetImage();
  if (!image) return;
  QPainter painter(image);
  const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
  const QPalette palette;
  painter.fillRect(r, palette.color(QPalette::Button));
  // A raised edge: light along the top and left, shadow and frame along the bottom and right.
  painter.setPen(palette.color(QPalette::Light));
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  painter.setPen(palette.color(QPalette::Dark));
  // The dark line runs one pixel inside the shadow frame, giving the bottom and right edges a
  // double line.
  painter.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  painter.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
  painter.setPen(palette.color(QPalette::Shadow));
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
  const QRect inner = r.adjusted(5, 5, -5, -5);
  painter.fillRect(inner, Colour(DisplayColors().background));
  if (!m_bitmap.isNull()) painter.drawImage(inner.topLeft() + QPoint(2, 2), m_bitmap);
}

// ---- preview ----

QImage DrawFilePreview(const std::string& path, int width, int height) {
  qui::CWinApp* app = qui::AfxGetApp();
  if (width <= 0 || height <= 0 || !app || app->Templates().empty()) return QImage();
  // Fetched before the preview document is opened, because CloseOutputDocument gets it on both
  // ways out.
  CImgPDoc* user = GetActiveDrawing();
  // Opened as a command's own document: hidden, every page of a multi-page TIFF, a file in
  // use read as it is; a file that cannot be read is simply not previewed.
  const qui::MessageBoxAnswer answer = qui::GetMessageBoxAnswer();
  // Questions raised while loading are answered No without the user seeing them. The previous
  // answer function, the quiet mode and the two flags below are put back before the first return,
  // so keep it free of early exits in between.
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDNO; });
  DocumentCreationState().quietMode = 1;
  // The cast also gives null when the first template makes some other kind of document, which is
  // then treated as a failed load.
  auto* document = dynamic_cast<CImgPDoc*>(app->Templates().front()->OpenDocumentFile(path.c_str(), false));
  DocumentCreationState().quietMode = 0;
  qui::SetMessageBoxAnswer(answer);
  g_openReported = 0;
  g_pageSelectCancelled = 0;
  if (!document) {
    CloseOutputDocument(nullptr, user);
    return QImage();
  }
  QImage picture(width, height, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the background must be filled before drawing on it.
  picture.fill(Colour(DisplayColors().background));
  {
    // The inner block ends the device context before the document is closed and the picture is
    // returned.
    qui::CDC dc(&picture);
    document->DrawLayerPreview(&dc, qui::CRect(0, 0, width, height), 0);
  }
  CloseOutputDocument(document, user);
  return picture;
}

// ---- work folder ----

CDlgWorkDir::CDlgWorkDir(QWidget* parent, const std::string& folder)
    : QFileDialog(parent, qui::ToQt("作業ﾃﾞｨﾚｸﾄﾘ"), qui::ToQt(folder)), m_folder(folder) {
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly);
  setOption(QFileDialog::DontUseNativeDialog);
}

void CDlgWorkDir::accept() {
  const QStringList chosen = selectedFiles();
  std::string folder = chosen.isEmpty() ? std::string() : qui::FromQt(chosen.front());
  // m_folder thus ends in a slash after OK: "/work" is stored as "/work/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The folder becomes the process's current one; one that cannot is refused.
  if (folder.empty() || ::chdir(qbase::NativePath(folder).c_str()) != 0) {
    qui::MessageBoxId(kMessageBadPath, qui::MB_OK);
    // Returning without the base accept keeps the dialog open and m_folder unchanged.
    return;
  }
  m_folder = folder;
  QFileDialog::accept();
}

}  // namespace quillarc
