// Passes over whole result databases on small hand-built ones.
#include "database/database_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/engine_context.h"
#include "database_builder.h"
#include "database/database_check.h"
#include "tests/desegment/desegment_test_support.h"
#include "tests/test_support.h"

namespace vrtest {
namespace {

class Passes : public VrEngineTest {
 protected:
  // The check over the database reports nothing.
  static void ExpectConsistent() { EXPECT_EQ(CheckFindings(), std::vector<std::string>{}); }
};

// The limit is ten pixels, both ends included: ten are absorbed and eleven are not. An absorbed
// loop adds its length times its width to the junction's pntlength, so 10 x 20 gives 200; starting
// from 32700 the sum of 32900 stops at 32767. A node that takes in its loop becomes a blob.
TEST_F(Passes, ShortLoopsGoIntoTheirJunction) {
  struct Case {
    int length;  // pixels of the piece
    int start_count;
    bool node;
    bool absorbed;
    int count_after;
  };
  for (const Case& c : {Case{10, 0, false, true, 10 * 20}, Case{11, 0, false, false, 0},
                        Case{10, 32700, false, true, 32767}, Case{10, 0, true, true, 10 * 20}}) {
    SCOPED_TRACE(::testing::Message() << c.length << " pixels, node " << c.node);
    DbBuilder db;
    V_Record* j = c.node ? db.Node(10, 10) : db.Blob(10, 10);
    j->u.blob.pntlength = static_cast<std::uint16_t>(c.start_count);
    // Both end pixels count, so a piece of ten pixels runs from x 10 to x 19.
    V_Record* loop = db.Line(j, j, {10, 10}, {10 + c.length - 1, 10}, 20, V_LINE_ARC);
    // Only six pixels long, but it joins two different blobs and has no partner between them, so
    // it has to survive in every case.
    V_Record* other = db.Line(db.Blob(100, 100), db.Blob(200, 100), {100, 100}, {105, 100}, 20, V_LINE_ARC);
    vrDbAbsorbShortLinks(db.db());
    EXPECT_EQ(RecordsOfType(V_LINE_ARC).size(), c.absorbed ? 1u : 2u);
    EXPECT_EQ(RecordsOfType(V_LINE_ARC).back() == other || RecordsOfType(V_LINE_ARC).front() == other, true);
    if (c.absorbed) {
      EXPECT_EQ(V_Type(j), V_BLOB);
      EXPECT_EQ(j->u.blob.nlinks, 0);
      EXPECT_EQ(j->u.blob.pntlength, c.count_after);
    } else {
      // A loop that is left alone keeps both of its entries, one for each end.
      EXPECT_EQ(Links(j), (std::vector<V_Record*>{loop, loop}));
    }
    ExpectConsistent();
  }
}

// Two pieces between the same two blobs, each of at most ten pixels, disappear and the blobs
// become one. One piece that is too long, a crowded first blob or a node at the far end keeps
// everything as it was.
TEST_F(Passes, ShortPairsBetweenTwoBlobsMergeTheBlobs) {
  struct Case {
    const char* name;
    int second_length;
    int crowd;  // further links of the first blob
    bool second_is_node;
    bool merged;
  };
  for (const Case& c :
       {Case{"two short pieces", 10, 0, false, true}, Case{"second piece long", 11, 0, false, false},
        Case{"first blob with 50 links", 10, 48, false, false}, Case{"a node at the far end", 10, 0, true, false}}) {
    SCOPED_TRACE(c.name);
    DbBuilder db;
    V_Record* a = db.Blob(10, 10);
    V_Record* b = c.second_is_node ? db.Node(19, 10) : db.Blob(19, 10);
    V_Record* far = db.Blob(60, 10);
    V_Record* p = db.Line(a, b, {10, 10}, {19, 10}, 20, V_LINE_ARC);
    // A node holds two links: its case has no second piece.
    if (!c.second_is_node) db.Line(b, a, {19, 11}, {19 - c.second_length + 1, 11}, 30, V_LINE);
    V_Record* tail = db.Line(b, far, {19, 10}, {60, 10}, 20);
    // The pair already gives the first blob two links, so 48 more bring it to the 50 at which it
    // is no longer merged.
    for (int i = 0; i < c.crowd; ++i) db.Line(a, db.Blob(10, 100 + 20 * i), {10, 10}, {10, 100 + 20 * i}, 20);
    vrDbAbsorbShortLinks(db.db());
    const std::vector<V_Record*> arcs = RecordsOfType(V_LINE_ARC);
    if (c.merged) {
      EXPECT_TRUE(arcs.empty());
      EXPECT_EQ(RecordsOfType(V_LINE), std::vector<V_Record*>{tail});
      // The first blob is the one that stays, and the tail that began at the second is moved over
      // to it.
      EXPECT_EQ(tail->u.link.start_junction, a);
      EXPECT_EQ(Links(a), std::vector<V_Record*>{tail});
      // Both pieces leave their area behind: 200 from the first and 300 from the second, 500
      // together.
      EXPECT_EQ(a->u.blob.pntlength, 10 * 20 + 10 * 30);
    } else {
      EXPECT_EQ(arcs, std::vector<V_Record*>{p});
      EXPECT_EQ(Links(a).front(), p);
    }
    ExpectConsistent();
  }
}

// Without composed records the reset answers 0 and leaves the two lines alone; with one it answers
// non-zero and deletes it.
TEST_F(Passes, CompositionIsResetOnlyWhereThereIsAny) {
  DbBuilder db;
  V_Record* a = db.Blob(10, 10);
  V_Record* n = db.Node(50, 10);
  V_Record* b = db.Blob(90, 10);
  V_Record* l1 = db.Line(a, n, {10, 10}, {50, 10});
  V_Record* l2 = db.Line(n, b, {50, 10}, {90, 10});
  EXPECT_EQ(vrDbHasComposed(db.db()), 0);
  EXPECT_EQ(vrDbResetDesegmentation(db.db()), 0);
  EXPECT_EQ(RecordsOfType(V_LINE).size(), 2u);
  db.Compose(V_COMPOSED_LINE, {l1, l2});
  EXPECT_EQ(vrDbHasComposed(db.db()), 1);
  EXPECT_NE(vrDbResetDesegmentation(db.db()), 0);
  EXPECT_TRUE(RecordsOfType(V_COMPOSED_LINE).empty());
}

TEST_F(Passes, ObjectListOperations) {
  EXPECT_EQ(vrVrObjectEmpty(nullptr), 1);
  DbBuilder db;
  EXPECT_EQ(vrVrObjectEmpty(db.object()), 1);
  db.Blob(10, 10);
  EXPECT_EQ(vrVrObjectEmpty(db.object()), 0);
  // The blob goes first, so that the object holds no records when it is taken off the list.
  V_Delete_chain(V_BLOB);
  // One object: the list becomes empty; the builder's binding is handed the empty list.
  vrDbRemoveFirstObject(db.db());
  EXPECT_EQ(db.db()->objects, nullptr);
  // The removed object must not stay behind as the first or current one when the builder is torn
  // down.
  V_Set_first_object(nullptr);
  V_Set_current_object(nullptr);
}

TEST_F(Passes, JunctionsAreProcessedOncePerDatabase) {
  DbBuilder db;
  V_Record* a = db.Blob(10, 10);
  V_Record* b = db.Blob(90, 10);
  db.Line(a, b, {10, 10}, {90, 10});
  // The database is changed in place, and the same pointer comes back.
  EXPECT_EQ(VrProcessJunctions(db.db()), db.db());
  EXPECT_EQ(db.db()->junctions_processed, 1);
  EXPECT_EQ(db.db()->extended, 1);
  EXPECT_TRUE(V_Is_extended(RecordsOfType(V_LINE).front()));
  ExpectConsistent();
  try {
    VrProcessJunctions(db.db());
    // Without this a second run that raised nothing would leave the try block quietly and the test
    // would pass.
    ADD_FAILURE() << "a second run went through";
  } catch (const VrFatalError& e) {
    EXPECT_STREQ(e.what(), "VR - VrProcessJunctions: Junction processing already done");
  }
  // Clearing one flag is not enough for another run: the records are still in extended form, and
  // extended is still 1.
  db.db()->junctions_processed = 0;
  EXPECT_THROW(VrProcessJunctions(db.db()), VrFatalError);
}

}  // namespace
}  // namespace vrtest
