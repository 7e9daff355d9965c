/*
 * Drives a view over a real document and checks what comes out: coordinates, scrolling, repaint
 * areas, painted pixels, calls to the running command, edited texts and printed PDF pages. Most
 * input goes in through the view's own handlers, OnCmdMsg for commands and the mouse handlers for
 * the pointer, and results are read back from the view, the document or a recording command.
 * Dialogs and message boxes are answered by hooks that the tests install. Commands are local
 * objects that the document only points to, so a test clears the pointer before it ends, because
 * the fixture's document outlives the test body.
 */
#include "app/view.h"

#include <gtest/gtest.h>

#include <optional>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/document.h"
#include "view_fixture.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "qbase/binio.h"
#include "qui/cursor.h"
#include "qui/pdf_testing.h"
#include "qui/print.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/pens.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

class ViewTest : public testing::DocumentViewTest {
 protected:
  // Sheet and client area have the same 4:3 shape, so at zoom 1 neither axis limits the fit much
  // more than the other and one millimetre is about one client unit.
  void SetUp() override { Open(400, 300, 400, 300); }
};

TEST(PrintBandsTest, PagesAreCutIntoBandsOfAtMost699050Bytes) {
  // The limit of 699050 bytes works out at one bit a pixel: 4000 pixels take 500 bytes a row,
  // 699050 / 500 gives 1398 whole rows, and 3000 - 2 x 1398 leaves 204. At 800 pixels the 600 rows
  // need only 60000 bytes, so one band is enough.
  EXPECT_EQ(PrintBandRows(4000, 3000), (std::vector<int>{1398, 1398, 204}));
  EXPECT_EQ(PrintBandRows(800, 600), (std::vector<int>{600}));
  // A page without width has no bytes in a row, so the result has to be an empty list instead of a
  // division by zero.
  EXPECT_TRUE(PrintBandRows(0, 600).empty());
}

TEST_F(ViewTest, ZoomOneFitsAndCentresThePageWithoutScrolling) {
  const CDrawContext& ctx = view.Context();
  const qui::CRect client = view.GetViewRect();
  EXPECT_EQ(view.GetTotalSize().cx, 0);
  EXPECT_EQ(view.GetTotalSize().cy, 0);
  // The smaller ratio wins, so the whole page is visible and the other axis has space left over.
  const double fit = std::min(client.Width() / 400.0, client.Height() / 300.0);
  EXPECT_DOUBLE_EQ(ctx.m_scaleX, fit);
  // The right and bottom of m_page are the last pixels inside the page, hence the + 1 before
  // halving. Whole pixels cannot always centre exactly, so one unit of difference is allowed.
  EXPECT_NEAR(ctx.m_page.left + (ctx.m_page.right + 1 - ctx.m_page.left) / 2.0, client.Width() / 2.0, 1.0);
  EXPECT_NEAR(ctx.m_page.top + (ctx.m_page.bottom + 1 - ctx.m_page.top) / 2.0, client.Height() / 2.0, 1.0);
}

TEST_F(ViewTest, ClientAndWorldConvertBackWithinHalfAUnitAtEveryZoomAndScroll) {
  for (int k = 0; k <= 8; ++k) {
    for (int s = 0; s < 3; ++s) {
      // ScrollBy is relative, so the offsets add up over the inner loop and from one zoom step to
      // the next.
      view.ScrollBy(s * 40, s * 25);
      for (CDPoint p : {CDPoint(0, 0), CDPoint(123.4, 56.7), CDPoint(399.9, 299.9)}) {
        qui::CPoint c;
        view.WorldToClient(p, &c);
        CDPoint back;
        view.ClientToWorld(c, &back);
        // One client unit covers 1 / m_scaleX millimetres. WorldToClient rounds to whole units, so
        // the way back may be off by half of that; the 1e-9 only absorbs floating point error.
        const double unit = 1 / view.Context().m_scaleX;
        EXPECT_LE(std::fabs(back.x - p.x), unit / 2 + 1e-9) << "zoom step " << k;
        EXPECT_LE(std::fabs(back.y - p.y), unit / 2 + 1e-9) << "zoom step " << k;
      }
    }
    view.OnCmdMsg(kZoomInCommand, nullptr);
  }
  // Nine zoom-in steps give 2 to the power 4.5, about 22.6, so each step multiplies the zoom by
  // the square root of 2.
  EXPECT_NEAR(view.m_zoom, std::pow(2.0, 4.5), 1e-9);
  EXPECT_GT(view.GetTotalSize().cx, 0);
}

TEST_F(ViewTest, ZoomBeyondTheDeviceRangeKeepsTheLastZoomAndSays50200) {
  int messages = 0;
  qui::SetMessageBoxAnswer([&](const std::string&, const std::string&, unsigned) {
    ++messages;
    return qui::IDOK;
  });
  double last = 0;
  // The loop stops at the first message. Eighty steps would enlarge the page by 2 to the power 40,
  // far beyond 32-bit device coordinates, so the refusal must come before the count runs out.
  for (int i = 0; i < 80 && messages == 0; ++i) {
    // Read before the command, so after the loop it holds the zoom from before the refused step,
    // and the equality below proves that step changed nothing.
    last = view.m_zoom;
    view.OnCmdMsg(kZoomInCommand, nullptr);
  }
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(view.m_zoom, last);
  // The 400 mm page width in device units has to stay within a signed 32-bit integer.
  EXPECT_LE(400 * view.Context().m_scaleX, 2147483647.0);
}

TEST_F(ViewTest, AutoScrollMovesBy32TowardsTheNearEdge) {
  // The window starts 100 mm inside the sheet, so there is room to scroll in all four directions.
  view.ZoomToWindow({100, 100}, {200, 175});  // zoomed in: both axes scroll
  const qui::CRect r = view.GetViewRect();
  const struct {
    qui::CPoint p;
    int dx, dy;
  } cases[] = {{{r.right - 5, r.top + 100}, 32, 0},
               {{r.left + 3, r.top + 100}, -32, 0},
               {{r.left + 100, r.bottom - 4}, 0, 32},
               {{r.left + 100, r.top + 2}, 0, -32}};
  for (const auto& c : cases) {
    const qui::CPoint before = view.GetScrollPosition();
    qui::CPoint p = c.p;
    EXPECT_EQ(view.AutoScroll(&p), 1);
    const qui::CPoint after = view.GetScrollPosition();
    EXPECT_EQ(after.x - before.x, c.dx);
    EXPECT_EQ(after.y - before.y, c.dy);
    // The content moves under the pointer, so AutoScroll shifts the caller's point the opposite
    // way: after scrolling 32 to the right, x is 32 smaller and still names the same place in the
    // drawing.
    EXPECT_EQ(p.x, c.p.x - c.dx);  // the same logical point
  }
  qui::CPoint inside{r.left + 100, r.top + 100};
  EXPECT_EQ(view.AutoScroll(&inside), 0);
}

TEST_F(ViewTest, UpdateHintsAreMasks) {
  const CBBox box(10, 10, 20, 20);
  CFigLine line;
  // The line is horizontal, so its bounds have no height and the height of the update rectangle
  // comes from the margin alone.
  line.m_start = {50, 50};
  line.m_end = {60, 50};
  qui::CRect boxRect;
  view.WorldRectToClient(box, &boxRect);
  const int width = Drawing().pen.width;
  const struct {
    qui::LPARAM hint;
    const void* object;
    int grow;  // -1: the whole view
  } cases[] = {{1, &box, 1},   {49, &box, 1},    {0x21, &box, 1}, {2, &line, 2},
               {50, &line, 2}, {1, nullptr, -1}, {0, &box, -1},   {0x20, &box, -1}};
  for (const auto& c : cases) {
    view.m_lastUpdateRect = {};
    view.OnUpdate(nullptr, c.hint, c.object);
    if (c.grow < 0) {
      EXPECT_EQ(view.m_lastUpdateRect, view.GetViewRect()) << c.hint;
    } else if (c.object == &box) {
      EXPECT_EQ(view.m_lastUpdateRect, qui::CRect(boxRect.left - width - 1, boxRect.top - width - 1,
                                                  boxRect.right + width + 1, boxRect.bottom + width + 1))
          << c.hint;
    } else {
      // A figure gets a margin of pen width + 2 on each side, one more than a plain box, so a flat
      // line yields 2 * (width + 2).
      EXPECT_EQ(view.m_lastUpdateRect.top, view.m_lastUpdateRect.bottom - 2 * (width + 2)) << c.hint;
    }
  }
}

TEST_F(ViewTest, PaintDrawsThePageFrameAndTheFigures) {
  auto* line = new CFigLine;
  line->m_start = {0, 150};
  line->m_end = {400, 150};
  line->SetColour(6);  // blue
  doc.m_figures.AddFigure(line);
  view.Invalidate();
  const QImage& image = *view.PixelBuffer();
  const CDrawContext& ctx = view.Context();
  DevicePoint mid;
  ctx.WorldToDevice(200, 150, &mid);
  // The mask drops the alpha byte. The sample lies halfway along the line, and the next one on the
  // page's left edge 10 units below the corner, away from both the line and the top edge of the
  // frame.
  EXPECT_EQ(image.pixel(mid.x, mid.y) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(ctx.m_page.left, ctx.m_page.top + 10) & 0xFFFFFF, 0x808080u);
  // Painting has to leave the in-progress state balanced, back at zero.
  EXPECT_EQ(DrawingInProgress(), 0);
}

// Records what the view hands to the running command.
class RecordingCommand : public VCKOperate {
 public:
  explicit RecordingCommand(unsigned id) : id_(id) {}
  unsigned GetID() const override { return id_; }
  int OnLButtonDown(unsigned, qui::CPoint p, CImgPView* v) override { return Note("ldown", p, v); }
  int OnLButtonUp(unsigned, qui::CPoint p, CImgPView* v) override { return Note("lup", p, v); }
  int OnLButtonDblClk(unsigned, qui::CPoint p, CImgPView* v) override { return Note("ldbl", p, v); }
  int OnRButtonDown(unsigned, qui::CPoint p, CImgPView* v) override { return Note("rdown", p, v); }
  int OnRButtonUp(unsigned, qui::CPoint p, CImgPView* v) override { return Note("rup", p, v); }
  int OnMouseMove(unsigned flags, qui::CPoint p, CImgPView* v) override {
    return Note("move" + std::to_string(flags), p, v);
  }
  // Sets its own cursor when it has one.
  int OnSetCursor(CImgPView*, unsigned hitTest) override {
    calls.push_back("cursor" + std::to_string(hitTest));
    if (own) qui::SetCursor(own);
    // Zero tells the view that the command set no cursor, which lets the document's cursor take
    // over.
    return own != nullptr;
  }
  int OnArrowKey(unsigned id) override {
    calls.push_back("arrow" + std::to_string(id));
    return 1;
  }
  int OnKeyEnter(CImgPView*) override {
    calls.push_back("enter");
    return 1;
  }
  void OnViewActivate(int state) override { calls.push_back("activate" + std::to_string(state)); }
  void UpdatePrompts(int focus) override { calls.push_back("prompts" + std::to_string(focus)); }
  void OnFiguresChanged() override { calls.push_back("figures"); }
  std::vector<std::string> calls;
  CImgPView* view = nullptr;
  qui::HCURSOR own = nullptr;

 private:
  // Logs the call with its client coordinates, remembers the view that made it and returns 1 for
  // handled. Move entries also carry the button flags in their name, such as move1@13,14.
  int Note(const std::string& what, qui::CPoint p, CImgPView* v) {
    calls.push_back(what + "@" + std::to_string(p.x) + "," + std::to_string(p.y));
    view = v;
    return 1;
  }
  unsigned id_;
};

TEST_F(ViewTest, MouseKeysAndActivationReachTheRunningCommand) {
  RecordingCommand main(33451), transparent(33661);
  doc.m_cmdManager.m_main = &main;
  doc.m_pickState = 1;  // the last mouse point was usable
  view.OnLButtonDown(0, {3, 4});
  view.OnLButtonUp(0, {5, 6});
  view.OnLButtonDblClk(0, {7, 8});
  view.OnRButtonDown(0, {9, 10});
  view.OnRButtonUp(0, {11, 12});
  view.OnMouseMove(1, {13, 14});
  // The ids run without a gap from the left arrow to Enter: 33020 to 33023 are logged as arrows,
  // and the one after them arrives through OnKeyEnter.
  for (unsigned id = kArrowLeftCommand; id <= kEnterCommand; ++id) EXPECT_TRUE(view.OnCmdMsg(id, nullptr));
  view.OnActivateView(true, &view, nullptr);
  view.OnActivateView(false, nullptr, &view);
  // Activation first refreshes the prompts and then reports state 5; deactivation reports only 0.
  // That brings the log to 14 entries.
  EXPECT_EQ(main.calls, (std::vector<std::string>{"ldown@3,4", "lup@5,6", "ldbl@7,8", "rdown@9,10", "rup@11,12",
                                                  "move1@13,14", "arrow33020", "arrow33021", "arrow33022", "arrow33023",
                                                  "enter", "prompts0", "activate5", "activate0"}));
  EXPECT_EQ(main.view, &view);

  // A transparent command goes first; a guide-line command keeps the guide display as it is.
  doc.m_cmdManager.m_transparent = &transparent;
  view.OnMouseMove(0, {1, 1});
  EXPECT_EQ(transparent.calls.size(), 1u);
  // Still 14: the transparent command took the move and the main one did not see it.
  EXPECT_EQ(main.calls.size(), 14u);
  const int shown = doc.m_figures.m_guidesShown;
  // The command counts as handled even though the display does not change; it toggles only after
  // the transparent guide-line command is gone.
  EXPECT_TRUE(view.OnCmdMsg(kGuideDisplayCommand, nullptr));
  EXPECT_EQ(doc.m_figures.m_guidesShown, shown);
  doc.m_cmdManager.m_transparent = nullptr;
  EXPECT_TRUE(view.OnCmdMsg(kGuideDisplayCommand, nullptr));
  EXPECT_NE(doc.m_figures.m_guidesShown, shown);
  doc.m_cmdManager.m_main = nullptr;
}

TEST_F(ViewTest, PointerOverTheViewShowsTheCommandsCursorElseTheDocumentsWhileACommandRuns) {
  QWidget* widget = view.GetWidget();
  // Sends a real enter event and reads the cursor the widget ends up with. A widget without a
  // cursor of its own counts as showing the arrow.
  auto enter = [&] {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &event);
    return widget->testAttribute(Qt::WA_SetCursor) ? widget->cursor().shape() : Qt::ArrowCursor;
  };
  doc.m_cursor = qui::LoadStandardCursor(qui::IDC_SIZEALL);
  EXPECT_EQ(enter(), Qt::ArrowCursor);  // no command runs

  RecordingCommand command(33522);
  doc.m_cmdManager.m_main = &command;
  EXPECT_EQ(enter(), Qt::SizeAllCursor);  // the command leaves it: the document's command cursor
  command.own = qui::LoadStandardCursor(qui::IDC_CROSS);
  EXPECT_EQ(enter(), Qt::CrossCursor);
  // The document's cursor is used only after the command was asked, so both enter events appear
  // here; 1 is the hit-test code for the client area.
  EXPECT_EQ(command.calls, (std::vector<std::string>{"cursor1", "cursor1"}));
  // Moves ask too, before the command sees the move.
  QMouseEvent move(QEvent::MouseMove, QPointF(9, 9), QPointF(9, 9), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  EXPECT_EQ(command.calls, (std::vector<std::string>{"cursor1", "cursor1", "cursor1", "move0@9,9"}));

  command.own = nullptr;
  doc.m_cursor = nullptr;
  EXPECT_EQ(enter(), Qt::ArrowCursor);
  doc.m_cmdManager.m_main = nullptr;
}

TEST_F(ViewTest, TextEditGivesTheSelectedTextsTheChosenFontAndSize) {
  // Both texts start from the same font entry and height, so any later difference in width comes
  // from their strings.
  const int gothic = TextFontTable().FindOrAdd(TextFontEntry{});
  auto addText = [&](const std::string& s) {
    auto* text = new CFigText;
    text->m_fontIndex = gothic;
    text->m_text = s;
    text->m_height = 5;
    text->m_position = {50, 50};
    text->OrAttr(kAttrSelected);
    doc.m_figures.AddFigure(text);
    return text;
  };
  CFigText* first = addText("AB");
  CFigText* second = addText("CDEF");
  std::vector<std::string> opened;
  SetTextEditDialog([&](TextEditValues* values) {
    opened.push_back(values->text);
    // A negative lfHeight gives the character height in device units, so the dialog receives the 5
    // mm text height times the current scale.
    EXPECT_EQ(values->font.lfHeight, -static_cast<int>(std::lround(5 * view.Context().m_scaleX)));
    values->font.lfHeight = -20;
    std::strncpy(values->font.lfFaceName, "ＭＳ 明朝", sizeof values->font.lfFaceName - 1);
    // With two texts selected this string must be ignored; the checks below expect both to keep
    // their own.
    values->text = "new";
    return true;
  });
  ASSERT_TRUE(view.OnCmdMsg(kTextEditCommand, nullptr));
  const double scale = view.Context().m_scaleX;
  EXPECT_EQ(opened, (std::vector<std::string>{""}));  // two texts: no string to edit
  for (CFigText* text : {first, second}) {
    // The chosen 20 device units are turned back into millimetres by the same scale.
    EXPECT_DOUBLE_EQ(text->m_height, 20 / scale);
    EXPECT_EQ(std::string(TextFontTable().GetAt(text->m_fontIndex).faceName), "ＭＳ 明朝");
  }
  EXPECT_EQ(first->m_text, "AB");
  EXPECT_EQ(second->m_text, "CDEF");
  // The widths have to be measured again for the new font, so four characters come out wider than
  // two.
  EXPECT_GT(second->m_width, first->m_width);
  EXPECT_GT(first->m_width, 0);
  EXPECT_EQ(doc.IsModified(), 1);

  // One text: its string is edited; a fixed size sets the height. Undo and redo swap the
  // texts of before and after back in.
  auto figureBytes = [&] {
    qbase::ByteWriter out;
    doc.m_figures.WriteBlock(out, FigureFileVersion::kRvx);
    return out.data();
  };
  // Deselected before the bytes are taken, so the edit alone separates the states compared as
  // before and after.
  second->AndAttr(~kAttrSelected);
  const auto before = figureBytes();
  SetTextEditDialog([&](TextEditValues* values) {
    opened.push_back(values->text);
    values->text = "XY";
    values->fixedSizeOn = 1;
    values->fixedSize = 7;
    return true;
  });
  view.OnCmdMsg(kTextEditCommand, nullptr);
  EXPECT_EQ(opened.back(), "AB");
  EXPECT_EQ(first->m_text, "XY");
  // A fixed size is stored as it is, in millimetres, without going through the font height and the
  // view scale.
  EXPECT_DOUBLE_EQ(first->m_height, 7);
  const auto after = figureBytes();
  RecordingCommand select(33453);  // keeps the selection through undo and redo
  doc.m_cmdManager.m_main = &select;
  ASSERT_TRUE(doc.m_undo.CanUndo());
  EXPECT_EQ(doc.m_undo.Undo(), 1);
  EXPECT_EQ(figureBytes(), before);
  EXPECT_EQ(static_cast<CFigText*>(doc.m_figures.GetAt(0))->m_text, "AB");
  EXPECT_EQ(doc.m_undo.Redo(), 1);
  EXPECT_EQ(figureBytes(), after);
  // Undo and redo put figures back in place of the edited ones, so the old pointer must not be
  // used and the text is fetched again.
  first = static_cast<CFigText*>(doc.m_figures.GetAt(0));
  EXPECT_EQ(first->m_text, "XY");
  EXPECT_TRUE(first->IsSelected());
  doc.m_cmdManager.m_main = nullptr;

  // While move and resize runs, its frame is fitted to the edited texts.
  RecordingCommand moveResize(kMoveResizeCommand);
  doc.m_cmdManager.m_main = &moveResize;
  // The hook set last is still installed, so this run opens the dialog for a third time.
  view.OnCmdMsg(kTextEditCommand, nullptr);
  EXPECT_EQ(moveResize.calls, (std::vector<std::string>{"figures"}));
  doc.m_cmdManager.m_main = nullptr;

  // A selected line among them: the command does not run.
  auto* line = new CFigLine;
  line->OrAttr(kAttrSelected);
  doc.m_figures.AddFigure(line);
  view.OnCmdMsg(kTextEditCommand, nullptr);
  // Three openings so far, and the refused command adds none.
  EXPECT_EQ(opened.size(), 3u);
  // The hook holds references to local variables, so it has to be removed before they go out of
  // scope.
  SetTextEditDialog(nullptr);
}

// The mouse move a pointer jump causes is not handed on; the user's moves are, also one at
// the same place afterwards.
TEST_F(ViewTest, TheMoveOfAPointerJumpIsNotTheUsers) {
  RecordingCommand command(33451);
  doc.m_cmdManager.m_main = &command;
  qui::CPoint screen;
  view.SetCursorToClientPoint({40, 30}, &screen);
  const QPoint expected = view.GetWidget()->mapToGlobal(QPoint(40, 30));
  EXPECT_EQ(std::pair(screen.x, screen.y), std::pair(expected.x(), expected.y()));
  // The first move at the jump target is swallowed as the jump's own; the second, at the same
  // place, is the user's.
  view.OnMouseMove(0, {40, 30});
  view.OnMouseMove(0, {40, 30});
  view.SetCursorToClientPoint({5, 5});
  // After the second jump the first move arrives somewhere else. It is handed on and also ends the
  // wait, so the following move to the jump target itself counts as the user's.
  view.OnMouseMove(0, {6, 6});
  view.OnMouseMove(0, {5, 5});
  EXPECT_EQ(command.calls, (std::vector<std::string>{"move0@40,30", "move0@6,6", "move0@5,5"}));
  doc.m_cmdManager.m_main = nullptr;
}

TEST_F(ViewTest, AConfinedPointerStaysOnThePage) {
  RecordingCommand command(33451);
  doc.m_cmdManager.m_main = &command;
  // At zoom 1 the page would nearly fill the client area and (0, 0) could lie on it; zoomed out,
  // that point is clearly outside.
  view.OnCmdMsg(kZoomOutCommand, nullptr);  // the page smaller than the client area
  view.ClipCursorToPage();
  const qui::CRect clip = view.CursorClip();
  const DeviceRect& page = view.Context().m_page;
  EXPECT_EQ(clip.left, page.left);
  EXPECT_EQ(clip.bottom, page.bottom);
  // A point outside the page reaches the command moved to the nearest corner, here the top left
  // one, while points inside pass unchanged.
  view.OnMouseMove(0, {0, 0});
  view.OnMouseMove(0, {clip.left + 3, clip.top + 4});
  view.ReleaseCursorClip();
  view.OnMouseMove(0, {0, 0});
  EXPECT_EQ(command.calls,
            (std::vector<std::string>{"move0@" + std::to_string(clip.left) + "," + std::to_string(clip.top),
                                      "move0@" + std::to_string(clip.left + 3) + "," + std::to_string(clip.top + 4),
                                      "move0@0,0"}));
  doc.m_cmdManager.m_main = nullptr;
}

// A raster printer's DC over an offscreen image: the page as the view draws it directly.
class ImagePrinterDC : public qui::CDC {
 public:
  // Takes the measures of the real printer, so the view lays the page out as it would on paper
  // while the pixels land in the image.
  ImagePrinterDC(QImage* image, qui::DeviceMeasures measures) : qui::CDC(image), measures_(measures) {}
  int GetTechnology() const override { return qui::DT_RASPRINTER; }
  bool IsPrinting() const override { return true; }
  qui::DeviceMeasures GetMeasures() const override { return measures_; }

 private:
  qui::DeviceMeasures measures_;
};

class ViewPrintTest : public testing::DocumentViewTest {
 protected:
  void SetUp() override {
    Open(400, 300, 400, 300);
    auto* line = new CFigLine;
    line->m_start = {10, 20};
    line->m_end = {390, 280};
    doc.m_figures.AddFigure(line);
    auto* circle = new CFigCirc;
    circle->m_centre = {200, 150};
    circle->m_radius = 80;
    circle->m_widthIndex = 8;
    doc.m_figures.AddFigure(circle);
    // The setting is global and would carry over into later tests, so it is kept here and put back
    // in TearDown.
    savedPlot_ = GeneralSetting().standardPlot;
  }
  void TearDown() override {
    GeneralSetting().standardPlot = savedPlot_;
    qui::SetPrintDialogHook(nullptr);
    // The base class detaches the view from the document, so this call must stay.
    testing::DocumentViewTest::TearDown();
  }
  // The print dialog answered with a grey PDF printer at dpi on A4 landscape.
  void AnswerWithPdf(const QString& path, int dpi) {
    // Path and resolution are captured by value because the hook runs later, when the print
    // command opens the dialog.
    qui::SetPrintDialogHook([path, dpi](QPrinter* printer, qui::CPrintInfo* info) {
      EXPECT_EQ(info->m_minPage, 1);
      EXPECT_EQ(info->m_maxPage, 1);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(path);
      printer->setResolution(dpi);
      printer->setPageSize(QPageSize(QPageSize::A4));
      printer->setPageOrientation(QPageLayout::Landscape);
      // Without margins the printable area is the whole sheet, which the page size and pixel
      // comparisons rely on.
      printer->setPageMargins(QMarginsF(0, 0, 0, 0));
      printer->setColorMode(QPrinter::GrayScale);
      return true;
    });
  }
  int savedPlot_ = 1;
  QTemporaryDir dir_;
};

// At 300 dpi the grey A4 page takes two bands.
TEST_F(ViewPrintTest, PrintsOnePageDirectAndInBandsLikeTheOffscreenDrawing) {
  constexpr int kDpi = 300;
  // 1 prints directly and 0 in bands; both have to give the same page.
  for (int plot : {1, 0}) {
    SCOPED_TRACE(plot);
    GeneralSetting().standardPlot = plot;
    const QString path = dir_.filePath(QString("plot%1.pdf").arg(plot));
    AnswerWithPdf(path, kDpi);
    ASSERT_TRUE(view.OnCmdMsg(kPrintCommand, nullptr));
    const qui::testing::PdfInfo info = qui::testing::ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.widthPt, 297 / 25.4 * 72, 1.0);
    EXPECT_NEAR(info.heightPt, 210 / 25.4 * 72, 1.0);
    qui::DeviceMeasures m;
    {
      qui::CPrinterDC probe(&qui::AppPrinter());
      m = probe.GetMeasures();
    }
    const QImage printed = qui::testing::RenderPdfPage(path, kDpi, QSize(m.horzRes, m.vertRes));
    ASSERT_FALSE(printed.isNull());
    // A4 landscape at 300 dpi is about 3508 x 2480 pixels, or 439 bytes a row, so roughly 1590
    // rows fit in a band and the page needs two.
    EXPECT_GT(PrintBandRows(m.horzRes, m.vertRes).size(), 1u);
    QImage expected(m.horzRes, m.vertRes, QImage::Format_RGB32);
    expected.fill(0xFFFFFFFFu);
    ImagePrinterDC reference(&expected, m);
    // The reference is always drawn directly, so the second round compares banded output with
    // direct drawing. The loop sets the value anew for each round.
    GeneralSetting().standardPlot = 1;
    view.OnDraw(&reference);
    // Two blank pages would also agree, so enough ink has to be present first.
    EXPECT_GT(qui::testing::InkOf(printed).size(), 10000u);
    // Compared both ways: the first check finds ink that should not be there, the second ink that
    // is missing. Up to 1.5 pixels of shift is accepted.
    EXPECT_EQ(qui::testing::InkFartherThan(printed, expected, 1.5), 0);
    EXPECT_EQ(qui::testing::InkFartherThan(expected, printed, 1.5), 0);
  }
  EXPECT_EQ(DrawingInProgress(), 0);
}

// The print dialog opens with the paper turned to the page, whichever way it was before.
TEST_F(ViewPrintTest, ThePaperTurnsToThePageBeforeTheDialogOpens) {
  struct Case {
    int width, height;
    QPageLayout::Orientation expected;
  } cases[] = {{400, 300, QPageLayout::Landscape}, {210, 297, QPageLayout::Portrait}, {420, 297, QPageLayout::Landscape}};
  for (const Case& c : cases) {
    doc.m_pageWidth = c.width;
    doc.m_pageHeight = c.height;
    std::optional<QPageLayout::Orientation> seen;
    qui::SetPrintDialogHook([&](QPrinter* printer, qui::CPrintInfo*) {
      seen = printer->pageLayout().orientation();
      // Cancelling is enough, because only the orientation at the moment the dialog opens matters.
      // The optional shows that the hook ran at all.
      return false;
    });
    view.OnCmdMsg(kPrintCommand, nullptr);
    ASSERT_TRUE(seen.has_value()) << c.width;
    EXPECT_EQ(*seen, c.expected) << c.width << " x " << c.height;
  }
}

TEST_F(ViewPrintTest, CancelledDialogPrintsNothingAndThePreviewDrawsDirect) {
  const QString cancelled = dir_.filePath("cancelled.pdf");
  qui::SetPrintDialogHook([&](QPrinter* printer, qui::CPrintInfo*) {
    printer->setOutputFileName(cancelled);
    return false;
  });
  // A cancelled dialog still counts as a handled command.
  EXPECT_TRUE(view.OnCmdMsg(kPrintCommand, nullptr));
  EXPECT_FALSE(QFile::exists(cancelled));

  GeneralSetting().standardPlot = 0;
  const QString preview = dir_.filePath("preview.pdf");
  AnswerWithPdf(preview, 100);
  int activeInHook = -1;
  // Setting a hook returns the previous one, so the PDF answer is taken out here and called from
  // inside a hook that also looks at the preview state.
  qui::PrintDialogHook answer = qui::SetPrintDialogHook(nullptr);
  qui::SetPrintDialogHook([&](QPrinter* printer, qui::CPrintInfo* info) {
    activeInHook = PreviewActive();
    EXPECT_TRUE(info->m_bPreview);
    return answer(printer, info);
  });
  view.OnCmdMsg(kPrintPreviewCommand, nullptr);
  // The preview flag is already on when the dialog opens and off again once the command returns;
  // the initial -1 would show that the hook never ran.
  EXPECT_EQ(activeInHook, 1);
  EXPECT_EQ(PreviewActive(), 0);
  EXPECT_EQ(qui::testing::ReadPdfInfo(preview).pages, 1);
}

}  // namespace
}  // namespace quillarc
