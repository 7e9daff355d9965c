#include "objects/object_grabbing.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/rasterfile.h"
#include "database/engine_context.h"
#include "objects/stage.h"

namespace {

constexpr char kNoMemory[] = "VrObjectGrabber - Insufficient memory";
constexpr char kIllegal[] = "VrObjectGrabber - Indecipherable or illegal raster file";
constexpr std::int32_t kMaxCoordinate = 0xFFFF;

struct VrIllegalRaster {};

// One run of a row with the object and chain it belongs to.
struct RowEntry {
  std::int32_t first;
  std::int32_t last;
  VrObject* object;
  VrRunChain* chain;
};

// A row's runs. The array grows with the widest row met, up to the window's capacity (the
// most runs a row of the window can hold); a row beyond it is illegal.
class RowArray {
 public:
  explicit RowArray(std::int32_t capacity) : capacity_(capacity) {}
  RowArray(const RowArray&) = delete;
  RowArray& operator=(const RowArray&) = delete;
  ~RowArray() { KitFree(entries_); }

  void Clear() { count_ = 0; }
  void Push(std::int32_t first, std::int32_t last) {
    if (count_ == size_) Grow();
    entries_[count_++] = RowEntry{first, last, nullptr, nullptr};
  }
  void Swap(RowArray& other) {
    std::swap(entries_, other.entries_);
    std::swap(count_, other.count_);
    std::swap(size_, other.size_);
  }
  RowEntry& operator[](std::int32_t i) { return entries_[i]; }
  std::int32_t count() const { return count_; }
  void Truncate(std::int32_t n) { count_ = n; }

 private:
  void Grow() {
    if (size_ >= capacity_) throw VrIllegalRaster{};
    const std::int32_t size = std::min(capacity_, std::max<std::int32_t>(64, size_ * 2));
    void* grown = KitRealloc(entries_, static_cast<std::size_t>(size) * sizeof(RowEntry));
    if (grown == nullptr) throw VrStageNoMemory{};
    entries_ = static_cast<RowEntry*>(grown);
    size_ = size;
  }

  RowEntry* entries_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t size_ = 0;
  std::int32_t capacity_;
};

// The rows around the one being grabbed, as the source gave them (pairs of first column and
// column after the last), so that a white pixel between two runs can be judged by the white
// around it: rows are read ahead of the grabbed row and dropped once behind the reach.
class RowWindow {
 public:
  // The longest white channel, in rows, that a one-pixel gap may close across.
  static constexpr std::int32_t kReach = 32;

  explicit RowWindow(const VrRowSource& source) : source_(source) {}

  // Reads ahead to row + kReach; false when the source has no row `row`.
  bool Advance(std::int32_t row) {
    while (!ended_ && first_ + static_cast<std::int32_t>(rows_.size()) <= row + kReach) {
      const std::int32_t* runs = source_();
      if (runs == nullptr) {
        ended_ = true;
        break;
      }
      std::vector<std::int32_t> copy;
      for (const std::int32_t* r = runs; r[0] != -1; r += 2) copy.insert(copy.end(), {r[0], r[1]});
      rows_.push_back(std::move(copy));
    }
    while (first_ < row - kReach && !rows_.empty()) {
      rows_.pop_front();
      ++first_;
    }
    return row - first_ < static_cast<std::int32_t>(rows_.size());
  }
  const std::vector<std::int32_t>& Runs(std::int32_t row) const {
    return rows_[static_cast<std::size_t>(row - first_)];
  }

  // Whether pixel (x, row) is black; -1 for a row outside the window (above the first row or
  // below the last: open paper).
  int Black(std::int32_t x, std::int32_t row) const {
    if (row < first_ || row - first_ >= static_cast<std::int32_t>(rows_.size())) return -1;
    const std::vector<std::int32_t>& r = Runs(row);
    // The last run starting at or before x (runs come sorted; an unsorted row is refused when
    // it is grabbed, and a wrong answer here before that changes nothing).
    std::size_t lo = 0, hi = r.size() / 2;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (r[2 * mid] <= x) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo > 0 && x < r[2 * (lo - 1) + 1] ? 1 : 0;
  }

  // The length in rows, up to `limit`, of the narrow white channel through the white pixel
  // (x, row): the rows above and below where the white touching it stays at most two pixels
  // wide with black on both sides. A crack or a notch in one stroke is short; the white
  // between two strokes lying side by side runs along them.
  std::int32_t ChannelRows(std::int32_t x, std::int32_t row, std::int32_t limit) const {
    std::int32_t count = 1;
    for (const std::int32_t dy : {-1, 1}) {
      std::int32_t a = x, b = x;
      for (std::int32_t r = row + dy; count < limit; r += dy) {
        std::int32_t c = a - 1;
        while (c <= b + 1 && Black(c, r) != 0) ++c;
        if (c > b + 1) break;
        std::int32_t lo = c, hi = c;
        while (hi - lo < 2 && Black(lo - 1, r) == 0) --lo;
        while (hi - lo < 2 && Black(hi + 1, r) == 0) ++hi;
        if (hi - lo > 1 || Black(lo - 1, r) != 1 || Black(hi + 1, r) != 1) break;
        a = lo, b = hi;
        ++count;
      }
    }
    return count;
  }

 private:
  const VrRowSource& source_;
  std::deque<std::vector<std::int32_t>> rows_;
  std::int32_t first_ = 0;
  bool ended_ = false;
};

class Grabber {
 public:
  Grabber(VrObjectSet* set, std::int32_t capacity) : set_(set), current_(capacity), previous_(capacity) {}

  void Row(RowWindow& window, std::int32_t row) {
    const std::vector<std::int32_t>& runs = window.Runs(row);
    if (runs.empty()) return;
    if (row > set_->max_y) throw VrIllegalRaster{};
    ReadRuns(window, row);
    if (last_row_ != row - 1) previous_.Clear();
    Connect(row);
    current_.Swap(previous_);
    last_row_ = row;
  }

 private:
  // Copies the runs, checking them against the window, and closes one-pixel gaps that are
  // noise: a white pixel between two runs becomes black unless it lies in a narrow white
  // channel running on for more rows than the two runs and the pixel are wide together. Such
  // a channel parts two strokes lying side by side, and stays white as the white row between
  // two horizontal strokes does; pinholes, cracks and notches of a ragged edge are closed.
  // Empty pairs (first column equal to the end) are skipped: decoders emit them at a row's
  // end.
  void ReadRuns(RowWindow& window, std::int32_t row) {
    current_.Clear();
    const std::vector<std::int32_t>& runs = window.Runs(row);
    std::int32_t previous_length = 0;
    for (std::size_t k = 0; k < runs.size(); k += 2) {
      const std::int32_t first = runs[k];
      const std::int32_t last = runs[k + 1] - 1;
      if (last == first - 1 && first >= 0) continue;  // an empty pair holds no pixel
      if (first < set_->min_x || last < first || last > set_->max_x) throw VrIllegalRaster{};
      const std::int32_t n = current_.count();
      if (n > 0 && first <= current_[n - 1].last) throw VrIllegalRaster{};
      const std::int32_t length = last - first + 1;
      // Abutting runs (a source may split a stretch of black) are one run: as two they would
      // start two objects where nothing above joins them.
      if (n > 0 && first == current_[n - 1].last + 1) {
        current_[n - 1].last = last;
        previous_length += length;
        continue;
      }
      const std::int32_t span = std::min(RowWindow::kReach, previous_length + 1 + length);
      if (n > 0 && first - current_[n - 1].last == 2 && window.ChannelRows(first - 1, row, span + 1) <= span) {
        current_[n - 1].last = last;
      } else {
        current_.Push(first, last);
      }
      previous_length = length;
    }
  }

  void Connect(std::int32_t row) {
    std::int32_t ci = 0;
    std::int32_t pi = 0;
    while (ci < current_.count()) {
      RowEntry& c = current_[ci];
      if (pi >= previous_.count() || c.last + 1 < previous_[pi].first) {
        if (c.object == nullptr) NewObject(c, row);
        ++ci;
        continue;
      }
      RowEntry& p = previous_[pi];
      if (p.last < c.first - 1) {
        ++pi;
        continue;
      }
      if (c.object != nullptr) {
        if (c.object != p.object) Merge(c.object, p.object, pi, ci);
      } else if (p.chain->last_row < row) {
        Continue(p, c, row);
      } else {
        Branch(p, c, row);
      }
      if (p.last < c.last) {
        ++pi;
      } else {
        ++ci;
      }
    }
  }

  static VrRunChain* NewChain(VrObject* object, std::int32_t row, const RowEntry& run) {
    auto* chain = VrStageAlloc<VrRunChain>();
    chain->prev = object->last_chain;
    if (object->last_chain != nullptr) {
      object->last_chain->next = chain;
    } else {
      object->first_chain = chain;
    }
    object->last_chain = chain;
    chain->first_row = chain->last_row = row;
    chain->first_block = chain->current_block = VrStageAlloc<VrRunBlock>();
    chain->first_block->run[0][0] = run.first;
    chain->first_block->run[0][1] = run.last - run.first + 1;
    return chain;
  }

  void NewObject(RowEntry& c, std::int32_t row) {
    auto* object = VrStageAlloc<VrObject>();
    object->prev = tail_;
    if (tail_ != nullptr) {
      tail_->next = object;
    } else {
      set_->objects = object;
    }
    tail_ = object;
    ++set_->count;
    object->pixel_count = c.last - c.first + 1;
    object->min_col = c.first;
    object->max_col = c.last;
    object->first_row = object->last_row = row;
    c.object = object;
    c.chain = NewChain(object, row, c);
  }

  void Continue(const RowEntry& p, RowEntry& c, std::int32_t row) {
    VrRunChain* chain = p.chain;
    const std::int32_t slot = (row - chain->first_row) % VR_RUN_BLOCK_SLOTS;
    if (slot == 0) {
      auto* block = VrStageAlloc<VrRunBlock>();
      block->prev = chain->current_block;
      chain->current_block->next = block;
      chain->current_block = block;
    }
    chain->current_block->run[slot][0] = c.first;
    chain->current_block->run[slot][1] = c.last - c.first + 1;
    chain->last_row = row;
    Extend(p.object, c, row);
    c.object = p.object;
    c.chain = chain;
  }

  void Branch(const RowEntry& p, RowEntry& c, std::int32_t row) {
    c.chain = NewChain(p.object, row, c);
    Extend(p.object, c, row);
    c.object = p.object;
  }

  static void Extend(VrObject* object, const RowEntry& c, std::int32_t row) {
    object->pixel_count += c.last - c.first + 1;
    object->min_col = std::min(object->min_col, c.first);
    object->max_col = std::max(object->max_col, c.last);
    object->last_row = row;
  }

  // Moves `gone`'s chains into `kept` and frees `gone`.
  void Merge(VrObject* kept, VrObject* gone, std::int32_t pi, std::int32_t ci) {
    if (gone->first_chain != nullptr) {
      gone->first_chain->prev = kept->last_chain;
      kept->last_chain->next = gone->first_chain;
      kept->last_chain = gone->last_chain;
    }
    kept->pixel_count += gone->pixel_count;
    kept->min_col = std::min(kept->min_col, gone->min_col);
    kept->max_col = std::max(kept->max_col, gone->max_col);
    kept->first_row = std::min(kept->first_row, gone->first_row);
    kept->last_row = std::max(kept->last_row, gone->last_row);
    for (std::int32_t j = pi; j < previous_.count(); ++j) {
      if (previous_[j].object == gone) previous_[j].object = kept;
    }
    for (std::int32_t k = 0; k < ci; ++k) {
      if (current_[k].object == gone) current_[k].object = kept;
    }
    (gone->prev != nullptr ? gone->prev->next : set_->objects) = gone->next;
    (gone->next != nullptr ? gone->next->prev : tail_) = gone->prev;
    vrFree(gone);
    --set_->count;
  }

  VrObjectSet* set_;
  VrObject* tail_ = nullptr;
  RowArray current_;
  RowArray previous_;
  std::int32_t last_row_ = -2;
};

}  // namespace

void VrFreeObject(VrObject* object) {
  if (object == nullptr) return;
  for (VrRunChain* chain = object->first_chain; chain != nullptr;) {
    for (VrRunBlock* block = chain->first_block; block != nullptr;) {
      VrRunBlock* next = block->next;
      vrFree(block);
      block = next;
    }
    VrRunChain* next = chain->next;
    vrFree(chain);
    chain = next;
  }
  vrFree(object);
}

void VrFreeObjectList(VrObject* first) {
  while (first != nullptr) {
    VrObject* next = first->next;
    VrFreeObject(first);
    first = next;
  }
}

void VrFreeObjectSet(VrObjectSet* set) {
  if (set == nullptr) return;
  VrFreeObjectList(set->objects);
  VrFreeObjectList(set->secondary);
  vrFree(set);
}

VrObjectSet* VrObjectGrabber(const VrRowSource& source, std::int32_t min_x, std::int32_t min_y, std::int32_t max_x,
                             std::int32_t max_y, double resolution) {
  VrObjectSet* set = nullptr;
  int code = 0;
  try {
    if (min_x < 0 || min_y < 0 || max_x < min_x || max_y < min_y || max_x > kMaxCoordinate || max_y > kMaxCoordinate) {
      throw VrIllegalRaster{};
    }
    set = VrStageAlloc<VrObjectSet>();
    set->min_x = min_x;
    set->max_x = max_x;
    set->min_y = min_y;
    set->max_y = max_y;
    set->resolution = resolution;
    Grabber grabber(set, max_x - min_x + 2);
    RowWindow window(source);
    for (std::int32_t row = 0; window.Advance(row); ++row) grabber.Row(window, row);
  } catch (const VrStageNoMemory&) {
    code = ERR_NO_MEMORY;
  } catch (const VrIllegalRaster&) {
    code = VR_ERR_ILLEGAL_RASTER;
  } catch (...) {
    VrFreeObjectSet(set);
    throw;
  }
  if (code != 0) {
    VrFreeObjectSet(set);
    VrStageFail(__FILE__, __LINE__, code, code == ERR_NO_MEMORY ? kNoMemory : kIllegal);
    return nullptr;
  }
  if (set->count == 0) {
    VrFreeObjectSet(set);
    return nullptr;
  }
  return set;
}

VrObjectSet* VrObjectGrabberImage(rastImage image) {
  gExtents bounds{};
  if (!rastGetImageBounds(image, &bounds)) {
    VrStageFail(__FILE__, __LINE__, VR_ERR_ILLEGAL_RASTER, kIllegal);
    return nullptr;
  }
  const auto min_x = static_cast<std::int32_t>(bounds.xmin);
  const auto min_y = static_cast<std::int32_t>(bounds.ymin);
  const auto max_x = static_cast<std::int32_t>(bounds.xmax);
  const auto max_y = static_cast<std::int32_t>(bounds.ymax);
  if (max_x <= min_x || max_y <= min_y) return nullptr;
  double dpi = rastGetImageColumnDPI(image);
  if (dpi == 0) dpi = 200;
  std::int32_t* line = alloc_sline(max_x);
  if (line == nullptr) {
    VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
    return nullptr;
  }
  VrScopeGuard release([line] { free_sline(line); });
  std::int32_t row = 0;
  const VrRowSource rows = [&]() -> const std::int32_t* {
    if (row >= max_y) return nullptr;
    if (row % 256 == 0) VrHeartbeat();
    rastGetRowRuns(image, row++, 0, max_x - 1, line);
    return line;
  };
  return VrObjectGrabber(rows, min_x, min_y, max_x, max_y, dpi);
}

VrObjectSet* VrObjectGrabberFile(std::FILE* file, int type) {
  rastkit::RastFileContext context;
  context.stream = file;
  std::unique_ptr<rastkit::RastRowDecoder> decoder;
  if (file != nullptr && type >= 0 && type <= rastkit::RAST_FORMAT_LAST) {
    decoder = rastkit::RastRowDecoder::Open(context, type);
  }
  if (decoder == nullptr) {
    VrStageFail(__FILE__, __LINE__, VR_ERR_ILLEGAL_RASTER, kIllegal);
    return nullptr;
  }
  const std::int32_t width = decoder->width();
  const std::int32_t height = decoder->height();
  double dpi = decoder->xdpi();
  if (dpi == 0) dpi = 200;
  // A decoding error ends the rows; the set read so far is dropped, never handed on.
  const VrRowSource rows = [&]() -> const std::int32_t* { return decoder->NextRow(); };
  VrObjectSet* set = VrObjectGrabber(rows, 0, 0, width, height, dpi);
  if (context.status < 0) {
    VrFreeObjectSet(set);
    const bool memory = context.status == rastkit::RAST_NO_MEMORY;
    VrStageFail(__FILE__, __LINE__, memory ? ERR_NO_MEMORY : VR_ERR_ILLEGAL_RASTER, memory ? kNoMemory : kIllegal);
    return nullptr;
  }
  return set;
}
