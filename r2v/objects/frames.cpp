/*
 * Turns an object's runs into a frame, a linked list of row records whose runs are sorted and do
 * not touch, and gives later stages access to it. The runs are bucketed by row, merged and
 * optionally freed of pinholes, then copied into records carved from the frame's own memory
 * blocks. Everything carved that way is released together with the frame. The row window at the
 * end keeps the spans of three neighbouring rows, so that a sweep in either direction reads few
 * rows twice.
 */
#include "objects/frames.h"

#include <algorithm>

#include "objects/stage.h"

// Header in front of each memory block; used counts the payload bytes already handed out, so the
// next free byte lies at header + used.
struct VrFrameChunk {
  VrFrameChunk* next;
  std::size_t size;
  std::size_t used;
};

namespace {

constexpr char kNoMemory[] = "VrFrameCreator - Insufficient memory";
constexpr char kBlackSlice[] = "VrFrameCreator - BlackSlice";
constexpr char kIllegalOffset[] = "VrFrameCreator - illegal offset in CreateFrameRecd";
// Rounded up to a multiple of 8 so that the payload behind the header keeps the block's 8-byte
// alignment.
constexpr std::size_t kChunkHeader = (sizeof(VrFrameChunk) + 7) & ~std::size_t{7};
constexpr std::size_t kMinChunk = 16 * 1024;

// Thrown while the runs are checked; VrFrameCreator catches it and logs the text with the code
// ERR_OTHER.
struct VrFrameFault {
  const char* text;
};

// Columns first to last, both inclusive, so the length is last - first + 1.
struct Span {
  std::int32_t first;
  std::int32_t last;
};

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// The object's runs bucketed by row, each row sorted and with touching runs merged.
class RowRuns {
 public:
  explicit RowRuns(const VrObject* object) : first_row_(object->first_row), rows_(object->last_row - first_row_ + 1) {}
  RowRuns(const RowRuns&) = delete;
  RowRuns& operator=(const RowRuns&) = delete;
  ~RowRuns() {
    vrFree(start_);
    vrFree(spans_);
    vrFree(fill_);
    vrFree(counts_);
  }

  // A counting sort by row: the chains are walked once to count and once to place, then each row
  // is sorted and merged in place. It can throw halfway; the destructor then releases what the
  // members hold.
  void Build(const VrObject* object, bool fill_pinholes) {
    start_ = VrStageAlloc<std::int32_t>(static_cast<std::size_t>(rows_) + 1);
    std::size_t total = 0;
    for (const VrRunChain* c = object->first_chain; c != nullptr; c = c->next) {
      VrForEachChainRun(c, [&](std::int32_t row, std::int32_t first, std::int32_t length) {
        // The check must come before the counting, since the row is used as an index into start_.
        if (row < object->first_row || row > object->last_row || length <= 0 || first < object->min_col ||
            first + length - 1 > object->max_col) {
          throw VrFrameFault{kBlackSlice};
        }
        // Counted one slot too high, so that the running sum yields start offsets: rows with 2, 0
        // and 3 runs give 0, 2, 2, 5. The counting relies on start_ arriving zeroed.
        ++start_[row - first_row_ + 1];
        ++total;
      });
    }
    for (std::int32_t r = 0; r < rows_; ++r) start_[r + 1] += start_[r];
    spans_ = VrStageAlloc<Span>(std::max<std::size_t>(total, 1));
    std::int32_t* fill = fill_ = VrStageAlloc<std::int32_t>(static_cast<std::size_t>(rows_));
    // A separate write position per row, because start_ must keep the row starts for the merging
    // and for row().
    for (std::int32_t r = 0; r < rows_; ++r) fill[r] = start_[r];
    for (const VrRunChain* c = object->first_chain; c != nullptr; c = c->next) {
      VrForEachChainRun(c, [&](std::int32_t row, std::int32_t first, std::int32_t length) {
        spans_[fill[row - first_row_]++] = Span{first, first + length - 1};
      });
    }
    vrFree(fill_);
    // Cleared so that the destructor does not free it a second time.
    fill_ = nullptr;
    // Sort and merge each row; merged rows are packed at the row's start.
    counts_ = VrStageAlloc<std::int32_t>(static_cast<std::size_t>(rows_));
    for (std::int32_t r = 0; r < rows_; ++r) {
      Span* begin = spans_ + start_[r];
      Span* end = spans_ + start_[r + 1];
      if (!std::is_sorted(begin, end, [](const Span& a, const Span& b) { return a.first < b.first; })) {
        std::sort(begin, end, [](const Span& a, const Span& b) { return a.first < b.first; });
      }
      std::int32_t n = 0;
      for (Span* s = begin; s != end; ++s) {
        // Touching runs join as well as overlapping ones: 3..5 and 6..9 become 3..9. The maximum
        // keeps a run that lies inside its predecessor from shortening it, as with 3..9 and 5..6.
        if (n > 0 && s->first <= begin[n - 1].last + 1) {
          begin[n - 1].last = std::max(begin[n - 1].last, s->last);
        } else {
          begin[n++] = *s;
        }
      }
      // From here on a row's length is counts_[r]; the difference of two starts may be larger, as
      // merging leaves unused slots behind.
      counts_[r] = n;
    }
    if (fill_pinholes) FillPinholes();
  }
  std::int32_t rows() const { return rows_; }
  std::int32_t filled() const { return filled_; }  // pixels the pinholes added
  std::int32_t count(std::int32_t r) const { return counts_[r]; }
  const Span* row(std::int32_t r) const { return spans_ + start_[r]; }

 private:
  // Pinholes, white specks inside the ink no more than kPinhole pixels across either way
  // (scan noise far smaller than any stroke), are filled.
  static constexpr std::int32_t kPinhole = 3;
  // Size of the caller's hole array and the limit on collected gaps, here 6; a hole that needs
  // more is rejected.
  static constexpr int kHoleGaps = 2 * kPinhole;

  struct Gap {
    std::int32_t row, k;  // between spans k and k + 1 of the row
  };
  std::int32_t GapFirst(Gap g) const { return row(g.row)[g.k].last + 1; }
  std::int32_t GapLast(Gap g) const { return row(g.row)[g.k + 1].first - 1; }

  // Collects the hole of gap `seed` into `hole`; false when it is not a pinhole (open to the
  // outside of the ink, or too large).
  bool Pinhole(Gap seed, Gap* hole, int* size) const {
    *size = 0;
    hole[(*size)++] = seed;
    std::int32_t top = seed.row, bottom = seed.row;
    // The array doubles as the work queue: gaps found in the rows above and below are appended and
    // visited by this same loop until none is left.
    for (int i = 0; i < *size; ++i) {
      const Gap g = hole[i];
      const std::int32_t a = GapFirst(g), b = GapLast(g);
      if (b - a + 1 > kPinhole) return false;
      for (std::int32_t nr : {g.row - 1, g.row + 1}) {
        // A gap in the object's first or last row has no ink beyond it, so it is open to the
        // outside.
        if (nr < 0 || nr >= rows_) return false;
        const Span* spans = row(nr);
        const std::int32_t n = counts_[nr];
        // Part of the gap lies beyond the outermost ink of the neighbouring row, so the white
        // there leads outside.
        if (a < spans[0].first || b > spans[n - 1].last) return false;
        for (std::int32_t k = 0; k + 1 < n; ++k) {
          const Gap h{nr, k};
          // Gaps connect when they share a column. Gaps 4..5 and 6..7 in adjacent rows meet just
          // at a corner and stay separate.
          if (GapLast(h) < a || GapFirst(h) > b) continue;
          bool known = false;
          for (int j = 0; j < *size && !known; ++j) known = hole[j].row == h.row && hole[j].k == h.k;
          if (known) continue;
          if (*size == kHoleGaps) return false;
          hole[(*size)++] = h;
          top = std::min(top, nr);
          bottom = std::max(bottom, nr);
          if (bottom - top + 1 > kPinhole) return false;
        }
      }
    }
    return true;
  }

  void FillPinholes() {
    bool any = false;
    // With no more than one span in any row there are no gaps, and the work array is not needed.
    for (std::int32_t r = 0; r < rows_ && !any; ++r) any = counts_[r] > 1;
    if (!any) return;
    // joined_[start_[r] + k]: span k of row r runs on over the gap after it.
    auto* joined = VrStageAlloc<unsigned char>(static_cast<std::size_t>(start_[rows_]) + 1);
    VrScopeGuard release([&] { vrFree(joined); });
    Gap hole[kHoleGaps];
    for (std::int32_t r = 0; r < rows_; ++r) {
      for (std::int32_t k = 0; k + 1 < counts_[r]; ++k) {
        int size = 0;
        if (joined[start_[r] + k] != 0 || !Pinhole(Gap{r, k}, hole, &size)) continue;
        // Marked only after the whole hole has passed, so a rejected hole leaves no trace. The
        // marks also spare its other gaps a second search.
        for (int i = 0; i < size; ++i) joined[start_[hole[i].row] + hole[i].k] = 1;
      }
    }
    // The spans are joined after the search over all rows, because the gap numbers refer to the
    // spans as they were before joining.
    for (std::int32_t r = 0; r < rows_; ++r) {
      Span* spans = spans_ + start_[r];
      std::int32_t n = 0;
      for (std::int32_t k = 0; k < counts_[r]; ++k) {
        if (n > 0 && joined[start_[r] + k - 1] != 0) {
          // Spans 2..4 and 6..8 with a marked gap become 2..8 and add 6 - 4 - 1 = 1 pixel. The
          // mark is looked up by the old index k - 1, not by the packed index n - 1.
          filled_ += spans[k].first - spans[n - 1].last - 1;
          spans[n - 1].last = spans[k].last;
        } else {
          spans[n++] = spans[k];
        }
      }
      counts_[r] = n;
    }
  }

  // Must stay declared before rows_, whose initializer reads it.
  std::int32_t first_row_;
  std::int32_t rows_;
  std::int32_t filled_ = 0;
  std::int32_t* start_ = nullptr;
  Span* spans_ = nullptr;
  std::int32_t* fill_ = nullptr;
  std::int32_t* counts_ = nullptr;
};

// A new memory block of at least `size` bytes at the head of the frame's list.
void NewChunk(VrFrame* frame, std::size_t size) {
  // The used count is not set here, so it relies on the memory arriving zeroed.
  auto* chunk = static_cast<VrFrameChunk*>(VrStageAllocBytes(1, kChunkHeader + size));
  chunk->size = size;
  chunk->next = frame->chunks;
  frame->chunks = chunk;
}

}  // namespace

// Hands out the next free bytes of the newest block, rounded up to 8: a request for 13 takes 16.
// When the rest is too small a new block goes in front and that rest stays unused. Pieces cannot
// be freed singly; they last until VrFreeFrame.
void* VrFrameAlloc(VrFrame* frame, std::size_t bytes) {
  bytes = Align8(bytes);
  if (frame->chunks == nullptr || frame->chunks->size - frame->chunks->used < bytes) {
    NewChunk(frame, std::max(kMinChunk, bytes));
  }
  VrFrameChunk* chunk = frame->chunks;
  void* block = reinterpret_cast<char*>(chunk) + kChunkHeader + chunk->used;
  chunk->used += bytes;
  return block;
}

void VrFreeRidgeHalves(VrRidgeHalves* halves) {
  if (halves == nullptr) return;
  vrFree(halves->items);
  vrFree(halves);
}

// Binary search, so the items must be sorted by key in ascending order. The key has the row in its
// upper 16 bits and the column in the lower 16: x = 5, y = 2 gives 131077. Without an entry both
// offsets are 0.
bool VrRidgeHalf(const VrRidgeHalves* halves, std::int32_t x, std::int32_t y, int* dx, int* dy) {
  *dx = *dy = 0;
  if (halves == nullptr || halves->count == 0) return false;
  const std::uint32_t key = static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x & 0xFFFF);
  const VrHalfPixel* begin = halves->items;
  const VrHalfPixel* end = begin + halves->count;
  const VrHalfPixel* at =
      std::lower_bound(begin, end, key, [](const VrHalfPixel& h, std::uint32_t k) { return h.key < k; });
  if (at == end || at->key != key) return false;
  *dx = at->dx;
  *dy = at->dy;
  return true;
}

void VrFreeFrame(VrFrame* frame) {
  if (frame == nullptr) return;
  VrFreeRidgeHalves(frame->halves);
  for (VrFrameChunk* chunk = frame->chunks; chunk != nullptr;) {
    // Read before the block is freed, since the link is stored inside it.
    VrFrameChunk* next = chunk->next;
    vrFree(chunk);
    chunk = next;
  }
  vrFree(frame);
}

// The first runs sit in the record, the others in its chain of overflow blocks. The block holding
// k must already be linked, and each call walks the chain from its start.
VrFrameRun* VrFrameRunAt(FrameRecd* record, std::int32_t k) {
  if (k < VR_FRAME_INLINE_RUNS) return &record->run[k];
  k -= VR_FRAME_INLINE_RUNS;
  VrFrameBlock* block = record->overflow;
  for (; k >= VR_FRAME_BLOCK_RUNS; k -= VR_FRAME_BLOCK_RUNS) block = block->next;
  return &block->run[k];
}

// Answers a frame that the caller must release with VrFreeFrame. On failure the partly built frame
// is freed first, then the failure is logged and null is returned.
VrFrame* VrFrameCreator(const VrObject* object, bool fill_pinholes) {
  VrFrame* frame = nullptr;
  const char* failure = nullptr;
  int code = ERR_OTHER;
  try {
    frame = VrStageAlloc<VrFrame>();
    frame->pixel_count = static_cast<std::uint32_t>(object->pixel_count);
    frame->min_col = static_cast<std::uint16_t>(object->min_col);
    frame->max_col = static_cast<std::uint16_t>(object->max_col);
    frame->first_row = static_cast<std::uint16_t>(object->first_row);
    frame->last_row = static_cast<std::uint16_t>(object->last_row);
    RowRuns rows(object);
    rows.Build(object, fill_pinholes);
    // The object's pixel count knows nothing of filled pinholes, so their pixels are added.
    frame->pixel_count += static_cast<std::uint32_t>(rows.filled());
    // One memory block for every record and overflow block; value arrays get their own.
    std::size_t bytes = 0;
    for (std::int32_t r = 0; r < rows.rows(); ++r) {
      const std::int32_t n = rows.count(r);
      // Each row between the first and the last needs at least one run; an empty one rejects the
      // object.
      if (n == 0) throw VrFrameFault{kIllegalOffset};
      // Division rounded up: one run more than fits inline needs one block, and a row that fits
      // gives 0.
      const std::int32_t blocks = std::max(0, n - VR_FRAME_INLINE_RUNS + VR_FRAME_BLOCK_RUNS - 1) / VR_FRAME_BLOCK_RUNS;
      bytes += Align8(sizeof(FrameRecd)) + static_cast<std::size_t>(blocks) * Align8(sizeof(VrFrameBlock));
      frame->max_runs = std::max(frame->max_runs, n);
    }
    // Sized with the same rounding VrFrameAlloc applies, so the records and blocks below fit
    // without another block.
    NewChunk(frame, bytes);
    for (std::int32_t r = 0; r < rows.rows(); ++r) {
      auto* record = static_cast<FrameRecd*>(VrFrameAlloc(frame, sizeof(FrameRecd)));
      record->run_count = rows.count(r);
      void* back = record;
      VrFrameBlock** link = &record->overflow;
      for (std::int32_t k = 0; k < record->run_count; ++k) {
        // True at the first run past the inline ones and whenever a block is full. The new block
        // is linked before VrFrameRunAt looks for run k in it.
        if (k >= VR_FRAME_INLINE_RUNS && (k - VR_FRAME_INLINE_RUNS) % VR_FRAME_BLOCK_RUNS == 0) {
          auto* block = static_cast<VrFrameBlock*>(VrFrameAlloc(frame, sizeof(VrFrameBlock)));
          block->back = back;
          *link = block;
          link = &block->next;
          // The first block points back to the record, each later one to the block before it.
          back = block;
        }
        VrFrameRun* run = VrFrameRunAt(record, k);
        run->first = static_cast<std::uint16_t>(rows.row(r)[k].first);
        run->length = static_cast<std::uint16_t>(rows.row(r)[k].last - rows.row(r)[k].first + 1);
      }
      // Appended at the tail, so the list runs from the top row to the bottom row.
      record->prev = frame->last;
      (frame->last != nullptr ? frame->last->next : frame->first) = record;
      frame->last = record;
    }
    return frame;
  } catch (const VrStageNoMemory&) {
    failure = kNoMemory;
    code = ERR_NO_MEMORY;
  } catch (const VrFrameFault& fault) {
    failure = fault.text;
  }
  VrFreeFrame(frame);
  VrStageFail(__FILE__, __LINE__, code, failure);
  return nullptr;
}

// The caller provides room for all runs of the row; max_runs of the frame is enough. The spans
// share the value arrays, so new distances show through them, but a replaced array does not.
std::int32_t VrFrameRowSpans(FrameRecd* record, VrRowSpan* out) {
  if (record == nullptr) return 0;
  std::int32_t n = 0;
  VrForEachFrameRun(record, [&](VrFrameRun& run) {
    out[n++] = VrRowSpan{run.first, run.first + run.length - 1, run.values};
  });
  return n;
}

VrRowWindow::VrRowWindow(const VrFrame* frame) {
  const std::int32_t room = frame->max_runs;
  if (room <= kStaticSpans) {
    for (int i = 0; i < 3; ++i) lists_[i] = fixed_[i];
  } else {
    heap_ = VrStageAlloc<VrRowSpan>(3 * static_cast<std::size_t>(room));
    for (int i = 0; i < 3; ++i) lists_[i] = heap_ + static_cast<std::size_t>(i) * room;
  }
}

VrRowWindow::~VrRowWindow() { vrFree(heap_); }

// Moving one row down or up, two of the three rows are already held, so their lists change places
// and one row is read anew.
void VrRowWindow::Load(FrameRecd* record) {
  FrameRecd* const rows[3] = {record->prev, record, record->next};
  VrRowSpan* lists[3] = {nullptr, nullptr, nullptr};
  std::int32_t counts[3] = {0, 0, 0};
  bool taken[3] = {false, false, false};
  // At either end of the frame the held rows are forgotten, so a sweep starts with freshly read
  // spans.
  if (record->prev == nullptr || record->next == nullptr) rows_[0] = rows_[1] = rows_[2] = nullptr;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3 && rows[i] != nullptr; ++j) {
      if (taken[j] || rows_[j] != rows[i]) continue;
      lists[i] = lists_[j];
      counts[i] = counts_[j];
      taken[j] = true;
      break;
    }
  }
  // Runs after all reusable lists are claimed; otherwise a list still needed could be overwritten.
  // A missing neighbour gets a list with count 0.
  for (int i = 0; i < 3; ++i) {
    if (lists[i] != nullptr) continue;
    int j = 0;
    while (taken[j]) ++j;
    taken[j] = true;
    lists[i] = lists_[j];
    counts[i] = VrFrameRowSpans(rows[i], lists[i]);
  }
  for (int i = 0; i < 3; ++i) {
    lists_[i] = lists[i];
    counts_[i] = counts[i];
    rows_[i] = rows[i];
    cursors_[i].Reset(lists_[i], counts_[i]);
  }
}
