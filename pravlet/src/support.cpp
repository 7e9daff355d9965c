/*
 * Turns file names as drawings write them into paths of existing files, and reads the text map
 * from font files to families. A lookup tries the name as given, then its file part in the
 * caller's folder, then in the program's folder. The font map is located by that same lookup.
 * Loading and querying it both pass font names through one key function, so spellings that differ
 * in folder, case or extension meet at one entry.
 */
#include "support.h"

#include <cctype>
#include <filesystem>
#include <sstream>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"

namespace pravlet {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every "\" that is no trail byte of a double-byte character becomes "/", and with
// barAsBlank every such "|" a blank.
std::string ForwardSlashes(const std::string& name, bool barAsBlank = false) {
  std::string out = name;
  // Stepping by character keeps trail bytes from being tested. Each replacement is one byte for
  // one, so positions stay valid.
  for (std::size_t i = 0; i < out.size(); i = qbase::CharNext(out, i)) {
    if (out[i] == '\\') out[i] = '/';
    if (barAsBlank && out[i] == '|') out[i] = ' ';
  }
  return out;
}

std::string FindInFolder(const std::string& folder, const std::string& file) {
  if (folder.empty() || file.empty() || !qbase::IsFolder(folder)) return {};
  // The exact spelling wins over entries that differ in case, and saves listing the folder.
  const std::string exact = qbase::JoinPath(folder, file);
  if (qbase::IsFile(exact)) return exact;
  for (const std::string& entry : qbase::ListFolder(folder))
    if (qbase::EqualNoCase(entry, file) && qbase::IsFile(qbase::JoinPath(folder, entry)))
      return qbase::JoinPath(folder, entry);
  return {};
}

std::string Trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") + 1 - a);
}

// A font file name without folder and extension, in lower case.
std::string FontKey(const std::string& file) {
  // "Fonts\Mono.SHX" becomes "mono". Slashes are turned first, or the folder would stay in the
  // name.
  std::string name = qbase::FileNameOf(ForwardSlashes(Trimmed(file)));
  const std::string ext = qbase::ExtensionOf(name);
  return Lower(name.substr(0, name.size() - ext.size()));
}

}  // namespace

std::string FindSupportFile(const std::string& searchFolder, const std::string& name) {
  const std::string path = ForwardSlashes(name, true);
  if (path.empty()) return {};
  if (qbase::IsFile(path)) {
    // With an error code, absolute() reports failure instead of throwing, and the path is then
    // returned as it stands.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(qbase::NativePath(path), ec);
    return ec ? path : qbase::SystemPath(full);
  }
  const std::string file = qbase::FileNameOf(path);
  if (std::string found = FindInFolder(searchFolder, file); !found.empty()) return found;
  const std::string data = qbase::ProgramFolder();
  const std::string ext = Lower(qbase::ExtensionOf(file));
  // A font missing from "Font/" is not looked for in the data folder itself.
  if (ext == ".shx" || ext == ".shp" || ext == ".ttf" || ext == ".fmp") return FindInFolder(data + "Font/", file);
  if (ext == ".hlp") return FindInFolder(data + "Help/", file);
  return FindInFolder(data, file);
}

FontMap LoadFontMap(const std::string& drawingFolder) {
  FontMap map;
  const std::string path = FindSupportFile(drawingFolder, kFontMapFile);
  const auto text = path.empty() ? std::nullopt : qbase::ReadWholeFile(path);
  if (!text) return map;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // Trimming also drops the "\r" that getline leaves on CRLF lines.
    line = Trimmed(line);
    const std::size_t semicolon = line.find(';');
    if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
    // The first semicolon splits the line: "prop.shx ; DejaVu Serif" gives "prop" and "DejaVu
    // Serif".
    const std::string font = FontKey(line.substr(0, semicolon)), family = Trimmed(line.substr(semicolon + 1));
    if (font.empty() || family.empty()) continue;
    const auto [it, added] = map.insert({font, family});  // a later line overrides an earlier one
    if (!added) it->second = family;
  }
  return map;
}

std::string MappedFamily(const FontMap& map, const std::string& fontFile) {
  const auto it = map.find(FontKey(fontFile));
  return it == map.end() ? std::string() : it->second;
}

}  // namespace pravlet
