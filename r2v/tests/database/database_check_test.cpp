// The consistency check of result databases: one corruption per report.
#include "database/database_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "database_builder.h"
#include "tests/test_support.h"

namespace vrtest {
namespace {

// The expected reports are built with the live addresses of the records, so this has to print a
// pointer exactly as the checker does: lower-case hexadecimal after 0x, without padding.
std::string Hex(const void* p) {
  char s[32];
  std::snprintf(s, sizeof s, "0x%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
  return s;
}

// DBG_Set_sink hands the fixture itself back as context, so the sink appends each reported line to
// lines_ in the order of the reports. TearDown takes the sink away before the base fixture ends,
// so no later report can reach a fixture that is gone.
class Check : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    DBG_Set_sink([](const char* line, void* context) { static_cast<Check*>(context)->lines_.push_back(line); }, this);
    // A null fault_junction makes the checks answer 1 without reading the database, so every test
    // here needs some non-null record to be set.
    VrContext().fault_junction = &marker_;
  }
  void TearDown() override {
    DBG_Set_sink(nullptr, nullptr);
    VrEngineTest::TearDown();
  }

  // Blobs a and b joined by line l1 directly and by l2, node n, l3.
  struct Base {
    V_Record *a, *b, *n, *l1, *l2, *l3;
  };
  // The order of the lines fixes the slots that the cases below rely on: node n lists l2 at 0 and
  // l3 at 1, and each blob has two links, so slot 2 is the first one past its count.
  static Base Build(DbBuilder& db) {
    Base s{};
    s.a = db.Blob(10, 10);
    s.b = db.Blob(100, 10);
    s.n = db.Node(50, 50);
    s.l1 = db.Line(s.a, s.b, {10, 10}, {100, 10});
    s.l2 = db.Line(s.a, s.n, {10, 10}, {50, 50});
    s.l3 = db.Line(s.n, s.b, {50, 50}, {100, 10});
    return s;
  }

  V_Record marker_{};
  std::vector<std::string> lines_;
};

TEST_F(Check, ACleanDatabaseReportsNothing) {
  DbBuilder db;
  Build(db);
  V_Record* j = db.Blob(200, 200);
  db.Circle(j, {200, 150}, 50, 90);
  db.Curve(db.Blob(300, 10), db.Blob(400, 10), {{300, 10}, {320, 40}, {340, 10}, {360, 40}, {400, 10}});
  EXPECT_EQ(DBG_vr_check_groups(1), 1);
  // The streamed text is evaluated only when the expectation fails, that is when lines_ holds
  // something, so front() is not called on an empty vector.
  EXPECT_TRUE(lines_.empty()) << lines_.front();
}

// Each row damages a fresh copy of the base database and answers the report it should cause. Only
// the first line is compared, because one corruption can break a second rule too: putting l1 into
// n's slot 0 also drops l2 from n.
TEST_F(Check, EachCorruptionIsReportedWithTheRecordAddresses) {
  struct Case {
    const char* name;
    // Corrupts the database; answers the expected first report.
    std::function<std::string(DbBuilder&, Base&)> corrupt;
    // Runs while the damaged database still exists, before the builder goes out of scope. It is
    // for damage that must not stay until then, and does nothing by default.
    std::function<void(Base&)> mend = [](Base&) {};
  };
  const Case cases[] = {
      {"object list",
       [](DbBuilder& db, Base&) {
         V_Record* first = db.object();
         V_Record* second = db.AddObject();  // now at the head
         first->prev = nullptr;
         return "DBG: object " + Hex(first) + " does not point to previous object " + Hex(second) + "\n";
       }},
      {"record chain",
       [](DbBuilder& db, Base&) {
         V_Record* head = db.object()->u.object.chain[V_LINE];
         V_Record* second = head->next;
         second->prev = nullptr;
         return "DBG: element " + Hex(second) + " does not point to previous element " + Hex(head) + "\n";
       }},
      {"blob with a link beyond its count",
       [](DbBuilder&, Base& s) {
         // The count stays at 2, so a record in slot 2 lies beyond it.
         s.a->u.blob.link[2] = s.l3;
         return "DBG: blob " + Hex(s.a) + " has too many links " + Hex(s.l3) + "\n";
       }},
      {"continue record not needed",
       [](DbBuilder&, Base& s) {
         // Two links fit into the eleven slots of the blob itself, so any continue record is one
         // too many.
         s.a->u.blob.cont = static_cast<V_Continue*>(V_Calloc(1, sizeof(V_Continue)));
         return "DBG: blob " + Hex(s.a) + " has too many continue records " + Hex(s.a->u.blob.cont) + "\n";
       }},
      {"continue record missing",
       [](DbBuilder&, Base& s) {
         // A count of 12 needs one continue record beyond the eleven slots. Slots 2 to 10 are
         // filled so that none of them is a null link, which would be another fault.
         s.a->u.blob.nlinks = 12;
         for (int i = 2; i < 11; ++i) s.a->u.blob.link[i] = s.l1;
         return "DBG: blob " + Hex(s.a) + " has insufficient continue records\n";
       },
       [](Base& s) { s.a->u.blob.nlinks = 2; }},
      {"null link",
       [](DbBuilder&, Base& s) {
         s.n->u.node.link[1] = nullptr;
         return "DBG: junction " + Hex(s.n) + " points to null link #1\n";
       }},
      {"link of a wrong type",
       [](DbBuilder&, Base& s) {
         s.a->u.blob.link[0] = s.b;
         return "DBG: junction " + Hex(s.a) + " points to link " + Hex(s.b) + " #0 of wrong type\n";
       }},
      {"blob listing a foreign link",
       [](DbBuilder&, Base& s) {
         // Line l2 runs from a to n, so b is neither of its ends.
         DbBuilder::Attach(s.b, s.l2);
         return "DBG: link " + Hex(s.l2) + " does not point back to junction " + Hex(s.b) + "\n";
       }},
      {"node listing a foreign link",
       [](DbBuilder&, Base& s) {
         s.n->u.node.link[0] = s.l1;
         return "DBG: link " + Hex(s.l1) + " does not point back to junction " + Hex(s.n) + "\n";
       }},
      {"junction not listing its link",
       [](DbBuilder&, Base& s) {
         // Only b's list loses the line; l1 still names b as its end junction, which makes the
         // link one-sided.
         V_Remove_topo_references(s.b, s.l1);
         return "DBG: junction " + Hex(s.b) + " does not point back to link " + Hex(s.l1) + "\n";
       }},
      {"null start junction",
       [](DbBuilder&, Base& s) {
         // The line leaves a's list first. Otherwise a would list a link that no longer points
         // back to it, which is a fault of its own.
         V_Remove_topo_references(s.a, s.l1);
         s.l1->u.link.start_junction = nullptr;
         return "DBG: link " + Hex(s.l1) + " points to null start junction\n";
       }},
      {"end junction of a wrong type",
       [](DbBuilder&, Base& s) {
         V_Remove_topo_references(s.b, s.l1);
         s.l1->u.link.end_junction = s.l3;
         return "DBG: link " + Hex(s.l1) + " points to end junction " + Hex(s.l3) + " of wrong type\n";
       }},
      {"junction width",
       [](DbBuilder&, Base& s) {
         s.n->u.node.width = 5;
         return "DBG: record " + Hex(s.n) + " has invalid width 0x5\n";
       }},
      {"centre out of the pixel range",
       [](DbBuilder&, Base& s) {
         // Reports print the value in hexadecimal: 70000 is 0x11170.
         s.b->u.blob.cy = 70000;
         return "DBG: record " + Hex(s.b) + " has invalid center y 0x11170\n";
       }},
      {"accumulator count",
       [](DbBuilder&, Base& s) {
         s.l2->u.link.regres->count = 70000;
         return "DBG: record " + Hex(s.l2) + " has invalid regres data\n";
       }},
      {"owner slots with a gap",
       [](DbBuilder& db, Base& s) {
         // Compose puts the owner into slot 0. Moving it to slot 1 leaves a null before a used
         // slot, which breaks the rule that owners are held without gaps.
         V_Record* composed = db.Compose(V_COMPOSED_LINE, {s.l2, s.l3});
         s.l2->u.link.owner[1] = composed;
         s.l2->u.link.owner[0] = nullptr;
         return "DBG: line " + Hex(s.l2) + " has NULL owner\n";
       }},
      {"curve line not pointing back",
       [](DbBuilder& db, Base& s) {
         V_Record* curve = db.Curve(s.a, s.b, {{10, 10}, {30, 40}, {60, 10}, {80, 40}, {100, 10}});
         V_Record* line = curve->u.link.geom.curve.first_line;
         // A line of a curve keeps the curve in start_junction, where a free line has a junction,
         // so a blob there breaks the way back.
         line->u.link.start_junction = s.a;
         return "DBG: curve line1 " + Hex(line) + " does not point back to curve " + Hex(curve) + "\n";
       }},
      {"polyline count",
       [](DbBuilder& db, Base& s) {
         V_Record* poly = db.Polyline({s.l1, s.l2, s.l3}, {true, true, true});
         // Three members are still chained while the count says two.
         poly->u.link.geom.members.count = 2;
         return "DBG: polyline " + Hex(poly) + " has invalid listlink chain \n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    DbBuilder db;
    Base s = Build(db);
    const std::string want = c.corrupt(db, s);
    EXPECT_EQ(DBG_vr_check_groups(1), 0);
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.front(), want);
    c.mend(s);
  }
}

// A circle starts and ends at the same junction, which must therefore list it exactly twice. One
// entry is reported as not enough and three as too many; at level 350 the same three entries pass.
TEST_F(Check, LoopsAreListedTwiceTooManyOnlyAtLowLevels) {
  DbBuilder db;
  V_Record* j = db.Blob(200, 200);
  V_Record* circle = db.Circle(j, {200, 150}, 50, 90);
  V_Remove_topo_references(j, circle);
  DbBuilder::Attach(j, circle);
  EXPECT_EQ(DBG_vr_check_groups(1), 0);
  EXPECT_EQ(lines_, std::vector<std::string>{"DBG: junction " + Hex(j) + " does not point to link " + Hex(circle) +
                                             " enough times\n"});
  DbBuilder::Attach(j, circle);
  DbBuilder::Attach(j, circle);
  lines_.clear();
  EXPECT_EQ(DBG_vr_check_groups(1), 0);
  EXPECT_EQ(lines_, std::vector<std::string>{"DBG: junction " + Hex(j) + " points to link " + Hex(circle) +
                                             " too many times\n"});
  lines_.clear();
  EXPECT_EQ(DBG_vr_check_groups(350), 1);
  EXPECT_TRUE(lines_.empty());
}

// The database has two faults, but a broken chain ends the check at once, so a single line comes
// out.
TEST_F(Check, ChainDamageStopsTheCheckAfterOneReport) {
  DbBuilder db;
  Base s = Build(db);
  s.n->u.node.width = 1;                                      // a group-2 fault
  db.object()->u.object.chain[V_LINE]->next->prev = nullptr;  // and a group-1 one
  EXPECT_EQ(DBG_vr_check_groups(1), 0);
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(Check, WithoutAFaultMarkerTheDatabaseIsNotRead) {
  DbBuilder db;
  Base s = Build(db);
  // The fault is real from here on, so the answers of 1 below show that the database was not
  // looked at, not that it was in order.
  s.n->u.node.link[0] = nullptr;
  VrContext().fault_junction = nullptr;
  EXPECT_EQ(DBG_vr_check(1), 1);
  EXPECT_EQ(DBG_vr_check_database(db.db(), 1), 1);
  EXPECT_EQ(DBG_vr_data_consistent("caller.cpp", 1, db.db()), 1);
  EXPECT_TRUE(lines_.empty());
  VrContext().fault_junction = &marker_;
  EXPECT_EQ(DBG_vr_data_consistent("caller.cpp", 1, db.db()), 0);
  EXPECT_EQ(lines_.size(), 1u);
  // Node n gets its link back so that the builder tears down a whole database.
  s.n->u.node.link[0] = s.l2;
}

// A scan keeps its position in the engine between calls. A check made in the middle of one must
// leave that position alone, so the next record is noted beforehand and has to be the one the scan
// then returns.
TEST_F(Check, AnOpenScanIsLeftWhereItWas) {
  DbBuilder db;
  Build(db);
  V_Scan_start(1u << V_LINE, 0);
  V_Record* first = V_Scan_next();
  const V_Record* expected = first->next;
  EXPECT_EQ(DBG_vr_check_groups(1), 1);
  EXPECT_EQ(V_Scan_next(), expected);
  V_Scan_end();
}

TEST_F(Check, TopologyReadsOfNonJunctionsEndTheJob) {
  DbBuilder db;
  Base s = Build(db);
  EXPECT_EQ(DBG_Get_topo_ref(s.n, 1), s.l3);
  // A line has no list of links, so the read raises the fatal error instead of returning null.
  EXPECT_THROW(DBG_Get_topo_ref(s.l1, 0), VrFatalError);
}

}  // namespace
}  // namespace vrtest
