// Character extraction: every 8-connected component of black pixels of the picture becomes
// a character node, in the order in which its first pixel is met tile by tile (tile rows
// from the top, tiles from the left, then rows and columns within the tile). The picture is
// the recogniser's own copy; its components are erased as they are taken.
#include <algorithm>
#include <new>

#include "text/character_recognition.h"

namespace {

// The picture as one byte per pixel (1 black).
std::vector<std::uint8_t> Pixels(const TPicture* pic) {
  const std::size_t w = static_cast<std::size_t>(pic->columns);
  std::vector<std::uint8_t> ink(w * static_cast<std::size_t>(pic->rows), 0);
  for (std::uint32_t ty = 0; ty < pic->tileRows; ++ty)
    for (std::uint32_t tx = 0; tx < pic->tileColumns; ++tx) {
      const TileEntry e = pic->tiles[static_cast<std::size_t>(ty) * pic->tileColumns + tx];
      if (TileIsColor(e, 0)) continue;
      const std::uint32_t* words = TileEntryWords(e);
      const std::int32_t x0 = static_cast<std::int32_t>(tx * 32), y0 = static_cast<std::int32_t>(ty * 32);
      const std::int32_t x1 = std::min(x0 + 32, pic->columns), y1 = std::min(y0 + 32, pic->rows);
      for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x)
          if (!words || (words[y - y0] & TileColumnBit(static_cast<unsigned>(x - x0))))
            ink[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = 1;
    }
  return ink;
}

}  // namespace

bool textExtractChars(rastImage image, std::vector<CharItem>* chars, int maxSize) {
  if (!image) {
    rastSetLastError(KitErrorMessage(7, "ERROR: Null image handle"));
    return false;
  }
  try {
    const std::int32_t w = image->columns, h = image->rows;
    std::vector<std::uint8_t> ink = Pixels(image);
    if (maxSize > 0) textSeparateLines(ink, w, h, rastGetImageColumnDPI(image), maxSize);
    std::vector<std::int64_t> stack;
    auto at = [&](std::int32_t x, std::int32_t y) -> std::uint8_t& {
      return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    for (std::uint32_t ty = 0; ty < image->tileRows; ++ty)
      for (std::uint32_t tx = 0; tx < image->tileColumns; ++tx) {
        const std::int32_t x0 = static_cast<std::int32_t>(tx * 32), y0 = static_cast<std::int32_t>(ty * 32);
        for (std::int32_t y = y0; y < std::min(y0 + 32, h); ++y)
          for (std::int32_t x = x0; x < std::min(x0 + 32, w); ++x) {
            if (!at(x, y)) continue;
            CharItem item;
            at(x, y) = 0;
            stack.assign(1, std::int64_t{y} * w + x);
            while (!stack.empty()) {
              const std::int64_t p = stack.back();
              stack.pop_back();
              const auto px = static_cast<std::int32_t>(p % w), py = static_cast<std::int32_t>(p / w);
              item.node.pixels.push_back({static_cast<double>(px), static_cast<double>(py)});
              for (std::int32_t ny = std::max(py - 1, 0); ny <= std::min(py + 1, h - 1); ++ny)
                for (std::int32_t nx = std::max(px - 1, 0); nx <= std::min(px + 1, w - 1); ++nx)
                  if (at(nx, ny)) {
                    at(nx, ny) = 0;
                    stack.push_back(std::int64_t{ny} * w + nx);
                  }
            }
            chars->push_back(std::move(item));
          }
      }
  } catch (const std::bad_alloc&) {
    // Out of memory ends the run rather than dropping one component and going on: the nodes
    // and the working copy share the allocator, so a later component would fail the same way.
    rastSetLastError(KitErrorMessage(19, "ERROR: Can't allocate new character node"));
    return false;
  }
  rastClearImage(image);
  return true;
}
