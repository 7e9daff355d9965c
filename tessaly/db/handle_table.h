// A table keyed by 64-bit handles: a large drawing enters millions of handles,
// which node-based containers would allocate one by one. Drawings number their
// handles densely from near zero, and handles given out later follow on, so
// once a table is told how many handles to expect, those below about twice
// that number go into arrays indexed by the handle: filled one after another
// and found without a probe. The others go into a hash table in one array with
// open addressing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaly {

struct NoValue {};

template <class Value = NoValue>
class HandleTable {
 public:
  std::size_t size() const { return size_; }

  void clear() {
    std::fill(denseUsed_.begin(), denseUsed_.end(), uint8_t{0});
    for (Slot& s : slots_) s.key = kEmpty;
    size_ = 0;
    hasEmptyKey_ = false;
  }

  // Expects about n handles: those below 2n + kDenseMinimum are kept by index
  // from now on (the hashed ones among them move there).
  void reserve(std::size_t n) {
    const uint64_t limit = 2 * uint64_t{n} + kDenseMinimum;
    if (limit <= denseLimit_) return;
    denseLimit_ = limit;
    std::vector<Slot> hashed;
    hashed.swap(slots_);
    for (const Slot& s : hashed)
      if (s.key != kEmpty) {
        --size_;
        emplace(s.key, s.value);
      }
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
    if (key < denseLimit_) {
      const std::size_t at = static_cast<std::size_t>(key);
      if (at >= denseUsed_.size()) growDense(at);
      if (denseUsed_[at]) return {denseValue(at), false};
      denseUsed_[at] = 1;
      if constexpr (kHoldsValues) denseValues_[at] = value;
      ++size_;
      return {denseValue(at), true};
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
    if (key < denseLimit_) {
      const std::size_t at = static_cast<std::size_t>(key);
      return at < denseUsed_.size() && denseUsed_[at] ? denseValue(at) : nullptr;
    }
    if (slots_.empty()) return nullptr;
    const Slot& s = const_cast<HandleTable*>(this)->slotOf(key);
    return s.key == key ? &s.value : nullptr;
  }
  std::size_t count(uint64_t key) const { return find(key) ? 1 : 0; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static constexpr uint64_t kDenseMinimum = 4096;
  static constexpr bool kHoldsValues = !std::is_same_v<Value, NoValue>;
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

  // The dense arrays grow by doubling up to the limit, so that a run of
  // handles given out one after another costs few copies.
  void growDense(std::size_t at) {
    std::size_t size = std::max<std::size_t>({at + 1, denseUsed_.size() * 2, 1024});
    size = std::min<std::size_t>(size, static_cast<std::size_t>(denseLimit_));
    denseUsed_.resize(size);
    if constexpr (kHoldsValues) denseValues_.resize(size);
  }
  const Value* denseValue(std::size_t at) const {
    if constexpr (kHoldsValues)
      return &denseValues_[at];
    else
      return &emptyKeyValue_;
  }

  void rehash(std::size_t places) {
    std::vector<Slot> old(places);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.key != kEmpty) slotOf(s.key) = s;
  }

  uint64_t denseLimit_ = 0;
  std::vector<uint8_t> denseUsed_;
  std::vector<Value> denseValues_;  // empty for a set
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  bool hasEmptyKey_ = false;
  Value emptyKeyValue_{};
};

}  // namespace tessaly
