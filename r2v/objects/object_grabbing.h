// Object grabbing: a bilevel raster read row by row as black runs and grouped into
// 8-connected objects. Each object keeps its pixels as vertical run chains (one run per
// row) in blocks of 18, so later stages rebuild its rows without the raster.
//
// Rows come from a row source: a callable that answers the next row's run list (pairs of
// first column and column after the last, ended by a first column of -1) or null after the
// last row. Rows are numbered from 0 in delivery order. Runs one white pixel apart are
// joined, the bridging pixel counting as black, where that pixel is a pinhole: its white
// region fits in a square as wide as the two runs and the pixel (the grabber reads 32 rows
// ahead for it). Strokes with a white channel between them stay apart.
//
// Failures are fatal to the job (level 6): "VrObjectGrabber - Insufficient memory" (code 6)
// and "VrObjectGrabber - Indecipherable or illegal raster file" (code 2) for a run that is
// negative, inverted, out of order or outside the window, or a window beyond the 16-bit
// coordinates of the result records. Everything made so far is freed first; where the fatal
// handler returns, the result is null.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "rastkit/rastkit.h"

inline constexpr int VR_RUN_BLOCK_SLOTS = 18;
inline constexpr int VR_ERR_ILLEGAL_RASTER = 2;

struct VrRunBlock {
  std::int32_t run[VR_RUN_BLOCK_SLOTS][2];  // first column, length
  VrRunBlock* prev;
  VrRunBlock* next;
};

struct VrRunChain {
  VrRunChain* prev;
  VrRunChain* next;
  std::int32_t first_row;
  std::int32_t last_row;
  VrRunBlock* first_block;
  VrRunBlock* current_block;
};

struct VrObject {
  VrObject* prev;
  VrObject* next;
  VrRunChain* first_chain;
  VrRunChain* last_chain;
  std::int32_t pixel_count;
  std::int32_t min_col;
  std::int32_t max_col;
  std::int32_t first_row;
  std::int32_t last_row;
};

struct VrObjectSet {
  std::int32_t min_x;
  std::int32_t max_x;
  std::int32_t min_y;
  std::int32_t max_y;
  std::int32_t count;
  double resolution;
  VrObject* objects;
  VrObject* secondary;
};

using VrRowSource = std::function<const std::int32_t*()>;

// All objects of the rows the source delivers, or null when none holds a black pixel.
VrObjectSet* VrObjectGrabber(const VrRowSource& source, std::int32_t min_x, std::int32_t min_y, std::int32_t max_x,
                             std::int32_t max_y, double resolution);
// The image road: the window of the image's black pixels (maximum one past the last), its
// column resolution (0 read as 200 dpi), rows from 0 to the last black row.
VrObjectSet* VrObjectGrabberImage(rastImage image);
// The file road: a stream open for reading, decoded with the kit file type (0 detects). The
// stream stays open and the caller's. Resolution: the file's horizontal one, 0 read as 200.
VrObjectSet* VrObjectGrabberFile(std::FILE* file, int type);

// Frees one object with its chains and blocks (null is ignored).
void VrFreeObject(VrObject* object);
// Frees an object and every object after it in its list.
void VrFreeObjectList(VrObject* first);
// Frees a set with both of its lists.
void VrFreeObjectSet(VrObjectSet* set);

// Walks the runs of a chain in row order: f(row, first column, length).
template <class F>
void VrForEachChainRun(const VrRunChain* chain, F&& f) {
  const VrRunBlock* block = chain->first_block;
  int slot = 0;
  for (std::int32_t row = chain->first_row; row <= chain->last_row && block != nullptr; ++row) {
    f(row, block->run[slot][0], block->run[slot][1]);
    if (++slot == VR_RUN_BLOCK_SLOTS) {
      slot = 0;
      block = block->next;
    }
  }
}
