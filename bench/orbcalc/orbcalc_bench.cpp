// Time of one command-line evaluation: compile and run a typed number each call.
#include <benchmark/benchmark.h>

#include "orbcalc/orbcalc.h"

namespace {

void BM_GetScriptValueReal(benchmark::State& state, const char* text) {
  double value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nvsMacroGetScriptValueReal(text, &value));
  }
}

BENCHMARK_CAPTURE(BM_GetScriptValueReal, plain_number, "125;");
BENCHMARK_CAPTURE(BM_GetScriptValueReal, arithmetic, "12.5*2+3/4-(7%3);");
BENCHMARK_CAPTURE(BM_GetScriptValueReal, long_expression, "((1.5+2.25)*(3-0.5)/(4+6)^2 - 17 % 5 + 0x1F * 0.001) : 2;");

}  // namespace
