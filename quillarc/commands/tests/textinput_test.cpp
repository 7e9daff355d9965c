#include <QCursor>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cmath>
#include <cstring>

#include "dimdialogs.h"
#include "edit_fixture.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/rasterlayer.h"
#include "qui/text.h"
#include "rastkit/rastkit.h"
#include "textinput.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kTextCommand = 33610, kEditTexts = 33754;

// A smoothly scalable face of this machine other than the one given (CP932).
QString OtherFace(const char* than) {
  for (const QString& family : QFontDatabase::families())
    if (QFontDatabase::isSmoothlyScalable(family) && family != qui::ToQt(than)) return family;
  return {};
}

// The answer to a font dialog: it shows face; sizeShown tells whether it offered sizes.
std::function<void(QWidget*)> ShowFace(const QString& face, bool* sizeShown) {
  return [=](QWidget* fonts) {
    auto* dialog = qobject_cast<QFontDialog*>(fonts);
    ASSERT_NE(dialog, nullptr);
    *sizeShown = !dialog->findChildren<QListView*>()[2]->isHidden();
    dialog->setCurrentFont(QFont(face));
    // The toolkit's dialog: its buttons take the numbers OK and Cancel have here.
    auto* box = dialog->findChild<QDialogButtonBox*>();
    box->button(QDialogButtonBox::Ok)->setProperty("qui.ctrlId", 1u);
    box->button(QDialogButtonBox::Cancel)->setProperty("qui.ctrlId", 2u);
  };
}

const char* FaceOf(const CFigText* text) { return TextFontTable().GetAt(text->m_fontIndex).faceName; }

class TextInput : public EditTest {
 protected:
  // The box on the base line (0, 100)-(50, 100) of the typed height, up the page.
  void Box(double height = 10) {
    TypePoint({0, 100});
    TypePoint({50, 100});
    Type(std::to_string(height));
  }
  // The dialog gets the text and ends with the button.
  void Text(const char* text, unsigned button) {
    AnswerWith([=](QWidget* d) { Set(d, kCtrlTextField, text); }, button);
  }
  COpTextInput* Running() { return dynamic_cast<COpTextInput*>(doc_->m_cmdManager.GetActiveCommand()); }
  const CFigText* LastText() const {
    const int n = doc_->m_figures.GetCount();
    return n ? dynamic_cast<const CFigText*>(doc_->m_figures.GetAt(n - 1)) : nullptr;
  }
};

TEST_F(TextInput, ThreePointsMakeABoxWhoseTextIsAddedAsOneUndoStep) {
  ASSERT_TRUE(Command(kTextCommand));
  EXPECT_CP932_EQ(CommandLabel(), "文字 : 開始位置を指定");
  TypePoint({0, 100});
  EXPECT_CP932_EQ(CommandLabel(), "文字 : 終了位置を指定");
  TypePoint({50, 100});
  EXPECT_CP932_EQ(CommandLabel(), "文字 : 高さを指定");
  std::vector<CDPoint> box;
  int escapement = -1;
  AnswerWith(
      [&](QWidget* d) {
        box.assign(Running()->m_ptBox, Running()->m_ptBox + 4);
        escapement = TextInputFont().lfEscapement;
        Set(d, kCtrlTextField, "AB");
      },
      kTextInput);
  Type("10");
  EXPECT_EQ(box, (std::vector<CDPoint>{{0, 100}, {50, 100}, {50, 90}, {0, 90}}));
  EXPECT_EQ(escapement, 0);
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  const CFigText* text = LastText();
  ASSERT_NE(text, nullptr);
  EXPECT_CP932_EQ(text->m_text, "AB");
  EXPECT_EQ(text->m_position, CDPoint(0, 100));
  EXPECT_EQ(text->m_direction, CDPoint(1, 0));
  EXPECT_NEAR(text->m_height, 10, 1e-9);  // the box's height in mm, whatever the zoom
  EXPECT_GT(text->m_width, 0);
  EXPECT_LE(text->m_width, 50 + 1e-9);
  EXPECT_EQ(Step(), 0);
  Command(kUndo);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
}

TEST_F(TextInput, ATypedHeightGoesUpThePageAndABoxOfNoHeightIsRefused) {
  ASSERT_TRUE(Command(kTextCommand));
  TypePoint({0, 100});
  TypePoint({50, 100});
  Click({10, 110});  // below the base line: no height
  EXPECT_EQ(Step(), 2);
  Type("-5");
  EXPECT_EQ(Step(), 2);
  Type("0");
  EXPECT_EQ(Step(), 2);
  std::vector<CDPoint> box;
  AnswerWith([&](QWidget*) { box.assign(Running()->m_ptBox, Running()->m_ptBox + 4); }, 2);
  Type("12");
  ASSERT_EQ(box.size(), 4u);
  EXPECT_NEAR(box[2].x, 50, 1e-9);
  EXPECT_NEAR(box[2].y, 88, 1e-9);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);  // Cancel adds nothing
  EXPECT_EQ(Step(), 0);
}

TEST_F(TextInput, StepsBackAndEmptyTextsAddNothing) {
  ASSERT_TRUE(Command(kTextCommand));
  TypePoint({0, 100});
  RightClick({0, 0});
  EXPECT_EQ(Step(), 0);
  TypePoint({0, 100});
  TypePoint({0, 100});  // the end on the start
  EXPECT_EQ(Step(), 1);
  TypePoint({50, 100});
  RightClick({0, 0});
  EXPECT_EQ(Step(), 1);
  TypePoint({50, 100});
  Text("", kTextReplace);
  Type("10");
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(Step(), 0);
}


// Dragging at the height step puts the pointer on the squared height point (once it lies
// more than 5 pixels away); a right click there puts it back on the base line's end.
TEST_F(TextInput, ThePointerFollowsTheSquaredHeightPointAndGoesBackToTheBaseLineEnd) {
  ASSERT_TRUE(Command(kTextCommand));
  Click({20, 100});
  Click({120, 100});
  ASSERT_EQ(Step(), 2);
  const auto screen = [this](CDPoint world) {
    const qui::CPoint c = Client(world);
    return view_->GetWidget()->mapToGlobal(QPoint(c.x, c.y));
  };
  Move({60, 80});  // squared: (120, 80), far from the mouse
  EXPECT_EQ(QCursor::pos(), screen({120, 80}));
  QCursor::setPos(screen({118, 70}));
  Move({118, 70});  // squared: (120, 70), within 5 pixels: the pointer stays
  EXPECT_EQ(QCursor::pos(), screen({118, 70}));
  RightClick({90, 40});
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(QCursor::pos(), screen({120, 100}));
}
TEST_F(TextInput, AFixedSizeAndTwoLinesShareTheBox) {
  ASSERT_TRUE(Command(kTextCommand));
  TextSizeFixed() = 1;
  FixedTextSize() = 3.5;
  Text("A", kTextInput);
  Box(20);
  ASSERT_NE(LastText(), nullptr);
  EXPECT_NEAR(LastText()->m_height, 3.5, 1e-9);
  TextSizeFixed() = 0;
  // Two lines from the edit with attributes: each half the box.
  TypePoint({0, 100});
  TypePoint({50, 100});
  AnswerWith(
      [&](QWidget* d) {
        AnswerWith(
            [](QWidget* ex) {
              qobject_cast<QPlainTextEdit*>(Control(ex, kCtrlMultiEdit))->setPlainText(QStringLiteral("A\nB"));
            },
            1);
        Button(d, kCtrlEditText)->click();
      },
      kTextInput);
  Type("20");
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  EXPECT_EQ(LastText()->CountLines(), 2);
  EXPECT_EQ(LastText()->m_text, std::string("A\xF0\xC5" "B"));
  EXPECT_NEAR(LastText()->m_height, 10, 1e-9);
}

// While the dialog is open the box shows its text: the preview must be seen on the paper.
TEST_F(TextInput, ThePreviewOfTheTypedTextShowsInTheBox) {
  ASSERT_TRUE(Command(kTextCommand));
  view_->Invalidate();
  QCoreApplication::processEvents();
  const QImage clean = Pixels();
  int changed = -1;
  AnswerWith(
      [&](QWidget* d) {
        QCoreApplication::processEvents();
        const QImage before = Pixels();
        Set(d, kCtrlTextField, "WWW");
        QCoreApplication::processEvents();
        const QImage after = Pixels();
        // The pixels inside the box (base line (0, 100)-(50, 100), 20 mm high).
        const qui::CPoint a = Client({1, 99}), b = Client({49, 81});
        changed = 0;
        for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y)
          for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
      },
      2);
  Box(20);
  EXPECT_GT(changed, 20);
  // Cancel: the preview goes with the dialog.
  QCoreApplication::processEvents();
  EXPECT_EQ(Pixels(), clean);
}

TEST_F(TextInput, ReplaceErasesTheRasterInTheBoxAndUndoBringsItBack) {
  CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
  ASSERT_NE(layer->m_image, nullptr);
  double w = 0, h = 0;
  layer->GetImageSize(&w, &h);
  for (int y = 0; y < static_cast<int>(h); ++y) rastSetRowRun(layer->m_image, y, 0, static_cast<int>(w) - 1, 1);
  CDPoint inside;
  doc_->MmToPixel({25, 95}, &inside);
  const gPoint p{inside.x, inside.y};
  CDPoint outside;
  doc_->MmToPixel({25, 120}, &outside);
  const gPoint q{outside.x, outside.y};
  ASSERT_TRUE(Command(kTextCommand));
  Text("AB", kTextReplace);
  Box();
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  EXPECT_EQ(rastPixelIsBlack(layer->m_image, &p), 0);
  EXPECT_EQ(rastPixelIsBlack(layer->m_image, &q), 1);
  Command(kUndo);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(rastPixelIsBlack(layer->m_image, &p), 1);
}

// The font button of the text dialog: the face of the texts to come, chosen without sizes
// (the box gives the size); Cancel keeps the face, and the size switch is as it was.
TEST_F(TextInput, FontButtonChoosesTheFaceWithoutOfferingSizes) {
  const std::string before = TextInputFont().lfFaceName;
  const QString face = OtherFace(before.c_str());
  if (face.isEmpty()) GTEST_SKIP() << "no second scalable font on this machine";
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    bool sizeShown = true;
    ASSERT_TRUE(Command(kTextCommand));
    AnswerWith(
        [&](QWidget* d) {
          Set(d, kCtrlTextField, "AB");
          Answer(ShowFace(face, &sizeShown), ok);
          Button(d, kCtrlFont)->click();
        },
        kTextInput);
    Box();
    EXPECT_FALSE(sizeShown);
    EXPECT_EQ(TextSizeFixed(), 0);
    ASSERT_NE(LastText(), nullptr);
    EXPECT_EQ(qui::ToQt(FaceOf(LastText())) == face, ok);
    EXPECT_EQ(qui::ToQt(TextInputFont().lfFaceName) == face, ok);
  }
  std::strncpy(TextInputFont().lfFaceName, before.c_str(), sizeof TextInputFont().lfFaceName - 1);
}

class TextDialogs : public EditTest {};

// With several texts selected the text field is off: a new font alone is a change that OK
// gives every text, the sizes offered unless the size is fixed.
TEST_F(TextDialogs, AFontChosenForSeveralTextsIsTheirsAfterOk) {
  for (double y : {50.0, 80.0}) {
    auto* text = new CFigText;
    text->m_text = "old";
    text->m_height = 5;
    text->m_position = {20, y};
    text->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(TextInputFont()));
    doc_->m_figures.AddFigure(text);
  }
  const QString face = OtherFace(FaceOf(static_cast<CFigText*>(doc_->m_figures.GetAt(0))));
  if (face.isEmpty()) GTEST_SKIP() << "no second scalable font on this machine";
  for (int fixed : {1, 0}) {
    SCOPED_TRACE(fixed);
    TextSizeFixed() = fixed;
    doc_->m_figures.SelectAt(0, &doc_->m_selection);
    doc_->m_figures.SelectAt(1, &doc_->m_selection);
    bool sizeShown = false;
    AnswerWith(
        [&](QWidget* d) {
          Answer(ShowFace(face, &sizeShown));
          Button(d, kCtrlFont)->click();
        },
        1);
    view_->OnCmdMsg(kEditTexts, nullptr);
    EXPECT_EQ(sizeShown, fixed == 0);
    for (int i : {0, 1}) EXPECT_EQ(qui::ToQt(FaceOf(static_cast<CFigText*>(doc_->m_figures.GetAt(i)))), face);
    doc_->ClearSelection(0);
  }
}

TEST_F(TextDialogs, AttributeCodesGoInAtTheSelectionAndTheStackKeepsEachTextOnce) {
  for (int round = 0; round < 2; ++round) {
    CDlgTextEditEx dialog;
    dialog.m_text = "x\r\nyz";
    std::string shown;
    AnswerWith(
        [&](QWidget* d) {
          auto* edit = qobject_cast<QPlainTextEdit*>(Control(d, kCtrlMultiEdit));
          QTextCursor c = edit->textCursor();
          c.setPosition(2);
          c.setPosition(3, QTextCursor::KeepAnchor);  // "y"
          edit->setTextCursor(c);
          Button(d, 3576)->click();
          shown = qui::FromQt(edit->toPlainText());
        },
        1);
    ASSERT_EQ(dialog.DoModal(nullptr), qui::IDOK);
    EXPECT_EQ(shown, std::string("x\n\xF0\xC3z"));
    EXPECT_EQ(dialog.m_text, std::string("x\r\n\xF0\xC3z"));
  }
  std::vector<std::string> stack;
  ReadTextStack(&stack);
  EXPECT_EQ(stack, (std::vector<std::string>{std::string("x\xF0\xC5\xF0\xC3z")}));
  // Enter in the stack list puts the item into the edit field and does not close.
  CDlgTextEditEx dialog;
  std::string taken;
  AnswerWith(
      [&](QWidget* d) {
        auto* list = qobject_cast<QListWidget*>(Control(d, kCtrlStackList));
        list->setCurrentRow(0);
        list->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        taken = qui::FromQt(qobject_cast<QPlainTextEdit*>(Control(d, kCtrlMultiEdit))->toPlainText());
      },
      2);
  EXPECT_EQ(dialog.DoModal(nullptr), qui::IDCANCEL);
  EXPECT_EQ(taken, std::string("x\n\xF0\xC3z"));
}

TEST_F(TextDialogs, TheSelectedTextTakesTheEditedStringAndAnEmptyOneIsRefused) {
  auto* text = new CFigText;
  text->m_text = "old";
  text->m_height = 5;
  text->m_position = {20, 50};
  doc_->m_figures.AddFigure(text);
  doc_->m_figures.SelectAt(0, &doc_->m_selection);
  std::string opened;
  AnswerWith(
      [&](QWidget* d) {
        opened = qobject_cast<QLineEdit*>(Control(d, kCtrlTextField))->text().toStdString();
        Set(d, kCtrlTextField, "");
        Button(d, 1)->click();  // refused: the dialog stays
        Set(d, kCtrlTextField, "new");
      },
      1);
  view_->OnCmdMsg(kEditTexts, nullptr);
  EXPECT_EQ(opened, "old");
  EXPECT_CP932_EQ(static_cast<CFigText*>(doc_->m_figures.GetAt(0))->m_text, "new");
}
}  // namespace
}  // namespace quillarc::testing
