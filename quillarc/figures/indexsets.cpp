/*
 * Searches, sorts and edits plain int arrays and IndexArray vectors, and manages the storage
 * behind CIndexList. Lookups are linear and answer a position or -1; the adding and toggling
 * helpers build on them. The ordered insertions and the symmetric difference count on input that
 * is already sorted. CIndexList stands apart: it owns one heap block with a count and a capacity,
 * which Push enlarges and Reserve replaces.
 */
#include "figures/indexsets.h"

#include <algorithm>
#include <new>

namespace quillarc {

int FindInt(int key, int count, const int* values) {
  for (int i = 0; i < count; ++i) {
    if (values[i] == key) return i;
  }
  return -1;
}

// The hint is tried first, then the last entry, then the rest from the front, so a repeated key
// need not give its first position. A hint out of range is ignored.
int FindIntHint(int key, int count, const int* values, int hint) {
  if (count <= 0) return -1;
  if (hint >= 0 && hint < count && values[hint] == key) return hint;
  if (values[count - 1] == key) return count - 1;
  for (int i = 0; i < count - 1; ++i) {
    if (values[i] == key) return i;
  }
  return -1;
}

int SumInts(int count, const int* values) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += values[i];
  return sum;
}

void SortInts(int count, int* values) {
  if (count > 1) std::sort(values, values + count);
}

// The entries of indices are positions in keys, and only they move. Equal keys may end in either
// order.
void SortIndicesByKey(int count, int* indices, const double* keys) {
  if (count > 1) std::sort(indices, indices + count, [keys](int a, int b) { return keys[a] < keys[b]; });
}

int IndexArrayFind(const IndexArray& a, std::uint32_t key) {
  auto it = std::find(a.begin(), a.end(), key);
  return it == a.end() ? -1 : static_cast<int>(it - a.begin());
}

// With unique, entries are compared only with what a held before the call, so repeats inside other
// stay: {1, 2} with {2, 3, 3} becomes {1, 2, 3, 3}. The answer, 2 here, is where the added entries
// begin.
int IndexArrayAppend(IndexArray& a, const IndexArray& other, bool unique) {
  const auto before = a.size();
  if (!unique) {
    a.insert(a.end(), other.begin(), other.end());
  } else {
    a.reserve(before + other.size());
    for (std::uint32_t v : other) {
      if (std::find(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(before), v) ==
          a.begin() + static_cast<std::ptrdiff_t>(before)) {
        a.push_back(v);
      }
    }
  }
  return static_cast<int>(before);
}

int IndexArrayAddUnique(IndexArray& a, std::uint32_t value) {
  if (IndexArrayFind(a, value) >= 0) return 0;
  a.push_back(value);
  return 1;
}

int IndexArrayToggle(IndexArray& a, std::uint32_t value) {
  const int at = IndexArrayFind(a, value);
  if (at >= 0) {
    a.erase(a.begin() + at);
    return 0;
  }
  a.push_back(value);
  return 1;
}

int IndexArraySymDiff(IndexArray& out, const IndexArray& a, const IndexArray& b) {
  if (a.empty() && b.empty()) return 0;
  // Merging into a separate array lets out be the same object as a or b. {1, 3, 5} and {3, 4} give
  // {1, 4, 5}.
  IndexArray result;
  result.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      result.push_back(a[i++]);
    } else if (b[j] < a[i]) {
      result.push_back(b[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  result.insert(result.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
  result.insert(result.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
  out = std::move(result);
  return static_cast<int>(out.size());
}

namespace {

// stop marks the first entry that value may stand before. With unique, 5 into ascending {2, 5, 9}
// answers 1 and changes nothing; without it a second 5 goes in at 1.
template <typename Stop>
int InsertAt(IndexArray& a, std::uint32_t value, bool unique, Stop stop) {
  auto it = std::find_if(a.begin(), a.end(), stop);
  const int at = static_cast<int>(it - a.begin());
  if (unique && it != a.end() && *it == value) return at;
  a.insert(it, value);
  return at;
}

}  // namespace

int IndexArrayInsertAscending(IndexArray& a, std::uint32_t value, bool unique) {
  return InsertAt(a, value, unique, [value](std::uint32_t e) { return e >= value; });
}

int IndexArrayInsertDescending(IndexArray& a, std::uint32_t value, bool unique) {
  return InsertAt(a, value, unique, [value](std::uint32_t e) { return e <= value; });
}

int IndexArrayReserve(IndexArray& a, int n, int growBy) {
  if (n > 0 && a.size() < static_cast<std::size_t>(n)) {
    auto target = static_cast<std::size_t>(n);
    // Rounds up to a multiple of growBy: n = 10 with growBy = 8 gives 17 / 8 * 8 = 16.
    if (growBy > 0) target = (target + static_cast<std::size_t>(growBy) - 1) / growBy * growBy;
    a.reserve(target);
  }
  return static_cast<int>(a.size());
}

void IndexArrayCopy(IndexArray& a, const IndexArray& source) { a = source; }

int CIndexList::Reserve(int n) {
  if (n <= 0) {
    Free();
    return 1;
  }
  // A failed allocation answers 0 with the old block and its entries still in place.
  std::unique_ptr<std::int32_t[]> storage(new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)]);
  if (!storage) return 0;
  // Fresh storage holds no entries yet.
  m_items = std::move(storage);
  m_count = 0;
  m_capacity = n;
  return 1;
}

void CIndexList::Free() {
  m_items.reset();
  m_count = 0;
  m_capacity = 0;
}

void CIndexList::Push(std::int32_t value) {
  // Grows one slot early: at capacity 256 the larger block is made when 255 entries are held.
  if (!m_items || m_count + 1 >= m_capacity) {
    const int capacity = m_capacity + 256;
    std::unique_ptr<std::int32_t[]> storage(new std::int32_t[static_cast<std::size_t>(capacity)]);
    std::copy(m_items.get(), m_items.get() + m_count, storage.get());
    m_items = std::move(storage);
    m_capacity = capacity;
  }
  m_items[static_cast<std::size_t>(m_count++)] = value;
}

}  // namespace quillarc
