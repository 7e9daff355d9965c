// Pixel logic between images of one size, tile by tile. Uniform tiles are settled by their
// markers; stored tiles are combined word by word. With move the result of a stored source
// tile is built in the source's own storage, which the target then takes, so moving never
// allocates.
#include "rastkit/kitalloc.h"
#include "tiles.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace rastkit {
namespace {

enum class Op { Or, And, AndNot, Xor };

inline std::uint32_t Apply(Op op, std::uint32_t a, std::uint32_t b) {
  switch (op) {
    case Op::Or: return a | b;
    case Op::And: return a & b;
    case Op::AndNot: return a & ~b;
    case Op::Xor: return a ^ b;
  }
  return a;
}

bool SameSize(const TPicture* a, const TPicture* b) {
  if (a->rows == b->rows && a->columns == b->columns) return true;
  Fail(RAST_ERR_GEOMETRY);
  return false;
}

// target tile i := target op source where the source tile is uniform. The target has a
// directory of its own whenever the result can be black (Combine sees to it), so setting a
// marker cannot fail.
void CombineWithMarker(Op op, TPicture* target, std::size_t i, bool sourceBlack, std::uint32_t* scratch, bool* failed) {
  TileEntry a = target->tiles[i];
  if (!sourceBlack) {
    if (op == Op::And && !IsWhite(a)) (void)SetTile(target, i, kWhiteTile);
    return;
  }
  switch (op) {
    case Op::Or:
      if (!IsBlack(a)) (void)SetTile(target, i, kBlackTile);
      return;
    case Op::And: return;
    case Op::AndNot:
      if (!IsWhite(a)) (void)SetTile(target, i, kWhiteTile);
      return;
    case Op::Xor:
      if (IsWhite(a)) {
        (void)SetTile(target, i, kBlackTile);
      } else if (IsBlack(a)) {
        (void)SetTile(target, i, kWhiteTile);
      } else {
        std::uint32_t* w = WritableTile(target, i);
        if (!w) {
          *failed = true;
          return;
        }
        TileMask(target, i, scratch);
        for (unsigned r = 0; r < kTileWords; ++r) w[r] = ~w[r] & scratch[r];
      }
      return;
  }
}

// Whether a stored source tile leaves a uniform target tile as it is.
bool UniformTargetKept(Op op, TileEntry a) {
  switch (op) {
    case Op::Or: return IsBlack(a);
    case Op::And:
    case Op::AndNot: return IsWhite(a);
    case Op::Xor: return false;
  }
  return false;
}

// The result of a uniform or stored target with a stored source, written into `out`
// (which may be the source's words). Bits outside the picture stay 0: they are 0 in both.
template <Op op>
void CombineWords(const TPicture* target, std::size_t i, const std::uint32_t* b, std::uint32_t* out) {
  TileEntry e = target->tiles[i];
  if (IsStored(e)) {
    const std::uint32_t* a = Words(e);
    for (unsigned r = 0; r < kTileWords; ++r) out[r] = Apply(op, a[r], b[r]);
    return;
  }
  std::uint32_t a[kTileWords];
  ReadTile(target, i, a);
  for (unsigned r = 0; r < kTileWords; ++r) out[r] = Apply(op, a[r], b[r]);
}

template <Op op>
int Combine(TPicture* target, TPicture* source, int move) {
  if (!HaveImage(target) || !HaveImage(source)) return 0;
  if (move != 0 && move != 1) return Fail(RAST_ERR_MODE);
  if (!SameSize(target, source)) return 0;
  if (target == source) {
    if (op == Op::AndNot || op == Op::Xor) rastClearImage(target);
    return 1;
  }
  if (move && source->undo && source->undo->recording) return Fail(RAST_ERR_UNDO_ACTIVE);
  if (!HasDirectory(source)) {
    // A white source has nothing to move; only AND changes the target (to white).
    if (op == Op::And) rastClearImage(target);
    return 1;
  }
  if (!HasDirectory(target)) {
    // A white target stays white under AND and AND NOT. Under OR and XOR it becomes the
    // source: a move hands the source's directory over (no memory needed, as for every
    // move), a copy needs a directory, taken before anything changes. A white target that
    // records undo has a directory of its own.
    if (op == Op::And || op == Op::AndNot) {
      if (move) rastClearImage(source);
      return 1;
    }
    if (move) {
      std::swap(target->tiles, source->tiles);
      return 1;
    }
    if (!MakeDirectory(target)) return 0;
  }

  bool failed = false;
  bool plainTarget = !target->undo;  // no kept tiles: stored tiles are the target's own
  std::uint32_t scratch[kTileWords];
  std::size_t n = TileCount(target), fresh = 0;
  if (!move) {
    // The tiles the pass below stores anew: a stored source tile over a marker target tile
    // the operation changes.
    for (std::size_t i = 0; i < n; ++i) {
      const TileEntry a = target->tiles[i];
      fresh += IsStored(source->tiles[i]) && !IsStored(a) && !UniformTargetKept(op, a) ? 1 : 0;
    }
  }
  TileReserve reserve(fresh);
  // A black tile's words: every row full inside the picture; the last tile column and row
  // are cut to it (TileMask).
  std::uint32_t fullBlack[kTileWords];
  std::fill(std::begin(fullBlack), std::end(fullBlack), ~0u);
  const std::size_t lastTileRow = n - target->tileColumns;
  std::uint32_t tx = static_cast<std::uint32_t>(-1);  // tile column of i
  for (std::size_t i = 0; i < n && !failed; ++i) {
    if (++tx == target->tileColumns) tx = 0;
    TileEntry b = source->tiles[i];
    if (i + 16 < n) {  // tiles lie scattered in the heap: fetch ahead
      PrefetchTile(source->tiles[i + 16]);
      PrefetchTile(target->tiles[i + 16]);
    }
    if (plainTarget && !move && IsStored(b) && IsStored(target->tiles[i])) {
      std::uint32_t* w = Words(target->tiles[i]);
      const std::uint32_t* wb = Words(b);
      for (unsigned r = 0; r < kTileWords; ++r) w[r] = Apply(op, w[r], wb[r]);
      continue;
    }
    if (!IsStored(b)) {
      CombineWithMarker(op, target, i, IsBlack(b), scratch, &failed);
      if (move && !IsWhite(b)) (void)SetTile(source, i, kWhiteTile);
      continue;
    }
    TileEntry a = target->tiles[i];
    if (UniformTargetKept(op, a)) {
      if (move) (void)SetTile(source, i, kWhiteTile);
      continue;
    }
    if (move && OwnsTile(source, i)) {
      // Build the result in the source's storage and hand it over.
      CombineWords<op>(target, i, Words(b), Words(b));
      source->tiles[i] = kWhiteTile;
      (void)SetTile(target, i, b);
      continue;
    }
    if (IsStored(a)) {
      std::uint32_t* w = WritableTile(target, i);
      if (!w) {
        failed = true;
        break;
      }
      CombineWords<op>(target, i, Words(b), w);
    } else {
      std::uint32_t* w = reserve.Take();
      if (!w) {
        Fail(RAST_ERR_MEMORY);
        failed = true;
        break;
      }
      if (IsWhite(a)) {  // OR or XOR (the others keep a white tile): the source's words
        reserve.Put(w, Words(b));
      } else {
        const std::uint32_t* black = fullBlack;
        if (tx + 1 == target->tileColumns || i >= lastTileRow) {
          TileMask(target, i, scratch);
          black = scratch;
        }
        const std::uint32_t* wb = Words(b);
        std::uint32_t out[kTileWords];
        for (unsigned r = 0; r < kTileWords; ++r) out[r] = Apply(op, black[r], wb[r]);
        reserve.Put(w, out);
      }
      (void)SetTile(target, i, Entry(w));
    }
    if (move) (void)SetTile(source, i, kWhiteTile);
  }
  // Images left white give their directories back.
  if (op == Op::And || op == Op::AndNot || op == Op::Xor) DropWhiteDirectory(target);
  if (move) DropWhiteDirectory(source);
  return failed ? 0 : 1;
}

}  // namespace
}  // namespace rastkit

using namespace rastkit;

extern "C" {

int rastOrImage(rastImage target, rastImage source, int move) { return Combine<Op::Or>(target, source, move); }
int rastAndImage(rastImage target, rastImage source, int move) { return Combine<Op::And>(target, source, move); }
int rastAndNotImage(rastImage target, rastImage source, int move) { return Combine<Op::AndNot>(target, source, move); }
int rastXorImage(rastImage target, rastImage source, int move) { return Combine<Op::Xor>(target, source, move); }

int rastImageAndImage(rastImage result, rastImage a, rastImage b) {
  if (!HaveImage(result) || !HaveImage(a) || !HaveImage(b)) return 0;
  if (!SameSize(result, a) || !SameSize(result, b)) return 0;
  if (result == a) return rastAndImage(result, b, 0);
  if (result == b) return rastAndImage(result, a, 0);
  rastClearImage(result);
  if (!HasDirectory(a) || !HasDirectory(b)) return 1;
  if (!MakeDirectory(result)) return 0;
  std::size_t n = TileCount(result);
  for (std::size_t i = 0; i < n; ++i) {
    TileEntry ea = a->tiles[i], eb = b->tiles[i];
    if (IsWhite(ea) || IsWhite(eb)) continue;
    if (IsBlack(ea) && IsBlack(eb)) {
      (void)SetTile(result, i, kBlackTile);
      continue;
    }
    std::uint32_t* w = NewTileWords();
    if (!w) return Fail(RAST_ERR_MEMORY);
    ReadTile(a, i, w);
    if (IsStored(eb)) {
      const std::uint32_t* wb = Words(eb);
      for (unsigned r = 0; r < kTileWords; ++r) w[r] &= wb[r];
    }
    (void)SetTile(result, i, Entry(w));
  }
  DropWhiteDirectory(result);
  return 1;
}

int rastNotImage(rastImage image) {
  if (!HaveImage(image) || !MakeDirectory(image)) return 0;
  std::uint32_t mask[kTileWords];
  std::size_t n = TileCount(image);
  for (std::size_t i = 0; i < n; ++i) {
    TileEntry e = image->tiles[i];
    if (IsWhite(e)) {
      (void)SetTile(image, i, kBlackTile);
    } else if (IsBlack(e)) {
      (void)SetTile(image, i, kWhiteTile);
    } else {
      std::uint32_t* w = WritableTile(image, i);
      if (!w) return 0;
      TileMask(image, i, mask);
      for (unsigned r = 0; r < kTileWords; ++r) w[r] = ~w[r] & mask[r];
    }
  }
  return 1;
}
}
