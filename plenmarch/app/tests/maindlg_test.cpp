/*
 * Works the batch dialog through its Qt widgets and checks where the values end up: in the
 * settings record, the settings file, the input list and the messages shown. The fixture gives
 * each test its own home and user folder and answers message boxes in place of a user. Prompt
 * answers are set by the tests that need them and taken away again in TearDown. A started
 * conversion ends in RecordRun, which notes its arguments through the global lastRun, so the
 * fixture has to set that pointer before a dialog can run anything. Windows that block their
 * caller are worked by a ModalDriver, which has to exist before the call that opens the window.
 */
#include "plenmarch/maindlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <algorithm>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "plenmarch/filelist.h"
#include "plenmarch/userfolder.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/profile.h"
#include "qbase/test_home.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/test_app.h"
#include "qui/text.h"
#include "modal_driver.h"

using namespace plenmarch;

namespace {

// The pages the dialog asks the desktop to open.
std::vector<std::string> openedPages;
// Passed as a plain function pointer, so it can capture nothing and has to store into a global.
// That list outlives a test, which is why the test clears it before use.
bool CatchPage(const std::string& path) {
  openedPages.push_back(path);
  return true;
}

// What RecordRun saw. The count adds up over a test, while the other recorded fields hold the
// latest call.
struct RunCall {
  int count = 0;
  std::vector<std::string> inputs;
  std::string folder;
  CBatchSettings settings;
  // Set by the test, not recorded: RecordRun returns it, and true makes OnOK report an aborted
  // conversion.
  bool abort = false;
};
// The run_ of the fixture now in use. RecordRun follows it without a check, so SetUp sets it
// before a dialog exists.
RunCall* lastRun = nullptr;

// Stands in for the conversion: it keeps copies of the arguments, converts nothing and writes no
// output, so the tests can use input files that hold no image.
bool RecordRun(qui::CWnd*, const std::vector<std::string>& inputs, const std::string& folder,
               const CBatchSettings& settings) {
  ++lastRun->count;
  lastRun->inputs = inputs;
  lastRun->folder = folder;
  lastRun->settings = settings;
  return lastRun->abort;
}

// home_ is a member and so is built before SetUp runs; the user folder and the files from Touch
// are therefore made inside the test home.
class MainDialog : public ::testing::Test {
 protected:
  // The order matters: Qt needs its application object before a widget is made, and the templates
  // and strings have to be loaded before Open creates a dialog from them.
  void SetUp() override {
    qui::testing::TestApplication();
    ASSERT_TRUE(qui::Resources().LoadFolder(QUILLARCH_SOURCE_DIR "/resources/plenmarch"));
    // Answers each box with OK at once, so a test does not block on it, and keeps the text alone.
    // The lambda holds this, so it must be removed before the fixture is destroyed.
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return qui::IDOK;
    });
    userFolder_ = SetUpUserFolder();
    lastRun = &run_;
  }
  // These answers are set through free or static functions and would last into the next test. The
  // lambdas given to them refer to the fixture or to locals of the test body, which are gone by
  // then.
  void TearDown() override {
    qui::SetMessageBoxAnswer(nullptr);
    qui::SetFilesPromptAnswer(nullptr);
    qui::SetFilePromptAnswer(nullptr);
    qui::SetFolderPromptAnswer(nullptr);
    CKFileOpenDialog::SetAnswer(nullptr);
  }
  // With no default.cnv in the user folder, opening adds one message, so tests that count messages
  // clear messages_ after this call. EXPECT is used because ASSERT needs a function returning
  // void.
  std::unique_ptr<CBatchMainDlg> Open(bool saveButtons = false) {
    auto dialog = std::make_unique<CBatchMainDlg>(userFolder_, saveButtons, &RecordRun);
    EXPECT_TRUE(dialog->Create(nullptr));
    return dialog;
  }
  // qobject_cast gives null when the control is missing or of another class, and callers use the
  // result unchecked; an id passed here must belong to a line edit.
  static QLineEdit* Edit(CBatchMainDlg& d, unsigned id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id)); }
  static QCheckBox* Check(CBatchMainDlg& d, unsigned id) { return qobject_cast<QCheckBox*>(d.GetDlgItem(id)); }
  static QListWidget* List(CBatchMainDlg& d) { return qobject_cast<QListWidget*>(d.GetDlgItem(kInputList)); }
  std::string SettingsPath() const { return userFolder_ + kSettingsFileName; }
  // Makes a one-byte file in the data folder and returns its full path. The content is no raster
  // image, which is enough where just the name and the existence count.
  std::string Touch(const std::string& name) {
    const std::string path = home_.Folder("data") + name;
    EXPECT_TRUE(qbase::WriteFileSafely(path, "x"));
    return path;
  }

  qbase::testing::ScopedHome home_;
  std::string userFolder_;
  std::vector<std::string> messages_;
  RunCall run_;
};

TEST_F(MainDialog, StartsFromDefaultCnvAndTheSettingsFile) {
  // No default.cnv: the start values stay and the record names no .cnv file.
  auto dialog = Open();
  // ASSERT, because the next line reads element 0.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "デフォルトパラメータの読込に失敗しました。");
  EXPECT_EQ(dialog->Settings().path, "");
  EXPECT_EQ(Edit(*dialog, kFilterWidthEdit)->text(), "0.5");
  EXPECT_EQ(Edit(*dialog, kDpiEdit)->text(), "200");
  EXPECT_FALSE(dialog->GetDlgItem(kVectorSettingsButton)->isEnabled());
  EXPECT_TRUE(dialog->GetDlgItem(kSaveListButton)->isHidden());
  EXPECT_EQ(Edit(*dialog, kFileCountEdit)->text(), "0");

  // With both files: the settings file decides what it holds, default.cnv the rest.
  CBatchSettings cnv;
  cnv.CNVTYPE = 2;
  ASSERT_TRUE(cnv.SaveCnvFile(userFolder_ + "default.cnv"));
  // ROTATEANG is a list index in this file, not an angle: 2 selects the entry "270°" checked
  // below. In the record the same name holds degrees, where index 1 becomes 180.0.
  ASSERT_TRUE(
      qbase::WriteFileSafely(userFolder_ + kSettingsFileName,
                             "[RAST_EDIT]\r\nOUTPUTPATH=/out/here\r\nDPIVAL=300.5\r\nROTATEANG=2\r\nFILTER=1\r\n"));
  messages_.clear();
  // The new dialog is created completely before the assignment destroys the first one.
  dialog = Open(true);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(dialog->Settings().path, userFolder_ + "default.cnv");
  // The settings file written above has no CNVTYPE, so this 2 comes from default.cnv.
  EXPECT_EQ(dialog->Settings().CNVTYPE, 2);
  EXPECT_EQ(Edit(*dialog, kDpiEdit)->text(), "300.5");
  EXPECT_EQ(Edit(*dialog, kOutputFolderEdit)->text(), "/out/here");
  EXPECT_TRUE(Check(*dialog, kFilterCheck)->isChecked());
  EXPECT_FALSE(Check(*dialog, kVectoriseCheck)->isChecked());
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog->GetDlgItem(kRotateList))->currentText(), qui::ToQt("270°"));
  EXPECT_FALSE(dialog->GetDlgItem(kSaveListButton)->isHidden());
}

TEST_F(MainDialog, ValuesGoToTheRecordAndThroughTheSettingsFile) {
  auto dialog = Open();
  Check(*dialog, kSkewCheck)->setChecked(true);
  Check(*dialog, kRotateCheck)->setChecked(true);
  Check(*dialog, kVectoriseCheck)->setChecked(true);
  Edit(*dialog, kFilterWidthEdit)->setText("0.127");
  // The spaces around the number are accepted and dropped: the record gets 2.5.
  Edit(*dialog, kFilterHeightEdit)->setText(" 2.5 ");
  // 2000 is the upper limit of the resolution and still valid.
  Edit(*dialog, kDpiEdit)->setText("2000");
  Edit(*dialog, kOutputFolderEdit)->setText(qui::ToQt("/出力 先"));
  qobject_cast<QComboBox*>(dialog->GetDlgItem(kRotateList))->setCurrentIndex(1);
  // Two steps in this order: the widgets' contents go into the dialog's values, then those into
  // the record. Without the first, the record would get the values from before the edits.
  ASSERT_TRUE(dialog->UpdateData(true));
  dialog->CopyValuesToRecord();
  const CBatchSettings& s = dialog->Settings();
  EXPECT_EQ(s.HORIVERT, 1);
  EXPECT_EQ(s.ROTATE, 1);
  EXPECT_EQ(s.ROTATEANG, 180.0);
  EXPECT_EQ(s.VECT, 1);
  EXPECT_EQ(s.FILTER, 0);
  EXPECT_EQ(s.FILTERW, 0.127);
  EXPECT_EQ(s.FILTERH, 2.5);
  EXPECT_EQ(s.DPIVAL, 2000.0);

  // "終了" keeps the values for the next start.
  dialog->OnCancel();
  // Numbers are written with six decimals, so 2.5 becomes "2.500000".
  EXPECT_EQ(qbase::IniDocument::Load(userFolder_ + kSettingsFileName).Get("RAST_EDIT", "FILTERH"), "2.500000");
  auto again = Open();
  EXPECT_EQ(again->Values().outputFolder, "/出力 先");
  EXPECT_EQ(again->Values().rotateIndex, 1);
  // An exact comparison works because 0.127 fits into six decimals: "0.127000" reads back as the
  // same double. A value with more decimals would not come back unchanged.
  EXPECT_EQ(again->Values().filterWidth, 0.127);
  EXPECT_TRUE(Check(*again, kVectoriseCheck)->isChecked());
}

TEST_F(MainDialog, EscapeAndTheCloseButtonEndThroughExit) {
  for (bool escape : {true, false}) {
    // Removes what the previous round saved; together with the different numbers, 7 and 8, this
    // shows that each way of closing writes the file itself.
    qbase::RemoveFile(SettingsPath());
    auto dialog = Open();
    Edit(*dialog, kFilterWidthEdit)->setText(escape ? "7" : "8");
    if (escape) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(dialog->GetWidget(), &key);
    } else {
      dialog->GetWidget()->close();
    }
    // The window is gone, but the dialog object still lives until the end of the round.
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_EQ(qbase::IniDocument::Load(SettingsPath()).Get("RAST_EDIT", "FILTERW"), escape ? "7.000000" : "8.000000");
  }
}

// Leaving through OnCancel saves the values, so they are checked first. A refused number gives one
// message, keeps the window open and leaves the settings file unwritten.
TEST_F(MainDialog, ABadNumberKeepsTheDialogAndWritesNothing) {
  struct Case {
    unsigned id;
    const char* text;
    const char* message;
  };
  // The cases sit at the edges: 29.99 is just under the lower limit of 30 and 126999.996 just over
  // 126999.995. Text after the digits makes the whole entry invalid, and an empty field is
  // refused, not read as 0.
  const Case cases[] = {
      {kDpiEdit, "29.99", "30 から 2000 までの数値を入力してください。"},
      {kDpiEdit, "200dpi", "数値を入力してください。"},
      {kFilterWidthEdit, "", "数値を入力してください。"},
      {kFilterHeightEdit, "126999.996", "0.127 から 126999.995 までの数値を入力してください。"},
  };
  // Each case gets a new dialog, since the one before stays open with its bad text.
  for (const Case& c : cases) {
    auto dialog = Open();
    messages_.clear();
    Edit(*dialog, c.id)->setText(c.text);
    dialog->OnCancel();
    ASSERT_EQ(messages_.size(), 1u) << c.text;
    EXPECT_EQ(messages_[0], c.message);
    EXPECT_TRUE(dialog->IsWindow()) << "the dialog stays open";
    EXPECT_FALSE(qbase::PathExists(userFolder_ + kSettingsFileName));
  }
}

TEST_F(MainDialog, RunsTheListIntoAnExistingFolder) {
  auto dialog = Open();
  messages_.clear();
  dialog->OnOK();
  EXPECT_EQ(run_.count, 0) << "an empty list does nothing";
  EXPECT_TRUE(messages_.empty());

  const std::string a = Touch("a.tif"), b = Touch("b.TIFF");
  dialog->AddInputFiles({a, b});
  // The path exists but is a file, so checking for mere existence would not be enough.
  Edit(*dialog, kOutputFolderEdit)->setText(qui::ToQt(a));
  dialog->OnOK();
  EXPECT_EQ(run_.count, 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "出力先ディレクトリが見つかりません。");

  const std::string out = home_.Folder("data");
  Edit(*dialog, kOutputFolderEdit)->setText(qui::ToQt(out));
  // Ticked without a call to UpdateData: OnOK has to collect the widgets itself for DPI to reach
  // the run as 1.
  Check(*dialog, kDpiCheck)->setChecked(true);
  dialog->OnOK();
  ASSERT_EQ(run_.count, 1);
  EXPECT_EQ(run_.inputs, (std::vector<std::string>{a, b}));
  EXPECT_EQ(run_.folder, out);
  EXPECT_EQ(run_.settings.DPI, 1);
  EXPECT_EQ(messages_.back(), "変換が終了しました。");
  run_.abort = true;
  dialog->OnOK();
  EXPECT_EQ(messages_.back(), "変換を中止しました。");
}

TEST_F(MainDialog, TakesRasterFilesThatExistAndRemovesTheSelected) {
  auto dialog = Open();
  // Two of the six get in: 1.tif, and 2.G4, whose extension is known in any case of letters.
  // missing.tif does not exist, the data folder is no file, and b.jpeg and 3.tif2 exist but have
  // no raster extension.
  std::vector<std::string> offered = {Touch("1.tif"),       Touch("b.jpeg"), home_.Folder("data") + "missing.tif",
                                      home_.Folder("data"), Touch("2.G4"),   Touch("3.tif2")};
  // The first filter (TIFF): names of other kinds are taken as .tif names, which are not there.
  CKFileOpenDialog::SetAnswer([&](const std::string& filter) -> std::optional<CKFileOpenDialog::Selection> {
    EXPECT_EQ(filter, kInputFileFilter);
    return CKFileOpenDialog::Selection{offered, 1};
  });
  dialog->OnAddFiles();
  EXPECT_EQ(dialog->InputFiles(), (std::vector<std::string>{offered[0], offered[4]}));
  offered = {Touch("3.cit"), Touch("4.pcx"), Touch("5.tiff")};
  dialog->OnAddFiles();
  QListWidget* list = List(*dialog);
  // The new files are added behind the two already there: 2 + 3 = 5.
  ASSERT_EQ(list->count(), 5);
  EXPECT_EQ(Edit(*dialog, kFileCountEdit)->text(), "5");

  // The last two go: the new last entry is selected.
  list->item(3)->setSelected(true);
  list->item(4)->setSelected(true);
  dialog->OnRemoveFiles();
  ASSERT_EQ(list->count(), 3);
  EXPECT_TRUE(list->item(2)->isSelected());
  EXPECT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(Edit(*dialog, kFileCountEdit)->text(), "3");
  // The first two: the entry that takes their place is selected.
  list->clearSelection();
  list->item(0)->setSelected(true);
  list->item(1)->setSelected(true);
  dialog->OnRemoveFiles();
  ASSERT_EQ(list->count(), 1);
  EXPECT_TRUE(list->item(0)->isSelected());
  // The list was 1.tif, 2.G4, 3.cit, 4.pcx, 5.tiff; without its last two and first two, 3.cit is
  // left, which is offered[0] of the second set.
  EXPECT_EQ(dialog->InputFiles(), std::vector<std::string>{offered[0]});
}

// The user's own ways in: "解除" and the Delete key remove the selected entries, and the
// window menu's entry opens the about box, which its button closes.
TEST_F(MainDialog, RemovalByButtonOrDeleteKeyAndTheAboutBoxFromTheWindowMenu) {
  auto dialog = Open();
  dialog->AddInputFiles({Touch("1.tif"), Touch("2.tif"), Touch("3.tif"), Touch("4.tif")});
  QListWidget* list = List(*dialog);
  list->item(1)->setSelected(true);
  plenmarch::testing::Press(dialog->GetWidget(), kRemoveButton);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(Edit(*dialog, kFileCountEdit)->text(), "3");
  // Drops whatever the first removal left selected, so that the Delete key acts on entry 0 alone.
  list->clearSelection();
  list->item(0)->setSelected(true);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // Sent to the list itself, as the key would arrive while the list has the focus. 2.tif went by
  // the button and 1.tif goes now, which leaves 3.tif and 4.tif.
  QApplication::sendEvent(list, &del);
  EXPECT_EQ(dialog->InputFiles(),
            (std::vector<std::string>{home_.Folder("data") + "3.tif", home_.Folder("data") + "4.tif"}));
  EXPECT_EQ(Edit(*dialog, kFileCountEdit)->text(), "2");

  QAction* about = nullptr;
  // The window menu's entry is found by its text, string 101 of the resources, since it has no
  // control id to look up.
  for (QAction* action : dialog->GetWidget()->actions())
    if (action->text() == qui::ToQt(qui::LoadString(101))) about = action;
  ASSERT_NE(about, nullptr);
  QString caption, version;
  // Set up before trigger(), which does not return until the box is closed. The texts are copied
  // out here because the box is gone afterwards.
  plenmarch::testing::ModalDriver close({[&](QWidget* w) {
    caption = w->windowTitle();
    // If the label is missing, version stays empty and the comparison below fails, instead of a
    // null pointer being used inside the box.
    if (auto* label = qobject_cast<QLabel*>(plenmarch::testing::Control(w, 1220))) version = label->text();
    plenmarch::testing::Press(w, qui::IDOK);
  }});
  about->trigger();
  EXPECT_TRUE(close.Done());
  EXPECT_EQ(caption, qui::ToQt("ﾊﾞｰｼﾞｮﾝ情報 (Plenmarch)"));
  EXPECT_EQ(version, "Plenmarch Version 1.01");
}

TEST(InputFiles, KnowsRasterNamesByShortExtension) {
  // The whole extension has to match, whatever the case: "a.tif2" and "a.xtif" fail although they
  // contain tif. Just the last dot of the file name counts, so the one in "dir.x/" does no harm,
  // and "a.pcx." has an empty extension. "tif" alone has none.
  const std::pair<const char*, bool> cases[] = {
      {"a.tif", true},   {"a.TIFF", true},     {"a.tiff", true},  {"dir.x/a.Cg4", true}, {"a.b4", true},
      {"a.tif2", false}, {"a.jpeg", false},    {"tif", false},    {"a.", false},         {"a.xtif", false},
      {"a.mmr", true},   {"/p/a b.cit", true}, {"a.pcx.", false},
  };
  for (const auto& [name, known] : cases) EXPECT_EQ(IsKnownRasterName(name), known) << name;
}

TEST_F(MainDialog, SavesTheSettingsAndTheListWhereTheUserChooses) {
  auto dialog = Open(true);
  const std::string params = home_.Folder("data") + "p.ini", listFile = home_.Folder("data") + "l.lst";
  // The old list has three entries and the new one two. Reading back 2 proves that the save
  // replaces the list, as a leftover FILE2 would be counted too.
  ASSERT_TRUE(qbase::WriteFileSafely(listFile, "[INPUTFILES]\r\nFILE0=old0\r\nFILE1=old1\r\nFILE2=old2\r\n"));
  std::string answer = params;
  // Captures answer by reference, so the same prompt serves both saves once answer is changed.
  qui::SetFilePromptAnswer([&](const qui::FilePrompt& prompt) -> std::optional<std::string> {
    EXPECT_TRUE(prompt.save);
    EXPECT_EQ(prompt.initialFolder, userFolder_);
    return answer;
  });
  Check(*dialog, kFilterCheck)->setChecked(true);
  dialog->OnSaveSettings();
  // A fresh record, so the values read come from the file and not from the dialog.
  CBatchSettings read;
  read.ReadParamFile(params);
  EXPECT_EQ(read.FILTER, 1);
  EXPECT_EQ(read.HORIVERT, 0);
  EXPECT_FALSE(qbase::IniDocument::Load(params).HasSection("VECT_EDIT")) << "only what is needed";

  dialog->AddInputFiles({Touch("x.tif"), Touch("y y.tif")});
  Edit(*dialog, kOutputFolderEdit)->setText("/out");
  answer = listFile;
  dialog->OnSaveList();
  CInputListFile list;
  EXPECT_EQ(list.Read(listFile), 2);
  // GetItem counts from 0, so this is the second file; its name also shows that a space survives
  // the list file.
  EXPECT_EQ(list.GetItem(1), home_.Folder("data") + "y y.tif");
  EXPECT_EQ(list.GetOutputFolder(), "/out");

  // The folder dialog opens on the folder shown, with it chosen.
  const std::string chosen = home_.Folder("data") + "chosen";
  ASSERT_TRUE(qbase::CreateFolder(chosen));
  // The slash at the end is deliberate: the folder is still found, and the dialog gives the path
  // back without it.
  Edit(*dialog, kOutputFolderEdit)->setText(qui::ToQt(chosen + "/"));
  QString caption;
  plenmarch::testing::ModalDriver ok({[&](QWidget* w) {
    caption = w->windowTitle();
    plenmarch::testing::Press(w, qui::IDOK);
  }});
  dialog->OnBrowseFolder();
  EXPECT_TRUE(ok.Done());
  EXPECT_EQ(caption, qui::ToQt("ディレクトリ選択"));
  EXPECT_EQ(Edit(*dialog, kOutputFolderEdit)->text(), qui::ToQt(chosen));

  // Nothing but the saved files is left beside them (no lock files).
  auto names = qbase::ListFolder(home_.Folder("data"));
  // Sorting makes the comparison independent of the order in which the folder is read. It compares
  // bytes, so capitals come before small letters in the expected names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tavin", "chosen", "l.lst", "p.ini", "x.tif", "y y.tif"}));
  for (const std::string& name : qbase::ListFolder(userFolder_))
    EXPECT_EQ(name.find(".lock"), std::string::npos) << name;
}

// 設定保存, リスト保存 and the vector settings' save, at a link leading nowhere and at a
// FIFO: each is refused with a message naming the file and what it is; nothing is written
// where the link points (nor its lock), and the FIFO stays.
TEST_F(MainDialog, SavesRefuseNamesThatAreNoPlainFiles) {
  auto dialog = Open(true);
  messages_.clear();
  const std::string data = home_.Folder("data"), outside = home_.Folder("outside");
  // The outside folder exists and the target does not, so a save that followed the link would
  // create the file there, and the check for an empty folder would catch it.
  ASSERT_EQ(::symlink((outside + "p.ini").c_str(), (data + "p.ini").c_str()), 0);
  // Opening a FIFO for writing blocks while nobody reads it, so a save that did not look at the
  // type first would hang the test here.
  ASSERT_EQ(::mkfifo((data + "l.lst").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((outside + "v.cnv").c_str(), (data + "v.cnv").c_str()), 0);
  std::string answer;
  qui::SetFilePromptAnswer([&](const qui::FilePrompt&) -> std::optional<std::string> { return answer; });
  // Expects exactly one message since the last call and clears it for the next save. rfind with
  // position 0 tests whether the text starts with the given words. An ASSERT failing in here
  // leaves the lambda, not the test.
  const auto expectRefused = [&](const char* name, const char* what) {
    ASSERT_EQ(messages_.size(), 1u) << name << ": " << messages_.front();
    EXPECT_EQ(messages_[0].rfind("ファイルを保存することができません: " + data + name + "\n", 0), 0u) << messages_[0];
    EXPECT_NE(messages_[0].find(what), std::string::npos) << messages_[0];
    EXPECT_TRUE(qbase::ListFolder(outside).empty()) << name;
    messages_.clear();
  };
  answer = data + "p.ini";
  qobject_cast<QPushButton*>(dialog->GetDlgItem(kSaveSettingsButton))->click();
  expectRefused("p.ini", "リンク先がありません");
  answer = data + "l.lst";
  qobject_cast<QPushButton*>(dialog->GetDlgItem(kSaveListButton))->click();
  expectRefused("l.lst", "名前付きパイプ（FIFO）です");
  EXPECT_TRUE(std::filesystem::is_fifo(data + "l.lst"));
  answer = data + "v.cnv";
  // click() emits clicked() as a user's click does, which setChecked() would not. The box must be
  // on before the settings button is used, because click() does nothing on a disabled button.
  Check(*dialog, kVectoriseCheck)->click();
  {
    plenmarch::testing::ModalDriver save({[&](QWidget* w) {
      // The save happens while the settings window is still open, so its message is already
      // recorded when the window is cancelled.
      qobject_cast<QPushButton*>(plenmarch::testing::Control(w, 4))->click();
      plenmarch::testing::Press(w, qui::IDCANCEL);
    }});
    qobject_cast<QPushButton*>(dialog->GetDlgItem(kVectorSettingsButton))->click();
    EXPECT_TRUE(save.Done());
  }
  expectRefused("v.cnv", "リンク先がありません");
}

// Vectorisation saved from the dialog without touching its settings converts in CAD
// mode, as a parameter file without CNVMODE does.
TEST_F(MainDialog, ASavedParameterFileVectorisesInTheDefaultMode) {
  // Has to come before Open, which reads default.cnv while creating the dialog.
  ASSERT_TRUE(qbase::CopyFile(QUILLARCH_SOURCE_DIR "/resources/default.cnv", userFolder_ + "default.cnv", true));
  auto dialog = Open(true);
  const std::string params = home_.Folder("data") + "p.ini";
  qui::SetFilePromptAnswer([&](const qui::FilePrompt&) -> std::optional<std::string> { return params; });
  Check(*dialog, kVectoriseCheck)->setChecked(true);
  dialog->OnSaveSettings();
  CBatchSettings saved, unsaid;
  saved.ReadParamFile(params);
  // none.ini is not created, so this record shows the CNVMODE that stays when no file names one.
  unsaid.ReadParamFile(home_.Folder("data") + "none.ini");
  EXPECT_EQ(saved.VECT, 1);
  EXPECT_EQ(saved.CNVMODE, unsaid.CNVMODE);
  EXPECT_EQ(saved.CNVMODE, 0);
  EXPECT_EQ(CBatchSettings().CNVMODE, 0);
}

// Every visible control lies inside the dialog and none covers another (a group box
// only frames the controls inside it).
TEST_F(MainDialog, ControlsFitTheDialogAndDoNotOverlap) {
  // With the save buttons shown, so that their places are checked too.
  auto dialog = Open(true);
  QWidget* window = dialog->GetWidget();
  std::vector<QWidget*> controls;
  // Direct children share the dialog's coordinates, so their geometries can be compared as they
  // are. isHidden() is true just for widgets hidden on purpose; isVisible() would be false for all
  // of them while the dialog itself is not shown.
  for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isHidden() && w->property("qui.ctrlId").isValid()) controls.push_back(w);
  // Keeps the loops from passing on an empty or nearly empty list, for instance if the property
  // name changed.
  ASSERT_GT(controls.size(), 20u);
  for (QWidget* a : controls) {
    const unsigned id = a->property("qui.ctrlId").toUInt();
    EXPECT_TRUE(window->rect().contains(a->geometry())) << id;
    if (qobject_cast<QGroupBox*>(a)) continue;
    for (QWidget* b : controls) {
      if (b == a || qobject_cast<QGroupBox*>(b)) continue;
      // Controls may touch: one 10 wide at x = 0 covers 0 to 9 and does not intersect one starting
      // at 10.
      EXPECT_FALSE(a->geometry().intersects(b->geometry())) << id << " and " << b->property("qui.ctrlId").toUInt();
    }
  }
}

// "ヘルプ" opens the help page shipped with the program.
TEST_F(MainDialog, HelpOpensTheShippedPage) {
  ASSERT_TRUE(qbase::CreateFolderTree(qbase::ProgramFolder() + "plenmarch"));
  ASSERT_TRUE(qbase::CopyFile(QUILLARCH_SOURCE_DIR "/resources/plenmarch/" + std::string(kHelpPageName),
                              qbase::ProgramFolder() + "plenmarch/" + kHelpPageName, false));
  openedPages.clear();
  SetPageOpener(&CatchPage);
  auto dialog = Open();
  messages_.clear();
  qobject_cast<QPushButton*>(dialog->GetDlgItem(kHelpButton))->click();
  // F1 where the user types opens it as well.
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(Edit(*dialog, kOutputFolderEdit), &f1);
  // TearDown does not reset the page opener, so it is done here. The ASSERTs stand before the
  // opener is set, so none of them can leave the test with it still in place.
  SetPageOpener(nullptr);
  const std::string page = qbase::ProgramFolder() + "plenmarch/" + kHelpPageName;
  // One entry for the button and one for F1.
  EXPECT_EQ(openedPages, (std::vector<std::string>{page, page}));
  EXPECT_TRUE(messages_.empty());
}

TEST(UserFolder, CopiesTheProgramsFilesOnlyWhenMissing) {
  // A plain TEST has no fixture, so it makes its own home before it writes files or asks for
  // folders.
  qbase::testing::ScopedHome home;
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::ProgramFolder() + "default.cnv", "[CNVPARAM]\r\n"));
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::ProgramFolder() + kSettingsFileName, "[RAST_EDIT]\r\n"));
  const std::string folder = SetUpUserFolder();
  EXPECT_EQ(folder, qbase::UserDataFolder() + "Tavin/QLMaster/");
  EXPECT_EQ(qbase::ReadWholeFile(folder + kSettingsFileName), "[RAST_EDIT]\r\n");
  EXPECT_EQ(qbase::ReadWholeFile(folder + "default.cnv"), "[CNVPARAM]\r\n");
  // Stands for a file the user has changed; the second SetUpUserFolder must leave it as it is.
  ASSERT_TRUE(qbase::WriteFileSafely(folder + kSettingsFileName, "mine"));
  SetUpUserFolder();
  EXPECT_EQ(qbase::ReadWholeFile(folder + kSettingsFileName), "mine");
}

}  // namespace

namespace {

TEST(PlenmarchResources, EveryTemplateAndStringIsRead) {
  // A set of its own instead of the shared qui::Resources(), so the errors checked are those of
  // this one load.
  qui::ResourceSet set;
  ASSERT_TRUE(set.LoadFolder(QUILLARCH_SOURCE_DIR "/resources/plenmarch"));
  EXPECT_TRUE(set.Errors().empty()) << set.Errors().front();
  for (unsigned id : {kAboutTemplate, kMainDialogTemplate, 149u, 150u}) EXPECT_NE(set.Dialog(id), nullptr) << id;
  EXPECT_EQ(set.Dialog(kMainDialogTemplate)->caption, "ラスタ編集 バッチ機能");
  EXPECT_EQ(set.String(101), "Plenmarch のﾊﾞｰｼﾞｮﾝ情報(&A)...");

  // The dialog's control ids come from its template: each id the code names is there, and
  // every control there that the user works (all but labels, groups and OK/Cancel) is named.
  std::vector<unsigned> inTemplate;
  for (const qui::DialogControl& c : set.Dialog(kMainDialogTemplate)->controls)
    if (c.kind != "label" && c.kind != "group" && c.id != 1 && c.id != 2) inTemplate.push_back(c.id);
  std::vector<unsigned> named(std::begin(kMainDialogControls), std::end(kMainDialogControls));
  std::sort(inTemplate.begin(), inTemplate.end());
  std::sort(named.begin(), named.end());
  // Both lists are sorted, so their order does not matter, but a missing, extra or doubled id on
  // either side makes them differ.
  EXPECT_EQ(named, inTemplate);
}

}  // namespace

// "設定..." opens the vector conversion settings on the record while "ベクタ化" is on;
// their OK brings the edited record back, Cancel nothing.
TEST_F(MainDialog, VectorSettingsEditTheRecordOnlyWhenConfirmed) {
  auto dialog = Open();
  QPushButton* settings = qobject_cast<QPushButton*>(dialog->GetDlgItem(kVectorSettingsButton));
  EXPECT_FALSE(settings->isEnabled());
  Check(*dialog, kVectoriseCheck)->click();
  EXPECT_TRUE(settings->isEnabled());
  const std::int32_t before = dialog->Settings().OUTTYPE;
  // The value is used directly as the list index, so the entries of this combo box have to stay in
  // the order of the output type values.
  auto chooseR12jDxf = [](QWidget* w) {
    qobject_cast<QComboBox*>(plenmarch::testing::Control(w, 1017))->setCurrentIndex(kOutR12jDxf);
  };
  {
    plenmarch::testing::ModalDriver cancel({[&](QWidget* w) {
      chooseR12jDxf(w);
      plenmarch::testing::Press(w, qui::IDCANCEL);
    }});
    // Returns after the driver has closed the window, so the record can be checked right
    // afterwards.
    settings->click();
    EXPECT_TRUE(cancel.Done());
  }
  EXPECT_EQ(dialog->Settings().OUTTYPE, before);
  {
    plenmarch::testing::ModalDriver ok({[&](QWidget* w) {
      chooseR12jDxf(w);
      plenmarch::testing::Press(w, qui::IDOK);
    }});
    settings->click();
    EXPECT_TRUE(ok.Done());
  }
  EXPECT_EQ(dialog->Settings().OUTTYPE, kOutR12jDxf);
  EXPECT_EQ(dialog->Settings().VECT, 1);  // the dialog's values went into the record first
}
