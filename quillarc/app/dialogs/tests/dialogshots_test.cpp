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
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "dialog_geometry.h"
#include "qbase/test_home.h"
#include "qui/app.h"
#include "qui/dialog.h"
#include "qui/filedialog.h"
#include "qui/msgbox.h"
#include "qui/propsheet.h"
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

// Every layout fault of the widget's controls, as failures of the test.
void ExpectLaidOut(QWidget* widget) {
  for (const std::string& fault : testing::LayoutFaults(widget)) ADD_FAILURE() << fault;
}

void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class DialogShots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(qui::testing::XvfbServer(), 0) << "no X server for the photographs (Xvfb failed to start)";
    qui::testing::TestApplication();
    ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui"));
  }
};

TEST_F(DialogShots, EveryTemplateIsPhotographedAndNoControlIsClippedOrCoversAnother) {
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
    ExpectLaidOut(widget);
    Photograph(widget, folder / (std::to_string(id) + ".png"));
    dialog.DestroyWindow();
  }
}

// A sheet that, once shown, shows each page in turn, photographs it and checks it lies
// whole inside the sheet, apart from the sheet's buttons, then cancels.
class InspectedSheet : public qui::CPropertySheet {
 public:
  using qui::CPropertySheet::CPropertySheet;
  bool OnInitDialog() override {
    QTimer::singleShot(0, [this] {
      QWidget* sheet = GetWidget();
      for (int i = 0; i < GetPageCount(); ++i) {
        SetActivePage(i);
        Wait(50);
        const std::string id = std::to_string(GetPage(i)->TemplateId());
        SCOPED_TRACE("page " + id);
        QWidget* page = GetPage(i)->GetWidget();
        if (!page) {
          ADD_FAILURE() << "the page has no window";
          continue;
        }
        const QRect placed(page->mapTo(sheet, QPoint(0, 0)), page->size());
        EXPECT_TRUE(sheet->rect().contains(placed)) << "the page reaches outside the sheet";
        for (QPushButton* button : sheet->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
          EXPECT_FALSE(button->geometry().intersects(placed)) << "a sheet button covers the page";
        ExpectLaidOut(page);
        Photograph(sheet, ShotFolder() / ("sheet-" + id + ".png"));
      }
      OnCancel();
    });
    return true;
  }
};

// The object panel's pages and the toolbar customising page, each shown in its sheet.
TEST_F(DialogShots, SheetsHoldTheirPagesWhole) {
  for (const auto& [caption, ids] : {std::pair<std::string, std::vector<unsigned>>{
                                         "ｵﾌﾞｼﾞｪｸﾄ", {1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050}},
                                     {"ﾕｰｻﾞｰ設定", {320}}}) {
    std::vector<std::unique_ptr<qui::CPropertyPage>> pages;
    InspectedSheet sheet(caption);
    for (unsigned id : ids) {
      pages.push_back(std::make_unique<qui::CPropertyPage>(id));
      sheet.AddPage(pages.back().get());
    }
    EXPECT_EQ(sheet.DoModal(nullptr), qui::IDCANCEL);
  }
}

// A save dialog with a panel of the program's controls below the toolkit's, inspected
// and photographed once shown, then cancelled.
class PanelFileDialog : public qui::CFileDialog {
 public:
  PanelFileDialog(const std::string& folder, unsigned panel)
      : qui::CFileDialog(false, folder + "*.rvx", "図面ﾌｧｲﾙ(*.rvx)|*.rvx||"), panel_(panel) {}

 protected:
  void OnInitDialog() override {
    if (panel_.CreatePage(GetDialog())) AddPanel(panel_.GetWidget());
    QTimer::singleShot(300, [this] {
      QWidget* dialog = GetDialog();
      QWidget* panel = panel_.GetWidget();
      if (!panel || !panel->isVisible()) {
        ADD_FAILURE() << "the panel is not shown";
        static_cast<QDialog*>(dialog)->reject();
        return;
      }
      EXPECT_TRUE(dialog->rect().contains(panel->geometry())) << "the panel reaches outside the dialog";
      for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != panel && other->isVisible() && !other->isWindow()) {
          EXPECT_FALSE(other->geometry().intersects(panel->geometry())) << qPrintable(other->objectName());
        }
      }
      ExpectLaidOut(panel);
      Photograph(dialog, ShotFolder() / ("file-" + std::to_string(panel_.TemplateId()) + ".png"));
      static_cast<QDialog*>(dialog)->reject();
    });
  }

 private:
  qui::CPropertyPage panel_;
};

TEST_F(DialogShots, FileDialogPanelsSitBelowTheToolkitsControls) {
  qbase::testing::ScopedHome home;  // an empty folder to show
  for (unsigned panel : {327u, 314u}) {
    SCOPED_TRACE("panel " + std::to_string(panel));
    PanelFileDialog dialog(home.Folder("data"), panel);
    EXPECT_EQ(dialog.DoModal(nullptr), qui::IDCANCEL);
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
TEST_F(DialogShots, EveryToolbarShowsEachButtonWholeWithinItsBar) {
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
