// The raster kit's tiled bilevel picture (TPicture), as code outside the kit reads and
// writes it directly: the raster edit engine's warp and seed fill, the character and edge
// extraction of the recogniser.
//
// A picture is a grid of 32 x 32 pixel tiles: ceil(columns / 32) tiles across and
// ceil(rows / 32) down, stored row by row in `tiles`. A tile entry is one of
//   - kWhiteTile (0): every pixel white;
//   - kBlackTile (~1): every pixel of the tile that lies inside the picture black;
//   - the address of 32 consecutive 32-bit words from KitAlloc, one per pixel row of the
//     tile. Pixel column c of a row is bit 7 - (c mod 8) of byte c / 8 of its word in
//     memory order (the leftmost pixel is the high bit of the first byte); black is 1.
// The lowest bit of an entry is a flag: readers mask it off (TileEntryWords does). Bits of
// a stored tile that lie outside the picture (right of the last column, below the last
// row) are always 0.
//
// A picture that was never written (a new white work image) has no directory of its own:
// its `tiles` points to a shared read-only directory of white entries, so reading works as
// for any picture, and the first change that is not white gives it a directory (a picture
// cleared back to white gives it up again). `tiles` is therefore read only to code outside
// the kit.
//
// Writing directly: take a tile's words with TPictureTileWords, which gives the picture a
// directory and a uniform tile storage of its own first and keeps the undo record
// (rastkit.h) right; never write into `tiles` or the words of an entry read from it
// without it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::uintptr_t TileEntry;

enum : std::uint32_t {
  kTileSize = 32,               // pixels per tile side
  kTileWords = 32,              // 32-bit words per stored tile
  kTileBytes = kTileWords * 4,  // bytes per stored tile
};

constexpr TileEntry kWhiteTile = 0;
constexpr TileEntry kBlackTile = ~static_cast<TileEntry>(1);
constexpr TileEntry kTileFlag = 1;

struct TPictureUndo;  // the kit's per-image undo record (opaque)

// One bilevel image. `rastImage` handles (rastkit.h) point to this.
struct TPicture {
  std::int32_t rows;          // height in pixels
  std::int32_t columns;       // width in pixels
  std::uint32_t tileRows;     // ceil(rows / 32)
  std::uint32_t tileColumns;  // ceil(columns / 32)
  TileEntry* tiles;           // tileRows * tileColumns entries, row by row
  double rowDpi;              // resolution down the rows
  double columnDpi;           // resolution along a row
  TPictureUndo* undo;         // null when the image has no undo record
};

static_assert(sizeof(TileEntry) == sizeof(void*), "a tile entry holds an address");
static_assert(kWhiteTile == 0, "white tiles are zero entries");
static_assert((kBlackTile & kTileFlag) == 0, "the black marker leaves the flag bit clear");
static_assert(static_cast<std::uint32_t>(kBlackTile) == 0xFFFFFFFEu, "the black marker is the pattern of -2");

// The smallest unsigned integer not below x (tile counts: width / 32 rounded up).
unsigned CeilToUnsigned(double x);

// 1 when the tile entry is uniformly of the colour (0 white, 1 black); 0 for a stored tile.
// The flag bit and the top four bits of the entry are ignored. Another colour reports
// error 18 "ERROR: Color value out of range" and answers 0.
int TileIsColor(TileEntry entry, int color);

// The words of a stored tile (flag masked off), or null for a uniform entry.
inline const std::uint32_t* TileEntryWords(TileEntry entry) {
  TileEntry bare = entry & ~kTileFlag;
  if (bare == kWhiteTile || bare == kBlackTile) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(bare);
}

// The entry of the tile holding pixel (x, y); x and y must lie inside the picture.
inline TileEntry TPictureTileAt(const TPicture* pic, std::int32_t x, std::int32_t y) {
  return pic->tiles[static_cast<std::size_t>(y / 32) * pic->tileColumns + static_cast<std::size_t>(x / 32)];
}

// The bit of pixel column c (0..31) in a tile word as held in memory.
inline std::uint32_t TileColumnBit(unsigned c) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  bytes[c / 8] = static_cast<unsigned char>(0x80u >> (c % 8));
  std::uint32_t w;
  __builtin_memcpy(&w, bytes, 4);
  return w;
}

// 1 when pixel (x, y) is black; pixels outside the picture are white.
int TPicturePixelIsBlack(const TPicture* pic, std::int32_t x, std::int32_t y);

// Writable words of tile (tileX, tileY): a picture without a directory gets one, a uniform
// tile gets storage of its own first (white or black filled) and a tile kept by undo
// recording gets a copy. Null when memory runs out (error 1; the picture is then as it
// was) or the tile does not exist (error 2).
std::uint32_t* TPictureTileWords(TPicture* pic, std::uint32_t tileX, std::uint32_t tileY);
}
