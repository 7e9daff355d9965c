// A benchmark main that closes the run with each goal's measure: the ratio of one case's
// processor time (or of a counter both report) to a reference case's from the same run,
// beside the goal and "met" or "not met"; a goal without a reference case takes the case's
// own measure: a counter that already is a ratio within the case, or the case's time (in the
// case's unit) against an absolute goal. Cases are named as Google Benchmark reports them ("BM_X/1"); a goal whose
// cases were filtered out is left out of the closing lines.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchgoal {

struct Goal {
  const char* what;       // the measure, as the closing line names it
  const char* ours;       // case measured
  const char* reference;  // case it is divided by; null: the case's own measure
  double most;            // the goal: the ratio (or the measure) at most this
  const char* counter = nullptr;  // compare this counter instead of processor time
};

// Console output as usual, remembering each case's processor time per iteration.
class Recorder : public benchmark::ConsoleReporter {
 public:
  Recorder() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      values[name] = run.GetAdjustedCPUTime();
      for (const auto& [key, counter] : run.counters) values[name + "#" + key] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // "case" -> processor time, "case#counter" -> the counter's value.
  std::map<std::string, double> values;
};

inline int RunWithGoals(int argc, char** argv, const std::vector<Goal>& goals) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  bool any = false;
  for (const Goal& g : goals) {
    const std::string suffix = g.counter ? std::string("#") + g.counter : std::string();
    const auto a = recorder.values.find(g.ours + suffix);
    if (a == recorder.values.end()) continue;
    if (!g.reference && !g.counter) {
      if (!any) std::printf("\nGoals (ratios within this run):\n");
      any = true;
      std::printf("  %-64s %7.1f  goal <= %.1f  %s\n", g.what, a->second, g.most, a->second <= g.most ? "met" : "NOT MET");
      continue;
    }
    double ratio = a->second;
    if (g.reference != nullptr) {
      const auto b = recorder.values.find(g.reference + suffix);
      if (b == recorder.values.end() || b->second <= 0) continue;
      ratio /= b->second;
    }
    if (!any) std::printf("\nGoals (ratios within this run):\n");
    any = true;
    std::printf("  %-64s %6.2fx  goal <= %.2fx  %s\n", g.what, ratio, g.most, ratio <= g.most ? "met" : "NOT MET");
  }
  return 0;
}

}  // namespace benchgoal
