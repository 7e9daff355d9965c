// Save and open of a drawing file: an A0 drawing at 400 dpi (13250 x 18750 pixels) with
// three layers and the 200,000 figures of the figure-model benchmark, beside what the
// file is made of: the figure block's write and read and the G4 encode and decode of the
// three pages. The counters give the resident memory a save or an open adds at its peak
// and the goal's limit for it (three times the pages' bits plus the figure block). Opens
// run with the pages' strips decoded on the reading thread alone (argument 0) and on four
// workers (4); CPU is the process's time, every thread's. The last two cases set a save and
// an open against its parts from memory (the figure block and the pages' G4 coding), the
// sides alternated round by round with medians of wall and processor time; run pinned, e.g.
// taskset -c 6,7. Goals: open at most 1.5x and save at most 1.4x their parts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/drawingfile.h"
#include "figures/dense_drawing.h"
#include "figures/rasterlayer.h"
#include "qbase/binio.h"
#include "qbase/files.h"
#include "qbase/memory.h"
#include "qbase/test_home.h"
#include "raster/reditreset.h"
#include "rastkit/ccitt.h"
#include "rastkit/owned_image.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"
#include "shell/paths.h"
#include "test_pages.h"
#include "alternate.h"
#include "goalreport.h"

namespace {

using namespace quillarc;
constexpr int kWidth = 13250, kHeight = 18750, kLayers = 3;
constexpr double kDpi = 400;

struct Fixture {
  qbase::testing::ScopedHome home;
  std::vector<rastkit::BitRows> pages;
  std::vector<std::unique_ptr<CRasterLayer>> layers;
  CFigGroup figures;
  DrawingHeader header;
  std::vector<std::string> names;
  std::string path;

  Fixture() {
    qbase::KeepLargeBlocksInHeap();  // as the program does at start
    reditResetEngine();
    InitProgramPaths();
    bench::BuildDrawing(figures);
    header.flags = kHasFigures | kHasRaster;
    header.dpiX = header.dpiY = kDpi;
    header.width = kWidth;
    header.height = kHeight;
    header.layerCount = kLayers;
    std::vector<std::uint32_t> words((kWidth + 31) / 32);
    for (int i = 0; i < kLayers; ++i) {
      pages.push_back(rastkit::testing::DrawingPage(kWidth, kHeight, 2024 + static_cast<unsigned>(i)));
      auto layer = std::make_unique<CRasterLayer>();
      layer->Create(kWidth, kHeight, kDpi, kDpi);
      for (int y = 0; y < kHeight; ++y) {
        std::memset(words.data(), 0, words.size() * 4);
        std::memcpy(words.data(), pages.back().Row(y), rastkit::PackedRowBytes(kWidth));
        rastPutRowWords(layer->m_image, y, words.data());
      }
      layer->m_empty = 0;
      layers.push_back(std::move(layer));
      names.push_back("LAYER" + std::to_string(i + 1));
    }
    path = (home.root() / "a0.rvx").string();
  }
  int Save() {
    return WriteLayeredDrawing(path, header, names, figures, [this](int i, PageSource* page) {
      return UseLayerPage(*layers[static_cast<std::size_t>(i)], page);
    });
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The strip decoding workers of a case (its argument: 0 decodes on the reading thread),
// back to the default after it.
struct StripWorkers {
  explicit StripWorkers(const benchmark::State& state) {
    rastkit::SetStripDecodeWorkers(static_cast<unsigned>(state.range(0)));
  }
  ~StripWorkers() { rastkit::SetStripDecodeWorkers(4); }
};

// Resident memory in MB: the present size or the highest since the last reset.
double ResidentMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
  return 0;
}

// The peak the product adds: the highest resident size from here on (its mark reset) less
// the size here, which holds the fixture's own pages and layers.
struct PeakMeter {
  double before;
  PeakMeter() {
    std::ofstream("/proc/self/clear_refs") << "5";
    before = ResidentMB("VmRSS:");
  }
  void Report(benchmark::State& state) const {
    const double pages = kLayers * static_cast<double>(kWidth) * kHeight / 8 / 1048576.0;
    qbase::ByteWriter w;
    Shared().figures.WriteBlock(w, FigureFileVersion::kRvx);
    state.counters["added_MB"] = ResidentMB("VmHWM:") - before;
    state.counters["limit_MB"] = 3 * pages + static_cast<double>(w.size()) / 1048576.0;
    state.counters["pages_MB"] = pages;
  }
};

struct FaultMeter {
  rusage start{};
  FaultMeter() { getrusage(RUSAGE_SELF, &start); }
  void Report(benchmark::State& state) const {
    rusage end{};
    getrusage(RUSAGE_SELF, &end);
    const double n = static_cast<double>(state.iterations());
    state.counters["faults"] = static_cast<double>(end.ru_minflt - start.ru_minflt) / n;
    state.counters["sys_ms"] =
        ((end.ru_stime.tv_sec - start.ru_stime.tv_sec) * 1e3 + (end.ru_stime.tv_usec - start.ru_stime.tv_usec) / 1e3) /
        n;
  }
};

void BM_SaveDrawing(benchmark::State& state) {
  Fixture& f = Shared();
  PeakMeter peak;
  FaultMeter faults;
  for (auto _ : state)
    if (f.Save() != 0) state.SkipWithError("save failed");
  peak.Report(state);
  faults.Report(state);
}

void BM_OpenDrawing(benchmark::State& state) {
  Fixture& f = Shared();
  StripWorkers workers(state);
  // Steady state, as the references run: the file exists and one open came before.
  if (f.Save() != 0) state.SkipWithError("save failed");
  PeakMeter peak;  // the first open takes its memory fresh
  {
    DrawingFileContents warm;
    if (ReadLayeredDrawing(f.path, true, &warm) != 0) state.SkipWithError("open failed");
  }
  FaultMeter faults;
  for (auto _ : state) {
    DrawingFileContents contents;
    if (ReadLayeredDrawing(f.path, true, &contents) != 0) state.SkipWithError("open failed");
  }
  peak.Report(state);
  faults.Report(state);
}

void BM_FigureBlockWrite(benchmark::State& state) {
  Fixture& f = Shared();
  FaultMeter faults;
  for (auto _ : state) {
    qbase::ByteWriter w;
    f.figures.WriteBlock(w, FigureFileVersion::kRvx);
    benchmark::DoNotOptimize(w.data().data());
  }
  faults.Report(state);
}

void BM_FigureBlockRead(benchmark::State& state) {
  Fixture& f = Shared();
  qbase::ByteWriter w;
  f.figures.WriteBlock(w, FigureFileVersion::kRvx);
  FaultMeter faults;
  for (auto _ : state) {
    CFigGroup back;
    qbase::ByteReader r(w.data());
    back.ReadBlock(r, FigureFileVersion::kRvx);
  }
  faults.Report(state);
}

// A page's G4 stream, and a stream decoded into packed rows.
std::vector<std::uint8_t> EncodeG4(const rastkit::BitRows& page) {
  rastkit::CcittEncoder encoder(page.width, {});
  for (std::int32_t y = 0; y < page.height; ++y) encoder.EncodePackedRow(page.Row(y));
  encoder.Finish();
  return encoder.TakeBytes();
}

void DecodeG4(const std::vector<std::uint8_t>& stream, rastkit::BitRows& out) {
  rastkit::CcittDecoder decoder(stream, out.width, {});
  for (std::int32_t y = 0; y < out.height; ++y) decoder.DecodePackedRow(out.Row(y));
  benchmark::DoNotOptimize(out.bits.data());
}

void BM_PagesEncodeG4(benchmark::State& state) {
  Fixture& f = Shared();
  FaultMeter faults;
  for (auto _ : state)
    for (const auto& page : f.pages) benchmark::DoNotOptimize(EncodeG4(page).size());
  faults.Report(state);
}

void BM_PagesDecodeG4(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<std::vector<std::uint8_t>> streams;
  for (const auto& page : f.pages) streams.push_back(EncodeG4(page));
  rastkit::BitRows out;
  rastkit::MakeBitRows(kWidth, kHeight, out);
  FaultMeter faults;
  for (auto _ : state)
    for (const auto& stream : streams) DecodeG4(stream, out);
  faults.Report(state);
}

// The parts of a save: the pages copied out of the layers, and the copies written by
// the system's strip writer.
void BM_CopyPages(benchmark::State& state) {
  Fixture& f = Shared();
  PageBitmap page;
  FaultMeter faults;
  for (auto _ : state)
    for (const auto& layer : f.layers) CopyLayerPage(*layer, &page);
  faults.Report(state);
}

void BM_StripWriter(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<PageBitmap> pages(kLayers);
  for (int i = 0; i < kLayers; ++i)
    CopyLayerPage(*f.layers[static_cast<std::size_t>(i)], &pages[static_cast<std::size_t>(i)]);
  const std::string path = (f.home.root() / "strips.tif").string();
  FaultMeter faults;
  for (auto _ : state)
    for (const auto& page : pages) WriteTiffFile(path.c_str(), &page.info, page.bits.data(), kDpi, kDpi, 4, 0);
  faults.Report(state);
}

// The parts of an open: the whole file read, and the pages imported by the kit.
void BM_ReadFile(benchmark::State& state) {
  Fixture& f = Shared();
  if (f.Save() != 0) state.SkipWithError("save failed");
  FaultMeter faults;
  for (auto _ : state) benchmark::DoNotOptimize(qbase::ReadWholeFile(f.path)->size());
  faults.Report(state);
}

void BM_ImportPages(benchmark::State& state) {
  Fixture& f = Shared();
  StripWorkers workers(state);
  if (f.Save() != 0) state.SkipWithError("save failed");
  FaultMeter faults;
  for (auto _ : state)
    for (int i = 0; i < kLayers; ++i) {
      std::FILE* file = std::fopen(f.path.c_str(), "rb");
      rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, nullptr, nullptr, i));
      std::fclose(file);
      if (!image) state.SkipWithError("import failed");
    }
  faults.Report(state);
}

void BM_DecodePageRows(benchmark::State& state) {
  Fixture& f = Shared();
  StripWorkers workers(state);
  if (f.Save() != 0) state.SkipWithError("save failed");
  for (auto _ : state)
    for (int i = 0; i < kLayers; ++i) {
      std::FILE* file = std::fopen(f.path.c_str(), "rb");
      rastkit::RastFileContext ctx;
      ctx.stream = file;
      ctx.page = i;
      auto decoder = rastkit::RastRowDecoder::Open(ctx, 0);
      std::size_t n = 0;
      while (const std::int32_t* runs = decoder->NextRow()) n += static_cast<std::size_t>(runs[0]);
      benchmark::DoNotOptimize(n);
      std::fclose(file);
    }
}
// The figure block written and the three pages G4-coded, all in memory: what a save is made of.
void WriteParts(const Fixture& f) {
  qbase::ByteWriter w;
  f.figures.WriteBlock(w, FigureFileVersion::kRvx);
  benchmark::DoNotOptimize(w.data().data());
  for (const auto& page : f.pages) benchmark::DoNotOptimize(EncodeG4(page).size());
}

void BM_SaveAgainstParts(benchmark::State& state) {
  Fixture& f = Shared();
  benchalt::Alternate(
      state, 7, [&] { return f.Save() == 0; },
      [&] {
        WriteParts(f);
        return true;
      });
}

// The pages of a drawing file as it stores them: each page's strips, coded bytes and rows.
struct StoredStrip {
  std::vector<std::uint8_t> bytes;
  std::int32_t rows = 0;
};
std::vector<std::vector<StoredStrip>> StoredPages(const std::string& path) {
  std::vector<std::vector<StoredStrip>> pages;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return pages;
  do {
    std::uint32_t height = 0, perStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
    std::uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    auto& strips = pages.emplace_back();
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
      StoredStrip& strip = strips.emplace_back();
      strip.bytes.resize(counts[s]);
      TIFFReadRawStrip(tif, s, strip.bytes.data(), static_cast<tmsize_t>(counts[s]));
      strip.rows = static_cast<std::int32_t>(std::min(perStrip, height - s * perStrip));
    }
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return pages;
}

// What an open is made of: the figure block read and the three pages G4-decoded, from memory.
// range(1) 0: the pages as the kit's G4 coder codes them; 1: the very strips the file stores
// (the same input as the open's: the drawing writer codes its strips in horizontal mode only,
// about six times the bytes, and more to decode).
void BM_OpenAgainstParts(benchmark::State& state) {
  Fixture& f = Shared();
  StripWorkers workers(state);
  if (f.Save() != 0) state.SkipWithError("save failed");
  qbase::ByteWriter block;
  f.figures.WriteBlock(block, FigureFileVersion::kRvx);
  std::vector<std::vector<StoredStrip>> pages;
  if (state.range(1)) {
    pages = StoredPages(f.path);
  } else {
    for (const auto& page : f.pages) pages.push_back({StoredStrip{EncodeG4(page), page.height}});
  }
  rastkit::BitRows out;
  rastkit::MakeBitRows(kWidth, kHeight, out);
  benchalt::Alternate(
      state, 7,
      [&] {
        DrawingFileContents contents;
        return ReadLayeredDrawing(f.path, true, &contents) == 0;
      },
      [&] {
        CFigGroup back;
        qbase::ByteReader r(block.data());
        back.ReadBlock(r, FigureFileVersion::kRvx);
        rastkit::CcittDecoder decoder({}, kWidth, {});
        for (const auto& strips : pages) {
          std::int32_t y = 0;
          for (const StoredStrip& strip : strips) {
            decoder.Restart(strip.bytes);
            for (std::int32_t k = 0; k < strip.rows && y < kHeight; ++k) decoder.DecodePackedRow(out.Row(y++));
          }
          benchmark::DoNotOptimize(out.bits.data());
        }
        return true;
      });
  // What each side reads: the whole file, and the figure block with the pages' coded bytes.
  std::size_t partBytes = block.size();
  for (const auto& strips : pages)
    for (const StoredStrip& strip : strips) partBytes += strip.bytes.size();
  state.counters["file_MB"] = static_cast<double>(qbase::ReadWholeFile(f.path)->size()) / 1048576.0;
  state.counters["parts_MB"] = static_cast<double>(partBytes) / 1048576.0;
}

// The pages' strips as the file stores them (horizontal mode only), decoded from memory into
// run lists: the decoder alone, beside BM_PagesDecodeG4's pages coded by the kit's coder.
// Argument 0: a strip at a time; 1: two strips side by side, as the reading thread decodes them.
void BM_DecodeStoredStrips(benchmark::State& state) {
  Fixture& f = Shared();
  if (f.Save() != 0) state.SkipWithError("save failed");
  const std::vector<std::vector<StoredStrip>> pages = StoredPages(f.path);
  rastkit::CcittDecoder first({}, kWidth, {}), second({}, kWidth, {});
  rastkit::RunList runs, secondRuns;
  const bool together = state.range(0) != 0;
  for (auto _ : state)
    for (const auto& strips : pages)
      for (std::size_t s = 0; s < strips.size(); ++s) {
        first.Restart(strips[s].bytes);
        if (together && s + 1 < strips.size() && strips[s + 1].rows == strips[s].rows) {
          second.Restart(strips[++s].bytes);
          for (std::int32_t k = 0; k < strips[s].rows; ++k) {
            rastkit::CcittRowResult a, b;
            rastkit::CcittDecoder::DecodeRunsTogether(first, runs, a, second, secondRuns, b);
            if (a != rastkit::CcittRowResult::kRow || b != rastkit::CcittRowResult::kRow)
              state.SkipWithError("decode failed");
          }
          continue;
        }
        for (std::int32_t k = 0; k < strips[s].rows; ++k)
          if (first.DecodeRuns(runs) != rastkit::CcittRowResult::kRow) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(runs.data());
      }
}

BENCHMARK(BM_DecodePageRows)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3)->Arg(0)->Arg(4);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ImportPages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3)->Arg(0)->Arg(4);
BENCHMARK(BM_CopyPages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_StripWriter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_SaveDrawing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_OpenDrawing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3)->Arg(0)->Arg(4);
BENCHMARK(BM_FigureBlockWrite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_FigureBlockRead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_PagesEncodeG4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_PagesDecodeG4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_DecodeStoredStrips)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(BM_SaveAgainstParts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenAgainstParts)->Unit(benchmark::kMillisecond)->Iterations(1)->Args({4, 1})->Args({4, 0})->Args({0, 1});

}  // namespace

int main(int argc, char** argv) {
  using G = benchgoal::Goal;
  return benchgoal::RunWithGoals(
      argc, argv,
      {G{"save / its parts, wall", "BM_SaveAgainstParts", nullptr, 1.4, "wall_ratio"},
       G{"save / its parts, processor", "BM_SaveAgainstParts", nullptr, 1.4, "cpu_ratio"},
       G{"open / its parts as stored, wall", "BM_OpenAgainstParts/4/1", nullptr, 1.5, "wall_ratio"},
       G{"open / its parts as stored, processor", "BM_OpenAgainstParts/4/1", nullptr, 1.5, "cpu_ratio"},
       G{"open / its parts coded by the kit's G4 coder, wall", "BM_OpenAgainstParts/4/0", nullptr, 1.5, "wall_ratio"},
       G{"open / its parts coded by the kit's G4 coder, processor", "BM_OpenAgainstParts/4/0", nullptr, 1.5,
         "cpu_ratio"}});
}
