#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "figures/fake_services.h"
#include "figures/figgroup.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "list_fixtures.h"

using namespace quillarc;
using namespace quillarc::fixtures;

namespace {

std::vector<int> Selected(const CFigGroup& list) {
  std::vector<int> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetAt(i)->IsSelected()) out.push_back(i);
  }
  return out;
}

// Horizontal lines at y = 0, 10, 20, 30, 40; 1..3 form a group; 4 lies on layer 5.
// A guide line at y = 50 ends the list.
void FillFixture(CFigGroup& list) {
  list.AddFigure(Line(0, 0, 10, 0));
  list.AddFigure(Line(0, 10, 10, 10, kAttrGroupHead));
  list.AddFigure(Line(0, 20, 10, 20, kAttrGroupMember));
  list.AddFigure(Line(0, 30, 10, 30, kAttrGroupMember));
  list.AddFigure(Line(0, 40, 10, 40, 0, 5));
  list.AddFigure(new CFigGuide({0, 50}, {10, 50}));
}

}  // namespace

TEST(FigurePicking, PickAtTakesGroupRunsAndToggles) {
  fakes::FakeServices services;
  SetPickTolerance(2.0);
  CFigGroup list;
  FillFixture(list);
  CFigSelection sel;

  const CDPoint onMember{5, 21}, onFirst{5, 1}, onHidden{5, 40}, onGuide{5, 50};
  EXPECT_EQ(list.PickAt(&onMember, 0, &sel), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
  ExpectSelectionMatches(list, sel);
  // Without toggle an already selected figure changes nothing.
  EXPECT_EQ(list.PickAt(&onMember, 0, &sel), 0);
  EXPECT_EQ(list.PickAt(&onFirst, 1, &sel), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 3}));
  // Toggling a member deselects its whole run.
  const CDPoint onLast{5, 29};
  EXPECT_EQ(list.PickAt(&onLast, 1, &sel), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{0}));
  ExpectSelectionMatches(list, sel);

  services.hidden.set(5);
  EXPECT_EQ(list.PickAt(&onHidden, 0, &sel), 0);
  EXPECT_EQ(list.PickAt(&onGuide, 0, &sel), 1);
  list.m_guidesShown = 0;
  list.DeselectGuideLines(&sel);
  EXPECT_EQ(list.PickAt(&onGuide, 0, &sel), 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{0}));
  ExpectSelectionMatches(list, sel);
  // Far from everything: the nearest figure's coarse test fails, nothing is picked.
  const CDPoint far{100, 100};
  EXPECT_EQ(list.PickAt(&far, 1, &sel), 0);
}

TEST(FigurePicking, WindowAndCrossingSelection) {
  fakes::FakeServices services;
  CFigGroup list;
  FillFixture(list);
  auto* arrow = new CFigArrow;
  arrow->m_p[0] = {0, 60};
  arrow->m_p[1] = {5, 65};
  arrow->m_p[2] = {0, 70};
  list.AddFigure(arrow);
  CFigSelection sel;

  // The window holds lines 0..2 but only part of the group: the group is not taken.
  const CDPoint c1{12, 25}, c2{-1, -1};
  EXPECT_EQ(list.SelectInWindow(&c1, &c2, 0, &sel), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{0}));
  const CDPoint c3{12, 35};
  EXPECT_EQ(list.SelectInWindow(&c2, &c3, 0, &sel), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 3}));
  // Again without toggle: nothing changes; with toggle everything flips.
  EXPECT_EQ(list.SelectInWindow(&c2, &c3, 0, &sel), 0);
  EXPECT_EQ(list.SelectInWindow(&c2, &c3, 1, &sel), 1);
  EXPECT_TRUE(Selected(list).empty());
  ExpectSelectionMatches(list, sel);

  // A vertical drag meets every line, two of the group; the run is flipped once.
  const CDPoint s{5, -5}, e{5, 80};
  services.hidden.set(5);
  EXPECT_EQ(list.SelectCrossing(&s, &e, 1, &sel), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 3, 5}));
  ExpectSelectionMatches(list, sel);
  // The arrow is never met by a drag.
  const CDPoint s2{-5, 65}, e2{20, 65};
  EXPECT_EQ(list.SelectCrossing(&s2, &e2, 1, &sel), 0);
}

TEST(FigurePicking, GroupRuns) {
  CFigGroup list;
  list.AddFigure(Line(0, 0, 1, 0));
  list.AddFigure(Line(0, 1, 1, 1, kAttrGroupHead));
  list.AddFigure(Line(0, 2, 1, 2, kAttrGroupMember));
  list.AddFigure(Line(0, 3, 1, 3, kAttrGroupMember));
  int first = -1, last = -1;
  EXPECT_EQ(list.GetGroupRange(0, &first, &last), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(list.GetGroupRange(2, &first, &last), 3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  // The run ends the list: its head reports the list's last index.
  EXPECT_EQ(list.SelectGroupRun(1, 0, nullptr), 3);
  EXPECT_EQ(Selected(list), (std::vector<int>{2, 3}));
  CBBox box;
  ASSERT_EQ(list.GetGroupExtent(3, &box, &last), 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(box.miny, 1);
  EXPECT_EQ(box.maxy, 3);
  EXPECT_EQ(list.GetGroupExtent(0, &box, &last), 0);
  EXPECT_EQ(last, 0);
  // Indices outside the list change nothing.
  EXPECT_EQ(list.SelectGroupRun(9, 0, nullptr), 9);
  EXPECT_EQ(list.GetGroupRange(-1, &first, &last), 0);
}

TEST(FigurePicking, NearestQueriesAndLinearSnap) {
  fakes::FakeServices services;
  SetPickTolerance(2.0);
  CFigGroup list;
  list.AddFigure(Line(0, 0, 10, 0));
  list.AddFigure(Line(0, 2, 10, 2));  // as near to (5, 1) as the first
  auto* poly = new CFigPoly;
  poly->m_vertices = {{20, 0}, {30, 0}, {30, 10}};
  list.AddFigure(poly);
  list.AddFigure(new CFigGuide({0, 20}, {40, 20}));
  list.AddFigure(Line(0, 30, 10, 30, 0, 7));

  const CDPoint between{5, 1};
  int index = -1;
  double d2;
  ASSERT_EQ(list.NearestFigureIndex(&between, &index, &d2), 1);
  EXPECT_EQ(index, 0);
  CFigure* who = nullptr;
  CDPoint out;
  ASSERT_EQ(list.FindNearest(&between, &who, &out, &d2, 0), 1);
  EXPECT_EQ(who, list.GetAt(0));
  ASSERT_EQ(list.NearestEndPoint(&between, &who, &out, &d2), 1);
  EXPECT_EQ(out, CDPoint(0, 0));
  ASSERT_EQ(list.NearestPoint(&between, &who, &out, &d2), 1);
  EXPECT_EQ(who, list.GetAt(0));
  // A hidden guide line's layer hides it from the list's NearestPoint, not from FindNearest.
  services.hidden.set(0);
  const CDPoint nearGuide{5, 21};
  ASSERT_EQ(list.FindNearest(&nearGuide, &who, &out, &d2, 2), 1);
  EXPECT_EQ(who, list.GetAt(3));
  ASSERT_EQ(list.NearestPoint(&nearGuide, &who, &out, &d2), 1);
  EXPECT_EQ(who, list.GetAt(4));
  services.hidden.reset();

  CDPoint keys[2];
  const CDPoint nearSide{31, 5};
  EXPECT_EQ(list.SnapToNearestLinear(&nearSide, keys, nullptr, 0), 2);
  EXPECT_EQ(keys[0], CDPoint(30, 0));
  EXPECT_EQ(keys[1], CDPoint(30, 10));
  EXPECT_EQ(list.SnapToNearestLinear(&nearGuide, keys, nullptr, 0), 3);
  EXPECT_EQ(keys[1], CDPoint(40, 20));
  EXPECT_EQ(list.SnapToNearestLinear(&nearGuide, keys, nullptr, 1), -1);
  EXPECT_EQ(list.SnapToNearestLinear(&nearSide, keys, nullptr, 2), -1);
  std::int32_t flags[64] = {};
  flags[0] = 1;
  const CDPoint nearLayer7{5, 31};
  EXPECT_EQ(list.SnapToNearestLinear(&nearLayer7, keys, nullptr, 0), 4);
  EXPECT_EQ(list.SnapToNearestLinear(&nearLayer7, keys, flags, 0), -1);
  const CDPoint tooFar{5, 33.5};
  EXPECT_EQ(list.SnapToNearestLinear(&tooFar, keys, nullptr, 0), -1);
}

// Members that arrive by exchange or by swapping whole lists are found by the picks,
// which answer through the list's spatial index.
TEST(FigurePicking, PicksFindMembersExchangedOrSwappedIn) {
  fakes::FakeServices services;
  SetPickTolerance(1.0);
  CFigGroup list, other;
  for (int i = 0; i < 5; ++i) list.AddFigure(Line(0, i * 10.0, 10, i * 10.0));
  other.AddFigure(Line(100, 100, 110, 100));
  list.SpatialIndex();
  other.SpatialIndex();
  int index = -1;
  double d2;

  delete list.ExchangeAt(2, Line(50, 50, 60, 50));
  const CDPoint onExchanged{55, 50.5};
  ASSERT_EQ(list.NearestFigureIndex(&onExchanged, &index, &d2), 1);
  EXPECT_EQ(index, 2);

  list.SwapMembers(&other);
  const CDPoint onSwapped{105, 100.5};
  ASSERT_EQ(list.NearestFigureIndex(&onSwapped, &index, &d2), 1);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(other.NearestFigureIndex(&onExchanged, &index, &d2), 1);
  EXPECT_EQ(index, 2);
}
