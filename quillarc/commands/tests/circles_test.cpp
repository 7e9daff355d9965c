#include "command_fixture.h"

namespace quillarc::testing {
namespace {

using Circles = CommandTest;

std::string CircleText(CDPoint c, double r) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "circle (%.2f,%.2f) r%.2f", c.x, c.y, r);
  return buffer;
}

TEST_F(Circles, PointConstructionsCommitOneCircleEachAndRepeat) {
  // Typed points land exactly: y is measured up from the layer's bottom edge.
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  const double h = size.y;
  const struct {
    unsigned id;
    std::vector<std::string> typed;
    std::string circle;
  } cases[] = {
      {33541, {"50,50", "60,50"}, CircleText({50, h - 50}, 10)},
      {33546, {"40,50", "60,50"}, CircleText({50, h - 50}, 10)},
      {33547, {"40,50", "60,50", "50,60"}, CircleText({50, h - 50}, 10)},
      {33540, {"10", "50,50", "80,50"}, CircleText({50, h - 50}, 10)},  // repeats with the radius
      {33543, {"10", "40,50", "60,50"}, CircleText({50, h - 50}, 10)},  // the centre on the left of the chord
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    doc_->m_figures.Clear();
    ASSERT_TRUE(Command(c.id));
    for (const std::string& t : c.typed) Type(t);
    ASSERT_FALSE(Figures().empty());
    EXPECT_EQ(Figures().front(), c.circle);
  }
  // The radius command stayed at its centre step and drew a second circle.
  EXPECT_EQ(Figures().size(), 1u);
}

TEST_F(Circles, RefusedInputsChangeNothing) {
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  Command(33547);  // three points in a row make no circle
  for (const char* t : {"10,10", "20,20", "30,30"}) Type(t);
  EXPECT_EQ(Step(), 2);
  EXPECT_TRUE(Figures().empty());
  Command(33543);  // points farther apart than the diameter
  Type("5");
  Type("10,10");
  Type("40,10");
  EXPECT_EQ(Step(), 2);
  EXPECT_TRUE(Figures().empty());
  Command(33540);
  Type("0");
  EXPECT_CP932_EQ(ErrorLine(0), "半径入力エラー");
  EXPECT_EQ(Step(), 0);
  Click({50, 50});  // the radius comes first
  EXPECT_TRUE(Figures().empty());
}

TEST_F(Circles, MouseDrawnCircleFollowsTheRubberBandAndUndoesInOneStep) {
  Command(33541);
  view_->Invalidate();
  const QImage before = Pixels();
  Click({100, 100});
  Move({130, 100});
  EXPECT_NE(Pixels(), before);
  Click({130, 100});
  ASSERT_EQ(Figures().size(), 1u);
  const CDPoint c = At({100, 100}), p = At({130, 100});
  EXPECT_EQ(Figures().front(), CircleText(c, std::hypot(p.x - c.x, p.y - c.y)));
  Command(57643);
  EXPECT_TRUE(Figures().empty());
  view_->Invalidate();
  EXPECT_EQ(Pixels(), before);
}

}  // namespace
}  // namespace quillarc::testing
