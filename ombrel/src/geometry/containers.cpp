/*
 * Keeps growing lists of signed and unsigned integers, of items ordered by a parameter t, and of
 * 2D points. The integer and t-item arrays own new[] storage and share the growth helpers below,
 * the unsigned list sits on a std::vector, and the points use realloc storage. An append first
 * makes room, then writes at the count and raises it, so the storage pointer may change on an
 * append. The set operations on points first mark matches on both sides, then remove, then add,
 * because the marks are indexed by the positions before the change.
 */
#include "ombrel/containers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ombrel/geometry.h"

namespace ombrel {

namespace {

// Smallest growth step. Grown(0) gives 256 and Grown(512) gives 768; from 514 on the half is
// larger, so Grown(1000) gives 1500.
constexpr int kGrowth = 256;

// The next capacity: 256 more while small, then half again, so that filling an array of
// n items copies O(n) items in all.
int Grown(int capacity) { return capacity + (capacity / 2 > kGrowth ? capacity / 2 : kGrowth); }

// Gives items its own copy of the source's storage (same capacity).
template <typename T>
void CopyStorage(T*& items, int& count, int& capacity, const T* src, int srcCount, int srcCapacity) {
  // The copy is complete before the old storage is released, so a failing allocation leaves the
  // target as it was.
  T* copy = srcCapacity > 0 ? new T[static_cast<std::size_t>(srcCapacity)] : nullptr;
  if (copy) std::copy(src, src + srcCount, copy);
  delete[] items;
  items = copy;
  count = srcCount;
  capacity = srcCapacity;
}

// Moves the items into a new storage of `capacity` elements.
template <typename T>
void Regrow(T*& items, int count, int capacity) {
  // The new capacity must be at least count. Storing it is left to the caller, which is why the
  // calls assign m_nCapacity inside the argument.
  T* grown = new T[static_cast<std::size_t>(capacity)];
  if (items) std::copy(items, items + count, grown);
  delete[] items;
  items = grown;
}

}  // namespace

CKIntAr& CKIntAr::operator=(const CKIntAr& other) {
  if (this != &other) CopyStorage(m_pItems, m_nCount, m_nCapacity, other.m_pItems, other.m_nCount, other.m_nCapacity);
  return *this;
}

// With unique set, the search covers the values appended in this same call too, so repeats inside
// other are dropped: {1, 2} plus {2, 3, 3} becomes {1, 2, 3}.
void CKIntAr::kInc(const CKIntAr& other, int unique) {
  for (int i = 0; i < other.m_nCount; ++i) {
    const int v = other.m_pItems[i];
    if (unique && std::find(m_pItems, m_pItems + m_nCount, v) != m_pItems + m_nCount) continue;
    if (m_nCount >= m_nCapacity) Regrow(m_pItems, m_nCount, m_nCapacity = Grown(m_nCapacity));
    m_pItems[m_nCount++] = v;
  }
}

// Both bounds are included: (3, 6) gives 3, 4, 5, 6. A reversed range leaves the array unchanged.
void CKIntAr::ckMakeArrayMinMax(int low, int high) {
  if (high < low) return;
  const int n = high - low + 1;
  delete[] m_pItems;
  m_pItems = new int[static_cast<std::size_t>(n)];
  for (int i = 0; i < n; ++i) m_pItems[i] = low + i;
  m_nCount = m_nCapacity = n;
}

// Discards the contents and starts empty with room for n, unlike CKTlmnAr::ckAlloc, which keeps
// items. Zero frees the storage and still returns 1; a negative n changes nothing and returns 0.
int CKIntAr::ckAlloc(int n) {
  if (n < 0) return 0;
  delete[] m_pItems;
  m_pItems = n > 0 ? new int[static_cast<std::size_t>(n)] : nullptr;
  m_nCount = 0;
  m_nCapacity = n;
  return 1;
}

int CKIntAr::kIsThere(int v) const { return std::find(m_pItems, m_pItems + m_nCount, v) != m_pItems + m_nCount; }

// A null src fills in 0, 1, 2 and so on, a ready starting order for an index sort. Existing
// storage is reused when it is large enough, and a negative n empties the array.
void CKIntAr::kCopy(int n, const int* src) {
  if (n < 0) n = 0;
  if (n > m_nCapacity) {
    delete[] m_pItems;
    m_pItems = new int[static_cast<std::size_t>(n)];
    m_nCapacity = n;
  }
  for (int i = 0; i < n; ++i) m_pItems[i] = src ? src[i] : i;
  m_nCount = n;
}

void CKIntAr::ckSortINC() { _kSort_INT32Inc(m_nCount, m_pItems); }

void CKIntAr::kInc(int v) {
  // Grows one item earlier than the other overload, so a slot is still free after the append: at
  // capacity 256 it regrows when the count is 255.
  if (m_nCount + 1 >= m_nCapacity) Regrow(m_pItems, m_nCount, m_nCapacity = Grown(m_nCapacity));
  m_pItems[m_nCount++] = v;
}

// Values are ordered as signed 32-bit numbers, so 4294967295 counts as -1 and comes before 0.
void CKUIntArray::SortINC() {
  std::sort(items_.begin(), items_.end(),
            [](unsigned a, unsigned b) { return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b); });
}

// Negative bounds are stored wrapped to unsigned, which SortINC still puts in signed order. A
// reversed range returns 0 and keeps the old items.
int CKUIntArray::MakeArrayMinMax(int low, int high) {
  if (high < low) return 0;
  items_.resize(static_cast<std::size_t>(high - low + 1));
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i] = static_cast<unsigned>(low + static_cast<int>(i));
  return GetSize();
}

// A size below the current count cuts off the tail; a larger one reserves room without changing
// the count.
void CKUIntArray::SetMaxSize(int size, int /*grow*/) {
  if (size < 0) return;
  const auto n = static_cast<std::size_t>(size);
  if (n < items_.size()) items_.resize(n);
  items_.reserve(n);
}

// Hands out a signed, sorted copy while the order here stays as it is. The buffer passes into the
// ownership of out, replacing its old storage. An empty list returns 0 and does not clear out.
int CKUIntArray::GetSortAr(CKIntAr& out) const {
  if (items_.empty()) return 0;
  const int n = GetSize();
  int* items = new int[static_cast<std::size_t>(n)];
  for (int i = 0; i < n; ++i) items[i] = static_cast<int>(items_[static_cast<std::size_t>(i)]);
  std::sort(items, items + n);
  delete[] out.m_pItems;
  out.m_pItems = items;
  out.m_nCount = out.m_nCapacity = n;
  return 1;
}

CKTlmnAr::CKTlmnAr(int n) {
  if (n > 0) {
    m_pItems = new CKTlmn[static_cast<std::size_t>(n)];
    m_nCapacity = n;
  }
}

CKTlmnAr& CKTlmnAr::operator=(const CKTlmnAr& other) {
  if (this != &other) CopyStorage(m_pItems, m_nCount, m_nCapacity, other.m_pItems, other.m_nCount, other.m_nCapacity);
  return *this;
}

// Resizes and keeps the leading items that fit: with 5 items, ckAlloc(3) keeps the first 3.
// Success returns n, except that n == 0 frees everything and returns 1.
int CKTlmnAr::ckAlloc(int n) {
  if (n == 0) {
    delete[] m_pItems;
    m_pItems = nullptr;
    m_nCount = m_nCapacity = 0;
    return 1;
  }
  if (n < 0) return 0;
  CKTlmn* items = new CKTlmn[static_cast<std::size_t>(n)];
  m_nCount = std::min(m_nCount, n);
  if (m_pItems) std::copy(m_pItems, m_pItems + m_nCount, items);
  delete[] m_pItems;
  m_pItems = items;
  m_nCapacity = n;
  return n;
}

// Must run before a write at m_nCount: afterwards there is storage with a free slot for one more
// item.
void CKTlmnAr::_ckIncMemory() {
  if (m_pItems && m_nCount + 1 < m_nCapacity) return;
  Regrow(m_pItems, m_nCount, m_nCapacity = Grown(m_nCapacity));
}

int CKTlmnAr::ckInc(const CKTlmn& item) {
  _ckIncMemory();
  m_pItems[m_nCount++] = item;
  return m_nCount;
}

// The index may run from 0 to m_nCount, the latter meaning append. The tail is moved starting from
// its last item, since a forward copy would overwrite items not yet moved.
int CKTlmnAr::ckInsert(int index, const CKTlmn& item) {
  _ckIncMemory();
  std::copy_backward(m_pItems + index, m_pItems + m_nCount, m_pItems + m_nCount + 1);
  m_pItems[index] = item;
  return ++m_nCount;
}

// The index must name an existing item. Storage is kept for later use, and the new count is
// returned.
int CKTlmnAr::ckRemove(int index) {
  std::copy(m_pItems + index + 1, m_pItems + m_nCount, m_pItems + index);
  return --m_nCount;
}

// Keeps items in rising t, with one item standing for t <= 0 at the front and one for t >= 1 at
// the back. The count is returned whether the item was added, swapped in, ignored or cancelled. It
// relies on the array being already in this order.
int CKTlmnAr::ckIncSort(const CKTlmn& item) {
  const double a = item.t;
  if (m_nCount == 0) return ckInc(item);
  if (a <= 0.0) {
    CKTlmn& first = m_pItems[0];
    if (first.t > 0.0) return ckInsert(0, item);
    // The value nearest to 0 stays: -0.1 replaces -0.3, but not the reverse. On a tie, sense 1
    // wins; at the far end the value nearest to 1 stays and sense -1 wins.
    if (a > first.t || (a == first.t && item.sense == 1)) first = item;
    return m_nCount;
  }
  if (a >= 1.0) {
    CKTlmn& last = m_pItems[m_nCount - 1];
    if (last.t < 1.0) return ckInc(item);
    if (a < last.t || (a == last.t && item.sense == -1)) last = item;
    return m_nCount;
  }
  for (int i = 0; i < m_nCount; ++i) {
    const CKTlmn& it = m_pItems[i];
    // The tolerance applies within one owner. Items of different owners at the same t both stay,
    // the newer one after the older.
    if (it.owner == item.owner) {
      if (std::fabs(it.t - a) <= 1e-12) return ckRemove(i);  // the two cancel
      if (it.t > a + 1e-12) return ckInsert(i, item);
    } else if (it.t > a) {
      return ckInsert(i, item);
    }
  }
  return ckInc(item);
}

// Appends in the given order, without sorting, and stamps seg on copies so that other is not
// altered. The number must fit in 16 bits.
int CKTlmnAr::ckIncEx(int seg, const CKTlmnAr& other) {
  int from = 0;
  if (m_nCount > 0 && other.m_nCount > 0) {
    const CKTlmn& last = m_pItems[m_nCount - 1];
    const CKTlmn& first = other.m_pItems[0];
    // The joint between two consecutive segments can appear twice, as t = 1 on segment 2 and t = 0
    // on segment 3. With equal sense the second one is skipped.
    if (first.t < 1e-12 && seg == last.seg + 1 && first.sense == last.sense && last.t > 0.999999999999) from = 1;
  }
  for (int i = from; i < other.m_nCount; ++i) {
    CKTlmn item = other.m_pItems[i];
    item.seg = static_cast<std::int16_t>(seg);
    ckInc(item);
  }
  return m_nCount;
}

// The storage comes from realloc, so it must be released with free, not delete[].
CKVt2Ds::~CKVt2Ds() { std::free(m_pVts); }

CKVt2Ds& CKVt2Ds::operator=(const CKVt2Ds& other) {
  // Needed for correctness: Empty() below would free the very points about to be copied.
  if (this == &other) return *this;
  Empty();
  m_nStep = other.m_nStep;
  if (other.m_nCount > 0 && Reserve(other.m_nCount)) {
    std::memcpy(m_pVts, other.m_pVts, sizeof(tagDVT2D) * static_cast<std::size_t>(other.m_nCount));
    m_nCount = other.m_nCount;
  }
  return *this;
}

void CKVt2Ds::Empty() {
  std::free(m_pVts);
  m_pVts = nullptr;
  m_nCount = m_nCapacity = 0;
}

bool CKVt2Ds::Reserve(int capacity) {
  if (capacity <= m_nCapacity) return true;
  // The result goes to a local first, because a failed realloc leaves the old block valid and
  // still owned here.
  void* grown = std::realloc(m_pVts, sizeof(tagDVT2D) * static_cast<std::size_t>(capacity));
  if (!grown) return false;
  m_pVts = static_cast<tagDVT2D*>(grown);
  m_nCapacity = capacity;
  return true;
}

// Returns 1 when the point was added and 0 when it matches a stored one or memory runs out. The
// match is strict, so tol 0 lets exact repeats in.
int CKVt2Ds::ckExInc(tagDVT2D p, double tol) {
  if (_kCheckEqual1PxNP(&p, m_nCount, m_pVts, tol)) return 0;
  if (m_nCount + 1 >= m_nCapacity && !Reserve(m_nCount + m_nStep + 1)) return 0;
  m_pVts[m_nCount++] = p;
  return 1;
}

int CKVt2Ds::ckExInc(int n, const tagDVT2D* pts, double tol) {
  if (n <= 0) return 0;
  // An empty array takes the whole list in one copy, without looking for repeats in it.
  if (m_nCount == 0) {
    if (n > m_nCapacity && !Reserve(m_nStep + n)) return 0;
    std::memcpy(m_pVts, pts, sizeof(tagDVT2D) * static_cast<std::size_t>(n));
    m_nCount = n;
    return n;
  }
  // New points are compared with those stored before the call, not with one another: {(0,0)} plus
  // (0,0), (1,1), (1,1) gains two points.
  const int before = m_nCount;
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (_kCheckEqual1PxNP(&pts[i], before, m_pVts, tol)) continue;
    if (m_nCount + 1 >= m_nCapacity && !Reserve(m_nCount + m_nStep + 1)) break;
    m_pVts[m_nCount++] = pts[i];
    ++added;
  }
  return added;
}

void CKVt2Ds::Mark(int n, const tagDVT2D* pts, double tol, std::vector<unsigned char>& present,
                   std::vector<unsigned char>& given) const {
  present.assign(static_cast<std::size_t>(m_nCount), 0);
  given.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  for (int i = 0; i < m_nCount; ++i) {
    // The result is a 1-based position, 0 meaning no match, hence at - 1. When several given
    // points match, the first gets the mark.
    const int at = _kCheckEqual1PxNP(&m_pVts[i], n, pts, tol);
    if (at) present[static_cast<std::size_t>(i)] = 1, given[static_cast<std::size_t>(at - 1)] = 1;
  }
}

// Matching points vanish and the others are added: {A, B} with {B, C} becomes {A, C}. The result
// is the net change in count, here 0 although the contents changed, and it can be negative.
int CKVt2Ds::ckExIncXOR(int n, const tagDVT2D* pts, double tol) {
  if (m_nCount == 0) return ckExInc(n, pts, tol);
  std::vector<unsigned char> present, given;
  Mark(n, pts, tol, present, given);
  const int before = m_nCount;
  const int removed = before - _ckExRemove(present.data(), 1);
  const int added = _ckExInc(n, pts, given.data(), 0);
  return added - removed;
}

int CKVt2Ds::ckExDelAND(int n, const tagDVT2D* pts, double tol) {
  if (m_nCount == 0) return 0;
  std::vector<unsigned char> present, given;
  Mark(n, pts, tol, present, given);
  const int before = m_nCount;
  return before - _ckExRemove(present.data(), 1);
}

// xorMode takes precedence over remove; with both zero the points are merged in.
int CKVt2Ds::ckExAppend(int remove, int xorMode, const CKVt2Ds& other, double tol) {
  if (xorMode) return ckExIncXOR(other.m_nCount, other.m_pVts, tol);
  if (remove) return ckExDelAND(other.m_nCount, other.m_pVts, tol);
  return ckExInc(other.m_nCount, other.m_pVts, tol);
}

int CKVt2Ds::_ckExInc(int n, const tagDVT2D* pts, const unsigned char* marks, unsigned char value) {
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (marks[i] != value) continue;
    if (m_nCount + 1 >= m_nCapacity && !Reserve(m_nCount + m_nStep + 1)) break;
    m_pVts[m_nCount++] = pts[i];
    ++added;
  }
  return added;
}

// Closes the gaps in place and keeps the order. It returns the number kept, so callers subtract it
// from the old count.
int CKVt2Ds::_ckExRemove(const unsigned char* marks, unsigned char value) {
  int kept = 0;
  for (int i = 0; i < m_nCount; ++i)
    if (marks[i] != value) m_pVts[kept++] = m_pVts[i];
  m_nCount = kept;
  return kept;
}

}  // namespace ombrel
