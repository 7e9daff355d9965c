// Run pictures: a bilevel picture kept as one sorted list of black runs per row. The
// raster engine's band recognisers build them from the tiled picture, change their rows
// directly, and walk them with the run iterator. Coordinates are relative to the picture:
// columns 0 .. width - 1, rows 0 .. rows - 1.
#pragma once

#include <cstdint>

#include "rastkit/blockpool.h"

// A run node: the next run of the row, and the first and last column (inclusive).
struct PRun {
  PRun* next;
  std::int16_t first;
  std::int16_t last;
};

struct PPicture {
  std::int16_t rows;
  std::int16_t width;
  PRun** heads;          // one list head per row, in increasing column order
  BlockPool pool;        // the run nodes, owned by the picture
  std::int32_t iterRow;  // the run iterator's cursor: the row and the run it yields next
  PRun* iterNext;
};

// A picture of rows x width (each 1 .. 32767) without runs; null with kit error 1 when
// memory runs out (error 2 for a size outside the range).
PPicture* AllocPPicture(int rows, int width);
// Frees the picture and its nodes (null is ignored).
void FreePPicture(PPicture* picture);
// Makes every row empty and returns all nodes to the kit.
void ClearPPicture(PPicture* picture);

// Sets the run (first, row, length) black, merging it with overlapping and adjacent runs
// so that the row stays sorted and disjoint. The run is clipped to the picture. Returns 0
// when no node can be allocated (kit error 1), else 1.
int BlackPSlice(PPicture* picture, int first, int row, int length);
// Clears the span (first, row, length), shortening or splitting runs. Returns 0 when a
// split needs a node that cannot be allocated (kit error 1), else 1.
int WhitePSlice(PPicture* picture, int first, int row, int length);

// Rewinds the run iterator to a row (a negative row means the first row).
void RewindPPicture(PPicture* picture, int row);
// The next run in row order: 1 with its first column, row and length, or 0 at the end.
// Clearing the run just returned with WhitePSlice is allowed during the walk.
int NextPSlice(PPicture* picture, int* first, int* row, int* length);

// Direct row operations of the band recognisers.
// Returns the row's head node to the pool and makes the row empty (further nodes of the
// row stay in the pool until the picture is cleared or freed).
void DropPPictureRow(PPicture* picture, int row);
// Moves the runs of a row of source into the same row of destination, replacing what
// that row held, and empties the source row. The runs are copied into nodes of the
// destination's own pool, so each picture only ever holds its own nodes. Returns 0
// (both rows unchanged) when a node cannot be allocated.
int MovePPictureRow(PPicture* source, PPicture* destination, int row);

// Adds to destination every run of source widened by one column on both sides, in its
// own row and in the rows above and below (a 3 x 3 dilation). 0 on allocation failure.
int GrowPPicture(const PPicture* source, PPicture* destination);
// Copies source into destination and clears every pixel that has a white pixel among its
// eight neighbours in source (a 3 x 3 erosion; outside the picture counts as white).
int ShrinkPPicture(const PPicture* source, PPicture* destination);
// destination := the transpose of source (destination must be width x rows). 0 on
// allocation failure or a size mismatch.
int MirrorPPicture(const PPicture* source, PPicture* destination);
