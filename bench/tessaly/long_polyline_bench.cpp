// Tessaly's read job on long vertex lists: one LWPOLYLINE or one LEADER of 100,000 to a
// million vertices, beside the same vertices as polylines of 1,000 each. The time per
// vertex (the counter ns/vertex) should stay flat as one entity grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_temp.h"
#include "qbase/files.h"
#include "tessaly/tessaly.h"

namespace {

// Builds DXF text holding the same run of vertices either as one entity or split into thousands,
// writes it to a temporary file and times the engine's read job on it. Starting a job returns
// before the work is done, so the benchmark polls the engine's status until it finishes. The
// engine's database is shared by the whole process, so each iteration frees it before the next
// read.
enum Shape { kOneLwpolyline = 0, kOneLeader = 1, kPolylinesOfAThousand = 2 };

// An AutoCAD2000 drawing of `vertices` vertices in the shape asked for.
std::string LongDrawing(Shape shape, long vertices) {
  std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n";
  text += "  0\nSECTION\n  2\nENTITIES\n";
  // 250000 vertices give 250 polylines here; a total that is no multiple of 1000 would be rounded
  // up to whole entities.
  const long perEntity = shape == kPolylinesOfAThousand ? 1000 : vertices;
  char line[96];
  for (long done = 0; done < vertices; done += perEntity) {
    if (shape == kOneLeader)
      text += "  0\nLEADER\n  8\n0\n100\nAcDbEntity\n100\nAcDbLeader\n  3\nSTANDARD\n 71\n0\n 76\n" +
              std::to_string(perEntity) + "\n";
    else
      text += "  0\nLWPOLYLINE\n  8\n0\n100\nAcDbEntity\n100\nAcDbPolyline\n 90\n" + std::to_string(perEntity) +
              "\n 70\n0\n";
    for (long i = 0; i < perEntity; ++i) {
      const double x = static_cast<double>(done + i) * 0.5, y = static_cast<double>(i % 100);
      std::snprintf(line, sizeof line,
                    shape == kOneLeader ? " 10\n%.3f\n 20\n%.3f\n 30\n0.0\n" : " 10\n%.3f\n 20\n%.3f\n", x, y);
      text += line;
    }
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

// Blocks until finished is 1, whatever the outcome, so callers check progress. The sleep can add
// about 200 microseconds, or 2 ns per vertex at 100000 vertices.
EngineStat WaitForJob() {
  EngineStat s{};
  for (;;) {
    getEngineStat(&s);
    if (s.finished == 1) return s;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_ReadLongVertexLists(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const long vertices = static_cast<long>(state.range(1));
  const std::string path = benchtemp::NewFile("long-vertices-", ".dxf");
  if (!qbase::WriteFileSafely(path, LongDrawing(shape, vertices))) {
    state.SkipWithError("the drawing could not be written");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (analyzeDXF(nullptr, path.c_str(), nullptr) != 0 || WaitForJob().progress != 100) {
      state.SkipWithError("the read job failed");
      break;
    }
    // Summed before the database is freed, so the counter leaves that cost out.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    dbAllFree();
    state.ResumeTiming();
  }
  // Averages over iterations: 0.2 s in total for two reads of 100000 vertices gives 1000 ns.
  state.counters["ns/vertex"] = seconds * 1e9 / static_cast<double>(vertices) / static_cast<double>(state.iterations());
  qbase::RemoveFile(path);
}
// Real time is used because the calling thread mostly sleeps while the job runs.
BENCHMARK(BM_ReadLongVertexLists)
    ->ArgsProduct({{kOneLwpolyline, kOneLeader, kPolylinesOfAThousand}, {100000, 250000, 500000, 1000000}})
    ->ArgNames({"shape", "vertices"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
