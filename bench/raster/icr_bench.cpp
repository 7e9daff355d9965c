// The built-in character recognition: a line of 40 characters at 300 dpi (capitals and
// digits about 3.5 mm high, 40 px em) read by a classifier trained on other fonts, and the
// memory of the loaded classifiers (Latin and digits; kana and title-block kanji).
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "icr.h"
#include "icrrender.h"

namespace {

struct Classifier {
  IcrClassifier* list = nullptr;
  std::string folder;
  Classifier() {
    std::string pattern = (std::filesystem::temp_directory_path() / "icr_bench.XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : ".";
    const std::string path = folder + "/bench.icr";
    const unsigned char header[20] = {0x40, 0, 0, 2, 0, 0, 0, 2, 0, 20, 0, 20};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), 20);
    std::int32_t id = 0, n = 0, err = 0;
    rastIcrOpen(0, path.c_str(), &id, &n, &err, &list);
    icrtest::Train(&list, id, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghkmnoprstuvwxyz",
                   {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Serif Condensed", "IPAMincho"},
                   {20, 30, 44});
  }
  ~Classifier() {
    rastIcrShutDown(&list);
    std::filesystem::remove_all(folder);
  }
  long Samples() const {
    long n = 0;
    for (IcrClassifier* c = list; c; c = c->next)
      for (icrSample* s = c->samples; s; s = s->next) ++n;
    return n;
  }
};

void TextCallback(int, char**, double*, double*, double, int) {}

void BM_ReadLine40(benchmark::State& state) {
  static Classifier classifier;
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  icrtest::Render how;
  how.family = "DejaVu Sans Condensed";
  how.pixelSize = 40;
  rastImage line = icrtest::RenderText("DWG NO 20871 SCALE 1 50 MATERIAL SS400 R12", how);
  for (auto _ : state) {
    state.PauseTiming();
    rastImage copy = rastCopyImage(line);
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        rastTextConvert(copy, 50, 0.6, TextCallback, 0, 0, 2, 2, 400, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0));
    state.PauseTiming();
    rastFreeImage(copy);
    state.ResumeTiming();
  }
  state.counters["samples"] = static_cast<double>(classifier.Samples());
  state.counters["classifier_MB"] = static_cast<double>(classifier.Samples()) * sizeof(icrSample) / 1e6;
  rastFreeImage(line);
}
BENCHMARK(BM_ReadLine40)->Unit(benchmark::kMillisecond);

// Memory of a classifier holding Latin, digits, kana and title-block kanji in two faces at
// three sizes, as a default classifier would.
void BM_LoadedClassifierMemory(benchmark::State& state) {
  static Classifier* japanese = [] {
    auto* c = new Classifier;
    std::int32_t id = c->list->id;
    icrtest::Train(&c->list, id,
                   QString::fromUtf16(u"アイウエオカキクケコサシスセソタチツテトナヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
                                     "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
                                     "図面番号尺度日付設計製図検査承認名称材料数量寸法単位部品仕上"),
                   {"IPAGothic", "IPAMincho"}, {24, 34, 44});
    return c;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(japanese->Samples());
  state.counters["samples"] = static_cast<double>(japanese->Samples());
  state.counters["classifier_MB"] = static_cast<double>(japanese->Samples()) * sizeof(icrSample) / 1e6;
}
BENCHMARK(BM_LoadedClassifierMemory)->Iterations(1);

}  // namespace
