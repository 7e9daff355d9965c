// plenmarch as a user's script runs it: a child process with no display, standard input
// from /dev/null and a time limit, given a parameter file and a list of generated scans
// (tools/r2v/render_scans.py) and of bad files. Every good scan must give a raster and a
// DXF that ezdxf reads with a clean audit and whose lines, arcs and circles, mapped back
// to pixels, give back the scan's drawing; every bad file is named on standard error and
// leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "recognition/scan_truth.h"
#include "qbase/files.h"
#include "qbase/test_home.h"

extern char** environ;

namespace plenmarch {
namespace {

using namespace quillarc::testing;

// The DXF's geometry in the scan's pixels (y down), where the truth's pixel (i, j) is centred
// on (i, j): half a pixel short of the page's position of that centre.
struct Geometry {
  std::vector<Segment> lines;
  std::vector<ArcResult> arcs, circles;
};

Geometry FromDxf(const quillarc::testing::EzdxfDump& dump, double dpi, double heightPx) {
  const double k = dpi / 25.4, pageMm = heightPx / k;
  auto at = [&](double x, double y) { return Pt{x * k - 0.5, (pageMm - y) * k - 0.5}; };
  auto px = [&](const std::string& x, const std::string& y) { return at(std::stod(x), std::stod(y)); };
  Geometry g;
  for (const auto& e : dump.entities) {
    if (e[0] == "LINE") {
      g.lines.push_back({px(e[4], e[5]), px(e[6], e[7])});
    } else if (e[0] == "POLYLINE") {
      const int n = std::stoi(e[5]);
      for (int i = 0; i + 1 < n; ++i)
        g.lines.push_back({px(e[6 + 3 * i], e[7 + 3 * i]), px(e[9 + 3 * i], e[10 + 3 * i])});
    } else if (e[0] == "ARC" || e[0] == "CIRCLE") {
      const double cx = std::stod(e[4]), cy = std::stod(e[5]), r = std::stod(e[6]);
      ArcResult a{at(cx, cy), r * k, {}, {}};
      if (e[0] == "ARC") {
        const double s = std::stod(e[7]) * std::numbers::pi / 180, t = std::stod(e[8]) * std::numbers::pi / 180;
        a.start = at(cx + r * std::cos(s), cy + r * std::sin(s));
        a.end = at(cx + r * std::cos(t), cy + r * std::sin(t));
        g.arcs.push_back(a);
      } else {
        g.circles.push_back(a);
      }
    }
  }
  return g;
}

bool Found(const Truth& t, std::size_t segment, const Geometry& g) {
  if (t.kind == "line" || t.kind == "polyline") return LineFound(t.points[segment], t.points[segment + 1], g.lines);
  return t.kind == "arc" ? ArcFound(t, g.arcs) : CircleFound(t, g.circles);
}

struct ChildRun {
  int exitCode = -1;
  std::string errors;  // standard error
};

// Starts plenmarch without DISPLAY or WAYLAND_DISPLAY and with QT_QPA_PLATFORM unset,
// standard input from /dev/null, standard error into a file; killed after the limit.
ChildRun RunPlenmarch(const std::vector<std::string>& args, const std::string& errorFile, int limitSeconds = 600) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(v);
  }
  std::vector<std::string> argv = {PLENMARCH_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argp = pointers(argv), envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ChildRun run;
  const int started = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "plenmarch did not end within " << limitSeconds << " s";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errors = qbase::ReadWholeFile(errorFile).value_or("");
  return run;
}

class Acceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("QUILLARCH_R2V_SCANS");
    scans = folder ? folder : "";
    ASSERT_FALSE(scans.empty()) << "QUILLARCH_R2V_SCANS names no folder: the scans fixture did not run";
    ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out()));
    // The program's installed data, in the test's own home.
    const std::filesystem::path resources = std::filesystem::path(QUILLARCH_SOURCE_DIR) / "resources";
    std::filesystem::copy(resources / "plenmarch", home.program() / "plenmarch");
    std::filesystem::copy(resources / "default.cnv", home.program() / "default.cnv");
  }
  std::string in() const { return (home.data() / "in").string(); }
  std::string out() const { return (home.data() / "out").string(); }
  std::string params(const std::string& text) {
    std::string path = in() + "/params.ini";
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    return path;
  }
  std::string list(const std::vector<std::string>& files) {
    std::string path = in() + "/list.lst";
    EXPECT_TRUE(CInputListFile::Write(path, files, out()));
    return path;
  }
  std::vector<std::string> outputs() const {
    auto names = qbase::ListFolder(out());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string scan(const std::string& name) {
    std::string copy = in() + "/" + name + ".tif";
    EXPECT_TRUE(qbase::CopyFile(scans + "/" + name + ".tif", copy, true)) << scans;
    return copy;
  }

  std::string scans;
  qbase::testing::ScopedHome home;
};

const char* const kVectorParams =
    "[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nGAP=ON\nCNVUNIT=0\n";

TEST_F(Acceptance, GoodScansGiveRastersAndDrawingsAndBadFilesAreNamed) {
  const std::vector<std::string> good = {"scan_200_clean",    "scan_300_speckled", "scan_400_clean",
                                         "scan_200_speckled", "scan_300_clean",    "scan_400_speckled"};
  std::vector<std::string> files;
  for (const std::string& name : good) files.push_back(scan(name));
  // A zero-byte file, a cut G4 scan, a text file named .tif and a missing entry.
  ASSERT_TRUE(qbase::WriteFileSafely(in() + "/empty.tif", ""));
  std::string cut = qbase::ReadWholeFile(scans + "/scan_200_clean.tif").value_or("");
  ASSERT_TRUE(qbase::WriteFileSafely(in() + "/cut.tif", cut.substr(0, cut.size() / 2)));
  ASSERT_TRUE(qbase::WriteFileSafely(in() + "/text.tif", "this is not a scan\n"));
  const std::vector<std::string> bad = {"empty.tif", "cut.tif", "text.tif", "gone.tif"};
  for (const std::string& name : bad) files.push_back(in() + "/" + name);

  ChildRun run = RunPlenmarch({params(kVectorParams), list(files)}, in() + "/errors.txt");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  std::vector<std::string> expected;
  for (const std::string& name : good) {
    expected.push_back(name + ".dxf");
    expected.push_back(name + ".tif");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputs(), expected) << run.errors;
  for (const std::string& name : bad) EXPECT_NE(run.errors.find(name), std::string::npos) << name << "\n" << run.errors;

  for (const std::string& name : good) {
    SCOPED_TRACE(name);
    const int dpi = std::stoi(name.substr(5, 3));
    const double heightPx = std::round(90.0 / 25.4 * dpi);
    quillarc::testing::EzdxfDump dump = quillarc::testing::ReadWithEzdxf(out() + "/" + name + ".dxf");
    EXPECT_EQ(dump.errors, 0) << ::testing::PrintToString(dump.messages);
    EXPECT_EQ(dump.fixes, 0) << ::testing::PrintToString(dump.messages);
    const Geometry geometry = FromDxf(dump, dpi, heightPx);
    int found = 0, total = 0;
    for (const Truth& t : ReadTruth(scans + "/" + name + ".truth")) {
      const std::size_t parts = t.kind == "line" || t.kind == "polyline" ? t.points.size() - 1 : 1;
      for (std::size_t i = 0; i < parts; ++i, ++total) found += Found(t, i, geometry);
    }
    std::printf("%s: %d of %d drawn entities given back\n", name.c_str(), found, total);
    EXPECT_GE(100.0 * found / std::max(total, 1), 90.0) << found << " of " << total << " found";
  }

  // The same list without the bad files converts everything.
  files.resize(good.size());
  run = RunPlenmarch({params(kVectorParams), list(files)}, in() + "/errors.txt");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST_F(Acceptance, ABadParameterFileTouchesNothing) {
  const std::string file = scan("scan_200_clean");
  ASSERT_TRUE(qbase::WriteFileSafely(out() + "/scan_200_clean.tif", "old"));
  ChildRun run = RunPlenmarch({params("[RAST_EDIT]\nDPI=ON\nDPIVAL=1\n"), list({file})}, in() + "/errors.txt");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("DPIVAL"), std::string::npos) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"scan_200_clean.tif"});
  EXPECT_EQ(qbase::ReadWholeFile(out() + "/scan_200_clean.tif"), "old");
}

}  // namespace
}  // namespace plenmarch
