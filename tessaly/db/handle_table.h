// A table keyed by 64-bit handles: a large drawing enters millions of handles,
// which node-based containers would allocate one by one. Handles come in runs
// (a drawing numbers its objects one after another, and handles given out
// later follow on), so once a table is told how many handles to expect, it
// keeps them in pages of kPageKeys consecutive handles, indexed by the handle:
// a run fills a page in order and is found without a probe. Handles beyond the
// pages allowed for that number (scattered ones, whose pages would stay nearly
// empty) go into a hash table in one array with open addressing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tessaly {

struct NoValue {};

template <class Value = NoValue>
class HandleTable {
 public:
  std::size_t size() const { return size_; }

  void clear() {
    for (std::size_t page : pagesTaken_) std::memset(pages_[page]->used, 0, sizeof pages_[page]->used);
    for (Slot& s : slots_) s.key = kEmpty;
    size_ = 0;
    hasEmptyKey_ = false;
  }

  // Expects about n handles: from now on the handles below 64n + 2^20 go into
  // pages, at most n / 256 + 16 of them, so that the pages hold 256 handles
  // each on average however the handles lie. What was held is entered again.
  void reserve(std::size_t n) {
    const uint64_t limit = 64 * uint64_t{n} + (uint64_t{1} << 20);
    if (limit <= pageLimit_) return;
    std::vector<std::pair<uint64_t, Value>> held;
    for (std::size_t page : pagesTaken_)
      for (std::size_t k = 0; k < kPageKeys; ++k)
        if (pages_[page]->used[k]) held.emplace_back(page * kPageKeys + k, pages_[page]->values[k]);
    for (const Slot& s : slots_)
      if (s.key != kEmpty) held.emplace_back(s.key, s.value);
    size_ -= held.size();
    slots_.clear();
    pagesTaken_.clear();
    pages_.clear();
    hashedBelowLimit_ = false;
    pageLimit_ = limit;
    pages_.resize(static_cast<std::size_t>(limit / kPageKeys));
    pageBudget_ = n / 256 + 16;
    for (const auto& [key, value] : held) emplace(key, value);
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
    if (Page* page = pageOf(key, true)) {
      const std::size_t k = static_cast<std::size_t>(key % kPageKeys);
      if (page->used[k]) return {&page->values[k], false};
      page->used[k] = 1;
      page->values[k] = value;
      ++size_;
      return {&page->values[k], true};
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
    if (const Page* page = const_cast<HandleTable*>(this)->pageOf(key, false)) {
      const std::size_t k = static_cast<std::size_t>(key % kPageKeys);
      return page->used[k] ? &page->values[k] : nullptr;
    }
    if (slots_.empty()) return nullptr;
    const Slot& s = const_cast<HandleTable*>(this)->slotOf(key);
    return s.key == key ? &s.value : nullptr;
  }
  std::size_t count(uint64_t key) const { return find(key) ? 1 : 0; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static constexpr std::size_t kPageKeys = 1024;
  struct Slot {
    uint64_t key = kEmpty;
    [[no_unique_address]] Value value{};
  };
  struct Page {
    uint8_t used[kPageKeys] = {};
    Value values[kPageKeys] = {};
  };

  // At most four entries in five places keeps the probe runs short.
  static std::size_t capacityFor(std::size_t places) { return places - places / 5; }

  // The page of a handle: the one taken, or a new one when take is set and
  // pages are left; null for a handle that is hashed.
  Page* pageOf(uint64_t key, bool take) {
    if (key >= pageLimit_) return nullptr;
    const std::size_t index = static_cast<std::size_t>(key / kPageKeys);
    std::unique_ptr<Page>& page = pages_[index];
    if (!page && take) {
      // Once a handle below the limit is hashed no page is taken any more, so
      // that no handle of a later page can have been hashed before it.
      if (pagesTaken_.size() >= pageBudget_ || hashedBelowLimit_) {
        hashedBelowLimit_ = true;
        return nullptr;
      }
      page = std::make_unique<Page>();
      pagesTaken_.push_back(index);
    }
    return page.get();
  }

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

  uint64_t pageLimit_ = 0;  // handles from here on are hashed
  std::size_t pageBudget_ = 0;
  bool hashedBelowLimit_ = false;
  std::vector<std::unique_ptr<Page>> pages_;  // by handle / kPageKeys, below the limit
  std::vector<std::size_t> pagesTaken_;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  bool hasEmptyKey_ = false;
  Value emptyKeyValue_{};
};

}  // namespace tessaly
