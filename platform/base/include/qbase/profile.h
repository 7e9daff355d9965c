// Private profile (ini) files with the semantics callers rely on:
// - section and key names compare without regard to ASCII case (CP932 bytes exact);
// - the first of duplicate sections and keys wins; blanks around names and values
//   are trimmed, and one pair of matching surrounding quotes is removed on reading;
// - lines beginning with ';' are comments;
// - writing keeps every other line of the file byte for byte, writes its own lines
//   with CR LF, creates the file and the section as needed, and replaces the file
//   through a safe replace; the file is never kept open;
// - a change holds the file's edit lock across read, edit and replace, so concurrent
//   writers (of this or another process) never lose one another's keys, and a file
//   that exists but cannot be read is left as it is and the write fails.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbase {

// An ini text in memory: lines kept as they are, queries and edits by name.
class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument Parse(std::string_view text);
  // Loads a file; a missing or unreadable file gives an empty document.
  static IniDocument Load(std::string_view path);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Section names in file order (first spelling of each).
  std::vector<std::string> Sections() const;
  // Key names of the first matching section in file order, duplicates dropped.
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets a value, adding the key and the section as needed; false, and nothing changed,
  // for names and values that would not read back (see CanStore).
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void DeleteSection(std::string_view section);
  // True when the names and the value read back as written: no line break anywhere, no
  // ']' in the section name, and a key that holds no '=' and starts with neither ';'
  // (a comment) nor '[' (a section header).
  static bool CanStore(std::string_view section, std::string_view key, std::string_view value);
  // Adds an empty section at the end unless one of the name exists; its header's index
  // (npos when the name cannot be stored).
  std::size_t AddSection(std::string_view section);
  // Deletes every section (duplicates included) whose name match accepts, in one pass;
  // the number of sections deleted.
  std::size_t DeleteSectionsIf(const std::function<bool(std::string_view)>& match);

  std::string Text() const;
  // Writes the text through a safe replace.
  bool Save(std::string_view path) const;

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r" or "" for a last line without one
  };
  // Index of the header line of the first matching section, or npos.
  std::size_t FindSection(std::string_view section) const;
  // One past the last line of the section whose header is at header.
  std::size_t SectionEnd(std::size_t header) const;
  std::size_t FindKey(std::size_t header, std::string_view key) const;

  std::vector<Line> lines_;
};

// GetPrivateProfileString: copies the value of section/key, or def (its trailing blanks
// stripped) when the file, section or key is missing, into buf (size bytes). A value
// that does not fit is cut at a character boundary to at most size - 1 bytes, followed
// by zero bytes, and size - 1 is returned. A null key lists the section's keys, a null
// section lists the sections, each name zero-terminated and the list ended by a second
// zero byte; a list that does not fit is cut inside its last name, ends with two zero
// bytes, and size - 2 is returned. Otherwise returns the number of bytes copied, not
// counting the terminating zero.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, unsigned size,
                                 const char* file);
// GetPrivateProfileInt: the leading decimal integer of the value (0 when it has none),
// or def when the key is missing.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
// WritePrivateProfileString: a null key deletes the section, a null value deletes the key.
// Names and values that would not read back as written are refused (IniDocument::CanStore).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Changes an ini file: reads it (a missing file reads as empty), lets edit change the
// document and replaces the file, all under the file's edit lock. False, with the file
// left as it was, when the file exists but cannot be read, the lock cannot be taken,
// edit returns false or the replace fails.
bool EditIniFile(std::string_view path, const std::function<bool(IniDocument&)>& edit);

// The same with strings: nullopt when the key is missing.
std::optional<std::string> ReadProfileString(std::string_view file, std::string_view section, std::string_view key);

}  // namespace qbase
