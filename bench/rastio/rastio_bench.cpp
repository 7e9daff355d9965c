// CCITT G4 on an A0 drawing at 400 dpi (13250 x 18750 pixels): the kit's T.6 coder and
// libtiff's, both directions, side by side.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include "libtiff_support.h"
#include "rastkit/ccitt.h"
#include "test_pages.h"

namespace {

using rastkit::BitRows;

const BitRows& A0Page() {
  static const BitRows page = rastkit::testing::DrawingPage(13250, 18750, 2024);
  return page;
}

const std::vector<std::uint8_t>& A0Stream() {
  static const std::vector<std::uint8_t> stream = [] {
    const BitRows& page = A0Page();
    rastkit::CcittEncoder encoder(page.width, {});
    for (std::int32_t y = 0; y < page.height; ++y) encoder.EncodePackedRow(page.Row(y));
    encoder.Finish();
    return encoder.TakeBytes();
  }();
  return stream;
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
  const BitRows& page = A0Page();
  const std::vector<std::uint8_t>& stream = A0Stream();
  BitRows out;
  rastkit::MakeBitRows(page.width, page.height, out);
  for (auto _ : state) {
    rastkit::CcittDecoder decoder(stream, page.width, {});
    for (std::int32_t y = 0; y < page.height; ++y) decoder.DecodePackedRow(out.Row(y));
    benchmark::DoNotOptimize(out.bits.data());
  }
}

void BM_G4DecodeLibtiff(benchmark::State& state) {
  const BitRows& page = A0Page();
  const std::vector<std::uint8_t>& stream = A0Stream();
  BitRows out;
  for (auto _ : state) {
    rastkit::testing::LibtiffDecode(stream, page.width, page.height, kG4, out);
    benchmark::DoNotOptimize(out.bits.data());
  }
}

BENCHMARK(BM_G4EncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4EncodeLibtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodeLibtiff)->Unit(benchmark::kMillisecond);

}  // namespace
