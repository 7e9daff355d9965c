// Promotion of composed records into the topology, dash patterns, and the final choice
// between composed records and their pieces, on small hand-built databases.
#include "finish/promotion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "rastkit/kitalloc.h"
#include "database/engine_context.h"
#include "database_builder.h"
#include "tests/desegment/desegment_test_support.h"
#include "finish/line_styles.h"
#include "tests/test_support.h"

namespace vrtest {
namespace {

void RecogniseStyles() {}

class Promotion : public VrEngineTest {
 protected:
  // The topology holds no dead records and the check reports nothing but the two null
  // junctions of each split piece of a dash pattern (they are made without junctions). A
  // junction a record passes through (listing it twice without being one of its ends) is
  // allowed.
  static void ExpectConsistent(const std::vector<V_Record*>& split_pieces = {}) {
    for (const std::string& p : TopologyProblems()) {
      const bool allowed = p.find("does not point back") != std::string::npos ||
                           (!split_pieces.empty() && p.find("names a dead or missing junction") != std::string::npos);
      EXPECT_TRUE(allowed) << p;
    }
    std::vector<std::string> want;
    for (V_Record* piece : split_pieces) {
      for (const char* end : {"start", "end"}) {
        char line[100];
        std::snprintf(line, sizeof line, "DBG: link %p points to null %s junction\n", static_cast<void*>(piece), end);
        want.push_back(line);
      }
    }
    std::vector<std::string> reports = CheckFindings();
    std::sort(want.begin(), want.end());
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, want);
  }
};

int Count(const std::vector<V_Record*>& links, V_Record* r) {
  return static_cast<int>(std::count(links.begin(), links.end(), r));
}

// A composed line along y = 50 over pieces [x0, x1], each between two blobs of its own.
V_Record* DashedLine(DbBuilder& db, const std::vector<std::pair<int, int>>& dashes) {
  std::vector<V_Record*> pieces;
  for (auto [x0, x1] : dashes) pieces.push_back(db.Line(db.Blob(x0, 50), db.Blob(x1, 50), {x0, 50}, {x1, 50}));
  return db.Compose(V_COMPOSED_LINE, pieces);
}

// A composed line a-b-c along y = 10 over two pieces.
struct TwoPieces {
  V_Record *a, *b, *c, *p1, *p2, *line;
};
TwoPieces TwoPieceLine(DbBuilder& db, bool node_in_middle) {
  TwoPieces t;
  t.a = db.Blob(10, 10);
  t.b = node_in_middle ? db.Node(60, 10) : db.Blob(60, 10);
  t.c = db.Blob(110, 10);
  t.p1 = db.Line(t.a, t.b, {10, 10}, {60, 10});
  t.p2 = db.Line(t.b, t.c, {60, 10}, {110, 10});
  t.line = db.Compose(V_COMPOSED_LINE, {t.p1, t.p2});
  return t;
}

std::vector<std::pair<int, int>> Dashes(int from, int count, int dash, int gap) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < count; ++i) out.emplace_back(from + i * (dash + gap), from + i * (dash + gap) + dash);
  return out;
}

TEST_F(Promotion, OwnersTakeThePlacesOfTheirPieces) {
  DbBuilder db;
  // A composed line a-b-c with a node in the middle, a closed composed arc and a plain line.
  const auto [a, b, c, p1, p2, line] = TwoPieceLine(db, true);
  V_Record* plain = db.Line(c, db.Blob(110, 90), {110, 10}, {110, 90});
  // Arcs run from the larger to the smaller angle; this one leaves 20 degrees (35 px) open.
  const Px centre{300, 300};
  V_Record* j0 = db.Blob(0, 0);
  V_Record* j1 = db.Blob(0, 0);
  V_Record* j2 = db.Blob(0, 0);
  V_Record* q1 = db.Arc(j0, j1, centre, 100, 340, 170, 10, V_ARC);
  V_Record* q2 = db.Arc(j1, j2, centre, 100, 170, 0, 10, V_ARC);
  V_Record* circle = db.Compose(V_COMPOSED_ARC, {q1, q2});

  PromoteAlignments(nullptr);

  EXPECT_EQ(V_Type(b), V_BLOB);
  EXPECT_EQ(V_Type(line), V_LINE);
  EXPECT_EQ(V_Type(circle), V_CIRCLE);
  EXPECT_FALSE(V_Is_owned(line));
  EXPECT_EQ(RecordsOfType(V_LINE), (std::vector<V_Record*>{line, plain}));
  EXPECT_TRUE(RecordsOfType(V_ARC).empty());
  EXPECT_EQ(Links(a), (std::vector<V_Record*>{line}));
  EXPECT_EQ(Links(b), (std::vector<V_Record*>{line, line}));  // passes through
  EXPECT_EQ(Links(c), (std::vector<V_Record*>{plain, line}));
  // The closed circle starts and ends at j0; j1 and j2 lie on its way.
  EXPECT_EQ(circle->u.link.end_junction, j0);
  EXPECT_EQ(V_End_point(circle).x, V_Start_point(circle).x);
  EXPECT_EQ(V_End_point(circle).y, V_Start_point(circle).y);
  for (V_Record* j : {j0, j1, j2}) EXPECT_EQ(Links(j), (std::vector<V_Record*>{circle, circle}));
  ExpectConsistent();
}

TEST_F(Promotion, ArcsCloseWhenTheirOpenPartIsAtMost100Pixels) {
  struct Case {
    double open_degrees;  // radius 1000: 5.6 degrees leave 97.7 px, 5.9 leave 103 px
    int type;
  };
  for (const Case& c : {Case{5.6, V_CIRCLE}, Case{5.9, V_ARC}}) {
    SCOPED_TRACE(c.open_degrees);
    DbBuilder db;
    V_Record* s = db.Blob(0, 0);
    V_Record* e = db.Blob(0, 0);
    V_Record* arc = db.Compose(V_COMPOSED_ARC, {db.Arc(s, e, {1500, 1500}, 1000, 360 - c.open_degrees, 0)});
    PromoteAlignments(nullptr);
    EXPECT_EQ(V_Type(arc), c.type);
    // A circle starts and ends at s and passes e; an arc ends at both.
    const std::vector<V_Record*> want =
        c.type == V_CIRCLE ? std::vector<V_Record*>{arc, arc} : std::vector<V_Record*>{arc};
    EXPECT_EQ(Links(s), want);
    EXPECT_EQ(Links(e), want);
    ExpectConsistent();
  }
}

TEST_F(Promotion, TooManyOwnedPiecesOrOwnersAtOneBlobEndTheJob) {
  struct Case {
    const char* message;
    int pieces;
    int owners_per_piece;
  };
  for (const Case& c : {Case{"promote alignments line list overflow", 1025, 1},
                        Case{"promote alignments owner list overflow", 257, 4}}) {
    SCOPED_TRACE(c.message);
    DbBuilder db;
    V_Record* hub = db.Blob(500, 500);
    std::vector<V_Record*> owners;
    for (int i = 0; i < c.pieces; ++i) {
      V_Record* piece = db.Line(hub, db.Blob(510, 500), {500, 500}, {510, 500});
      for (int k = 0; k < c.owners_per_piece; ++k) {
        if (c.owners_per_piece == 1 && !owners.empty()) {
          DbBuilder::AddOwner(piece, owners.front());
          continue;
        }
        V_Record* owner = V_Create_record(V_COMPOSED_LINE);
        V_Link_record(owner);
        owners.push_back(owner);
        DbBuilder::AddOwner(piece, owner);
      }
    }
    try {
      PromoteAlignments(nullptr);
      ADD_FAILURE() << "no failure";
    } catch (const VrFatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(VrContext().job_error_code, 7);
  }
}

struct Piece {
  int sx, ex;
  int cls;
  bool operator==(const Piece&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "[" << p.sx << ", " << p.ex << "] class " << p.cls;
}

TEST_F(Promotion, DashPatternsMarkOrSplitComposedLines) {
  std::vector<std::pair<int, int>> long_first = Dashes(120, 6, 20, 10);
  long_first.insert(long_first.begin(), {10, 110});
  std::vector<std::pair<int, int>> two_pairs = Dashes(10, 2, 20, 10);
  two_pairs.emplace_back(70, 170);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> dashes;
    bool callback;
    int owner_class;
    std::vector<Piece> pieces;  // the lines besides the owner
  };
  const Case cases[] = {
      {"dashes of 20, gaps of 10", Dashes(10, 6, 20, 10), true, 1, {}},
      {"the same without analysis", Dashes(10, 6, 20, 10), false, 0, {}},
      // The solid stretch ends one period (dash + gap) before the first dash.
      {"a solid stretch of 100 first", long_first, true, 255, {{10, 90, 0}, {90, 290, 1}}},
      {"two regular pairs only", two_pairs, true, 0, {}},
      {"dashes of 8 are too short", Dashes(10, 6, 8, 5), true, 0, {}},
      {"gaps more than twice the dash", Dashes(10, 6, 12, 25), true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbBuilder db;
    V_Record* owner = DashedLine(db, c.dashes);
    PromoteAlignments(c.callback ? RecogniseStyles : nullptr);
    EXPECT_EQ(owner->cls, c.owner_class);
    std::vector<Piece> pieces;
    std::vector<V_Record*> split;
    for (V_Record* r : RecordsOfType(V_LINE)) {
      if (r == owner) continue;
      split.push_back(r);
      pieces.push_back({V_Start_point(r).x, V_End_point(r).x, r->cls});
      EXPECT_EQ(V_Start_point(r).y, 50);
      EXPECT_EQ(r->u.link.start_junction, nullptr);
      EXPECT_NE(r->u.link.geom.line.dx, 0);
      EXPECT_EQ(r->u.link.geom.line.dy, 0);
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& p, const Piece& q) { return p.sx < q.sx; });
    EXPECT_EQ(pieces, c.pieces);
    // Split pieces have no junctions: the check reports exactly them.
    ExpectConsistent(split);
  }
}

// Arc pieces of the circle about (500, 500), radius 200, each from angle a0 down to a1.
// Chains list the newest first: the ordering must chain the pieces from the owner's start.
V_Record* DashedArc(DbBuilder& db, const std::vector<std::pair<double, double>>& pieces) {
  std::vector<V_Record*> made;
  for (auto [a0, a1] : pieces) made.push_back(db.Arc(db.Blob(0, 0), db.Blob(0, 0), {500, 500}, 200, a0, a1));
  return db.Compose(V_COMPOSED_ARC, made);
}

TEST_F(Promotion, DashPatternsOnArcsFollowTheCircle) {
  // 20 px dashes and 10 px gaps of a radius of 200: 5.73 and 2.86 degrees.
  const double dash = 20.0 / 200 * 180 / M_PI, gap = 10.0 / 200 * 180 / M_PI;
  std::vector<std::pair<double, double>> regular;
  for (int i = 0; i < 6; ++i) regular.emplace_back(170 - i * (dash + gap), 170 - i * (dash + gap) - dash);
  std::vector<std::pair<double, double>> long_first = regular;
  long_first.insert(long_first.begin(), {200, 170 + gap});
  for (const auto& [name, pieces, owner_class, split] :
       {std::tuple{"regular", regular, 1, 0}, std::tuple{"a long first stretch", long_first, 255, 2}}) {
    SCOPED_TRACE(name);
    DbBuilder db;
    V_Record* owner = DashedArc(db, pieces);
    PromoteAlignments(RecogniseStyles);
    EXPECT_EQ(owner->cls, owner_class);
    std::vector<V_Record*> arcs = RecordsOfType(V_ARC);
    arcs.erase(std::remove(arcs.begin(), arcs.end(), owner), arcs.end());
    ASSERT_EQ(static_cast<int>(arcs.size()), split);
    for (V_Record* arc : arcs) {
      // Split pieces lie on the owner's circle.
      for (VrPoint p : {V_Start_point(arc), V_End_point(arc)}) {
        EXPECT_NEAR(std::hypot(p.x - 500, p.y - 500), 200, 1.5);
      }
      EXPECT_EQ(arc->u.link.geom.circle.r, 200);
    }
    if (split == 2) {
      // The solid piece runs from the owner's start to one period before the first dash.
      std::sort(arcs.begin(), arcs.end(), [](V_Record* p, V_Record* q) { return p->cls < q->cls; });
      EXPECT_EQ(arcs[0]->cls, 0);
      EXPECT_EQ(V_Start_point(arcs[0]).x, V_Start_point(owner).x);
      EXPECT_EQ(V_Start_point(arcs[0]).y, V_Start_point(owner).y);
      EXPECT_EQ(V_End_point(arcs[0]).x, V_Start_point(arcs[1]).x);
      const double stop = std::atan2(V_End_point(arcs[0]).y - 500.0, V_End_point(arcs[0]).x - 500.0) * 180 / M_PI;
      EXPECT_NEAR(stop, 170 + 30.0 / 200 * 180 / M_PI, 0.6);
      EXPECT_EQ(V_End_point(arcs[1]).x, V_End_point(owner).x);
    }
    ExpectConsistent(arcs);
  }
}

TEST_F(Promotion, MovesAlongTheCarrier) {
  V_Record* line = V_Create_record(V_COMPOSED_LINE);
  V_Record* circle = V_Create_record(V_COMPOSED_CIRCLE);
  circle->u.link.geom.circle = {100, 100, 50};
  struct Case {
    V_Record* owner;
    VrPoint from, point;
    int distance, direction;
    VrPoint want;
  };
  const double quarter = 50 * M_PI / 2;
  const Case cases[] = {
      {line, {0, 0}, {30, 40}, 10, +1, {36, 48}},
      {line, {0, 0}, {30, 40}, 10, -1, {24, 32}},
      {line, {0, 0}, {-3, 0}, 1, +1, {-4, 0}},
      // Angles are measured with y pointing up: forward from the right turns to smaller y.
      {circle, {0, 0}, {150, 100}, static_cast<int>(std::lround(quarter)), +1, {100, 50}},
      {circle, {0, 0}, {150, 100}, static_cast<int>(std::lround(quarter)), -1, {100, 150}},
      {circle, {0, 0}, {150, 100}, static_cast<int>(std::lround(2 * quarter)), +1, {50, 100}},
      {circle, {0, 0}, {100, 50}, static_cast<int>(std::lround(quarter)), +1, {50, 100}},
  };
  for (const Case& c : cases) {
    const VrPoint p = MoveAlongCarrier(c.from, c.point, c.distance, c.direction, c.owner);
    EXPECT_EQ(p.x, c.want.x) << c.point.x << "," << c.point.y << " by " << c.distance * c.direction;
    EXPECT_EQ(p.y, c.want.y) << c.point.x << "," << c.point.y << " by " << c.distance * c.direction;
  }
  V_Free_record(line);
  V_Free_record(circle);
}

TEST_F(Promotion, MembersAreDroppedWhenTheirListCannotGrow) {
  DbBuilder db;
  V_Record* owner = DashedLine(db, Dashes(10, 6, 20, 10));
  KitFailAllocationsAfter(0);
  PromoteAlignments(RecogniseStyles);
  KitFailAllocationsAfter(-1);
  EXPECT_EQ(owner->cls, 0);
  EXPECT_EQ(RecordsOfType(V_LINE), (std::vector<V_Record*>{owner}));
  ExpectConsistent();
}

// --- Composition ------------------------------------------------------------------------

TEST_F(Promotion, CompositionKeepsComposedRecordsOrPieces) {
  for (int keep_composed : {1, 0}) {
    SCOPED_TRACE(keep_composed);
    DbBuilder db;
    const auto [a, b, c, p1, p2, composed] = TwoPieceLine(db, false);
    V_Record* q1 = db.Arc(a, c, {60, 200}, 190, 290, 250);
    V_Record* arc = db.Compose(V_COMPOSED_ARC, {q1});
    V_Record* free_line = db.Line(c, db.Blob(110, 90), {110, 10}, {110, 90});
    V_Record* line_arc = db.Line(a, db.Blob(10, 90), {10, 10}, {10, 90}, 10, V_LINE_ARC);
    V_Record* curve = db.Curve(b, db.Blob(60, 90), {{60, 10}, {65, 50}, {60, 90}});
    db.Convert();

    ComposeSegments(keep_composed);

    std::vector<V_Record*> lines = RecordsOfType(V_LINE);
    std::sort(lines.begin(), lines.end());
    std::vector<V_Record*> want_lines = keep_composed ? std::vector<V_Record*>{composed, free_line, line_arc}
                                                      : std::vector<V_Record*>{p1, p2, free_line, line_arc};
    std::sort(want_lines.begin(), want_lines.end());
    EXPECT_EQ(lines, want_lines);
    EXPECT_EQ(RecordsOfType(V_ARC), (std::vector<V_Record*>{keep_composed ? arc : q1}));
    EXPECT_EQ(RecordsOfType(V_CURVE), (std::vector<V_Record*>{curve}));
    for (int type : {V_LINE_ARC, V_COMPOSED_LINE, V_COMPOSED_ARC}) EXPECT_TRUE(RecordsOfType(type).empty());
    for (V_Record* r : RecordsOfType(V_LINE)) {
      EXPECT_FALSE(V_Is_owned(r));
      EXPECT_EQ(r->u.xlink.owner, nullptr);
    }
    if (keep_composed) {
      EXPECT_EQ(Count(Links(b), composed), 2);
      EXPECT_EQ(Count(Links(a), composed), 1);
      EXPECT_EQ(Count(Links(a), arc), 1);
    } else {
      EXPECT_EQ(Links(a), (std::vector<V_Record*>{p1, q1, line_arc}));
    }
    ExpectConsistent();
  }
}

}  // namespace
}  // namespace vrtest
