// A drawing session in a real window: the program's window shown on an X server of its own
// (Xvfb), the mouse driven through the X server by xdotool, so every click goes through the
// windowing system as a user's does. Commands are taken the way their menu items take them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QPushButton>
#include <cmath>

#include "command_fixture.h"
#include "figures/figfill.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "qui/fileprompt.h"
#include "qui/xvfb_main.h"
#include "ui/cmdlinebar.h"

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
  // Save As through the menu under the name, the window closed, the file opened again:
  // doc_ is the reopened drawing (null when it did not open).
  void SaveAndReopen(const char* name) {
    const std::string path = (home_.root() / name).string();
    qui::SetFilePromptAnswer([&](const qui::FilePrompt&) -> std::optional<std::string> { return path; });
    const bool saved = Command(qui::ID_FILE_SAVE_AS);
    qui::SetFilePromptAnswer(nullptr);
    if (!saved || !std::filesystem::exists(path)) {
      ADD_FAILURE() << "not saved: " << path;
      doc_ = nullptr;
      return;
    }
    doc_->SetModifiedFlag(0);
    frame_->SendCommand(qui::ID_FILE_CLOSE);
    Wait(100);
    doc_ = dynamic_cast<CImgPDoc*>(app_->OpenDocumentFile(path.c_str()));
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
  SaveAndReopen("session.rvx");
  ASSERT_NE(doc_, nullptr);
  EXPECT_EQ(Figures(), drawn);
}

// A scan of a rectangle whose left side stops 4 mm short of the bottom and of a line broken
// by a 4 mm gap, rendered from a drawing (y up) into a 150 x 100 mm page at 200 dpi: page
// mm are about (5 + x, 95 - y). The vectorised scan is mended as a drafter would: the
// broken line joined, the open corner closed by moving the side's end past the bottom,
// the rectangle hatched; saved and opened again, the drawing is as it was left.
TEST_F(Session, VectorisedScanMendedByJoinEndPointMoveAndHatch) {
  const std::filesystem::path dxf = home_.root() / "broken.dxf", tif = home_.root() / "broken.tif";
  const std::string make =
      "/usr/bin/python3 -c \"import ezdxf,sys\n"
      "d=ezdxf.new(); m=d.modelspace()\n"
      "for a,b in [((0,0),(60,0)),((60,0),(60,40)),((60,40),(0,40)),((0,40),(0,4)),"
      "((80,90),(110,90)),((114,90),(140,90))]: m.add_line(a,b)\n"
      "d.saveas(sys.argv[1])\" " +
      dxf.string() + " && /usr/bin/python3 " QUILLARCH_SOURCE_DIR "/tools/drawingfile/render_scan.py " + dxf.string() +
      " " + tif.string() + " --mm 150 100";
  ASSERT_EQ(std::system(make.c_str()), 0)
      << "the scan generator failed: scripts/setup installs python3-ezdxf, python3-pil and libtiff-tools";
  ASSERT_TRUE(app_->OpenDrawing(tif.string()));
  Wait(300);
  doc_ = GetActiveDrawing();
  ASSERT_NE(doc_, nullptr);
  view_ = dynamic_cast<CImgPView*>(doc_->Views().front());
  ConvertSetting().mode = 0;
  ASSERT_TRUE(Command(33733));  // vectorise the whole page
  Wait(300);
  // The lines found near a page point, with their ends.
  auto linesNear = [&](CDPoint p, double within) {
    std::vector<const CFigLine*> out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
      if (auto* line = dynamic_cast<const CFigLine*>(doc_->m_figures.GetAt(i)))
        for (CDPoint end : {line->m_start, line->m_end})
          if (std::hypot(end.x - p.x, end.y - p.y) < within) {
            out.push_back(line);
            break;
          }
    return out;
  };
  ASSERT_EQ(linesNear({115, 5}, 1.5).size(), 1u) << ::testing::PrintToString(Figures());
  ASSERT_EQ(linesNear({119, 5}, 1.5).size(), 1u) << ::testing::PrintToString(Figures());
  ASSERT_EQ(linesNear({5, 91}, 1.5).size(), 1u) << ::testing::PrintToString(Figures());
  const int vectorised = doc_->m_figures.GetCount();

  // The two pieces become one line over the gap.
  ASSERT_TRUE(Command(33761));
  ClickAt({113, 5});
  ClickAt({121, 5});
  ASSERT_EQ(doc_->m_figures.GetCount(), vectorised - 1);
  const std::vector<const CFigLine*> joined = linesNear({85, 5}, 1.5);
  ASSERT_EQ(joined.size(), 1u) << ::testing::PrintToString(Figures());
  EXPECT_NEAR(std::abs(joined[0]->m_end.x - joined[0]->m_start.x), 60, 1.5);

  // The joined line stays selected, and the end-point move would take it: a click on
  // nothing with the object selection lets it go. Then the side's loose end is moved 1 mm
  // past the bottom line (inwards: the found lines end where their strokes do), which closes
  // the outline.
  ASSERT_TRUE(Command(33457));
  ClickAt({100, 40});
  ASSERT_EQ(doc_->m_selection.m_total, 0);
  ASSERT_TRUE(Command(33744));
  ClickAt({5, 90});
  ClickAt({7, 96});
  const std::vector<const CFigLine*> side = linesNear({7, 96}, 1.0);
  ASSERT_EQ(side.size(), 1u) << ::testing::PrintToString(Figures());
  EXPECT_NEAR(std::max(side[0]->m_start.y, side[0]->m_end.y), 96, 2 * view_->PixelsToWorld(1));

  // The rectangle hatched from a point inside it.
  ASSERT_TRUE(Command(33611));
  ClickAt({35, 75});
  auto* finish = qobject_cast<QPushButton*>(frame_->Bars().CmdLineBar().OptionControl(108));
  ASSERT_NE(finish, nullptr) << ::testing::PrintToString(Figures());
  finish->click();
  Wait(200);
  ASSERT_EQ(doc_->m_figures.GetCount(), vectorised);
  const auto* fill = dynamic_cast<const CFigFill*>(doc_->m_figures.GetAt(vectorised - 1));
  ASSERT_NE(fill, nullptr);
  ASSERT_EQ(fill->GetRegionCount(), 1);
  CBBox box;
  ASSERT_TRUE(fill->GetExtent(&box));
  EXPECT_NEAR(box.minx, 5, 1.5);
  EXPECT_NEAR(box.maxx, 65, 1.5);
  EXPECT_NEAR(box.miny, 55, 1.5);
  EXPECT_NEAR(box.maxy, 95, 1.5);

  // Saved and opened again: the mended drawing as it was left.
  const std::vector<std::string> mended = Figures();
  SaveAndReopen("mended.rvx");
  ASSERT_NE(doc_, nullptr);
  EXPECT_EQ(Figures(), mended);
  ASSERT_NE(dynamic_cast<const CFigFill*>(doc_->m_figures.GetAt(vectorised - 1)), nullptr);
}

// A text keeps the length it was stored with in a face this machine lacks (the lettering of a
// drawing made elsewhere): the view draws its characters stretched or narrowed to its box.
TEST_F(Session, ATextInAMissingFaceIsDrawnOverItsStoredLength) {
  TextFontEntry face;
  std::strcpy(face.faceName, "NoSuchLetteringFace");
  const int font = TextFontTable().FindOrAdd(face);
  const CDPoint at{40, 150};
  const double height = 30;
  for (double width : {250.0, 50.0}) {
    SCOPED_TRACE(width);
    auto* text = new CFigText;
    text->m_text = "ABCD1234";
    text->m_fontIndex = font;
    text->m_position = at;
    text->m_direction = CDPoint(1, 0);
    text->m_height = height;
    text->m_width = width;
    doc_->m_figures.SetCount(0);
    doc_->m_figures.AddFigure(text);
    doc_->UpdateAllViews(nullptr);
    Wait(300);
    const QImage view = Pixels();
    const qui::CPoint left = Client(at), right = Client({at.x + width, at.y}), top = Client({at.x, at.y - height});
    const QRgb paper = view.pixel(left.x, top.y - 10);
    // Ink in a band around the box: its first and last columns.
    int first = view.width(), last = -1;
    for (int y = std::max(top.y - 5, 0); y <= std::min(left.y + 5, view.height() - 1); ++y)
      for (int x = std::max(left.x - 15, 0); x <= std::min(right.x + 15, view.width() - 1); ++x)
        if (view.pixel(x, y) != paper) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_GE(last, 0) << "no text drawn";
    EXPECT_NEAR(first, left.x, 2);
    EXPECT_NEAR(last, right.x, 3);
  }
}

}  // namespace
}  // namespace quillarc::testing

// Runs the tests against an X server of their own.
int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
