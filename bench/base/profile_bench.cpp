// Listing the sections of a large profile, as the registry store does on every open
// and delete of a key.
#include <benchmark/benchmark.h>

#include <string>

#include "qbase/profile.h"

namespace {

qbase::IniDocument ManySections(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "[Software\\Tavin\\Key" + std::to_string(i) + "]\r\nValue=sz:x\r\n";
  return qbase::IniDocument::Parse(text);
}

void BM_ListSections(benchmark::State& state) {
  qbase::IniDocument doc = ManySections(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(doc.Sections());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListSections)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity()->Unit(benchmark::kMillisecond);

void BM_DeleteKeyTree(benchmark::State& state) {
  qbase::IniDocument base = ManySections(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qbase::IniDocument doc = base;
    benchmark::DoNotOptimize(doc.DeleteSectionsIf([](std::string_view s) { return s.ends_with("7"); }));
  }
}
BENCHMARK(BM_DeleteKeyTree)->Arg(1 << 14)->Unit(benchmark::kMillisecond);

}  // namespace
