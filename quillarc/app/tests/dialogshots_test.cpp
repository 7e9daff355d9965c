// Every dialog template shown as the program shows it, and the main frame's toolbars, in
// real windows on an X server of their own (Xvfb), at the scale QT_SCALE_FACTOR sets
// (CTest runs this program at 100 % and at 200 %). Each window is photographed into the
// build's "artefacts/dialogs/<percent>" folder and its layout is read back from the
// widgets: no control outside its dialog, none over another, no text cut by its control;
// every toolbar button shown whole within its bar.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QToolBar>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "dialog_geometry.h"
#include "qbase/test_home.h"
#include "qui/app.h"
#include "qui/dialog.h"
#include "qui/resources.h"
#include "qui/test_app.h"
#include "qui/xvfb_main.h"
#include "ui/framebars.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

double ScaleFactor() {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  return scale && *scale ? std::atof(scale) : 1.0;
}

fs::path ShotFolder() {
  const fs::path folder = fs::path(QUILLARCH_BUILD_DIR) / "artefacts" / "dialogs" /
                          std::to_string(static_cast<int>(std::lround(ScaleFactor() * 100)));
  fs::create_directories(folder);
  return folder;
}

// The widget as the screen shows it, at the scale's resolution.
void Photograph(QWidget* widget, const fs::path& file) {
  const QPixmap shot = widget->grab();
  EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), ScaleFactor());
  EXPECT_EQ(shot.width(), static_cast<int>(std::lround(widget->width() * ScaleFactor())));
  EXPECT_TRUE(shot.save(QString::fromStdString(file.string()))) << file;
}

void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(DialogShots, EveryTemplateIsPhotographedAndNoControlIsClippedOrCoversAnother) {
  ASSERT_GT(qui::testing::XvfbServer(), 0) << "no X server for the photographs (Xvfb failed to start)";
  qui::testing::TestApplication();
  ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui"));
  const fs::path folder = ShotFolder();
  const std::vector<unsigned> ids = qui::Resources().DialogIds();
  ASSERT_FALSE(ids.empty()) << "no dialog template was read";
  for (unsigned id : ids) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    qui::CDialog dialog(id);
    ASSERT_TRUE(dialog.Create(nullptr));
    QWidget* widget = dialog.GetWidget();
    widget->show();
    Wait(50);
    for (const std::string& fault : testing::LayoutFaults(widget)) ADD_FAILURE() << fault;
    Photograph(widget, folder / (std::to_string(id) + ".png"));
    dialog.DestroyWindow();
  }
}

// A frame with the program's bar set.
class BarFrame : public qui::CMDIFrameWnd {
 public:
  int OnCreate() override { return bars.Create(this, this, kBarNotifyMessage) ? 0 : -1; }
  qui::LRESULT OnMessage(unsigned message, qui::WPARAM wParam, qui::LPARAM lParam) override {
    if (message == kBarNotifyMessage) bars.AttachBarCombos(reinterpret_cast<CzvToolBar*>(wParam));
    return qui::CMDIFrameWnd::OnMessage(message, wParam, lParam);
  }
  CFrameBars bars;
};

// The toolkit lays the docked bars out; each keeps at least the bar's own one-row size.
TEST(DialogShots, EveryToolbarShowsEachButtonWholeWithinItsBar) {
  ASSERT_GT(qui::testing::XvfbServer(), 0) << "no X server for the photographs (Xvfb failed to start)";
  qui::testing::TestApplication();
  ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui"));
  qbase::testing::ScopedHome home;
  qui::CWinApp app("Quillarch");
  app.SetProfileFile(home.Folder("data") + "QLMASTER.INI");
  auto owned = std::make_unique<BarFrame>();
  BarFrame* frame = owned.get();
  ASSERT_TRUE(frame->LoadFrame(100));
  app.SetMainWnd(std::move(owned));
  frame->GetWidget()->resize(1200, 800);
  frame->ShowWindow(qui::SW_SHOW);
  Wait(300);
  Photograph(frame->GetWidget(), ShotFolder() / "toolbars.png");
  CzvToolBarManager* manager = frame->bars.Manager();
  int shown = 0;
  for (int b = 0; b < manager->BarCount(); ++b) {
    CzvToolBar* bar = manager->GetBar(b);
    QToolBar* toolbar = bar->ToolBar();
    if (bar->IsPopup() || !toolbar || !toolbar->isVisible()) continue;
    ++shown;
    SCOPED_TRACE("toolbar " + std::to_string(bar->BarId()));
    const bool horizontal = toolbar->orientation() == Qt::Horizontal;
    const qui::CSize fixed = bar->CalcFixedLayout(false, horizontal);
    EXPECT_GE(horizontal ? toolbar->height() : toolbar->width(), horizontal ? fixed.cy : fixed.cx);
    std::vector<QRect> buttons;
    for (int i = 0; i < bar->ButtonCount(); ++i) {
      if (!bar->GetButtonId(i)) continue;
      QWidget* widget = bar->GetButtonWidget(i);
      ASSERT_NE(widget, nullptr) << i;
      EXPECT_TRUE(widget->isVisible()) << "button " << i << " is not shown";
      const QRect r = bar->GetButtonRect(i, false).ToQt();
      EXPECT_TRUE(bar->GetWidget()->rect().contains(r)) << "button " << i << " reaches outside its bar";
      for (const QRect& other : buttons) EXPECT_FALSE(other.intersects(r)) << "button " << i << " covers another";
      buttons.push_back(r);
    }
  }
  EXPECT_GT(shown, 0) << "no toolbar was shown";
}

}  // namespace
}  // namespace quillarc

int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
