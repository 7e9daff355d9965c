#include "objects/centre_location.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "objects/stage.h"

namespace {

// The ridge table is a constant read in place: no per-call copy is built, so no allocation
// of it can fail.
constexpr unsigned char kRidgeTable[VR_RIDGE_TABLE_BYTES] = {
    0xff, 0xff, 0xff, 0xdf, 0xff, 0x27, 0xb3, 0xff, 0xef, 0xf4, 0x7f, 0xff, 0xff, 0xff, 0xff, 0x03, 0x91, 0xff, 0xe7,
    0xf2, 0x3f, 0xff, 0xff, 0xff, 0xff, 0x9f, 0xfe, 0xff, 0xf3, 0x98, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x6d, 0xb6, 0xbf, 0xed, 0xf6, 0xc7, 0xff, 0xff, 0xff, 0xff, 0xb7, 0xff,
    0xdf, 0xf6, 0xf3, 0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xed,
    0xff, 0xf7, 0xff, 0xfd, 0xf0, 0xff, 0xff, 0xff, 0xff, 0xf6, 0xf7, 0xc1, 0xfe, 0xc0, 0x60, 0x7f, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0x7f, 0xbf, 0xdf, 0xcf, 0xf7, 0xfb, 0xe3, 0xff, 0xff, 0xff, 0xbf, 0xdf, 0xff, 0xe7, 0xfb, 0xf9, 0x81,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xf7, 0xff, 0xfb, 0xff, 0xfe,
    0xf8, 0x7f, 0xff, 0xff, 0xf7, 0xfb, 0xfb, 0xe0, 0xff, 0x60, 0x30, 0x3f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xbf, 0xdf,
    0xff, 0xef, 0xff, 0xfb, 0xe1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0x87, 0xff, 0xe0, 0xc0, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xfb, 0xfb, 0xe1, 0xff, 0xf8, 0x30, 0x1f, 0xff, 0xff,
    0xfb, 0xfd, 0x80, 0xc0, 0x7f, 0xb0, 0x18, 0x1f, 0xff, 0x27, 0xb3, 0xff, 0xe4, 0xf6, 0x7f, 0xfd, 0xfe, 0xcf, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xbf, 0xff, 0xff, 0xe7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0xff, 0xf7, 0x93,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xff, 0xff,
    0xfc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb, 0xff, 0xfe, 0xf2, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xbe, 0x9f, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xfa,
    0x7f, 0xfc, 0x9e, 0x4f, 0x27, 0xdb, 0xfd, 0xff, 0xff, 0xff, 0xbf, 0xff, 0xff, 0xe7, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xdf, 0xff, 0xff, 0xf3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xff, 0xfb, 0xc9, 0x24, 0xff, 0xff, 0xbf,
    0xff, 0xff, 0xf7, 0xff, 0xff, 0xfc, 0x7f, 0xff, 0xff, 0xcf, 0xff, 0xff, 0xf9, 0xff, 0xff, 0xfc, 0x3f, 0xff, 0xff,
    0xe7, 0xff, 0xff, 0xfc, 0xfe, 0xff, 0x00, 0x2d, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xbe, 0x8f, 0xff,
    0xff, 0xf9, 0xff, 0xff, 0xff, 0x7f, 0xbf, 0xdb, 0x07, 0xf7, 0xfb, 0xe8, 0xfe, 0xff, 0x6c, 0x04, 0x80, 0x00, 0x07,
    0xbf, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xdf, 0xff, 0xf7, 0xd3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xff, 0xfb,
    0xe9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xa7, 0xff, 0xe9, 0xe4, 0xb7, 0xff, 0xff, 0xdf, 0xff, 0xff, 0xfb, 0xff,
    0xfe, 0xfa, 0x1f, 0xff, 0xff, 0xe7, 0xff, 0xff, 0xfd, 0xfe, 0xff, 0x6c, 0x3f, 0xdf, 0xef, 0xa7, 0xfb, 0xfd, 0xb0,
    0xda, 0x6c, 0x00, 0x16, 0xef, 0xf7, 0xd3, 0xff, 0xfe, 0xfa, 0x7f, 0xfe, 0x9e, 0x43, 0xf7, 0xfb, 0xe8, 0xfe, 0xff,
    0x6c, 0x36, 0x9b, 0x00, 0x00, 0x93, 0xc9, 0xe4, 0x12, 0x00, 0x00, 0x02, 0x40, 0x00, 0x03, 0xfd, 0xe6, 0xff, 0x7f,
    0xfc, 0xdf, 0xef, 0xff, 0xfb, 0xe9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xf7, 0xff, 0xfd, 0xf4, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xf7, 0xd3, 0xff, 0xf4, 0xf2, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xfd, 0xfe, 0xff, 0xff, 0xbe, 0x9f, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xfa, 0x7f, 0xfe, 0x9e, 0x4f,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xbe, 0x9f, 0xff, 0xa7,
    0x93, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x9e, 0x4f, 0xff, 0x93, 0xc9, 0xe6, 0xfb, 0x7f, 0xbf, 0xff, 0xef, 0xf7, 0xff,
    0xfd, 0xf4, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xfb, 0xff, 0xfe, 0xfa, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xfb, 0xe9,
    0xff, 0xfa, 0x79, 0x24, 0xdf, 0xef, 0xf7, 0xff, 0xfd, 0xfe, 0xff, 0xff, 0xbe, 0x8f, 0xef, 0xf7, 0xf9, 0xfd, 0xfe,
    0xff, 0x7f, 0xbf, 0xdb, 0x0f, 0xf7, 0xfb, 0xe9, 0xfe, 0xff, 0x6c, 0x36, 0x9b, 0x00, 0x07, 0xfb, 0xfd, 0xf4, 0xff,
    0xff, 0xbe, 0x9f, 0xff, 0xa7, 0x93, 0xfd, 0xfe, 0xfa, 0x7f, 0xbf, 0xdb, 0x0d, 0xa6, 0xc0, 0x01, 0xf4, 0xfa, 0x79,
    0x36, 0x9b, 0x00, 0x00, 0x90, 0x00, 0x00, 0xd3, 0x7d, 0xbe, 0xdf, 0xff, 0xb7, 0xd3, 0xff, 0xf4, 0xf2, 0x7f, 0xff,
    0xff, 0xff, 0xff, 0xdb, 0xe9, 0xff, 0xfa, 0x79, 0x3f, 0xff, 0xff, 0xff, 0xff, 0xe9, 0xe4, 0xff, 0xf9, 0x3c, 0x92,
    0x6f, 0xb7, 0xd3, 0xff, 0xf6, 0xfa, 0x7f, 0xfe, 0x9e, 0x41, 0xb7, 0xdb, 0xe8, 0xb6, 0xdb, 0x6c, 0x36, 0x9b, 0x00,
    0x06, 0xd3, 0xe9, 0xe4, 0xda, 0x6c, 0x00, 0x02, 0x40, 0x00, 0x00, 0x49, 0xe4, 0xf2, 0x7f, 0xfc, 0x9e, 0x4f, 0xff,
    0x93, 0xc8, 0x24, 0xf2, 0x79, 0x04, 0x80, 0x00, 0x00, 0x90, 0x00, 0x00, 0x12, 0x79, 0x3c, 0x82, 0x40, 0x00, 0x00,
    0x48, 0x00, 0x00, 0x00,
};

constexpr std::uint16_t kValueMask = 0x7FFF;
constexpr int kWeights[8] = {1, 3, 9, 27, 81, 243, 729, 2187};

std::uint16_t* Cells(std::int16_t* values) { return reinterpret_cast<std::uint16_t*>(values); }

// The value cell of a neighbour, null when white: dx -1..1 along the row, the row given by
// its cursor, the current run for the pixel's own row.
struct Neighbourhood {
  VrRowCursor* above;
  VrRowCursor* below;
  std::uint16_t* run;
  std::int32_t first;
  std::int32_t length;

  std::uint16_t* Same(std::int32_t x) const { return x >= first && x < first + length ? run + (x - first) : nullptr; }
  std::uint16_t* Up(std::int32_t x) const { return Cells(above->Cell(x)); }
  std::uint16_t* Down(std::int32_t x) const { return Cells(below->Cell(x)); }
  // Cells in direction order: right, upper-right, upper, upper-left, left, lower-left,
  // lower, lower-right.
  void Around(std::int32_t x, std::uint16_t* out[8]) const {
    std::int16_t* up[3];
    std::int16_t* down[3];
    above->Cells3(x, up);
    below->Cells3(x, down);
    out[0] = Same(x + 1);
    out[1] = Cells(up[2]);
    out[2] = Cells(up[1]);
    out[3] = Cells(up[0]);
    out[4] = Same(x - 1);
    out[5] = Cells(down[0]);
    out[6] = Cells(down[1]);
    out[7] = Cells(down[2]);
  }
};

std::uint16_t ValueOf(const std::uint16_t* cell) { return cell != nullptr ? *cell & kValueMask : 0; }
bool Marked(const std::uint16_t* cell) { return cell != nullptr && (*cell & VR_CENTRE_MARK) != 0; }
void Mark(std::uint16_t* cell) { *cell |= VR_CENTRE_MARK; }

enum Direction { kRight, kUpRight, kUp, kUpLeft, kLeft, kDownLeft, kDown, kDownRight };

// One connection step at a marked pixel. `back` is the neighbour already passed in the
// scan's direction (left forward, right backward), `ahead` the one still to come, `next`
// the row still to come (lower forward, upper backward) with its two diagonals. Answers
// true when the scan must step back to `back`. In the backward pass `marks` gets the marked
// neighbours afterwards (bit d for direction d).
bool Climb(std::uint16_t* cells[8], std::uint16_t v, bool forward, int* marks) {
  const int back = forward ? kLeft : kRight;
  const int ahead = forward ? kRight : kLeft;
  const int next = forward ? kDown : kUp;
  const int next_back = forward ? kDownLeft : kUpRight;
  const int next_ahead = forward ? kDownRight : kUpLeft;
  std::uint16_t top = 0;
  *marks = 0;
  for (int d = 0; d < 8; ++d) {
    if (!forward && Marked(cells[d])) {
      *marks |= 1 << d;
      continue;
    }
    top = std::max(top, ValueOf(cells[d]));
  }
  if (v >= top) return false;
  auto mark = [&](int d) {
    Mark(cells[d]);
    *marks |= 1 << d;
  };
  bool straight = false;
  if (cells[back] != nullptr && ValueOf(cells[back]) == top) {
    if (!Marked(cells[back])) {
      mark(back);
      return true;
    }
    straight = true;
  }
  for (int d : {next, ahead}) {
    if (cells[d] != nullptr && ValueOf(cells[d]) == top) {
      mark(d);
      straight = true;
    }
  }
  if (!straight) {
    for (int d : {next_back, next_ahead}) {
      if (cells[d] != nullptr && ValueOf(cells[d]) == top) mark(d);
    }
  }
  return false;
}

// Value cells of a frame by column and row, for the few lookups around ridge ends: each
// row's runs are found by binary search through a table of its overflow blocks.
class FrameGrid {
 public:
  explicit FrameGrid(const VrFrame* frame)
      : first_row_(frame->first_row), count_(frame->last_row - frame->first_row + 1) {
    rows_ = VrStageAlloc<Row>(static_cast<std::size_t>(count_));
    std::size_t blocks = 0;
    for (const FrameRecd* r = frame->first; r != nullptr; r = r->next) {
      for (const VrFrameBlock* b = r->overflow; b != nullptr; b = b->next) ++blocks;
    }
    if (blocks > 0) blocks_ = VrStageAlloc<VrFrameBlock*>(blocks);
    std::size_t used = 0;
    std::int32_t i = 0;
    for (FrameRecd* r = frame->first; r != nullptr && i < count_; r = r->next, ++i) {
      rows_[i] = Row{r, blocks_ + used};
      for (VrFrameBlock* b = r->overflow; b != nullptr; b = b->next) blocks_[used++] = b;
    }
  }
  FrameGrid(const FrameGrid&) = delete;
  FrameGrid& operator=(const FrameGrid&) = delete;
  ~FrameGrid() {
    vrFree(blocks_);
    vrFree(rows_);
  }

  // The cell at (x, y), null when white or outside the frame.
  std::uint16_t* Cell(std::int32_t x, std::int32_t y) const {
    const Row* row = RowAt(y);
    if (row == nullptr) return nullptr;
    const std::int32_t k = FirstEndingAfter(*row, x);
    if (k >= row->record->run_count) return nullptr;
    const VrFrameRun* run = Run(*row, k);
    if (x < run->first || run->values == nullptr) return nullptr;
    return Cells(run->values) + (x - run->first);
  }

  // The values of the square of `side` pixels from (x0, y0) on, row by row (0 for white).
  void Square(std::int32_t x0, std::int32_t y0, int side, std::uint16_t* out) const {
    std::fill(out, out + side * side, std::uint16_t{0});
    for (int j = 0; j < side; ++j) {
      const Row* row = RowAt(y0 + j);
      if (row == nullptr) continue;
      for (std::int32_t k = FirstEndingAfter(*row, x0); k < row->record->run_count; ++k) {
        const VrFrameRun* run = Run(*row, k);
        if (run->first >= x0 + side) break;
        if (run->values == nullptr) continue;
        const std::int32_t from = std::max<std::int32_t>(x0, run->first);
        const std::int32_t to = std::min<std::int32_t>(x0 + side, run->first + run->length);
        for (std::int32_t x = from; x < to; ++x) out[j * side + (x - x0)] = Cells(run->values)[x - run->first];
      }
    }
  }

 private:
  struct Row {
    FrameRecd* record;
    VrFrameBlock** blocks;
  };
  const Row* RowAt(std::int32_t y) const {
    const std::int32_t i = y - first_row_;
    return i >= 0 && i < count_ && rows_[i].record != nullptr ? &rows_[i] : nullptr;
  }
  static const VrFrameRun* Run(const Row& row, std::int32_t k) {
    if (k < VR_FRAME_INLINE_RUNS) return &row.record->run[k];
    k -= VR_FRAME_INLINE_RUNS;
    return &row.blocks[k / VR_FRAME_BLOCK_RUNS]->run[k % VR_FRAME_BLOCK_RUNS];
  }
  // The first run of the row that ends after column x (run_count when none does).
  static std::int32_t FirstEndingAfter(const Row& row, std::int32_t x) {
    std::int32_t lo = 0, hi = row.record->run_count;
    while (lo < hi) {
      const std::int32_t m = (lo + hi) / 2;
      const VrFrameRun* run = Run(row, m);
      if (run->first + run->length <= x) {
        lo = m + 1;
      } else {
        hi = m;
      }
    }
    return lo;
  }

  Row* rows_ = nullptr;
  VrFrameBlock** blocks_ = nullptr;
  std::int32_t first_row_;
  std::int32_t count_;
};

// Neighbour offsets in the order of Neighbourhood::Around.
constexpr int kAroundX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kAroundY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// The masks of marked neighbours (bit d for direction d) of a pixel that ends a piece of the
// centre set: all of them lie ahead of it in one of the eight directions, or there are none.
constexpr std::array<bool, 256> kEndMasks = [] {
  std::array<bool, 256> ends{};
  for (int mask = 0; mask < 256; ++mask) {
    ends[mask] = mask == 0;
    for (int u = 0; u < 8 && !ends[mask]; ++u) {
      bool ahead = true;
      for (int d = 0; d < 8 && ahead; ++d) {
        if (mask >> d & 1) ahead = kAroundX[d] * kAroundX[u] + kAroundY[d] * kAroundY[u] > 0;
      }
      ends[mask] = ahead;
    }
  }
  return ends;
}();

// Whether a centre pixel with these marked neighbours (bit d for direction d) ends a piece
// of the centre set; `back` gets the sum of their offsets, the direction the piece runs
// from the end.
bool RidgeEnd(int marks, int* back_x, int* back_y) {
  if (!kEndMasks[marks]) return false;
  *back_x = *back_y = 0;
  for (int d = 0; d < 8; ++d) {
    if (!(marks >> d & 1)) continue;
    *back_x += kAroundX[d];
    *back_y += kAroundY[d];
  }
  return true;
}

// The marked neighbours of a pixel, bit d for direction d.
int MarkedAround(std::uint16_t* const cells[8]) {
  int marks = 0;
  for (int d = 0; d < 8; ++d) marks |= Marked(cells[d]) << d;
  return marks;
}

// The direction straight on from the end of a piece running `back` from it, among the
// eight.
int StraightOn(int back_x, int back_y) {
  int best = 0, on = -1000;
  for (int d = 0; d < 8; ++d) {
    const int v = -(kAroundX[d] * back_x + kAroundY[d] * back_y);
    if (v > on) {
      on = v;
      best = d;
    }
  }
  return best;
}

// Whether ink that is not centre goes on next to the end straight on or half a turn off it:
// where it does not, the ink of the piece ends there (most ends are spurs reaching the
// edge). With `cell`, the pixel after that one must be ink as well.
template <class CellAt>
bool InkAhead(std::uint16_t* const cells[8], int back_x, int back_y, CellAt cell) {
  const int on = StraightOn(back_x, back_y);
  for (int d : {on, (on + 1) % 8, (on + 7) % 8}) {
    if (cells[d] == nullptr || Marked(cells[d]) || ValueOf(cells[d]) == 0) continue;
    if (ValueOf(cell(2 * kAroundX[d], 2 * kAroundY[d])) > 0) return true;
  }
  return false;
}

// Whether the step (dx, dy) leads away from a piece running `back` from its end: within
// about 65 degrees of straight on.
bool LeadsOn(int dx, int dy, int back_x, int back_y) {
  const int on = -(dx * back_x + dy * back_y);
  return (back_x == 0 && back_y == 0) ||
         (on > 0 && 50 * on * on >= 9 * (dx * dx + dy * dy) * (back_x * back_x + back_y * back_y));
}

// Centre pixels that ended a piece of the centre set when the backward pass left them, as
// (column, row) pairs; marks added later may have joined them on.
class EndList {
 public:
  EndList() = default;
  EndList(const EndList&) = delete;
  EndList& operator=(const EndList&) = delete;
  ~EndList() { vrFree(items_); }
  void Add(std::int32_t x, std::int32_t y) {
    if (count_ == room_) {
      const std::int32_t grown = std::max(64, room_ * 2);
      auto* more = VrStageAlloc<std::int32_t>(2 * static_cast<std::size_t>(grown));
      if (count_ > 0) std::memcpy(more, items_, sizeof(std::int32_t) * 2 * static_cast<std::size_t>(count_));
      vrFree(items_);
      items_ = more;
      room_ = grown;
    }
    items_[2 * count_] = x;
    items_[2 * count_ + 1] = y;
    ++count_;
  }
  std::int32_t count() const { return count_; }
  std::int32_t x(std::int32_t i) const { return items_[2 * i]; }
  std::int32_t y(std::int32_t i) const { return items_[2 * i + 1]; }

 private:
  std::int32_t* items_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t room_ = 0;
};

// The forward pass: rows top-down, pixels left to right.
void vrConnectForward(VrFrame* frame, VrRowWindow& window) {
  for (FrameRecd* record = frame->first; record != nullptr; record = record->next) {
    window.Load(record);
    const VrRowSpan* spans = window.spans(VrRowWindow::kCurrent);
    for (std::int32_t k = 0; k < window.count(VrRowWindow::kCurrent); ++k) {
      const Neighbourhood n{&window.cursor(VrRowWindow::kAbove), &window.cursor(VrRowWindow::kBelow),
                            Cells(spans[k].values), spans[k].first, spans[k].last - spans[k].first + 1};
      for (std::int32_t i = 0; i < n.length; ++i) {
        std::uint16_t* p = n.run + i;
        if (!Marked(p)) continue;
        std::uint16_t* cells[8];
        n.Around(n.first + i, cells);
        int marked = 0;
        for (auto* c : cells) marked += Marked(c);
        const std::uint16_t v = ValueOf(p);
        if (marked == 0 && v == 10) {
          *p &= kValueMask;
        } else if (int marks; Climb(cells, v, true, &marks)) {
          i -= 2;  // the left neighbour next, then this pixel again
        }
      }
    }
  }
}

// The backward pass: rows bottom-up, pixels right to left. Centre pixels that end their
// piece go to `ends`.
void vrConnectBackward(VrFrame* frame, VrRowWindow& window, EndList& ends) {
  std::int32_t y = frame->last_row;
  for (FrameRecd* record = frame->last; record != nullptr; record = record->prev, --y) {
    window.Load(record);
    const VrRowSpan* spans = window.spans(VrRowWindow::kCurrent);
    for (std::int32_t k = window.count(VrRowWindow::kCurrent) - 1; k >= 0; --k) {
      const Neighbourhood n{&window.cursor(VrRowWindow::kAbove), &window.cursor(VrRowWindow::kBelow),
                            Cells(spans[k].values), spans[k].first, spans[k].last - spans[k].first + 1};
      for (std::int32_t i = n.length - 1; i >= 0; --i) {
        std::uint16_t* p = n.run + i;
        if (!Marked(p)) continue;
        std::uint16_t* cells[8];
        n.Around(n.first + i, cells);
        int marks;
        if (Climb(cells, ValueOf(p), false, &marks)) {
          i += 2;  // the right neighbour next, then this pixel
          continue;
        }
        int bx, by;
        if (RidgeEnd(marks, &bx, &by)) ends.Add(n.first + i, y);
      }
    }
  }
}

// Where the end (x, y) of a piece is a hook of a pixel or two off the piece's course, with
// no ink ahead of it, a pixel of the piece up to two steps back stands for it, with the
// course of the three pixels beyond, where the piece does not run on past that pixel and
// ink lies ahead of it: sets (x, y) to that pixel and `back` to the course.
bool HookedEnd(const FrameGrid& grid, std::int32_t* x, std::int32_t* y, int* back_x, int* back_y) {
  constexpr int kSteps = 5, kMid = kSteps + 1, kSide = 2 * kMid + 1;
  std::uint16_t square[kSide * kSide];
  grid.Square(*x - kMid, *y - kMid, kSide, square);
  auto cell = [&](int i, int j) { return &square[(kMid + j) * kSide + kMid + i]; };
  // The piece's first pixels from its end, each the marked neighbour of the last that lies
  // farthest from the end.
  int px[kSteps + 1] = {0}, py[kSteps + 1] = {0};
  for (int k = 1; k <= kSteps; ++k) {
    int far = -1;
    for (int d = 0; d < 8; ++d) {
      const int i = px[k - 1] + kAroundX[d], j = py[k - 1] + kAroundY[d];
      if (i * i + j * j <= far || !Marked(cell(i, j))) continue;
      bool seen = false;
      for (int m = 0; m < k && !seen; ++m) seen = px[m] == i && py[m] == j;
      if (seen) continue;
      far = i * i + j * j;
      px[k] = i;
      py[k] = j;
    }
    if (far < 0) return false;
  }
  const int bx = px[kSteps] - px[2], by = py[kSteps] - py[2];
  const int on = StraightOn(bx, by);
  // The marked pixels within two steps of the end that touch the first two of the piece.
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      if ((i == 0 && j == 0) || !Marked(cell(i, j))) continue;
      bool near = false;
      for (int k = 1; k <= 2 && !near; ++k) near = std::abs(i - px[k]) <= 1 && std::abs(j - py[k]) <= 1;
      if (!near) continue;
      std::uint16_t* cells[8];
      for (int d = 0; d < 8; ++d) cells[d] = cell(i + kAroundX[d], j + kAroundY[d]);
      if (Marked(cells[on]) || Marked(cells[(on + 1) % 8]) || Marked(cells[(on + 7) % 8])) continue;
      if (!InkAhead(cells, bx, by, [&](int dx, int dy) { return cell(i + dx, j + dy); })) continue;
      *x += i;
      *y += j;
      *back_x = bx;
      *back_y = by;
      return true;
    }
  }
  return false;
}

// Where a stroke narrows to a neck, its ridge falls on either side and climbing never
// crosses it, so the centre set breaks although the ink does not. Each end of a piece of
// the centre set (more than a speck) is joined to the nearest centre pixel of another piece
// that lies on ahead of it within its width and three pixels, along a straight run of
// pixels that is all ink.
void vrConnectAcrossNecks(VrFrame* frame, const EndList& ends) {
  if (ends.count() == 0) return;
  constexpr int kMaxReach = 12, kSide = 2 * kMaxReach + 3;
  const FrameGrid grid(frame);
  std::uint16_t square[kSide * kSide];
  std::uint8_t own[kSide * kSide];
  std::int32_t queue[kSide * kSide];
  for (std::int32_t e = ends.count() - 1; e >= 0; --e) {
    std::int32_t x = ends.x(e), y = ends.y(e);
    std::uint16_t* cells[8];
    for (int d = 0; d < 8; ++d) cells[d] = grid.Cell(x + kAroundX[d], y + kAroundY[d]);
    int ex, ey;
    if (!RidgeEnd(MarkedAround(cells), &ex, &ey)) continue;
    if (!InkAhead(cells, ex, ey, [&](int dx, int dy) { return grid.Cell(x + dx, y + dy); }) &&
        !HookedEnd(grid, &x, &y, &ex, &ey)) {
      continue;
    }
    const std::uint16_t* p = grid.Cell(x, y);
    const int reach = std::min(kMaxReach, ValueOf(p) / 10 + 3);
    const int side = 2 * reach + 3, mid = reach + 1;
    grid.Square(x - mid, y - mid, side, square);
    auto marked = [&](int i, int j) { return (square[j * side + i] & VR_CENTRE_MARK) != 0; };
    // Most ends have no centre pixel ahead within reach; they are passed over before their
    // own piece is followed.
    bool ahead = false;
    for (int j = 1; j < side - 1 && !ahead; ++j) {
      for (int i = 1; i < side - 1 && !ahead; ++i) {
        const int d = (i - mid) * (i - mid) + (j - mid) * (j - mid);
        ahead = d > 2 && d <= reach * reach && marked(i, j) && LeadsOn(i - mid, j - mid, ex, ey);
      }
    }
    if (!ahead) continue;
    // The end's own piece within the window.
    std::fill(own, own + side * side, std::uint8_t{0});
    int head = 0, tail = 0;
    own[mid * side + mid] = 1;
    queue[tail++] = mid * side + mid;
    while (head < tail) {
      const int c = queue[head++], ci = c % side, cj = c / side;
      for (int d = 0; d < 8; ++d) {
        const int i = ci + kAroundX[d], j = cj + kAroundY[d];
        if (i < 0 || j < 0 || i >= side || j >= side || own[j * side + i] != 0 || !marked(i, j)) continue;
        own[j * side + i] = 1;
        queue[tail++] = j * side + i;
      }
    }
    // A speck of the centre set beside the stroke does not reach out; the pieces it lies
    // between reach it.
    if (tail <= reach) continue;
    // Step t of the n steps of the straight run from the window's middle to column or
    // row i.
    auto along = [mid](int i, int t, int n) { return mid + ((i - mid) * t * 2 + (i > mid ? n : -n)) / (2 * n); };
    // The nearest centre pixel of another piece reached over ink.
    int best = reach * reach + 1, bi = 0, bj = 0;
    for (int j = 1; j < side - 1; ++j) {
      for (int i = 1; i < side - 1; ++i) {
        const int d = (i - mid) * (i - mid) + (j - mid) * (j - mid);
        if (d >= best || own[j * side + i] != 0 || !marked(i, j) || !LeadsOn(i - mid, j - mid, ex, ey)) continue;
        const int n = std::max(std::abs(i - mid), std::abs(j - mid));
        bool inked = true;
        for (int t = 1; t < n && inked; ++t) inked = square[along(j, t, n) * side + along(i, t, n)] != 0;
        if (!inked) continue;
        best = d;
        bi = i;
        bj = j;
      }
    }
    if (best > reach * reach) continue;
    const int n = std::max(std::abs(bi - mid), std::abs(bj - mid));
    for (int t = 1; t < n; ++t) Mark(grid.Cell(x + along(bi, t, n) - mid, y + along(bj, t, n) - mid));
  }
}

// The half-pixel step of a centre pixel along one axis: towards an unmarked neighbour of the
// same distance when the pixel on the other side is not one (a two-pixel ridge); none when
// both or neither are.
int HalfStep(std::uint16_t v, const std::uint16_t* before, const std::uint16_t* after) {
  const bool b = before != nullptr && ValueOf(before) == v && !Marked(before);
  const bool a = after != nullptr && ValueOf(after) == v && !Marked(after);
  if (a == b) return 0;
  return a ? 1 : -1;
}

// Lists the centre pixels that sit on one side of a two-pixel ridge, twice: counting, then
// filling the list (rows top-down and columns left to right give it sorted).
void vrConnectRidgeHalves(VrFrame* frame, VrRowWindow& window) {
  auto* halves = VrStageAlloc<VrRidgeHalves>();
  frame->halves = halves;
  for (int pass = 0; pass < 2; ++pass) {
    std::int32_t n = 0;
    std::uint32_t y = frame->first_row;
    for (FrameRecd* record = frame->first; record != nullptr; record = record->next, ++y) {
      window.Load(record);
      const VrRowSpan* spans = window.spans(VrRowWindow::kCurrent);
      for (std::int32_t k = 0; k < window.count(VrRowWindow::kCurrent); ++k) {
        const Neighbourhood nb{&window.cursor(VrRowWindow::kAbove), &window.cursor(VrRowWindow::kBelow),
                               Cells(spans[k].values), spans[k].first, spans[k].last - spans[k].first + 1};
        for (std::int32_t i = 0; i < nb.length; ++i) {
          const std::uint16_t* p = nb.run + i;
          if (!Marked(p)) continue;
          const std::int32_t x = nb.first + i;
          const std::uint16_t v = ValueOf(p);
          const int dx = HalfStep(v, nb.Same(x - 1), nb.Same(x + 1));
          const int dy = HalfStep(v, nb.Up(x), nb.Down(x));
          if (dx == 0 && dy == 0) continue;
          if (pass == 1) {
            halves->items[n] = VrHalfPixel{y << 16 | static_cast<std::uint32_t>(x), static_cast<std::int8_t>(dx),
                                           static_cast<std::int8_t>(dy)};
          }
          ++n;
        }
      }
    }
    if (pass == 0) {
      if (n == 0) return;
      halves->items = VrStageAlloc<VrHalfPixel>(static_cast<std::size_t>(n));
    }
    halves->count = n;
  }
}

// The final rewrite of one row: centre pixels keep their distance, every other pixel
// becomes 0, and a run without a centre pixel loses its value array.
void vrConnectFinishRow(FrameRecd* record) {
  VrForEachFrameRun(record, [](VrFrameRun& run) {
    if (run.values == nullptr) return;
    bool any = false;
    std::uint16_t* cells = Cells(run.values);
    for (std::int32_t i = 0; i < run.length; ++i) {
      if (cells[i] & VR_CENTRE_MARK) {
        cells[i] &= kValueMask;
        any = true;
      } else {
        cells[i] = 0;
      }
    }
    if (!any) run.values = nullptr;
  });
}

}  // namespace

void vrCenterTable(unsigned char* table) { std::memcpy(table, kRidgeTable, sizeof kRidgeTable); }

int vrCenterPattern(std::uint16_t value, const std::uint16_t neighbours[8]) {
  const std::uint16_t v = value & kValueMask;
  int code = 0;
  for (int d = 0; d < 8; ++d) {
    const std::uint16_t n = neighbours[d] & kValueMask;
    code += (v > n ? 0 : v == n ? 1 : 2) * kWeights[d];
  }
  return code;
}

bool vrIsCenterCode(int code) { return code >= 0 && code < 6561 && (kRidgeTable[code / 8] >> (7 - code % 8) & 1) != 0; }

VrFrame* vrCenterLocate(VrFrame* frame) {
  try {
    VrRowWindow window(frame);
    for (FrameRecd* record = frame->first; record != nullptr; record = record->next) {
      window.Load(record);
      const VrRowSpan* spans = window.spans(VrRowWindow::kCurrent);
      for (std::int32_t k = 0; k < window.count(VrRowWindow::kCurrent); ++k) {
        const Neighbourhood n{&window.cursor(VrRowWindow::kAbove), &window.cursor(VrRowWindow::kBelow),
                              Cells(spans[k].values), spans[k].first, spans[k].last - spans[k].first + 1};
        if (n.run == nullptr) continue;
        for (std::int32_t i = 0; i < n.length; ++i) {
          std::uint16_t* cells[8];
          n.Around(n.first + i, cells);
          std::uint16_t values[8];
          for (int d = 0; d < 8; ++d) values[d] = ValueOf(cells[d]);
          if (vrIsCenterCode(vrCenterPattern(n.run[i], values))) Mark(n.run + i);
        }
      }
    }
    return frame;
  } catch (const VrStageNoMemory&) {
  }
  VrFreeFrame(frame);
  VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, "vrCenterLocate - Insufficient memory");
  return nullptr;
}

VrFrame* vrConnect(VrFrame* frame) {
  try {
    VrRowWindow window(frame);
    vrConnectForward(frame, window);
    EndList ends;
    vrConnectBackward(frame, window, ends);
    vrConnectAcrossNecks(frame, ends);
    vrConnectRidgeHalves(frame, window);
  } catch (const VrStageNoMemory&) {
    VrFreeFrame(frame);
    VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, "vrConnect - Insufficient memory");
    return nullptr;
  }
  for (FrameRecd* record = frame->first; record != nullptr; record = record->next) vrConnectFinishRow(record);
  return frame;
}
