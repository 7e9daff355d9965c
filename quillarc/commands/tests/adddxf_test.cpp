// The add-drawing command through its command id (the editing toolbar's button): the
// drawing library's open dialog driven as a user drives it, the drawing's figures placed
// by clicks with the chosen rotation and scale, the parameter dialog of the right button,
// and files that cannot be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <tuple>

#include "adddxf.h"
#include "command_fixture.h"
#include "exchange/dxfwriter.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/test_figures.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qui/msgbox.h"
#include "shell/linetables.h"
#include "shell/pens.h"
#include "exchange/dxfengine.h"

namespace quillarc::testing {
namespace {

// A drawing of R12 groups: insertion base (10, 20), extents (10, 10) to (40, 40), a
// PHANTOM line, a CONTINUOUS line, a line without line type, a
// circle, an arc, a text and a polyline whose first segment is a half circle.
std::string Drawing() {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSBASE\n10\n10\n20\n20\n30\n0\n"
         "9\n$EXTMIN\n10\n10\n20\n10\n30\n0\n9\n$EXTMAX\n10\n40\n20\n40\n30\n0\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n2\n"
         "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid\n72\n65\n73\n0\n40\n0.0\n"
         "0\nLTYPE\n2\nPHANTOM\n70\n0\n3\n__ . __\n72\n65\n73\n2\n40\n2.0\n49\n1.5\n49\n-0.5\n0\nENDTAB\n"
         "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n"
         "0\nLINE\n8\n0\n6\nPHANTOM\n10\n10\n20\n20\n30\n0\n11\n20\n21\n20\n31\n0\n"
         "0\nLINE\n8\n0\n6\nCONTINUOUS\n10\n10\n20\n20\n30\n0\n11\n10\n21\n30\n31\n0\n"
         "0\nLINE\n8\n0\n10\n10\n20\n20\n30\n0\n11\n20\n21\n30\n31\n0\n"
         "0\nCIRCLE\n8\n0\n10\n30\n20\n30\n30\n0\n40\n5\n"
         "0\nARC\n8\n0\n10\n30\n20\n30\n30\n0\n40\n5\n50\n0\n51\n90\n"
         "0\nTEXT\n8\n0\n10\n10\n20\n20\n30\n0\n40\n2\n1\nAB\n50\n0\n"
         "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n0\n"
         "0\nVERTEX\n8\n0\n10\n10\n20\n20\n30\n0\n42\n1\n"
         "0\nVERTEX\n8\n0\n10\n30\n20\n20\n30\n0\n"
         "0\nVERTEX\n8\n0\n10\n30\n20\n40\n30\n0\n"
         "0\nSEQEND\n8\n0\n0\nENDSEC\n0\nEOF\n";
}

class AddDxf : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return qui::IDOK;
    });
    timer_ = new QTimer;
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, [this] { Reply(); });
    timer_->start();
  }
  void TearDown() override {
    delete timer_;
    qui::SetMessageBoxAnswer(nullptr);
    EXPECT_TRUE(replies_.empty()) << replies_.size() << " dialogs expected but not opened";
    CommandTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = home_.Folder("data") + name;
    EXPECT_TRUE(qbase::WriteFileSafely(path, content));
    return path;
  }

  // The next modal window that opens gets act.
  void OnDialog(std::function<void(QWidget*)> act) { replies_.push_back(std::move(act)); }
  // The open dialog: the file clicked in its list, the options typed, then "開く".
  void Choose(const std::string& path, const char* rotation = "0", const char* scale = "1") {
    OnDialog([=, this](QWidget* w) { Pick(w, path, rotation, scale); });
  }
  void Pick(QWidget* w, const std::string& path, const char* rotation, const char* scale) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // The path typed into the name field, as a user does: selecting the file in the list
    // leaves the field as it is while the field has the focus, and the list may still be
    // loading the folder.
    dialog->setDirectory(QString::fromStdString(qbase::FolderOf(path)));
    if (auto* list = dialog->findChild<QListView*>("listView")) list->selectionModel()->clear();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    dialog->findChild<QLineEdit*>("rotation")->setText(rotation);
    dialog->findChild<QLineEdit*>("scale")->setText(scale);
    static_cast<QDialog*>(dialog)->accept();
    // Should the pick not take (the dialog confirms only a drawing file it sees chosen), the
    // dialog stays open and is answered again.
    if (dialog->isVisible()) {
      dialog->setProperty("answered", false);
      replies_.push_front([=, this](QWidget* again) { Pick(again, path, rotation, scale); });
    }
  }
  void CancelOpen() {
    OnDialog([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  }
  // Dialog 373: its fields filled, then the button with the id.
  void Parameters(const char* rotation, const char* scale, unsigned button) {
    OnDialog([=](QWidget* dialog) {
      for (QWidget* c : dialog->findChildren<QWidget*>()) {
        const unsigned id = c->property("qui.ctrlId").toUInt();
        if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->setText(id == 3231 ? rotation : scale);
      }
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->property("qui.ctrlId").toUInt() == button) return b->click();
      FAIL() << "no button " << button;
    });
  }

  COpAddDxf* Command() { return dynamic_cast<COpAddDxf*>(doc_->m_cmdManager.GetActiveCommand()); }

  // Adds the drawing of a file of the test's own: it is loaded, with one message that names
  // the file, goes on with the head and says `said` after it.
  void ExpectAddedSaying(const std::string& name, const std::string& content, const std::string& head,
                         const std::string& said) {
    SCOPED_TRACE(name);
    messages_.clear();
    Choose(Write(name, content));
    ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
    qui::PumpMessages();
    EXPECT_EQ(Step(), 1) << "the drawing was not loaded";
    ASSERT_EQ(messages_.size(), 1u);
    const std::string start = name + "\n" + head;
    EXPECT_EQ(messages_[0].rfind(start, 0), 0u) << qbase::ToUtf8(messages_[0]);
    EXPECT_NE(messages_[0].find(said, start.size()), std::string::npos) << qbase::ToUtf8(messages_[0]);
    doc_->m_cmdManager.EndCommand(0, 0);
  }

  std::vector<std::string> messages_;

 private:
  void Reply() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->property("answered").toBool() || replies_.empty()) return;
    dialog->setProperty("answered", true);
    auto act = replies_.front();
    replies_.pop_front();
    act(dialog);
  }
  std::deque<std::function<void(QWidget*)>> replies_;
  QTimer* timer_ = nullptr;
};

// What any command could change outside itself: the figure preview switch, the drag
// image, the exchange engine's drawing, and the document's figures, selection, undo
// history and modified flag.
using SharedState = std::tuple<int, int, double, double, bool, int, int, std::uint64_t, int>;

SharedState SharedStateOf(CImgPDoc* doc) {
  const DragPreviewState& drag = DragPreview();
  const CUndoRecord* record = doc->m_undo.GetRecord();
  return {::quillarc::Drawing().figurePreview,
          drag.active,
          drag.angle,
          drag.scaleX,
          DxfDatabaseHeld(),
          doc->m_figures.GetCount(),
          doc->m_selection.m_total,
          record ? record->Serial() : 0,
          doc->IsModified() ? 1 : 0};
}

// The menus' idle updates ask about every command, and every command of the table built
// and dropped unstarted, while a drawing is being placed: the placing command keeps its
// drawing and preview, and the next click still places it.
TEST_F(AddDxf, UpdatesAndUnstartedCommandsLeaveTheSharedStateAsItWas) {
  const std::string path = Write("plan.dxf", Drawing());
  Choose(path);
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
  Move({80, 80});
  // A drag image of another command's kind, so that a command resetting it shows.
  DragPreviewState& drag = DragPreview();
  drag.active = 1;
  drag.angle = 0.5;
  drag.scaleX = 2.0;
  const SharedState before = SharedStateOf(doc_);
  ASSERT_EQ(std::get<0>(before), 1) << "no figure preview while placing";
  // The command places its own copy of the drawing: the engine is free for others.
  ASSERT_FALSE(std::get<4>(before)) << "the engine's database stays held while placing";
  int built = 0;
  for (unsigned id = 33000; id < 34000; ++id) {
    frame_->QueryCommandUI(id);
    EXPECT_EQ(SharedStateOf(doc_), before) << "the update of " << id;
    if (!HasCommand(id)) continue;
    ++built;
    MakeCommand(id).reset();
    EXPECT_EQ(SharedStateOf(doc_), before) << "building and dropping " << id;
  }
  EXPECT_GT(built, 100);
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kAddDxfCommand);
  drag = DragPreviewState{};
  const int figures = doc_->m_figures.GetCount();
  Click({100, 120});
  EXPECT_EQ(doc_->m_figures.GetCount(), figures + 7);
  // Ending the command lets the preview go.
  doc_->m_cmdManager.EndCommand(0, 0);
  EXPECT_EQ(::quillarc::Drawing().figurePreview, 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AddDxf, ClicksPlaceCopiesWithRotationAndScale) {
  const std::string path = Write("plan.dxf", Drawing());
  Choose(path, "90", "2");
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  COpAddDxf* command = Command();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
  EXPECT_EQ(command->m_rotation, 90);
  EXPECT_EQ(command->m_scale, 2);
  // The extent box (0, -10) to (30, 20) relative to the base, turned by 90 degrees and doubled.
  EXPECT_NEAR(command->m_box[2].x, -40, 1e-9);
  EXPECT_NEAR(command->m_box[2].y, 60, 1e-9);

  const int before = doc_->m_figures.GetCount();
  const CDPoint p = At({100, 120});
  Click({100, 120});
  ASSERT_EQ(doc_->m_figures.GetCount(), before + 7);
  // The PHANTOM line from the base (10, 20) to (20, 20): turned to (0, 0)-(0, 20), doubled,
  // y downwards, at the click.
  const auto* line = dynamic_cast<const CFigLine*>(doc_->m_figures.GetAt(before));
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->m_start.x, p.x, 1e-9);
  EXPECT_NEAR(line->m_start.y, p.y, 1e-9);
  EXPECT_NEAR(line->m_end.x, p.x, 1e-9);
  EXPECT_NEAR(line->m_end.y, p.y - 20, 1e-9);
  EXPECT_EQ(line->m_lineType, 4);
  EXPECT_EQ(dynamic_cast<const CFigLine*>(doc_->m_figures.GetAt(before + 1))->m_lineType, 0);  // CONTINUOUS
  EXPECT_EQ(dynamic_cast<const CFigLine*>(doc_->m_figures.GetAt(before + 2))->m_lineType, GetCurrentLineType());
  const auto* circle = dynamic_cast<const CFigCirc*>(doc_->m_figures.GetAt(before + 3));
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->m_radius, 10, 1e-9);
  // The arc from 0 to 90 degrees turns to 90 to 180: it starts above its centre.
  const auto* arc = dynamic_cast<const CFigArc*>(doc_->m_figures.GetAt(before + 4));
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(arc->m_start.x, arc->m_centre.x, 1e-9);
  EXPECT_NEAR(arc->m_start.y, arc->m_centre.y - 10, 1e-9);
  EXPECT_NEAR(arc->m_end.x, arc->m_centre.x - 10, 1e-9);
  const auto* text = dynamic_cast<const CFigText*>(doc_->m_figures.GetAt(before + 5));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->m_text, "AB");
  EXPECT_NEAR(text->m_height, 4, 1e-9);
  EXPECT_NEAR(text->m_direction.y, -1, 1e-9);
  // The half circle of bulge 1 gains 17 points in 10-degree steps; the straight segment none.
  const auto* poly = dynamic_cast<const CFigPoly*>(doc_->m_figures.GetAt(before + 6));
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->GetCount(), 3 + 17);
  EXPECT_EQ(poly->IsOpen(), 1);

  // Each click places another copy as one undo step.
  Click({200, 120});
  Click({300, 120});
  EXPECT_EQ(doc_->m_figures.GetCount(), before + 21);
  ASSERT_TRUE(CommandTest::Command(57643));  // undo
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_figures.GetCount(), before + 14);
  EXPECT_TRUE(messages_.empty());
}

// The extent box comes from the header when it has extents of the drawing's own, else from
// the figures: no $EXTMIN/$EXTMAX (as LibreCAD writes drawings), both 0, the engine's
// placeholders, or stale ones (left from figures since deleted or moved: 2.8 times too
// large, or leaving figures out). The line (10, 20)-(60, 40) and the circle about (30, 30) of radius 15 reach
// from (10, 15) to (60, 45); turned by 90 degrees and doubled, from (-90, 20) to (-30, 120).
TEST_F(AddDxf, TheBoxComesFromTheFiguresWhenTheHeaderHasNoExtents) {
  const auto point = [](const char* name, double x, double y) {
    return "9\n" + std::string(name) + "\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n30\n0\n";
  };
  const struct {
    const char* name;
    std::string header;
    CDPoint min, max;  // the expected box, at scale 1 without rotation
  } cases[] = {
      {"stored", point("$EXTMIN", 5, 10) + point("$EXTMAX", 65, 50), {5, 10}, {65, 50}},
      {"too large", point("$EXTMIN", -35, -12) + point("$EXTMAX", 105, 72), {10, 15}, {60, 45}},
      {"short", point("$EXTMIN", 10, 15) + point("$EXTMAX", 40, 45), {10, 15}, {60, 45}},
      {"none", "", {10, 15}, {60, 45}},
      {"both zero", point("$EXTMIN", 0, 0) + point("$EXTMAX", 0, 0), {10, 15}, {60, 45}},
      {"placeholders", point("$EXTMIN", 1e20, 1e20) + point("$EXTMAX", -1e20, -1e20), {10, 15}, {60, 45}},
  };
  const std::string entities =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n10\n20\n20\n30\n0\n11\n60\n21\n40\n31\n0\n"
      "0\nCIRCLE\n8\n0\n10\n30\n20\n30\n30\n0\n40\n15\n0\nENDSEC\n0\nEOF\n";
  for (const auto& c : cases) {
    const std::string header = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n" + c.header + "0\nENDSEC\n";
    const std::string path = Write(std::string(c.name) + ".dxf", header + entities);
    for (const bool turned : {false, true}) {
      Choose(path, turned ? "90" : "0", turned ? "2" : "1");
      ASSERT_TRUE(CommandTest::Command(kAddDxfCommand)) << c.name;
      qui::PumpMessages();
      COpAddDxf* command = Command();
      ASSERT_NE(command, nullptr) << c.name;
      ASSERT_EQ(Step(), 1) << c.name;
      const CDPoint corners[4] = {c.min, {c.max.x, c.min.y}, c.max, {c.min.x, c.max.y}};
      for (int i = 0; i < 4; ++i) {
        // Turned by 90 degrees (x, y) becomes (-y, x), then doubled; the box of the turned
        // figures has the same corners in another order.
        CDPoint want = turned ? CDPoint{-2 * corners[i].y, 2 * corners[i].x} : corners[i];
        bool found = false;
        for (const CDPoint& got : command->m_box)
          found = found || (std::abs(got.x - want.x) < 1e-6 && std::abs(got.y - want.y) < 1e-6);
        EXPECT_TRUE(found) << c.name << (turned ? " turned" : "") << ": no corner (" << want.x << ", " << want.y << ")";
      }
      doc_->m_cmdManager.EndCommand(0, 0);
    }
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(AddDxf, RightButtonSetsRotationAndScaleOrEnds) {
  const std::string path = Write("plan.dxf", Drawing());
  Choose(path);
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  ASSERT_EQ(Step(), 1);
  // A rotation beyond 360 is refused with the range message; the dialog stays for OK.
  OnDialog([](QWidget* dialog) {
    auto edit = [&](unsigned id) {
      for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
        if (e->property("qui.ctrlId").toUInt() == id) return e;
      return static_cast<QLineEdit*>(nullptr);
    };
    auto ok = [&] {
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->property("qui.ctrlId").toUInt() == 1) b->click();
    };
    edit(3231)->setText("360.5");
    ok();
    edit(3231)->setText("360");
    ok();
  });
  RightClick({50, 50});
  qui::PumpMessages();
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Command()->m_rotation, 360);
  EXPECT_EQ(Step(), 1);

  // "ファイルを開く" keeps the preset values and opens the file dialog; cancelling it keeps
  // the drawing that was loaded.
  Parameters("45", "3", kDxfAddOpenFileButton);
  CancelOpen();
  RightClick({50, 50});
  qui::PumpMessages();
  EXPECT_EQ(Command()->m_rotation, 360);
  EXPECT_EQ(Command()->m_scale, 1);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(static_cast<int>(Command()->Figures().size()), 7);

  // Cancel ends placing; so does Esc (the dialog's own reject), never read as the file button.
  Parameters("0", "1", 2);
  RightClick({50, 50});
  qui::PumpMessages();
  EXPECT_EQ(Step(), 0);
  CDlgDxfAddParam dialog;
  OnDialog([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(dialog.DoModal(nullptr), 2);
}

// Figures written as the vector output writes them (the program's DXF writer, then the
// converter through the exchange engine, at R14 and R12J) and added again come back as
// the same figures, placed at the click by the drawing's insertion base.
TEST_F(AddDxf, FiguresComeBackFromTheConvertersOutput) {
  constexpr double kPageHeight = 150;
  struct Case {
    const char* kind;
    CFigure* figure;
  };
  const Case cases[] = {
      {"line", Line({10, 10}, {90.5, 30.25})},
      {"circle", Circle({120, 40}, 15.5)},
      {"arc", Arc({50, 50}, 20, {70, 50}, {50, 30})},
      {"arc of direction 1", Arc({60, 100}, 10, {70, 100}, {60, 90}, 1)},
      {"text", Text("AB-1", {30, 90}, 5, 8, {0, -1})},
      {"open polyline", Poly({{20, 70}, {60, 75}, {100, 70}}, true)},
      {"closed polyline", Poly({{110, 110}, {140, 110}, {140, 130}}, false, 2.5)},
  };
  CFigGroup figures;
  for (const Case& c : cases) figures.AddFigure(c.figure);
  const std::vector<OutputLayer> layers{{1, 0, "LAYER1"}};
  for (auto [outType, version] : {std::pair{0, "R14"}, {2, "R12J"}}) {
    SCOPED_TRACE(version);
    CnvParams params;
    params.OUTTYPE = outType;
    const std::string source = home_.Folder("data") + "figures_" + version + ".dxf";
    const std::string target = home_.Folder("data") + "converted_" + version + ".dxf";
    CDxfTextWriter writer(params);
    writer.SetLayerCount(1);
    ASSERT_EQ(writer.Open(source.c_str()), 1);
    ASSERT_EQ(writer.WriteDxfFile(layers, figures, 200.0, kPageHeight), 1);
    ASSERT_EQ(writer.Close(), 1);
    auto converter = qbase::Process::Start({MEVRAND_PROGRAM, source, target, "0", "0", "-1"}, {true, ""});
    ASSERT_TRUE(converter);
    ASSERT_TRUE(converter->Wait(120000));
    ASSERT_EQ(converter->ExitCode().value_or(-1), 0);

    Choose(target);
    ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
    qui::PumpMessages();
    ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
    const int before = doc_->m_figures.GetCount();
    const CDPoint p = At({100, 120});
    Click({100, 120});
    ASSERT_EQ(doc_->m_figures.GetCount(), before + static_cast<int>(std::size(cases)));
    // Placed relative to the drawing's insertion base (the writer's is the lower left of
    // the figures' extent), with y turned downwards again.
    const double baseX = Command()->m_base[0], baseY = Command()->m_base[1];
    EXPECT_EQ(baseX, 10);
    EXPECT_EQ(baseY, kPageHeight - 130);
    auto near = [&](CDPoint got, CDPoint want) {
      EXPECT_NEAR(got.x, want.x - baseX + p.x, 1e-6);
      EXPECT_NEAR(got.y, want.y + baseY - kPageHeight + p.y, 1e-6);
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].kind);
      const CFigure* got = doc_->m_figures.GetAt(before + static_cast<int>(i));
      ASSERT_EQ(got->GetType(), cases[i].figure->GetType());
      if (auto* l = dynamic_cast<const CFigLine*>(got)) {
        auto* want = static_cast<const CFigLine*>(cases[i].figure);
        near(l->m_start, want->m_start);
        near(l->m_end, want->m_end);
      } else if (auto* a = dynamic_cast<const CFigArc*>(got)) {
        auto* want = static_cast<const CFigArc*>(cases[i].figure);
        near(a->m_centre, want->m_centre);
        EXPECT_NEAR(a->m_radius, want->m_radius, 1e-6);
        // A direction-1 arc comes back as the same curve drawn the other way.
        EXPECT_EQ(a->m_direction, 0);
        near(a->m_start, want->m_direction == 1 ? want->m_end : want->m_start);
        near(a->m_end, want->m_direction == 1 ? want->m_start : want->m_end);
      } else if (auto* c = dynamic_cast<const CFigCirc*>(got)) {
        auto* want = static_cast<const CFigCirc*>(cases[i].figure);
        near(c->m_centre, want->m_centre);
        EXPECT_NEAR(c->m_radius, want->m_radius, 1e-6);
      } else if (auto* t = dynamic_cast<const CFigText*>(got)) {
        auto* want = static_cast<const CFigText*>(cases[i].figure);
        EXPECT_EQ(t->m_text, want->m_text);
        near(t->m_position, want->m_position);
        EXPECT_NEAR(t->m_height, want->m_height, 1e-6);
        EXPECT_NEAR(t->m_direction.x, want->m_direction.x, 1e-6);
        EXPECT_NEAR(t->m_direction.y, want->m_direction.y, 1e-6);
      } else if (auto* poly = dynamic_cast<const CFigPoly*>(got)) {
        auto* want = static_cast<const CFigPoly*>(cases[i].figure);
        EXPECT_EQ(poly->IsOpen(), want->IsOpen());
        EXPECT_NEAR(poly->m_height, want->m_height, 1e-6);
        ASSERT_EQ(poly->GetCount(), want->GetCount());
        for (int k = 0; k < want->GetCount(); ++k) near(poly->m_vertices[k], want->m_vertices[k]);
      } else {
        ADD_FAILURE() << "figure of type " << got->GetType();
      }
    }
    Parameters("0", "1", 2);  // Cancel of dialog 373 ends placing
    RightClick({50, 50});
    qui::PumpMessages();
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AddDxf, ADrawingReadOtherThanItStandsIsAddedAndTheUserToldHow) {
  const std::string whole = Drawing();
  const std::string line = "0\nLINE\n8\n0\n10\n10";
  const std::string r13Line = "0\nLINE\n5\n2F\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n10";
  std::string noVersion = whole;
  noVersion.erase(noVersion.find("9\n$ACADVER\n1\nAC1009\n"), std::string("9\n$ACADVER\n1\nAC1009\n").size());
  noVersion.replace(noVersion.find(line), line.size(), r13Line);
  const struct Case {
    const char* name;
    std::string content;
    const char* said;
  } cases[] = {
      {"cut.dxf", whole.substr(0, whole.size() * 2 / 3), "EOF"},
      {"noversion.dxf", noVersion, "$ACADVER"},
  };
  for (const Case& c : cases)
    ExpectAddedSaying(c.name, c.content, "図面がそのままでは読めないため、次のとおり修復して読み込みました\n", c.said);
}

// A dimension measuring 100 whose writer left it without a block to draw (no block name,
// a name no block has, or a block with nothing in it) is added as the lines and value its
// own data give, not left out; with no dimension style, its value has the four decimals of
// the standard's default.
TEST_F(AddDxf, ADimensionWithoutADrawableBlockIsAddedAsItsLinesAndValue) {
  const auto drawing = [](const std::string& blockName, const std::string& blocks) {
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
           "0\nSECTION\n2\nBLOCKS\n" +
           blocks +
           "0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n0\nDIMENSION\n8\n0\n" +
           blockName +
           "10\n0\n20\n20\n30\n0\n11\n50\n21\n20\n31\n0\n70\n0\n1\n\n13\n0\n23\n0\n33\n0\n14\n100\n24\n0\n34\n0\n"
           "50\n0\n0\nENDSEC\n0\nEOF\n";
  };
  const std::string emptyBlock = "0\nBLOCK\n8\n0\n2\n*D1\n70\n1\n10\n0\n20\n0\n30\n0\n3\n*D1\n0\nENDBLK\n8\n0\n";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"noname.dxf", drawing("", "")},
      {"absent.dxf", drawing("2\n*D9\n", emptyBlock)},
      {"empty.dxf", drawing("2\n*D1\n", emptyBlock)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(Write(c.name, c.content));
    ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
    qui::PumpMessages();
    ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
    int lines = 0;
    std::vector<std::string> texts;
    for (const auto& f : Command()->Figures()) {
      if (dynamic_cast<const CFigLine*>(f.get())) ++lines;
      if (const auto* t = dynamic_cast<const CFigText*>(f.get())) texts.push_back(t->m_text);
    }
    EXPECT_GE(lines, 3) << "the extension and dimension lines";
    EXPECT_EQ(texts, std::vector<std::string>{"100.0000"});
    doc_->m_cmdManager.EndCommand(0, 0);
  }
}

// A dimension without a block whose style adds deviations (DIMTOL) keeps them: the value
// and each deviation come as texts of their own, the deviations after the value, the upper
// one over the lower one; equal deviations follow the value as a plus-minus. Deviations
// take the style's own decimals (DIMTDEC), four where it gives none.
TEST_F(AddDxf, ADimensionWithoutItsBlockKeepsItsDeviations) {
  const auto style = [](const char* name, const char* upper, const char* lower, const char* more = "") {
    return std::string("0\nDIMSTYLE\n2\n") + name + "\n70\n0\n71\n1\n47\n" + upper + "\n48\n" + lower + "\n140\n2.5\n" +
           more;
  };
  const auto dimension = [](const char* style, double y, double length) {
    const std::string at = std::to_string(y), end = std::to_string(length);
    return std::string("0\nDIMENSION\n8\n0\n3\n") + style + "\n10\n0\n20\n" + at + "\n30\n0\n11\n" +
           std::to_string(length / 2) + "\n21\n" + at + "\n31\n0\n70\n0\n1\n\n13\n0\n23\n0\n33\n0\n14\n" + end +
           "\n24\n0\n34\n0\n50\n0\n";
  };
  const std::string content =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nDIMSTYLE\n70\n2\n" +
      style("TOL", "0.1", "0.05") + style("PM", "0.02", "0.02", "271\n0\n272\n2\n") +
      "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + dimension("TOL", 20, 100) + dimension("PM", 60, 50) +
      "0\nENDSEC\n0\nEOF\n";
  Choose(Write("deviations.dxf", content));
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
  std::vector<const CFigText*> texts;
  for (const auto& f : Command()->Figures())
    if (const auto* t = dynamic_cast<const CFigText*>(f.get())) texts.push_back(t);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0]->m_text, "100.0000");
  EXPECT_EQ(texts[1]->m_text, "+0.1000");
  EXPECT_EQ(texts[2]->m_text, "-0.0500");
  EXPECT_EQ(texts[3]->m_text, "50±0.02");
  // Page coordinates, y downwards: the deviations start where the value's three figures
  // end, at one place along the line; the upper one stands higher.
  EXPECT_GT(texts[1]->m_position.x, texts[0]->m_position.x + 3 * 2.5 * 0.5);
  EXPECT_NEAR(texts[1]->m_position.x, texts[2]->m_position.x, 1e-9);
  EXPECT_LT(texts[1]->m_position.y, texts[2]->m_position.y);
  doc_->m_cmdManager.EndCommand(0, 0);
}

// A drawing of R12 texts in code page 932, each on its own line of the list.
std::string TextDrawing(const std::string& texts) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_932\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n" +
         texts + "0\nENDSEC\n0\nEOF\n";
}

std::vector<const CFigText*> TextsOf(const std::vector<std::unique_ptr<CFigure>>& figures) {
  std::vector<const CFigText*> texts;
  for (const auto& f : figures)
    if (const auto* t = dynamic_cast<const CFigText*>(f.get())) texts.push_back(t);
  return texts;
}

// A text's %% codes and "\M+1" and "\U+" escapes become the characters the window draws:
// the diameter, degree and plus-minus of its own symbol buttons, a percent sign, the over-
// and underline codes of its markup, the characters of code page 932 (an escape of a
// character the code page lacks stays as written).
TEST_F(AddDxf, TextCodesBecomeTheCharactersTheWindowDraws) {
  const struct {
    const char* dxf;
    const char* shown;
  } cases[] = {
      {"%%c20", "φ20"},
      {"90%%D", "90°"},
      {"50%%p0.02", "50±0.02"},
      {"100%%%", "100%"},
      {"%%uAB%%u-C",
       "\xF0\xCB"
       "AB\xF0\xCD-C"},
      {"%%oX%%uY",
       "\xF0\xCA"
       "X\xF0\xCB"
       "Y"},
      {"%%176 %%177 %%065", "° %%177 A"},
      {"\\M+182A0\\M+18C8A", "あ穴"},
      {"\x95\\M+182A0", "\x95\\M+182A0"},  // a trail byte '\' starts no escape
      {"5% %%v %%", "5% %%v %%"},
      {"\\U+0414\\U+00b0\\U+0E01", "Д°\\U+0E01"},  // a character the code page lacks stays as written
  };
  std::string texts;
  for (const auto& c : cases) texts += std::string("0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2\n1\n") + c.dxf + "\n";
  Choose(Write("codes.dxf", TextDrawing(texts)));
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
  const std::vector<const CFigText*> got = TextsOf(Command()->Figures());
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(qbase::ToUtf8(got[i]->m_text), qbase::ToUtf8(cases[i].shown)) << cases[i].dxf;
  doc_->m_cmdManager.EndCommand(0, 0);
}

// Texts as a drafting office types them, saved by the DXF writer in R14 and R12J, come
// back as typed when the drawing is added: the window's reading undoes the writer's codes.
// Only a text longer than the engine holds is cut, and that is said.
TEST_F(AddDxf, SavedTextsComeBackAsTyped) {
  const std::vector<std::string> typed = TypedTexts();
  CFigGroup figures;
  for (std::size_t i = 0; i < typed.size(); ++i) figures.AddFigure(Text(typed[i], {10, 10.0 + 5 * i}, 3, 20));
  for (auto [outType, version] : {std::pair{0, "R14"}, {2, "R12J"}}) {
    SCOPED_TRACE(version);
    CnvParams params;
    params.OUTTYPE = outType;
    const std::string path = home_.Folder("data") + "typed_" + version + ".dxf";
    CDxfTextWriter writer(params);
    ASSERT_EQ(writer.Open(path.c_str()), 1);
    ASSERT_EQ(writer.WriteDxfFile({}, figures, 200.0, 150.0), 1);
    ASSERT_EQ(writer.Close(), 1);
    Choose(path);
    ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
    qui::PumpMessages();
    ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
    const std::vector<const CFigText*> got = TextsOf(Command()->Figures());
    ASSERT_EQ(got.size(), typed.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(qbase::ToUtf8(got[i]->m_text), qbase::ToUtf8(std::string(qbase::CutAtCharBoundary(typed[i], 256))));
    // The one text longer than the engine's 256 bytes is cut, and the user told so.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("400バイトの文字列を256バイトに切り詰め"), std::string::npos)
        << qbase::ToUtf8(messages_[0]);
    messages_.clear();
    doc_->m_cmdManager.EndCommand(0, 0);
  }
}

// A justified text stands by its alignment point (group 11), not by its insertion point:
// centred, right-aligned and middle texts on it, with their baseline, middle or top
// there; aligned and fitted ones run from the insertion point to it. A text far smaller
// than a pixel of the view is as long for its height as a large one.
TEST_F(AddDxf, JustifiedTextsStandByTheirAlignmentPoint) {
  const struct {
    int h, v;
    double along, rise;  // of the anchor on the text, in widths and heights from its start
    const char* height = "2";
  } cases[] = {
      {1, 0, 0.5, 0},   {2, 0, 1, 0}, {4, 0, 0.5, 0.5}, {0, 1, 0, 0},           {0, 2, 0, 0.5},       {0, 3, 0, 1},
      {1, 2, 0.5, 0.5}, {2, 3, 1, 1}, {4, 3, 0.5, 0.5}, {1, 0, 0.5, 0, "0.02"}, {2, 3, 1, 1, "0.02"},
  };
  // Each stands at (0, 10 i), anchored at (40, 10 i + 5), turned by 30 degrees.
  std::string texts;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    texts += "0\nTEXT\n8\n0\n10\n0\n20\n" + std::to_string(10 * i) + "\n40\n" + cases[i].height +
             "\n1\nABCD\n50\n30\n72\n" + std::to_string(cases[i].h) + "\n73\n" + std::to_string(cases[i].v) +
             "\n11\n40\n21\n" + std::to_string(10 * i + 5) + "\n";
  // Aligned and fitted from (0, 100) to (30, 140): length 50.
  for (int h : {3, 5})
    texts += "0\nTEXT\n8\n0\n10\n0\n20\n100\n40\n2\n1\nABCD\n72\n" + std::to_string(h) + "\n11\n30\n21\n140\n";
  Choose(Write("justified.dxf", TextDrawing(texts)));
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  ASSERT_EQ(Step(), 1) << "the drawing was not loaded";
  const std::vector<const CFigText*> got = TextsOf(Command()->Figures());
  ASSERT_EQ(got.size(), std::size(cases) + 2);
  // Page coordinates: y downwards.
  const double c = std::sqrt(3.0) / 2, s = 0.5;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "h " << cases[i].h << " v " << cases[i].v);
    const CFigText& t = *got[i];
    ASSERT_GT(t.m_width, 0);
    EXPECT_NEAR(t.m_width / t.m_height, got[0]->m_width / 2, 0.02 * got[0]->m_width / 2);
    EXPECT_NEAR(t.m_direction.x, c, 1e-9);
    EXPECT_NEAR(t.m_direction.y, -s, 1e-9);
    const double along = cases[i].along * t.m_width, rise = cases[i].rise * t.m_height;
    EXPECT_NEAR(t.m_position.x + along * c - rise * s, 40, 1e-6);
    EXPECT_NEAR(-t.m_position.y + along * s + rise * c, 10.0 * i + 5, 1e-6);
  }
  const CFigText &aligned = *got[std::size(cases)], &fitted = *got[std::size(cases) + 1];
  for (const CFigText* t : {&aligned, &fitted}) {
    EXPECT_NEAR(t->m_position.x, 0, 1e-9);
    EXPECT_NEAR(t->m_position.y, -100, 1e-9);
    EXPECT_NEAR(t->m_direction.x, 0.6, 1e-9);
    EXPECT_NEAR(t->m_direction.y, -0.8, 1e-9);
    EXPECT_NEAR(t->m_width, 50, 1e-9);
  }
  EXPECT_NEAR(fitted.m_height, 2, 1e-9);
  // An aligned text keeps its proportions: its height grows with its length.
  EXPECT_NEAR(aligned.m_height / aligned.m_width, 2 / got[0]->m_width, 0.02 * 2 / got[0]->m_width);
  doc_->m_cmdManager.EndCommand(0, 0);
}

// What the read changes or leaves out is said when the drawing is added, one line a kind
// with its count: a dimension's block drawn from its data, a reference to a block the
// drawing lacks deleted, a true colour made the nearest palette colour, and kinds the add
// takes no figures from (points, solids).
TEST_F(AddDxf, WhatTheReadChangesOrLeavesOutIsSaid) {
  const std::string r12 = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  const std::string line = "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n";
  const std::string end = "0\nENDSEC\n0\nEOF\n";
  const struct {
    const char* name;
    std::string content;
    const char* said;
  } cases[] = {
      {"dimension.dxf",
       r12 +
           "0\nDIMENSION\n8\n0\n10\n0\n20\n20\n30\n0\n11\n50\n21\n20\n31\n0\n70\n0\n13\n0\n23\n0\n33\n0\n14\n100\n24\n0"
           "\n"
           "34\n0\n" +
           end,
       "修復 1： ブロックの無い（または空の）寸法1個にブロックを作成"},
      {"reference.dxf", r12 + line + "0\nINSERT\n8\n0\n2\nNOSUCH\n10\n0\n20\n0\n30\n0\n" + end, "削除 1： INSERT 1"},
      {"truecolour.dxf",
       "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n2A\n100\n"
       "AcDbEntity\n8\n0\n420\n16711680\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n" +
           end,
       "色の変更 1"},
      {"points.dxf",
       r12 + line +
           "0\nPOINT\n8\n0\n10\n1\n20\n1\n30\n0\n0\nSOLID\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
           "12\n0\n22\n1\n32\n0\n13\n1\n23\n1\n33\n0\n" +
           end,
       "追加できない要素を除きました： POINT 1, SOLID 1"},
  };
  // The minimal AutoCAD2000 file is also read as another version, which heads its message.
  for (const auto& c : cases)
    ExpectAddedSaying(c.name, c.content,
                      c.content.find("AC1015") != std::string::npos ? "図面がそのままでは読めないため、"
                                                                    : "図面を次のとおり変えて読み込みました\n",
                      c.said);
}

TEST_F(AddDxf, FilesThatCannotBeReadAddNothing) {
  const int before = doc_->m_figures.GetCount();
  for (const auto& [name, content] : {std::pair<std::string, std::string>{"binary.dxf", std::string("\0\1\2", 3)},
                                      {"drawing.dwg", "AC1015 no converter"}}) {
    const std::string path = Write(name, content);
    Choose(path);
    ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
    qui::PumpMessages();
    EXPECT_EQ(Step(), 0) << name;
    EXPECT_EQ(qbase::ReadWholeFile(path).value_or(""), content);
  }
  // Each message names the file, then says why on a line of its own: the DWG file went to
  // the engine's converter, whose failure gives the reason.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0],
            "binary.dxf\nファイルを読み込むことができません\nDXF/DWG の図面として読み取れる内容がありません。");
  const std::string dwg = "drawing.dwg\nファイルを読み込むことができません\n";
  EXPECT_EQ(messages_[1].rfind(dwg, 0), 0u);
  EXPECT_GT(messages_[1].size(), dwg.size());
  // A cancelled open dialog does nothing.
  CancelOpen();
  ASSERT_TRUE(CommandTest::Command(kAddDxfCommand));
  qui::PumpMessages();
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(doc_->m_figures.GetCount(), before);
}

}  // namespace
}  // namespace quillarc::testing
