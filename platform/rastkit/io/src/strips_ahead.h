// The rows of a page's G4 strips decoded ahead of its reader by worker threads, a block of
// strips at a time: strips are coded independently of each other, so a page of many strips
// decodes on several cores while the reader takes its rows in order.
//
// A strip is held only when every row asked of it decoded; a strip that cannot be read, is
// empty, ends early or holds bad data is left to the reader's own decoder, which reports it
// as it always did. A page goes over in a few large blocks (each hand-over may wake a
// thread), a block's coded bytes bounded; workers stay a few blocks ahead of the reader, so
// a page of dense noise holds no more than those blocks' run lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "rastkit/ccitt.h"

namespace rastkit {

class StripsAhead {
 public:
  struct Strip {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // bytes inside the file
    std::uint32_t rows = 0;  // rows the reader takes from it
  };

  // Workers for the strips of a page of `width` read from file descriptor fd (read with
  // pread, so the stream's own position is left alone). Null when no worker can start.
  static std::unique_ptr<StripsAhead> Start(int fd, std::vector<Strip> strips, std::int32_t width, bool reversed,
                                            unsigned workers);
  ~StripsAhead();
  StripsAhead(const StripsAhead&) = delete;
  StripsAhead& operator=(const StripsAhead&) = delete;

  // Whether strip s is held, once its block is decoded; strips are asked for in order.
  bool Holds(std::uint32_t s);
  // The run list (ended by -1, -1) of row r of a held strip s; null past its rows.
  const std::int32_t* Row(std::uint32_t s, std::uint32_t r) const;

 private:
  struct alignas(128) Block {
    std::atomic<bool> done{false};
    std::vector<std::int32_t> runs;      // the rows' run lists, one after the other
    std::vector<std::size_t> rowStarts;  // where each row starts in runs
    std::vector<std::size_t> firstRow;   // per strip of the block: its first row in rowStarts
    std::vector<bool> held;
  };

  StripsAhead(int fd, std::vector<Strip> strips, std::int32_t width, bool reversed);
  void Work();
  void Decode(std::uint32_t b, CcittDecoder& decoder, std::vector<std::uint8_t>& bytes, RunList& row);

  int fd_;
  std::vector<Strip> strips_;
  std::int32_t width_;
  bool reversed_;
  std::vector<std::uint32_t> blockStart_;  // each block's first strip, then the strip count
  std::vector<std::uint32_t> stripBlock_;  // the block of each strip
  std::uint32_t blockCount_;
  std::unique_ptr<Block[]> blocks_;
  std::atomic<std::uint32_t> next_{0};     // the next block a worker takes
  std::atomic<std::uint32_t> reading_{0};  // the block the reader is on
  std::atomic<bool> stop_{false};
  std::uint32_t window_ = 0;  // blocks a worker may run ahead of the reader
  std::vector<std::thread> workers_;
};

}  // namespace rastkit
