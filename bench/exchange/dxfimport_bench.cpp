// Importing a DXF drawing of about 20 MB (DXFIMPORT_BENCH_MB asks for another size): the
// exchange engine's read job alone, the whole import as the add-drawing command runs it
// (both jobs, the header, every entity read into its record and turned into a figure),
// and the open dialog's preview of the same drawing. Peak memory is the engine's own
// count of its allocations (EngineStat.peakMemory) and the process's resident peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/dxfengine.h"
#include "goalreport.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "pravlet/pravlet.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "tessaly/tessaly.h"

namespace {

const std::size_t kTargetBytes = [] {
  const char* mb = std::getenv("DXFIMPORT_BENCH_MB");
  const double size = mb ? std::atof(mb) : 0;
  return static_cast<std::size_t>((size > 0 ? size : 20) * 1000 * 1000);
}();

// The run's own folder in the per-user temporary folder (made as mkdtemp makes it, so
// that runs side by side never share a file), removed with everything in it at exit:
// the drawing, the settings files, the bitmap and the engine's "dxfcv.chg".
const std::string& RunFolder() {
  static const struct Folder {
    std::string path;
    Folder() {
      std::string pattern = qbase::TempFolder() + "dxfimport_bench.XXXXXX";
      if (!mkdtemp(pattern.data())) {
        std::perror("dxfimport_bench: no temporary folder");
        std::exit(1);
      }
      path = pattern + "/";
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// An R12 drawing of lines, circles, arcs, texts and polylines on a grid, of about the
// target size.
const std::string& DrawingPath() {
  static const std::string path = [] {
    const std::string file = RunFolder() + "drawing.dxf";
    std::string text =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n"
        "  0\nTABLE\n  2\nLAYER\n 70\n1\n  0\nLAYER\n  2\n0\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n  0\nENDTAB\n"
        "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    char buf[1024];
    for (int i = 0; text.size() < kTargetBytes; ++i) {
      const double x = (i % 1000) * 10.0, y = (i / 1000) * 10.0;
      std::snprintf(buf, sizeof buf,
                    "  0\nLINE\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n 11\n%.3f\n 21\n%.3f\n 31\n0.0\n"
                    "  0\nCIRCLE\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n 40\n2.5\n"
                    "  0\nARC\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n 40\n4.0\n 50\n30.0\n 51\n240.0\n"
                    "  0\nTEXT\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n 40\n1.5\n  1\nP%d\n"
                    "  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n1\n"
                    "  0\nVERTEX\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n 42\n0.5\n"
                    "  0\nVERTEX\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n"
                    "  0\nVERTEX\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n  0\nSEQEND\n  8\n0\n",
                    x, y, x + 8, y + 8, x + 5, y + 5, x + 5, y + 5, x + 1, y + 1, i, x, y, x + 8, y, x + 8, y + 8);
      text += buf;
    }
    text += "  0\nENDSEC\n  0\nEOF\n";
    qbase::WriteFileSafely(file, text);
    return file;
  }();
  return path;
}

void Wait(EngineStat* stat) {
  for (;;) {
    getEngineStat(stat);
    if (stat->finished) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

long PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The process's user and system time and its minor page faults over the timed parts of a
// benchmark, per iteration: where the time beyond the instructions goes (on this kind of
// machine a fresh page costs microseconds of the kernel's time).
class Usage {
 public:
  void Start() { getrusage(RUSAGE_SELF, &mark_); }
  void Stop() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    userMs_ += Ms(now.ru_utime) - Ms(mark_.ru_utime);
    systemMs_ += Ms(now.ru_stime) - Ms(mark_.ru_stime);
    faults_ += static_cast<double>(now.ru_minflt - mark_.ru_minflt);
  }
  void Report(benchmark::State& state) const {
    const double n = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["user_ms"] = userMs_ / n;
    state.counters["system_ms"] = systemMs_ / n;
    state.counters["minor_faults"] = faults_ / n;
  }

 private:
  static double Ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }
  rusage mark_{};
  double userMs_ = 0, systemMs_ = 0, faults_ = 0;
};

void BM_ReadJobAlone(benchmark::State& state) {
  const std::string& path = DrawingPath();
  EngineStat stat{};
  Usage usage;
  for (auto _ : state) {
    usage.Start();
    analyzeDXF("", path.c_str(), nullptr);
    Wait(&stat);
    usage.Stop();
    state.PauseTiming();
    if (stat.progress != 100) state.SkipWithError("the read job failed");
    dbAllFree();
    state.ResumeTiming();
  }
  usage.Report(state);
  state.counters["engine_peak_MB"] = stat.peakMemory / 1e6;
  state.counters["resident_peak_MB"] = static_cast<double>(PeakResidentMb());
  state.counters["file_MB"] = qbase::FileSize(path).value_or(0) / 1e6;
}

// Every entity of the converted drawing read into its record and turned into a figure,
// as the add-drawing command does (which keeps them).
std::vector<std::unique_ptr<quillarc::CFigure>> BuildFigures() {
  using namespace quillarc;
  std::vector<std::unique_ptr<CFigure>> built;
  DxfPolylineRec polyline;
  const int n = GetDxfEntityCount();
  if (n > 0) built.reserve(static_cast<std::size_t>(n));  // a figure for nearly every entity
  for (int i = 0; i < n; ++i) {
    switch (GetDxfEntityKind(i)) {
      case kDxfLine: {
        DxfLineRec r;
        if (!ReadDxfLine(i, &r)) break;
        auto f = std::make_unique<CFigLine>();
        f->m_start = {r.start.x, -r.start.y};
        f->m_end = {r.end.x, -r.end.y};
        built.push_back(std::move(f));
        break;
      }
      case kDxfCircle: {
        DxfCircleRec r;
        if (!ReadDxfCircle(i, &r)) break;
        auto f = std::make_unique<CFigCirc>();
        f->m_centre = {r.centre.x, -r.centre.y};
        f->m_radius = r.radius;
        built.push_back(std::move(f));
        break;
      }
      case kDxfArc: {
        DxfArcRec r;
        if (!ReadDxfArc(i, &r)) break;
        auto f = std::make_unique<CFigArc>();
        f->m_centre = {r.centre.x, -r.centre.y};
        f->m_radius = r.radius;
        built.push_back(std::move(f));
        break;
      }
      case kDxfText: {
        DxfTextRec r;
        if (!ReadDxfText(i, &r)) break;
        auto f = std::make_unique<CFigText>();
        f->m_position = {r.insertion.x, -r.insertion.y};
        f->m_text = r.text;
        built.push_back(std::move(f));
        break;
      }
      case kDxfPolyline: {
        DxfPolylineRec& r = polyline;
        if (!ReadDxfPolyline(i, &r)) break;
        auto f = std::make_unique<CFigPoly>();
        f->m_vertices.reserve(r.vertices.size());
        for (const DxfVertexRec& v : r.vertices) f->AddVertex(v.location.x, -v.location.y, 1);
        built.push_back(std::move(f));
        break;
      }
      default: break;
    }
  }
  return built;
}

std::string ProgramFolder() {
  const std::string program = RunFolder() + "program/";
  qbase::CreateFolderTree(program);
  return program;
}

// The command's road: both jobs, the header, and figures of every entity it reads.
void BM_ImportIntoFigures(benchmark::State& state) {
  using namespace quillarc;
  const std::string& path = DrawingPath();
  const std::string program = ProgramFolder();
  std::size_t figures = 0;
  EngineStat stat{};
  Usage usage;
  for (auto _ : state) {
    usage.Start();
    if (!ConvertDxfThroughEngine(path, program, RunFolder(), 0, 0)) state.SkipWithError("import failed");
    getEngineStat(&stat);
    DxfHeaderRec header;
    ReadDxfHeaderVariables(&header);
    std::vector<std::unique_ptr<CFigure>> built = BuildFigures();
    usage.Stop();
    state.PauseTiming();
    figures = built.size();
    built.clear();
    FreeDxfDatabase();
    state.ResumeTiming();
  }
  usage.Report(state);
  state.counters["figures"] = static_cast<double>(figures);
  state.counters["engine_peak_MB"] = stat.peakMemory / 1e6;
  state.counters["resident_peak_MB"] = static_cast<double>(PeakResidentMb());
}

// The import's parts apart: the conversion job after a read job, and the reading of the
// converted drawing into figures.
void BM_ImportPartConversionJob(benchmark::State& state) {
  using namespace quillarc;
  const std::string& path = DrawingPath();
  const std::string program = ProgramFolder();
  const std::string settings = RunFolder() + "settings.chg";
  EngineStat stat{};
  for (auto _ : state) {
    state.PauseTiming();
    WriteDxfCommandFileInitial(settings);
    analyzeDXF("", path.c_str(), settings.c_str());
    Wait(&stat);
    state.ResumeTiming();
    WriteDxfCommandFile(settings, program, stat.versionIndex, 0);
    convertDXFOnce("", path.c_str(), settings.c_str());
    Wait(&stat);
    state.PauseTiming();
    if (stat.progress != 100) state.SkipWithError("the conversion job failed");
    dbAllFree();
    state.ResumeTiming();
  }
}

void BM_ImportPartFigures(benchmark::State& state) {
  using namespace quillarc;
  const std::string& path = DrawingPath();
  const std::string program = ProgramFolder();
  Usage usage;
  for (auto _ : state) {
    state.PauseTiming();
    if (!ConvertDxfThroughEngine(path, program, RunFolder(), 0, 0)) state.SkipWithError("import failed");
    state.ResumeTiming();
    usage.Start();
    std::vector<std::unique_ptr<CFigure>> built = BuildFigures();
    usage.Stop();
    state.PauseTiming();
    built.clear();
    FreeDxfDatabase();
    state.ResumeTiming();
  }
  usage.Report(state);
}

// The open dialog's preview: the drawing read and painted into 183 x 130 pixels (110 x 80
// dialog units), written as a bitmap file.
void BM_Preview(benchmark::State& state) {
  const std::string& path = DrawingPath();
  const std::string bitmap = RunFolder() + "preview.bmp";
  for (auto _ : state)
    if (cu_ConvertToBmps(path.c_str(), bitmap.c_str(), 183, 130) != 0) state.SkipWithError("no preview");
  state.counters["resident_peak_MB"] = static_cast<double>(PeakResidentMb());
}

// The engine works on its own thread: the times are the process's processor time.
BENCHMARK(BM_ReadJobAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ImportIntoFigures)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ImportPartConversionJob)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ImportPartFigures)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return benchgoal::RunWithGoals(
      argc, argv,
      {{"import / the read job alone", "BM_ImportIntoFigures", "BM_ReadJobAlone", 1.5},
       {"import's engine peak / the read job's", "BM_ImportIntoFigures",
        "BM_ReadJobAlone", 1.5, "engine_peak_MB"},
       {"preview, ms", "BM_Preview", nullptr, 500}});
}
