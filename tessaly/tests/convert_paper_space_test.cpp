// Model space seen through paper-space viewports: the view placement, the
// clipping to a viewport's rectangle and the combined drawing.
#include "convert/paper_space.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/memory.h"
#include "base/settings.h"
#include "convert/builders.h"
#include "convert/placement.h"
#include "convert/plane_geometry.h"
#include "explode/steps.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "repair/viewport.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// The 13 values a viewport's view is made of.
struct View {
  // The order matters: the tests fill View by position, and the numbers handed to
  // viewport_matrices.py follow the same order. A value moved here without changing both would
  // still compile and describe a different view.
  double cx, cy, height, vcx, vcy, dx, dy, dz, tx, ty, tz, viewHeight, twist;
};

// Writes one paper-space VIEWPORT record. Its width (group 40) is fixed at 60 and its status
// (group 68) at 1, so a test that wants another width or a viewport that is off edits the returned
// text. The extra groups are pasted directly behind the twist, so they have to begin with their
// own "|".
std::string viewport(const View& v, int id = 2, const char* extra = "") {
  // snprintf cuts off what does not fit into 512 characters, so a long extra would silently lose
  // its tail. Printing with 17 significant digits lets each double be read back exactly.
  char text[512];
  std::snprintf(text, sizeof text,
                "0|VIEWPORT|8|VP|67|1|10|%.17g|20|%.17g|30|0|40|60|41|%.17g|68|1|69|%d|12|%.17g|22|%.17g|16|%.17g|26|%."
                "17g|36|%.17g|17|%.17g|27|%.17g|37|%.17g|45|%.17g|51|%.17g%s",
                v.cx, v.cy, v.height, id, v.vcx, v.vcy, v.dx, v.dy, v.dz, v.tx, v.ty, v.tz, v.viewHeight, v.twist,
                extra);
  return dxfText({text});
}

class PaperSpace : public RepairTest {
 protected:
  // The text is built and loaded first, then dbRestore fills the DB_CNV slot that these tests read
  // and change.
  void loadEntities(const std::string& entities, const std::string& tables = "", const std::string& blocks = "") {
    load(drawing("AC1015", tables, blocks, entities));
    dbRestore(DB_CNV, DB_ORG);
  }
  // Copies of the slot's entities from index from on, as clipping input.
  static DatList copies(int from) {
    // The list holds copies, so clipping can drop or rewrite entries while the slot's entities
    // stay available. The caller ends by calling clear() on it.
    DatList out;
    for (int i = from; i < entityCount(DB_CNV); ++i) {
      Dat copy{};
      lgcCopyDATs(&copy, &entity(DB_CNV, i), 1);
      out.take(copy);
    }
    return out;
  }
  static Point3D point(const Dat& dat, int code) { return dxfValVecToPoint(componentField(dat, code)); }
  static double real(const Dat& dat, int code) { return lgcGetDVal(componentField(dat, code), 0); }
};

// z defaults to 0, so a check written with two coordinates still requires the point to lie in the
// plane z = 0.
void expectNear(Point3D p, double x, double y, double z = 0) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

// Compares viewportTransform with matrices that a separate numpy script computes from the same 13
// values per view, then checks two views by hand. The views cover the special directions: straight
// down, oblique, level, from below, and a scale of zero.
TEST_F(PaperSpace, TheViewPlacementIsTheProductOfItsSixSteps) {
  const View views[] = {
      {100, 50, 40, 3, 4, 0, 0, 1, 10, 20, 0, 80, 0},   // plan view
      {100, 50, 40, 3, 4, 0, 0, 1, 10, 20, 7, 80, 30},  // plan view, twisted, target above the ground
      {-5, 8, 30, 1, -2, 1, -2, 3, 4, 5, 6, 12, 0},     // oblique
      {20, 30, 10, 0, 0, 1, 1, 0, 0, 0, 2, 5, 45},      // level view
      {0, 0, 25, 2, 2, -1, 0, -1, -3, 4, 5, 50, -100},  // from below
      {7, 9, 40, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0},         // view height 0
  };
  std::string entities = dxfText({"0|LINE|8|0|10|0|20|0|11|1|21|1"});
  // The LINE is entity 0, so view i becomes entity i + 1. Its viewport id is i + 2, which leaves
  // out id 1.
  for (int i = 0; i < 6; ++i) entities += viewport(views[i], i + 2);
  loadEntities(entities);

  // The absolute interpreter path is preferred, with the plain name as fallback. The script
  // receives the output path first and then the numbers.
  std::vector<std::string> argv = {qbase::IsFile("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                                   std::string(QUILLARCH_SOURCE_DIR) + "/tessaly/tests/viewport_matrices.py",
                                   path("matrices.txt")};
  // Six views of 13 values give 78 arguments, in the order of the View fields. They are printed
  // with 17 digits so that both sides compute from the same doubles.
  for (const View& v : views)
    for (double value :
         {v.cx, v.cy, v.height, v.vcx, v.vcy, v.dx, v.dy, v.dz, v.tx, v.ty, v.tz, v.viewHeight, v.twist}) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", value);
      argv.push_back(text);
    }
  std::optional<qbase::Process> python = qbase::Process::Start(argv, {true, ""});
  // The conditions are evaluated from left to right: the process has to start, then end within the
  // time limit, and only then is its exit code read. Without its output there is nothing to
  // compare, so the test stops here.
  ASSERT_TRUE(python && python->Wait(60000) && python->ExitCode() == 0)
      << "python3 with numpy is not there: scripts/setup installs it (python3-numpy)";
  // The file is read as one stream of 6 x 16 numbers, view by view and row by row, so the loops
  // below must run in the same order as the script's output.
  std::ifstream expected(path("matrices.txt"));

  const Dat& line = entity(DB_CNV, 0);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    PlacementContext result, stack[6];
    // The line supplies the entity being placed, and the viewport supplies the view. The six
    // contexts in stack are the working space for the steps, and result receives their product.
    viewportTransform(result, stack, line, entity(DB_CNV, i + 1));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double want;
        // A short or unreadable file ends the test here instead of comparing against leftover
        // values.
        ASSERT_TRUE(expected >> want);
        EXPECT_NEAR(result.matrix.m[r][c], want, 1e-9) << "entry " << r << c;
      }
    // The first context carries the paper-space mark, and the result keeps the layer of the placed
    // line, not the viewport's layer VP.
    EXPECT_EQ(stack[0].paperSpace, 1);
    EXPECT_EQ(strText(result.layer), std::string("0"));
  }

  // A plan view maps p to (cx, cy) + K (p - target - view centre).
  PlacementContext result, stack[6];
  // Entity 1 is views[0], where K = 40 / 80 = 0.5. The point (30, -6) therefore goes to x = 100 +
  // 0.5 * 17 = 108.5 and y = 50 + 0.5 * -30 = 35.
  viewportTransform(result, stack, line, entity(DB_CNV, 1));
  expectNear(transformPoint({30, -6, 0}, result.matrix), 100 + 0.5 * (30 - 10 - 3), 50 + 0.5 * (-6 - 20 - 4));
  // Entity 6 is views[5], whose view height is 0. The expected scale is 0 rather than a division
  // by zero, so the model point collapses onto the paper centre (7, 9).
  viewportTransform(result, stack, line, entity(DB_CNV, 6));
  SCOPED_TRACE("view height 0 maps everything onto the centre");
  expectNear(transformPoint({30, -6, 0}, result.matrix), 7, 9);
}

TEST_F(PaperSpace, SegmentsAreCutAtTheRectangle) {
  // The box runs from (0, 0) to (10, 5), given as left, bottom, right, top.
  const BoxEdges edges = boxEdges({0, 0, 10, 5});
  struct Case {
    // ws and we are the wanted ends after cutting. They are read only when kept is 1, so the
    // dropped cases leave them empty.
    Point3D s, e;
    int kept;
    Point3D ws, we;
  } cases[] = {
      {{2, 1, 0}, {8, 4, 0}, 1, {2, 1, 0}, {8, 4, 0}},             // inside
      {{5, 2, 0}, {15, 2, 4}, 1, {5, 2, 0}, {10, 2, 2}},           // half inside: cut at the right edge, z along
      {{-5, 2.5, 0}, {15, 2.5, 0}, 1, {0, 2.5, 0}, {10, 2.5, 0}},  // through both sides
      {{-1, 5, 0}, {5, 11, 0}, 0, {}, {}},                         // above the upper left corner
      {{-2, -1, 0}, {12, 6, 0}, 1, {0, 0, 0}, {10, 5, 0}},         // the diagonal through two corners
      {{-5, 0, 0}, {5, 0, 0}, 1, {0, 0, 0}, {5, 0, 0}},            // along the bottom border
      {{-5, -1, 0}, {5, -1, 0}, 0, {}, {}},                        // below
      {{20, 1, 0}, {30, 4, 0}, 0, {}, {}},                         // beside
      {{-5, 0, 0}, {-1, 0, 0}, 0, {}, {}},                         // on the bottom edge's line, outside
  };
  // The fourth case needs more than a test of the end points: neither end shares an outside side
  // with the other, yet the segment passes x = 0 at y = 6, above the top edge at 5. The last case
  // lies on the line of the bottom edge but left of the box, so touching that line must not count
  // as inside.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s.x << "," << c.s.y << " " << c.e.x << "," << c.e.y);
    // The clipper moves the end points in place, so it works on copies and the table keeps its
    // input for the trace. In the second case x = 10 is reached halfway from 5 to 15, so z becomes
    // half of 4, which is 2.
    Point3D s = c.s, e = c.e;
    int kept = clipSegmentToBox(s, e, edges);
    ASSERT_EQ(kept, c.kept);
    if (!kept) continue;
    expectNear(s, c.ws.x, c.ws.y, c.ws.z);
    expectNear(e, c.we.x, c.we.y, c.we.z);
  }
}

// Cuts circles and arcs with clipArcToBox and compares the angle ranges of the pieces. Every piece
// must keep the centre, radius, thickness and layer of its source, since only the start and end
// angles may differ.
TEST_F(PaperSpace, CurvesAreSplitWhereTheyCrossTheRectangle) {
  loadEntities(dxfText({
      "0|CIRCLE|5|C1|8|A|10|0|20|0|40|3",             // inside: kept whole
      "0|CIRCLE|5|C2|8|A|10|0|20|0|40|30",            // around the box: dropped
      "0|CIRCLE|5|C3|8|A|10|0|20|0|40|8|39|2",        // crosses top and bottom: the left and right parts
      "0|ARC|5|C4|8|A|10|0|20|0|40|8|50|0|51|90",     // the part of the right one above the x axis
      "0|CIRCLE|5|C5|8|A|10|10|20|0|40|2",            // centred on the right edge: its left half
      "0|ARC|5|C6|8|A|10|50|20|50|40|2|50|0|51|180",  // far away: dropped
  }));
  // The box is 20 wide and 10 high around the origin. A radius of 8 therefore passes the top and
  // bottom edges but does not reach the left and right ones.
  const ViewportBox box{-10, -5, 10, 5};
  const BoxEdges edges = boxEdges(box);
  // A circle of radius 8 meets y = 5 where sin(a) = 5 / 8, about 38.7 degrees. By symmetry the
  // other crossings are at 180 - a, 180 + a and 360 - a, which bound the left and right parts.
  const double a = std::asin(5.0 / 8) * kRadToDeg;
  // A pieces value of -1 means the curve lies inside and stays as it is, with no pieces written. 0
  // means nothing is left, and a positive value is the number of arcs to read from the working
  // data sets.
  struct Case {
    int index, pieces;
    std::vector<std::pair<double, double>> angles;
  } cases[] = {
      {0, -1, {}},      {1, 0, {}},          {2, 2, {{360 - a, a}, {180 - a, 180 + a}}},
      {3, 1, {{0, a}}}, {4, 1, {{90, 270}}}, {5, 0, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.index);
    const Dat& curve = entity(DB_CNV, c.index);
    // The first argument is the working data set at which the pieces begin, which is why the loop
    // below reads them from workDat(0) upwards.
    int pieces = clipArcToBox(0, curve, edges, box);
    ASSERT_EQ(pieces, c.pieces);
    std::vector<std::pair<double, double>> got;
    for (int p = 0; p < pieces; ++p) {
      const Dat& arc = workDat(p);
      ASSERT_EQ(arc.type, DT_ARC);
      // Groups 50 and 51 are the start and end angles. An arc through the x axis has a start
      // larger than its end, as with 360 - a to a for the right part.
      got.push_back({real(arc, 50), real(arc, 51)});
      expectNear(point(arc, 10), real(curve, 10), 0);
      EXPECT_EQ(real(arc, 40), real(curve, 40));
      EXPECT_EQ(real(arc, 39), real(curve, 39));
      EXPECT_EQ(str(&arc.attr.layer), "A");
      // Two data sets with one handle would no longer be distinct entities, so pieces after the
      // first carry handle 0.
      EXPECT_EQ(arc.handleLow, p == 0 ? curve.handleLow : 0u) << "only the first piece keeps the handle";
    }
    // Sorting both sides makes the comparison independent of the order in which the pieces are
    // written.
    std::sort(got.begin(), got.end());
    std::sort(c.angles.begin(), c.angles.end());
    ASSERT_EQ(got.size(), c.angles.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.angles[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.angles[i].second, 1e-9);
    }
    // The pieces have to be released before the next curve reuses the same working data sets. The
    // -1 of a curve kept whole is raised to 0, since it is not a count.
    lgcClearDATs(&workDat(0), std::max(pieces, 0));
  }
}

// Runs clipToViewport over one list that mixes many entity types and identifies the survivors by
// handle. The handles also show that the order is kept and that a clipped entity is still the same
// one.
TEST_F(PaperSpace, ClippingKeepsWhatTheViewportShows) {
  // Viewport centre (0, 0), 60 x 40: the rectangle -30..30, -20..20.
  View v{0, 0, 40, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0};
  loadEntities(viewport(v) + dxfText({
                                 "0|LINE|5|A1|10|0|20|0|11|50|21|0",            // cut at x = 30
                                 "0|LINE|5|A2|10|40|20|0|11|50|21|0",           // outside
                                 "0|TEXT|5|A3|10|0|20|0|40|1|1|IN",             // inside
                                 "0|TEXT|5|A4|10|40|20|0|11|1|21|1|40|1|1|AL",  // by its alignment point
                                 "0|TEXT|5|A5|10|40|20|0|40|1|1|OUT",
                                 "0|POINT|5|A6|10|29|20|19",
                                 "0|POINT|5|A7|10|31|20|19",
                                 "0|RAY|5|A8|8|R|10|0|20|0|11|1|21|0",      // starts inside: edge to base
                                 "0|RAY|5|A9|10|-40|20|0|11|1|21|0",        // from outside, through
                                 "0|RAY|5|AA|10|-40|20|0|11|-1|21|0",       // away from the box
                                 "0|XLINE|5|AB|10|0|20|50|11|0|21|1",       // vertical through the box
                                 "0|XLINE|5|AC|10|0|20|50|11|1|21|0",       // above the box
                                 "0|3DSOLID|5|AD|100|AcDbModelerGeometry",  // kept as it is
                                 "0|ELLIPSE|5|AE|10|0|20|0|11|2|21|0|40|0.5|41|0|42|6.283185307179586",
                                 "0|ARCALIGNEDTEXT|5|AF|10|0|20|0",
                             }));
  // Starting at index 1 leaves out the viewport itself, which is passed separately as the clipping
  // frame.
  DatList dats = copies(1);
  clipToViewport(dats, entity(DB_CNV, 0));
  std::vector<std::string> handles;
  for (int i = 0; i < dats.count; ++i) {
    char text[20];
    handleVal2Str(text, sizeof text, dats.dats[i].handleLow, dats.dats[i].handleHigh);
    handles.push_back(text);
  }
  // A2, A5, A7, AA and AC lie outside. AE and AF are expected to go although they are positioned
  // at the centre of the view. AD stays without a position test.
  EXPECT_EQ(handles, (std::vector<std::string>{"A1", "A3", "A4", "A6", "A8", "A9", "AB", "AD"}));
  ASSERT_EQ(dats.count, 8);
  // A1 ran from x = 0 to 50, so its end moves back to the right edge at 30.
  expectNear(point(dats.dats[0], 11), 30, 0);
  // The clipped RAYs and XLINE come back as plain LINEs. The direction is part of the expectation:
  // both rays start at the edge they run towards, x = 30, while the vertical XLINE goes from
  // bottom to top.
  struct Line {
    int index;
    Point3D from, to;
  } lines[] = {{4, {30, 0, 0}, {0, 0, 0}}, {5, {30, 0, 0}, {-30, 0, 0}}, {6, {0, -20, 0}, {0, 20, 0}}};
  for (const Line& l : lines) {
    const Dat& line = dats.dats[l.index];
    // This has to hold before groups 10 and 11 are read as end points: in a RAY or XLINE group 11
    // is a direction.
    ASSERT_EQ(line.type, DT_LINE) << l.index;
    expectNear(point(line, 10), l.from.x, l.from.y);
    expectNear(point(line, 11), l.to.x, l.to.y);
  }
  EXPECT_EQ(str(&dats.dats[4].attr.layer), "R") << "the ray's attributes";
  dats.clear();
}

// Checks the per-viewport layer freeze alone, without clipping. The viewport refers to the layer
// by handle 1F, while the lines refer to it by name.
TEST_F(PaperSpace, FrozenLayersAreHiddenInTheirViewport) {
  View v{0, 0, 40, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0};
  loadEntities(
      viewport(v, 2, "|331|1F|341|1F") + dxfText({"0|LINE|8|frozen|10|0|20|0|11|1|21|0",
                                                  "0|LINE|8|SHOWN|10|0|20|0|11|1|21|0", "0|LINE|10|0|20|0|11|1|21|0"}),
      dxfText({"0|TABLE|2|LAYER|70|2|0|LAYER|5|1F|2|FROZEN|70|0|62|1|6|CONTINUOUS",
               "0|LAYER|5|20|2|SHOWN|70|0|62|1|6|CONTINUOUS|0|ENDTAB"}));
  Dat& vp = entity(DB_CNV, 0);
  // The repair has to run before the visibility checks, because they compare layer names and the
  // viewport record only holds the handle.
  repairViewportFrozenLayers(DB_CNV, vp);  // the name of layer 1F
  EXPECT_EQ(isLayerShownInViewport(entity(DB_CNV, 1), vp), 0) << "names compare without case";
  EXPECT_EQ(isLayerShownInViewport(entity(DB_CNV, 2), vp), 1);
  // The last line has no group 8 at all, and an entity without a layer counts as shown.
  EXPECT_EQ(isLayerShownInViewport(entity(DB_CNV, 3), vp), 1);
}

// A stand-in for the placed copy of the reference explosion, enough for lines
// and texts: points through the context's matrix, the context's layer.
int copyPlaced(const Dat& dat, const PlacementContext& context, const PlacementContext*, int, int at, int) {
  // Returning the unchanged index tells the caller that nothing was written. This gives the
  // combining test an entity type that the placement step drops.
  if (dat.type == DT_ARCALIGNEDTEXT) return at;
  Dat& copy = workDat(at);
  lgcCopyDATs(&copy, &dat, 1);
  // An entity without group 11, such as a simple text, is passed over by the null check. Lengths
  // such as text heights and radii are not scaled.
  for (int code : {10, 11})
    if (char* f = componentField(copy, code)) setDxfPoint(f, transformPoint(dxfValVecToPoint(f), context.matrix));
  lgcSetDXFVAL_STR(&copy.attr.layer, context.layer, DXFVAL_PRESENT);
  // Hands back the next free working index, one data set further per copied entity.
  return at + 1;
}

// Fixture for combineSpaces as a whole. It starts with no explosion or placement step installed
// and with known settings, so a test can tell which steps were reached and whether the settings
// came back.
class CombineSpaces : public PaperSpace {
 protected:
  void SetUp() override {
    PaperSpace::SetUp();
    explodeSteps() = ExplodeSteps{};  // each test installs what it needs
  }
  // The step table outlives the test, so an installed copyPlaced has to be removed before another
  // test runs.
  void TearDown() override {
    explodeSteps() = ExplodeSteps{};
    PaperSpace::TearDown();
  }
  static std::vector<std::string> types(const Cts& rec) {
    std::vector<std::string> out;
    for (int i = 0; i < rec.datCount; ++i) out.push_back(datTypeName(rec.dats[i].type));
    return out;
  }
  // A missing block is reported by throwing, because the function returns a reference and has
  // nothing to refer to.
  static const Cts& block(const char* name) {
    const Cts* rec = dbSearchCtsByNameWithCase(DB_CNV, LK_BLOCK, name);
    if (!rec) throw std::out_of_range(name);
    return *rec;
  }
  // The four numbers are the ones loadEntities sets below. Both places have to change together, or
  // the check loses its meaning.
  static void expectSettingsRestored() {
    const CnvSettings& s = currentSettings();
    EXPECT_EQ(s.BLKCNV_GENERAL, 0);
    EXPECT_EQ(s.BLKCNV_DISTORT, 2);
    EXPECT_EQ(s.BLKCNV_MIRROR, 0);
    EXPECT_EQ(s.DIM_CNV, 3);
  }
  // Reads the drawing, with settings the step is to leave as they were.
  void loadEntities(const std::string& entities, const std::string& tables = "", const std::string& blocks = "") {
    // This overload hides the one in PaperSpace, so the base version has to be called by its
    // qualified name to avoid calling itself.
    PaperSpace::loadEntities(entities, tables, blocks);
    CnvSettings& s = currentSettings();
    s.BLKCNV_GENERAL = 0;
    s.BLKCNV_DISTORT = 2;
    s.BLKCNV_MIRROR = 0;
    s.DIM_CNV = 3;
  }
};

TEST_F(CombineSpaces, ADrawingWithoutViewportsBecomesOneBlockInPaperSpace) {
  // The second round already has a block named VIEWPORTLESS, so the new one must get a different
  // name.
  for (const char* taken : {"", "VIEWPORTLESS"}) {
    SCOPED_TRACE(taken);
    std::string blocks = *taken ? dxfText({"0|BLOCK|8|0|2|VIEWPORTLESS|70|0|10|0|20|0|30|0|0|ENDBLK|8|0"}) : "";
    loadEntities(
        dxfText({"0|TEXT|8|0|67|1|10|0|20|0|40|1|1|TITLE",  // paper space stays
                 "0|LINE|8|0|10|0|20|0|11|100|21|0", "0|VIEWPORT|8|0|10|0|20|0|40|1|41|1|68|1|69|1",  // model VIEWPORT
                 "0|CIRCLE|8|0|10|500|20|500|40|3", "0|IMAGE|8|0|10|0|20|0", "0|ARCALIGNEDTEXT|8|0|10|0|20|0"}),
        "", blocks);
    // Taken before the step, since combineSpaces changes the data-set total that is checked at the
    // end.
    int before = db().counts[DB_CNV].dats;
    // No placement step is installed here. A missing transformEntityCopy would end the run, so
    // passing shows that the contents are moved without being transformed.
    combineSpaces(DB_CNV);
    const Cts& entities = list(DB_CNV, LK_ENTITIES).records[0];
    ASSERT_EQ(types(entities), (std::vector<std::string>{"TEXT", "INSERT"}));
    const Dat& insert = entities.dats[1];
    // With the name taken only the prefix VIEWPORTLESS_ is required. The rest is left open, and
    // the real name is then used to look up the block.
    std::string name = text(insert, 2);
    if (*taken)
      EXPECT_EQ(name.rfind("VIEWPORTLESS_", 0), 0u) << name;
    else
      EXPECT_EQ(name, "VIEWPORTLESS");
    EXPECT_EQ(fieldInt(&insert.attr.space), 1);
    EXPECT_TRUE(fieldPresent(&insert.attr.space));
    expectNear(point(insert, 10), 0, 0);
    const Cts& contents = block(name.c_str());
    EXPECT_EQ(types(contents), (std::vector<std::string>{"BLOCK", "LINE", "CIRCLE", "ARCALIGNEDTEXT", "ENDBLK"}))
        << "kept whole and untransformed, without the IMAGE";
    // Index 2 is the CIRCLE behind BLOCK and LINE. Its centre is still the model value, matching
    // an INSERT at (0, 0).
    expectNear(point(contents.dats[2], 10), 500, 500);
    // The model VIEWPORT and the IMAGE went, the block added its BLOCK, ENDBLK and INSERT.
    EXPECT_EQ(db().counts[DB_CNV].dats, before - 2 + 3);
    expectSettingsRestored();
  }
}

TEST_F(CombineSpaces, EveryViewportThatIsOnShowsItsPartOfModelSpaceInABlockWithItsBorder) {
  explodeSteps().transformEntityCopy = copyPlaced;
  // Viewport 2 shows model (0..200, 0..100) at half size in paper (0..100, 0..50); viewport 3 the
  // same area at full size centred at (300, 50), with layer HIDDEN frozen; viewport 4 is off.
  View two{50, 25, 50, 0, 0, 0, 0, 1, 100, 50, 0, 100, 0};
  // Here the scale is 100 / 100 = 1, so model x moves by 200 and the range 0..200 becomes 200..400
  // in paper.
  View three{300, 50, 100, 0, 0, 0, 0, 1, 100, 50, 0, 100, 0};
  std::string vp2 = viewport(two, 2), vp3 = viewport(three, 3), vp4 = viewport(two, 4);
  // Replaces the fixed width of 60 so that the rectangle matches the area described above. The
  // search includes the group code, and if the pattern were absent replace would throw instead of
  // leaving a wrong width unnoticed.
  vp2.replace(vp2.find(" 40\n60"), 6, " 40\n100");
  vp3.replace(vp3.find(" 40\n60"), 6, " 40\n200");
  // Text added behind the record still belongs to viewport 3, because no new entity has begun.
  vp3 += dxfText({"331|1F|341|1F"});
  vp4.replace(vp4.find(" 68\n1"), 5, " 68\n0");
  // The model entities are placed between the viewports on purpose, so the step has to separate
  // the two spaces itself and cannot rely on their order.
  loadEntities(viewport(two, 1) + vp2 +
                   dxfText({"0|LINE|8|0|10|-100|20|50|11|100|21|50",  // cut at x = 0
                            "0|TEXT|8|HIDDEN|10|20|20|20|40|1|1|T", "0|ARCALIGNEDTEXT|8|0|10|0|20|0",
                            "0|LINE|8|0|10|900|20|900|11|901|21|900"}) +
                   vp3 + vp4,
               dxfText({"0|TABLE|2|LAYER|70|1|0|LAYER|5|1F|2|HIDDEN|70|0|62|1|6|CONTINUOUS|0|ENDTAB"}));
  // Entity 6 is viewport 3: viewports 1 and 2 take indexes 0 and 1, and the four model entities
  // take 2 to 5.
  repairViewportFrozenLayers(DB_CNV, entity(DB_CNV, 6));
  combineSpaces(DB_CNV);

  const Cts& entities = list(DB_CNV, LK_ENTITIES).records[0];
  // Each viewport that is on gives seven data sets: INSERT, POLYLINE, four VERTEX and SEQEND. With
  // the view of id 1 in front, the second INSERT is therefore at index 8. Viewport 4 is off and
  // leaves nothing.
  ASSERT_EQ(types(entities), (std::vector<std::string>{"VIEWPORT", "INSERT", "POLYLINE", "VERTEX", "VERTEX", "VERTEX",
                                                       "VERTEX", "SEQEND", "INSERT", "POLYLINE", "VERTEX", "VERTEX",
                                                       "VERTEX", "VERTEX", "SEQEND"}));
  EXPECT_EQ(lgcGetIVal(componentField(entities.dats[0], 69), 0), 1) << "the paper-space view itself stays";
  EXPECT_EQ(text(entities.dats[1], 2), "VIEWPORT_ID2");
  EXPECT_EQ(text(entities.dats[8], 2), "VIEWPORT_ID3");

  const Cts& two2 = block("VIEWPORT_ID2");
  // ARCALIGNEDTEXT is missing because copyPlaced writes nothing for it, and the line at (900, 900)
  // lies outside the rectangle.
  ASSERT_EQ(types(two2), (std::vector<std::string>{"BLOCK", "LINE", "TEXT", "ENDBLK"}));
  // The line's start would be at 50 + 0.5 * (-100 - 100) = -50 and is cut at the left edge 0. Its
  // end is 50 + 0.5 * (100 - 100) = 50. The text at (20, 20) goes to (10, 10) in the same way.
  expectNear(point(two2.dats[1], 10), 0, 25);
  expectNear(point(two2.dats[1], 11), 50, 25);
  expectNear(point(two2.dats[2], 10), 10, 10);
  const Cts& three3 = block("VIEWPORT_ID3");
  ASSERT_EQ(types(three3), (std::vector<std::string>{"BLOCK", "LINE", "ENDBLK"})) << "HIDDEN is frozen there";
  // At full size the line would start at 300 - 200 = 100, but the viewport begins at 300 - 200 / 2
  // = 200, so it is cut there.
  expectNear(point(three3.dats[1], 10), 200, 50);
  expectNear(point(three3.dats[1], 11), 300, 50);

  // The border of viewport 2: corners from the upper left, counter-clockwise, closed, on the viewport's layer.
  const Dat& border = entities.dats[2];
  // Bit 1 of group 70 closes the polyline, so four vertices are enough for the rectangle.
  EXPECT_EQ(lgcGetIVal(componentField(border, 70), 0) & 1, 1);
  EXPECT_EQ(str(&border.attr.layer), "VP");
  EXPECT_EQ(fieldInt(&border.attr.space), 1);
  const double corners[4][2] = {{0, 50}, {0, 0}, {100, 0}, {100, 50}};
  // The vertices follow the first INSERT and POLYLINE, so they begin at index 3.
  for (int k = 0; k < 4; ++k) expectNear(point(entities.dats[3 + k], 10), corners[k][0], corners[k][1]);
  expectSettingsRestored();
}

// Each drawing needs exactly the step named beside it, and no steps are installed. The run has to
// stop with FatalExit and name the step in the log, rather than dropping the entity silently.
TEST_F(CombineSpaces, AnExplosionOrPlacementNobodyInstalledEndsTheStepByName) {
  struct Case {
    std::string entities;
    const char* step;
    // Goes into SOLID_CNV. Only the SOLID case sets it, to make the conversion ask for
    // addSolidFill.
    int solidFill = 0;
  } cases[] = {
      {dxfText({"0|ELLIPSE|8|0|10|0|20|0|11|2|21|0|40|0.5|41|0|42|6.283185307179586"}), "convertEllipseEntity"},
      {dxfText({"0|POLYLINE|8|0|66|1|10|0|20|0|70|0|0|VERTEX|8|0|10|0|20|0|0|VERTEX|8|0|10|1|20|0|0|SEQEND|8|0"}),
       "explodePolyline"},
      {dxfText({"0|LWPOLYLINE|8|0|90|2|70|0|10|0|20|0|10|1|20|0"}), "explodePolyline"},
      {dxfText({"0|MTEXT|8|0|10|0|20|0|40|1|1|TEXT"}), "explodeMtext"},
      {dxfText({"0|SPLINE|8|0|70|8|71|3|72|0|73|0|74|2|11|0|21|0|31|0|11|1|21|1|31|0"}), "explodeSpline"},
      {dxfText({"0|HATCH|8|0|10|0|20|0|30|0|2|SOLID|70|1|71|0|91|0|75|0|76|1|98|0"}), "explodeHatch"},
      {dxfText({"0|LEADER|8|0|3|STANDARD|71|1|72|0|73|3|76|2|10|0|20|0|30|0|10|1|20|1|30|0"}), "convertLeader"},
      {dxfText({"0|MLINE|8|0|2|STANDARD|40|1|70|0|71|1|72|0|73|0|10|0|20|0|30|0"}), "explodeMline"},
      {dxfText({"0|TOLERANCE|8|0|3|STANDARD|10|0|20|0|30|0|1|A|11|1|21|0|31|0"}), "makeGdtSymbolBlocks"},
      {dxfText({"0|DIMENSION|8|0|2|*D1|10|0|20|0|70|0"}), "convertDimensionsBySettings"},
      {dxfText({"0|INSERT|8|0|2|NOWHERE|10|0|20|0"}), "explodeReferences"},
      {dxfText({"0|SOLID|8|0|10|0|20|0|11|1|21|0|12|0|22|1|13|1|23|1"}), "addSolidFill", 1},
      {dxfText({"0|LINE|8|0|10|0|20|0|11|1|21|0"}) + viewport({0, 0, 40, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0}),
       "transformEntityCopy"},
  };
  for (const Case& c : cases) {
    // The text begins with a four-character group code line, so the entity's type name runs from
    // position 4 to the next line break.
    SCOPED_TRACE(::testing::Message() << c.step << " from " << c.entities.substr(4, c.entities.find('\n', 4) - 4));
    loadEntities(c.entities);
    // Set after loading and just before the step, so each case has its own value and a 1 does not
    // carry over.
    currentSettings().SOLID_CNV = c.solidFill;
    startLog();
    EXPECT_THROW(combineSpaces(DB_CNV), FatalExit);
    std::vector<std::string> log = takeLog();
    EXPECT_NE(
        std::find(log.begin(), log.end(), std::string("??? Engine inner error : ") + c.step + " is not available"),
        log.end());
    // The settings must come back even when the step is left by an exception.
    expectSettingsRestored();
  }
}

// Outside drawings: each combines, ending with its model space inserted and the
// data-set total right, or stops at an explosion that is not there, by name.
TEST_F(CombineSpaces, EveryCorpusDrawingCombinesOrFailsByName) {
  std::vector<std::string> files;
  // Files with bin_dxf in their path are left out.
  for (const std::string& file : corpus().Files())
    if (file.find("bin_dxf") == std::string::npos) files.push_back(file);
  ASSERT_FALSE(files.empty())
      << "no corpus drawings: the shared corpus folder and librecad-data (scripts/setup) are missing";
  int combined = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // Each drawing starts from an emptied database and fresh initial values, and both version
    // settings go back to -1 before reading, so that one file cannot influence the next.
    dbAllFree();
    ASSERT_EQ(allInit(), 1);
    currentSettings().ORG_VER = currentSettings().CNV_VER = -1;
    ASSERT_EQ(readAndBuild(file), 1);
    dbRestore(DB_CNV, DB_ORG);
    startLog();
    try {
      combineSpaces(DB_CNV);
    } catch (const FatalExit&) {
      std::vector<std::string> log = takeLog();
      // Prefix and ending have to be in the same log line. Any other fatal error therefore fails
      // the test instead of passing as a missing step.
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("??? Engine inner error : ", 0) == 0 && line.find(" is not available") != std::string::npos;
      }));
      continue;
    }
    ++combined;
    const Cts& entities = list(DB_CNV, LK_ENTITIES).records[0];
    ASSERT_GT(entities.datCount, 0);
    EXPECT_EQ(entities.dats[entities.datCount - 1].type, DT_INSERT);
    // The stored total is compared with a fresh count over every list kind, which shows whether
    // removed and added data sets were all booked.
    int total = 0;
    for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind)
      for (int r = 0; r < list(DB_CNV, kind).count; ++r) total += list(DB_CNV, kind).records[r].datCount;
    EXPECT_EQ(db().counts[DB_CNV].dats, total);
  }
  // Without this the test would pass even if every drawing stopped at a missing step.
  EXPECT_GT(combined, 0);
}

}  // namespace
}  // namespace tessaly::testing
