// Per-image undo, tile by tile. The record keeps, for every tile changed while recording,
// the entry the tile had before its first change (RecordTile in image.cpp). A kept stored
// tile is never written again: the picture writes into a copy of it (WritableTile) or
// replaces the entry, so toggling is an exchange of entries and needs no memory. The
// tables of kept tiles are taken when recording starts and given back when it stops.
#include "rastkit/kitalloc.h"
#include "tiles.h"

namespace rastkit {
namespace {

// Forgets what was recorded; the present tiles become the baseline.
void DropKept(TPicture* pic) {
  TPictureUndo* u = pic->undo;
  if (!u->kept) return;
  std::size_t n = TileCount(pic);
  for (std::size_t i = 0; i < n; ++i) {
    if (!u->kept[i]) continue;
    TileEntry first = u->firstState[i];
    if (IsStored(first) && first != pic->tiles[i]) KitTileFree(Words(first));
    u->kept[i] = 0;
  }
}

// The tables of a record that starts recording; false when memory runs out.
bool TakeTables(const TPicture* pic, TPictureUndo* u) {
  if (u->kept) return true;
  std::size_t n = TileCount(pic);
  u->kept = static_cast<std::uint8_t*>(KitCalloc(n, 1));
  u->firstState = static_cast<TileEntry*>(KitCalloc(n, sizeof(TileEntry)));
  if (u->kept && u->firstState) return true;
  KitFree(u->kept);
  KitFree(u->firstState);
  u->kept = nullptr;
  u->firstState = nullptr;
  return false;
}

// Forgets what was recorded and gives the tables back.
void DropTables(TPicture* pic) {
  TPictureUndo* u = pic->undo;
  DropKept(pic);
  KitFree(u->kept);
  KitFree(u->firstState);
  u->kept = nullptr;
  u->firstState = nullptr;
}

}  // namespace

void ReleaseUndo(TPicture* pic) {
  TPictureUndo* u = pic->undo;
  if (!u) return;
  DropTables(pic);
  KitFree(u);
  pic->undo = nullptr;
}

}  // namespace rastkit

using namespace rastkit;

extern "C" {

int rastUndoProtectImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  if (image->undo) return 1;
  image->undo = static_cast<TPictureUndo*>(KitCalloc(1, sizeof(TPictureUndo)));
  return image->undo ? 1 : Fail(RAST_ERR_MEMORY);
}

int rastUndoEnableImage(rastImage image) {
  if (!rastUndoProtectImage(image)) return 0;
  // A recording image has a directory of its own, so that recorded changes (and moves into
  // it) never need memory for one.
  if (!MakeDirectory(image)) return 0;
  if (!TakeTables(image, image->undo)) {
    DropWhiteDirectory(image);
    return Fail(RAST_ERR_MEMORY);
  }
  image->undo->recording = true;
  return 1;
}

int rastUndoDisableImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  if (!image->undo) return 1;
  DropTables(image);
  image->undo->recording = false;
  return 1;
}

int rastUndoResetImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  if (image->undo) DropKept(image);
  return 1;
}

int rastUndoToggleImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  TPictureUndo* u = image->undo;
  if (!u || !u->kept) return 1;
  std::size_t n = TileCount(image);
  for (std::size_t i = 0; i < n; ++i) {
    if (!u->kept[i]) continue;
    TileEntry present = image->tiles[i];
    image->tiles[i] = u->firstState[i];
    u->firstState[i] = present;
  }
  return 1;
}

int rastUndoInquireImage(rastImage image, rastImage changed) {
  if (!HaveImage(image) || !HaveImage(changed)) return 0;
  if (image->rows != changed->rows || image->columns != changed->columns) return Fail(RAST_ERR_GEOMETRY);
  if (image == changed) return Fail(RAST_ERR_NO_IMAGE);
  rastClearImage(changed);
  const TPictureUndo* u = image->undo;
  if (!u || !u->kept) return 1;
  if (!MakeDirectory(changed)) return 0;
  std::uint32_t first[kTileWords];
  std::size_t n = TileCount(image);
  for (std::size_t i = 0; i < n; ++i) {
    if (!u->kept[i]) continue;
    TileEntry a = image->tiles[i], b = u->firstState[i];
    if (a == b) continue;
    if (!IsStored(a) && !IsStored(b)) {
      if (IsBlack(a) != IsBlack(b)) (void)SetTile(changed, i, kBlackTile);  // has a directory
      continue;
    }
    std::uint32_t* w = NewTileWords();
    if (!w) return Fail(RAST_ERR_MEMORY);
    ReadTile(image, i, w);
    if (IsStored(b)) {
      const std::uint32_t* wb = Words(b);
      for (unsigned r = 0; r < kTileWords; ++r) w[r] ^= wb[r];
    } else if (IsBlack(b)) {
      FillBlackWords(image, i, first);
      for (unsigned r = 0; r < kTileWords; ++r) w[r] ^= first[r];
    }
    (void)SetTile(changed, i, Entry(w));
  }
  DropWhiteDirectory(changed);
  return 1;
}

int rastUndoAbandonImage(rastImage image) {
  if (!HaveImage(image)) return 0;
  ReleaseUndo(image);
  return 1;
}
}
