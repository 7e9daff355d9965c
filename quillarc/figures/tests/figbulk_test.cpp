/*
 * Checks the CFigGroup calls that work on many figures at once: grouping, window and size filters,
 * saved line styles, array and layer copies, and the splitting of polylines. A figure carries its
 * selected and group state in its attribute word, while a CFigSelection holds indices and counts
 * for the same state, and ExpectSelectionMatches compares the two. A figure can therefore start
 * out selected through its word alone, with the selection object filled later by RebuildSelection.
 * Tests that depend on layer visibility create FakeServices before the list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "figures/fake_services.h"
#include "figures/figgroup.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "list_fixtures.h"

using namespace quillarc;
using namespace quillarc::fixtures;

namespace {

CFigText* Text(double x, double y, std::uint32_t attr = 0) {
  auto* t = new CFigText;
  t->m_text = "A";
  t->m_width = 4;
  t->m_height = 3;
  t->m_position = {x, y};
  t->SetAttr(attr);
  return t;
}

// Passes the opposite of closed, since the shared helper's flag means open. Type, width, layer and
// colour get four different values, so a piece that mixes them up shows in ExplodePolylines.
CFigPoly* Poly(std::vector<CDPoint> v, bool closed) {
  auto* p = quillarc::testing::Poly(std::move(v), !closed);
  p->m_lineType = 2;
  p->m_widthIndex = 5;
  p->SetLayer(4);
  p->SetColour(6);
  return p;
}

}  // namespace

// The selected figures 1, 3 and 5 go to the end in their old order, so the list then reads 0, 2,
// 4, 1, 3, 5. A group must be one unbroken run with its head first.
TEST(FigureListBulk, GroupingMovesTheSelectionToTheEnd) {
  fakes::FakeServices services;
  CFigGroup list;
  for (int i = 0; i < 5; ++i) list.AddFigure(Line(i, 0, i, 10));
  list.AddFigure(new CFigGuide({0, 20}, {5, 20}));
  CFigSelection sel;
  CFigure* second = list.GetAt(1);
  CFigure* fourth = list.GetAt(3);
  list.SelectAt(1, &sel);
  list.SelectAt(3, &sel);
  list.SelectAt(5, &sel);
  ASSERT_EQ(list.GroupSelected(&sel), 1);
  ASSERT_EQ(list.GetCount(), 6);
  EXPECT_EQ(list.GetAt(3), second);
  EXPECT_EQ(list.GetAt(4), fourth);
  EXPECT_TRUE(list.GetAt(3)->IsGroupHead());
  EXPECT_TRUE(list.GetAt(4)->IsGroupMember());
  EXPECT_TRUE(list.GetAt(5)->IsGroupMember());
  // The guide line is among the grouped figures, and moving it must neither lose it from the count
  // nor count it twice.
  EXPECT_EQ(list.GetGuideLineCount(), 1);
  EXPECT_EQ(sel.m_total, 0);
  const double keptX[] = {0, 2, 4};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<CFigLine*>(list.GetAt(i))->m_start.x, keptX[i]);
  // Adding six figures used up serials 1 to 6; a figure moved into the group gets a fresh one.
  EXPECT_GT(second->GetSerial(), 6);

  // A window picks the whole group; ungrouping clears every mark.
  const CDPoint a{-1, -1}, b{10, 30};
  list.SelectInWindow(&a, &b, 0, &sel);
  ExpectSelectionMatches(list, sel);
  list.UngroupSelected(&sel);
  for (int i = 0; i < list.GetCount(); ++i) EXPECT_FALSE(list.GetAt(i)->IsGrouped() || list.GetAt(i)->IsSelected());

  // Marks set and cleared by index, out-of-range indices skipped.
  list.MarkRunAsGroup(4, 9);
  EXPECT_TRUE(list.GetAt(4)->IsGroupHead());
  EXPECT_TRUE(list.GetAt(5)->IsGroupMember());
  const int indices[] = {5, 17, -2};
  list.ClearGroupMarks(3, indices);
  EXPECT_FALSE(list.GetAt(5)->IsGrouped());
  const std::uint32_t words[] = {kAttrSelected, 7};
  // Word i belongs to the figure at indices[i]: figure 5 takes kAttrSelected, while 7 and 9 fall
  // to 17 and -2 and are dropped.
  list.SetAttrWords(3, indices, std::vector<std::uint32_t>{kAttrSelected, 7, 9}.data());
  // Here the words belong to consecutive indices. Figure 5 takes the first, and index 6 is past
  // the end of a six-figure list.
  list.SetAttrWordsRange(5, 6, words);
  EXPECT_EQ(list.GetAt(5)->GetAttr(), kAttrSelected);
}

TEST(FigureListBulk, FilteredSelections) {
  fakes::FakeServices services;
  CFigGroup list;
  list.AddFigure(Line(0, 0, 2, 2));  // small
  list.AddFigure(Line(0, 0, 8, 0));  // too wide
  list.AddFigure(Text(0, 5));        // text
  list.AddFigure(Text(10, 5, kAttrGroupHead));
  list.AddFigure(Line(10, 6, 11, 6, kAttrGroupMember));  // a group of text and line
  list.AddFigure(Text(20, 5, kAttrGroupHead));
  list.AddFigure(Text(25, 5, kAttrGroupMember));  // a group of texts
  list.AddFigure(Line(1, 1, 2, 1, 0, 9));         // small, hidden layer
  services.hidden.set(9);
  CFigSelection sel;
  const CDPoint a{-1, -10}, b{40, 10};
  // Only figure 0, 2 by 2, passes the 3 by 3 limit. Figure 4 is small too, but its group also
  // holds a text 4 wide, and figure 7 lies on the hidden layer.
  EXPECT_EQ(list.SelectSmallFigures(&a, &b, 0, 3, 3, &sel), 1);
  EXPECT_EQ(sel.m_indices, (std::vector<std::uint32_t>{0}));
  // Without toggle, a figure that is already selected is no change, so the result is 0.
  EXPECT_EQ(list.SelectSmallFigures(&a, &b, 0, 3, 3, &sel), 0);
  EXPECT_EQ(list.SelectTextInWindow(&a, &b, 0, &sel), 1);
  ExpectSelectionMatches(list, sel);
  EXPECT_TRUE(list.GetAt(2)->IsSelected());
  EXPECT_FALSE(list.GetAt(3)->IsSelected()) << "a group mixing text and lines is skipped";
  EXPECT_TRUE(list.GetAt(5)->IsSelected() && list.GetAt(6)->IsSelected());
  EXPECT_EQ(list.SelectTextInWindow(&a, &b, 1, &sel), 1);
  EXPECT_FALSE(list.GetAt(6)->IsSelected());
  ExpectSelectionMatches(list, sel);

  EXPECT_EQ(list.SelectAllUpToSize(0, 3, 3, &sel), 1);
  ExpectSelectionMatches(list, sel);
  EXPECT_EQ(sel.m_total, 1);
  EXPECT_EQ(list.SelectAll(0, &sel), 1);
  // SelectAll ignores layer visibility: all eight figures count, including the one on hidden layer
  // 9.
  EXPECT_EQ(sel.m_total, list.GetCount());
  ExpectSelectionMatches(list, sel);
  CFigGroup empty;
  EXPECT_EQ(empty.SelectAll(0, &sel), 0);
  EXPECT_EQ(empty.IsEmpty(1), 1);
  empty.AddFigure(new CFigGuide({0, 0}, {1, 1}));
  // The argument decides whether guide lines count as content. A list holding just a guide line is
  // not empty for 1, but is empty for 0.
  EXPECT_EQ(empty.IsEmpty(1), 0);
  EXPECT_EQ(empty.IsEmpty(0), 1);
}

TEST(FigureListBulk, UndoBookkeepingOfStylesAndWords) {
  CFigGroup list;
  auto* l1 = Line(0, 0, 1, 1, kAttrSelected);
  l1->m_lineType = 1;
  l1->m_widthIndex = 3;
  list.AddFigure(l1);
  list.AddFigure(Text(0, 0, kAttrSelected));  // no line style
  auto* l2 = Line(0, 0, 2, 2, kAttrSelected | kAttrGroupHead);
  l2->m_lineType = 4;
  l2->m_widthIndex = 9;
  list.AddFigure(l2);
  list.AddFigure(Line(0, 0, 3, 3));

  int t, w;
  list.FirstSelectedLineStyle(&t, &w);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(w, 3);
  CLineStyleList styles;
  // The caller sets how many styles fit before asking for them.
  styles.capacity = 10;
  list.GetSelectedPoints(&styles);
  // Three figures are selected, but the text has no line style and takes no entry.
  ASSERT_EQ(styles.count, 2);
  list.SetSelectedAttr(0, 0, 0);
  EXPECT_EQ(l2->m_lineType, 0);
  list.RestoreSelectedLineStyles(styles);
  EXPECT_EQ(l1->m_widthIndex, 3);
  EXPECT_EQ(l2->m_lineType, 4);
  EXPECT_EQ(l2->m_widthIndex, 9);
  // Two styles are on offer and one fits; the second is dropped and not written past the capacity.
  styles.capacity = 1;
  list.GetSelectedPoints(&styles);
  EXPECT_EQ(styles.count, 1);

  std::vector<int> indices;
  std::vector<std::uint32_t> words;
  EXPECT_EQ(list.CollectSelected(&indices, &words), 3);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
  // The whole attribute word is collected, group bits included, not just the selected bit.
  EXPECT_EQ(words[2], kAttrSelected | kAttrGroupHead);
  CFigSelection sel;
  // The figures were created with the selected bit set, so this selection has never heard of them
  // and is built from the bits.
  list.RebuildSelection(&sel);
  ExpectSelectionMatches(list, sel);
}

TEST(FigureListBulk, ArrayCopyAndMove) {
  CFigGroup list;
  list.AddFigure(Line(0, 0, 1, 0, kAttrSelected, 2));
  list.AddFigure(Line(5, 5, 6, 5));
  CFigGroup out;
  // Three columns and two rows make six cells. The original fills the first, which leaves five
  // copies, row by row, with rows stepping down by 20.
  ASSERT_EQ(list.ArraySelected({100, 80}, {0, 0}, 3, 2, 10, 20, &out), 1);
  ASSERT_EQ(out.GetCount(), 5);
  const CDPoint expected[] = {{10, 0}, {20, 0}, {0, -20}, {10, -20}, {20, -20}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<CFigLine*>(out.GetAt(i))->m_start, expected[i]) << i;
  EXPECT_EQ(out.m_sourcePage, (PageSize{100, 80}));

  EXPECT_EQ(list.CopySelectedToLayer({1, 1}, -1, 3, &out), 0);
  ASSERT_EQ(list.CopySelectedToLayer({1, 1}, 7, 3, &out), 1);
  // The five figures of the array copy are gone: the copy replaces what the target held.
  ASSERT_EQ(out.GetCount(), 1);
  EXPECT_EQ(out.GetAt(0)->GetLayer(), 7);
  EXPECT_EQ(out.GetAt(0)->GetColour(), 3);

  list.ReassignLayerAttr(2, 11);
  EXPECT_EQ(list.GetAt(0)->GetColour(), 11);
  // A colour of -1 means no change, so 11 stays.
  list.ReassignLayerAttr(2, -1);
  EXPECT_EQ(list.GetAt(0)->GetColour(), 11);

  // With a last argument of 0 nothing moves; otherwise the next call would start from (1, 1) and
  // end elsewhere.
  EXPECT_EQ(list.MoveScaleRotateSelected({0, 0}, {1, 1}, {0, 0}, 0.0, 2.0, 0), 0);
  EXPECT_EQ(list.MoveScaleRotateSelected({0, 0}, {1, 1}, {0, 0}, 0.0, 2.0, 1), 1);
  auto* moved = static_cast<CFigLine*>(list.GetAt(0));
  EXPECT_EQ(moved->m_start, CDPoint(1, 1));
  // The end (1, 0) doubles to (2, 0) and then moves by (1, 1) to (3, 1).
  EXPECT_EQ(moved->m_end, CDPoint(3, 1));
  EXPECT_EQ(list.GetLast(), list.GetAt(1));
}

TEST(FigureListBulk, ExplodePolylines) {
  CFigGroup list;
  list.AddFigure(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  list.AddFigure(Line(50, 50, 60, 60));
  // A piece needs at least two vertices, so 1 is refused and the list stays as it was.
  EXPECT_EQ(list.ExplodePolylines(1), 0);
  ASSERT_EQ(list.ExplodePolylines(2), 1);
  // Four sides become four lines. They are appended, so the untouched line drops to index 0 and
  // the closing side comes last.
  ASSERT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetAt(0)->GetType(), kFigLine);
  auto* closing = static_cast<CFigLine*>(list.GetAt(4));
  EXPECT_EQ(closing->m_start, CDPoint(0, 10));
  EXPECT_EQ(closing->m_end, CDPoint(0, 0));
  EXPECT_EQ(closing->m_lineType, 2);
  EXPECT_EQ(closing->m_widthIndex, 5);
  EXPECT_EQ(closing->GetLayer(), 4);
  EXPECT_EQ(closing->GetColour(), 6);

  CFigGroup open;
  open.AddFigure(Poly({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, false));
  ASSERT_EQ(open.ExplodePolylines(3), 1);
  ASSERT_EQ(open.GetCount(), 2);
  // Neighbouring pieces share the vertex where they meet, here (2, 0), so no segment is lost.
  EXPECT_EQ(static_cast<CFigPoly*>(open.GetAt(0))->m_vertices, (std::vector<CDPoint>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(static_cast<CFigPoly*>(open.GetAt(1))->m_vertices, (std::vector<CDPoint>{{2, 0}, {3, 0}, {4, 0}}));

  CFigGroup square;
  square.AddFigure(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  ASSERT_EQ(square.ExplodePolylines(4), 1);
  ASSERT_EQ(square.GetCount(), 2);
  // Closing the square adds its first vertex as a fifth point. Four go to the first piece, and the
  // second runs from (0, 10) back to (0, 0).
  EXPECT_EQ(static_cast<CFigPoly*>(square.GetAt(1))->m_vertices.back(), CDPoint(0, 0));
}
