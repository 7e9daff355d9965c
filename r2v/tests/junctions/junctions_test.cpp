// Owner selection, the conversion to extended integers and the junction processing driver.
#include <functional>
#include <set>
#include <sstream>

#include "rastkit/kitalloc.h"
#include "database/engine_context.h"
#include "database/database_check.h"
#include "tests/junctions/junction_test_support.h"
#include "junctions/junction_utilities.h"

namespace vrtest {

// Gathers, for each blob and node, the end points of the links that name the junction as their
// start or end, and compares them with the first one found. A junction gives at most one line of
// text, which lists the gathered ends in full. Link ends are read through u.xlink, so the database
// has to be converted before the call.
std::vector<std::string> JunctionsWithApartEnds() {
  std::vector<std::string> out;
  for (int type : {V_BLOB, V_NODE}) {
    for (V_Record* j : RecordsOfType(type)) {
      std::vector<VrPoint> ends;
      for (V_Record* l : Links(j)) {
        // A crossover keeps its data in u.cross, so its u.xlink fields would be misread. The null
        // test skips empty entries of the link list.
        if (l == nullptr || V_Type(l) == V_CROSSOVER) continue;
        // Two separate tests instead of an else, because a link that both starts and ends at this
        // junction has to give both points. A link that merely passes through gives none, since
        // its end junctions lie elsewhere.
        if (l->u.xlink.start_junction == j) ends.push_back(StartOf(l));
        if (l->u.xlink.end_junction == j) ends.push_back(EndOf(l));
      }
      // The comparison is exact, so a difference of one unit, 1/1024 of a pixel, is enough for a
      // report. Without gathered ends the body does not run, and front() is not called on an empty
      // vector.
      for (VrPoint p : ends) {
        if (p == ends.front()) continue;
        std::ostringstream s;
        s << "junction at " << V_Junction_centre(j) << ":";
        for (VrPoint q : ends) s << " " << q;
        out.push_back(s.str());
        break;
      }
    }
  }
  return out;
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Conversion : public JunctionTest {};

TEST_F(Conversion, RewritesEveryKindIntoExtendedIntegers) {
  V_Record* a = db().Blob(10, 20);
  V_Record* b = db().Node(30, 20);
  V_Record* line = db().Line(a, b, {10, 20}, {30, 20});
  // Conversion rewrites the record in place, so the pixel carrier and the regres pointer are saved
  // here for the comparison afterwards.
  const V_Straight carrier = line->u.link.geom.line;
  V_Regres* acc = line->u.link.regres;
  V_Record* c = db().Blob(0, 0);
  V_Record* d = db().Blob(3, 0);
  // A connector three pixels long puts its carrier point at half a pixel: (0 + 3) * 1024 / 2 =
  // 1536. Integer pixels could not hold that, so the expected 1536 shows that the midpoint is
  // taken after scaling.
  V_Record* like = db().Line(c, d, {0, 0}, {3, 0}, 10, V_CONNECTOR);
  // The largest 16-bit coordinate checks the top of the range: 65535 * 1024 = 67107840 =
  // 0x3FFFC00, which still fits a 32-bit int. The arc below ends there too, as its centre x of
  // 65515 plus the radius 20 gives 65535.
  V_Record* e = db().Blob(65535, 65535);
  V_Record* arc = db().Arc(b, e, {65515, 65535}, 20, 180, 360);
  V_Record* f = db().Blob(200, 100);
  V_Record* curve = db().Curve(a, f, {{10, 20}, {11, 21}, {12, 22}, {100, 60}, {198, 99}, {199, 99}, {200, 100}});
  V_Record* g = db().Blob(300, 300);
  V_Record* l1 = db().Line(db().Blob(280, 300), g, {280, 300}, {299, 300});
  V_Record* l2 = db().Line(g, db().Blob(320, 300), {301, 300}, {320, 300});
  V_Record* cross = db().Crossover(g, l1, l2, {299, 300}, {301, 300});
  db().Convert();

  EXPECT_TRUE(V_Is_extended(line));
  EXPECT_EQ(StartOf(line), (VrPoint{10240, 20480}));
  EXPECT_EQ(EndOf(line), (VrPoint{30720, 20480}));
  EXPECT_EQ(line->u.xlink.geom.line.x, carrier.x * 1024);
  // Only the carrier's point is scaled; dx is a direction and has to come through unchanged.
  EXPECT_EQ(line->u.xlink.geom.line.dx, carrier.dx);
  EXPECT_EQ(line->u.xlink.start_junction, a);
  EXPECT_EQ(line->u.xlink.regres, acc);
  EXPECT_EQ(V_Junction_centre(b), (VrPoint{30720, 20480}));
  EXPECT_TRUE(V_Is_extended(b));

  EXPECT_EQ(like->u.xlink.geom.line.x, 1536);
  EXPECT_EQ(like->u.xlink.geom.line.y, 0);
  EXPECT_EQ(like->u.xlink.geom.line.dx, -32767);
  EXPECT_EQ(like->u.xlink.geom.line.dy, 0);

  EXPECT_EQ(V_Junction_centre(e), (VrPoint{0x3FFFC00, 0x3FFFC00}));
  EXPECT_EQ(EndOf(arc), (VrPoint{0x3FFFC00, 0x3FFFC00}));
  // The carrier at full precision from the arc's points, which are rounded to whole pixels.
  EXPECT_NEAR(arc->u.xlink.geom.circle.r, 20 * 1024, 128);

  V_Record* first = curve->u.xlink.geom.curve.first_line;
  EXPECT_TRUE(V_Is_extended(first));
  EXPECT_EQ(first->u.xlink.geom.line.x, (12 + 10) * 1024 / 2);  // midpoint of the member's ends
  // The point count is not a coordinate and stays at the seven points given to the builder.
  EXPECT_EQ(curve->u.xlink.geom.curve.npoints, 7);

  V_Record* vec = cross->u.cross.ivec;
  EXPECT_TRUE(V_Is_extended(vec));
  // The crossover's inner vector runs from x = 299 to x = 301, so its carrier point lies midway at
  // 300 pixels, while its start junction sits at 299.
  EXPECT_EQ(vec->u.xlink.geom.line.x, 300 * 1024);
  EXPECT_EQ(V_Junction_centre(vec->u.xlink.start_junction), (VrPoint{299 * 1024, 300 * 1024}));
  // One pixel in extended units.
  EXPECT_EQ(VrContext().intersect_tolerance, 1024);
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

// The three owners carry counts of 40, 55 and 55. The second wins: it beats the first, and the
// third only equals it, so a tie goes to the owner listed earlier. The selection has to run before
// the conversion, because u.link.owner is a list while u.xlink.owner holds a single pointer. The
// two steps are therefore called one by one here.
TEST_F(Conversion, ContestedPieceKeepsTheFirstOwnerWithMostPoints) {
  V_Record* a = db().Blob(0, 0);
  V_Record* b = db().Blob(40, 0);
  V_Record* piece = db().Line(a, b, {0, 0}, {40, 0});
  V_Record* owners[3];
  for (int i = 0; i < 3; ++i) {
    owners[i] = db().Compose(V_COMPOSED_LINE, {piece});
    owners[i]->u.link.regres->count = i == 0 ? 40 : 55;
  }
  // A piece with a single owner has nothing to contest and must keep it through both steps.
  V_Record* single = db().Line(a, b, {0, 1}, {40, 1});
  V_Record* its_owner = db().Compose(V_COMPOSED_LINE, {single});
  Select_dominant_owners();
  EXPECT_THAT(std::vector<V_Record*>(piece->u.link.owner, piece->u.link.owner + 4),
              ElementsAre(owners[1], nullptr, nullptr, nullptr));
  EXPECT_EQ(single->u.link.owner[0], its_owner);
  Convert_db_to_extended_integer();
  EXPECT_EQ(piece->u.xlink.owner, owners[1]);
  EXPECT_EQ(single->u.xlink.owner, its_owner);
}

class Driver : public JunctionTest {};

// A closed arc whose points run round less than half its circle is a sliver and becomes a
// line through its ends; one whose points run round the circle is a circle a junction opened
// and stays a circle, not a point.
TEST_F(Driver, ArcsWhoseEndsMeetWithinOnePixelBecomeLinesOrStayCircles) {
  V_Record* j = db().Blob(100, 100);
  V_Record* k = db().Blob(300, 100);
  V_Record* m = db().Blob(500, 100);
  V_Record* sliver = db().Arc(j, j, {100, 150}, 50, 0, 60);
  V_Record* open = db().Arc(k, k, {300, 150}, 50, 0, 300);
  V_Record* whole = db().Arc(m, m, {500, 150}, 50, 0, 350);
  db().Convert();
  // The end points are overwritten after conversion because the builder puts them on the circle,
  // where 60 degrees at radius 50 leaves them 50 pixels apart. The links keep their carriers, so
  // just the distance between the ends changes.
  auto set_ends = [](V_Record* r, VrPoint s, VrPoint e) {
    V_Set_start_point(r, s.x, s.y);
    V_Set_end_point(r, e.x, e.y);
  };
  // The limit is one pixel, 1024 units, taken on each axis and inclusive. The sliver's ends differ
  // by (1000, 1024) and count as closed. The second arc's differ by 1025 in x and it stays an arc.
  // The third's differ by exactly 1024 on both axes, which is about 1448 in a straight line, and
  // still count as closed.
  set_ends(sliver, {102400, 102400}, {102400 + 1000, 102400 + 1024});
  set_ends(open, {307200, 102400}, {307200 + 1025, 102400});
  set_ends(whole, {512000, 102400}, {512000 + 1024, 102400 - 1024});
  Convert_closed_arcs();
  EXPECT_EQ(V_Type(sliver), V_LINE);
  EXPECT_EQ(V_Type(open), V_ARC);
  ASSERT_EQ(V_Type(whole), V_CIRCLE);
  // The circle's radius may be off by one pixel, 1024 units, from the 50 pixels it was drawn with.
  EXPECT_NEAR(whole->u.xlink.geom.circle.r, 50 * 1024, 1024);
}

TEST_F(Driver, SevenLinksAreLeftOnTheirCarriersAndEachGetsAJunctionOfItsOwn) {
  V_Record* j = db().Blob(200, 200);
  std::vector<V_Record*> links;
  for (int i = 0; i < 7; ++i) {
    // Seven spokes at equal angles, each starting 3 pixels from the junction and ending 90 pixels
    // out. Spoke 0, for example, runs from (203, 200) to (290, 200).
    const double a = i * 2 * M_PI / 7;
    const Px near{200 + static_cast<int>(std::lround(3 * std::cos(a))),
                  200 + static_cast<int>(std::lround(3 * std::sin(a)))};
    const Px far{200 + static_cast<int>(std::lround(90 * std::cos(a))),
                 200 + static_cast<int>(std::lround(90 * std::sin(a)))};
    links.push_back(db().Line(j, db().Blob(far.x, far.y), near, far));
  }
  db().Convert();
  Process_junctions();
  std::set<V_Record*> ends;
  for (V_Record* l : links) {
    V_Record* end = l->u.xlink.start_junction;
    // Each spoke must be the sole link of its new junction, whose centre lies exactly on the
    // spoke's start. The set then shows that no two spokes share a junction.
    EXPECT_THAT(Links(end), ElementsAre(l));
    EXPECT_EQ(V_Junction_centre(end), StartOf(l));
    ends.insert(end);
  }
  EXPECT_EQ(ends.size(), 7u);
  // Seven far ends plus seven new near ends make 14; a surviving shared blob would make it 15.
  EXPECT_EQ(RecordsOfType(V_BLOB).size(), 14u);  // the shared junction is gone
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Driver, AJunctionOfThirtyThreeLinksIsOnlyStrippedOfItsCrossovers) {
  V_Record* j = db().Blob(300, 300);
  for (int i = 0; i < 33; ++i) {
    const double a = i * 2 * M_PI / 33;
    const Px far{300 + static_cast<int>(std::lround(200 * std::cos(a))),
                 300 + static_cast<int>(std::lround(200 * std::sin(a)))};
    // These 33 lines start exactly on the junction's centre, so they need no correction of their
    // own.
    db().Line(j, db().Blob(far.x, far.y), {300, 300}, far);
  }
  V_Record* l1 = db().Line(db().Blob(280, 310), j, {280, 310}, {299, 310});
  V_Record* l2 = db().Line(j, db().Blob(320, 310), {301, 310}, {320, 310});
  db().Crossover(j, l1, l2, {299, 310}, {301, 310});
  db().Convert();
  Process_junctions();
  // The expected count equals the 33 radial lines alone, which leaves no place at j for the
  // crossover or its two lines l1 and l2. The unchanged centre shows that the junction was not
  // moved either.
  EXPECT_EQ(j->u.blob.nlinks, 33);
  EXPECT_EQ(V_Junction_centre(j), Ext(300, 300));
  EXPECT_THAT(RecordsOfType(V_CROSSOVER), IsEmpty());
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

TEST_F(Driver, ACurveWithoutMemberLinesIsLeftAlone) {
  V_Record* a = db().Blob(20, 20);
  V_Record* b = db().Blob(60, 40);
  std::vector<Px> points;
  // The 41 points climb one row for every two columns, from (20, 20) to (60, 40), so the curve
  // reaches both of its junctions.
  for (int x = 20; x <= 60; ++x) points.push_back({x, 20 + (x - 20) / 2});
  V_Record* curve = db().Curve(a, b, points);
  // This line starts one pixel beyond b and gives that junction a second link, so that there is
  // something to process at the curve's end.
  db().Line(b, db().Blob(120, 40), {61, 40}, {120, 40});
  // An initializer list holds copies, so plain pointers would leave the record's own fields
  // pointing at freed members. std::ref lets the loop clear the fields themselves. The two fields
  // must name different records, or one would be freed twice.
  for (V_Record*& m : {std::ref(curve->u.link.geom.curve.first_line), std::ref(curve->u.link.geom.curve.last_line)}) {
    V_Free_record(m);
    m = nullptr;
  }
  db().Convert();
  Process_junctions();
  EXPECT_EQ(curve->u.xlink.start_junction, a);
  EXPECT_THAT(Links(a), ElementsAre(curve));
}

// Scenes whose link ends stop a pixel or so short of or beyond their junctions.
struct Scene {
  // Becomes part of the test's name once other characters are replaced by underscores, so names
  // have to stay distinct after that.
  const char* name;
  // A plain function pointer, which accepts lambdas without captures. A scene only adds records,
  // so several can be built into one database, as the out of memory test does.
  void (*build)(DbBuilder& db);
};

const Scene kScenes[] = {
    {"T",
     [](DbBuilder& db) {
       // The three links stop at (99, 100), (101, 101) and (100, 102), so no two share an end and
       // none touches the centre.
       V_Record* j = db.Blob(100, 100);
       db.Line(db.Blob(40, 100), j, {40, 100}, {99, 100});
       db.Line(j, db.Blob(160, 101), {101, 101}, {160, 101});
       db.Line(j, db.Blob(100, 170), {100, 102}, {100, 170});
     }},
    {"L",
     [](DbBuilder& db) {
       V_Record* j = db.Node(100, 100);
       db.Line(db.Blob(40, 100), j, {40, 100}, {99, 101});
       db.Line(j, db.Blob(100, 170), {101, 102}, {100, 170});
     }},
    {"X",
     [](DbBuilder& db) {
       V_Record* j = db.Blob(100, 100);
       // Both pairs leave a gap around the centre, and the right half starts one row lower than
       // the left one ends, at (102, 101) against (98, 100).
       db.Line(db.Blob(40, 100), j, {40, 100}, {98, 100});
       db.Line(j, db.Blob(160, 100), {102, 101}, {160, 100});
       db.Line(db.Blob(100, 40), j, {100, 40}, {101, 98});
       db.Line(j, db.Blob(100, 160), {100, 102}, {100, 160});
     }},
    {"star",
     [](DbBuilder& db) {
       V_Record* j = db.Blob(200, 200);
       for (int i = 0; i < 5; ++i) {
         const double a = i * 2 * M_PI / 5;
         const Px near{200 + static_cast<int>(std::lround(2 * std::cos(a))),
                       200 + static_cast<int>(std::lround(2 * std::sin(a)))};
         const Px far{200 + static_cast<int>(std::lround(80 * std::cos(a))),
                      200 + static_cast<int>(std::lround(80 * std::sin(a)))};
         db.Line(j, db.Blob(far.x, far.y), near, far);
       }
     }},
    {"circle through a junction",
     [](DbBuilder& db) {
       V_Record* j = db.Blob(150, 100);
       // Centre (100, 100) and radius 50 put angle 0 at (150, 100), exactly on j. The line starts
       // one pixel off in both directions.
       db.Circle(j, {100, 100}, 50, 0);
       db.Line(j, db.Blob(220, 100), {151, 101}, {220, 100});
     }},
    {"broken line composed of three pieces",
     [](DbBuilder& db) {
       V_Record* a = db.Blob(5, 20);
       V_Record* m1 = db.Node(35, 20);
       V_Record* m2 = db.Node(65, 21);
       V_Record* b = db.Blob(95, 20);
       // The pieces leave gaps of four pixels at the nodes, from x = 33 to 37 and from 63 to 67,
       // and the middle one drops from row 20 to 21.
       V_Record* p1 = db.Line(a, m1, {5, 20}, {33, 20});
       V_Record* p2 = db.Line(m1, m2, {37, 20}, {63, 21});
       V_Record* p3 = db.Line(m2, b, {67, 20}, {95, 20});
       db.Compose(V_COMPOSED_LINE, {p1, p2, p3});
       // The arc starts at (95, 20), on b, and ends at (55, 60), so the composed line's last end
       // also has to meet a curved carrier.
       db.Arc(b, db.Blob(55, 60), {55, 20}, 40, 0, 90);
     }},
    {"crossover",
     [](DbBuilder& db) {
       V_Record* g = db.Blob(50, 50);
       V_Record* l1 = db.Line(db.Blob(5, 50), g, {5, 50}, {49, 50});
       V_Record* l2 = db.Line(g, db.Blob(95, 50), {51, 50}, {95, 50});
       db.Line(db.Blob(50, 5), g, {50, 5}, {50, 48});
       db.Line(g, db.Blob(50, 95), {50, 52}, {50, 95});
       db.Crossover(g, l1, l2, {49, 50}, {51, 50});
     }},
    {"halves of a line meeting where another crosses",
     [](DbBuilder& db) {
       // The tilted upper half crosses the lower half's carrier at its own middle, so both
       // halves first meet there and the upper one is then split at its own end.
       V_Record* j = db.Blob(50, 200);
       db.Line(db.Blob(50, 50), j, {51, 50}, {49, 198});
       db.Line(j, db.Blob(50, 350), {50, 202}, {50, 350});
       V_Record* across = db.Line(db.Blob(20, 200), db.Blob(380, 200), {20, 200}, {380, 200});
       // The line runs through j while its own ends stay at the blobs at x = 20 and x = 380. Such
       // a passing line is listed twice at the junction.
       DbBuilder::Attach(j, across);
       DbBuilder::Attach(j, across);
     }},
    {"curve in a polyline",
     [](DbBuilder& db) {
       V_Record* a = db.Blob(20, 20);
       V_Record* n = db.Node(100, 60);
       V_Record* b = db.Blob(180, 60);
       std::vector<Px> points;
       // A parabola whose last point is (99, 59), as 79 * 79 / 160 gives 39. It stops one pixel
       // short of the node on each axis, and the line beyond starts at (101, 60).
       for (int x = 20; x <= 99; ++x) points.push_back({x, 20 + (x - 20) * (x - 20) / 160});
       V_Record* curve = db.Curve(a, n, points);
       V_Record* line = db.Line(n, b, {101, 60}, {180, 60});
       db.Polyline({curve, line}, {true, true});
     }},
};

class Scenes : public JunctionTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(Scenes, LinkEndsMeetAtEveryJunctionAfterwards) {
  GetParam().build(db());
  // A scene that is already inconsistent stops here, so that the checks after processing speak for
  // Process_junctions alone.
  ASSERT_THAT(TopologyProblems(), IsEmpty());
  db().Convert();
  Process_junctions();
  EXPECT_THAT(TopologyProblems(), IsEmpty());
  EXPECT_THAT(JunctionsWithApartEnds(), IsEmpty());
  // The engine's own consistency check, forced to run.
  std::vector<std::string> reports;
  DBG_Set_sink([](const char* line, void* to) { static_cast<std::vector<std::string>*>(to)->push_back(line); },
               &reports);
  // EXPECT and not ASSERT: an early return would leave the sink pointing at the local vector after
  // it is gone.
  EXPECT_EQ(DBG_vr_check_groups(351), 1);
  DBG_Set_sink(nullptr, nullptr);
  EXPECT_THAT(reports, IsEmpty());
}

// GoogleTest accepts only letters, digits and underscores here, so "circle through a junction"
// becomes "circle_through_a_junction".
INSTANTIATE_TEST_SUITE_P(Driver, Scenes, ::testing::ValuesIn(kScenes), [](const auto& info) {
  std::string s = info.param.name;
  for (char& c : s) {
    // std::isalnum is undefined for negative values, which a plain char can hold.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return s;
});

}  // namespace
}  // namespace vrtest

namespace vrtest {
namespace {

class Failures : public JunctionTest {
 protected:
  // Ends a job in the middle of a test. The unclaimed junctions go first because their list hangs
  // on the context that VrResetContext resets. TearDown repeats the first two steps afterwards and
  // finds an empty list and an empty optional.
  void ReleaseJob() {
    FreeUnclaimedJunctions();
    db_.reset();
    VrResetContext();
  }
};

TEST_F(Failures, RunningOutOfMemoryAnywhereUnwindsAndTheDatabaseFreesEverything) {
  auto build = [this] {
    for (const Scene& scene : kScenes) scene.build(db());
    V_Record* g = db().Blob(400, 400);
    V_Record* x1 = db().Line(db().Blob(380, 400), g, {380, 400}, {399, 400});
    V_Record* x2 = db().Line(g, db().Blob(420, 400), {401, 400}, {420, 400});
    db().Line(db().Blob(400, 380), g, {400, 380}, {400, 399});
    db().Line(g, db().Blob(400, 420), {400, 401}, {400, 420});
    db().Crossover(g, x1, x2, {399, 400}, {401, 400});
    db().Convert();
  };
  int failures = 0;
  // n is the number of allocations allowed to succeed before one fails. The loop has no upper
  // bound and ends with the first n large enough for processing to finish. Each round rebuilds the
  // database, because the previous one was left half processed and released.
  for (long n = 0;; ++n) {
    db_.emplace();
    build();
    // The failure is armed just around Process_junctions, so neither building the scenes nor the
    // clean-up can run into it.
    KitFailAllocationsAfter(n);
    const std::string error = FatalError([] { Process_junctions(); });
    KitFailAllocationsAfter(-1);
    // Read before ReleaseJob, which resets the context.
    const int status = VrJobFailureStatus();
    ReleaseJob();
    // Stands ahead of the break so that the final, successful round is checked for leaks as well.
    EXPECT_EQ(MemoryUsed(), 0u) << "after failing allocation " << n;
    if (error == "no error") break;
    ++failures;
    EXPECT_THAT(error, ::testing::HasSubstr("out of memory")) << n;
    EXPECT_EQ(status, VR_STATUS_NO_MEMORY) << n;
  }
  // Guards against an empty pass: if the first round already succeeded, the loop would end without
  // testing a failure.
  EXPECT_GT(failures, 10);
}

// A junction at an end of a split record that no longer lists it is rebuilt: the piece ending
// there is added to its links and the job goes on, with a warning in the log.
TEST_F(Failures, AJunctionNotHoldingTheSplitRecordIsRebuiltAndTheJobGoesOn) {
  V_Record* a = db().Blob(10, 100);
  V_Record* b = db().Blob(100, 100);
  V_Record* line = db().Line(a, b, {10, 100}, {100, 100});
  V_Record* n = db().Blob(50, 100);
  DbBuilder::Attach(n, line);
  DbBuilder::Attach(n, line);
  // Drops the line from b's links while the line still names b as its end junction. This one-sided
  // state is what the split has to repair.
  V_Remove_topo_references(b, line);
  db().Convert();
  Add_split_point(line, n);
  EXPECT_EQ(FatalError([&] { re_order_split_line(line); }), "no error");
  EXPECT_EQ(VrContext().fault_junction, nullptr);
  V_Record* last = nullptr;
  // After the split the line's owner field leads to a chain of pieces joined by next. The last one
  // is the piece from n to b.
  for (V_Record* p = line->u.xlink.owner; p != nullptr; p = p->next) last = p;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->u.xlink.end_junction, b);
  // b must list the new last piece exactly once and must not list the record that was split.
  EXPECT_EQ(vrjunc::Count_refs(b, last), 1);
  EXPECT_EQ(vrjunc::Count_refs(b, line), 0);
}

}  // namespace
}  // namespace vrtest
