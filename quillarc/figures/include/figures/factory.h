// The figure factory, and a pointer array of figures that can own them.
#pragma once

#include <vector>

#include "figures/figure.h"

namespace quillarc {

// A new, empty figure of the class of a type code (1..9, 101, 199604); null for any
// other code (17, the measure figure, included) or when memory runs out. The caller
// owns it.
CFigure* CreateFigure(int type);

class CFigPtrArray {
 public:
  CFigPtrArray() = default;
  CFigPtrArray(const CFigPtrArray&) = delete;
  CFigPtrArray& operator=(const CFigPtrArray&) = delete;
  // Deletes the held figures when the owning flag is set.
  ~CFigPtrArray();

  // Deletes every held figure, whatever the flag, and empties the array.
  void DeleteAll();
  // Room for n entries without changing the number in use; returns that number.
  int Reserve(int n, int growBy);
  void Add(CFigure* fig) { m_items.push_back(fig); }
  int GetSize() const { return static_cast<int>(m_items.size()); }
  CFigure** GetData() { return m_items.data(); }
  CFigure* GetAt(int index) const { return m_items[static_cast<std::size_t>(index)]; }

  int m_owning = 0;

 private:
  std::vector<CFigure*> m_items;
};

}  // namespace quillarc
