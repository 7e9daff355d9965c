// A stand-in engine for the wrapper's tests: it records the turns asked of it and hands out
// the result block a test gives it.
#include <cstdlib>
#include <vector>

#include "ocrsys/ocrsys.h"

namespace {
std::vector<double> turns;
void* nextBlock = nullptr;
}  // namespace

extern "C" {

YND_EXPORT std::vector<double>* FakeTurns() { return &turns; }
// The block the next YndGetResult hands out (malloc'd; null: none).
YND_EXPORT void FakeNextResult(void* block) { nextBlock = block; }

YND_EXPORT std::int32_t YndInit(std::int32_t*) { return 1; }
YND_EXPORT std::int32_t YndEnd() { return 1; }
YND_EXPORT std::int32_t YndFreeResult() { return 1; }
YND_EXPORT std::int32_t YndSkewImage(double angle, std::int32_t, std::int32_t*) {
  turns.push_back(angle);
  return 1;
}
YND_EXPORT void* YndGetResult(std::int16_t, std::int32_t*) {
  void* block = nextBlock;
  nextBlock = nullptr;
  return block;
}
}
