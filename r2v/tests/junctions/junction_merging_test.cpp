// Junction merging, link absorption and the desegmentation reset, in pixel form.
#include <utility>

#include "database/block_pool.h"
#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Appends through the address of the last next pointer, so the list keeps the order of the codes
// and no codes give null. The zeroed allocation leaves the last next null, which is where Codes
// stops.
VrFillShape* Shapes(std::initializer_list<std::int16_t> codes) {
  VrFillShape* head = nullptr;
  VrFillShape** tail = &head;
  for (std::int16_t code : codes) {
    auto* s = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 16));
    s->code = code;
    *tail = s;
    tail = &s->next;
  }
  return head;
}

std::vector<std::int16_t> Codes(const VrFillShape* s) {
  std::vector<std::int16_t> out;
  for (; s != nullptr; s = s->next) out.push_back(s->code);
  return out;
}

class Merging : public JunctionTest {};

TEST_F(Merging, ANodeMergedIntoABlobOfFiveLinksGivesSevenLinksAtTheMidpoint) {
  V_Record* blob = db().Blob(100, 100, 10);
  std::vector<V_Record*> links;
  for (int i = 0; i < 5; ++i)
    links.push_back(db().Line(blob, db().Blob(40 + 10 * i, 40), {100, 100}, {40 + 10 * i, 40}));
  V_Record* node = db().Node(105, 91, 20);
  V_Record* n1 = db().Line(db().Blob(200, 90), node, {200, 90}, {105, 91});
  V_Record* n2 = db().Line(node, db().Blob(105, 200), {105, 91}, {105, 200});
  db().Compose(V_COMPOSED_LINE, {n1, n2});
  blob->u.blob.pntlength = 20000;
  node->u.node.pntlength = 15000;
  Merge_junction_records(blob, node);
  EXPECT_EQ(blob->u.blob.nlinks, 7);
  // The kept junction's own links stay first and those of the absorbed node follow, with the end
  // that met the node now pointing at the blob.
  EXPECT_THAT(Links(blob), ElementsAre(links[0], links[1], links[2], links[3], links[4], n1, n2));
  // (100 + 105) / 2 and (100 + 91) / 2 are cut to 102 and 95. The width is the larger of 10 and
  // 20, while the lengths add up: 20000 + 15000 is 35000, held at 32767, the top of a signed
  // 16-bit value.
  EXPECT_EQ(V_Junction_centre(blob), (VrPoint{102, 95}));
  EXPECT_EQ(blob->u.blob.width, 20);
  EXPECT_EQ(blob->u.blob.pntlength, 32767);
  EXPECT_EQ(n1->u.link.end_junction, blob);
  EXPECT_EQ(n2->u.link.start_junction, blob);
  EXPECT_THAT(RecordsOfType(V_NODE), IsEmpty());
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Merging, ShapeListsJoinAndTakeTheSecondSortWhenOnlyOneHasIt) {
  struct Case {
    std::initializer_list<std::int16_t> a, b;
    std::vector<std::int16_t> merged;
  };
  // The second sort is 1024 and 1280. Joined with a list of 512 or 768 codes, they drop by 512
  // whichever side they are on; when both lists have the second sort, the codes stay. The first
  // list's codes come first, and an empty list changes nothing.
  const Case cases[] = {
      {{512}, {1024, 1280}, {512, 512, 768}},
      {{1024, 1280}, {768}, {512, 768, 768}},
      {{1024}, {1280}, {1024, 1280}},
      {{}, {768}, {768}},
  };
  for (const Case& c : cases) {
    V_Record* a = db().Blob(10, 10);
    V_Record* b = db().Blob(20, 10);
    a->u.blob.shapes = Shapes(c.a);
    b->u.blob.shapes = Shapes(c.b);
    Merge_junction_records(a, b);
    EXPECT_EQ(Codes(a->u.blob.shapes), c.merged);
  }
}

TEST_F(Merging, AnAbsorbedLinkAddsItsWeightAndJoinsItsJunctions) {
  V_Record* s = db().Blob(100, 100);
  V_Record* e = db().Node(103, 100);
  V_Record* r = db().Line(s, e, {100, 100}, {103, 100}, 30);
  V_Record* beyond = db().Line(e, db().Blob(160, 100), {103, 100}, {160, 100});
  s->u.blob.pntlength = 7;
  Reconcile_owner_ends(r);
  // x 100 to 103 covers 4 pixels counting both ends; times the 30 given to the link, that is added
  // to the 7 already there.
  EXPECT_EQ(s->u.blob.pntlength, 7 + 4 * 30);
  // r leaves the list and its far junction e is merged into s, so the link that began at e now
  // begins at s.
  EXPECT_THAT(Links(s), ElementsAre(beyond));
  EXPECT_EQ(beyond->u.link.start_junction, s);
  EXPECT_THAT(RecordsOfType(V_NODE), IsEmpty());
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

// An owner of r alone goes with r whichever way it runs; one running against r would be
// left as a link from the merged junction to itself that the junction does not list.
TEST_F(Merging, AbsorbingAnOwnedLinkShortensItsOwnerAndDropsThoseOfTheSameExtent) {
  V_Record* a = db().Blob(10, 100);
  V_Record* b = db().Blob(13, 100);
  V_Record* c = db().Blob(80, 100);
  V_Record* r = db().Line(a, b, {10, 100}, {13, 100});
  V_Record* q = db().Line(b, c, {13, 100}, {80, 100});
  V_Record* longer = db().Compose(V_COMPOSED_LINE, {r, q});
  // Covers just r, so nothing of it remains once r is absorbed, whereas the longer line still has
  // q.
  V_Record* same = db().Compose(V_COMPOSED_LINE, {r});
  DbBuilder::AddOwner(q, same);  // another piece still naming the dropped owner
  V_Record* against = db().Compose(V_COMPOSED_LINE, {r});
  // Junctions and coordinates are swapped together, so that the line runs from b to a with ends
  // that still agree.
  std::swap(against->u.link.start_junction, against->u.link.end_junction);
  std::swap(against->u.link.sx, against->u.link.ex);
  std::swap(against->u.link.sy, against->u.link.ey);
  Reconcile_owner_ends(r);
  EXPECT_EQ(longer->u.link.start_junction, a);
  // The start junction becomes a, but the start point moves to where q begins, x 13, and does not
  // stay at 10.
  EXPECT_EQ((VrPoint{longer->u.link.sx, longer->u.link.sy}), (VrPoint{13, 100}));
  EXPECT_THAT(RecordsOfType(V_COMPOSED_LINE), ElementsAre(longer));
  EXPECT_TRUE(V_Is_owner(q, longer));
  // Absorbing r leaves q naming the dropped owner. Purge_deleted_owners is what strips such names,
  // and it leaves deleted_owners empty.
  EXPECT_TRUE(V_Is_owner(q, same));
  Purge_deleted_owners();
  EXPECT_FALSE(V_Is_owner(q, same));
  EXPECT_EQ(VrContext().deleted_owners, nullptr);
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

class Reset : public JunctionTest {};

TEST_F(Reset, AComposedLineOfThreePiecesBecomesOneLineWithoutInteriorJunctions) {
  V_Record* a = db().Blob(10, 100);
  V_Record* m1 = db().Node(40, 100);
  V_Record* m2 = db().Blob(70, 100);
  V_Record* b = db().Blob(100, 100);
  V_Record* p1 = db().Line(a, m1, {10, 100}, {40, 100});
  V_Record* p2 = db().Line(m1, m2, {40, 100}, {70, 100});
  V_Record* p3 = db().Line(m2, b, {70, 100}, {100, 100});
  V_Record* whole = db().Compose(V_COMPOSED_LINE, {p1, p2, p3});
  // Leftover low type bits and a work value, which the reset must clear. The composed record
  // itself becomes the plain line, while its pieces and the junctions m1 and m2 between them go.
  whole->type |= 0x0003;
  whole->work = 77;
  Reset_desegmentation();
  EXPECT_EQ(V_Type(whole), V_LINE);
  EXPECT_EQ(whole->type & 0x0FFF, 0);
  EXPECT_EQ(whole->work, 0);
  EXPECT_THAT(RecordsOfType(V_LINE), ElementsAre(whole));
  EXPECT_THAT(RecordsOfType(V_NODE), IsEmpty());
  EXPECT_THAT(RecordsOfType(V_BLOB), UnorderedElementsAre(a, b));
  EXPECT_THAT(Links(a), ElementsAre(whole));
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Reset, AComposedCircleKeepsItsStartJunctionAndPolylineMembersStay) {
  V_Record* start = db().Blob(150, 100);
  V_Record* half = db().Blob(50, 100);
  V_Record* a1 = db().Arc(start, half, {100, 100}, 50, 0, 180);
  V_Record* a2 = db().Arc(half, start, {100, 100}, 50, 180, 360);
  V_Record* circle = db().Compose(V_COMPOSED_CIRCLE, {a1, a2});
  V_Record* c = db().Blob(300, 100);
  V_Record* member = db().Line(start, c, {150, 100}, {300, 100});
  V_Record* member_owner = db().Compose(V_COMPOSED_LINE, {member});
  V_Record* poly = db().Polyline({member}, {true});
  Reset_desegmentation();
  EXPECT_EQ(V_Type(circle), V_CIRCLE);
  EXPECT_THAT(RecordsOfType(V_BLOB), UnorderedElementsAre(start, c));
  // The circle is listed twice because both its ends meet at start. The owned member is not listed
  // itself; its owner stands in for it.
  EXPECT_THAT(Links(start), UnorderedElementsAre(circle, circle, member_owner));
  // The polyline's member is kept with its owned flags: its list would point at freed memory.
  EXPECT_THAT(RecordsOfType(V_LINE), UnorderedElementsAre(member, member_owner));
  EXPECT_TRUE(V_Is_owned(member));
  EXPECT_EQ(V_Members(poly).first->member, member);
}

TEST_F(Reset, RetypingClearsWorkingAndOwnedFlagsOutsideContainers) {
  V_Record* a = db().Blob(10, 10);
  V_Record* b = db().Blob(20, 10);
  V_Record* free_arc = db().Arc(a, b, {15, 10}, 5, 180, 360, 10, V_COMPOSED_ARC);
  V_Record* held = db().Arc(a, b, {15, 10}, 5, 0, 180, 10, V_COMPOSED_ARC);
  db().Polyline({held}, {true});
  // No container holds free_arc, so its V_OWNED is cleared along with the low bits. The polyline
  // holds the other arc, which loses the low bits but keeps 0x0800.
  free_arc->type |= V_OWNED | 0x01FF;
  held->type |= 0x01FF;
  Retype_records(V_COMPOSED_ARC, V_ARC);
  EXPECT_EQ(free_arc->type, V_ARC << V_TYPE_SHIFT);
  EXPECT_EQ(held->type, (V_ARC << V_TYPE_SHIFT) | 0x0800);
}

}  // namespace
}  // namespace vrtest
