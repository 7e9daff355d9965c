// The outline of a picture's black areas: its black pixels with a white 4-neighbour, built a
// tile at a time with word operations. Pixels of a tile that lie beyond the picture count
// with the value their tile holds (black in a uniformly black tile, white in a stored one);
// the picture's own sides have no neighbour and mark nothing.
#include <cstring>

#include "tiles.h"

using namespace rastkit;

namespace {

constexpr std::uint32_t kAll = 0xFFFFFFFFu;

// Row r of a tile entry as MSB-first bits, padding included.
inline std::uint32_t EntryRow(TileEntry e, unsigned r) {
  if (IsStored(e)) return RowBits(Words(e)[r]);
  return IsBlack(e) ? kAll : 0u;
}

// Row r of tile (tx, ty), or all black where the grid has no such tile (nothing is marked
// against a side of the picture).
inline std::uint32_t Row(const TPicture* pic, std::int64_t tx, std::int64_t ty, unsigned r) {
  if (tx < 0 || ty < 0 || tx >= pic->tileColumns || ty >= pic->tileRows) return kAll;
  return EntryRow(pic->tiles[static_cast<std::size_t>(ty) * pic->tileColumns + static_cast<std::size_t>(tx)], r);
}

// The outline bits of tile (tx, ty), masked to the picture. False when the tile has none.
bool TileEdges(const TPicture* src, std::uint32_t tx, std::uint32_t ty, std::uint32_t* edges) {
  const TileEntry e = src->tiles[static_cast<std::size_t>(ty) * src->tileColumns + tx];
  if (IsWhite(e)) return false;
  const unsigned columns = ValidColumns(src, tx), rows = ValidRows(src, ty);
  const std::uint32_t inside = SpanBits(0, columns - 1);
  std::uint32_t any = 0;
  for (unsigned r = 0; r < 32; ++r) {
    edges[r] = 0;
    if (r >= rows) continue;
    const std::uint32_t b = EntryRow(e, r);
    if (b == 0) continue;
    const std::uint32_t left = (b >> 1) | (Row(src, std::int64_t{tx} - 1, ty, r) << 31);
    const std::uint32_t right = (b << 1) | (Row(src, std::int64_t{tx} + 1, ty, r) >> 31);
    const std::uint32_t up = r > 0 ? EntryRow(e, r - 1) : Row(src, tx, std::int64_t{ty} - 1, 31);
    const std::uint32_t down = r < 31 ? EntryRow(e, r + 1) : Row(src, tx, std::int64_t{ty} + 1, 0);
    edges[r] = b & ~(left & right & up & down) & inside;
    any |= edges[r];
  }
  return any != 0;
}

}  // namespace

int rastEdgeExtract(rastImage current, rastImage source, rastImage output) {
  if (!HaveImage(current) || !HaveImage(source) || !HaveImage(output)) return 0;
  if (output->rows != source->rows || output->columns != source->columns) return Fail(RAST_ERR_GEOMETRY);
  rastClearImage(output);
  std::uint32_t edges[32];
  for (std::uint32_t ty = 0; ty < source->tileRows; ++ty)
    for (std::uint32_t tx = 0; tx < source->tileColumns; ++tx) {
      if (!TileEdges(source, tx, ty, edges)) continue;
      std::uint32_t* words = TPictureTileWords(output, tx, ty);
      if (!words) {
        // Without memory for the outline the pick goes back into the current image.
        if (!rastOrImage(current, source, 0)) rastOrImage(current, source, 1);
        rastClearImage(source);
        rastClearImage(output);
        return Fail(RAST_ERR_MEMORY);
      }
      for (unsigned r = 0; r < 32; ++r) words[r] = TileWord(edges[r]);
    }
  return 1;
}
