/*
 * Asks the user for files or folders through Qt's static dialogs, unless the program has set an
 * answer function that replies instead. Each kind of answer sits in a function-local static, and
 * an empty one means that the user is asked. The prompts convert the filter text and the paths to
 * the toolkit's form on the way in and back on the way out. An empty list or an empty optional
 * means that nothing was chosen.
 */
#include "qui/fileprompt.h"

#include <QApplication>
#include <QFileDialog>

#include "qbase/files.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/text.h"

namespace qui {
namespace {

// Returned by reference, so the setter assigns to the same object the prompts test. Being local to
// the function, it is built at first use and does not depend on the start-up order of other
// statics.
FilePromptAnswer& Answer() {
  static FilePromptAnswer answer;
  return answer;
}

// Takes the extension as "*.tif", ".tif" or "tif", all cut down to "tif". "scan" then becomes
// "scan.tif", while a path that already has an extension stays as it is.
std::string WithDefaultExtension(std::string path, const std::string& ext) {
  std::string bare = ext;
  if (bare.rfind("*.", 0) == 0) bare.erase(0, 2);
  if (!bare.empty() && bare.front() == '.') bare.erase(0, 1);
  if (!bare.empty() && qbase::ExtensionOf(path).empty()) path += "." + bare;
  return path;
}

FileChoiceAnswer& ChoiceAnswer() {
  static FileChoiceAnswer answer;
  return answer;
}

FilesPromptAnswer& FilesAnswer() {
  static FilesPromptAnswer answer;
  return answer;
}

FolderPromptAnswer& FolderAnswer() {
  static FolderPromptAnswer answer;
  return answer;
}

// The main window, or the window in front when the program has none (a dialog program).
QWidget* PromptParent() {
  if (CWinApp* app = AfxGetApp(); app && app->GetMainWnd()) return app->GetMainWnd()->GetWidget();
  return QApplication::activeWindow();
}

QString NativeText(const std::string& path) { return QString::fromStdString(qbase::NativePath(path).string()); }
std::string SystemText(const QString& name) { return qbase::SystemPath(std::filesystem::path(name.toStdString())); }

}  // namespace

void SetFilesPromptAnswer(FilesPromptAnswer answer) { FilesAnswer() = std::move(answer); }

void SetFolderPromptAnswer(FolderPromptAnswer answer) { FolderAnswer() = std::move(answer); }

// An answer for several files comes first, then one for a single file, whose path becomes a list
// of one.
std::vector<std::string> PromptForFiles(const FilePrompt& prompt) {
  if (FilesAnswer()) return FilesAnswer()(prompt);
  if (Answer()) {
    std::optional<std::string> path = Answer()(prompt);
    return path ? std::vector<std::string>{*path} : std::vector<std::string>{};
  }
  const QString filter = ToQt(ToolkitFilter(prompt.filter));
  const QStringList filters = filter.split(";;");
  // The index counts from 1. Outside the list the string stays empty and the dialog picks the
  // filter.
  QString selected =
      prompt.filterIndex >= 1 && prompt.filterIndex <= filters.size() ? filters[prompt.filterIndex - 1] : QString();
  const QStringList names = QFileDialog::getOpenFileNames(
      PromptParent(), QString(), NativeText(qbase::JoinPath(prompt.initialFolder, prompt.initialName)), filter,
      &selected);
  std::vector<std::string> paths;
  for (const QString& name : names) paths.push_back(SystemText(name));
  return paths;
}

std::optional<std::string> PromptForFolder(const std::string& initialFolder, const std::string& caption) {
  // The answer gets the start folder only; the caption matters just to the dialog.
  if (FolderAnswer()) return FolderAnswer()(initialFolder);
  const QString name = QFileDialog::getExistingDirectory(PromptParent(), ToQt(caption), NativeText(initialFolder));
  if (name.isEmpty()) return std::nullopt;
  return SystemText(name);
}

// Tells CFileDialog whether to skip its window. The folder answer is left out because it does not
// answer a request for files.
bool FilePromptAnswered() { return Answer() || ChoiceAnswer() || FilesAnswer(); }

void SetFileChoiceAnswer(FileChoiceAnswer answer) { ChoiceAnswer() = std::move(answer); }

void SetFilePromptAnswer(FilePromptAnswer answer) { Answer() = std::move(answer); }

// Turns pairs of name and pattern into Qt's form: "Images|*.tif;*.png|All|*.*||" becomes "Images
// (*.tif *.png);;All (*.*)".
std::string ToolkitFilter(const std::string& filter) {
  std::string out;
  std::size_t pos = 0;
  while (pos < filter.size()) {
    std::size_t bar = filter.find('|', pos);
    // An empty name, as at the closing "||", or a name without a pattern ends the list; the pairs
    // read so far are kept.
    if (bar == std::string::npos || bar == pos) break;
    std::size_t end = filter.find('|', bar + 1);
    if (end == std::string::npos) end = filter.size();
    std::string name = filter.substr(pos, bar - pos), pattern = filter.substr(bar + 1, end - bar - 1);
    for (char& c : pattern)
      if (c == ';') c = ' ';
    if (!out.empty()) out += ";;";
    out += name + " (" + pattern + ")";
    pos = end + 1;
  }
  return out;
}

// The single-file answer is tried first here, whereas PromptForFileAndFilter prefers the choice
// answer. With both set, the two functions therefore take different ones.
std::optional<std::string> PromptForFile(const FilePrompt& prompt) {
  if (Answer()) return Answer()(prompt);
  std::optional<FileChoice> choice = PromptForFileAndFilter(prompt);
  if (!choice) return std::nullopt;
  return choice->path;
}

std::optional<FileChoice> PromptForFileAndFilter(const FilePrompt& prompt) {
  if (ChoiceAnswer()) return ChoiceAnswer()(prompt);
  if (Answer()) {
    std::optional<std::string> path = Answer()(prompt);
    if (!path) return std::nullopt;
    // This kind of answer gives only a path, so the filter index of the prompt is passed back
    // unchanged.
    return FileChoice{*path, prompt.filterIndex};
  }
  std::string start = prompt.initialName;
  // Only a bare file name is put into the initial folder; a name that brings its own folder keeps
  // it.
  if (qbase::FileNameOf(start) == start && !prompt.initialFolder.empty())
    start = qbase::JoinPath(prompt.initialFolder, start);
  QWidget* parent = nullptr;
  if (CWinApp* app = AfxGetApp(); app && app->GetMainWnd()) parent = app->GetMainWnd()->GetWidget();
  const QString filter = ToQt(ToolkitFilter(prompt.filter));
  const QString initial = QString::fromStdString(qbase::NativePath(start).string());
  const QStringList filters = filter.split(";;");
  // Works both ways: the dialog starts with this filter and writes the user's choice back, from
  // which the returned index is taken.
  QString selected =
      prompt.filterIndex >= 1 && prompt.filterIndex <= filters.size() ? filters[prompt.filterIndex - 1] : QString();
  QString name;
  if (prompt.save) {
    QFileDialog::Options options;
    if (!prompt.overwritePrompt) options |= QFileDialog::DontConfirmOverwrite;
    name = QFileDialog::getSaveFileName(parent, QString(), initial, filter, &selected, options);
  } else {
    name = QFileDialog::getOpenFileName(parent, QString(), initial, filter, &selected);
  }
  // Qt returns an empty name when the user cancels.
  if (name.isEmpty()) return std::nullopt;
  std::string path = qbase::SystemPath(std::filesystem::path(name.toStdString()));
  if (prompt.save) path = WithDefaultExtension(path, prompt.defaultExtension);
  // The index counts from 1 again, as in the prompt, and is 0 when the chosen filter is not in the
  // list.
  return FileChoice{path, static_cast<int>(filters.indexOf(selected)) + 1};
}

}  // namespace qui
