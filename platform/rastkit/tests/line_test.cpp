// The line recogniser against lines the kit draws at several widths and angles (round caps
// reaching half a width past the ends, picked at the caps' outer points), with noise, with
// strokes crossing and touching them; and the moment fits it rests on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "rastkit/select.h"
#include "recog.h"
#include "reference.h"

using namespace rastkit_test;

namespace {

struct Page : DrawingPage {
  Page() : DrawingPage(400, 500) {}
};

struct Truth {
  double x1, y1, x2, y2;
  int width;
};

// The points half a width beyond the ends, where the caps end.
gLine Picks(const Truth& t) {
  const double len = std::hypot(t.x2 - t.x1, t.y2 - t.y1);
  const double ux = (t.x2 - t.x1) / len, uy = (t.y2 - t.y1) / len, h = t.width / 2.0;
  return {t.x1 - ux * h, t.y1 - uy * h, t.x2 + ux * h, t.y2 + uy * h};
}

// Fitted ends are whole pixels pulled in from the stroke's outermost rows by half the
// reported width, which is the stroke plus one: within 1.5 pixels of the truth. The width is the most
// frequent run length across the rows (or columns) plus one, projected across the line: a
// whole number of pixels, so an oblique line may come out one pixel off.
void ExpectFits(const Truth& t, gLine got, double width, bool oblique) {
  // The fitted line may come back in either direction.
  const double d1 = std::hypot(got.x1 - t.x1, got.y1 - t.y1) + std::hypot(got.x2 - t.x2, got.y2 - t.y2);
  const double d2 = std::hypot(got.x1 - t.x2, got.y1 - t.y2) + std::hypot(got.x2 - t.x1, got.y2 - t.y1);
  const bool forward = d1 <= d2;
  EXPECT_NEAR(forward ? got.x1 : got.x2, t.x1, 1.5);
  EXPECT_NEAR(forward ? got.y1 : got.y2, t.y1, 1.5);
  EXPECT_NEAR(forward ? got.x2 : got.x1, t.x2, 1.5);
  EXPECT_NEAR(forward ? got.y2 : got.y1, t.y2, 1.5);
  EXPECT_NEAR(width, t.width + 1, oblique ? 1.0 : 0.5);
}

// The selection holds only pixels of the image and most of them.
void ExpectStroke(rastImage image, rastImage selection) {
  rastImage extra = rastCopyImage(selection), missed = rastCopyImage(image);
  rastAndNotImage(extra, image, 0);
  rastAndNotImage(missed, selection, 0);
  EXPECT_TRUE(rastImageIsAllWhite(extra));
  EXPECT_LT(Read(missed).count() * 20, Read(image).count());
  rastFreeImage(extra);
  rastFreeImage(missed);
}

TEST(SelectLine, FindsDrawnLinesAtSeveralWidthsAndAngles) {
  for (int width : {1, 3, 5, 7}) {
    for (double angle : {0.0, 12.0, 30.0, 45.0, 60.0, 90.0, 135.0, 171.0}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " angle " << angle);
      const double a = angle * M_PI / 180, len = 150;
      const Truth t{250 - std::cos(a) * len / 2, 200 + std::sin(a) * len / 2, 250 + std::cos(a) * len / 2,
                    200 - std::sin(a) * len / 2, width};
      Page page;
      page.Line(t.x1, t.y1, t.x2, t.y2, width);
      gLine got{};
      double w = 0;
      const gLine picks = Picks(t);
      ASSERT_EQ(rastSelectLine(page.image, page.selection, &picks, 0, 0, 0, &got, &w), 1);
      ExpectFits(t, got, w, std::fmod(angle, 90) != 0);
      ExpectStroke(page.image, page.selection);
    }
  }
}

TEST(SelectLine, KeepsToTheLineWhereOthersCrossOrTouchIt) {
  const Truth t{100, 60, 380, 330, 4};
  Page page;
  page.Line(t.x1, t.y1, t.x2, t.y2, t.width);
  page.Line(100, 250, 400, 150, 4);    // crossing
  page.Line(300, 100, 240, 190, 3);    // ending on the line
  for (int x = 150; x < 360; x += 30)  // text-like blobs on the line
    page.Line(x, 8 + 0.964 * (x - 100) + 40, x + 6, 8 + 0.964 * (x - 100) + 44, 5);
  gLine got{};
  double w = 0;
  const gLine picks = Picks(t);
  ASSERT_EQ(rastSelectLine(page.image, page.selection, &picks, 0, 0, 0, &got, &w), 1);
  ExpectFits(t, got, w, true);
  // Nothing of the crossing line far from the picked one is selected.
  EXPECT_FALSE(TPicturePixelIsBlack(page.selection, 120, 243));
  EXPECT_FALSE(TPicturePixelIsBlack(page.selection, 390, 153));
  EXPECT_FALSE(TPicturePixelIsBlack(page.selection, 295, 108));
}

// A dashed line picked from its first dash to its last is one line over all its dashes.
TEST(SelectLine, TakesADashedLineWhole) {
  Page page;
  for (int k = 0; k < 8; ++k) page.Line(100 + 40 * k, 120 + 20 * k, 120 + 40 * k, 130 + 20 * k, 3);
  const Truth t{100, 120, 400, 270, 3};
  gLine got{};
  double w = 0;
  const gLine picks = Picks(t);
  ASSERT_EQ(rastSelectLine(page.image, page.selection, &picks, 0, 0, 0, &got, &w), 1);
  ExpectFits(t, got, w, true);
  ExpectStroke(page.image, page.selection);
}

TEST(SelectLine, FindsScannedLinesWithNoise) {
  std::mt19937 rng(7);
  for (int width : {3, 6}) {
    const Truth t{60, 350, 440, 90, width};
    Page page;
    page.Line(t.x1, t.y1, t.x2, t.y2, width);
    // Salt and pepper along the stroke's edges and scattered specks.
    for (int i = 0; i < 3000; ++i) {
      const int x = static_cast<int>(rng() % 500), y = static_cast<int>(rng() % 400);
      rastSetRowRun(page.image, y, x, x, (rng() % 2) ? 1 : 0);
    }
    gLine got{};
    double w = 0;
    const gLine picks = Picks(t);
    ASSERT_EQ(rastSelectLine(page.image, page.selection, &picks, 0, 1, 0, &got, &w), 1) << width;
    ExpectFits(t, got, w, true);
  }
}

TEST(SelectLine, ArgumentsEmptyPicksAndTheBorder) {
  Page page;
  gLine got{};
  double w = 0;
  const gLine l{10, 10, 10, 300};
  auto check = [&](const char* what, gLine line, int endMode, int smoothing, gLine* result, double* width, int error) {
    rastSetLastError(RAST_ERR_MEMORY);  // an earlier failure does not leak into the answer
    EXPECT_EQ(rastSelectLine(page.image, page.selection, &line, endMode, smoothing, 0, result, width), 0) << what;
    EXPECT_EQ(rastGetLastError(), error) << what;
  };
  EXPECT_EQ(rastSelectLine(nullptr, page.selection, &l, 0, 0, 0, &got, &w), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_IMAGE);
  check("no result", l, 0, 0, nullptr, &w, RAST_ERR_NO_ARGUMENT);
  check("no width", l, 0, 0, &got, nullptr, RAST_ERR_NO_ARGUMENT);
  check("end mode", l, 3, 0, &got, &w, RAST_ERR_MODE);
  check("smoothing", l, 0, -1, &got, &w, RAST_ERR_MODE);
  check("one pixel", {10.2, 10.9, 10.8, 10.1}, 0, 0, &got, &w, 0);
  check("NaN", {10, NAN, 20, 30}, 0, 0, &got, &w, RAST_ERR_GEOMETRY);
  check("white page", l, 0, 0, &got, &w, 0);
  check("off the page", {-500, -500, -400, -100}, 0, 0, &got, &w, 0);
  EXPECT_TRUE(rastImageIsAllWhite(page.selection));
  EXPECT_TRUE(rastImageIsAllWhite(page.image));

  // Lines along the page's first and last columns and rows.
  for (const Truth& t : {Truth{1, 20, 1, 380, 3}, Truth{498, 20, 498, 380, 3}, Truth{20, 398, 480, 398, 3}}) {
    Page edge;
    edge.Line(t.x1, t.y1, t.x2, t.y2, t.width);
    const gLine picks = Picks(t);
    ASSERT_EQ(rastSelectLine(edge.image, edge.selection, &picks, 0, 0, 0, &got, &w), 1) << t.x1 << "," << t.y1;
    EXPECT_NEAR(got.x1 + got.x2, t.x1 + t.x2, 2.1);
    EXPECT_NEAR(got.y1 + got.y2, t.y1 + t.y2, 2.1);
  }
}

TEST(MomentFits, LinesAndCircles) {
  rastkit::Recognition r;
  rastkit::ResetMoments(r, true);
  rastkit::FitLineFromMoments(r);
  rastkit::FitCircleFromMoments(r);
  EXPECT_EQ(r.fit.a, 0);
  EXPECT_EQ(r.fit.radius, 0);
  for (int y = 0; y < 20; ++y) rastkit::AddMomentPoint(r, 17, y);
  rastkit::FitLineFromMoments(r);
  EXPECT_EQ(r.fit.a, 32767);
  EXPECT_EQ(r.fit.b, 0);
  EXPECT_EQ(r.fit.meanX, 17);
  rastkit::FitCircleFromMoments(r);
  EXPECT_EQ(r.fit.radius, 0);  // collinear
  rastkit::ResetMoments(r, true);
  for (int i = 0; i < 36; ++i)
    rastkit::AddMomentPoint(r, static_cast<int>(std::lround(200 + 100 * std::cos(i * M_PI / 18))),
                            static_cast<int>(std::lround(200 + 100 * std::sin(i * M_PI / 18))));
  rastkit::FitCircleFromMoments(r);
  EXPECT_EQ(r.fit.cx, 200);
  EXPECT_EQ(r.fit.cy, 200);
  EXPECT_EQ(r.fit.radius, 100);
  // Row sums only: all y equal gives no usable line.
  rastkit::ResetMoments(r, false);
  for (int x = 0; x < 20; ++x) rastkit::AddMomentPoint(r, x, 5);
  rastkit::FitLineFromMoments(r);
  EXPECT_EQ(r.fit.a, 0);
}

// Crossing repair on run pictures drawn as text: 'R' result, 'S' rest (the band is both).
struct Pictures {
  PPicture *band, *rest, *result;
  explicit Pictures(const std::vector<std::string>& rows) {
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    band = AllocPPicture(h, w), rest = AllocPPicture(h, w), result = AllocPPicture(h, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        if (c == '.') continue;
        BlackPSlice(band, x, y, 1);
        BlackPSlice(c == 'R' ? result : rest, x, y, 1);
      }
  }
  ~Pictures() {
    for (PPicture* p : {band, rest, result}) FreePPicture(p);
  }
  std::string Row(const PPicture* p, int y) const {
    std::string out(static_cast<std::size_t>(p->width), '.');
    for (const PRun* r = p->heads[y]; r; r = r->next)
      for (int x = r->first; x <= r->last; ++x) out[static_cast<std::size_t>(x)] = '#';
    return out;
  }
};

// A vertical stroke (columns 2 to 6) joined from the right in rows 3 to 6.
const std::vector<std::string> kJoinedStroke = {
    "..RRRRR.......", "..RRRRR.......", "..RRRRR.......", "..SSSSSSSSSSSS", "..SSSSSSSSSSSS",
    "..SSSSSSSSSSSS", "..SSSSSSSSSSSS", "..RRRRR.......", "..RRRRR.......", "..RRRRR.......",
};

TEST(CrossingRepair, CarriesTheStrokeThroughAJoiningBlobAlongItsStraightEdge) {
  Pictures p(kJoinedStroke);
  rastkit::Recognition r;
  r.position = [](int) { return 4; };
  ASSERT_TRUE(rastkit::RepairCrossings(r, p.band, p.rest, p.result, 0, 9, 9));
  // Each side keeps the pixels between the straight left edge and the boundary drawn from
  // the stroke's right edge beside the blob to the left edge where the edge was last seen.
  // Rows 3 to 6 of the edges from (row 2, column 6) to (row 6, column 2) and from (row 7,
  // column 6) to (row 3, column 2); the joining stroke stays out.
  EXPECT_EQ(p.Row(p.result, 3), "..###.........");
  EXPECT_EQ(p.Row(p.result, 4), "..##..........");
  EXPECT_EQ(p.Row(p.result, 5), "..##..........");
  EXPECT_EQ(p.Row(p.result, 6), "..###.........");
  for (int y : {0, 2, 7, 9}) EXPECT_EQ(p.Row(p.result, y), "..#####.......") << y;

  // A stroke without interruption is left as it is.
  Pictures clean({"..RRR..", "..RRR..", "..RRR.."});
  ASSERT_TRUE(rastkit::RepairCrossings(r, clean.band, clean.rest, clean.result, 0, 2, 7));
  for (int y = 0; y < 3; ++y) EXPECT_EQ(clean.Row(clean.result, y), "..###..");
}

TEST(CrossingRepair, GivesUpWithTheKitsMemoryErrorWhenACrossingCannotBeRecorded) {
  Pictures p(kJoinedStroke);
  rastkit::Recognition r;
  r.position = [](int) { return 4; };
  rastSetLastError(0);
  KitFailAllocationNumber(0);
  EXPECT_FALSE(rastkit::RepairCrossings(r, p.band, p.rest, p.result, 0, 9, 9));
  EXPECT_EQ(KitFailAllocationNumber(-1), -1) << "the crossing's record was not asked of the kit";
  EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
  for (int y = 3; y <= 6; ++y) EXPECT_EQ(p.Row(p.result, y), "..............") << y;
}

}  // namespace
