// Display: the viewport is reduced (or enlarged) onto the device canvas; a device pixel is
// black when any image pixel it covers is black, so thin lines survive reduction. The
// canvas is made one device row at a time and handed to a run routine or a scan-line
// routine.
#include "rastkit/kitalloc.h"
#include "tiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace rastkit;

namespace {

// Image pixels [first[k], last[k]] covered by device pixel k of n across [v0, v1),
// clipped to [0, size); first > last when none.
void CoverRanges(double v0, double v1, int n, std::int32_t size, std::int32_t* first, std::int32_t* last) {
  double k = (v1 - v0) / n;
  for (int i = 0; i < n; ++i) {
    double a = v0 + i * k, b = v0 + (i + 1) * k;
    double lo = std::floor(a + 1e-9);
    double hi = std::max(lo, std::ceil(b - 1e-9) - 1);
    lo = std::max(lo, 0.0);
    hi = std::min(hi, size - 1.0);
    first[i] = lo <= hi ? static_cast<std::int32_t>(lo) : 1;
    last[i] = lo <= hi ? static_cast<std::int32_t>(hi) : 0;
  }
}

bool AnyBit(const std::uint32_t* bits, std::int32_t first, std::int32_t last) {
  for (std::int32_t w = first / 32; w <= last / 32; ++w) {
    unsigned lo = w == first / 32 ? static_cast<unsigned>(first % 32) : 0u;
    unsigned hi = w == last / 32 ? static_cast<unsigned>(last % 32) : 31u;
    if (bits[w] & SpanBits(lo, hi)) return true;
  }
  return false;
}

// The device canvas of a viewport, row by row.
class Canvas {
 public:
  ~Canvas() { KitFree(buffer_); }

  // False with the kit's error for bad arguments or no memory; `empty` when nothing is to
  // be drawn (empty canvas or viewport).
  bool Open(const TPicture* image, int columns, int rows, const gExtents* viewport, bool* empty) {
    if (!HaveImage(image)) return false;
    if (!viewport) return Fail(RAST_ERR_NO_ARGUMENT), false;
    const gExtents& v = *viewport;
    if (!std::isfinite(v.xmin) || !std::isfinite(v.xmax) || !std::isfinite(v.ymin) || !std::isfinite(v.ymax))
      return Fail(RAST_ERR_GEOMETRY), false;
    *empty = columns <= 0 || rows <= 0 || !(v.xmax > v.xmin) || !(v.ymax > v.ymin);
    if (*empty) return true;
    image_ = image;
    columns_ = columns;
    std::size_t deviceWords = (static_cast<std::size_t>(columns) + 31) / 32;
    std::size_t n =
        static_cast<std::size_t>(columns) * 2 + static_cast<std::size_t>(rows) * 2 + image->tileColumns + deviceWords;
    buffer_ = static_cast<std::int32_t*>(KitAlloc(n * sizeof(std::int32_t)));
    if (!buffer_) return Fail(RAST_ERR_MEMORY), false;
    colFirst_ = buffer_;
    colLast_ = colFirst_ + columns;
    rowFirst_ = colLast_ + columns;
    rowLast_ = rowFirst_ + rows;
    imageBits_ = reinterpret_cast<std::uint32_t*>(rowLast_ + rows);
    device_ = imageBits_ + image->tileColumns;
    CoverRanges(v.xmin, v.xmax, columns, image->columns, colFirst_, colLast_);
    CoverRanges(v.ymin, v.ymax, rows, image->rows, rowFirst_, rowLast_);
    identity_ = colFirst_[0] % 32 == 0;
    for (int c = 0; c < columns; ++c) {
      if (colFirst_[c] <= colLast_[c]) {
        txFirst_ = std::min(txFirst_, colFirst_[c] / 32);
        txLast_ = std::max(txLast_, colLast_[c] / 32);
      }
      identity_ = identity_ && colFirst_[c] == colLast_[c] && colFirst_[c] == colFirst_[0] + c;
    }
    return true;
  }

  // One device pixel per image pixel in both directions, word-aligned: the image's own rows.
  bool OneToOne(int rows) const {
    if (!identity_) return false;
    for (int r = 0; r < rows; ++r)
      if (rowFirst_[r] != rowLast_[r] || rowFirst_[r] != rowFirst_[0] + r) return false;
    return true;
  }
  std::int32_t FirstColumn() const { return colFirst_[0]; }
  std::int32_t FirstRow() const { return rowFirst_[0]; }

  // Device row r as MSB-first bits (ceil(columns / 32) words), or null when it is white.
  const std::uint32_t* Row(int r) {
    if (rowFirst_[r] > rowLast_[r] || txFirst_ > txLast_) return nullptr;
    std::fill(imageBits_ + txFirst_, imageBits_ + txLast_ + 1, 0u);
    bool any = false;
    for (std::int32_t y = rowFirst_[r]; y <= rowLast_[r]; ++y)
      for (std::int32_t tx = txFirst_; tx <= txLast_; ++tx) {
        std::uint32_t b = TileRowBits(image_, tx, y);
        imageBits_[tx] |= b;
        any = any || b;
      }
    if (!any) return nullptr;
    const std::size_t deviceWords = (static_cast<std::size_t>(columns_) + 31) / 32;
    if (identity_) {
      // One device column per image column, word-aligned: the image words are the device row.
      std::copy_n(imageBits_ + colFirst_[0] / 32, deviceWords, device_);
      if (columns_ % 32) device_[deviceWords - 1] &= ~0u << (32 - columns_ % 32);
      return device_;
    }
    std::fill(device_, device_ + deviceWords, 0u);
    for (int c = 0; c < columns_; ++c)
      if (colFirst_[c] <= colLast_[c] && AnyBit(imageBits_, colFirst_[c], colLast_[c]))
        device_[c / 32] |= 0x80000000u >> (c % 32);
    return device_;
  }

 private:
  const TPicture* image_ = nullptr;
  int columns_ = 0;
  std::int32_t* buffer_ = nullptr;
  std::int32_t *colFirst_ = nullptr, *colLast_ = nullptr, *rowFirst_ = nullptr, *rowLast_ = nullptr;
  std::uint32_t *imageBits_ = nullptr, *device_ = nullptr;
  std::int32_t txFirst_ = RAST_MAX_SIDE, txLast_ = -1;
  bool identity_ = false;
};

// Calls fn once per black run of a device row (MSB-first words), skipping whole white words
// outside runs and whole black words inside them.
void EmitRuns(const std::uint32_t* bits, int columns, int offsetX, int y, rastLineDrawFn fn) {
  int runStart = -1;
  int c = 0;
  while (c < columns) {
    std::uint32_t word = bits[c / 32];
    if (c % 32 == 0 && word == (runStart < 0 ? 0u : ~0u)) {
      c += 32;
      continue;
    }
    bool black = (word >> (31 - c % 32)) & 1u;
    if (black && runStart < 0) runStart = c;
    if (!black && runStart >= 0) {
      fn(offsetX + runStart, offsetX + c - 1, y);
      runStart = -1;
    }
    ++c;
  }
  if (runStart >= 0) fn(offsetX + runStart, offsetX + columns - 1, y);
}

// The runs of the image shown one to one: per band of 32 rows only the tiles that are not
// white are read, and runs are found a word at a time.
void EmitRunsOneToOne(const TPicture* image, std::int32_t x0, std::int32_t y0, int columns, int rows, int offsetX,
                      int offsetY, rastLineDrawFn fn) {
  const std::int64_t txFirst = x0 / 32, txEnd = std::min<std::int64_t>(image->tileColumns, (x0 + columns + 31) / 32);
  struct Inked {
    std::int64_t tx;
    const std::uint32_t* words;  // null for a black tile
    std::uint32_t blackBits;
  };
  std::vector<Inked> inked;
  std::int64_t band = -1;
  for (int r = 0; r < rows; ++r) {
    const std::int64_t y = y0 + r;
    if (y / 32 != band) {
      band = y / 32;
      inked.clear();
      const TileEntry* row = image->tiles + static_cast<std::size_t>(band) * image->tileColumns;
      for (std::int64_t tx = txFirst; tx < txEnd; ++tx) {
        if (IsWhite(row[tx])) continue;
        const bool stored = IsStored(row[tx]);
        inked.push_back({tx, stored ? Words(row[tx]) : nullptr,
                         stored ? 0u : SpanBits(0, ValidColumns(image, static_cast<std::uint32_t>(tx)) - 1)});
      }
    }
    std::int64_t runStart = -1, next = -1;
    const int line = offsetY + r;
    const unsigned tileRow = static_cast<unsigned>(y % 32);
    for (const Inked& tile : inked) {
      const std::int64_t tx = tile.tx;
      std::uint32_t w = tile.words ? RowBits(tile.words[tileRow]) : tile.blackBits;
      const std::int64_t base = tx * 32 - x0;
      if (base + 32 > columns) w &= ~0u << (base + 32 - columns);
      if (runStart >= 0 && base != next) {
        fn(static_cast<int>(offsetX + runStart), static_cast<int>(offsetX + next - 1), line);
        runStart = -1;
      }
      next = base + 32;
      unsigned pos = 0;
      while (pos < 32) {
        if (runStart < 0) {
          std::uint32_t rest = w << pos;
          if (!rest) break;
          pos += static_cast<unsigned>(__builtin_clz(rest));
          runStart = base + pos;
        } else {
          std::uint32_t rest = ~w << pos;
          if (!rest) break;
          pos += static_cast<unsigned>(__builtin_clz(rest));
          fn(static_cast<int>(offsetX + runStart), static_cast<int>(offsetX + base + pos - 1), line);
          runStart = -1;
        }
      }
    }
    if (runStart >= 0)
      fn(static_cast<int>(offsetX + runStart), static_cast<int>(offsetX + std::min<std::int64_t>(next, columns) - 1),
         line);
  }
}

}  // namespace

extern "C" {

int rastDisplayImageAsLineDraw(rastImage image, rastLineDrawFn fn, int offsetX, int offsetY, int columns, int rows,
                               const gExtents* viewport) {
  if (image && !fn) return Fail(RAST_ERR_NO_ARGUMENT);
  Canvas canvas;
  bool empty = false;
  if (!canvas.Open(image, columns, rows, viewport, &empty)) return 0;
  if (!empty && canvas.OneToOne(rows)) {
    EmitRunsOneToOne(image, canvas.FirstColumn(), canvas.FirstRow(), columns, rows, offsetX, offsetY, fn);
    return 1;
  }
  for (int r = 0; r < rows && !empty; ++r) {
    const std::uint32_t* bits = canvas.Row(r);
    if (bits) EmitRuns(bits, columns, offsetX, offsetY + r, fn);
  }
  return 1;
}

int rastDisplayImage(rastImage image, void* context, rastDisplayHookFn initialise, rastDisplayHookFn terminate,
                     unsigned char* scanLineBuffer, rastScanLineFn scanLine, void* bitmapBuffer, void* bitmapFunction,
                     int offsetX, int offsetY, int columns, int rows, const gExtents* viewport) {
  (void)bitmapBuffer;
  if (bitmapFunction && !scanLine) return Fail(RAST_ERR_MODE);
  if (scanLine && !scanLineBuffer) return Fail(RAST_ERR_NO_ARGUMENT);
  Canvas canvas;
  bool empty = false;
  if (!canvas.Open(image, columns, rows, viewport, &empty)) return 0;
  if (empty || !scanLine) return 1;
  if (initialise) initialise(context);
  std::size_t bytes = (static_cast<std::size_t>(columns) + 7) / 8;
  for (int r = 0; r < rows; ++r) {
    const std::uint32_t* bits = canvas.Row(r);
    if (bits) {
      for (std::size_t k = 0; k < bytes; ++k)
        scanLineBuffer[k] = static_cast<unsigned char>(bits[k / 4] >> (24 - 8 * (k % 4)));
    } else {
      std::memset(scanLineBuffer, 0, bytes);
    }
    scanLine(context, offsetX, offsetY + r, columns, scanLineBuffer);
  }
  if (terminate) terminate(context);
  return 1;
}
}
