// The parameter dialogs of the array copy and the smoothing: the values they show and
// hand back in the display unit at the drawing scale, and the values they refuse.
#include <QLabel>
#include <QRadioButton>

#include "app/editparams.h"
#include "dialog_fixture.h"
#include "qbase/cp932_assert.h"
#include "qui/text.h"
#include "shell/units.h"

namespace quillarc::testing {
namespace {

// Drives the array copy and smoothing dialogs through their own controls and compares the dialog's
// members before and after. A test sets members, then calls Show with a lambda that types, clicks
// and closes the dialog, and reads the members once DoModal has returned. Control 1 stands for OK
// and 2 for Cancel. The display unit and the last smoothing precision outlive a dialog, so they
// are put back for the tests that follow.
class EditDialogs : public DialogTest {
 protected:
  void TearDown() override {
    SetDisplayUnit(kUnitMm);
    DialogTest::TearDown();
  }
  // Runs the dialog with act driving it; act must close it.
  static int Show(qui::CDialog* dialog, std::function<void(QWidget*)> act) {
    // DoModal blocks, so the driver is queued first and fires from the dialog's own event loop.
    // act is copied into the timer's lambda because the call may outlast this statement. If no
    // modal widget is up, act is skipped.
    QTimer::singleShot(0, [act] {
      if (QWidget* d = QApplication::activeModalWidget()) act(d);
    });
    return dialog->DoModal(nullptr);
  }
};

TEST_F(EditDialogs, ArrayCopyShowsSpacingsInTheUnitAtTheScaleAndReturnsMillimetres) {
  struct Case {
    int unit;
    int scaleDen;  // drawing scale 1 / scaleDen
    double mm;
    const char *shown, *typed;
    double back;
  } cases[] = {
      {kUnitMm, 1, 1.0, "1", "-12.5", -12.5},
      {kUnitCm, 2, 5.0, "1", "3", 15.0},          // 0.5 cm on paper is 1 cm at 1/2
      {kUnitPixel, 2, 25.4, "200", "100", 12.7},  // pixels take no scale
      {kUnitInch, 1, 25.4, "1", "2", 50.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // The scale comes from the document, while the unit is set on the dialog itself. In the
    // centimetre case the typed 3 cm is 30 mm drawn at 1/2, so 15 mm comes back.
    doc_->m_scaleNum = 1, doc_->m_scaleDen = c.scaleDen;
    CDlgArrayCopy dialog;
    dialog.m_unit = c.unit;
    dialog.m_spacingXmm = c.mm;
    dialog.m_spacingYmm = 1.0;
    std::string shown, unit;
    ASSERT_EQ(Show(&dialog,
                   [&](QWidget* d) {
                     shown = Text(d, kCtrlArraySpacingX);
                     unit = qui::FromQt(qobject_cast<QLabel*>(Control(d, kCtrlArrayUnitY))->text());
                     // The cases also cover a negative spacing, which is taken as it stands, and
                     // pixels: 25.4 mm shows as 200, so 100 typed gives 12.7 mm.
                     Type(d, kCtrlArraySpacingX, c.typed);
                     Type(d, kCtrlArrayCountX, "3");
                     Type(d, kCtrlArrayCountY, "2");
                     Click(d, 1);
                   }),
              qui::IDOK);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(unit, GetUnitName(c.unit));
    EXPECT_NEAR(dialog.m_spacingXmm, c.back, 1e-9);
    EXPECT_EQ(dialog.m_countX, 3);
    EXPECT_EQ(dialog.m_countY, 2);
  }
}

TEST_F(EditDialogs, ArrayCopyRefusesCountsOutsideOneToTenThousand) {
  // 0 and 10001 lie just outside the accepted range, and 2.5 is within it but not a whole number.
  for (const char* count : {"0", "10001", "2.5"}) {
    CDlgArrayCopy dialog;
    bool open = false;
    messages_.clear();
    EXPECT_EQ(Show(&dialog,
                   [&](QWidget* d) {
                     Type(d, kCtrlArrayCountY, count);
                     Click(d, 1);
                     // Visibility is read between the refused OK and the Cancel, since afterwards
                     // the dialog is closed in either case.
                     open = d->isVisible();
                     Click(d, 2);
                   }),
              qui::IDCANCEL);
    EXPECT_TRUE(open) << count;
    EXPECT_EQ(messages_.size(), 1u) << count;
    // The members still hold their starting values: a refused OK followed by Cancel writes nothing
    // back, neither the bad count nor the spacing.
    EXPECT_EQ(dialog.m_countY, 1);
    EXPECT_EQ(dialog.m_spacingXmm, 1.0);
  }
}

TEST_F(EditDialogs, SmoothingPrecisionIsForTheMapModeAndFromOneToNine) {
  CDlgSmoothing first;
  // Each flag starts as the opposite of what is expected, so a driver that never ran fails the
  // checks below.
  bool enabledAtStart = true, enabledInMap = false, openAt10 = false;
  ASSERT_EQ(Show(&first,
                 [&](QWidget* d) {
                   enabledAtStart = Control(d, kCtrlSmoothPrecision)->isEnabled();
                   qobject_cast<QRadioButton*>(Control(d, kCtrlSmoothMap))->click();
                   enabledInMap = Control(d, kCtrlSmoothPrecision)->isEnabled();
                   Type(d, kCtrlSmoothPrecision, "10");
                   Click(d, 1);
                   openAt10 = d->isVisible();
                   Type(d, kCtrlSmoothPrecision, "7");
                   Click(d, 1);
                 }),
            qui::IDOK);
  EXPECT_FALSE(enabledAtStart);
  EXPECT_TRUE(enabledInMap);
  EXPECT_TRUE(openAt10);
  EXPECT_EQ(first.m_mode, 1);
  EXPECT_EQ(first.m_precision, 7);
  // The next dialog starts from the precision chosen last.
  CDlgSmoothing second;
  std::string shown;
  Show(&second, [&](QWidget* d) {
    shown = Text(d, kCtrlSmoothPrecision);
    Click(d, 2);
  });
  EXPECT_EQ(shown, "7");
  // The remembered precision is shared by later dialogs, so it goes back to 1.
  SmoothingPrecision() = 1;
}

}  // namespace
}  // namespace quillarc::testing
