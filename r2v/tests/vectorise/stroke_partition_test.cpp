#include "vectorise/stroke_partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "database/block_pool.h"
#include "tests/test_support.h"

namespace {

using PixelPoints = std::vector<std::pair<int, int>>;

std::vector<std::int16_t> Partition(const PixelPoints& pts, int tolerance) {
  std::vector<std::uint16_t> x, y;
  for (auto [px, py] : pts) {
    x.push_back(static_cast<std::uint16_t>(px));
    y.push_back(static_cast<std::uint16_t>(py));
  }
  std::vector<std::int16_t> breaks(pts.size() + 1, 99);
  PRTITION(breaks.data(), x.data(), y.data(), static_cast<int>(pts.size()), tolerance);
  breaks.resize(static_cast<std::size_t>(std::find(breaks.begin(), breaks.end(), -1) - breaks.begin()));
  return breaks;
}

using Partitions = VrEngineTest;

TEST_F(Partitions, SplitsAtTheFarthestPointUntilWithinTolerance) {
  // Within 1 pixel of the chord everywhere: one stretch.
  EXPECT_EQ(Partition({{0, 0}, {5, 1}, {10, 1}, {15, 0}, {20, 1}, {25, 0}}, 2), (std::vector<std::int16_t>{0, 5}));
  // An L: split at its corner; a zig-zag: split at each turn.
  EXPECT_EQ(Partition({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}, 2), (std::vector<std::int16_t>{0, 2, 4}));
  EXPECT_EQ(Partition({{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}}, 2), (std::vector<std::int16_t>{0, 1, 2, 3, 4}));
  // Two points deviating equally: the later one is the split.
  EXPECT_EQ(Partition({{0, 0}, {5, 5}, {10, 5}, {15, 0}}, 3), (std::vector<std::int16_t>{0, 2, 3}));
  // A closed stroke has a chord of length 0 and stays one stretch.
  EXPECT_EQ(Partition({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 2), (std::vector<std::int16_t>{0, 3}));
  EXPECT_EQ(Partition({{7, 7}}, 2), (std::vector<std::int16_t>{0}));
  EXPECT_EQ(Partition({}, 2), (std::vector<std::int16_t>{}));
}

TEST_F(Partitions, ToleranceOfZeroStillEnds) {
  // PixelPoints on the chord deviate by 0, which is not below a tolerance of 0; the
  // partition must still end instead of splitting at the chord's own end forever.
  EXPECT_EQ(Partition({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0), (std::vector<std::int16_t>{0, 3}));
  EXPECT_EQ(Partition({{0, 0}, {5, 0}, {5, 5}}, 0), (std::vector<std::int16_t>{0, 1, 2}));
}

TEST_F(Partitions, MaxChordDeviationTruncatesTheDistance) {
  const std::uint16_t x[] = {0, 3, 10};
  const std::uint16_t y[] = {0, 4, 10};
  int d = -1, m = -1;
  vrMaxChordDeviation(0, 2, x, y, &d, &m);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 0);  // |4*10 - 10*3| / sqrt(200) = 0.707
  const std::uint16_t same[] = {4, 9, 4};
  vrMaxChordDeviation(0, 2, same, same, &d, &m);
  EXPECT_EQ(d, 0);
}

TEST_F(Partitions, SegmentsRunBetweenBreakpoints) {
  const std::uint16_t x[] = {0, 5, 10, 10, 10};
  const std::uint16_t y[] = {0, 0, 0, 5, 10};
  VrSegment segments[5];
  vrPartitionToSegments(2, segments, x, y, 5);
  EXPECT_EQ(segments[0].sx, 0);
  EXPECT_EQ(segments[0].ex, 10);
  EXPECT_EQ(segments[0].ey, 0);
  EXPECT_EQ(segments[1].sx, 10);
  EXPECT_EQ(segments[1].ey, 10);
  EXPECT_EQ(segments[2].sx, VR_SEGMENT_END);
}

// Pieces of a stroke: each a run of pixels with its segment from the run's first to its
// last pixel.
class Merging : public VrEngineTest {
 protected:
  void TearDown() override {
    for (VrPiece* p : pieces_) {
      if (p != nullptr && p != VR_PIECES_END) vrFree(p);
    }
    VrEngineTest::TearDown();
  }
  void AddPiece(const PixelPoints& pixels) {
    if (!pieces_.empty()) pieces_.pop_back();
    auto* piece = static_cast<VrPiece*>(vrCalloc(1, sizeof(VrPiece)));
    piece->kind = VR_PIECE_LINE;
    for (auto [x, y] : pixels)
      Add_regres_point(&piece->regres, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
    pieces_.push_back(piece);
    pieces_.push_back(VR_PIECES_END);
    segments_.push_back(
        {static_cast<std::uint16_t>(pixels.front().first), static_cast<std::uint16_t>(pixels.front().second),
         static_cast<std::uint16_t>(pixels.back().first), static_cast<std::uint16_t>(pixels.back().second)});
  }
  std::vector<VrPiece*> Survivors() {
    std::vector<VrPiece*> out;
    for (VrPiece* p : pieces_) {
      if (p != nullptr && p != VR_PIECES_END) out.push_back(p);
    }
    return out;
  }
  void MergeArcs() {
    segments_.push_back({VR_SEGMENT_END, 0, 0, 0});
    vrMergePiecesArcs(&scratch_, segments_.data(), pieces_.data());
  }

  std::vector<VrPiece*> pieces_;
  std::vector<VrSegment> segments_;
  V_Regres scratch_{};
};

PixelPoints Arc(double cx, double cy, double r, int from_deg, int to_deg, double wobble = 0) {
  PixelPoints out;
  for (int a = from_deg; a < to_deg; ++a) {
    const double rr = r + (a % 2 ? wobble : -wobble), t = a * M_PI / 180;
    out.emplace_back(static_cast<int>(std::lround(cx + rr * std::cos(t))),
                     static_cast<int>(std::lround(cy + rr * std::sin(t))));
  }
  return out;
}

TEST_F(Merging, WobblyStraightStrokeBecomesOneLine) {
  // Runs of ten pixels alternating between rows 50 and 51: one line through y = 50.5.
  PixelPoints all;
  for (int k = 0; k < 8; ++k) {
    PixelPoints run;
    for (int x = 10 * k; x < 10 * k + 10; ++x) run.emplace_back(x, 50 + k % 2);
    all.insert(all.end(), run.begin(), run.end());
    AddPiece(run);
  }
  MergeArcs();
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind, VR_PIECE_LINE);
  EXPECT_EQ(left[0]->regres.count, 80);
  EXPECT_EQ(left[0]->fit[0], 40);  // (3160 + 40) / 80
  EXPECT_EQ(left[0]->fit[1], 51);  // the mean 50.5 rounded: (4040 + 40) / 80
  EXPECT_EQ(static_cast<std::int16_t>(left[0]->fit[2] & 0xFFFF), 32767);
  EXPECT_LE(std::abs(static_cast<std::int16_t>(left[0]->fit[2] >> 16)), 200);
  EXPECT_EQ(segments_[0].sx, 0);
  EXPECT_EQ(segments_[0].ex, 79);
  EXPECT_EQ(segments_[0].ey, 51);
}

TEST_F(Merging, CircularStrokeBecomesOneArcWithItsCentreAndRadius) {
  for (int a = 0; a < 180; a += 30) AddPiece(Arc(300, 300, 100, a, a + 30, 0.4));
  MergeArcs();
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind, VR_PIECE_ARC);
  EXPECT_EQ(left[0]->fit[0], 300);
  EXPECT_EQ(left[0]->fit[1], 300);
  EXPECT_EQ(left[0]->fit[2], 100);
  EXPECT_EQ(left[0]->regres.count, 180);
}

TEST_F(Merging, PixelsExactlyOnACircleNeverMakeAnArc) {
  AddPiece({{105, 100}, {104, 103}, {103, 104}, {100, 105}});
  AddPiece({{97, 104}, {96, 103}, {95, 100}});
  MergeArcs();
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->kind, VR_PIECE_LINE);
  EXPECT_EQ(left[1]->kind, VR_PIECE_LINE);
}

TEST_F(Merging, ShallowArcBecomesALineLikeArc) {
  // 16 degrees of a radius-200 circle bulge by 2 pixels: a circle, whose pixels also lie
  // within one pixel RMS of a line. It keeps the circle of its joint fit.
  AddPiece(Arc(1000, 1000, 200, 0, 8));
  AddPiece(Arc(1000, 1000, 200, 8, 16));
  MergeArcs();
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind, VR_PIECE_LINE_ARC);
  Circle_fit_result circle{};
  Fit_regres_circle(&left[0]->regres, 0, &circle);
  EXPECT_EQ(left[0]->fit[0], circle.x);
  EXPECT_EQ(left[0]->fit[1], circle.y);
  EXPECT_EQ(left[0]->fit[2], circle.r);
}

TEST_F(Merging, FailingPieceStartsTheNextArcAttempt) {
  // An arc, then a long straight run far off its circle, then another arc.
  AddPiece(Arc(300, 300, 100, 0, 40, 0.4));
  AddPiece(Arc(300, 300, 100, 40, 80, 0.4));
  PixelPoints straight;
  for (int x = 500; x < 700; ++x) straight.emplace_back(x, 900);
  AddPiece(straight);
  AddPiece(Arc(1000, 300, 150, 0, 40, 0.4));
  AddPiece(Arc(1000, 300, 150, 40, 80, 0.4));
  MergeArcs();
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0]->kind, VR_PIECE_ARC);
  EXPECT_EQ(left[0]->fit[2], 100);
  EXPECT_EQ(left[1]->kind, VR_PIECE_LINE);
  EXPECT_EQ(left[1]->fit[1], 900);
  EXPECT_EQ(left[2]->kind, VR_PIECE_ARC);
  EXPECT_EQ(left[2]->fit[0], 1000);
  EXPECT_NEAR(left[2]->fit[2], 150, 1);  // the rounded pixels pull the radius in
  EXPECT_EQ(pieces_[1], nullptr);
  EXPECT_EQ(pieces_[4], nullptr);
}

TEST_F(Merging, LineRunsStopAtArcs) {
  // Five collinear pieces, the middle one an arc: the lines merge on either side only.
  for (int k = 0; k < 5; ++k) {
    PixelPoints p;
    for (int x = 50 * k; x < 50 * (k + 1); ++x) p.emplace_back(x, 10);
    AddPiece(p);
  }
  pieces_[2]->kind = VR_PIECE_ARC;
  segments_.push_back({VR_SEGMENT_END, 0, 0, 0});
  vrMergePiecesLines(&scratch_, segments_.data(), pieces_.data());
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0]->regres.count, 100);
  EXPECT_EQ(left[1]->kind, VR_PIECE_ARC);
  EXPECT_EQ(left[2]->regres.count, 100);
  EXPECT_EQ(segments_[0].ex, 99);
}

TEST_F(Merging, LinesOnlyMergeWhileTheJointFitStaysWithinAPixel) {
  PixelPoints a, b, c;
  for (int x = 0; x < 50; ++x) a.emplace_back(x, 10);
  for (int x = 50; x < 100; ++x) b.emplace_back(x, 10);
  for (int y = 11; y < 60; ++y) c.emplace_back(99, y);  // a corner: no further merging
  AddPiece(a);
  AddPiece(b);
  AddPiece(c);
  segments_.push_back({VR_SEGMENT_END, 0, 0, 0});
  vrMergePiecesLines(&scratch_, segments_.data(), pieces_.data());
  const std::vector<VrPiece*> left = Survivors();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->regres.count, 100);
  EXPECT_EQ(left[0]->fit[0], 50);  // (4950 + 50) / 100
  EXPECT_EQ(left[0]->fit[1], 10);
  EXPECT_EQ(left[1]->fit[2] & 0xFFFF, 0);
  EXPECT_EQ(left[1]->fit[2] >> 16, 32767);
  EXPECT_EQ(segments_[0].ex, 99);
}

TEST_F(Merging, AShortArcBetweenTwoLinesOfOneStrokeGoesIntoTheLine) {
  // A straight stroke 6 pixels wide (half width 30 tenths) whose centre bends by a pixel over
  // a few pixels, fitted there as an arc: with the line after it, it is one line. A longer
  // arc, a corner after it, or no stroke width to hold the vertices to keeps the arc.
  struct Case {
    int arc_points;
    bool corner;
    std::int32_t half_width;
    std::size_t pieces_left;
  };
  for (const Case c : {Case{10, false, 30, 1}, Case{20, false, 30, 3}, Case{10, true, 30, 3}, Case{10, false, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << c.arc_points << " arc points, corner " << c.corner << ", half width "
                                    << c.half_width);
    for (VrPiece* p : pieces_) {
      if (p != nullptr && p != VR_PIECES_END) vrFree(p);
    }
    pieces_.clear();
    segments_.clear();
    PixelPoints before, wiggle, after;
    for (int y = 0; y < 200; ++y) before.emplace_back(40, y);
    for (int k = 0; k < c.arc_points; ++k) wiggle.emplace_back(k > 0 && k + 1 < c.arc_points ? 41 : 40, 200 + k);
    const int from = 200 + c.arc_points;
    for (int k = 0; k < 200; ++k) after.push_back(c.corner ? std::pair{40 + k, from} : std::pair{40, from + k});
    AddPiece(before);
    AddPiece(wiggle);
    AddPiece(after);
    pieces_[1]->kind = VR_PIECE_ARC;
    segments_.push_back({VR_SEGMENT_END, 0, 0, 0});
    vrMergePiecesLines(&scratch_, segments_.data(), pieces_.data(), c.half_width);
    const std::vector<VrPiece*> left = Survivors();
    ASSERT_EQ(left.size(), c.pieces_left);
    if (c.pieces_left == 1) {
      EXPECT_EQ(left[0]->kind, VR_PIECE_LINE);
      EXPECT_EQ(left[0]->regres.count, 400 + c.arc_points);
      EXPECT_EQ(segments_[0].ey, from + 199);
    } else {
      EXPECT_EQ(left[1]->kind, VR_PIECE_ARC);
    }
  }
}

TEST_F(Merging, AnEndHookGoesIntoItsLineOnlyAtTheStrokesEnd) {
  // A line down x = 40 and after it a short piece to (40 + dx, 200 + dy), too far off for the
  // line's own merge, on a stroke 6 pixels wide (half width 30 tenths): a hook of the end cap
  // within a stroke width of the line's course goes into the line, which ends where the hook's
  // end falls on it. A hook off by more than the width, one longer than one and a half widths,
  // or one at a cut in the link's point list instead of its end stays.
  struct Case {
    int dx, dy;
    bool at_end;
    bool merged;
  };
  for (const Case c : {Case{5, 4, true, true}, Case{-5, 6, true, true}, Case{7, 2, true, false},
                       Case{-5, 8, true, false}, Case{5, 4, false, false}}) {
    SCOPED_TRACE(testing::Message() << "hook to " << c.dx << "," << c.dy << (c.at_end ? " at the end" : " at a cut"));
    for (VrPiece* p : pieces_) {
      if (p != nullptr && p != VR_PIECES_END) vrFree(p);
    }
    pieces_.clear();
    segments_.clear();
    PixelPoints line, hook;
    for (int y = 0; y <= 200; ++y) line.emplace_back(40, y);
    const int steps = std::max(std::abs(c.dx), c.dy);
    for (int k = 0; k <= steps; ++k) hook.emplace_back(40 + c.dx * k / steps, 200 + c.dy * k / steps);
    AddPiece(line);
    AddPiece(hook);
    segments_.push_back({VR_SEGMENT_END, 0, 0, 0});
    vrMergePiecesLines(&scratch_, segments_.data(), pieces_.data(), 30);
    vrMergeEndHooks(segments_.data(), pieces_.data(), 30, true, c.at_end);
    ASSERT_EQ(Survivors().size(), c.merged ? 1u : 2u);
    if (c.merged) {
      EXPECT_EQ(segments_[0].ex, 40);
      EXPECT_EQ(segments_[0].ey, 200 + c.dy);
    }
  }
}

}  // namespace
