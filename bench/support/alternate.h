// Two sides of a comparison run in turn, ours then the reference, round after round, so that
// a shared machine's load falls on both alike; each side's median wall time, median
// processor time of the whole process (every thread's, decode workers included) and median
// count of the process's threads giving up their processor to wait (hand-overs between
// threads, mostly) are kept.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace benchalt {

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
  double waits = 0;  // voluntary context switches
};

inline double ProcessCpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double ProcessWaits() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_nvcsw);
}

template <class Fn>
Sample Measure(Fn&& fn) {
  const double waits0 = ProcessWaits();
  const double cpu0 = ProcessCpuMs();
  const auto wall0 = std::chrono::steady_clock::now();
  fn();
  Sample s;
  s.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
  s.cpuMs = ProcessCpuMs() - cpu0;
  s.waits = ProcessWaits() - waits0;
  return s;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `ours` and `reference` alternately, `rounds` times each (one warm-up round first, not
// kept), once per benchmark iteration, and reports each side's medians and the ratios as
// counters: ours_wall_ms, ref_wall_ms, ours_cpu_ms, ref_cpu_ms, wall_ratio, cpu_ratio,
// ours_waits, ref_waits.
// `ours`/`reference` return false on failure, which stops the case with an error; `prepare`
// runs untimed before each of our rounds.
template <class Ours, class Reference, class Prepare = void (*)()>
void Alternate(benchmark::State& state, int rounds, Ours&& ours, Reference&& reference,
               Prepare&& prepare = [] {}) {
  std::vector<double> oursWall, oursCpu, refWall, refCpu, oursWaits, refWaits;
  bool failed = false;
  for (auto _ : state) {
    for (int round = -1; round < rounds && !failed; ++round) {
      prepare();
      bool ok = true;
      const Sample a = Measure([&] { ok = ours(); });
      bool refOk = true;
      const Sample b = Measure([&] { refOk = reference(); });
      if (!ok || !refOk) {
        state.SkipWithError(ok ? "the reference side failed" : "our side failed");
        failed = true;
        break;
      }
      if (round < 0) continue;
      oursWall.push_back(a.wallMs);
      oursCpu.push_back(a.cpuMs);
      refWall.push_back(b.wallMs);
      refCpu.push_back(b.cpuMs);
      oursWaits.push_back(a.waits);
      refWaits.push_back(b.waits);
    }
  }
  if (failed) return;
  const double ow = Median(oursWall), oc = Median(oursCpu), rw = Median(refWall), rc = Median(refCpu);
  state.counters["ours_wall_ms"] = ow;
  state.counters["ref_wall_ms"] = rw;
  state.counters["ours_cpu_ms"] = oc;
  state.counters["ref_cpu_ms"] = rc;
  state.counters["wall_ratio"] = rw > 0 ? ow / rw : 0;
  state.counters["cpu_ratio"] = rc > 0 ? oc / rc : 0;
  state.counters["ours_waits"] = Median(oursWaits);
  state.counters["ref_waits"] = Median(refWaits);
}

}  // namespace benchalt
