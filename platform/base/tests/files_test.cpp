#include "qbase/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qbase/test_home.h"

using namespace qbase;

TEST(SystemPaths, WindowsWrittenPathsAreConverted) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"C:\\work\\a.tif", "/work/a.tif"},
      {"d:/x/y", "/x/y"},
      {"rel\\表\\ソ.tif", "rel/\xE8\xA1\xA8/\xE3\x82\xBD.tif"},  // trail byte 0x5C is no separator
      {"/already/native", "/already/native"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.in).string(), c.want) << c.in;
}

TEST(SystemPaths, NamePartsRespectDoubleByteCharacters) {
  EXPECT_EQ(FolderOf("C:\\表\\ソ.tif"), "C:\\表\\");
  EXPECT_EQ(FileNameOf("C:\\表\\ソ.tif"), "ソ.tif");
  EXPECT_EQ(FileNameOf("ソ"), "ソ");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  EXPECT_EQ(ReplaceExtension("/x/表.rvd", ".rvr"), "/x/表.rvr");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
}

TEST(FileOperations, CreateCopyRenameRemove) {
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data") + "表/sub";
  ASSERT_TRUE(CreateFolderTree(dir));
  EXPECT_TRUE(CreateFolder(dir));  // an existing folder is no failure
  std::string a = dir + "/a.txt", b = dir + "/b.txt";
  ASSERT_TRUE(WriteFileSafely(a, "hello"));
  EXPECT_EQ(FileSize(a), 5u);
  EXPECT_TRUE(CopyFile(a, b, false));
  EXPECT_FALSE(CopyFile(a, b, false));
  ASSERT_TRUE(WriteFileSafely(a, "new"));
  EXPECT_TRUE(CopyFile(a, b, true));
  EXPECT_EQ(ReadWholeFile(b), "new");
  EXPECT_FALSE(RenameFile(a, b, false));
  EXPECT_TRUE(RenameFile(a, dir + "/c.txt", false));
  EXPECT_FALSE(PathExists(a));
  EXPECT_FALSE(RemoveFile(dir));
  EXPECT_TRUE(RemoveFile(b));
  EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"c.txt"});
  EXPECT_FALSE(ReadWholeFile(dir + "/missing"));
}

TEST(SafeReplace, FailedRenameLeavesTargetUntouched) {
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data");
  // A non-empty folder in the target's place makes the final rename fail for any user.
  std::string target = dir + "target";
  ASSERT_TRUE(CreateFolder(target));
  ASSERT_TRUE(WriteFileSafely(target + "/inside", "keep"));
  EXPECT_FALSE(WriteFileSafely(target, "replacement"));
  EXPECT_EQ(ReadWholeFile(target + "/inside"), "keep");
  EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"target"});  // no temporary file left
}

TEST(SafeReplace, ReadOnlyFolderLeavesTargetUntouched) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data") + "ro";
  ASSERT_TRUE(CreateFolder(dir));
  ASSERT_TRUE(WriteFileSafely(dir + "/f", "old"));
  ::chmod(NativePath(dir).c_str(), 0555);
  EXPECT_FALSE(WriteFileSafely(dir + "/f", "new"));
  EXPECT_EQ(ReadWholeFile(dir + "/f"), "old");
  ::chmod(NativePath(dir).c_str(), 0755);
}

TEST(SafeReplace, UncommittedWriterLeavesNothingBehind) {
  qbase::testing::ScopedHome home;
  std::string target = home.Folder("data") + "f";
  ASSERT_TRUE(WriteFileSafely(target, "old"));
  {
    SafeFileWriter w(target);
    ASSERT_TRUE(w.Write("half"));
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(ListFolder(home.Folder("data")).size(), 1u);
}
