// The commands on a raster pick from the convert and image toolbars: vectorise text (33753)
// read by the built-in recogniser with the shipped classifier or by the outside engine,
// edge edit (33387) and smoothing (33762); each enabled only for a raster pick, and one undo
// puts back the raster and the figure list.
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

#include "dialog_fixture.h"
#include "figures/figtext.h"
#include "figures/rasterlayer.h"
#include "rendered_text.h"
#include "recognition/ocrengine.h"
#include "recognition/ocrtext.h"
#include "recognition/recogdialogs.h"
#include "recognition/textrecognition.h"
#include "recognition/texttraining.h"
#include "shell/settings.h"
#include "ui/cmdlinebar.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kVectorizeText = 33753;
constexpr unsigned kEdgeEdit = 33387;
constexpr unsigned kSmoothing = 33762;
constexpr unsigned kUndoPickcommands = 57643;

// Acts in each modal dialog as it opens; act answers false to leave the dialogs alone from
// then on (the dialog it was given must then be closed by it).
class EachDialog {
 public:
  explicit EachDialog(std::function<bool(QWidget*)> act) : act_(std::move(act)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || modal == last_) return;
      last_ = modal;
      ++count_;
      // From a shot of its own, so that a command the act sends runs its own loop.
      QTimer::singleShot(0, modal, [this, modal] {
        if (!act_(modal)) timer_.stop();
      });
    });
    timer_.start();
  }
  int Count() const { return count_; }

 private:
  std::function<bool(QWidget*)> act_;
  QTimer timer_;
  QWidget* last_ = nullptr;
  int count_ = 0;
};

bool Black(rastImage image, double x, double y) {
  const gPoint p{x, y};
  return image && rastPixelIsBlack(image, &p) == 1;
}

bool Has(QWidget* dialog, unsigned id) {
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->property("qui.ctrlId").toUInt() == id) return true;
  return false;
}

class PickCommands : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (!icrtest::HaveFont("DejaVu Sans")) GTEST_FAIL() << "font DejaVu Sans is missing: scripts/setup installs it";
    const std::string classifier = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
    if (TextTraining().files.empty()) {
      ASSERT_EQ(OpenTextTrainingFile(TextTraining(), classifier), 1) << classifier;
      ASSERT_EQ(StartTextRecognition(TextTraining()), 1);
    }
    ConvertSetting() = ConvertSettings{};
    GeneralSetting().edgeConvert = 0;
  }
  void TearDown() override {
    ConvertSetting() = ConvertSettings{};
    GeneralSetting().edgeConvert = 0;
    SetOcrTextRoad(OcrTextRoad{});
    DialogTest::TearDown();
  }
  CRasterLayer* Layer() { return doc_->Layer(0); }
  rastImage Page() { return Layer()->m_image; }
  // The text drawn into the page as a scan shows it, its top left at pixel (x, y); answers
  // the row of its lowest ink (its base line for capitals and digits).
  int Draw(const char* text, int x, int y) {
    icrtest::Render how;
    how.pixelSize = 40;
    how.margin = 0;
    rastImage drawn = icrtest::RenderText(QString::fromUtf8(text), how);
    EXPECT_NE(drawn, nullptr);
    int bottom = y;
    for (std::uint32_t r = 0; drawn && r < rastGetImageHeight(drawn); ++r)
      for (std::uint32_t c = 0; c < rastGetImageWidth(drawn); ++c)
        if (Black(drawn, static_cast<double>(c), static_cast<double>(r))) {
          bottom = y + static_cast<int>(r);
          rastSetRowRun(Page(), bottom, x + static_cast<std::int32_t>(c), x + static_cast<std::int32_t>(c), 1);
        }
    rastFreeImage(drawn);
    Layer()->m_empty = 0;
    return bottom;
  }
  void Box(int x1, int y1, int x2, int y2) {
    rastGC gc = rastAllocGC();
    const gExtents box{static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                       static_cast<double>(y2)};
    rastDrawFilledRectangle(Page(), &box, gc);
    rastFreeGC(gc);
    Layer()->m_empty = 0;
  }
  void Pick(int x1, int y1, int x2, int y2) {
    Layer()->SelectWindow(CDPoint(x1, y1), CDPoint(x2, y2), 0);
    ASSERT_TRUE(Layer()->HasSelection());
  }
  // The raster as rows of words: the page and its pick together (a pick taken back comes
  // back picked).
  std::vector<std::uint32_t> Raster() {
    const int w = static_cast<int>(rastGetImageWidth(Page())), h = static_cast<int>(rastGetImageHeight(Page()));
    const std::size_t n = static_cast<std::size_t>((w + 31) / 32);
    std::vector<std::uint32_t> all(n * static_cast<std::size_t>(h)), picked(n);
    const rastImage pick = Layer()->m_selImage;
    for (int y = 0; y < h; ++y) {
      rastGetRowWords(Page(), y, all.data() + n * static_cast<std::size_t>(y));
      if (!pick) continue;
      rastGetRowWords(pick, y, picked.data());
      for (std::size_t k = 0; k < n; ++k) all[n * static_cast<std::size_t>(y) + k] |= picked[k];
    }
    return all;
  }
  static long Ink(const std::vector<std::uint32_t>& raster) {
    long n = 0;
    for (std::uint32_t w : raster) n += __builtin_popcount(w);
    return n;
  }
  std::string BarLabel() { return frame_->Bars().CmdLineBar().ControlText(kCmdLabelId); }
  CDPoint Mm(double px, double py) const { return CDPoint(px / doc_->m_pixPerMmX, py / doc_->m_pixPerMmY); }
};

TEST_F(PickCommands, TheyAreForARasterPickOnly) {
  Box(100, 100, 200, 160);
  for (unsigned id : {kVectorizeText, kEdgeEdit, kSmoothing}) EXPECT_FALSE(Enabled(id)) << id;
  Pick(90, 90, 210, 170);
  for (unsigned id : {kVectorizeText, kEdgeEdit, kSmoothing}) EXPECT_TRUE(Enabled(id)) << id;
  doc_->m_selectionMode = 1;
  for (unsigned id : {kVectorizeText, kEdgeEdit, kSmoothing}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(PickCommands, ConfirmedTextBecomesATextFigureOnItsLineAndOneUndoTakesItBack) {
  const int baseline = Draw("A7", 300, 300);
  Box(100, 500, 600, 506);  // a rule under the text that is not picked
  const auto before = Raster();
  Pick(290, 290, 420, 360);
  std::string prompt;
  int characters = 0;
  bool busy = false, refused = false;
  EachDialog dialogs([&](QWidget* d) {
    if (Has(d, kCtrlUnitChar)) {
      ++characters;
      Click(d, 1);
      return true;
    }
    prompt = BarLabel();
    busy = Layer()->m_cached == 1;
    // A second run while this one waits is refused: its button is off, the command ignored.
    refused = !Enabled(kVectorizeText);
    frame_->SendCommand(kVectorizeText);
    qobject_cast<QLineEdit*>(Control(d, kCtrlRecogText))->setText("A7");
    Click(d, 1);
    return false;
  });
  ASSERT_TRUE(Enabled(kVectorizeText));
  frame_->SendCommand(kVectorizeText);
  qui::PumpMessages();
  EXPECT_EQ(characters, 2);
  EXPECT_EQ(dialogs.Count(), 3);  // the second run showed nothing
  EXPECT_EQ(prompt, "文字を確認、配置してください。");
  EXPECT_TRUE(busy);
  EXPECT_TRUE(refused);
  EXPECT_EQ(Layer()->m_cached, 0);
  EXPECT_NE(BarLabel(), prompt);
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  auto* text = dynamic_cast<CFigText*>(doc_->m_figures.GetAt(0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->m_text, "A7");
  EXPECT_NEAR(text->m_direction.x, 1, 1e-9);
  EXPECT_NEAR(text->m_position.x, Mm(300, 0).x, 1.0);
  // On the base line, a sixth of the text's height below it (where descenders end); the
  // capitals of a 40 px em are about 29 px high, written as the font's height.
  EXPECT_NEAR(text->m_position.y, Mm(0, baseline).y + text->m_height / 6, 0.5);
  EXPECT_GT(text->m_height, Mm(0, 29).y);
  EXPECT_LT(text->m_height, Mm(0, 60).y);
  // The text's raster went with the reading; the rule stayed.
  EXPECT_LT(Ink(Raster()), Ink(before));
  EXPECT_GE(Ink(Raster()), 500 * 6);
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_TRUE(Enabled(kUndoPickcommands));
  frame_->SendCommand(kUndoPickcommands);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(Raster(), before);
}

TEST_F(PickCommands, AnAbandonedOrFailedReadingLeavesRasterAndFiguresAsTheyWere) {
  Draw("A7", 300, 300);
  Box(100, 500, 300, 600);
  const auto before = Raster();
  // An edge edit undone first: the page it kept must not come back with the reading.
  Pick(90, 490, 310, 610);
  frame_->SendCommand(kEdgeEdit);
  frame_->SendCommand(kUndoPickcommands);
  ASSERT_EQ(Raster(), before);
  Layer()->SelectAll(1, 1);
  struct Case {
    const char* name;
    bool characterCancelled;  // else the line dialog's abort
  };
  for (const Case& c : {Case{"abort in the line dialog", false}, Case{"cancel of a character", true}}) {
    SCOPED_TRACE(c.name);
    Pick(290, 290, 420, 360);
    EachDialog dialogs([&](QWidget* d) {
      const bool character = Has(d, kCtrlUnitChar);
      if (character && !c.characterCancelled) {
        Click(d, 1);
        return true;
      }
      Click(d, character ? 2 : kCtrlRecogAbort);
      return false;
    });
    frame_->SendCommand(kVectorizeText);
    qui::PumpMessages();
    EXPECT_EQ(doc_->m_figures.GetCount(), 0);
    EXPECT_EQ(Raster(), before);
    EXPECT_EQ(Layer()->m_cached, 0);
    EXPECT_EQ(BarLabel().find("文字を確認"), std::string::npos);
    // A failed reading drops the pick; an abandoned one leaves it to the undo record.
    if (c.characterCancelled) {
      EXPECT_FALSE(Layer()->HasSelection());
    }
    Layer()->SelectAll(1, 1);
  }
}

// The outside engine's stand-in: one text figure for the pick, which it erases.
int g_ocrRuns = 0;
int ReadPickAsOneLine(CRasterLayer* layer, CFigGroup* target) {
  ++g_ocrRuns;
  if (OcrUndoOpener() && !OcrUndoOpener()()) return 0;
  auto text = std::make_unique<CFigText>();
  text->m_text = "OCR";
  if (target->AddFigure(text.get()) <= 0) return 0;
  text.release();
  layer->EraseSelection();
  return 1;
}

TEST_F(PickCommands, WithTheOutsideEngineInstalledItReadsThePick) {
  OcrTextRoad road;
  road.available = [] { return true; };
  road.recognizeArea = &ReadPickAsOneLine;
  road.recognizeSelection = &ReadPickAsOneLine;
  SetOcrTextRoad(road);
  Draw("A7", 300, 300);
  const auto before = Raster();
  Pick(290, 290, 420, 360);
  g_ocrRuns = 0;
  EachDialog dialogs([](QWidget* d) {
    ADD_FAILURE() << "the built-in recogniser asked";
    Click(d, 2);
    return false;
  });
  frame_->SendCommand(kVectorizeText);
  EXPECT_EQ(g_ocrRuns, 1);
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  EXPECT_EQ(Ink(Raster()), 0);
  frame_->SendCommand(kUndoPickcommands);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(Raster(), before);
}

// The engine's read shows its progress; Cancel there ends the run with no result dialog and no
// figure, the drawing as it was and the recognition before it still undoable. Turning down the
// result dialog leaves that undo too.
TEST_F(PickCommands, ACancelledEngineReadChangesNothingAndKeepsTheEarlierUndo) {
  ASSERT_TRUE(OcrEngineInstalled()) << "libocrsys.so is built beside the tests";
  SetOcrTextRoad({OcrEngineInstalled, [](double degrees) { OcrEngine().SetSkewAngle(degrees); }, RecognizeTextAreaOcr,
                  RecognizeTextOcr});
  OcrEngine().SetMode(2);
  OcrEngine().SetStyle(2);
  Draw("120.5", 200, 300);
  Draw("R25", 200, 600);
  const auto untouched = Raster();
  Pick(150, 280, 450, 370);
  {
    EachDialog dialogs([](QWidget* d) {
      if (!qobject_cast<QProgressDialog*>(d)) Click(d, 1);
      return true;
    });
    frame_->SendCommand(kVectorizeText);
    qui::PumpMessages();
  }
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  const auto firstRead = Raster();
  ASSERT_NE(firstRead, untouched);

  // Cancelled in the progress dialog, then turned down in the result dialog.
  for (const bool inProgress : {true, false}) {
    SCOPED_TRACE(inProgress ? "progress cancelled" : "result dialog cancelled");
    Pick(150, 580, 450, 670);
    const auto picked = Raster();
    bool progressShown = false, resultShown = false;
    {
      EachDialog dialogs([&](QWidget* d) {
        if (auto* progress = qobject_cast<QProgressDialog*>(d)) {
          progressShown = true;
          if (inProgress) progress->findChild<QPushButton*>()->click();
          return true;
        }
        resultShown = true;
        Click(d, 2);
        return false;
      });
      frame_->SendCommand(kVectorizeText);
      qui::PumpMessages();
    }
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(resultShown, !inProgress);
    EXPECT_EQ(doc_->m_figures.GetCount(), 1);
    // A cancelled read keeps its pick; a turned-down one drops it as a failed one does.
    if (inProgress) {
      EXPECT_EQ(Raster(), picked);
    }
    ASSERT_TRUE(Enabled(kUndoPickcommands));
  }
  frame_->SendCommand(kUndoPickcommands);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(Ink(Raster()), Ink(untouched));
}

// Dimension values read through the command by either reader, every dialog confirmed as it
// comes: a row of three values becomes three texts at their own places with their decimal
// points, and a speck before a value is not read as a mark of its own.
TEST_F(PickCommands, DimensionValuesBecomeTextsAtTheirOwnPlacesByEitherReader) {
  struct Value {
    const char* text;
    int x, y;  // the drawn text's top left, in pixels
  };
  const Value row[] = {{"120.5", 200, 300}, {"R25", 520, 300}, {"38.75", 780, 300}};
  const Value speckled = {"245.5", 300, 600};
  for (const bool outside : {false, true}) {
    SCOPED_TRACE(outside ? "the outside engine" : "the built-in recogniser");
    if (outside) {
      ASSERT_TRUE(OcrEngineInstalled()) << "libocrsys.so is built beside the tests";
      // As the program installs it; alphanumeric reading chosen.
      SetOcrTextRoad({OcrEngineInstalled, [](double degrees) { OcrEngine().SetSkewAngle(degrees); },
                      RecognizeTextAreaOcr, RecognizeTextOcr});
      OcrEngine().SetMode(2);
      OcrEngine().SetStyle(2);
    }
    for (const Value& v : row) Draw(v.text, v.x, v.y);
    const int speckedBase = Draw(speckled.text, speckled.x, speckled.y);
    // A 4 px speck just left of the value, on its base line.
    for (int y = speckedBase - 3; y <= speckedBase; ++y) rastSetRowRun(Page(), y, speckled.x - 16, speckled.x - 13, 1);
    const auto readPick = [&](int x1, int y1, int x2, int y2) {
      Pick(x1, y1, x2, y2);
      EachDialog dialogs([&](QWidget* d) {
        if (!qobject_cast<QProgressDialog*>(d)) Click(d, 1);
        return true;
      });
      frame_->SendCommand(kVectorizeText);
      qui::PumpMessages();
    };
    readPick(150, 280, 1000, 370);
    ASSERT_EQ(doc_->m_figures.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
      auto* text = dynamic_cast<CFigText*>(doc_->m_figures.GetAt(i));
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->m_text, row[i].text);
      EXPECT_NEAR(text->m_position.x, Mm(row[i].x, 0).x, 1.0) << row[i].text;
      EXPECT_NEAR(text->m_direction.x, 1, 1e-9);
    }
    readPick(240, 580, 480, 670);
    ASSERT_EQ(doc_->m_figures.GetCount(), 4);
    auto* text = dynamic_cast<CFigText*>(doc_->m_figures.GetAt(3));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_text, speckled.text);
    EXPECT_NEAR(text->m_position.x, Mm(speckled.x, 0).x, 1.0);
    doc_->m_figures.SetCount(0);
    rastClearImage(Page());
  }
}

TEST_F(PickCommands, EdgeEditLeavesTheOutlineAndConvertsItWhenTheSettingSays) {
  Box(100, 100, 300, 220);
  const auto before = Raster();
  // The modes the undo step keeps.
  struct Mode {
    int edge, mode, erase, expected;
  };
  for (const Mode& m : {Mode{0, 0, 0, 1}, Mode{0, 1, 1, 0x11}, Mode{1, 0, 0, 2}, Mode{1, 1, 1, 0x14}}) {
    GeneralSetting().edgeConvert = m.edge;
    ConvertSetting().mode = m.mode;
    ConvertSetting().deleteAfterConversion = m.erase;
    EXPECT_EQ(CImgPDoc::EdgeEditMode(), m.expected);
  }
  for (int convert : {0, 1}) {
    SCOPED_TRACE(convert ? "converted" : "outline only");
    GeneralSetting().edgeConvert = convert;
    ConvertSetting() = ConvertSettings{};
    Pick(90, 90, 310, 230);
    frame_->SendCommand(kEdgeEdit);
    qui::PumpMessages();
    const long ink = Ink(Raster());
    if (convert) {
      // The outline's four sides as lines; the converted raster erased.
      EXPECT_GE(doc_->m_figures.GetCount(), 4);
      EXPECT_LT(ink, Ink(before) / 10);
    } else {
      EXPECT_EQ(doc_->m_figures.GetCount(), 0);
      EXPECT_GT(ink, 0);
      EXPECT_LT(ink, Ink(before) / 4);
      EXPECT_FALSE(Black(Page(), 200, 160) || Black(Layer()->m_selImage, 200, 160));
    }
    ASSERT_TRUE(Enabled(kUndoPickcommands));
    frame_->SendCommand(kUndoPickcommands);
    EXPECT_EQ(doc_->m_figures.GetCount(), 0);
    EXPECT_EQ(Raster(), before);
    Layer()->SelectAll(1, 1);
  }
}

TEST_F(PickCommands, SmoothingRedrawsThePickFromItsOwnOutlineAsOneUndoStep) {
  // A bar with a one-pixel bump on its edge, which its vectorised outline does not keep.
  Box(100, 100, 400, 111);
  Box(250, 112, 251, 112);
  const auto before = Raster();
  ConvertSetting().deleteAfterConversion = 0;
  Pick(90, 90, 410, 125);
  ASSERT_TRUE(Enabled(kSmoothing));
  frame_->SendCommand(kSmoothing);
  qui::PumpMessages();
  EXPECT_EQ(ConvertSetting().deleteAfterConversion, 0);  // restored after the run
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);              // drawn into the raster
  const auto after = Raster();
  EXPECT_NE(after, before);
  EXPECT_NEAR(static_cast<double>(Ink(after)), static_cast<double>(Ink(before)), 0.3 * Ink(before));
  EXPECT_TRUE(Black(Page(), 250, 105) || Black(Layer()->m_selImage, 250, 105));
  ASSERT_TRUE(Enabled(kUndoPickcommands));
  frame_->SendCommand(kUndoPickcommands);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(Raster(), before);
}

}  // namespace
}  // namespace quillarc::testing
