// A drawing session in a real window: the program's window shown on an X server of its own
// (Xvfb), the mouse driven through the X server by xdotool, so every click goes through the
// windowing system as a user's does. Commands are taken the way their menu items take them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_fixture.h"
#include "qui/fileprompt.h"
#include "qui/xvfb_main.h"

namespace quillarc::testing {
namespace {

class Session : public CommandTest {
 protected:
  void SetUp() override {
    ASSERT_GT(qui::testing::XvfbServer(), 0) << "no X server for the session (Xvfb failed to start)";
    CommandTest::SetUp();
    frame_->ShowWindow(qui::SW_SHOWMAXIMIZED);
    Wait(500);
  }
  // Lets the program handle what the X server delivers.
  static void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // xdotool with its arguments; the program handles the events before it goes on.
  static void Xdo(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Wait(150);
  }
  // The screen position of a world point of the view.
  std::string Screen(CDPoint world) {
    const QPoint p = view_->GetWidget()->mapToGlobal(QPoint(Client(world).x, Client(world).y));
    return std::to_string(p.x()) + " " + std::to_string(p.y());
  }
  void ClickAt(CDPoint world) { Xdo("mousemove --sync " + Screen(world) + " click 1"); }
  void DragAt(CDPoint from, CDPoint to) {
    Xdo("mousemove --sync " + Screen(from) + " mousedown 1");
    Xdo("mousemove --sync " + Screen({(from.x + to.x) / 2, (from.y + to.y) / 2}));
    Xdo("mousemove --sync " + Screen(to));
    Xdo("mouseup 1");
  }
};

TEST_F(Session, DrawSelectMoveUndoSaveAndReopen) {
  // A line, a circle and an open polyline of three vertices, drawn with the mouse.
  ASSERT_TRUE(Command(33521));
  ClickAt({60, 60});
  ClickAt({160, 60});
  ASSERT_TRUE(Command(33541));
  ClickAt({220, 120});
  ClickAt({250, 120});
  ASSERT_TRUE(Command(33528));
  ClickAt({60, 200});
  ClickAt({120, 240});
  ClickAt({180, 200});
  Type("");  // an empty bar finishes the polyline
  const std::vector<std::string> drawn = Figures();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0], LineText(At({60, 60}), At({160, 60})));

  // All three selected by a window, then moved by dragging inside the tracker's frame.
  ASSERT_TRUE(Command(33457));
  DragAt({30, 30}, {300, 280});
  ASSERT_EQ(doc_->m_selection.m_total, 3);
  const CDPoint start = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0))->m_start;
  ASSERT_TRUE(Command(33389));
  DragAt({120, 150}, {190, 120});
  // The line went with the mouse, to within a screen pixel.
  const std::vector<std::string> moved = Figures();
  const CDPoint end = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0))->m_start;
  const CDPoint mouse{At({190, 120}).x - At({120, 150}).x, At({190, 120}).y - At({120, 150}).y};
  const double pixel = view_->PixelsToWorld(1);
  EXPECT_NEAR(end.x - start.x, mouse.x, 2 * pixel);
  EXPECT_NEAR(end.y - start.y, mouse.y, 2 * pixel);

  // Undo: the figures are as drawn. The history keeps one step, so a second undo is not offered.
  ASSERT_TRUE(Command(57643));
  EXPECT_EQ(Figures(), drawn);
  EXPECT_FALSE(Command(57643));
  EXPECT_NE(moved, drawn);

  // Saved and opened again: the figures are as they were left.
  const std::string path = (home_.root() / "session.rvx").string();
  qui::SetFilePromptAnswer([&](const qui::FilePrompt&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(Command(qui::ID_FILE_SAVE_AS));
  ASSERT_TRUE(std::filesystem::exists(path));
  qui::SetFilePromptAnswer(nullptr);
  doc_->SetModifiedFlag(0);
  frame_->SendCommand(qui::ID_FILE_CLOSE);
  Wait(100);
  doc_ = dynamic_cast<CImgPDoc*>(app_->OpenDocumentFile(path.c_str()));
  ASSERT_NE(doc_, nullptr);
  EXPECT_EQ(Figures(), drawn);
}

}  // namespace
}  // namespace quillarc::testing

// Runs the tests against an X server of their own.
int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
