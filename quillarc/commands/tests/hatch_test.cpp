#include <QComboBox>
#include <QPushButton>
#include <cmath>
#include <filesystem>

#include "edit_fixture.h"
#include "figures/figfill.h"
#include "geometry/geometry.h"
#include "qbase/binio.h"
#include "ui/cmdlinebar.h"

namespace quillarc::testing {
namespace {

class Hatch : public EditTest {
 protected:
  void Square(double x0, double y0, double x1, double y1) {
    AddLine({x0, y0}, {x1, y0});
    AddLine({x1, y0}, {x1, y1});
    AddLine({x1, y1}, {x0, y1});
    AddLine({x0, y1}, {x0, y0});
  }
  QWidget* Option(unsigned id) { return frame_->Bars().CmdLineBar().OptionControl(id); }
  // The bar posts its option changes: they reach the command once the events run.
  void Choose(unsigned combo, int index) {
    qobject_cast<QComboBox*>(Option(combo))->setCurrentIndex(index);
    qui::PumpMessages();
  }
  bool Press(unsigned button) {
    auto* b = qobject_cast<QPushButton*>(Option(button));
    if (!b) return false;
    b->click();
    qui::PumpMessages();
    return true;
  }
  int Selected() const {
    int n = 0;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i) n += doc_->m_figures.GetAt(i)->IsSelected() ? 1 : 0;
    return n;
  }
  static std::vector<std::uint8_t> Bytes(const CFigure& fig) {
    qbase::ByteWriter out;
    fig.Write(out);
    return out.data();
  }
};

TEST_F(Hatch, TheFifteenPatternsOnAnOutlineWithAHoleSurviveSavingAndReopening) {
  Square(20, 20, 120, 120);
  Square(50, 50, 90, 90);
  ASSERT_TRUE(Command(33611));
  EXPECT_CP932_EQ(CommandLabel(), "ハッチング : 輪郭を指定");
  for (int pattern = 0; pattern < 15; ++pattern) {
    SCOPED_TRACE(pattern);
    Click({30, 70});  // between the squares: the outer loop
    Click({70, 70});  // inside the inner one: the hole
    Choose(106, pattern);
    ASSERT_TRUE(Press(108));
  }
  ASSERT_EQ(doc_->m_figures.GetCount(), 8 + 15);
  std::vector<std::vector<std::uint8_t>> fills;
  for (int k = 0; k < 15; ++k) {
    const auto* fill = dynamic_cast<const CFigFill*>(doc_->m_figures.GetAt(8 + k));
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(fill->GetRegionCount(), 2);
    EXPECT_EQ(fill->m_regions[0].m_pattern.m_kind, k);
    EXPECT_EQ(fill->m_regions[0].m_points.size(), 5u);  // the four corners, closed
    fills.push_back(Bytes(*fill));
  }
  EXPECT_EQ(dynamic_cast<const CFigFill*>(doc_->m_figures.GetAt(8))->m_regions[0].m_pattern.m_params.size(), 0u);
  EXPECT_EQ(dynamic_cast<const CFigFill*>(doc_->m_figures.GetAt(9))->m_regions[0].m_pattern.m_params,
            (std::vector<double>{45.0, 10.0}));
  const std::string path = (home_.data() / "hatched.rvx").string();
  ASSERT_TRUE(doc_->WriteRvxFile(path));
  CImgPDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  ASSERT_EQ(back.m_figures.GetCount(), 8 + 15);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(Bytes(*back.m_figures.GetAt(8 + k)), fills[static_cast<std::size_t>(k)]) << k;
}

TEST_F(Hatch, CtrlClickTakesALoopBackAndUndoRemovesTheFill) {
  AddCircle({100, 100}, 30);
  ASSERT_TRUE(Command(33611));
  Click({100, 100});
  EXPECT_EQ(Step(), 1);
  Click({100, 100}, Qt::ControlModifier);  // the same loop again: taken out
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Option(108), nullptr);
  Click({100, 100});
  ASSERT_TRUE(Press(108));
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  const auto* fill = static_cast<const CFigFill*>(doc_->m_figures.GetAt(1));
  // The circle as chords 5 degrees apart.
  EXPECT_EQ(fill->m_regions[0].m_points.size(), 73u);
  Command(kUndo);
  EXPECT_EQ(doc_->m_figures.GetCount(), 1);
}

TEST_F(Hatch, APointListNeedsThreePointsAndAClosedPolylineIsALoopAtOnce) {
  AddPoly({{150, 150}, {190, 150}, {190, 190}}, false);
  ASSERT_TRUE(Command(33611));
  Choose(104, 2);  // point list
  EXPECT_CP932_EQ(CommandLabel(), "ハッチング : 点を指定");
  TypePoint({20, 20});
  TypePoint({60, 20});
  EXPECT_EQ(Option(107), nullptr);  // two points cannot be finished
  Type("");
  EXPECT_EQ(doc_->m_figures.GetCount(), 1);
  TypePoint({60, 60});
  ASSERT_TRUE(Press(107));  // the points become a loop
  ASSERT_TRUE(Press(108));
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  EXPECT_EQ(static_cast<const CFigFill*>(doc_->m_figures.GetAt(1))->m_regions[0].m_points,
            (std::vector<CDPoint>{{20, 20}, {60, 20}, {60, 60}, {20, 20}}));
  Choose(104, 3);  // polylines and points
  Click({170, 150});
  EXPECT_EQ(Step(), 1);
  ASSERT_TRUE(Press(108));
  EXPECT_EQ(static_cast<const CFigFill*>(doc_->m_figures.GetAt(2))->m_regions[0].m_points.size(), 4u);
}

TEST_F(Hatch, ThePreviewCrossHatchesTheLoopsAndShowsTheTraceUntilTakenBack) {
  Square(20, 20, 120, 120);
  ASSERT_TRUE(Command(33611));
  Choose(104, 0);  // a point inside a closed loop (the bar keeps the last mode)
  view_->Invalidate();
  const QImage before = Pixels();
  // Pixels that changed well inside the square, away from its sides.
  auto inside = [&](const QImage& now) {
    const qui::CPoint a = Client({30, 30}), b = Client({110, 110});
    int n = 0;
    for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y)
      for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) n += now.pixel(x, y) != before.pixel(x, y);
    return n;
  };
  Click({70, 70});
  EXPECT_GT(inside(Pixels()), 50);
  RightClick({70, 70});  // the loop taken back: nothing of the preview stays
  EXPECT_EQ(Pixels(), before);

  Choose(104, 1);  // free trace
  Click({20, 20});
  Click({70, 20});
  Click({120, 20});  // one piece along the top side, the start marker at its end
  const qui::CPoint mid = Client({70, 20});
  EXPECT_NE(Pixels().pixel(mid.x + 2, mid.y + 2), before.pixel(mid.x + 2, mid.y + 2));
  RightClick({120, 20});  // the piece dropped
  EXPECT_EQ(Pixels(), before);
}

}  // namespace
}  // namespace quillarc::testing

namespace quillarc::testing {
namespace {

using OutlinePick = Hatch;

TEST_F(OutlinePick, AFreeTraceAlongFourSidesClosesIntoALoopThatIsHatched) {
  Square(20, 20, 120, 120);
  ASSERT_TRUE(Command(33611));
  Choose(104, 1);  // free trace
  EXPECT_CP932_EQ(CommandLabel(), "ハッチング : 始点を指定");
  // start, element, end; the next element and end from there on.
  const CDPoint path[] = {{20, 20}, {70, 20}, {120, 20}, {120, 70}, {120, 120}, {70, 120}, {20, 120}, {20, 70}};
  Click(path[0]);
  EXPECT_CP932_EQ(CommandLabel(), "ハッチング : 要素を指定");
  for (int k = 0; k < 3; ++k) {
    Click(path[1 + 2 * k]);
    EXPECT_CP932_EQ(CommandLabel(), "ハッチング : 終点を指定");
    EXPECT_EQ(Selected(), 1);  // the element is highlighted
    Click(path[2 + 2 * k]);
    EXPECT_EQ(Selected(), 0);
  }
  // A right click drops the highlight, a second one the last piece of the trace.
  Click(path[7]);
  RightClick(path[7]);
  EXPECT_EQ(Selected(), 0);
  RightClick(path[7]);
  Click(path[5]);
  Click(path[6]);
  Click(path[7]);
  Click(path[0]);  // back at the start: the loop closes
  EXPECT_EQ(Step(), 1);
  ASSERT_TRUE(Press(108));
  ASSERT_EQ(doc_->m_figures.GetCount(), 5);
  const auto* fill = static_cast<const CFigFill*>(doc_->m_figures.GetAt(4));
  ASSERT_EQ(fill->GetRegionCount(), 1);
  EXPECT_EQ(fill->m_regions[0].m_points.size(), 5u);
  EXPECT_EQ(fill->m_regions[0].m_points.front(), CDPoint(20, 20));  // the corner snapped to
}

TEST_F(OutlinePick, AClickInsideFindsNoLoopInAnOpenFigure) {
  AddLine({20, 20}, {120, 20});
  AddLine({120, 20}, {120, 120});
  ASSERT_TRUE(Command(33611));
  Click({100, 50});
  EXPECT_EQ(Step(), 0);
  Type("");
  EXPECT_EQ(doc_->m_figures.GetCount(), 2);
}

using Offset = Hatch;

TEST_F(Offset, AClosedOutlineOfALineAndAnArcGrowsByTheDistanceAtEachPlacing) {
  // A D shape: the chord and a half circle of radius 50 about (50, 70) on its right.
  AddLine({50, 20}, {50, 120});
  AddArc({50, 70}, 50, {50, 120}, {50, 20});
  ASSERT_TRUE(Command(33612));
  EXPECT_CP932_EQ(CommandLabel(), "オフセット : 輪郭を指定");
  Click({60, 70});
  ASSERT_EQ(Step(), 1);
  ASSERT_NE(Option(107), nullptr);
  Type("");  // finish the outline
  EXPECT_EQ(Step(), 10);
  EXPECT_CP932_EQ(StatusPrompt(), "移動方向を指定してください。");
  Click({20, 70});  // outside: the outline grows
  EXPECT_EQ(Step(), 11);
  Type("0.0001");  // too small: ignored
  EXPECT_EQ(Step(), 11);
  EXPECT_EQ(doc_->m_figures.GetCount(), 2);
  RightClick({20, 70});
  EXPECT_EQ(Step(), 1);  // back to the outline, kept
  Type("");
  Click({20, 70});
  Type("10");
  EXPECT_EQ(Step(), 12);
  ASSERT_EQ(doc_->m_figures.GetCount(), 4);
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    if (k == 2) {
      ASSERT_TRUE(Press(108));
    }
    ASSERT_EQ(doc_->m_figures.GetCount(), 2 + 2 * k);
    const double d = 10.0 * k, r = 50 + d, half = std::sqrt(r * r - d * d);
    const CFigLine* line = nullptr;
    const CFigArc* parallel = nullptr;
    for (int i = 2 * k; i < 2 + 2 * k; ++i) {
      const CFigure* fig = doc_->m_figures.GetAt(i);
      if (fig->GetType() == kFigLine) line = static_cast<const CFigLine*>(fig);
      if (fig->GetType() == kFigArc) parallel = static_cast<const CFigArc*>(fig);
    }
    ASSERT_TRUE(line && parallel);
    EXPECT_NEAR(parallel->m_radius, r, 1e-9);
    EXPECT_NEAR(parallel->m_centre.x, 50, 1e-9);
    EXPECT_NEAR(parallel->m_centre.y, 70, 1e-9);
    EXPECT_NEAR(line->m_start.x, 50 - d, 1e-9);
    EXPECT_NEAR(line->m_end.x, 50 - d, 1e-9);
    EXPECT_NEAR(std::fabs(line->m_end.y - line->m_start.y), 2 * half, 1e-9);
    EXPECT_NEAR(std::min(line->m_start.y, line->m_end.y), 70 - half, 1e-9);
    // The arc ends where the line ends.
    const bool joined = (PointDistance(parallel->m_start, line->m_start) < 1e-9 ||
                         PointDistance(parallel->m_start, line->m_end) < 1e-9) &&
                        (PointDistance(parallel->m_end, line->m_start) < 1e-9 ||
                         PointDistance(parallel->m_end, line->m_end) < 1e-9);
    EXPECT_TRUE(joined);
  }
  EXPECT_CP932_EQ(CommandLabel(), "オフセット : Enterで入力");
  Command(kUndo);  // the last placing
  EXPECT_EQ(doc_->m_figures.GetCount(), 4);
}

TEST_F(Offset, AnOpenTraceOfOneLineGivesItsParallelOnTheClickedSide) {
  AddLine({20, 100}, {120, 100});
  ASSERT_TRUE(Command(33612));
  Choose(105, 1);  // free trace
  Click({20, 100});
  Click({60, 100});
  Click({120, 100});
  EXPECT_EQ(Step(), 1);
  ASSERT_TRUE(Press(107));  // the open trace is the outline
  EXPECT_EQ(Step(), 10);
  Click({70, 80});  // above the line on the page
  Type("5");
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  const auto* line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(1));
  EXPECT_NEAR(line->m_start.y, 95, 1e-9);
  EXPECT_NEAR(line->m_end.y, 95, 1e-9);
  EXPECT_NEAR(std::fabs(line->m_end.x - line->m_start.x), 100, 1e-9);
  RightClick({0, 0});
  EXPECT_EQ(Step(), 11);
  RightClick({0, 0});
  EXPECT_EQ(Step(), 1);
}

TEST_F(Offset, TheAutomaticTraceStepsBackPieceByPiece) {
  Square(20, 20, 120, 120);
  ASSERT_TRUE(Command(33612));
  Choose(105, 0);  // automatic trace
  Click({70, 70});
  ASSERT_EQ(Step(), 1);
  for (int k = 0; k < 3; ++k) {
    RightClick({70, 70});
    EXPECT_EQ(Step(), 1) << k;
  }
  RightClick({70, 70});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(doc_->m_figures.GetCount(), 4);
}

}  // namespace
}  // namespace quillarc::testing
