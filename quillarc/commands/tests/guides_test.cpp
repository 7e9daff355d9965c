#include <QComboBox>
#include <cmath>

#include "dialog_fixture.h"
#include "figures/figguide.h"
#include "geometry/geometry.h"

namespace quillarc {
// The guide lines' clipping to the drawing area.
bool ClipLineToArea(double w, double h, CDPoint p, CDPoint d, CDPoint ends[2]);
CDPoint NormalizeDirection(CDPoint d);
}  // namespace quillarc

namespace quillarc::testing {
namespace {

constexpr unsigned kUndoGuides = 57643;
constexpr unsigned kSpacing = 3253, kAngle = 3254;

class Guides : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc_->GetPageSize(&w_, &h_);
  }
  void TearDown() override {
    if (QComboBox* mode = GuideMode()) mode->setCurrentIndex(0);
    DialogTest::TearDown();
  }
  QComboBox* GuideMode() { return qobject_cast<QComboBox*>(frame_->Bars().CmdLineBar().OptionControl(102)); }
  void SetMode(int mode) {
    ASSERT_NE(GuideMode(), nullptr);
    GuideMode()->setCurrentIndex(mode);
    qui::PumpMessages();
  }
  // A typed point's world position (typed y counts up from the bottom of the layer).
  CDPoint Typed(double x, double y) {
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    return {x, size.y - y};
  }
  std::string Horizontal(double y) { return Guide({0, y}, {double(w_), y}); }
  std::string Vertical(double x) { return Guide({x, 0}, {x, double(h_)}); }
  static std::string Guide(CDPoint a, CDPoint b) {
    std::string s = LineText(a, b);
    return "guide" + s.substr(4);
  }
  const CFigGuide* GuideAt(int i) {
    const CFigure* f = doc_->m_figures.GetAt(i);
    return f && f->GetType() == kFigGuide ? static_cast<const CFigGuide*>(f) : nullptr;
  }
  // The distance of a point from the guide line's infinite line.
  double DistanceToGuide(int i, CDPoint p) {
    const CFigGuide* g = GuideAt(i);
    if (!g) return -1;
    const CDPoint d = UnitVector(g->m_p1, g->m_p2);
    return std::abs((p.x - g->m_p1.x) * d.y - (p.y - g->m_p1.y) * d.x);
  }
  // The foot of p on the guide line.
  CDPoint Foot(int i, CDPoint p) {
    const CFigGuide* g = GuideAt(i);
    const CDPoint d = UnitVector(g->m_p1, g->m_p2);
    const double t = (p.x - g->m_p1.x) * d.x + (p.y - g->m_p1.y) * d.y;
    return {g->m_p1.x + t * d.x, g->m_p1.y + t * d.y};
  }
  void Circle(double x, double y, double r) {
    Command(33540);
    Type(std::to_string(r));
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", x, y);
    Type(text);
  }
  int w_ = 0, h_ = 0;
};

TEST(GuideClipping, LinesAcrossTheArea) {
  const double s = std::sqrt(0.5);
  const struct {
    CDPoint p, d;
    bool made;
    CDPoint a, b;
  } cases[] = {
      {{50, 120}, {1, 0}, true, {0, 120}, {400, 120}},  // on 400 x 300
      {{50, 320}, {1, 0}, false, {}, {}},
      {{50, 50}, {s, -s}, true, {100, 0}, {0, 100}},  // 45 degrees on 100 x 100
      {{50, 50}, {s, s}, true, {0, 0}, {100, 100}},   // -45 or 135 degrees
      {{50, 50}, {0, 1}, true, {50, 0}, {50, 100}},
      {{250, 50}, {s, s}, false, {}, {}},  // misses the area
  };
  for (const auto& c : cases) {
    CDPoint ends[2];
    const bool wide = c.a.x == 400 || c.b.x == 400;
    const bool made = ClipLineToArea(wide || c.p.y == 320 ? 400 : 100, wide || c.p.y == 320 ? 300 : 100, c.p, c.d, ends);
    EXPECT_EQ(made, c.made);
    if (!made || !c.made) continue;
    EXPECT_NEAR(ends[0].x, c.a.x, 1e-9);
    EXPECT_NEAR(ends[0].y, c.a.y, 1e-9);
    EXPECT_NEAR(ends[1].x, c.b.x, 1e-9);
    EXPECT_NEAR(ends[1].y, c.b.y, 1e-9);
  }
  EXPECT_EQ(NormalizeDirection({-s, s}), CDPoint(s, -s));
  EXPECT_EQ(NormalizeDirection({0, -1}), CDPoint(0, 1));
}

TEST_F(Guides, HorizontalVerticalAndCrossEveryClickAndSpacings) {
  doc_->m_figures.m_guidesShown = 0;
  ASSERT_TRUE(Command(33662));
  EXPECT_EQ(doc_->m_figures.m_guidesShown, 1);  // starting shows the guide lines
  EXPECT_CP932_EQ(CommandLabel(), "ｶﾞｲﾄﾞﾗｲﾝ-水平 : 通過点を指定");
  const CDPoint p = Typed(50, 120);
  Type("50,120");
  Type("50,-10");  // outside the area: no line
  EXPECT_EQ(Figures(), (std::vector<std::string>{Horizontal(p.y)}));
  // Fixed reference: every spacing from the first line; moving: from the previous one.
  SetMode(1);
  Answer(Value(kSpacing, "10"));
  Answer(Value(kSpacing, "10"));
  Answer(nullptr, false);
  Type("50,120");
  SetMode(2);
  Answer(Value(kSpacing, "10"));
  Answer(Value(kSpacing, "10"));
  Answer(nullptr, false);
  Type("50,120");
  EXPECT_EQ(Figures(), (std::vector<std::string>{Horizontal(p.y), Horizontal(p.y), Horizontal(p.y - 10),
                                                 Horizontal(p.y - 10), Horizontal(p.y), Horizontal(p.y - 10),
                                                 Horizontal(p.y - 20)}));
  SetMode(0);
  doc_->m_figures.Clear();
  ASSERT_TRUE(Command(33672));  // vertical, its fixed-reference id: the bar's mode decides
  Type("50,120");
  ASSERT_TRUE(Command(33664));
  Type("60,120");
  EXPECT_EQ(Figures(), (std::vector<std::string>{Vertical(50), Horizontal(p.y), Vertical(60)}));
  Command(kUndoGuides);  // the pair is one undo step
  EXPECT_EQ(Figures().size(), 1u);
}

TEST_F(Guides, TwoPointsAndAngle) {
  ASSERT_TRUE(Command(33665));
  Type("50,120");
  Type("50,120");  // the same point gives no direction: refused
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(Figures().empty());
  Type("60,130");
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  EXPECT_NEAR(DistanceToGuide(0, Typed(80, 150)), 0, 1e-9);
  EXPECT_NEAR(DistanceToGuide(0, Typed(80, 140)), std::sqrt(50.0), 1e-9);
  EXPECT_EQ(Step(), 0);

  const struct {
    const char* angle;
    CDPoint along;  // a second point of the line from the through point, in typed axes
  } angles[] = {{"45", {10, 10}}, {"135", {-10, 10}}, {"90", {0, 10}}, {"0", {10, 0}}};
  for (const auto& a : angles) {
    SCOPED_TRACE(a.angle);
    doc_->m_figures.Clear();
    Answer(Value(kAngle, a.angle));
    ASSERT_TRUE(Command(33666));
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(Step(), 1);
    Type("100,100");
    ASSERT_EQ(doc_->m_figures.GetCount(), 1);
    EXPECT_NEAR(DistanceToGuide(0, Typed(100 + a.along.x, 100 + a.along.y)), 0, 1e-9);
  }
  // A right click asks again; Cancel leaves the command waiting for an angle, typed here.
  Answer(nullptr, false);
  RightClick({50, 50});
  EXPECT_EQ(Step(), 0);
  Type("-45");
  Type("100,100");
  EXPECT_NEAR(DistanceToGuide(1, Typed(110, 90)), 0, 1e-9);
}

TEST_F(Guides, ParallelAndPerpendicularToAnElement) {
  Command(33521);
  Type("20,100");
  Type("120,100");
  const CDPoint a = Typed(20, 100);
  ASSERT_TRUE(Command(33667));
  Answer(nullptr, false);  // cancelled: no line at all
  Click({a.x + 30, a.y + 1});
  Answer(Value(kSpacing, "10"));
  Click({a.x + 30, a.y + 1});
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  // Parallel at 10 mm from the foot the pointer was put on (a pixel of the view).
  EXPECT_NEAR(DistanceToGuide(1, a), 10, view_->PixelsToWorld(1));
  EXPECT_EQ(GuideAt(1)->m_p1.y, GuideAt(1)->m_p2.y);
  EXPECT_EQ(Step(), 0);
  Click({a.x + 30, a.y + 60});  // nothing within reach: refused
  EXPECT_EQ(doc_->m_figures.GetCount(), 2);

  ASSERT_TRUE(Command(33668));
  Click({a.x + 30, a.y + 1});
  EXPECT_EQ(Step(), 1);
  Type("70,40");
  Type("90,40");  // the same reference stays
  EXPECT_EQ(Figures().size(), 4u);
  EXPECT_EQ(Figures()[2], Vertical(70));
  EXPECT_EQ(Figures()[3], Vertical(90));
}

TEST_F(Guides, PointAndTangentAndTwoTangents) {
  Circle(100, 100, 20);
  Circle(200, 100, 10);
  const CDPoint c1 = Typed(100, 100), c2 = Typed(200, 100);
  ASSERT_TRUE(Command(33669));
  Type("100,105");  // inside the circle: no touching line
  Click({c1.x + 20, c1.y});
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(doc_->m_figures.GetCount(), 2);
  RightClick({0, 0});
  Type("100,150");
  Click({c1.x + 20, c1.y - 5});
  ASSERT_EQ(doc_->m_figures.GetCount(), 3);
  EXPECT_NEAR(DistanceToGuide(2, c1), 20, 1e-6);
  EXPECT_NEAR(DistanceToGuide(2, Typed(100, 150)), 0, 1e-6);
  EXPECT_GT(Foot(2, c1).x, c1.x);  // the touching point on the pick's side

  ASSERT_TRUE(Command(33670));
  Click({c1.x, c1.y - 20});
  EXPECT_EQ(Step(), 1);
  Click({c1.x, c1.y + 20});  // the same circle again: refused
  EXPECT_EQ(Step(), 1);
  Click({c2.x, c2.y - 10});
  EXPECT_EQ(Step(), 0);
  ASSERT_EQ(doc_->m_figures.GetCount(), 4);
  EXPECT_NEAR(DistanceToGuide(3, c1), 20, 1e-6);
  EXPECT_NEAR(DistanceToGuide(3, c2), 10, 1e-6);
}

TEST_F(Guides, UndoWhileAnElementIsHeldStartsOver) {
  Circle(100, 100, 20);
  Circle(200, 100, 10);
  const CDPoint c1 = Typed(100, 100), c2 = Typed(200, 100);
  ASSERT_TRUE(Command(33670));
  Click({c2.x, c2.y - 10});  // holds the second circle
  EXPECT_EQ(Step(), 1);
  Command(kUndoGuides);  // takes it out of the list
  EXPECT_EQ(Step(), 0);
  Click({c1.x, c1.y - 20});
  EXPECT_EQ(Step(), 1);
  Click({c1.x + 300, c1.y - 20});  // nothing else to touch
  EXPECT_EQ(doc_->m_figures.GetCount(), 1);
}

}  // namespace
}  // namespace quillarc::testing
