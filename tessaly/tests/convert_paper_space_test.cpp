// Model space seen through paper-space viewports: the view placement, the
// clipping to a viewport's rectangle and the combined drawing.
#include "convert/paper_space.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "convert/builders.h"
#include "convert/placement.h"
#include "convert/plane_geometry.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "repair/viewport.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// The 13 values a viewport's view is made of.
struct View {
  double cx, cy, height, vcx, vcy, dx, dy, dz, tx, ty, tz, viewHeight, twist;
};

std::string viewport(const View& v, int id = 2, const char* extra = "") {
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
  void loadEntities(const std::string& entities, const std::string& tables = "", const std::string& blocks = "") {
    load(drawing("AC1015", tables, blocks, entities));
    dbRestore(DB_CNV, DB_ORG);
  }
  // Copies of the slot's entities from index from on, as clipping input.
  static DatList copies(int from) {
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

void expectNear(Point3D p, double x, double y, double z = 0) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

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
  for (int i = 0; i < 6; ++i) entities += viewport(views[i], i + 2);
  loadEntities(entities);

  std::vector<std::string> argv = {qbase::IsFile("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                                   std::string(QUILLARCH_SOURCE_DIR) + "/tessaly/tests/viewport_matrices.py",
                                   path("matrices.txt")};
  for (const View& v : views)
    for (double value :
         {v.cx, v.cy, v.height, v.vcx, v.vcy, v.dx, v.dy, v.dz, v.tx, v.ty, v.tz, v.viewHeight, v.twist}) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", value);
      argv.push_back(text);
    }
  std::optional<qbase::Process> python = qbase::Process::Start(argv, {true, ""});
  ASSERT_TRUE(python && python->Wait(60000) && python->ExitCode() == 0)
      << "python3 with numpy is not there: scripts/setup installs it (python3-numpy)";
  std::ifstream expected(path("matrices.txt"));

  const Dat& line = entity(DB_CNV, 0);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    PlacementContext result, stack[6];
    viewportTransform(result, stack, line, entity(DB_CNV, i + 1));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double want;
        ASSERT_TRUE(expected >> want);
        EXPECT_NEAR(result.matrix.m[r][c], want, 1e-9) << "entry " << r << c;
      }
    EXPECT_EQ(stack[0].paperSpace, 1);
    EXPECT_EQ(strText(result.layer), std::string("0"));
  }

  // A plan view maps p to (cx, cy) + K (p - target - view centre).
  PlacementContext result, stack[6];
  viewportTransform(result, stack, line, entity(DB_CNV, 1));
  expectNear(transformPoint({30, -6, 0}, result.matrix), 100 + 0.5 * (30 - 10 - 3), 50 + 0.5 * (-6 - 20 - 4));
  viewportTransform(result, stack, line, entity(DB_CNV, 6));
  SCOPED_TRACE("view height 0 maps everything onto the centre");
  expectNear(transformPoint({30, -6, 0}, result.matrix), 7, 9);
}

TEST_F(PaperSpace, SegmentsAreCutAtTheRectangle) {
  const BoxEdges edges = boxEdges({0, 0, 10, 5});
  struct Case {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s.x << "," << c.s.y << " " << c.e.x << "," << c.e.y);
    Point3D s = c.s, e = c.e;
    int kept = clipSegmentToBox(s, e, edges);
    ASSERT_EQ(kept, c.kept);
    if (!kept) continue;
    expectNear(s, c.ws.x, c.ws.y, c.ws.z);
    expectNear(e, c.we.x, c.we.y, c.we.z);
  }
}

TEST_F(PaperSpace, CurvesAreSplitWhereTheyCrossTheRectangle) {
  loadEntities(dxfText({
      "0|CIRCLE|5|C1|8|A|10|0|20|0|40|3",             // inside: kept whole
      "0|CIRCLE|5|C2|8|A|10|0|20|0|40|30",            // around the box: dropped
      "0|CIRCLE|5|C3|8|A|10|0|20|0|40|8|39|2",        // crosses top and bottom: the left and right parts
      "0|ARC|5|C4|8|A|10|0|20|0|40|8|50|0|51|90",     // the part of the right one above the x axis
      "0|CIRCLE|5|C5|8|A|10|10|20|0|40|2",            // centred on the right edge: its left half
      "0|ARC|5|C6|8|A|10|50|20|50|40|2|50|0|51|180",  // far away: dropped
  }));
  const ViewportBox box{-10, -5, 10, 5};
  const BoxEdges edges = boxEdges(box);
  const double a = std::asin(5.0 / 8) * kRadToDeg;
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
    int pieces = clipArcToBox(0, curve, edges, box);
    ASSERT_EQ(pieces, c.pieces);
    std::vector<std::pair<double, double>> got;
    for (int p = 0; p < pieces; ++p) {
      const Dat& arc = workDat(p);
      ASSERT_EQ(arc.type, DT_ARC);
      got.push_back({real(arc, 50), real(arc, 51)});
      expectNear(point(arc, 10), real(curve, 10), 0);
      EXPECT_EQ(real(arc, 40), real(curve, 40));
      EXPECT_EQ(real(arc, 39), real(curve, 39));
      EXPECT_EQ(str(&arc.attr.layer), "A");
      EXPECT_EQ(arc.handleLow, p == 0 ? curve.handleLow : 0u) << "only the first piece keeps the handle";
    }
    std::sort(got.begin(), got.end());
    std::sort(c.angles.begin(), c.angles.end());
    ASSERT_EQ(got.size(), c.angles.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.angles[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.angles[i].second, 1e-9);
    }
    lgcClearDATs(&workDat(0), std::max(pieces, 0));
  }
}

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
  DatList dats = copies(1);
  clipToViewport(dats, entity(DB_CNV, 0));
  std::vector<std::string> handles;
  for (int i = 0; i < dats.count; ++i) {
    char text[20];
    handleVal2Str(text, sizeof text, dats.dats[i].handleLow, dats.dats[i].handleHigh);
    handles.push_back(text);
  }
  EXPECT_EQ(handles, (std::vector<std::string>{"A1", "A3", "A4", "A6", "A8", "A9", "AB", "AD"}));
  ASSERT_EQ(dats.count, 8);
  expectNear(point(dats.dats[0], 11), 30, 0);
  struct Line {
    int index;
    Point3D from, to;
  } lines[] = {{4, {30, 0, 0}, {0, 0, 0}}, {5, {30, 0, 0}, {-30, 0, 0}}, {6, {0, -20, 0}, {0, 20, 0}}};
  for (const Line& l : lines) {
    const Dat& line = dats.dats[l.index];
    ASSERT_EQ(line.type, DT_LINE) << l.index;
    expectNear(point(line, 10), l.from.x, l.from.y);
    expectNear(point(line, 11), l.to.x, l.to.y);
  }
  EXPECT_EQ(str(&dats.dats[4].attr.layer), "R") << "the ray's attributes";
  dats.clear();
}

TEST_F(PaperSpace, FrozenLayersAreHiddenInTheirViewport) {
  View v{0, 0, 40, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0};
  loadEntities(
      viewport(v, 2, "|331|1F|341|1F") + dxfText({"0|LINE|8|frozen|10|0|20|0|11|1|21|0",
                                                  "0|LINE|8|SHOWN|10|0|20|0|11|1|21|0", "0|LINE|10|0|20|0|11|1|21|0"}),
      dxfText({"0|TABLE|2|LAYER|70|2|0|LAYER|5|1F|2|FROZEN|70|0|62|1|6|CONTINUOUS",
               "0|LAYER|5|20|2|SHOWN|70|0|62|1|6|CONTINUOUS|0|ENDTAB"}));
  Dat& vp = entity(DB_CNV, 0);
  repairViewportFrozenLayers(DB_CNV, vp);  // the name of layer 1F
  EXPECT_EQ(isLayerShownInViewport(entity(DB_CNV, 1), vp), 0) << "names compare without case";
  EXPECT_EQ(isLayerShownInViewport(entity(DB_CNV, 2), vp), 1);
  EXPECT_EQ(isLayerShownInViewport(entity(DB_CNV, 3), vp), 1);
}

}  // namespace
}  // namespace tessaly::testing
