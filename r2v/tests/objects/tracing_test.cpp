/*
 * Checks the tracer, which turns a thinned frame into a graph of vertices and links, on hand-drawn
 * centre sets, on lines and circles drawn with the raster kit and on random blobs. The art tests
 * set the widths themselves through CentreArt, while the drawn shapes pass through all the stages
 * by way of vrtest::TraceOf. VrTracer takes over its frame, so a test frees only the graph.
 * vrtest::CheckGraph covers the inner consistency of a graph, and the tests add the counts and
 * places they expect. Links built by hand exercise the joining of links without any tracing.
 */
#include "objects/tracing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/block_pool.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "objects/distance_transform.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"

namespace {

using vrtest::Bitmap;

class Tracing : public VrEngineTest {};

// A frame whose centre set is the art: '#' a pixel of width 10, a digit d one of width 10 + d.
VrFrame* CentreArt(const std::vector<std::string>& art) {
  Bitmap b = vrtest::FromAscii(art);
  // FromAscii blackens only '#', so the digits are set here; otherwise they would stay white and
  // be missing from the object.
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < static_cast<int>(art[y].size()); ++x) b.set(x, y, art[y][x] != '.');
  VrObjectSet* set = vrtest::Grab(b);
  EXPECT_EQ(set->count, 1);
  // The transform is run for the value arrays it gives the runs; the loop below overwrites the
  // distances it computed.
  VrFrame* frame = VrDistTransform(VrFrameCreator(set->objects));
  VrFreeObjectSet(set);
  // A frame has one record for each row from first_row on, so counting up alongside the records
  // gives the matching row of the art.
  std::int32_t y = frame->first_row;
  for (FrameRecd* r = frame->first; r != nullptr; r = r->next, ++y) {
    VrForEachFrameRun(r, [&](VrFrameRun& run) {
      for (int i = 0; i < run.length; ++i) {
        const char c = art[y][run.first + i];
        run.values[i] = static_cast<std::int16_t>(c == '#' ? 10 : 10 + (c - '0'));
      }
    });
  }
  return frame;
}

// Returns null where no vertex lies, which the pruning tests use to show that a spur's tip or a
// junction is gone.
const VrTraceVertex* VertexAt(const VrTraceGraph* g, int x, int y) {
  for (const VrTraceVertex* v = g->vertices; v != nullptr; v = v->next)
    if (v->x == x && v->y == y) return v;
  return nullptr;
}

// Entry 0 holds the marker VR_TRACE_FIRST_CODE rather than a step, so it is left out and the
// result has link->steps codes.
std::vector<int> Codes(VrTraceLink* link) {
  std::vector<int> out;
  int i = 0;
  VrForEachTraceEntry(link, [&](VrTraceEntry& e) {
    if (i++ > 0) out.push_back(e.code);
  });
  return out;
}

TEST_F(Tracing, ShapesOfOnePixelLines) {
  struct Case {
    const char* name;
    std::vector<std::string> art;
    int links, vertices;
    int junction_x, junction_y, junction_links;  // -1: no junction checked
  };
  // Links run between ends and junctions: the T has three free ends and one junction, hence 4
  // vertices and 3 links. A lone pixel is a vertex without links, and a closed ring gets one
  // vertex where its single link starts and ends.
  const Case cases[] = {
      {"horizontal", {"#####"}, 1, 2, -1, 0, 0},
      {"vertical", {"#", "#", "#", "#", "#"}, 1, 2, -1, 0, 0},
      {"T", {"#######", "...#...", "...#...", "...#...", "...#..."}, 3, 4, 3, 0, 3},
      {"single pixel", {"#"}, 0, 1, 0, 0, 0},
      {"ring", {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}, 1, 1, -1, 0, 0},
      {"plus", {"...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..."}, 4, 5, 3, 3, 4},
      {"diagonal zigzag", {"#.....", ".#....", "..##..", "....#.", ".....#"}, 1, 2, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VrTraceGraph* g = VrTracer(CentreArt(c.art));
    vrtest::CheckGraph(g);
    EXPECT_EQ(vrtest::CountLinks(g), c.links);
    EXPECT_EQ(vrtest::CountVertices(g), c.vertices);
    if (c.junction_x >= 0) {
      const VrTraceVertex* v = VertexAt(g, c.junction_x, c.junction_y);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->link_count, c.junction_links);
    }
    VrFreeTraceGraph(g);
  }
}

TEST_F(Tracing, LinesCarryCodesAndWidths) {
  VrTraceGraph* g = VrTracer(CentreArt({"#1234"}));
  ASSERT_EQ(vrtest::CountLinks(g), 1);
  VrTraceLink* link = g->links;
  // Five pixels in a row are four steps, each with code 0, a step to the right.
  EXPECT_EQ(Codes(link), (std::vector<int>{0, 0, 0, 0}));
  // A straight step counts 10 and a diagonal one 14. Here 14 * 4 - 4 * 4 = 40, four straight
  // steps.
  EXPECT_EQ(14 * link->steps - 4 * link->straight, 40);
  std::vector<int> widths;
  VrForEachTraceEntry(link, [&](VrTraceEntry& e) { widths.push_back(e.width); });
  // There is one more width than there are steps, because entry 0 carries the width of the start
  // pixel.
  EXPECT_EQ(widths, (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(link->start->x, 0);
  EXPECT_EQ(link->end->width, 14);
  VrFreeTraceGraph(g);

  g = VrTracer(CentreArt({"#", "#", "#", "#", "#"}));
  // Code 2 is a step down, towards larger y, as the start at y = 0 confirms.
  EXPECT_EQ(Codes(g->links), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(g->links->start->y, 0);
  VrFreeTraceGraph(g);

  // A ring is one closed link, listed twice by its vertex.
  g = VrTracer(CentreArt({"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}));
  EXPECT_EQ(g->links->start, g->links->end);
  // The ring has eight pixels, and the eighth step leads back to the first of them.
  EXPECT_EQ(g->links->steps, 8);
  VrFreeTraceGraph(g);
}

TEST_F(Tracing, SpursArePrunedByLengthAndWidth) {
  // A bend with a one-step diagonal spur at its corner; the corner's width sets the
  // spur's width difference. Small object: threshold 10.
  const auto bend = [](char corner) {
    std::vector<std::string> art = {"....#.", "....#.", "....#.", "....#.", "####..", ".....#"};
    // The art leaves column 4 of row 4 blank. The corner digit joins the two arms there and is
    // also the only neighbour of the spur pixel at (5, 5).
    art[4][4] = corner;
    return art;
  };
  struct Case {
    char corner;
    int links;
  };
  // The spur is one diagonal step, length 14, ending on width 10. Corner '4' has width 14, a
  // difference of 4, and 14 - 4 = 10 does not exceed the threshold, so the spur goes. Corner '3'
  // leaves 14 - 3 = 11 and the spur stays, giving three links.
  for (const Case& c : {Case{'4', 1}, Case{'3', 3}}) {
    SCOPED_TRACE(c.corner);
    VrTraceGraph* g = VrTracer(CentreArt(bend(c.corner)));
    vrtest::CheckGraph(g);
    EXPECT_EQ(vrtest::CountLinks(g), c.links);
    if (c.links == 1) {
      // The tip's vertex has to go along with its link, not stay behind as a lone vertex.
      EXPECT_EQ(VertexAt(g, 5, 5), nullptr);
    }
    VrFreeTraceGraph(g);
  }
  // A long line with a straight spur of two steps (pruned) and one of three (kept).
  std::vector<std::string> art(4, std::string(70, '.'));
  art[3] = std::string(70, '#');
  // The line lies in row 3, so this spur in rows 1 and 2 has length 20 and the next one, in rows 0
  // to 2, has length 30. The limit for this larger object therefore lies from 20 up to, but not
  // including, 30, above the 10 of the small bend.
  art[1][20] = art[2][20] = '#';
  art[0][50] = art[1][50] = art[2][50] = '#';
  VrTraceGraph* g = VrTracer(CentreArt(art));
  vrtest::CheckGraph(g);
  // The links left are the line on either side of column 50 and the spur there. Had the junction
  // at column 20 stayed, the line would be cut once more and there would be four.
  EXPECT_EQ(vrtest::CountLinks(g), 3);
  EXPECT_EQ(VertexAt(g, 20, 1), nullptr);
  EXPECT_NE(VertexAt(g, 50, 0), nullptr);
  const VrTraceVertex* pruned = VertexAt(g, 20, 3);
  EXPECT_EQ(pruned, nullptr) << "the pruned junction joins its two links";
  VrFreeTraceGraph(g);
}

TEST_F(Tracing, TwoBumpsOnOneStemOffAStrokeGoWithTheirStem) {
  // A stroke of width 19 with a stem from its side topped by two one-step bumps (a bar of
  // three pixels). Once the bumps are pruned, a stem reaching no further than half the stroke
  // beyond its edge goes too and the stroke is one link; a longer stem stays a branch of three
  // links.
  struct Case {
    int stem;  // steps
    int links;
  };
  for (const Case& c : {Case{1, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.stem);
    // Row 0 holds the bar, rows 1 to stem hold the stem, and the stroke is added below as the last
    // row. With stem 1 that makes three rows, with the stroke in row 2.
    std::vector<std::string> art(static_cast<std::size_t>(c.stem + 1), std::string(40, '.'));
    art[0][19] = art[0][20] = art[0][21] = '#';
    for (int i = 1; i <= c.stem; ++i) art[static_cast<std::size_t>(i)][20] = '#';
    art.push_back(std::string(40, '9'));
    VrTraceGraph* g = VrTracer(CentreArt(art));
    vrtest::CheckGraph(g);
    // The bumps must go in both cases. If they stayed, the bar's middle would be a further
    // junction and the count would be higher than 1 or 3.
    EXPECT_EQ(vrtest::CountLinks(g), c.links);
    VrFreeTraceGraph(g);
  }
}

TEST_F(Tracing, DrawnLinesBecomeOneLinkAlongTheirCentre) {
  const double angles[] = {0.0, 0.3, 0.785398, 1.2, 1.5707963, 2.5};
  for (int pen = 1; pen <= 9; ++pen) {
    for (double angle : angles) {
      SCOPED_TRACE(testing::Message() << "pen " << pen << " angle " << angle);
      // The kit's pens cover the pixels whose whole coordinates lie within W / 2 of the line.
      const double x1 = std::round(100 - 60 * std::cos(angle)), y1 = std::round(100 - 60 * std::sin(angle));
      const double x2 = std::round(100 + 60 * std::cos(angle)), y2 = std::round(100 + 60 * std::sin(angle));
      rastkit::OwnedImage image(rastAllocImage(200, 200));
      rastGC gc = rastAllocGC();
      rastSetGCLineWidth(gc, pen);
      const gLine line{x1, y1, x2, y2};
      rastLine(image.get(), &line, gc);
      rastFreeGC(gc);
      const Bitmap b = vrtest::FromImage(image.get());
      VrTraceGraph* g = vrtest::TraceOf(b);
      vrtest::CheckGraph(g);
      ASSERT_EQ(vrtest::CountLinks(g), 1);
      VrTraceLink* link = g->links;
      // The direction is taken from the rounded end points, which are what was drawn, and not from
      // the angle, which rounding has shifted slightly.
      const double ux = (x2 - x1) / std::hypot(x2 - x1, y2 - y1), uy = (y2 - y1) / std::hypot(x2 - x1, y2 - y1);
      // Allowance along the line, in pixels: pen 1 gives 1.5 and pen 9 gives 5.5, since the centre
      // set may stop short of the inked end by about half the width.
      const double along = pen / 2.0 + 1;
      // Each end vertex near one drawn end: within 1 px across, W/2 + 1 along.
      for (const VrTraceVertex* v : {link->start, link->end}) {
        // The tracer may start at either drawn end, so each vertex is compared with both.
        bool near = false;
        for (auto [ex, ey] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
          const double dx = v->x - ex, dy = v->y - ey;
          // The offset is split into a part along the line and a part across it, and both limits
          // must hold for the same drawn end.
          const double a = dx * ux + dy * uy, c = -dx * uy + dy * ux;
          near |= std::abs(c) <= 1 && std::abs(a) <= along;
        }
        EXPECT_TRUE(near) << "end vertex at " << v->x << "," << v->y;
      }
      for (auto [x, y] : vrtest::LinkPixels(link)) {
        // The cross product with the unit direction is the distance from the drawn line, so the
        // whole path is held to within 1.5 pixels and not just its ends.
        EXPECT_LE(std::abs(-(x - x1) * uy + (y - y1) * ux), 1.5) << x << "," << y;
      }
      VrFreeTraceGraph(g);
    }
  }
}

TEST_F(Tracing, DrawnJunctionsAndRings) {
  for (int pen : {1, 3, 6, 9}) {
    SCOPED_TRACE(pen);
    rastkit::OwnedImage image(rastAllocImage(240, 240));
    rastGC gc = rastAllocGC();
    rastSetGCLineWidth(gc, pen);
    const gLine bar{20, 40, 220, 40}, stem{120, 40, 120, 200};
    rastLine(image.get(), &bar, gc);
    rastLine(image.get(), &stem, gc);
    const gCirc ring{120, 120, 50};
    // The T must be copied out before the image is cleared, because the same image is then used
    // for the circle.
    Bitmap t = vrtest::FromImage(image.get());
    rastClearImage(image.get());
    rastDrawCircle(image.get(), &ring, gc);
    const Bitmap circle = vrtest::FromImage(image.get());
    rastFreeGC(gc);

    VrTraceGraph* g = vrtest::TraceOf(t);
    vrtest::CheckGraph(g);
    EXPECT_EQ(vrtest::CountLinks(g), 3);
    int junctions = 0;
    for (const VrTraceVertex* v = g->vertices; v != nullptr; v = v->next) {
      if (v->link_count != 3) continue;
      ++junctions;
      // The stem starts on the bar at (120, 40). The junction may move by up to the pen's width
      // plus one, for example 10 pixels with pen 9.
      EXPECT_LE(std::hypot(v->x - 120, v->y - 40), pen + 1.0);
    }
    EXPECT_EQ(junctions, 1);
    VrFreeTraceGraph(g);

    g = vrtest::TraceOf(circle);
    vrtest::CheckGraph(g);
    ASSERT_EQ(vrtest::CountLinks(g), 1);
    EXPECT_EQ(g->links->start, g->links->end);
    VrFreeTraceGraph(g);
  }
}

TEST_F(Tracing, VertexSlotsGrowPastEleven) {
  VrTraceGraph* g = VrTracer(CentreArt({"#"}));
  VrTraceVertex* v = g->vertices;
  for (int i = 0; i < 30; ++i) {
    // The record pointers are made-up numbers that may be compared but not followed. They show
    // whether each slot kept its value as the vertex's storage grew.
    VrTraceSlot slot{VR_SLOT_RECORD, {}};
    slot.record = reinterpret_cast<V_Record*>(static_cast<std::uintptr_t>(0x1000 + i));
    ASSERT_TRUE(VrTraceVertexAttach(v, slot));
  }
  EXPECT_EQ(v->link_count, 30);
  EXPECT_EQ(VrTraceVertexSlot(v, 29)->record, reinterpret_cast<V_Record*>(0x1000 + 29));
  // Detaching closes the gap: the second record, 0x1001, moves to slot 0, and slot 28 is now the
  // last of 29.
  VrTraceVertexDetach(v, 0);
  EXPECT_EQ(VrTraceVertexSlot(v, 0)->record, reinterpret_cast<V_Record*>(0x1001));
  EXPECT_EQ(VrTraceVertexSlot(v, 28)->kind, VR_SLOT_RECORD);
  // Record slots are still attached here, so freeing the graph must not touch what they point to.
  VrFreeTraceGraph(g);
}

TEST_F(Tracing, OutOfMemoryFreesFrameAndGraph) {
  // Blobs give a graph with enough allocations to fail at many different points.
  const Bitmap b = vrtest::CloseGaps(vrtest::RandomBlobs(80, 60, 2, 4));
  VrObjectSet* set = vrtest::Grab(b);
  const VrObject* largest = set->objects;
  for (const VrObject* o = set->objects; o != nullptr; o = o->next)
    if (o->pixel_count > largest->pixel_count) largest = o;
  // Measured while the object set is alive but no frame or graph is, so each round has to come
  // back to exactly this amount.
  const std::size_t held = MemoryUsed();
  // Each round lets one more allocation succeed, so every allocation of the tracer gets its turn
  // to fail. The loop ends with the first round in which nothing fails.
  for (long n = 0;; ++n) {
    // The tracer uses up its frame even when it throws, so each round needs a new one, built
    // before failures are switched on.
    VrFrame* frame = vrtest::StagesOf(largest, 4);
    KitFailAllocationsAfter(n);
    VrTraceGraph* g = nullptr;
    bool failed = false;
    try {
      g = VrTracer(frame);
    } catch (const VrFatalError& e) {
      failed = true;
      EXPECT_STREQ(e.what(), "VrTracer - Insufficient memory");
    }
    // Failures are switched off before the checks and before the next round builds its frame.
    KitFailAllocationsAfter(-1);
    if (g != nullptr) vrtest::CheckGraph(g);
    // After a failed round g is null, so this call also relies on null being accepted.
    VrFreeTraceGraph(g);
    EXPECT_EQ(MemoryUsed(), held) << n;
    if (!failed) break;
  }
  VrFreeObjectSet(set);
}

// Links built by hand: entry 0 the first code, then (code, width) pairs, in blocks of 18.
struct HandGraph {
  // The zeroed memory gives empty lists. Vertices and links added below belong to the graph and
  // are freed with it by the destructor.
  VrTraceGraph* graph = static_cast<VrTraceGraph*>(vrCalloc(1, sizeof(VrTraceGraph)));
  ~HandGraph() { VrFreeTraceGraph(graph); }
  VrTraceVertex* Vertex(int x) {
    auto* v = static_cast<VrTraceVertex*>(vrCalloc(1, sizeof(VrTraceVertex)));
    v->x = x;
    // The widths differ between the vertices of the test below: x of 0, 100, 200, 300 and 400 give
    // 10, 12, 14, 16 and 11. A width taken from the wrong vertex therefore shows.
    v->width = static_cast<std::int16_t>(10 + x % 7);
    v->next = graph->vertices;
    if (graph->vertices != nullptr) graph->vertices->prev = v;
    graph->vertices = v;
    return v;
  }
  VrTraceLink* Link(VrTraceVertex* a, VrTraceVertex* b, int steps, int seed) {
    auto* link = static_cast<VrTraceLink*>(vrCalloc(1, sizeof(VrTraceLink)));
    link->start = a;
    link->end = b;
    // All steps are entered as straight whatever their codes, and the codes do not lead from a to
    // b. Such a link suits comparing entries, not CheckGraph.
    link->steps = link->straight = steps;
    // Points at the pointer that the next block goes into, first the link's own and then that of
    // the latest block.
    VrTraceCodeBlock** next = &link->first;
    VrTraceCodeBlock* back = nullptr;
    // There are steps + 1 entries, so with 18 to a block 17 steps fill one block exactly, 25 need
    // two and 55 need four.
    for (int i = 0; i <= steps; ++i) {
      if (i % VR_TRACE_BLOCK_ENTRIES == 0) {
        *next = static_cast<VrTraceCodeBlock*>(vrCalloc(1, sizeof(VrTraceCodeBlock)));
        (*next)->back = back;
        back = *next;
        next = &back->next;
      }
      // Codes and widths vary with both i and seed, so a shifted, swapped or repeated entry is
      // noticed. With seed 3, entry 2 has code 6 and width 11 + 17 = 28.
      back->entry[i % VR_TRACE_BLOCK_ENTRIES] = i == 0
                                                    ? VrTraceEntry{VR_TRACE_FIRST_CODE, a->width}
                                                    : VrTraceEntry{static_cast<std::int16_t>((i * seed) % 8),
                                                                   static_cast<std::int16_t>(11 + (i * 7 + seed) % 23)};
    }
    link->last = back;
    VrTraceVertexAttach(a, VrTraceLinkSlot(link));
    VrTraceVertexAttach(b, VrTraceLinkSlot(link));
    link->next = graph->links;
    if (graph->links != nullptr) graph->links->prev = link;
    graph->links = link;
    return link;
  }
};

std::vector<std::pair<int, int>> Entries(VrTraceLink* link) {
  std::vector<std::pair<int, int>> out;
  VrForEachTraceEntry(link, [&](VrTraceEntry& e) { out.push_back({e.code, e.width}); });
  return out;
}

// A chain through two-link vertices becomes one link: each piece's entries in walking
// order, a piece walked from its end with its codes turned round and each width taken from
// the entry before. Pieces of many blocks, walked either way.
TEST(TraceJoin, JoinedLinksCarryEveryPiecesEntriesInWalkingOrder) {
  HandGraph g;
  VrTraceVertex* v[5];
  for (int i = 0; i < 5; ++i) v[i] = g.Vertex(i * 100);
  // v0 -> v1 <- v2 -> v3 <- v4: the second and fourth pieces run against the walk.
  struct Piece {
    VrTraceLink* link;
    bool forward;
  };
  VrTraceLink* l[4] = {g.Link(v[0], v[1], 25, 3), g.Link(v[2], v[1], 40, 5), g.Link(v[2], v[3], 17, 7),
                       g.Link(v[4], v[3], 55, 1)};
  // Builds the entries of the joined link independently of the code under test: one first entry
  // with the start's width, then steps entries from each piece.
  auto expected = [](VrTraceVertex* start, const std::vector<Piece>& pieces) {
    std::vector<std::pair<int, int>> want = {{VR_TRACE_FIRST_CODE, start->width}};
    for (const Piece& p : pieces) {
      const std::vector<std::pair<int, int>> e = Entries(p.link);
      const int n = p.link->steps;
      for (int i = 1; i <= n; ++i) {
        const auto at = [&](int k) { return e[static_cast<std::size_t>(k)]; };
        // Walked backwards, step i undoes step n - i + 1, so its code turns by 4, half of the
        // eight directions, and it arrives at the pixel of entry n - i. In the second piece (n =
        // 40, seed 5) the first step turns code 0 of entry 40 into 4 and takes width 13 from entry
        // 39.
        want.push_back(p.forward ? at(i) : std::pair{(at(n - i + 1).first + 4) % 8, at(n - i).second});
      }
    }
    return want;
  };
  // Both lists must be made before the join, which may change or free the pieces they are read
  // from.
  const auto fromFirst = expected(v[0], {{l[0], true}, {l[1], false}, {l[2], true}, {l[3], false}});
  const auto fromLast = expected(v[4], {{l[3], true}, {l[2], false}, {l[1], true}, {l[0], false}});
  VrTraceJoinLinks(g.graph);
  ASSERT_NE(g.graph->links, nullptr);
  VrTraceLink* joined = g.graph->links;
  EXPECT_EQ(joined->next, nullptr);
  EXPECT_EQ(joined->steps, 25 + 40 + 17 + 55);
  // The join may walk the chain from either end; the entries are then compared with the list for
  // that direction.
  ASSERT_TRUE(joined->start == v[0] || joined->start == v[4]);
  EXPECT_EQ(Entries(joined), joined->start == v[0] ? fromFirst : fromLast);
}

}  // namespace
