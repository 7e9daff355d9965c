// Kit-internal access to tiles: storage ownership, the undo hooks every change passes
// through, and the bit order helpers.
#pragma once

#include "rastkit/rastkit.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rastkit {

static_assert(std::endian::native == std::endian::little, "tile words are converted for a little-endian machine");

}  // namespace rastkit

// Undo record: for each tile a flag "first state kept" and that first state. The two
// tables exist only while recording (nothing is kept otherwise): a protected image that
// does not record costs the record alone.
struct TPictureUndo {
  bool recording;
  std::uint8_t* kept;     // tile count flags; null while not recording
  TileEntry* firstState;  // tile count entries, valid where kept; null while not recording
};

namespace rastkit {

// Records a failure and answers 0 (the kit's failure result).
int Fail(int code);
// Checks an image argument (error 7 when missing).
bool HaveImage(const TPicture* pic);

// A tile word as an MSB-first value (column c is bit 31 - c) and back.
inline std::uint32_t RowBits(std::uint32_t word) { return __builtin_bswap32(word); }
inline std::uint32_t TileWord(std::uint32_t bits) { return __builtin_bswap32(bits); }

// MSB-first mask of columns [first, last] (0..31, first <= last).
inline std::uint32_t SpanBits(unsigned first, unsigned last) {
  std::uint32_t high = 0xFFFFFFFFu >> first;
  std::uint32_t low = last >= 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (last + 1));
  return high & low;
}

inline bool IsStored(TileEntry e) {
  TileEntry bare = e & ~kTileFlag;
  return bare != kWhiteTile && bare != kBlackTile;
}
inline bool IsBlack(TileEntry e) { return (e & ~kTileFlag) == kBlackTile; }
inline bool IsWhite(TileEntry e) { return (e & ~kTileFlag) == kWhiteTile; }
inline std::uint32_t* Words(TileEntry e) { return reinterpret_cast<std::uint32_t*>(e & ~kTileFlag); }
inline TileEntry Entry(std::uint32_t* words) { return reinterpret_cast<TileEntry>(words); }
// Asks for both cache lines of a stored tile to be fetched (harmless for a marker).
inline void PrefetchTile(TileEntry e) {
  const TileEntry bare = e & ~kTileFlag;
  __builtin_prefetch(reinterpret_cast<const void*>(bare));
  __builtin_prefetch(reinterpret_cast<const void*>(bare + kTileBytes / 2));
}

inline std::size_t TileCount(const TPicture* pic) { return static_cast<std::size_t>(pic->tileRows) * pic->tileColumns; }
// Pixels of tile column tx (row ty) inside the picture: 1..32.
inline unsigned ValidColumns(const TPicture* pic, std::uint32_t tx) {
  std::int32_t left = pic->columns - static_cast<std::int32_t>(tx * 32);
  return left >= 32 ? 32u : static_cast<unsigned>(left);
}
inline unsigned ValidRows(const TPicture* pic, std::uint32_t ty) {
  std::int32_t left = pic->rows - static_cast<std::int32_t>(ty * 32);
  return left >= 32 ? 32u : static_cast<unsigned>(left);
}

// The words a black tile has at index i: the pixels inside the picture set, others 0.
void FillBlackWords(const TPicture* pic, std::size_t i, std::uint32_t* words);
// The words of any entry at index i (copied out).
void ReadTile(const TPicture* pic, std::size_t i, std::uint32_t* words);
// The in-picture mask of tile index i, word by word.
void TileMask(const TPicture* pic, std::size_t i, std::uint32_t* words);

// Fresh tile storage (not cleared) or null.
std::uint32_t* NewTileWords();

#if defined(__SSE2__)
// Writes a whole tile around the caches (streaming stores) into a pool tile (a 128-byte
// aligned slot).
inline void StreamTile(std::uint32_t* to, const std::uint32_t* words) {
  auto* out = reinterpret_cast<__m128i*>(to);
  const auto* in = reinterpret_cast<const __m128i*>(words);
  for (unsigned k = 0; k < kTileBytes / sizeof(__m128i); ++k) _mm_stream_si128(out + k, _mm_loadu_si128(in + k));
}
#endif

// Fresh tiles for a pass that knows how many it will take: taken from the pool a batch at a
// time under one lock instead of one lock per tile. Never more than `need` are taken, so the
// pool's accounting sees what a tile-by-tile pass would; the unused rest goes back at the end.
// A reserve for a pass that fills kStreamTiles or more writes them around the caches
// (streaming stores): so many tiles outgrow the caches anyway, and a plain store would read
// each line of the fresh storage from memory before overwriting it.
class TileReserve {
 public:
  explicit TileReserve(std::size_t need) : need_(need), stream_(need >= kStreamTiles) {}
  TileReserve(const TileReserve&) = delete;
  TileReserve& operator=(const TileReserve&) = delete;
  ~TileReserve();
  // Fresh storage (not cleared) or null.
  std::uint32_t* Take() { return next_ < held_ ? static_cast<std::uint32_t*>(tiles_[next_++]) : Refill(); }
  // Writes whole tile words into storage taken from this reserve.
  void Put(std::uint32_t* to, const std::uint32_t* words) const {
#if defined(__SSE2__)
    if (stream_) {
      StreamTile(to, words);
      return;
    }
#endif
    std::memcpy(to, words, kTileBytes);
  }
  // Whether Put writes around the caches.
  bool Streams() const { return stream_; }
  // Takes every tile the reserve holds, refilling it first when it holds none: answers them
  // with their number in `count` (0 when memory ran out). The caller uses them all or gives
  // the rest back (KitTileFreeMany).
  void* const* TakeAll(std::size_t* count) {
    if (next_ == held_ && !Fill()) {
      *count = 0;
      return nullptr;
    }
    *count = held_ - next_;
    void* const* tiles = tiles_ + next_;
    next_ = held_;
    return tiles;
  }
  // Asks for the storage `ahead` takes later to be brought into the cache for writing, when
  // it is at hand: a pass that writes fresh tiles whole waits less for their memory.
  void Prefetch(std::size_t ahead) const {
    if (next_ + ahead < held_) {
      __builtin_prefetch(tiles_[next_ + ahead], 1);
      __builtin_prefetch(static_cast<const char*>(tiles_[next_ + ahead]) + 64, 1);
    }
  }

 private:
  std::uint32_t* Refill();
  // Takes the next batch (false when memory ran out).
  bool Fill();
  static constexpr std::size_t kBatch = 512;
  static constexpr std::size_t kStreamTiles = (std::size_t{4} << 20) / kTileBytes;
  void* tiles_[kBatch];
  std::size_t next_ = 0, held_ = 0, need_;
  bool stream_;
};

// Test hook: while set, a copy that streams its tiles writes them with 16-byte stores even
// where the processor has 64-byte ones, so that a test on such a processor reaches that path.
void ForceNarrowTileCopy(bool narrow);

// --- Changing tiles. Every change of a tile entry or its words goes through these, so
// that undo recording sees the first state of each changed tile.

// The undo record keeps the tile's present entry as its first state (once per tile while
// recording). Never allocates.
void RecordTile(TPicture* pic, std::size_t i);
// True when the present entry's storage belongs to the picture alone (not to the kept
// first state of the undo record) and may be written or freed.
inline bool OwnsTile(const TPicture* pic, std::size_t i) {
  TileEntry e = pic->tiles[i];
  if (!IsStored(e)) return false;
  const TPictureUndo* u = pic->undo;
  return !(u && u->kept && u->kept[i] && u->firstState[i] == e);
}
// Replaces the entry (recording first); storage the picture owned alone is freed. False
// with error 1 when a picture without a tile directory cannot get one (only a marker or
// storage that is not white needs one; the picture is then unchanged).
[[nodiscard]] bool SetTile(TPicture* pic, std::size_t i, TileEntry e);
// Words of tile i that may be written: uniform or kept tiles get storage first. Null with
// error 1 when memory runs out.
std::uint32_t* WritableTile(TPicture* pic, std::size_t i);
// Marks a stored tile that turned out uniform with the marker, without recording (the
// contents do not change).
void PackTile(TPicture* pic, std::size_t i, TileEntry marker);

// --- Tile directories. A picture that was never written may have no directory of its own:
// its `tiles` is then the kit's shared read-only directory of white entries, so every
// reader sees white tiles. The first change that is not white gives it a directory.

// True when the picture's tiles are its own directory.
bool HasDirectory(const TPicture* pic);
// Gives the picture a directory of its own (white) if it has none. False with error 1
// when memory runs out (the picture is then unchanged).
bool MakeDirectory(TPicture* pic);
// A picture whose tiles are all white and which keeps no undo tables gives its directory
// back and reads from the shared one again.
void DropWhiteDirectory(TPicture* pic);

// Builds a picture of the size with all-white tiles (no resolution, no undo record);
// error 2 / 9 / 1 and null on failure. A lazy picture has no directory of its own until
// it is written.
TPicture* NewPicture(std::int64_t rows, std::int64_t columns, bool lazy = false);
// Frees the tiles the picture owns (not those kept by undo) and leaves them white.
void ReleaseTiles(TPicture* pic);
// Frees the undo record and the tiles it keeps.
void ReleaseUndo(TPicture* pic);

// Puts `from`'s tiles, size and resolution into `into` (whose tiles are released first);
// `from` is freed. The undo record of `into` is dropped. Used by in-place transforms.
void TakeOver(TPicture* into, TPicture* from);

// Sets (color 1) or clears columns [x0, x1] of row y, clipped to the picture. False with
// error 1 when a tile cannot be given storage.
bool SetSpan(TPicture* pic, std::int64_t y, std::int64_t x0, std::int64_t x1, int color);

// MSB-first bits of tile column tx in row y (white outside the picture's tile columns;
// y must be a row of the picture).
std::uint32_t TileRowBits(const TPicture* pic, std::int64_t tx, std::int64_t y);

// One row of the picture as MSB-first 32-bit values (ceil(columns / 32) of them).
void ReadRowBits(const TPicture* pic, std::int32_t row, std::uint32_t* bits);

}  // namespace rastkit
