// The arc commands: each construction gives the circle its circle command gives, the
// start and end steps take clicks or typed angles, and the two-points-and-direction arc.
#include <variant>

#include "construction_fixture.h"

namespace quillarc::testing {
namespace {

using Arcs = ConstructionTest;

std::string ArcText(CDPoint c, double r, CDPoint s, CDPoint e) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "arc (%.2f,%.2f) r%.2f (%.2f,%.2f)(%.2f,%.2f)", c.x, c.y, r, s.x, s.y, e.x,
                e.y);
  return buffer;
}

TEST_F(Arcs, EveryConstructionGivesItsCircleCommandsCircle) {
  const struct {
    unsigned arc, circle;
    std::vector<std::variant<CDPoint, const char*>> typed;
  } cases[] = {
      {33560, 33540, {"10", CDPoint{100, 100}}},
      {33561, 33541, {CDPoint{100, 100}, CDPoint{120, 100}}},
      {33562, 33542, {CDPoint{100, 100}, CDPoint{100, 169}}},
      {33563, 33543, {"10", CDPoint{90, 100}, CDPoint{110, 100}}},
      {33564, 33544, {"10", CDPoint{60, 170}, CDPoint{20, 130}}},
      {33565, 33545, {"15", CDPoint{100, 170}, CDPoint{110, 160}}},
      {33566, 33546, {CDPoint{90, 100}, CDPoint{110, 100}}},
      {33567, 33547, {CDPoint{90, 100}, CDPoint{110, 100}, CDPoint{100, 110}}},
      {33568, 33550, {CDPoint{100, 170}, CDPoint{20, 100}, CDPoint{180, 80}}},
      {33569, 33548, {CDPoint{90, 160}, CDPoint{110, 160}, CDPoint{100, 170}}},
      {33570, 33549, {CDPoint{60, 170}, CDPoint{20, 130}, CDPoint{50, 150}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arc);
    std::vector<std::string> typed;
    for (const auto& t : c.typed)
      typed.push_back(std::holds_alternative<CDPoint>(t) ? T(std::get<CDPoint>(t)) : std::get<const char*>(t));
    ClearFigures();
    AddLine({20, 170}, {240, 170});
    AddLine({20, 20}, {20, 170});
    AddCircle({180, 60}, 20);
    Run(c.circle, typed);
    CDPoint centre;
    double r = 0;
    ASSERT_EQ(doc_->m_figures.GetCount(), 4);
    ASSERT_TRUE(LastCircle(&centre, &r));
    Command(57643);
    ASSERT_EQ(doc_->m_figures.GetCount(), 3);

    Run(c.arc, typed);
    EXPECT_CP932_EQ(StatusPrompt(), "弧の開始角を入力、または開始点を指定してください。");
    Type("0");
    EXPECT_CP932_EQ(StatusPrompt(), "弧の終了角を入力、または終了点を指定してください。");
    Type("90");
    ASSERT_EQ(doc_->m_figures.GetCount(), 4);
    EXPECT_EQ(Figures().back(), ArcText(centre, r, {centre.x + r, centre.y}, {centre.x, centre.y - r}));
    // Radius-first arcs keep their radius for the next arc.
    EXPECT_EQ(Step(), std::holds_alternative<const char*>(c.typed[0]) ? 1 : 0);
  }
}

TEST_F(Arcs, StartAndEndTakeAnglesOrPointsAndRefuseTheSamePoint) {
  Run(33561, {T({100, 100}), T({100, 100})});  // the same point as the centre
  EXPECT_EQ(Step(), 1);
  Type(T({120, 100}));
  EXPECT_EQ(Step(), 2);
  Type("400");
  EXPECT_CP932_EQ(ErrorLine(0), "角度入力エラー");
  EXPECT_EQ(Step(), 2);
  Type("90");
  Type("-270");  // the same point as the start
  EXPECT_EQ(Step(), 3);
  EXPECT_TRUE(Figures().empty());
  Type("0");  // counter-clockwise from the top round to the right: three quarters
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_EQ(Figures()[0], ArcText({100, 100}, 20, {100, 80}, {120, 100}));
  // Clicks give directions from the centre; the ends lie on the circle.
  Run(33561, {T({100, 100}), T({120, 100})});
  Click({100, 130});
  Click({200, 100});
  ASSERT_EQ(Figures().size(), 2u);
  auto onCircle = [](CDPoint p) {
    const double d = Distance(p, {100, 100});
    return CDPoint{100 + 20 * (p.x - 100) / d, 100 + 20 * (p.y - 100) / d};
  };
  EXPECT_EQ(Figures()[1], ArcText({100, 100}, 20, onCircle(At({100, 130})), onCircle(At({200, 100}))));

  // A chord of exactly the diameter gives the half circle on its midpoint; a longer one
  // is refused.
  Run(33563, {"10", T({90, 50}), T({120, 50})});
  EXPECT_EQ(Step(), 2);
  Type(T({110, 50}));
  EXPECT_EQ(Step(), 3);
  Type("0");
  Type("180");
  ASSERT_EQ(Figures().size(), 3u);
  EXPECT_EQ(Figures()[2], ArcText({100, 50}, 10, {110, 50}, {90, 50}));
}

TEST_F(Arcs, TwoPointsAndDirectionPassTheDirectionPoint) {
  const struct {
    CDPoint dir;
    std::string arc;
  } cases[] = {
      {{100, 80}, ArcText({100, 100}, 20, {120, 100}, {80, 100})},   // above the chord
      {{100, 120}, ArcText({100, 100}, 20, {80, 100}, {120, 100})},  // below it
  };
  for (const auto& c : cases) {
    ClearFigures();
    Run(33571, {T({80, 100}), T({120, 100}), T({100, 100})});  // in line: refused
    EXPECT_EQ(Step(), 2);
    Type(T(c.dir));
    ASSERT_EQ(Figures().size(), 1u);
    EXPECT_EQ(Figures()[0], c.arc);
    EXPECT_EQ(Step(), 0);
  }
  Run(33571, {T({80, 100}), T({80, 100})});  // no chord
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(StatusPrompt(), "終点を指定してください。");
}

TEST_F(Arcs, MouseArcFollowsTheBandStepsBackAndUndoesInOneStep) {
  Command(33566);
  view_->Invalidate();
  const QImage before = Pixels();
  const std::vector<std::string> empty = Figures();
  Click({90, 100});
  Click({130, 100});
  EXPECT_EQ(Step(), 2);
  RightClick({130, 100});  // back to the second point
  EXPECT_EQ(Step(), 1);
  Click({130, 100});
  Click({140, 100});  // start: the right end
  Move({110, 80});
  EXPECT_NE(Pixels(), before);
  const QImage above = Pixels();
  Move({110, 120});  // the band, drawn in the background's own colour, still shows and follows
  EXPECT_NE(Pixels(), above);
  Move({110, 80});
  EXPECT_EQ(Pixels(), above);
  Click({110, 70});  // end: straight above the centre
  ASSERT_EQ(Figures().size(), 1u);
  const CDPoint a = At({90, 100}), b = At({130, 100});
  const CDPoint c{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const double r = Distance(a, b) / 2;
  CDPoint centre;
  double radius = 0;
  ASSERT_TRUE(LastCircle(&centre, &radius));
  EXPECT_NEAR(centre.x, c.x, 1e-9);
  EXPECT_NEAR(radius, r, 1e-9);
  ExpectUndoRestores(empty, before);
}

TEST_F(Arcs, UndoWhileAnElementIsHeldStartsTheCommandOver) {
  // Each element command holds a picked line when the line is undone; the next click
  // must not reach it.
  for (unsigned id : {33544u, 33545u, 33549u, 33550u, 33562u, 33564u, 33565u, 33568u, 33569u,
                      33570u}) {
    SCOPED_TRACE(id);
    ClearFigures();
    Run(33521, {T({20, 170}), T({240, 170})});
    const bool radius = id == 33544 || id == 33545 || id == 33564 || id == 33565;
    const bool pointsFirst = id == 33548 || id == 33569;
    Run(id, {});
    if (radius) Type("10");
    if (pointsFirst) {
      Type(T({90, 150}));
      Type(T({110, 150}));
    }
    if (id == 33542 || id == 33562) Type(T({100, 100}));
    Type(T({100, 170}));  // the line as the element
    ASSERT_GT(Step(), 0);
    Command(57643);
    EXPECT_TRUE(Figures().empty());
    EXPECT_EQ(Step(), 0);
    Click({100, 169});
    Click({100, 120});
    Click({130, 120});
    EXPECT_TRUE(Figures().empty());
  }
}

}  // namespace
}  // namespace quillarc::testing
