// The File menu end to end, through its menu items: open a scan, save it as a drawing,
// close it, open it again from the recent files.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <filesystem>

#include "app/app.h"
#include "app/drawingfile.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "app_fixture.h"
#include "menu_fixture.h"
#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "rastkit/tiffwriter.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

// The scan the generator renders from a drawing of the DXF library.
constexpr const char* kLibraryDrawing = "/usr/share/librecad/library/elektro/relay-iso/Relay.dxf";

// Works through the menus: Pick chooses an item by its command id, Item looks one up and gives
// null when the current menu lacks it. File dialogs are answered by a function that each test
// installs.
class FileMenu : public testing::MenuTest {
 protected:
  // The installed answer may hold references to locals of the test body, which are gone by now, so
  // it is cleared before the program is stopped.
  void TearDown() override {
    qui::SetFileChoiceAnswer(nullptr);
    Stop();
  }
  // Invalidates first so that the buffer is drawn afresh, and returns a deep copy that later
  // painting cannot change. The image is null when no drawing view is active.
  QImage ViewPicture() {
    auto* view = dynamic_cast<CImgPView*>(Frame()->GetActiveView());
    if (!view) return QImage();
    view->Invalidate();
    return view->PixelBuffer()->copy();
  }
};

TEST_F(FileMenu, ScanSavedAsDrawingOpensAgainFromTheRecentFiles) {
  ASSERT_TRUE(fs::exists(kLibraryDrawing)) << kLibraryDrawing << " is missing: scripts/setup installs librecad-data";
  const std::string scan = (dir_ / "relay.tif").string();
  QProcess render;
  render.start("/usr/bin/python3", {QString(QUILLARCH_SOURCE_DIR "/tools/drawingfile/render_scan.py"),
                                    QString(kLibraryDrawing), QString::fromStdString(scan), "--mm", "100", "70"});
  // Waits up to two minutes and also wants exit code 0, so a broken generator is reported here and
  // not as a failed open.
  ASSERT_TRUE(render.waitForFinished(120000) && render.exitCode() == 0)
      << "the scan generator failed: " << render.readAllStandardError().toStdString();

  Start();
  ASSERT_NE(Item(33302), nullptr);
  EXPECT_FALSE(Item(33302)->isEnabled());  // nothing to back up
  // One function serves both dialogs. The save name is given without an extension, and the check
  // for relay.rvx below shows that the program adds it.
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt& prompt) -> std::optional<qui::FileChoice> {
    if (prompt.save) return qui::FileChoice{(dir_ / "relay").string(), 3};
    return qui::FileChoice{scan, 1};
  });
  Pick(qui::ID_FILE_OPEN);
  CImgPDoc* doc = Active();
  // Prints the last message the program showed, if there was one, as the likely reason.
  ASSERT_NE(doc, nullptr) << (messages_.empty() ? "" : messages_.back());
  EXPECT_TRUE(Item(33302)->isEnabled());
  // Taken now because the document is gone after the close; the reopened one is compared with this
  // text.
  const std::string pixels = testing::PixelText(doc->Layer(0)->m_image);
  const QImage shown = ViewPicture();
  ASSERT_FALSE(shown.isNull());
  // The page's strokes reach the screen.
  int dark = 0;
  // Counts pixels with a grey value below 64 of 255. Without a minimum, two blank pictures would
  // pass the comparison at the end.
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 64;
  EXPECT_GT(dark, 100);

  Pick(qui::ID_FILE_SAVE_AS);
  const std::string drawing = (dir_ / "relay.rvx").string();
  ASSERT_EQ(doc->GetPathName(), drawing);
  ASSERT_TRUE(qbase::IsFile(drawing));
  Pick(qui::ID_FILE_CLOSE);
  ASSERT_EQ(Active(), nullptr);

  // The drawing is the first recent file, shown by its path.
  QAction* recent = Item(qui::ID_FILE_MRU_FILE1);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->text().toStdString(), "&1 " + drawing);
  Pick(qui::ID_FILE_MRU_FILE1);
  // Fetched again, since the old pointer died with the closed document.
  doc = Active();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetPathName(), drawing);
  EXPECT_EQ(testing::PixelText(doc->Layer(0)->m_image), pixels);
  EXPECT_EQ(ViewPicture(), shown);
  // The message is only evaluated when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(FileMenu, CloseAllStopsAtTheFirstCancelledQuestion) {
  Start();
  for (int i = 0; i < 3; ++i) Pick(qui::ID_FILE_NEW);
  ASSERT_EQ(app_->Templates().front()->DocumentCount(), 3u);
  // Makes each of the three drawings ask before it closes.
  for (qui::CDocument* document : app_->Templates().front()->Documents()) document->SetModifiedFlag(1);
  int asked = 0;
  // The first question gets No and that drawing closes, the second gets Cancel and stops the run,
  // and the third is never asked: 3 - 1 leaves 2 drawings.
  qui::SetMessageBoxAnswer(
      [&](const std::string&, const std::string&, unsigned) { return ++asked == 2 ? qui::IDCANCEL : qui::IDNO; });
  Pick(33301);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(app_->Templates().front()->DocumentCount(), 2u);
  // Also replaces the function that refers to the local counter.
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDNO; });
  Pick(33301);
  EXPECT_EQ(app_->Templates().front()->DocumentCount(), 0u);
  EXPECT_EQ(Item(33301), nullptr);  // the frame's own menu has no Close All
}

TEST_F(FileMenu, OpenedFilesTakeTheNextPlacesOfTheWindowCascade) {
  PageBitmap page;
  page.Reset(64, 48, 200, 200);
  std::vector<std::string> files;
  for (const char* name : {"one.tif", "two.tif"}) {
    files.push_back((dir_ / name).string());
    ASSERT_TRUE(WriteTiffFile(files.back().c_str(), &page.info, page.bits.data(), 200, 200, 4, 0));
  }
  Start();
  // Each open dialog takes the next name, so there must be no more opens than files.
  std::size_t next = 0;
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{files[next++], 1};
  });
  Pick(qui::ID_FILE_OPEN);
  Pick(qui::ID_FILE_OPEN);
  ASSERT_EQ(app_->Templates().front()->DocumentCount(), 2u);
  EXPECT_EQ(app_->m_childFrameCount, 2);
  // Shown maximised; restored, each lies one step (a caption and a frame) further down the
  // cascade, all of one size.
  const QSize area = Frame()->MdiArea()->viewport()->size();
  ASSERT_NE(Frame()->MdiArea()->activeSubWindow(), nullptr);
  EXPECT_TRUE(Frame()->MdiArea()->activeSubWindow()->isMaximized());
  std::vector<QRect> normal;
  // Creation order puts the first opened file in normal[0], whichever window is active.
  for (QMdiSubWindow* sub : Frame()->MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
    sub->showNormal();
    normal.push_back(sub->geometry());
  }
  ASSERT_EQ(normal.size(), 2u);
  // The step depends on the style's caption and frame, so it is measured from the second window.
  // With a step of 25 in an area of 800 by 600, both windows would have to be 800 - 75 - 1 = 724
  // wide and 600 - 75 - 1 = 524 high.
  const int d = normal[1].left();
  EXPECT_GT(d, 0);
  EXPECT_EQ(normal[0].topLeft(), QPoint(0, 0));
  EXPECT_EQ(normal[1].topLeft(), QPoint(d, d));
  for (const QRect& r : normal) EXPECT_EQ(r.size(), QSize(area.width() - 3 * d - 1, area.height() - 3 * d - 1));
}

TEST_F(FileMenu, ARecentFileThatIsGoneLeavesTheList) {
  Start();
  const std::string gone = (dir_ / "gone.rvx").string();
  // The file is never created; only its path is put into the list, as if it had been deleted
  // since.
  app_->RecentFileList()->Add(gone);
  Pick(qui::ID_FILE_MRU_FILE1);
  EXPECT_EQ(app_->RecentFileList()->Count(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  // With the list empty the placeholder shows, disabled.
  QAction* placeholder = Item(qui::ID_FILE_MRU_FILE1);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->isEnabled());
}

// A file that cannot be opened must not end the start: the frame is visible, no drawing is left
// behind, and the first message names the file.
TEST_F(FileMenu, ADamagedFileOnTheCommandLineIsNamedAndTheWindowStillOpens) {
  const std::string damaged = (dir_ / "damaged.rvx").string();
  ASSERT_TRUE(qbase::WriteFileSafely(damaged, "not a drawing at all"));
  Start({damaged});
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(Frame()->GetWidget()->isVisible());
  EXPECT_EQ(app_->Templates().front()->DocumentCount(), 0u);
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.front().find("damaged.rvx"), std::string::npos) << messages_.front();
}

}  // namespace
}  // namespace quillarc
