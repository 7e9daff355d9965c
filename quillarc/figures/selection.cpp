/*
 * Keeps a running tally of the selected figures, by type and by role in a group, beside the list
 * of their indices in the order they were added. AddRemove moves the counters by one for each
 * change, so the grouping queries answer from the counters alone, without visiting the figures
 * again.
 */
#include "figures/selection.h"

#include "figures/figure.h"

namespace quillarc {

void CFigSelection::Clear() {
  m_indices.clear();
  m_total = m_groups = m_lines = m_arcs = m_circles = m_arrows = m_texts = m_polylines = 0;
  m_ovals = m_earcs = m_fills = m_guideLines = m_groupHeads = m_groupMembers = 0;
}

int CFigSelection::*CFigSelection::CounterOf(int type) {
  switch (type) {
    case kFigLine: return &CFigSelection::m_lines;
    case kFigArc: return &CFigSelection::m_arcs;
    case kFigCircle: return &CFigSelection::m_circles;
    case kFigArrow: return &CFigSelection::m_arrows;
    case kFigText: return &CFigSelection::m_texts;
    case kFigPoly: return &CFigSelection::m_polylines;
    case kFigOval: return &CFigSelection::m_ovals;
    case kFigEArc: return &CFigSelection::m_earcs;
    case kFigFill: return &CFigSelection::m_fills;
    case kFigGuide: return &CFigSelection::m_guideLines;
    case kFigGroup: return &CFigSelection::m_groups;
    default: return nullptr;
  }
}

int CFigSelection::CountOf(int type) const {
  int CFigSelection::*counter = CounterOf(type);
  return counter ? this->*counter : 0;
}

void CFigSelection::AddRemove(const CFigure* fig, std::uint32_t index, int remove) {
  const int d = remove ? -1 : 1;
  if (fig->IsGroupHead()) {
    m_groupHeads += d;
  } else if (fig->IsGroupMember()) {
    m_groupMembers += d;
  }
  if (int CFigSelection::*counter = CounterOf(fig->GetType())) {
    this->*counter += d;
    m_total += d;
  }
  if (!remove) {
    m_indices.push_back(index);
    return;
  }
  if (m_total == 0) {
    m_indices.clear();
    return;
  }
  for (auto it = m_indices.rbegin(); it != m_indices.rend(); ++it) {
    if (*it == index) {
      // The search runs from the back, so of a repeated index the latest entry goes. A reverse
      // iterator's base() is one element further on, hence std::next.
      m_indices.erase(std::next(it).base());
      return;
    }
  }
}

// One whole group of a head and two members gives 3 > 3 with a single head and is refused; one
// loose figure more gives 4 > 3.
bool CFigSelection::CanGroup() const {
  return m_guideLines == 0 && m_total > 1 && (m_total > m_groupHeads + m_groupMembers || m_groupHeads > 1);
}

bool CFigSelection::CanUngroup() const {
  return m_groupHeads > 0 && m_guideLines == 0 && m_groupHeads + m_groupMembers == m_total;
}

}  // namespace quillarc
