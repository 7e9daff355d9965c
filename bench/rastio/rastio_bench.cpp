// CCITT G4 on an A0 drawing at 400 dpi (13250 x 18750 pixels): the kit's T.6 coder and
// libtiff's, both directions, side by side; and the import of the page as a G4 TIFF file
// into a kit image against libtiff reading the same file row by row, for the drawing and
// for its inverted (mostly black) page. Goal: the import at most 0.5x libtiff's time.
// Export: the kit image written as a G4 TIFF file against libtiff writing the same page row
// by row as one G4 strip. Goal: at most 1x libtiff's time and 1.2x its bytes. G4 decode of
// both pages: at most 0.5x libtiff's time. Each case alternates the two sides round by
// round and compares medians of wall time and of the process's processor time (the kit's
// decode threads included); the run closes with each ratio and its goal. Run it pinned to
// the cores it is meant for, e.g. taskset -c 6,7.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rastkit/owned_image.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastfile.h"

#include "libtiff_support.h"
#include "rastkit/ccitt.h"
#include "alternate.h"
#include "goalreport.h"
#include "test_pages.h"

namespace {

using rastkit::BitRows;

const BitRows& A0Page() {
  static const BitRows page = rastkit::testing::DrawingPage(13250, 18750, 2024);
  return page;
}

// The page (1: inverted) and its G4 stream, made once.
const BitRows& Page(int inverted) {
  static const BitRows pages[2] = {A0Page(), [] {
                                     BitRows page = A0Page();
                                     rastkit::InvertBitRows(page);
                                     return page;
                                   }()};
  return pages[inverted];
}

std::vector<std::uint8_t> EncodeG4(const BitRows& page) {
  rastkit::CcittEncoder encoder(page.width, {});
  for (std::int32_t y = 0; y < page.height; ++y) encoder.EncodePackedRow(page.Row(y));
  encoder.Finish();
  return encoder.TakeBytes();
}

const std::vector<std::uint8_t>& Stream(int inverted) {
  static const std::vector<std::uint8_t> streams[2] = {EncodeG4(Page(0)), EncodeG4(Page(1))};
  return streams[inverted];
}

const rastkit::testing::ReferenceCoding kG4{COMPRESSION_CCITTFAX4, 0, 1};

// Alternated rounds per side in each case; the medians are reported.
constexpr int kRounds = 7;

void EncodeOurs(const BitRows& page, std::size_t& bytes) {
  rastkit::CcittEncoder encoder(page.width, {});
  for (std::int32_t y = 0; y < page.height; ++y) encoder.EncodePackedRow(page.Row(y));
  encoder.Finish();
  bytes = encoder.TakeBytes().size();
}

void BM_G4Encode(benchmark::State& state) {
  const BitRows& page = A0Page();
  std::size_t ours = 0, theirs = 0;
  benchalt::Alternate(
      state, kRounds, [&] { EncodeOurs(page, ours); return true; },
      [&] {
        theirs = rastkit::testing::LibtiffEncode(page, kG4).size();
        return true;
      });
  state.counters["ours_bytes"] = static_cast<double>(ours);
  state.counters["ref_bytes"] = static_cast<double>(theirs);
}

void BM_G4Decode(benchmark::State& state) {
  const BitRows& page = Page(static_cast<int>(state.range(0)));
  const std::vector<std::uint8_t>& stream = Stream(static_cast<int>(state.range(0)));
  BitRows ours, theirs;
  rastkit::MakeBitRows(page.width, page.height, ours);
  benchalt::Alternate(
      state, kRounds,
      [&] {
        rastkit::CcittDecoder decoder(stream, page.width, {});
        for (std::int32_t y = 0; y < page.height; ++y) decoder.DecodePackedRow(ours.Row(y));
        benchmark::DoNotOptimize(ours.bits.data());
        return true;
      },
      [&] {
        rastkit::testing::LibtiffDecode(stream, page.width, page.height, kG4, theirs);
        benchmark::DoNotOptimize(theirs.bits.data());
        return true;
      });
}

// The page (1: inverted) written once as a G4 TIFF file; removed at exit.
const std::string& PageFile(int inverted) {
  struct Files {
    std::string paths[2];
    Files() {
      for (int k = 0; k < 2; ++k) {
        paths[k] = "/tmp/rastio_bench_" + std::to_string(getpid()) + "_" + std::to_string(k) + ".tif";
        BitRows page = A0Page();
        if (k) rastkit::InvertBitRows(page);
        std::FILE* f = std::fopen(paths[k].c_str(), "wb");
        rastkit::WriteRasterPage(f, page, rastkit::RAST_FORMAT_TIFF);
        std::fclose(f);
      }
    }
    ~Files() {
      for (const std::string& p : paths) std::remove(p.c_str());
    }
  };
  static Files files;
  return files.paths[inverted];
}

// The page as libtiff writes it from packed rows in G4 strips of `rowsPerStrip` rows (0: one strip).
bool ExportLibtiff(const BitRows& page, const std::string& path, std::vector<std::uint8_t>& row,
                   std::uint32_t rowsPerStrip = 0) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : static_cast<std::uint32_t>(page.height));
  row.resize(static_cast<std::size_t>(page.width + 7) / 8);
  for (std::int32_t y = 0; y < page.height; ++y) {
    std::copy(page.Row(y), page.Row(y) + row.size(), row.begin());  // libtiff may code in place
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
  return true;
}

bool ImportOurs(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  rastkit::OwnedImage image(rastImportImage(in, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(in);
  return image != nullptr;
}

bool ImportLibtiff(const std::string& path, std::vector<std::uint8_t>& row) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  std::uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  row.resize(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  for (std::uint32_t y = 0; y < height; ++y) TIFFReadScanline(tif, row.data(), y, 0);
  benchmark::DoNotOptimize(row.data());
  TIFFClose(tif);
  return true;
}

// The page (1: inverted) as libtiff writes it in G4 strips of 64 rows, as scanners lay out
// their pages: the kit decodes such strips ahead on worker threads.
const std::string& StripsFile(int inverted) {
  struct Files {
    std::string paths[2];
    Files() {
      std::vector<std::uint8_t> row;
      for (int k = 0; k < 2; ++k) {
        paths[k] = "/tmp/rastio_bench_" + std::to_string(getpid()) + "_strips_" + std::to_string(k) + ".tif";
        if (!ExportLibtiff(Page(k), paths[k], row, 64)) paths[k].clear();
      }
    }
    ~Files() {
      for (const std::string& p : paths) std::remove(p.c_str());
    }
  };
  static Files files;
  return files.paths[inverted];
}

// The kit's import (its decode threads included) against libtiff row by row, same file:
// range(0) 1 for the inverted page, range(1) 1 for the file of many strips.
void BM_TiffImport(benchmark::State& state) {
  const int inverted = static_cast<int>(state.range(0));
  const std::string& path = state.range(1) ? StripsFile(inverted) : PageFile(inverted);
  std::vector<std::uint8_t> row;
  benchalt::Alternate(
      state, kRounds, [&] { return ImportOurs(path); }, [&] { return ImportLibtiff(path, row); });
}

std::string OutputPath(const char* side) {
  return "/tmp/rastio_bench_" + std::to_string(getpid()) + "_" + side + ".tif";
}

long FileBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

bool ExportOurs(rastImage image, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = rastExportImage(out, image, rastkit::RAST_FORMAT_TIFF, nullptr, nullptr, nullptr) != 0;
  std::fclose(out);
  return ok;
}

// The same page written to a file by each side: the kit from its image, libtiff from
// packed rows.
void BM_TiffExport(benchmark::State& state) {
  const int inverted = static_cast<int>(state.range(0));
  std::FILE* in = std::fopen(PageFile(inverted).c_str(), "rb");
  rastkit::OwnedImage image(rastImportImage(in, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(in);
  BitRows page = A0Page();
  if (inverted) rastkit::InvertBitRows(page);
  const std::string ours = OutputPath("ours"), theirs = OutputPath("libtiff");
  std::vector<std::uint8_t> row;
  benchalt::Alternate(
      state, kRounds, [&] { return ExportOurs(image.get(), ours); },
      [&] { return ExportLibtiff(page, theirs, row); });
  const double a = static_cast<double>(FileBytes(ours)), b = static_cast<double>(FileBytes(theirs));
  state.counters["ours_bytes"] = a;
  state.counters["ref_bytes"] = b;
  state.counters["bytes_ratio"] = b > 0 ? a / b : 0;
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
}

// Each case runs once: its rounds alternate the kit and libtiff inside it.
BENCHMARK(BM_TiffImport)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffExport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Encode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Decode)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using G = benchgoal::Goal;
  std::vector<G> goals;
  const char* pages[2] = {"drawing", "inverted"};
  static std::string names[2][4], whats[2][10];
  for (int k = 0; k < 2; ++k) {
    names[k][0] = "BM_TiffImport/" + std::to_string(k) + "/0";
    names[k][1] = "BM_TiffExport/" + std::to_string(k);
    names[k][2] = "BM_G4Decode/" + std::to_string(k);
    names[k][3] = "BM_TiffImport/" + std::to_string(k) + "/1";
    const std::string page = pages[k];
    whats[k][0] = "import of the " + page + " page / libtiff, wall";
    whats[k][1] = "import of the " + page + " page / libtiff, processor";
    whats[k][2] = "export of the " + page + " page / libtiff, wall";
    whats[k][3] = "export of the " + page + " page / libtiff, processor";
    whats[k][4] = "export of the " + page + " page, bytes / libtiff's";
    whats[k][5] = "G4 decode of the " + page + " page / libtiff, wall";
    whats[k][6] = "G4 decode of the " + page + " page / libtiff, processor";
    whats[k][7] = "import of the " + page + " page in strips / libtiff, wall";
    whats[k][8] = "import of the " + page + " page in strips / libtiff, processor";
    goals.push_back(G{whats[k][0].c_str(), names[k][0].c_str(), nullptr, 0.5, "wall_ratio"});
    goals.push_back(G{whats[k][1].c_str(), names[k][0].c_str(), nullptr, 0.5, "cpu_ratio"});
    goals.push_back(G{whats[k][2].c_str(), names[k][1].c_str(), nullptr, 1.0, "wall_ratio"});
    goals.push_back(G{whats[k][3].c_str(), names[k][1].c_str(), nullptr, 1.0, "cpu_ratio"});
    goals.push_back(G{whats[k][4].c_str(), names[k][1].c_str(), nullptr, 1.2, "bytes_ratio"});
    goals.push_back(G{whats[k][5].c_str(), names[k][2].c_str(), nullptr, 0.5, "wall_ratio"});
    goals.push_back(G{whats[k][6].c_str(), names[k][2].c_str(), nullptr, 0.5, "cpu_ratio"});
    goals.push_back(G{whats[k][7].c_str(), names[k][3].c_str(), nullptr, 0.5, "wall_ratio"});
    goals.push_back(G{whats[k][8].c_str(), names[k][3].c_str(), nullptr, 0.5, "cpu_ratio"});
  }
  return benchgoal::RunWithGoals(argc, argv, goals);
}
