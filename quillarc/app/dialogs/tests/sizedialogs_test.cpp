// The size dialogs: all layers resized through 33740 and its dialog, the page layout and
// the image size dialogs driven through their controls.
#include <QGroupBox>
#include <QRadioButton>

#include "../src/dlgsizes.h"
#include "dialog_fixture.h"
#include "figures/rasterlayer.h"
#include "qui/text.h"
#include "shell/paths.h"
#include "shell/units.h"

namespace quillarc::testing {
namespace {

// Drives three size dialogs with scripted clicks and typing, then checks the values handed back
// and, for resizing, the drawing's pixels. Two routes open a dialog: resizing goes through its
// menu command on a real drawing, while image size and page layout are built directly and run by
// Modal. In both, the test's callback works the controls while the dialog is open, and it must end
// the dialog itself. Paper, resolution and display unit are program-wide, so the tests share them,
// and they must be set before the drawing or dialog that reads them is made. Refused input is
// counted through messages_.
constexpr unsigned kResizeAll = 33740, kUndoSizedialogs = 57643;
constexpr unsigned kSizeResolution = 3035, kFreeWidth = 3072, kFreeHeight = 3073, kKeepAspect = 3028;
constexpr unsigned kPortrait = 3013, kLandscape = 3014, kSizeFreeSize = 3071;

class SizeDialogs : public DialogTest {
 protected:
  // The program-wide page defaults start as the program's own and are put back after.
  void SetUp() override {
    // The old values are copied before anything is overwritten, and the base SetUp runs last, so
    // whatever it creates already starts from the fixed defaults.
    kept_ = DefaultPaperSettings();
    keptDpi_ = GetDefaultResolution();
    DefaultPaperSettings() = PaperSettings{};
    SetDefaultResolution(200);
    SetDisplayUnit(kUnitMm);
    DialogTest::SetUp();
  }
  // The base is torn down first, while the test's page defaults still stand; the kept ones return
  // only afterwards.
  void TearDown() override {
    DialogTest::TearDown();
    SetDisplayUnit(kUnitMm);
    DefaultPaperSettings() = kept_;
    SetDefaultResolution(keptDpi_);
  }
  static QRadioButton* Radio(QWidget* d, unsigned id) { return qobject_cast<QRadioButton*>(Control(d, id)); }
  // A new drawing of paper code and orientation at dpi, a black square at pixels 10..19.
  CImgPDoc* NewDrawing(int paper, int landscape, double dpi) {
    // The defaults are the only way the page reaches the new document, so they are set before the
    // command is sent. They stay changed afterwards, and the next call overwrites all three.
    DefaultPaperSettings().paperCode = paper;
    DefaultPaperSettings().orientation = landscape;
    SetDefaultResolution(dpi);
    frame_->SendCommand(qui::ID_FILE_NEW);
    qui::PumpMessages();
    CImgPDoc* doc = GetActiveDrawing();
    // The square is written straight into the layer's image, leaving no undo record. A later
    // CanUndo therefore speaks only of the dialog under test.
    for (int y = 10; y < 20; ++y) rastSetRowRun(doc->Layer(0)->m_image, y, 10, 19, 1);
    return doc;
  }
  static void Size(CImgPDoc* doc, double* w, double* h) { doc->Layer(0)->GetImageSize(w, h); }
  static bool Black(CImgPDoc* doc, double x, double y) {
    const gPoint p{x, y};
    return rastPixelIsBlack(doc->Layer(0)->m_image, &p) == 1;
  }
  // Runs a dialog made by the test, act driving it; the dialog's result.
  static int Modal(qui::CDialog* dialog, std::function<void(QWidget*)> act) {
    // DoModal blocks, so the driver is queued beforehand and fires inside the dialog's own event
    // loop. Capturing act by reference works because this frame stays alive while DoModal runs.
    QTimer::singleShot(0, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      ASSERT_NE(shown, nullptr);
      act(shown);
      // A dialog still open here would keep DoModal from returning and hang the run, so the
      // failure is recorded and the dialog cancelled (button 2).
      if (shown->isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        Click(shown, 2);
      }
    });
    return dialog->DoModal(nullptr);
  }
  static void Leave(QWidget* d, unsigned id, const char* text) {
    Type(d, id, text);
    // Qt emits editingFinished on Return or loss of focus, so it is raised by hand here to make
    // the dialog recompute the fields that depend on this one.
    emit qobject_cast<QLineEdit*>(Control(d, id))->editingFinished();
  }
  PaperSettings kept_;
  double keptDpi_ = 200;
};

TEST_F(SizeDialogs, ResizeShowsTheImageAndThePaperChoiceSwitchesItsFields) {
  CImgPDoc* doc = NewDrawing(0, 0, 100);  // A5 portrait
  double w = 0, h = 0;
  Size(doc, &w, &h);
  ASSERT_TRUE(Run(kResizeAll, [&](QWidget* d) {
    EXPECT_EQ(Text(d, kSizeResolution), "100");
    EXPECT_TRUE(Radio(d, 3001)->isChecked());
    EXPECT_TRUE(Radio(d, kPortrait)->isChecked());
    // The field shows millimetres: pixels divided by the pixels per mm, 100 / 25.4 = 3.937 at this
    // resolution.
    EXPECT_NEAR(std::stod(Text(d, kFreeWidth)), w / (100 / 25.4), 1e-9);
    EXPECT_TRUE(Check(d, kKeepAspect)->isChecked());
    EXPECT_FALSE(Control(d, kFreeWidth)->isEnabled());
    EXPECT_FALSE(Control(d, kKeepAspect)->isEnabled());
    Radio(d, kSizeFreeSize)->click();
    EXPECT_TRUE(Control(d, kFreeWidth)->isEnabled());
    EXPECT_TRUE(Control(d, kKeepAspect)->isEnabled());
    EXPECT_FALSE(Control(d, kLandscape)->isEnabled());
    // The kept aspect follows the width typed.
    Leave(d, kFreeWidth, "100");
    EXPECT_NEAR(std::stod(Text(d, kFreeHeight)), 100 * h / w, 1e-9);
    Radio(d, 3012)->click();  // B0
    EXPECT_FALSE(Control(d, kFreeHeight)->isEnabled());
    EXPECT_FALSE(Control(d, kKeepAspect)->isEnabled());
    EXPECT_TRUE(Control(d, kLandscape)->isEnabled());
    // Values outside the accepted resolutions leave the dialog open on OK. These two refusals are
    // the two messages counted after the dialog closes.
    for (const char* bad : {"29", "2001"}) {
      Type(d, kSizeResolution, bad);
      Click(d, 1);
      EXPECT_TRUE(d->isVisible()) << bad;
    }
    Click(d, 2);
  }));
  EXPECT_EQ(messages_.size(), 2u);
  double w2 = 0, h2 = 0;
  Size(doc, &w2, &h2);
  // Exact equality is meant: after Cancel the canvas must be untouched, in spite of the paper and
  // size choices made before it.
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
  EXPECT_EQ(doc->m_paperCode, 0);
  EXPECT_FALSE(doc->CanUndo());
}

TEST_F(SizeDialogs, ResizeToAnotherPaperAndResolutionScalesTheContentAndUndoes) {
  CImgPDoc* doc = NewDrawing(0, 0, 100);
  double w = 0, h = 0;
  Size(doc, &w, &h);
  ASSERT_TRUE(Run(kResizeAll, [&](QWidget* d) {
    Radio(d, 3002)->click();  // A4
    Radio(d, kLandscape)->click();
    Type(d, kSizeResolution, "200");
    Click(d, 1);
  }));
  double w2 = 0, h2 = 0;
  Size(doc, &w2, &h2);
  // A4 landscape at 200 dpi is 297 * 200 / 25.4 = 2338.6 by 1653.5 pixels; one pixel of rounding
  // either way is allowed.
  EXPECT_NEAR(w2, std::trunc(297 * 200 / 25.4), 1.0);
  EXPECT_NEAR(h2, std::trunc(210 * 200 / 25.4), 1.0);
  EXPECT_EQ(doc->m_paperCode, 1);
  EXPECT_EQ(doc->m_landscape, 1);
  EXPECT_EQ(doc->m_dpiX, 200);
  EXPECT_DOUBLE_EQ(doc->m_pixPerMmX, 200 / 25.4);
  EXPECT_EQ(doc->m_pageWidth, 297);
  // The square at 10..19 doubled about the origin: 20..39.
  EXPECT_TRUE(Black(doc, 21, 21));
  // The content grows by the ratio of resolutions, 200 / 100 = 2, not by the ratio of the papers.
  // The sampled points keep a pixel or more clear of the square's edges.
  EXPECT_TRUE(Black(doc, 38, 38));
  EXPECT_FALSE(Black(doc, 41, 41));
  EXPECT_TRUE(doc->IsModified());

  ASSERT_TRUE(doc->CanUndo());
  frame_->SendCommand(kUndoSizedialogs);
  Size(doc, &w2, &h2);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
  EXPECT_EQ(doc->m_paperCode, 0);
  EXPECT_EQ(doc->m_dpiX, 100);
  EXPECT_TRUE(Black(doc, 19, 19));
  // This point was black in the doubled square, so finding it white shows that the old raster came
  // back and not just the old page values.
  EXPECT_FALSE(Black(doc, 21, 21));
}

TEST_F(SizeDialogs, ResizeKeepingThePaperFollowsOrientationResolutionOrFreeSize) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> act;
    double width, height;  // pixels after, in units of the A5 page at 100 dpi (w, h)
    double dpi;
  } cases[] = {
      {"orientation only exchanges width and height", [](QWidget* d) { Radio(d, kLandscape)->click(); }, -1, -1, 100},
      {"half the resolution halves the canvas", [](QWidget* d) { Type(d, kSizeResolution, "50"); }, 0.5, 0.5, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh drawing for each case keeps one resize from feeding the next.
    CImgPDoc* doc = NewDrawing(0, 0, 100);
    double w = 0, h = 0;
    Size(doc, &w, &h);
    ASSERT_TRUE(Run(kResizeAll, [&](QWidget* d) {
      c.act(d);
      Click(d, 1);
    }));
    double w2 = 0, h2 = 0;
    Size(doc, &w2, &h2);
    if (c.width < 0) {
      EXPECT_EQ(w2, h);
      EXPECT_EQ(h2, w);
      EXPECT_EQ(doc->m_landscape, 1);
    } else {
      EXPECT_EQ(w2, std::trunc(w * c.width));
      EXPECT_EQ(h2, std::trunc(h * c.height));
      // The square at 10..19 halved about the origin: 5..9.
      EXPECT_TRUE(Black(doc, 6, 6));
      // This point lay inside the original square, so it must have been cleared by the scaling.
      EXPECT_FALSE(Black(doc, 12, 12));
    }
    EXPECT_EQ(doc->m_dpiX, c.dpi);
    EXPECT_EQ(doc->m_paperCode, 0);
  }
  // A free size at the same resolution becomes the document's custom size.
  CImgPDoc* doc = NewDrawing(0, 0, 100);
  ASSERT_TRUE(Run(kResizeAll, [&](QWidget* d) {
    Radio(d, kSizeFreeSize)->click();
    // The kept aspect is switched off before typing, or one length would change the other and 254
    // by 127 could not be entered freely.
    Check(d, kKeepAspect)->setChecked(false);
    Leave(d, kFreeWidth, "254");
    Leave(d, kFreeHeight, "127");
    Click(d, 1);
  }));
  double w2 = 0, h2 = 0;
  Size(doc, &w2, &h2);
  // 254 mm is 10 inches, so 1000 pixels at 100 dpi; 127 mm gives 500.
  EXPECT_NEAR(w2, 1000, 1.0);
  EXPECT_NEAR(h2, 500, 1.0);
  // Code 12 stands for the custom size, one past the paper table's codes 0 to 11.
  EXPECT_EQ(doc->m_paperCode, 12);
  EXPECT_EQ(doc->m_customWidth, 254);
  EXPECT_EQ(doc->m_customHeight, 127);
}

TEST_F(SizeDialogs, ImageSizeFollowsTheMillimetresTyped) {
  CDlgImageSize dialog;
  dialog.m_widthPixels = 400;
  dialog.m_heightPixels = 300;
  dialog.m_dpiX = dialog.m_dpiY = 200;
  // The ratio is height over width. It deliberately differs from 300 / 400 = 0.75, so the results
  // below show which of the two the dialog uses.
  dialog.m_ratio = 0.5;
  ASSERT_EQ(Modal(&dialog,
                  [&](QWidget* d) {
                    EXPECT_DOUBLE_EQ(std::stod(Text(d, 3024)), 50.8);
                    EXPECT_DOUBLE_EQ(std::stod(Text(d, 3025)), 38.1);
                    EXPECT_FALSE(Control(d, 3029)->isEnabled());
                    Leave(d, 3024, "25.4");
                    EXPECT_EQ(dialog.m_widthPixels, 200);
                    EXPECT_EQ(dialog.m_heightPixels, 300);  // no kept aspect yet
                    Check(d, kKeepAspect)->click();
                    // Switching the aspect on recomputes the height at once from the width: 25.4 *
                    // 0.5 = 12.7 mm, which is 100 pixels at 200 dpi.
                    EXPECT_EQ(Text(d, 3025), "12.7");
                    EXPECT_EQ(dialog.m_heightPixels, 100);
                    Leave(d, 3025, "25.4");
                    // The link works backwards too: a height of 25.4 gives a width of 25.4 / 0.5 =
                    // 50.8 mm, or 400 pixels.
                    EXPECT_EQ(Text(d, 3024), "50.8");
                    EXPECT_EQ(dialog.m_widthPixels, 400);
                    Type(d, 3024, "0");
                    Click(d, 1);
                    EXPECT_TRUE(d->isVisible());
                    Type(d, 3024, "50.8");
                    Click(d, 1);
                  }),
            qui::IDOK);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(dialog.m_keepAspect, 1);
  EXPECT_EQ(dialog.m_widthMm, 50.8);
  EXPECT_EQ(dialog.m_heightMm, 25.4);
  EXPECT_EQ(dialog.m_heightPixels, 200);
}

TEST_F(SizeDialogs, PageLayoutShowsTheDisplayUnitAndHandsBackMillimetres) {
  // The left and right margins together must stay below the paper width as shown in the unit, with
  // fractions cut for inches: 210 mm is 8.27 inches, taken as 8. A sum equal to the width is
  // already refused, as with 150 + 60 = 210 mm, 4 + 4 inches and 10 + 11 cm.
  struct Case {
    int unit;
    const char* free;     // the free-size button's label
    const char* first;    // the free first value shown
    const char* left;     // margin typed
    const char* right;    //
    const char* message;  // nullptr: accepted
  } cases[] = {
      {kUnitMm, "任意(mm)", "297", "100", "100", nullptr},
      {kUnitMm, "任意(mm)", "297", "150", "60",
       "横方向のマージンが用紙サイズより大きくなっています"},  // A4 is 210 wide
      {kUnitInch, "任意(inch)", "11", "4", "3", nullptr},
      {kUnitInch, "任意(inch)", "11", "4", "4", "横方向のマージンが用紙サイズより大きくなっています"},  // 8 inches cut
      {kUnitCm, "任意(cm)", "29", "10", "10.9", nullptr},  // 29.7 cm shown as 29, 21 cm wide
      {kUnitCm, "任意(cm)", "29", "10", "11", "横方向のマージンが用紙サイズより大きくなっています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    SetDisplayUnit(c.unit);
    messages_.clear();
    CDlgPageLayout dialog;
    dialog.SetValues(1, 297, 210, 0, 10, 10, 20, 20);  // A4 portrait
    const int result = Modal(&dialog, [&](QWidget* d) {
      EXPECT_EQ(qui::FromQt(qobject_cast<QAbstractButton*>(Control(d, kSizeFreeSize))->text()), c.free);
      EXPECT_EQ(Text(d, 3072), c.first);
      EXPECT_FALSE(Control(d, 3072)->isEnabled());
      Type(d, 3015, c.left);
      Type(d, 3017, c.right);
      Click(d, 3019);
      // Button 3019 closes the dialog with its own id as the result when the margins are accepted.
      // When they are refused the dialog stays open and is cancelled here, which gives IDCANCEL.
      if (d->isVisible()) Click(d, 2);
    });
    if (c.message) {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0], c.message);
      EXPECT_EQ(result, qui::IDCANCEL);
    } else {
      EXPECT_TRUE(messages_.empty());
      EXPECT_EQ(result, 3019);
      EXPECT_NEAR(dialog.m_marginLeft, DisplayUnitToMm(std::stod(c.left)), 1e-6);
      // The top margin is never typed, so it must come back as the 20 mm given, whatever the
      // display unit.
      EXPECT_NEAR(dialog.m_marginTop, 20, 1e-4);
      EXPECT_EQ(dialog.m_paper, 1);
      EXPECT_EQ(dialog.m_orientation, 0);
    }
  }
  SetDisplayUnit(kUnitMm);
  // The free size is whole numbers of at least one unit; in mm on OK.
  CDlgPageLayout dialog;
  // With paper code 12 the free fields are enabled from the start, unlike the A4 cases above.
  dialog.SetValues(12, 500.7, 400.2, 1, 0, 0, 0, 0);
  messages_.clear();
  EXPECT_EQ(Modal(&dialog,
                  [&](QWidget* d) {
                    EXPECT_EQ(qui::FromQt(qobject_cast<QGroupBox*>(Control(d, 3074))->title()), "マージン(mm)");
                    EXPECT_EQ(Text(d, 3072), "500");
                    EXPECT_TRUE(Control(d, 3072)->isEnabled());
                    for (const char* bad : {"0", "12.5"}) {
                      Type(d, 3073, bad);
                      Click(d, 1);
                      EXPECT_TRUE(d->isVisible()) << bad;
                    }
                    Type(d, 3073, "300");
                    Click(d, 1);
                  }),
            qui::IDOK);
  EXPECT_EQ(messages_.size(), 2u);
  // The first size was never edited, yet 500.7 comes back as 500, the whole number its field
  // showed.
  EXPECT_EQ(dialog.m_freeFirst, 500);
  EXPECT_EQ(dialog.m_freeSecond, 300);
  EXPECT_EQ(dialog.m_paper, 12);
}

}  // namespace
}  // namespace quillarc::testing
