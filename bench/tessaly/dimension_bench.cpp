// The conversion job on a drawing of 100,000 dimensions (TESSALY_BENCH_DIMENSIONS
// asks for another number), each drawn through a block of its own: rebuilt
// from their blocks (DIM_CNV 3) against the same conversion exploding them
// (DIM_CNV 1). Each run reads the drawing afresh; the fastest of each is kept.
// BM_Rebuild times the rebuilding alone; TESSALY_BENCH_DIMENSIONS=10000 gives
// the comparison quickly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench_temp.h"
#include "convert/job.h"
#include "qbase/files.h"
#include "tessaly/tessaly.h"

namespace {

const int kDimensions = [] {
  const char* n = std::getenv("TESSALY_BENCH_DIMENSIONS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}();

void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  out += buf;
}

void line(std::string& out, double x1, double y1, double x2, double y2) {
  add(out, "  0\nLINE\n  8\n0\n 10\n%.10g\n 20\n%.10g\n 30\n0.0\n 11\n%.10g\n 21\n%.10g\n 31\n0.0\n", x1, y1, x2, y2);
}

// An open arrow at the tip pointing along the direction (degrees).
void arrow(std::string& out, double x, double y, double direction) {
  for (double side : {-15.0, 15.0}) {
    double a = (direction + 180 + side) * M_PI / 180;
    line(out, x, y, x + 0.5 * std::cos(a), y + 0.5 * std::sin(a));
  }
}

void text(std::string& out, double x, double y, const char* value) {
  add(out, "  0\nTEXT\n  8\n0\n 10\n%.10g\n 20\n%.10g\n 30\n0.0\n 40\n0.25\n  1\n%s\n", x, y, value);
}

// Dimension i's block and its DIMENSION: a horizontal or rotated linear
// dimension, an angular one by three points, or a diameter, in turn, each at a
// place of its own.
void dimension(std::string& blocks, std::string& entities, int i) {
  const double x0 = (i % 300) * 40.0, y0 = (i / 300) * 40.0;
  add(blocks, "  0\nBLOCK\n  8\n0\n  2\n*D%d\n 70\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n", i);
  int kind = i % 4 == 2 ? 5 : i % 4 == 3 ? 3 : 0;
  if (kind == 0) {
    // Origins (x0, y0) and (x0 + 20, y0 + s), the dimension line 8 above at the slope.
    const double s = i % 2 ? 0 : 5, a = std::atan2(s, 20.0);
    const double nx = -std::sin(a), ny = std::cos(a);
    const double d1x = x0 + 8 * nx, d1y = y0 + 8 * ny, d2x = x0 + 20 + 8 * nx, d2y = y0 + s + 8 * ny;
    line(blocks, d1x, d1y, d2x, d2y);
    arrow(blocks, d1x, d1y, a * 180 / M_PI + 180);
    arrow(blocks, d2x, d2y, a * 180 / M_PI);
    line(blocks, x0 + nx, y0 + ny, d1x + nx, d1y + ny);
    line(blocks, x0 + 20 + nx, y0 + s + ny, d2x + nx, d2y + ny);
    text(blocks, (d1x + d2x) / 2, (d1y + d2y) / 2 + 0.2, "20");
  } else if (kind == 5) {
    // About (x0, y0): origins at radius 12 on 0 and 60 degrees, the arc at radius 8.
    const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
    add(blocks, "  0\nARC\n  8\n0\n 10\n%.10g\n 20\n%.10g\n 30\n0.0\n 40\n8.0\n 50\n0.0\n 51\n60.0\n", x0, y0);
    arrow(blocks, x0 + 8, y0, 270);
    arrow(blocks, x0 + 8 * c, y0 + 8 * s, 150);
    line(blocks, x0 + 11, y0, x0 + 7, y0);
    line(blocks, x0 + 11 * c, y0 + 11 * s, x0 + 7 * c, y0 + 7 * s);
    text(blocks, x0 + 9, y0 + 4, "60%%d");
  } else {
    line(blocks, x0, y0, x0 + 10, y0);
    arrow(blocks, x0, y0, 180);
    arrow(blocks, x0 + 10, y0, 0);
    text(blocks, x0 + 4, y0 + 0.2, "%%c10");
  }
  add(blocks, "  0\nENDBLK\n  8\n0\n");
  add(entities,
      "  0\nDIMENSION\n  8\n0\n  2\n*D%d\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n0.0\n 21\n0.0\n 31\n0.0\n 70\n%d\n"
      " 13\n0.0\n 23\n0.0\n 33\n0.0\n 14\n0.0\n 24\n0.0\n 34\n0.0\n 15\n0.0\n 25\n0.0\n 35\n0.0\n",
      i, kind);
}

const std::string& drawingPath() {
  static const std::string path = [] {
    std::string blocks, entities;
    for (int i = 0; i < kDimensions; ++i) dimension(blocks, entities, i);
    std::string path = benchtemp::NewFile("tessaly_bench_dimensions-", ".dxf");
    std::ofstream(path, std::ios::binary)
        << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n"
        << blocks << "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
        << entities << "  0\nENDSEC\n  0\nEOF\n";
    return path;
  }();
  return path;
}

EngineStat runJob() {
  EngineStat s{};
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    getEngineStat(&s);
  } while (s.finished != 1);
  return s;
}

// Seconds of the conversion job with the settings, on a fresh read; -1 when a job failed.
double convertSeconds(const std::string& settingsText) {
  static const std::string log =
      benchtemp::NewFile("tessaly_bench_dimensions-", ".log", std::getenv("TESSALY_BENCH_KEEP_LOG") != nullptr);
  static const std::string settings = benchtemp::NewFile("tessaly_bench_dimensions-", ".chg");
  std::ofstream(settings, std::ios::binary) << settingsText;
  allInit();
  if (analyzeDXF(log.c_str(), drawingPath().c_str(), nullptr) != 0 || runJob().progress != 100) return -1;
  auto start = std::chrono::steady_clock::now();
  if (convertDXF(log.c_str(), nullptr, settings.c_str()) != 0 || runJob().progress != 100) return -1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  dbAllFree();
  return seconds;
}

const char* const kRebuild = "CMD_ALL\nDIM_CNV\n3\nDIM_ACC_LNG\n0.001\nDIM_ACC_ANG\n0.01\n";

void BM_Rebuild(benchmark::State& state) {
  tessaly::installConversionJob();
  double best = 1e300;
  for (auto _ : state) {
    double r = convertSeconds(kRebuild);
    if (r < 0) {
      state.SkipWithError("a job did not end with progress 100");
      break;
    }
    best = std::min(best, r);
    state.SetIterationTime(r);
  }
  state.counters["dimensions"] = kDimensions;
  state.counters["rebuild_s"] = best;
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_RebuildAgainstExplode(benchmark::State& state) {
  tessaly::installConversionJob();  // links the conversion steps of every module
  double rebuild = 1e300, explode = 1e300;
  for (auto _ : state) {
    double e = convertSeconds("CMD_ALL\nDIM_CNV\n1\n");
    double r = convertSeconds(kRebuild);
    if (r < 0 || e < 0) {
      state.SkipWithError("a job did not end with progress 100");
      break;
    }
    rebuild = std::min(rebuild, r);
    explode = std::min(explode, e);
    state.SetIterationTime(r);
  }
  state.counters["dimensions"] = kDimensions;
  state.counters["rebuild_s"] = rebuild;
  state.counters["explode_s"] = explode;
  state.counters["rebuild_x_explode"] = rebuild / explode;
}
BENCHMARK(BM_RebuildAgainstExplode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
