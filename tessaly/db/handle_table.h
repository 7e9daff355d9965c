// A hash table keyed by 64-bit handles, in one array with open addressing: a
// large drawing enters millions of handles, which node-based containers would
// allocate one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessaly {

struct NoValue {};

template <class Value = NoValue>
class HandleTable {
 public:
  std::size_t size() const { return size_; }

  void clear() {
    for (Slot& s : slots_) s.key = kEmpty;
    size_ = 0;
    hasEmptyKey_ = false;
  }

  // Room for n handles without growing.
  void reserve(std::size_t n) {
    if (n > capacityFor(slots_.size())) rehash(n + n / 4 + 16);
  }

  // Enters the handle with the value, as the standard containers do: the entry,
  // and false (the old value kept) when the handle was there.
  std::pair<const Value*, bool> emplace(uint64_t key, const Value& value = Value{}) {
    if (key == kEmpty) {
      if (hasEmptyKey_) return {&emptyKeyValue_, false};
      hasEmptyKey_ = true;
      emptyKeyValue_ = value;
      ++size_;
      return {&emptyKeyValue_, true};
    }
    if (size_ + 1 > capacityFor(slots_.size())) rehash(slots_.size() * 2 + 16);
    Slot& s = slotOf(key);
    if (s.key == key) return {&s.value, false};
    s.key = key;
    s.value = value;
    ++size_;
    return {&s.value, true};
  }
  std::pair<const Value*, bool> insert(uint64_t key) { return emplace(key); }

  const Value* find(uint64_t key) const {
    if (key == kEmpty) return hasEmptyKey_ ? &emptyKeyValue_ : nullptr;
    if (slots_.empty()) return nullptr;
    const Slot& s = const_cast<HandleTable*>(this)->slotOf(key);
    return s.key == key ? &s.value : nullptr;
  }
  std::size_t count(uint64_t key) const { return find(key) ? 1 : 0; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Slot {
    uint64_t key = kEmpty;
    [[no_unique_address]] Value value{};
  };

  // At most four entries in five places keeps the probe runs short.
  static std::size_t capacityFor(std::size_t places) { return places - places / 5; }

  // The place holding the key, or the empty place where it belongs. Handles come
  // in runs, so the key is mixed before it picks a place.
  Slot& slotOf(uint64_t key) {
    uint64_t h = key;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    std::size_t n = slots_.size();
    std::size_t i = static_cast<std::size_t>((static_cast<unsigned __int128>(h) * n) >> 64);
    while (slots_[i].key != key && slots_[i].key != kEmpty) i = i + 1 == n ? 0 : i + 1;
    return slots_[i];
  }

  void rehash(std::size_t places) {
    std::vector<Slot> old(places);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.key != kEmpty) slotOf(s.key) = s;
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  bool hasEmptyKey_ = false;
  Value emptyKeyValue_{};
};

}  // namespace tessaly
