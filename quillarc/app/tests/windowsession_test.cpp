// The drawings the user chose stay where they were put, in a real window on an X server of
// its own: a file that fails to open leaves the front drawing in front, tiles stay tiles
// after a vectorisation, a save that fails names the file and why (a full disk, a
// read-only place), and the point-mode popup marks the mode the Insert key set.
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QTimer>
#include <unistd.h>

#include <fstream>

#include "rastkit/rastkit.h"
#include "session_fixture.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

class WindowSession : public Session {
 protected:
  const char* ArtefactFolder() const override { return "app_windowsession"; }
  void TearDown() override {
    Session::TearDown();
    for (const fs::path& mount : mounts_) std::system(("umount -l '" + mount.string() + "'").c_str());
  }
  CImgPDoc* Front() const { return dynamic_cast<CImgPDoc*>(Frame()->GetActiveDocument()); }
  static void Activate(CImgPDoc* doc) {
    if (auto* frame = dynamic_cast<qui::CMDIChildWnd*>(doc->Views().front()->GetParentFrame())) frame->MDIActivate();
    Wait(200);
  }
  // A small file system of its own at dir (only as root); false where none can be made.
  bool MountSmallDisk(const fs::path& dir, const char* size) {
    fs::create_directories(dir);
    if (geteuid() != 0) return false;
    if (std::system(("mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + dir.string() + "'").c_str()) != 0)
      return false;
    mounts_.push_back(dir);
    return true;
  }
  std::vector<fs::path> mounts_;
};

// A text file and a cut TIFF fail to open; the drawing the user had in front stays there.
TEST_F(WindowSession, AFailedOpenKeepsTheFrontDrawing) {
  CImgPDoc* first = NewDrawing();
  ASSERT_NE(first, nullptr);
  Pick(qui::ID_FILE_NEW);
  Wait(300);
  CImgPDoc* second = Active();
  ASSERT_NE(second, first);
  Pick(qui::ID_FILE_NEW);
  Wait(300);
  Activate(first);
  ASSERT_EQ(Front(), first);
  const std::string text = (dir_ / "notes.tif").string();
  std::ofstream(text) << "not a picture\n";
  const std::string page = testing::RenderShapesPage(dir_);
  ASSERT_FALSE(page.empty()) << testing::kShapesPageNeeds;
  const std::string cut = (dir_ / "cut.tif").string();
  fs::copy_file(page, cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  for (const std::string& path : {text, cut}) {
    SCOPED_TRACE(path);
    messages_.clear();
    qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
      return qui::FileChoice{path, 1};
    });
    Pick(qui::ID_FILE_OPEN);
    Wait(200);
    EXPECT_FALSE(messages_.empty()) << "the failure was not reported";
    EXPECT_EQ(DocumentCount(), 3u);
    EXPECT_EQ(Front(), first);
  }
}

// 並べて表示, then a vectorisation in one tile and an undo in another chosen from the
// Window menu: every drawing keeps its tile and none comes up maximised behind them.
TEST_F(WindowSession, TilesStayAfterVectorisingAndUndo) {
  const std::string page = testing::RenderShapesPage(dir_);
  ASSERT_FALSE(page.empty()) << testing::kShapesPageNeeds;
  CImgPDoc* blank = NewDrawing();
  ASSERT_NE(blank, nullptr);
  TypeLine("40,150", "160,150");
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{page, 1};
  });
  Pick(qui::ID_FILE_OPEN);
  CImgPDoc* scan = Active();
  ASSERT_NE(scan, blank);
  ASSERT_TRUE(Frame()->SendCommand(qui::ID_WINDOW_TILE_HORZ));
  Wait(300);
  QMdiArea* area = Frame()->MdiArea();
  std::vector<QRect> tiles;
  for (QMdiSubWindow* window : area->subWindowList()) {
    ASSERT_FALSE(window->isMaximized());
    tiles.push_back(window->geometry());
  }
  ASSERT_EQ(tiles.size(), 2u);
  const auto expectTiles = [&](const char* after) {
    std::size_t i = 0;
    for (QMdiSubWindow* window : area->subWindowList()) {
      EXPECT_TRUE(window->isVisible()) << after;
      EXPECT_FALSE(window->isMaximized()) << after;
      if (i < tiles.size()) EXPECT_EQ(window->geometry(), tiles[i++]) << after;
    }
  };
  Activate(scan);
  Pick(kVectorizeAll, kEditMenu);
  ASSERT_GT(scan->m_figures.GetCount(), 0);
  Wait(300);
  expectTiles("vectorising");
  Photograph("1-tiles-after-vectorising.png");
  Activate(blank);
  Xdo("key ctrl+z");
  Wait(300);
  expectTiles("undo");
  blank->SetModifiedFlag(0);
  scan->SetModifiedFlag(0);
}

// A save that runs out of disk midway and Ctrl+S into a read-only place: each message
// names the file and the reason.
TEST_F(WindowSession, FailedSavesNameTheFileAndTheReason) {
  const fs::path full = dir_ / "full", locked = dir_ / "locked";
  if (!MountSmallDisk(full, "64k") || !MountSmallDisk(locked, "16m"))
    GTEST_SKIP() << "a small file system is mounted only by root";
  // One page of the small disk stays free: the drawing does not fit.
  {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 15 && filler; ++i) filler << block;
  }
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  // A noisy page: no compression makes it small.
  rastImage image = doc->Layer(0)->m_image;
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  for (int r = 0; r < h; ++r)
    for (int c = (r * 7) % 5; c < w; c += 5) rastSetRowRun(image, r, c, c, 1);
  doc->Layer(0)->m_empty = 0;
  std::string target;
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{target, 3};
  });
  target = (full / "plan.rvx").string();
  messages_.clear();
  Pick(qui::ID_FILE_SAVE_AS);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(target), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("ファイルを保存することができません"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("ディスクの空き容量が不足しています。"), std::string::npos) << messages_[0];

  // Saved into a place that then turns read-only; Ctrl+S there.
  target = (locked / "plan.rvx").string();
  messages_.clear();
  Pick(qui::ID_FILE_SAVE_AS);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  ASSERT_EQ(std::system(("mount -o remount,ro '" + locked.string() + "'").c_str()), 0);
  TypeLine("10,10", "60,40");
  Xdo("key ctrl+s");
  Wait(300);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(target), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("ファイルは上書き禁止ファイルです"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("読み取り専用の場所には書き込めません。"), std::string::npos) << messages_[0];
  doc->SetModifiedFlag(0);
}

// 自由点 chosen in the ﾎﾟｲﾝﾄﾓｰﾄﾞ popup, then Insert twice: the popup's mark stands on the
// mode Insert reached (自由点, 既存点, 交点), as the menu shows it.
TEST_F(WindowSession, ThePointModePopupMarksTheModeInsertReached) {
  constexpr int kOptionMenu = 5;
  constexpr unsigned kFreePoint = 33040, kOnElement = 33043;
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  Pick(kFreePoint, kOptionMenu);
  const auto marked = [&] {
    app_->OnIdle(0);
    std::vector<unsigned> on;
    for (unsigned id = kFreePoint; id <= kOnElement; ++id)
      if (Item(id, kOptionMenu)->isChecked()) on.push_back(id);
    return on;
  };
  EXPECT_EQ(marked(), std::vector<unsigned>{kFreePoint});
  Xdo("key Insert");
  Xdo("key Insert");
  EXPECT_EQ(marked(), std::vector<unsigned>{kFreePoint + 2});
  EXPECT_EQ(PointMode(), 4);
  PointMode() = 2;
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A context menu that does not fit below the pointer opens above it on the pointer's
// screen; one too tall for either side ends at the screen's bottom edge, not at its top.
TEST_F(WindowSession, AContextMenuThatDoesNotFitBelowOpensAbove) {
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  QWidget* window = Frame()->GetWidget()->window();
  window->showNormal();
  Wait(200);
  // A line across the view 30 pixels above its bottom edge, picked in vector selection.
  const qui::CRect client = View()->GetClientRect();
  CDPoint left, right;
  View()->ClientToWorld({client.Width() / 4, client.Height() - 30}, &left);
  View()->ClientToWorld({client.Width() * 3 / 4, client.Height() - 30}, &right);
  CDPoint size;
  doc->GetLayerSizeMm(&size);
  const auto typed = [&](CDPoint p) { return std::to_string(p.x) + "," + std::to_string(size.y - p.y); };
  TypeLine(typed(left), typed(right));
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  Xdo("key Escape");
  ASSERT_TRUE(Command(33486));  // vector selection
  Wait(200);
  const CDPoint on{(left.x + right.x) / 2, left.y};
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The pointer 15 pixels above the screen's bottom edge, then half way down.
  for (const int pointerY : {area.bottom() - 15, area.top() + area.height() / 2}) {
    SCOPED_TRACE(pointerY);
    // The window moved until the line lies at that height on the screen.
    const int lineY = View()->GetWidget()->mapToGlobal(QPoint(0, client.Height() - 30)).y();
    window->move(window->x(), window->y() + pointerY - lineY);
    Wait(300);
    Xdo(MoveTo({on.x + 10, on.y - 10}));
    ClickAt(on);
    ASSERT_EQ(doc->m_selection.m_total, 1);
    QRect shown;
    QScreen* screen = nullptr;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        shown = menu->geometry();
        screen = menu->screen();
        menu->close();
      }
    });
    probe.start();
    RightClickAt(on);
    WaitFor([&] { return !shown.isEmpty(); }, 5000);
    probe.stop();
    ASSERT_FALSE(shown.isEmpty()) << "no context menu";
    const QPoint pointer = QCursor::pos();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen, QGuiApplication::screenAt(pointer));
    EXPECT_TRUE(screen->geometry().contains(shown)) << "the menu leaves its screen";
    const int top =
        pointer.y() - shown.height() >= area.top() ? pointer.y() - shown.height() : area.bottom() - shown.height() + 1;
    EXPECT_NEAR(shown.top(), top, 2) << "pointer at " << pointer.y() << ", menu " << shown.height() << " tall";
  }
  doc->SetModifiedFlag(0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
}  // namespace quillarc

int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
