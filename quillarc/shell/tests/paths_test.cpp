/*
 * Prepares the program's folders inside a scoped home and checks what lands on disk.
 * InitProgramPaths comes before the other program calls, because it fills the user folder they
 * read from. Paper settings and the DXF font name live in shared state, so the tests change that
 * state and read the files again. Temp has a start, CleanTempFiles, and an end, ReleaseTempFolder,
 * which instance marks tie together.
 */
#include "shell/paths.h"

#include <gtest/gtest.h>

#include "qbase/binio.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/instance_marker.h"
#include "qbase/test_home.h"
#include "shell/settings.h"

using namespace quillarc;

namespace {

// home_ is built with the fixture, so it is in place before SetUp runs and lasts until the test
// body is done.
class ProgramPaths : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettingsToDefaults(); }
  qbase::testing::ScopedHome home_;
};

TEST_F(ProgramPaths, UserDataFolderIsPreparedWithDefaultFiles) {
  // Both default files must exist before InitProgramPaths, which brings them into the user folder.
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::ProgramFolder() + "default.cnv", "[cnv]\r\n"));
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::WindowsFolder() + "QLMASTER.INI", "[QuillarchSettings]\r\nUnit=2\r\n"));
  InitProgramPaths();
  EXPECT_EQ(UserDataFolder(), qbase::UserDataFolder() + "Tavin/QLMaster/");
  EXPECT_EQ(ProfilePath(), UserDataFolder() + "QLMASTER.INI");
  EXPECT_EQ(qbase::ReadWholeFile(UserDataFolder() + "default.cnv"), "[cnv]\r\n");
  EXPECT_EQ(ReadProfileValue("QuillarchSettings", "Unit"), "2");

  // Existing per-user files are never replaced by the defaults.
  ASSERT_TRUE(qbase::WriteFileSafely(UserDataFolder() + "QLMASTER.INI", "[QuillarchSettings]\r\nUnit=3\r\n"));
  InitProgramPaths();
  EXPECT_EQ(ReadProfileValue("QuillarchSettings", "Unit"), "3");
}

TEST_F(ProgramPaths, PaperSettingsRoundTripAndWrongSignatureIsIgnored) {
  InitProgramPaths();
  EXPECT_EQ(ReadPaperSettings(), 0);  // no file yet
  // p refers to the shared settings: WritePaperSettings stores what is changed here, and assigning
  // a fresh PaperSettings wipes it before a read back.
  PaperSettings& p = DefaultPaperSettings();
  EXPECT_EQ(p.paperCode, 4);
  p.paperCode = 1;
  p.width = 210;
  p.marginBottom = 2.5;
  ASSERT_EQ(WritePaperSettings(), 1);
  std::string bytes = qbase::ReadWholeFile(UserDataFolder() + "paper.ini").value();
  ASSERT_EQ(bytes.size(), 56u);
  // The length 4 is given because the text holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x20\x00\x00", 4));
  p = PaperSettings();
  EXPECT_EQ(ReadPaperSettings(), 1);
  EXPECT_EQ(p.paperCode, 1);
  EXPECT_EQ(p.width, 210);
  EXPECT_EQ(p.marginBottom, 2.5);

  // One changed signature byte makes the content count for nothing, yet the call still returns 1.
  // The result tells a missing file (0) from a present one, not whether its values were taken.
  bytes[0] = 0x04;
  ASSERT_TRUE(qbase::WriteFileSafely(UserDataFolder() + "paper.ini", bytes));
  p = PaperSettings();
  EXPECT_EQ(ReadPaperSettings(), 1);
  EXPECT_EQ(p.paperCode, 4);
  ASSERT_TRUE(qbase::WriteFileSafely(UserDataFolder() + "paper.ini", std::string("\x03\x20\x00\x00\x01", 5)));
  EXPECT_EQ(ReadPaperSettings(), 1);  // truncated: the defaults stay
  EXPECT_EQ(p.paperCode, 4);
}

TEST_F(ProgramPaths, DxfFontNameKeepsLineEnd) {
  InitProgramPaths();
  ASSERT_TRUE(qbase::WriteFileSafely(ProgramFolder() + "vdxffnt.ini", "ABC\r\n"));
  EXPECT_EQ(ReadDxfFontName(), 1);
  EXPECT_STREQ(DxfFontName(), "ABC\r\n");
  // A name of 40 characters is cut to its first 32.
  ASSERT_TRUE(qbase::WriteFileSafely(ProgramFolder() + "vdxffnt.ini", std::string(40, 'x')));
  ReadDxfFontName();
  EXPECT_EQ(std::string(DxfFontName()), std::string(32, 'x'));
  ASSERT_TRUE(qbase::WriteFileSafely(ProgramFolder() + "vdxffnt.ini", ""));
  ReadDxfFontName();
  EXPECT_EQ(std::string(DxfFontName()), std::string(32, 'x'));  // an empty file changes nothing
}

TEST_F(ProgramPaths, TempFolderEmptiedAtStartAndByTheLastInstance) {
  InitProgramPaths();
  // Two marks of instances that ended abnormally, and files left in Temp.
  std::string markers = qbase::RuntimeFolder() + "markers/";
  qbase::CreateFolderTree(markers);
  ASSERT_TRUE(qbase::WriteFileSafely(markers + std::string(kInstanceMarkerName) + ".1.0", ""));
  ASSERT_TRUE(qbase::WriteFileSafely(markers + std::string(kInstanceMarkerName) + ".2.0", ""));
  std::string temp = UserDataFolder() + "Temp";
  qbase::CreateFolderTree(temp + "/sub");
  ASSERT_TRUE(qbase::WriteFileSafely(temp + "/_C_U_T.$$$", "x"));
  ASSERT_TRUE(qbase::WriteFileSafely(temp + "/.keep", "x"));

  // The plain file goes, while the dot file and the subfolder stay. The two dead marks are dropped
  // and one new mark is set, hence a count of 1 rather than 3.
  CleanTempFiles();
  EXPECT_EQ(TempFolderPath(), temp);
  EXPECT_EQ(RasterSnapshotPath(), temp + "/_C_U_T.$$$");
  EXPECT_EQ(TransformSnapshotPath(), temp + "/_M_B_K.$$$");
  EXPECT_FALSE(qbase::PathExists(temp + "/_C_U_T.$$$"));
  EXPECT_TRUE(qbase::PathExists(temp + "/.keep"));
  EXPECT_TRUE(qbase::IsFolder(temp + "/sub"));
  EXPECT_EQ(qbase::InstanceMarker::Count(kInstanceMarkerName), 1);
  EXPECT_EQ(qbase::ListFolder(markers).size(), 1u);

  // Another instance still running: Temp is kept at exit.
  qbase::InstanceMarker other = qbase::InstanceMarker::Add(kInstanceMarkerName);
  ASSERT_TRUE(qbase::WriteFileSafely(RasterSnapshotPath(), "x"));
  ReleaseTempFolder();
  EXPECT_TRUE(qbase::PathExists(RasterSnapshotPath()));
  // The last one out empties it.
  other.Delete();
  CleanTempFiles();
  // Written after CleanTempFiles, which would otherwise delete the snapshot and let the last check
  // pass whatever ReleaseTempFolder did.
  ASSERT_TRUE(qbase::WriteFileSafely(RasterSnapshotPath(), "x"));
  ReleaseTempFolder();
  EXPECT_FALSE(qbase::PathExists(RasterSnapshotPath()));
  EXPECT_TRUE(qbase::PathExists(temp + "/.keep"));
}

TEST_F(ProgramPaths, MissingTempFolderIsCreatedAndEmptyFolderReportsIt) {
  InitProgramPaths();
  // Temp does not exist yet, so the result is 0; once CleanTempFiles has made the folder, the same
  // call gives 1.
  EXPECT_EQ(EmptyFolder(UserDataFolder() + "Temp"), 0);
  CleanTempFiles();
  EXPECT_TRUE(qbase::IsFolder(TempFolderPath()));
  EXPECT_EQ(EmptyFolder(TempFolderPath()), 1);
  std::string folder;
  EXPECT_EQ(GetRegisteredProgramFolder(&folder), static_cast<int>(qbase::ProgramFolder().size()));
  EXPECT_EQ(folder, qbase::ProgramFolder());
  ReleaseTempFolder();
}

}  // namespace
