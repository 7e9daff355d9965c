// Figures and checks shared by the figure-list tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "figures/figgroup.h"
#include "figures/selection.h"
#include "figures/test_figures.h"

namespace quillarc::fixtures {

inline CFigLine* Line(double x0, double y0, double x1, double y1, std::uint32_t attr = 0, int layer = 0) {
  auto* l = testing::Line({x0, y0}, {x1, y1});
  l->SetAttr(attr);
  l->SetLayer(layer);
  return l;
}

// The counters must match a recount of the list's selected figures after every operation.
inline void ExpectSelectionMatches(const CFigGroup& list, const CFigSelection& sel) {
  CFigSelection recount;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetAt(i)->IsSelected()) recount.AddRemove(list.GetAt(i), static_cast<std::uint32_t>(i), 0);
  }
  EXPECT_EQ(sel.m_total, recount.m_total);
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 101, 199604}) EXPECT_EQ(sel.CountOf(type), recount.CountOf(type)) << type;
  EXPECT_EQ(sel.m_groupHeads, recount.m_groupHeads);
  EXPECT_EQ(sel.m_groupMembers, recount.m_groupMembers);
  std::vector<std::uint32_t> a = sel.m_indices, b = recount.m_indices;
  std::sort(a.begin(), a.end());
  EXPECT_EQ(a, b);
}

}  // namespace quillarc::fixtures
