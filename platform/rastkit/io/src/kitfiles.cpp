#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastfile.h"

namespace rastkit {
namespace {

static_assert(kRastMaxSide == RAST_MAX_SIDE && kRastMaxPixels == RAST_MAX_PIXELS,
              "the file layer refuses exactly what the images cannot hold");

void LeaveError(int status) { rastSetLastError(status == RAST_NO_MEMORY ? RAST_ERR_MEMORY : status); }

char* KitString(const std::string& text) {
  auto* copy = static_cast<char*>(KitAlloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

struct SlineDeleter {
  void operator()(std::int32_t* p) const { free_sline(p); }
};

// A band of 32 rows held tile by tile (the rows of tile column t at 32 x t), built from the
// changes of colour along each row: a change flips the bits of its word from its column on,
// and flips the row's colour entering every later word, which is kept as one bit per row at
// the next column only (`edges_`). Running along the columns then gives each column the rows
// that enter it black. So a run costs two words and two bits however long it is, without a
// branch; only tile columns with a change or a black row are looked at and cleared again,
// white paper costs nothing, a column black in every row becomes the kit's black tile and
// every other tile is built once, straight into its storage. The band has one column more
// than the image for the changes at its right edge.
class TileBand {
  // The tile word flipped by a change at column c of its word: columns c to 31.
  static constexpr std::array<std::uint32_t, 32> kFlips = [] {
    std::array<std::uint32_t, 32> flips{};
    for (unsigned c = 0; c < 32; ++c) flips[c] = __builtin_bswap32(0xFFFFFFFFu >> c);
    return flips;
  }();

 public:
  bool Init(std::uint32_t tileColumns) {
    try {
      words_.assign((static_cast<std::size_t>(tileColumns) + 1) * kTileWords, 0);
      touched_.assign(static_cast<std::size_t>(tileColumns) + 1, 0);
      edges_.assign(static_cast<std::size_t>(tileColumns) + 2, 0);
      columns_.resize(tileColumns);
      inverted_.resize(tileColumns);
      black_.resize(tileColumns);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Adds the runs of band row r (clipped to the width).
  void AddRuns(unsigned r, const std::int32_t* runs, std::int32_t width) {
    if (!FlipRuns(r, runs, width)) return;
    // Runs out of order or overlapping would flip each other back: the row is flipped again
    // (which takes it back) and then by its runs put in order and merged.
    FlipRuns(r, runs, width);
    merged_.clear();
    for (const std::int32_t* run = runs; run[0] >= 0; run += 2) merged_.insert(merged_.end(), run, run + 2);
    merged_.insert(merged_.end(), {-1, -1});
    RepairRunList(merged_, width);
    FlipRuns(r, merged_.data(), width);
  }

  // Puts the band's tiles into tile row ty and clears the band.
  bool Put(rastImage image, std::int32_t ty, unsigned rows) {
    const std::uint32_t allRows = rows >= 32 ? 0xFFFFFFFFu : (1u << rows) - 1;
    const auto n = static_cast<std::uint32_t>(columns_.size());
    std::size_t count = 0, blacks = 0;
    std::uint32_t entering = 0;
    for (std::uint32_t t = 0; t < n; ++t) {
      entering ^= edges_[t];
      edges_[t] = 0;
      if (touched_[t]) {
        columns_[count] = t;
        inverted_[count++] = entering;
      } else if ((entering & allRows) == allRows) {
        black_[blacks++] = t;
      } else if (entering) {
        columns_[count] = t;
        inverted_[count++] = entering;
      }
    }
    edges_[n] = edges_[n + 1] = 0;
    const bool put = rastPutBandTileRows(image, ty, words_.data(), columns_.data(), inverted_.data(), count) != 0 &&
                     rastPutBandBlackTiles(image, ty, black_.data(), blacks) != 0;
    for (std::size_t k = 0; k < count; ++k) Clear(columns_[k]);
    Clear(n);
    return put;
  }

 private:
  // Flips row r by the changes of its runs, clipped to the width. True when they were out of
  // order or overlapped (the row must then be flipped again before use).
  // Kept out of line: inside its caller's loop it ran out of registers.
  [[gnu::noinline]] bool FlipRuns(unsigned r, const std::int32_t* runs, std::int32_t width) {
    std::uint32_t* row = words_.data() + r;
    std::uint8_t* touched = touched_.data();
    std::uint32_t* edges = edges_.data() + 1;
    const std::uint32_t bit = 1u << r;
    const auto w = static_cast<std::uint32_t>(width);
    std::int64_t before = 0, order = 0;  // turns negative when a run starts before the last ended
    for (; runs[0] >= 0; runs += 2) {
      order |= (runs[0] - before) | (std::int64_t{runs[1]} - runs[0]);
      before = runs[1];
      const std::uint32_t first = std::min(static_cast<std::uint32_t>(runs[0]), w);
      const std::uint32_t end = std::min(static_cast<std::uint32_t>(runs[1]), w);
      row[(first >> 5) * kTileWords] ^= kFlips[first & 31];
      touched[first >> 5] = 1;
      edges[first >> 5] ^= bit;
      row[(end >> 5) * kTileWords] ^= kFlips[end & 31];
      touched[end >> 5] = 1;
      edges[end >> 5] ^= bit;
    }
    return order < 0;
  }

  void Clear(std::uint32_t t) {
    if (!touched_[t]) return;
    std::fill_n(words_.data() + static_cast<std::size_t>(t) * kTileWords, kTileWords, 0u);
    touched_[t] = 0;
  }

  std::vector<std::uint32_t> words_;
  std::vector<std::uint8_t> touched_;
  std::vector<std::uint32_t> edges_;
  std::vector<std::uint32_t> columns_;
  std::vector<std::uint32_t> inverted_;
  std::vector<std::uint32_t> black_;
  RunList merged_;
};

unsigned long long importLimit = 2ull << 30;

rastImage Import(std::FILE* file, int format, int* formatOut, char** description, int option) {
  RastFileContext ctx;
  ctx.stream = file;
  ctx.page = option;
  auto decoder = RastRowDecoder::Open(ctx, format);
  if (!decoder) {
    // Sides the header gave but the kit cannot hold: a picture too large, not a broken one.
    const bool tooLarge =
        (ctx.status == RAST_BAD_ROWS || ctx.status == RAST_BAD_COLUMNS) && ctx.columns > 0 && ctx.rows > 0;
    LeaveError(tooLarge ? RAST_ERR_TOO_LARGE : ctx.status);
    return nullptr;
  }
  const std::uint64_t tiles = (static_cast<std::uint64_t>(decoder->height()) + 31) / 32 *
                              ((static_cast<std::uint64_t>(decoder->width()) + 31) / 32);
  if (tiles * kTileBytes > importLimit) {
    rastSetLastError(RAST_ERR_TOO_LARGE);
    return nullptr;
  }
  rastImage image =
      rastAllocImage(static_cast<std::uint32_t>(decoder->height()), static_cast<std::uint32_t>(decoder->width()));
  if (!image) return nullptr;  // the kit's error stands
  TileBand band;
  if (!band.Init(image->tileColumns)) {
    rastFreeImage(image);
    LeaveError(RAST_NO_MEMORY);
    return nullptr;
  }
  const std::int32_t height = decoder->height(), width = decoder->width();
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t* runs = decoder->NextRow();
    if (runs) band.AddRuns(static_cast<unsigned>(y % 32), runs, width);
    if ((y % 32 == 31 || y == height - 1 || !runs) && !band.Put(image, y / 32, std::min(32, height - y / 32 * 32))) {
      rastFreeImage(image);
      return nullptr;
    }
    if (!runs) break;
  }
  decoder->Close();
  if (ctx.status != 0) {
    rastFreeImage(image);
    LeaveError(ctx.status);
    return nullptr;
  }
  rastSetImageDPI(image, ctx.ydpi, ctx.xdpi);
  if (description) {
    *description = KitString(ctx.description);
    if (!*description) {
      rastFreeImage(image);
      LeaveError(RAST_NO_MEMORY);
      return nullptr;
    }
  }
  if (formatOut) *formatOut = decoder->type();
  if (ctx.warning != 0) LeaveError(ctx.warning);
  return image;
}

int Finish(RastRowEncoder& encoder, RastFileContext& ctx) {
  if (encoder.Finish() != 0) {
    LeaveError(ctx.status);
    return 0;
  }
  if (ctx.warning != 0) LeaveError(ctx.warning);
  return 1;
}

int Export(std::FILE* file, rastImage image, int format, const char* description, std::int32_t x, std::int32_t y,
           std::int32_t width, std::int32_t height) {
  RastFileContext ctx;
  ctx.stream = file;
  ctx.columns = width;
  ctx.rows = height;
  ctx.xdpi = rastGetImageColumnDPI(image);
  ctx.ydpi = rastGetImageRowDPI(image);
  if (description) ctx.description = description;
  auto encoder = RastRowEncoder::Open(ctx, format);
  if (!encoder) {
    LeaveError(ctx.status);
    return 0;
  }
  if (x == 0 && width == static_cast<std::int32_t>(rastGetImageWidth(image))) {
    // Whole rows: each band of 32 rows read as run lists straight from its tiles.
    const std::size_t stride = static_cast<std::size_t>(width) + 2;
    std::vector<std::int32_t> lists;
    try {
      lists.resize(32 * stride);
    } catch (const std::bad_alloc&) {
      LeaveError(RAST_NO_MEMORY);
      return 0;
    }
    std::int32_t* rows[32];
    for (std::size_t k = 0; k < 32; ++k) rows[k] = lists.data() + k * stride;
    for (std::int32_t row = y; row < y + height && ctx.status == 0;) {
      if (!rastGetBandRuns(image, row / 32, rows)) return 0;
      const std::int32_t bandEnd = std::min(y + height, (row / 32 + 1) * 32);
      for (; row < bandEnd && ctx.status == 0; ++row) encoder->WriteRow(rows[row % 32]);
    }
    return Finish(*encoder, ctx);
  }
  std::unique_ptr<std::int32_t, SlineDeleter> runs(alloc_sline(width));
  if (!runs) return 0;
  for (std::int32_t row = y; row < y + height && ctx.status == 0; ++row) {
    if (!rastGetRowRuns(image, row, x, x + width - 1, runs.get())) return 0;
    std::int32_t* r = runs.get();
    for (; r[0] >= 0; r += 2) {
      r[0] -= x;
      r[1] -= x;
    }
    encoder->WriteRow(runs.get());
  }
  return Finish(*encoder, ctx);
}

}  // namespace
}  // namespace rastkit

using namespace rastkit;

void rastSetImportMemoryLimit(unsigned long long bytes) { importLimit = bytes; }
unsigned long long rastGetImportMemoryLimit(void) { return importLimit; }

rastImage rastImportImage(std::FILE* file, int format, rastProgressFn, int* formatOut, char** description, int option) {
  return Import(file, format, formatOut, description, option);
}

rastImage rastImportImageEx(std::FILE* file, int format, rastProgressFn, int* formatOut, char** description, int option,
                            double columnDpi, double rowDpi) {
  rastImage image = Import(file, format, formatOut, description, option);
  if (!image || columnDpi <= 0 || rowDpi <= 0) return image;
  const double fileColumnDpi = rastGetImageColumnDPI(image) > 0 ? rastGetImageColumnDPI(image) : 200;
  const double fileRowDpi = rastGetImageRowDPI(image) > 0 ? rastGetImageRowDPI(image) : 200;
  rastSetImageDPI(image, fileRowDpi, fileColumnDpi);
  rastImage scaled = rastScaleImage(image, columnDpi / fileColumnDpi, rowDpi / fileRowDpi);
  rastFreeImage(image);
  if (!scaled) {
    if (description && *description) {
      KitFree(*description);
      *description = nullptr;
    }
    return nullptr;
  }
  rastSetImageDPI(scaled, rowDpi, columnDpi);
  return scaled;
}

int rastExportImage(std::FILE* file, rastImage image, int format, const char* description, rastProgressFn, rastNameFn) {
  if (!image) {
    rastSetLastError(RAST_ERR_NO_IMAGE);
    return 0;
  }
  return Export(file, image, format, description, 0, 0, static_cast<std::int32_t>(rastGetImageWidth(image)),
                static_cast<std::int32_t>(rastGetImageHeight(image)));
}

int rastExportImageWindow(std::FILE* file, rastImage image, int format, const char* description, rastProgressFn,
                          const gExtents* window) {
  if (!image) {
    rastSetLastError(RAST_ERR_NO_IMAGE);
    return 0;
  }
  if (!window) {
    rastSetLastError(RAST_ERR_NO_ARGUMENT);
    return 0;
  }
  const double x0 = std::floor(window->xmin + 0.5), x1 = std::floor(window->xmax + 0.5);
  const double y0 = std::floor(window->ymin + 0.5), y1 = std::floor(window->ymax + 0.5);
  const double width = rastGetImageWidth(image), height = rastGetImageHeight(image);
  if (!(x0 >= 0 && x0 <= x1 && x1 < width)) {
    rastSetLastError(RAST_BAD_COLUMNS);
    return 0;
  }
  if (!(y0 >= 0 && y0 <= y1 && y1 < height)) {
    rastSetLastError(RAST_BAD_ROWS);
    return 0;
  }
  return Export(file, image, format, description, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                static_cast<std::int32_t>(x1 - x0 + 1), static_cast<std::int32_t>(y1 - y0 + 1));
}
