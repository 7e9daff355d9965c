/*
 * Runs Qt's file dialog with hooks for checking the name and for following the file type and the
 * selection. DoModal either takes its result from an answer set in the file prompt module or shows
 * a Widget that lives on its stack. widget_ points to that Widget only while DoModal runs, and the
 * methods that need it fall back or do nothing at other times. When the user accepts, the Widget
 * collects the paths, asks OnFileNameOK and only then stores them in paths_.
 */
#include "qui/filedialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <filesystem>

#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "qui/wnd.h"

namespace qui {

class CFileDialog::Widget : public QFileDialog {
 public:
  Widget(CFileDialog* owner, QWidget* parent) : QFileDialog(parent), owner_(owner) {}
  // The toolkit's own acceptance would take a file selected in the list over the typed
  // name and refuse a name that does not exist; the check decides instead.
  void accept() override {
    const std::vector<std::string> paths = owner_->SelectedPaths();
    // A pattern typed as the name ("*.tif") names no file.
    for (const std::string& path : paths)
      if (qbase::FileNameOf(path).find_first_of("*?") != std::string::npos) return;
    // Returning here keeps the dialog open, so the user can correct the name.
    if (paths.empty() || !owner_->OnFileNameOK()) return;
    // Stored only after the check agreed. The next line calls QDialog's accept directly, which
    // passes over the checks of QFileDialog.
    owner_->paths_ = paths;
    QDialog::accept();
  }

 private:
  CFileDialog* owner_;
};

namespace {

QString NativeText(const std::string& path) { return QString::fromStdString(qbase::NativePath(path).string()); }
std::string SystemText(const QString& name) { return qbase::SystemPath(std::filesystem::path(name.toStdString())); }

}  // namespace

// Several files can be chosen only when opening; for saving the request is dropped.
CFileDialog::CFileDialog(bool open, const std::string& fileName, const std::string& filter, bool multiple)
    : open_(open), multiple_(multiple && open), fileName_(fileName), filter_(filter) {}

CFileDialog::~CFileDialog() = default;

QFileDialog* CFileDialog::GetDialog() const { return widget_; }

// Counts from 1; a filter that is not in the list gives -1 + 1 = 0. Once the dialog has closed,
// the choice it left is returned, or the preset index if there is none.
int CFileDialog::GetFilterIndex() const {
  if (!widget_) return chosenFilter_ > 0 ? chosenFilter_ : filterIndex_;
  return static_cast<int>(widget_->nameFilters().indexOf(widget_->selectedNameFilter())) + 1;
}

int CFileDialog::DoModal(CWnd* parent) {
  paths_.clear();
  // An answer replaces the whole dialog: neither OnInitDialog nor OnFileNameOK runs on this path.
  if (FilePromptAnswered()) {
    FilePrompt prompt;
    prompt.save = !open_;
    prompt.filter = filter_;
    prompt.initialName = fileName_;
    prompt.filterIndex = filterIndex_;
    if (multiple_) {
      paths_ = PromptForFiles(prompt);
      // An answer for several files does not tell which filter was used, so the preset one stands.
      chosenFilter_ = filterIndex_;
    } else if (std::optional<FileChoice> choice = PromptForFileAndFilter(prompt)) {
      paths_.push_back(choice->path);
      chosenFilter_ = choice->filterIndex;
    }
    return paths_.empty() ? IDCANCEL : IDOK;
  }
  Widget dialog(this, parent ? parent->GetWidget() : nullptr);
  widget_ = &dialog;
  // Needed by the rest of the class: the accept override, the "fileNameEdit" field and the grid
  // used by AddPanel exist only in Qt's own dialog, not in the platform's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The name check asks before a file is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // A typed name may stand for another file (the kind's extension is added), so the
  // check decides whether it exists.
  dialog.setFileMode(multiple_ ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  if (!title_.empty()) dialog.setWindowTitle(ToQt(title_));
  const QStringList filters = ToQt(ToolkitFilter(filter_)).split(QStringLiteral(";;"));
  dialog.setNameFilters(filters);
  // The index counts from 1; one outside the list leaves the dialog's own choice of filter.
  if (filterIndex_ >= 1 && filterIndex_ <= filters.size()) dialog.selectNameFilter(filters[filterIndex_ - 1]);
  const std::string folder = qbase::FolderOf(fileName_), name = qbase::FileNameOf(fileName_);
  if (!folder.empty() && qbase::IsFolder(folder)) dialog.setDirectory(NativeText(folder));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this] { OnTypeChange(); });
  QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                   [this](const QString& path) { OnSelChange(path.isEmpty() ? std::string() : SystemText(path)); });
  // Runs with widget_ set and the signals connected, so an override can add a panel. The initial
  // name is put in afterwards and replaces a name set there.
  OnInitDialog();
  SetFileNameText(name);
  const int result = ExecModal(&dialog);
  // Must be read before widget_ is cleared below, as the list of filters goes away with the
  // dialog.
  chosenFilter_ = GetFilterIndex();
  if (result != QDialog::Accepted) paths_.clear();
  widget_ = nullptr;
  return result == QDialog::Accepted && !paths_.empty() ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetFileNameText() const {
  // This is the object name Qt gives the name field of its own dialog.
  QLineEdit* edit = widget_ ? widget_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
  return edit ? FromQt(edit->text()) : std::string();
}

void CFileDialog::SetFileNameText(const std::string& text) {
  if (!widget_) return;
  if (QLineEdit* edit = widget_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    edit->setText(ToQt(text));
  else
    widget_->selectFile(ToQt(text));
}

void CFileDialog::FocusFileName() {
  if (QLineEdit* edit = widget_ ? widget_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr)
    edit->setFocus();
}

// With "a.tif" typed while /data is shown, the result is /data/a.tif; a typed absolute path stays
// as it is. Text starting with a quote is Qt's form for several names, so those come from the
// dialog's selection.
std::vector<std::string> CFileDialog::SelectedPaths() const {
  std::vector<std::string> paths;
  if (!widget_) return paths;
  // A typed name (one, not a quoted list) stands for itself in the folder shown.
  const QLineEdit* edit = widget_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString typed = edit ? edit->text().trimmed() : QString();
  if (!typed.isEmpty() && !typed.startsWith(QLatin1Char('"'))) {
    paths.push_back(SystemText(widget_->directory().absoluteFilePath(typed)));
    return paths;
  }
  for (const QString& file : widget_->selectedFiles()) paths.push_back(SystemText(file));
  return paths;
}

// The panel goes into a new row below the existing ones, across all columns. Outside DoModal the
// call does nothing, so OnInitDialog is the place for it.
void CFileDialog::AddPanel(QWidget* panel) {
  if (!widget_) return;
  if (auto* grid = qobject_cast<QGridLayout*>(widget_->layout()))
    grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace qui
