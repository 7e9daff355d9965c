// DXF files written by the engine, read as plain lines: for checks that look
// at the groups exactly as they stand in a file.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qbase/files.h"

namespace tessaly::testing {

// The trimmed lines of a DXF file.
inline std::vector<std::string> dxfLines(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(qbase::ReadWholeFile(file).value_or(""));
  for (std::string line; std::getline(in, line);) {
    std::size_t begin = line.find_first_not_of(" \r");
    std::size_t end = line.find_last_not_of(" \r");
    lines.push_back(begin == std::string::npos ? "" : line.substr(begin, end - begin + 1));
  }
  return lines;
}

// The groups (code, value) of the TABLE head of a table, up to its group 100.
inline std::vector<std::pair<std::string, std::string>> tableHead(const std::vector<std::string>& lines,
                                                                  const char* table) {
  std::vector<std::pair<std::string, std::string>> head;
  for (std::size_t i = 0; i + 3 < lines.size(); i += 2) {
    if (lines[i] != "0" || lines[i + 1] != "TABLE" || lines[i + 3] != table) continue;
    for (std::size_t j = i + 4; j + 1 < lines.size() && lines[j] != "100" && lines[j] != "0"; j += 2)
      head.emplace_back(lines[j], lines[j + 1]);
    break;
  }
  return head;
}

// The owner (first group 330) of the object with a handle.
inline std::string ownerOf(const std::vector<std::string>& lines, const std::string& handle) {
  for (std::size_t i = 0; i + 3 < lines.size(); i += 2)
    if (lines[i] == "0" && lines[i + 2] == "5" && lines[i + 3] == handle)
      for (std::size_t j = i + 4; j + 1 < lines.size() && lines[j] != "0"; j += 2)
        if (lines[j] == "330") return lines[j + 1];
  return "";
}

}  // namespace tessaly::testing
