// The drawings the user chose stay where they were put, in a real window on an X server of
// its own: a file that fails to open leaves the front drawing in front, tiles stay tiles
// after a vectorisation, a save that fails names the file and why (a full disk, a
// read-only place), a save at a FIFO or a dangling link is refused, the pages of a TIFF
// scanned at other resolutions lie on their ink, and the point-mode popup marks the mode
// the Insert key set.
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <set>

#include "qimaging/tiffpages.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"
#include "session_fixture.h"
#include "tiffhold/window_driver.h"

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

// Save As, Ctrl+S and Yes at the close question, at names that are no plain file: a FIFO
// (for a page and for a drawing) and a link leading nowhere are refused with a message
// naming the file and what it is, before anything is written: the FIFO stays, nothing
// appears where the link points and no temporary is left. A link to a drawing of the
// user's own is followed: that drawing is replaced and the link stays.
TEST_F(WindowSession, SavesRefuseNamesThatAreNoPlainFiles) {
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  TypeLine("10,10", "60,40");
  const fs::path outside = dir_.parent_path() / "outside";
  fs::create_directories(outside);
  ASSERT_EQ(mkfifo((dir_ / "pipe.tif").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe.rvx").c_str(), 0600), 0);
  fs::create_symlink(outside / "gone.rvx", dir_ / "gone.rvx");
  fs::create_symlink(outside / "gone.bmp", dir_ / "gone.bmp");
  std::set<fs::path> before = {dir_ / "pipe.tif", dir_ / "pipe.rvx", dir_ / "gone.rvx", dir_ / "gone.bmp"};
  const auto expectRefused = [&](const fs::path& target, const char* what) {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind(target.string() + "\nファイルを保存することができません\n", 0), 0u) << messages_[0];
    EXPECT_NE(messages_[0].find(what), std::string::npos) << messages_[0];
    for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_TRUE(before.count(entry.path())) << entry.path();
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.tif"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.rvx"));
  };
  const struct {
    const char* name;
    int filter;
    const char* what;
  } cases[] = {{"pipe.tif", 1, "名前付きパイプ（FIFO）です"},
               {"pipe.rvx", 3, "名前付きパイプ（FIFO）です"},
               {"gone.rvx", 3, "リンク先: " },
               {"gone.bmp", 11, "リンク先がありません"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    SaveAs((dir_ / c.name).string(), c.filter);
    expectRefused(dir_ / c.name, c.what);
  }

  // Saved as a drawing whose name then becomes a FIFO: Ctrl+S, and Yes at the question on
  // closing, are refused and the drawing stays open.
  const fs::path plan = dir_ / "plan.rvx";
  before.insert(plan);
  messages_.clear();
  SaveAs(plan.string(), 3);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  fs::remove(plan);
  ASSERT_EQ(mkfifo(plan.c_str(), 0600), 0);
  TypeLine("10,40", "60,10");
  Xdo("key ctrl+s");
  Wait(300);
  expectRefused(plan, "名前付きパイプ（FIFO）です");
  // Yes, then Cancel when the question comes again after the refusal.
  messages_.clear();
  int questions = 0;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    if (text.find(" 図面は\n") == std::string::npos) messages_.push_back(text);
    return text.find(" 図面は\n") == std::string::npos ? qui::IDOK : ++questions == 1 ? qui::IDYES : qui::IDCANCEL;
  });
  Pick(qui::ID_FILE_CLOSE);
  EXPECT_EQ(questions, 2);
  expectRefused(plan, "名前付きパイプ（FIFO）です");
  EXPECT_EQ(Active(), doc);
  EXPECT_TRUE(fs::is_fifo(plan));

  // A link to the user's own drawing: Save As over it replaces the drawing, the link stays.
  fs::remove(plan);
  { std::ofstream(outside / "own.rvx") << "old"; }
  fs::create_symlink(outside / "own.rvx", dir_ / "own.rvx");
  messages_.clear();
  SaveAs((dir_ / "own.rvx").string(), 3);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(fs::is_symlink(dir_ / "own.rvx"));
  EXPECT_GT(fs::file_size(outside / "own.rvx"), 3u);
  doc->SetModifiedFlag(0);
}

// A page 2 in by 1.5 in at x by y dpi with a block from (0.5, 0.25) in to (1, 0.5) in.
void WriteBlockPage(const std::string& path, double x, double y) {
  PageBitmap page;
  const int width = static_cast<int>(2 * x), height = static_cast<int>(1.5 * y);
  page.Reset(width, height, x, y);
  for (int row = static_cast<int>(y / 4); row < static_cast<int>(y / 2); ++row)
    for (int col = static_cast<int>(x / 2); col < static_cast<int>(x); ++col)
      page.Row(row)[col / 8] |= static_cast<std::uint8_t>(0x80 >> (col % 8));
  ASSERT_TRUE(WriteTiffFile(path.c_str(), &page.info, page.bits.data(), x, y, 4, 0));
}

// The box of a page's black pixels: left, top, right, bottom (inclusive).
std::array<int, 4> InkBox(rastImage image) {
  std::array<int, 4> box{1 << 30, 1 << 30, -1, -1};
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const gPoint p{static_cast<double>(x), static_cast<double>(y)};
      if (!rastPixelIsBlack(image, &p)) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  return box;
}

// A TIFF of three pages scanned at 400 dpi, 200 dpi and 400 x 200 dpi, each with the same
// block on the paper. File > Open with Yes (every page a layer): each page is measured at
// page 1's resolution, so every block lies where page 1's does. With No the page selector
// opens page 3 alone: at its own resolutions, the block and the page keep their size. A
// page that gives one resolution axis only is taken at it both ways.
TEST_F(WindowSession, PagesOfOtherResolutionsLieOnTheirInk) {
  ASSERT_NE(NewDrawing(), nullptr);
  const std::string path = (dir_ / "mixed.tif").string();
  WriteBlockPage(path, 400, 400);
  WriteBlockPage((dir_ / "p2.tif").string(), 200, 200);
  WriteBlockPage((dir_ / "p3.tif").string(), 400, 200);
  ASSERT_TRUE(qimaging::AppendTiffPages(path, (dir_ / "p2.tif").string(), 1, 1));
  ASSERT_TRUE(qimaging::AppendTiffPages(path, (dir_ / "p3.tif").string(), 1, 1));
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{path, 1};
  });
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages_.push_back(text);
    return qui::IDYES;
  });
  Pick(qui::ID_FILE_OPEN);
  ASSERT_EQ(messages_.size(), 1u);  // the question whether to open every page
  CImgPDoc* all = Active();
  ASSERT_EQ(all->LayerCount(), 3);
  const std::array<int, 4> block{200, 100, 399, 199};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    double w = 0, h = 0, x = 0, y = 0;
    all->Layer(i)->GetImageSize(&w, &h);
    all->Layer(i)->GetResolution(&x, &y);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 400);
    const std::array<int, 4> ink = InkBox(all->Layer(i)->m_image);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ink[k], block[k], 2) << k;
  }
  Pick(qui::ID_FILE_CLOSE);

  messages_.clear();
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages_.push_back(text);
    return qui::IDNO;
  });
  {
    tiffhold::testing::WindowDriver choose("frmPageSelectLoad", [&](QDialog* w) {
      tiffhold::testing::ShowPage(w, 3);
      tiffhold::testing::Click(w, "cmdOpen");
    });
    Pick(qui::ID_FILE_OPEN);
    EXPECT_TRUE(choose.Acted());
  }
  CImgPDoc* one = Active();
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->LayerCount(), 1);
  EXPECT_EQ(one->m_dpiX, 400);
  EXPECT_EQ(one->m_dpiY, 200);
  CDPoint size;
  one->GetLayerSizeMm(&size);
  EXPECT_NEAR(size.x, 50.8, 0.1);
  EXPECT_NEAR(size.y, 38.1, 0.1);
  const std::array<int, 4> ink = InkBox(one->Layer(0)->m_image);
  EXPECT_EQ(ink, (std::array<int, 4>{200, 50, 399, 99}));
  EXPECT_EQ(messages_.size(), 1u) << messages_.back();

  // A page tagged 300 dpi across and 0 down, as a scanner's driver may leave it: it was
  // scanned at 300 dpi both ways and keeps its size on the paper.
  const std::string oneAxis = (dir_ / "one-axis.tif").string();
  PageBitmap blank;
  blank.Reset(600, 450, 300, 300);
  ASSERT_TRUE(WriteTiffFile(oneAxis.c_str(), &blank.info, blank.bits.data(), 300, 0, 4, 0));
  messages_.clear();
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{oneAxis, 1};
  });
  Pick(qui::ID_FILE_OPEN);
  CImgPDoc* scanned = Active();
  ASSERT_NE(scanned, one);
  EXPECT_EQ(scanned->m_dpiX, 300);
  EXPECT_EQ(scanned->m_dpiY, 300);
  scanned->GetLayerSizeMm(&size);
  EXPECT_NEAR(size.x, 50.8, 0.1);
  EXPECT_NEAR(size.y, 38.1, 0.1);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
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
