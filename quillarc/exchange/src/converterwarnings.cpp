/*
 * Picks the warnings about one source file out of a converter's output, returning what follows the
 * fixed head of each matching line.
 */
#include "exchange/converterwarnings.h"

namespace quillarc {

std::vector<std::string> ConverterWarningLines(std::string_view said, std::string_view nativeSource) {
  const std::string head = "mevrand: warning: " + std::string(nativeSource) + ": ";
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < said.size();) {
    std::size_t end = said.find('\n', from);
    // A last line without a newline still counts; end + 1 then ends the loop.
    if (end == std::string_view::npos) end = said.size();
    std::string_view line = said.substr(from, end - from);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(head)) lines.emplace_back(line.substr(head.size()));
    from = end + 1;
  }
  return lines;
}

}  // namespace quillarc
