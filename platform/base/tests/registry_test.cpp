/*
 * Drives the registry store through RegKey, each test in a ScopedHome of its own, so no key exists
 * at the start. The first test takes one key through creation, typed reads, listing and deletion,
 * then tries names and values that must be refused. The second makes a root's file unreadable and
 * checks that writes from a child process fail and leave its bytes alone.
 */
#include "qbase/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child.h"
#include "qbase/files.h"
#include "qbase/test_home.h"

using namespace qbase;

TEST(Registry, CreateQuerySetEnumerateDelete) {
  qbase::testing::ScopedHome home;
  EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, "Software\\Tavin\\Quillarch\\Survey"));
  auto key = RegKey::Create(RegRoot::LocalMachine, "Software\\Tavin\\Quillarch\\Survey\\");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetDword("SUPORT", 1));
  EXPECT_TRUE(key->SetString("", "默认 path\\表"));
  EXPECT_TRUE(key->SetString("Name", "dword:1"));  // a string that looks like a number stays a string

  // The key was created with a trailing backslash and capitals; lower case and forward slashes
  // must still reach the same one.
  auto again = RegKey::Open(RegRoot::LocalMachine, "software/tavin/quillarch/survey");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->QueryDword("suport"), 1u);
  EXPECT_EQ(again->QueryString(""), "默认 path\\表");
  EXPECT_EQ(again->QueryString("Name"), "dword:1");
  // Reads do not convert between kinds: a string gives no number, even one reading "dword:1", and
  // a number gives no string.
  EXPECT_FALSE(again->QueryDword("Name"));
  EXPECT_FALSE(again->QueryString("SUPORT"));
  EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, "Software\\Tavin\\Quillarch\\Survey"));

  auto parent = RegKey::Open(RegRoot::LocalMachine, "Software\\Tavin");
  ASSERT_TRUE(parent);  // exists through its sub-key
  EXPECT_EQ(parent->SubKeys(), std::vector<std::string>{"Quillarch"});
  // Names come back in the order they were set and with their own case; the empty name is listed
  // too.
  EXPECT_EQ(again->ValueNames(), (std::vector<std::string>{"SUPORT", "", "Name"}));

  EXPECT_TRUE(again->DeleteValue("Name"));
  EXPECT_FALSE(again->DeleteValue("Name"));
  EXPECT_TRUE(RegKey::DeleteTree(RegRoot::LocalMachine, "Software\\Tavin"));
  EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, "Software\\Tavin\\Quillarch\\Survey"));
  // Removing the keys must not remove the file that holds their root.
  EXPECT_TRUE(IsFile(RegRootFile(RegRoot::LocalMachine)));
  EXPECT_EQ(RegRootFromName("hkey_classes_root"), RegRoot::ClassesRoot);
  // Names the store cannot hold are refused, never written and then lost.
  EXPECT_FALSE(RegKey::Create(RegRoot::LocalMachine, "Software\\a]b"));
  auto other = RegKey::Create(RegRoot::LocalMachine, "Software\\Other");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->SetString("a=b", "x"));
  EXPECT_FALSE(other->SetString("x", "line\nbreak"));
  EXPECT_TRUE(other->ValueNames().empty());
  EXPECT_TRUE(RegKey::CanWrite(RegRoot::ClassesRoot));
}

TEST(Registry, AFileThatCannotBeReadIsNeverOverwritten) {
  qbase::testing::ScopedHome home;
  auto key = RegKey::Create(RegRoot::CurrentUser, "Software\\Tavin\\Quillarch");
  ASSERT_TRUE(key && key->SetDword("A", 1) && key->SetDword("B", 2));
  std::string file = RegRootFile(RegRoot::CurrentUser);
  std::string original = ReadWholeFile(file).value();
  // The writer may change the folder but not read the file.
  for (auto [path, mode] : {std::pair{home.root().string(), 0711},
                            {home.config().string(), 0755},
                            {NativePath(FolderOf(file)).string(), 0777}}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  ASSERT_EQ(::chmod(NativePath(file).c_str(), 0200), 0);
  auto set = [&] { return key->SetString("C", "3"); };
  // Root passes permission checks, so the write is tried in a child that has dropped its
  // privileges; otherwise mode 0200 would not stop it from reading the file.
  EXPECT_EQ(qbase::testing::RunInChild(set, qbase::testing::DropPrivileges), 1);
  auto create = [] { return RegKey::Create(RegRoot::CurrentUser, "Software\\Other").has_value(); };
  EXPECT_EQ(qbase::testing::RunInChild(create, qbase::testing::DropPrivileges), 1);
  EXPECT_EQ(ReadWholeFile(file), original);
}
