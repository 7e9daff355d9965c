#include "strips_ahead.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>

#include "qbase/files.h"

namespace rastkit {

namespace {

// A page is handed from the workers to the reader in about this many blocks of strips: each
// hand-over may wake a thread, so few and large blocks cost least...
constexpr std::uint32_t kPageBlocks = 8;
// ...yet a block holds at least this many rows, so a small page is not cut finer...
constexpr std::uint32_t kBlockRows = 256;
// ...and at most about this many bytes of coded strips, so that a page of dense noise (whose
// run lists take several times its coded bytes) still holds little ahead of the reader.
constexpr std::uint64_t kBlockBytes = 256 * 1024;
// Gaps between a block's strips read along with them rather than read around.
constexpr std::uint64_t kSpanSlack = 64 * 1024;

// The run lists of blocks read, kept for the blocks of the pages to come: fresh memory
// costs more than decoding into it; two pages' worth of blocks are kept.
constexpr std::size_t kSpareBlocks = 16;
std::mutex spareMutex;
std::vector<std::vector<std::int32_t>> spareRuns;

std::vector<std::int32_t> TakeSpareRuns() {
  std::lock_guard lock(spareMutex);
  if (spareRuns.empty()) return {};
  std::vector<std::int32_t> runs = std::move(spareRuns.back());
  spareRuns.pop_back();
  return runs;
}

void GiveSpareRuns(std::vector<std::int32_t>&& runs) {
  if (runs.capacity() == 0) return;
  runs.clear();
  std::lock_guard lock(spareMutex);
  if (spareRuns.size() < kSpareBlocks) spareRuns.push_back(std::move(runs));
  runs = {};
}

}  // namespace

StripsAhead::StripsAhead(int fd, std::vector<Strip> strips, std::int32_t width, bool reversed)
    : fd_(fd), strips_(std::move(strips)), width_(width), reversed_(reversed) {
  std::uint64_t pageRows = 0;
  for (const Strip& s : strips_) pageRows += s.rows;
  const std::uint64_t blockRows = std::max<std::uint64_t>(kBlockRows, (pageRows + kPageBlocks - 1) / kPageBlocks);
  // Strips gather into a block until it holds blockRows rows or kBlockBytes coded bytes.
  stripBlock_.resize(strips_.size());
  blockStart_.push_back(0);
  std::uint64_t rows = 0, bytes = 0;
  for (std::uint32_t s = 0; s < strips_.size(); ++s) {
    if (s > 0 && (rows >= blockRows || bytes >= kBlockBytes)) {
      blockStart_.push_back(s);
      rows = bytes = 0;
    }
    stripBlock_[s] = static_cast<std::uint32_t>(blockStart_.size() - 1);
    rows += strips_[s].rows;
    bytes += strips_[s].size;
  }
  blockCount_ = static_cast<std::uint32_t>(blockStart_.size());
  blockStart_.push_back(static_cast<std::uint32_t>(strips_.size()));
  blocks_.reset(new Block[blockCount_]);
}

std::unique_ptr<StripsAhead> StripsAhead::Start(int fd, std::vector<Strip> strips, std::int32_t width, bool reversed,
                                                unsigned workers) {
  if (fd < 0 || workers == 0 || width <= 0 || strips.size() < 2) return nullptr;
  std::unique_ptr<StripsAhead> ahead;
  try {
    ahead.reset(new StripsAhead(fd, std::move(strips), width, reversed));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ahead->window_ = 2 * workers + 2;
  for (unsigned i = 0; i < workers; ++i) {
    try {
      ahead->workers_.emplace_back([a = ahead.get()] { a->Work(); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (ahead->workers_.empty()) return nullptr;
  return ahead;
}

StripsAhead::~StripsAhead() {
  stop_.store(true);
  reading_.fetch_add(1);  // wakes the workers waiting for the reader
  reading_.notify_all();
  for (std::thread& t : workers_) t.join();
  for (std::uint32_t b = 0; b < blockCount_; ++b) GiveSpareRuns(std::move(blocks_[b].runs));
}

void StripsAhead::Work() {
  try {
    CcittDecoder decoder({}, width_, {CcittCoding::kT6, false, reversed_});
    std::vector<std::uint8_t> bytes;
    RunList row;
    for (;;) {
      const std::uint32_t b = next_.fetch_add(1);
      if (b >= blockCount_) return;
      for (std::uint32_t r = reading_.load(); b >= r + window_ && !stop_.load(); r = reading_.load()) reading_.wait(r);
      if (stop_.load()) return;
      Decode(b, decoder, bytes, row);
      blocks_[b].done.store(true, std::memory_order_release);
      blocks_[b].done.notify_all();
    }
  } catch (const std::exception&) {
    // Blocks not taken are never done: a reader waiting for one would wait for ever, so
    // every block from here on is given up (the reader decodes those strips itself).
  }
  for (std::uint32_t b = next_.fetch_add(blockCount_); b < blockCount_; ++b) {
    blocks_[b].done.store(true, std::memory_order_release);
    blocks_[b].done.notify_all();
  }
}

void StripsAhead::Decode(std::uint32_t b, CcittDecoder& decoder, std::vector<std::uint8_t>& bytes, RunList& row) {
  // Decoded into the worker's own lists first: the blocks lie side by side, and lists
  // growing inside them would share cache lines between the workers.
  const std::uint32_t first = blockStart_[b];
  const std::uint32_t end = blockStart_[b + 1];
  std::vector<std::int32_t> runs;
  std::vector<std::size_t> rowStarts, firstRow;
  std::vector<bool> held;
  try {
    runs = TakeSpareRuns();
    firstRow.assign(end - first, 0);
    held.assign(end - first, false);
    // The block's strips in one read when they lie close together (as writers lay them out,
    // one after the other), else one read a strip.
    std::uint64_t low = UINT64_MAX, high = 0, total = 0;
    for (std::uint32_t s = first; s < end; ++s) {
      const Strip& strip = strips_[s];
      if (strip.size == 0 || strip.rows == 0) continue;
      low = std::min(low, strip.offset);
      high = std::max(high, strip.offset + strip.size);
      total += strip.size;
    }
    bool together = total > 0 && high - low <= 2 * total + kSpanSlack;
    if (together) {
      bytes.resize(static_cast<std::size_t>(high - low));
      together = qbase::ReadFileAt(fd_, low, bytes.data(), bytes.size());
    }
    for (std::uint32_t s = first; s < end; ++s) {
      const Strip& strip = strips_[s];
      firstRow[s - first] = rowStarts.size();
      if (strip.size == 0 || strip.rows == 0) continue;
      std::span<const std::uint8_t> data;
      if (together) {
        data = {bytes.data() + (strip.offset - low), static_cast<std::size_t>(strip.size)};
      } else {
        bytes.resize(static_cast<std::size_t>(strip.size));
        if (!qbase::ReadFileAt(fd_, strip.offset, bytes.data(), bytes.size())) continue;
        data = bytes;
      }
      decoder.Restart(data);
      const std::size_t runsBefore = runs.size(), rowsBefore = rowStarts.size();
      std::uint32_t r = 0;
      for (; r < strip.rows && decoder.DecodeRuns(row) == CcittRowResult::kRow; ++r) {
        rowStarts.push_back(runs.size());
        runs.insert(runs.end(), row.begin(), row.end());
      }
      if (r < strip.rows) {
        runs.resize(runsBefore);
        rowStarts.resize(rowsBefore);
        continue;
      }
      held[s - first] = true;
    }
  } catch (const std::exception&) {  // out of memory: the reader decodes these strips itself
    held.assign(held.size(), false);
  }
  Block& block = blocks_[b];
  block.runs = std::move(runs);
  block.rowStarts = std::move(rowStarts);
  block.firstRow = std::move(firstRow);
  block.held = std::move(held);
}

bool StripsAhead::Holds(std::uint32_t s) {
  if (s >= strips_.size()) return false;
  const std::uint32_t b = stripBlock_[s];
  if (b != reading_.load()) {
    // The reader has moved on: the blocks before are done with.
    for (std::uint32_t k = reading_.load(); k < b; ++k) {
      if (!blocks_[k].done.load(std::memory_order_acquire)) break;
      GiveSpareRuns(std::move(blocks_[k].runs));
    }
    reading_.store(b);
    reading_.notify_all();
  }
  Block& block = blocks_[b];
  while (!block.done.load(std::memory_order_acquire)) block.done.wait(false, std::memory_order_acquire);
  const std::uint32_t i = s - blockStart_[b];
  return i < block.held.size() && block.held[i];
}

const std::int32_t* StripsAhead::Row(std::uint32_t s, std::uint32_t r) const {
  if (s >= strips_.size() || r >= strips_[s].rows) return nullptr;
  const std::uint32_t b = stripBlock_[s];
  const Block& block = blocks_[b];
  const std::uint32_t i = s - blockStart_[b];
  if (i >= block.held.size() || !block.held[i]) return nullptr;
  return block.runs.data() + block.rowStarts[block.firstRow[i] + r];
}

}  // namespace rastkit
