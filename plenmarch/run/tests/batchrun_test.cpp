// Runs over a list: the automatic run's exit codes and what it leaves in the output
// folder, and the progress dialog cancelled during a run.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "plenmarch/batchrun.h"
#include "plenmarch/runstate.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qbase/search_path.h"
#include "qbase/test_home.h"
#include "qimaging/tiffpages.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/test_app.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "tiffhold/window_driver.h"

namespace plenmarch {
namespace {

// A 400 x 300 page at 200 dpi with two lines, as a TIFF file.
void WritePage(const std::string& path) {
  // The height comes first here: 300 rows of 400 pixels, which is why the lines below reach x =
  // 380 and y = 280.
  rastkit::OwnedImage image(rastAllocImage(300, 400));
  rastSetImageDPI(image.get(), 200, 200);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  gLine a{20, 20, 380, 20}, b{20, 20, 20, 280};
  rastLine(image.get(), &a, gc);
  rastLine(image.get(), &b, gc);
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  // A fatal assertion in a helper returns from the helper only; the calling test carries on with
  // the failure recorded.
  ASSERT_TRUE(file);
  EXPECT_TRUE(rastExportImage(file, image.get(), 10, nullptr, nullptr, nullptr));
  std::fclose(file);
  rastFreeGC(gc);
}

// Each test gets a fresh fixture and so its own home. Parameter and list files go into the input
// folder, which leaves the output folder holding only what a run wrote.
class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out())); }

  std::string in() const { return qbase::SystemPath(home.data() / "in"); }
  std::string out() const { return qbase::SystemPath(home.data() / "out"); }
  std::string input(const std::string& name) const { return in() + "/" + name; }

  // A parameter file of the given lines ("[RAST_EDIT]", "VECT=OFF", ...).
  std::string params(const std::string& text) {
    // The counter is shared with list(), so no call overwrites an earlier file of the same test:
    // params1.ini may be followed by list2.lst and then params3.ini.
    std::string path = input("params" + std::to_string(++files) + ".ini");
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    return path;
  }
  std::string list(const std::vector<std::string>& entries, const std::string& folder) {
    std::string path = input("list" + std::to_string(++files) + ".lst");
    EXPECT_TRUE(CInputListFile::Write(path, entries, folder));
    return path;
  }
  std::vector<std::string> outputs() const {
    auto names = qbase::ListFolder(out());
    std::sort(names.begin(), names.end());
    return names;
  }

  qbase::testing::ScopedHome home;
  int files = 0;
};

// Each case has one thing wrong and is otherwise usable, with a.tif really present, so a refusal
// can be traced to that one fault.
TEST_F(BatchRunTest, TheAutomaticRunRefusesBeforeAnyFile) {
  WritePage(input("a.tif"));
  // The DWG case depends on no converter being found, so nothing is put into this bin folder.
  const qbase::testing::ScopedSearchPath noDwgConverter(home.Folder("bin"));
  const std::string good = params("[RAST_EDIT]\nHORIVERT=OFF\n");
  struct Case {
    const char* name;
    std::string param, listFile;
  } cases[] = {
      {"missing parameter file", input("none.ini"), list({input("a.tif")}, out())},
      {"missing list file", good, input("none.lst")},
      {"invalid parameter", params("[RAST_EDIT]\nHORIVERT=OFF\nDPI=ON\nDPIVAL=5\n"), list({input("a.tif")}, out())},
      {"no output folder", params("[RAST_EDIT]\nHORIVERT=OFF\n"), list({input("a.tif")}, out() + "/none")},
      {"DWG output", params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=1\n"),
       list({input("a.tif")}, out())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBatchJob job;
    EXPECT_EQ(RunAutomatic(c.param, c.listFile, job), kRunRefused);
    // Checked after each case, as the cases share one output folder and a file left by one would
    // also show up in the next.
    EXPECT_TRUE(outputs().empty());
  }
}

TEST_F(BatchRunTest, TheAutomaticRunConvertsTheGoodFilesAndReportsTheOthers) {
  WritePage(input("a.tif"));
  WritePage(input("b.tif"));
  ASSERT_TRUE(qbase::WriteFileSafely(input("bad.tif"), "no picture"));
  // VECT=ON makes each input give two files, a raster and a drawing. Without an OUTTYPE line the
  // drawing is a DXF.
  const std::string p = params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nCNVMODE=0\n");
  CBatchJob job;
  EXPECT_EQ(RunAutomatic(p, list({input("a.tif"), input("b.tif")}, out()), job), kEveryFileConverted);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.dxf", "a.tif", "b.dxf", "b.tif"}));

  // The two failing entries stand between good ones. gone.tif is never created and bad.tif holds
  // plain text; neither may add a name to the output folder, and the exit code must change
  // although the good files succeed.
  EXPECT_EQ(RunAutomatic(p, list({input("a.tif"), input("bad.tif"), input("gone.tif"), input("b.tif")}, out()), job),
            kSomeFileFailed);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.dxf", "a.tif", "b.dxf", "b.tif"}));
}

// DWG output goes through the DWG converter program on the search path, for the version
// the output type names.
TEST_F(BatchRunTest, TheAutomaticRunWritesDwgThroughTheConverter) {
  const qbase::testing::ScopedSearchPath bin(home.Folder("bin"));
  bin.AddScript("dxf2dwg", qbase::testing::kDxf2dwgStandin);
  WritePage(input("a.tif"));
  // Both passes write to the same a.dwg, so the second must replace the first: the leading line
  // has to change from "DWG r14" to "DWG r12".
  for (auto [outType, version] : {std::pair{"1", "DWG r14"}, std::pair{"3", "DWG r12"}}) {
    SCOPED_TRACE(outType);
    const std::string p =
        params(std::string("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=") + outType + "\n");
    CBatchJob job;
    EXPECT_EQ(RunAutomatic(p, list({input("a.tif")}, out()), job), kEveryFileConverted);
    EXPECT_EQ(outputs(), (std::vector<std::string>{"a.dwg", "a.tif"}));
    const std::string written = qbase::ReadWholeFile(out() + "/a.dwg").value_or("");
    EXPECT_EQ(written.substr(0, written.find('\n')), version);
    EXPECT_NE(written.find("LINE"), std::string::npos) << "the vectorised page follows";
  }
}

// Cancel pressed while the first of three files is in its raster edits: its save and the
// other files are skipped, the wait cursor shows until the run ends, and the dialog ends
// with IDCANCEL.
TEST_F(BatchRunTest, CancelDuringTheFirstOfThreeFilesEndsTheRun) {
  qui::testing::TestApplication();
  ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/plenmarch"));
  std::vector<std::string> inputs;
  for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
    WritePage(input(name));
    inputs.push_back(input(name));
  }
  CBatchSettings settings;
  // The rotation gives the first file a raster edit to be cancelled in.
  settings.ROTATE = 1;
  settings.ROTATEANG = 90;
  CBatchJob job;
  // The dialog is built directly here, so the test must do the clearing that RunBatchWithProgress
  // otherwise does; a leftover abort flag would end the run before its first file.
  SetAbort(false);
  RunState().Reset();
  CBatchProgressDlg dialog(inputs, out(), settings, job);
  QTimer press;
  int stepsAtCancel = -1;
  bool waitShown = false;
  QObject::connect(&press, &QTimer::timeout, [&] {
    // stepsAtCancel stays at -1 until the press, so it also serves as the flag that allows only
    // one click. Nothing happens before the first step is done, which puts the click inside a
    // file.
    if (RunState().stepsDone < 1 || stepsAtCancel >= 0) return;
    stepsAtCancel = RunState().stepsDone;
    // click() runs the button's handlers before it returns, so the cursor can be examined on the
    // next line while the run is still in progress.
    if (auto* cancel = qobject_cast<QPushButton*>(dialog.GetDlgItem(2))) cancel->click();
    const QCursor* cursor = QGuiApplication::overrideCursor();
    waitShown = cursor && cursor->shape() == Qt::WaitCursor;
  });
  // A zero interval fires whenever events are processed, including the processEvents call that the
  // dialog's pump handler makes during a conversion.
  press.start(0);
  EXPECT_EQ(dialog.DoModal(nullptr), 2);
  EXPECT_TRUE(AbortRequested());
  EXPECT_GE(stepsAtCancel, 1);
  EXPECT_LT(stepsAtCancel, 6);
  EXPECT_TRUE(waitShown);
  // The override cursor seen during the run must have been taken off again by the time the dialog
  // closes.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(outputs().empty());
  // The abort flag outlives the dialog, so it is lowered again for whatever runs next in this
  // process.
  SetAbort(false);
}

// A run from the main dialog into the scans' own folder replaces none of them, says so
// for each, and converts a file listed twice once.
TEST_F(BatchRunTest, TheProgressRunNeverReplacesAnInput) {
  qui::testing::TestApplication();
  ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/plenmarch"));
  std::vector<std::string> messages;
  // Answers each message box at once with IDOK and records its text, so the modal run does not
  // wait for a user.
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return qui::IDOK;
  });
  WritePage(input("a.tif"));
  const std::string before = qbase::ReadWholeFile(input("a.tif")).value();
  CBatchJob job;
  // The output folder is the input's own, so a.tif would be written over itself. The run still
  // returns 1, because a refused entry is reported and skipped rather than treated as a cancel.
  EXPECT_EQ(RunBatchWithProgress(nullptr, {input("a.tif")}, in(), CBatchSettings{}, job), 1);
  EXPECT_EQ(qbase::ReadWholeFile(input("a.tif")), before);
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 tests for a prefix: the message must begin with this text and may go on
  // after it.
  EXPECT_EQ(messages[0].rfind(JobMessageText(kMsgReplacesInput), 0), 0u);

  messages.clear();
  // Both entries lead to the same output name, so the first is converted and the second brings the
  // only message.
  EXPECT_EQ(RunBatchWithProgress(nullptr, {input("a.tif"), input("a.tif")}, out(), CBatchSettings{}, job), 1);
  EXPECT_EQ(outputs(), std::vector<std::string>{"a.tif"});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(JobMessageText(kMsgListedTwice), 0), 0u);
  // The answer function refers to the local messages vector, so it must be removed before that
  // goes out of scope.
  qui::SetMessageBoxAnswer(nullptr);
}

// A run from the main dialog asks where a page written over a multi-page TIFF goes.
TEST_F(BatchRunTest, AnInteractiveRunStoresAPageOverAMultiPageTargetWhereTheUserSays) {
  qui::testing::TestApplication();
  ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/plenmarch"));
  const std::string target = out() + "/a.tif";
  WritePage(target);
  // The target starts with one page, and the two appends take it to two and then three.
  ASSERT_TRUE(qimaging::AppendTiffPages(target, target, 1, 1));
  ASSERT_TRUE(qimaging::AppendTiffPages(target, target, 1, 1));
  WritePage(input("a.tif"));
  QString offered;
  // The driver must exist before the run starts, since the run blocks in modal loops until the
  // page dialog has been answered. The label is read before the page changes, hence "1/3".
  tiffhold::testing::WindowDriver replace("frmPageSelectSave", [&](QDialog* w) {
    offered = tiffhold::testing::PageLabel(w);
    tiffhold::testing::ShowPage(w, 2);
    tiffhold::testing::Click(w, "cmdSave0");
  });
  EXPECT_FALSE(RunBatchInteractively(nullptr, {input("a.tif")}, out(), CBatchSettings{}));
  EXPECT_TRUE(replace.Acted());
  EXPECT_EQ(offered, "1/3");
  // Still three pages: the new page took the place of page 2 and was not appended as a fourth.
  EXPECT_EQ(qimaging::TiffPageCount(target), 3);
}

}  // namespace
}  // namespace plenmarch
