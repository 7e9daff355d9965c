// Text figures from the built-in recognition: the runs of a raster layer against an engine
// that answers the text command with chosen lines and doubtful characters, the user's
// answers given in the real dialogs.
#include "recognition/textrecognition.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>

#include "figures/fake_services.h"
#include "figures/figgroup.h"
#include "figures/figtext.h"
#include "figures/raster_fixture.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/test_app.h"
#include "qui/text.h"
#include "r2v/rasticr.h"
#include "recognition/conversion.h"
#include "recognition/recogdialogs.h"
#include "recognition/texttraining.h"
#include "shell/quidevice.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

// Searches every descendant for the dynamic property that holds the control's id. A widget without
// the property reads as 0, so ids must be non-zero. Press and Type use the result unchecked: the
// id must exist in the dialog and be of the widget kind they cast to.
QWidget* Control(QWidget* dialog, unsigned id) {
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->property("qui.ctrlId").toUInt() == id) return w;
  return nullptr;
}
// Goes through click(), so a disabled button does nothing. The tests use id 1 to confirm a dialog
// and id 2 to cancel or skip it.
void Press(QWidget* dialog, unsigned id) { qobject_cast<QAbstractButton*>(Control(dialog, id))->click(); }
void Type(QWidget* dialog, unsigned id, const char* text) {
  qobject_cast<QLineEdit*>(Control(dialog, id))->setText(qui::ToQt(text));
}

// Acts in the modal dialogs as they open, one act each; a dialog the act leaves open is
// acted in again by the next act.
class Acts {
 public:
  // Acts run strictly in the order given, one per dialog opening or refusal. Only one Acts should
  // be alive at a time: two would both answer the same modal dialog, which is why tests with two
  // rounds put the first in a block.
  explicit Acts(std::vector<std::function<void(QWidget*)>> acts) : acts_(acts.begin(), acts.end()) {
    // An interval of 0 fires on each pass of the event loop, including the nested loop a modal
    // dialog runs, so the acts go on while the test itself is blocked in the dialog.
    timer_.setInterval(0);
    // Each act runs from a single shot of its own, so that a dialog it opens is acted in
    // by the next one while it runs.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // Until the queued act has started, further ticks must not queue another for the same
      // dialog. With no acts left a dialog gets no answer from here.
      if (pending_ || !modal || !modal->isVisible() || acts_.empty()) return;
      auto act = std::move(acts_.front());
      acts_.pop_front();
      pending_ = true;
      // The dialog is the context object, so the shot is dropped if the dialog is destroyed before
      // it fires, and the act does not see a dead pointer.
      QTimer::singleShot(0, modal, [this, act, modal] {
        // Cleared before the act, not after: an act that opens a nested dialog returns only when
        // that one closes, and the next act has to run inside it.
        pending_ = false;
        act(modal);
      });
    });
    timer_.start();
  }
  // Leftover acts fail the test, so each list of acts also states how many dialogs, or refusals of
  // one dialog, must occur.
  ~Acts() { EXPECT_TRUE(acts_.empty()) << acts_.size() << " dialogs expected but not shown"; }
  std::size_t Left() const { return acts_.size(); }

 private:
  std::deque<std::function<void(QWidget*)>> acts_;
  bool pending_ = false;
  QTimer timer_;
};

// A line the engine reports: its text, height and anchor in image pixels.
struct Line {
  const char* text;
  double height, x, y;
  // Flags count bytes, not characters: a double-byte character takes two, as in "A" plus one
  // katakana with {false, true, true}. Empty means nothing was unsure.
  std::vector<bool> unsure = {};  // per byte of the text, as the recogniser read it
};
// A doubtful character the engine asks about; drawn, the verify function sees drawers.
struct Doubt {
  const char* label;
  int confidence;
  bool drawn = true;
};
// What the verify function gave back for one doubt: its return value, the label as it left it, and
// the train flag.
struct Asked {
  int answer;
  std::string label;
  int train;
};

// These two draw nothing. They matter only as non-null pointers, which tell a drawn doubt from an
// undrawn one.
void NoRuns(int, int, void (*)(int, int, int)) {}
int NoRaster(int, int, void (*)(int, int, int)) { return 1; }

class TextRecognition : public testing::RasterTest {
 protected:
  // The settings reset here are process-wide, so each test must start from known values whatever
  // ran before it.
  void SetUp() override {
    testing::RasterTest::SetUp();
    qui::testing::TestApplication();
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    // The resolution of 200 is the one kPxPerMm is built on; changing it here alone would shift
    // every expected height and position.
    ASSERT_TRUE(layer_.Create(400, 200, 200, 200));
    layer_.m_empty = 0;
    // The middle value is the layer the confirmed figures are expected on.
    TextTarget() = TextTargetDocument{1, 2, 5};
    TextRecognitionCancelled() = 0;
    TextRecognitionAngle() = 0;
    SetTextSizeLock(nullptr, nullptr);
    TextSizeLockSwitch() = 0;
    TextSizeLockHeight() = 3.0;
    SetRecognitionFontChooser(nullptr);
  }
  void TearDown() override {
    list_.SetCount(0);
    TextTarget() = TextTargetDocument{};
    GetConversionContext() = ConversionContext{};
    testing::RasterTest::TearDown();
  }
  // Runs the layer's rectangle (or selection) road against an engine that asks about the
  // doubts, then reports the lines (when no doubt was refused), and answers status.
  int Run(bool area, std::vector<Doubt> doubts, std::vector<Line> lines, std::int32_t status = 0) {
    // Stands in for the engine entry while this object lives. The lambda captures the arguments by
    // reference, which holds because the recognition call returns before Run does.
    ScopedRasterEditEntry engine([&](std::int32_t code, void* record) -> std::int32_t {
      if (code == REDIT_TEXT_ICR_INIT) {
        auto* init = static_cast<reditICRInit*>(record);
        // Each initialisation's list is copied, so a test can compare the order of calls
        // afterwards: the run's own orientation first, then the configured ones.
        orientations_.emplace_back(init->orientations, init->orientations + init->numOfOrients);
        return 0;
      }
      // Commands other than these two still go to the real engine.
      if (code != REDIT_CONVERT_TEXT) return RasterEdit(code, record);
      // Kept by value so that tests can check the numbers after the run. The function pointers in
      // it are called only during the run.
      sent_ = *static_cast<reditTextConvert*>(record);
      auto verify = reinterpret_cast<decltype(&OnVerifyCharacterArea)>(sent_.ptrVerifyFunction);
      for (const Doubt& d : doubts) {
        char label[8] = {};
        // A label of 8 bytes fills the buffer without a terminator, hence the strnlen when it is
        // read back.
        std::memcpy(label, d.label, std::min<std::size_t>(std::strlen(d.label), 8));
        double height = 20, angle = 0;
        // Starts at -1, so a recorded 0 or 1 proves that the verify function set it.
        int train = -1;
        const int answer = verify(1, label, 8, &height, &angle, d.confidence, d.drawn ? &NoRaster : nullptr,
                                  d.drawn ? &NoRuns : nullptr, &train);
        asked_.push_back({answer, std::string(label, strnlen(label, 8)), train});
        // Answer 0 ends the run with status 0 and without calling the line callback. The other
        // answers, 1 and -1, go on to the next doubt.
        if (answer == 0) return 0;
      }
      std::vector<char*> strings;
      std::vector<std::string> texts;
      std::vector<double> heights, anchors;
      // All strings are stored before any data() is taken: a growing vector moves its strings, and
      // pointers to short ones kept inside the object would dangle.
      for (const Line& l : lines) texts.emplace_back(l.text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        strings.push_back(texts[i].data());
        heights.push_back(lines[i].height);
        // Flat x, y pairs: lines at (100, 50) and (100, 150) give 100, 50, 100, 150.
        anchors.insert(anchors.end(), {lines[i].x, lines[i].y});
      }
      std::vector<std::vector<bool>> unsure;
      for (const Line& l : lines) unsure.push_back(l.unsure);
      // Built before the callback and alive until the lambda returns, so the flags are there while
      // the dialogs show the lines.
      const IcrUnsureBytes published(unsure);
      auto callback = reinterpret_cast<decltype(&OnTextStringArea)>(sent_.callback);
      callback(static_cast<int>(lines.size()), strings.data(), heights.data(), anchors.data(), 0, 1);
      // The status follows the callback, so a test can deliver lines and still report a failed
      // engine.
      return status;
    });
    return area ? layer_.RecognizeTextArea(&list_) : layer_.RecognizeText(&list_);
  }
  // The cast is unchecked and the index must exist, so tests assert the count first.
  CFigText* Text(int i) { return static_cast<CFigText*>(list_.GetAt(i)); }

  fakes::FakeServices services_;
  CRasterLayer layer_;
  CFigGroup list_;
  reditTextConvert sent_{};
  std::vector<std::vector<std::int16_t>> orientations_;
  std::vector<Asked> asked_;
};

// About 7.874 pixels per millimetre; a font height of 33 pixels is 4.191 mm.
constexpr double kPxPerMm = 200 / 25.4;

TEST_F(TextRecognition, FontHeightsFollowTheDefaultPage) {
  EXPECT_NEAR(FontHeightFactor(), 297.0 / 210.0, 1e-3);
  // More than the factor alone, which would give 28.3 for 20 and 42.4 for 30.
  EXPECT_EQ(RecognizedFontHeight(20), 33);
  EXPECT_EQ(RecognizedFontHeight(30), 47);
}

TEST_F(TextRecognition, TheRunSetsItsSingleOrientationFoldedAndRestoresTheConfiguredOnes) {
  struct Case {
    double degrees;
    std::int16_t orientation;
  };
  // Degrees become whole numbers from 0 to 359, so 359.6 must fold to 0 and not 360. The value for
  // -10.3 fits adding a half and cutting towards zero (-9.8 to -9) before adding 360; rounding to
  // nearest would give 350.
  for (const Case& c : {Case{30.6, 31}, Case{-10.3, 351}, Case{359.6, 0}, Case{90.0, 90}}) {
    SCOPED_TRACE(c.degrees);
    orientations_.clear();
    TextRecognitionAngle() = c.degrees * 3.141592653589793 / 180;
    Acts acts({});
    Run(true, {}, {});
    ASSERT_EQ(orientations_.size(), 2u);
    EXPECT_EQ(orientations_[0], std::vector<std::int16_t>{c.orientation});
    EXPECT_EQ(orientations_[1], TextTraining().orientations);
  }
  // The record: every character verified, no word check, no segmentation, sizes in pixels.
  EXPECT_EQ(sent_.recogthresh, 100.0);
  EXPECT_EQ(sent_.icrflag, 1);
  EXPECT_EQ(sent_.delraster, 1);
  EXPECT_EQ(sent_.maxSpaces, 1);
  EXPECT_EQ(sent_.minCharSize, 8);  // 1.016 mm at 200 dpi
  // 80 pixels are 10.16 mm at 200 dpi.
  EXPECT_EQ(sent_.maxCharSize, 80);
  EXPECT_EQ(sent_.wordflag, 0);
  EXPECT_EQ(sent_.touchflag, 0);
  // The run must leave no pointer to the test's list behind in the shared context.
  EXPECT_EQ(GetConversionContext().targetList, nullptr);
  EXPECT_TRUE(testing::SlotsAreNull());
}

TEST_F(TextRecognition, ConfirmedRectangleLinesBecomeTextFiguresAtTheirCharacters) {
  // One act for two lines: the rectangle run shows all its lines in a single dialog, unlike the
  // selection run.
  Acts acts({[](QWidget* d) { Press(d, 1); }});
  ASSERT_EQ(Run(true, {}, {{"ABC", 20, 100, 50}, {"12", 30, 100, 150}}), 1);
  ASSERT_EQ(list_.GetCount(), 2);
  const double h0 = 33 / kPxPerMm, h1 = 47 / kPxPerMm;
  EXPECT_EQ(Text(0)->m_text, "ABC");
  EXPECT_NEAR(Text(0)->m_height, h0, 1e-4);
  // The figure is set back by an eleventh of its height and down by a sixth: 12.7 - 0.381 = 12.319
  // mm in x and 6.35 + 0.6985 = 7.0485 mm in y.
  EXPECT_NEAR(Text(0)->m_position.x, 100 / kPxPerMm - h0 / 11, 1e-6);
  EXPECT_NEAR(Text(0)->m_position.y, 50 / kPxPerMm + h0 / 6, 1e-6);
  EXPECT_NEAR(Text(0)->m_direction.x, 1, 1e-9);
  EXPECT_GT(Text(0)->m_width, 0);
  EXPECT_EQ(Text(0)->GetLayer(), 2);
  EXPECT_EQ(Text(1)->m_text, "12");
  EXPECT_NEAR(Text(1)->m_height, h1, 1e-4);
  EXPECT_EQ(TextRecognitionCancelled(), 0);
}

TEST_F(TextRecognition, ATurnedRectangleGivesTurnedTextAndCancelGivesNone) {
  TextRecognitionAngle() = 3.141592653589793 / 2;
  {
    Acts acts({[](QWidget* d) { Press(d, 1); }});
    ASSERT_EQ(Run(true, {}, {{"X1", 20, 100, 150}}), 1);
  }
  ASSERT_EQ(list_.GetCount(), 1);
  // Reading upwards; moved back along the text and across it to its right.
  EXPECT_NEAR(Text(0)->m_direction.x, 0, 1e-9);
  EXPECT_NEAR(Text(0)->m_direction.y, -1, 1e-9);
  const double h = 33 / kPxPerMm;
  // The same offsets turned with the text: the sixth across it now goes to +x (12.7 + 0.6985) and
  // the eleventh back along it to +y (19.05 + 0.381).
  EXPECT_NEAR(Text(0)->m_position.x, 100 / kPxPerMm + h / 6, 1e-6);
  EXPECT_NEAR(Text(0)->m_position.y, 150 / kPxPerMm + h / 11, 1e-6);
  list_.SetCount(0);
  Acts cancel({[](QWidget* d) { Press(d, 2); }});
  // A cancel still answers 1; only the cancelled flag and the empty list tell it from a confirmed
  // run.
  EXPECT_EQ(Run(true, {}, {{"X1", 20, 100, 150}}), 1);
  EXPECT_EQ(list_.GetCount(), 0);
  EXPECT_EQ(TextRecognitionCancelled(), 1);
}

TEST_F(TextRecognition, TheRectangleRunAnswersByTheEngineAndTheLines) {
  EXPECT_EQ(Run(true, {}, {}), 0);  // no line arrived
  Acts acts({[](QWidget* d) { Press(d, 1); }});
  // The dialog is still shown and confirmed, or the act would be left over; the non-zero status
  // alone turns the answer to 0.
  EXPECT_EQ(Run(true, {}, {{"A", 20, 10, 10}}, 24), 0);  // lines, but the engine failed
}

TEST_F(TextRecognition, ConfidentCharactersAreAcceptedWithoutAskingWhenTheSettingsSaySo) {
  ConvertTextSetting().checkConfidence = 1;
  ConvertTextSetting().confidenceThreshold = 90;
  // 90 passes, 89 asks (answered with a corrected character), an empty label always asks
  // (ignored), an undrawn character becomes "?" untrained, and Cancel ends the run.
  Acts acts({[](QWidget* d) {
               Type(d, kCtrlUnitChar, "B");
               Press(d, 1);
             },
             [](QWidget* d) { Press(d, kCtrlUnitIgnore); }, [](QWidget* d) { Press(d, 2); }});
  // Five doubts but three dialogs: "8", the empty label and "C". The line "A" never reaches the
  // callback, as the last doubt is answered 0.
  EXPECT_EQ(Run(true, {{"A", 90}, {"8", 89}, {"", 99}, {"Q", 10, false}, {"C", 5}}, {{"A", 20, 1, 1}}), 0);
  ASSERT_EQ(asked_.size(), 5u);
  EXPECT_EQ(asked_[0].answer, 1);
  // A character accepted without asking is trained too.
  EXPECT_EQ(asked_[0].train, 1);
  EXPECT_EQ(asked_[1].answer, 1);
  EXPECT_EQ(asked_[1].label, "B");
  EXPECT_EQ(asked_[1].train, 1);
  // Ignoring gives -1, which skips this character only; the run goes on to the next doubt.
  EXPECT_EQ(asked_[2].answer, -1);
  EXPECT_EQ(asked_[2].train, 0);
  EXPECT_EQ(asked_[3].answer, 1);
  EXPECT_EQ(asked_[3].label, "?");
  EXPECT_EQ(asked_[3].train, 0);
  EXPECT_EQ(asked_[4].answer, 0);
  // The run ended before any line: nothing made, and it is a failure, not a cancel.
  EXPECT_EQ(list_.GetCount(), 0);
  EXPECT_EQ(TextRecognitionCancelled(), 0);
}

TEST_F(TextRecognition, SelectionRunAsksPerLineAndAbortKeepsWhatWasConfirmed) {
  {
    Acts acts({[](QWidget* d) { Press(d, 1); }, [](QWidget* d) { Press(d, kCtrlRecogAbort); }});
    // Two acts for three lines: after the abort the third line must not be asked about.
    EXPECT_EQ(Run(false, {}, {{"AB", 20, 10, 10}, {"CD", 20, 10, 50}, {"EF", 20, 10, 90}}), 1);
  }
  ASSERT_EQ(list_.GetCount(), 1);
  EXPECT_EQ(Text(0)->m_text, "AB");
  EXPECT_EQ(TextRecognitionCancelled(), 1);
  list_.SetCount(0);
  // Cleared by hand, so that the 1 checked below can come only from the second run.
  TextRecognitionCancelled() = 0;
  // Every line skipped: a cancel, no figure.
  Acts skip({[](QWidget* d) { Press(d, 2); }, [](QWidget* d) { Press(d, 2); }});
  EXPECT_EQ(Run(false, {}, {{"AB", 20, 10, 10}, {"CD", 20, 10, 50}}), 1);
  EXPECT_EQ(list_.GetCount(), 0);
  EXPECT_EQ(TextRecognitionCancelled(), 1);
}

TEST_F(TextRecognition, WhileARunReadsTheLayerItShowsTheViewAsCapturedAndRefusesASecondRun) {
  QImage view(60, 40, QImage::Format_RGB32);
  view.fill(qRgb(200, 0, 0));
  TextImageContext().view = view;
  QImage shown(60, 40, QImage::Format_RGB32);
  // Neither answer of the run, so the later check for 0 also proves that the nested call took
  // place.
  int second = -1;
  Acts acts({[&](QWidget* d) {
    EXPECT_EQ(layer_.m_cached, 1);
    shown.fill(qRgb(255, 255, 255));
    qui::CDC qdc(&shown);
    QuiDevice dc(&qdc);
    layer_.DrawRaster(&dc, gExtents{0, 0, 60, 40}, DeviceRect{0, 0, 60, 40});
    // Called from inside the first run's open dialog, on the same layer. It must return at once:
    // no act is provided for a dialog of its own.
    second = layer_.RecognizeText(&list_);
    Press(d, 2);
  }});
  EXPECT_EQ(Run(false, {}, {{"AB", 20, 10, 10}}), 1);
  EXPECT_EQ(second, 0);
  // The sheet was filled white just before drawing, so red here can come only from the captured
  // view.
  EXPECT_EQ(shown.pixel(30, 20), qRgb(200, 0, 0));
  EXPECT_EQ(layer_.m_cached, 0);
  // After the run the page is drawn by the engine again, not from the picture.
  shown.fill(qRgb(255, 255, 255));
  qui::CDC qdc(&shown);
  QuiDevice dc(&qdc);
  layer_.DrawRaster(&dc, gExtents{0, 0, 60, 40}, DeviceRect{0, 0, 60, 40});
  EXPECT_EQ(shown.pixel(30, 20), qRgb(255, 255, 255));
  // The context is global and would carry the red view into later tests.
  TextImageContext() = RecognitionImageContext{};
}

TEST_F(TextRecognition, TheLockedSizeGivesEveryConfirmedStringItsHeight) {
  TextSizeLockSwitch() = 1;
  TextSizeLockHeight() = 3.0;
  Acts acts({[](QWidget* d) {
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(d, kCtrlRecogText))->text(), "ABC");
    EXPECT_EQ(qobject_cast<QLabel*>(Control(d, kCtrlRecogProgress))->text(), "1/1");
    Type(d, kCtrlRecogText, "ABD");
    Press(d, 1);
  }});
  ASSERT_EQ(Run(false, {}, {{"ABC", 40, 10, 10}}), 1);
  ASSERT_EQ(list_.GetCount(), 1);
  EXPECT_EQ(Text(0)->m_text, "ABD");
  // Without the lock the height would follow from the engine's 40 pixels.
  EXPECT_DOUBLE_EQ(Text(0)->m_height, 3.0);
}

// The font buttons' size list as each dialog offers it, and the height taken from it.
FontSizeChoice gOffered = FontSizeChoice::kFree;
// Takes the place of the font chooser and notes which size option the dialog passed. Like a real
// chooser it changes the height only when the size is free; a negative lfHeight is a character
// height in pixels.
bool PickSerif40(QWidget*, LogFont* font, FontSizeChoice size) {
  gOffered = size;
  std::strcpy(font->lfFaceName, "Serif");
  if (size == FontSizeChoice::kFree) font->lfHeight = -40;
  return true;
}

TEST_F(TextRecognition, TheStringDialogsFontSetsTheHeightOnlyWhileTheSizeIsFree) {
  SetRecognitionFontChooser(&PickSerif40);
  Acts acts({[](QWidget* d) {
               Press(d, kCtrlRecogFont);
               EXPECT_EQ(gOffered, FontSizeChoice::kFree);
               Press(d, 1);
             },
             [](QWidget* d) {
               Press(d, kCtrlRecogSizeLock);  // the size locked from here on
               EXPECT_TRUE(Control(d, kCtrlRecogLockHeight)->isEnabled());
               Press(d, kCtrlRecogFont);
               EXPECT_EQ(gOffered, FontSizeChoice::kHidden);
               Press(d, 1);
             }});
  ASSERT_EQ(Run(false, {}, {{"AB", 20, 10, 10}, {"CD", 20, 10, 50}}), 1);
  ASSERT_EQ(list_.GetCount(), 2);
  // The chosen 40 pixels, 5.08 mm, replace the height worked out from the engine's 20.
  EXPECT_NEAR(Text(0)->m_height, 40 / kPxPerMm, 1e-9);
  EXPECT_EQ(TextSizeLockSwitch(), 1);
  // The lock height SetUp put in place, not the chooser's 40 pixels.
  EXPECT_DOUBLE_EQ(Text(1)->m_height, 3.0);
}

// The columns of the field's picture that show the unsure background: first, last (-1, -1 for
// none), and the field's first column of dark ink (its text's start).
struct Marked {
  int first = -1, last = -1, ink = -1;
};
// Scans column by column from the left, so the first hit is the leftmost and the last one the
// rightmost. Only the outer span is known: two separate marks would read as one wide one.
Marked MarkedColumns(QWidget* field) {
  const QImage shot = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
  Marked m;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 2; y < shot.height() - 2; ++y) {
      const QRgb p = shot.pixel(x, y);
      // An exact colour match, which is why the picture is first converted to a format without
      // varying alpha.
      if (p == kUnsureBackground) {
        if (m.first < 0) m.first = x;
        m.last = x;
      }
      // The first columns are left out, as are the top and bottom rows above, so that the field's
      // frame is not taken for text.
      if (qGray(p) < 60 && m.ink < 0 && x > 3) m.ink = x;
    }
  return m;
}

TEST_F(TextRecognition, CharactersReadUnsureStandOutInTheFieldsThatShowTheReading) {
  // The selection road: the "2" of the first line was read unsure and stands out, alone; the
  // second line has none; an edit takes the marks away (they no longer stand where they were).
  {
    Acts acts({[](QWidget* d) {
                 QWidget* field = Control(d, kCtrlRecogText);
                 const Marked m = MarkedColumns(field);
                 const QFontMetrics metrics(field->font());
                 EXPECT_GE(m.first, 0) << "no mark";
                 EXPECT_NEAR(m.last - m.first + 1, metrics.horizontalAdvance("2"), 3);
                 // Ink begins a left bearing after the origin of "1", so ink minus bearing is
                 // where the text starts, and one advance of "1" further the "2" begins.
                 EXPECT_NEAR(m.first, m.ink + metrics.horizontalAdvance("1") - metrics.leftBearing('1'), 3);
                 // Moves the cursor to the end and drops any selection; otherwise the typed "0"
                 // could replace the text instead of extending it.
                 QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                 QCoreApplication::sendEvent(field, &end);
                 QKeyEvent key(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, "0");
                 QCoreApplication::sendEvent(field, &key);
                 EXPECT_EQ(qobject_cast<QLineEdit*>(field)->text(), "12.50");
                 EXPECT_EQ(MarkedColumns(field).first, -1) << "an edit leaves marks";
                 Press(d, 1);
               },
               [](QWidget* d) {
                 EXPECT_EQ(MarkedColumns(Control(d, kCtrlRecogText)).first, -1);
                 Press(d, 1);
               }});
    ASSERT_EQ(Run(false, {}, {{"12.5", 20, 10, 10, {false, true, false, false}}, {"40", 20, 10, 50}}), 1);
  }
  ASSERT_EQ(list_.GetCount(), 2);
  EXPECT_EQ(Text(0)->m_text, "12.50");
  list_.SetCount(0);
  // The rectangle road: the string changed in its own dialog shows its unsure katakana marked.
  Acts acts({[](QWidget* d) { Press(d, kCtrlRecogChange); },
             [](QWidget* d) {
               QWidget* field = Control(d, kCtrlChangeText);
               const Marked m = MarkedColumns(field);
               EXPECT_GE(m.first, 0) << "no mark";
               // The two bytes are one character, so the mark is as wide as one advance.
               EXPECT_NEAR(m.last - m.first + 1, QFontMetrics(field->font()).horizontalAdvance(qui::ToQt("\x83\x41")), 3);
               Press(d, 1);
             },
             [](QWidget* d) { Press(d, 1); }});
  ASSERT_EQ(Run(true, {}, {{"A\x83\x41", 20, 10, 10, {false, true, true}}}), 1);
  ASSERT_EQ(list_.GetCount(), 1);
}

// ---- the dialogs ----

TEST_F(TextRecognition, TheStringDialogKeepsAnEmptyStringOrABadHeightOpen) {
  TextSizeLockHeight() = 3.0;
  CDlgRecogString dialog;
  dialog.SetText("X", 0);
  // All three acts meet the same dialog: the empty string and the height 10001 are each refused,
  // and only 4.5 with "Y" closes it.
  Acts acts({[](QWidget* d) {
               Type(d, kCtrlRecogText, "");
               Press(d, 1);
             },
             [](QWidget* d) {
               Type(d, kCtrlRecogText, "Y");
               Type(d, kCtrlRecogLockHeight, "10001");
               Press(d, 1);
             },
             [](QWidget* d) {
               EXPECT_TRUE(d->isVisible());
               Type(d, kCtrlRecogLockHeight, "4.5");
               Press(d, 1);
             }});
  // Message boxes are answered at once, so none stays open as the active modal and takes an act
  // meant for the dialog.
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDOK; });
  EXPECT_EQ(dialog.DoModal(nullptr), qui::IDOK);
  qui::SetMessageBoxAnswer(nullptr);
  EXPECT_EQ(dialog.m_text, "Y");
  // The typed height is kept in the shared lock height, beyond the dialog's life.
  EXPECT_DOUBLE_EQ(TextSizeLockHeight(), 4.5);
}

TEST_F(TextRecognition, TheCharacterPictureShowsBothDrawersAndAnEmptyCharacterIsRefused) {
  PendingCharAngle() = 12.5;
  PendingCharConfidence() = 40;
  Acts acts({[](QWidget* d) {
               EXPECT_FALSE(Control(d, kCtrlUnitAngle)->isEnabled());
               EXPECT_FALSE(Control(d, kCtrlUnitConfidence)->isEnabled());
               EXPECT_EQ(qobject_cast<QLineEdit*>(Control(d, kCtrlUnitConfidence))->text(), "40");
               Type(d, kCtrlUnitChar, "");
               Press(d, 1);
             },
             [](QWidget* d) {
               Type(d, kCtrlUnitChar, "ア");
               Press(d, 1);
             }});
  std::string text = "7";
  // A drawer calls run with a start, an end and a row: 10, 20, 5 covers row 5 from 10 to 20, and
  // equal ends make the run empty.
  const CharDrawer around = [](int w, int h, void (*run)(int, int, int)) {
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
    run(10, 20, 5);
    run(5, 5, 6);  // an empty run draws nothing
  };
  const CharDrawer pixels = [](int, int, void (*run)(int, int, int)) { run(30, 31, 7); };
  EXPECT_EQ(ShowCharUnitDialog(around, pixels, &text, 2), 1);
  EXPECT_EQ(text, "ア");
  EXPECT_DOUBLE_EQ(PendingCharAngle(), 12.5);
}

TEST_F(TextRecognition, TheImageDialogTracksLearnFlagsAndChangesOneString) {
  const QImage before(120, 60, QImage::Format_RGB32);
  // Arrays rather than literals, since the dialog takes pointers to writable characters.
  char a[] = "AB", b[] = "CD", c[] = "EF";
  char* texts[] = {a, b, c};
  const double heights[] = {-20, -20, -20};
  SetRecognitionFontChooser(&PickSerif40);
  CDlgRecogImage dialog;
  dialog.SetImages(120, 60, &before, &before);
  ASSERT_EQ(dialog.SetCharacters(3, {{1, 1}, {1, 20}, {1, 40}},
                                 {RecognitionFont(), RecognitionFont(), RecognitionFont()}, texts, heights),
            1);
  EXPECT_EQ(dialog.LearnState(), 1);
  auto checked = [](QWidget* d, unsigned id) { return qobject_cast<QCheckBox*>(Control(d, id))->isChecked(); };
  Acts acts({[&](QWidget* d) {
               EXPECT_TRUE(checked(d, kCtrlLearnAll));
               // With entry 0 off and 1 and 2 still on, neither "all" nor "none" holds, so both
               // boxes must be clear.
               Press(d, kCtrlLearnCurrent);  // entry 0 no longer learns
               EXPECT_FALSE(checked(d, kCtrlLearnAll));
               EXPECT_FALSE(checked(d, kCtrlLearnNone));
               // The change button works on the chosen entry, so this selects "CD" for the acts
               // that follow.
               qobject_cast<QComboBox*>(Control(d, kCtrlRecogList))->setCurrentIndex(1);
               EXPECT_EQ(qobject_cast<QLabel*>(Control(d, kCtrlRecogProgress))->text(), "2/3");
               // This click returns only when the change dialog closes; the next two acts run
               // inside it.
               Press(d, kCtrlRecogChange);
             },
             [](QWidget* d) {  // an empty string is not taken
               Type(d, kCtrlChangeText, "");
               Press(d, 1);
             },
             [](QWidget* d) {
               Type(d, kCtrlChangeText, "CO");
               Press(d, kCtrlRecogFont);
               EXPECT_EQ(gOffered, FontSizeChoice::kDisabled) << "the string keeps its height";
               Press(d, 1);
             },
             [](QWidget* d) { Press(d, 1); }});
  ASSERT_EQ(dialog.DoModal(nullptr), qui::IDOK);
  EXPECT_EQ(dialog.m_texts, (std::vector<std::string>{"AB", "CO", "EF"}));
  EXPECT_EQ(dialog.m_learn, (std::vector<int>{0, 1, 1}));
  EXPECT_STREQ(dialog.m_fonts[1].lfFaceName, "Serif");
  // The size was offered as disabled, so the chooser changed the face name alone.
  EXPECT_EQ(dialog.m_fonts[1].lfHeight, RecognitionFont().lfHeight) << "the font's own height stays";
}

TEST_F(TextRecognition, WithLearningOffTheLearnGroupIsGreyed) {
  ConvertTextSetting().learn = 0;
  char a[] = "AB";
  char* texts[] = {a};
  const double heights[] = {-20};
  CDlgRecogImage dialog;
  dialog.SetCharacters(1, {{0, 0}}, {RecognitionFont()}, texts, heights);
  Acts acts({[](QWidget* d) {
    for (unsigned id : {kCtrlLearnGroup, kCtrlLearnCurrent, kCtrlLearnAll, kCtrlLearnNone})
      EXPECT_FALSE(Control(d, id)->isEnabled()) << id;
    Press(d, 1);
  }});
  dialog.DoModal(nullptr);
  // The entry is set not to learn, where with learning on each entry starts as learning.
  EXPECT_EQ(dialog.m_learn, std::vector<int>{0});
}

}  // namespace
}  // namespace quillarc
