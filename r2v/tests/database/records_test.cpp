/*
 * Checks how records live in a database: creation, linking at the head of an object's chain,
 * scanning by type, deleting or retyping during a scan, and what is released when a database goes.
 * The engine keeps one object list behind an anchor, one current object that receives new records
 * and one open scan, and most tests steer this shared state. The fixture lets each test build
 * objects under the anchor and afterwards hands that list to its own database handle to be freed.
 * Tests that leave records behind therefore rely on that release to exercise the ownership rules.
 */
#include "database/records.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/block_pool.h"
#include "database/database.h"
#include "objects/object_grabbing.h"
#include "tests/test_support.h"

namespace {

// A grabbed raster object, as the per-object pipeline hands the secondary list over.
VrObject* GrabbedObject() {
  static const std::int32_t row[] = {2, 6, -1, -1};
  // The callback hands out the same row three times and then a null pointer.
  int n = 0;
  VrObjectSet* set =
      VrObjectGrabber([&]() -> const std::int32_t* { return n++ < 3 ? row : nullptr; }, 0, 0, 10, 10, 200);
  VrObject* object = set->objects;
  // The object is detached before the set is freed, so that it outlives the set and the caller
  // becomes its owner.
  set->objects = nullptr;
  VrFreeObjectSet(set);
  return object;
}

// A database of objects made in the order given (the last made is the first object),
// bound as the database in use.
class Records : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    db_ = vrCreateVrDatabaseHandle();
  }
  // The order matters: the scan is closed before its records disappear, and the base class tears
  // down last, when the database is already gone.
  void TearDown() override {
    V_Scan_end();
    // V_Create_object links objects under the engine's anchor, not into the handle. Without this
    // line the handle would free a stale list or none.
    db_->objects = V_Get_object_anchor()->next;
    vrFreeVrDatabase(db_);
    VrEngineTest::TearDown();
  }

  // Making the object current is what directs the following Add calls into it.
  V_Record* NewObject() {
    V_Record* object = V_Create_object();
    V_Set_current_object(object);
    return object;
  }
  // A record linked into the current object, with an accumulator where the type has one.
  V_Record* Add(std::int16_t type, std::uint16_t width = 10) {
    V_Record* r = V_Create_record(type);
    r->u.link.width = width;
    // The masks hold one bit per type number. The shift binds tighter than the &, so this reads
    // the bit of the given type.
    if ((V_STRAIGHT_TYPES | V_CIRCULAR_TYPES) >> type & 1) r->u.link.regres = V_Create_regres();
    V_Link_record(r);
    return r;
  }
  std::vector<V_Record*> ScanAll() {
    std::vector<V_Record*> out;
    while (V_Record* r = V_Scan_next()) out.push_back(r);
    return out;
  }

  VrDatabase* db_ = nullptr;
};

TEST_F(Records, CreatedRecordsAreZeroedAndTyped) {
  // Sixteen types fill the four bits above 0x0FFF; the twelve bits below hold flags and must start
  // clear.
  for (std::int16_t type = 0; type <= 15; ++type) {
    V_Record* r = V_Create_record(type);
    EXPECT_EQ(V_Type(r), type);
    EXPECT_EQ(r->type & 0x0FFF, 0);
    EXPECT_EQ(r->work, 0);
    EXPECT_EQ(r->prev, nullptr);
    for (V_Record* head : r->u.object.chain) EXPECT_EQ(head, nullptr);
    V_Free_record(r);
  }
  V_Listlink* link = V_Create_listlink();
  V_Regres* regres = V_Create_regres();
  EXPECT_EQ(link->member, nullptr);
  EXPECT_EQ(regres->count, 0);
  V_Dispose(link);
  V_Dispose(regres);
}

TEST_F(Records, LinkingPutsRecordsAndObjectsAtTheHead) {
  V_Record* first_made = NewObject();
  V_Record* second_made = NewObject();
  EXPECT_EQ(V_Get_object_anchor()->next, second_made);
  EXPECT_EQ(second_made->next, first_made);
  EXPECT_EQ(first_made->prev, second_made);
  // The second object is current, so both lines go into its chain, the later one at the head.
  V_Record* a = Add(V_LINE);
  V_Record* b = Add(V_LINE);
  EXPECT_EQ(second_made->u.object.chain[V_LINE], b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);

  // A connected run goes in front as a whole.
  V_Record* x = V_Create_record(V_LINE);
  V_Record* y = V_Create_record(V_LINE);
  // The run is joined by hand first, since V_Insert_record takes its first and last record and
  // connects just these two to the chain.
  x->next = y;
  y->prev = x;
  V_Insert_record(x, y);
  EXPECT_EQ(second_made->u.object.chain[V_LINE], x);
  EXPECT_EQ(y->next, b);
  EXPECT_EQ(b->prev, y);
}

TEST_F(Records, ScanVisitsTypesThenObjectsInOrder) {
  V_Record* o1 = NewObject();  // made first: the second object of the list
  V_Record* l1 = Add(V_LINE);
  V_Record* l2 = Add(V_LINE);
  V_Record* l3 = Add(V_LINE);
  V_Record* o2 = NewObject();  // no lines
  V_Record* c2 = Add(V_COMPOSED_LINE);
  Add(V_ARC);

  // Bit n of the mask selects type n, so 0x0022 takes lines (1) and composed lines (5). The type
  // is the outer loop: c2 comes last although its object is first in the list.
  V_Scan_start(0x0022, 0);
  EXPECT_EQ(ScanAll(), (std::vector<V_Record*>{l3, l2, l1, c2}));
  // Bit 15 adds the objects themselves, which come after the records as the highest type.
  V_Scan_start(0x8022, 0);
  EXPECT_EQ(ScanAll(), (std::vector<V_Record*>{l3, l2, l1, c2, o2, o1}));
  V_Scan_start(0x8000, 0);
  EXPECT_EQ(ScanAll(), (std::vector<V_Record*>{o2, o1}));
  EXPECT_EQ(V_Scan_next(), nullptr);  // an exhausted scan stays exhausted
  EXPECT_EQ(V_Scan_next(), nullptr);
  V_Scan_start(0x0022, 0);
  V_Scan_start(0, 0);  // closes the open scan and opens none
  EXPECT_EQ(V_Scan_next(), nullptr);
}

TEST_F(Records, DeletingTheCurrentRecordKeepsTheScanOnTrack) {
  // Two objects of lines; each round deletes the record at one position of the scan:
  // head of the first object's chain, middle, tail, head of the second object's chain.
  NewObject();
  Add(V_LINE);
  Add(V_LINE);
  NewObject();
  Add(V_LINE);
  Add(V_LINE);
  Add(V_LINE);
  for (std::size_t doomed = 0; doomed < 5; ++doomed) {
    V_Scan_start(0x0002, 0);
    // A first full scan records the order; the second one deletes at one position and must still
    // meet the four others in that order.
    std::vector<V_Record*> expected = ScanAll();
    ASSERT_EQ(expected.size(), 5u);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(doomed));
    V_Scan_start(0x0002, 0);
    std::vector<V_Record*> seen;
    for (std::size_t pos = 0; V_Record* r = V_Scan_next(); ++pos) {
      if (pos == doomed)
        V_Delete_record(r);
      else
        seen.push_back(r);
    }
    EXPECT_EQ(seen, expected) << "deleting position " << doomed;
    // Positions 0 to 2 belong to the first object in the list, which was made last and has three
    // lines; 3 and 4 belong to the other. The replacement line must go to the object that lost
    // one.
    V_Set_current_object(doomed < 3 ? V_Get_object_anchor()->next : V_Get_object_anchor()->next->next);
    Add(V_LINE);  // back to five lines, three and two
  }
}

TEST_F(Records, DeletingTheCurrentObjectOfAnObjectScan) {
  V_Record* last = NewObject();
  V_Record* middle = NewObject();
  V_Record* first = NewObject();
  V_Scan_start(0x8000, 0);
  EXPECT_EQ(V_Scan_next(), first);
  // The object being deleted is both the scan's position and the head of the list, so the scan
  // needs its successor and the anchor must move on.
  V_Delete_record(first);
  EXPECT_EQ(V_Scan_next(), middle);
  V_Delete_record(middle);
  EXPECT_EQ(V_Scan_next(), last);
  EXPECT_EQ(V_Scan_next(), nullptr);
  EXPECT_EQ(V_Get_object_anchor()->next, last);
}

TEST_F(Records, RetypedScanRecordComesAgainUnderItsNewType) {
  NewObject();
  V_Record* a = Add(V_LINE);
  V_Record* b = Add(V_LINE);
  V_Scan_start(0x0022, 0);
  std::vector<V_Record*> seen;
  while (V_Record* r = V_Scan_next()) {
    seen.push_back(r);
    // Since b is at the head, it is seen first and then moves to the chain of type 5, which the
    // scan reaches after the lines: b, a, b. The type check keeps the second visit from retyping
    // it again.
    if (r == b && V_Type(r) == V_LINE) V_Change_record_type(r, V_COMPOSED_LINE);
  }
  EXPECT_EQ(seen, (std::vector<V_Record*>{b, a, b}));
  EXPECT_EQ(V_Type(b), V_COMPOSED_LINE);
}

TEST_F(Records, SkipOwnedPassesOverOwnedRecords) {
  NewObject();
  V_Record* tail = Add(V_LINE);
  V_Record* middle = Add(V_LINE);
  V_Record* head = Add(V_LINE);
  head->type |= V_OWNED;
  tail->type |= 0x0800;
  // The second argument makes the scan pass over owned records. The bit 0x0800 on the tail has the
  // same effect, so skipping is tried at both ends of the chain.
  V_Scan_start(0x0002, 1);
  EXPECT_EQ(ScanAll(), std::vector<V_Record*>{middle});
  vrDbScanEnd();
}

TEST_F(Records, UnlinkFindsTheChainHeadInAnyObject) {
  V_Record* other = NewObject();
  V_Record* far_line = Add(V_ARC);
  V_Record* far_next = Add(V_ARC);
  NewObject();  // current object now
  // A chain head has no previous record, and its object is not the current one, so the slot that
  // points to it has to be found among the objects.
  V_Unlink_record(far_next);
  EXPECT_EQ(other->u.object.chain[V_ARC], far_line);
  EXPECT_EQ(far_line->prev, nullptr);
  // Unlinking does not release the record; that remains with the caller.
  V_Free_record(far_next);
  // An object without a previous object hands the list head to its successor.
  V_Record* first = V_Get_object_anchor()->next;
  V_Unlink_record(first);
  EXPECT_EQ(V_Get_object_anchor()->next, other);
  V_Free_record(first);
}

TEST_F(Records, ChainsMoveDeleteAndClearTheirFlags) {
  V_Record* o1 = NewObject();
  V_Record* a = Add(V_LINE);
  V_Record* c = Add(V_COMPOSED_LINE);
  V_Record* o2 = NewObject();
  V_Record* b = Add(V_LINE);
  a->type |= 0x0203 | V_OWNED;
  // The move covers both objects and puts the lines ahead of existing composed lines, a before c.
  // Just the type bits change; the flags in the low twelve bits stay.
  V_Move_chain(V_LINE, V_COMPOSED_LINE);
  EXPECT_EQ(o1->u.object.chain[V_LINE], nullptr);
  EXPECT_EQ(o1->u.object.chain[V_COMPOSED_LINE], a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(o2->u.object.chain[V_COMPOSED_LINE], b);
  EXPECT_EQ(V_Type(a), V_COMPOSED_LINE);
  EXPECT_EQ(a->type & 0x0FFF, 0x0203 | V_OWNED);
  // The argument is a type mask, not a type. The work bits 0x0203 go, while ownership survives.
  V_Clear_work_flags(1 << V_COMPOSED_LINE);
  EXPECT_EQ(a->type & 0x0FFF, V_OWNED);
  V_Delete_chain(V_COMPOSED_LINE);
  EXPECT_EQ(o1->u.object.chain[V_COMPOSED_LINE], nullptr);
  EXPECT_EQ(o2->u.object.chain[V_COMPOSED_LINE], nullptr);
}

TEST_F(Records, FreeingReleasesWhatEachTypeOwns) {
  NewObject();
  // A curve with its two member lines and two point blocks, in either form.
  for (bool ext : {false, true}) {
    V_Record* curve = Add(V_CURVE);
    // The flag tells which layout the record uses, link or xlink, so it has to agree with the
    // member filled in below or the wrong fields would be freed.
    if (ext) curve->type |= V_EXTENDED;
    // The member lines are in no chain; they can be reached through the curve alone and must be
    // freed with it.
    V_Record* first = V_Create_record(V_LINE);
    V_Record* last = V_Create_record(V_LINE);
    (ext ? first->u.xlink.regres : first->u.link.regres) = V_Create_regres();
    auto* b1 = static_cast<V_Points*>(V_Calloc(1, sizeof(V_Points)));
    auto* b2 = static_cast<V_Points*>(V_Calloc(1, sizeof(V_Points)));
    b1->next = b2;
    if (ext)
      curve->u.xlink.geom.curve = V_CurveExtended{20, first, last, b1};
    else
      curve->u.link.geom.curve = V_CurvePixel{20, first, last, 3, 4, b1};
  }
  // A blob with a shape list, and an extended arc with its accumulator.
  V_Record* blob = Add(V_BLOB);
  auto* s1 = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 16));
  s1->next = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 16));
  blob->u.blob.shapes = s1;
  // Add is not used here because it would store the accumulator in the pixel layout, before the
  // extended flag is set.
  V_Record* arc = V_Create_record(V_ARC);
  arc->type |= V_EXTENDED;
  arc->u.xlink.regres = V_Create_regres();
  V_Link_record(arc);
  // The fixture frees the database; the memory check of the fixture tells the rest.
}

TEST_F(Records, CrossoverOwnsItsIntermediateVectorAndNodes) {
  NewObject();
  V_Record* crossover = Add(V_CROSSOVER);
  V_Record* vector = V_Create_record(V_LINE);
  vector->u.link.regres = V_Create_regres();
  // The vector and its two nodes are likewise outside the chains and hang on the crossover alone.
  vector->u.link.start_junction = V_Create_record(V_NODE);
  vector->u.link.end_junction = V_Create_record(V_NODE);
  crossover->u.cross.ivec = vector;
  // The fixture frees the database; its memory check finds anything left behind.
}

TEST_F(Records, SecondScanStateRunsBesideTheEngineScan) {
  NewObject();
  V_Record* a = Add(V_LINE);
  V_Record* b = Add(V_LINE_ARC);
  V_Record* c = Add(V_ARC);
  Add(V_CURVE);
  V_Scan_start(0x000E, 0);  // three adjacent types
  // This state belongs to the caller, so the engine's own scan keeps its place while the two are
  // advanced in turn.
  VrScanState other{};
  V_Scan_start(other, 0x0004, 0);
  EXPECT_EQ(V_Scan_next(), a);
  EXPECT_EQ(V_Scan_next(other), b);
  EXPECT_EQ(V_Scan_next(), b);
  EXPECT_EQ(V_Scan_next(other), nullptr);
  EXPECT_EQ(V_Scan_next(), c);
  EXPECT_EQ(V_Scan_next(), nullptr);
  V_Scan_end(other);
}

TEST_F(Records, FreeingADatabaseUnbindsTheEngine) {
  VrDatabase* db = vrCreateVrDatabaseHandle();
  V_Record* object = V_Create_record(V_OBJECT);
  vrDbAddObject(object, db);
  V_Set_current_object(object);
  Add(V_LINE);
  db->secondary = GrabbedObject();
  // Starting the scan binds this handle to the engine, so the free below happens with the anchor,
  // the current object and an open scan still pointing into it. The three checks after it expect
  // each to be cleared.
  vrDbScanStart(db, 0x0002);
  ASSERT_NE(vrDbScanNext(), nullptr);
  vrFreeVrDatabase(db);
  EXPECT_EQ(V_Get_object_anchor()->next, nullptr);
  EXPECT_EQ(V_Get_current_object(), nullptr);
  EXPECT_EQ(V_Scan_next(), nullptr);
  // A new object goes into an empty binding, not into freed memory.
  V_Record* fresh = V_Create_object();
  EXPECT_EQ(V_Get_object_anchor()->next, fresh);
  V_Unlink_record(fresh);
  V_Free_record(fresh);
}

TEST_F(Records, BindingIsRestoredWhenAStageFails) {
  V_Record* outer = NewObject();
  VrDatabase* db = vrCreateVrDatabaseHandle();
  try {
    // The binding swaps the engine over to db for this scope. Leaving by the exception must put
    // back the outer list and current object, and pass the object made inside to db->objects.
    VrDatabaseBinding binding(db);
    V_Set_current_object(V_Create_object());
    Add(V_LINE);
    throw VrFatalError(ERR_FATAL, "stage failed");
  } catch (const VrFatalError&) {
  }
  EXPECT_EQ(V_Get_object_anchor()->next, outer);
  EXPECT_EQ(V_Get_current_object(), outer);
  ASSERT_NE(db->objects, nullptr) << "the object made inside the binding belongs to the handle";
  vrFreeVrDatabase(db);
  EXPECT_EQ(V_Get_object_anchor()->next, outer);
}

TEST_F(Records, DatabaseHandleScansItsObjectsAndFreesEverything) {
  V_Record* o1 = V_Create_record(V_OBJECT);
  V_Record* o2 = V_Create_record(V_OBJECT);
  vrDbAddObject(o1, db_);
  vrDbAddObject(o2, db_);
  EXPECT_EQ(db_->objects, o2);
  EXPECT_EQ(o1->prev, o2);
  V_Set_current_object(o1);
  V_Record* l = Add(V_LINE);
  V_Record* owned = Add(V_LINE);
  owned->type |= V_OWNED;
  V_Record* polyline = Add(V_POLYLINE);
  V_Listlink* first = V_Create_listlink();
  V_Listlink* second = V_Create_listlink();
  // Two links form a closed ring in which each is both the next and the previous of the other, so
  // freeing has to stop by count or on coming round, not at a null pointer.
  first->next = first->prev = second;
  second->next = second->prev = first;
  polyline->u.link.geom.members = V_MemberList{first, 2};
  // With the anchor emptied, finding o2 there after vrDbScanStart proves that the call bound the
  // handle's list.
  V_Set_first_object(nullptr);
  vrDbScanStart(db_, 0x0002);
  EXPECT_EQ(V_Get_object_anchor()->next, o2);
  // The owned line was added later and stands at the head, yet l is returned: this scan skips
  // owned records.
  EXPECT_EQ(vrDbScanNext(), l);
  EXPECT_EQ(vrDbScanNext(), nullptr);
  vrDbScanEnd();
  V_Set_first_object(db_->objects);  // the fixture frees the database in use
}

TEST_F(Records, ResultPairsFreeBothDatabases) {
  // The zeroed pair gets just one handle here, so vrFreeVrResults also has to cope with an empty
  // place.
  auto* pair = static_cast<VrResultPair*>(V_Calloc(1, sizeof(VrResultPair)));
  pair->first = vrCreateVrDatabaseHandle();
  V_Record* object = V_Create_record(V_OBJECT);
  vrDbAddObject(object, pair->first);
  V_Set_current_object(object);
  Add(V_CIRCLE);
  vrFreeVrResults(pair);
  // The current object was freed with the pair, so the pointer to it is dropped before the fixture
  // goes on.
  V_Set_current_object(nullptr);
  vrFreeVrResults(nullptr);
}

}  // namespace
