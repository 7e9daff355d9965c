// Object frames: an object's pixels once more, row by row as runs, each run carrying one
// 16-bit value per pixel. The distance transform fills the values; centre location,
// connection, thinning and tracing rewrite them in place.
//
// A row's record holds its first seven runs, overflow blocks nine more each, left to right.
// Records, blocks and value arrays come from the frame's own memory blocks and go back
// together when the frame is freed; a run that loses all its pixels has its array dropped
// (values null).
//
// Pixel values: 0 not (or no longer) in the current pixel set; positive: distance x 10 to
// the background in the 10/14 chamfer metric. Later stages use bit 15 as a mark and
// negative values for deletion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/object_grabbing.h"

inline constexpr int VR_FRAME_INLINE_RUNS = 7;
inline constexpr int VR_FRAME_BLOCK_RUNS = 9;

struct VrFrameRun {
  std::uint16_t first;   // first column
  std::uint16_t length;  // pixels; 0 marks an unused entry
  std::int16_t* values;  // one per pixel, or none
};

struct VrFrameBlock {
  VrFrameRun run[VR_FRAME_BLOCK_RUNS];
  void* back;  // the record, or the block before
  VrFrameBlock* next;
};

struct FrameRecd {
  FrameRecd* prev;
  FrameRecd* next;
  std::int32_t run_count;
  VrFrameRun run[VR_FRAME_INLINE_RUNS];
  void* back;  // always empty in the record itself
  VrFrameBlock* overflow;
};

struct VrFrameChunk;

// Centre pixels that lie half a pixel off their stroke's centre: where a stroke an even
// number of pixels across has a ridge two pixels wide, its centre pixel is one of the two
// and the centre lies half a pixel towards the other. Sorted by key (row << 16 | column).
struct VrHalfPixel {
  std::uint32_t key;
  std::int8_t dx, dy;  // -1, 0 or 1 half pixel
};
struct VrRidgeHalves {
  VrHalfPixel* items;
  std::int32_t count;
};
// Frees the list and its items (null is ignored).
void VrFreeRidgeHalves(VrRidgeHalves* halves);
// The half-pixel steps of pixel (x, y); false (steps 0) when it has none.
bool VrRidgeHalf(const VrRidgeHalves* halves, std::int32_t x, std::int32_t y, int* dx, int* dy);

struct VrFrame {
  FrameRecd* first;
  FrameRecd* last;
  std::uint32_t pixel_count;
  std::uint16_t min_col;
  std::uint16_t max_col;
  std::uint16_t first_row;
  std::uint16_t last_row;
  std::int32_t max_runs;  // the most runs of one row
  VrFrameChunk* chunks;   // the frame's memory blocks
  VrRidgeHalves* halves;  // set by centre connection, passed on to the trace graph
};

// Builds the frame of an object (the object is not changed). Fatal on failure: "VrFrameCreator
// - Insufficient memory" (code 6), "VrFrameCreator - BlackSlice" (code 7) for a run outside
// the object's box, "VrFrameCreator - illegal offset in CreateFrameRecd" (code 7) for a row of
// the box without runs.
// With `fill_pinholes`, white specks inside the ink up to three pixels across either way
// become ink (the conversion's pipeline asks for it: traced, each speck would leave a loop).
VrFrame* VrFrameCreator(const VrObject* object, bool fill_pinholes = false);
// Frees the frame with its records, blocks and value arrays (null is ignored).
void VrFreeFrame(VrFrame* frame);
// Bytes from the frame's memory blocks (8-aligned, zeroed); throws VrStageNoMemory.
void* VrFrameAlloc(VrFrame* frame, std::size_t bytes);

// The k-th run of a record (k below run_count).
VrFrameRun* VrFrameRunAt(FrameRecd* record, std::int32_t k);

// Calls f(run) for each run of a record, left to right.
template <class F>
void VrForEachFrameRun(FrameRecd* record, F&& f) {
  std::int32_t k = 0;
  for (; k < record->run_count && k < VR_FRAME_INLINE_RUNS; ++k) f(record->run[k]);
  for (VrFrameBlock* block = record->overflow; block != nullptr && k < record->run_count; block = block->next) {
    for (int j = 0; j < VR_FRAME_BLOCK_RUNS && k < record->run_count; ++j, ++k) f(block->run[j]);
  }
}

// A run of a neighbouring row as the stages scan it.
struct VrRowSpan {
  std::int32_t first;
  std::int32_t last;
  std::int16_t* values;  // null: no pixel of the span is in the set
};

// A row's runs as spans, left to right, into `out` (room for max_runs); answers the count.
// A null record gives no span.
std::int32_t VrFrameRowSpans(FrameRecd* record, VrRowSpan* out);

// Reads a row's spans at columns that move by small steps either way.
class VrRowCursor {
 public:
  void Reset(const VrRowSpan* spans, std::int32_t count) {
    spans_ = spans;
    count_ = count;
    pos_ = 0;
  }
  // The value cell at the column, or null (white, or a span without values).
  std::int16_t* Cell(std::int32_t column) {
    if (count_ == 0) return nullptr;
    while (pos_ > 0 && spans_[pos_].first > column) --pos_;
    while (pos_ + 1 < count_ && spans_[pos_].last < column) ++pos_;
    const VrRowSpan& s = spans_[pos_];
    if (column < s.first || column > s.last || s.values == nullptr) return nullptr;
    return s.values + (column - s.first);
  }
  // The cells at column - 1, column and column + 1, as Cell gives them, found at once where
  // one span holds all three.
  void Cells3(std::int32_t column, std::int16_t* out[3]) {
    if (count_ > 0) {
      while (pos_ > 0 && spans_[pos_].first > column - 1) --pos_;
      while (pos_ + 1 < count_ && spans_[pos_].last < column - 1) ++pos_;
      const VrRowSpan& s = spans_[pos_];
      if (s.values != nullptr && s.first <= column - 1 && s.last >= column + 1) {
        std::int16_t* cell = s.values + (column - 1 - s.first);
        out[0] = cell;
        out[1] = cell + 1;
        out[2] = cell + 2;
        return;
      }
    }
    out[0] = Cell(column - 1);
    out[1] = Cell(column);
    out[2] = Cell(column + 1);
  }
  std::int16_t Value(std::int32_t column) {
    const std::int16_t* cell = Cell(column);
    return cell != nullptr ? *cell : 0;
  }

 private:
  const VrRowSpan* spans_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t pos_ = 0;
};

// Three rows' span lists (above, current, below) for a stage's scan, on the stack for
// objects up to 127 runs per row and from the engine's heap beyond; throws VrStageNoMemory.
class VrRowWindow {
 public:
  explicit VrRowWindow(const VrFrame* frame);
  VrRowWindow(const VrRowWindow&) = delete;
  VrRowWindow& operator=(const VrRowWindow&) = delete;
  ~VrRowWindow();

  // Lays out the rows around `record` (its neighbours may be null at the ends). While a scan
  // runs on, a row laid out for the record before keeps its list: a stage changes values as
  // it scans, and a row's runs only once the row has left the window. At the first and the
  // last row, where scans start, every row is laid out anew.
  void Load(FrameRecd* record);
  VrRowSpan* spans(int which) { return lists_[which]; }
  std::int32_t count(int which) const { return counts_[which]; }
  VrRowCursor& cursor(int which) { return cursors_[which]; }

  static constexpr int kAbove = 0;
  static constexpr int kCurrent = 1;
  static constexpr int kBelow = 2;

 private:
  static constexpr int kStaticSpans = 128;
  VrRowSpan fixed_[3][kStaticSpans];
  VrRowSpan* heap_ = nullptr;
  VrRowSpan* lists_[3];
  std::int32_t counts_[3] = {0, 0, 0};
  FrameRecd* rows_[3] = {nullptr, nullptr, nullptr};  // the row each list holds
  VrRowCursor cursors_[3];
};
