// Rows and runs: run lists of one row, whole rows as words, the kit's buffers.
#include "rastkit/kitalloc.h"
#include "tiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <cstring>
#include <vector>

using namespace rastkit;

namespace {

// Reads and writes rows of a picture kept as a grid of 32 x 32 tiles, where an entry is white,
// black, or stored with one word for each row. Two row forms are served: run lists, which are
// pairs of first column and exclusive end closed by -1, and rows of words, one for each tile
// column. Readers take their bits straight from the tile entries, while writers go through SetSpan
// or WritableTile. Bit arithmetic is done MSB first, so stored words pass through RowBits on the
// way in and TileWord on the way back.
std::int32_t* pointsBuffer = nullptr;
std::int32_t pointsCapacity = 0;  // points

bool ValidRow(const TPicture* pic, std::int32_t row) {
  if (row >= 0 && row < pic->rows) return true;
  Fail(RAST_ERR_RANGE);
  return false;
}

}  // namespace

extern "C" {

std::int32_t* alloc_sline(std::int32_t n) {
  if (n < 0) {
    Fail(RAST_ERR_GEOMETRY);
    return nullptr;
  }
  // The fullest list comes from alternating pixels: with n = 5, runs at columns 0, 2 and 4 take
  // six entries and the closing -1 a seventh, hence n + 2.
  auto* runs = static_cast<std::int32_t*>(KitCalloc(static_cast<std::size_t>(n) + 2, sizeof(std::int32_t)));
  if (!runs) {
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  runs[0] = -1;
  return runs;
}

void free_sline(std::int32_t* runs) { KitFree(runs); }

int rastGetRowRuns(rastImage image, std::int32_t row, std::int32_t first, std::int32_t last, std::int32_t* runs) {
  if (!HaveImage(image)) return 0;
  if (!runs) return Fail(RAST_ERR_NO_ARGUMENT);
  // Set before the row check, so an out-of-range row still leaves the caller an empty list.
  runs[0] = -1;
  if (!ValidRow(image, row)) return 0;
  if (first < 0) first = 0;
  if (last >= image->columns) last = image->columns - 1;
  std::size_t out = 0;
  std::int32_t open = -1;  // first column of the run being built
  std::size_t rowBase = static_cast<std::size_t>(row / 32) * image->tileColumns;
  unsigned r = static_cast<unsigned>(row % 32);
  for (std::int32_t tx = first / 32; first <= last && tx <= last / 32; ++tx) {
    TileEntry e = image->tiles[rowBase + static_cast<std::size_t>(tx)];
    std::uint32_t bits = IsStored(e) ? RowBits(Words(e)[r]) : IsBlack(e) ? 0xFFFFFFFFu : 0u;
    // lo and hi trim the end tiles. For columns 40 to 70, tile 1 gives 8 to 31 and tile 2 gives 0
    // to 6. The mask below also cuts what a black tile's full word has past the last column.
    unsigned lo = tx * 32 < first ? static_cast<unsigned>(first - tx * 32) : 0u;
    unsigned hi = tx * 32 + 31 > last ? static_cast<unsigned>(last - tx * 32) : 31u;
    bits &= SpanBits(lo, hi);
    // Walk the changes of colour inside the word.
    unsigned c = lo;
    while (c <= hi) {
      bool black = (bits >> (31 - c)) & 1u;
      std::uint32_t rest = (black ? ~bits : bits) & SpanBits(c, 31);
      // Counts up to the next pixel of the other colour. With bits 0x0FF00000 the steps are 0, 4,
      // 12 and 32, giving the run [4, 12). When no change is left the count is 32, and the clamp
      // brings it back to hi + 1.
      unsigned next = rest ? static_cast<unsigned>(std::countl_zero(rest)) : 32u;
      if (next > hi + 1) next = hi + 1;
      // A run already open from the previous tile keeps its start, so runs cross tile borders
      // unbroken.
      if (black && open < 0) open = tx * 32 + static_cast<std::int32_t>(c);
      if (!black && open >= 0) {
        runs[out++] = open;
        runs[out++] = tx * 32 + static_cast<std::int32_t>(c);
        open = -1;
      }
      c = next;
    }
  }
  if (open >= 0) {
    runs[out++] = open;
    runs[out++] = last + 1;
  }
  runs[out] = -1;
  return 1;
}

int rastSetRowRun(rastImage image, std::int32_t row, std::int32_t first, std::int32_t last, int color) {
  if (!HaveImage(image)) return 0;
  if (color != 0 && color != 1) return Fail(RAST_ERR_COLOR);
  if (!ValidRow(image, row)) return 0;
  return SetSpan(image, row, first, last, color) ? 1 : 0;
}

int rastSetRowRuns(rastImage image, std::int32_t row, const std::int32_t* runs, int color) {
  if (!HaveImage(image)) return 0;
  if (!runs) return Fail(RAST_ERR_NO_ARGUMENT);
  if (color != 0 && color != 1) return Fail(RAST_ERR_COLOR);
  if (!ValidRow(image, row)) return 0;
  // Ends are exclusive but SetSpan takes the last column, hence the - 1, done in 64 bits so that
  // no end value overflows. A failure part way leaves the earlier runs set.
  for (std::size_t k = 0; runs[k] != -1; k += 2)
    if (!SetSpan(image, row, runs[k], static_cast<std::int64_t>(runs[k + 1]) - 1, color)) return 0;
  return 1;
}

int rastGetRowWords(rastImage image, std::int32_t row, std::uint32_t* words) {
  if (!HaveImage(image)) return 0;
  if (!words) return Fail(RAST_ERR_NO_ARGUMENT);
  if (!ValidRow(image, row)) return 0;
  // A stored tile's word is the row word itself; black and white tiles are made here.
  const std::size_t rowBase = static_cast<std::size_t>(row / 32) * image->tileColumns;
  const unsigned r = static_cast<unsigned>(row % 32);
  for (std::uint32_t tx = 0; tx < image->tileColumns; ++tx) {
    const TileEntry e = image->tiles[rowBase + tx];
    words[tx] = IsStored(e) ? Words(e)[r] : IsBlack(e) ? TileWord(SpanBits(0, ValidColumns(image, tx) - 1)) : 0u;
  }
  return 1;
}

int rastGetBandRuns(rastImage image, std::int32_t tileRow, std::int32_t* const* rows) {
  if (!HaveImage(image)) return 0;
  if (!rows) return Fail(RAST_ERR_NO_ARGUMENT);
  if (tileRow < 0 || static_cast<std::int64_t>(tileRow) * 32 >= image->rows) return Fail(RAST_ERR_RANGE);
  // The band's tiles that are not white, once: stored tiles with their words, and spans of
  // black tiles merged into one. Every row then walks only these.
  struct Piece {
    std::int32_t first, end;      // columns
    const std::uint32_t* words;  // null: black throughout
  };
  // Keeps its capacity between calls, one list for each thread. It must be cleared first, because
  // old pieces point at the words of an earlier call's tiles.
  static thread_local std::vector<Piece> pieces;
  try {
    pieces.clear();
    const std::size_t rowBase = static_cast<std::size_t>(tileRow) * image->tileColumns;
    for (std::uint32_t tx = 0; tx < image->tileColumns; ++tx) {
      const TileEntry e = image->tiles[rowBase + tx];
      if (IsWhite(e)) continue;
      const auto first = static_cast<std::int32_t>(tx * 32);
      const std::int32_t end = first + static_cast<std::int32_t>(ValidColumns(image, tx));
      if (IsStored(e)) {
        pieces.push_back({first, end, Words(e)});
      } else if (!pieces.empty() && !pieces.back().words && pieces.back().end == first) {
        // White tiles add no piece, so only an end equal to this tile's first column proves the
        // two black tiles touch.
        pieces.back().end = end;
      } else {
        pieces.push_back({first, end, nullptr});
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(RAST_ERR_MEMORY);
  }
  // The bottom band may be short: with 70 rows, band 2 has 6. The caller supplies that many lists.
  const std::int32_t bandRows = std::min<std::int32_t>(32, image->rows - tileRow * 32);
  for (std::int32_t r = 0; r < bandRows; ++r) {
    std::int32_t* runs = rows[r];
    if (!runs) return Fail(RAST_ERR_NO_ARGUMENT);
    std::size_t out = 0;
    std::int32_t open = -1;  // first column of the run being built
    std::int32_t reached = 0;  // columns up to here are done
    for (const Piece& p : pieces) {
      if (open >= 0 && p.first > reached) {  // white tiles between
        runs[out++] = open;
        runs[out++] = reached;
        open = -1;
      }
      reached = p.end;
      if (!p.words) {
        if (open < 0) open = p.first;
        continue;
      }
      const std::uint32_t valid = SpanBits(0, static_cast<unsigned>(p.end - p.first - 1));
      const std::uint32_t bits = RowBits(p.words[r]) & valid;
      // The changes of colour: a column whose pixel differs from the one before it (before
      // the first, the colour entering the tile).
      std::uint32_t changes = (bits ^ ((bits >> 1) | (open >= 0 ? 0x80000000u : 0u))) & valid;
      // Set bits alternately open and close runs. With no run open, bits 0x30000000 give changes
      // 0x28000000, columns 2 and 4, so the run is [2, 4). A run reaching the piece's end stays
      // open for the next piece.
      while (changes) {
        const int lead = std::countl_zero(changes);
        changes &= ~(0x80000000u >> lead);
        const std::int32_t column = p.first + lead;
        if (open >= 0) {
          runs[out++] = open;
          runs[out++] = column;
          open = -1;
        } else {
          open = column;
        }
      }
    }
    if (open >= 0) {
      runs[out++] = open;
      runs[out++] = reached;
    }
    runs[out] = -1;
  }
  return 1;
}

int rastPutRowWords(rastImage image, std::int32_t row, const std::uint32_t* words) {
  if (!HaveImage(image)) return 0;
  if (!words) return Fail(RAST_ERR_NO_ARGUMENT);
  if (!ValidRow(image, row)) return 0;
  std::size_t rowBase = static_cast<std::size_t>(row / 32) * image->tileColumns;
  unsigned r = static_cast<unsigned>(row % 32);
  for (std::uint32_t tx = 0; tx < image->tileColumns; ++tx) {
    std::size_t i = rowBase + tx;
    // Bits the caller sets beyond the picture's right edge are dropped, so they neither count as a
    // difference nor get stored.
    std::uint32_t want = RowBits(words[tx]) & SpanBits(0, ValidColumns(image, tx) - 1);
    TileEntry e = image->tiles[i];
    std::uint32_t have = IsStored(e)  ? RowBits(Words(e)[r])
                         : IsBlack(e) ? SpanBits(0, ValidColumns(image, tx) - 1)
                                      : 0u;
    // Skipping equal rows keeps a uniform tile from being made writable for nothing.
    if (have == want) continue;
    std::uint32_t* w = WritableTile(image, i);
    if (!w) return 0;
    w[r] = TileWord(want);
  }
  return 1;
}

// The one buffer is shared by all callers and grows without shrinking. A returned pointer holds
// only until a call that needs more room, as growing may move the block.
std::int32_t* getRastPointsBuffer(std::int32_t count) {
  if (count < 0) {
    Fail(RAST_ERR_GEOMETRY);
    return nullptr;
  }
  if (count + 1 > pointsCapacity) {
    // Counted in points of two integers each, with one spare: 63 points fit the minimum of 64, and
    // 64 points ask for 65.
    std::int32_t want = count + 1 < 64 ? 64 : count + 1;
    auto* grown =
        static_cast<std::int32_t*>(KitRealloc(pointsBuffer, static_cast<std::size_t>(want) * 2 * sizeof(std::int32_t)));
    if (!grown) {
      Fail(RAST_ERR_MEMORY);
      return nullptr;
    }
    // Pointer and capacity change together, after success, so a failed growth leaves the old pair
    // in step.
    pointsBuffer = grown;
    pointsCapacity = want;
  }
  return pointsBuffer;
}

std::int64_t rastRoundedSqrt(std::int64_t v) {
  // Takes the magnitude of v; adding 1 before negating keeps the smallest 64-bit value from
  // overflowing.
  std::uint64_t a = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
  // Integer square root floor, then round: s + 1 when a >= (s + 1/2)^2, i.e. a > s^2 + s.
  std::uint64_t s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(a)));
  while (s * s > a) --s;
  while ((s + 1) * (s + 1) <= a) ++s;
  // The loops above correct the rounding of the double estimate, so s is the exact floor. For 6, s
  // = 2 and 6 > 6 fails, giving 2; for 7 the result is 3.
  return static_cast<std::int64_t>(a > s * s + s ? s + 1 : s);
}
}
