#include <algorithm>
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

// A band of 32 rows held tile by tile (the rows of tile column t at 32 x t), as rows are
// read: only the tile columns that get black pixels are looked at and cleared again, so
// white paper costs nothing, and every tile is allocated once. The words a run covers
// whole are kept as one bit per band row and column (`full_`, a small array that stays in
// the cache), so a mostly black page is not written word by word a tile apart.
class TileBand {
 public:
  bool Init(std::uint32_t tileColumns) {
    try {
      words_.assign(static_cast<std::size_t>(tileColumns) * kTileWords, 0);
      touched_.assign(tileColumns, 0);
      full_.assign(tileColumns, 0);
      columns_.reserve(tileColumns);
      black_.reserve(tileColumns);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // ORs the runs of band row r in (clipped to the width).
  void AddRuns(unsigned r, const std::int32_t* runs, std::int32_t width) {
    std::uint32_t* row = words_.data() + r;
    std::uint8_t* touched = touched_.data();
    std::uint32_t* full = full_.data();
    const std::uint32_t bit = 1u << r;
    for (; runs[0] >= 0; runs += 2) {
      const std::int32_t first = runs[0], end = std::min(runs[1], width);
      if (first >= end) continue;
      const auto wa = static_cast<std::uint32_t>(first) >> 5, wb = static_cast<std::uint32_t>(end - 1) >> 5;
      const std::uint32_t head = 0xFFFFFFFFu >> (first & 31);
      const std::uint32_t tail = 0xFFFFFFFFu << (31 - ((end - 1) & 31));
      touched[wa] = 1;
      if (wa == wb) {
        row[wa * kTileWords] |= __builtin_bswap32(head & tail);
        continue;
      }
      row[wa * kTileWords] |= __builtin_bswap32(head);
      for (std::uint32_t w = wa + 1; w < wb; ++w) full[w] |= bit;
      row[wb * kTileWords] |= __builtin_bswap32(tail);
      touched[wb] = 1;
    }
  }

  // Puts the touched tiles into tile row ty (of `rows` rows in the image) and clears the
  // band. A column whose rows are all covered whole becomes a black tile without its words.
  bool Put(rastImage image, std::int32_t ty, unsigned rows) {
    const std::uint32_t allRows = rows >= 32 ? 0xFFFFFFFFu : (1u << rows) - 1;
    columns_.clear();
    black_.clear();
    for (std::uint32_t t = 0; t < touched_.size(); ++t) {
      const std::uint32_t f = full_[t];
      if ((f & allRows) == allRows) {
        black_.push_back(t);
        full_[t] = 0;
        if (touched_[t]) {
          std::fill_n(words_.data() + static_cast<std::size_t>(t) * kTileWords, kTileWords, 0u);
          touched_[t] = 0;
        }
        continue;
      }
      if (!(touched_[t] | f)) continue;
      columns_.push_back(t);
      std::uint32_t* words = words_.data() + static_cast<std::size_t>(t) * kTileWords;
      for (std::uint32_t b = f; b != 0; b &= b - 1) words[__builtin_ctz(b)] = 0xFFFFFFFFu;
      full_[t] = 0;
    }
    const bool put = rastPutBandTiles(image, ty, words_.data(), columns_.data(), columns_.size()) != 0 &&
                     rastPutBandBlackTiles(image, ty, black_.data(), black_.size()) != 0;
    for (std::uint32_t t : columns_) {
      std::fill_n(words_.data() + static_cast<std::size_t>(t) * kTileWords, kTileWords, 0u);
      touched_[t] = 0;
    }
    return put;
  }

 private:
  std::vector<std::uint32_t> words_;
  std::vector<std::uint8_t> touched_;
  std::vector<std::uint32_t> full_;
  std::vector<std::uint32_t> columns_;
  std::vector<std::uint32_t> black_;
};

unsigned long long importLimit = 2ull << 30;

rastImage Import(std::FILE* file, int format, int* formatOut, char** description, int option) {
  RastFileContext ctx;
  ctx.stream = file;
  ctx.page = option;
  auto decoder = RastRowDecoder::Open(ctx, format);
  if (!decoder) {
    LeaveError(ctx.status);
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
    // Whole rows: the tile words of a row are its packed bits.
    std::vector<std::uint32_t> words;
    try {
      words.assign(image->tileColumns, 0);
    } catch (const std::bad_alloc&) {
      LeaveError(RAST_NO_MEMORY);
      return 0;
    }
    for (std::int32_t row = y; row < y + height && ctx.status == 0; ++row) {
      rastGetRowWords(image, row, words.data());
      encoder->WritePackedRow(reinterpret_cast<const std::uint8_t*>(words.data()));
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
