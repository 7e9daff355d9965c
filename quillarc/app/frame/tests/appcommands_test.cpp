// The application's own commands as the user reaches them: menu items of the running
// program, their enabled states, and the dialogs and programs they open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "app/appcommands.h"
#include "dialog_fixture.h"
#include "menu_fixture.h"
#include "figures/linefigs.h"
#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qui/print.h"
#include "qui/text.h"
#include "shell/paths.h"
#include "shell/units.h"
#include "ui/toolbar_drag.h"
#include "ui/toolbar_manager.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

// The menu search of the menu tests.
struct Menus : testing::MenuTest {
  using MenuTest::Find;
};

std::vector<std::string> g_opened;
bool RecordUrl(const std::string& url) {
  g_opened.push_back(url);
  return true;
}

class AppCommands : public testing::DialogTest {
 protected:
  void SetUp() override {
    // New drawings take the default paper, which the page layout may change; the start
    // makes its first drawing afresh.
    DefaultPaperSettings() = PaperSettings{};
    DocumentCreationState() = DocumentCreation{};
    DialogTest::SetUp();
    g_opened.clear();
    SetUrlOpener(&RecordUrl);
  }
  void TearDown() override {
    SetUrlOpener(nullptr);
    SetRasterBatchProgram("");
    SetLinkSettingsProgram("");
    qui::SetPrintDialogHook(nullptr);
    DialogTest::TearDown();
  }
  // The item of a command in the window's menus, as the user sees it.
  QAction* Item(unsigned id) {
    for (int menu = 0; menu < 12; ++menu)
      if (QAction* found = Menus::Find(frame_->TopMenu(menu), id)) return found;
    return nullptr;
  }
  // A shell script that, after `seconds`, writes its name and its number of arguments
  // into `record`.
  std::string Script(const char* name, const std::string& record, double seconds, int mode = 0755) {
    const std::string path = (home_.home().root() / name).string();
    std::ofstream(path) << "#!/bin/sh\nsleep " << seconds << "\necho \"$0 $#\" > '" << record << "'\n";
    ::chmod(path.c_str(), mode);
    return path;
  }
  void CloseDrawing() {
    doc_->SetModifiedFlag(0);
    frame_->SendCommand(qui::ID_FILE_CLOSE);
    qui::PumpMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void AddLine() {
    auto* line = new CFigLine();
    line->m_end = CDPoint(10, 10);
    doc_->m_figures.AddFigure(line);
  }
};

TEST_F(AppCommands, MenuItemsAndTheirStates) {
  // Everything but the help page and the link settings is there whenever the program runs.
  for (unsigned id : {kPageSetupCommand, kPrintSetupCommand, kUpdatePageCommand, kHomePageCommand, kAboutCommand,
                      kHelpContentsCommand, kRasterBatchCommand}) {
    ASSERT_NE(Item(id), nullptr) << id;
    EXPECT_TRUE(Item(id)->isEnabled()) << id;
  }
  EXPECT_EQ(qui::FromQt(Item(kAboutCommand)->text()), "ﾊﾞｰｼﾞｮﾝ情報(Quillarch) (&A)...");
  // The batch editor built beside the program is the one started.
  SetRasterBatchProgram("");
  EXPECT_EQ(RasterBatchProgram(), qbase::ExecutableFolder() + "plenmarch");
  EXPECT_TRUE(Enabled(kRasterBatchCommand));

  // The link settings need a drawing that holds something.
  EXPECT_FALSE(Enabled(kLinkSettingsCommand));
  AddLine();
  EXPECT_TRUE(Enabled(kLinkSettingsCommand));

  // The help page and the batch editor only while they are installed.
  fs::remove(home_.home().program() / kHelpFileName);
  EXPECT_FALSE(Enabled(kHelpContentsCommand));
  const std::string record = (home_.home().root() / "ran").string();
  struct Case {
    std::string program;
    bool enabled;
  } cases[] = {{Script("batch", record, 0), true},
               {Script("plain", record, 0, 0644), false},
               {home_.home().root().string(), false},
               {(home_.home().root() / "missing").string(), false}};
  for (const Case& c : cases) {
    SetRasterBatchProgram(c.program);
    EXPECT_EQ(Enabled(kRasterBatchCommand), c.enabled) << c.program;
  }
}

TEST_F(AppCommands, HelpAndWebPagesOpenThroughTheDesktop) {
  ASSERT_TRUE(Enabled(kHelpContentsCommand));
  for (unsigned id : {kHelpContentsCommand, kUpdatePageCommand, kHomePageCommand}) Item(id)->trigger();
  qui::PumpMessages();
  ASSERT_EQ(g_opened.size(), 3u);
  EXPECT_EQ(g_opened[0], "file://" + (home_.home().program() / kHelpFileName).string());
  EXPECT_EQ(g_opened[1], kUpdatePageUrl);
  EXPECT_EQ(g_opened[2], kHomePageUrl);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AppCommands, APageTheDesktopCannotShowIsNamedWithTheReason) {
  SetUrlOpener([](const std::string&) { return false; });
  const std::string reason = "を表示できません。\nこのページを表示するプログラム (ブラウザ) が見つかりません。";
  const std::pair<unsigned, std::string> cases[] = {{kHelpContentsCommand, (home_.home().program() / kHelpFileName).string()},
                                                    {kHomePageCommand, kHomePageUrl}};
  for (const auto& [id, name] : cases) {
    messages_.clear();
    Item(id)->trigger();
    qui::PumpMessages();
    ASSERT_EQ(messages_.size(), 1u) << name;
    EXPECT_EQ(messages_[0], name + "\n" + reason);
  }
}

TEST_F(AppCommands, ProgramsRunWhileTheWindowTakesNoInput) {
  for (unsigned id : {kRasterBatchCommand, kLinkSettingsCommand}) {
    AddLine();
    const std::string record = (home_.home().root() / ("ran" + std::to_string(id))).string();
    const std::string program = Script(("p" + std::to_string(id)).c_str(), record, 0.3);
    (id == kRasterBatchCommand ? SetRasterBatchProgram : SetLinkSettingsProgram)(program);
    bool disabledMeanwhile = false;
    QTimer::singleShot(100, [&] { disabledMeanwhile = !frame_->GetWidget()->isEnabled(); });
    ASSERT_TRUE(Enabled(id));
    frame_->SendCommand(id);
    EXPECT_TRUE(disabledMeanwhile) << id;
    EXPECT_TRUE(frame_->GetWidget()->isEnabled()) << id;
    // Waited for: it wrote its record before the command returned, and had no arguments.
    std::string line;
    std::getline(std::ifstream(record), line);
    EXPECT_EQ(line, program + " 0") << id;
  }
  EXPECT_TRUE(messages_.empty());

  // A batch editor that cannot be started is said so; the link settings stay silent.
  SetRasterBatchProgram((home_.home().root() / "gone").string());
  SetLinkSettingsProgram((home_.home().root() / "gone").string());
  frame_->SendCommand(kRasterBatchCommand);
  frame_->SendCommand(kLinkSettingsCommand);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "バッチ処理アプリケーションの起動に失敗しました");
  EXPECT_TRUE(frame_->GetWidget()->isEnabled());
}

TEST_F(AppCommands, AboutBoxShowsTheVersion) {
  ASSERT_TRUE(Run(kAboutCommand, [&](QWidget* d) {
    EXPECT_EQ(qui::FromQt(d->windowTitle()), "ﾊﾞｰｼﾞｮﾝ情報(Quillarch)");
    bool version = false;
    for (QLabel* label : d->findChildren<QLabel*>())
      version = version || label->text() == "Quillarch Version 4.0 Master Rev2.0";
    EXPECT_TRUE(version);
    auto* picture = qobject_cast<QLabel*>(Control(d, 1058));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    Click(d, 1);
  }));
}

TEST_F(AppCommands, PopupGroupButtonsCarryTheLastCommandUsedFromTheirGroup) {
  CzvToolBarManager* manager = frame_->Bars().Manager();
  CzvToolBar* draw = manager->FindBar(150);
  ASSERT_NE(draw, nullptr);
  // The drawing bar's button of the group that holds the command.
  auto groupButton = [&](unsigned command) {
    for (int i = 0; i < draw->ButtonCount(); ++i)
      if (CzvToolBar* group = manager->FindBar(draw->GetGroupId(i)))
        for (int k = 0; k < group->ButtonCount(); ++k)
          if (group->GetButtonId(k) == command) return i;
    return -1;
  };
  const int circleButton = groupButton(33546), arcButton = groupButton(33567);
  ASSERT_GE(circleButton, 0);
  ASSERT_GE(arcButton, 0);
  ASSERT_NE(draw->GetButtonId(circleButton), 33546u);
  // A right press on the circle group's button opens the group at once; its two-point
  // circle starts and from then on the group's button is that command.
  QWidget* anchor = draw->GetButtonWidget(circleButton);
  ASSERT_NE(anchor, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), anchor->mapToGlobal(QPointF(4, 4)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(anchor, &press);
  auto* circles = dynamic_cast<CzvToolBarPopup*>(manager->FindBar(draw->GetGroupId(circleButton)));
  ASSERT_NE(circles, nullptr);
  ASSERT_TRUE(circles->IsShown());
  frame_->UpdateCommandUI();
  int twoPoint = -1;
  for (int k = 0; k < circles->ButtonCount(); ++k)
    if (circles->GetButtonId(k) == 33546) twoPoint = k;
  auto* choice = qobject_cast<QAbstractButton*>(circles->GetButtonWidget(twoPoint));
  ASSERT_NE(choice, nullptr);
  choice->click();
  qui::PumpMessages();
  EXPECT_FALSE(circles->IsShown());
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33546u);
  EXPECT_EQ(draw->GetButtonId(circleButton), 33546u);
  EXPECT_CP932_EQ(qui::FromQt(anchor->toolTip()), "２点円・円入力");
  // A command chosen from the menu counts as well.
  QAction* arc = Item(33567);
  ASSERT_NE(arc, nullptr);
  arc->trigger();
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33567u);
  EXPECT_EQ(draw->GetButtonId(arcButton), 33567u);
  // The circle group's button runs the circle command it now carries.
  frame_->UpdateCommandUI();
  static_cast<QAbstractButton*>(anchor)->click();
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33546u);
}

TEST_F(AppCommands, PrinterSetUpKeepsTheChoiceForPrinting) {
  QPrinter* shown = nullptr;
  qui::SetPrintDialogHook([&](QPrinter* printer, qui::CPrintInfo*) {
    shown = printer;
    printer->setPageOrientation(QPageLayout::Portrait);
    return true;
  });
  Item(kPrintSetupCommand)->trigger();
  qui::PumpMessages();
  EXPECT_EQ(shown, &qui::AppPrinter());
  EXPECT_EQ(qui::AppPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

// ---- page layout ----

class PageSetup : public AppCommands {
 protected:
  static constexpr unsigned kSave = 3019;
  QRadioButton* Radio(QWidget* d, unsigned id) { return qobject_cast<QRadioButton*>(Control(d, id)); }
  // Picks the listed paper whose entry begins with name.
  void ChoosePaper(QWidget* d, const char* name) {
    QComboBox* list = List(d, 1137);
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).startsWith(QString::fromUtf8(name) + " ")) return Choose(d, 1137, i);
    ADD_FAILURE() << "no paper " << name;
  }
  void SetMargins(QWidget* d, const char* left, const char* top, const char* right, const char* bottom) {
    Type(d, 1155, left);
    Type(d, 1156, top);
    Type(d, 1157, right);
    Type(d, 1158, bottom);
  }
  std::string PaperFile() const { return UserDataFolder() + "paper.ini"; }
};

TEST_F(PageSetup, OkSetsTheDrawingsPaperAndLeavesTheDefaults) {
  const PaperSettings defaults = DefaultPaperSettings();
  ASSERT_TRUE(Run(kPageSetupCommand, [&](QWidget* d) {
    // The drawing's A1 landscape without margins.
    EXPECT_TRUE(List(d, 1137)->currentText().startsWith("A1 "));
    EXPECT_TRUE(Radio(d, 1057)->isChecked());
    EXPECT_EQ(Text(d, 1155), "0");
    ChoosePaper(d, "A3");
    Radio(d, 1056)->setChecked(true);
    SetMargins(d, "10", "15.7", "20", "25");
    Click(d, 1);
  }));
  EXPECT_EQ(doc_->m_paperCode, kPaperCustom);
  EXPECT_EQ(doc_->m_customWidth, 420);
  EXPECT_EQ(doc_->m_customHeight, 297);
  EXPECT_EQ(doc_->m_landscape, 0);
  // Whole millimetres.
  EXPECT_EQ(doc_->m_marginTop, 15);
  // The page printed on: portrait A3.
  EXPECT_EQ(doc_->m_pageWidth, 297);
  EXPECT_EQ(doc_->m_pageHeight, 420);
  EXPECT_EQ(DefaultPaperSettings().paperCode, defaults.paperCode);
  EXPECT_EQ(DefaultPaperSettings().marginLeft, defaults.marginLeft);

  // Reopened, the dialog shows what was set.
  ASSERT_TRUE(Run(kPageSetupCommand, [&](QWidget* d) {
    EXPECT_TRUE(List(d, 1137)->currentText().startsWith("A3 ")) << List(d, 1137)->currentText().toStdString();
    EXPECT_TRUE(Radio(d, 1056)->isChecked());
    EXPECT_EQ(Text(d, 1156), "15");
    Click(d, 2);
  }));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PageSetup, SaveWritesTheDefaultsThatTheNextDrawingTakes) {
  ASSERT_TRUE(Run(kPageSetupCommand, [&](QWidget* d) {
    ChoosePaper(d, "B4");
    SetMargins(d, "5", "5", "5", "5");
    Click(d, kSave);
  }));
  ASSERT_TRUE(qbase::IsFile(PaperFile()));
  DefaultPaperSettings() = PaperSettings{};
  ASSERT_EQ(ReadPaperSettings(), 1);
  const PaperSettings& read = DefaultPaperSettings();
  EXPECT_EQ(read.paperCode, kPaperCustom);
  EXPECT_EQ(read.width, 364);
  EXPECT_EQ(read.height, 257);
  EXPECT_EQ(read.orientation, 1);
  EXPECT_EQ(read.marginBottom, 5);
  frame_->SendCommand(qui::ID_FILE_NEW);
  qui::PumpMessages();
  CImgPDoc* next = GetActiveDrawing();
  ASSERT_NE(next, doc_);
  EXPECT_EQ(next->m_customWidth, 364);
  EXPECT_EQ(next->m_marginLeft, 5);
}

TEST_F(PageSetup, RefusedMarginsKeepTheDialogAndCancelChangesNothing) {
  ASSERT_TRUE(Run(kPageSetupCommand, [&](QWidget* d) {
    // Left and right together wider than A1 landscape's 841 mm; a negative one; no number.
    for (auto [left, right] : {std::pair{"500", "400"}, std::pair{"-1", "0"}, std::pair{"x", "0"}}) {
      SetMargins(d, left, "0", right, "0");
      Click(d, 1);
      EXPECT_TRUE(d->isVisible()) << left << " " << right;
    }
    Click(d, 2);
  }));
  EXPECT_EQ(messages_.size(), 3u);
  EXPECT_EQ(doc_->m_paperCode, 4);
  EXPECT_EQ(doc_->m_marginLeft, 0);
}

TEST_F(PageSetup, WithoutADrawingOkSetsTheDefaultsAndAFailedWriteIsSaid) {
  CloseDrawing();
  ASSERT_EQ(GetActiveDrawing(), nullptr);
  ASSERT_TRUE(Run(kPageSetupCommand, [&](QWidget* d) {
    Radio(d, 1056)->setChecked(true);
    Click(d, 1);
  }));
  EXPECT_EQ(DefaultPaperSettings().orientation, 0);
  EXPECT_FALSE(qbase::IsFile(PaperFile()));
  // "paper.ini" cannot be replaced when a folder holds its name.
  fs::create_directories(qbase::NativePath(PaperFile()));
  ASSERT_TRUE(Run(kPageSetupCommand, [&](QWidget* d) { Click(d, kSave); }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "ファイルを保存することができません");
}

// ---- accessors of the active drawing ----

TEST_F(AppCommands, AccessorsReadAndSetTheActiveDrawing) {
  EXPECT_EQ(SetDocumentScale(1, 50), 1);
  EXPECT_EQ(SetGridPlacement(10.5, 20.25, 0.5, 1), 1);
  EXPECT_EQ(SetGridOrigin(-3, 7), 1);
  EXPECT_EQ(SetGridSpacing(50, 25), 1);
  // Terms that would break the scale or the grid are refused.
  EXPECT_EQ(SetDocumentScale(0, 50), 0);
  EXPECT_EQ(SetGridSpacing(0, 25), 0);
  ASSERT_EQ(doc_->AddLayer("LAYER1", 3, 0), 1);
  doc_->Layer(1)->m_flags &= ~1;
  doc_->SetCurrentLayer(1, 0);
  doc_->m_selectionMode = 1;

  int n = 0, d = 0, x = 0, y = 0, flip = 0, mode = -1, current = -1;
  double ox = 0, oy = 0, rotation = 0;
  char visible[64] = {};
  GetDocumentScale(&n, &d);
  EXPECT_EQ(n * 1000 + d, 1050);
  GetGridPlacement(&ox, &oy, &rotation, &flip);
  EXPECT_EQ(std::vector<double>({ox, oy, rotation, double(flip)}), std::vector<double>({10.5, 20.25, 0.5, 1}));
  GetGridOrigin(&x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(-3, 7));
  GetGridSpacing(&x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(50, 25));
  EXPECT_EQ(GetSelectionMode(&mode), 1);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(GetCurrentLayerIndex(&current), 1);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(IsLayerVisible(0), 1);
  EXPECT_EQ(IsLayerVisible(1), 0);
  EXPECT_EQ(IsLayerVisible(2), 0);
  EXPECT_EQ(GetLayerVisibility(visible), 1);
  EXPECT_EQ(std::string(visible, 2), std::string("\1\0", 2));
  EXPECT_EQ(GetLayerVisibility(nullptr), 0);

  // Without a drawing: the defaults, and nothing is set.
  CloseDrawing();
  ASSERT_EQ(GetActiveDrawing(), nullptr);
  GetDocumentScale(&n, &d);
  EXPECT_EQ(n * 1000 + d, 1001);
  GetGridPlacement(&ox, &oy, &rotation, &flip);
  EXPECT_EQ(std::vector<double>({ox, oy, rotation, double(flip)}), std::vector<double>({0, 0, 0, 0}));
  GetGridSpacing(&x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
  EXPECT_EQ(GetSelectionMode(&mode), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(GetCurrentLayerIndex(&current), 0);
  EXPECT_EQ(GetLayerVisibility(visible), 0);
  EXPECT_EQ(GetActiveCommand(), nullptr);
  for (int result : {SetDocumentScale(1, 2), SetGridOrigin(1, 1), SetGridOffset(1, 1), SetGridPlacement(1, 1, 1, 1),
                     SetGridSpacing(1, 1), IsLayerVisible(0)})
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace quillarc
