// The batch editor's dialogs driven through their controls, offscreen: the vector
// conversion and layer settings, the input files' acceptance and the folder tree.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <dirent.h>

#include <deque>
#include <fstream>
#include <filesystem>
#include <functional>

#include "plenmarch/filelist.h"
#include "plenmarch/folderdlg.h"
#include "plenmarch/vectdlg.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/test_app.h"
#include "qui/text.h"
#include "modal_driver.h"

using namespace plenmarch;
using plenmarch::testing::Control;
using plenmarch::testing::ModalDriver;
using plenmarch::testing::Press;
namespace fs = std::filesystem;

namespace {

// Lets dialogs run without a user: every message box is answered with OK at once and its text kept
// in messages_, so tests can compare what was reported and in which order.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::testing::TestApplication();
    // A failed assertion in SetUp keeps the test body from running, so no dialog is built without
    // its resources.
    ASSERT_TRUE(qui::Resources().LoadFolder(QUILLARCH_SOURCE_DIR "/resources/plenmarch"));
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return qui::IDOK;
    });
  }
  void TearDown() override {
    // The answers are shared by the whole process and hold references to the fixture or to a
    // test's locals. They must be cleared before those are gone.
    qui::SetMessageBoxAnswer(nullptr);
    qui::SetFilePromptAnswer(nullptr);
    CKFileOpenDialog::SetAnswer(nullptr);
  }
  // The name is appended directly, so the folder's path has to end in a slash.
  std::string Path(const std::string& name) const { return home_.Folder("data") + name; }

  qbase::testing::ScopedHome home_;
  std::vector<std::string> messages_;
};

template <typename T>
T* Item(qui::CDialog& d, unsigned id) {
  return qobject_cast<T*>(d.GetDlgItem(id));
}
QString Text(qui::CDialog& d, unsigned id) {
  QWidget* w = d.GetDlgItem(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}
// Replaces the text without moving the focus, so the vertex count's focus check does not run; the
// tests call its handler themselves.
void SetText(qui::CDialog& d, unsigned id, const char* text) { Item<QLineEdit>(d, id)->setText(text); }

// A record with a value of its own in every field the dialog shows.
CBatchSettings SampleRecord() {
  CBatchSettings s;
  s.path = "/cnv/sample.cnv";
  s.GAP = 1;
  s.CADHORIVERT = 1;
  s.OUTTYPE = kOutR14Dwg;
  s.CNVUNIT = 0;
  // Layer split 3 together with mode 0 is the combination that enables the layer button, which
  // several tests start from.
  s.CNVTYPE = 3;
  s.CNVMODE = 0;
  s.CADHORIVERTANG = 2.5;
  s.CADHORIVERTLEN = 100;
  s.CNVSMOOTH = 7;
  s.MAXLINEWIDTH = 1.5;
  s.ENABLELAYER = 1;
  s.POLYCUT = 1;
  s.POLYCUTNUM = 300;
  s.OUTBLOCK = 0;
  return s;
}

TEST_F(Dialogs, VectorSettingsShowTheRecordAndGiveBackTheEditedOne) {
  // The record is a temporary that is gone after this statement, so the dialog has to work on a
  // copy.
  CVectSettingsDlg dialog(SampleRecord());
  ASSERT_TRUE(dialog.Create(nullptr));
  struct Shown {
    unsigned id;
    const char* text;
  };
  for (const Shown& s : {Shown{kCnvPathEdit, "/cnv/sample.cnv"},
                         {kAngleEdit, "2.5"},
                         {kLengthEdit, "100"},
                         {kPrecisionEdit, "7"},
                         {kMaxWidthEdit, "1.5"},
                         {kPolyCutNumEdit, "300"},
                         {kLengthUnitLabel, "mm"},
                         {kMaxWidthUnitLabel, "mm"}})
    EXPECT_EQ(Text(dialog, s.id), s.text) << s.id;
  EXPECT_EQ(Item<QComboBox>(dialog, kOutTypeList)->currentIndex(), kOutR14Dwg);
  EXPECT_EQ(Item<QComboBox>(dialog, kLayerSplitList)->currentText(), qui::ToQt("線幅分割"));
  EXPECT_TRUE(Item<QRadioButton>(dialog, kCadModeRadio)->isChecked());
  EXPECT_TRUE(Item<QCheckBox>(dialog, kGapCheck)->isChecked());
  EXPECT_TRUE(Item<QCheckBox>(dialog, kEnableLayerCheck)->isChecked());
  // "設定..." only for CAD with "線幅分割"; the layer-name switch only for the R14 formats.
  EXPECT_TRUE(dialog.GetDlgItem(kLayerButton)->isEnabled());
  // click() and not setChecked: the enabling hangs on the clicked signal, which setChecked does
  // not send.
  Item<QRadioButton>(dialog, kMapModeRadio)->click();
  EXPECT_FALSE(dialog.GetDlgItem(kLayerButton)->isEnabled());
  Item<QRadioButton>(dialog, kCadModeRadio)->click();
  // For lists setting the index is enough, as that sends currentIndexChanged.
  Item<QComboBox>(dialog, kLayerSplitList)->setCurrentIndex(2);
  EXPECT_FALSE(dialog.GetDlgItem(kLayerButton)->isEnabled());
  Item<QComboBox>(dialog, kOutTypeList)->setCurrentIndex(kOutR12jDxf);
  EXPECT_FALSE(dialog.GetDlgItem(kEnableLayerCheck)->isEnabled());
  // The sample has POLYCUT 1, so one click clears the box and greys the count.
  Item<QCheckBox>(dialog, kPolyCutCheck)->click();
  EXPECT_FALSE(dialog.GetDlgItem(kPolyCutNumEdit)->isEnabled());

  // Edits go into the dialog's copy on OK; R12J stores ENABLELAYER 0 though it is checked.
  Item<QRadioButton>(dialog, kMapModeRadio)->click();
  // Blanks around a number are accepted, and 45 is the top of the range, which is still allowed.
  // The values below are limits too: 9 for the precision and 0.127 mm for a length.
  SetText(dialog, kAngleEdit, " 45 ");
  SetText(dialog, kPrecisionEdit, "9");
  SetText(dialog, kMaxWidthEdit, "0.127");
  dialog.OnOK();
  // messages_[0] is evaluated only when the check fails, and then there is an element to read.
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  const CBatchSettings& s = dialog.Settings();
  EXPECT_EQ(s.OUTTYPE, kOutR12jDxf);
  EXPECT_EQ(s.CNVTYPE, 2);
  EXPECT_EQ(s.CNVMODE, 1);
  EXPECT_EQ(s.CADHORIVERTANG, 45);
  EXPECT_EQ(s.CNVSMOOTH, 9);
  EXPECT_EQ(s.MAXLINEWIDTH, 0.127);
  EXPECT_EQ(s.POLYCUT, 0);
  EXPECT_EQ(s.ENABLELAYER, 0);
}

TEST_F(Dialogs, RangesAreCheckedInTheUnitShownWithTheFrameworksMessages) {
  struct Case {
    int unit;
    unsigned id;
    const char* text;
    const char* message;
  };
  // The inch limits are 1 and 1,000,000 pixels at 200 dpi: 1 / 200 = 0.005 and 1,000,000 / 200 =
  // 5000. In mm the upper one is 5000 * 25.399999 = 126999.995, not 127000, so 126999.996 is just
  // too much.
  const Case cases[] = {
      {1, kLengthEdit, "0.004", "0.005 から 5000 までの数字を入力してください。"},
      {0, kLengthEdit, "0.12", "0.127 から 126999.995 までの数字を入力してください。"},
      {0, kMaxWidthEdit, "126999.996", "0.127 から 126999.995 までの数字を入力してください。"},
      {0, kAngleEdit, "45.5", "0 から 45 までの数字を入力してください。"},
      {0, kAngleEdit, "1,5", "数値を入力してください。"},
      {0, kPrecisionEdit, "10", "1 から 9 までの整数を入力してください。"},
      {0, kPrecisionEdit, "2.5", "整数を入力してください。"},
      {0, kPolyCutNumEdit, "1", "2 から 2147483647 までの整数を入力してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CBatchSettings record = SampleRecord();
    record.CNVUNIT = static_cast<std::uint8_t>(c.unit);
    // 1 is within the range in both units, so the field under test is the only one that can be
    // refused.
    record.CADHORIVERTLEN = 1;
    record.MAXLINEWIDTH = 1;
    CVectSettingsDlg dialog(record);
    ASSERT_TRUE(dialog.Create(nullptr));
    SetText(dialog, c.id, c.text);
    messages_.clear();
    dialog.OnOK();
    // One message and no more, since reading stops at the first refused field. The assertion also
    // guards the access to the first element below.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], c.message);
    EXPECT_TRUE(dialog.IsWindow());
    // The dialog stays open with the focus on the refused field, ready for the correction.
    EXPECT_EQ(dialog.GetWidget()->focusWidget(), dialog.GetDlgItem(c.id));
  }
}

TEST_F(Dialogs, AUnitChangeConvertsTheLengthsShownAndTheLayerWidthsGoAlong) {
  CBatchSettings record = SampleRecord();
  // Whole inches given in mm, so that after the change class 0 should hold about 1 and class 15
  // about 16.
  for (int i = 0; i < kWidthClassCount; ++i) record.LAYERWIDTH[i] = 25.4 * (i + 1);
  CVectSettingsDlg dialog(record);
  ASSERT_TRUE(dialog.Create(nullptr));
  Item<QComboBox>(dialog, kUnitList)->setCurrentIndex(1);
  // 100 / 25.4 = 3.93700787, shown at six decimals; 1.5 mm gives 0.059055 in the same way.
  EXPECT_EQ(Text(dialog, kLengthEdit), "3.937008");
  EXPECT_EQ(Text(dialog, kMaxWidthEdit), "0.059055");
  EXPECT_EQ(Text(dialog, kLengthUnitLabel), "inch");
  Item<QComboBox>(dialog, kUnitList)->setCurrentIndex(0);
  EXPECT_EQ(Text(dialog, kLengthEdit), "99.999999");  // back at six decimals (25.399999 mm an inch)
  EXPECT_EQ(Text(dialog, kMaxWidthUnitLabel), "mm");
  // Three changes in all, but the layer widths are converted only once, on OK, from the record's
  // old unit to the last one chosen.
  Item<QComboBox>(dialog, kUnitList)->setCurrentIndex(1);
  dialog.OnOK();
  const CBatchSettings& s = dialog.Settings();
  EXPECT_EQ(s.CNVUNIT, 1);
  EXPECT_DOUBLE_EQ(s.CADHORIVERTLEN, 3.937008);
  // Not exact, because the conversion takes an inch as 25.399999 mm. The error grows with the
  // width: 406.4 mm gives 16.000001, hence the wider tolerance for the last class.
  EXPECT_NEAR(s.LAYERWIDTH[0], 1.0, 1e-6);
  EXPECT_NEAR(s.LAYERWIDTH[15], 16.0, 1e-5);
}

TEST_F(Dialogs, AVertexCountThatFailsItsCheckGoesBackToTheLastValidOne) {
  CVectSettingsDlg dialog(SampleRecord());
  ASSERT_TRUE(dialog.Create(nullptr));
  SetText(dialog, kPolyCutNumEdit, "40");
  // 40 passes and becomes the count to fall back to. The handler is called directly, in place of a
  // real loss of focus.
  dialog.OnVertexCountLeft();
  SetText(dialog, kPolyCutNumEdit, "x");
  // Cleared on purpose, so the check at the end shows that the refusal sets the box again.
  Item<QCheckBox>(dialog, kPolyCutCheck)->setChecked(false);
  dialog.OnVertexCountLeft();
  EXPECT_EQ(messages_, std::vector<std::string>{"整数を入力してください。"});
  EXPECT_EQ(Text(dialog, kPolyCutNumEdit), "40");
  EXPECT_TRUE(Item<QCheckBox>(dialog, kPolyCutCheck)->isChecked());
  EXPECT_TRUE(dialog.GetDlgItem(kPolyCutNumEdit)->isEnabled());
}

TEST_F(Dialogs, CnvFilesAreSavedAndLoadedThroughTheFilePrompt) {
  const std::string file = Path("mine.cnv");
  // Stands in for the file prompt, for saving and loading alike, and checks the filter and
  // extension each time.
  qui::SetFilePromptAnswer([&](const qui::FilePrompt& prompt) -> std::optional<std::string> {
    EXPECT_EQ(prompt.filter, "変換パラメータファイル(*.cnv)|*.cnv||");
    EXPECT_EQ(prompt.defaultExtension, "cnv");
    return file;
  });
  {
    CVectSettingsDlg dialog(SampleRecord());
    ASSERT_TRUE(dialog.Create(nullptr));
    SetText(dialog, kMaxWidthEdit, "2.25");
    // Saving reads the controls first, so the 2.25 typed above reaches the file although OK was
    // never pressed.
    Press(dialog.GetWidget(), kSaveCnvButton);
    EXPECT_EQ(Text(dialog, kCnvPathEdit), qui::ToQt(file));
  }
  // A default record, so the sample's values can reach this second dialog only through the file.
  CBatchSettings other;
  CVectSettingsDlg dialog(other);
  ASSERT_TRUE(dialog.Create(nullptr));
  Press(dialog.GetWidget(), kLoadCnvButton);
  EXPECT_EQ(Text(dialog, kMaxWidthEdit), "2.25");
  EXPECT_EQ(Text(dialog, kPolyCutNumEdit), "300");
  EXPECT_EQ(Text(dialog, kCnvPathEdit), qui::ToQt(file));
  // The file brings layer split 3 and CAD mode. The radio buttons are set without a click, so the
  // button is enabled only because OnLoad updates the enabling itself.
  EXPECT_TRUE(dialog.GetDlgItem(kLayerButton)->isEnabled());
  // A file that is not there changes nothing.
  qui::SetFilePromptAnswer([&](const qui::FilePrompt&) -> std::optional<std::string> { return Path("none.cnv"); });
  // Typed but not yet read into the fields: it survives the failed load because the controls are
  // not filled again.
  SetText(dialog, kAngleEdit, "3");
  Press(dialog.GetWidget(), kLoadCnvButton);
  EXPECT_EQ(messages_, std::vector<std::string>{"ファイルの読込に失敗!!"});
  EXPECT_EQ(Text(dialog, kAngleEdit), "3");
}

TEST_F(Dialogs, CancelLeavesTheCallersRecordAsItWas) {
  const CBatchSettings record = SampleRecord();
  CVectSettingsDlg dialog(record);
  // The layer dialog opens (the fields go into the dialog's copy first) and is cancelled,
  // then the settings dialog is.
  ModalDriver driver({[](QWidget* w) {
                        // An R14 format is chosen so that the 0 expected below comes from the
                        // cleared box and not from the rule that the other formats store 0.
                        qobject_cast<QComboBox*>(Control(w, kOutTypeList))->setCurrentIndex(kOutR14Dxf);
                        qobject_cast<QCheckBox*>(Control(w, kEnableLayerCheck))->setChecked(false);
                        // Opens the layer dialog inside this one. The second act cancels that
                        // dialog, and the third then cancels the settings dialog.
                        Press(w, kLayerButton);
                      },
                      [](QWidget* w) { Press(w, qui::IDCANCEL); }, [](QWidget* w) { Press(w, qui::IDCANCEL); }});
  EXPECT_EQ(dialog.DoModal(nullptr), qui::IDCANCEL);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(dialog.Settings().ENABLELAYER, 0);  // the dialog's own copy took the fields
  EXPECT_EQ(record.ENABLELAYER, 1);
}

TEST_F(Dialogs, LayerWidthsMayNotDecreaseAndColoursStayWithinTheList) {
  CBatchSettings record = SampleRecord();
  record.CNVUNIT = 1;  // widths in inch, shown in mm
  for (int i = 0; i < kWidthClassCount; ++i) {
    record.LAYERWIDTH[i] = 0.1 * (i + 1);
    record.LAYERCOL[i] = i / 2;  // the eighth pair holds 7, outside the seven colours
  }
  CLayerSettingsDlg dialog(record);
  ASSERT_TRUE(dialog.Create(nullptr));
  // 0.1 inch is 2.5399999 mm by the conversion used, which is 2.54 at six decimals.
  EXPECT_EQ(Text(dialog, kLayerWidthEdit0), "2.54");
  EXPECT_EQ(Text(dialog, kLayerUnitLabel0 + 15), "mm");
  // Class 15 holds colour 7 in the record and is shown as 6, the last of the seven.
  EXPECT_EQ(Item<QComboBox>(dialog, kLayerColourList0 + 15)->currentIndex(), 6);
  EXPECT_EQ(Item<QComboBox>(dialog, kLayerColourList0 + 3)->count(), 7);
  EXPECT_EQ(Item<QComboBox>(dialog, kLayerColourList0)->itemData(1).toUInt(), 0x0000FFu);  // red
  struct Case {
    std::vector<const char*> widths;
    int refused;  // class refused, -1 none
    const char* message;
  };
  const Case cases[] = {{{"1", "1", "2"}, -1, ""},
                        {{"2", "1"}, 1, "2 から 126999.995 までの数字を入力してください。"},
                        {{"0.1"}, 0, "0.127 から 126999.995 までの数字を入力してください。"},
                        {{"1", "wide"}, 1, "数値を入力してください。"}};
  for (const Case& c : cases) {
    // Classes a case does not name get 500, which is above the named widths and below the upper
    // limit, so only the named ones decide the result.
    for (int i = 0; i < kWidthClassCount; ++i) SetText(dialog, kLayerWidthEdit0 + i, "500");
    for (std::size_t i = 0; i < c.widths.size(); ++i)
      SetText(dialog, kLayerWidthEdit0 + static_cast<unsigned>(i), c.widths[i]);
    messages_.clear();
    // Called directly instead of through OK, so one open dialog serves all cases.
    const bool valid = dialog.UpdateData(true);
    EXPECT_EQ(valid, c.refused < 0);
    if (c.refused >= 0) {
      EXPECT_EQ(messages_, std::vector<std::string>{c.message});
      EXPECT_EQ(dialog.GetWidget()->focusWidget(),
                dialog.GetDlgItem(kLayerWidthEdit0 + static_cast<unsigned>(c.refused)));
    }
  }
  for (int i = 0; i < kWidthClassCount; ++i) SetText(dialog, kLayerWidthEdit0 + i, i < 3 ? "2" : "500");
  Item<QComboBox>(dialog, kLayerColourList0 + 2)->setCurrentIndex(4);
  dialog.OnOK();
  EXPECT_EQ(dialog.Settings().LAYERCOL[2], 4);
  // The 6 shown for the stored 7 is also what OK writes back, though nobody touched that list.
  EXPECT_EQ(dialog.Settings().LAYERCOL[15], 6);
  EXPECT_DOUBLE_EQ(dialog.Settings().LAYERWIDTH[2], 0.07874);  // 2 mm in inch
}

TEST_F(Dialogs, NamesAreKnownByTheirShortRasterExtension) {
  // Case does not matter, and a dot in a folder's name does not disturb the extension.
  for (const char* known : {"a.tif", "A.TIFF", "b.tiff", "c.G4", "/x.y/d.cit", "scan.B4"})
    EXPECT_TRUE(IsKnownRasterName(known)) << known;
  // The whole extension has to match, so tif2 and tifff fail. A name without a dot, an empty
  // extension and the extension of a folder do not count either.
  for (const char* unknown : {"a.tif2", "b.jpeg", "tif", "/d.tif/e", "f.tifff", "g."})
    EXPECT_FALSE(IsKnownRasterName(unknown)) << unknown;
  struct Change {
    const char* name;
    int filter;
    const char* result;
  };
  // An empty name is treated like a wildcard, and filters 14 and 15 leave no name at all. In the
  // last two cases filter 1 puts .tif behind scan.cit, while filter 2 replaces the .g4.
  for (const Change& c : {Change{"*.tif", 3, "*.cg4"},
                          {"", 3, "*.cg4"},
                          {"*.tif", 14, ""},
                          {"*.tif", 15, ""},
                          {"scan.cit", 1, "scan.cit.tif"},
                          {"scan.g4", 2, "scan.tiff"}})
    EXPECT_EQ(NameForFilter(c.name, c.filter, false), c.result) << c.name << " " << c.filter;
}

TEST_F(Dialogs, DroppedFilesAreTakenAfterTheDropAndOtherNamesAreAskedAbout) {
  // One name for each outcome: a known extension in capitals, an unknown one to ask about, a
  // folder named like a file, and a last known one that shows the run goes on after the question.
  // gone.tif is never created.
  ASSERT_TRUE(qbase::WriteFileSafely(Path("a.TIF"), "x"));
  ASSERT_TRUE(qbase::WriteFileSafely(Path("b.jpeg"), "x"));
  ASSERT_TRUE(qbase::WriteFileSafely(Path("c.g4"), "x"));
  ASSERT_TRUE(qbase::CreateFolder(Path("folder.tif")));
  QListWidget list;
  int added = 0;
  CDropFileListBox box(
      &list, [&] { ++added; }, [] {});
  list.show();
  const std::vector<std::string> dropped = {Path("a.TIF"), Path("b.jpeg"), Path("folder.tif"), Path("gone.tif"),
                                            Path("c.g4")};
  // The drop is taken when the toolkit's drop has returned: "スキップ" for b.jpeg.
  QString asked, caption;
  ModalDriver skip({[&](QWidget* w) {
    asked = qobject_cast<QLabel*>(Control(w, 1215))->text();
    caption = w->windowTitle();
    Press(w, kSkipAnswer);
  }});
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : dropped) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  // The toolkit delivers a drop where the drag entered and was accepted.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Sent to the viewport, the widget through which a list receives its drag and drop events.
  QApplication::sendEvent(list.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &drop);
  // Nothing may be in the list yet: the files are handled later, from the event loop.
  EXPECT_EQ(list.count(), 0);
  // Runs the event loop until the callback reports the files, for 50 rounds at most, so that a
  // drop that is never handled fails the test and does not hang it.
  for (int i = 0; i < 50 && added == 0; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(asked, "b.jpeg");
  EXPECT_EQ(caption, qui::ToQt("確認"));
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(qui::FromQt(list.item(0)->text()), Path("a.TIF"));
  EXPECT_EQ(qui::FromQt(list.item(1)->text()), Path("c.g4"));
  // The folder and the file that is not there are passed over; b.jpeg is left out.
  ASSERT_EQ(box.Pending().size(), 3u);
  // A skipped file stays in the pending list with accepted 0; only the list box leaves it out.
  EXPECT_EQ(box.Pending()[1].path, Path("b.jpeg"));
  EXPECT_EQ(box.Pending()[1].accepted, 0);

  // "ｷｬﾝｾﾙ" abandons the whole drop.
  ModalDriver cancel({[](QWidget* w) { Press(w, qui::IDCANCEL); }});
  // a.TIF comes before the question and would be accepted, yet the count stays at 2 and the
  // callback does not run again: cancelling drops the files before it too.
  box.OnDropFiles(dropped);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(added, 1);
}

TEST_F(Dialogs, TheOpenDialogAddsTheFiltersExtensionOrAsks) {
  ASSERT_TRUE(qbase::WriteFileSafely(Path("scan01.tif"), "x"));
  struct Case {
    std::vector<std::string> chosen;
    int filter;
    std::vector<std::pair<std::string, int>> pending;  // path, accepted
    int questions;
  };
  // Filter 1 adds .tif: scan01.tif exists and is accepted, while scan02.tif does not and is turned
  // down without a question. With filters 14 and 15 nothing is added, so names without a known
  // extension are asked about and skipped.
  const Case cases[] = {
      {{Path("scan01")}, 1, {{Path("scan01.tif"), 1}}, 0},
      {{Path("scan02")}, 1, {{Path("scan02.tif"), 0}}, 0},
      {{Path("scan01")}, 15, {{Path("scan01"), 0}}, 1},
      {{Path("scan01.tif"), Path("x.pdf")}, 14, {{Path("scan01.tif"), 1}, {Path("x.pdf"), 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen[0] + " filter " + std::to_string(c.filter));
    CKFileOpenDialog::SetAnswer([&](const std::string& filter) -> std::optional<CKFileOpenDialog::Selection> {
      EXPECT_EQ(filter, kInputFileFilter);
      return CKFileOpenDialog::Selection{c.chosen, c.filter};
    });
    int questions = 0;
    // One act for each expected question. The copies share the counter by reference, so it adds up
    // over all of them.
    std::vector<std::function<void(QWidget*)>> acts(static_cast<std::size_t>(c.questions), [&](QWidget* w) {
      ++questions;
      Press(w, kSkipAnswer);
    });
    ModalDriver driver(acts);
    CKFileOpenDialog dialog("", "", kInputFileFilter);
    ASSERT_EQ(dialog.DoModal(), qui::IDOK);
    EXPECT_EQ(questions, c.questions);
    std::vector<std::pair<std::string, int>> pending;
    // GetNextPathName moves the cursor on by itself, and -1 marks the end, so the loop has no step
    // of its own.
    for (int cursor = dialog.GetStartPosition(); cursor != -1;) {
      std::string path;
      std::int32_t accepted = 0;
      dialog.GetNextPathName(cursor, &path, &accepted);
      pending.emplace_back(path, accepted);
    }
    EXPECT_EQ(pending, c.pending);
  }
}

// The folder tree on a folder of its own as the home folder.
class FolderTree : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    if (const char* home = std::getenv("HOME")) oldHome_ = home;
    // In memory where the system offers it: ten thousand folders come and go in a moment.
    std::string where = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : home_.root()) / "qtree-XXXXXX";
    // mkdtemp writes the final name over the X characters in place, which is why the path is kept
    // in a string that can be changed.
    home = ::mkdtemp(where.data());
    ::setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", oldHome_.c_str(), 1);
    std::error_code ec;
    // The error code keeps a failed removal from throwing in the middle of the teardown.
    fs::remove_all(home, ec);
    Dialogs::TearDown();
  }
  // Looks among the top folders for the one labelled with the home path; null if there is none,
  // which the tests check before going on.
  QTreeWidgetItem* HomeItem(CFolderSelectDlg& dialog) {
    QTreeWidgetItem* root = dialog.Tree()->Root();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == QString::fromStdString(home.string())) return root->child(i);
    return nullptr;
  }
  fs::path home;
  std::string oldHome_;
};

// Direct children only, in the order of the tree, so comparing the result checks the sorting as
// well.
std::vector<std::string> Children(QTreeWidgetItem* item) {
  std::vector<std::string> names;
  for (int i = 0; i < item->childCount(); ++i) names.push_back(item->child(i)->text(0).toStdString());
  return names;
}

TEST_F(FolderTree, FoldersAreReadLazilyWithButtonsOnlyWhereFoldersAre) {
  // Data and data side by side need a file system that tells capitals from small letters.
  for (const char* folder : {"Work/Data", "Work/data", "Work/Empty", "Work/beta/deep", "Zeta"})
    fs::create_directories(home / folder);
  ASSERT_TRUE(qbase::WriteFileSafely((home / "Work/Empty/file.tif").string(), "x"));
  CFolderSelectDlg dialog;
  // The slash at the end must not keep the folder from being found; ChosenFolder gives the path
  // back without it.
  dialog.SetInitialFolder((home / "Work/data/").string());
  ASSERT_TRUE(dialog.Create(nullptr));
  QTreeWidgetItem* top = HomeItem(dialog);
  ASSERT_TRUE(top);
  EXPECT_EQ(dialog.Tree()->Root()->child(0)->text(0), "/");
  EXPECT_TRUE(top->isExpanded());
  EXPECT_EQ(Children(top), (std::vector<std::string>{"Work", "Zeta"}));
  QTreeWidgetItem* work = top->child(0);
  EXPECT_TRUE(work->isExpanded());
  // Sorted without regard to case; "data" chosen exactly, not "Data".
  EXPECT_EQ(Children(work), (std::vector<std::string>{"beta", "Data", "data", "Empty"}));
  EXPECT_EQ(dialog.ChosenFolder(), (home / "Work/data").string());
  EXPECT_TRUE(dialog.GetDlgItem(1)->isEnabled());
  // A folder with folders has its button before it is opened; one with files only has none.
  EXPECT_EQ(work->child(0)->childCount(), 1);
  EXPECT_EQ(work->child(3)->childCount(), 0);
  EXPECT_EQ(top->child(1)->childCount(), 0);
  // Opening a folder that holds none closes it again.
  work->child(3)->setExpanded(true);
  EXPECT_FALSE(work->child(3)->isExpanded());
  // Folders made while the dialog is open show after closing and opening their parent.
  fs::create_directories(home / "Work/gamma");
  // Closing alone reads nothing new; it is the opening that follows which has to find gamma.
  work->setExpanded(false);
  work->setExpanded(true);
  EXPECT_EQ(Children(work), (std::vector<std::string>{"beta", "Data", "data", "Empty", "gamma"}));
  // The computer is no folder to choose; a top folder is.
  QTreeWidget* tree = qobject_cast<QTreeWidget*>(dialog.GetDlgItem(kFolderTree));
  tree->setCurrentItem(dialog.Tree()->Root());
  EXPECT_FALSE(dialog.GetDlgItem(1)->isEnabled());
  tree->setCurrentItem(dialog.Tree()->Root()->child(0));
  EXPECT_TRUE(dialog.GetDlgItem(1)->isEnabled());
  EXPECT_EQ(dialog.ChosenFolder(), "/");
  // Index 4 is gamma, the folder made while the dialog was open, so OK is shown to work for it
  // too.
  tree->setCurrentItem(work->child(4));
  dialog.OnOK();
  EXPECT_EQ(dialog.ChosenFolder(), (home / "Work/gamma").string());
}

TEST_F(FolderTree, OpeningAFolderOfTenThousandReadsEachChildOnceAndOnlyUntilItsFirstFolder) {
  const fs::path big = home / "big";
  fs::create_directories(big);
  for (int i = 0; i < 10000; ++i) fs::create_directory(big / ("f" + std::to_string(i)));
  // One child full of files with one folder among them.
  const fs::path full = big / "f5000";
  for (int i = 0; i < 200; ++i) std::ofstream(full / ("file" + std::to_string(i)));
  fs::create_directory(full / "sub");
  long untilFolder = 0;  // entries of f5000 up to its folder, in the order the system lists them
  DIR* dir = ::opendir(full.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    // Counted before the name is compared, so the folder itself is included, as are "." and ".."
    // if they come earlier. The order is the system's, so the number cannot be written down in
    // advance.
    ++untilFolder;
    if (std::string(entry->d_name) == "sub") break;
  }
  ::closedir(dir);
  CFolderSelectDlg dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  QTreeWidgetItem* top = HomeItem(dialog);
  ASSERT_TRUE(top);
  top->setExpanded(true);
  ASSERT_EQ(top->childCount(), 1);
  // Reset only after the home folder has been opened, so the counts cover the opening of big
  // alone.
  FolderReadCounts() = {};
  top->child(0)->setExpanded(true);
  ASSERT_EQ(top->child(0)->childCount(), 10000);
  // One read for big itself and one for each of its children, to learn whether it needs a button.
  EXPECT_EQ(FolderReadCounts().opens, 1 + 10000);
  // big's own 10,002 entries, two of each empty child ("." and ".."), and f5000 to its folder.
  EXPECT_EQ(FolderReadCounts().entries, 10002 + 9999 * 2 + untilFolder);
}

}  // namespace
