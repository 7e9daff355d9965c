// Splitting of links at new junctions: split points, re-ordering into pieces and putting
// the pieces into the database, polylines and curves.
#include "rastkit/kitalloc.h"
#include "tests/junctions/junction_test_support.h"
#include "database/record_sort.h"

namespace vrtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A junction where the record is split: it holds the record twice.
V_Record* SplitAt(DbBuilder& db, V_Record* r, int x, int y) {
  V_Record* n = db.Blob(x, y);
  DbBuilder::Attach(n, r);
  DbBuilder::Attach(n, r);
  return n;
}

void Split(V_Record* r) {
  re_order_split_line(r);
  Insert_split_pieces(r);
}

std::vector<V_Record*> Members(V_Record* poly) {
  std::vector<V_Record*> out;
  V_Listlink* first = V_Members(poly).first;
  for (V_Listlink* l = first; l != nullptr;) {
    out.push_back(l->member);
    l = l->next;
    if (l == first) break;
  }
  return out;
}

class Splitting : public JunctionTest {};

TEST_F(Splitting, ALineSplitTwiceBecomesAComposedLineOfThreeOrderedPieces) {
  V_Record* a = db().Blob(10, 100);
  V_Record* b = db().Blob(200, 100);
  V_Record* line = db().Line(a, b, {10, 100}, {200, 100});
  line->cls = 3;
  line->flag = 1;
  V_Record* far = SplitAt(db(), line, 150, 100);
  V_Record* near = SplitAt(db(), line, 60, 100);
  db().Convert();
  line->type |= VJ_START_PLACED;
  Add_split_point(line, far);
  Add_split_point(line, near);
  Split(line);
  EXPECT_EQ(V_Type(line), V_COMPOSED_LINE);
  std::vector<V_Record*> pieces = RecordsOfType(V_LINE);
  ASSERT_EQ(pieces.size(), 3u);
  std::sort(pieces.begin(), pieces.end(), [](V_Record* p, V_Record* q) { return StartOf(p).x < StartOf(q).x; });
  const V_Record* junctions[] = {a, near, far, b};
  for (int i = 0; i < 3; ++i) {
    V_Record* p = pieces[i];
    EXPECT_EQ(p->u.xlink.start_junction, junctions[i]);
    EXPECT_EQ(p->u.xlink.end_junction, junctions[i + 1]);
    EXPECT_EQ(StartOf(p),
              V_Junction_centre(junctions[i]) == V_Junction_centre(a) ? Ext(10, 100) : V_Junction_centre(junctions[i]));
    EXPECT_EQ(p->u.xlink.owner, line);
    EXPECT_TRUE(V_Is_owned(p));
    EXPECT_EQ(p->cls, 3);  // a piece keeps its record's class and flag bytes
    EXPECT_EQ(p->flag, 1);
  }
  EXPECT_TRUE(pieces[0]->type & VJ_START_PLACED);
  EXPECT_FALSE(pieces[2]->type & VJ_END_PLACED);  // the line's own end was not placed
  EXPECT_THAT(Links(near), ElementsAre(pieces[0], pieces[1]));
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

// A line with a free end (the side of a slot too narrow for its rounded end to be traced)
// split at a junction: the piece at the free end keeps it free. This ended the page with
// "counter overflow in re_order_split_line" (internal error 59).
TEST_F(Splitting, ALineWithAFreeEndSplitKeepsTheEndFree) {
  V_Record* a = db().Blob(10, 100);
  V_Record* line = db().Line(a, nullptr, {10, 100}, {200, 100});
  V_Record* mid = SplitAt(db(), line, 120, 100);
  db().Convert();
  Add_split_point(line, mid);
  Split(line);
  EXPECT_EQ(V_Type(line), V_COMPOSED_LINE);
  std::vector<V_Record*> pieces = RecordsOfType(V_LINE);
  ASSERT_EQ(pieces.size(), 2u);
  std::sort(pieces.begin(), pieces.end(), [](V_Record* p, V_Record* q) { return StartOf(p).x < StartOf(q).x; });
  EXPECT_EQ(pieces[0]->u.xlink.start_junction, a);
  EXPECT_EQ(pieces[0]->u.xlink.end_junction, mid);
  EXPECT_EQ(pieces[1]->u.xlink.start_junction, mid);
  EXPECT_EQ(pieces[1]->u.xlink.end_junction, nullptr);
  EXPECT_EQ(EndOf(pieces[1]), Ext(200, 100));
  EXPECT_THAT(Links(mid), ElementsAre(pieces[0], pieces[1]));
}

TEST_F(Splitting, ACircleIsOpenedAtItsFirstSplitAndComposedAtTheSecond) {
  V_Record* first = db().Blob(150, 100);
  V_Record* circle = db().Circle(first, {100, 100}, 50, 0);
  DbBuilder::Attach(first, circle);  // with the loop's two: three references
  V_Remove_topo_references(first, circle);
  DbBuilder::Attach(first, circle);
  DbBuilder::Attach(first, circle);
  V_Record* second = SplitAt(db(), circle, 50, 100);
  db().Convert();
  Add_split_point(circle, first);
  EXPECT_EQ(circle->u.xlink.opened, 1);
  EXPECT_EQ(circle->u.xlink.piece_type, 0);
  EXPECT_EQ(StartOf(circle), Ext(150, 100));
  re_order_split_line(circle);  // opened only: nothing to re-order
  EXPECT_EQ(V_Type(circle), V_CIRCLE);

  Add_split_point(circle, second);
  Split(circle);
  EXPECT_EQ(V_Type(circle), V_COMPOSED_CIRCLE);
  const std::vector<V_Record*> arcs = RecordsOfType(V_ARC);
  ASSERT_EQ(arcs.size(), 2u);
  for (V_Record* arc : arcs) {
    EXPECT_EQ(arc->u.xlink.owner, circle);
    EXPECT_EQ(arc->u.xlink.geom.circle.r, circle->u.xlink.geom.circle.r);  // the circle's, at full precision
    EXPECT_NEAR(arc->u.xlink.geom.circle.r, 50 * 1024, 16);
  }
  EXPECT_THAT(Links(second), ::testing::UnorderedElementsAre(arcs[0], arcs[1]));
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Splitting, ASplitAtTheStartLeavesNoEmptyPieceAndMergesTheJunctions) {
  V_Record* a = db().Blob(10, 100);
  V_Record* b = db().Blob(100, 100);
  V_Record* line = db().Line(a, b, {10, 100}, {100, 100});
  V_Record* other = db().Line(db().Blob(10, 40), a, {10, 40}, {10, 99});
  V_Record* at_start = SplitAt(db(), line, 10, 100);
  db().Convert();
  Add_split_point(line, at_start);
  Split(line);
  const std::vector<V_Record*> pieces = RecordsOfType(V_LINE);
  ASSERT_EQ(pieces.size(), 2u);  // the remaining piece and the other line
  V_Record* piece = pieces[0] == other ? pieces[1] : pieces[0];
  EXPECT_EQ(piece->u.xlink.start_junction, a);
  EXPECT_EQ(EndOf(other), StartOf(piece));
  EXPECT_EQ(RecordsOfType(V_BLOB).size(), 3u);  // a, b and the other line's far end
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Splitting, AnArcPieceOfTwoPixelsBecomesALine) {
  V_Record* a = db().Blob(150, 100);
  V_Record* b = db().Blob(50, 100);
  V_Record* arc = db().Arc(a, b, {100, 100}, 50, 0, 180);
  V_Record* n = SplitAt(db(), arc, 150, 102);
  db().Convert();
  // Two pixels along the circle from the start (150, 100), counter-clockwise.
  n->u.blob.cx = 150 * 1024 - 41;
  n->u.blob.cy = 102 * 1024;
  Add_split_point(arc, n);
  Split(arc);
  EXPECT_EQ(V_Type(arc), V_COMPOSED_ARC);
  EXPECT_EQ(RecordsOfType(V_LINE).size(), 1u);
  EXPECT_EQ(RecordsOfType(V_ARC).size(), 1u);
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Splitting, PolylineMembersAreReplacedByTheirPiecesInTheListsOrder) {
  for (const bool forward : {true, false}) {
    V_Record* a = db().Blob(10, 100);
    V_Record* b = db().Node(100, 100);
    V_Record* c = db().Blob(300, 100);
    V_Record* first = db().Line(a, b, {10, 100}, {100, 100});
    V_Record* second = forward ? db().Line(b, c, {100, 100}, {300, 100}) : db().Line(c, b, {300, 100}, {100, 100});
    V_Record* poly = db().Polyline({first, second}, {true, forward});
    V_Record* s1 = SplitAt(db(), second, 150, 100);
    V_Record* s2 = SplitAt(db(), second, 250, 100);
    db().Convert();
    Add_split_point(second, s1);
    Add_split_point(second, s2);
    re_order_split_line(second);
    EXPECT_EQ(V_Type(second), V_LINE);  // a member is not composed: its pieces replace it
    Insert_split_pieces(second);
    const std::vector<V_Record*> members = Members(poly);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(V_Members(poly).count, 4);
    EXPECT_EQ(members[0], first);
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(V_Polyline_owner(members[i]), poly);
      EXPECT_EQ(V_Member_link(members[i])->flags & V_MEMBER_FORWARD, forward ? 1u : 0u);
    }
    // Walking the list runs from b to c whichever way the pieces point.
    const VrPoint entry = forward ? StartOf(members[1]) : EndOf(members[1]);
    const VrPoint exit = forward ? EndOf(members[3]) : StartOf(members[3]);
    EXPECT_EQ(entry, Ext(100, 100)) << forward;
    EXPECT_EQ(exit, Ext(300, 100)) << forward;
    EXPECT_THAT(TopologyProblems(), IsEmpty());
    db_.emplace();
  }
}

TEST_F(Splitting, ACurvesMemberLineSplitLeavesTheCurveEndingAtTheFirstSplit) {
  V_Record* a = db().Blob(20, 20);
  V_Record* b = db().Blob(200, 20);
  std::vector<Px> points;
  for (int x = 20; x <= 200; ++x) points.push_back({x, 20 + (x - 110) * (x - 110) / 400});
  V_Record* curve = db().Curve(a, b, points, 10, 40);
  V_Record* tail = db().Line(b, db().Blob(260, 20), {200, 20}, {260, 20});
  V_Record* poly = db().Polyline({curve, tail}, {true, true});
  db().Convert();
  V_Record* last = curve->u.xlink.geom.curve.last_line;
  const VrPoint far_end = EndOf(last);
  const VrPoint mid = {(StartOf(last).x + EndOf(last).x) / 2, (StartOf(last).y + EndOf(last).y) / 2};
  V_Record* n = New_junction(mid.x, mid.y, 3);
  V_Set_topo_ref(n, 0, last);
  V_Set_topo_ref(n, 1, last);
  V_Set_topo_ref(n, 2, tail);
  VrContext().junction_work.new_junctions = nullptr;
  n->type &= static_cast<std::uint16_t>(~VJ_NEW_JUNCTION);
  V_Link_record(n);
  V_Replace_topo_references(b, curve, last);  // junctions hold the member line while splitting
  Add_split_point(last, n);
  re_order_split_line(last);
  EXPECT_EQ(curve->u.xlink.end_junction, n);
  EXPECT_EQ(EndOf(curve), mid);
  EXPECT_EQ(last->u.xlink.end_junction, n);
  EXPECT_TRUE(curve->type & VJ_END_PLACED);
  Insert_split_pieces(last);
  std::vector<V_Record*> members = Members(poly);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0], curve);
  EXPECT_EQ(members[2], tail);
  EXPECT_EQ(StartOf(members[1]), mid);
  EXPECT_EQ(EndOf(members[1]), far_end);
  EXPECT_EQ(members[1]->u.xlink.end_junction, b);
  // n now holds the curve, the piece and the tail.
  EXPECT_THAT(Links(n), ::testing::UnorderedElementsAre(curve, members[1], tail));
}

// A link's end placed a few pixels along another link that ends at the same junction splits
// that link there; when no new junction takes the split link's own end at the old junction,
// that end stays there and the old junction keeps the piece beyond the split. A curve's
// member line is split alike: the curve then ends at the split and the piece is a line of its own.
TEST_F(Splitting, ASplitLinksEndThatNoNewJunctionTakesStaysAtTheOldJunction) {
  for (const bool curve_member : {false, true}) {
    SCOPED_TRACE(curve_member ? "curve member line" : "line");
    db_.emplace();
    V_Record* j = db().Blob(200, 20);
    V_Record* a = db().Blob(20, 20);
    V_Record* curve = nullptr;
    V_Record* split = nullptr;
    if (curve_member) {
      std::vector<Px> points;  // bending down on the left, straight over its last 80 pixels
      for (int x = 20; x <= 200; ++x) points.push_back({x, 20 + (x < 120 ? (120 - x) * (120 - x) / 100 : 0)});
      curve = db().Curve(a, j, points, 10, 40);
    } else {
      split = db().Line(a, j, {20, 20}, {200, 20});
    }
    V_Record* placed = db().Line(j, db().Blob(300, 20), {201, 20}, {300, 20});
    db().Convert();
    if (curve_member) split = curve->u.xlink.geom.curve.last_line;
    Clear_junction_moves();
    ASSERT_EQ(Collect_junction_links(j), 1);
    const VrPoint own = EndAt(split, j);
    Set_link_end(j, split, own.x, own.y, true, nullptr);
    Set_link_end(j, placed, Ext(180, 20).x, Ext(180, 20).y, false, split);
    ASSERT_EQ(FatalError([&] { Create_split_junctions(j); }), "no error");
    V_Record* n = placed->u.xlink.start_junction;
    ASSERT_NE(n, j);
    EXPECT_EQ(V_Junction_centre(n), Ext(180, 20));
    Finish_junction_processing();
    EXPECT_THAT(TopologyProblems(), IsEmpty());
    // The old junction holds the piece from the split to the split link's own end.
    const std::vector<V_Record*> at_j = Links(j);
    ASSERT_EQ(at_j.size(), 1u);
    V_Record* piece = at_j[0];
    EXPECT_EQ(piece->u.xlink.start_junction, n);
    EXPECT_EQ(StartOf(piece), Ext(180, 20));
    EXPECT_EQ(EndOf(piece), own);
    if (curve_member) {
      EXPECT_EQ(V_Type(piece), V_LINE);
      EXPECT_EQ(curve->u.xlink.end_junction, n);
      EXPECT_EQ(EndOf(curve), Ext(180, 20));
      EXPECT_THAT(Links(n), ::testing::UnorderedElementsAre(curve, piece, placed));
    } else {
      EXPECT_THAT(Links(n), ::testing::Contains(placed));
      EXPECT_EQ(Links(n).size(), 3u);
    }
  }
}

}  // namespace
}  // namespace vrtest

namespace vrtest {
namespace {

std::int32_t KeyOf(V_Record* r, void*) { return r->u.node.cx; }

// A list of records (prev, next) with the keys, in the given order.
V_Record* KeyedList(const std::vector<int>& keys, std::vector<V_Record*>& made) {
  V_Record* head = nullptr;
  V_Record* prev = nullptr;
  for (int k : keys) {
    V_Record* r = V_Create_record(V_NODE);
    r->u.node.cx = k;
    r->prev = prev;
    if (prev != nullptr) prev->next = r;
    if (head == nullptr) head = r;
    prev = r;
    made.push_back(r);
  }
  return head;
}

std::vector<int> KeysOf(V_Record* head) {
  std::vector<int> out;
  V_Record* prev = nullptr;
  for (V_Record* r = head; r != nullptr; prev = r, r = r->next) {
    EXPECT_EQ(r->prev, prev);
    out.push_back(r->u.node.cx);
  }
  return out;
}

class RecordLists : public VrEngineTest {};

TEST_F(RecordLists, SortByAscendingKeyInAFixedAreaOrAHeapArray) {
  for (int n : {0, 1, 2, 3, 128, 129, 500}) {
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) keys.push_back((i * 7919) % 1000 - 500);
    std::vector<V_Record*> made;
    V_Record* head = Sort_record_list(KeyedList(keys, made), KeyOf, nullptr, Compare_keys_ascending);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(KeysOf(head), keys) << n;
    for (V_Record* r : made) V_Free_record(r);
  }
  std::vector<V_Record*> made;
  V_Record* head = KeyedList({4, 4}, made);
  EXPECT_EQ(Sort_record_list(head, KeyOf, nullptr, Compare_keys_ascending), made[0]);  // equal keys keep their order
  for (V_Record* r : made) V_Free_record(r);
}

TEST_F(RecordLists, ALongListWithoutMemoryForItsArrayEndsTheJob) {
  std::vector<int> keys(200, 1);
  std::vector<V_Record*> made;
  V_Record* head = KeyedList(keys, made);
  KitFailAllocationsAfter(0);
  std::string error;
  try {
    Sort_record_list(head, KeyOf, nullptr, Compare_keys_ascending);
  } catch (const VrFatalError& e) {
    error = e.what();
  }
  KitFailAllocationsAfter(-1);
  EXPECT_EQ(error, "Sort_record_list() - out of memory");
  EXPECT_EQ(VrJobFailureStatus(), VR_STATUS_NO_MEMORY);
  for (V_Record* r : made) V_Free_record(r);
}

}  // namespace
}  // namespace vrtest
