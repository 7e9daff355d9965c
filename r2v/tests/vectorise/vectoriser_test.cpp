// The vectorisers on shapes drawn with the kit and carried through the per-object steps.
#include "vectorise/vectoriser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <algorithm>
#include <vector>

#include "database/block_pool.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"
#include "objects/link_analysis.h"
#include "database/database_check.h"
#include "database/database.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"
#include "test_drawing.h"

namespace {

// Returns a drawing step that captures the centre and radius by value, so it stays usable after
// this call. It paints single pixels as one-point rectangles and takes those whose centre distance
// is at most r, rim included: with r = 4.5 the limit is 20.25, so the offset (4, 2) at 20 is
// painted and (4, 3) at 25 is not.
Draw Disc(double cx, double cy, double r) {
  return [=](rastImage image, rastGC gc) {
    rastSetGCLineWidth(gc, 1);
    for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y) {
      for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
          const gExtents px{double(x), double(y), double(x), double(y)};
          rastDrawFilledRectangle(image, &px, gc);
        }
      }
    }
  };
}
// The far corner is inclusive, hence the minus 1: Square(200, 200, 60) covers columns and rows 200
// to 259, and the polygon test measures against those numbers.
Draw Square(double x0, double y0, double side) {
  return [=](rastImage image, rastGC gc) {
    const gExtents box{x0, y0, x0 + side - 1, y0 + side - 1};
    rastDrawFilledRectangle(image, &box, gc);
  };
}

// Expected and found tallies are compared whole. A test sets just the kinds it wants, so a kind it
// leaves at 0 must be absent from the object.
struct Counts {
  int blobs = 0, lines = 0, line_arcs = 0, arcs = 0, curves = 0, circles = 0, nodes = 0, shapes = 0;
  bool operator==(const Counts&) const = default;
};
// googletest uses this to print a tally when a comparison fails; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "blobs " << c.blobs << " lines " << c.lines << " line-arcs " << c.line_arcs << " arcs " << c.arcs
            << " curves " << c.curves << " circles " << c.circles << " nodes " << c.nodes << " shapes " << c.shapes;
}

// Collects one chain of the object and checks it on the way: the first record must have no
// predecessor, each later one must point back to the record before it, and the types must match
// the chain. The checks don't stop the walk, so a damaged chain still gives a result.
std::vector<V_Record*> Chain(V_Record* object, int type) {
  std::vector<V_Record*> out;
  V_Record* prev = nullptr;
  for (V_Record* r = object->u.object.chain[type]; r != nullptr; r = r->next) {
    EXPECT_EQ(r->prev, prev);
    EXPECT_EQ(V_Type(r), type);
    out.push_back(r);
    prev = r;
  }
  return out;
}

// Shapes have no chain on the object. They hang from the blobs, so they are summed over the blobs'
// own lists.
Counts CountOf(V_Record* object) {
  Counts c;
  c.blobs = static_cast<int>(Chain(object, V_BLOB).size());
  c.lines = static_cast<int>(Chain(object, V_LINE).size());
  c.line_arcs = static_cast<int>(Chain(object, V_LINE_ARC).size());
  c.arcs = static_cast<int>(Chain(object, V_ARC).size());
  c.curves = static_cast<int>(Chain(object, V_CURVE).size());
  c.circles = static_cast<int>(Chain(object, V_CIRCLE).size());
  c.nodes = static_cast<int>(Chain(object, V_NODE).size());
  for (V_Record* b : Chain(object, V_BLOB)) {
    for (VrFillShape* s = b->u.blob.shapes; s != nullptr; s = s->next) ++c.shapes;
  }
  return c;
}

// The consistency check over the object alone, every group run.
std::vector<std::string> CheckReports(V_Record* object) {
  std::vector<std::string> lines;
  // The lambda captures nothing, so it can serve as a plain function pointer; the vector travels
  // through the untyped second argument.
  DBG_Set_sink([](const char* line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
               &lines);
  // The real first object is remembered and put back after the check. Leaving the substitute in
  // place would keep the anchor on an object that the tests free later.
  V_Record* first = V_Get_object_anchor()->next;
  V_Set_first_object(object);
  DBG_vr_check_groups(1);
  V_Set_first_object(first);
  // The sink holds the address of a local vector, so it has to be removed before this function
  // returns.
  DBG_Set_sink(nullptr, nullptr);
  return lines;
}

// Every link record's two junctions list it (twice when both ends are the same one), and
// every junction's links name it as one of their ends.
void CheckTopology(V_Record* object) {
  const std::vector<std::string> reports = CheckReports(object);
  // The message is built just when the expectation fails, so front() isn't called on an empty
  // list.
  EXPECT_TRUE(reports.empty()) << reports.front();
  // Counts how often junction j lists link r. Nodes and blobs keep their number of links in
  // different fields, so the type decides which one bounds the loop.
  auto listed = [](V_Record* j, V_Record* r) {
    int n = 0;
    const int count = V_Type(j) == V_NODE ? j->u.node.pntlength : j->u.blob.nlinks;
    for (int i = 0; i < count; ++i) n += V_Get_topo_ref(j, static_cast<std::int16_t>(i)) == r;
    return n;
  };
  for (int t : {V_LINE, V_LINE_ARC, V_ARC, V_CURVE, V_CIRCLE}) {
    for (V_Record* r : Chain(object, t)) {
      V_Record* a = r->u.link.start_junction;
      V_Record* b = r->u.link.end_junction;
      // A failed ASSERT leaves this function but not the calling test, which goes on with the
      // object it got.
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(V_Type(a) == V_BLOB || V_Type(a) == V_NODE);
      // A link between two junctions counts once in each, 1 + 1. A closed link has both its
      // entries in one junction, so b is skipped there; adding it would count the same list again
      // and give 4.
      EXPECT_EQ(listed(a, r) + (a == b ? 0 : listed(b, r)), 2) << "type " << t;
    }
  }
  // The opposite direction: a link listed by a junction must have that junction at one end. This
  // catches entries left behind after a link was moved to another junction.
  for (int t : {V_BLOB, V_NODE}) {
    for (V_Record* j : Chain(object, t)) {
      const int count = t == V_NODE ? j->u.node.pntlength : j->u.blob.nlinks;
      for (int i = 0; i < count; ++i) {
        V_Record* r = V_Get_topo_ref(j, static_cast<std::int16_t>(i));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->u.link.start_junction == j || r->u.link.end_junction == j);
      }
    }
  }
}

// Accepts null, so callers can pass a result that was never made. The chains go first because they
// are reached through the object record, which is freed last.
void FreeObject(V_Record* object) {
  if (object == nullptr) return;
  for (int t = 0; t < V_OBJECT_CHAINS; ++t) V_Free_chain(object, static_cast<std::int16_t>(t));
  V_Free_record(object);
}

// Fixture that draws shapes, traces and analyses them and keeps the vectorised object. There is
// one object at a time: the next Cad or Map call frees the previous one, so record pointers taken
// from it must not be used after that call.
class Vectorisers : public VrEngineTest {
 protected:
  void SetUp() override {
    // The base is set up first and torn down last, so the parameters and the object are made and
    // freed while the engine is running.
    VrEngineTest::SetUp();
    param_ = vrCreateVrRecogParam(1);
    map_param_ = vrCreateVrRecogParam(2);
  }
  void TearDown() override {
    FreeObject(object_);
    vrFreeVrRecogParam(param_);
    vrFreeVrRecogParam(map_param_);
    VrEngineTest::TearDown();
  }

  // The shapes are drawn in order on one image, so those that touch or overlap merge into one
  // object. The image is released on return, after its pixels were read into the bitmap.
  static vrtest::Bitmap Page(const std::vector<Draw>& shapes, int width = 600, int height = 600) {
    rastkit::OwnedImage image(rastAllocImage(width, height));
    rastGC gc = rastAllocGC();
    for (const Draw& d : shapes) d(image.get(), gc);
    rastFreeGC(gc);
    vrtest::Bitmap bitmap = vrtest::FromImage(image.get());
    return bitmap;
  }
  // The graph isn't freed by the callers here: the vectorisers take it over and free it, also when
  // they fail. The out-of-memory test holds them to that.
  VrTraceGraph* Analysed(const vrtest::Bitmap& bitmap, const vrRecogParam* param) {
    return VrAnalyzer(vrtest::TraceOf(bitmap), param);
  }
  V_Record* Cad(const std::vector<Draw>& shapes) {
    // The old object is freed before the pointer is overwritten; otherwise its records would stay
    // allocated.
    FreeObject(object_);
    object_ = vrCadVectorizer(Analysed(Page(shapes), param_), param_);
    CheckTopology(object_);
    return object_;
  }
  V_Record* Map(const std::vector<Draw>& shapes, int size = 600) {
    FreeObject(object_);
    object_ = vrMapVectorizer(Analysed(Page(shapes, size, size), map_param_), map_param_);
    CheckTopology(object_);
    return object_;
  }

  vrRecogParam* param_ = nullptr;
  vrRecogParam* map_param_ = nullptr;
  V_Record* object_ = nullptr;
};

// A hand-built analysed graph: vertices and links of given kinds and entries.
class GraphBuilder {
 public:
  // No tracer runs here, so the extent of the graph is set by hand. It is far larger than the
  // coordinates the tests use.
  GraphBuilder() {
    graph_ = static_cast<VrTraceGraph*>(vrCalloc(1, sizeof(VrTraceGraph)));
    graph_->max_col = 3000;
    graph_->last_row = 3000;
  }
  // Gives the graph away and leaves null behind, so the destructor doesn't free a graph that a
  // vectoriser already owns. The builder can't add anything after this.
  VrTraceGraph* Take() { return std::exchange(graph_, nullptr); }
  ~GraphBuilder() { VrFreeTraceGraph(graph_); }

  // New vertices go to the front of the doubly linked list, so the list runs in the reverse order
  // of creation.
  VrTraceVertex* Vertex(int x, int y, int width) {
    auto* v = static_cast<VrTraceVertex*>(vrCalloc(1, sizeof(VrTraceVertex)));
    v->x = x;
    v->y = y;
    v->width = static_cast<std::int16_t>(width);
    v->next = graph_->vertices;
    if (v->next != nullptr) v->next->prev = v;
    graph_->vertices = v;
    return v;
  }
  // Steps (code, width, transition mark) from a; the link ends at the vertex it reaches,
  // made with the last step's width unless given.
  VrTraceLink* Link(VrTraceVertex* a, int kind, const std::vector<VrTraceEntry>& steps, VrTraceVertex* b = nullptr) {
    auto* link = static_cast<VrTraceLink*>(vrCalloc(1, sizeof(VrTraceLink)));
    // The kind sits in the top four bits of the type, which leaves room for 0 to 15.
    link->type = static_cast<std::uint16_t>(kind << 12);
    // The entry list opens with a marker that carries the start vertex's width. A link of n steps
    // therefore has n + 1 entries, while its step count stays n.
    std::vector<VrTraceEntry> entries{{VR_TRACE_FIRST_CODE, a->width}};
    int x = a->x, y = a->y;
    for (const VrTraceEntry& e : steps) {
      entries.push_back(e);
      // Masking with 7 keeps the direction and drops the transition mark in the top bit, so marked
      // steps move like the others.
      x += kVrTraceDx[e.code & 7];
      y += kVrTraceDy[e.code & 7];
      // Even codes are the horizontal and vertical directions, odd ones the diagonals: codes 0, 1,
      // 2 add 2 to the count.
      link->straight += (e.code & 7) % 2 == 0;
    }
    // Without a given end vertex there must be at least one step, since its width is taken from
    // the last one. A given vertex is used as it is, and its position isn't compared with the
    // point reached.
    if (b == nullptr) b = Vertex(x, y, steps.back().width & 0x7FFF);
    link->start = a;
    link->end = b;
    link->steps = static_cast<std::int32_t>(steps.size());
    // Points at the slot that receives the next block: the link's first pointer to begin with,
    // then the next pointer of the block just added. The first block thus needs no special case.
    VrTraceCodeBlock** next = &link->first;
    VrTraceCodeBlock* back = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Index 0 satisfies this too, so a block exists before the first entry is stored.
      if (i % VR_TRACE_BLOCK_ENTRIES == 0) {
        *next = static_cast<VrTraceCodeBlock*>(vrCalloc(1, sizeof(VrTraceCodeBlock)));
        (*next)->back = back;
        back = *next;
        next = &back->next;
      }
      back->entry[i % VR_TRACE_BLOCK_ENTRIES] = entries[i];
    }
    link->last = back;
    link->next = graph_->links;
    if (link->next != nullptr) link->next->prev = link;
    graph_->links = link;
    // Both ends are attached even if a and b are the same vertex, which then gets the closed link
    // twice.
    VrTraceVertexAttach(a, VrTraceLinkSlot(link));
    VrTraceVertexAttach(b, VrTraceLinkSlot(link));
    return link;
  }

 private:
  VrTraceGraph* graph_;
};

// n steps of one code and width; the first may carry the transition mark.
std::vector<VrTraceEntry> Steps(int n, int code, int width, bool mark_first = false) {
  std::vector<VrTraceEntry> out(static_cast<std::size_t>(n),
                                VrTraceEntry{static_cast<std::int16_t>(code), static_cast<std::int16_t>(width)});
  // The mark is the sign bit of the 16-bit code: code 2 becomes 0x8002, a negative number, and
  // masking with 7 still gives 2.
  if (mark_first && n > 0) out[0].code = static_cast<std::int16_t>(out[0].code | 0x8000);
  return out;
}
// Lets a stroke be written as a sum of stretches. The left side is taken by value, so the
// stretches themselves stay unchanged.
std::vector<VrTraceEntry> operator+(std::vector<VrTraceEntry> a, const std::vector<VrTraceEntry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<VrFillShape*> Shapes(V_Record* blob) {
  std::vector<VrFillShape*> out;
  for (VrFillShape* s = blob->u.blob.shapes; s != nullptr; s = s->next) out.push_back(s);
  return out;
}

// Distance of a point from the segment's line (across) and beyond or short of its nearer
// end (along).
struct EndError {
  double across, along;
};
// Projects the point on the unit direction to get t, its position along the segment, and takes the
// perpendicular part as across. For (398, 101) against (100, 100) to (400, 100), t is 298, across
// is 1 and along is 2. The ends must differ, as their distance is a divisor.
EndError EndErrorOf(double px, double py, double x0, double y0, double x1, double y1) {
  const double len = std::hypot(x1 - x0, y1 - y0);
  const double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
  const double t = (px - x0) * ux + (py - y0) * uy;
  const double across = std::abs(-(px - x0) * uy + (py - y0) * ux);
  const double along = std::min(std::abs(t), std::abs(t - len));
  return {across, along};
}

TEST_F(Vectorisers, StraightStrokesOfEachPenGiveOneLineBetweenTwoBlobs) {
  struct Case {
    int pen;
    double x0, y0, x1, y1;
  };
  const double c30 = 300 * std::cos(std::numbers::pi / 6), s30 = 300 * std::sin(std::numbers::pi / 6);
  for (const Case& c : {Case{1, 100, 100, 400, 100}, Case{3, 100, 100, 400, 100}, Case{5, 100, 100, 400, 100},
                        Case{9, 100, 100, 400, 100}, Case{5, 200, 100, 200, 450},
                        Case{3, 100, 400, 100 + c30, 400 - s30}, Case{9, 100, 400, 100 + c30, 400 - s30}}) {
    SCOPED_TRACE(::testing::Message() << "pen " << c.pen << " to " << c.x1 << "," << c.y1);
    V_Record* o = Cad({Line(c.x0, c.y0, c.x1, c.y1, c.pen)});
    Counts want;
    want.blobs = 2;
    want.lines = 1;
    // This has to stop the test on a mismatch, because the first line of the chain is read next.
    ASSERT_EQ(CountOf(o), want);
    V_Record* line = Chain(o, V_LINE)[0];
    // A line may run either way along the drawn stroke, so each end is measured against whichever
    // drawn end is nearer.
    for (bool end : {false, true}) {
      const double px = end ? line->u.link.ex : line->u.link.sx, py = end ? line->u.link.ey : line->u.link.sy;
      const EndError e = EndErrorOf(px, py, c.x0, c.y0, c.x1, c.y1);
      EXPECT_LE(e.across, 1.0);
      // The allowance along the stroke grows with the pen, half its width plus a pixel: 1.5 for
      // pen 1 and 5.5 for pen 9. Across the stroke it stays at 1.
      EXPECT_LE(e.along, c.pen / 2.0 + 1);
      const V_Record* j = end ? line->u.link.end_junction : line->u.link.start_junction;
      EXPECT_EQ(V_Type(j), V_BLOB);
      EXPECT_LE(std::hypot(j->u.blob.cx - px, j->u.blob.cy - py), 1.5);
      EXPECT_TRUE(Shapes(const_cast<V_Record*>(j)).empty());
    }
    // The stored width has five units to a pixel of pen, which makes it half the width in tenths.
    // Pen 3 thus accepts 7.5 to 22.5.
    EXPECT_NEAR(line->u.link.width / 5.0, c.pen, 1.5);
    // The sloped strokes set this bound: they cross about 260 columns with roughly one pixel in
    // each, and some may go to the ends.
    EXPECT_GT(line->u.link.pntlength, 250);
    ASSERT_NE(line->u.link.regres, nullptr);
    // The line's fit must cover exactly the pixels the line claims, none lost or counted twice
    // when pieces were merged.
    EXPECT_EQ(line->u.link.regres->count, line->u.link.pntlength);
    // The direction is a unit vector along the drawn line.
    const double dx = line->u.link.geom.line.dx / 32767.0, dy = line->u.link.geom.line.dy / 32767.0;
    const double len = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
    // The dot product with the drawn direction is 1 when both agree. Its sign is dropped because
    // the line may run backwards; 0.001 allows about 2.5 degrees.
    EXPECT_NEAR(std::abs(dx * (c.x1 - c.x0) + dy * (c.y1 - c.y0)) / len, 1.0, 1e-3);
  }
}

TEST_F(Vectorisers, ArcsAndCirclesKeepTheirCentreAndRadius) {
  V_Record* o = Cad({Arc(300, 300, 300, 0, std::numbers::pi / 2, 3)});
  Counts want;
  want.blobs = 2;
  want.arcs = 1;
  ASSERT_EQ(CountOf(o), want);
  // This refers into the record, so it must not be read after the next Cad call, which frees the
  // object.
  const V_Circular& a = Chain(o, V_ARC)[0]->u.link.geom.circle;
  EXPECT_NEAR(a.cx, 300, 1);
  EXPECT_NEAR(a.cy, 300, 1);
  EXPECT_NEAR(a.r, 300, 1);

  o = Cad({Circle(300, 300, 100, 5)});
  want = Counts{};
  // A closed stroke has no free ends. The single blob is where it starts and also where it ends,
  // so both junctions are the same record.
  want.blobs = 1;
  want.circles = 1;
  ASSERT_EQ(CountOf(o), want);
  V_Record* circle = Chain(o, V_CIRCLE)[0];
  EXPECT_EQ(circle->u.link.start_junction, circle->u.link.end_junction);
  EXPECT_NEAR(circle->u.link.geom.circle.cx, 300, 1);
  EXPECT_NEAR(circle->u.link.geom.circle.cy, 300, 1);
  EXPECT_NEAR(circle->u.link.geom.circle.r, 100, 1);
  EXPECT_NEAR(circle->u.link.width / 5.0, 5, 1.5);
}

TEST_F(Vectorisers, BendsGiveNodesAndJunctionsGiveBlobs) {
  // L: two lines joined by a node at the bend.
  V_Record* o = Cad({Line(100, 100, 400, 100, 5), Line(100, 100, 100, 400, 5)});
  Counts want;
  want.blobs = 2;
  want.lines = 2;
  want.nodes = 1;
  ASSERT_EQ(CountOf(o), want);
  V_Record* node = Chain(o, V_NODE)[0];
  EXPECT_EQ(node->u.node.pntlength, 2);
  EXPECT_LE(std::hypot(node->u.node.cx - 100, node->u.node.cy - 100), 3);
  // T: three lines meeting in one blob.
  o = Cad({Line(100, 100, 500, 100, 5), Line(300, 100, 300, 400, 5)});
  want = Counts{};
  // Three free ends and the junction make four blobs.
  want.blobs = 4;
  want.lines = 3;
  ASSERT_EQ(CountOf(o), want);
  int three = 0;
  // Each comparison adds 1 or 0, so this counts the blobs with three links.
  for (V_Record* b : Chain(o, V_BLOB)) three += b->u.blob.nlinks == 3;
  EXPECT_EQ(three, 1);
}

TEST_F(Vectorisers, FilledAreasBecomeShapes) {
  // A dot drawn with pen 9, a filled disc of radius 20: one blob with one filled disc.
  // A round dot of pen 9, a filled disc of radius 20: one blob with one filled disc.
  for (auto [draw, radius] : {std::pair{Disc(300, 300, 4.5), 4.5}, std::pair{Disc(300, 300, 20), 20.0}}) {
    V_Record* o = Cad({draw});
    Counts want;
    want.blobs = 1;
    want.shapes = 1;
    ASSERT_EQ(CountOf(o), want);
    VrFillShape* disc = Shapes(Chain(o, V_BLOB)[0])[0];
    EXPECT_EQ(disc->code, VR_SHAPE_DISC);
    // A disc's values are the centre x, the centre y and the radius, in that order.
    const std::uint16_t* v = VrShapeValues(disc);
    EXPECT_LE(std::hypot(v[0] - 300.0, v[1] - 300.0), 1.5);
    EXPECT_NEAR(v[2], radius, 1.5);
  }
  // A filled square: one outline polygon within 3 pixels of its outline.
  V_Record* o = Cad({Square(200, 200, 60)});
  Counts want;
  want.blobs = 1;
  want.shapes = 1;
  ASSERT_EQ(CountOf(o), want);
  VrFillShape* polygon = Shapes(Chain(o, V_BLOB)[0])[0];
  EXPECT_EQ(polygon->code, VR_SHAPE_POLYGON);
  ASSERT_GE(polygon->count, 4);
  const std::uint16_t* v = VrShapeValues(polygon);
  for (int i = 0; i < polygon->count; ++i) {
    const double x = v[2 * i], y = v[2 * i + 1];
    // The smallest distance to the four lines through the sides; 259 is the last covered column
    // and row, 200 + 60 - 1.
    const double to_outline = std::min({std::abs(x - 200), std::abs(x - 259), std::abs(y - 200), std::abs(y - 259)});
    EXPECT_LE(to_outline, 3) << x << "," << y;
    // The distance above is to endless lines, so a stray point such as (200, 500) would score 0.
    // The box rules such points out.
    EXPECT_TRUE(x >= 197 && x <= 262 && y >= 197 && y <= 262) << x << "," << y;
  }
  // The value after the last point is a terminator, which readers of the list may stop at.
  EXPECT_EQ(v[2 * polygon->count], 0xFFFF);
  // A line ending in a filled disc: the line ends in the disc's blob.
  o = Cad({Line(100, 300, 300, 300, 3), Disc(300, 300, 20)});
  want = Counts{};
  want.blobs = 2;
  want.lines = 1;
  want.shapes = 1;
  ASSERT_EQ(CountOf(o), want);
  V_Record* line = Chain(o, V_LINE)[0];
  // Which end lies in the disc depends on the direction of the line, so the blob that has shapes
  // is chosen.
  V_Record* end =
      line->u.link.start_junction->u.blob.shapes != nullptr ? line->u.link.start_junction : line->u.link.end_junction;
  ASSERT_EQ(Shapes(end).size(), 1u);
  EXPECT_EQ(Shapes(end)[0]->code, VR_SHAPE_DISC);
  EXPECT_NEAR(VrShapeValues(Shapes(end)[0])[2], 20, 1.5);
}

TEST_F(Vectorisers, SmallObjectsGiveLinesAndNodesOnly) {
  // A 4 x 4 arc-like hook: no arcs below the small-object size.
  V_Record* o = Cad({Line(300, 300, 303, 300, 1), Line(303, 300, 303, 303, 1)});
  const Counts c = CountOf(o);
  // The sum must be 0, so each of these counts must be. The number of lines is left open above 1,
  // as such a short hook may or may not be split at its corner.
  EXPECT_EQ(c.arcs + c.line_arcs + c.circles + c.shapes, 0) << c;
  EXPECT_GE(c.lines, 1) << c;
}

TEST_F(Vectorisers, ArcOrientationDoesNotDependOnTheTracingDirection) {
  // The pixels of a drawn quarter arc, traced as one link from either end.
  VrTraceGraph* drawn = vrtest::TraceOf(Page({Arc(300, 300, 200, 0, std::numbers::pi / 2, 1)}));
  ASSERT_EQ(vrtest::CountLinks(drawn), 1);
  // The pixels are copied out before the drawn graph is freed, and both rebuilt links are made
  // from this one list.
  const auto pixels = vrtest::LinkPixels(drawn->links);
  VrFreeTraceGraph(drawn);
  std::vector<std::pair<int, int>> ends[2];
  for (int reversed = 0; reversed < 2; ++reversed) {
    std::vector<std::pair<std::int32_t, std::int32_t>> p = pixels;
    if (reversed) std::reverse(p.begin(), p.end());
    GraphBuilder b;
    std::vector<VrTraceEntry> steps;
    for (std::size_t i = 1; i < p.size(); ++i) {
      const int dx = p[i].first - p[i - 1].first, dy = p[i].second - p[i - 1].second;
      // Looks up the code whose offsets match the step. The search ends because consecutive pixels
      // of a link are neighbours, and each neighbour has one of the eight codes.
      int code = 0;
      while (kVrTraceDx[code] != dx || kVrTraceDy[code] != dy) ++code;
      steps.push_back({static_cast<std::int16_t>(code), 10});
    }
    b.Link(b.Vertex(p[0].first, p[0].second, 10), 2, steps);
    FreeObject(object_);
    object_ = vrCadVectorizer(b.Take(), param_);
    CheckTopology(object_);
    ASSERT_EQ(Chain(object_, V_ARC).size(), 1u);
    const V_LinkPixel& l = Chain(object_, V_ARC)[0]->u.link;
    ends[reversed] = {{l.sx, l.sy}, {l.ex, l.ey}};
  }
  // The start and end must be the same points in the same order for both tracings, so the arc's
  // own geometry has to decide its orientation.
  EXPECT_EQ(ends[0], ends[1]);
}

TEST_F(Vectorisers, LongStrokesAreCutIntoPiecesJoinedByNodes) {
  // 2,000 direction changes: a staircase of alternating straight and diagonal steps, the
  // first 1,000 of width 20 and the rest of width 40.
  GraphBuilder b;
  std::vector<VrTraceEntry> steps;
  // Starts at 20 and 1 to include the start vertex, whose width is the link's first entry.
  std::int64_t sum = 20, count = 1;
  // One step more than the direction changes wanted, as 2,001 alternating steps have 2,000 changes
  // between them.
  for (int i = 0; i < 2001; ++i) {
    const int width = i < 1000 ? 20 : 40;
    steps.push_back({static_cast<std::int16_t>(i % 2), static_cast<std::int16_t>(width)});
    sum += width;
    ++count;
  }
  b.Link(b.Vertex(10, 10, 20), 2, steps);
  object_ = vrCadVectorizer(b.Take(), param_);
  CheckTopology(object_);
  const std::vector<V_Record*> lines = Chain(object_, V_LINE);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Chain(object_, V_NODE).size(), 2u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // Neighbouring pieces share one node record, not two nodes at the same place. This also
    // requires the chain to hold the pieces in stroke order.
    EXPECT_EQ(lines[i]->u.link.end_junction, lines[i + 1]->u.link.start_junction);
    EXPECT_EQ(V_Type(lines[i]->u.link.end_junction), V_NODE);
  }
  EXPECT_EQ(lines[0]->u.link.width, 20);
  EXPECT_EQ(lines[1]->u.link.width, 20);  // a continuation that again fills its list keeps the width
  // The last piece has the mean over the whole link, not over its own stretch: (20 + 1000 * 20 +
  // 1001 * 40) / 2002 = 60060 / 2002 = 30.
  EXPECT_EQ(lines[2]->u.link.width, sum / count);
}

struct ThickCase {
  const char* name;
  int thick_width;     // m
  bool corner;         // the lines meet at a right angle
  int links;           // 1: the thick stretch ends the line; 2: it joins two lines
  std::int16_t shape;  // 0: dropped, no shape
};

TEST_F(Vectorisers, ThickJunctionsArePaintedOnlyWhenWiderThanTheirLines) {
  for (const ThickCase& c :
       {ThickCase{"collinear, not wider", 28, false, 2, 0},
        ThickCase{"collinear, wider", 60, false, 2, VR_SHAPE_POLYGON},
        ThickCase{"corner at 72 percent", 40, true, 2, 0}, ThickCase{"corner, wider", 60, true, 2, VR_SHAPE_POLYGON},
        ThickCase{"line end, not wider", 30, false, 1, 0},
        ThickCase{"line end, attached", 35, false, 1, VR_SHAPE_LINE_POLYGON},
        ThickCase{"line end, detached", 45, false, 1, VR_SHAPE_POLYGON}}) {
    SCOPED_TRACE(c.name);
    GraphBuilder b;
    // A thin line of width 20 into a thick stretch of width m, then (two links) out again.
    std::vector<VrTraceEntry> steps = Steps(40, 0, 20) + Steps(12, 0, c.thick_width, true);
    // The way out is marked as a transition like the way in, so the thick stretch is bounded on
    // both sides. Code 2 is a right angle to code 0.
    if (c.links == 2) steps = steps + Steps(40, c.corner ? 2 : 0, 20, true);
    b.Link(b.Vertex(100, 100, 20), 2, steps);
    FreeObject(object_);
    object_ = vrCadVectorizer(b.Take(), param_);
    CheckTopology(object_);
    V_Record* thick = nullptr;
    for (V_Record* blob : Chain(object_, V_BLOB)) {
      // The blobs at the free ends have no elements, so this finds the one made from the thick
      // stretch.
      if (blob->u.blob.nelements > 0) thick = blob;
    }
    ASSERT_NE(thick, nullptr);
    EXPECT_EQ(thick->u.blob.nlinks, c.links);
    EXPECT_EQ(thick->u.blob.width, c.thick_width);
    EXPECT_EQ(Chain(object_, V_LINE).size(), static_cast<std::size_t>(c.links));
    const std::vector<VrFillShape*> shapes = Shapes(thick);
    // A dropped shape doesn't drop the blob: the junction still exists with its width and links,
    // and just nothing is painted there.
    if (c.shape == 0) {
      EXPECT_TRUE(shapes.empty());
    } else {
      ASSERT_EQ(shapes.size(), 1u);
      EXPECT_EQ(shapes[0]->code, c.shape);
    }
  }
}

TEST_F(Vectorisers, LoneVerticesBecomeDotsFromDistanceFifteen) {
  // Both sides of the limit: 15 gives a dot and 14 none. The radius is the width in tenths,
  // rounded: (20 + 5) / 10 and (15 + 5) / 10 are both 2.
  for (auto [width, shapes] : {std::pair{20, 1u}, std::pair{15, 1u}, std::pair{14, 0u}}) {
    GraphBuilder b;
    b.Vertex(50, 60, width);
    FreeObject(object_);
    object_ = vrCadVectorizer(b.Take(), param_);
    ASSERT_EQ(Chain(object_, V_BLOB).size(), 1u);
    V_Record* blob = Chain(object_, V_BLOB)[0];
    EXPECT_EQ(blob->u.blob.cx, 50);
    EXPECT_EQ(blob->u.blob.width, width);
    ASSERT_EQ(Shapes(blob).size(), shapes) << width;
    if (shapes > 0) {
      EXPECT_EQ(VrShapeValues(Shapes(blob)[0])[2], (width + 5) / 10);
    }
  }
}

TEST_F(Vectorisers, TallFilledAreasGiveOneShapePerColumnOf999Runs) {
  GraphBuilder b;
  b.Link(b.Vertex(100, 10, 30), 0, Steps(1200, 2, 30));
  object_ = vrCadVectorizer(b.Take(), param_);
  ASSERT_EQ(Chain(object_, V_BLOB).size(), 1u);
  V_Record* blob = Chain(object_, V_BLOB)[0];
  // The painted area has 1,205 rows, 8 to 1212. One column takes 999 of them and a second the
  // remaining 206.
  EXPECT_EQ(Shapes(blob).size(), 2u);
  // Discs of radius 2 along x = 100 from y = 10 to 1210: rows 9 to 1211 five wide, the two
  // rows beyond three wide.
  EXPECT_EQ(blob->u.blob.pntlength, 1203 * 5 + 2 * 3);
}

TEST_F(Vectorisers, RunMapsMergeSpansAndDiscsAreRound) {
  VrRunMap* map = vrCreateRunMap(0, 20);
  PRTITION2(map, 3, 10, 12);
  PRTITION2(map, 3, 20, 22);
  PRTITION2(map, 3, 14, 15);
  // The three runs were added out of order and are still apart: 3 + 3 + 2 pixels.
  EXPECT_EQ(vrRunMapArea(map), 8);
  PRTITION2(map, 3, 13, 13);  // touches both neighbours: one run 10..15
  PRTITION2(map, 3, 16, 19);  // and now 10..22
  PRTITION2(map, 30, 0, 5);   // outside the map
  ASSERT_NE(map->rows[3], nullptr);
  EXPECT_EQ(map->rows[3]->first, 10);
  EXPECT_EQ(map->rows[3]->last, 22);
  // No run may follow. If merging had widened the first run and left the others in the list, their
  // pixels would be counted twice.
  EXPECT_EQ(map->rows[3]->next, nullptr);
  vrFreeRunMap(map);
  // Radius 1 is a plus of five pixels; radius 2 rows of 3, 5, 5, 5, 3.
  for (auto [r, rows] : {std::pair{1, std::vector<int>{1, 3, 1}}, std::pair{2, std::vector<int>{3, 5, 5, 5, 3}}}) {
    map = vrCreateRunMap(0, 20);
    vrPaintDiscSpans(map, 10, 10, r);
    for (int y = 0; y <= 20; ++y) {
      // Index into the expected rows, 0 at the top of the disc: row 8 for radius 2 around row 10.
      // Rows outside the disc must be empty.
      const int i = y - (10 - r);
      const int want = i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(i)] : 0;
      const int got = map->rows[y] == nullptr ? 0 : map->rows[y]->last - map->rows[y]->first + 1;
      EXPECT_EQ(got, want) << "radius " << r << " row " << y;
    }
    vrFreeRunMap(map);
  }
}

TEST_F(Vectorisers, ColumnsAreRoundDiscsOnlyWhenTheirShapeSaysSo) {
  V_Record* blob = V_Create_record(V_BLOB);
  blob->u.blob.cx = 100;
  blob->u.blob.cy = 100;
  blob->u.blob.width = 200;
  struct Case {
    const char* name;
    std::function<void(VrRunMap*)> paint;
    std::int16_t code;
  };
  for (const Case& c : {Case{"disc", [](VrRunMap* m) { vrPaintDiscSpans(m, 100, 100, 20); }, VR_SHAPE_DISC},
                        Case{"square",
                             [](VrRunMap* m) {
                               for (int y = 80; y <= 120; ++y) PRTITION2(m, y, 80, 120);
                             },
                             VR_SHAPE_POLYGON},
                        Case{"wide ellipse",
                             [](VrRunMap* m) {
                               for (int y = 90; y <= 110; ++y) {
                                 // Half width of an ellipse with half axes 40 and 10: 40 at row
                                 // 100, 32 at row 94, and 0, a single pixel, at rows 90 and 110.
                                 const int h = static_cast<int>(40 * std::sqrt(1 - (y - 100) * (y - 100) / 100.0));
                                 PRTITION2(m, y, 100 - h, 100 + h);
                               }
                             },
                             VR_SHAPE_POLYGON}}) {
    SCOPED_TRACE(c.name);
    VrRunMap* map = vrCreateRunMap(0, 200);
    c.paint(map);
    // Room for a full column, which holds at most 999 runs.
    std::vector<std::uint16_t> left(1000), right(1000), rows(1000);
    std::int64_t pixels = 0;
    const int n = vrTakeRunColumn(map, left.data(), right.data(), rows.data(), &pixels);
    ASSERT_GE(n, 2);
    EXPECT_EQ(vrRunMapArea(map), 0);  // the one column took every run
    std::vector<VrSegment> l(1000), r(1000);
    // The left and right edges are simplified separately with a tolerance of 1. They share the row
    // numbers, so together they bound the column.
    vrPartitionToSegments(1, l.data(), left.data(), rows.data(), n);
    vrPartitionToSegments(1, r.data(), right.data(), rows.data(), n);
    VrFillShape* shape = FILLRCG(l.data(), r.data(), pixels, blob);
    EXPECT_EQ(shape->code, c.code);
    if (c.code == VR_SHAPE_DISC) {
      EXPECT_EQ(VrShapeValues(shape)[2], 20);
    }
    // The shape was returned to this test and not hung on the blob, so it is freed here,
    // separately from the blob.
    V_Free(shape);
    vrFreeRunMap(map);
  }
  V_Free_record(blob);
}

TEST_F(Vectorisers, MapObjectsGiveLinesAndCurves) {
  map_param_->Smoothing = 2;
  // Within 50 x 50: lines only, even where bent.
  V_Record* o = Map({Line(100, 100, 130, 140, 3), Line(130, 140, 145, 100, 3)});
  Counts c = CountOf(o);
  EXPECT_EQ(c.curves + c.arcs + c.line_arcs + c.circles, 0) << c;
  EXPECT_GE(c.lines, 2) << c;
  // A straight stroke in a large object: one line.
  o = Map({Line(100, 100, 500, 300, 3)});
  Counts want;
  want.blobs = 2;
  want.lines = 1;
  EXPECT_EQ(CountOf(o), want);
  // A V: one curve of three points.
  o = Map({Line(100, 300, 300, 500, 3), Line(300, 500, 500, 300, 3)});
  want = Counts{};
  want.blobs = 2;
  want.curves = 1;
  ASSERT_EQ(CountOf(o), want);
  V_Record* curve = Chain(o, V_CURVE)[0];
  const V_CurvePixel& cp = curve->u.link.geom.curve;
  ASSERT_EQ(cp.npoints, 3);
  std::vector<std::pair<int, int>> points;
  for (int k = 0; k < cp.npoints; ++k) {
    // A point comes packed in 32 bits, x in the low half and y in the high half: (300, 500) is 500
    // * 65536 + 300.
    const std::uint32_t p = V_Get_lnpoints_pnt(curve, static_cast<std::int16_t>(k), 1);
    points.push_back({static_cast<int>(p & 0xFFFF), static_cast<int>(p >> 16)});
  }
  EXPECT_LE(std::hypot(points[1].first - 300, points[1].second - 500), 3);
  EXPECT_EQ(points[0], std::make_pair(int{curve->u.link.sx}, int{curve->u.link.sy}));
  EXPECT_EQ(points[2], std::make_pair(int{curve->u.link.ex}, int{curve->u.link.ey}));
  const V_LinkPixel& first = cp.first_line->u.link;
  const V_LinkPixel& last = cp.last_line->u.link;
  // The two end lines of a curve run outwards, from the neighbouring inner point to the curve's
  // end. With three points that neighbour is the same middle point for both.
  EXPECT_EQ(std::make_pair(int{first.sx}, int{first.sy}), points[1]);
  EXPECT_EQ(std::make_pair(int{first.ex}, int{first.ey}), points[0]);
  EXPECT_EQ(std::make_pair(int{last.sx}, int{last.sy}), points[1]);
  EXPECT_EQ(std::make_pair(int{last.ex}, int{last.ey}), points[2]);
  // At its inner end such a line has the curve itself as its junction, at its outer end the
  // curve's own junction.
  EXPECT_EQ(first.start_junction, curve);
  EXPECT_EQ(first.end_junction, curve->u.link.start_junction);
  EXPECT_EQ(last.end_junction, curve->u.link.end_junction);
  // Holds because a curve of three points has just two pieces, so the first and the last account
  // for its pixels.
  EXPECT_EQ(cp.first_piece_points + cp.last_piece_points, curve->u.link.pntlength);
  // A sine-like stroke: a curve whose points lie within 2 pixels of it.
  std::vector<Draw> sine;
  // One full period over 500 columns from x = 50, 80 pixels to either side of row 300. It is drawn
  // as chords 5 columns wide.
  auto f = [](double x) { return 300 + 80 * std::sin((x - 50) / 500 * 2 * std::numbers::pi); };
  for (int x = 50; x < 550; x += 5) sine.push_back(Line(x, f(x), x + 5, f(x + 5), 3));
  o = Map(sine);
  ASSERT_EQ(Chain(o, V_CURVE).size(), 1u);
  curve = Chain(o, V_CURVE)[0];
  EXPECT_GE(curve->u.link.geom.curve.npoints, 6);
  for (int k = 0; k < curve->u.link.geom.curve.npoints; ++k) {
    const std::uint32_t p = V_Get_lnpoints_pnt(curve, static_cast<std::int16_t>(k), 1);
    const double x = p & 0xFFFF, y = p >> 16;
    double best = 1e9;
    // The nearest distance by brute force, in steps of a quarter column. The range reaches 5
    // beyond both ends so that points just past the stroke are measured fairly.
    for (double t = 45; t <= 555; t += 0.25) best = std::min(best, std::hypot(x - t, y - f(t)));
    EXPECT_LE(best, 2) << x << "," << y;
  }
}

TEST_F(Vectorisers, OutOfMemoryFreesEverythingAndReportsTheRoutine) {
  // One object: an L with a filled disc at its corner, closed by a quarter arc, a filled
  // square at one end and a small disc at the other, a bent tail.
  const vrtest::Bitmap page = Page({Line(100, 100, 400, 100, 5), Line(100, 100, 100, 400, 5), Disc(100, 100, 20),
                                    Arc(100, 100, 300, -std::numbers::pi / 2, 0, 3), Square(390, 90, 40),
                                    Disc(100, 400, 12), Line(250, 100, 300, 40, 3), Line(300, 40, 350, 60, 3)});
  map_param_->Smoothing = 2;
  for (bool map : {false, true}) {
    std::map<std::string, int> messages;
    // Round n lets n allocations through and fails after them, so the failure moves one allocation
    // further each time. The first round without a failure ends the loop.
    for (long n = 0;; ++n) {
      // Taken before the graph is made, so the comparison below also shows whether the vectoriser
      // freed its input.
      const std::size_t held = MemoryUsed();
      VrTraceGraph* graph = Analysed(page, map ? map_param_ : param_);
      // Set after the analysis, so that the failure falls in the vectoriser and not in the steps
      // before it.
      KitFailAllocationsAfter(n);
      bool failed = false;
      V_Record* o = nullptr;
      try {
        o = map ? vrMapVectorizer(graph, map_param_) : vrCadVectorizer(graph, param_);
      } catch (const VrFatalError& e) {
        failed = true;
        ++messages[e.what()];
      }
      // Lifts the limit before anything else is done, so clean-up and the following round start
      // with working allocations.
      KitFailAllocationsAfter(-1);
      FreeObject(o);
      EXPECT_EQ(MemoryUsed(), held) << n;
      if (!failed) break;
    }
    const std::string own = map ? "vrMapVectorizer - Insufficient memory" : "vrCadVectorizer - Insufficient memory";
    // Reading a missing key inserts it with 0, so a routine that was never reported fails here;
    // the erase below then removes the entry.
    EXPECT_GT(messages[own], 0);
    EXPECT_GT(messages["PRTITION2 - Insufficient memory"], 0);
    EXPECT_GT(messages["FILLRCG - Insufficient memory"], 0);
    messages.erase(own);
    messages.erase("PRTITION2 - Insufficient memory");
    messages.erase("FILLRCG - Insufficient memory");
    // This one may occur but isn't required, unlike the three above. Anything still in the map
    // afterwards is a report from an unexpected routine.
    messages.erase("PRTITION - Insufficient memory");
    EXPECT_TRUE(messages.empty()) << messages.begin()->first;
  }
}

}  // namespace
