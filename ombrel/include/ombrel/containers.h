// The library's small containers: growable integer arrays, the ordered list of
// crossing items along a polyline, and a point set with tolerance-based union,
// symmetric difference and difference. All grow in steps of 256 elements. Copies are
// deep: every storage has exactly one owner.
#pragma once

#include <cstdint>
#include <vector>

#include "ombrel/types.h"

namespace ombrel {

class CKIntAr {
 public:
  CKIntAr() = default;
  // An empty list with a block of capacity values (none when capacity is 0 or negative).
  explicit CKIntAr(int capacity) { ckAlloc(capacity); }
  CKIntAr(const CKIntAr& other) { *this = other; }
  CKIntAr& operator=(const CKIntAr& other);
  ~CKIntAr() { delete[] m_pItems; }

  // Appends the other array's items in order; with unique set, items already present are skipped.
  void kInc(const CKIntAr& other, int unique);
  // Makes the items low, low + 1, ... high (nothing when high < low); replaces any storage.
  void ckMakeArrayMinMax(int low, int high);
  // n > 0: a new empty block of n values; n = 0: released. 0 for a negative n.
  int ckAlloc(int n);
  void ckEmpty() { m_nCount = 0; }
  int ckGetCn() const { return m_nCount; }
  void ckSetCn(int n) { m_nCount = n < 0 ? 0 : n > m_nCapacity ? m_nCapacity : n; }
  int kIsThere(int v) const;
  // Copies n values (0 .. n-1 for a null source) and sets the count to n.
  void kCopy(int n, const int* src);
  void ckSortINC();
  // Appends one value, growing by 256 so that one value is always spare.
  void kInc(int v);

  int m_nCount = 0;
  int* m_pItems = nullptr;
  int m_nCapacity = 0;
};

// An unsigned array sorted as signed 32-bit values.
class CKUIntArray {
 public:
  void SortINC();
  // 0 when high < low; else fills low..high and answers the size.
  int MakeArrayMinMax(int low, int high);
  // 0 when empty; else out gets a sorted copy (its own storage) and the answer is 1.
  int GetSortAr(CKIntAr& out) const;
  int GetSize() const { return static_cast<int>(items_.size()); }
  // Makes room for size elements; the element count shrinks to size when it was larger and is kept
  // otherwise. A negative size changes nothing; the growth step is the storage's own, so grow is unused.
  void SetMaxSize(int size, int grow);
  // The number of elements the storage holds without growing.
  int GetMaxSize() const { return static_cast<int>(items_.capacity()); }
  unsigned& operator[](int i) { return items_[static_cast<std::size_t>(i)]; }
  unsigned operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  void Add(unsigned v) { items_.push_back(v); }

 private:
  std::vector<unsigned> items_;
};

// One crossing: position along a segment (0 at its start, 1 at its end), segment number,
// sense (+1 or -1) and owner (items of one owner at one position cancel).
struct CKTlmn {
  double t = 0.0;
  std::int16_t seg = 0;
  std::int16_t sense = 1;
  std::int32_t owner = 0;
};

class CKTlmnAr {
 public:
  explicit CKTlmnAr(int n = 0);
  CKTlmnAr(const CKTlmnAr& other) { *this = other; }
  CKTlmnAr& operator=(const CKTlmnAr& other);
  ~CKTlmnAr() { delete[] m_pItems; }

  // n > 0: a new storage of n items (count unchanged, items kept as far as they fit);
  // n = 0: releases the storage. 0 when no storage could be had.
  int ckAlloc(int n);
  void ckSet(int index, const CKTlmn& item) { m_pItems[index] = item; }
  void _ckIncMemory();
  int ckInc(const CKTlmn& item);
  int ckDec() { return --m_nCount; }
  int ckInsert(int index, const CKTlmn& item);
  int ckRemove(int index);
  // Ordered insert with the end rules and cancelling of one owner's items.
  int ckIncSort(const CKTlmn& item);
  // Appends the other list's items as segment `seg`, skipping a repeated joint point.
  int ckIncEx(int seg, const CKTlmnAr& other);

  int m_nCount = 0;
  CKTlmn* m_pItems = nullptr;
  int m_nCapacity = 0;
};

// A point set; equality within a tolerance (both coordinate differences strictly below it).
class CKVt2Ds {
 public:
  CKVt2Ds() = default;
  CKVt2Ds(const CKVt2Ds& other) { *this = other; }
  CKVt2Ds& operator=(const CKVt2Ds& other);
  ~CKVt2Ds();

  // 1 when added, 0 when an equal point was present (or no storage could be had).
  int ckExInc(tagDVT2D p, double tol);
  // Union; answers the number added.
  int ckExInc(int n, const tagDVT2D* pts, double tol);
  // Symmetric difference; answers added minus removed.
  int ckExIncXOR(int n, const tagDVT2D* pts, double tol);
  // Difference; answers the number removed.
  int ckExDelAND(int n, const tagDVT2D* pts, double tol);
  int ckExAppend(int remove, int xorMode, const CKVt2Ds& other, double tol);
  // Appends the given points whose mark equals value.
  int _ckExInc(int n, const tagDVT2D* pts, const unsigned char* marks, unsigned char value);
  // Removes the present points whose mark equals value, keeping the order; answers the new count.
  int _ckExRemove(const unsigned char* marks, unsigned char value);
  // Grows the storage to hold at least `capacity` points; false (points kept) when it cannot.
  bool Reserve(int capacity);
  void Empty();

  int m_nCount = 0;
  int m_nStep = 256;
  int m_nCapacity = 0;
  tagDVT2D* m_pVts = nullptr;

 private:
  // Marks present points equal to a given one, and given points equal to a present one.
  void Mark(int n, const tagDVT2D* pts, double tol, std::vector<unsigned char>& present,
            std::vector<unsigned char>& given) const;
};

}  // namespace ombrel
