// The selection set: the list indices of the selected figures and running counts per
// figure type and group role. The selected state itself is each figure's attribute
// bit; the figure list keeps the two in step.
#pragma once

#include <cstdint>
#include <vector>

namespace quillarc {

class CFigure;

class CFigSelection {
 public:
  CFigSelection() { Clear(); }

  // Every count 0 and the index array emptied.
  void Clear();
  // Counts the figure in (remove 0) or out (remove 1) and adds or deletes its index.
  // Removing the last counted figure empties the whole index array.
  void AddRemove(const CFigure* fig, std::uint32_t index, int remove);

  // No guide line selected, more than one figure, and something not yet in one group.
  bool CanGroup() const;
  // Group heads selected, no guide line, and every selected figure in a group.
  bool CanUngroup() const;

  // The count of selected figures of a type code (0 for uncounted codes).
  int CountOf(int type) const;

  std::vector<std::uint32_t> m_indices;
  int m_total = 0;
  int m_groups = 0;
  int m_lines = 0;
  int m_arcs = 0;
  int m_circles = 0;
  int m_arrows = 0;
  int m_texts = 0;
  int m_polylines = 0;
  int m_ovals = 0;
  int m_earcs = 0;
  int m_fills = 0;
  int m_guideLines = 0;
  int m_groupHeads = 0;
  int m_groupMembers = 0;

 private:
  // The count field of a type code, or null for uncounted codes.
  static int CFigSelection::*CounterOf(int type);
};

}  // namespace quillarc
