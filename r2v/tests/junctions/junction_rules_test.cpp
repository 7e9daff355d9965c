// The junction work state, the link-end placement rules and the junctions with crossing
// records, each on a small converted database.
#include <cmath>

#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<V_Record*> WorkLinks() {
  const VrJunctionWork& w = VrContext().junction_work;
  return {w.links, w.links + w.nlinks};
}
std::vector<V_Record*> WorkSpecials() {
  const VrJunctionWork& w = VrContext().junction_work;
  return {w.specials, w.specials + w.nspecials};
}
bool Has(const V_Record* r, std::uint16_t flags) { return (r->type & flags) == flags; }

class WorkState : public JunctionTest {};

TEST_F(WorkState, ALinkReferencedTwiceIsASpecialAndThreeTimesALinkAgain) {
  V_Record* j = db().Blob(100, 100);
  V_Record* once = db().Line(j, db().Blob(40, 100), {99, 100}, {40, 100});
  V_Record* loop = db().Arc(j, j, {100, 130}, 30, 270, 600);
  V_Record* thrice = db().Line(j, db().Blob(160, 100), {101, 100}, {160, 100});
  DbBuilder::Attach(j, thrice);
  DbBuilder::Attach(j, thrice);
  V_Record* passing = db().Line(db().Blob(80, 40), db().Blob(120, 40), {80, 40}, {120, 40});
  DbBuilder::Attach(j, passing);
  db().Convert();
  ASSERT_EQ(Collect_junction_links(j), 1);
  EXPECT_THAT(WorkLinks(), UnorderedElementsAre(once, thrice));
  EXPECT_THAT(WorkSpecials(), UnorderedElementsAre(loop, passing));
}

TEST_F(WorkState, CollectionFailsPastThirtyTwoLinksOrSixteenSpecials) {
  V_Record* many = db().Blob(100, 100);
  for (int i = 0; i < 33; ++i) db().Line(many, db().Blob(10 + i, 10), {100, 100}, {10 + i, 10});
  V_Record* loops = db().Blob(300, 300);
  for (int i = 0; i < 17; ++i) db().Line(loops, loops, {300, 300}, {300 + i, 310});
  db().Convert();
  EXPECT_EQ(Collect_junction_links(many), 0);
  EXPECT_EQ(Collect_junction_links(loops), 0);
  V_Remove_topo_references(many, V_Get_topo_ref(many, 32));
  V_Remove_topo_references(loops, V_Get_topo_ref(loops, 32));
  EXPECT_EQ(Collect_junction_links(many), 1);
  EXPECT_EQ(Collect_junction_links(loops), 1);
}

// An arc with a heavy accumulator of a 4-pixel circle whose ends are placed exactly 10
// pixels apart: the chord is longer than the fitted diameter.
V_Record* HeavySmallArc(DbBuilder& db, Px old_centre) {
  V_Record* arc = db.Arc(db.Blob(50, 50), db.Blob(60, 50), old_centre, 5, 180, 360);
  V_Regres* acc = arc->u.link.regres;
  Clear_regres(acc);
  for (int i = 0; acc->count < 32767; ++i) {
    const double a = i * 0.1;
    Add_regres_point(acc, static_cast<std::uint16_t>(std::lround(200 + 4 * std::cos(a))),
                     static_cast<std::uint16_t>(std::lround(200 + 4 * std::sin(a))));
  }
  return arc;
}

TEST_F(WorkState, ArcRefitThroughEndsFartherApartThanItsDiameterCentresOnTheChord) {
  V_Record* arc = HeavySmallArc(db(), {55, 50});
  V_Record* moved = HeavySmallArc(db(), {55, 80});
  db().Convert();
  for (V_Record* r : {arc, moved}) {
    V_Set_start_point(r, 50 * 1024, 50 * 1024);
    V_Set_end_point(r, 60 * 1024, 50 * 1024);
    r->type |= VJ_START_PLACED | VJ_END_PLACED | VJ_START_EXACT;
  }
  Update_moved_records();
  ASSERT_EQ(V_Type(arc), V_ARC);
  EXPECT_EQ(arc->u.xlink.geom.circle.cx, 55 * 1024);
  EXPECT_EQ(arc->u.xlink.geom.circle.cy, 50 * 1024);
  EXPECT_EQ(arc->u.xlink.geom.circle.r, 5120);
  EXPECT_FALSE(arc->type & (VJ_START_EXACT | VJ_END_EXACT));
  // A centre that moved by the radius or more makes the arc a line through its ends.
  EXPECT_EQ(V_Type(moved), V_LINE);
  EXPECT_EQ(moved->u.xlink.geom.line.x, 55 * 1024);
  EXPECT_EQ(moved->u.xlink.geom.line.dx, -32767);
}

TEST_F(WorkState, LineRefitProjectsItsUnplacedEndAndRunsThroughBothEnds) {
  V_Record* line = db().Line(db().Blob(10, 10), db().Blob(50, 10), {10, 10}, {50, 10});
  db().Convert();
  V_Set_start_point(line, 10 * 1024, 12 * 1024);
  line->type |= VJ_START_PLACED | VJ_START_EXACT;
  V_Set_end_point(line, 50 * 1024, 13 * 1024);  // off the carrier, unplaced: projected back
  Update_moved_records();
  EXPECT_EQ(EndOf(line), Ext(50, 10));
  EXPECT_EQ(line->u.xlink.geom.line.x, 30 * 1024);
  EXPECT_EQ(line->u.xlink.geom.line.y, 11 * 1024);
  EXPECT_FALSE(line->type & VJ_START_EXACT);
}

class PlacementRules : public JunctionTest {};

TEST_F(PlacementRules, ToleranceGrowsForShortLinksAndCrossingReachDoublesForSteepLines) {
  struct Case {
    int width, length;
    double tolerance;
  };
  for (const Case c : {Case{10, 30, 1024.0 * 1024}, Case{10, 5, 4096.0 * 4096}, Case{5, 30, 1024.0 * 1024},
                       Case{20, 30, 2048.0 * 2048}, Case{10, 2, 5120.0 * 5120}}) {
    V_Record* l = db().Line(db().Blob(0, 0), db().Blob(c.length - 1, 0), {0, 0}, {c.length - 1, 0}, c.width);
    l->type |= V_EXTENDED;  // read in extended form; only width and accumulator count matter
    EXPECT_EQ(Link_tolerance_sq(l), c.tolerance) << c.width << " " << c.length;
    l->type &= static_cast<std::uint16_t>(~V_EXTENDED);
  }
  V_Record* j = db().Blob(100, 100);
  V_Record* vertical = db().Line(j, db().Blob(100, 109), {100, 100}, {100, 109});
  V_Record* horizontal = db().Line(db().Blob(0, 100), db().Blob(200, 100), {0, 100}, {200, 100});
  V_Record* slanted = db().Line(db().Blob(0, 0), db().Blob(173, 100), {0, 0}, {173, 100});
  db().Convert();
  EXPECT_EQ(Crossing_reach_sq(vertical, horizontal), 20480.0 * 20480);
  EXPECT_EQ(Crossing_reach_sq(slanted, horizontal), Crossing_reach_sq(slanted, slanted));
}

TEST_F(PlacementRules, CarriersCrossingNearBothEndsTakeTheCrossingNotExactly) {
  V_Record* j = db().Blob(100, 100);
  V_Record* a = db().Line(db().Blob(40, 100), j, {40, 100}, {101, 100});
  V_Record* b = db().Line(db().Blob(103, 160), j, {103, 160}, {103, 102});
  db().Convert();
  Collect_junction_links(j);
  Resolve_two_links(j, a, b);
  EXPECT_EQ(EndOf(a), Ext(103, 100));
  EXPECT_EQ(EndOf(b), Ext(103, 100));
  EXPECT_TRUE(Has(a, VJ_END_PLACED) && Has(b, VJ_END_PLACED));
  EXPECT_FALSE(a->type & VJ_END_EXACT);
  EXPECT_FALSE(b->type & VJ_END_EXACT);
}

// Two strokes meeting at an apex run together in the ink, and their traced ends stop where
// they part, 18 px short of the apex for 3-px strokes at 26.6 degrees. The carriers' crossing
// there (within a pixel of the apex, the carriers being fitted to whole pixels) is still
// their meeting point; at a right angle ends as far off it are too far for the crossing.
TEST_F(PlacementRules, AcuteApexFarBeyondTheEndsIsTheCrossing) {
  struct Case {
    Px far, end;
    bool apex;
  };
  const Case cases[] = {{{60, 170}, {184, 108}, true}, {{200, 180}, {200, 118}, false}};
  struct Pair {
    V_Record *j, *flat, *other;
  };
  std::vector<Pair> pairs;
  int dy = 0;  // each case 200 px below the one before
  for (const Case& c : cases) {
    V_Record* j = db().Blob(190, 104 + dy);
    V_Record* flat = db().Line(db().Blob(40, 100 + dy), j, {40, 100 + dy}, {182, 100 + dy}, 15);
    const Px far{c.far.x, c.far.y + dy}, end{c.end.x, c.end.y + dy};
    pairs.push_back({j, flat, db().Line(db().Blob(far.x, far.y), j, far, end, 15)});
    dy += 200;
  }
  db().Convert();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [j, flat, other] = pairs[i];
    Collect_junction_links(j);
    Resolve_two_links(j, flat, other);
    const VrPoint apex = Ext(200, 100 + 200 * static_cast<int>(i));
    auto near_apex = [&](VrPoint p) { return std::hypot(p.x - apex.x, p.y - apex.y) < 1024; };
    EXPECT_EQ(near_apex(EndOf(flat)) && EndOf(other) == EndOf(flat), cases[i].apex) << i;
    if (cases[i].apex) EXPECT_TRUE(Has(flat, VJ_END_PLACED) && Has(other, VJ_END_PLACED));
  }
}

TEST_F(PlacementRules, LineTouchingAnArcMeetsItExactlyAtTheTouchingPoint) {
  V_Record* j = db().Blob(100, 100);
  V_Record* line = db().Line(db().Blob(40, 100), j, {40, 100}, {99, 100});
  V_Record* arc = db().Arc(j, db().Blob(150, 150), {100, 150}, 50, 270, 360);
  db().Convert();
  Collect_junction_links(j);
  Resolve_two_links(j, line, arc);
  // The arc's carrier is fitted at full precision to its rounded pixels: the touching point
  // lies within a pixel of (100, 100), and both ends are on it.
  EXPECT_EQ(EndOf(line), StartOf(arc));
  EXPECT_NEAR(EndOf(line).x, 100 * 1024, 1024);
  EXPECT_EQ(EndOf(line).y, 100 * 1024);
  EXPECT_TRUE(Has(line, VJ_END_PLACED | VJ_END_EXACT));
  EXPECT_TRUE(Has(arc, VJ_START_PLACED | VJ_START_EXACT));
}

// A fillet's side that passes a pixel inside its arc's circle crosses it about 10 px either
// side of the touching point; both ends go to the touching point instead, on the circle, and
// the arc is not refitted through it (it would leave its ink).
TEST_F(PlacementRules, LineNearlyTouchingAnArcMeetsItWhereItTouches) {
  V_Record* j = db().Blob(100, 101);
  V_Record* line = db().Line(db().Blob(40, 101), j, {40, 101}, {99, 101});
  V_Record* arc = db().Arc(j, db().Blob(150, 150), {100, 150}, 50, 270, 360, 25);
  db().Convert();
  Collect_junction_links(j);
  Resolve_two_links(j, line, arc);
  EXPECT_EQ(EndOf(line), StartOf(arc));
  EXPECT_NEAR(EndOf(line).x, 100 * 1024, 512);
  const V_Circular& c = arc->u.xlink.geom.circle;
  EXPECT_NEAR(std::hypot(static_cast<double>(EndOf(line).x) - c.cx, static_cast<double>(EndOf(line).y) - c.cy), c.r, 2);
  EXPECT_TRUE(Has(line, VJ_END_PLACED) && Has(arc, VJ_START_PLACED));
  EXPECT_FALSE(arc->type & VJ_START_EXACT);
}

TEST_F(PlacementRules, LinksWithoutAMeetingStayOnTheirCarriersUnplaced) {
  V_Record* j = db().Blob(100, 100);
  V_Record* a = db().Line(db().Blob(40, 100), j, {40, 100}, {90, 100});
  V_Record* b = db().Line(db().Blob(200, 130), j, {200, 130}, {110, 130});
  db().Convert();
  Collect_junction_links(j);
  Resolve_two_links(j, a, b);
  EXPECT_EQ(EndOf(a), Ext(90, 100));
  EXPECT_EQ(EndOf(b), Ext(110, 130));
  EXPECT_FALSE(a->type & VJ_END_PLACED);
  EXPECT_FALSE(b->type & VJ_END_PLACED);
}

TEST_F(PlacementRules, AveragingSetsAsideALinkThatMissesTheCommonPoint) {
  V_Record* j = db().Blob(100, 100);
  V_Record* left = db().Line(db().Blob(40, 100), j, {40, 100}, {98, 100});
  V_Record* up = db().Line(db().Blob(100, 40), j, {100, 40}, {100, 98});
  V_Record* right = db().Line(j, db().Blob(160, 100), {102, 100}, {160, 100});
  V_Record* stray = db().Line(j, db().Blob(160, 108), {102, 108}, {160, 108});
  db().Convert();
  Collect_junction_links(j);
  Resolve_many_links(j);
  for (V_Record* l : {left, up, right}) EXPECT_EQ(EndAt(l, j), Ext(100, 100));
  EXPECT_TRUE(Has(left, VJ_END_PLACED | VJ_END_EXACT));
  EXPECT_FALSE(stray->type & VJ_START_PLACED);
  for (V_Record* l : {left, up, right, stray}) EXPECT_FALSE(l->type & VJ_ASIDE);
}

TEST_F(PlacementRules, TwoFixedLinksDecideAndAThirdJoinsOnlyWhenItsCarrierPassesThere) {
  for (const bool passes : {true, false}) {
    V_Record* j = db().Blob(100, 100);
    V_Record* f1 = db().Line(db().Blob(40, 100), j, {40, 100}, {98, 100});
    V_Record* f2 = db().Line(db().Blob(100, 40), j, {100, 40}, {100, 98});
    V_Record* free = passes ? db().Line(j, db().Blob(160, 160), {102, 102}, {160, 160})
                            : db().Line(j, db().Blob(160, 130), {103, 110}, {160, 130});
    db().Convert();
    f1->type |= VJ_FIXED;
    f2->type |= VJ_FIXED;
    Collect_junction_links(j);
    Resolve_many_links(j);
    EXPECT_EQ(EndOf(f1), Ext(100, 100));
    EXPECT_FALSE(f1->type & VJ_END_EXACT);
    EXPECT_EQ(passes, Has(free, VJ_START_PLACED | VJ_START_EXACT)) << passes;
    if (passes) {
      EXPECT_EQ(StartOf(free), Ext(100, 100));
    }
    db_.emplace();
  }
}

TEST_F(PlacementRules, CrowdedJunctionSplitsTheCrossedLinkAtTsAndPairsACorner) {
  V_Record* j = db().Blob(100, 100);
  V_Record* bar = db().Line(db().Blob(40, 100), j, {40, 100}, {110, 100});
  V_Record* stem = db().Line(db().Blob(100, 170), j, {100, 170}, {100, 103});
  V_Record* slant = db().Line(j, db().Blob(60, 60), {97, 97}, {60, 60});
  db().Convert();
  Collect_junction_links(j);
  Clear_junction_moves();
  Split_crowded_junction(j);
  const VrJunctionWork& w = VrContext().junction_work;
  ASSERT_EQ(w.nmoves, 2);
  EXPECT_EQ(w.moves[0].link, stem);
  EXPECT_EQ(w.moves[0].other, bar);
  EXPECT_EQ(w.moves[1].link, slant);
  EXPECT_EQ(w.moves[1].other, bar);
  EXPECT_EQ(EndOf(stem), Ext(100, 100));
  // The crossed bar reaches too far past the point to end there: it gets a junction of its own.
  EXPECT_FALSE(bar->type & VJ_END_PLACED);
  ASSERT_EQ(NewJunctions().size(), 1u);
  EXPECT_THAT(Links(NewJunctions()[0]), ElementsAre(bar));

  db_.emplace();
  j = db().Blob(100, 100);
  V_Record* a = db().Line(db().Blob(40, 100), j, {40, 100}, {98, 100});
  V_Record* b = db().Line(db().Blob(100, 160), j, {100, 160}, {100, 102});
  db().Line(j, db().Blob(170, 170), {109, 109}, {170, 170});
  db().Convert();
  Collect_junction_links(j);
  Split_crowded_junction(j);
  EXPECT_EQ(EndOf(a), Ext(100, 100));
  EXPECT_EQ(EndOf(b), Ext(100, 100));
  bool paired = false;
  for (V_Record* n : NewJunctions()) paired |= Links(n) == std::vector<V_Record*>{a, b};
  EXPECT_TRUE(paired);
}

TEST_F(PlacementRules, TwoLinksApartGetJunctionsOfTheirOwnUnlessTheirEndsCoincide) {
  V_Record* j = db().Blob(100, 100, 30);
  V_Record* a = db().Line(db().Blob(40, 100), j, {40, 100}, {100, 100});
  V_Record* b = db().Line(j, db().Blob(100, 160), {100, 100}, {100, 160});
  V_Record* k = db().Blob(300, 100);
  V_Record* c = db().Line(db().Blob(240, 100), k, {240, 100}, {298, 100});
  V_Record* d = db().Line(k, db().Blob(300, 160), {300, 103}, {300, 160});
  db().Convert();
  Resolve_two_links_apart(j, a, b);
  EXPECT_EQ(V_Junction_centre(j), Ext(100, 100));
  EXPECT_EQ(j->u.blob.width, 10);
  V_Scan_start(1u << V_BLOB, 0);  // the replaced junction leaves the scanned object's chain
  while (V_Scan_next() != k) {
  }
  Collect_junction_links(k);
  Resolve_two_links_apart(k, c, d);
  V_Scan_end();
  EXPECT_NE(c->u.xlink.end_junction, d->u.xlink.start_junction);
  EXPECT_THAT(Links(c->u.xlink.end_junction), ElementsAre(c));
  EXPECT_THAT(Links(d->u.xlink.start_junction), ElementsAre(d));
  EXPECT_THAT(TopologyProblems(), IsEmpty());
}

class CrossingJunctions : public JunctionTest {};

TEST_F(CrossingJunctions, CrossingSpecialsMeetInOneNewFourLinkBlob) {
  V_Record* j = db().Blob(100, 100);
  V_Record* h = db().Line(db().Blob(40, 100), db().Blob(160, 100), {40, 100}, {160, 100});
  V_Record* v = db().Line(db().Blob(101, 40), db().Blob(101, 160), {101, 40}, {101, 160});
  DbBuilder::Attach(j, h);
  DbBuilder::Attach(j, v);
  db().Convert();
  Collect_junction_links(j);
  ASSERT_THAT(WorkSpecials(), ElementsAre(h, v));
  Create_crossing_junctions(j);
  ASSERT_EQ(NewJunctions().size(), 1u);
  V_Record* n = NewJunctions()[0];
  EXPECT_EQ(V_Junction_centre(n), Ext(101, 100));
  EXPECT_THAT(Links(n), ElementsAre(h, h, v, v));
  EXPECT_TRUE(Has(h, VJ_FIXED) && Has(v, VJ_FIXED));
  EXPECT_EQ(h->u.xlink.piece_type, 1);
  EXPECT_EQ(v->u.xlink.piece_type, 1);
}

TEST_F(CrossingJunctions, ACircleLoopingThroughTheJunctionGetsABlobOnItsCircumference) {
  V_Record* j = db().Blob(150, 100);
  V_Record* circle = db().Circle(j, {100, 100}, 50, 2);
  db().Convert();
  Collect_junction_links(j);
  V_Scan_start(1u << V_BLOB, 0);
  V_Scan_next();
  Create_crossing_junctions(j);
  V_Scan_end();
  V_Record* n = circle->u.xlink.start_junction;
  ASSERT_NE(n, j);
  EXPECT_EQ(circle->u.xlink.end_junction, n);
  EXPECT_THAT(Links(n), ElementsAre(circle, circle));
  const VrPoint c = V_Junction_centre(n);
  const V_Circular& g = circle->u.xlink.geom.circle;  // fitted at full precision to its pixels
  EXPECT_NEAR(std::hypot(c.x - g.cx, c.y - g.cy), g.r, 2);
  EXPECT_EQ(StartOf(circle), c);
  EXPECT_TRUE(Has(circle, VJ_FIXED));
}

TEST_F(CrossingJunctions, OfTwoPlacedLinksCrossingInsideBothOnlyTheShortOneMovesAndSplitsTheLong) {
  V_Record* j = db().Blob(100, 100);
  V_Record* longer = db().Line(db().Blob(40, 100), j, {40, 100}, {110, 100});
  V_Record* shorter = db().Line(db().Blob(100, 120), j, {100, 120}, {100, 95});
  V_Record* far = db().Line(db().Blob(300, 300), db().Blob(400, 300), {300, 300}, {400, 300});
  DbBuilder::Attach(j, far);
  db().Convert();
  longer->type |= VJ_END_PLACED;
  shorter->type |= VJ_END_PLACED;
  Collect_junction_links(j);
  ASSERT_THAT(WorkSpecials(), ElementsAre(far));
  Clear_junction_moves();
  Resolve_single_crossing(j);
  EXPECT_EQ(EndOf(shorter), Ext(100, 100));
  EXPECT_EQ(EndOf(longer), Ext(110, 100));
  const VrJunctionWork& w = VrContext().junction_work;
  ASSERT_EQ(w.nmoves, 1);
  EXPECT_EQ(w.moves[0].link, shorter);
  EXPECT_EQ(w.moves[0].other, longer);
  for (V_Record* l : {longer, shorter}) EXPECT_FALSE(l->type & (VJ_PAIRED | VJ_SHARED | VJ_ASIDE));
}

// A stroke of length 10 and width 10 that stops short of a line passing its junction.
TEST_F(CrossingJunctions, ALinkEndsOnAPassingLineWithinItsCrossingReach) {
  for (const int gap : {3, 25}) {
    V_Record* j = db().Blob(100, 100 + gap);
    V_Record* passing = db().Line(db().Blob(40, 100), db().Blob(160, 100), {40, 100}, {160, 100});
    DbBuilder::Attach(j, passing);
    V_Record* stub = db().Line(db().Blob(100, 109 + gap), j, {100, 109 + gap}, {100, 100 + gap});
    db().Convert();
    Process_junctions();
    EXPECT_THAT(TopologyProblems(), IsEmpty());
    if (gap == 3) {
      EXPECT_EQ(EndOf(stub), Ext(100, 100)) << gap;
      EXPECT_EQ(V_Type(passing), V_COMPOSED_LINE);
      EXPECT_EQ(RecordsOfType(V_LINE).size(), 3u);
    } else {
      EXPECT_EQ(EndOf(stub), Ext(100, 100 + gap)) << gap;
      EXPECT_EQ(V_Type(passing), V_LINE);
    }
    EXPECT_THAT(JunctionsWithApartEnds(), IsEmpty());
    db_.emplace();
  }
}

// A 3-px stroke meeting a line's end at 11 degrees: their ink runs together, so the traced
// end stops 15 px short of the apex and the line's traced end a pixel short of it. The
// crossing a pixel past the line's end is still its ink and the stroke's end; ten pixels
// past it the stroke keeps its own end.
TEST_F(CrossingJunctions, ALinkMeetsALineJustPastItsEndAtTheCrossing) {
  for (const int line_end : {199, 190}) {
    V_Record* j = db().Blob(185, 103);
    V_Record* line = db().Line(db().Blob(40, 100), db().Blob(line_end, 100), {40, 100}, {line_end, 100}, 30);
    DbBuilder::Attach(j, line);
    V_Record* slant = db().Line(db().Blob(40, 132), j, {40, 132}, {185, 103}, 30);
    db().Convert();
    ASSERT_EQ(Collect_junction_links(j), 1);
    Resolve_link_and_crossing(j);
    const VrPoint end = EndOf(slant), apex = Ext(200, 100);
    const double off = std::hypot(end.x - apex.x, end.y - apex.y) / 1024;
    if (line_end == 199) {
      EXPECT_LT(off, 1);
    } else {
      EXPECT_GT(off, 14);
    }
    db_.emplace();
  }
}

}  // namespace
}  // namespace vrtest
