// The layer commands' dialogs: a new layer, the layer settings and the choice of a layer,
// opened from their menu items.
#include <QKeyEvent>
#include <QScrollBar>

#include "dialog_fixture.h"
#include "figures/figguide.h"
#include "figures/linefigs.h"
#include "qbase/cp932_assert.h"
#include "qui/text.h"
#include "shell/displaycolors.h"
#include "ui/framebars.h"

namespace quillarc::testing {
namespace {

// Runs the layer commands by their menu numbers, drives the dialogs they open and then checks the
// document's layers, figures and current layer. A test first fills the document through Layers,
// hands Run a lambda that works the controls, and reads the document after Run has returned. The
// settings dialog shows eight layers at a time in numbered slots, and a slot's button or check box
// is reached by adding the slot number to the first id.
constexpr unsigned kDeleteLayer = 33780, kCurrentLayer = 33781, kAddLayer = 33782, kLayerImages = 33785;
constexpr unsigned kColourList = 3280, kAddName = 3285, kSettingName = 3574, kScrollBar = 3602;
constexpr unsigned kFirstButton = 3544, kFirstCheck = 3566, kHideAll = 3553, kLayerList = 3478;

class LayerDialogs : public DialogTest {
 protected:
  // Layers up to count, named as the add command names them, colour number = index % 7.
  void Layers(int count) {
    // Layers are only added, so calls within a test must ask for growing counts. The colour is
    // stored as twice its number: the second layer gets 1 % 7 * 2 = 2. The ASSERT also leaves the
    // loop when a layer cannot be added, which would otherwise never end.
    while (doc_->LayerCount() < count)
      ASSERT_TRUE(doc_->AddLayer("LAYER" + std::to_string(doc_->LayerCount() + 1), doc_->LayerCount() % 7 * 2, 1));
  }
  std::vector<std::string> Names() const { return doc_->LayerNames(); }
  // Brings a UTF-8 literal into the encoding that names and messages have inside the program, so
  // that the two can be compared byte for byte.
  static std::string Cp932(const char* utf8) { return qui::FromQt(QString::fromUtf8(utf8)); }
};

TEST_F(LayerDialogs, AddingALayerProposesTheNextNameAndChecksTheName) {
  Layers(3);
  std::string proposed;
  ASSERT_TRUE(Run(kAddLayer, [&](QWidget* d) {
    proposed = Text(d, kAddName);
    // The two refusals are an empty name and one of 41 characters, one more than the limit.
    for (const char* refused : {"", "12345678901234567890123456789012345678901"}) {
      Type(d, kAddName, refused);
      Click(d, 1);
      EXPECT_TRUE(d->isVisible());
    }
    Type(d, kAddName, "外形");
    Choose(d, kColourList, 3);
    Click(d, 1);
  }));
  EXPECT_EQ(proposed, "LAYER4");
  EXPECT_EQ(messages_.size(), 2u);
  // Guards the indexing, since the EXPECT above does not stop the test when a message is lacking.
  if (messages_.size() == 2) {
    EXPECT_CP932_EQ(messages_[0], "レイヤ名が空白になっています");
    EXPECT_CP932_EQ(messages_[1], "レイヤ名の文字数は半角40文字以内にしてください");
  }
  ASSERT_EQ(doc_->LayerCount(), 4);
  EXPECT_EQ(Names().back(), Cp932("外形"));
  // List entry 3 is stored as 6, twice its position.
  EXPECT_EQ(doc_->Layer(3)->m_colour, 6);
  // Adding a layer does not make it the current one.
  EXPECT_EQ(doc_->m_currentLayer, 0);

  // Cancel adds nothing; at 64 layers the command refuses.
  ASSERT_TRUE(Run(kAddLayer, [](QWidget* d) { Click(d, 2); }));
  EXPECT_EQ(doc_->LayerCount(), 4);
  Layers(64);
  messages_.clear();
  // At the limit the command reports its one message and opens no dialog, so Run returns false and
  // the lambda goes unused.
  EXPECT_FALSE(Run(kAddLayer, [](QWidget* d) { Click(d, 2); }));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(doc_->LayerCount(), 64);
}

TEST_F(LayerDialogs, TheSettingsEditAWorkingCopyThatOkWritesBack) {
  Layers(3);
  auto* line = new CFigLine;
  line->SetLayer(1);
  // Line and guide both start with their layer's colour, so a change of that colour shows which of
  // them follows it.
  line->SetColour(doc_->Layer(1)->m_colour);
  doc_->m_figures.AddFigure(line);
  auto* guide = new CFigGuide;
  guide->SetLayer(1);
  guide->SetColour(doc_->Layer(1)->m_colour);
  doc_->m_figures.AddFigure(guide);
  // Read back rather than assumed, because a guide need not report the colour it was given.
  const int guideColour = guide->GetColour();

  // Cancel keeps the document as it was, and an emptied name says nothing then.
  ASSERT_TRUE(Run(kLayerImages, [&](QWidget* d) {
    // A slot's button selects the layer whose name and colour the fields edit; on OK that layer
    // also becomes the current one.
    Click(d, kFirstButton + 1);
    Type(d, kSettingName, "");
    Choose(d, kColourList, 5);
    Click(d, 2);
  }));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(doc_->Layer(1)->m_colour, 2);
  EXPECT_EQ(doc_->m_currentLayer, 0);

  std::string firstName;
  ASSERT_TRUE(Run(kLayerImages, [&](QWidget* d) {
    firstName = Text(d, kSettingName);
    EXPECT_EQ(Check(d, kFirstCheck + 2)->text(), qui::ToQt("表示(3)"));
    // With three layers the fourth slot has nothing to show and is hidden.
    EXPECT_FALSE(Control(d, kFirstButton + 3)->isVisible());
    // Layer 3 is hidden while layer 1 is selected; the selected layer itself could not be hidden.
    Check(d, kFirstCheck + 2)->click();
    Click(d, kFirstButton + 1);
    Type(d, kSettingName, "NEW");
    Choose(d, kColourList, 5);
    Click(d, 1);
  }));
  EXPECT_EQ(firstName, "LAYER1");
  EXPECT_EQ(Names(), (std::vector<std::string>{"LAYER1", "NEW", "LAYER3"}));
  // Colour entry 5 is stored as 10.
  EXPECT_EQ(doc_->Layer(1)->m_colour, 10);
  // Bit 0 of the flags is the visibility.
  EXPECT_EQ(doc_->Layer(2)->m_flags & 1, 0);
  EXPECT_EQ(doc_->m_currentLayer, 1);
  // The layer's new colour is carried over to its line, while the guide keeps its own.
  EXPECT_EQ(line->GetColour(), 10);
  EXPECT_EQ(guide->GetColour(), guideColour);
}

TEST_F(LayerDialogs, TheSelectedLayerAlwaysStaysVisible) {
  Layers(4);
  ASSERT_TRUE(Run(kLayerImages, [&](QWidget* d) {
    Click(d, kFirstButton + 2);
    // The click would clear the box, but the selected layer's box ends up checked. Hide All makes
    // the same exception, so slot 2 alone stays on.
    Check(d, kFirstCheck + 2)->click();
    EXPECT_TRUE(Check(d, kFirstCheck + 2)->isChecked());
    Click(d, kHideAll);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(Check(d, kFirstCheck + slot)->isChecked(), slot == 2) << slot;
    Click(d, 1);
  }));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(doc_->Layer(i)->m_flags & 1, i == 2 ? 1 : 0) << i;
}

TEST_F(LayerDialogs, LayersBeyondEightAreReachedByScrolling) {
  struct Case {
    int layers;
    bool enabled;
    int last;
  };
  // The cases run from few layers to many because Layers cannot take any away. The bar's value is
  // the first layer shown and moves by pages of eight, so its maximum is 8 for anything from 9 to
  // 16 layers.
  for (const Case& c : {Case{8, false, 0}, Case{9, true, 8}, Case{12, true, 8}, Case{16, true, 8}}) {
    Layers(c.layers);
    ASSERT_TRUE(Run(kLayerImages, [&](QWidget* d) {
      auto* bar = qobject_cast<QScrollBar*>(Control(d, kScrollBar));
      EXPECT_EQ(bar->isEnabled(), c.enabled) << c.layers;
      EXPECT_EQ(bar->maximum(), c.last) << c.layers;
      if (c.enabled) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(Check(d, kFirstCheck)->text(), qui::ToQt("表示(9)"));
        // After the page step slot 0 shows layer 9 and slot 1 shows layer 10, which is there only
        // when at least ten layers exist.
        EXPECT_EQ(Control(d, kFirstButton + 1)->isVisible(), c.layers >= 10);
      }
      Click(d, 2);
    }));
  }
}

TEST_F(LayerDialogs, OneLayerIsChosenToMakeCurrentOrToDelete) {
  Layers(3);
  std::string caption;
  ASSERT_TRUE(Run(kCurrentLayer, [&](QWidget* d) {
    caption = qui::FromQt(d->windowTitle());
    EXPECT_EQ(List(d, kLayerList)->count(), 3);
    Choose(d, kLayerList, 2);
    Click(d, 1);
  }));
  EXPECT_CP932_EQ(caption, "ｱｸﾃｨﾌﾞﾚｲﾔ設定");
  EXPECT_EQ(doc_->m_currentLayer, 2);

  // First the question is answered with No, which must leave all three layers in place; then the
  // same choice is confirmed.
  answer_ = qui::IDNO;
  ASSERT_TRUE(Run(kDeleteLayer, [&](QWidget* d) {
    Choose(d, kLayerList, 1);
    Click(d, 1);
  }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_CP932_EQ(messages_[0], "レイヤ「LAYER2」とそのレイヤに属するオブジェクトを削除しますか？");
  EXPECT_EQ(doc_->LayerCount(), 3);
  answer_ = qui::IDYES;
  ASSERT_TRUE(Run(kDeleteLayer, [&](QWidget* d) {
    Choose(d, kLayerList, 1);
    Click(d, 1);
  }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"LAYER1", "LAYER3"}));
  // One layer left: nothing to choose between.
  ASSERT_TRUE(Run(kDeleteLayer, [&](QWidget* d) { Click(d, 1); }));
  // Two deletions out of three layers leave one, and both commands that choose a layer are
  // disabled.
  EXPECT_FALSE(Enabled(kDeleteLayer));
  EXPECT_FALSE(Enabled(kCurrentLayer));
}

// Keys as a user presses them in a field: Enter is OK, except in the settings' name, where
// it checks the name and the dialog stays; Esc is Cancel.
TEST_F(LayerDialogs, EnterAndEscInTheFields) {
  Layers(2);
  auto press = [](QWidget* d, unsigned id, Qt::Key key) {
    QWidget* field = Control(d, id);
    // The focus is set first because the dialog may decide by the focused field what Enter means.
    // The event is sent straight to the field, so no active window is needed.
    field->setFocus();
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(field, &event);
  };
  ASSERT_TRUE(Run(kAddLayer, [&](QWidget* d) {
    Type(d, kAddName, "KEYS");
    press(d, kAddName, Qt::Key_Return);
  }));
  EXPECT_EQ(Names().back(), "KEYS");

  ASSERT_TRUE(Run(kLayerImages, [&](QWidget* d) {
    Click(d, kFirstButton + 1);
    Type(d, kSettingName, std::string(41, 'A').c_str());
    press(d, kSettingName, Qt::Key_Return);
    ASSERT_TRUE(d->isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_CP932_EQ(messages_[0], "レイヤ名の文字数は半角40文字以内にしてください");
    // Key_Return above and Key_Enter here are the main and the keypad key; both must check the
    // name without closing the dialog.
    Type(d, kSettingName, "RENAMED");
    press(d, kSettingName, Qt::Key_Enter);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(Text(d, kSettingName), "RENAMED") << "Enter pressed no other button";
    Choose(d, kColourList, 4);
    Type(d, kSettingName, "");
    press(d, kSettingName, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
  }));
  EXPECT_EQ(messages_.size(), 1u) << "Esc with the name emptied says nothing";
  EXPECT_EQ(Names(), (std::vector<std::string>{"LAYER1", "LAYER2", "KEYS"}));
  // Esc drops the whole working copy: the colour picked, which would be stored as 8, as well as
  // the name that Enter had accepted.
  EXPECT_EQ(doc_->Layer(1)->m_colour, 2);
}

TEST_F(LayerDialogs, TheToolbarsLayerBoxShowsEachLayersColourAndMakesThePickedOneCurrent) {
  Layers(3);
  QComboBox* box = frame_->Bars().LayerBox().Combo();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box->itemText(i).toStdString(), "LAYER" + std::to_string(i + 1));
    // The swatch: a black frame around the layer's display colour.
    const QImage swatch = box->itemIcon(i).pixmap(box->iconSize()).toImage();
    ASSERT_FALSE(swatch.isNull());
    // The red part sits in the lowest byte, then green, then blue, hence the shifts in the
    // comparison below.
    const ColorRef c = DisplayColors().colors[doc_->Layer(i)->m_colour];
    EXPECT_EQ(swatch.pixelColor(0, 0), QColor(Qt::black)) << i;
    EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2),
              QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
        << i;
  }
  // The layer picked becomes the current one, and the box keeps showing it.
  box->setCurrentIndex(2);
  // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so the
  // signal is emitted by hand.
  emit box->activated(2);
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_currentLayer, 2);
  // The undo record keeps its own pointer to the current layer and has to move along with the
  // index.
  EXPECT_EQ(doc_->m_undo.m_layer, doc_->Layer(2));
  EXPECT_EQ(frame_->Bars().LayerBox().GetCurSel(), 2);
}

}  // namespace
}  // namespace quillarc::testing
