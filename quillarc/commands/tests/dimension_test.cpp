// The annotation commands driven through the view: points typed on the command-line bar
// (exact millimetres) or clicked, the text dialogs answered as a user would, and the
// figures they leave held against the closed forms of their geometry.
#include <cmath>
#include <numbers>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>

#include "dialog_fixture.h"
#include "dimdialogs.h"
#include "textdialogs.h"
#include "exchange/cnvsettings.h"
#include "exchange/dxfwriter.h"
#include "exchange/ezdxf_dump.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "qui/text.h"
#include "shell/units.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kUndo = 57643, kRedo = 57644;
constexpr double kPi = std::numbers::pi;

// Narrow literals are code page 932; the dialogs' fields hold UTF-8.
std::string Utf8(const char* cp932) { return qui::ToQt(cp932).toStdString(); }

class Dimensions : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
    DimensionStyleSetting() = DimensionStyle{};
    SetDisplayUnit(kUnitMm);
  }
  void TearDown() override {
    DimensionStyleSetting() = DimensionStyle{};
    SetDisplayUnit(kUnitMm);
    DialogTest::TearDown();
  }
  // A point typed as absolute input (y counts up from the bottom edge).
  void At(CDPoint p) {
    char text[80];
    std::snprintf(text, sizeof text, "%.9f,%.9f", p.x, height_ - p.y);
    Type(text);
  }
  void Points(std::initializer_list<CDPoint> points) {
    for (CDPoint p : points) At(p);
  }
  // The next text dialog: its offered text kept in offered_, the text typed (or the
  // offered one kept when null), then OK.
  void Text(const char* typed = nullptr, bool ok = true) {
    Answer(
        [this, typed](QWidget* d) {
          offered_ = shown_[3078];
          if (typed) Set(d, 3078, typed);
        },
        ok);
  }
  void Line(CDPoint a, CDPoint b) {
    Command(33521);
    Points({a, b});
  }
  void Circle(CDPoint c, double r) {
    Command(33540);  // radius and centre
    Type(std::to_string(r));
    At(c);
  }
  // The drawing written as a DXF (with a layer per drawing layer when asked) and read back.
  void WriteDxf(const char* name, bool layered, EzdxfDump* dump) {
    CnvParams params;
    params.CNVTYPE = 1;
    params.ENABLELAYER = layered ? 1 : 0;
    const std::string path = home_.Folder("data") + name;
    CDxfTextWriter writer(params);
    writer.SetLayerCount(doc_->LayerCount());
    ASSERT_EQ(writer.Open(path.c_str()), 1);
    std::vector<OutputLayer> layers;
    for (int i = 0; i < doc_->LayerCount(); ++i) layers.push_back({1, 0, doc_->Layer(i)->m_name});
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    ASSERT_EQ(writer.WriteDxfFile(layers, doc_->m_figures, size.x, size.y), 1);
    ASSERT_EQ(writer.Close(), 1);
    *dump = ReadWithEzdxf(path);
  }
  // A horizontal dimension with the value offered (its text the eighth figure made), then
  // a leader with the text "A" on its shelf from (120, 70) to (150, 70) (the fifth after it).
  void DimensionAndLeader() {
    ASSERT_TRUE(Command(33590));
    Points({{20, 30}, {80, 45}});
    Text();
    At({50, 60});
    ASSERT_TRUE(Command(33597));
    Points({{100, 80}, {120, 70}});
    Text("A");
    At({150, 70});
  }
  const CFigText* TextAt(int index) const {
    const CFigure* f = doc_->m_figures.GetAt(index);
    return f->GetType() == kFigText ? static_cast<const CFigText*>(f) : nullptr;
  }
  // The middle of a text's base side.
  static CDPoint BaseMiddle(const CFigText* t) {
    return CDPoint(t->m_position.x + t->m_direction.x * t->m_width / 2,
                   t->m_position.y + t->m_direction.y * t->m_width / 2);
  }
  double height_ = 0;
  std::string offered_;
};

TEST_F(Dimensions, HorizontalDimensionBuildsExtensionLinesArrowsAndCentredTextAsOneUndoStep) {
  Line({0, 0}, {1, 1});  // an earlier figure the undo must keep
  ASSERT_TRUE(Command(33590));
  EXPECT_CP932_EQ(CommandLabel(), "通常寸法・水平 : 測定点１を指定");
  Points({{20, 30}, {80, 45}});
  EXPECT_CP932_EQ(StatusPrompt(), "寸法線位置を指定してください。");
  Text();
  At({50, 60});  // below both points: extension lines run down to 2 past the line
  EXPECT_EQ(offered_, "60.000000");
  EXPECT_EQ(Step(), 0);
  const double c = 5 * std::cos(20 * kPi / 180), s = 5 * std::sin(20 * kPi / 180);
  std::vector<std::string> expected = {
      LineText({0, 0}, {1, 1}),
      LineText({20, 32}, {20, 62}),
      LineText({80, 47}, {80, 62}),
      LineText({20, 60}, {80, 60}),
      LineText({80, 60}, {80 - c, 60 - s}),
      LineText({80, 60}, {80 - c, 60 + s}),
      LineText({20, 60}, {20 + c, 60 + s}),
      LineText({20, 60}, {20 + c, 60 - s}),
      "type 5",
  };
  EXPECT_EQ(Figures(), expected);
  const CFigText* text = TextAt(8);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->m_text, "60.000000");
  EXPECT_GT(text->m_width, 0);
  EXPECT_NEAR(BaseMiddle(text).x, 50, 1e-9);
  EXPECT_NEAR(BaseMiddle(text).y, 60, 1e-9);
  Command(kUndo);
  EXPECT_EQ(Figures(), std::vector<std::string>{LineText({0, 0}, {1, 1})});
  Command(kRedo);
  EXPECT_EQ(Figures(), expected);
}

// A dimension picked by one click on its line and moved to another layer (レイヤ移動) goes
// whole: every piece is on the new layer, in the drawing and in the DXF written of it;
// the line drawn before stays where it was.
TEST_F(Dimensions, AClickPicksTheWholeDimensionForALayerMove) {
  ASSERT_TRUE(doc_->AddLayer("LAYER2", 6, 0));
  doc_->SetCurrentLayer(0, 0);
  Line({0, 0}, {10, 0});
  ASSERT_TRUE(Command(33590));
  Points({{20, 30}, {80, 45}});
  Text();
  At({50, 60});
  ASSERT_EQ(doc_->m_figures.GetCount(), 9);
  doc_->m_cmdManager.StartDefaultSelect();
  doc_->m_selectionMode = 1;
  Click({35, 60});
  EXPECT_EQ(doc_->m_selection.m_total, 8) << "the click took part of the dimension";
  Answer([](QWidget* d) { qobject_cast<QComboBox*>(Control(d, 3478))->setCurrentIndex(1); });
  ASSERT_TRUE(Command(33783));
  for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
    EXPECT_EQ(doc_->m_figures.GetAt(i)->GetLayer(), i == 0 ? 0 : 1) << "figure " << i;

  // The DXF with a layer per drawing layer.
  EzdxfDump dump;
  ASSERT_NO_FATAL_FAILURE(WriteDxf("moved.dxf", true, &dump));
  ASSERT_EQ(dump.entities.size(), 9u);
  const std::string first = dump.entities[0].at(1), moved = dump.entities[1].at(1);
  EXPECT_NE(first, moved);
  for (std::size_t i = 1; i < dump.entities.size(); ++i)
    EXPECT_EQ(dump.entities[i].at(1), moved) << dump.entities[i].at(0) << " stayed behind";
}

TEST_F(Dimensions, ExtensionGapsAndDirectionsFollowThePosition) {
  struct Case {
    unsigned id;
    CDPoint p0, p1, place;
    std::vector<std::string> lines;  // extension 1, extension 2, dimension line
  } cases[] = {
      // 1.7 mm from the first point: the gap is the whole millimetre, not 2.
      {33590, {20, 30}, {80, 45}, {50, 31.7}, {}},
      // Above both points: the extension lines run upwards.
      {33590, {20, 30}, {80, 45}, {50, 10}, {}},
      {33591, {30, 20}, {40, 70}, {10, 50}, {}},
      // On the line through both points: the dimension line joins them and each
      // extension line ends 2 further in -x.
      {33592, {10, 10}, {50, 40}, {30, 25}, {}},
  };
  cases[0].lines = {LineText({20, 31}, {20, 33.7}), LineText({80, 43}, {80, 29.7}), LineText({20, 31.7}, {80, 31.7})};
  cases[1].lines = {LineText({20, 28}, {20, 8}), LineText({80, 43}, {80, 8}), LineText({20, 10}, {80, 10})};
  cases[2].lines = {LineText({28, 20}, {8, 20}), LineText({38, 70}, {8, 70}), LineText({10, 20}, {10, 70})};
  cases[3].lines = {LineText({10, 10}, {8, 10}), LineText({50, 40}, {48, 40}), LineText({10, 10}, {50, 40})};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    doc_->m_figures.Clear();
    ASSERT_TRUE(Command(c.id));
    Points({c.p0, c.p1});
    Text("");  // no text: the record leaves it out
    At(c.place);
    std::vector<std::string> lines = Figures();
    ASSERT_EQ(lines.size(), 7u);
    lines.resize(3);
    EXPECT_EQ(lines, c.lines);
    Command(kUndo);
    EXPECT_TRUE(Figures().empty());
  }
}

TEST_F(Dimensions, ValuesAreInTheDisplayUnitAtTheDrawingScale) {
  struct Case {
    int unit;
    int num, den;
    CDPoint p0, p1;
    const char* offered;
  } cases[] = {
      {kUnitMm, 1, 1, {20, 30}, {80, 30}, "60.000000"},
      {kUnitMm, 1, 100, {20, 30}, {80, 30}, "6000.000000"},
      {kUnitCm, 1, 2, {20, 30}, {80, 30}, "12.000000"},
      {kUnitMetre, 1, 2, {20, 30}, {80, 30}, "0.120000"},
      {kUnitInch, 1, 1, {20, 30}, {45.4, 30}, "1.000000"},
      {kUnitInch, 2, 1, {20, 30}, {70.8, 30}, "1.000000"},
      // Pixels at the document's 200 dpi whatever the scale.
      {kUnitPixel, 1, 5, {20, 30}, {45.4, 30}, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    // Typed points are real lengths in the display unit: the measured points are typed
    // in mm at 1/1, the unit and scale set before the position.
    SetDisplayUnit(kUnitMm);
    doc_->m_scaleNum = doc_->m_scaleDen = 1;
    ASSERT_TRUE(Command(33590));
    Points({c.p0, c.p1});
    SetDisplayUnit(c.unit);
    doc_->m_scaleNum = c.num, doc_->m_scaleDen = c.den;
    Text(nullptr, false);  // cancelled: nothing is made
    Click({50, 50});
    EXPECT_EQ(offered_, c.offered);
    EXPECT_TRUE(Figures().empty());
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_EQ(Step(), 0);
  }
}

TEST_F(Dimensions, RadiusAndDiameterMeasureThePickedCircleWithTheirTerminators) {
  Circle({100, 100}, 20);
  doc_->m_undo.Clear();
  struct Case {
    unsigned id;
    int terminator;
    const char* offered;
    std::vector<std::string> marks;  // the dimension line and its terminators
  } cases[] = {
      {33594, 2, "R20.000000", {LineText({100, 100}, {120, 100}), "circle (120.00,100.00) r0.83"}},
      {33593,
       2,
       "φ40.000000",
       {LineText({80, 100}, {120, 100}), "circle (80.00,100.00) r0.83", "circle (120.00,100.00) r0.83"}},
      {33594, 1, "R20.000000", {LineText({100, 100}, {120, 100}), LineText({117.5, 104.33}, {122.5, 95.67})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    DimensionStyleSetting().terminatorKind = c.terminator;
    ASSERT_TRUE(Command(c.id));
    At({120, 100});  // on the circle: the pick
    EXPECT_EQ(Step(), 1);
    Text();
    At({150, 100});
    EXPECT_EQ(offered_, Utf8(c.offered));
    std::vector<std::string> made = Figures();
    ASSERT_EQ(made.size(), 1 + c.marks.size() + 1);
    EXPECT_EQ(std::vector<std::string>(made.begin() + 1, made.end() - 1), c.marks);
    EXPECT_EQ(TextAt(static_cast<int>(made.size()) - 1)->m_text, c.offered);
    Command(kUndo);
    EXPECT_EQ(Figures().size(), 1u);
  }
  // A click beside every circle picks nothing.
  ASSERT_TRUE(Command(33594));
  At({10, 10});
  EXPECT_EQ(Step(), 0);
}

TEST_F(Dimensions, AngleMeasuresTheSectorOnThePositionsSide) {
  struct Case {
    CDPoint place;
    const char* offered;
    CDPoint textAt;  // the middle of the dimension arc (the position lies on the bisector)
  } cases[] = {
      {{110, 90}, "90.000000°", {110, 90}},
      {{90, 110}, "270.000000°", {90, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    doc_->m_figures.Clear();
    ASSERT_TRUE(Command(33596));
    Points({{100, 100}, {130, 100}, {100, 70}});  // legs to the right and up
    EXPECT_EQ(Step(), 3);
    Text();
    At(c.place);
    EXPECT_EQ(offered_, Utf8(c.offered));
    const std::vector<std::string> made = Figures();
    ASSERT_EQ(made.size(), 8u);
    const auto* arc = static_cast<const CFigArc*>(doc_->m_figures.GetAt(2));
    ASSERT_EQ(arc->GetType(), kFigArc);
    EXPECT_NEAR(arc->m_radius, std::hypot(c.place.x - 100, c.place.y - 100), 1e-9);
    const CFigText* text = TextAt(7);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(BaseMiddle(text).x, c.textAt.x, 1e-6);
    EXPECT_NEAR(BaseMiddle(text).y, c.textAt.y, 1e-6);
  }
}

TEST_F(Dimensions, ArcLengthMeasuresTheArcOnThePositionsSide) {
  struct Case {
    CDPoint place;
    const char* offered;
  } cases[] = {
      {{130, 70}, "31.415927"},  // beside the quarter between the picks
      {{70, 130}, "94.247780"},  // beyond the centre: the other three quarters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    doc_->m_figures.Clear();
    Circle({100, 100}, 20);
    ASSERT_TRUE(Command(33595));
    At({120, 100});
    At({100, 80});
    EXPECT_EQ(Step(), 2);
    At({105, 100});  // inside the circle: refused
    EXPECT_EQ(Step(), 2);
    Text();
    At(c.place);
    EXPECT_EQ(offered_, c.offered);
    ASSERT_EQ(Figures().size(), 9u);
    const auto* arc = static_cast<const CFigArc*>(doc_->m_figures.GetAt(3));
    ASSERT_EQ(arc->GetType(), kFigArc);
    EXPECT_NEAR(arc->m_radius, std::hypot(30, 30), 1e-9);
  }
}

TEST_F(Dimensions, LeaderCarriesItsTextOnTheShelfAndAnEmptyTextIsLeftOut) {
  ASSERT_TRUE(Command(33597));
  Points({{40, 40}, {60, 20}});
  Answer([this](QWidget* d) {
    offered_ = shown_[3078];
    EXPECT_EQ(d->windowTitle(), qui::ToQt("引き出し線入力"));
    Set(d, 3078, "A");
  });
  At({90, 20});
  EXPECT_EQ(offered_, "");
  std::vector<std::string> made = Figures();
  ASSERT_EQ(made.size(), 5u);
  EXPECT_EQ(made[0], LineText({40, 40}, {60, 20}));
  EXPECT_EQ(made[1], LineText({60, 20}, {90, 20}));
  // The arrow's tip is the leader's start.
  EXPECT_EQ(made[2].substr(0, 19), "line (40.00,40.00)(");
  const CFigText* text = TextAt(4);
  EXPECT_EQ(text->m_text, "A");
  EXPECT_NEAR(BaseMiddle(text).x, 75, 1e-9);
  // Without a text: four figures, undone as one.
  ASSERT_TRUE(Command(33597));
  Points({{140, 40}, {160, 20}});
  Text("");
  At({190, 20});
  EXPECT_EQ(Figures().size(), 9u);
  Command(kUndo);
  EXPECT_EQ(Figures().size(), 5u);
}

TEST_F(Dimensions, ChamferNoteOffersTheLegOfAFortyFiveDegreeChamfer) {
  Line({20, 20}, {30, 30});
  ASSERT_TRUE(Command(33601));
  At({25, 25});
  EXPECT_EQ(Step(), 1);
  Text();
  At({10, 40});
  EXPECT_EQ(offered_, "C10.000000");
  const std::vector<std::string> made = Figures();
  ASSERT_EQ(made.size(), 5u);
  // Between the middle of the chamfer and the foot of the position on its bisector (the
  // line's ends ordered left to right for the text), the arrow's tip at the middle.
  EXPECT_EQ(made[1], LineText({10, 40}, {25, 25}));
  EXPECT_EQ(made[2].substr(0, 19), "line (25.00,25.00)(");
  // The text starts at the free end.
  const CFigText* text = TextAt(4);
  EXPECT_NEAR(text->m_position.x, 10, 1e-9);
  EXPECT_NEAR(text->m_position.y, 40, 1e-9);
}

// Balloons and markers keep their numbering in the command object.
TEST_F(Dimensions, ContinuousNumbersAndLettersAdvanceAndUndoStepsBack) {
  auto sequence = [this](bool letters, const char* start, const char* step, const char* digits, const char* prefix,
                         const char* suffix) {
    Answer([=](QWidget* d) {
      qobject_cast<QRadioButton*>(Control(d, 3252))->click();
      qobject_cast<QRadioButton*>(Control(d, letters ? 3360 : 3359))->click();
      if (letters) {
        Set(d, 3454, Utf8(start).c_str());
        Set(d, 3456, step);
      } else {
        Set(d, 3453, start);
        Set(d, 3455, step);
        Set(d, 3452, digits);
      }
      if (prefix) {
        qobject_cast<QCheckBox*>(Control(d, 3445))->setChecked(true);
        Set(d, 3458, prefix);
        Set(d, 3457, suffix);
      }
    });
  };
  auto labels = [this] {
    std::vector<std::string> out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
      if (const CFigText* t = TextAt(i)) out.push_back(t->m_text);
    return out;
  };
  struct Case {
    bool letters;
    const char *start, *step, *digits, *prefix, *suffix;
    std::vector<const char*> expected;
  } cases[] = {
      {false, "8", "2", "3", "(", ")", {"(008)", "(010)", "(012)"}},
      {true, "x", "1", "1", nullptr, nullptr, {"x", "y", "z", "a"}},
      {true, "Ｙ", "1", "1", nullptr, nullptr, {"Ｙ", "Ｚ", "Ａ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    doc_->m_figures.Clear();
    ASSERT_TRUE(Command(33598));
    sequence(c.letters, c.start, c.step, c.digits, c.prefix, c.suffix);
    for (std::size_t i = 0; i < c.expected.size(); ++i) Points({{20.0 + 30 * i, 80}, {30.0 + 30 * i, 60}});
    std::vector<std::string> expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(labels(), expected);
  }
  // Undoing the last balloon gives its number to the next one; a linear dimension undone
  // meanwhile takes nothing back.
  doc_->m_figures.Clear();
  ASSERT_TRUE(Command(33598));
  sequence(false, "1", "1", "1", nullptr, nullptr);
  Points({{20, 80}, {30, 60}});
  Points({{50, 80}, {60, 60}});
  Command(kUndo);
  Points({{50, 80}, {60, 60}});
  EXPECT_EQ(labels(), (std::vector<std::string>{"1", "2"}));
  // A right click at the first step ends the numbering: the next balloon asks again.
  RightClick({10, 10});
  EXPECT_EQ(Step(), 0);
  ASSERT_NE(doc_->m_cmdManager.GetActiveCommand(), nullptr);
  Answer([](QWidget* d) { Set(d, 3078, "K"); });
  Points({{80, 80}, {90, 60}});
  EXPECT_EQ(labels().back(), "K");
  // A new command object starts again at 1.
  ASSERT_TRUE(Command(33597));
  ASSERT_TRUE(Command(33598));
  sequence(false, "1", "1", "1", nullptr, nullptr);
  Points({{20, 120}, {30, 100}});
  EXPECT_EQ(labels().back(), "1");
}

TEST_F(Dimensions, RedoOfANumberedBalloonTakesItsNumberAgain) {
  ASSERT_TRUE(Command(33598));
  Answer([](QWidget* d) {
    qobject_cast<QRadioButton*>(Control(d, 3252))->click();
    Set(d, 3453, "5");
  });
  Points({{20, 80}, {30, 60}});  // 5
  Command(kUndo);
  Command(kRedo);
  Points({{50, 80}, {60, 60}});  // 6
  std::vector<std::string> labels;
  for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
    if (const CFigText* t = TextAt(i)) labels.push_back(t->m_text);
  EXPECT_EQ(labels, (std::vector<std::string>{"5", "6"}));
  // Balloons not numbered continuously leave the number alone when undone.
  RightClick({10, 10});
  Answer([](QWidget* d) { Set(d, 3078, "K"); });
  Points({{80, 80}, {90, 60}});
  Command(kUndo);
  // The dialog offers the command's number as the start.
  Answer([](QWidget* d) { qobject_cast<QRadioButton*>(Control(d, 3252))->click(); });
  Points({{80, 80}, {90, 60}});
  EXPECT_EQ(TextAt(doc_->m_figures.GetCount() - 1)->m_text, "1");
}

// The rubber band of every kind follows the mouse through each step, and a right click
// steps back without making anything.
TEST_F(Dimensions, EveryKindStepsWithTheMouseAndBacksOutWithTheRightButton) {
  Circle({100, 100}, 20);
  Line({150, 40}, {170, 60});
  struct Case {
    unsigned id;
    std::vector<CDPoint> clicks;  // all but the click that would make the annotation
  } cases[] = {
      {33590, {{20, 30}, {80, 45}}},
      {33591, {{20, 30}, {80, 45}}},
      {33592, {{20, 30}, {80, 45}}},
      {33593, {{120, 100}}},
      {33594, {{100, 80}}},
      {33595, {{120, 100}, {100, 120}}},
      {33596, {{40, 150}, {80, 150}, {40, 110}}},
      {33597, {{20, 30}, {40, 10}}},
      {33598, {{20, 30}}},
      {33601, {{160, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Command(c.id));
    for (CDPoint p : c.clicks) Click(p);
    ASSERT_EQ(Step(), static_cast<int>(c.clicks.size()));
    for (CDPoint p : {CDPoint(140, 140), CDPoint(60, 170), CDPoint(30, 60)}) Move(p);
    Move({140, 140}, Qt::ControlModifier);
    for (std::size_t i = 0; i < c.clicks.size(); ++i) RightClick({10, 10});
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Figures().size(), 2u);
  }
}

TEST_F(Dimensions, MarkerIsOneClickWithItsTextCentredInTheCircle) {
  ASSERT_TRUE(Command(33600));
  Answer(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), qui::ToQt("マーカー入力"));
        Set(d, 3078, "M");
      },
      true);
  At({60, 60});
  EXPECT_EQ(Step(), 0);
  const std::vector<std::string> made = Figures();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], "circle (60.00,60.00) r5.00");
  const CFigText* text = TextAt(1);
  EXPECT_NEAR(text->m_position.x + text->m_width / 2, 60, 1e-9);
  EXPECT_NEAR(text->m_position.y - text->m_height / 2, 60, 1e-9);
  Command(kUndo);
  EXPECT_TRUE(Figures().empty());
}

// A dimension's value edited as a text (文字編集) after ungrouping keeps its middle on the
// dimension line, at any length; a text elsewhere keeps its start.
TEST_F(Dimensions, AnEditedValueStaysCentredOnItsDimensionLine) {
  DimensionAndLeader();
  ASSERT_EQ(doc_->m_figures.GetCount(), 13);
  CFigText* value = const_cast<CFigText*>(TextAt(7));
  CFigText* shelf = const_cast<CFigText*>(TextAt(12));
  ASSERT_NE(value, nullptr);
  ASSERT_NE(shelf, nullptr);
  auto* loose = new CFigText(*shelf);  // a text of its own, not on any line
  loose->m_position = CDPoint(30, 150);
  ASSERT_TRUE(doc_->m_figures.AddFigure(loose));

  doc_->m_selectionMode = 1;
  ASSERT_TRUE(Command(33457));
  for (CDPoint p : {CDPoint{35, 60}, CDPoint{110, 75}}) {
    doc_->ClearSelection(0);
    Click(p);
    ASSERT_TRUE(Command(33385)) << "ungroup";
  }
  struct Case {
    CFigText* text;
    const char* typed;
    bool centred;
  };
  for (const Case c : {Case{value, "60.0", true}, Case{value, "R160.000000 ±0.05", true}, Case{shelf, "ABCDEF", true},
                       Case{loose, "ABCDEF", false}}) {
    SCOPED_TRACE(c.typed);
    const CDPoint middle = BaseMiddle(c.text), start = c.text->m_position;
    const double width = c.text->m_width;
    doc_->ClearSelection(0);
    // A click in the text's middle, above the line it stands on.
    const double up = c.text->m_height / 2;
    Click({middle.x + c.text->m_direction.y * up, middle.y - c.text->m_direction.x * up});
    ASSERT_EQ(doc_->m_selection.m_total, 1);
    Answer([&](QWidget* d) { Set(d, kCtrlTextField, Utf8(c.typed).c_str()); });
    ASSERT_TRUE(view_->OnCmdMsg(kTextEditCommand, nullptr));
    EXPECT_EQ(c.text->m_text, c.typed);
    EXPECT_NE(c.text->m_width, width);
    if (c.centred) {
      EXPECT_NEAR(BaseMiddle(c.text).x, middle.x, 1e-9);
      EXPECT_NEAR(BaseMiddle(c.text).y, middle.y, 1e-9);
    } else {
      EXPECT_EQ(c.text->m_position.x, start.x);
      EXPECT_EQ(c.text->m_position.y, start.y);
    }
  }
}

// The texts of dimensions, leaders and balloons stand at the dimension font's 10 points
// (3.53 mm) on paper, whatever the page's resolution or the view's zoom, in the drawing and
// in the DXF written of it.
TEST_F(Dimensions, AnnotationTextsStandAtTheFontsPointSizeAtAnyZoomAndResolution) {
  const double resolution = GetDefaultResolution();
  const double expected = 10 * 25.4 / 72;
  struct Case {
    double dpi;
    int zoomIns;  // each a factor of the square root of two
  };
  for (const Case c : {Case{200, 0}, Case{200, 2}, Case{400, 0}, Case{400, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, zoom " << std::pow(2.0, c.zoomIns / 2.0));
    SetDefaultResolution(c.dpi);
    frame_->SendCommand(qui::ID_FILE_NEW);
    qui::PumpMessages();
    doc_ = GetActiveDrawing();
    view_ = dynamic_cast<CImgPView*>(doc_->Views().front());
    ASSERT_NE(view_, nullptr);
    ASSERT_EQ(doc_->m_dpiX, c.dpi);
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
    for (int i = 0; i < c.zoomIns; ++i) ASSERT_TRUE(Command(kZoomInCommand));
    ASSERT_NEAR(view_->m_zoom, std::pow(2.0, c.zoomIns / 2.0), 1e-9);

    DimensionAndLeader();
    ASSERT_TRUE(Command(33598));
    At({20, 100});
    Answer([](QWidget* d) { Set(d, 3078, "7"); });
    At({40, 100});
    std::vector<const CFigText*> texts;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
      if (const CFigText* t = TextAt(i)) texts.push_back(t);
    ASSERT_EQ(texts.size(), 3u);
    for (const CFigText* t : texts) {
      EXPECT_NEAR(t->m_height, expected, 1e-9) << t->m_text;
      // Its width measured with a font of that height: about half of it per digit.
      const double perCharacter = t->m_width / t->m_text.size() / t->m_height;
      EXPECT_GT(perCharacter, 0.3) << t->m_text;
      EXPECT_LT(perCharacter, 1.2) << t->m_text;
    }

    // The DXF of the last drawing (ezdxf takes a second to start).
    if (c.dpi != 400 || c.zoomIns != 2) continue;
    EzdxfDump dump;
    ASSERT_NO_FATAL_FAILURE(WriteDxf("texts.dxf", false, &dump));
    int written = 0;
    for (const std::vector<std::string>& e : dump.entities) {
      if (e.at(0) != "TEXT") continue;
      ++written;
      EXPECT_NEAR(std::stod(e.at(6)), expected, 1e-6);
    }
    EXPECT_EQ(written, 3);
  }
  SetDefaultResolution(resolution);
}

// The dimension value dialog as the text dialogs open it: the text in, the edited text out.
class DimensionValue : public DialogTest {
 protected:
  // Runs dialog 389 on text with fill, then OK (or Cancel); the text it hands back.
  std::string Edit(const std::string& text, Fill fill, bool ok = true) {
    CDlgDimValue dialog;
    dialog.m_text = text;
    Answer(std::move(fill), ok);
    dialog.DoModal(nullptr);
    return dialog.m_text;
  }
  static QListWidget* Stack(QWidget* d) { return qobject_cast<QListWidget*>(Control(d, kCtrlStackList)); }
};

TEST_F(DimensionValue, ToleranceButtonWritesTheDeviationsWithTheirAttributeCodes) {
  struct Case {
    const char *base, *upper, *lower, *text;
  } cases[] = {
      {"10", "0.1", "-0.1", "10±0.1"},
      {"10", "0.2", "-0.1", "10\xF0\xC3＋0.2\xF0\xC6\xF0\xC4－0.1\xF0\xC7"},
      {"10", "0.1", "0.1", "10＋0.1"},
      {"10", "0", "", "10\xF0\xC3　0\xF0\xC7"},
      {"", "", "-0.5", "\xF0\xC3\xF0\xC6\xF0\xC4－0.5\xF0\xC7"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = Edit("", [&](QWidget* d) {
      Set(d, kCtrlToleranceBase, c.base);
      Set(d, kCtrlToleranceUpper, c.upper);
      Set(d, kCtrlToleranceLower, c.lower);
      Button(d, kCtrlToleranceInsert)->click();
    });
    EXPECT_CP932_EQ(text, c.text) << c.base << " " << c.upper << " " << c.lower;
  }
}

TEST_F(DimensionValue, SymbolsAndCodesGoInAtTheCaretInPlaceOfTheSelection) {
  std::string text = Edit("1234", [](QWidget* d) {
    auto* edit = qobject_cast<QLineEdit*>(Control(d, kCtrlDimValueText));
    edit->setSelection(1, 2);
    Button(d, 3588)->click();  // φ
    Button(d, 3585)->click();  // line break
    edit->setCursorPosition(0);
    Button(d, 3594)->click();  // Ｒ
  });
  EXPECT_CP932_EQ(text,
                  "Ｒ1φ\xF0\xC5"
                  "4");
  // Cancel hands nothing back.
  EXPECT_EQ(Edit(
                "55", [](QWidget* d) { Button(d, 3591)->click(); }, false),
            "55");
}

TEST_F(DimensionValue, StackOffersEarlierTextsAndKeepsNewOnesOnOkOnly) {
  WriteTextStack({"ABC", "R5"});
  // Enter in the list takes the selected text without ending the dialog.
  bool open = false;
  std::string text = Edit("", [&](QWidget* d) {
    QListWidget* stack = Stack(d);
    ASSERT_EQ(stack->count(), 2);
    stack->setCurrentRow(1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(stack, &enter);
    open = d->isVisible();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(text, "R5");
  // The beginning of a stored text adds nothing; clearing and Cancel keep the stack.
  Edit("ab", [](QWidget*) {});
  Edit(
      "", [](QWidget* d) { Button(d, kCtrlClearStack)->click(); }, false);
  std::vector<std::string> stack;
  ReadTextStack(&stack);
  EXPECT_EQ(stack, (std::vector<std::string>{"ABC", "R5"}));
  Edit("φ8", [](QWidget*) {});
  stack.clear();
  ReadTextStack(&stack);
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_CP932_EQ(stack[2], "φ8");
}

}  // namespace
}  // namespace quillarc::testing
