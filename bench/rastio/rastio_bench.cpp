// CCITT G4 on an A0 drawing at 400 dpi (13250 x 18750 pixels): the kit's T.6 coder and
// libtiff's, both directions, side by side; and the import of the page as a G4 TIFF file
// into a kit image against libtiff reading the same file row by row, for the drawing and
// for its inverted (mostly black) page. Goal: the import at most 0.5x libtiff's time.
// Export: the kit image written as a G4 TIFF file against libtiff writing the same page row
// by row as one G4 strip. Goal: at most 1x libtiff's time and 1.2x its bytes. G4 decode of
// both pages: at most 0.5x libtiff's time. The run
// closes with each ratio and its goal.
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

void BM_G4EncodeOurs(benchmark::State& state) {
  const BitRows& page = A0Page();
  std::size_t bytes = 0;
  for (auto _ : state) {
    rastkit::CcittEncoder encoder(page.width, {});
    for (std::int32_t y = 0; y < page.height; ++y) encoder.EncodePackedRow(page.Row(y));
    encoder.Finish();
    bytes = encoder.TakeBytes().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_G4EncodeLibtiff(benchmark::State& state) {
  const BitRows& page = A0Page();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = rastkit::testing::LibtiffEncode(page, kG4).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_G4DecodeOurs(benchmark::State& state) {
  const BitRows& page = Page(static_cast<int>(state.range(0)));
  const std::vector<std::uint8_t>& stream = Stream(static_cast<int>(state.range(0)));
  BitRows out;
  rastkit::MakeBitRows(page.width, page.height, out);
  for (auto _ : state) {
    rastkit::CcittDecoder decoder(stream, page.width, {});
    for (std::int32_t y = 0; y < page.height; ++y) decoder.DecodePackedRow(out.Row(y));
    benchmark::DoNotOptimize(out.bits.data());
  }
}

void BM_G4DecodeLibtiff(benchmark::State& state) {
  const BitRows& page = Page(static_cast<int>(state.range(0)));
  const std::vector<std::uint8_t>& stream = Stream(static_cast<int>(state.range(0)));
  BitRows out;
  for (auto _ : state) {
    rastkit::testing::LibtiffDecode(stream, page.width, page.height, kG4, out);
    benchmark::DoNotOptimize(out.bits.data());
  }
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

void BM_TiffImportOurs(benchmark::State& state) {
  const std::string& path = PageFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    rastkit::OwnedImage image(rastImportImage(in, 0, nullptr, nullptr, nullptr, 0));
    std::fclose(in);
    if (!image) state.SkipWithError("the kit could not import the page");
  }
}

void BM_TiffImportLibtiff(benchmark::State& state) {
  const std::string& path = PageFile(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> row;
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
      state.SkipWithError("libtiff could not open the page");
      break;
    }
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    row.resize(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < height; ++y) TIFFReadScanline(tif, row.data(), y, 0);
    benchmark::DoNotOptimize(row.data());
    TIFFClose(tif);
  }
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

void BM_TiffExportOurs(benchmark::State& state) {
  std::FILE* in = std::fopen(PageFile(static_cast<int>(state.range(0))).c_str(), "rb");
  rastkit::OwnedImage image(rastImportImage(in, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(in);
  const std::string path = OutputPath("ours");
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!rastExportImage(out, image.get(), rastkit::RAST_FORMAT_TIFF, nullptr, nullptr, nullptr))
      state.SkipWithError("the kit could not export the page");
    std::fclose(out);
  }
  state.counters["bytes"] = static_cast<double>(FileBytes(path));
  std::remove(path.c_str());
}

void BM_TiffExportLibtiff(benchmark::State& state) {
  BitRows page = A0Page();
  if (state.range(0)) rastkit::InvertBitRows(page);
  const std::string path = OutputPath("libtiff");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(page.width + 7) / 8);
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
    for (std::int32_t y = 0; y < page.height; ++y) {
      std::copy(page.Row(y), page.Row(y) + row.size(), row.begin());  // libtiff may code in place
      TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
  }
  state.counters["bytes"] = static_cast<double>(FileBytes(path));
  std::remove(path.c_str());
}

BENCHMARK(BM_TiffImportOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffExportOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffExportLibtiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffImportLibtiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4EncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4EncodeLibtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodeLibtiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchgoal::RunWithGoals(argc, argv,
                                 {{"import of the drawing page / libtiff", "BM_TiffImportOurs/0", "BM_TiffImportLibtiff/0", 0.5},
                                  {"import of the inverted page / libtiff", "BM_TiffImportOurs/1", "BM_TiffImportLibtiff/1", 0.5},
                                  {"export of the drawing page / libtiff", "BM_TiffExportOurs/0", "BM_TiffExportLibtiff/0", 1.0},
                                  {"export of the inverted page / libtiff", "BM_TiffExportOurs/1", "BM_TiffExportLibtiff/1", 1.0},
                                  {"export of the drawing page, bytes / libtiff's", "BM_TiffExportOurs/0", "BM_TiffExportLibtiff/0", 1.2, "bytes"},
                                  {"export of the inverted page, bytes / libtiff's", "BM_TiffExportOurs/1", "BM_TiffExportLibtiff/1", 1.2, "bytes"},
                                  {"G4 decode of the drawing page / libtiff", "BM_G4DecodeOurs/0", "BM_G4DecodeLibtiff/0", 0.5},
                                  {"G4 decode of the inverted page / libtiff", "BM_G4DecodeOurs/1", "BM_G4DecodeLibtiff/1", 0.5}});
}
