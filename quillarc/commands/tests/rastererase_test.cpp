/*
 * Tests the raster eraser, both as strokes in the view and through its editor dialog with an
 * enlarged 32 x 32 pixel patch. The images start all black, so whatever was erased shows up as
 * white pixels. The first fixture blackens the document's current layer, starts the command and
 * sends mouse events to the view. The second runs the dialog without the command, over an image of
 * its own, and calls its patch methods directly. A stroke in the view needs a wait between press
 * and release, since a quick release counts as a click and erases nothing.
 */
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <cmath>

#include "command_fixture.h"
#include "figures/rasterlayer.h"
#include "rastererase.h"
#include "qui/msgbox.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kErase = 33388, kUndoRastererase = 57643;

class RasterErase : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    layer_ = doc_->Layer(doc_->m_currentLayer);
    ASSERT_NE(layer_->m_image, nullptr);
    double w = 0, h = 0;
    layer_->GetImageSize(&w, &h);
    // The end column of a run is included, hence the width less one.
    for (int y = 0; y < static_cast<int>(h); ++y) rastSetRowRun(layer_->m_image, y, 0, static_cast<int>(w) - 1, 1);
  }
  // The mouse with the left button held, as the view gets it during a drag.
  void Held(QEvent::Type type, CDPoint world) {
    if (type == QEvent::MouseButtonPress) Move(world);
    const qui::CPoint c = Client(world);
    QWidget* widget = view_->GetWidget();
    const QPointF local(c.x, c.y);
    // Follows Qt's convention: a move names no button but reports the left one as held, and a
    // release names the left button but no longer reports it as held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // Past half the double-click time: a press held this long is a drag, not a click.
  static void WaitPastClick() {
    QElapsedTimer timer;
    timer.start();
    // With an interval of 400 ms this waits 230 ms.
    const int wait = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 2 + 30;
    while (timer.elapsed() < wait) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // The result may have a fraction; tests floor or truncate it before they reason about whole
  // pixels.
  CDPoint Pixel(CDPoint world) {
    CDPoint p;
    doc_->MmToPixel(At(world), &p);
    return p;
  }
  bool Black(double x, double y) {
    const gPoint p{x, y};
    return rastPixelIsBlack(layer_->m_image, &p) == 1;
  }
  // White pixels within r of (x, y).
  int WhiteAround(CDPoint p, int r) {
    // The area is a square of 2r + 1 pixels a side, not a disc: r = 6 looks at 169 pixels. A count
    // equal to the erased area therefore also shows that nothing else nearby turned white.
    int n = 0;
    for (int y = static_cast<int>(p.y) - r; y <= static_cast<int>(p.y) + r; ++y)
      for (int x = static_cast<int>(p.x) - r; x <= static_cast<int>(p.x) + r; ++x) n += !Black(x, y);
    return n;
  }
  // Null when the running transparent command is not the eraser, which is how tests see that it
  // has ended.
  COpRasterErase* Eraser() { return dynamic_cast<COpRasterErase*>(doc_->m_cmdManager.m_transparent); }
  CRasterLayer* layer_ = nullptr;
};

TEST_F(RasterErase, OfferedInRasterModeOnlyAndOpensItsEditor) {
  doc_->m_selectionMode = 1;
  EXPECT_FALSE(frame_->QueryCommandUI(kErase).enabled());
  doc_->m_selectionMode = 0;
  ASSERT_TRUE(Command(kErase));
  ASSERT_NE(Eraser(), nullptr);
  EXPECT_CP932_EQ(CommandLabel(), "消去 : 消去実行");
  ASSERT_NE(Eraser()->m_dlgEraser, nullptr);
  EXPECT_TRUE(Eraser()->m_dlgEraser->IsWindowVisible());
  EXPECT_TRUE(frame_->QueryCommandUI(kErase).checked());
  // Esc in the editor ends the eraser as its "終了" does.
  QWidget* size = Eraser()->m_dlgEraser->GetDlgItem(3108);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(size, &esc);
  qui::PumpMessages();
  EXPECT_EQ(Eraser(), nullptr);
}

TEST_F(RasterErase, SquareOfTheEraserSizeUnderASinglePointStroke) {
  const struct {
    int size;
    // An odd size is centred, 2 + 1 + 2 = 5. An even one cannot be, and its extra pixel lies to
    // the right and below: 1 + 1 + 2 = 4.
    int low, high;  // the square runs from x - low to x + high
  } cases[] = {{5, 2, 2}, {4, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    doc_->m_eraserSize = c.size;
    ASSERT_TRUE(Command(kErase));
    const CDPoint p = Pixel({200, 200});
    Held(QEvent::MouseButtonPress, {200, 200});
    WaitPastClick();
    Held(QEvent::MouseButtonRelease, {200, 200});
    const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
    // The count gives the area, 25 or 16 pixels; the corner and edge checks below then pin down
    // where the square lies.
    EXPECT_EQ(WhiteAround(p, 6), c.size * c.size);
    EXPECT_FALSE(Black(x - c.low, y - c.low));
    EXPECT_FALSE(Black(x + c.high, y + c.high));
    EXPECT_TRUE(Black(x - c.low - 1, y));
    EXPECT_TRUE(Black(x + c.high + 1, y));
    Command(kUndoRastererase);
    EXPECT_EQ(WhiteAround(p, 6), 0);
  }
}

TEST_F(RasterErase, AClickErasesNothingAndADragErasesItsPathInOneUndoStep) {
  doc_->m_eraserSize = 6;
  ASSERT_TRUE(Command(kErase));
  Held(QEvent::MouseButtonPress, {100, 100});
  // Released without waiting, so this is a click: no pixel changes and no undo record is left.
  Held(QEvent::MouseButtonRelease, {100, 100});
  EXPECT_EQ(WhiteAround(Pixel({100, 100}), 6), 0);
  EXPECT_FALSE(doc_->CanUndo());

  Held(QEvent::MouseButtonPress, {100, 100});
  Held(QEvent::MouseMove, {200, 100});
  Held(QEvent::MouseMove, {200, 180});
  WaitPastClick();
  Held(QEvent::MouseButtonRelease, {200, 180});
  // The first two points lie halfway between mouse positions, so they are white only if the stroke
  // is filled in between events.
  for (CDPoint on : {CDPoint{150, 100}, CDPoint{200, 140}, CDPoint{100, 100}, CDPoint{200, 180}}) {
    const CDPoint p = Pixel(on);
    EXPECT_FALSE(Black(p.x, p.y)) << on.x << "," << on.y;
  }
  // This is the midpoint of the straight line from the press to the release. It stays black only
  // if the stroke went round the corner at (200,100).
  const CDPoint off = Pixel({150, 140});
  EXPECT_TRUE(Black(off.x, off.y));
  EXPECT_TRUE(doc_->IsModified());
  // One undo must restore both legs of the stroke.
  Command(kUndoRastererase);
  for (CDPoint on : {CDPoint{150, 100}, CDPoint{200, 140}}) {
    const CDPoint p = Pixel(on);
    EXPECT_TRUE(Black(p.x, p.y));
  }
}

TEST_F(RasterErase, EditorPatchFollowsADoubleClickAndItsButtonsEraseAndPaint) {
  doc_->m_eraserPenWidth = 3;
  ASSERT_TRUE(Command(kErase));
  CDlgEraserEdit& editor = *Eraser()->m_dlgEraser;
  Move({150, 150});
  Held(QEvent::MouseButtonDblClick, {150, 150});
  const CDPoint p = Pixel({150, 150});
  double cx = 0, cy = 0;
  editor.GetPatchOrigin(&cx, &cy);
  EXPECT_NEAR(cx, p.x, 1.0);
  EXPECT_NEAR(cy, p.y, 1.0);

  // The cell at the patch's middle is image pixel (cx, cy); the brush is 3 x 3 around it.
  const qui::CPoint middle(10 + 16 * 8 + 4, 10 + 16 * 8 + 4);
  editor.PatchButtonDown(false, middle);
  editor.PatchButtonUp();
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) EXPECT_FALSE(Black(std::trunc(cx) + dx, std::trunc(cy) + dy));
  // A brush of 3 reaches one pixel to each side, so the second pixel out must be untouched.
  EXPECT_TRUE(Black(std::trunc(cx) + 2, std::trunc(cy)));
  EXPECT_FALSE(editor.PatchPixelBlack(16, 16));
  EXPECT_TRUE(doc_->IsModified());
  // The first argument chooses the colour: true paints black, false erases.
  editor.PatchButtonDown(true, middle);
  editor.PatchButtonUp();
  EXPECT_TRUE(Black(std::trunc(cx), std::trunc(cy)));
  // Outside the enlarged patch nothing changes.
  editor.PatchButtonDown(false, qui::CPoint(5, 5));
  editor.PatchButtonUp();
  // The patch's first cell, which is the one that would turn white if the outside point were
  // clamped into the patch.
  EXPECT_TRUE(Black(std::trunc(cx) - 16, std::trunc(cy) - 16));

  // "終了" ends the command once control is back in the loop; the patch is remembered.
  qobject_cast<QPushButton*>(editor.GetDlgItem(2))->click();
  qui::PumpMessages();
  EXPECT_EQ(Eraser(), nullptr);
  // Read from the document, because the editor was reached through a command that has ended.
  EXPECT_NEAR(doc_->m_eraserX, p.x, 1.0);
}

TEST_F(RasterErase, PatchCentreKeptInsideTheImage) {
  CDlgEraserEdit editor;
  editor.m_imageWidth = 100000;
  editor.m_imageHeight = 500;
  // The patch extends 16 pixels to the left of its centre, so 3 is raised to 16; 1e9 is lowered to
  // 485. The dialog window is never created here, so the limits come from the two size fields
  // alone.
  editor.SetPatchOrigin(3, 1e9);
  double x = 0, y = 0;
  editor.GetPatchOrigin(&x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 500 - 15);
}

// The editor alone over an image of its own: all black unless a test whitens some.
class EraserEditor : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The height comes first: 64 rows of 12000 columns.
    image_.reset(rastAllocImage(64, 12000));
    for (int y = 0; y < 64; ++y) rastSetRowRun(image_.get(), y, 0, 11999, 1);
    gc_ = rastAllocGC();
    editor_.m_pDoc = doc_;
    editor_.m_image = image_.get();
    editor_.m_gc = gc_;
    editor_.m_imageWidth = 12000;
    editor_.m_imageHeight = 64;
    qui::SetMessageBoxAnswer([this](const std::string&, const std::string&, unsigned) {
      ++messages_;
      return qui::IDOK;
    });
    // The image, context and sizes are set before the window is created, and the scroll range
    // comes last because it sets up the dialog's scroll bars from those sizes.
    ASSERT_TRUE(editor_.Create(nullptr));
    editor_.GetWidget()->show();
    editor_.InitScrollRange();
  }
  void TearDown() override {
    // The window goes first, since the editor still holds the graphics context that is freed
    // below.
    editor_.DestroyWindow();
    qui::SetMessageBoxAnswer(nullptr);
    rastFreeGC(gc_);
    CommandTest::TearDown();
  }
  bool Black(double x, double y) const {
    const gPoint p{x, y};
    return rastPixelIsBlack(image_.get(), &p) == 1;
  }
  // The dialog point of a patch cell's middle.
  static qui::CPoint Cell(int x, int y) { return qui::CPoint(10 + x * 8 + 4, 10 + y * 8 + 4); }
  // Declared before editor_ and so destroyed after it; the editor holds only a bare pointer to
  // this image.
  rastkit::OwnedImage image_;
  rastGC gc_ = nullptr;
  int messages_ = 0;
  CDlgEraserEdit editor_;
};

TEST_F(EraserEditor, ScrollRangeStaysBelow32760Steps) {
  editor_.m_imageWidth = 100000;
  editor_.m_imageHeight = 500;
  editor_.InitScrollRange();
  auto* bar = qobject_cast<QScrollBar*>(editor_.GetDlgItem(3132));
  // The furthest centre is 100000 - 32 + 1 + 16 = 99985. Steps of 3 pixels would need 33328
  // positions, so the step is 4: the bar then runs from 16 / 4 = 4 to 99985 / 4, cut to 24996. The
  // height of 500 fits with steps of one pixel.
  EXPECT_EQ(editor_.m_hStep, 4);
  EXPECT_EQ(bar->minimum(), 4);
  EXPECT_EQ(bar->maximum(), 24996);
  auto* vertical = qobject_cast<QScrollBar*>(editor_.GetDlgItem(3134));
  EXPECT_EQ(vertical->minimum(), 16);
  EXPECT_EQ(vertical->maximum(), 500 - 32 + 1 + 16);
}

TEST_F(EraserEditor, TheCursorSquareCoversTheBrushClippedToThePatch) {
  doc_->m_eraserPenWidth = 3;
  const struct {
    qui::CPoint at;
    // Right and bottom are exclusive. For cell (5, 7) the brush covers columns 4 to 6, which is 10
    // + 4 * 8 = 42 up to 10 + 7 * 8 = 66.
    qui::CRect square;
  } cases[] = {
      {Cell(0, 0), qui::CRect(10, 10, 26, 26)},        // the column and row before the patch are cut
      {Cell(5, 7), qui::CRect(42, 58, 66, 82)},        //
      {Cell(31, 31), qui::CRect(250, 250, 266, 266)},  // the column and row after it too
  };
  for (const auto& c : cases) {
    // The result is 1 when the cursor enters another cell and 0 when it stays in the same one.
    EXPECT_EQ(editor_.DrawCursor(c.at), 1);
    EXPECT_EQ(editor_.CursorRect(), c.square) << c.at.x;
    EXPECT_EQ(editor_.DrawCursor(qui::CPoint(c.at.x + 1, c.at.y + 1)), 0) << "the same cell";
  }
  EXPECT_EQ(editor_.DrawCursor(qui::CPoint(300, 300)), 1);
  // 9999 marks a cursor outside the patch. Leaving counts as one change, and further moves outside
  // count as none.
  EXPECT_EQ(editor_.m_cursorX, 9999);
  EXPECT_EQ(editor_.DrawCursor(qui::CPoint(301, 300)), 0);
}

TEST_F(EraserEditor, DragsChangeOnlyPixelsOfThePatchThatNeedIt) {
  doc_->m_eraserPenWidth = 1;
  double cx = 0, cy = 0;
  editor_.GetPatchOrigin(&cx, &cy);
  // With the centre at 16 the patch starts at image column 0, so patch columns and image columns
  // agree in the checks below.
  ASSERT_EQ(cx, 16);
  // Erasing over white pixels changes nothing and leaves the drawing unmodified.
  for (int y = 0; y < 32; ++y) rastSetRowRun(image_.get(), y, 0, 31, 0);
  // The image was whitened behind the editor's back, so its copy of the patch has to be read again
  // before the drag.
  editor_.ReadPatchBits();
  doc_->SetModifiedFlag(0);
  editor_.PatchButtonDown(false, Cell(3, 3));
  editor_.PatchMouseMove(Cell(4, 3));
  editor_.PatchButtonUp();
  EXPECT_FALSE(doc_->IsModified());
  // Painting does change them; the second button is ignored while the first drags.
  editor_.PatchButtonDown(true, Cell(3, 3));
  // If this press were obeyed it would erase the pixel just painted, and (3, 3) would end up
  // white.
  editor_.PatchButtonDown(false, Cell(3, 3));
  editor_.PatchMouseMove(Cell(4, 3));
  editor_.PatchButtonUp();
  EXPECT_TRUE(Black(3, 3));
  EXPECT_TRUE(Black(4, 3));
  EXPECT_TRUE(editor_.PatchPixelBlack(4, 3));
  EXPECT_TRUE(doc_->IsModified());
  // A drag that leaves the patch stops brushing there: nothing far along the row changes.
  editor_.PatchButtonDown(false, Cell(31, 20));
  // This point falls two cells past the last column, 31.
  editor_.PatchMouseMove(qui::CPoint(10 + 32 * 8 + 20, Cell(31, 20).y));
  editor_.PatchButtonUp();
  EXPECT_FALSE(Black(31, 20));
  // Only columns 0 to 31 were whitened above, so a white pixel further along this row can only
  // come from the drag.
  for (int x = 32; x < 12000; ++x)
    if (!Black(x, 20)) {
      ADD_FAILURE() << "pixel " << x << " erased outside the patch";
      break;
    }
}

TEST_F(EraserEditor, ABadPenWidthIsReplacedByTheDocumentsAtTheNextMove) {
  doc_->m_eraserPenWidth = 2;
  auto* pen = qobject_cast<QLineEdit*>(editor_.GetDlgItem(3136));
  for (const char* typed : {"0", "9"}) {
    pen->setText(typed);
    // QLineEdit::setText does not emit textEdited, so the signal a user's typing would send is
    // emitted by hand.
    emit pen->textEdited(pen->text());
    // The typed width is checked at this move, not while typing; 0 and 9 are both refused and the
    // document's 2 is put back.
    editor_.PatchMouseMove(Cell(1, 1));
    EXPECT_EQ(pen->text(), "2") << typed;
    EXPECT_EQ(doc_->m_eraserPenWidth, 2);
  }
  EXPECT_EQ(messages_, 2) << "the range message for each";
  pen->setText("5");
  emit pen->textEdited(pen->text());
  editor_.PatchMouseMove(Cell(2, 2));
  EXPECT_EQ(doc_->m_eraserPenWidth, 5);
  // Enter takes both fields and leaves the editor open; a bad eraser size puts the
  // document's values back.
  auto* size = qobject_cast<QLineEdit*>(editor_.GetDlgItem(3108));
  QApplication::setActiveWindow(editor_.GetWidget());  // typed into, as the user does
  auto enter = [size] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(size, &key);
  };
  // 100 is refused and 99 accepted, which fixes the upper limit of the eraser size.
  size->setText("100");
  enter();
  EXPECT_EQ(size->text().toInt(), doc_->m_eraserSize);
  EXPECT_TRUE(editor_.IsWindowVisible());
  size->setText("99");
  enter();
  EXPECT_EQ(doc_->m_eraserSize, 99);
  EXPECT_TRUE(editor_.IsWindowVisible());
}

}  // namespace
}  // namespace quillarc::testing
