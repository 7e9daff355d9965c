// Scanning from the File menu with SANE's test backend: a new document on the smallest
// paper that holds the page, at the resolution confirmed; cancel, no device and the
// scanner's selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/dialogs.h"
#include "app/scan.h"
#include "figures/rasterlayer.h"
#include "menu_fixture.h"
#include "qbase/files.h"
#include "qscan_testing.h"
#include "qui/text.h"
#include "shell/paths.h"
#include "shell/units.h"

namespace quillarc {
namespace {

// The surplus is paper area less page area, and the least wins. For 300 x 200 mm, B4 gives 364 x
// 257 - 60000 = 33548 and A3 gives 420 x 297 - 60000 = 64740. Code 12 is the answer when no paper
// is large enough.
TEST(ScanPaper, TheSmallestPaperHoldingThePageStrictly) {
  struct Case {
    int width, height, code;
  } cases[] = {
      {300, 200, 7},    // B4 (surplus 33548) beats A3 (64740)
      {297, 210, 7},    // A4 itself does not hold it
      {200, 140, 0},    // A5 beats B5
      {253, 190, 1},    // A4 beats B4
      {169, 126, 0},    // 2000 x 1500 px at 300 dpi
      {140, 200, 0},    // portrait the same
      {2000, 1500, 12}  // nothing holds it
  };
  for (const Case& c : cases) EXPECT_EQ(ScanPaperCode(c.width, c.height), c.code) << c.width << " x " << c.height;
}

double g_shownResolution = 0;
double g_answeredResolution = 0;
// The parameter carries the value both ways, so the offered resolution is recorded before the
// answer overwrites it.
bool AnswerNewScan(double* resolution) {
  g_shownResolution = *resolution;
  if (g_answeredResolution > 0) *resolution = g_answeredResolution;
  return true;
}
bool CancelNewScan(double*) { return false; }

class ScanMenu : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    SetNewScanDialog(&AnswerNewScan);
    // These globals outlive a test, so an answer of 150 left by one would change the next one's
    // document.
    g_shownResolution = g_answeredResolution = 0;
  }
  void TearDown() override {
    SetNewScanDialog(nullptr);
    MenuTest::TearDown();
  }
  static std::string ScanFile() { return MakeTempFilePath(kScanFileName); }
  // As a member it exists before SetUp runs, so a test can rewrite its settings ahead of Start.
  qscan::testing::TestBackend backend_;
};

TEST_F(ScanMenu, APageBecomesANewDocumentAtTheResolutionConfirmed) {
  // The bed is 200 mm square; the page is 199 mm after truncation.
  struct Case {
    double scanDpi, answerDpi;
    int paperCode;
  } cases[] = {{200, 0, 1}, {300, 0, 1}, {300, 150, 3}};  // A4, A4, A2 (399 mm square)
  Start();
  // The documents of earlier rounds stay open, so each round compares the count with the one taken
  // just before its own scan.
  for (const Case& c : cases) {
    SetDefaultResolution(c.scanDpi);
    const PaperSettings paperBefore = DefaultPaperSettings();
    g_answeredResolution = c.answerDpi;
    const std::size_t before = DocumentCount();
    Pick(33304);
    ASSERT_TRUE(messages_.empty()) << messages_.front();
    ASSERT_EQ(DocumentCount(), before + 1) << qscan::testing::kNoBackend;
    EXPECT_EQ(g_shownResolution, c.scanDpi);
    CImgPDoc* doc = Active();
    const double dpi = c.answerDpi > 0 ? c.answerDpi : c.scanDpi;
    EXPECT_EQ(doc->m_dpiX, dpi);
    EXPECT_EQ(doc->m_paperCode, c.paperCode);
    EXPECT_EQ(doc->m_landscape, 1);
    // The layer is the paper less its margins; the scan sits at its top-left.
    rastImage image = doc->Layer(0)->m_image;
    // Confirming another resolution relabels the pixels without resampling them. Both 300 dpi rows
    // therefore expect 200 / 25.4 * 300 = 2362 pixels, while the layer's width below follows the
    // confirmed dpi.
    const int side = static_cast<int>(200 / 25.4 * c.scanDpi);
    EXPECT_EQ(static_cast<int>(rastGetImageWidth(image)),
              static_cast<int>((doc->m_pageWidth - doc->m_marginLeft - doc->m_marginRight) * dpi / kMmPerInch));
    EXPECT_EQ(rastGetImageColumnDPI(image), dpi);
    gExtents black{};
    // The ink's bounds show where the scan was placed: from the layer's first pixel to the scan's
    // side, give or take one pixel.
    ASSERT_TRUE(rastGetImageBounds(image, &black));
    EXPECT_EQ(black.xmin, 0);
    EXPECT_EQ(black.ymin, 0);
    EXPECT_NEAR(black.xmax, side, 1);
    EXPECT_NEAR(black.ymax, side, 1);
    EXPECT_FALSE(qbase::IsFile(ScanFile()));
    // The defaults the new document took are given back.
    EXPECT_EQ(GetDefaultResolution(), c.scanDpi);
    EXPECT_EQ(DefaultPaperSettings().paperCode, paperBefore.paperCode);
    EXPECT_EQ(DefaultPaperSettings().width, paperBefore.width);
  }
}

TEST_F(ScanMenu, TheNewScanDialogShowsTheScannedResolutionAndTakesOneInRange) {
  Start();
  SetDefaultResolution(300);
  InstallPageDialogs();
  std::string shown;
  bool stayedOpen = false;
  WhenShown<QDialog>([&](QDialog* dialog) {
    if (dialog->windowTitle() != qui::ToQt("新規ｽｷｬﾝ")) return false;
    // The typed null pointer only lets the compiler deduce W, as a lambda's template argument
    // cannot be written plainly in the call.
    auto child = [&]<class W>(W*, unsigned id) -> W* {
      for (W* w : dialog->findChildren<W*>())
        if (w->property("qui.ctrlId").toUInt() == id) return w;
      return nullptr;
    };
    QLineEdit* resolution = child(static_cast<QLineEdit*>(nullptr), 3501);
    QPushButton* ok = child(static_cast<QPushButton*>(nullptr), 1);
    if (!resolution || !ok) return false;
    shown = resolution->text().toStdString();
    // 2001 is out of range: OK must leave the dialog open, which is noted before 150 is entered,
    // and it accounts for the single message expected at the end.
    resolution->setText("2001");
    ok->click();
    stayedOpen = dialog->isVisible();
    resolution->setText("150");
    ok->click();
    return true;
  });
  // The new document then asks for its page, showing the scanned page's paper.
  int paperShown = -1;
  WhenShown<QDialog>([&](QDialog* dialog) {
    if (dialog->windowTitle() != qui::ToQt("新規作成")) return false;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
      const unsigned id = b->property("qui.ctrlId").toUInt();
      // Button ids 3001 to 3012 stand for paper codes 0 to 11, so 3004 gives 3; -1 would mean that
      // no paper was checked.
      if (id >= 3001 && id <= 3012 && b->isChecked()) paperShown = static_cast<int>(id - 3001);
    }
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->property("qui.ctrlId").toUInt() == 1) b->click();
    return true;
  });
  Pick(33304);
  // TearDown resets only the new-scan dialog, so this one has to be taken out here.
  SetNewDocumentDialog(nullptr);
  ASSERT_EQ(DocumentCount(), 1u) << qscan::testing::kNoBackend;
  EXPECT_EQ(shown, "300");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Active()->m_dpiX, 150);
  EXPECT_EQ(paperShown, 3);  // A2 holds 200 mm scanned at 300 dpi written at 150 dpi
}

TEST_F(ScanMenu, CancelDuringTheScanOrInTheDialogMakesNoDocument) {
  // Small, delayed reads keep the scan running long enough for its progress dialog to be
  // cancelled.
  backend_.Write(
      {{"read-limit", "true"}, {"read-limit-size", "500"}, {"read-delay", "true"}, {"read-delay-duration", "200000"}});
  Start();
  SetDefaultResolution(300);
  bool cancelled = false;
  WhenShown<QProgressDialog>([&](QProgressDialog* progress) {
    auto* button = progress->findChild<QPushButton*>();
    if (!button) return false;
    button->click();
    cancelled = true;
    return true;
  });
  Pick(33304);
  // Without this check the test would also pass if the progress dialog had never been shown, since
  // no document appears either way.
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(DocumentCount(), 0u);
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // Back to normal speed, so that the second scan completes and reaches the dialog that refuses
  // it.
  backend_.Write({});
  SetNewScanDialog(&CancelNewScan);
  Pick(33304);
  EXPECT_EQ(DocumentCount(), 0u);
  EXPECT_FALSE(qbase::IsFile(ScanFile()));
}

TEST_F(ScanMenu, WithoutADeviceTheCommandSaysSo) {
  // With no backend listed SANE finds no device; the list is emptied before Start.
  backend_.WriteDll("");
  Start();
  Pick(33304);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "スキャナが見つかりません。\nスキャナが接続され、電源が入っていることを確認してください。");
  EXPECT_EQ(DocumentCount(), 0u);
}

TEST_F(ScanMenu, TheChosenScannerIsKeptInTheProfile) {
  backend_.Write({{"number_of_devices", "2"}});
  Start();
  WhenShown<QInputDialog>([](QInputDialog* dialog) {
    auto* box = dialog->findChild<QComboBox*>();
    if (!box || box->count() != 2) return false;
    // Takes the second entry, because a first entry could be stored merely as the preselected one.
    // Devices count from 0, hence test:1 in the profile.
    dialog->setTextValue(box->itemText(1));
    dialog->accept();
    return true;
  });
  Pick(33305);
  EXPECT_EQ(app_->GetProfileString(kScanSection, kScanDeviceKey, ""), "test:1");
}

}  // namespace
}  // namespace quillarc
