// Images: the tiled picture, its tile storage and ownership, and the plain queries.
#include "rastkit/kitalloc.h"
#include "tiles.h"

#include <sys/mman.h>
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace rastkit {
namespace {

int lastError = 0;

constexpr TileEntry kIgnoredBits = ~kTileFlag & (~TileEntry{0} >> 4);

// The shared directory of white entries: one read-only mapping of zero pages, as long as the
// directory of the largest picture allowed (a rounded-up tile grid can pass the pixel limit
// / 1024 by a tile row and a tile column). It holds no memory of its own: every page of it
// is the system's zero page. Null when the system refuses the mapping; pictures then get
// their directories at once.
const TileEntry* WhiteDirectory() {
  static const TileEntry* white = [] {
    constexpr std::size_t entries = (RAST_MAX_PIXELS >> 10) + 2 * (RAST_MAX_SIDE >> 5) + 1;
    void* raw =
        mmap(nullptr, entries * sizeof(TileEntry), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return raw == MAP_FAILED ? nullptr : static_cast<const TileEntry*>(raw);
  }();
  return white;
}

}  // namespace

bool HasDirectory(const TPicture* pic) { return pic->tiles != WhiteDirectory(); }

bool MakeDirectory(TPicture* pic) {
  if (HasDirectory(pic)) return true;
  auto* tiles = static_cast<TileEntry*>(KitCalloc(TileCount(pic), sizeof(TileEntry)));
  if (!tiles) return Fail(RAST_ERR_MEMORY) != 0;
  pic->tiles = tiles;
  return true;
}

void DropWhiteDirectory(TPicture* pic) {
  const TileEntry* white = WhiteDirectory();
  if (!white || !HasDirectory(pic) || (pic->undo && pic->undo->kept)) return;
  const std::size_t n = TileCount(pic);
  for (std::size_t i = 0; i < n; ++i)
    if (pic->tiles[i] != kWhiteTile) return;
  KitFree(pic->tiles);
  pic->tiles = const_cast<TileEntry*>(white);  // read only: every writer makes a directory first
}

int Fail(int code) {
  lastError = code;
  return 0;
}

bool HaveImage(const TPicture* pic) {
  if (pic) return true;
  Fail(RAST_ERR_NO_IMAGE);
  return false;
}

void TileMask(const TPicture* pic, std::size_t i, std::uint32_t* words) {
  unsigned cols = ValidColumns(pic, static_cast<std::uint32_t>(i % pic->tileColumns));
  unsigned rows = ValidRows(pic, static_cast<std::uint32_t>(i / pic->tileColumns));
  std::uint32_t row = TileWord(SpanBits(0, cols - 1));
  for (unsigned r = 0; r < kTileWords; ++r) words[r] = r < rows ? row : 0;
}

void FillBlackWords(const TPicture* pic, std::size_t i, std::uint32_t* words) { TileMask(pic, i, words); }

void ReadTile(const TPicture* pic, std::size_t i, std::uint32_t* words) {
  TileEntry e = pic->tiles[i];
  if (IsStored(e)) {
    std::memcpy(words, Words(e), kTileBytes);
  } else if (IsBlack(e)) {
    FillBlackWords(pic, i, words);
  } else {
    std::memset(words, 0, kTileBytes);
  }
}

std::uint32_t* NewTileWords() { return static_cast<std::uint32_t*>(KitTileAlloc()); }

TileReserve::~TileReserve() {
#if defined(__SSE2__)
  if (stream_) _mm_sfence();  // the streamed tiles are seen by every thread from here on
#endif
  KitTileFreeMany(tiles_ + next_, held_ - next_);
}

bool TileReserve::Fill() {
  next_ = 0;
  held_ = KitTileAllocMany(tiles_, std::clamp<std::size_t>(need_, 1, kBatch));  // past the need: one at a time
  need_ -= std::min(need_, held_);
  return held_ > 0;
}

std::uint32_t* TileReserve::Refill() { return Fill() ? static_cast<std::uint32_t*>(tiles_[next_++]) : nullptr; }

void RecordTile(TPicture* pic, std::size_t i) {
  TPictureUndo* u = pic->undo;
  if (!u || !u->recording || u->kept[i]) return;
  u->kept[i] = 1;
  u->firstState[i] = pic->tiles[i];
}

bool SetTile(TPicture* pic, std::size_t i, TileEntry e) {
  if (!HasDirectory(pic)) {
    if (IsWhite(e)) return true;  // white already; nothing to record either
    if (!MakeDirectory(pic)) return false;
  }
  RecordTile(pic, i);
  if (OwnsTile(pic, i)) KitTileFree(Words(pic->tiles[i]));
  pic->tiles[i] = e;
  return true;
}

std::uint32_t* WritableTile(TPicture* pic, std::size_t i) {
  if (!MakeDirectory(pic)) return nullptr;
  RecordTile(pic, i);
  if (OwnsTile(pic, i)) return Words(pic->tiles[i]);
  std::uint32_t* words = NewTileWords();
  if (!words) {
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  ReadTile(pic, i, words);
  pic->tiles[i] = Entry(words);  // the old storage, if any, is the undo record's
  return words;
}

void PackTile(TPicture* pic, std::size_t i, TileEntry marker) {
  if (OwnsTile(pic, i)) KitTileFree(Words(pic->tiles[i]));
  pic->tiles[i] = marker;
}

TPicture* NewPicture(std::int64_t rows, std::int64_t columns, bool lazy) {
  if (rows <= 0 || columns <= 0) {
    Fail(RAST_ERR_GEOMETRY);
    return nullptr;
  }
  if (rows > RAST_MAX_SIDE || columns > RAST_MAX_SIDE ||
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) > RAST_MAX_PIXELS) {
    Fail(RAST_ERR_TOO_LARGE);
    return nullptr;
  }
  auto* pic = static_cast<TPicture*>(KitCalloc(1, sizeof(TPicture)));
  if (!pic) {
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  pic->rows = static_cast<std::int32_t>(rows);
  pic->columns = static_cast<std::int32_t>(columns);
  pic->tileRows = static_cast<std::uint32_t>((rows + 31) / 32);
  pic->tileColumns = static_cast<std::uint32_t>((columns + 31) / 32);
  const TileEntry* white = lazy ? WhiteDirectory() : nullptr;
  pic->tiles =
      white ? const_cast<TileEntry*>(white) : static_cast<TileEntry*>(KitCalloc(TileCount(pic), sizeof(TileEntry)));
  if (!pic->tiles) {
    KitFree(pic);
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  return pic;
}

void ReleaseTiles(TPicture* pic) {
  if (!HasDirectory(pic)) return;
  std::size_t n = TileCount(pic);
  void* owned[256];
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (pic->tiles[i] == kWhiteTile) continue;
    if (OwnsTile(pic, i)) {
      owned[count++] = Words(pic->tiles[i]);
      if (count == std::size(owned)) {
        KitTileFreeMany(owned, count);
        count = 0;
      }
    }
    pic->tiles[i] = kWhiteTile;
  }
  KitTileFreeMany(owned, count);
}

void TakeOver(TPicture* into, TPicture* from) {
  // Tiles kept by the undo record of `into` stay valid until ReleaseUndo, so release the
  // present tiles first, then the record.
  ReleaseTiles(into);
  ReleaseUndo(into);
  if (HasDirectory(into)) KitFree(into->tiles);
  into->rows = from->rows;
  into->columns = from->columns;
  into->tileRows = from->tileRows;
  into->tileColumns = from->tileColumns;
  into->tiles = from->tiles;
  into->rowDpi = from->rowDpi;
  into->columnDpi = from->columnDpi;
  KitFree(from);
}

bool SetSpan(TPicture* pic, std::int64_t y, std::int64_t x0, std::int64_t x1, int color) {
  if (y < 0 || y >= pic->rows) return true;
  if (x0 < 0) x0 = 0;
  if (x1 >= pic->columns) x1 = pic->columns - 1;
  if (x0 > x1) return true;
  std::size_t rowBase = static_cast<std::size_t>(y / 32) * pic->tileColumns;
  unsigned r = static_cast<unsigned>(y % 32);
  for (std::int64_t tx = x0 / 32; tx <= x1 / 32; ++tx) {
    std::size_t i = rowBase + static_cast<std::size_t>(tx);
    TileEntry e = pic->tiles[i];
    if ((color && IsBlack(e)) || (!color && IsWhite(e))) continue;
    unsigned first = tx * 32 < x0 ? static_cast<unsigned>(x0 - tx * 32) : 0u;
    unsigned last = x1 >= tx * 32 + 31 ? 31u : static_cast<unsigned>(x1 - tx * 32);
    std::uint32_t mask = TileWord(SpanBits(first, last));
    if (IsStored(e)) {
      std::uint32_t w = Words(e)[r];
      if ((color ? (w | mask) : (w & ~mask)) == w) continue;
    }
    std::uint32_t* words = WritableTile(pic, i);
    if (!words) return false;
    if (color)
      words[r] |= mask;
    else
      words[r] &= ~mask;
  }
  return true;
}

std::uint32_t TileRowBits(const TPicture* pic, std::int64_t tx, std::int64_t y) {
  if (tx < 0 || tx >= pic->tileColumns) return 0;
  TileEntry e = pic->tiles[static_cast<std::size_t>(y / 32) * pic->tileColumns + static_cast<std::size_t>(tx)];
  if (IsStored(e)) return RowBits(Words(e)[y % 32]);
  if (IsBlack(e)) return SpanBits(0, ValidColumns(pic, static_cast<std::uint32_t>(tx)) - 1);
  return 0;
}

void ReadRowBits(const TPicture* pic, std::int32_t row, std::uint32_t* bits) {
  for (std::uint32_t tx = 0; tx < pic->tileColumns; ++tx) bits[tx] = TileRowBits(pic, tx, row);
}

namespace {

// The pixel under the point (coordinates truncated): 1 black, 0 white, -1 after an error.
int PixelUnder(const TPicture* pic, const gPoint* point) {
  if (!HaveImage(pic)) return -1;
  if (!point) return Fail(RAST_ERR_NO_ARGUMENT) - 1;
  double x = std::trunc(point->x), y = std::trunc(point->y);
  if (!(x >= 0 && y >= 0 && x < pic->columns && y < pic->rows)) return Fail(RAST_ERR_RANGE) - 1;
  return TPicturePixelIsBlack(pic, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// How many of the n entries are stored tiles (neither marker, whatever their flag). An entry
// is a marker when its bare value plus 2 is 2 (white) or 0 (black); two are counted at a time.
std::size_t CountStored(const TileEntry* entries, std::size_t n) {
  std::size_t i = 0, markers = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i bare = _mm_set1_epi64x(static_cast<long long>(~kTileFlag)), two = _mm_set1_epi64x(2);
  __m128i count = _mm_setzero_si128();
  for (; i + 2 <= n; i += 2) {
    const __m128i e =
        _mm_add_epi64(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + i)), bare), two);
    __m128i zero = _mm_cmpeq_epi32(_mm_andnot_si128(two, e), _mm_setzero_si128());
    zero = _mm_and_si128(zero, _mm_shuffle_epi32(zero, _MM_SHUFFLE(2, 3, 0, 1)));  // both halves of the entry
    count = _mm_sub_epi64(count, zero);
  }
  markers = static_cast<std::size_t>(_mm_cvtsi128_si64(count) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count)));
#endif
  std::size_t stored = i - markers;
  for (; i < n; ++i) stored += IsStored(entries[i]) ? 1 : 0;
  return stored;
}

// How a copy writes a whole fresh tile: through the caches, or around them (see TileReserve).
struct PlainTiles {
  static void Put(std::uint32_t* to, const std::uint32_t* words) { std::memcpy(to, words, kTileBytes); }
};
#if defined(__SSE2__) && defined(__x86_64__)
struct StreamedTiles {
  static void Put(std::uint32_t* to, const std::uint32_t* words) { StreamTile(to, words); }
};
// A tile is two cache lines: one store each, where the processor has 64-byte registers. Far
// fewer instructions per tile than 16-byte stores, and each line leaves whole.
struct WideStreamedTiles {
  [[gnu::target("avx512f")]] static void Put(std::uint32_t* to, const std::uint32_t* words) {
    auto* out = reinterpret_cast<__m512i*>(to);
    const auto* in = reinterpret_cast<const __m512i*>(words);
    _mm512_stream_si512(out, _mm512_loadu_si512(in));
    _mm512_stream_si512(out + 1, _mm512_loadu_si512(in + 1));
  }
};
#endif

// Copies n entries: markers lose their flag, stored tiles go to fresh storage from `reserve`
// (as many as it was made for). Answers n, or the entry where memory ran out.
template <class Tiles>
[[gnu::always_inline]] inline std::size_t CopyEntriesBy(const TileEntry* from, TileEntry* to, std::size_t n,
                                                        TileReserve& reserve) {
  void* const* fresh = nullptr;
  std::size_t left = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TileEntry e = from[i];
    if (i + 16 < n) PrefetchTile(from[i + 16]);  // tiles lie scattered in the heap: fetch ahead
    if (!IsStored(e)) {
      to[i] = e & ~kTileFlag;
      continue;
    }
    if (left == 0 && !(fresh = reserve.TakeAll(&left))) return i;
    auto* words = static_cast<std::uint32_t*>(*fresh++);
    --left;
    Tiles::Put(words, Words(e));
    to[i] = Entry(words);
  }
  KitTileFreeMany(fresh, left);  // none when the count was right
  return n;
}

#if defined(__SSE2__) && defined(__x86_64__)
[[gnu::target("avx512f")]] std::size_t CopyEntriesWide(const TileEntry* from, TileEntry* to, std::size_t n,
                                                       TileReserve& reserve) {
  return CopyEntriesBy<WideStreamedTiles>(from, to, n, reserve);
}
#endif

std::atomic<bool> narrowTileCopy{false};

std::size_t CopyEntries(const TileEntry* from, TileEntry* to, std::size_t n, TileReserve& reserve) {
  if (!reserve.Streams()) return CopyEntriesBy<PlainTiles>(from, to, n, reserve);
#if defined(__SSE2__) && defined(__x86_64__)
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  if (wide && !narrowTileCopy.load(std::memory_order_relaxed)) return CopyEntriesWide(from, to, n, reserve);
  return CopyEntriesBy<StreamedTiles>(from, to, n, reserve);
#else
  return CopyEntriesBy<PlainTiles>(from, to, n, reserve);
#endif
}

}  // namespace

void ForceNarrowTileCopy(bool narrow) { narrowTileCopy.store(narrow, std::memory_order_relaxed); }

}  // namespace rastkit

using namespace rastkit;

extern "C" {

int rastGetLastError(void) { return lastError; }
void rastSetLastError(int code) { lastError = code; }
int KitErrorMessage(int code, const char*) { return code; }

unsigned CeilToUnsigned(double x) {
  if (!(x > 0)) return 0;
  return static_cast<unsigned>(std::ceil(x));
}

int TileIsColor(TileEntry entry, int color) {
  if (color != 0 && color != 1) {
    Fail(KitErrorMessage(RAST_ERR_COLOR, "ERROR: Color value out of range"));
    return 0;
  }
  TileEntry bits = entry & kIgnoredBits;
  return bits == (color ? (kBlackTile & kIgnoredBits) : kWhiteTile) ? 1 : 0;
}

int TPicturePixelIsBlack(const TPicture* pic, std::int32_t x, std::int32_t y) {
  if (!pic || x < 0 || y < 0 || x >= pic->columns || y >= pic->rows) return 0;
  TileEntry e = TPictureTileAt(pic, x, y);
  if (IsBlack(e)) return 1;
  const std::uint32_t* words = TileEntryWords(e);
  return words && (words[y % 32] & TileColumnBit(static_cast<unsigned>(x % 32))) ? 1 : 0;
}

std::uint32_t* TPictureTileWords(TPicture* pic, std::uint32_t tileX, std::uint32_t tileY) {
  if (!HaveImage(pic)) return nullptr;
  if (tileX >= pic->tileColumns || tileY >= pic->tileRows) {
    Fail(RAST_ERR_GEOMETRY);
    return nullptr;
  }
  return WritableTile(pic, static_cast<std::size_t>(tileY) * pic->tileColumns + tileX);
}

// New images have no directory until they are written: white work images cost the record alone.
rastImage rastAllocImage(std::uint32_t rows, std::uint32_t columns) { return NewPicture(rows, columns, true); }

rastImage rastAllocRegisterImage(rastImage image) {
  if (!HaveImage(image)) return nullptr;
  TPicture* pic = NewPicture(image->rows, image->columns, true);
  if (pic) {
    pic->rowDpi = image->rowDpi;
    pic->columnDpi = image->columnDpi;
  }
  return pic;
}

int rastFreeImage(rastImage image) {
  if (!image) return 1;
  ReleaseTiles(image);
  ReleaseUndo(image);
  if (HasDirectory(image)) KitFree(image->tiles);
  KitFree(image);
  return 1;
}

rastImage rastCopyImage(rastImage image) {
  if (!HaveImage(image)) return nullptr;
  TPicture* copy = rastAllocRegisterImage(image);
  if (!copy) return nullptr;
  if (!HasDirectory(image)) return copy;
  const std::size_t n = TileCount(image);
  // Every entry is written below, so the directory need not be cleared first.
  auto* tiles = static_cast<TileEntry*>(KitAlloc(n * sizeof(TileEntry)));
  if (!tiles) {
    rastFreeImage(copy);
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  copy->tiles = tiles;
  TileReserve reserve(CountStored(image->tiles, n));
  const std::size_t done = CopyEntries(image->tiles, tiles, n, reserve);
  if (done < n) {
    std::fill(tiles + done, tiles + n, kWhiteTile);
    rastFreeImage(copy);
    Fail(RAST_ERR_MEMORY);
    return nullptr;
  }
  return copy;
}

int rastClearImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  if (!image->undo || !image->undo->kept) {
    // Nothing to record: the tiles and the directory go.
    ReleaseTiles(image);
    DropWhiteDirectory(image);
    return 1;
  }
  std::size_t n = TileCount(image);
  for (std::size_t i = 0; i < n; ++i)
    if (!IsWhite(image->tiles[i])) (void)SetTile(image, i, kWhiteTile);  // white never fails
  return 1;
}

int rastImageIsAllWhite(rastImage image) {
  if (!HaveImage(image)) return 0;
  std::size_t n = TileCount(image);
  for (std::size_t i = 0; i < n; ++i) {
    TileEntry e = image->tiles[i];
    if (IsBlack(e)) return 0;
    if (!IsStored(e)) continue;
    const std::uint32_t* w = Words(e);
    for (unsigned r = 0; r < kTileWords; ++r)
      if (w[r]) return 0;
  }
  return 1;
}

std::uint32_t rastGetImageWidth(rastImage image) { return image ? static_cast<std::uint32_t>(image->columns) : 0; }
std::uint32_t rastGetImageHeight(rastImage image) { return image ? static_cast<std::uint32_t>(image->rows) : 0; }
double rastGetImageRowDPI(rastImage image) { return image ? image->rowDpi : 0.0; }
double rastGetImageColumnDPI(rastImage image) { return image ? image->columnDpi : 0.0; }

int rastSetImageDPI(rastImage image, double rowDpi, double columnDpi) {
  if (!HaveImage(image)) return 0;
  image->rowDpi = rowDpi;
  image->columnDpi = columnDpi;
  return 1;
}

int rastGetImageBounds(rastImage image, gExtents* bounds) {
  if (!HaveImage(image)) return 0;
  if (!bounds) return Fail(RAST_ERR_NO_ARGUMENT);
  std::int64_t xmin = image->columns, ymin = image->rows, xmax = -1, ymax = -1;
  std::uint32_t words[kTileWords];
  for (std::uint32_t ty = 0; ty < image->tileRows; ++ty) {
    for (std::uint32_t tx = 0; tx < image->tileColumns; ++tx) {
      std::size_t i = static_cast<std::size_t>(ty) * image->tileColumns + tx;
      TileEntry e = image->tiles[i];
      if (IsWhite(e)) continue;
      // Skip tiles that cannot widen the window found so far.
      std::int64_t x0 = tx * 32, y0 = ty * 32;
      if (x0 >= xmin && x0 + 31 <= xmax && y0 >= ymin && y0 + 31 <= ymax) continue;
      ReadTile(image, i, words);
      for (unsigned r = 0; r < kTileWords; ++r) {
        std::uint32_t bits = RowBits(words[r]);
        if (!bits) continue;
        std::int64_t y = y0 + r;
        std::int64_t first = x0 + std::countl_zero(bits);
        std::int64_t last = x0 + 31 - std::countr_zero(bits);
        if (first < xmin) xmin = first;
        if (last > xmax) xmax = last;
        if (y < ymin) ymin = y;
        if (y > ymax) ymax = y;
      }
    }
  }
  if (xmax < 0) {
    *bounds = gExtents{0, 0, 0, 0};
  } else {
    *bounds = gExtents{static_cast<double>(xmin), static_cast<double>(ymin), static_cast<double>(xmax + 1),
                       static_cast<double>(ymax + 1)};
  }
  return 1;
}

int rastPackWhiteImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  std::size_t n = TileCount(image);
  for (std::size_t i = 0; i < n; ++i) {
    TileEntry e = image->tiles[i];
    if (!IsStored(e)) continue;
    const std::uint32_t* w = Words(e);
    unsigned r = 0;
    while (r < kTileWords && w[r] == 0) ++r;
    if (r == kTileWords) PackTile(image, i, kWhiteTile);
  }
  DropWhiteDirectory(image);
  return 1;
}

int rastPackBlackImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  for (std::uint32_t ty = 0; ty < image->tileRows; ++ty) rastPackBlackTileRow(image, static_cast<std::int32_t>(ty));
  return 1;
}

int rastPackBlackTileRow(rastImage image, std::int32_t tileRow) {
  if (!HaveImage(image)) return 0;
  if (tileRow < 0 || static_cast<std::uint32_t>(tileRow) >= image->tileRows) return Fail(RAST_ERR_RANGE);
  std::uint32_t mask[kTileWords];
  const std::size_t first = static_cast<std::size_t>(tileRow) * image->tileColumns;
  for (std::size_t i = first; i < first + image->tileColumns; ++i) {
    TileEntry e = image->tiles[i];
    if (!IsStored(e)) continue;
    TileMask(image, i, mask);
    if (std::memcmp(Words(e), mask, kTileBytes) == 0) PackTile(image, i, kBlackTile);
  }
  return 1;
}

namespace {

// Row masks spread to words: entry b holds, for each of its 8 rows, all ones where bit r of
// b is set. Four lookups give a tile column's inverted rows.
struct RowSpread {
  std::uint32_t words[256][8];
};
constexpr RowSpread MakeRowSpread() {
  RowSpread s{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned r = 0; r < 8; ++r) s.words[b][r] = (b >> r) & 1u ? 0xFFFFFFFFu : 0u;
  return s;
}
constexpr RowSpread kRowSpread = MakeRowSpread();

enum class BandKind : std::uint8_t { kWhite, kBlack, kMixed };

// The words of a band's tile column into `out`: its band words with the rows of `inverted`
// inverted, the columns past the image (`columnMask` keeps the others) and the rows from
// `rows` on cleared. Answers whether they are all white, all black inside the image, or mixed.
BandKind BandTileWords(const std::uint32_t* __restrict words, std::uint32_t inverted, unsigned rows,
                       std::uint32_t columnMask, std::uint32_t* __restrict out) {
  if (rows == kTileWords && columnMask == 0xFFFFFFFFu) {
    for (unsigned j = 0; j < 4; ++j) {
      const std::uint32_t* spread = kRowSpread.words[(inverted >> (8 * j)) & 0xFFu];
      for (unsigned r = 0; r < 8; ++r) out[8 * j + r] = words[8 * j + r] ^ spread[r];
    }
  } else {
    for (unsigned r = 0; r < rows; ++r) out[r] = (words[r] ^ ((inverted >> r) & 1u ? 0xFFFFFFFFu : 0u)) & columnMask;
    for (unsigned r = rows; r < kTileWords; ++r) out[r] = 0;
  }
  // Summed up apart from building them: both loops then work on whole vectors.
  std::uint32_t any = 0, all = 0xFFFFFFFFu;
  for (unsigned r = 0; r < kTileWords; ++r) {
    any |= out[r];
    all &= r < rows ? out[r] : 0xFFFFFFFFu;
  }
  return any == 0 ? BandKind::kWhite : (all & columnMask) == columnMask ? BandKind::kBlack : BandKind::kMixed;
}

// Checks the image, tile row, listed columns and band words (`haveTiles`) of a band call and
// gives the image a directory for them; false with the kit's error.
bool BandReady(rastImage image, std::int32_t tileRow, const std::uint32_t* columns, std::size_t count, bool haveTiles) {
  if (!HaveImage(image)) return false;
  if (!haveTiles || (!columns && count > 0)) return Fail(RAST_ERR_NO_ARGUMENT) != 0;
  if (tileRow < 0 || static_cast<std::uint32_t>(tileRow) >= image->tileRows) return Fail(RAST_ERR_RANGE) != 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (columns[k] >= image->tileColumns) return Fail(RAST_ERR_RANGE) != 0;
  }
  return count == 0 || MakeDirectory(image);
}

// SetTile for an image with a directory: a marker of an image without undo record is
// simply replaced (the common case of a new image filled band by band).
inline void SetBandTile(rastImage image, std::size_t i, TileEntry e) {
  if (!image->undo && !IsStored(image->tiles[i])) {
    image->tiles[i] = e;
  } else {
    (void)SetTile(image, i, e);
  }
}

// The band tiles of rastPutBandTiles and rastPutBandTileRows (`invertedRows` null: none).
// Each tile is built once, straight into fresh storage; a tile that comes out uniform
// becomes a marker and its storage serves the next column.
int PutBandTiles(rastImage image, std::int32_t tileRow, const std::uint32_t* tiles, const std::uint32_t* columns,
                 const std::uint32_t* invertedRows, std::size_t count) {
  if (!BandReady(image, tileRow, columns, count, tiles != nullptr)) return 0;
  const auto ty = static_cast<std::uint32_t>(tileRow);
  const unsigned rows = ValidRows(image, ty);
  const std::size_t first = static_cast<std::size_t>(ty) * image->tileColumns;
  TileReserve reserve(count);
  std::uint32_t* fresh = nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t tx = columns[k];
    const std::size_t i = first + tx;
    if (!fresh) {
      if (!(fresh = reserve.Take())) return Fail(RAST_ERR_MEMORY);
      reserve.Prefetch(3);
    }
    const unsigned cols = ValidColumns(image, tx);
    const BandKind kind =
        BandTileWords(tiles + static_cast<std::size_t>(tx) * kTileWords, invertedRows ? invertedRows[k] : 0, rows,
                      cols == 32 ? 0xFFFFFFFFu : TileWord(SpanBits(0, cols - 1)), fresh);
    if (kind == BandKind::kMixed) {
      SetBandTile(image, i, Entry(fresh));
      fresh = nullptr;
      continue;
    }
    const TileEntry marker = kind == BandKind::kBlack ? kBlackTile : kWhiteTile;
    if ((image->tiles[i] & ~kTileFlag) != marker) SetBandTile(image, i, marker);
  }
  if (fresh) KitTileFree(fresh);
  return 1;
}

}  // namespace

int rastPutBandBlackTiles(rastImage image, std::int32_t tileRow, const std::uint32_t* columns, std::size_t count) {
  if (!BandReady(image, tileRow, columns, count, true)) return 0;
  const std::size_t first = static_cast<std::size_t>(tileRow) * image->tileColumns;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = first + columns[k];
    if (!IsBlack(image->tiles[i])) SetBandTile(image, i, kBlackTile);
  }
  return 1;
}

int rastPutBandTiles(rastImage image, std::int32_t tileRow, const std::uint32_t* tiles, const std::uint32_t* columns,
                     std::size_t count) {
  return PutBandTiles(image, tileRow, tiles, columns, nullptr, count);
}

int rastPutBandTileRows(rastImage image, std::int32_t tileRow, const std::uint32_t* tiles, const std::uint32_t* columns,
                        const std::uint32_t* invertedRows, std::size_t count) {
  if (!invertedRows && count > 0) return HaveImage(image) ? Fail(RAST_ERR_NO_ARGUMENT) : 0;
  return PutBandTiles(image, tileRow, tiles, columns, invertedRows, count);
}

int rastPixelIsBlack(rastImage image, const gPoint* point) {
  int black = PixelUnder(image, point);
  return black < 0 ? 0 : black;
}

int rastPixelIsWhite(rastImage image, const gPoint* point) {
  int black = PixelUnder(image, point);
  return black < 0 ? 0 : 1 - black;
}
}
