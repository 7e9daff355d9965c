// The program in a real window on an X server of its own (Xvfb): File > Open a scan,
// Edit > Vectorise All Raster, File > Save As a drawing, close it and open it again from
// the recent files; the figures and the raster come back. The window is photographed at
// each step into the build's "artefacts/app_session" folder. The pointer jump of the view
// moves the real pointer, and its own mouse move is not taken for the user's.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <filesystem>

#include "app/view.h"
#include "menu_fixture.h"
#include "qui/fileprompt.h"
#include "qui/xvfb_main.h"
#include "shapes_page.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kVectorizeAll = 33733;
constexpr int kEditMenu = 1;

class Session : public testing::MenuTest {
 protected:
  void SetUp() override {
    ASSERT_GT(qui::testing::XvfbServer(), 0) << "no X server for the session (Xvfb failed to start)";
    MenuTest::SetUp();
    artefacts_ = fs::path(QUILLARCH_BUILD_DIR) / "artefacts" / "app_session";
    fs::create_directories(artefacts_);
  }
  void TearDown() override {
    qui::SetFileChoiceAnswer(nullptr);
    MenuTest::TearDown();
  }
  static void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // The screen as the X server shows it.
  void Photograph(const char* name) {
    Wait(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(QString::fromStdString((artefacts_ / name).string()))) << name;
  }
  CImgPView* View() const { return dynamic_cast<CImgPView*>(Frame()->GetActiveView()); }

  fs::path artefacts_;
};

TEST_F(Session, OpenVectoriseSaveAndReopen) {
  const std::string page = testing::RenderShapesPage(dir_);
  ASSERT_FALSE(page.empty()) << testing::kShapesPageNeeds;
  Start();
  Frame()->ShowWindow(qui::SW_SHOWMAXIMIZED);
  Wait(300);
  const std::string drawing = (dir_ / "shapes.rvx").string();
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt& prompt) -> std::optional<qui::FileChoice> {
    if (prompt.save) return qui::FileChoice{drawing, 3};
    return qui::FileChoice{page, 1};
  });
  Pick(qui::ID_FILE_OPEN);
  CImgPDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(testing::PixelText(doc->Layer(0)->m_image).empty());
  Photograph("1-opened.png");

  Pick(kVectorizeAll, kEditMenu);
  const auto figures = testing::FigureRecords(doc->m_figures);
  // The rectangle's four sides and the circle at least.
  EXPECT_GE(figures.size(), 5u);
  const std::string raster = testing::PixelText(doc->Layer(0)->m_image);
  Photograph("2-vectorised.png");

  Pick(qui::ID_FILE_SAVE_AS);
  ASSERT_TRUE(fs::exists(drawing));
  Pick(qui::ID_FILE_CLOSE);
  ASSERT_EQ(Active(), nullptr);
  Pick(qui::ID_FILE_MRU_FILE1);
  doc = Active();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetPathName(), drawing);
  EXPECT_EQ(testing::FigureRecords(doc->m_figures), figures);
  EXPECT_EQ(testing::PixelText(doc->Layer(0)->m_image), raster);
  Photograph("3-reopened.png");
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A command records the mouse moves the view hands on.
class MoveRecorder : public testing::IdCommand {
 public:
  int OnMouseMove(unsigned, qui::CPoint p, CImgPView*) override {
    moves.push_back(p);
    return 1;
  }
  std::vector<qui::CPoint> moves;
};

TEST_F(Session, APointerJumpMovesThePointerAndIsNotTheUsersMove) {
  Start();
  Frame()->ShowWindow(qui::SW_SHOWMAXIMIZED);
  Pick(qui::ID_FILE_NEW);
  Wait(300);
  CImgPView* view = View();
  ASSERT_NE(view, nullptr);
  CImgPDoc* doc = Active();
  MoveRecorder recorder;
  recorder.id = 33451;
  doc->m_cmdManager.m_main = &recorder;
  qui::CPoint screen;
  view->SetCursorToClientPoint({120, 90}, &screen);
  Wait(300);
  const QPoint expected = view->GetWidget()->mapToGlobal(QPoint(120, 90));
  EXPECT_EQ(QCursor::pos(), expected);
  EXPECT_EQ(std::pair(screen.x, screen.y), std::pair(expected.x(), expected.y()));
  for (const qui::CPoint& p : recorder.moves) EXPECT_FALSE(p.x == 120 && p.y == 90) << "the jump's move was handed on";
  doc->m_cmdManager.m_main = nullptr;
}

}  // namespace
}  // namespace quillarc

int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
