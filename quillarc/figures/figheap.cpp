#include "figures/figheap.h"

#include <sys/mman.h>

#include <new>

#include "figures/figure.h"
#include "qbase/memory.h"

namespace quillarc {

namespace {

// A chunk starts on a huge-page boundary (it is one huge page long), so that a huge
// page backs all of it.
char* MapChunk() {
  static_assert(FigureHeap::kChunkBytes == qbase::kHugePageBytes);
  void* chunk = qbase::MapOnHugePageBoundary(FigureHeap::kChunkBytes, PROT_READ | PROT_WRITE);
  if (!chunk) throw std::bad_alloc();
  madvise(chunk, FigureHeap::kChunkBytes, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
  return static_cast<char*>(chunk);
}

std::size_t SizeClass(std::size_t size) { return size == 0 ? 0 : (size - 1) / FigureHeap::kGrain; }

}  // namespace

FigureHeap::~FigureHeap() {
  for (char* chunk : chunks_) munmap(chunk, kChunkBytes);
}

void* FigureHeap::Allocate(std::size_t size) {
  if (size > kLargestBlock) return ::operator new(size);
  const std::size_t kind = SizeClass(size);
  std::lock_guard<std::mutex> lock(mutex_);
  void* block;
  if (FreeBlock* head = free_[kind]) {
    free_[kind] = head->next;
    block = head;
  } else {
    const std::size_t bytes = (kind + 1) * kGrain;
    if (static_cast<std::size_t>(end_ - cursor_) < bytes) OpenChunk();
    block = cursor_;
    cursor_ += bytes;
  }
  ++live_;
  return block;
}

void FigureHeap::Release(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size > kLargestBlock) {
    ::operator delete(block);
    return;
  }
  const std::size_t kind = SizeClass(size);
  std::lock_guard<std::mutex> lock(mutex_);
  free_[kind] = new (block) FreeBlock{free_[kind]};
  if (--live_ == 0) KeepFirstChunkOnly();
}

std::size_t FigureHeap::LiveBlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

std::size_t FigureHeap::ChunkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_.size();
}

void FigureHeap::OpenChunk() {
  chunks_.reserve(chunks_.size() + 1);  // before the mapping, so that a throw leaks nothing
  char* chunk = MapChunk();
  chunks_.push_back(chunk);
  cursor_ = chunk;
  end_ = chunk + kChunkBytes;
}

// With no block alive the free lists only point into the chunks: they are emptied, and
// the first chunk is cut again from its start.
void FigureHeap::KeepFirstChunkOnly() noexcept {
  for (FreeBlock*& head : free_) head = nullptr;
  for (std::size_t i = 1; i < chunks_.size(); ++i) munmap(chunks_[i], kChunkBytes);
  chunks_.resize(1);
  cursor_ = chunks_[0];
  end_ = cursor_ + kChunkBytes;
}

FigureHeap& TheFigureHeap() {
  static FigureHeap* heap = new FigureHeap;
  return *heap;
}

void* CFigure::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

#if defined(__SANITIZE_ADDRESS__)
void* CFigure::operator new(std::size_t size) { return ::operator new(size); }
void CFigure::operator delete(void* figure, std::size_t) noexcept { ::operator delete(figure); }
#else
void* CFigure::operator new(std::size_t size) { return TheFigureHeap().Allocate(size); }
void CFigure::operator delete(void* figure, std::size_t size) noexcept { TheFigureHeap().Release(figure, size); }
#endif

}  // namespace quillarc
