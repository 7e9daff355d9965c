// Desegmentation on pages drawn with the kit: a CAD job (promotion on, spatial gap 50, blob
// junctions on) over broken strokes, a crossed circle and filled arrowheads, its database
// read in pixel form before the first and after the last desegmentation pass. After every
// pass the topology and the forced consistency check report nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "r2v/rastr2v.h"
#include "jobs/job_run.h"
#include "rastkit/owned_image.h"
#include "database/engine_context.h"
#include "database_builder.h"
#include "database/database_check.h"
#include "tests/test_support.h"
#include "test_drawing.h"
#include "vectorise/vectoriser.h"

namespace vrtest {
namespace {

Draw Triangle(gPoint a, gPoint b, gPoint c) {
  return [=](rastImage image, rastGC gc) {
    gPoint points[4] = {a, b, c, a};
    gPgon polygon{};
    polygon.extents = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                       std::max({a.y, b.y, c.y})};
    polygon.vertCount = 4;
    polygon.closed = 1;
    polygon.vertices = points;
    rastDrawFilledPolygon(image, &polygon, gc);
  };
}

// A link record or a blob's three-point shape as the passes left it.
struct Seen {
  int type = 0;
  double sx = 0, sy = 0, ex = 0, ey = 0;  // link ends
  double cx = 0, cy = 0, r = 0;           // circle kinds
  std::vector<double> shape;              // blob: the three points of a three-point polygon
};
struct Snapshot {
  std::vector<Seen> before, after;
  std::vector<std::string> problems;
  int passes = 0;
};
Snapshot* g_snapshot = nullptr;

std::vector<Seen> Records() {
  std::vector<Seen> out;
  for (V_Record* b : RecordsOfType(V_BLOB)) {
    for (const VrFillShape* s = b->u.blob.shapes; s != nullptr; s = s->next) {
      if (s->code != VR_SHAPE_POLYGON || s->count != 3) continue;
      const std::uint16_t* v = VrShapeValues(s);
      out.push_back(Seen{V_BLOB, 0, 0, 0, 0, 0, 0, 0, std::vector<double>(v, v + 6)});
    }
  }
  for (int t : {1, 2, 3, 5, 6, 7, 8, 10}) {
    for (V_Record* r : RecordsOfType(t)) {
      if (V_Is_owned(r)) continue;
      const V_LinkPixel& l = r->u.link;
      Seen s;
      s.type = t, s.sx = l.sx, s.sy = l.sy, s.ex = l.ex, s.ey = l.ey;
      if (((1 << t) & V_CIRCULAR_TYPES) != 0) {
        s.cx = l.geom.circle.cx, s.cy = l.geom.circle.cy, s.r = l.geom.circle.r;
      }
      out.push_back(s);
    }
  }
  return out;
}

void AfterPass(std::int32_t code) {
  VrResultPair* pair = VrContext().job.results;
  if (code < 91 || code > 97 || pair == nullptr || pair->first == nullptr) return;
  VrDatabaseBinding binding(pair->first);
  ++g_snapshot->passes;
  for (const std::string& p : TopologyProblems()) g_snapshot->problems.push_back(p);
  DBG_vr_check_groups(350);
  if (code == 91) g_snapshot->before = Records();
  if (code == 97) g_snapshot->after = Records();
}

class DesegPages : public VrEngineTest {
 protected:
  Snapshot Run(const std::vector<Draw>& shapes) {
    rastkit::OwnedImage image(rastAllocImage(400, 600));
    rastSetImageDPI(image.get(), 300, 300);
    rastGC gc = rastAllocGC();
    for (const Draw& d : shapes) d(image.get(), gc);
    rastFreeGC(gc);
    Snapshot snapshot;
    g_snapshot = &snapshot;
    DBG_Set_sink([](const char* line, void*) { g_snapshot->problems.push_back(line); }, nullptr);
    rastSetProgressCallback(AfterPass);
    const auto ignore = [](std::int32_t, void*) { return 1; };
    R2vCadParams params;
    params.promoteAlignments = 1;
    params.blobJunctions = 1;
    params.spatialGap = 50;
    params.resultCallback = ignore;
    EXPECT_EQ(rastCadConvert(image.get(), params), 0);
    rastSetProgressCallback(nullptr);
    DBG_Set_sink(nullptr, nullptr);
    g_snapshot = nullptr;
    EXPECT_EQ(snapshot.passes, 5);
    for (const std::string& p : snapshot.problems) ADD_FAILURE() << p;
    return snapshot;
  }
};

// The straight records lying along the segment (both ends within 1 px of its line and span).
std::vector<Seen> Along(const std::vector<Seen>& records, double x1, double y1, double x2, double y2) {
  const double len = std::hypot(x2 - x1, y2 - y1), ux = (x2 - x1) / len, uy = (y2 - y1) / len;
  auto on = [&](double x, double y) {
    const double t = (x - x1) * ux + (y - y1) * uy, d = std::abs((x - x1) * uy - (y - y1) * ux);
    return d <= 1 && t >= -1 && t <= len + 1;
  };
  std::vector<Seen> out;
  for (const Seen& s : records)
    if (((1 << s.type) & V_STRAIGHT_TYPES) != 0 && on(s.sx, s.sy) && on(s.ex, s.ey)) out.push_back(s);
  return out;
}

TEST_F(DesegPages, ALineCutByFiveCrossingLinesBecomesOneLine) {
  std::vector<Draw> page = {Line(50, 200, 550, 200)};
  for (double x : {120, 200, 280, 360, 440}) page.push_back(Line(x, 100, x, 300));
  const Snapshot s = Run(page);
  EXPECT_GE(Along(s.before, 50, 200, 550, 200).size(), 6u);
  const std::vector<Seen> after = Along(s.after, 50, 200, 550, 200);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_LE(std::hypot(after[0].sx - 50, after[0].sy - 200), 1);
  EXPECT_LE(std::hypot(after[0].ex - 550, after[0].ey - 200), 1);
}

TEST_F(DesegPages, ACrossedCircleOfRadius150BecomesOneCircle) {
  const Snapshot s = Run({Circle(300, 200, 150), Line(100, 200, 500, 200), Line(300, 20, 300, 380)});
  auto circular = [](const std::vector<Seen>& records) {
    std::vector<Seen> out;
    for (const Seen& r : records)
      if (((1 << r.type) & V_CIRCULAR_TYPES) != 0) out.push_back(r);
    return out;
  };
  EXPECT_GE(circular(s.before).size(), 4u);
  const std::vector<Seen> after = circular(s.after);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(((1 << after[0].type) & V_FULL_CIRCLE_TYPES) != 0) << after[0].type;
  EXPECT_LE(std::hypot(after[0].cx - 300, after[0].cy - 200), 1);
  EXPECT_LE(std::abs(after[0].r - 150), 1);
  // The crossing lines are whole too.
  EXPECT_EQ(Along(s.after, 100, 200, 500, 200).size(), 1u);
  EXPECT_EQ(Along(s.after, 300, 20, 300, 380).size(), 1u);
}

TEST_F(DesegPages, AFilledArrowhead30PxLongGetsAThreePointShape) {
  struct Case {
    const char* name;
    gPoint tip, base1, base2, shaftStart, shaftEnd;
    double tolerance;
  };
  const Case cases[] = {
      {"right, base 10", {400, 200}, {370, 195}, {370, 205}, {100, 200}, {372, 200}, 2},
      {"right, base 24", {400, 200}, {370, 188}, {370, 212}, {100, 200}, {372, 200}, 2},
      {"up, base 20", {300, 80}, {290, 110}, {310, 110}, {300, 380}, {300, 112}, 2},
      // The vectoriser's outline of this head ends 3 px short of the ink, and the triangle
      // takes its tip from that outline.
      {"right, base 20", {400, 200}, {370, 190}, {370, 210}, {100, 200}, {372, 200}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot s =
        Run({Line(c.shaftStart.x, c.shaftStart.y, c.shaftEnd.x, c.shaftEnd.y), Triangle(c.tip, c.base1, c.base2)});
    auto shapes = [](const std::vector<Seen>& records) {
      return std::count_if(records.begin(), records.end(), [](const Seen& r) { return r.type == V_BLOB; });
    };
    EXPECT_EQ(shapes(s.before), 0);
    ASSERT_EQ(shapes(s.after), 1);
    const Seen& arrow = *std::find_if(s.after.begin(), s.after.end(), [](const Seen& r) { return r.type == V_BLOB; });
    // Q1, Q2, then the tip; the base corners lie beside the drawn base.
    EXPECT_LE(std::hypot(arrow.shape[4] - c.tip.x, arrow.shape[5] - c.tip.y), c.tolerance);
    const double baseX = (c.base1.x + c.base2.x) / 2, baseY = (c.base1.y + c.base2.y) / 2;
    for (int i : {0, 2}) EXPECT_LE(std::hypot(arrow.shape[i] - baseX, arrow.shape[i + 1] - baseY), 15);
  }
}

}  // namespace
}  // namespace vrtest
