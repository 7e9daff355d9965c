// The option dialogs, opened from the Options menu: the values they show, what OK, Save
// and Cancel hand back to the settings and the profile, and the values they refuse.
#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <filesystem>

#include "dialog_fixture.h"
#include "qui/menu_testing.h"
#include "../src/dlgoptions.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "qbase/cp932_assert.h"
#include "shell/displaycolors.h"
#include "shell/linetables.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc::testing {
namespace {

// Opens the option dialogs by their command numbers, changes controls by id, and compares the
// settings in memory with the text in the profile. The settings are shared by the whole program,
// so tests set the values they depend on before Run and read the results after it. What reaches
// the profile differs by dialog and button: OK often changes memory alone while Save also writes,
// but point modes and a changed background are written by OK too. A dialog opened from another is
// driven by a timer queued before the click that opens it.
constexpr unsigned kPointMode = 33805, kColors = 33806, kDefaults = 33807, kDimension = 33809, kConvert = 33810,
                   kConvertText = 33811;
constexpr unsigned kSave = 3019;

class OptionDialogsBase : public DialogTest {
 protected:
  // A key that was not written reads back as empty, which the tests use to show that a button left
  // the profile alone.
  static std::string Stored(const char* key) { return ReadProfileValue(kSectionQuillarch, key); }
  // click() rather than setChecked, so that the button also sends clicked, as it does under a
  // user's hand.
  static void Radio(QWidget* d, unsigned id) { qobject_cast<QRadioButton*>(Control(d, id))->click(); }
};
using OptionDialogs = OptionDialogsBase;

TEST_F(OptionDialogs, PointModeSettingsAreAppliedAndWrittenOnOk) {
  PointModeSetting().kinds = 0x21;  // free point and a bit the dialog does not show
  PointModeSetting().searchArea = 1;
  GeneralSetting().lineDegree = 45;
  ASSERT_TRUE(Run(kPointMode, [&](QWidget* d) {
    EXPECT_EQ(Text(d, 3534), "45");
    EXPECT_EQ(List(d, 3533)->currentIndex(), 1);
    EXPECT_TRUE(Check(d, 3539)->isChecked());
    EXPECT_FALSE(Check(d, 3535)->isChecked());
    // A line angle that is no number is refused with a message, and the dialog stays open for the
    // correction.
    Type(d, 3534, "x");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    Type(d, 3534, "15");
    Choose(d, 3533, 2);
    Check(d, 3539)->setChecked(false);
    Check(d, 3536)->setChecked(true);
    Click(d, 1);
  }));
  EXPECT_EQ(messages_.size(), 1u);
  // From 0x21, clearing the free point takes away 0x01 and the newly checked box adds 0x04. The
  // bit 0x20 has no control and must survive, which gives 0x24; building the value from the boxes
  // alone would lose it.
  EXPECT_EQ(PointModeSetting().kinds, 0x24u);
  EXPECT_EQ(PointModeSetting().searchArea, 2);
  EXPECT_EQ(GeneralSetting().lineDegree, 15);
  // Memory is reset to the defaults before reading, so the values below can only have come from
  // the profile.
  PointModeSetting() = PointModeSettings();
  ReadPointModeSettings();
  EXPECT_EQ(PointModeSetting().kinds, 0x24u);
  EXPECT_EQ(PointModeSetting().searchArea, 2);
}

TEST_F(OptionDialogs, TheConversionModeChecksTheFieldsOfBothModes) {
  ConvertSetting().mode = 0;
  // 10 is above what the precision field accepts, so the first Save fails on a field that is
  // disabled in the mode chosen.
  ConvertSetting().mapPrecision = 10;
  const ConvertSettings before = ConvertSetting();
  ASSERT_TRUE(Run(kConvert, [&](QWidget* d) {
    EXPECT_FALSE(Control(d, 3085)->isEnabled());
    EXPECT_TRUE(Control(d, 3088)->isEnabled());
    EXPECT_EQ(qobject_cast<QLabel*>(Control(d, 3095))->text().toStdString(), "mm");
    Click(d, kSave);
    EXPECT_TRUE(d->isVisible());
    Radio(d, 3084);
    EXPECT_TRUE(Control(d, 3085)->isEnabled());
    EXPECT_FALSE(Control(d, 3088)->isEnabled());
    Type(d, 3085, "7");
    // The same the other way round: 46 is refused in a field that the map mode has disabled. Both
    // refusals give a message, hence the two counted below.
    Type(d, 3088, "46");
    Click(d, kSave);
    EXPECT_TRUE(d->isVisible());
    Type(d, 3088, "30");
    // All fields are valid by now, so it is Cancel and not a refusal that keeps the mode, the
    // precision of 10 and the profile unchanged.
    Click(d, 2);
  }));
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(ConvertSetting().mode, before.mode);
  EXPECT_EQ(ConvertSetting().mapPrecision, 10);
  EXPECT_EQ(Stored("Convert"), "");

  // A valid precision to start from, otherwise Save would be refused again before the other values
  // are taken.
  ConvertSetting().mapPrecision = 5;
  ASSERT_TRUE(Run(kConvert, [&](QWidget* d) {
    Radio(d, 3084);
    Type(d, 3086, "2.5");
    Click(d, kSave);
  }));
  EXPECT_EQ(ConvertSetting().mode, 1);
  // 2.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(ConvertSetting().mapMaxLineWidth, 2.5);
  EXPECT_NE(Stored("Convert"), "");
}

TEST_F(OptionDialogs, TheTextConversionAcceptsEqualSizesButNotAMinimumAboveTheMaximum) {
  ConvertTextSetting().checkConfidence = 0;
  ASSERT_TRUE(Run(kConvertText, [&](QWidget* d) {
    EXPECT_FALSE(Control(d, 3130)->isEnabled());
    // The check box governs the field for the confidence threshold, which is disabled until the
    // box is on.
    Check(d, 3139)->click();
    EXPECT_TRUE(Control(d, 3130)->isEnabled());
    Type(d, 3115, "5");
    Type(d, 3116, "4");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    // A minimum of 5 with a maximum of 4 was refused; 5 with 5 passes, although the wording of the
    // message asks for a larger maximum.
    Type(d, 3116, "5");
    Type(d, 3130, "80");
    Click(d, 1);
  }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_CP932_EQ(messages_[0], "最大値は最小値より大きくなければなりません");
  EXPECT_EQ(ConvertTextSetting().minCharSize, 5);
  EXPECT_EQ(ConvertTextSetting().maxCharSize, 5);
  EXPECT_EQ(ConvertTextSetting().checkConfidence, 1);
  EXPECT_EQ(ConvertTextSetting().confidenceThreshold, 80);
  // OK changed the settings in memory and wrote nothing to the profile.
  EXPECT_EQ(Stored("ConvertText"), "");
}

TEST_F(OptionDialogs, TheDimensionShapeTakesItsValuesOnOkAndNothingOnCancel) {
  const DimensionStyle before = DimensionStyleSetting();
  ASSERT_TRUE(Run(kDimension, [&](QWidget* d) {
    Type(d, 3075, "7");
    // Cancel after typing a new length: the style must keep the old one.
    Click(d, 2);
  }));
  EXPECT_EQ(DimensionStyleSetting().terminatorLength, before.terminatorLength);
  ASSERT_TRUE(Run(kDimension, [&](QWidget* d) {
    Choose(d, 3074, 2);
    Type(d, 3075, "7");
    // An arrow angle of 181 is refused with the single message counted below; 30 then lets the
    // same OK go through.
    Type(d, 3118, "181");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    Type(d, 3118, "30");
    Click(d, 1);
  }));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(DimensionStyleSetting().terminatorKind, 2);
  EXPECT_EQ(DimensionStyleSetting().terminatorLength, 7);
  EXPECT_EQ(DimensionStyleSetting().arrowAngle, 30);
}

// The dimension font is chosen without its size while the text size is fixed: the fixed
// size, not the font's, sizes the dimension texts.
TEST_F(OptionDialogs, TheDimensionFontOffersItsSizeOnlyWhileTheTextSizeIsFree) {
  for (int fixed : {0, 1}) {
    TextSizeFixed() = fixed;
    bool sizeShown = !fixed;
    ASSERT_TRUE(Run(kDimension, [&](QWidget* d) {
      // Queued before the click on the font button, because that click does not return until the
      // font dialog has closed.
      QTimer::singleShot(0, [&] {
        auto* font = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(font, nullptr);
        const QList<QLineEdit*> fields = font->findChildren<QLineEdit*>();
        ASSERT_GE(fields.size(), 3);
        // The size field is found by its position, the third line edit in Qt's font dialog. Should
        // the dialog's layout change, this index has to change with it.
        sizeShown = fields[2]->isVisible();
        font->reject();
      });
      Click(d, 3031);
      Click(d, 1);
    }));
    EXPECT_EQ(sizeShown, fixed == 0) << "text size fixed " << fixed;
  }
}

TEST_F(OptionDialogs, AChangedBackgroundWaitsForTheNextStartAndOnlyItIsWritten) {
  const int selected = DisplayColors().selectedFigureIndex;
  const ColorRef screen = DisplayColors().background;
  // Saving without a change writes nothing, so the key stays empty.
  ASSERT_TRUE(Run(kColors, [&](QWidget* d) { Click(d, kSave); }));
  EXPECT_EQ(Stored("Colors"), "");
  ASSERT_TRUE(Run(kColors, [&](QWidget* d) {
    // The figure colours are stored as even indexes, so the list position is half the stored
    // value.
    EXPECT_EQ(List(d, 3054)->currentIndex(), selected / 2);
    Choose(d, 3059, 1);
    Click(d, 1);
  }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_CP932_EQ(messages_[0], "作業ウィンドウの背景色は次回起動時に有効になります。");
  // The background is the last field of the stored line. It holds the new choice while the colours
  // in use, checked next, stay as they were.
  EXPECT_EQ(Stored("Colors").substr(Stored("Colors").size() - 2), ",1");
  EXPECT_EQ(DisplayColors().background, screen);
  EXPECT_EQ(DisplayColors().selectedFigureIndex, selected);
  // The raster display and the eraser follow the background choice: it stays the one on
  // screen, and the dialog shows it again.
  EXPECT_EQ(GetDarkBackground(), 0);
  ASSERT_TRUE(Run(kColors, [&](QWidget* d) {
    EXPECT_EQ(List(d, 3059)->currentIndex(), 0);
    Choose(d, 3059, 1);
    // Save writes the chosen background again and repeats the notice, since the background on
    // screen is still the old one.
    Click(d, kSave);
  }));
  EXPECT_EQ(messages_.size(), 2u);
  // Five fields, of which only the last differs from the values in use.
  EXPECT_EQ(Stored("Colors"),
            "0,0," + std::to_string(selected) + "," + std::to_string(DisplayColors().guideLineIndex) + ",1");
  EXPECT_EQ(GetDarkBackground(), 0);

  ASSERT_TRUE(Run(kColors, [&](QWidget* d) {
    Radio(d, 3288);
    Choose(d, 3057, 3);
    Click(d, 1);
  }));
  EXPECT_EQ(ColorOptionSetting().vectorFigureColor, 1);
  // List position 3 is stored as index 6.
  EXPECT_EQ(DisplayColors().guideLineIndex, 6);
}

TEST_F(OptionDialogs, TheDefaultsCheckTheWorkFolderAndTheTextSizes) {
  // OK makes the work folder the current directory of the whole process, so the old one is
  // remembered and put back before the first ASSERT that could leave the test.
  const std::filesystem::path current = std::filesystem::current_path();
  const std::string folder = home_.home().root().string();
  ASSERT_TRUE(Run(kDefaults, [&](QWidget* d) {
    Type(d, 3270, "/no/such/folder");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    Type(d, 3270, folder.c_str());
    // Equal sizes are refused here, unlike in the text conversion dialog, which accepts them.
    Type(d, 3080, "10");
    Type(d, 3082, "10");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    Type(d, 3082, "12.7");
    Type(d, 3035, "400");
    // The unit changes in the same OK as the sizes, yet the 12.7 typed is still read in
    // millimetres, as the field showed it.
    Choose(d, 3268, 1);
    Click(d, 1);
  }));
  std::filesystem::current_path(current);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_CP932_EQ(messages_[0], "パスが無効です");
  EXPECT_CP932_EQ(messages_[1], "最大値は最小値より大きくなければなりません");
  // The new default of 400 does not touch the open drawing, so the text size is converted at 200
  // dpi: 12.7 / 25.4 * 200 = 100 pixels.
  EXPECT_EQ(GetDefaultResolution(), 400);
  EXPECT_EQ(GetDisplayUnit(), kUnitCm);
  // The folder was typed without a slash at its end and is stored with one.
  EXPECT_EQ(std::string(WorkDirectory()), folder + "/");
  // 12.7 mm at the drawing's 200 dpi (25.399999 mm an inch in the conversions).
  EXPECT_NEAR(GeneralSetting().selTextMax, 100, 1e-5);
  EXPECT_EQ(Stored("DPI"), "");
}

TEST_F(OptionDialogs, WithoutADrawingTheTextSizesAreKeptAtTheResolutionTyped) {
  // With the flag cleared, Close All has no changes to ask about.
  doc_->SetModifiedFlag(0);
  frame_->SendCommand(33301);  // Close All
  qui::PumpMessages();
  ASSERT_EQ(GetActiveDrawing(), nullptr);
  // Differs from the 400 typed below, so the result tells which one was used: 12.7 mm is 200
  // pixels at 400 dpi but 100 at 200.
  SetDefaultResolution(200);
  const std::filesystem::path current = std::filesystem::current_path();
  const std::string folder = home_.home().root().string();
  ASSERT_TRUE(Run(kDefaults, [&](QWidget* d) {
    Type(d, 3270, folder.c_str());
    Type(d, 3080, "1");
    Type(d, 3082, "12.7");
    Type(d, 3035, "400");
    Click(d, 1);
  }));
  std::filesystem::current_path(current);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(GetDefaultResolution(), 400);
  EXPECT_NEAR(GeneralSetting().selTextMax, 200, 1e-5);
}

TEST_F(OptionDialogs, TheWorkFolderShowsAsThisSystemsPathAndIsKeptByOk) {
  const std::filesystem::path current = std::filesystem::current_path();
  const std::string folder = home_.home().root().string();
  std::string windows = "C:";  // the same folder as a Windows-written setting holds it
  // Turns /tmp/x, for example, into C:\tmp\x. Reading it back has to drop the drive and turn the
  // strokes round again.
  for (char c : folder) windows += c == '/' ? '\\' : c;
  const struct { std::string stored, shown; } cases[] = {{"\\", "/"}, {windows + "\\", folder + "/"}};
  for (const auto& c : cases) {
    // Written straight into the settings buffer, as if it had been read from a profile.
    std::snprintf(WorkDirectory(), 260, "%s", c.stored.c_str());
    ASSERT_TRUE(Run(kDefaults, [&](QWidget* d) {
      EXPECT_EQ(Text(d, 3270), c.shown) << c.stored;
      Click(d, 1);
    }));
    // OK without an edit stores the path in the form that was shown, so the Windows form is gone
    // from then on.
    EXPECT_EQ(std::string(WorkDirectory()), c.shown);
  }
  // Saved, read at the next starts and saved again, the folder stays as it was.
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(Run(kDefaults, [&](QWidget* d) {
      EXPECT_EQ(Text(d, 3270), folder + "/");
      Click(d, kSave);
    }));
    EXPECT_EQ(Stored("WorkDirectory"), folder + "/");
    // Reads back what Save has just written. The second round would show a slash added twice or a
    // path converted again.
    ReadWorkDirectorySetting(WorkDirectory());
    EXPECT_EQ(std::string(WorkDirectory()), folder + "/");
  }
  std::filesystem::current_path(current);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
}  // namespace quillarc::testing

namespace quillarc::testing {
namespace {

constexpr unsigned kLineTypes = 33808;

// Adds the leaving of a field to the shared helpers, because the line type dialog checks a bound
// at that moment and not only on OK.
class LineTypeSettings : public OptionDialogsBase {
 protected:
  static void Leave(QWidget* d, unsigned id, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(d, id));
    edit->setText(QString::fromUtf8(text));
    // setText does not send editingFinished, so it is emitted here to make the dialog take the
    // value as if the user had left the field.
    emit edit->editingFinished();
  }
};

TEST_F(LineTypeSettings, RaisingABoundRaisesTheBoundsAboveItAndTheLastClassHasNoBound) {
  ASSERT_TRUE(Run(kLineTypes, [&](QWidget* d) {
    // Position 15 is the last width class: it shows 10000 as its bound and the field is disabled,
    // since no class lies above it.
    Choose(d, 3041, 15);
    EXPECT_EQ(Text(d, 3045), "10000");
    EXPECT_FALSE(Control(d, 3045)->isEnabled());
    Choose(d, 3041, 2);
    EXPECT_TRUE(Control(d, 3045)->isEnabled());
    EXPECT_EQ(Text(d, 3043), "0.4");
    Leave(d, 3045, "1.3");
    Choose(d, 3047, 4);
    EXPECT_EQ(Text(d, 3027), "1");
    Click(d, 1);
  }));
  const CLineWidthTable& table = LineWidthTable();
  EXPECT_DOUBLE_EQ(table.thresholds[2], 1.3);
  // The bound of 1.3 passes the two bounds above it, so each is moved to 0.001 over its neighbour:
  // 1.301, then 1.302. The next one, 1.75, is already higher and stays.
  EXPECT_DOUBLE_EQ(table.thresholds[3], 1.301);
  EXPECT_DOUBLE_EQ(table.thresholds[4], 1.302);
  EXPECT_DOUBLE_EQ(table.thresholds[5], 1.75);
  EXPECT_EQ(GetCurrentLineWidthIndex(), 4);
  // OK keeps the changed table in memory and leaves the profile as it was.
  EXPECT_EQ(Stored("LWidthMax"), "");
}

TEST_F(LineTypeSettings, ABoundNotAboveTheMinimumIsRefusedAndSavingNothingWritesNothing) {
  ASSERT_TRUE(Run(kLineTypes, [&](QWidget* d) {
    Choose(d, 3041, 3);
    Leave(d, 3045, "0.5");  // class 4's minimum is 0.625
    // With the bound refused, the move to another class is undone and the list goes back to
    // position 3, so the bad value can be corrected where it belongs.
    Choose(d, 3041, 5);
    EXPECT_EQ(List(d, 3041)->currentIndex(), 3);
    // After this valid bound Save finds nothing that differs from the table, so neither key
    // appears in the profile.
    Leave(d, 3045, "0.875");
    Click(d, kSave);
  }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_CP932_EQ(messages_[0], "最大値は最小値より大きくなければなりません");
  EXPECT_EQ(Stored("LWidthMax"), "");
  EXPECT_EQ(Stored("LType"), "");
}

TEST_F(LineTypeSettings, ThePitchDialogEditsTheDashRowOfTheLineType) {
  SetCurrentLineType(1);
  ASSERT_TRUE(Run(kLineTypes, [&](QWidget* d) {
    EXPECT_TRUE(Control(d, 3060)->isEnabled());
    // Queued before the click below, which blocks until the pitch dialog closes.
    QTimer::singleShot(0, [&] {
      QWidget* pitch = QApplication::activeModalWidget();
      // Were the pitch dialog not open, the active widget would be the outer dialog and the typing
      // would go into the wrong controls.
      ASSERT_NE(pitch, d);
      EXPECT_EQ(Text(pitch, 3036), "5");
      EXPECT_FALSE(Control(pitch, 3040)->isEnabled());
      Type(pitch, 3036, "2.5");
      Click(pitch, 1);
    });
    Click(d, 3060);
    Click(d, kSave);
  }));
  // The row is that of line type 1, set at the start, and the first pitch is its first entry; the
  // profile key carries the same number.
  EXPECT_EQ(DashPatterns().rows[1][0], 2.5);
  EXPECT_NE(Stored("LPitch1"), "");
}

}  // namespace
}  // namespace quillarc::testing

namespace quillarc::testing {
namespace {

constexpr unsigned kChangeLineType = 33742;

TEST_F(OptionDialogsBase, TheSelectionTakesTheChosenLineTypeAndWidthAsOneUndoStep) {
  doc_->m_selectionMode = 1;
  std::vector<CFigLine*> lines;
  for (int i = 0; i < 2; ++i) {
    auto* line = new CFigLine;
    line->m_start = CDPoint(10, 10 + i * 10);
    line->m_end = CDPoint(50, 10 + i * 10);
    // The two lines differ in both values: type 0 with width class 15, and type 1 with width class
    // 14. An undo that mixes them up or restores only one is noticed.
    line->m_lineType = i;
    line->m_widthIndex = 15 - i;
    doc_->m_figures.AddFigure(line);
    lines.push_back(line);
  }
  // Added third, so the text is figure 2 for the selection below.
  doc_->m_figures.AddFigure(new CFigText);
  // The command is reached through the Edit menu's item.
  auto item = [&] { return qui::testing::FindMenuItem(frame_->TopMenu(1), kChangeLineType); };
  ASSERT_TRUE(doc_->SelectFigure(2));
  ASSERT_NE(item(), nullptr);
  // A text has neither line type nor width, so with it alone selected the command is disabled.
  EXPECT_FALSE(item()->isEnabled());
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(doc_->SelectFigure(1));
  ASSERT_TRUE(item()->isEnabled());
  // The checks inside the timer would go unseen if no dialog came up, so this flag proves that
  // they ran.
  bool opened = false;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    opened = true;
    // The dialog starts from the first line's values. Types are shown counting from one, so type 0
    // reads "1" and list position 3 reads "4".
    EXPECT_EQ(List(d, 3041)->currentIndex(), 15);
    EXPECT_EQ(Text(d, 3045), "20");
    EXPECT_EQ(Text(d, 3033), "1");
    Choose(d, 3041, 14);
    Choose(d, 3041, 15);
    // On opening, the last class showed 20; once the class is picked anew the field shows 10000.
    EXPECT_EQ(Text(d, 3045), "10000");
    Choose(d, 3039, 3);
    EXPECT_EQ(Text(d, 3033), "4");
    Click(d, 1);
  });
  item()->trigger();
  qui::PumpMessages();
  ASSERT_TRUE(opened);
  for (const CFigLine* line : lines) {
    EXPECT_EQ(line->m_lineType, 3);
    EXPECT_EQ(line->m_widthIndex, 15);
  }
  // 57643 is the standard Undo command. Sent once, it has to bring back both values of both lines.
  frame_->SendCommand(57643);
  // The checks go through the pointers taken before the change, so they rely on undo restoring
  // these same figures rather than putting new ones in their place.
  EXPECT_EQ(lines[0]->m_lineType, 0);
  EXPECT_EQ(lines[1]->m_lineType, 1);
  EXPECT_EQ(lines[1]->m_widthIndex, 14);
}

}  // namespace
}  // namespace quillarc::testing

namespace quillarc::testing {
namespace {

TEST_F(OptionDialogsBase, TheFilterSizeFromTheDocumentsFilterSettingsIsSavedOnSave) {
  ASSERT_TRUE(Run(33491, [&](QWidget* d) {
    EXPECT_EQ(Text(d, 3055), "5");
    // A size of 0 is refused with the one message counted below; 7.5 is then accepted, so
    // fractions are allowed.
    Type(d, 3055, "0");
    Click(d, kSave);
    EXPECT_TRUE(d->isVisible());
    Type(d, 3055, "7.5");
    Click(d, kSave);
  }));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(GeneralSetting().speckleWidth, 7.5);
  EXPECT_NE(Stored("Speckle"), "");
}

TEST_F(OptionDialogsBase, TheWorkFolderIsChosenAndWritten) {
  const std::filesystem::path current = std::filesystem::current_path();
  const std::string folder = home_.home().root().string();
  bool opened = false, stayed = false;
  // Queued ahead of the command, which does not return until the folder dialog has closed.
  QTimer::singleShot(0, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(files, nullptr);
    opened = true;
    // Paths typed into the name field (selecting in the list leaves the field as it is while
    // the field has the focus). A folder that cannot become the current one is refused and
    // the dialog stays.
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(folder + "/no-such-folder"));
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own handling still runs.
    static_cast<QDialog*>(files)->accept();
    stayed = files->isVisible();
    // Moves the list back to a folder that exists before the second attempt.
    files->setDirectory(QString::fromStdString(folder));
    name->setText(QString::fromStdString(folder));
    static_cast<QDialog*>(files)->accept();
  });
  ASSERT_TRUE(Enabled(33814));
  frame_->SendCommand(33814);
  // Taken before the old directory is restored, and checked at the end; restoring first keeps a
  // failing ASSERT from leaving later tests in the wrong folder.
  const std::filesystem::path now = std::filesystem::current_path();
  std::filesystem::current_path(current);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(stayed);
  // The one message belongs to the refused folder; the accepted one says nothing.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_CP932_EQ(messages_[0], "パスが無効です");
  EXPECT_EQ(std::string(WorkDirectory()), folder + "/");
  EXPECT_EQ(Stored("WorkDirectory"), folder + "/");
  EXPECT_EQ(now, std::filesystem::path(folder));  // the process works in the chosen folder
}

// The program's font dialog: a size the user types is taken (the toolkit's dialog works in
// points, the choice in pixels); an untouched size, a hidden or a locked size list keep the
// height.
TEST_F(OptionDialogs, TheFontDialogTakesAChangedSizeOnlyWhereItIsOffered) {
  // One case for each way through: size typed, size untouched, size hidden, and size locked by the
  // disable value 4.
  struct Case {
    bool hide;
    unsigned disable;
    const char* typed;  // into the size field, or null
    bool changes;
  };
  for (const Case& c : {Case{false, 0, "20", true}, Case{false, 0, nullptr, false}, Case{true, 0, "20", false},
                        Case{false, 4, "20", false}}) {
    FontChoice choice;
    choice.face = "DejaVu Sans";
    choice.height = 33;
    choice.hideSize = c.hide;
    choice.disable = c.disable;
    int dpi = 0;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The size goes from points to pixels at the dialog's own resolution, so the expected height
      // must use the same one.
      dpi = dialog->logicalDpiY();
      const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
      ASSERT_GE(fields.size(), 3);
      EXPECT_EQ(fields[2]->isVisible(), !c.hide);
      EXPECT_EQ(fields[2]->isEnabled(), c.disable == 0);
      if (c.typed) {
        // Set by program, the text arrives even in a hidden or disabled field. Those cases
        // therefore show that the choice ignores the content of a field it does not offer.
        fields[2]->setText(c.typed);
        emit fields[2]->editingFinished();
      }
      dialog->accept();
    });
    ASSERT_TRUE(ChooseFont(nullptr, &choice));
    // At 96 dpi, for example, 20 points are 20 * 96 / 72 = 26.67, rounded to 27 pixels; in the
    // other cases the height stays at 33.
    EXPECT_EQ(choice.height, c.changes ? qRound(20.0 * dpi / 72) : 33) << (c.typed ? c.typed : "-") << c.hide;
  }
}

}  // namespace
}  // namespace quillarc::testing
