/*
 * Tests the document from creation to closing: new drawings and their page, input ranges, the save
 * question, command routing, file locks, geometry and a refused open. Further tests cover window
 * placement, the embedded item, the services that answer for the active drawing, and the splash
 * window. Much of what they rely on is shared by the process, such as default paper, resolution,
 * unit and installed callbacks. The fixture therefore sets known values before each of its tests,
 * and the tests outside it arrange what they need themselves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QImage>

#include "qbase/cp932_assert.h"
#include "app_fixture.h"
#include "app/childframe.h"
#include "app/document.h"
#include "figures/linefigs.h"
#include "shell/paths.h"
#include "app/programservices.h"
#include "figures/figservices.h"
#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/resources.h"
#include "shell/units.h"

namespace quillarc {
namespace {

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    // The first request for a new drawing is refused, and this state remembers whether it has
    // happened. Resetting it makes each test start before that first request, whatever ran
    // earlier.
    DocumentCreationState() = DocumentCreation();
    DefaultPaperSettings() = PaperSettings();
    SetDefaultResolution(200.0);
    SetDisplayUnit(kUnitMm);
  }
  // The dialog callback is shared by the process, so it is removed before another test can meet
  // it.
  void TearDown() override { SetNewDocumentDialog(nullptr); }
  testing::ProgramHome home_;
  testing::OwnTempFolder temp_;
};

TEST_F(DocumentTest, FirstRequestMakesNoDrawingTheSecondMakesOneLayer) {
  CImgPDoc first;
  // The refusal is remembered outside the document, which is why a different object succeeds on
  // the next request.
  EXPECT_FALSE(first.OnNewDocument());
  CImgPDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(doc.LayerCount(), 1);
  EXPECT_STREQ(doc.m_layers[0]->m_name, "LAYER1");
  // The undo history and command manager point into this document, so they must refer to its own
  // layer, figures and address.
  EXPECT_EQ(doc.m_undo.m_layer, doc.m_layers[0].get());
  EXPECT_EQ(doc.m_undo.m_figures, &doc.m_figures);
  EXPECT_EQ(doc.m_cmdManager.m_document, &doc);
  // A1 landscape at 200 dpi without margins.
  EXPECT_EQ(doc.m_pageWidth, 840);
  EXPECT_EQ(doc.m_pageHeight, 594);
  double width = 0, height = 0;
  doc.m_layers[0]->GetImageSize(&width, &height);
  // At 200 / 25.4 pixels per mm, 840 mm is 6614.17 and 594 mm is 4677.17, cut to 6614 and 4677.
  EXPECT_EQ(width, static_cast<int>(840 * (200 / 25.4)));
  EXPECT_EQ(height, static_cast<int>(594 * (200 / 25.4)));
  EXPECT_EQ(doc.m_figures.GetCount(), 0);
  EXPECT_EQ(doc.m_selection.m_total, 0);
}

TEST_F(DocumentTest, NewPageValuesBecomeDefaultsAndTheDocumentsPage) {
  DocumentCreationState().firstRequestDone = true;
  SetNewDocumentDialog([](NewPageValues* values) {
    // Entered as 297 by 210, but with landscape off the sides are swapped to give a page 210 wide
    // and 297 high.
    values->paperCode = kPaperCustom;
    values->customWidth = 297;
    values->customHeight = 210;
    values->landscape = 0;
    values->marginLeft = 10;
    return true;
  });
  CImgPDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_pageWidth, 210);
  EXPECT_EQ(doc.m_pageHeight, 297);
  EXPECT_EQ(DefaultPaperSettings().paperCode, kPaperCustom);
  EXPECT_EQ(DefaultPaperSettings().marginLeft, 10);
  int w = 0, h = 0;
  doc.GetPageSize(&w, &h);
  EXPECT_EQ(w, 200);  // the layer's own size, rounded
  // The exchange leaves null in the layer as the image is freed, so the layer keeps no pointer to
  // released memory and the next size query takes the path without an image.
  rastFreeImage(std::exchange(doc.m_layers[0]->m_image, nullptr));
  doc.m_marginRight = 5;
  doc.GetPageSize(&w, &h);
  // Paper width 210 less the left margin of 10 and the right one of 5. The height has no margins
  // to lose.
  EXPECT_EQ(w, 195);  // without an image: paper less margins
  EXPECT_EQ(h, 297);
  SetNewDocumentDialog([](NewPageValues*) { return false; });
  CImgPDoc cancelled;
  EXPECT_FALSE(cancelled.OnNewDocument());
  // A cancelled dialog must not leave a half-made drawing behind.
  EXPECT_EQ(cancelled.LayerCount(), 0);
}

TEST_F(DocumentTest, InputRangeFollowsUnitAndScale) {
  CImgPDoc doc;
  double min = 0, max = 0;
  doc.GetInputRange(kUnitPixel, &min, &max);
  EXPECT_EQ(min, 1.0);
  EXPECT_EQ(max, 1000000.0);
  doc.GetInputRange(kUnitMm, &min, &max);
  // One pixel at 200 dpi: 25.4 / 200 = 0.127 mm.
  EXPECT_NEAR(min, 0.127, 1e-6);
  double atFull = max;
  // The drawing scale stretches only the upper limit in mm. The lower limit stays at one pixel,
  // and the pixel range ignores the scale.
  doc.m_scaleDen = 100;
  doc.GetInputRange(kUnitMm, &min, &max);
  EXPECT_NEAR(min, 0.127, 1e-6);
  EXPECT_NEAR(max, atFull * 100, 1e-3);
  doc.GetInputRange(kUnitPixel, &min, &max);
  EXPECT_EQ(max, 1000000.0);
}

TEST_F(DocumentTest, SaveChangesPromptAsksAgainUntilSavedOrAnswered) {
  CImgPDoc doc;
  doc.SetPathName(home_.home().Folder("data") + "a.rvx", false);
  EXPECT_TRUE(doc.SaveModified());  // unmodified: no question
  std::vector<std::string> prompts;
  std::vector<int> answers;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned type) {
    prompts.push_back(text);
    EXPECT_EQ(type, qui::MB_YESNOCANCEL | qui::MB_ICONEXCLAMATION);
    // Answers are used up from the front, so each list must hold one entry for every question
    // expected.
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  doc.SetModifiedFlag(1);
  answers = {qui::IDCANCEL};
  // Cancel returns false, which tells the caller not to close.
  EXPECT_FALSE(doc.SaveModified());
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_CP932_EQ(prompts[0], "a.rvx 図面は\n修正後のデータを保存していません。\n保存しますか？");
  // The file is not there, so Yes asks for a name; cancelled, the question comes again
  // and No closes.
  int named = 0;
  qui::SetFilePromptAnswer([&](const qui::FilePrompt&) -> std::optional<std::string> {
    ++named;
    return std::nullopt;
  });
  answers = {qui::IDYES, qui::IDNO};
  EXPECT_TRUE(doc.SaveModified());
  qui::SetFilePromptAnswer(nullptr);
  // One question from the cancelled round and two from this one; the name was asked for once,
  // after Yes.
  EXPECT_EQ(prompts.size(), 3u);
  EXPECT_EQ(named, 1);
  // Flag value 2 brings a different text from value 1, one that speaks of vector information.
  doc.SetModifiedFlag(2);
  answers = {qui::IDNO};
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_CP932_CONTAINS(prompts.back(), "ベクトル情報");
}

TEST_F(DocumentTest, CommandsTellTheBarSetAndGoToTheCommandManagerFirst) {
  // Static because the hook is a lambda without captures. It keeps its contents between runs in
  // one process, so it is cleared first.
  static std::vector<unsigned> used;
  used.clear();
  SetCommandUsedHook([](unsigned id) { used.push_back(id); });
  // No command table, whatever a test before this one in the process installed.
  SetCommandTable(nullptr, nullptr, nullptr);
  CImgPDoc doc;
  // The manager accepts the id as handled even though no command starts, so the active id stays 0.
  EXPECT_TRUE(doc.OnCmdMsg(33590, nullptr));  // the manager's drawing range; no such command yet
  EXPECT_EQ(doc.m_cmdManager.GetActiveCommandID(), 0u);
  qui::CCmdUI ui(33590);
  doc.OnCmdMsg(33590, &ui);  // an update pass is no use of a command
  SetCommandUsedHook(nullptr);
  EXPECT_EQ(used, std::vector<unsigned>{33590});
}

TEST_F(DocumentTest, LockedDrawingAndCompanionAreSeenInUse) {
  std::string folder = home_.home().Folder("data");
  for (const char* name : {"d.rvd", "d.rvr"}) ASSERT_TRUE(qbase::WriteFileSafely(folder + name, "x"));
  CImgPDoc doc;
  ASSERT_TRUE(doc.LockFiles(folder + "d.rvd"));
  for (const char* name : {"d.rvd", "d.rvr"}) {
    // flock belongs to the open file, so a second open conflicts even within the same process.
    // LOCK_NB makes the attempt fail at once instead of waiting.
    int fd = ::open((folder + name).c_str(), O_RDONLY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << name;
    ::close(fd);
  }
  CImgPDoc other;
  EXPECT_FALSE(other.LockFiles(folder + "d.rvd"));
  doc.UnlockFiles();
  // Succeeds only if UnlockFiles released both the drawing and its companion.
  EXPECT_TRUE(other.LockFiles(folder + "d.rvd"));
  CImgPDoc readOnly;
  readOnly.m_readOnly = 1;
  EXPECT_FALSE(readOnly.LockFiles(folder + "d.rvd"));
}

TEST(ChildFrameTest, CreateSizeKeepsThePaperRatioAndCascades) {
  qui::CREATESTRUCT cs = ChildFrameCreateSize(1200, 900, 1, 18);
  // The client width less 100. The height fits the paper ratio with 34 added to the width: (1100 +
  // 34) / 1.414 = 801.98, cut to 801.
  EXPECT_EQ(cs.cx, 1100);
  EXPECT_EQ(cs.cy, 801);
  EXPECT_EQ(cs.x, 0);
  EXPECT_EQ(ChildFrameCreateSize(1200, 900, 6, 18).x, 0);  // the sixth starts over
  EXPECT_EQ(ChildFrameCreateSize(1200, 900, 3, 18).y, 32);
  // A wide client: the width is limited by the height.
  qui::CREATESTRUCT wide = ChildFrameCreateSize(2400, 600, 1, 18);
  EXPECT_EQ(wide.cy, 550);
  // Here the height is fixed first, 600 less 50, and the width follows: 550 * 1.414 = 777.7, cut
  // to 777, less 34 gives 743.
  EXPECT_EQ(wide.cx, static_cast<int>(550 * 1.414) - 34);
  EXPECT_EQ(CascadeRect(1, 20, qui::CRect(0, 0, 1000, 800)), qui::CRect(0, 0, 939, 739));
  // Each window moves 20 right and down, so the fourth starts at 60. It keeps the first one's 939
  // by 739 size and ends at 999 and 799, inside the area.
  EXPECT_EQ(CascadeRect(4, 20, qui::CRect(0, 0, 1000, 800)), qui::CRect(60, 60, 999, 799));
}

TEST(EmbeddedItemTest, AlwaysTheRedPlaceholderOf3000) {
  qui::testing::TestApplication();
  CQlSrvrItem item(nullptr);
  qui::CSize size;
  EXPECT_TRUE(item.OnGetExtent(1, &size));
  EXPECT_EQ(size, (qui::CSize{3000, 3000}));
  EXPECT_FALSE(item.OnGetExtent(2, &size));
  QImage picture = item.RenderPicture({300, 300});
  int red = 0;
  // The mask drops the alpha byte, so only pure red is counted. The threshold asks for a visible
  // amount without fixing the exact drawing.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) red += (picture.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
  EXPECT_GT(red, 10);
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

TEST(DocumentGeometryTest, PixelMmConversionsAndTheSelectionBox) {
  testing::ProgramHome home;
  testing::OwnTempFolder temp;
  CImgPDoc doc;
  // The two densities differ so that mixed-up axes would show: 2 mm across is 16 pixels, 3 mm down
  // is 12.
  doc.m_pixPerMmX = 8.0;
  doc.m_pixPerMmY = 4.0;
  CDPoint pixels;
  doc.MmToPixel(CDPoint(2.0, 3.0), &pixels);
  EXPECT_EQ(pixels.x, 16.0);
  EXPECT_EQ(pixels.y, 12.0);
  CBBox mm;
  CBBox box;
  box.minx = 8;
  box.maxx = 16;
  box.miny = 4;
  box.maxy = 40;
  doc.PixelRectToMm(box, &mm);
  EXPECT_EQ(mm.minx, 1.0);
  EXPECT_EQ(mm.maxy, 10.0);
  // Vector mode: the selected figure's box, widened to the smallest half size.
  CBBox extent;
  EXPECT_FALSE(doc.GetSelectionExtent(&extent, 0));
  auto* line = new CFigLine();
  line->m_start = CDPoint(10, 10);
  line->m_end = CDPoint(30, 10);
  ASSERT_NE(doc.m_figures.AddFigure(line), 0);
  // The list holds only figure 0, so index 5 must be refused.
  EXPECT_FALSE(doc.SelectFigure(5));
  ASSERT_TRUE(doc.SelectFigure(0));
  doc.m_selectionMode = 1;
  // The line is flat at y = 10, so its box has no height and is widened by 2 each way, to 8 and
  // 12. Its half width of 10 already exceeds the minimum, so x stays at 10 to 30.
  doc.m_minSelHalfSize = 2.0;
  ASSERT_TRUE(doc.GetSelectionExtent(&extent, 0));
  EXPECT_NEAR(extent.minx, 10.0, 1e-9);
  EXPECT_NEAR(extent.maxx, 30.0, 1e-9);
  EXPECT_NEAR(extent.miny, 8.0, 1e-9);
  EXPECT_NEAR(extent.maxy, 12.0, 1e-9);
  CDPoint center;
  ASSERT_TRUE(doc.GetSelectionCenter(&center));
  EXPECT_NEAR(center.x, 20.0, 1e-9);
  EXPECT_TRUE(doc.HasSelection(0, true));
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

TEST(DocumentOpenTest, AMissingDrawingFileIsRefusedWithItsNameAndWhy) {
  testing::ProgramHome home;
  testing::OwnTempFolder temp;
  qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
  std::string shown;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    shown = text;
    return qui::IDOK;
  });
  CImgPDoc doc;
  EXPECT_FALSE(doc.OnOpenDocument("a.rvx"));
  // Three lines: the name as it was given, that the RVX file cannot be read, and that the file or
  // folder was not found.
  EXPECT_CP932_EQ(shown, "a.rvx\nRVX ファイルを読み込むことができません\nファイルまたはフォルダが見つかりません。");
  EXPECT_EQ(doc.LayerCount(), 0);
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

TEST(ProgramServicesTest, QuestionsGoToTheActiveDrawing) {
  testing::ProgramHome home;
  testing::OwnTempFolder temp;
  // Static so that the lambda without captures can read it. Assigning it later changes the active
  // drawing without installing the services again.
  static CImgPDoc* active = nullptr;
  InstallProgramServices([] { return active; });
  SetDefaultResolution(200.0);
  double dpi = 0;
  GetDocumentDpi(&dpi);
  EXPECT_EQ(dpi, 200.0);  // no drawing: the default resolution
  int layer = -1, colour = -1;
  EXPECT_FALSE(GetFigureServices()->GetCurrentLayer(&layer, &colour));

  DocumentCreationState().firstRequestDone = true;
  CImgPDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  // Different from the default of 200, so the answer below must come from the document.
  doc.m_dpiX = 400.0;
  doc.m_layers[0]->m_colour = 6;
  doc.m_layers[0]->m_flags = 0;
  active = &doc;
  GetDocumentDpi(&dpi);
  EXPECT_EQ(dpi, 400.0);
  ASSERT_TRUE(GetFigureServices()->GetCurrentLayer(&layer, &colour));
  EXPECT_EQ(layer, 0);
  EXPECT_EQ(colour, 6);
  std::uint8_t visible[64];
  ASSERT_TRUE(GetFigureServices()->GetLayerVisibility(visible));
  EXPECT_EQ(visible[0], 0);
  // There is no layer 1, and an entry without a layer reads as visible.
  EXPECT_EQ(visible[1], 1);
  EXPECT_EQ(GetFigureServices()->LineWidthIndexOf(0.225), 1);
  double lo = 0, hi = 0, wantLo = 0, wantHi = 0;
  GetLengthInputRange(&lo, &hi, 200.0);
  doc.GetInputRange(kUnitMm, &wantLo, &wantHi);
  EXPECT_EQ(lo, wantLo);
  EXPECT_EQ(hi, wantHi);
  // doc ends with this test while the installed callbacks are shared by the process, so the
  // pointer and the services are withdrawn while doc still exists.
  active = nullptr;
  SetFigureServices(nullptr);
  SetActiveDocumentQueries({});
}

TEST(SplashTest, ThePictureFillsTheWholeWindow) {
  testing::ProgramHome home;
  qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
  CSplashDlg splash;
  ASSERT_TRUE(splash.Create(nullptr));
  qui::CWnd* button = qui::CWnd::FromWidget(splash.GetDlgItem(kSplashButton));
  ASSERT_NE(button, nullptr);
  // The button carries the picture, so it must cover the window's whole client area.
  EXPECT_EQ(button->GetClientRect(), splash.GetClientRect());
  button->Invalidate();
  QImage picture = qui::Resources().Bitmap(kSplashBitmap);
  ASSERT_FALSE(picture.isNull());
  // The top-left corner of the picture lands on the top-left corner of the window.
  EXPECT_EQ(button->PixelBuffer()->pixel(0, 0), picture.pixel(0, 0));
  splash.DestroyWindow();
}

}  // namespace
}  // namespace quillarc
