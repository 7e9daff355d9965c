#include "dialog_fixture.h"
#include "shell/units.h"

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

using CircleValues = DialogTest;

TEST_F(CircleValues, CtrlOnTheCompletingClickOpensRadiusAndCentre) {
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  Answer(Value(3034, "12.5"));
  Command(33541);
  Click({100, 100});
  Click({130, 100}, Qt::ControlModifier);
  const CDPoint c = At({100, 100});
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_EQ(Figures().front(), CircleText(c, 12.5));

  // Y counts up from the bottom of the page: 20 from the bottom moves the centre there.
  Answer(Value(3049, "20"));
  Click({100, 100});
  Click({130, 100}, Qt::ControlModifier);
  const CDPoint p = At({130, 100});
  EXPECT_EQ(Figures().back(), CircleText({c.x, size.y - 20}, std::hypot(p.x - c.x, p.y - c.y)));

  // Cancel keeps the circle as clicked; a click without Ctrl asks nothing.
  Answer(Value(3034, "99"), false);
  Click({100, 100});
  Click({130, 100}, Qt::ControlModifier);
  Click({100, 100});
  Click({130, 100});
  EXPECT_EQ(Figures().size(), 4u);
  EXPECT_EQ(Figures()[2], Figures()[3]);
}

TEST_F(CircleValues, ArcThroughADirectionKeepsItsEndAnglesOnTheNewCircle) {
  Answer(Value(3034, "40"));
  Command(33571);
  Click({100, 100});
  Click({200, 100});
  Click({150, 50}, Qt::ControlModifier);
  ASSERT_EQ(Figures().size(), 1u);
  const auto* arc = static_cast<const CFigArc*>(doc_->m_figures.GetAt(0));
  const CDPoint a = At({100, 100}), b = At({200, 100}), c = arc->m_centre;
  EXPECT_EQ(arc->m_radius, 40.0);
  // Each end lies 40 from the centre in the direction of the clicked end it replaces.
  for (const auto& [end, clicked] : {std::pair{arc->m_start, b}, std::pair{arc->m_end, a}}) {
    const double d = std::hypot(clicked.x - c.x, clicked.y - c.y);
    EXPECT_NEAR(end.x, c.x + (clicked.x - c.x) * 40 / d, 1e-9);
    EXPECT_NEAR(end.y, c.y + (clicked.y - c.y) * 40 / d, 1e-9);
  }
}

TEST_F(CircleValues, ValuesShownInTheDisplayUnitAtRealSizeAndKeptExactWhenUntouched) {
  const struct {
    int unit;
    int den;
    const char* shown;
  } cases[] = {{kUnitInch, 1, "0.5"}, {kUnitInch, 2, "1"}, {kUnitMm, 2, "25.4"}, {kUnitPixel, 2, "100"}};
  const int unit = GetDisplayUnit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    SetDisplayUnit(c.unit);
    doc_->m_scaleDen = c.den;
    CDPoint centre(10.123456789, 20.987654321);
    double radius = 12.7;
    Answer(nullptr);
    EXPECT_EQ(0, doc_->EditRadiusAndCenter(&centre, &radius));
    EXPECT_EQ(shown_[3034], c.shown);
    EXPECT_EQ(centre.x, 10.123456789);
    EXPECT_EQ(centre.y, 20.987654321);
    EXPECT_EQ(radius, 12.7);
  }
  SetDisplayUnit(unit);
  doc_->m_scaleDen = 1;
}

}  // namespace
}  // namespace quillarc::testing
