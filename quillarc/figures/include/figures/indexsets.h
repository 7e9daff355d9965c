// Sets of figure indices (positions in a figure list): search, unique append,
// toggling, symmetric difference and sorted insertion on arrays of unsigned 32-bit
// integers, and a growable index list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quillarc {

// ---- raw integer arrays ----
// The first i with values[i] == key, else -1.
int FindInt(int key, int count, const int* values);
// Tries values[hint] first, then the last element, then 0 .. count - 2.
int FindIntHint(int key, int count, const int* values, int hint);
int SumInts(int count, const int* values);
void SortInts(int count, int* values);
// Sorts indices so that keys[index] ascend.
void SortIndicesByKey(int count, int* indices, const double* keys);

// ---- index arrays ----
using IndexArray = std::vector<std::uint32_t>;

int IndexArrayFind(const IndexArray& a, std::uint32_t key);
// Appends the other array; with unique, only elements this array did not hold before
// the call. Returns the size before the call.
int IndexArrayAppend(IndexArray& a, const IndexArray& other, bool unique);
// 0 when present, else appends and returns 1.
int IndexArrayAddUnique(IndexArray& a, std::uint32_t value);
// Removes the first occurrence (0) or appends (1).
int IndexArrayToggle(IndexArray& a, std::uint32_t value);
// The values in exactly one of two ascending sets, ascending; returns out's size.
// Both empty leave out untouched.
int IndexArraySymDiff(IndexArray& out, const IndexArray& a, const IndexArray& b);
// Inserts before the first element >= value (<= for descending); with unique an equal
// element there stops the insertion. Returns the position.
int IndexArrayInsertAscending(IndexArray& a, std::uint32_t value, bool unique);
int IndexArrayInsertDescending(IndexArray& a, std::uint32_t value, bool unique);
// Room for n elements, keeping the size; returns the size.
int IndexArrayReserve(IndexArray& a, int n, int growBy);
void IndexArrayCopy(IndexArray& a, const IndexArray& source);
inline std::uint32_t* IndexArrayData(IndexArray& a) { return a.data(); }

// A growable list of 32-bit integers that grows by 256 entries whenever a push would
// fill its storage.
class CIndexList {
 public:
  // n > 0: fresh storage for n entries (the list is expected empty); n == 0: frees it.
  // 0 when the allocation fails.
  int Reserve(int n);
  void Free();
  void Push(std::int32_t value);

  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  const std::int32_t* GetItems() const { return m_items.get(); }

 private:
  int m_count = 0;
  std::unique_ptr<std::int32_t[]> m_items;
  int m_capacity = 0;
};

}  // namespace quillarc
