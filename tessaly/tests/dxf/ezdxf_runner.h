// Runs ezdxf_check.py (ezdxf, an independent DXF library) over files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qbase/files.h"
#include "qbase/process.h"

namespace tessaly::testing {

// Runs a test script of the source tree (path from the top) with python3 and
// reads its result file: tab-separated lines keyed by their first field. nullopt
// when python3 with ezdxf is not there (the script exits 3) or the script failed.
inline std::optional<std::map<std::string, std::vector<std::string>>> runPythonTsv(
    const std::string& script, const std::vector<std::string>& args, const std::string& result) {
  std::string python = qbase::IsFile("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::vector<std::string> argv = {python, std::string(QUILLARCH_SOURCE_DIR) + "/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  std::optional<qbase::Process> process = qbase::Process::Start(argv, {true, ""});
  if (!process) return std::nullopt;
  if (!process->Wait(300000)) {
    process->Kill();
    ADD_FAILURE() << script << " did not end";
    return std::nullopt;
  }
  if (process->ExitCode() != 0) return std::nullopt;
  std::map<std::string, std::vector<std::string>> lines;
  std::istringstream in(qbase::ReadWholeFile(result).value_or(""));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    std::string file = fields.front();
    fields.erase(fields.begin());
    lines[file] = fields;
  }
  return lines;
}

// The result lines of the check by file (fields after the path), or nullopt
// when python3 with ezdxf is not there. result names the result file to use;
// script another check script of the same calling form, under tessaly/tests.
inline std::optional<std::map<std::string, std::vector<std::string>>> runEzdxfCheck(
    const char* mode, const std::vector<std::string>& files, const std::string& result,
    const char* script = "dxf/ezdxf_check.py") {
  std::vector<std::string> args = {mode, result};
  args.insert(args.end(), files.begin(), files.end());
  return runPythonTsv(std::string("tessaly/tests/") + script, args, result);
}

// The audit codes of an output ("a|b|c") that its input's audit did not have.
inline std::vector<std::string> newAuditCodes(const std::vector<std::string>& input,
                                              const std::vector<std::string>& output) {
  std::string had = "|" + (input.size() > 1 ? input[1] : "") + "|";
  std::string now = output.size() > 1 ? output[1] : "";
  std::vector<std::string> added;
  for (std::size_t start = 0; start < now.size();) {
    std::size_t bar = now.find('|', start);
    std::string code = now.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (had.find("|" + code + "|") == std::string::npos) added.push_back(code);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return added;
}

// The codes of the "fixes" check's output line that its input's line does not
// hold, counted: a code the input needed twice and the output three times is one.
inline std::vector<std::string> newAuditFixes(const std::vector<std::string>& input,
                                              const std::vector<std::string>& output) {
  auto codes = [](const std::vector<std::string>& line) {
    std::multiset<std::string> out;
    std::istringstream in(line.size() > 1 ? line[1] : "");
    for (std::string code; std::getline(in, code, '|');) out.insert(code);
    return out;
  };
  std::multiset<std::string> had = codes(input);
  std::vector<std::string> added;
  for (const std::string& code : codes(output)) {
    if (auto at = had.find(code); at != had.end()) {
      had.erase(at);
    } else {
      added.push_back(code);
    }
  }
  return added;
}

}  // namespace tessaly::testing
