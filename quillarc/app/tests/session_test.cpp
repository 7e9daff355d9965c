// The program in a real window on an X server of its own (Xvfb): File > Open a scan,
// Edit > Vectorise All Raster, File > Save As a drawing, close it and open it again from
// the recent files; the figures and the raster come back. The window is photographed at
// each step into the build's "artefacts/app_session" folder. The pointer jump of the view
// moves the real pointer, and its own mouse move is not taken for the user's. Keys and
// clicks typed through the X server by xdotool reach the running command as a user's do:
// typed points with Return, Del after a click, a drawing added where it is clicked, and a
// Save As over the open scan answered No.
#include "session_fixture.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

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
  doc->m_cmdManager.EndCommand(0, 0);  // the selection a new drawing starts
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

TEST_F(Session, TypedPointsTakeReturnAndDelDeletesWhatTheClickSelected) {
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(Command(33521));  // a single line
  Wait(200);
  // Return and the keypad's Enter commit the points typed into the command-line box.
  Xdo("type --delay 30 '40,190'");
  Xdo("key Return");
  Xdo("type --delay 30 '100,190'");
  Xdo("key KP_Enter");
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  const auto* line = dynamic_cast<const CFigLine*>(doc->m_figures.GetAt(0));
  ASSERT_NE(line, nullptr);
  const CDPoint a = Typed(doc, 40, 190), b = Typed(doc, 100, 190);
  EXPECT_NEAR(line->m_start.x, a.x, 1e-9);
  EXPECT_NEAR(line->m_start.y, a.y, 1e-9);
  EXPECT_NEAR(line->m_end.x, b.x, 1e-9);
  EXPECT_NEAR(line->m_end.y, b.y, 1e-9);
  Photograph("4-typed-line.png");

  // Object selection: a click on the line selects it, and Del deletes it.
  ASSERT_TRUE(Command(33457));
  Wait(200);
  ClickAt({(a.x + b.x) / 2, a.y});
  ASSERT_EQ(doc->m_selection.m_total, 1);
  app_->OnIdle(0);  // as the program's event loop does after the click: Edit > Delete is enabled
  Xdo("key Delete");
  EXPECT_EQ(doc->m_figures.GetCount(), 0);

  // With text in the command-line box Del edits the text.
  ASSERT_TRUE(Command(33521));
  Wait(200);
  Xdo("type --delay 30 '12'");
  Xdo("key Left Delete");
  EXPECT_EQ(Frame()->Bars().CmdLineBar().ControlText(kCmdEditId), "1");
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(Session, ADrawingFileIsAddedWhereItIsClicked) {
  const std::string part = "/usr/share/librecad/library/misc/t-part.dxf";
  ASSERT_TRUE(qbase::IsFile(part)) << "scripts/setup installs librecad-data";
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  // The drawing library's open dialog: the file chosen at scale 1, no rotation.
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    // The path typed into the name field: selecting it in the list leaves the field as it
    // is while the field has the focus.
    dialog->setDirectory(QString::fromStdString(qbase::FolderOf(part)));
    if (auto* list = dialog->findChild<QListView*>("listView")) list->selectionModel()->clear();
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(part));
    static_cast<QDialog*>(dialog)->accept();
    return !dialog->isVisible();  // answered again should the pick not take
  });
  ASSERT_TRUE(Command(33613));
  Wait(300);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  const CDPoint at{130, 150};
  Xdo(MoveTo({60, 60}));
  Xdo(MoveTo({100, 120}));
  ClickAt(at);
  ASSERT_GT(doc->m_figures.GetCount(), 0) << "the click added nothing";
  Photograph("5-added-drawing.png");
  // The part's 24 lines and 15 arcs, (-120, -80) to (120, 60) about its origin, lie about
  // the clicked point (y downwards).
  EXPECT_EQ(doc->m_figures.GetCount(), 39);
  CBBox all;
  for (int i = 0; i < doc->m_figures.GetCount(); ++i) {
    CBBox extent;
    if (doc->m_figures.GetAt(i)->GetExtent(&extent)) all.Union(extent);
  }
  EXPECT_NEAR(all.minx, at.x - 120, 1.0);
  EXPECT_NEAR(all.maxx, at.x + 120, 1.0);
  EXPECT_NEAR(all.miny, at.y - 60, 1.0);
  EXPECT_NEAR(all.maxy, at.y + 80, 1.0);
  // The placing goes on after the idle updates the click caused: another click adds another
  // copy, and Edit > Undo takes that copy away as one step.
  ClickAt({at.x + 250, at.y});
  ASSERT_EQ(doc->m_figures.GetCount(), 78);
  Pick(kUndoCommandId, kEditMenu);
  EXPECT_EQ(doc->m_figures.GetCount(), 39);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(Session, SaveAsOverTheOpenScanAnsweredNoLeavesItAsItWas) {
  const std::string page = testing::RenderShapesPage(dir_);
  ASSERT_FALSE(page.empty()) << testing::kShapesPageNeeds;
  const std::string original = qbase::ReadWholeFile(page).value_or("");
  ASSERT_FALSE(original.empty());
  Start();
  Frame()->ShowWindow(qui::SW_SHOWMAXIMIZED);
  Wait(300);
  // Save As proposes the scan's own name and kind; the user confirms it.
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{page, 1};
  });
  Pick(qui::ID_FILE_OPEN);
  CImgPDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  TypeLine("10,10", "60,40");
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  messages_.clear();
  Pick(qui::ID_FILE_SAVE_AS);
  // The question names the scan; No (the fixture's answer) keeps it byte for byte.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], page + " は既に存在します。\n上書きしますか?");
  EXPECT_EQ(qbase::ReadWholeFile(page).value_or(""), original);
  EXPECT_EQ(doc->m_figures.GetCount(), 1);
  doc->SetModifiedFlag(0);
}

// A scan and a drawing file, opened from the menu and from the recent list, take the first
// click: the selection tool runs at once, a click on the circle picks it, a right click
// opens the context menu of the selection.
TEST_F(Session, AnOpenedScanOrDrawingTakesTheFirstClick) {
  const std::string page = testing::RenderShapesPage(dir_);
  ASSERT_FALSE(page.empty()) << testing::kShapesPageNeeds;
  Start();
  app_->StartIdleUpdates();
  Frame()->ShowWindow(qui::SW_SHOWMAXIMIZED);
  Wait(300);
  RecordMenus();
  const std::string drawing = (dir_ / "shapes.rvx").string();
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt& prompt) -> std::optional<qui::FileChoice> {
    if (prompt.save) return qui::FileChoice{drawing, 3};
    return qui::FileChoice{page, 1};
  });
  // The circle of radius 15 about the page point (50, 35): its left end.
  const CDPoint onCircle{35, 35};
  const auto firstClick = [&](const char* what) {
    CImgPDoc* doc = Active();
    ASSERT_NE(doc, nullptr) << what;
    // The default selection runs as the object selection.
    EXPECT_EQ(doc->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand) << what;
    Xdo(MoveTo({onCircle.x + 20, onCircle.y + 20}));
    ClickAt(onCircle);
    EXPECT_TRUE(doc->HasSelection(doc->m_currentLayer, false)) << what << ": the click selected nothing";
    menus_.clear();
    RightClickAt(onCircle);
    ASSERT_EQ(menus_.size(), 1u) << what << ": no context menu";
    EXPECT_EQ(menus_[0], "選択ラスタ編集") << what;
    Xdo("key Escape");
  };
  Pick(qui::ID_FILE_OPEN);
  firstClick("the scan");
  Photograph("6-scan-first-click.png");
  Pick(qui::ID_FILE_SAVE_AS);
  ASSERT_TRUE(fs::exists(drawing));
  Pick(qui::ID_FILE_CLOSE);
  ASSERT_EQ(Active(), nullptr);
  Pick(qui::ID_FILE_MRU_FILE1);
  firstClick("the drawing file");
  // In vector mode the click picks the figure under it.
  CImgPDoc* doc = Active();
  Pick(kVectorizeAll, kEditMenu);
  ASSERT_GT(doc->m_figures.GetCount(), 0);
  ASSERT_TRUE(Command(33486));  // vector selection
  Wait(200);
  Xdo(MoveTo({onCircle.x + 20, onCircle.y + 20}));
  ClickAt(onCircle);
  EXPECT_EQ(doc->m_selection.m_total, 1);
  menus_.clear();
  RightClickAt(onCircle);
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_EQ(menus_[0], "選択ベクタ編集");
  doc->SetModifiedFlag(0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A drawing saved under a name the code page cannot hold keeps that name on disk, shows it
// with '?' for those characters in its title and in the recent files, and opens again from
// there.
TEST_F(Session, ANameOutsideTheCodePageIsShownAndReopenedFromTheRecentFiles) {
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  TypeLine("40,150", "120,150");
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  const fs::path native = dir_ / fs::path(u8"plan_\u00e4\u20ac.rvx");  // UTF-8 whatever the literals' code page
  const std::string path = qbase::SystemPath(native);
  SaveAs(path, 1);
  ASSERT_TRUE(fs::exists(native));
  EXPECT_EQ(doc->GetTitle(), "plan_??.rvx");
  EXPECT_TRUE(Frame()->GetWidget()->windowTitle().contains("plan_??.rvx"))
      << Frame()->GetWidget()->windowTitle().toStdString();
  QAction* recent = Item(qui::ID_FILE_MRU_FILE1);
  ASSERT_NE(recent, nullptr);
  EXPECT_TRUE(recent->text().endsWith("plan_??.rvx")) << recent->text().toStdString();
  Photograph("7-name-outside-the-code-page.png");
  doc = CloseAndReopenRecent();
  ASSERT_NE(doc, nullptr) << (messages_.empty() ? "" : messages_.front());
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->m_figures.GetCount(), 1);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

COpAddDxf* Placing(CImgPDoc* doc) { return dynamic_cast<COpAddDxf*>(doc->m_cmdManager.GetActiveCommand()); }

// LibreCAD's part has no extents in its header: the box that moves with it is the box of its
// figures, (-120, -80) to (120, 60) about its origin.
TEST_F(Session, ADrawingWithoutStoredExtentsMovesInTheBoxOfItsFigures) {
  const std::string part = "/usr/share/librecad/library/misc/t-part.dxf";
  ASSERT_TRUE(qbase::IsFile(part)) << "scripts/setup installs librecad-data";
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  AnswerDrawingDialog(part);
  ASSERT_TRUE(Command(kAddDxfCommand));
  Wait(300);
  COpAddDxf* command = Placing(doc);
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetStep(), 1);
  const CDPoint expected[4] = {{-120, -80}, {120, -80}, {120, 60}, {-120, 60}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(command->m_box[i].x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR(command->m_box[i].y, expected[i].y, 1e-6) << i;
  }
  const CDPoint at{200, 150};
  Xdo(MoveTo(at));
  Photograph("8-box-of-the-figures.png");
  ClickAt(at);
  const CBBox placed = FiguresBox(doc, 0);
  EXPECT_NEAR(placed.minx, at.x + command->m_box[0].x, 1.0);
  EXPECT_NEAR(placed.maxx, at.x + command->m_box[2].x, 1.0);
  EXPECT_NEAR(placed.miny, at.y - command->m_box[2].y, 1.0);
  EXPECT_NEAR(placed.maxy, at.y - command->m_box[0].y, 1.0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// Two drawings placed at once in two documents (the second one's open dialog previewing
// through the exchange engine while the first is being placed): each places its own.
TEST_F(Session, TwoDocumentsPlacingDrawingsEachPlaceTheirOwn) {
  const std::string part = "/usr/share/librecad/library/misc/t-part.dxf";
  const std::string screw = "/usr/share/librecad/library/misc/screw.dxf";
  ASSERT_TRUE(qbase::IsFile(part) && qbase::IsFile(screw)) << "scripts/setup installs librecad-data";
  CImgPDoc* first = NewDrawing();
  ASSERT_NE(first, nullptr);
  AnswerDrawingDialog(part);
  ASSERT_TRUE(Command(kAddDxfCommand));
  Wait(300);
  ASSERT_EQ(Placing(first)->GetStep(), 1);
  Pick(qui::ID_FILE_NEW);
  Wait(300);
  CImgPDoc* second = Active();
  ASSERT_NE(second, first);
  AnswerDrawingDialog(screw);
  ASSERT_TRUE(Command(kAddDxfCommand));
  Wait(300);
  ASSERT_EQ(Placing(second)->GetStep(), 1);
  const CDPoint at{200, 150};
  ASSERT_EQ(View()->GetDocument(), second);
  // The pointer comes to the point as a user's does (the test before may have left it there).
  Xdo(MoveTo({at.x + 50, at.y}));
  ClickAt(at);
  WaitFor([&] { return second->m_figures.GetCount() > 0; }, 10000);
  Photograph("9-second-document-placed.png");
  const int screwFigures = second->m_figures.GetCount();
  ASSERT_GT(screwFigures, 0) << "first: " << first->m_figures.GetCount() << " step " << Placing(second)->GetStep();
  ASSERT_NE(screwFigures, 39);
  // Back to the first document: the part's 24 lines and 15 arcs.
  auto* frame = dynamic_cast<qui::CMDIChildWnd*>(first->Views().front()->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->MDIActivate();
  Wait(300);
  ASSERT_EQ(View()->GetDocument(), first);
  ASSERT_EQ(Placing(first)->GetStep(), 1);
  Xdo(MoveTo({at.x - 50, at.y}));
  ClickAt(at);
  WaitFor([&] { return first->m_figures.GetCount() > 0; }, 10000);
  EXPECT_EQ(first->m_figures.GetCount(), 39);
  const CBBox placed = FiguresBox(first, 0);
  EXPECT_NEAR(placed.maxx - placed.minx, 240, 1.0);
  EXPECT_NEAR(placed.maxy - placed.miny, 140, 1.0);
  // And the second one's next click is the screw again.
  auto* other = dynamic_cast<qui::CMDIChildWnd*>(second->Views().front()->GetParentFrame());
  other->MDIActivate();
  Wait(300);
  ClickAt({at.x + 100, at.y});
  WaitFor([&] { return second->m_figures.GetCount() > screwFigures; }, 10000);
  EXPECT_EQ(second->m_figures.GetCount(), 2 * screwFigures);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
}  // namespace quillarc

int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
