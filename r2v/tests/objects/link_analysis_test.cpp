/*
 * Builds small trace graphs by hand, runs VrAnalyzer on them and checks the link kind and the
 * transition and taper marks it leaves. The helpers depend on order: a box creates the graph,
 * vertices are pushed onto it, and a link then joins two of them through a list of widths. Marks
 * are read back as entry indices, where entry 0 is the start vertex and entry i the i-th width.
 * The analysis works in place, so a link held from before the call shows the result. One test
 * traces drawn shapes instead, and the last one makes allocations fail.
 */
#include "objects/link_analysis.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/block_pool.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"

namespace {

class Analysis : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    param_ = vrCreateVrRecogParam(1);
    // The box sizes in the tests are chosen against this value: 30 lies below it, 40 just above
    // and 200 far above.
    param_->TextMax = 32;
  }
  void TearDown() override {
    // graph_ is null in a test that builds no graph here or has already freed it in a loop, so
    // this call relies on null being accepted.
    VrFreeTraceGraph(graph_);
    vrFreeVrRecogParam(param_);
    VrEngineTest::TearDown();
  }

  // An empty graph whose object spans the given box.
  void Box(int width, int height) {
    // Zeroed memory leaves the vertex and link lists empty. The bounds are inclusive, so a box of
    // 30 is stored as 29.
    graph_ = static_cast<VrTraceGraph*>(vrCalloc(1, sizeof(VrTraceGraph)));
    graph_->max_col = static_cast<std::uint16_t>(width - 1);
    graph_->last_row = static_cast<std::uint16_t>(height - 1);
  }
  // A vertex with `others` further slots standing for links of other objects' records.
  VrTraceVertex* Vertex(int x, int width, int others = 0) {
    auto* v = static_cast<VrTraceVertex*>(vrCalloc(1, sizeof(VrTraceVertex)));
    v->x = x;
    v->width = static_cast<std::int16_t>(width);
    v->next = graph_->vertices;
    // New vertices go to the head of the list, so the old head, if there is one, must point back
    // to the newcomer.
    if (graph_->vertices != nullptr) graph_->vertices->prev = v;
    graph_->vertices = v;
    // These slots raise the vertex's slot count without a real link behind them: two of them plus
    // one link make a three-way junction.
    for (int i = 0; i < others; ++i) {
      VrTraceSlot slot{VR_SLOT_RECORD, {}};
      slot.record = nullptr;
      VrTraceVertexAttach(v, slot);
    }
    return v;
  }
  // A horizontal link from a to b through pixels of the given widths (b's width last).
  VrTraceLink* Link(VrTraceVertex* a, VrTraceVertex* b, const std::vector<int>& widths) {
    auto* link = static_cast<VrTraceLink*>(vrCalloc(1, sizeof(VrTraceLink)));
    link->start = a;
    link->end = b;
    // The start vertex supplies entry 0, so n widths give n + 1 entries but n steps.
    std::vector<VrTraceEntry> entries{{VR_TRACE_FIRST_CODE, a->width}};
    for (int w : widths) entries.push_back({0, static_cast<std::int16_t>(w)});
    link->steps = link->straight = static_cast<std::int32_t>(widths.size());
    VrTraceCodeBlock** next = &link->first;
    VrTraceCodeBlock* back = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // A full block, or the very start, calls for a new one. `next` is the field to fill, at
      // first link->first and later the previous block's next, so one pass chains both directions.
      if (i % VR_TRACE_BLOCK_ENTRIES == 0) {
        *next = static_cast<VrTraceCodeBlock*>(vrCalloc(1, sizeof(VrTraceCodeBlock)));
        (*next)->back = back;
        back = *next;
        next = &back->next;
      }
      back->entry[i % VR_TRACE_BLOCK_ENTRIES] = entries[i];
    }
    link->last = back;
    VrTraceVertexAttach(a, VrTraceLinkSlot(link));
    VrTraceVertexAttach(b, VrTraceLinkSlot(link));
    link->next = graph_->links;
    if (graph_->links != nullptr) graph_->links->prev = link;
    graph_->links = link;
    return link;
  }
  // Needs at least one step, because the last width is overwritten with end_width to agree with
  // the end vertex.
  VrTraceLink* Line(int steps, int width, int start_width, int end_width) {
    std::vector<int> widths(static_cast<std::size_t>(steps), width);
    widths.back() = end_width;
    return Link(Vertex(0, start_width), Vertex(steps, end_width), widths);
  }

  // Entry 0 is left out, as its code is the special first code and not a step along the link.
  static std::vector<int> Transitions(VrTraceLink* link) {
    std::vector<int> out;
    int i = 0;
    VrForEachTraceEntry(link, [&](VrTraceEntry& e) {
      if (i > 0 && (e.code & VR_TRANSITION_MARK)) out.push_back(i);
      ++i;
    });
    return out;
  }
  // Entry 0 counts here, since this mark sits in the width, which the start entry has as well.
  static std::vector<int> Tapers(VrTraceLink* link) {
    std::vector<int> out;
    int i = 0;
    VrForEachTraceEntry(link, [&](VrTraceEntry& e) {
      if (e.width & VR_TAPER_MARK) out.push_back(i);
      ++i;
    });
    return out;
  }

  vrRecogParam* param_ = nullptr;
  VrTraceGraph* graph_ = nullptr;
};

TEST_F(Analysis, SmallObjectsAreThinWithoutMarks) {
  Box(30, 30);
  VrTraceLink* link = Line(20, 90, 90, 90);
  VrAnalyzer(graph_, param_);
  EXPECT_EQ(VrLinkKind(link), 2);
  EXPECT_TRUE(Transitions(link).empty());
  EXPECT_TRUE(Tapers(link).empty());
}

TEST_F(Analysis, MidSizedObjectsJudgeEndWidthsAgainstLength) {
  struct Case {
    int end_width, kind;
  };
  // Only the end width differs: over 3 steps from a start of 20, an end of 25 still gives kind 2,
  // while 30 gives 0.
  for (const Case& c : {Case{25, 2}, Case{30, 0}}) {
    Box(40, 40);
    VrTraceLink* link = Line(3, 20, 20, c.end_width);
    VrAnalyzer(graph_, param_);
    EXPECT_EQ(VrLinkKind(link), c.kind) << c.end_width;
    // Box overwrites graph_ in the next round, so this graph must go first; the null keeps
    // TearDown from freeing the last one again.
    VrFreeTraceGraph(graph_);
    graph_ = nullptr;
  }
}

TEST_F(Analysis, KindsOfLongLinks) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    int start_width, kind;
  };
  std::vector<int> scattered;  // no width four times
  // The 60 values run through 10 to 200 three times, so a value occurs three times in the list.
  for (int i = 0; i < 60; ++i) scattered.push_back(10 * (i % 20) + 10);
  const Case cases[] = {
      {"constant width 20", std::vector<int>(80, 20), 20, 2},
      {"short blob", std::vector<int>(6, 40), 40, 0},
      {"mode 40 above P / 2", std::vector<int>(80, 400), 400, 0},
      {"no width four times", scattered, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Box(200, 200);
    VrTraceLink* link = Link(Vertex(0, c.start_width), Vertex(80, c.widths.back()), c.widths);
    VrAnalyzer(graph_, param_);
    EXPECT_EQ(VrLinkKind(link), c.kind);
    if (c.kind != 1) {
      EXPECT_TRUE(Transitions(link).empty());
    }
    VrFreeTraceGraph(graph_);
    graph_ = nullptr;
  }
}

TEST_F(Analysis, JunctionReachIsThickWithOneMarkAtItsEdge) {
  Box(200, 200);
  std::vector<int> widths(40, 20);
  // Entries 1 to 40 are 20 wide; entries 41 to 44 then rise through 30, 40, 45 and 50, the
  // junction's own width.
  for (int w : {30, 40, 45, 50}) widths.push_back(w);
  VrTraceVertex* junction = Vertex(44, 50, 2);
  VrTraceLink* link = Link(Vertex(0, 20), junction, widths);
  VrAnalyzer(graph_, param_);
  EXPECT_EQ(VrLinkKind(link), 2);
  // The closing mark at entry 41 lies 40 from the end, just past the reach of 36; the end
  // trim removes it and puts it back at the reach's edge.
  EXPECT_EQ(Transitions(link), (std::vector<int>{41}));
  EXPECT_EQ(Tapers(link), (std::vector<int>{41, 42, 43}));
}

TEST_F(Analysis, MarksInsideAJunctionReachAreRemoved) {
  Box(200, 200);
  // Thin, a short thick bump and thin again, all within 36 of a junction of width 50.
  std::vector<int> widths(40, 20);
  // The bump is entry 42; entries 43 and 44 are thin again and entry 45 is the junction.
  for (int w : {20, 50, 20, 20, 50}) widths.push_back(w);
  VrTraceVertex* junction = Vertex(45, 50, 2);
  VrTraceLink* link = Link(Vertex(0, 20), junction, widths);
  VrAnalyzer(graph_, param_);
  for (int i : Transitions(link)) EXPECT_LE(i, 42) << "a mark within the junction's reach";
}

TEST_F(Analysis, DrawnLinesAndDiscs) {
  rastkit::OwnedImage image(rastAllocImage(200, 400));
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 5);
  // The second line ends at the disc's centre, so both form one object and the line meets the
  // disc's edge at x = 300 - 15 = 285.
  const gLine plain{30, 40, 370, 40}, to_disc{30, 140, 300, 140};
  rastLine(image.get(), &plain, gc);
  rastLine(image.get(), &to_disc, gc);
  DrawFilledCircleTPicture(image.get(), 300, 140, 15, 1);
  rastFreeGC(gc);
  const vrtest::Bitmap b = vrtest::FromImage(image.get());
  VrObjectSet* set = vrtest::Grab(b);
  ASSERT_EQ(set->count, 2);
  for (const VrObject* o = set->objects; o != nullptr; o = o->next) {
    VrTraceGraph* g = VrAnalyzer(vrtest::TraceOf(o), param_);
    vrtest::CheckGraph(g);
    ASSERT_EQ(vrtest::CountLinks(g), 1);
    VrTraceLink* link = g->links;
    // The order of the objects is not relied on: the plain line lies around row 40 and the disc
    // reaches up to about row 125, so row 100 separates them.
    if (o->first_row < 100) {
      EXPECT_EQ(VrLinkKind(link), 2);
      EXPECT_TRUE(Transitions(link).empty());
      EXPECT_TRUE(Tapers(link).empty());
    } else {
      const auto marks = Transitions(link);
      ASSERT_EQ(marks.size(), 1u);
      const auto pixels = vrtest::LinkPixels(link);
      // Pixel i of a link is reached by its entry i.
      const int x = pixels[static_cast<std::size_t>(marks[0])].first;
      EXPECT_GE(x, 300 - 15) << "mark outside the disc";
      EXPECT_LE(x, 300 - 15 + 4) << "mark deep inside the disc";
    }
    VrFreeTraceGraph(g);
  }
  VrFreeObjectSet(set);
}

TEST_F(Analysis, OutOfMemoryAtEachAllocation) {
  Box(200, 200);
  Line(80, 20, 20, 20);
  // Taken after the graph is built, so equality later means that the analysis keeps no memory of
  // its own, whether it fails or succeeds.
  const std::size_t held = MemoryUsed();
  // n rises until a run succeeds, which fails the allocations one after another without having to
  // know their number.
  for (long n = 0;; ++n) {
    KitFailAllocationsAfter(n);
    bool failed = false;
    try {
      VrAnalyzer(graph_, param_);
    } catch (const VrFatalError& e) {
      failed = true;
      EXPECT_STREQ(e.what(), "VrAnalyzer - Insufficient memory");
    }
    KitFailAllocationsAfter(-1);
    EXPECT_EQ(MemoryUsed(), held) << n;
    if (!failed) break;
  }
}

}  // namespace
