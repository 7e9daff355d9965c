/*
 * Exercises the calls that read and change single records: the links of junctions, the owners of
 * pieces, the members of polylines and the points of curves. The tests share one current object
 * and forty lines that belong to no chain; junctions are linked into the object, whose chains are
 * emptied at the end. Most tests set up a small structure, partly by writing fields directly, then
 * change it through the calls and look at the slots. Misuse ends in a VrFatalError, whose message
 * is compared as text.
 */
#include "database/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/block_pool.h"
#include "tests/test_support.h"

namespace {

// Counts by walking the chain, so it shows what is really attached to the blob and not what nlinks
// implies.
int ContinueRecords(const V_Record* blob) {
  int n = 0;
  for (const V_Continue* c = blob->u.blob.cont; c != nullptr; c = c->next) ++n;
  return n;
}

class Topology : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    // The object has to be current before a test links a junction, because records go into the
    // chains of the current object.
    object_ = V_Create_object();
    V_Set_current_object(object_);
    for (auto& link : links_) link = V_Create_record(V_LINE);
  }
  void TearDown() override {
    // The lines are in no chain, so they are freed one by one. The chains follow, and the object
    // goes only once it is empty and off the list; the base fixture comes last.
    for (auto* link : links_) V_Free_record(link);
    for (int type = 0; type < V_OBJECT_CHAINS; ++type) V_Delete_chain(static_cast<std::int16_t>(type));
    V_Unlink_record(object_);
    V_Free_record(object_);
    VrEngineTest::TearDown();
  }
  // Linking the junction lets TearDown free it along with its chain, so the tests need not do so
  // themselves.
  V_Record* NewJunction(std::int16_t type) {
    V_Record* j = V_Create_record(type);
    V_Link_record(j);
    return j;
  }
  // The message of the internal error a call ends the job with.
  template <typename F>
  std::string InternalError(F call) {
    try {
      call();
    } catch (const VrFatalError& e) {
      return e.what();
    }
    // A call that raises nothing gives this text, which then fails the comparison with the
    // expected message.
    return "no error";
  }

  V_Record* object_ = nullptr;
  // Forty is enough to fill the eleven slots of a blob and the nineteen of its first continue
  // record, and to go on into a second.
  V_Record* links_[40] = {};
};

TEST_F(Topology, BlobsGrowContinueRecordsAtElevenThirtyAndFortyNine) {
  V_Record* blob = NewJunction(V_BLOB);
  for (int i = 0; i < 40; ++i) {
    V_Add_topo_ref(blob, links_[i]);
    const int n = i + 1;
    // The links beyond eleven are divided by nineteen, rounding up: 12 links give (1 + 18) / 19 =
    // 1 record, 30 still give 1, and 31 give 2.
    EXPECT_EQ(ContinueRecords(blob), n > 11 ? (n - 11 + 18) / 19 : 0) << n;
  }
  EXPECT_EQ(blob->u.blob.nlinks, 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(V_Get_topo_ref(blob, static_cast<std::int16_t>(i)), links_[i]);
  EXPECT_EQ(V_Get_topo_ref(blob, 40), nullptr);
  EXPECT_EQ(V_Junction_references_record(blob, links_[39]), 1);
  // Capacity is 11 + 2 x 19 = 49: position 48 can be written, 49 cannot.
  V_Set_topo_ref(blob, 48, links_[0]);
  EXPECT_EQ(V_Get_topo_ref(blob, 48), nullptr);  // beyond the link count
  EXPECT_EQ(InternalError([&] { V_Set_topo_ref(blob, 49, links_[0]); }),
            "Error: V_Set_topo_ref(): position too high in blob : Internal Error 58");
  // Slots past the link count are kept null, so the entry written for the capacity test is taken
  // out again.
  V_Set_topo_ref(blob, 48, nullptr);
}

TEST_F(Topology, RemovingLinksClosesGapsAndReleasesContinueRecords) {
  V_Record* blob = NewJunction(V_BLOB);
  // The twelfth link is the only one in the continue record, so removing it must release that
  // record.
  for (int i = 0; i < 12; ++i) V_Add_topo_ref(blob, links_[i]);
  V_Remove_topo_references(blob, links_[11]);
  EXPECT_EQ(blob->u.blob.nlinks, 11);
  EXPECT_EQ(blob->u.blob.cont, nullptr);

  // 33 links of which one occurs three times: 30 left and one continue record.
  V_Record* twice = NewJunction(V_BLOB);
  // Positions 5, 16 and 27 hold links_[0]; the others hold links_[i + 1], so no other link occurs
  // twice.
  for (int i = 0; i < 33; ++i) V_Add_topo_ref(twice, i % 11 == 5 ? links_[0] : links_[i + 1]);
  ASSERT_EQ(ContinueRecords(twice), 2);
  V_Remove_topo_references(twice, links_[0]);
  EXPECT_EQ(twice->u.blob.nlinks, 30);
  // Thirty links are exactly 11 + 19: the first continue record is full and the second is empty
  // and released.
  EXPECT_EQ(ContinueRecords(twice), 1);
  std::vector<V_Record*> left;
  for (int i = 0; i < 30; ++i) left.push_back(V_Get_topo_ref(twice, static_cast<std::int16_t>(i)));
  std::vector<V_Record*> expected;
  for (int i = 0; i < 33; ++i) {
    if (i % 11 != 5) expected.push_back(links_[i + 1]);
  }
  // The remaining links close up in their old order, across the border between the blob and its
  // continue record.
  EXPECT_EQ(left, expected);
}

TEST_F(Topology, NodesHoldTwoPositions) {
  V_Record* node = NewJunction(V_NODE);
  V_Set_topo_ref(node, 0, links_[0]);
  V_Set_topo_ref(node, 1, links_[0]);
  // Reading past the end gives null, while writing there ends the job.
  EXPECT_EQ(V_Get_topo_ref(node, 2), nullptr);
  EXPECT_EQ(InternalError([&] { V_Set_topo_ref(node, 2, links_[1]); }),
            "Error: V_Set_topo_ref(): position too high in node : Internal Error 58");
  // Both slots hold the same link, and only the first of them may change.
  V_Replace_first_topo_reference(node, links_[0], links_[1]);
  EXPECT_EQ(node->u.node.link[0], links_[1]);
  EXPECT_EQ(node->u.node.link[1], links_[0]);
  V_Replace_topo_references(node, links_[0], links_[2]);
  V_Replace_topo_references(node, links_[1], links_[2]);
  EXPECT_EQ(node->u.node.link[0], links_[2]);
  EXPECT_EQ(node->u.node.link[1], links_[2]);
  EXPECT_EQ(InternalError([&] { V_Add_topo_ref(node, links_[3]); }),
            "Error: V_Add_topo_ref(): not a blob record : Internal Error 58");
  EXPECT_EQ(InternalError([&] { V_Get_topo_ref(links_[0], 0); }),
            "Error: V_Get_topo_ref(): default case : Internal Error 58");
}

// The conversion keeps the record's address, so the lines that point to the junction stay valid.
// It changes the type, moves the record to the blob chain and carries width and centre over.
TEST_F(Topology, NodeBecomesABlobWithItsTwoLinks) {
  V_Record* node = NewJunction(V_NODE);
  node->u.node.width = 15;
  node->u.node.cx = 100;
  node->u.node.cy = 200;
  V_Set_topo_ref(node, 0, links_[0]);
  V_Set_topo_ref(node, 1, links_[1]);
  EXPECT_EQ(V_Node_to_blob(node), node);
  EXPECT_EQ(V_Type(node), V_BLOB);
  EXPECT_EQ(object_->u.object.chain[V_BLOB], node);
  EXPECT_EQ(object_->u.object.chain[V_NODE], nullptr);
  EXPECT_EQ(node->u.blob.nlinks, 2);
  EXPECT_EQ(V_Get_topo_ref(node, 0), links_[0]);
  EXPECT_EQ(V_Get_topo_ref(node, 1), links_[1]);
  // The node had two links to hand over, so the next slot must be null and not keep something from
  // the old form.
  EXPECT_EQ(node->u.blob.link[2], nullptr);
  EXPECT_EQ(node->u.blob.width, 15);
  EXPECT_EQ(node->u.blob.cx, 100);
  EXPECT_EQ(node->u.blob.cy, 200);
}

TEST_F(Topology, OwnersAreRemovedWithoutGaps) {
  V_Record* piece = links_[0];
  V_Record *o1 = links_[1], *o2 = links_[2], *o3 = links_[3];
  piece->type |= V_OWNED;
  piece->u.link.owner[0] = o1;
  piece->u.link.owner[1] = o2;
  piece->u.link.owner[2] = o3;
  EXPECT_EQ(V_Is_owner(piece, o3), 1);
  // Removing the middle owner moves the last one down: o1, o2, o3 becomes o1, o3, null.
  V_Remove_owner(piece, o2);
  EXPECT_EQ(piece->u.link.owner[1], o3);
  EXPECT_EQ(piece->u.link.owner[2], nullptr);
  EXPECT_EQ(V_Is_owner(piece, o2), 0);
  V_Remove_owner(piece, o1);
  V_Remove_owner(piece, o3);
  // The mark goes with the last owner.
  EXPECT_EQ(piece->type & V_OWNED_MASK, 0);

  // The only owner of a piece also held by a polyline: the owned marks stay.
  V_Record* held = links_[4];
  held->type |= V_OWNED;
  held->u.link.owner[0] = o1;
  held->u.link.polyline_owner = links_[5];
  V_Remove_owner(held, o1);
  EXPECT_EQ(held->type & V_OWNED_MASK, V_OWNED);

  // Extended form: one slot, the marks untouched.
  V_Record* ext = links_[6];
  ext->type |= V_EXTENDED | V_OWNED;
  ext->u.xlink.owner = o1;
  EXPECT_EQ(V_Is_owner(ext, o1), 1);
  // An extended record loses its only owner here and still keeps its marks, unlike the pixel form
  // above.
  V_Remove_owner(ext, o1);
  EXPECT_EQ(ext->u.xlink.owner, nullptr);
  EXPECT_EQ(ext->type & V_OWNED_MASK, V_OWNED);
}

TEST_F(Topology, RemovingFromFortyLinksDownToThirtyFive) {
  V_Record* blob = NewJunction(V_BLOB);
  // Indexes 3, 11, 19, 27 and 35 repeat links_[0], which with position 0 makes six entries spread
  // over the blob and both continue records.
  for (int i = 0; i < 40; ++i) V_Add_topo_ref(blob, links_[i % 8 == 3 ? 0 : i]);
  ASSERT_EQ(ContinueRecords(blob), 2);
  V_Remove_topo_references(blob, links_[0]);  // positions 0, 3, 11, 19, 27, 35
  EXPECT_EQ(blob->u.blob.nlinks, 34);
  // Of the 34 links left, 23 lie beyond the first eleven, which is still more than one continue
  // record holds.
  EXPECT_EQ(ContinueRecords(blob), 2);
  std::vector<V_Record*> expected;
  for (int i = 1; i < 40; ++i) {
    if (i % 8 != 3) expected.push_back(links_[i]);
  }
  std::vector<V_Record*> left;
  for (int i = 0; i < 34; ++i) left.push_back(V_Get_topo_ref(blob, static_cast<std::int16_t>(i)));
  EXPECT_EQ(left, expected);
  V_Remove_topo_references(blob, links_[39]);
  V_Remove_topo_references(blob, links_[38]);
  V_Remove_topo_references(blob, links_[37]);
  V_Remove_topo_references(blob, links_[36]);
  EXPECT_EQ(blob->u.blob.nlinks, 30);
  EXPECT_EQ(ContinueRecords(blob), 1);
  // Index 35 was one of the repeats, so links_[34] is the last one left.
  EXPECT_EQ(V_Get_topo_ref(blob, 29), links_[34]);
}

TEST_F(Topology, NodeWithOneLinkIsWalkedUpToItsEmptySlot) {
  V_Record* node = NewJunction(V_NODE);
  V_Set_topo_ref(node, 0, links_[1]);
  links_[1]->u.link.owner[0] = links_[0];
  // The walk must stop at the empty slot 1 and not read an owner through a null link.
  EXPECT_EQ(V_Owner_listed_twice(links_[0], node), 0);
  // A null to be replaced must not match the empty slot, or the node would gain a link.
  V_Replace_topo_references(node, nullptr, links_[2]);
  EXPECT_EQ(node->u.node.link[1], nullptr);
}

// A composed line passes a junction when two of the links there belong to it. One such link is not
// enough, and a junction that is the composed line's own end does not count.
TEST_F(Topology, OwnerListedTwiceAtAJunctionItPasses) {
  V_Record* composed = links_[0];
  V_Record* blob = NewJunction(V_BLOB);
  V_Add_topo_ref(blob, links_[1]);
  V_Add_topo_ref(blob, links_[2]);
  links_[1]->u.link.owner[0] = composed;
  EXPECT_EQ(V_Owner_listed_twice(composed, blob), 0);
  links_[2]->u.link.owner[0] = links_[3];
  // The owner stands in the second slot, so all owner slots have to be looked at, not just the
  // first.
  links_[2]->u.link.owner[1] = composed;
  EXPECT_EQ(V_Owner_listed_twice(composed, blob), 1);
  composed->u.link.end_junction = blob;  // its own end junction
  EXPECT_EQ(V_Owner_listed_twice(composed, blob), 0);

  links_[4]->u.link.start_junction = blob;
  links_[5]->u.link.end_junction = blob;
  // The shared junction is the start of one line and the end of the other, so both ends have to be
  // compared crosswise.
  EXPECT_EQ(V_Share_end_junction(links_[4], links_[5]), 1);
  links_[5]->u.link.end_junction = links_[6];
  links_[4]->u.link.end_junction = links_[7];
  EXPECT_EQ(V_Share_end_junction(links_[4], links_[5]), 0);
}

TEST_F(Topology, MemberListsAreWalkedFromEitherEnd) {
  V_Record* polyline = V_Create_record(V_POLYLINE);
  V_Listlink* link[3];
  for (int i = 0; i < 3; ++i) {
    link[i] = V_Create_listlink();
    link[i]->member = links_[i];
    // The middle member runs backwards, so its direction reads 0 and that of the others 1.
    link[i]->flags = i == 1 ? 0 : V_MEMBER_FORWARD;
    links_[i]->u.link.member_link = link[i];
    links_[i]->u.link.polyline_owner = polyline;
  }
  for (int i = 0; i < 3; ++i) {
    // The members form a ring: the one after the last is the first, and the one before the first
    // is the last. Counting from the end can therefore start from the same head.
    link[i]->next = link[(i + 1) % 3];
    link[i]->prev = link[(i + 2) % 3];
  }
  polyline->u.link.geom.members = V_MemberList{link[0], 3};
  EXPECT_EQ(V_Get_polyline_member(polyline, 0), links_[0]);
  EXPECT_EQ(V_Get_polyline_member(polyline, 2), links_[2]);
  EXPECT_EQ(V_Get_polyline_member_from_end(polyline, 0), links_[2]);
  EXPECT_EQ(V_Get_linestyle_member_from_end(polyline, 2), links_[0]);
  EXPECT_EQ(V_Get_member_direction(polyline, 1), 0u);
  EXPECT_EQ(V_Get_member_direction_from_end(polyline, 0), 1u);
  for (V_Listlink* l : link) V_Dispose(l);
  V_Free_record(polyline);
}

// A block holds 18 points, so 25 points fill the first and put points 18 to 24 into the second.
// The third argument chooses the end to count from: 1 is the start, 0 the end.
TEST_F(Topology, CurvePointsAreCountedFromEitherEnd) {
  V_Record* curve = V_Create_record(V_CURVE);
  auto* b0 = static_cast<V_Points*>(V_Calloc(1, sizeof(V_Points)));
  auto* b1 = static_cast<V_Points*>(V_Calloc(1, sizeof(V_Points)));
  b0->back = curve;
  b0->next = b1;
  b1->back = b0;
  curve->u.link.geom.curve = V_CurvePixel{25, nullptr, nullptr, 0, 0, b0};
  for (int k = 0; k < 25; ++k) {
    // The same number goes into the upper and lower 16 bits, so a value read back shows which
    // point it came from.
    V_Set_lnpoints_pnt(curve, static_cast<std::int16_t>(k), 1, static_cast<std::uint32_t>(k << 16 | k));
  }
  EXPECT_EQ(V_Get_lnpoints_block(curve, 1), b1);
  EXPECT_EQ(b1->pnt[0], (18u << 16) | 18u);
  EXPECT_EQ(V_Get_lnpoints_pnt(curve, 0, 0), (24u << 16) | 24u);
  // Six back from the last point, 24, is 18, the first one of the second block.
  EXPECT_EQ(V_Get_lnpoints_pnt(curve, 6, 0), (18u << 16) | 18u);
  EXPECT_EQ(InternalError([&] { V_Set_lnpoints_pnt(curve, -1, 1, 0); }), "V_Set_lnpoints_pnt() : Internal Error 58");
  // An index beyond the point blocks ends the job instead of reading past them.
  EXPECT_EQ(InternalError([&] { V_Get_lnpoints_pnt(curve, 40, 1); }), "V_Get_lnpoints_pnt() : Internal Error 58");
  V_Free_record(curve);
}

TEST_F(Topology, BasicLineTypes) {
  // Indexed by record type, with -1 where the call must end the job. Types 1, 6 and 9 are their
  // own basic type, and the other accepted types map to one of these three.
  const int expected[16] = {-1, 1, 1, 6, 9, 1, 6, 1, 6, 9, 6, -1, -1, 9, 9, -1};
  for (std::int16_t type = 0; type < 16; ++type) {
    V_Record* r = V_Create_record(type);
    if (expected[type] < 0) {
      EXPECT_EQ(InternalError([&] { V_Get_basic_line_type(r); }),
                "Error: V_Get_basic_line_type(): default case : Internal Error 58");
    } else {
      EXPECT_EQ(V_Get_basic_line_type(r), expected[type]) << type;
    }
    V_Free_record(r);
  }
}

}  // namespace
