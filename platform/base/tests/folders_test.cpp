#include "qbase/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qbase/files.h"
#include "qbase/test_home.h"

namespace qbase {
namespace {

namespace fs = std::filesystem;

// The XDG folders of a user without QUILLARCH_HOME, inside a test home.
class XdgFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("QUILLARCH_HOME")) saved_ = h;
    ::unsetenv("QUILLARCH_HOME");
    ::setenv("XDG_DATA_HOME", (home_.root() / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.root() / "conf").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("QUILLARCH_HOME", saved_.c_str(), 1);
  }
  fs::path Old() const { return home_.root() / "share" / "Quillarch"; }
  fs::path New() const { return home_.root() / "conf" / "Quillarch"; }

  testing::ScopedHome home_;
  std::string saved_;
};

TEST_F(XdgFolders, SettingsLiveInTheConfigFolderBesideTheRegistry) {
  EXPECT_EQ(UserDataFolder(), SystemPath(New()) + "/");
  EXPECT_EQ(ConfigFolder(), UserDataFolder());
}

// An older build's folder moves over once, whole; a name already taken in the new
// folder keeps both files as they were.
TEST_F(XdgFolders, AnOldDataFolderMovesOnceAndOverwritesNothing) {
  ASSERT_TRUE(CreateFolderTree(SystemPath(Old() / "Tavin" / "QLMaster")));
  ASSERT_TRUE(WriteFileSafely(SystemPath(Old() / "Tavin" / "QLMaster" / "Plenmarch.ini"), "[RAST_EDIT]\r\n"));
  ASSERT_TRUE(WriteFileSafely(SystemPath(Old() / "r2v.log"), "old log"));
  ASSERT_TRUE(CreateFolderTree(SystemPath(New() / "registry")));
  ASSERT_TRUE(WriteFileSafely(SystemPath(New() / "r2v.log"), "new log"));

  const std::string folder = UserDataFolder();
  EXPECT_EQ(ReadWholeFile(folder + "Tavin/QLMaster/Plenmarch.ini"), "[RAST_EDIT]\r\n");
  EXPECT_EQ(ReadWholeFile(folder + "r2v.log"), "new log");
  EXPECT_EQ(ReadWholeFile(SystemPath(Old() / "r2v.log")), "old log");
  EXPECT_FALSE(fs::exists(Old() / "Tavin"));

  // Once nothing clashes the old folder goes, and later calls find nothing to move.
  ASSERT_TRUE(RemoveFile(folder + "r2v.log"));
  UserDataFolder();
  EXPECT_FALSE(fs::exists(Old()));
  EXPECT_EQ(ReadWholeFile(folder + "r2v.log"), "old log");
  EXPECT_EQ(UserDataFolder(), folder);
}

}  // namespace
}  // namespace qbase
