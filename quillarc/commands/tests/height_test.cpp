/*
 * Drives command 33752, which gives polylines heights through a dialog, by dragging a pick line
 * across several or clicking one. Each test builds the same five contours, queues the dialog's
 * answer before the mouse action that opens it, then reads heights, layer names, step, undo state
 * or scroll position. Figures are found by their place in the document's list, so a step that
 * reorders the list changes which contour an index means.
 */
#include "edit_fixture.h"
#include "figures/rasterlayer.h"

namespace quillarc::testing {
namespace {

class Height : public EditTest {
 protected:
  // Five open contours across x = 50, at y = 20, 40, ... 100.
  void Contours() {
    // Each contour climbs 2 mm from x = 10 to x = 90, so at x = 50 contour i lies at 21 + 20 * i;
    // contour 2 is at 61, where the single-click test picks.
    for (int i = 0; i < 5; ++i) AddPoly({{10, 20.0 + 20 * i}, {90, 22.0 + 20 * i}}, true);
  }
  // The cast is unchecked: index i must hold a polyline.
  CFigPoly* PolyAt(int i) { return static_cast<CFigPoly*>(doc_->m_figures.GetAt(i)); }
  std::string LayerName(int i) { return doc_->Layer(PolyAt(i)->GetLayer())->m_name; }
  void Drag(CDPoint a, CDPoint b) {
    Move(a);
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
    Move(b);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton);
  }
  // A null increment leaves that field untouched, as the single-click case needs. The lambda keeps
  // only the pointers, so pass string literals.
  static Fill Heights(const char* base, const char* increment, const char* index) {
    return [=](QWidget* d) {
      Set(d, 3311, base);
      if (increment) Set(d, 3312, increment);
      Set(d, 3490, index);
    };
  }
};

TEST_F(Height, APickLineGivesRisingHeightsInCrossingOrderAndSortsIndexContours) {
  Contours();
  ASSERT_TRUE(Command(33752));
  EXPECT_CP932_EQ(CommandLabel(), "ポリライン高さ : 開始点を指定");
  Answer(Heights("100", "10", "20"));
  Drag({50, 10}, {50, 110});
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Typed metres are stored as thousandths: contour 3 gets 100 + 3 * 10 = 130, kept as 130000.
    EXPECT_EQ(PolyAt(i)->m_height, 100000 + 10000 * i);
    EXPECT_EQ(PolyAt(i)->m_heightFlag, 1);
    // With an index interval of 20, heights 100, 120 and 140 are multiples and 110 and 130 are
    // not, hence the even contours.
    EXPECT_CP932_EQ(LayerName(i), i % 2 == 0 ? "計曲線レイヤ" : "主曲線レイヤ");
  }
  EXPECT_EQ(Step(), 0);
  // Drawn the other way the order turns; the last values come back in the dialog.
  Answer(nullptr);
  Drag({50, 110}, {50, 10});
  EXPECT_EQ(shown_[3311], "100");
  EXPECT_EQ(shown_[3312], "10");
  EXPECT_EQ(PolyAt(4)->m_height, 100000);
  EXPECT_EQ(PolyAt(0)->m_height, 140000);
}

TEST_F(Height, DecimalHeightsFindTheirMultiplesAndAnAbsurdIntervalIsRefused) {
  Contours();
  ASSERT_TRUE(Command(33752));
  std::vector<std::string> boxes;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return qui::IDOK;
  });
  Answer([](QWidget* d) {
    Heights("100.1", "100.1", "1e-300")(d);
    Button(d, 1)->click();  // refused: the dialog stays
    Set(d, 3490, "200.2");
  });
  Drag({50, 10}, {50, 110});
  EXPECT_EQ(boxes.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The heights run 100.1, 200.2, 300.3, 400.4, 500.5; only the second and fourth are multiples
    // of 200.2, which inexact binary fractions must not hide.
    EXPECT_CP932_EQ(LayerName(i), i % 2 == 1 ? "計曲線レイヤ" : "主曲線レイヤ");
  }
}

TEST_F(Height, ASingleClickShowsTheHeightInMetresAndCancelChangesNothing) {
  Contours();
  PolyAt(2)->m_height = 1250;
  const int layers = doc_->LayerCount();
  ASSERT_TRUE(Command(33752));
  Answer(nullptr, false);
  Click({50, 61});
  EXPECT_EQ(shown_[3311], "1.25");
  EXPECT_EQ(PolyAt(2)->m_height, 1250);
  EXPECT_EQ(doc_->LayerCount(), layers);
  // Without an interval only the main-contour layer is made.
  Answer(Heights("2", nullptr, ""));
  Click({50, 61});
  EXPECT_EQ(PolyAt(2)->m_height, 2000);
  EXPECT_EQ(doc_->LayerCount(), layers + 1);
  EXPECT_CP932_EQ(LayerName(2), "主曲線レイヤ");
  Command(kUndo);
  EXPECT_EQ(PolyAt(4)->m_height, 1250);  // undo puts the polyline back at the end
}

TEST_F(Height, StartingAPickDropsTheUndoHistoryEvenWhenItIsGivenUp) {
  Contours();
  ASSERT_TRUE(Command(33752));
  Answer(Heights("1", "1", ""));
  Drag({50, 10}, {50, 110});
  ASSERT_TRUE(frame_->QueryCommandUI(kUndo).enabled());
  Move({30, 10});
  Mouse(QEvent::MouseButtonPress, {30, 10}, Qt::LeftButton);
  EXPECT_EQ(Step(), 1);
  EXPECT_FALSE(frame_->QueryCommandUI(kUndo).enabled());
  RightClick({30, 110});
  EXPECT_EQ(Step(), 0);
  EXPECT_FALSE(frame_->QueryCommandUI(kUndo).enabled());
  // The height from the first drag stays, though it can no longer be undone.
  EXPECT_EQ(PolyAt(0)->m_height, 1000);
}

TEST_F(Height, ThePickLineScrollsTheViewAtItsEdgeAndKeepsThePointerOnThePage) {
  Contours();  // none crossed by the pick lines below
  view_->ZoomToWindow({40, 40}, {60, 60});
  ASSERT_TRUE(Command(33752));
  const qui::CRect r = view_->GetViewRect();
  // Worked out anew at each call, because the scroll in the first pass shifts the world point
  // under the same pixel.
  const auto nearRightEdge = [&] {
    CDPoint w;
    view_->ClientToWorld(qui::CPoint(r.right - 3, (r.top + r.bottom) / 2), &w);
    return w;
  };
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release);
    Move({50, 50});
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    const qui::CPoint before = view_->GetScrollPosition();
    Move({52, 50});  // well inside: no scroll, the pointer free
    EXPECT_EQ(view_->GetScrollPosition().x, before.x);
    EXPECT_TRUE(view_->CursorClip().IsRectEmpty());
    Move(nearRightEdge());
    EXPECT_EQ(view_->GetScrollPosition().x - before.x, 32);
    EXPECT_FALSE(view_->CursorClip().IsRectEmpty());
    // Ending the line, or giving it up, frees the pointer.
    if (release)
      Mouse(QEvent::MouseButtonRelease, {55, 50}, Qt::LeftButton);
    else
      RightClick({55, 50});
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(view_->CursorClip().IsRectEmpty());
  }
}

}  // namespace
}  // namespace quillarc::testing
