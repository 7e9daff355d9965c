// The raster corrections on a blank page with square marks drawn at known pixel
// positions: after a correction each mark's centroid is measured on the raster and held
// against where the geometry of the correction puts it.
#include <cmath>
#include <numbers>
#include <vector>

#include "dialog_fixture.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "raster_marks.h"
#include "warpdialog.h"
#include "rastkit/rastkit.h"
#include "rastercorrect.h"
#include "shell/units.h"
#include "table_rows.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kUndoRastercorrect = 57643;

class RasterCorrect : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc_->GetLayerSizeMm(&size_);
    ppm_ = CDPoint(doc_->m_pixPerMmX, doc_->m_pixPerMmY);
  }
  rastImage Page(int layer = 0) { return doc_->Layer(layer)->m_image; }
  CDPoint Mark(CDPoint px, int layer = 0) { return DrawMark(doc_->Layer(layer), px); }
  CDPoint Centroid(CDPoint px, int layer = 0) { return MarkCentroid(doc_->Layer(layer), px); }
  std::vector<std::uint32_t> Words(int layer = 0) { return PageWords(Page(layer)); }
  int PairCount() {
    auto* command = dynamic_cast<COpMultiPtCorrect*>(doc_->m_cmdManager.GetActiveCommand());
    return command ? command->PairCount() : -1;
  }
  bool PlacingOrigin() {
    auto* command = dynamic_cast<COpMultiPtCorrect*>(doc_->m_cmdManager.GetActiveCommand());
    return command && command->PlacingOrigin();
  }
  CDPoint Mm(CDPoint px) const { return CDPoint(px.x / ppm_.x, px.y / ppm_.y); }
  CDPoint Px(CDPoint mm) const { return CDPoint(mm.x * ppm_.x, mm.y * ppm_.y); }
  // The bar text of a pixel position (absolute input counts y up from the bottom, in mm).
  std::string Typed(CDPoint px) const {
    const CDPoint mm = Mm(px);
    char text[80];
    std::snprintf(text, sizeof text, "%.9f,%.9f", mm.x, size_.y - mm.y);
    return text;
  }

  CDPoint size_, ppm_;
};

#define EXPECT_AT(actual, expected, tolerance)             \
  do {                                                     \
    const CDPoint a_ = (actual), e_ = (expected);          \
    EXPECT_NEAR(a_.x, e_.x, tolerance) << "x of " #actual; \
    EXPECT_NEAR(a_.y, e_.y, tolerance) << "y of " #actual; \
  } while (0)

TEST_F(RasterCorrect, LevelCorrectionTurnsThePickedLineOntoTheAxisAndUndoesByteForByte) {
  struct Case {
    unsigned id;
    CDPoint first, second;  // pixels, in the order picked
  } cases[] = {
      {33737, {400, 300}, {1600, 342}},  // 2.0 degrees
      {33737, {1600, 342}, {400, 300}},  // the same line picked backwards
      {33737, {400, 700}, {1700, 689}},  // -0.5 degrees
      {33738, {900, 200}, {930, 1400}},  // 1.4 degrees off the vertical
      {33738, {930, 1400}, {900, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SCOPED_TRACE(c.first.x);
    rastClearImage(Page());
    Mark(c.first);
    Mark(c.second);
    const std::vector<std::uint32_t> before = Words();
    ASSERT_TRUE(Command(c.id));
    EXPECT_CP932_EQ(CommandLabel(), c.id == 33737 ? "水平補正 : １点目を指定" : "垂直補正 : １点目を指定");
    Type(Typed(c.first));
    EXPECT_CP932_EQ(StatusPrompt(), "２点目を指定してください。");
    Type(Typed(c.second));
    EXPECT_EQ(Step(), 0);
    // The first point is the centre of the turn; the second lands on its axis at the
    // line's length.
    const double length = std::hypot(c.second.x - c.first.x, c.second.y - c.first.y);
    const CDPoint a = Centroid(c.first);
    EXPECT_AT(a, c.first, 1.0);
    if (c.id == 33737) {
      const CDPoint b = Centroid({c.first.x + (c.second.x > c.first.x ? length : -length), c.first.y});
      EXPECT_AT(b, CDPoint(c.first.x + (c.second.x > c.first.x ? length : -length), c.first.y), 1.0);
    } else {
      const CDPoint b = Centroid({c.first.x, c.first.y + (c.second.y > c.first.y ? length : -length)});
      EXPECT_AT(b, CDPoint(c.first.x, c.first.y + (c.second.y > c.first.y ? length : -length)), 1.0);
    }
    EXPECT_TRUE(doc_->IsModified());
    ASSERT_TRUE(doc_->CanUndo());
    Command(kUndoRastercorrect);
    EXPECT_TRUE(Words() == before);
  }
}

TEST_F(RasterCorrect, LevelCorrectionIgnoresALevelLineAndStepsBack) {
  Mark({400, 300});
  const std::vector<std::uint32_t> before = Words();
  ASSERT_TRUE(Command(33737));
  Type(Typed({400, 300}));
  Type(Typed({900, 300}));  // already level: nothing to turn
  EXPECT_EQ(Step(), 1);
  Type(Typed({400, 900}));  // plumb: the same
  EXPECT_EQ(Step(), 1);
  RightClick({50, 50});
  EXPECT_EQ(Step(), 0);
  RightClick({50, 50});  // at the first point the click is the manager's
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(Words() == before);
  EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(RasterCorrect, LevelCorrectionTurnsEveryLayerButIsNotOfferedForUndoThen) {
  ASSERT_TRUE(doc_->AddLayer("LAYER2", 1, 0));
  doc_->SetCurrentLayer(0, 0);
  for (int layer : {0, 1}) {
    Mark({400, 500}, layer);
    Mark({1400, 530}, layer);
  }
  ASSERT_TRUE(Command(33737));
  Type(Typed({400, 500}));
  Type(Typed({1400, 530}));
  const double length = std::hypot(1000, 30);
  for (int layer : {0, 1}) EXPECT_AT(Centroid({400 + length, 500}, layer), CDPoint(400 + length, 500), 1.0);
  EXPECT_FALSE(doc_->CanUndo());
}

// A parallelogram clicked by three corners, with marks inside it at fractions (a, b) of
// its first and second sides: the correction turns the first side onto the nearest axis
// (keeping its length) and straightens the second side across it, so each mark lands at
// the same fractions of the rectangle of the first side and the second side's
// perpendicular extent.
TEST_F(RasterCorrect, ThreePointCorrectionRectifiesTheParallelogramOntoTheNearestAxis) {
  struct Case {
    double firstDeg;  // direction of the first side on the page (y down)
    double shearDeg;  // the second side's lean from the perpendicular
  } cases[] = {{2.0, 4.0}, {-1.5, -3.0}, {46.0, 2.0}, {181.0, 3.0}, {-92.0, -2.5}};
  const double fractions[][2] = {{0.2, 0.2}, {0.8, 0.25}, {0.25, 0.8}, {0.75, 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstDeg);
    rastClearImage(Page());
    const double d = c.firstDeg * std::numbers::pi / 180, lean = c.shearDeg * std::numbers::pi / 180;
    const CDPoint p0 = At({140, 95});
    const CDPoint p1 = At({p0.x + 60 * std::cos(d), p0.y + 60 * std::sin(d)});
    const CDPoint p2 = At(
        {p1.x + 40 * std::cos(d + std::numbers::pi / 2 + lean), p1.y + 40 * std::sin(d + std::numbers::pi / 2 + lean)});
    const CDPoint q0 = Px(p0), e(Px(p1).x - q0.x, Px(p1).y - q0.y), f(Px(p2).x - Px(p1).x, Px(p2).y - Px(p1).y);
    // Each mark's fractions as drawn (its centre is a whole pixel).
    std::vector<std::pair<double, double>> drawn;
    for (const auto& ab : fractions) {
      const CDPoint m = Mark({q0.x + ab[0] * e.x + ab[1] * f.x, q0.y + ab[0] * e.y + ab[1] * f.y});
      const double det = e.x * f.y - e.y * f.x, rx = m.x - q0.x, ry = m.y - q0.y;
      drawn.emplace_back((rx * f.y - ry * f.x) / det, (e.x * ry - e.y * rx) / det);
    }
    const CDPoint outside(200, 1500);
    Mark(outside);
    const std::vector<std::uint32_t> before = Words();

    ASSERT_TRUE(Command(33757));
    Click(p0);
    Click(p1);
    EXPECT_EQ(Step(), 2);
    Click(p2);
    EXPECT_EQ(Step(), 0);

    // The rectangle: the first side along its axis, the second side's part across it.
    const double length = std::hypot(e.x, e.y);
    const CDPoint unit(e.x / length, e.y / length);
    const double along = f.x * unit.x + f.y * unit.y;
    const CDPoint across(f.x - along * unit.x, f.y - along * unit.y);
    const double angle = std::atan2(e.y, e.x);
    const double turn = std::round(angle / (std::numbers::pi / 2)) * (std::numbers::pi / 2) - angle;
    const double ct = std::cos(turn), st = std::sin(turn);
    const CDPoint axis(std::round(ct * unit.x - st * unit.y), std::round(st * unit.x + ct * unit.y));
    const CDPoint side2(ct * across.x - st * across.y, st * across.x + ct * across.y);
    for (const auto& [a, b] : drawn) {
      const CDPoint expected(q0.x + a * length * axis.x + b * side2.x, q0.y + a * length * axis.y + b * side2.y);
      // The shear moves whole pixels by the truncated shift (up to a pixel short) after a
      // nearest-pixel turn.
      EXPECT_AT(Centroid(expected), expected, 1.5);
    }
    EXPECT_AT(Centroid(outside), outside, 1e-9);
    ASSERT_TRUE(doc_->CanUndo());
    Command(kUndoRastercorrect);
    EXPECT_TRUE(Words() == before);
  }
}

TEST_F(RasterCorrect, ThreePointCorrectionRefusesRepeatedAndFlatCornersAndStepsBack) {
  Mark({800, 600});
  const std::vector<std::uint32_t> before = Words();
  ASSERT_TRUE(Command(33757));
  const CDPoint a = At({100, 80}), b = At({160, 80}), flat = At({220, 80});
  Click(a);
  Click(a);  // the second corner on the first
  EXPECT_EQ(Step(), 1);
  Click(b);
  EXPECT_EQ(Step(), 2);
  Click(b);     // the third corner on the second
  Click(flat);  // on the first side's line: no area to rectify
  EXPECT_EQ(Step(), 2);
  RightClick({10, 10});
  EXPECT_EQ(Step(), 1);
  RightClick({10, 10});
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(Words() == before);
  EXPECT_FALSE(doc_->CanUndo());
}

// A scan stretched by 1 % along x and shifted: marks on a grid are drawn where the scan
// puts them; the control pairs take the outer marks back to their true places and the
// warp carries the inner ones along.
TEST_F(RasterCorrect, MultiPointCorrectionMovesTheSourcesOntoTheirTargets) {
  auto scanned = [](CDPoint t) { return CDPoint(400 + (t.x - 400) * 1.01 + 3, t.y + 2); };
  std::vector<CDPoint> truth;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) truth.push_back(CDPoint(400 + 250 * i, 300 + 250 * j));
  std::vector<CDPoint> drawn;
  for (const CDPoint& t : truth) drawn.push_back(Mark(scanned(t)));
  const std::vector<std::uint32_t> before = Words();
  doc_->Layer(0)->SelectAll(0, 0);
  ASSERT_TRUE(Command(33763));
  EXPECT_CP932_EQ(CommandLabel(), "多点方眼 : 移動点を指定");
  std::vector<int> pairs;
  for (std::size_t k = 0; k < truth.size(); ++k)
    if (truth[k].x == 400 || truth[k].x == 1400 || truth[k].y == 300 || truth[k].y == 1050) pairs.push_back(k);
  for (int k : pairs) {
    Type(Typed(drawn[k]));
    EXPECT_EQ(Step(), 1);
    Type(Typed(truth[k]));
  }
  Answer([](QWidget*) {});
  Type("");  // an empty bar acts as the right button: the warping dialog, whose OK warps
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(doc_->Layer(0)->HasSelection());  // the warped raster stays selected
  for (std::size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_AT(Centroid(truth[k]), truth[k], 1.0);
  }
  ASSERT_TRUE(doc_->CanUndo());
  Command(kUndoRastercorrect);
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_TRUE(Words() == before);
}

// Pairs placed with the mouse: a double click on empty space pins a point, a double click
// on a pair's source end takes that pair back with its source on the mouse, and a right
// click during a pair drops it.
TEST_F(RasterCorrect, MultiPointPairsArePinnedRetakenAndDroppedWithTheMouse) {
  const CDPoint pin = At({60, 60}), moved = At({150, 100}), wrong = At({120, 70}), target = At({160, 110});
  for (CDPoint p : {pin, moved, At({220, 150})}) Mark(Px(p));
  doc_->Layer(0)->SelectAll(0, 0);
  ASSERT_TRUE(Command(33763));
  RightClick({10, 10});  // nothing to warp yet: the click is not the command's
  EXPECT_EQ(Step(), 0);
  Click(pin);
  Mouse(QEvent::MouseButtonDblClick, pin, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, pin, Qt::LeftButton);
  EXPECT_EQ(Step(), 0);
  Click(wrong);
  EXPECT_CP932_EQ(StatusPrompt(), "移動先点を指定してください。");
  Click(target);
  Click(At({30, 150}));
  RightClick({10, 10});  // drops the pair begun
  EXPECT_EQ(Step(), 0);
  // The pair from the wrong source is taken back by its source end and given the right one.
  Click(wrong);
  Mouse(QEvent::MouseButtonDblClick, wrong, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, wrong, Qt::LeftButton);
  EXPECT_EQ(Step(), 1);
  Click(moved);
  EXPECT_EQ(Step(), 0);
  Answer([](QWidget*) {});
  RightClick({10, 10});  // the warp
  EXPECT_EQ(Step(), 0);
  EXPECT_AT(Centroid(Px(pin)), Px(pin), 1.0);
  EXPECT_AT(Centroid(Px(target)), Px(target), 1.0);
  EXPECT_TRUE(doc_->CanUndo());
}

// The warping dialog shows the pairs at real size in the display unit with y up from the
// sheet's bottom; a pair deleted renumbers the rows after it, and Cancel warps nothing.
TEST_F(RasterCorrect, WarpingDialogListsThePairsAtRealSizeAndCancelDiscardsThem) {
  Mark(Px({254, 100}));
  const std::vector<std::uint32_t> before = Words();
  doc_->Layer(0)->SelectAll(0, 0);
  ASSERT_TRUE(Command(33763));
  for (CDPoint p : {CDPoint(254, 0), CDPoint(300, 50), CDPoint(400, 60)}) {
    Type(Typed(Px(p)));
    Type(Typed(Px(p)));
  }
  ASSERT_EQ(PairCount(), 3);
  SetDisplayUnit(kUnitInch);
  doc_->m_scaleNum = 1, doc_->m_scaleDen = 2;
  std::vector<std::string> rows;
  Answer(
      [&](QWidget* d) {
        QTableWidget* table = Table(d, kCtrlWarpList);
        rows.push_back(TableRows(Table(d, kCtrlWarpList))[0]);
        EXPECT_FALSE(Control(d, kCtrlWarpDelete)->isEnabled());
        table->selectRow(1);
        EXPECT_TRUE(Control(d, kCtrlWarpDelete)->isEnabled());
        Button(d, kCtrlWarpDelete)->click();
        ASSERT_EQ(table->rowCount(), 2);
        rows.push_back(TableRows(Table(d, kCtrlWarpList))[1]);
      },
      false);
  RightClick({10, 10});
  // 254 mm is 10 inches on the sheet, 20 at the scale 1/2; y 0 is the sheet's height.
  char first[120];
  const double h = size_.y / 25.4 * 2;
  std::snprintf(first, sizeof first, "1 20.000000, %f 20.000000, %f", h, h);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], first);
  EXPECT_EQ(rows[1].substr(0, 2), "2 ");
  EXPECT_EQ(rows[1].substr(2, 9), "31.496063");  // the third pair's 400 mm moved up
  EXPECT_EQ(PairCount(), 0);
  EXPECT_EQ(Step(), 0);
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_TRUE(Words() == before);
  EXPECT_FALSE(doc_->CanUndo());
  SetDisplayUnit(kUnitMm);
}

// Four corners taken 40 pixels to the right, the last one only once its pair is edited in
// the dialog after a new origin was picked: at the factor 0.5 every corner moves 20 pixels.
TEST_F(RasterCorrect, WarpingDialogEditsAPairFromAPickedOriginAndScalesTheMoveByItsFactor) {
  SetDisplayUnit(kUnitMm);
  const CDPoint corners[] = {{400, 300}, {2000, 300}, {400, 1400}, {2000, 1400}};
  for (const CDPoint& c : corners) Mark(c);
  const std::vector<std::uint32_t> before = Words();
  doc_->Layer(0)->SelectAll(0, 0);
  ASSERT_TRUE(Command(33763));
  for (const CDPoint& p : corners) {
    Type(Typed(p));
    Type(Typed(CDPoint(p.x + (p.x == 2000 && p.y == 1400 ? 0 : 40), p.y)));
  }
  Answer([](QWidget* d) {
    Button(d, kCtrlWarpOrigin)->click();
    Button(d, 1)->setEnabled(false);
  });
  RightClick({10, 10});
  EXPECT_TRUE(PlacingOrigin());
  EXPECT_EQ(PairCount(), 4);
  std::string third;
  Answer([&](QWidget* d) {
    third = TableRows(Table(d, kCtrlWarpList))[2];
    Table(d, kCtrlWarpList)->selectRow(3);
    auto* x = qobject_cast<QLineEdit*>(Control(d, kCtrlWarpTargetX));
    char moved[40];
    std::snprintf(moved, sizeof moved, "%.9f", x->text().toDouble() + 40 / ppm_.x);
    x->setText(moved);
    Button(d, kCtrlWarpApply)->click();
    Set(d, kCtrlWarpFactor, "0.5");
  });
  Type(Typed(corners[2]));  // the origin
  char expected[80];
  std::snprintf(expected, sizeof expected, "3 0.000000, 0.000000 %f, 0.000000", 40 / ppm_.x);
  EXPECT_EQ(third, expected);
  EXPECT_FALSE(PlacingOrigin());
  EXPECT_EQ(PairCount(), 0);
  for (const CDPoint& c : corners) EXPECT_AT(Centroid(CDPoint(c.x + 20, c.y)), CDPoint(c.x + 20, c.y), 1.0);
  ASSERT_TRUE(doc_->CanUndo());
  Command(kUndoRastercorrect);
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_TRUE(Words() == before);
}

// The preview fits the whole page into its button, inside a raised frame.
TEST_F(RasterCorrect, WarpPreviewFitsThePageIntoARaisedButton) {
  auto* line = new CFigLine();
  line->m_end = CDPoint(size_.x, size_.y);  // the diagonal crosses the page's centre
  doc_->m_figures.AddFigure(line);
  CDlgWarpPreview preview(doc_);
  QImage picture;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    if (qui::CWnd* button = qui::CWnd::FromWidget(Control(d, kCtrlWarpPreview)); button && button->PixelBuffer())
      picture = *button->PixelBuffer();
    Button(d, 2)->click();
  });
  preview.DoModal(nullptr);
  ASSERT_FALSE(picture.isNull());
  const int w = picture.width(), h = picture.height();
  auto rgb = [&](int x, int y) { return picture.pixel(x, y) & 0xFFFFFFu; };
  EXPECT_EQ(rgb(0, h / 2), 0xFFFFFFu);      // highlight
  EXPECT_EQ(rgb(3, h / 2), 0xC0C0C0u);      // face
  EXPECT_EQ(rgb(w - 2, h / 2), 0x808080u);  // shadow
  EXPECT_EQ(rgb(w - 1, h - 1), 0u);         // frame
  EXPECT_NE(rgb(w / 2, h / 2), rgb(w / 2 + 12, h / 2));
}

// The commands' menu rules: the level correction ends a running size filter, and the warp
// gives way to the default selection once the raster selection is gone.
TEST_F(RasterCorrect, LevelCorrectionEndsTheSizeFilterAndTheWarpNeedsASelection) {
  Mark({400, 300});
  doc_->m_filterSelect = 1;
  ASSERT_TRUE(Command(33737));
  EXPECT_EQ(doc_->m_filterSelect, 0);
  doc_->Layer(0)->SelectAll(0, 0);
  ASSERT_TRUE(Command(33763));
  EXPECT_TRUE(frame_->QueryCommandUI(33763).checked());
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_FALSE(frame_->QueryCommandUI(33763).enabled());
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand);
}

}  // namespace
}  // namespace quillarc::testing
