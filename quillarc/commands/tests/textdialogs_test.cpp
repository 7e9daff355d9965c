// The text dialogs of the annotation commands reached through a dimension and a balloon:
// the font button's font dialog, the dimension value dialog behind 321, and 323's check of
// a field the moment it is left.
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>

#include "dialog_fixture.h"
#include "dimdialogs.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "qui/text.h"
#include "shell/units.h"

namespace quillarc::testing {
namespace {

class AnnotationTextDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
    SetDisplayUnit(kUnitMm);
    TextSizeFixed() = 0;
  }
  void TearDown() override {
    TextSizeFixed() = 0;
    FixedTextSize() = 3.0;
    DialogTest::TearDown();
  }
  void At(CDPoint p) {
    char text[80];
    std::snprintf(text, sizeof text, "%.9f,%.9f", p.x, height_ - p.y);
    Type(text);
  }
  // A horizontal dimension whose text dialog 321 gets fill.
  void Dimension(Fill fill) {
    ASSERT_TRUE(Command(33590));
    At({20, 30});
    At({80, 30});
    Answer(std::move(fill));
    At({50, 50});
  }
  const CFigText* LastText() const {
    for (int i = doc_->m_figures.GetCount() - 1; i >= 0; --i)
      if (const CFigure* f = doc_->m_figures.GetAt(i); f->GetType() == kFigText) return static_cast<const CFigText*>(f);
    return nullptr;
  }
  // A smoothly scalable face of this machine other than the dialog's own.
  static QString OtherFace() {
    for (const QString& family : QFontDatabase::families())
      if (QFontDatabase::isSmoothlyScalable(family) && family != qui::ToQt(DimensionFont().faceName)) return family;
    return {};
  }
  double height_ = 0;
};

TEST_F(AnnotationTextDialogs, DimensionValueDialogEditsTheTextOfDimensionTextDialog) {
  std::string offered;
  Dimension([&](QWidget* d) {
    Set(d, kCtrlText, "60.5");
    // The value dialog opens on what was typed; its OK puts its text back.
    Answer([&](QWidget* value) {
      offered = shown_[kCtrlDimValueText];
      Set(value, kCtrlDimValueText, "R60");
    });
    Button(d, kCtrlDimValue)->click();
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(d, kCtrlText))->text().toStdString(), "R60");
    // Cancel there keeps the text.
    Answer([](QWidget* value) { Set(value, kCtrlDimValueText, "X"); }, false);
    Button(d, kCtrlDimValue)->click();
  });
  EXPECT_EQ(offered, "60.5");
  ASSERT_NE(LastText(), nullptr);
  EXPECT_EQ(LastText()->m_text, "R60");
}

// The size field shows the fixed size rounded to six decimals from its start: a text's
// height of sixteen digits must not open scrolled to its last ones.
TEST_F(AnnotationTextDialogs, SizeFieldShowsTheSizeRoundedFromItsStart) {
  TextSizeFixed() = 1;
  for (const auto& [size, shown] : {std::pair{0.511571254567601, "0.511571"}, std::pair{3.0, "3"},
                                    std::pair{12.5, "12.5"}, std::pair{1234.0000004, "1234"}}) {
    SCOPED_TRACE(shown);
    FixedTextSize() = size;
    QString text;
    int cursor = -1;
    Dimension([&](QWidget* d) {
      auto* field = qobject_cast<QLineEdit*>(Control(d, kCtrlSize));
      ASSERT_NE(field, nullptr);
      text = field->text();
      cursor = field->cursorPosition();
      Set(d, kCtrlText, "60");
    });
    EXPECT_EQ(text.toStdString(), shown);
    EXPECT_EQ(cursor, 0);
  }
}

TEST_F(AnnotationTextDialogs, FontButtonSetsTheFaceAndHidesTheSizeWhileTheSizeIsFixed) {
  const QString face = OtherFace();
  if (face.isEmpty()) GTEST_SKIP() << "no second scalable font on this machine";
  struct Case {
    int fixed;
    bool ok;
  } cases[] = {{0, true}, {1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed);
    SCOPED_TRACE(c.ok);
    TextSizeFixed() = c.fixed;
    bool sizeShown = true;
    Dimension([&](QWidget* d) {
      Answer(
          [&](QWidget* fonts) {
            auto* dialog = qobject_cast<QFontDialog*>(fonts);
            ASSERT_NE(dialog, nullptr);
            sizeShown = !dialog->findChildren<QListView*>()[2]->isHidden();
            dialog->setCurrentFont(QFont(face));
            // The toolkit's dialog: its buttons take the numbers OK and Cancel have here.
            auto* box = dialog->findChild<QDialogButtonBox*>();
            box->button(QDialogButtonBox::Ok)->setProperty("qui.ctrlId", 1u);
            box->button(QDialogButtonBox::Cancel)->setProperty("qui.ctrlId", 2u);
          },
          c.ok);
      Button(d, kCtrlFontButton)->click();
    });
    EXPECT_EQ(sizeShown, c.fixed == 0);
    ASSERT_NE(LastText(), nullptr);
    const TextFontEntry& font = TextFontTable().GetAt(LastText()->m_fontIndex);
    EXPECT_EQ(qui::ToQt(font.faceName) == face, c.ok);
  }
}

TEST_F(AnnotationTextDialogs, NumberedTextChecksAFieldWhenItIsLeftButNotForCancel) {
  std::vector<std::string> messages;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return 1;
  });
  ASSERT_TRUE(Command(33598));  // a balloon
  Answer(
      [&](QWidget* d) {
        // Focus moves only in the active window.
        d->activateWindow();
        for (int i = 0; i < 100 && QApplication::activeWindow() != d; ++i) QCoreApplication::processEvents();
        qobject_cast<QRadioButton*>(Control(d, kCtrlModeSequence))->click();
        QWidget* start = Control(d, kCtrlStartNumber);
        start->setFocus();
        Set(d, kCtrlStartNumber, "123456");
        Control(d, kCtrlNumberStep)->setFocus();  // leaving it shows the range at once
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(QApplication::focusWidget(), start);
        Button(d, 2)->setFocus();  // towards Cancel: no check
        EXPECT_EQ(messages.size(), 1u);
      },
      false);
  At({20, 80});
  At({30, 60});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_CP932_EQ(messages[0], "0 から 99999 までの整数を入力してください。");
}

}  // namespace
}  // namespace quillarc::testing
