// A work list of plain entries in the raster kit's accounted memory, grown 100 entries at a
// time. When growing fails the list drops what it holds and starts again empty, so a pass
// that runs out of memory goes on with fewer entries instead of failing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rastkit/kitalloc.h"

template <class T>
class VrGrowList {
 public:
  static constexpr std::int32_t kStep = 100;

  VrGrowList() = default;
  VrGrowList(const VrGrowList&) = delete;
  VrGrowList& operator=(const VrGrowList&) = delete;
  ~VrGrowList() { Clear(); }

  // 1 when there is room for one more entry; 0 when growing failed (the list is then empty
  // and holds no storage).
  int Grow() {
    if (count_ < capacity_) return 1;
    const std::size_t bytes = static_cast<std::size_t>(capacity_ + kStep) * sizeof(T);
    void* grown = KitRealloc(entries_, bytes);
    if (grown == nullptr) {
      Clear();
      return 0;
    }
    entries_ = static_cast<T*>(grown);
    capacity_ += kStep;
    return 1;
  }
  // Appends when there is room (Grow); 0 when the entry was not added.
  int Append(const T& entry) {
    if (Grow() == 0) return 0;
    entries_[count_++] = entry;
    return 1;
  }
  void Clear() {
    KitFree(entries_);
    entries_ = nullptr;
    count_ = capacity_ = 0;
  }

  T* data() { return entries_; }
  T& operator[](std::int32_t i) { return entries_[i]; }
  const T& operator[](std::int32_t i) const { return entries_[i]; }
  std::int32_t size() const { return count_; }
  std::int32_t capacity() const { return capacity_; }

 private:
  T* entries_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

// The list's growth step as a free function.
template <class T>
int GrowList(VrGrowList<T>* list) {
  return list->Grow();
}
