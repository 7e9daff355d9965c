// File-open and file-save prompts. The filter is written as the system writes it,
// "name|pattern|name|pattern||". A test (or a headless run) answers every prompt
// through an answer handler instead of a window.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qui {

struct FilePrompt {
  bool save = false;
  std::string filter;            // "CNV ﾌｧｲﾙ(*.cnv)|*.cnv||"
  std::string defaultExtension;  // added to a chosen name without one ("*.cnv" or "cnv")
  std::string initialName;       // a file name or path shown at first
  std::string initialFolder;     // the folder shown at first when the name has none
  bool overwritePrompt = false;  // a save asks before it replaces a file
};

// The chosen path (CP932), or nothing when the user cancels.
std::optional<std::string> PromptForFile(const FilePrompt& prompt);

// Answers every prompt without showing one while set.
using FilePromptAnswer = std::function<std::optional<std::string>(const FilePrompt&)>;
void SetFilePromptAnswer(FilePromptAnswer answer);

// The toolkit's filter text of a system filter: "name (pattern)" per pair, ";;" between.
std::string ToolkitFilter(const std::string& filter);

}  // namespace qui
