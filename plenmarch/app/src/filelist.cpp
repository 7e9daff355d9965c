/*
 * Turns files picked in the open prompt or dropped on the input list into entries marked accepted
 * or not. Both ways go through ClassifyFiles, which may ask the user about a name and gives up the
 * whole selection when the answer is not to skip. The prompt keeps its entries for GetNextPathName
 * to hand out one by one, while a drop puts the accepted ones straight into the list widget.
 * Filter numbers count from 1, and 0 stands for a drop.
 */
#include "plenmarch/filelist.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <strings.h>

#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/text.h"

namespace plenmarch {
namespace {

// Entry i belongs to filter i + 1 of kInputFileFilter, so the two must change together. The filter
// for all files, number 15, has no entry here.
constexpr const char* kRasterExtensions[] = {".tif", ".tiff", ".cg4", ".g3",  ".g4",  ".b4",  ".rnl",
                                             ".dsi", ".c4",   ".img", ".pcx", ".rlc", ".mmr", ".cit"};
constexpr unsigned kMessageBadName = 105;  // "ファイル名が正しくありません。\r\nファイル名を確認してください。"

// The size test comes first: without it a text shorter than the ending would be compared from
// before its start.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

bool HasShortExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // The difference counts the dot: "scan.tif" gives 8 - 4 = 4 and passes, "scan.jpeg" gives 5 and
  // fails. ".tiff" also gives 5 and is therefore named separately.
  return dot != std::string::npos && (EndsWithNoCase(name, ".tiff") || name.size() - dot <= 4);
}

// One answer for the whole process, shared by all prompts and kept until SetAnswer replaces it.
CKFileOpenDialog::Answer& TheAnswer() {
  static CKFileOpenDialog::Answer answer;
  return answer;
}

}  // namespace

const char* const kInputFileFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|G3 ﾌｧｲﾙ(*.g3)|*.g3|"
    "G4 ﾌｧｲﾙ (*.g4)|*.g4|BoeingBedmics ﾌｧｲﾙ (*.B4)|*.B4|RunLenght G4 ﾌｧｲﾙ (*.rnl)|*.rnl|"
    "CImageCorp ﾌｧｲﾙ(*.dsi)|*.dsi|JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)|*.c4|FileET ﾌｧｲﾙ (*.img)|*.img|"
    "PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|Image Systems RunLenght ﾌｧｲﾙ (*.rlc)|*.rlc|"
    "Fuji/Xerox MMR ﾌｧｲﾙ (*.mmr)|*.mmr|InterGraph ﾌｧｲﾙ(*.cit)|*.cit|すべてのﾌｧｲﾙ(*.*)|*.*||";

bool IsKnownRasterName(const std::string& path) {
  const std::string name = qbase::FileNameOf(path);
  // The extension test looks at the bare file name, so a dot in a folder's name cannot count as
  // the start of an extension.
  if (!HasShortExtension(name)) return false;
  for (const char* ext : kRasterExtensions)
    if (EndsWithNoCase(name, ext)) return true;
  return false;
}

std::vector<std::string> AcceptInputFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> accepted;
  for (const std::string& path : paths)
    if (IsKnownRasterName(path) && qbase::IsFile(path)) accepted.push_back(path);
  return accepted;
}

std::string FilterExtension(int filterIndex) {
  return filterIndex >= 1 && filterIndex <= 14 ? kRasterExtensions[filterIndex - 1] : "";
}

// Swaps a known raster extension for the filter's: "scan.tif" under filter 3 becomes "scan.cg4".
// An ending that is not known stays, so "scan.v1" under filter 1 becomes "scan.v1.tif".
std::string NameForFilter(const std::string& current, int filterIndex, bool save) {
  std::string name = current.empty() ? "*.tif" : current;
  const int kinds = save ? 14 : 13;
  if (HasShortExtension(name)) {
    for (int i = 0; i < kinds; ++i) {
      if (EndsWithNoCase(name, kRasterExtensions[i])) {
        name.erase(name.rfind('.'));
        break;
      }
    }
  }
  if (filterIndex >= 1 && filterIndex <= kinds) name += kRasterExtensions[filterIndex - 1];
  // An empty name starts as "*.tif"; under the filter for all files the extension is cut and
  // nothing is added, and the bare "*" left over is returned as an empty name.
  return name == "*" ? std::string() : name;
}

// Every way out of the dialog other than the skip button counts as cancel. The texts are stored
// first because OnInitDialog reads them while DoModal runs.
int CConfirmSkipDlg::Ask(const std::string& message, const std::string& fileName, const std::string& caption) {
  message_ = message;
  fileName_ = fileName;
  caption_ = caption;
  const int answer = DoModal(nullptr);
  return answer == kSkipAnswer ? kSkipAnswer : qui::IDCANCEL;
}

bool CConfirmSkipDlg::OnInitDialog() {
  QWidget* window = GetWidget();
  if (!caption_.empty()) window->setWindowTitle(qui::ToQt(caption_));
  std::string text = message_;
  // Each pass shortens the text by one character and removes one "\r\n", so the loop ends when
  // none is left.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  if (auto* message = qobject_cast<QLabel*>(GetDlgItem(1214))) {
    message->setWordWrap(true);
    message->setText(qui::ToQt(text));
  }
  if (auto* name = qobject_cast<QLabel*>(GetDlgItem(1215))) {
    name->setAlignment(Qt::AlignCenter);
    name->setText(qui::ToQt(fileName_));
  }
  if (auto* skip = qobject_cast<QPushButton*>(GetDlgItem(kSkipAnswer))) {
    // As the default button, skipping is what Enter chooses.
    skip->setDefault(true);
    QObject::connect(skip, &QPushButton::clicked, [this] { EndDialog(kSkipAnswer); });
  }
  QApplication::beep();
  return true;
}

// Gives one entry for each path, in order, except for drops passed over. An entry that is not
// accepted stays in the result with accepted 0, so callers must test the flag. The empty optional
// means that the user cancelled, and entries gathered before that are lost with it.
std::optional<std::vector<PendingFileEntry>> ClassifyFiles(const std::vector<std::string>& paths, int filterIndex) {
  std::vector<PendingFileEntry> pending;
  CConfirmSkipDlg confirm;
  for (const std::string& path : paths) {
    PendingFileEntry entry{path, 1};
    const bool known = IsKnownRasterName(path);
    if (filterIndex == 0) {
      // A drop: what cannot be looked at, and folders, are passed over.
      struct stat st {};
      if (::stat(qbase::NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    }
    if (known || (filterIndex >= 1 && filterIndex <= 13)) {
      // A name without a known extension gets the chosen filter's: "/a/scan" under filter 1
      // becomes "/a/scan.tif". The file test below then looks at the completed path, not at the
      // one typed.
      if (!known && filterIndex <= 14) entry.path += FilterExtension(filterIndex);
      if (!qbase::IsFile(entry.path)) entry.accepted = 0;
    } else if (confirm.Ask(qui::LoadString(kMessageBadName), qbase::FileNameOf(path), "確認") == kSkipAnswer) {
      entry.accepted = 0;
    } else {
      return std::nullopt;
    }
    pending.push_back(std::move(entry));
  }
  return pending;
}

namespace {

// The list box's shell drops (taken once the drop has ended) and its Delete key.
class DropEvents : public QObject {
 public:
  // The list owns this filter as its QObject parent and deletes it. The box is held by plain
  // pointer, so it must live as long as the list can deliver events.
  DropEvents(CDropFileListBox* box, QListWidget* list, std::function<void()> onDelete)
      : QObject(list), box_(box), onDelete_(std::move(onDelete)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Without URLs the event goes on to the list's own handling.
        if (!drag->mimeData()->hasUrls()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths;
        for (const QUrl& url : drop->mimeData()->urls())
          if (url.isLocalFile()) paths.push_back(qbase::SystemPath(url.toLocalFile().toStdString()));
        drop->acceptProposedAction();
        // Queued because ClassifyFiles may open a modal question, which would otherwise run inside
        // the drop event. The paths are copied, as the mime data does not outlive the event, and
        // with this object as context the call is discarded if the list is destroyed first.
        QMetaObject::invokeMethod(
            this, [box = box_, paths] { box->OnDropFiles(paths); }, Qt::QueuedConnection);
        return true;
      }
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete) return false;
        onDelete_();
        return true;
      default: return false;
    }
  }

 private:
  CDropFileListBox* box_;
  std::function<void()> onDelete_;
};

}  // namespace

CDropFileListBox::CDropFileListBox(QListWidget* list, std::function<void()> onAdded, std::function<void()> onDelete)
    : list_(list), onAdded_(std::move(onAdded)), onDelete_(std::move(onDelete)) {
  list->setAcceptDrops(true);
  list->viewport()->setAcceptDrops(true);
  // Passes the member, since the parameter onDelete has already been moved from.
  auto* events = new DropEvents(this, list, onDelete_);
  // Drag and drop events reach a scroll area's viewport, while key presses reach the list itself,
  // so the one filter watches both.
  list->viewport()->installEventFilter(events);
  list->installEventFilter(events);
}

// A cancelled question leaves the list untouched and onAdded_ uncalled. Otherwise onAdded_ runs
// once after all entries, even when none of them was accepted.
void CDropFileListBox::OnDropFiles(const std::vector<std::string>& paths) {
  pending_.clear();
  std::optional<std::vector<PendingFileEntry>> pending = ClassifyFiles(paths, 0);
  if (!pending) return;
  pending_ = std::move(*pending);
  for (const PendingFileEntry& entry : pending_)
    if (entry.accepted) list_->addItem(qui::ToQt(entry.path));
  onAdded_();
}

CKFileOpenDialog::CKFileOpenDialog(std::string defaultExtension, std::string initialName, std::string filter)
    : defaultExtension_(std::move(defaultExtension)),
      initialName_(std::move(initialName)),
      filter_(std::move(filter)) {}

void CKFileOpenDialog::SetAnswer(Answer answer) { TheAnswer() = std::move(answer); }

// With an answer installed no window appears, and the selection it returns takes the same way as
// one made by the user. IDOK says that a selection was made, not that entries came of it: after a
// cancelled question nothing is pending.
int CKFileOpenDialog::DoModal() {
  std::optional<Selection> chosen;
  if (TheAnswer()) {
    chosen = TheAnswer()(filter_);
  } else {
    QFileDialog dialog(QApplication::activeWindow());
    // The filter handler below looks up the "fileNameEdit" child, which exists in Qt's own dialog
    // but not in the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters = qui::ToQt(qui::ToolkitFilter(filter_)).split(";;");
    dialog.setNameFilters(filters);
    if (!initialName_.empty()) dialog.selectFile(QString::fromStdString(qbase::NativePath(initialName_).string()));
    // A new filter puts its extension on the name typed so far.
    QObject::connect(&dialog, &QFileDialog::filterSelected, [&dialog, filters](const QString& filter) {
      if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
        name->setText(qui::ToQt(NameForFilter(qui::FromQt(name->text()), filters.indexOf(filter) + 1, false)));
    });
    if (dialog.exec() == QDialog::Accepted) {
      Selection selection;
      for (const QString& name : dialog.selectedFiles())
        selection.paths.push_back(qbase::SystemPath(std::filesystem::path(name.toStdString())));
      // indexOf counts from 0 and filter numbers from 1. A filter that is not found gives -1 + 1 =
      // 0, the number of a drop.
      selection.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
      chosen = std::move(selection);
    }
  }
  if (!chosen) return qui::IDCANCEL;
  OnFileNameOK(chosen->paths, chosen->filterIndex);
  return qui::IDOK;
}

// Clearing first keeps entries of an earlier prompt from surviving a cancelled question.
void CKFileOpenDialog::OnFileNameOK(const std::vector<std::string>& paths, int filterIndex) {
  pending_.clear();
  if (std::optional<std::vector<PendingFileEntry>> pending = ClassifyFiles(paths, filterIndex))
    pending_ = std::move(*pending);
}

// Hands out the entry at cursor and moves cursor on, returning its new value. With two entries,
// cursor 0 gives the first and returns 1, then 1 gives the second and returns -1. So -1 can come
// with a valid last path, and a loop must use the path before it tests the cursor. A cursor out of
// range, or an empty selection, gives an empty path.
int CKFileOpenDialog::GetNextPathName(int& cursor, std::string* path, std::int32_t* accepted) const {
  if (cursor < 0 || cursor >= static_cast<int>(pending_.size())) {
    path->clear();
    *accepted = 0;
    cursor = -1;
    return -1;
  }
  const PendingFileEntry& entry = pending_[static_cast<std::size_t>(cursor)];
  *path = entry.path;
  *accepted = entry.accepted;
  cursor = cursor + 1 < static_cast<int>(pending_.size()) ? cursor + 1 : -1;
  return cursor;
}

}  // namespace plenmarch
