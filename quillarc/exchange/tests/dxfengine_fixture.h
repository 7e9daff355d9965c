// Test support: drawings imported through the exchange engine in a home of the test's own,
// and the records of the converted drawing as text lines in the form of
// tools/exchange/dxfentities.py, so that they compare with ezdxf's reading.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/dxfengine.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qbase/test_home.h"

namespace quillarc::testing {

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out.empty() ? "-" : out;
}

inline std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The output (standard output and error) of a Python script of the source tree, run with
// the arguments, each quoted for the shell.
inline std::string RunPythonScript(const std::string& script, const std::vector<std::string>& args) {
  std::string command = std::string(QUILLARCH_PYTHON) + " " + QUILLARCH_SOURCE_DIR + "/" + script;
  for (const std::string& arg : args) {
    command += " '";
    for (char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  return out;
}

// A script's output split by its "FILE <path>" lines: the lines after each, by path.
inline std::map<std::string, std::vector<std::string>> LinesByFile(const std::string& out) {
  std::map<std::string, std::vector<std::string>> files;
  std::vector<std::string>* lines = nullptr;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FILE ", 0) == 0)
      lines = &files[line.substr(5)];
    else if (lines)
      lines->push_back(line);
  }
  return files;
}

// Runs tools/exchange/dxfentities.py on files and returns each file's lines (after its
// "FILE" line) by path; a missing interpreter or ezdxf leaves the map empty.
inline std::map<std::string, std::vector<std::string>> ReadEntitiesWithEzdxf(const std::vector<std::string>& paths) {
  const std::string out = RunPythonScript("tools/exchange/dxfentities.py", paths);
  auto files = LinesByFile(out);
  EXPECT_FALSE(files.empty()) << "ezdxf did not read the drawings (python3-ezdxf is installed by scripts/setup):\n"
                              << out;
  return files;
}

// A search path without LibreDWG's converters, so that only "adinit.dat" can set one up.
class WithoutConvertersOnPath {
 public:
  explicit WithoutConvertersOnPath(const std::string& emptyFolder) : keep_(std::getenv("PATH")) {
    setenv("PATH", emptyFolder.c_str(), 1);
  }
  ~WithoutConvertersOnPath() { setenv("PATH", keep_.c_str(), 1); }

 private:
  std::string keep_;
};

// A home of the test's own: the program folder (where "EXPLODE.CHG" would be) and the
// temporary folder of the settings file.
class DxfEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (DxfDatabaseHeld()) FreeDxfDatabase();
  }
  std::string Program() const { return home_.Folder("program"); }
  std::string Temp() const { return qbase::TempFolder(); }
  int Import(const std::string& path, int textWidth = 0) {
    if (DxfDatabaseHeld()) FreeDxfDatabase();
    return ConvertDxfThroughEngine(path, Program(), Temp(), textWidth, 0);
  }
  // Sets up a DWG converter of the test's own in the program folder's "adinit.dat": a
  // script that copies its input to its output (DXF text stands in for DWG), or one that
  // fails with exit status 3.
  void SetDwgConverter(bool works) {
    const std::string script =
        Write("dwgconv.sh", works ? "#!/bin/sh\nexec /bin/cp \"$1\" \"$2\"\n" : "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(chmod(script.c_str(), 0755), 0);
    const std::string command = "\"" + script + "\" {in} {out}\n";
    EXPECT_TRUE(qbase::WriteFileSafely(Program() + "adinit.dat", "read=" + command + "write=" + command));
  }
  // Writes a file of the test's own and returns its path.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = home_.Folder("data") + name;
    EXPECT_TRUE(qbase::WriteFileSafely(path, content));
    return path;
  }

  qbase::testing::ScopedHome home_;
};

// The model-space figures of the converted drawing that the add-drawing command reads,
// one line per entity in the form of dxfentities.py.
inline std::vector<std::string> ImportedLines() {
  std::vector<std::string> out;
  const int n = GetDxfEntityCount();
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> w;
    switch (GetDxfEntityKind(i)) {
      case kDxfLine: {
        DxfLineRec r;
        if (!ReadDxfLine(i, &r) || r.space) continue;
        w = {"LINE", Hex(r.layer), Num(r.start.x), Num(r.start.y), Num(r.end.x), Num(r.end.y)};
        break;
      }
      case kDxfCircle: {
        DxfCircleRec r;
        if (!ReadDxfCircle(i, &r) || r.space) continue;
        w = {"CIRCLE", Hex(r.layer), Num(r.centre.x), Num(r.centre.y), Num(r.radius)};
        break;
      }
      case kDxfArc: {
        DxfArcRec r;
        if (!ReadDxfArc(i, &r) || r.space) continue;
        w = {"ARC", Hex(r.layer), Num(r.centre.x), Num(r.centre.y), Num(r.radius), Num(r.startAngle), Num(r.endAngle)};
        break;
      }
      case kDxfText: {
        DxfTextRec r;
        if (!ReadDxfText(i, &r) || r.space) continue;
        w = {"TEXT", Hex(r.layer), Hex(r.text), Num(r.insertion.x), Num(r.insertion.y), Num(r.height), Num(r.rotation)};
        if (r.hJustify != 3 && r.hJustify != 5) w.push_back(Num(r.widthFactor));
        break;
      }
      case kDxfPolyline: {
        DxfPolylineRec r;
        if (!ReadDxfPolyline(i, &r) || r.space || (r.flags & (8 | 16 | 64))) continue;
        w = {"POLYLINE", Hex(r.layer), (r.flags & 1) ? "1" : "0", std::to_string(r.vertices.size())};
        for (const DxfVertexRec& v : r.vertices) w.insert(w.end(), {Num(v.location.x), Num(v.location.y)});
        break;
      }
      default: continue;
    }
    std::string line;
    for (const std::string& s : w) line += (line.empty() ? "" : " ") + s;
    out.push_back(line);
  }
  return out;
}

}  // namespace quillarc::testing
