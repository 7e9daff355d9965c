// Test support: a DXF file read back by ezdxf, an independent library, through
// tools/exchange/dxfdump.py: its version, the audit's error and fix counts with their
// messages, the text encoding, the header's unit and current-layer variables, the layer
// names, the image definitions and one word list per model-space entity (block
// references expanded).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qbase/files.h"

namespace quillarc::testing {

struct EzdxfDump {
  std::string version, encoding;
  std::map<std::string, std::string> header;  // $INSUNITS, $MEASUREMENT, $CLAYER (hex)
  int errors = -1, fixes = -1;
  std::vector<std::string> messages, layers, imageDefs;
  std::vector<std::vector<std::string>> entities;
};

// Runs the dump script on a file; a missing interpreter or ezdxf fails the test. With
// shownTexts, each TEXT's words end with its text as a reader shows it.
inline EzdxfDump ReadWithEzdxf(const std::string& path, bool shownTexts = false) {
  std::string quoted;
  for (char c : qbase::NativePath(path).string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = std::string(QUILLARCH_PYTHON) + " " + QUILLARCH_SOURCE_DIR +
                              "/tools/exchange/dxfdump.py '" + quoted + "'" + (shownTexts ? " --shown" : "") + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  EzdxfDump d;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w[0] == "VERSION")
      d.version = w.at(1);
    else if (w[0] == "ENCODING")
      d.encoding = w.at(1);
    else if (w[0] == "HEADER")
      d.header[w.at(1)] = w.at(2);
    else if (w[0] == "AUDIT")
      d.errors = std::stoi(w.at(1)), d.fixes = std::stoi(w.at(2));
    else if (w[0] == "MESSAGE")
      d.messages.push_back(line);
    else if (w[0] == "LAYER")
      d.layers.push_back(w.at(1));
    else if (w[0] == "IMAGEDEF")
      d.imageDefs.push_back(w.at(1));
    else
      d.entities.push_back(w);
  }
  EXPECT_FALSE(d.version.empty()) << "ezdxf could not read " << path
                                  << " (python3-ezdxf is installed by scripts/setup):\n"
                                  << out;
  return d;
}

}  // namespace quillarc::testing
