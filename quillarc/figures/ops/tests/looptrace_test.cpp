/*
 * Checks that a click inside a region yields the loop of figure pieces around it. The Tracing
 * fixture ties a figure list, a tracer and a hatch together, and Click sends a ray from the point,
 * follows the figures it meets and stores the loop in the hatch. Small drawings cover circles,
 * toggling, filters, dead ends and aborting. After them, loops are compared with the expected
 * rings read from a data file, and a very long loop is traced on a thread with little stack.
 */
#include "figures/looptrace.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "figures/test_figures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "figures/fake_services.h"
#include "figures/figguide.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// The tracer points at the list and the hatch at the tracer, all within one object, so a copy
// would still refer to the members of the original. The constructor sets the pick tolerance to
// 2.0, and some tests check that tracing leaves it at that value.
struct Tracing {
  Tracing() {
    SetPickTolerance(2.0);
    tracer.figures = &list;
    hatch.owner = &tracer;
  }
  int Click(CDPoint p, int remove = 0, int toggle = 0, CBBox* box = nullptr) {
    CBBox local;
    // The box is always passed on; without one from the caller a local box takes the result and is
    // dropped.
    return tracer.TraceClosedLoops(remove, p, &hatch, box ? box : &local, 0, toggle, 0, 0);
  }
  // The figure index of each piece of loop n.
  std::vector<int> LoopFigures(int n) const {
    int size = 0;
    // n has to be an existing loop, as GetLoopStart answers -1 for others.
    const int start = hatch.GetLoopStart(n, &size);
    std::vector<int> out;
    for (int i = start; i < start + size; ++i) out.push_back(hatch.GetSeg(i).index);
    return out;
  }

  fakes::FakeServices services;
  CFigGroup list;
  CLoopTracer tracer;
  CBoundary hatch;
};

// Adds the sides head to tail in the order y0, x1, y1, x0. The expected figure lists below count
// on this order.
void AddRectangle(CFigGroup& list, double x0, double y0, double x1, double y1) {
  list.AddFigure(Line({x0, y0}, {x1, y0}));
  list.AddFigure(Line({x1, y0}, {x1, y1}));
  list.AddFigure(Line({x1, y1}, {x0, y1}));
  list.AddFigure(Line({x0, y1}, {x0, y0}));
}

TEST(LoopTrace, RectangleOfFourLinesGivesItsFourWholeLines) {
  Tracing t;
  AddRectangle(t.list, 0, 0, 10, 10);
  CBBox box;
  ASSERT_EQ(t.Click({5, 5}, 0, 0, &box), 1);
  ASSERT_EQ(t.hatch.GetLoopCount(), 1);
  // The ray meets the right side, which runs upwards: the loop starts with the top.
  EXPECT_EQ(t.LoopFigures(0), (std::vector<int>{2, 3, 0, 1}));
  for (int i = 0; i < 4; ++i) {
    // Neither end is cut, so each piece is its line from end to end.
    EXPECT_EQ(t.hatch.GetSeg(i).hasStart, 0) << i;
    EXPECT_EQ(t.hatch.GetSeg(i).hasEnd, 0) << i;
  }
  EXPECT_DOUBLE_EQ(box.minx, 0);
  EXPECT_DOUBLE_EQ(box.maxy, 10);
  EXPECT_EQ(GetPickTolerance(), 2.0);
}

TEST(LoopTrace, CircleInsideAndOutside) {
  Tracing t;
  t.list.AddFigure(Circle({0, 0}, 5));
  EXPECT_EQ(t.Click({-8, 0.5}), 0);  // the ray crosses the circle twice, around nothing
  EXPECT_EQ(t.hatch.GetSegCount(), 0);
  ASSERT_EQ(t.Click({1, 1}), 1);
  ASSERT_EQ(t.hatch.GetSegCount(), 1);
  EXPECT_EQ(t.hatch.GetSeg(0).whole, 1);
  EXPECT_EQ(t.hatch.GetSeg(0).index, 0);
}

TEST(LoopTrace, LensOfTwoCirclesIsTwoArcPieces) {
  Tracing t;
  t.list.AddFigure(Circle({0, 0}, 5));
  t.list.AddFigure(Circle({6, 0}, 5));
  ASSERT_EQ(t.Click({3, 0.5}), 1);
  ASSERT_EQ(t.hatch.GetSegCount(), 2);
  // Which of the two arcs comes first is left open, so the indices are sorted before comparing.
  std::vector<int> figures = t.LoopFigures(0);
  std::sort(figures.begin(), figures.end());
  EXPECT_EQ(figures, (std::vector<int>{0, 1}));
  // The centres are 6 apart, so the circles meet at x = 3, where the height is the root of 25 - 9,
  // which is 4.
  const double h = std::sqrt(25.0 - 9.0);
  for (int i = 0; i < 2; ++i) {
    const CBoundarySeg& s = t.hatch.GetSeg(i);
    EXPECT_EQ(s.whole, 0);
    EXPECT_NEAR(s.pt1.x, 3, 1e-9);
    EXPECT_NEAR(std::abs(s.pt1.y), h, 1e-9);
    EXPECT_NEAR(std::abs(s.pt2.y), h, 1e-9);
    EXPECT_NEAR(s.pt1.y, -s.pt2.y, 1e-9);  // each piece runs from one meeting point to the other
  }
  // A point of the lens is inside the loop; points in either crescent are not.
  EXPECT_EQ(t.hatch.ContainsPoint({3, 3}), 1);
  EXPECT_EQ(t.hatch.ContainsPoint({-3, 0}), -1);
  EXPECT_EQ(t.hatch.ContainsPoint({9, 0}), -1);
}

TEST(LoopTrace, SecondClickTogglesOrLeavesTheLoop) {
  Tracing t;
  AddRectangle(t.list, 0, 0, 10, 10);
  AddRectangle(t.list, 20, 0, 30, 10);
  ASSERT_EQ(t.Click({5, 5}), 1);
  ASSERT_EQ(t.Click({25, 5}), 1);
  EXPECT_EQ(t.hatch.GetLoopCount(), 2);
  EXPECT_EQ(t.Click({6, 4}), 0);  // neither remove nor toggle: unchanged
  EXPECT_EQ(t.hatch.GetLoopCount(), 2);
  EXPECT_EQ(t.Click({40, 5}, 1), 0);  // removing where no loop is
  CBBox removed;
  // The box receives the extent of the loop taken out, while the box of the hatch shrinks to the
  // loop that stays.
  ASSERT_EQ(t.Click({6, 4}, 0, 1, &removed), 1);
  EXPECT_EQ(t.hatch.GetLoopCount(), 1);
  EXPECT_DOUBLE_EQ(removed.minx, 0);
  EXPECT_DOUBLE_EQ(removed.maxx, 10);
  EXPECT_DOUBLE_EQ(t.hatch.box.minx, 20);
  // The second rectangle is figures 4 to 7, so this is the order 2, 3, 0, 1 shifted by 4.
  EXPECT_EQ(t.LoopFigures(0), (std::vector<int>{6, 7, 4, 5}));
  ASSERT_EQ(t.Click({5, 5}, 1, 0), 0);  // remove only: nothing to remove, nothing added
  ASSERT_EQ(t.Click({25, 5}, 1, 0), 1);
  EXPECT_EQ(t.hatch.GetLoopCount(), 0);
}

TEST(LoopTrace, FiltersHiddenLayersAndGuideLines) {
  Tracing t;
  AddRectangle(t.list, 0, 0, 10, 10);
  // Figure 1 is the right side; with it hidden the outline is open and no loop closes.
  t.list.GetAt(1)->SetLayer(9);
  t.services.hidden.set(9);
  EXPECT_EQ(t.Click({5, 5}), 0);
  t.services.hidden.reset();
  CBBox box;
  EXPECT_EQ(t.tracer.TraceClosedLoops(0, {5, 5}, &t.hatch, &box, 0, 0, 1, 0), 0);  // guide lines only
  // The answer 1 also shows that the two failed traces left the hatch empty, since a second click
  // in a kept loop without toggle gives 0.
  EXPECT_EQ(t.tracer.TraceClosedLoops(0, {5, 5}, &t.hatch, &box, 0, 0, 2, 0), 1);
}

// A loop past the first crossing and dead ends on the way: an inner square's
// stray line pokes towards the click, and the nearer crossing belongs to an open
// line that ends in the air.
TEST(LoopTrace, SkipsDeadEndsAndCrossingsAroundNothing) {
  Tracing t;
  // The ray runs along y = 5 and meets this line at x = 7, before the right side at x = 10.
  t.list.AddFigure(Line({7, 2}, {7, 8}));  // free-standing: no loop from it
  AddRectangle(t.list, 0, 0, 10, 10);
  t.list.AddFigure(Line({10, 3}, {8, 3}));  // a spur into the region
  ASSERT_EQ(t.Click({5, 5}), 1);
  // The rectangle is figures 1 to 4 here. The spur, figure 5, is absent, and the right side it
  // touches at (10, 3) is still one piece.
  EXPECT_EQ(t.LoopFigures(0), (std::vector<int>{3, 4, 1, 2}));
}

TEST(LoopTrace, AbortStopsWithNothingChanged) {
  Tracing t;
  AddRectangle(t.list, 0, 0, 10, 10);
  // Makes the services ask for a stop early in the trace; setting it to 0 further down turns that
  // off.
  t.services.abortAfter = 2;
  EXPECT_EQ(t.Click({5, 5}), 0);
  EXPECT_EQ(t.tracer.abort, 1);
  EXPECT_EQ(t.hatch.GetSegCount(), 0);
  EXPECT_EQ(t.hatch.box.IsValid(), 0);
  EXPECT_EQ(GetPickTolerance(), 2.0);
  t.services.abortAfter = 0;
  EXPECT_EQ(t.Click({5, 5}), 1);
  // The next trace clears the flag left by the stopped one, so the tracer can be used again.
  EXPECT_EQ(t.tracer.abort, 0);
}

TEST(LoopTrace, NodeOrderAndMatching) {
  auto node = [](double ahead, double turn) {
    CTraceNode n;
    n.ahead = ahead;
    n.turn = turn;
    return n;
  };
  CTraceNodeList list;
  for (const CTraceNode& n : {node(5, 1), node(2, -1), node(1, -0.5), node(7, 0), node(2 + 1e-6, -2), node(5, 1)}) {
    InsertNodeSorted(list, n);
  }
  std::vector<std::pair<double, double>> order;
  for (const CTraceNode& n : list) order.emplace_back(n.ahead, n.turn);
  // Negative turns come first, the nearest ahead leading, then the zero turn, then the positive
  // ones, which puts 5 behind 7. The values 2 and 2.000001 count as equally far ahead, so the turn
  // decides and -2 precedes -1. The two equal nodes are both kept.
  EXPECT_EQ(order,
            (std::vector<std::pair<double, double>>{{1, -0.5}, {2 + 1e-6, -2}, {2, -1}, {7, 0}, {5, 1}, {5, 1}}));

  CTraceNode v;
  v.from = 3;
  v.to = 4;
  v.inDir = 1;
  v.outDir = 0;
  v.point = {1, 1};
  CTraceNodeList visited{v};
  CTraceNode same = v;
  same.point = {1 + 1e-6, 1};
  // Points 1e-6 apart are one node, while the distance of 0.001 tried at the end makes two.
  EXPECT_EQ(FindNode(visited, same), 0);
  CTraceNode back = v;
  back.from = 4;
  back.to = 3;
  back.outDir = 1;  // the same passage walked the other way
  EXPECT_EQ(FindNode(visited, back), 0);
  // Swapping from and to is not enough: with outDir back at 0 the node is another passage and is
  // not found.
  back.outDir = 0;
  EXPECT_EQ(FindNode(visited, back), -1);
  same.point = {1.001, 1};
  EXPECT_EQ(FindNode(visited, same), -1);
}

// ---- loops against an independent arrangement ----

struct FaceCase {
  // One drawing of straight lines with the clicks to try on it. An empty ring means that no loop
  // is expected around the click.
  int seed = 0;
  std::vector<std::pair<CDPoint, CDPoint>> lines;
  struct Click {
    CDPoint p;
    std::vector<CDPoint> ring;
  };
  std::vector<Click> clicks;
};

// Reads one record per row: case with a seed, line with four coordinates, click with a point, a
// corner count and the corners. The row "click 5 5 3 0 0 9 0 9 9" gives the point (5, 5) and a
// ring of three corners. Lines and clicks belong to the latest case; those before the first case
// and rows of other kinds are skipped.
std::vector<FaceCase> ReadFaceCases() {
  const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/figures/faces.txt";
  std::ifstream in(path);
  std::vector<FaceCase> cases;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    std::string kind;
    row >> kind;
    if (kind == "case") {
      cases.emplace_back();
      row >> cases.back().seed;
    } else if (kind == "line" && !cases.empty()) {
      CDPoint a, b;
      row >> a.x >> a.y >> b.x >> b.y;
      cases.back().lines.emplace_back(a, b);
    } else if (kind == "click" && !cases.empty()) {
      FaceCase::Click c;
      int n = 0;
      row >> c.p.x >> c.p.y >> n;
      for (int i = 0; i < n; ++i) {
        CDPoint v;
        row >> v.x >> v.y;
        c.ring.push_back(v);
      }
      cases.back().clicks.push_back(c);
    }
  }
  // This records the failure without stopping, so the caller still receives the empty list.
  if (cases.empty()) ADD_FAILURE() << path << " is missing or empty: run tools/figures/gen_faces.py";
  return cases;
}

// The corners of the loop: where each piece starts (a piece that starts at its line's
// own end starts at that end).
std::vector<CDPoint> LoopCorners(const Tracing& t) {
  std::vector<CDPoint> out;
  for (int i = 0; i < t.hatch.GetSegCount(); ++i) {
    const CBoundarySeg& s = t.hatch.GetSeg(i);
    // The cast holds because the face test fills its list with lines only.
    const auto* line = static_cast<const CFigLine*>(t.list.GetAt(s.index));
    // A piece without hasStart that walks the line (0, 0)-(10, 0) in reverse starts at (10, 0).
    out.push_back(s.hasStart ? s.pt1 : (s.reverse ? line->m_end : line->m_start));
  }
  return out;
}

// The trace may begin at another corner than the file or run the other way round, so both lists
// are sorted and compared as sets of points. They are taken by value because sorting changes them.
bool SamePoints(std::vector<CDPoint> a, std::vector<CDPoint> b) {
  if (a.size() != b.size()) return false;
  // For x values within 1e-6 of each other y decides, so rounding in x does not swap two corners
  // on one vertical line.
  auto less = [](CDPoint p, CDPoint q) { return p.x < q.x - 1e-6 || (std::abs(p.x - q.x) <= 1e-6 && p.y < q.y); };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::abs(a[i].x - b[i].x) > 1e-6 || std::abs(a[i].y - b[i].y) > 1e-6) return false;
  }
  return true;
}

TEST(LoopTrace, LoopIsTheOuterRingOfTheClickedFace) {
  int loops = 0, empty = 0;
  for (const FaceCase& c : ReadFaceCases()) {
    for (const FaceCase::Click& click : c.clicks) {
      // Each click gets a new fixture, because a loop kept from an earlier click in the same
      // region would turn the answer into 0.
      Tracing t;
      for (const auto& [a, b] : c.lines) t.list.AddFigure(Line(a, b));
      const int found = t.Click(click.p);
      if (click.ring.empty()) {
        EXPECT_EQ(found, 0) << "case " << c.seed << " click " << click.p.x << " " << click.p.y;
        ++empty;
        continue;
      }
      ++loops;
      ASSERT_EQ(found, 1) << "case " << c.seed << " click " << click.p.x << " " << click.p.y;
      EXPECT_TRUE(SamePoints(LoopCorners(t), click.ring))
          << "case " << c.seed << " click " << click.p.x << " " << click.p.y;
      EXPECT_EQ(t.hatch.ContainsPoint(click.p), 1) << "case " << c.seed;
    }
  }
  // Lower limits for both kinds of click, so that a data file with few cases cannot pass
  // unnoticed.
  EXPECT_GT(loops, 50);
  EXPECT_GT(empty, 10);
}

// ---- a long loop on a small stack ----

void* TraceLongLoop(void* arg) {
  auto* result = static_cast<int*>(arg);
  Tracing t;
  constexpr int kSides = 5000;
  std::vector<CDPoint> corners;
  for (int i = 0; i < kSides; ++i) {
    // The sides are about 1.26 long, shorter than the pick tolerance of 2.0, so neighbouring
    // corners have to be told apart more finely for all 5000 pieces to appear.
    const double a = 2 * std::numbers::pi * i / kSides;
    corners.emplace_back(1000 * std::cos(a), 1000 * std::sin(a));
  }
  // The modulo joins the last corner to the first. The click is off centre, so its ray at y = 0.25
  // meets the first side between its ends and not at the corner (1000, 0).
  for (int i = 0; i < kSides; ++i) t.list.AddFigure(Line(corners[i], corners[(i + 1) % kSides]));
  *result = t.Click({0.5, 0.25}) == 1 ? t.hatch.GetSegCount() : -1;
  return nullptr;
}

TEST(LoopTrace, FiveThousandPieceLoopOnASmallStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 KiB shared among 5000 pieces leaves about 52 bytes each, too little for a nested call per
  // piece.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  int pieces = 0;
  ASSERT_EQ(pthread_create(&thread, &attr, &TraceLongLoop, &pieces), 0);
  // The join comes before pieces is read, as the thread writes to it until it ends.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(pieces, 5000);
}

}  // namespace
