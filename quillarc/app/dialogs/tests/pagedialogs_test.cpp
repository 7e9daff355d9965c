// The new-document dialog as File > New opens it: the defaults it shows, the page it
// makes, the resolution range, the margin checks and the free size.
#include <QRadioButton>

#include "app/dialogs.h"
#include "dialog_fixture.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc::testing {
namespace {

// Control ids. In portrait the first free value becomes the page height and the second the width,
// as the last test shows.
constexpr unsigned kResolution = 3501, kFreeFirst = 3072, kFreeSecond = 3073, kFreeSize = 3071;

class NewDocumentDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallPageDialogs();
  }
  // The display unit outlives a test and the margin test leaves it on inches, so it is put back
  // here. The dialog is unhooked before the base fixture goes down.
  void TearDown() override {
    SetNewDocumentDialog(nullptr);
    SetDisplayUnit(kUnitMm);
    DialogTest::TearDown();
  }
  // Gives null when the control is not a radio button, and the callers use the result unchecked,
  // so the id must name one.
  static QRadioButton* Radio(QWidget* d, unsigned id) { return qobject_cast<QRadioButton*>(Control(d, id)); }
  std::size_t Documents() const { return app_->Templates().front()->Documents().size(); }
};

TEST_F(NewDocumentDialog, ShowsTheDefaultsAndMakesThePageChosen) {
  // The defaults are set before Run because the dialog fills its controls from them when it opens.
  SetDefaultResolution(300);
  DefaultPaperSettings().paperCode = 1;  // A4
  DefaultPaperSettings().orientation = 1;
  ASSERT_TRUE(Run(qui::ID_FILE_NEW, [&](QWidget* d) {
    EXPECT_EQ(Text(d, kResolution), "300");
    // The paper buttons run in step with the paper code: code 1 is button 3002, code 11 is 3012.
    // Orientation 1 is button 3014 and 0 is 3013.
    EXPECT_TRUE(Radio(d, 3002)->isChecked());
    EXPECT_TRUE(Radio(d, 3014)->isChecked());
    EXPECT_FALSE(Radio(d, 3013)->isChecked());
    EXPECT_FALSE(Control(d, kFreeFirst)->isEnabled());
    // Paper and orientation are two choices: picking a paper keeps the orientation.
    Radio(d, 3012)->click();  // B0
    EXPECT_TRUE(Radio(d, 3014)->isChecked());
    Radio(d, 3013)->click();
    EXPECT_TRUE(Radio(d, 3012)->isChecked());
    Type(d, kResolution, "400");
    Click(d, 1);
  }));
  CImgPDoc* doc = GetActiveDrawing();
  // The fixture already has a drawing open, so the active one must be a different document before
  // its fields prove anything.
  ASSERT_NE(doc, doc_);
  EXPECT_EQ(doc->m_paperCode, 11);
  EXPECT_EQ(doc->m_landscape, 0);
  EXPECT_EQ(doc->m_pageWidth, 1028);
  EXPECT_EQ(doc->m_pageHeight, 1456);
  EXPECT_EQ(doc->m_dpiX, 400);
  // OK also writes the choices back, so the next new document starts from them.
  EXPECT_EQ(GetDefaultResolution(), 400);
  EXPECT_EQ(DefaultPaperSettings().paperCode, 11);
}

TEST_F(NewDocumentDialog, ResolutionOutsideItsRangeKeepsTheDialogOpenAndCancelMakesNothing) {
  SetDefaultResolution(200);
  const std::size_t before = Documents();
  ASSERT_TRUE(Run(qui::ID_FILE_NEW, [&](QWidget* d) {
    // One value just below the range, one just above it and one that is no number. Each is refused
    // with its own message, which makes the three counted below.
    for (const char* bad : {"29", "2001", "x"}) {
      Type(d, kResolution, bad);
      Click(d, 1);
      EXPECT_TRUE(d->isVisible()) << bad;
    }
    // A valid value is typed before Cancel, so the unchanged default of 200 shows that Cancel
    // drops even good input.
    Type(d, kResolution, "30");
    Click(d, 2);
  }));
  EXPECT_EQ(messages_.size(), 3u);
  EXPECT_EQ(Documents(), before);
  EXPECT_EQ(GetDefaultResolution(), 200);
}

TEST_F(NewDocumentDialog, MarginsMustLeaveSomeOfThePage) {
  // A pair of margins is refused when its sum reaches the page side, not only when it passes it:
  // 150 + 146 = 296 fits into 297, while 150 + 147 does not. Margins are kept in millimetres
  // whatever the display unit. In inches 210 mm is about 8.27, cut to 8, so two margins of 4 are
  // refused although their 203.2 mm would fit.
  struct Case {
    int paper, landscape, unit;
    double left, right, top, bottom;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {1, 1, kUnitMm, 150, 150, 0, 0, "横方向のマージンが用紙サイズより大きくなっています"},  // 300 >= 297
      {2, 1, kUnitMm, 150, 150, 0, 0, nullptr},                                               // A3 is 420 wide
      {1, 0, kUnitMm, 0, 0, 150, 147, "縦方向のマージンが用紙サイズより大きくなっています"},  // 297 >= 297
      {1, 0, kUnitMm, 0, 0, 150, 146, nullptr},
      // In inches A4 is 11 by 8 (cut to whole inches): 8 = 8 is refused.
      {1, 1, kUnitInch, 4 * 25.399999, 4 * 25.399999, 0, 0, nullptr},
      {1, 0, kUnitInch, 4 * 25.399999, 4 * 25.399999, 0, 0, "横方向のマージンが用紙サイズより大きくなっています"},
  };
  for (const Case& c : cases) {
    SetDisplayUnit(c.unit);
    PaperSettings& paper = DefaultPaperSettings();
    paper.paperCode = c.paper;
    paper.orientation = c.landscape;
    paper.marginLeft = c.left;
    paper.marginRight = c.right;
    paper.marginTop = c.top;
    paper.marginBottom = c.bottom;
    messages_.clear();
    const std::size_t before = Documents();
    ASSERT_TRUE(Run(qui::ID_FILE_NEW, [&](QWidget* d) {
      Click(d, 1);
      // A refused dialog is still open and has to be cancelled for Run to return; an accepted one
      // has closed already.
      if (d->isVisible()) Click(d, 2);
    }));
    if (c.message) {
      ASSERT_EQ(messages_.size(), 1u) << c.paper << "/" << c.landscape;
      EXPECT_EQ(messages_[0], c.message);
      EXPECT_EQ(Documents(), before);
    } else {
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(messages_.empty()) << c.paper << "/" << c.landscape << ": " << messages_.front();
      EXPECT_EQ(Documents(), before + 1);
    }
  }
}

TEST_F(NewDocumentDialog, TheFreeSizeIsTakenAsTypedForTheOrientation) {
  DefaultPaperSettings().paperCode = 1;
  DefaultPaperSettings().orientation = 0;
  ASSERT_TRUE(Run(qui::ID_FILE_NEW, [&](QWidget* d) {
    EXPECT_EQ(Text(d, kFreeFirst), "297");
    EXPECT_EQ(Text(d, kFreeSecond), "210");
    Radio(d, kFreeSize)->click();
    EXPECT_TRUE(Control(d, kFreeFirst)->isEnabled());
    EXPECT_TRUE(Control(d, kFreeSecond)->isEnabled());
    Type(d, kFreeFirst, "500");
    Type(d, kFreeSecond, "400");
    // Picking a fixed paper disables the free fields but must not lose what was typed: going back
    // to the free size and pressing OK still gives 500 and 400.
    Radio(d, 3001)->click();
    EXPECT_FALSE(Control(d, kFreeSecond)->isEnabled());
    Radio(d, kFreeSize)->click();
    Click(d, 1);
  }));
  CImgPDoc* doc = GetActiveDrawing();
  EXPECT_EQ(doc->m_paperCode, 12);
  // The settings keep the two values in the order typed, while the document has them swapped for
  // portrait.
  EXPECT_EQ(DefaultPaperSettings().width, 500);
  EXPECT_EQ(DefaultPaperSettings().height, 400);
  // Portrait: the second value is the width.
  EXPECT_EQ(doc->m_pageWidth, 400);
  EXPECT_EQ(doc->m_pageHeight, 500);
}

}  // namespace
}  // namespace quillarc::testing
