// Where figures live. A drawing imported or a scan vectorised makes figures by the hundred
// thousand, one allocation each; taken from malloc they land on fresh small pages, and on a
// virtual machine each such page costs a fault of several microseconds of the kernel's
// time. The figure heap cuts them instead from 2 MB chunks advised for huge pages, so that
// a few faults map them all.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace quillarc {

// Blocks of up to kLargestBlock bytes in steps of kGrain, cut from chunks of kChunkBytes
// (mapped on a chunk boundary and advised for huge pages). A released block goes onto its
// size's free list and is handed out again before the current chunk is cut further. When
// the last block is released, every chunk but the first goes back to the system. Larger
// requests go to the global allocator. Safe to use from several threads.
class FigureHeap {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kLargestBlock = 512;

  FigureHeap() = default;
  ~FigureHeap();
  FigureHeap(const FigureHeap&) = delete;
  FigureHeap& operator=(const FigureHeap&) = delete;

  // A block of at least size bytes, aligned to kGrain; throws std::bad_alloc when the
  // system gives no memory.
  void* Allocate(std::size_t size);
  // Gives back a block Allocate handed out for the same size; null is ignored.
  void Release(void* block, std::size_t size) noexcept;

  // Blocks handed out and not yet released (global-allocator ones not counted).
  std::size_t LiveBlocks() const;
  std::size_t ChunkCount() const;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void OpenChunk();
  void KeepFirstChunkOnly() noexcept;

  mutable std::mutex mutex_;
  std::vector<char*> chunks_;
  char* cursor_ = nullptr;  // the next uncut byte of the last chunk
  char* end_ = nullptr;
  FreeBlock* free_[kLargestBlock / kGrain] = {};
  std::size_t live_ = 0;
};

// The process's figure heap, from which CFigure's operator new takes every figure (except
// in sanitizer builds, where figures come from the global allocator so that the
// sanitizers see their misuse and leaks). Never destroyed, so figures freed late in the
// program's exit are still given back safely.
FigureHeap& TheFigureHeap();

}  // namespace quillarc
