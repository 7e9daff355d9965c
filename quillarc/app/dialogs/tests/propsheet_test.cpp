// The object property sheet, opened from its menu command over the selection and driven
// through its pages' controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "dialog_fixture.h"
#include "commands/commandtable.h"
#include "figures/figfill.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "qbase/binio.h"
#include "qbase/cp932_assert.h"
#include "qui/app.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/settings.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kObjectPanel = 33390;
constexpr unsigned kUndo = 57643;

// The sheet shows y measured up from the bottom of the page, while figures store y growing
// downwards. page_ holds the page size in millimetres, so a test turns one into the other with
// page_.y - y.
class PropertySheet : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc_->m_selectionMode = 1;
    doc_->GetLayerSizeMm(&page_);
  }

  template <class T>
  T* Add(T* figure) {
    // Figures are numbered in the order they are added, and Select and GetAt use those numbers.
    // The pointer handed back lets a test read the figure again after the sheet has closed.
    doc_->m_figures.AddFigure(figure);
    return figure;
  }
  CFigLine* Line(CDPoint a, CDPoint b) {
    auto* line = new CFigLine;
    line->m_start = a;
    line->m_end = b;
    return Add(line);
  }
  // Angles are in degrees, counterclockwise as seen on the page. Because y grows downwards the
  // sine is subtracted: centre (100, 100), radius 10, from 0 to 90 gives a start of (110, 100) and
  // an end of (100, 90), above the centre.
  CFigArc* Arc(CDPoint c, double r, double fromDeg, double toDeg) {
    auto* arc = new CFigArc;
    arc->m_centre = c;
    arc->m_radius = r;
    const double a = fromDeg * M_PI / 180, b = toDeg * M_PI / 180;
    arc->m_start = CDPoint(c.x + r * std::cos(a), c.y - r * std::sin(a));
    arc->m_end = CDPoint(c.x + r * std::cos(b), c.y - r * std::sin(b));
    return Add(arc);
  }
  // A text "AB" 5 mm high.
  CFigText* TextAB() {
    auto* text = new CFigText;
    text->m_text = "AB";
    text->m_height = 5;
    return Add(text);
  }
  // The order of the indices matters, since the figure selected first supplies the values the
  // sheet shows. A failed ASSERT leaves only this helper, so the test itself runs on, marked as
  // failed.
  void Select(std::initializer_list<int> indices) {
    for (int i : indices) ASSERT_TRUE(doc_->SelectFigure(i));
  }
  // Every figure's record, selection bit left out.
  std::vector<std::vector<std::uint8_t>> Records() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i) {
      CFigure* figure = doc_->m_figures.GetAt(i);
      const bool selected = figure->IsSelected();
      // The attribute is part of the written record, so a selected figure would differ from the
      // same figure unselected. The bit is cleared for the write and put back at once, which
      // leaves the selection as it was.
      if (selected) figure->AndAttr(~kAttrSelected);
      qbase::ByteWriter w;
      figure->Write(w);
      if (selected) figure->OrAttr(kAttrSelected);
      out.push_back(w.data());
    }
    return out;
  }
  // Hides the base Run, so that each test here opens the sheet through its menu command without
  // naming it.
  bool Run(std::function<void(QWidget*)> act) { return DialogTest::Run(kObjectPanel, std::move(act)); }
  static QTabWidget* Tabs(QWidget* sheet) { return sheet->findChild<QTabWidget*>(); }
  static std::vector<std::string> TabNames(QWidget* sheet) {
    std::vector<std::string> names;
    for (int i = 0; i < Tabs(sheet)->count(); ++i) names.push_back(qui::FromQt(Tabs(sheet)->tabText(i)));
    return names;
  }
  static bool Ticked(QWidget* sheet, unsigned id) { return Check(sheet, id)->isChecked(); }

  CDPoint page_;
};

TEST_F(PropertySheet, ThePagesFollowTheSelectedTypes) {
  // Figures of one type get their own page as well as the shared one, but not always: two
  // polylines have no common page of their own, and guides have no shared page. Mixed types are
  // left with the shared page alone, even a circle with an arc or a guide with a line.
  struct Case {
    std::vector<int> types;
    std::vector<const char*> pages;
  };
  const std::vector<Case> cases = {
      {{kFigLine, kFigLine}, {"直線", "色と線形"}}, {{kFigPoly}, {"ポリライン", "色と線形"}},
      {{kFigPoly, kFigPoly}, {"色と線形"}},         {{kFigGuide, kFigGuide}, {"ガイドライン"}},
      {{kFigGuide, kFigLine}, {"色と線形"}},        {{kFigCircle, kFigArc}, {"色と線形"}},
      {{kFigOval}, {"楕円", "色と線形"}},           {{kFigEArc}, {"楕円弧", "色と線形"}},
      {{kFigFill}, {"ハッチング", "色と線形"}},     {{kFigText}, {"文字", "色と線形"}},
  };
  for (const Case& c : cases) {
    doc_->m_figures.Clear();
    doc_->ClearSelection(0);
    for (int type : c.types) {
      CFigure* figure = nullptr;
      switch (type) {
        case kFigLine: figure = new CFigLine; break;
        case kFigArc: figure = new CFigArc; break;
        case kFigCircle: figure = new CFigCirc; break;
        // SetOpen hands back the figure, so the polyline can be made open and assigned in one
        // expression.
        case kFigPoly: figure = (new CFigPoly)->SetOpen(1); break;
        case kFigOval: figure = new CFigOval; break;
        case kFigEArc: figure = new CFigEArc; break;
        case kFigFill: figure = new CFigFill; break;
        case kFigText: figure = new CFigText; break;
        default: figure = new CFigGuide; break;
      }
      Add(figure);
    }
    // Selected one at a time in the order added, so the first type in the case is also the first
    // selected.
    for (int i = 0; i < static_cast<int>(c.types.size()); ++i) Select({i});
    std::vector<std::string> shown;
    ASSERT_TRUE(Run([&](QWidget* sheet) {
      shown = TabNames(sheet);
      Click(sheet, 2);
    }));
    std::vector<std::string> expected;
    for (const char* page : c.pages) expected.push_back(page);
    EXPECT_EQ(shown.size(), expected.size()) << c.types.front();
    // The size check above does not stop the test, so the loop goes only as far as the shorter
    // list and stays inside both.
    for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i) EXPECT_CP932_EQ(shown[i], expected[i]);
  }
  // Without a selection the command is disabled.
  doc_->ClearSelection(0);
  EXPECT_FALSE(Enabled(kObjectPanel));
}

TEST_F(PropertySheet, TheFigureSelectedFirstSuppliesTheValuesAndEditsApplyToAllAsOneUndoStep) {
  Line({10, 20}, {30, 40});
  Line({50, 60}, {70, 80});
  const auto before = Records();
  // Cleared after the lines are added, so that the flag found set later can only come from the
  // sheet.
  doc_->SetModifiedFlag(0);
  // The second line is picked first, which is why the sheet must open with its 50 and 60 and not
  // with 10 and 20.
  Select({1, 0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    EXPECT_EQ(Text(sheet, 4006), "50");
    // The field holds rounded text, hence the tolerance.
    EXPECT_NEAR(std::stod(Text(sheet, 3263)), page_.y - 60, 1e-4);
    EXPECT_FALSE(Ticked(sheet, 4011));
    Type(sheet, 4007, "100");
    // Typing into a field ticks the box beside it, and OK applies only ticked fields. The start
    // stays unticked, so each line keeps its own.
    EXPECT_TRUE(Ticked(sheet, 4013));
    Click(sheet, 1);
  }));
  const auto* a = static_cast<CFigLine*>(doc_->m_figures.GetAt(0));
  const auto* b = static_cast<CFigLine*>(doc_->m_figures.GetAt(1));
  // Only the ticked end X changed, in both lines.
  EXPECT_EQ(a->m_end, CDPoint(100, 40));
  EXPECT_EQ(b->m_end, CDPoint(100, 80));
  EXPECT_EQ(a->m_start, CDPoint(10, 20));
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  // The edit is one that closing the drawing asks to save.
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_TRUE(Enabled(kUndo));
  frame_->SendCommand(kUndo);
  // A single undo brings both lines back, which shows that the edit was recorded as one step for
  // the whole selection.
  EXPECT_EQ(Records(), before);
}

// Move and resize running over the selection: the sheet's edit ends with the selection
// cleared, so the frame does not stay on figures that are no longer picked.
TEST_F(PropertySheet, AnEditWhileMoveAndResizeRunsTakesItsFrameAway) {
  Line({10, 20}, {30, 40});
  Select({0});
  frame_->SendCommand(33389);
  ASSERT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33389u);
  // The command must really be past its first step here; otherwise the 0 expected at the end would
  // prove nothing.
  ASSERT_EQ(doc_->m_cmdManager.StepCounter(), 1);
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    Type(sheet, 4007, "100");
    Click(sheet, 1);
  }));
  EXPECT_EQ(static_cast<CFigLine*>(doc_->m_figures.GetAt(0))->m_end, CDPoint(100, 40));
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  EXPECT_EQ(doc_->m_cmdManager.StepCounter(), 0);
}

TEST_F(PropertySheet, ArcsKeepTheirOwnAnglesUnlessAnAngleIsTyped) {
  Arc({100, 100}, 10, 0, 90);
  Arc({200, 100}, 20, 200, 300);
  Select({0, 1});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    EXPECT_EQ(Text(sheet, 4017), "0");
    EXPECT_EQ(Text(sheet, 4027), "90");
    // Only the radius is typed. The angles shown belong to the first arc and must not spread to
    // the second.
    Type(sheet, 4015, "30");
    Click(sheet, 1);
  }));
  const auto* a = static_cast<CFigArc*>(doc_->m_figures.GetAt(0));
  const auto* b = static_cast<CFigArc*>(doc_->m_figures.GetAt(1));
  EXPECT_EQ(a->m_radius, 30);
  EXPECT_EQ(b->m_radius, 30);
  EXPECT_NEAR(a->m_end.x, 100, 1e-9);
  // The first arc still ends at 90 degrees, now 30 from its centre: y = 100 - 30 = 70.
  EXPECT_NEAR(a->m_end.y, 70, 1e-9);
  EXPECT_NEAR(b->m_start.x, 200 + 30 * std::cos(200 * M_PI / 180), 1e-6);
  EXPECT_NEAR(b->m_start.y, 100 - 30 * std::sin(200 * M_PI / 180), 1e-6);

  // The second arc, selected first, ends below its centre: its angles read 200 and 300.
  Select({1, 0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    EXPECT_EQ(Text(sheet, 4017), "200");
    EXPECT_EQ(Text(sheet, 4027), "300");
    // A typed start angle goes to both arcs, each about its own centre. With radius 30 at 45
    // degrees the offset is about 21.21, so the starts lie near (121.21, 78.79) and (221.21,
    // 78.79).
    Type(sheet, 4017, "45");
    Click(sheet, 1);
  }));
  // The pointers were fetched after the first edit and are read again after the second, so the
  // test relies on the sheet changing the figures in place.
  for (const CFigArc* arc : {a, b}) {
    EXPECT_NEAR(arc->m_start.x, arc->m_centre.x + 30 * std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(arc->m_start.y, arc->m_centre.y - 30 * std::sin(M_PI / 4), 1e-6);
  }
}

TEST_F(PropertySheet, OutOfRangeFieldsKeepTheSheetOpenAndChangeNothing) {
  auto* circle = new CFigCirc;
  circle->m_centre = CDPoint(50, 50);
  circle->m_radius = 5;
  Add(circle);
  const auto before = Records();
  Select({0});
  struct Case {
    unsigned field;
    const char* text;
  };
  // A radius of zero, a radius that is no number, and two coordinates too far out, one in each
  // direction.
  for (const Case& c : {Case{4015, "0"}, Case{4015, "abc"}, Case{4020, "300000"}, Case{4021, "-214749"}}) {
    messages_.clear();
    // The circle is selected once, before the loop. Cancelling has to leave it selected, or the
    // command could not open the sheet for the next case.
    ASSERT_TRUE(Run([&](QWidget* sheet) {
      Type(sheet, c.field, c.text);
      Click(sheet, 1);
      EXPECT_TRUE(sheet->isVisible()) << c.text;
      // The refused OK left the sheet open, so it is cancelled to let Run return.
      Click(sheet, 2);
    }));
    EXPECT_EQ(messages_.size(), 1u) << c.text;
    EXPECT_EQ(Records(), before) << c.text;
  }
  // An untouched field is neither read nor applied.
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    Type(sheet, 4015, "0");
    // Typing has ticked the box, so it must be cleared after the text is entered, not before. The
    // bad 0 then does no harm and OK closes the sheet.
    Check(sheet, 4019)->setChecked(false);
    Click(sheet, 1);
  }));
  EXPECT_EQ(Records(), before);
}

TEST_F(PropertySheet, AnOkThatChangesNothingKeepsTheLastUndoStep) {
  Line({10, 20}, {30, 40});
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    Type(sheet, 4006, "15");
    Click(sheet, 1);
  }));
  ASSERT_TRUE(Enabled(kUndo));
  // The first edit set the flag. It is cleared so that the second OK, with nothing ticked, can be
  // seen to leave it alone.
  doc_->SetModifiedFlag(0);
  // An applied edit clears the selection, and the command needs one to open the sheet again.
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) { Click(sheet, 1); }));
  EXPECT_FALSE(doc_->IsModified());
  ASSERT_TRUE(Enabled(kUndo));
  frame_->SendCommand(kUndo);
  // Undo takes back the edit from 10 to 15. Had the empty OK recorded a step of its own, this undo
  // would have used that one up and the start would still be at 15.
  EXPECT_EQ(static_cast<CFigLine*>(doc_->m_figures.GetAt(0))->m_start, CDPoint(10, 20));
}

TEST_F(PropertySheet, EllipseRotationIsShownCounterclockwise) {
  auto* oval = new CFigOval;
  oval->m_centre = CDPoint(100, 100);
  oval->m_a = 20;
  oval->m_b = 10;
  oval->m_rotation = 0.5;
  Add(oval);
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    // The stored angle is in radians and turns clockwise on the page, because y grows downwards.
    // 0.5 is about 28.648 degrees, shown as 360 - 28.648 = 331.352.
    EXPECT_EQ(Text(sheet, 4031), "331.352");
    Type(sheet, 4031, "90");
    Click(sheet, 1);
  }));
  // The sign is turned back on the way in: 90 degrees counterclockwise is stored as minus a
  // quarter turn.
  EXPECT_NEAR(oval->m_rotation, -M_PI / 2, 1e-12);
}

TEST_F(PropertySheet, ChangingAnEllipticArcsRotationTurnsItsEnds) {
  auto* arc = new CFigEArc;
  arc->m_centre = CDPoint(100, 100);
  arc->m_a = 20;
  arc->m_b = 10;
  arc->m_start = CDPoint(120, 100);  // on the major axis
  arc->m_end = CDPoint(100, 90);     // on the minor axis, above
  Add(arc);
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    EXPECT_EQ(Text(sheet, 4017), "0");
    EXPECT_EQ(Text(sheet, 4027), "90");
    // Neither end angle is typed, yet both end points must move, because they are stored as points
    // and would otherwise lie off the turned ellipse.
    Type(sheet, 4031, "90");
    Click(sheet, 1);
  }));
  // A quarter turn counterclockwise: the major axis now points up.
  EXPECT_NEAR(arc->m_start.x, 100, 1e-6);
  EXPECT_NEAR(arc->m_start.y, 80, 1e-6);
  // Relative to the centre the end goes from (0, -10) to (-10, 0), which is (90, 100); the start
  // goes from (20, 0) to (0, -20), which is (100, 80).
  EXPECT_NEAR(arc->m_end.x, 90, 1e-6);
  EXPECT_NEAR(arc->m_end.y, 100, 1e-6);
}

TEST_F(PropertySheet, AVerticalGuideSpansTheAreaThroughItsMidpoint) {
  auto* guide = new CFigGuide;
  guide->m_p1 = CDPoint(10, 10);
  guide->m_p2 = CDPoint(50, 30);
  Add(guide);
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    EXPECT_EQ(List(sheet, 4000)->currentIndex(), 2);
    // Entry 2 stands for a slanting guide and entry 1 for a vertical one. Choosing vertical also
    // fills in the angle field.
    Choose(sheet, 4000, 1);
    EXPECT_EQ(Text(sheet, 4031), "90");
    Click(sheet, 1);
  }));
  int w = 0, h = 0;
  doc_->GetPageSize(&w, &h);
  // The midpoint of (10, 10) and (50, 30) is (30, 20), so the upright guide stands at x = 30.
  EXPECT_DOUBLE_EQ(guide->m_p1.x, 30);
  EXPECT_DOUBLE_EQ(guide->m_p2.x, 30);
  // Which of the two points is the upper one is left open, so the smaller and larger y are
  // compared with 0 and the page height.
  EXPECT_DOUBLE_EQ(std::min(guide->m_p1.y, guide->m_p2.y), 0);
  EXPECT_DOUBLE_EQ(std::max(guide->m_p1.y, guide->m_p2.y), h);
}

TEST_F(PropertySheet, TheAttributePageRestylesAndRecoloursEveryFigure) {
  ASSERT_TRUE(doc_->AddLayer("LAYER2", 6, 0));
  CFigLine* line = Line({10, 10}, {20, 20});
  // A type other than the default, so that a restyle applied by mistake would show.
  line->m_lineType = 2;
  auto* text = new CFigText;
  text->m_text = "A";
  Add(text);
  const auto before = Records();
  // The text comes first, so its values fill the page although a line is selected with it.
  Select({1, 0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    ASSERT_EQ(TabNames(sheet).size(), 1u);
    // A text among the figures: no line type or width to show.
    EXPECT_FALSE(List(sheet, 4006)->isEnabled());
    EXPECT_FALSE(List(sheet, 4007)->isEnabled());
    EXPECT_EQ(List(sheet, 4008)->currentIndex(), 0);
    Choose(sheet, 4008, 1);
    Click(sheet, 1);
  }));
  for (const CFigure* figure : {static_cast<CFigure*>(line), static_cast<CFigure*>(text)}) {
    EXPECT_EQ(figure->GetLayer(), 1);
    // Moving a figure to a layer also gives it that layer's colour; no colour was chosen
    // separately.
    EXPECT_EQ(figure->GetColour(), doc_->Layer(1)->m_colour);
  }
  EXPECT_EQ(line->m_lineType, 2);
  frame_->SendCommand(kUndo);
  EXPECT_EQ(Records(), before);

  // Two lines: the first selected line's type is shown, a chosen width applies to both.
  doc_->ClearSelection(0);
  // The line and the text already hold indices 0 and 1, so this line is index 2.
  CFigLine* other = Line({30, 30}, {40, 40});
  Select({0, 2});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    // Control ids repeat between pages: 4006 is the start x on the line page and the line type
    // list on this one. The second tab is therefore brought forward before its lists are used.
    Tabs(sheet)->setCurrentIndex(1);
    EXPECT_EQ(List(sheet, 4006)->currentIndex(), 2);
    Choose(sheet, 4007, 5);
    Click(sheet, 1);
  }));
  // Fetched from the list again, so the check does not depend on the undo above having kept the
  // same object.
  EXPECT_EQ(static_cast<CFigLine*>(doc_->m_figures.GetAt(0))->m_widthIndex, 5);
  EXPECT_EQ(other->m_widthIndex, 5);
  // The sheet showed type 2 from the first line, but the list was not touched, so the second line
  // keeps its own type 0.
  EXPECT_EQ(other->m_lineType, 0);
}

TEST_F(PropertySheet, APolylineChangesOnlyTheCoordinateEdited) {
  auto* poly = new CFigPoly;
  // The first x has more digits than the table shows. If OK wrote back every cell of an edited
  // row, it would become 1234.57.
  poly->m_vertices = {{1234.5678, 10}, {20, 20}, {30, 10}};
  poly->SetOpen(1);
  Add(poly);
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    auto* table = qobject_cast<QTableWidget*>(Control(sheet, 4039));
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(Text(sheet, 4040), "3");
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), "1234.57");
    // Column 0 holds the row's tick, column 1 the x and column 2 the y. Setting a valid y ticks
    // the row.
    table->item(0, 2)->setText("50");
    // A refused text in the other cell of an edited row keeps the row's tick and edit.
    table->item(0, 1)->setText("x");
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), "1234.57");
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked);
    // Bad text in a row not yet edited is put back to the old value and must not tick the row.
    table->item(1, 1)->setText("not a number");
    EXPECT_EQ(table->item(1, 1)->text().toStdString(), "20");
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked);
    qobject_cast<QRadioButton*>(Control(sheet, 3530))->click();
    Click(sheet, 1);
  }));
  // The typed 50 counts from the bottom of the page, so it is stored as page_.y - 50, and x keeps
  // all its digits.
  EXPECT_EQ(poly->m_vertices[0], CDPoint(1234.5678, page_.y - 50));
  EXPECT_EQ(poly->m_vertices[1], CDPoint(20, 20));
  EXPECT_EQ(poly->m_vertices[2], CDPoint(30, 10));
  EXPECT_EQ(poly->IsOpen(), 0);
}

TEST_F(PropertySheet, TheHatchingPageSetsEveryRegionsPattern) {
  auto* fill = new CFigFill;
  // Two regions with different patterns: the page shows that of the first, 3, and the chosen one
  // must replace both.
  for (int kind : {3, 5}) {
    CFillLoop region;
    // The last point repeats the first to close the loop.
    region.m_points = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    region.m_pattern.Set(kind);
    fill->AddRegion(region);
  }
  Add(fill);
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    EXPECT_EQ(List(sheet, 4004)->currentIndex(), 3);
    Choose(sheet, 4004, 0);
    Click(sheet, 1);
  }));
  for (const CFillLoop& region : fill->m_regions) EXPECT_EQ(region.m_pattern.GetKind(), 0);
}

TEST_F(PropertySheet, ATextsNewStringIsMeasuredAgain) {
  CFigText* text = TextAB();
  // Far too small for the text on purpose, so a larger width afterwards can only come from
  // measuring again.
  text->m_width = 1;
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    auto* edit = qobject_cast<QPlainTextEdit*>(Control(sheet, 3128));
    EXPECT_EQ(edit->toPlainText().toStdString(), "AB");
    edit->setPlainText("ABCD\nE");
    Click(sheet, 1);
  }));
  // A line break in the edit box is stored as the bytes F0 C5. The literal is split after them
  // because E is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(text->m_text,
            "ABCD\xF0\xC5"
            "E");
  EXPECT_GT(text->m_width, 5.0);
}

// A text standing centred on a line along it (a dimension's value) keeps its middle there
// when its new string is wider, as the text edit command keeps it.
TEST_F(PropertySheet, AValueCentredOnItsLineStaysCentred) {
  CFigText* text = TextAB();
  text->m_position = CDPoint(10, 20);
  text->m_direction = CDPoint(1, 0);
  // With its start at x = 10 and a width of 4 the text has its middle at 12, the same as the line
  // from 10 to 14 added next.
  text->m_width = 4;
  Line({10, 20}, {14, 20});
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    qobject_cast<QPlainTextEdit*>(Control(sheet, 3128))->setPlainText("ABCDEFG");
    Click(sheet, 1);
  }));
  ASSERT_GT(text->m_width, 5.0);
  // A wider text must start further left: at a width of 8, for example, it would start at x = 8 to
  // keep its middle at 12.
  EXPECT_NEAR(text->m_position.x + text->m_width / 2, 12, 1e-9);
  EXPECT_NEAR(text->m_position.y, 20, 1e-9);
}

TEST_F(PropertySheet, TheTextEditDialogEditsThePagesTextAndTicksIt) {
  CFigText* text = TextAB();
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    // The button opens a modal dialog, and the click does not return until that closes. The timer
    // is therefore set first and fires inside the dialog's own event loop, where it finds the
    // dialog as the active modal widget.
    QTimer::singleShot(0, [] {
      QWidget* edit = QApplication::activeModalWidget();
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(qui::FromQt(edit->windowTitle()), "文字編集");
      auto* multi = qobject_cast<QPlainTextEdit*>(Control(edit, 3128));
      EXPECT_EQ(multi->toPlainText().toStdString(), "AB");
      multi->setPlainText("CD\nEF");
      Click(edit, 1);
    });
    EXPECT_FALSE(Ticked(sheet, 4042));
    Click(sheet, 3540);
    // Text that comes back from the dialog counts as an edit, just like typing on the page;
    // without the tick OK would not apply it.
    EXPECT_TRUE(Ticked(sheet, 4042));
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(Control(sheet, 3128))->toPlainText().toStdString(), "CD\nEF");
    Click(sheet, 1);
  }));
  EXPECT_EQ(text->m_text,
            "CD\xF0\xC5"
            "EF");
}

TEST_F(PropertySheet, AFontChosenForATextBecomesItsFontEntry) {
  CFigText* text = TextAB();
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    // Set before the click for the same reason as in the text edit test: the font dialog blocks
    // until it is accepted.
    QTimer::singleShot(0, [] {
      auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(fonts, nullptr);
      // The page's size field sets the height: the dialog's size list is hidden.
      const QList<QListView*> lists = fonts->findChildren<QListView*>();
      // The lists are picked out by position below, so their number is checked before any index is
      // used.
      ASSERT_EQ(lists.size(), 3);
      EXPECT_TRUE(lists[0]->isVisible());
      EXPECT_FALSE(lists[2]->isVisible());
      QFont chosen(QStringLiteral("DejaVu Sans Mono"));
      chosen.setBold(true);
      fonts->setCurrentFont(chosen);
      fonts->accept();
    });
    Click(sheet, 3031);
    EXPECT_TRUE(Ticked(sheet, 4041));
    Click(sheet, 1);
  }));
  // The text stores only an index into the shared font table, so face and weight are read from the
  // entry it points to. Bold is kept there as 700.
  const TextFontEntry& font = TextFontTable().GetAt(text->m_fontIndex);
  EXPECT_STREQ(font.faceName, "DejaVu Sans Mono");
  EXPECT_EQ(font.weight, 700);
}

TEST_F(PropertySheet, TheSheetReopensWhereItWasLeftOnTheScreen) {
  Line({10, 20}, {30, 40});
  Select({0});
  QPoint first;
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    // Far beyond the edge of the screen, so reopening at exactly this place would put the sheet
    // out of reach.
    sheet->move(100000, 100000);
    Click(sheet, 2);
  }));
  Select({0});
  ASSERT_TRUE(Run([&](QWidget* sheet) {
    // Read inside the callback, while the sheet is open.
    first = sheet->pos();
    Click(sheet, 2);
  }));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The corner and at least one more pixel to its right and below must lie on the screen.
  EXPECT_LE(first.x() + 1, screen.right());
  EXPECT_LE(first.y() + 1, screen.bottom());
  EXPECT_GE(first.x(), screen.left());
}

}  // namespace
}  // namespace quillarc::testing
