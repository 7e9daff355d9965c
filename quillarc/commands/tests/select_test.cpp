#include "command_fixture.h"
#include "figures/rasterlayer.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {
namespace {

class Select : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Three lines: two short ones left, one right.
    for (auto [a, b] :
         {std::pair<CDPoint, CDPoint>{{20, 20}, {60, 20}}, {{20, 40}, {60, 40}}, {{150, 30}, {190, 30}}}) {
      auto* line = new CFigLine;
      line->m_start = a;
      line->m_end = b;
      doc_->m_figures.AddFigure(line);
    }
    doc_->m_selectionMode = 1;
  }
  // The indices of the selected figures.
  std::vector<int> Selected() const {
    std::vector<int> out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
      if (doc_->m_figures.GetAt(i)->IsSelected()) out.push_back(i);
    return out;
  }
  void Drag(CDPoint from, CDPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Move(from, keys);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, keys);
    Move(to, keys);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, keys);
  }
};

TEST_F(Select, ObjectPicksReplaceShiftAddsCtrlToggles) {
  doc_->m_cmdManager.StartDefaultSelect();
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33457u);  // the default selection checks the object entry
  EXPECT_CP932_EQ(CommandLabel(), "オブジェクト選択 : 1点目指定");
  const struct {
    CDPoint at;
    Qt::KeyboardModifiers keys;
    std::vector<int> selected;
  } steps[] = {
      {{40, 20}, Qt::NoModifier, {0}},         {{170, 30}, Qt::NoModifier, {2}},
      {{40, 40}, Qt::ShiftModifier, {1, 2}},   {{40, 20}, Qt::ControlModifier, {0, 1, 2}},
      {{40, 40}, Qt::ControlModifier, {0, 2}}, {{100, 100}, Qt::NoModifier, {}},
  };
  for (const auto& s : steps) {
    Click(s.at, s.keys);
    EXPECT_EQ(Selected(), s.selected) << s.at.x << "," << s.at.y;
  }
}

TEST_F(Select, ObjectWindowTakesWhatLiesWhollyInsideAndCrossLineWhatItMeets) {
  Command(33457);
  Drag({10, 10}, {70, 30});
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  Drag({10, 10}, {200, 50});
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Step(), 0);

  Command(33453);
  EXPECT_CP932_EQ(CommandLabel(), "クロス選択 : 始点を指定");
  Drag({30, 10}, {30, 50});  // meets the two left lines
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
  Drag({170, 10}, {170, 50}, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
}

TEST_F(Select, RectangleSelectsWithoutClearingAndRefusesAFlatOne) {
  Command(33457);
  Click({40, 20});
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  EXPECT_FALSE(Command(33458));  // in vector mode only the object and cross selections are offered
  doc_->m_selectionMode = 0;
  ASSERT_TRUE(Command(33458));  // a raster selection, run on the figures below
  doc_->m_selectionMode = 1;
  Click({140, 20});
  Click({140, 50});  // no width
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  Click({140, 20});
  Click({200, 50});
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
  // Typed corners: one differing coordinate is enough.
  Type("0,0");
  EXPECT_EQ(Step(), 1);
}

}  // namespace
}  // namespace quillarc::testing

namespace quillarc::testing {
namespace {

class SelectPolygon : public CommandTest {
 protected:
  // A black square of pixels 1000..1999 on the current layer, in raster mode.
  CRasterLayer* Block() {
    CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
    for (int y = 1000; y < 2000; ++y) rastSetRowRun(layer->m_image, y, 1000, 1999, 1);
    doc_->m_selectionMode = 0;
    return layer;
  }
  CBBox Selected() {
    CBBox box;
    EXPECT_TRUE(doc_->GetSelectionExtent(&box, doc_->m_currentLayer));
    return box;
  }
};

TEST_F(SelectPolygon, ClosesOnTheFirstVertexWithShiftOrAcrossAnEarlierEdge) {
  CRasterLayer* layer = Block();
  const double mm = 1000 / doc_->m_pixPerMmX;  // the block's corner in mm
  ASSERT_TRUE(Command(33460));
  EXPECT_CP932_EQ(CommandLabel(), "多辺形内選択 : 始点を指定");
  // Around the block's left half, closed on the first vertex.
  const CDPoint a{mm - 20, mm - 20}, b{1.5 * mm, mm - 30}, c{1.5 * mm + 10, 2 * mm + 20}, d{mm - 30, 2 * mm + 30};
  for (CDPoint p : {a, b, c, d}) Click(p);
  EXPECT_EQ(Step(), 4);
  EXPECT_FALSE(layer->HasSelection());
  Click(a);
  EXPECT_EQ(Step(), 0);
  ASSERT_TRUE(layer->HasSelection());
  CBBox box = Selected();
  EXPECT_NEAR(box.minx, mm, 0.5);
  EXPECT_LT(box.maxx, 1.7 * mm);

  // Two vertices cannot be closed by Shift; three can.
  ASSERT_TRUE(layer->ClearSelection());
  Click(a);
  Click(b);
  Click(c, Qt::ShiftModifier);  // added: only two vertices so far
  EXPECT_EQ(Step(), 3);
  Click(d, Qt::ShiftModifier);
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(layer->HasSelection());

  // An edge across the first one closes the polygon at the crossing.
  ASSERT_TRUE(layer->ClearSelection());
  Click(a);
  Click(b);
  Click(c);
  Click({1.25 * mm, mm - 60});  // from c up across a-b
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(layer->HasSelection());

  // Right clicks drop the vertices one by one.
  Click(a);
  Click(b);
  RightClick(c);
  EXPECT_EQ(Step(), 1);
  RightClick(c);
  EXPECT_EQ(Step(), 0);
}

TEST_F(SelectPolygon, TheSecondPolygonIdTakesOnlyObjectsWhollyInside) {
  CRasterLayer* layer = Block();
  const double mm = 1000 / doc_->m_pixPerMmX;
  ASSERT_TRUE(Command(33461));
  EXPECT_CP932_EQ(CommandLabel(), "多辺形内選択 : 始点を指定");
  // Around the left half only: the block is not wholly inside.
  const CDPoint a{mm - 20, mm - 20}, b{1.5 * mm, mm - 30}, c{1.5 * mm + 10, 2 * mm + 20}, d{mm - 30, 2 * mm + 30};
  for (CDPoint p : {a, b, c, d}) Click(p);
  Click(a);
  EXPECT_EQ(Step(), 0);
  EXPECT_FALSE(layer->HasSelection());
  // Around the whole block.
  const CDPoint e{2 * mm + 20, mm - 25}, f{2 * mm + 30, 2 * mm + 20};
  for (CDPoint p : {a, e, f, d}) Click(p);
  Click(a);
  ASSERT_TRUE(layer->HasSelection());
  const CBBox box = Selected();
  EXPECT_NEAR(box.minx, mm, 0.5);
  EXPECT_NEAR(box.maxx, 2 * mm, 0.5);
}

// In the removal mode a click takes the raster out, a point typed in the command-line
// bar never does: the object window, the rectangles and the polygons all add.
TEST_F(SelectPolygon, TypedPointsNeverRemoveInTheRemovalMode) {
  CRasterLayer* layer = Block();
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  // Typed y runs up from the bottom edge.
  auto typed = [&](double px, double py) {
    return std::to_string(px / doc_->m_pixPerMmX) + "," + std::to_string(size.y - py / doc_->m_pixPerMmY);
  };
  const std::vector<std::string> window{typed(900, 900), typed(2100, 2100)};
  const std::vector<std::string> polygon{typed(900, 900), typed(2100, 905), typed(2105, 2100), typed(905, 2095),
                                         typed(900, 900)};
  const struct {
    unsigned id;
    std::vector<std::string> points;
  } cases[] = {{33457, window}, {33451, window}, {33458, window}, {33459, window}, {33460, polygon}, {33461, polygon}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(layer->ClearSelection() || !layer->HasSelection());
    doc_->m_removeSelect = 0;
    ASSERT_TRUE(Command(c.id));
    for (const std::string& p : c.points) Type(p);
    EXPECT_EQ(Step(), 0);
    ASSERT_TRUE(layer->HasSelection());
    doc_->m_removeSelect = 1;
    for (const std::string& p : c.points) Type(p);
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(layer->HasSelection());
  }
  // A click in the removal mode still takes it out.
  const double mm = 1000 / doc_->m_pixPerMmX;
  ASSERT_TRUE(Command(33458));
  Click({mm - 10, mm - 10});
  Click({2 * mm + 10, 2 * mm + 10});
  EXPECT_FALSE(layer->HasSelection());
}

// A raster line, circle and arc drawn on the page, each taken as one entity by the
// clicks that outline it.
class SelectShapes : public SelectPolygon {
 protected:
  void SetUp() override {
    SelectPolygon::SetUp();
    layer_ = doc_->Layer(doc_->m_currentLayer);
    rastGC gc = rastAllocGC();
    rastSetGCLineWidth(gc, 3);
    const gLine line{300, 300, 900, 300};
    rastLine(layer_->m_image, &line, gc);
    const gCirc circle{600, 900, 200};
    rastDrawCircle(layer_->m_image, &circle, gc);
    const gArc arc{1400, 600, 250, 0, 3.141592653589793};  // the upper half
    rastDrawArc(layer_->m_image, &arc, gc);
    rastFreeGC(gc);
    layer_->m_empty = 0;
    doc_->m_selectionMode = 0;
  }
  CDPoint Mm(double x, double y) const { return CDPoint(x / doc_->m_pixPerMmX, y / doc_->m_pixPerMmY); }
  // The selection's extent in pixels is the expected one within the stroke's width.
  void ExpectSelectedPixels(const std::vector<double>& expected) {
    const CBBox box = Selected();
    const double got[] = {box.minx * doc_->m_pixPerMmX, box.miny * doc_->m_pixPerMmY, box.maxx * doc_->m_pixPerMmX,
                          box.maxy * doc_->m_pixPerMmY};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 12) << i;
  }
  CRasterLayer* layer_ = nullptr;
};

TEST_F(SelectShapes, LineArcAndCircleAreTakenAsEntities) {
  const struct {
    unsigned id;
    const char* label;
    std::vector<CDPoint> clicks;  // in pixels
    std::vector<double> extent;   // pixels
  } cases[] = {
      {33454, "直線選択 : 始点を指定", {{310, 302}, {890, 298}}, {310, 300, 890, 300}},
      {33456, "円選択 : 円周上の点を指定", {{400, 900}, {800, 900}}, {400, 700, 800, 1100}},
      // Start, end, then the top: counter-clockwise on the page.
      {33455, "円弧選択 : 始点を指定", {{1650, 600}, {1150, 600}, {1400, 350}}, {1150, 350, 1650, 600}},
      // The same arc given clockwise.
      {33455, "円弧選択 : 始点を指定", {{1150, 600}, {1650, 600}, {1400, 350}}, {1150, 350, 1650, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(layer_->ClearSelection() || !layer_->HasSelection());
    ASSERT_TRUE(Command(c.id));
    EXPECT_CP932_EQ(CommandLabel(), c.label);
    for (CDPoint p : c.clicks) Click(Mm(p.x, p.y));
    EXPECT_EQ(Step(), 0);
    ASSERT_TRUE(layer_->HasSelection());
    ExpectSelectedPixels(c.extent);
  }
  // Shift inverts the document's adding: the same clicks take the stroke out again.
  ASSERT_TRUE(layer_->ClearSelection());
  ASSERT_TRUE(Command(33454));
  for (CDPoint p : {CDPoint(310, 302), CDPoint(890, 298)}) Click(Mm(p.x, p.y));
  ASSERT_TRUE(layer_->HasSelection());
  for (CDPoint p : {CDPoint(310, 302), CDPoint(890, 298)}) Click(Mm(p.x, p.y), Qt::ShiftModifier);
  EXPECT_FALSE(layer_->HasSelection());
}

TEST_F(SelectShapes, ClicksThatGiveNoShapeSelectNothing) {
  ASSERT_TRUE(Command(33455));
  Click(Mm(1150, 600));
  Click(Mm(1150, 600));  // the end on the start is refused
  EXPECT_EQ(Step(), 1);
  Click(Mm(1650, 600));
  EXPECT_CP932_EQ(CommandLabel(), "円弧選択 : 円弧上の点を指定");
  Click(Mm(1400, 600));  // on the chord: no circle
  EXPECT_EQ(Step(), 2);
  RightClick(Mm(1400, 600));
  EXPECT_EQ(Step(), 1);
  RightClick(Mm(1400, 600));
  EXPECT_EQ(Step(), 0);

  ASSERT_TRUE(Command(33456));
  Click(Mm(400, 900));
  Click(Mm(400, 900));  // no diameter
  EXPECT_EQ(Step(), 0);
  ASSERT_TRUE(Command(33454));
  Click(Mm(1000, 1500));
  Click(Mm(1300, 1500));  // nothing black there
  EXPECT_FALSE(layer_->HasSelection());

  // Typed points always add, even with the removal mode on.
  doc_->m_removeSelect = 1;
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  for (double x : {310.0, 890.0})  // typed y runs up from the bottom edge
    Type(std::to_string(x / doc_->m_pixPerMmX) + "," + std::to_string(size.y - 300 / doc_->m_pixPerMmY));
  EXPECT_TRUE(layer_->HasSelection());
}

// A large drawing repaints only the part a selection or a commit changes; what the window
// shows is the same as a repaint of the whole window.
class PartialRepaint : public Select {
 protected:
  void SetUp() override {
    Select::SetUp();
    // 1,600 short lines in rows over the visible page, some thick.
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 40; ++col) {
        auto* line = new CFigLine;
        line->m_start = At({20.0 + col * 12, 20.0 + row * 10});
        line->m_end = At({28.0 + col * 12, 24.0 + row * 10});
        if ((row + col) % 7 == 0) line->SetLineStyle(0, 6, 3);
        doc_->m_figures.AddFigure(line);
      }
    doc_->m_selectionMode = 1;
    view_->Invalidate();
  }
  void ExpectSameAsWholeRepaint(const char* what) {
    const QImage shown = Pixels();
    view_->Invalidate();
    const QImage whole = Pixels();
    int differ = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != whole.pixel(x, y)) {
          ++differ;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    EXPECT_EQ(differ, 0) << what << " in " << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
};

TEST_F(PartialRepaint, SelectionAndCommitShowWhatAWholeRepaintShows) {
  Command(33457);
  Drag({50, 50}, {200, 120});
  ASSERT_GT(doc_->m_selection.m_total, 20);
  ExpectSameAsWholeRepaint("window selection");
  Drag({100, 200}, {300, 300});  // the first ones are deselected, others selected
  ExpectSameAsWholeRepaint("a second window");
  Click({580, 440});  // nothing there: all deselected
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  ExpectSameAsWholeRepaint("deselected");
  Command(33521);
  Click({100, 60});
  Click({450, 300});
  ExpectSameAsWholeRepaint("a committed line across the drawing");
}

}  // namespace
}  // namespace quillarc::testing
