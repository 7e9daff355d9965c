// The DXF reader and writer on a drawing of about 100 MB, and ezdxf on the
// same file for comparison (when python3 with ezdxf is there).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/status.h"
#include "bench_temp.h"
#include "convert/job.h"
#include "db/model.h"
#include "dxf/build_components.h"
#include "dxf/reader.h"
#include "dxf/writer.h"
#include "goalreport.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "repair/passes.h"
#include "repair/steps.h"
#include "tessaly/tessaly.h"

namespace {

// A new file of the temporary folder for this run, named after name (its
// extension kept last).
std::string tempPath(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return benchtemp::NewFile(name.substr(0, dot) + "-", dot == std::string::npos ? "" : name.substr(dot));
}

// About 100 MB; TESSALY_BENCH_MB asks for another size (a quicker look at how a
// step grows with the drawing).
const std::size_t kTargetBytes = [] {
  const char* mb = std::getenv("TESSALY_BENCH_MB");
  const double size = mb ? std::atof(mb) : 0;
  return static_cast<std::size_t>((size > 0 ? size : 100) * 1000 * 1000);
}();

// The part of a file between the ENTITIES section's name and its ENDSEC.
std::string entitiesOf(const std::string& text, std::size_t& start, std::size_t& end) {
  start = text.find("ENTITIES\n") + 9;
  end = text.find("  0\nENDSEC\n", start);
  return text.substr(start, end - start);
}

// One group of the entities the down-conversion explodes, at (x, y): an
// INSERT of the block PART, a HATCH of ANSI31 in a 2 x 2 square, an MTEXT of
// two paragraphs with formatting codes, a cubic SPLINE and an ELLIPSE.
std::string explodedGroup(unsigned& handle, const std::string& owner, double x, double y) {
  char buf[2048];
  auto h = [&] {
    static char hex[16];
    std::snprintf(hex, sizeof hex, "%X", handle++);
    return std::string(hex);
  };
  std::string out;
  const std::string head = "\n330\n" + owner + "\n100\nAcDbEntity\n  8\n0\n";
  std::snprintf(buf, sizeof buf,
                "  0\nINSERT\n  5\n%s%s100\nAcDbBlockReference\n  2\nPART\n 10\n%g\n 20\n%g\n 30\n0.0\n"
                " 41\n1.5\n 42\n1.5\n 43\n1.0\n 50\n30.0\n",
                h().c_str(), head.c_str(), x, y);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "  0\nHATCH\n  5\n%s%s100\nAcDbHatch\n 10\n0.0\n 20\n0.0\n 30\n0.0\n210\n0.0\n220\n0.0\n230\n1.0\n"
                "  2\nANSI31\n 70\n0\n 71\n0\n 91\n1\n 92\n7\n 72\n0\n 73\n1\n 93\n4\n"
                " 10\n%g\n 20\n%g\n 10\n%g\n 20\n%g\n 10\n%g\n 20\n%g\n 10\n%g\n 20\n%g\n 97\n0\n"
                " 75\n0\n 76\n1\n 52\n0.0\n 41\n1.0\n 77\n0\n 78\n1\n"
                " 53\n45.0\n 43\n0.0\n 44\n0.0\n 45\n-0.0883883476483184\n 46\n0.0883883476483184\n 79\n0\n 98\n0\n",
                h().c_str(), head.c_str(), x + 3, y, x + 5, y, x + 5, y + 2, x + 3, y + 2);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "  0\nMTEXT\n  5\n%s%s100\nAcDbMText\n 10\n%g\n 20\n%g\n 30\n0.0\n 40\n0.25\n 41\n4.0\n"
                " 71\n1\n 72\n1\n  1\n{\\C1;Part} %u\\Pwith a {\\H0.5x;second} line of text to break\n",
                h().c_str(), head.c_str(), x, y + 4, handle);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "  0\nSPLINE\n  5\n%s%s100\nAcDbSpline\n210\n0.0\n220\n0.0\n230\n1.0\n 70\n8\n 71\n3\n"
                " 72\n8\n 73\n4\n 74\n0\n 40\n0.0\n 40\n0.0\n 40\n0.0\n 40\n0.0\n 40\n1.0\n 40\n1.0\n 40\n1.0\n"
                " 40\n1.0\n 10\n%g\n 20\n%g\n 30\n0.0\n 10\n%g\n 20\n%g\n 30\n0.0\n 10\n%g\n 20\n%g\n 30\n0.0\n"
                " 10\n%g\n 20\n%g\n 30\n0.0\n",
                h().c_str(), head.c_str(), x, y + 6, x + 1, y + 8, x + 3, y + 5, x + 4, y + 7);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "  0\nELLIPSE\n  5\n%s%s100\nAcDbEllipse\n 10\n%g\n 20\n%g\n 30\n0.0\n 11\n1.5\n 21\n0.5\n 31\n0.0\n"
                "210\n0.0\n220\n0.0\n230\n1.0\n 40\n0.5\n 41\n0.0\n 42\n6.283185307179586\n",
                h().c_str(), head.c_str(), x + 7, y + 7);
  out += buf;
  return out;
}

// The block PART of the drawing above: a square of LINEs, a CIRCLE and a TEXT.
std::string partBlock(unsigned& handle, const std::string& record) {
  std::string out;
  char hex[16];
  auto h = [&] {
    std::snprintf(hex, sizeof hex, "%X", handle++);
    return std::string(hex);
  };
  out += "  0\nBLOCK\n  5\n" + h() + "\n330\n" + record +
         "\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n  2\nPART\n 70\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
         "  3\nPART\n  1\n\n";
  const double square[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "  0\nLINE\n  5\n%s\n330\n%s\n100\nAcDbEntity\n  8\n0\n 62\n0\n100\nAcDbLine\n"
                  " 10\n%g\n 20\n%g\n 30\n0.0\n 11\n%g\n 21\n%g\n 31\n0.0\n",
                  h().c_str(), record.c_str(), square[k][0], square[k][1], square[k + 1][0], square[k + 1][1]);
    out += buf;
  }
  out += "  0\nCIRCLE\n  5\n" + h() + "\n330\n" + record +
         "\n100\nAcDbEntity\n  8\n0\n100\nAcDbCircle\n 10\n0.5\n 20\n0.5\n 30\n0.0\n 40\n0.25\n";
  out += "  0\nTEXT\n  5\n" + h() + "\n330\n" + record +
         "\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n 10\n0.1\n 20\n1.1\n 30\n0.0\n 40\n0.2\n  1\nPART\n"
         "100\nAcDbText\n";
  out += "  0\nENDBLK\n  5\n" + h() + "\n330\n" + record + "\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockEnd\n";
  return out;
}

enum class BigKind { Repeated, Lwpolylines, Explosions };

// A drawing of about 100 MB: a corpus drawing whose entities are repeated, or
// replaced by repeated LWPOLYLINEs of four vertices, or by repeated groups of
// the entities the down-conversion explodes.
struct BigDrawing {
  std::string path;
  std::string written;
  std::size_t size = 0;

  explicit BigDrawing(BigKind kind) {
    const bool lwpolylines = kind == BigKind::Lwpolylines;
    const std::string name = lwpolylines                   ? "tessaly_bench_lwpolylines"
                             : kind == BigKind::Explosions ? "tessaly_bench_explosions"
                                                           : "tessaly_bench";
    path = tempPath(name + ".dxf");
    written = tempPath(name + "_out.dxf");
    // The corpus drawing of 5650 lines; its entities repeated, with new handles
    // so that every reader sees a sound drawing.
    std::string source = std::string(QUILLARCH_CORPUS_DIR) + "/dxf/5_us_states.dxf";
    std::string base = qbase::ReadWholeFile(source).value_or("");
    if (base.find("ENTITIES\n") == std::string::npos || base.find("  0\nENDSEC\n") == std::string::npos) {
      std::fprintf(stderr, "tessaly_bench: %s, the drawing repeated here, is not there\n", source.c_str());
      std::exit(1);
    }
    std::size_t start = 0, end = 0;
    std::string body = entitiesOf(base, start, end);
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    unsigned handle = 0x100000;
    std::istringstream lines(body);
    std::vector<std::string> pairs;
    std::string owner;  // the model space's block record, as the corpus entities name it
    for (std::string code, value; std::getline(lines, code) && std::getline(lines, value);) {
      pairs.push_back(code);
      pairs.push_back(value);
      if (code == "330" && owner.empty()) owner = value;
    }
    if (kind == BigKind::Explosions) {
      // The block PART joins the BLOCK_RECORD table and the BLOCKS section.
      std::string head = base.substr(0, start);
      const std::size_t table = head.find("BLOCK_RECORD\n");
      const std::size_t recordEnd = head.find("  0\nENDTAB\n", table);
      const std::size_t tableHandle = head.find("  5\n", table) + 4;
      const std::string tableId = head.substr(tableHandle, head.find('\n', tableHandle) - tableHandle);
      const std::string record = "7FFF0";
      head.insert(recordEnd, "  0\nBLOCK_RECORD\n  5\n" + record + "\n330\n" + tableId +
                                 "\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n  2\nPART\n");
      unsigned blockHandle = 0x7FFF1;
      head.insert(head.rfind("  0\nENDSEC\n"), partBlock(blockHandle, record));
      out << head;
      for (unsigned i = 0; written < kTargetBytes; ++i) {
        const std::string group = explodedGroup(handle, owner, (i % 300) * 12.0, (i / 300) * 12.0);
        out << group;
        written += group.size();
      }
    } else {
      out << base.substr(0, start);
    }
    char hex[16];
    if (lwpolylines) {
      for (unsigned i = 0; written < kTargetBytes; ++i) {
        std::snprintf(hex, sizeof hex, "%X", handle++);
        std::ostringstream e;
        e << "  0\nLWPOLYLINE\n  5\n"
          << hex << "\n330\n"
          << owner << "\n100\nAcDbEntity\n  8\n0\n100\nAcDbPolyline\n"
          << " 90\n4\n 70\n"
          << (i % 2) << "\n 43\n0.0\n";
        const double x = (i % 1000) * 10.0, y = (i / 1000) * 10.0;
        for (int k = 0; k < 4; ++k)
          e << " 10\n" << x + (k == 1 || k == 2) * 5.0 << "\n 20\n" << y + (k >= 2) * 5.0 << "\n";
        out << e.str();
        written += e.str().size();
      }
    }
    while (kind == BigKind::Repeated && written < kTargetBytes) {
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const std::string& value = pairs[i + 1];
        const std::string* v = &value;
        std::string fresh;
        if (pairs[i] == "  5") {
          std::snprintf(hex, sizeof hex, "%X", handle++);
          fresh = hex;
          v = &fresh;
        }
        out << pairs[i] << '\n' << *v << '\n';
        written += pairs[i].size() + v->size() + 2;
      }
    }
    out << base.substr(end);
    out.close();
    size = qbase::FileSize(path).value_or(0);
  }
  ~BigDrawing() {
    qbase::RemoveFile(path);
    qbase::RemoveFile(written);
  }
};

BigDrawing& drawing() {
  static BigDrawing d(BigKind::Repeated);
  return d;
}

BigDrawing& lwpolylineDrawing() {
  static BigDrawing d(BigKind::Lwpolylines);
  return d;
}

BigDrawing& explosionDrawing() {
  static BigDrawing d(BigKind::Explosions);
  return d;
}

// The process's processor time: the jobs run on a worker thread while the caller
// sleeps, so on a shared machine this follows the jobs' own work where the
// elapsed time follows the load.
double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

long peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

void readDrawing() {
  allInit();
  if (tessaly::dxfRead(drawing().path.c_str(), 0) != 1) std::abort();
  tessaly::createComponentsOfSlot(DB_ORG);
}

void BM_Read(benchmark::State& state) {
  drawing();  // made before the timed iterations
  for (auto _ : state) readDrawing();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drawing().size));
  state.counters["file_MB"] = static_cast<double>(drawing().size) / 1e6;
  state.counters["peak_accounted_x_file"] = static_cast<double>(tessaly::memoryPeak()) / drawing().size;
  state.counters["peak_rss_x_file"] = static_cast<double>(peakResidentBytes()) / drawing().size;
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(3);

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long statusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1) * 1024L;
  return 0;
}

void BM_Write(benchmark::State& state) {
  readDrawing();
  tessaly::currentSettings().CNV_VER = DXF_ACAD2000;
  double grown = 0;    // resident memory the write adds to the drawing read, at its peak
  double cpu = 1e300;  // the fastest write's processor time
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = statusBytes("VmRSS:");
    state.ResumeTiming();
    const double cpuStart = processorSeconds();
    if (tessaly::dxfWriteFile(DB_ORG, drawing().written.c_str(), 0) != 1) std::abort();
    cpu = std::min(cpu, processorSeconds() - cpuStart);
    grown = std::max(grown, static_cast<double>(statusBytes("VmHWM:") - before));
  }
  state.counters["cpu_MB_per_s"] = drawing().size / 1e6 / cpu;
  state.counters["write_cpu_s"] = cpu;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * qbase::FileSize(drawing().written).value_or(0)));
  state.counters["peak_rss_x_file"] = static_cast<double>(peakResidentBytes()) / drawing().size;
  state.counters["write_adds_rss_x_file"] = grown / drawing().size;
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole read job as a caller starts it: reading, the first repair pass, the
// copy into slot 1 and the log.
void BM_ReadJob(benchmark::State& state) {
  drawing();  // made before the timed iterations
  std::string log = tempPath("tessaly_bench_read.log");
  double cpu = 1e300, wall = 1e300;
  for (auto _ : state) {
    allInit();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorSeconds();
    if (analyzeDXF(log.c_str(), drawing().path.c_str(), nullptr) != 0) std::abort();
    EngineStat s{};
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      getEngineStat(&s);
    } while (s.finished != 1);
    cpu = std::min(cpu, processorSeconds() - cpuStart);
    wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (s.progress != 100) {
      state.SkipWithError("the read job did not end with progress 100");
      break;
    }
  }
  qbase::RemoveFile(log);
  // On a shared machine the processor time is the steadier measure.
  state.counters["cpu_MB_per_s"] = drawing().size / 1e6 / cpu;
  state.counters["MB_per_s"] = drawing().size / 1e6 / wall;  // the fastest job's elapsed time
  state.counters["read_cpu_s"] = cpu;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drawing().size));
  state.counters["peak_accounted_x_file"] = static_cast<double>(tessaly::memoryPeak()) / drawing().size;
  state.counters["peak_rss_x_file"] = static_cast<double>(peakResidentBytes()) / drawing().size;
}
BENCHMARK(BM_ReadJob)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The second repair pass at R14 on the read drawing, the conversion job's own
// steps left out (they belong to the conversion).
void BM_Pass2AtR14(benchmark::State& state) {
  tessaly::RepairSteps& steps = tessaly::repairSteps();
  steps.downgradeDatabase = [](int, int, int) {};
  steps.convertInsertsBySettings = [] {};
  steps.dimensionToInsert = [](Cts*, int, int) {};
  steps.sweepUnusedBlocks = [](int, int, int) {};
  readDrawing();
  tessaly::repairPass1();
  for (auto _ : state) {
    state.PauseTiming();
    dbRestore(DB_CNV, DB_ORG);
    tessaly::currentSettings().CNV_VER = DXF_R14;
    state.ResumeTiming();
    tessaly::repairPass2(1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drawing().size));
}
BENCHMARK(BM_Pass2AtR14)->Unit(benchmark::kMillisecond)->Iterations(3);

// A drawing of n layers, n text styles and n blocks (each holding a LINE and
// inserted once), for the growth of the first pass with the tables.
std::string tableDrawing(int n) {
  std::string path = tempPath("tessaly_bench_tables" + std::to_string(n) + ".dxf");
  std::ofstream out(path, std::ios::binary);
  out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n";
  out << "  0\nTABLE\n  2\nLAYER\n 70\n" << n << "\n";
  for (int i = 0; i < n; ++i) out << "  0\nLAYER\n  2\nL" << i << "\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n";
  out << "  0\nENDTAB\n  0\nTABLE\n  2\nSTYLE\n 70\n" << n << "\n";
  for (int i = 0; i < n; ++i)
    out << "  0\nSTYLE\n  2\nS" << i << "\n 70\n0\n 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n0\n 42\n2.5\n  3\ntxt\n  4\n\n";
  out << "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n";
  for (int i = 0; i < n; ++i)
    out << "  0\nBLOCK\n  8\n0\n  2\nB" << i << "\n 70\n0\n 10\n0\n 20\n0\n 30\n0\n  0\nLINE\n  8\nL" << i
        << "\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n  0\nENDBLK\n  8\n0\n";
  out << "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < n; ++i)
    out << "  0\nINSERT\n  8\nL" << i << "\n  2\nB" << i << "\n 10\n0\n 20\n0\n 30\n0\n  0\nTEXT\n  8\nL" << i
        << "\n 10\n0\n 20\n0\n 30\n0\n 40\n1\n  1\nT\n  7\nS" << i << "\n";
  out << "  0\nENDSEC\n  0\nEOF\n";
  return path;
}

void BM_Pass1Tables(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string path = tableDrawing(n);
  for (auto _ : state) {
    state.PauseTiming();
    allInit();
    if (tessaly::dxfRead(path.c_str(), 0) != 1) std::abort();
    state.ResumeTiming();
    tessaly::repairPass1();
  }
  qbase::RemoveFile(path);
  state.counters["records"] = 3.0 * n;
}
BENCHMARK(BM_Pass1Tables)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(2);

EngineStat runJob() {
  EngineStat s{};
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    getEngineStat(&s);
  } while (s.finished != 1);
  return s;
}

// The conversion job as the main program starts it (one CMD_ALL block, VER_CNV
// 1, CNV_VER version) on the drawing the read job has just built, against that
// read job. Each iteration reads afresh, so that every conversion is the first
// after a read, as a user meets it; on a shared machine the fastest of each
// job is the fairest measure, and the worst ratio of one iteration's pair is
// reported beside it. `once`: the conversion takes the read drawing instead of
// keeping it for undo (convertDXFOnce, for a caller that converts only once).
// `write`: the output job writes the converted drawing after each conversion
// (what it leaves to the writer is then measured too), and its processor time
// counts beside the conversion's.
void convertJob(benchmark::State& state, BigDrawing& big, int version, bool once = false, bool write = false) {
  tessaly::installConversionJob();  // links the conversion steps of every module
  std::string log = tempPath("tessaly_bench_convert.log");
  std::string settings = tempPath("tessaly_bench_convert.chg");
  std::ofstream(settings, std::ios::binary) << "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" << version << "\n";
  double readSeconds = 1e300, readCpu = 1e300, convertSeconds = 1e300, convertCpu = 1e300, worstRatio = 0;
  double writeCpu = 1e300, convertAndWriteCpu = 1e300;
  std::string output = tempPath("tessaly_bench_convert_out.dxf");
  double readPeak = 0;
  double readKept = 0;           // what the read job leaves in memory: the read drawing, kept for undo
  double casePeak = 0;           // the case's peak: the jobs', the write's among them
  double convertPeak = 0;        // the conversion job's own peak, from the read drawing it starts with
  tessaly::restartMemoryPeak();  // the peaks are this case's, not those of the cases before it
  for (auto _ : state) {
    state.PauseTiming();
    allInit();
    auto readStart = std::chrono::steady_clock::now();
    const double readCpuStart = processorSeconds();
    if (analyzeDXF(log.c_str(), big.path.c_str(), nullptr) != 0 || runJob().progress != 100) {
      state.ResumeTiming();
      state.SkipWithError("the read job did not end with progress 100");
      break;
    }
    const double read = std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    readSeconds = std::min(readSeconds, read);
    readCpu = std::min(readCpu, processorSeconds() - readCpuStart);
    // The peak is the process's: only before the first conversion is it the read job's.
    if (readPeak == 0) readPeak = static_cast<double>(tessaly::memoryPeak());
    readKept = static_cast<double>(tessaly::memoryInUse());
    casePeak = std::max(casePeak, static_cast<double>(tessaly::memoryPeak()));
    tessaly::restartMemoryPeak();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorSeconds();
    if ((once ? convertDXFOnce : convertDXF)(log.c_str(), nullptr, settings.c_str()) != 0) std::abort();
    EngineStat s = runJob();
    const double convert = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double converted = processorSeconds();
    convertSeconds = std::min(convertSeconds, convert);
    convertCpu = std::min(convertCpu, converted - cpuStart);
    worstRatio = std::max(worstRatio, convert / read);
    convertPeak = std::max(convertPeak, static_cast<double>(tessaly::memoryPeak()));
    if (write && s.progress == 100) {
      if (fileoutDXF(output.c_str(), OUTPUT_DXF, 0) != 0) std::abort();
      s = runJob();
      writeCpu = std::min(writeCpu, processorSeconds() - converted);
      convertAndWriteCpu = std::min(convertAndWriteCpu, processorSeconds() - cpuStart);
    }
    if (s.progress != 100) {
      std::string text = qbase::ReadWholeFile(log).value_or("");
      std::size_t at = text.find("??? ");
      state.SkipWithError(at == std::string::npos ? "the conversion job failed" : text.substr(at, 80).c_str());
      break;
    }
  }
  qbase::RemoveFile(log);
  qbase::RemoveFile(settings);
  qbase::RemoveFile(output);
  if (write) {
    state.counters["write_cpu_s"] = writeCpu;
    state.counters["convert_and_write_x_read_cpu"] = convertAndWriteCpu / readCpu;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.size));
  state.counters["file_MB"] = static_cast<double>(big.size) / 1e6;
  state.counters["read_job_s"] = readSeconds;
  state.counters["convert_x_read_time"] = convertSeconds / readSeconds;
  state.counters["convert_x_read_time_worst"] = worstRatio;
  state.counters["read_job_cpu_s"] = readCpu;
  state.counters["convert_x_read_cpu"] = convertCpu / readCpu;
  state.counters["read_peak_accounted_x_file"] = readPeak / big.size;
  state.counters["read_kept_x_file"] = readKept / big.size;
  state.counters["convert_peak_accounted_x_file"] = convertPeak / big.size;
  state.counters["peak_accounted_x_file"] = std::max(casePeak, static_cast<double>(tessaly::memoryPeak())) / big.size;
  state.counters["peak_rss_x_file"] = static_cast<double>(peakResidentBytes()) / big.size;
  // The floor the record layout sets: the converted slot's data sets alone, at
  // their fixed size, beside the read slot kept for undo.
  state.counters["converted_data_sets_x_file"] =
      static_cast<double>(tessaly::db().counts[DB_CNV].dats) * sizeof(Dat) / big.size;
  dbAllFree();
}

void BM_ConvertJobToR12J(benchmark::State& state) { convertJob(state, drawing(), DXF_R12J); }
BENCHMARK(BM_ConvertJobToR12J)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_ConvertJobToR14(benchmark::State& state) { convertJob(state, drawing(), DXF_R14); }
BENCHMARK(BM_ConvertJobToR14)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_ConvertJobLwpolylinesToR13J(benchmark::State& state) { convertJob(state, lwpolylineDrawing(), DXF_R13J); }
BENCHMARK(BM_ConvertJobLwpolylinesToR13J)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// INSERTs, HATCHes, MTEXTs, SPLINEs and ELLIPSEs exploded for R12J.
void BM_ConvertJobExplosionsToR12J(benchmark::State& state) {
  convertJob(state, explosionDrawing(), DXF_R12J, false, true);
}
BENCHMARK(BM_ConvertJobExplosionsToR12J)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_ConvertJobOnceExplosionsToR12J(benchmark::State& state) {
  convertJob(state, explosionDrawing(), DXF_R12J, true, true);
}
BENCHMARK(BM_ConvertJobOnceExplosionsToR12J)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ezdxf's readfile and saveas on a file, in a process of its own: elapsed and
// processor time (every thread of the process) of each.
struct EzdxfRun {
  double read = 0, write = 0, readCpu = 0, writeCpu = 0;
};
bool runEzdxf(const std::string& source, EzdxfRun& run) {
  static const std::string result = tempPath("tessaly_bench_ezdxf.txt");
  static const std::string target = tempPath("tessaly_bench_ezdxf.dxf");
  std::string script = std::string(QUILLARCH_SOURCE_DIR) + "/bench/tessaly/ezdxf_bench.py";
  auto process = qbase::Process::Start({"/usr/bin/python3", script, source, target, result});
  if (!process || !process->Wait() || process->ExitCode() != 0) return false;
  double peak = 0;
  std::istringstream(qbase::ReadWholeFile(result).value_or("")) >> run.read >> run.write >> peak >> run.readCpu >>
      run.writeCpu;
  qbase::RemoveFile(result);
  qbase::RemoveFile(target);
  return run.readCpu > 0 && run.writeCpu > 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The read job and the output job as a caller starts them, against ezdxf's
// readfile and saveas on the same file: each iteration runs the engine's
// pair, then ezdxf's, so that both sides meet the same load; the medians of
// the iterations are compared, by processor time (every thread of each
// process) and by elapsed time. The output job's peak is measured from the
// memory in use before the read.
void engineVsEzdxf(benchmark::State& state, const std::string& source, std::size_t size) {
  const std::string log = tempPath("tessaly_bench_pair.log");
  const std::string output = tempPath("tessaly_bench_pair_out.dxf");
  std::vector<double> readCpu, writeCpu, read, write, ezRead, ezWrite, ezReadCpu, ezWriteCpu;
  double peak = 0;
  for (auto _ : state) {
    allInit();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = statusBytes("VmRSS:");
    auto start = std::chrono::steady_clock::now();
    double cpu = processorSeconds();
    if (analyzeDXF(log.c_str(), source.c_str(), nullptr) != 0 || runJob().progress != 100) {
      state.SkipWithError("the read job did not end with progress 100");
      break;
    }
    auto now = std::chrono::steady_clock::now();
    readCpu.push_back(processorSeconds() - cpu);
    read.push_back(std::chrono::duration<double>(now - start).count());
    start = now;
    cpu = processorSeconds();
    if (fileoutDXF(output.c_str(), OUTPUT_DXF, 0) != 0 || runJob().progress != 100) {
      state.SkipWithError("the output job did not end with progress 100");
      break;
    }
    writeCpu.push_back(processorSeconds() - cpu);
    write.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peak = std::max(peak, static_cast<double>(statusBytes("VmHWM:") - before));
    dbAllFree();
    EzdxfRun ez;
    if (!runEzdxf(source, ez)) {
      state.SkipWithError("python3 with ezdxf is not available");
      break;
    }
    ezRead.push_back(ez.read);
    ezWrite.push_back(ez.write);
    ezReadCpu.push_back(ez.readCpu);
    ezWriteCpu.push_back(ez.writeCpu);
  }
  qbase::RemoveFile(log);
  qbase::RemoveFile(output);
  if (readCpu.empty() || ezReadCpu.size() != readCpu.size()) return;
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["read_cpu_s"] = median(readCpu);
  state.counters["write_cpu_s"] = median(writeCpu);
  state.counters["ezdxf_read_cpu_s"] = median(ezReadCpu);
  state.counters["ezdxf_write_cpu_s"] = median(ezWriteCpu);
  // Below 1 where the engine is faster: the goals are ratios of at most 1/x.
  state.counters["read_x_ezdxf_cpu"] = median(readCpu) / median(ezReadCpu);
  state.counters["write_x_ezdxf_cpu"] = median(writeCpu) / median(ezWriteCpu);
  state.counters["read_x_ezdxf_time"] = median(read) / median(ezRead);
  state.counters["write_x_ezdxf_time"] = median(write) / median(ezWrite);
  state.counters["read_and_write_peak_rss_x_file"] = peak / size;
}

void BM_JobsVsEzdxf(benchmark::State& state) { engineVsEzdxf(state, drawing().path, drawing().size); }
BENCHMARK(BM_JobsVsEzdxf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Drawings of the corpus: one of about 1 MB, and one whose embedded thumbnail
// is most of the file.
const char* const kSmallDrawings[] = {"5_us_states.dxf", "6_closed_loop_with_arcs.dxf"};
void BM_SmallDrawingJobsVsEzdxf(benchmark::State& state) {
  const std::string path = std::string(QUILLARCH_CORPUS_DIR) + "/dxf/" + kSmallDrawings[state.range(0)];
  state.SetLabel(kSmallDrawings[state.range(0)]);
  engineVsEzdxf(state, path, qbase::FileSize(path).value_or(1));
}
BENCHMARK(BM_SmallDrawingJobsVsEzdxf)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

}  // namespace

// The speed goals against ezdxf on the same file, by processor time (steadier
// than elapsed time on a shared machine): on the large drawing at least 15
// times as fast, a ratio of at most 1/15, on 1 MB at least 8 times, and never
// slower; the memory goal; and the conversion goals against the read job.
int main(int argc, char** argv) {
  return benchgoal::RunWithGoals(
      argc, argv,
      {{"read job / ezdxf readfile (processor time, medians)", "BM_JobsVsEzdxf", nullptr, 1.0 / 15, "read_x_ezdxf_cpu"},
       {"output job / ezdxf saveas (processor time, medians)", "BM_JobsVsEzdxf", nullptr, 1.0 / 15,
        "write_x_ezdxf_cpu"},
       {"read and output jobs, peak resident memory vs the file", "BM_JobsVsEzdxf", nullptr, 4.0,
        "read_and_write_peak_rss_x_file"},
       {"1 MB drawing: read job / ezdxf readfile (processor time)", "BM_SmallDrawingJobsVsEzdxf/0", nullptr, 1.0 / 8,
        "read_x_ezdxf_cpu"},
       {"1 MB drawing: output job / ezdxf saveas (processor time)", "BM_SmallDrawingJobsVsEzdxf/0", nullptr, 1.0 / 8,
        "write_x_ezdxf_cpu"},
       {"thumbnail drawing: read job / ezdxf readfile (processor time)", "BM_SmallDrawingJobsVsEzdxf/1", nullptr, 1.0,
        "read_x_ezdxf_cpu"},
       {"thumbnail drawing: output job / ezdxf saveas (processor time)", "BM_SmallDrawingJobsVsEzdxf/1", nullptr, 1.0,
        "write_x_ezdxf_cpu"},
       {"LWPOLYLINE drawing to R13J, processor time vs the read job", "BM_ConvertJobLwpolylinesToR13J", nullptr, 1.0,
        "convert_x_read_cpu"},
       {"explosions to R12J, processor time vs the read job", "BM_ConvertJobExplosionsToR12J", nullptr, 1.0,
        "convert_x_read_cpu"},
       {"explosions to R12J and written, processor time vs the read job", "BM_ConvertJobExplosionsToR12J", nullptr, 1.0,
        "convert_and_write_x_read_cpu"},
       {"explosions to R12J, the conversion's peak accounted memory vs the file", "BM_ConvertJobExplosionsToR12J",
        nullptr, 6.0, "convert_peak_accounted_x_file"},
       {"explosions to R12J and written, peak accounted memory vs the file", "BM_ConvertJobExplosionsToR12J", nullptr,
        6.0, "peak_accounted_x_file"},
       {"explosions to R12J taking the read drawing, the conversion's peak accounted memory vs the file",
        "BM_ConvertJobOnceExplosionsToR12J", nullptr, 6.0, "convert_peak_accounted_x_file"}});
}
