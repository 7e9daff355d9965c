/*
 * Checks the basic behaviour of CFigGroup and CFigSelection: adding and removing figures,
 * selection, clipboard work, pasting and nearest-figure searches. The list numbers its figures
 * with serials that keep rising, keeps a count of guide lines, and repairs group runs when a head
 * is removed. Selecting changes both the bit in the figure and the entry in the CFigSelection, so
 * tests pass one selection through a chain of calls and compare the two along the way. Figures
 * taken out of a list are no longer freed by it, so the tests keep their pointers and delete them.
 */
#include "figures/figgroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figures/fake_services.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "geometry/geometry.h"
#include "list_fixtures.h"

using namespace quillarc;
using namespace quillarc::fixtures;

TEST(FigureList, SerialsCapacityAndGuideCount) {
  CFigGroup list;
  CBBox box;
  EXPECT_EQ(list.GetExtent(&box), 0);
  EXPECT_EQ(list.m_guidesShown, 1);
  // Fills the first block of 1024 exactly, so that the next figure is the one that forces growth.
  for (int i = 0; i < 1024; ++i) list.AddFigure(Line(i, 0, i + 1, 1));
  EXPECT_EQ(list.GetCapacity(), 1024);
  EXPECT_EQ(list.AddFigure(new CFigGuide({0, 0}, {5, 5})), 1025);
  EXPECT_EQ(list.GetCapacity(), 2048);
  EXPECT_EQ(list.GetAt(0)->GetSerial(), 1);
  EXPECT_EQ(list.GetAt(1024)->GetSerial(), 1025);
  EXPECT_EQ(list.GetGuideLineCount(), 1);
  list.UpdateBBox();
  EXPECT_EQ(list.GetExtent(&box), 1);
  // The last line, i = 1023, ends at x = 1024.
  EXPECT_EQ(box.maxx, 1024);
  EXPECT_EQ(list.GetDataSize(), 16 + 40 + 1024 * 64 + 48);
  list.SetCount(10);
  EXPECT_EQ(list.GetCount(), 10);
  // The guide line sat at index 1024, so cutting the list to ten figures must lower its count as
  // well.
  EXPECT_EQ(list.GetGuideLineCount(), 0);
  // The counter never goes back.
  list.Clear();
  list.AddFigure(Line(0, 0, 1, 1));
  EXPECT_EQ(list.GetAt(0)->GetSerial(), 1026);
}

// Appending grows the array in doubling steps, so loading a large drawing copies it a
// few times, not once per 1,024 figures.
TEST(FigureList, AppendingGrowsGeometrically) {
  CFigGroup list;
  int growths = 0, capacity = 0;
  for (int i = 0; i < 20000; ++i) {
    list.AddFigure(Line(i, 0, i + 1, 1));
    // Capacity starts at 0 here, so the first allocation counts as a growth too.
    if (list.GetCapacity() != capacity) ++growths, capacity = list.GetCapacity();
  }
  EXPECT_EQ(capacity % kFigListGrowth, 0);
  // Doubling from 1024 reaches 32768 in the sixth allocation, enough for 20000 figures. Steps of
  // 1024 would take 20.
  EXPECT_LE(growths, 6);
}

TEST(FigureList, RemovingAGroupHeadRepairsTheRun) {
  struct Case {
    // In a run of two, the figure left over is no longer a group and loses its bits. In a run of
    // three, the second figure becomes the head of the remaining two.
    int runLength;
    std::uint32_t secondAfter;  // group bits of the old second figure after the removal
  } cases[] = {{2, 0}, {3, kAttrGroupHead}};
  for (const Case& c : cases) {
    CFigGroup list;
    list.AddFigure(Line(0, 0, 1, 1, kAttrGroupHead));
    for (int i = 1; i < c.runLength; ++i) list.AddFigure(Line(0, 0, 1, 1, kAttrGroupMember));
    list.AddFigure(Line(0, 0, 1, 1));
    CFigure* head = list.GetAt(0);
    // The result is the number of figures left: the run plus one loose line, less the head, which
    // equals runLength.
    EXPECT_EQ(list.RemoveMemberAt(0), c.runLength);
    EXPECT_EQ(list.GetAt(0)->GetAttr() & kAttrGroupBits, c.secondAfter) << c.runLength;
    // Removal hands the figure back to the caller, who must delete it.
    delete head;
  }
  CFigGroup list;
  list.AddFigure(Line(0, 0, 1, 1));
  // An index outside the list removes nothing, and the count of 1 comes back unchanged.
  EXPECT_EQ(list.RemoveMemberAt(5), 1);
  EXPECT_EQ(list.RemoveAt(-1), 1);
}

TEST(FigureList, SelectionCountersFollowEveryOperation) {
  fakes::FakeServices services;
  CFigGroup list;
  CFigSelection sel;
  list.AddFigure(Line(0, 0, 1, 1, kAttrGroupHead));
  list.AddFigure(Line(0, 0, 2, 2, kAttrGroupMember));
  list.AddFigure(new CFigGuide({0, 0}, {3, 3}));
  list.AddFigure(new CFigPoly);
  list.AddFigure(Line(5, 5, 6, 6, 0, 9));
  EXPECT_EQ(list.SelectAt(0, &sel), 1);
  EXPECT_EQ(list.SelectAt(7, &sel), 0);
  EXPECT_EQ(list.SelectAt(0, &sel), 1);  // already selected: counted once
  list.SelectFigure(list.GetAt(2), &sel);
  ExpectSelectionMatches(list, sel);
  EXPECT_EQ(sel.m_guideLines, 1);
  EXPECT_EQ(sel.m_groupHeads, 1);
  list.DeselectGuideLines(&sel);
  ExpectSelectionMatches(list, sel);
  list.Deselect(list.GetAt(0), &sel);
  ExpectSelectionMatches(list, sel);
  EXPECT_EQ(sel.m_total, 0);
  services.hidden.set(9);
  list.SelectAllVisible(0, &sel);
  ExpectSelectionMatches(list, sel);
  // Four of the five figures are taken. The empty polyline is among them, so having no vertices
  // does not keep a figure out.
  EXPECT_EQ(sel.m_total, 4);  // layer 9 is hidden
  EXPECT_EQ(list.GetAt(4)->IsSelected(), 0);
  list.m_guidesShown = 0;
  // Toggling turns figures 0, 1 and 3 off. The guide line is not visible now, so it is passed over
  // and remains the one selected figure.
  list.SelectAllVisible(1, &sel);
  ExpectSelectionMatches(list, sel);  // the hidden guide keeps its bit and its entry
  EXPECT_EQ(list.GetAt(2)->IsSelected(), 1);
  EXPECT_EQ(sel.m_guideLines, 1);
  list.DeselectAt(2, &sel);
  EXPECT_EQ(sel.m_total, 0);
  int index = 0;
  EXPECT_EQ(list.FirstSelected(&index), nullptr);
  list.SelectAt(1, &sel);
  list.SelectAt(3, &sel);
  // FirstSelected stores where it stopped in index, and NextSelected goes on from there, so the
  // same variable must be handed on: 1, then 3, then null.
  EXPECT_EQ(list.FirstSelected(&index), list.GetAt(1));
  EXPECT_EQ(list.NextSelected(&index), list.GetAt(3));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.NextSelected(&index), nullptr);
  CFigGroup empty;
  EXPECT_EQ(empty.SelectAllVisible(0, &sel), 0);
}

TEST(FigureList, CutCopyDeleteAndSelectedTransforms) {
  CFigGroup list, clip;
  CFigSelection sel;
  for (int i = 0; i < 5; ++i) list.AddFigure(Line(i, 0, i + 1, 1));
  list.AddFigure(new CFigGuide({0, 0}, {1, 0}));
  list.SelectAt(1, &sel);
  list.SelectAt(3, &sel);
  list.SelectAt(5, &sel);
  list.TranslateSelected(10, 0);
  EXPECT_EQ(static_cast<CFigLine*>(list.GetAt(1))->m_start.x, 11);
  EXPECT_EQ(static_cast<CFigLine*>(list.GetAt(0))->m_start.x, 0);
  const CDPoint origin(0, 0);
  list.RotateSelected(origin, std::numbers::pi / 2);
  // The start (11, 0) turns to (0, -11), so a positive angle runs clockwise when y points up.
  EXPECT_NEAR(static_cast<CFigLine*>(list.GetAt(1))->m_start.y, -11, 1e-12);
  list.MirrorSelected(3, 0, 0, 0, 0);
  EXPECT_NEAR(static_cast<CFigLine*>(list.GetAt(1))->m_start.y, 11, 1e-12);
  list.ScaleSelected(origin, 2);
  list.TransformSelected(&origin, 0, 1);
  CBBox sb;
  EXPECT_EQ(list.GetSelectedBBox(&sb), 1);

  list.CopySelected({210, 297}, &clip);
  EXPECT_EQ(clip.GetCount(), 3);
  EXPECT_EQ(clip.m_sourcePage, (PageSize{210, 297}));
  // Copying leaves the source list as it was; only the cut below shortens it.
  EXPECT_EQ(list.GetCount(), 6);
  const int serialBefore = list.GetAt(5)->GetSerial();
  list.CutSelected({210, 297}, &sel, &clip);
  // The cut replaces the three figures of the earlier copy, so the clipboard holds three and not
  // six.
  EXPECT_EQ(clip.GetCount(), 3);
  EXPECT_EQ(clip.GetAt(0)->GetSerial(), 4);  // out's serials continue after the copy
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetGuideLineCount(), 0);
  EXPECT_EQ(clip.GetGuideLineCount(), 1);
  EXPECT_EQ(sel.m_total, 0);
  list.AddFigure(Line(0, 0, 1, 1));
  // The cut took away the guide line, which had the highest serial, yet that number is not handed
  // out again.
  EXPECT_GT(list.GetAt(3)->GetSerial(), serialBefore);

  CFigGroup last;
  list.CopyLast({100, 100}, 2, &last);
  EXPECT_EQ(last.GetCount(), 2);
  list.CopyLast({100, 100}, 50, &last);
  // The list holds four figures at this point, so a request for 50 is limited to four.
  EXPECT_EQ(last.GetCount(), 4);

  list.SelectAt(0, &sel);
  // DeleteSelected takes the figure out of the list without freeing it. The pointer has to be
  // fetched first, as the list no longer leads to it afterwards.
  CFigure* taken = list.GetAt(0);
  list.DeleteSelected(&sel);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(sel.m_total, 0);
  delete taken;

  // DropLast leaves freeing to the caller too, so both pointers are saved before the call.
  CFigure* dropped[2] = {list.GetAt(1), list.GetAt(2)};
  EXPECT_EQ(list.DropLast(2), 1);
  EXPECT_EQ(list.GetCount(), 1);
  delete dropped[0];
  delete dropped[1];
}

namespace {

// One paste with fitting turned on and a margin of 5. Whether source equals page decides between
// shifting the block by the margin and fitting it to the page.
struct PasteCase {
  const char* what;
  PageSize page;
  CBBox block;      // the copied block's extent
  PageSize source;  // the page it was copied from
  CBBox want;       // extent after the paste
};

}  // namespace

TEST(FigureList, PasteFitsTheBlockToThePage) {
  // On the same page the block shifts by +5 unless that leaves the page: 98 + 5 is over 100, so
  // the second case shifts by -5. In the third, 2 - 5 is below 0 as well, so it stays. On another
  // page an oversized block is scaled and put at the origin: 400 by 200 on 100 by 100 gives
  // factors 0.25 and 0.5, and the smaller makes it 100 by 50.
  const PasteCase cases[] = {
      {"same page, fits: +margin", {100, 100}, {10, 20, 30, 40}, {100, 100}, {15, 25, 35, 45}},
      {"same page, at the edge: -margin", {100, 100}, {10, 20, 98, 97}, {100, 100}, {5, 15, 93, 92}},
      {"same page, no room: unmoved", {100, 100}, {2, 3, 98, 97}, {100, 100}, {2, 3, 98, 97}},
      {"wider than the page: scaled to its width", {100, 200}, {50, 10, 250, 60}, {300, 300}, {0, 0, 100, 25}},
      {"past the edge only: centred", {100, 100}, {80, 10, 120, 30}, {300, 300}, {30, 40, 70, 60}},
      {"taller than the page", {200, 100}, {10, 50, 30, 250}, {300, 300}, {0, 0, 10, 100}},
      {"both: the smaller factor", {100, 100}, {0, 0, 400, 200}, {300, 300}, {0, 0, 100, 50}},
      {"fits a different page: unchanged", {300, 300}, {10, 20, 30, 40}, {100, 100}, {10, 20, 30, 40}},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.what);
    CFigGroup source, target;
    source.AddFigure(Line(c.block.minx, c.block.miny, c.block.maxx, c.block.maxy, kAttrSelected));
    // The extent has to be up to date before the paste, which fits the block by its size and
    // position.
    source.UpdateBBox();
    source.m_sourcePage = c.source;
    CFigSelection sel;
    target.PasteGroup(&c.page, &sel, 1, 5.0, source);
    ASSERT_EQ(target.GetCount(), 1);
    CBBox got;
    target.GetAt(0)->GetExtent(&got);
    EXPECT_NEAR(got.minx, c.want.minx, 1e-9);
    EXPECT_NEAR(got.miny, c.want.miny, 1e-9);
    EXPECT_NEAR(got.maxx, c.want.maxx, 1e-9);
    EXPECT_NEAR(got.maxy, c.want.maxy, 1e-9);
    EXPECT_EQ(target.GetAt(0)->IsSelected(), 1);  // arrives selected
    // The paste must enter the new figure in the selection as well as set its bit.
    ExpectSelectionMatches(target, sel);
  }
}

TEST(FigureList, PasteWithoutFitAndToALayer) {
  CFigGroup source, target;
  // Not selected, yet pasted below: PasteGroup takes the source's figures whatever their selected
  // bit says.
  source.AddFigure(Line(500, 500, 600, 600, 0, 2));
  source.UpdateBBox();
  CFigSelection sel;
  const PageSize page{100, 100};
  target.PasteGroup(&page, &sel, 0, 5.0, source);
  // Fitting is asked for, but without a page there is nothing to fit to, so the line stays at 500.
  target.PasteGroupToLayer(nullptr, &sel, 1, 5.0, source, 4, 11);
  ASSERT_EQ(target.GetCount(), 2);
  CBBox got;
  target.GetAt(1)->GetExtent(&got);
  EXPECT_EQ(got.minx, 500);
  // The plain paste keeps the figure's own layer; only the paste to a layer replaces layer and
  // colour.
  EXPECT_EQ(target.GetAt(0)->GetLayer(), 2);
  EXPECT_EQ(target.GetAt(1)->GetLayer(), 4);
  EXPECT_EQ(target.GetAt(1)->GetColour(), 11);
  EXPECT_EQ(sel.m_total, 1);  // each paste empties the set first
}

// The last argument of AddRemove is 0 to add and 1 to remove. Callers must test for duplicates
// themselves, as the second add of index 4 shows.
TEST(SelectionSet, AddRemoveAndGroupTests) {
  CFigLine head, member, plain;
  head.SetAttr(kAttrGroupHead);
  member.SetAttr(kAttrGroupMember);
  CFigSelection sel;
  sel.AddRemove(&plain, 4, 0);
  sel.AddRemove(&plain, 4, 0);  // no duplicate test
  EXPECT_EQ(sel.m_indices.size(), 2u);
  EXPECT_EQ(sel.m_lines, 2);
  sel.AddRemove(&plain, 4, 1);
  sel.AddRemove(&plain, 99, 1);  // the last one: the array empties whatever the index
  EXPECT_TRUE(sel.m_indices.empty());
  CFigPoly uncounted;
  sel.Clear();
  sel.AddRemove(&head, 0, 0);
  sel.AddRemove(&member, 1, 0);
  EXPECT_FALSE(sel.CanGroup());  // one whole group
  EXPECT_TRUE(sel.CanUngroup());
  CFigLine head2;
  head2.SetAttr(kAttrGroupHead);
  sel.AddRemove(&head2, 2, 0);
  // A second head means there are two groups, which can be joined into one.
  EXPECT_TRUE(sel.CanGroup());  // two groups
  sel.AddRemove(&plain, 3, 0);
  // The plain line belongs to no group, and ungrouping needs a selection made up of groups alone.
  EXPECT_FALSE(sel.CanUngroup());
  CFigGuide guide;
  sel.AddRemove(&guide, 5, 0);
  // A guide line in the selection rules out grouping through this test.
  EXPECT_FALSE(sel.CanGroup());
  EXPECT_EQ(sel.m_total, 5);
  sel.AddRemove(&uncounted, 6, 0);
  EXPECT_EQ(sel.m_total, 6);
}

// A type without a counter still enters its index, so the length of m_indices can exceed m_total.
TEST(SelectionSet, UncountedTypesOnlyTouchTheIndexArray) {
  class Odd : public CFigure {
   public:
    int GetType() const override { return 42; }
    int GetExtent(CBBox*) const override { return 1; }
  } odd;
  CFigSelection sel;
  sel.AddRemove(&odd, 7, 0);
  EXPECT_EQ(sel.m_total, 0);
  EXPECT_EQ(sel.m_indices, (std::vector<std::uint32_t>{7}));
}

namespace {

// A figure that is one point, answering the distance slots.
class PointFigure : public CFigure {
 public:
  PointFigure(CDPoint p, int layer) : m_p(p) { SetLayer(layer); }
  // Poses as a line, so the list treats it as an ordinary figure and not as a guide line.
  int GetType() const override { return kFigLine; }
  int GetExtent(CBBox* out) const override {
    *out = CBBox(m_p.x, m_p.y, m_p.x, m_p.y);
    return 1;
  }
  // Gives the squared distance, which the list compares between members, and leaves the index
  // argument unwritten.
  int DistanceTo(const CDPoint* p, int*, double* d2) override {
    *d2 = PointDistance2(*p, m_p);
    return 1;
  }
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* d2) override {
    *fig = this;
    *out = m_p;
    *d2 = PointDistance2(*p, m_p);
    return 1;
  }
  CDPoint m_p;
};

}  // namespace

TEST(FigureList, NearestMemberSkipsHiddenLayersAndKeepsTheEarlierOnTies) {
  fakes::FakeServices services;
  CFigGroup list;
  list.AddFigure(new PointFigure({10, 0}, 0));
  list.AddFigure(new PointFigure({1, 0}, 5));
  list.AddFigure(new PointFigure({-10, 0}, 0));
  const CDPoint origin(0, 0);
  int index = -1;
  double d2 = 0;
  // Squared distances are 100, 1 and 100, so the middle figure wins while its layer is visible.
  ASSERT_EQ(list.NearestFigureIndex(&origin, &index, &d2), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(d2, 1.0);
  services.hidden.set(5);
  ASSERT_EQ(list.DistanceTo(&origin, &index, &d2), 1);
  EXPECT_EQ(index, 0);  // a tie with the third: the earlier wins
  EXPECT_EQ(d2, 100.0);
  CFigGroup empty;
  // With no figure to measure there is no answer, and the result is 0.
  EXPECT_EQ(empty.NearestFigureIndex(&origin, &index, &d2), 0);
}

// Mode 0 searches both kinds, mode 1 leaves guide lines out and mode 2 looks at guide lines alone.
// From the origin the point lies at squared distance 9 and the guide line at 4.
TEST(FigureList, FindNearestModesTreatGuideLinesApart) {
  fakes::FakeServices services;
  CFigGroup list;
  list.AddFigure(new PointFigure({3, 0}, 1));
  auto* guide = new CFigGuide({-5, 2}, {5, 2});
  guide->SetLayer(9);
  list.AddFigure(guide);
  services.hidden.set(9);  // the guide's layer does not matter
  const CDPoint origin(0, 0);
  CFigure* fig = nullptr;
  CDPoint pt;
  double d2;
  ASSERT_EQ(list.FindNearest(&origin, &fig, &pt, &d2, 0), 1);
  EXPECT_EQ(fig, guide);
  EXPECT_DOUBLE_EQ(d2, 4);
  ASSERT_EQ(list.FindNearest(&origin, &fig, &pt, &d2, 1), 1);
  EXPECT_EQ(fig, list.GetAt(0));
  services.hidden.set(1);
  EXPECT_EQ(list.FindNearest(&origin, &fig, &pt, &d2, 1), 0);
  // A failed search sets the figure pointer to null, so the result of the previous search does not
  // linger.
  EXPECT_EQ(fig, nullptr);
  ASSERT_EQ(list.FindNearest(&origin, &fig, &pt, &d2, 2), 1);
  EXPECT_EQ(fig, guide);
  // Without an active document the search finds nothing, even though mode 0 would still have the
  // guide line.
  services.documentActive = false;
  EXPECT_EQ(list.FindNearest(&origin, &fig, &pt, &d2, 0), 0);
}
