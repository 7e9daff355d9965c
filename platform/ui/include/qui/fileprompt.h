// File-open and file-save prompts. The filter is written as the system writes it,
// "name|pattern|name|pattern||". A test (or a headless run) answers every prompt
// through an answer handler instead of a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qui {

struct FilePrompt {
  bool save = false;
  std::string filter;            // "CNV ﾌｧｲﾙ(*.cnv)|*.cnv||"
  std::string defaultExtension;  // added to a chosen name without one ("*.cnv" or "cnv")
  std::string initialName;       // a file name or path shown at first
  std::string initialFolder;     // the folder shown at first when the name has none
  bool overwritePrompt = false;  // a save asks before it replaces a file
  int filterIndex = 0;           // the filter shown at first (1 the first pair; 0 the first)
};

// The chosen path (CP932), or nothing when the user cancels.
std::optional<std::string> PromptForFile(const FilePrompt& prompt);

// Answers every prompt without showing one while set.
using FilePromptAnswer = std::function<std::optional<std::string>(const FilePrompt&)>;
void SetFilePromptAnswer(FilePromptAnswer answer);

// The chosen path with the filter chosen (1 the first pair), or nothing when the user
// cancels. Answered by the choice handler, else by the path handler (with the filter
// shown at first).
struct FileChoice {
  std::string path;
  int filterIndex = 0;
};
std::optional<FileChoice> PromptForFileAndFilter(const FilePrompt& prompt);
using FileChoiceAnswer = std::function<std::optional<FileChoice>(const FilePrompt&)>;
void SetFileChoiceAnswer(FileChoiceAnswer answer);

// Several existing files for opening, in the order the user chose them; empty when the
// user cancels. Answered by the files handler, else by the path handler (one file).
std::vector<std::string> PromptForFiles(const FilePrompt& prompt);
using FilesPromptAnswer = std::function<std::vector<std::string>(const FilePrompt&)>;
void SetFilesPromptAnswer(FilesPromptAnswer answer);

// An existing folder, starting at initialFolder; nothing when the user cancels.
std::optional<std::string> PromptForFolder(const std::string& initialFolder, const std::string& caption);
using FolderPromptAnswer = std::function<std::optional<std::string>(const std::string& initialFolder)>;
void SetFolderPromptAnswer(FolderPromptAnswer answer);

// True while a handler answers the file prompts (the file dialogs take its answer).
bool FilePromptAnswered();

// The toolkit's filter text of a system filter: "name (pattern)" per pair, ";;" between.
std::string ToolkitFilter(const std::string& filter);

}  // namespace qui
