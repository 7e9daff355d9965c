// File > Backup: save every drawing, close them, bring them back.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>

#include "app/app.h"
#include "app/backupindex.h"
#include "app/document.h"
#include "app/drawingfile.h"
#include "app/mainframe.h"
#include "app_fixture.h"
#include "figures/linefigs.h"
#include "qbase/files.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/tiffwriter.h"
#include "shell/paths.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

// Runs the whole program inside the test process. SetUp starts it and installs the answers to its
// message boxes, OpenTwo fills it with two drawings, and the tests then call the backup handlers
// directly and compare the index file, the copies and the reopened drawings.
class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    // A start makes no empty drawing, in every test of the process.
    DocumentCreationState() = DocumentCreation{};
    app_ = std::make_unique<CImgPApp>(std::vector<std::string>{});
    // Has to be set before InitInstance, which is where the splash is shown and waited for.
    app_->m_splashLimitMs = 0;
    ASSERT_TRUE(app_->InitInstance());
    qui::PumpMessages();
    // Each message adds one entry to messages_ and one to busy_, so the same position in both
    // lists speaks of the same message. The save question gets No, which lets modified drawings
    // close without asking for a file name; everything else gets OK.
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      busy_.push_back(QGuiApplication::overrideCursor() != nullptr);
      return text.find("保存しますか") != std::string::npos ? qui::IDNO : qui::IDOK;
    });
    dir_ = home_.home().root() / "work";
    fs::create_directories(dir_);
  }
  // The order matters: drawings close while the frame still exists, the frame closes before
  // ExitInstance, and the application object goes last. No event loop runs afterwards, so the
  // deferred deletes are sent by hand or they would linger into the next test.
  void TearDown() override {
    CloseAll();
    if (auto* frame = dynamic_cast<CMainFrame*>(app_->GetMainWnd()); frame && frame->IsWindow()) frame->OnClose();
    app_->ExitInstance();
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Keeps the template's order, which OpenTwo relies on when it takes back() as the drawing just
  // opened.
  std::vector<CImgPDoc*> Drawings() const {
    std::vector<CImgPDoc*> drawings;
    for (qui::CDocument* document : app_->Templates().front()->Documents())
      drawings.push_back(dynamic_cast<CImgPDoc*>(document));
    return drawings;
  }
  // Modified drawings are dropped here, because the answer set in SetUp refuses to save them.
  void CloseAll() {
    if (!app_) return;
    app_->OnCloseAll();
    qui::PumpMessages();
  }
  // A saved drawing "a.rvx" with two layers (the second hidden) and a never-saved one
  // holding a line.
  void OpenTwo() {
    PageBitmap page;
    page.Reset(64, 48, 200, 200);
    page.Row(10)[2] = 0xFF;
    const std::string tif = (dir_ / "scan.tif").string();
    ASSERT_TRUE(WriteTiffFile(tif.c_str(), &page.info, page.bits.data(), 200, 200, 4, 0));
    ASSERT_TRUE(app_->OpenDrawing(tif));
    CImgPDoc* saved = Drawings().back();
    // The scan already fills layer 0, so the added layer must get index 1.
    ASSERT_EQ(saved->AddLayer("", 2, 0), 1);
    saved->Layer(1)->m_flags = 0;
    // Leaves the hidden second layer current, so a restore that merely fell back to layer 0 would
    // be noticed.
    saved->SetCurrentLayer(1, 0);
    ASSERT_TRUE(saved->OnSaveDocument(Saved().c_str()));
    // Changed after a.rvx was written and without setting the modified flag: the file on disk does
    // not have this change, yet the backup must bring it back and still report the drawing as
    // unmodified.
    saved->m_figures.m_guidesShown = 0;
    // A null second argument runs the command; Enabled passes a CCmdUI instead and only asks for
    // its state.
    app_->OnCmdMsg(qui::ID_FILE_NEW, nullptr);
    qui::PumpMessages();
    ASSERT_EQ(Drawings().size(), 2u);
    CImgPDoc* fresh = Drawings().back();
    // Handed to the figure list as a raw pointer and not deleted here.
    auto* line = new CFigLine();
    line->m_start = CDPoint(1, 1);
    line->m_end = CDPoint(20, 10);
    fresh->m_figures.AddFigure(line);
    fresh->SetModifiedFlag(1);
    // Kept because the title is generated by the program and cannot be known beforehand.
    freshTitle_ = fresh->GetTitle();
  }
  std::string Saved() const { return (dir_ / "a.rvx").string(); }
  // Copies are numbered from zero in drawing order, so Copy(1) ends in Backup/Backup1.rvx.
  std::string Copy(int n) const { return UserDataFolder() + "Backup/Backup" + std::to_string(n) + ".rvx"; }
  bool Enabled(unsigned id) {
    qui::CCmdUI ui(id);
    app_->OnCmdMsg(id, &ui);
    return ui.enabled();
  }

  // Declared before app_ so that it is destroyed after it; the program's folders must outlast the
  // program.
  testing::ProgramHome home_;
  std::unique_ptr<CImgPApp> app_;
  std::vector<std::string> messages_;
  std::vector<bool> busy_;  // the wait cursor was up when the message was shown
  fs::path dir_;
  std::string freshTitle_;
};

TEST_F(Backup, SavedAndUnsavedDrawingsComeBackWithNamesLocksAndState) {
  // With no drawing open there is nothing to save, and with no earlier backup nothing to restore.
  EXPECT_FALSE(Enabled(33302));
  EXPECT_FALSE(Enabled(33303));
  OpenTwo();
  ASSERT_TRUE(Enabled(33302));
  app_->OnBackupSave();
  // One question before the copies are made, then the closing message.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_.back(), qui::LoadString(50215));
  EXPECT_TRUE(qbase::IsFile(Copy(0)));
  EXPECT_TRUE(qbase::IsFile(Copy(1)));
  std::vector<BackupEntry> index;
  ASSERT_TRUE(ReadBackupIndex(UserDataFolder() + "Backup.dat", &index));
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].copyPath, Copy(0));
  EXPECT_EQ(index[0].pathName, Saved());
  EXPECT_EQ(index[0].currentLayer, 1);
  // Layer 0 is shown and layer 1 hidden, as OpenTwo left them.
  EXPECT_EQ(index[0].layerFlags, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(index[0].guideLines, 0);
  EXPECT_EQ(index[0].modified, 0);
  EXPECT_EQ(index[1].pathName, "");
  // Without a file of its own, the drawing is recognised by its title.
  EXPECT_EQ(index[1].title, freshTitle_);
  EXPECT_EQ(index[1].modified, 1);
  // The saved drawing holds its file again, at the layer it was on.
  EXPECT_GE(Drawings()[0]->m_fileLock, 0);
  EXPECT_EQ(Drawings()[0]->m_currentLayer, 1);

  CloseAll();
  ASSERT_TRUE(Drawings().empty());
  // Restoring depends on the stored backup, not on open drawings.
  ASSERT_TRUE(Enabled(33303));
  const int recent = app_->RecentFileList()->Count();
  app_->OnBackupRestore();
  std::vector<CImgPDoc*> back = Drawings();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->GetPathName(), Saved());
  // The title is that of the user's file, not of Backup0.rvx from which the content was read.
  EXPECT_EQ(back[0]->GetTitle(), "a.rvx");
  EXPECT_GE(back[0]->m_fileLock, 0);
  EXPECT_EQ(back[0]->m_currentLayer, 1);
  ASSERT_EQ(back[0]->LayerCount(), 2);
  EXPECT_EQ(back[0]->Layer(1)->m_flags, 0);
  EXPECT_EQ(back[0]->m_figures.m_guidesShown, 0);
  EXPECT_EQ(back[0]->IsModified(), 0);
  EXPECT_EQ(back[1]->GetTitle(), freshTitle_);
  // A negative lock means no file is held; a never-saved drawing has none to hold.
  EXPECT_LT(back[1]->m_fileLock, 0);
  EXPECT_EQ(back[1]->m_figures.GetCount(), 1);
  EXPECT_EQ(back[1]->IsModified(), 1);
  // Restore opened nothing into the recent files.
  EXPECT_EQ(app_->RecentFileList()->Count(), recent);

  // Open drawings are skipped.
  app_->OnBackupRestore();
  EXPECT_EQ(Drawings().size(), 2u);
}

TEST_F(Backup, RestoreRefusesAMissingCopyOrADamagedIndex) {
  OpenTwo();
  app_->OnBackupSave();
  CloseAll();
  messages_.clear();
  // Only the second copy goes, yet not even the first drawing may open: the restore is all or
  // nothing.
  ASSERT_TRUE(qbase::RemoveFile(Copy(1)));
  app_->OnBackupRestore();
  EXPECT_TRUE(Drawings().empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "復帰できません\nバックアップファイルが見つかりません");
  EXPECT_TRUE(busy_.back()) << "restore reads the index under the wait cursor";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // An unreadable index gets a different message from a lost copy: it is treated as if nothing had
  // been backed up.
  ASSERT_TRUE(qbase::WriteFileSafely(UserDataFolder() + "Backup.dat", "QL_BACKUP_FILE_V39\1\0\0\0"));
  app_->OnBackupRestore();
  EXPECT_TRUE(Drawings().empty());
  EXPECT_EQ(messages_.back(), "復帰できません\n未保存です");
}

TEST_F(Backup, ACopyThatCannotBeWrittenIsLeftOutAndNamed) {
  OpenTwo();
  // A folder where the second copy goes: that write fails.
  fs::create_directories(qbase::NativePath(Copy(1)));
  app_->OnBackupSave();
  EXPECT_NE(messages_.back().find(freshTitle_), std::string::npos) << messages_.back();
  // The question comes with the normal pointer, the failed write while the copies are being
  // written under the wait cursor, the closing message after the cursor is given back.
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_NE(messages_[1].find(qui::LoadString(50016)), std::string::npos) << messages_[1];
  EXPECT_EQ(busy_, (std::vector<bool>{false, true, false}));
  std::vector<BackupEntry> index;
  ASSERT_TRUE(ReadBackupIndex(UserDataFolder() + "Backup.dat", &index));
  // The failed copy has no entry, so a later restore does not look for it.
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].pathName, Saved());
  // The failure of the second copy must not cost the first drawing its file lock.
  EXPECT_GE(Drawings()[0]->m_fileLock, 0);
  // A later save deletes the copies it listed and nothing else of the folder.
  const std::string stranger = UserDataFolder() + "Backup/notes.txt";
  ASSERT_TRUE(qbase::WriteFileSafely(stranger, "kept"));
  // Removes the empty folder that blocked the second copy, so the next save can write it.
  fs::remove(qbase::NativePath(Copy(1)));
  app_->OnBackupSave();
  EXPECT_TRUE(qbase::IsFile(stranger));
  EXPECT_TRUE(qbase::IsFile(Copy(1)));
}

}  // namespace
}  // namespace quillarc
