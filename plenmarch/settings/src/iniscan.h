// A settings file read once, line by line, for the batch run: the first value of every
// key of every section (as the profile functions find it), and remarks on the lines that
// say nothing the reader can take, each with its line number.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plenmarch/batchsettings.h"

namespace plenmarch {

class IniScan {
 public:
  struct Key {
    std::string name;
    std::string value;
    int line;
  };
  struct Section {
    std::string name;
    int line;
    std::vector<Key> keys;  // in file order, a key given again left out
  };

  // Reads the file; a UTF-8 byte order mark at its start is no part of the first line.
  // Lines that are no section header, key or comment, keys before any section and a
  // section or a key given again are noted (each with its line).
  static IniScan Load(const std::string& file);

  // The section of the name (without regard to ASCII case), null when absent.
  const Section* Find(const std::string& section) const;
  // The value of a key as the profile functions read it (quotes around it removed).
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // The line of a key, 0 when it is absent.
  int LineOf(const std::string& section, const std::string& key) const;

  const std::vector<Section>& sections() const { return sections_; }
  // The notes in the order of their lines (those about the whole file last).
  std::vector<SettingsNote> TakeNotes();
  // Notes a line of the file.
  void Note(int line, const std::string& text);

 private:
  std::string file_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // upper-cased name -> first section
  std::unordered_map<std::string, std::size_t> keyIndex_;      // "SECTION\nKEY" -> key in its section
  std::vector<SettingsNote> notes_;
};

}  // namespace plenmarch
