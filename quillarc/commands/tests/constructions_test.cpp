// The circle commands that touch picked elements, checked against the geometry of the
// committed circle: it touches every element it was built on and passes its points.
#include <functional>
#include <variant>

#include "construction_fixture.h"

namespace quillarc::testing {
namespace {

using Constructions = ConstructionTest;

// One row of the table below. The elements are placed first, then the typed entries are fed to the
// command: a string is typed as it stands, such as a radius, and a point is turned into bar text
// by T.
struct TouchCase {
  const char* what;
  unsigned id;
  // Places the elements; returns them in pick order.
  std::function<std::vector<CFigure*>(ConstructionTest&)> elements;
  // Bar entries, points given in world mm.
  std::vector<std::variant<CDPoint, const char*>> typed;
  std::vector<CDPoint> through;  // points the circle passes
  // At 0 the radius check is skipped, and the circle is judged only by the elements it touches and
  // the points it passes.
  double radius;                 // the expected radius, 0 when any
};

// Each row starts from an empty figure list, builds its elements, runs the command and reads back
// the last figure. The check is geometric, so a row need not give the centre, and it gives a
// radius only where one is to be held to.
TEST_F(Constructions, CirclesTouchTheirElementsAndPassTheirPoints) {
  // The builders reach the fixture through a ConstructionTest reference, so they can use only its
  // public helpers.
  auto line = [](ConstructionTest& t) { return std::vector<CFigure*>{t.AddLine({20, 170}, {240, 170})}; };
  auto circle = [](ConstructionTest& t) { return std::vector<CFigure*>{t.AddCircle({180, 60}, 20)}; };
  // Angles 0 to 180 give the half above the centre on the page, through (80,40). From the centre
  // (80,120) only the far foot lies on the drawn half: 60 + 20 = 80.
  auto arc = [](ConstructionTest& t) { return std::vector<CFigure*>{t.AddArc({80, 60}, 20, 0, 180)}; };
  auto oval = [](ConstructionTest& t) { return std::vector<CFigure*>{t.AddOval({150, 100}, 25, 12, 0.3)}; };
  auto corner = [](ConstructionTest& t) {
    return std::vector<CFigure*>{t.AddLine({20, 170}, {240, 170}), t.AddLine({20, 20}, {20, 170})};
  };
  auto lineCircle = [](ConstructionTest& t) {
    return std::vector<CFigure*>{t.AddLine({20, 170}, {240, 170}), t.AddCircle({120, 100}, 30)};
  };
  // The sides meet at (20,170), (20,20) and (220,170), a right triangle with sides 150, 200 and
  // 250. Its inscribed circle has radius (150 + 200 - 250) / 2 = 50.
  auto triangle = [](ConstructionTest& t) {
    return std::vector<CFigure*>{t.AddLine({20, 170}, {240, 170}), t.AddLine({20, 20}, {20, 170}),
                                 t.AddLine({20, 20}, {220, 170})};
  };
  // The side x = 100 from (100,160) back to (100,100) is not stored as a vertex pair; it exists
  // only because the polyline is closed.
  auto square = [](ConstructionTest& t) {
    return std::vector<CFigure*>{t.AddPoly({{100, 100}, {160, 100}, {160, 160}, {100, 160}}, true)};
  };
  // In the first row both the pick at x = 250 and the foot at (260,170) lie past the line's end at
  // x = 240, yet the radius is the full 170 - 120 = 50. For the circle about (180,60), a centre 60
  // away gives 60 - 20 = 40 or 60 + 20 = 80, depending on the side picked.
  const TouchCase cases[] = {
      {"centre and line: the foot on the infinite line", 33542, line, {CDPoint{260, 120}, CDPoint{250, 170}}, {}, 50},
      {"centre and circle, near side", 33542, circle, {CDPoint{120, 60}, CDPoint{161, 60}}, {}, 40},
      {"centre and circle, far side", 33542, circle, {CDPoint{120, 60}, CDPoint{199, 61}}, {}, 80},
      {"centre and arc as its circle", 33542, arc, {CDPoint{80, 120}, CDPoint{80, 41}}, {}, 80},
      {"centre and ellipse", 33542, oval, {CDPoint{150, 150}, CDPoint{150, 112}}, {}, 0},
      {"centre and closed polyline's closing side", 33542, square, {CDPoint{50, 130}, CDPoint{100, 130}}, {}, 50},
      {"radius, line and point", 33545, line, {"15", CDPoint{100, 170}, CDPoint{110, 160}}, {{110, 160}}, 15},
      {"radius, circle and point", 33545, circle, {"15", CDPoint{180, 80}, CDPoint{185, 95}}, {{185, 95}}, 15},
      {"radius, arc and point", 33545, arc, {"10", CDPoint{80, 40}, CDPoint{85, 25}}, {{85, 25}}, 10},
      {"radius, ellipse and point", 33545, oval, {"10", CDPoint{150, 88}, CDPoint{155, 75}}, {{155, 75}}, 10},
      {"two points and line", 33548, line, {CDPoint{90, 160}, CDPoint{110, 160}, CDPoint{100, 170}}, {{90, 160}, {110, 160}}, 0},
      {"two points and circle", 33548, circle, {CDPoint{150, 30}, CDPoint{150, 50}, CDPoint{160, 60}}, {{150, 30}, {150, 50}}, 0},
      {"two points and arc", 33548, arc, {CDPoint{70, 20}, CDPoint{90, 20}, CDPoint{80, 40}}, {{70, 20}, {90, 20}}, 0},
      {"two points and ellipse", 33548, oval, {CDPoint{140, 70}, CDPoint{160, 70}, CDPoint{150, 88}}, {{140, 70}, {160, 70}}, 0},
      {"two points and polyline side", 33548, square, {CDPoint{120, 80}, CDPoint{140, 80}, CDPoint{130, 100}}, {{120, 80}, {140, 80}}, 0},
      {"two lines and a point", 33549, corner, {CDPoint{60, 170}, CDPoint{20, 130}, CDPoint{50, 150}}, {{50, 150}}, 0},
      {"line, circle and a point", 33549, lineCircle, {CDPoint{120, 170}, CDPoint{120, 130}, CDPoint{125, 150}}, {{125, 150}}, 0},
      {"radius and two lines", 33544, corner, {"10", CDPoint{60, 170}, CDPoint{20, 130}}, {}, 10},
      {"radius, line and circle", 33544, lineCircle, {"25", CDPoint{150, 170}, CDPoint{145, 115}}, {}, 25},
      {"three lines", 33550, triangle, {CDPoint{70, 170}, CDPoint{20, 120}, CDPoint{100, 80}}, {}, 50},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row's command is still running here, so the list is emptied through the helper
    // that makes it let go of its figures.
    ClearFigures();
    const std::vector<CFigure*> elements = c.elements(*this);
    const int before = doc_->m_figures.GetCount();
    std::vector<std::string> typed;
    for (const auto& t : c.typed)
      typed.push_back(std::holds_alternative<CDPoint>(t) ? T(std::get<CDPoint>(t)) : std::get<const char*>(t));
    // A failed assertion inside Run leaves only Run; the count check after it is what stops the
    // test.
    Run(c.id, typed);
    ASSERT_EQ(doc_->m_figures.GetCount(), before + 1);
    CDPoint centre;
    double r = 0;
    ASSERT_TRUE(LastCircle(&centre, &r));
    if (c.radius > 0) {
      EXPECT_NEAR(r, c.radius, 1e-6);
    }
    // Touches accepts 1e-3 because it samples ellipses; it also accepts the farthest foot, so a
    // circle enclosing an element counts as touching.
    for (const CFigure* e : elements) EXPECT_TRUE(Touches(*e, centre, r)) << centre.x << "," << centre.y << " r" << r;
    for (const CDPoint& p : c.through) EXPECT_NEAR(Distance(p, centre), r, 1e-6);
    // The command goes on after the commit. A typed radius is kept, so it waits at step 1 for the
    // next element; without one it returns to step 0.
    EXPECT_EQ(Step(), c.typed.size() && std::holds_alternative<const char*>(c.typed[0]) ? 1 : 0);
  }
}

// A refused entry must leave the figures unchanged and the command at the step that refused it,
// with the earlier entries still accepted.
TEST_F(Constructions, NoSolutionOrARepeatedPickRefusesTheClickAndAddsNothing) {
  // Every row runs against the line y = 170 and the circle about (120,100) of radius 30. With
  // radius 1 a point 70 from the line is out of reach, as the limit is 2; with radius 10 the gap
  // 170 - 130 = 40 exceeds the diameter 20.
  const struct {
    const char* what;
    unsigned id;
    std::vector<std::variant<CDPoint, const char*>> typed;
    int step;  // where the command stays
  } cases[] = {
      {"through point beyond twice the radius", 33545, {"1", CDPoint{100, 170}, CDPoint{100, 100}}, 2},
      {"two points on both sides of the line", 33548, {CDPoint{100, 160}, CDPoint{100, 180}, CDPoint{150, 170}}, 2},
      {"elements farther apart than the diameter", 33544, {"10", CDPoint{60, 170}, CDPoint{120, 130}}, 2},
      {"a centre on the element", 33542, {CDPoint{100, 170}, CDPoint{150, 170}}, 1},
      {"the same element twice", 33549, {CDPoint{60, 170}, CDPoint{70, 170}}, 1},
      {"the same element as a third", 33550, {CDPoint{60, 170}, CDPoint{120, 130}, CDPoint{90, 170}}, 2},
      {"a through point inside the second element", 33549, {CDPoint{60, 170}, CDPoint{120, 130}, CDPoint{120, 110}}, 2},
      {"the arc form with no circle through its point", 33570, {CDPoint{60, 170}, CDPoint{120, 130}, CDPoint{200, 300}}, 2},
      {"the end at the start", 33566, {CDPoint{100, 50}, CDPoint{100, 50}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFigures();
    AddLine({20, 170}, {240, 170});
    AddCircle({120, 100}, 30);
    const std::vector<std::string> before = Figures();
    std::vector<std::string> typed;
    for (const auto& t : c.typed)
      typed.push_back(std::holds_alternative<CDPoint>(t) ? T(std::get<CDPoint>(t)) : std::get<const char*>(t));
    Run(c.id, typed);
    EXPECT_EQ(Figures(), before);
    EXPECT_EQ(Step(), c.step);
  }
  // A chord line and a point inside the circle: the small circle between them is
  // refused with the circle as second element and drawn with it as the first.
  ClearFigures();
  AddCircle({120, 100}, 30);
  AddLine({60, 120}, {180, 120});
  // The through point is about 25.5 from (120,100), inside the radius of 30, so it is refused
  // while the circle is the second element.
  Run(33549, {T({120, 120}), T({120, 130}), T({125, 125})});
  EXPECT_EQ(Figures().size(), 2u);
  EXPECT_EQ(Step(), 2);
  // The same picks with the first two swapped. The circle about (120,125) of radius 5 touches the
  // line at (120,120) and the large circle from inside at (120,130), since 25 + 5 = 30.
  Run(33549, {T({120, 130}), T({120, 120}), T({125, 125})});
  ASSERT_EQ(Figures().size(), 3u);
  EXPECT_EQ(Figures()[2], "circle (120.00,125.00) r5.00");
}

}  // namespace
}  // namespace quillarc::testing
