#include "qbase/registry.h"

#include <gtest/gtest.h>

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

  auto again = RegKey::Open(RegRoot::LocalMachine, "software/tavin/quillarch/survey");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->QueryDword("suport"), 1u);
  EXPECT_EQ(again->QueryString(""), "默认 path\\表");
  EXPECT_EQ(again->QueryString("Name"), "dword:1");
  EXPECT_FALSE(again->QueryDword("Name"));
  EXPECT_FALSE(again->QueryString("SUPORT"));
  EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, "Software\\Tavin\\Quillarch\\Survey"));

  auto parent = RegKey::Open(RegRoot::LocalMachine, "Software\\Tavin");
  ASSERT_TRUE(parent);  // exists through its sub-key
  EXPECT_EQ(parent->SubKeys(), std::vector<std::string>{"Quillarch"});
  EXPECT_EQ(again->ValueNames(), (std::vector<std::string>{"SUPORT", "", "Name"}));

  EXPECT_TRUE(again->DeleteValue("Name"));
  EXPECT_FALSE(again->DeleteValue("Name"));
  EXPECT_TRUE(RegKey::DeleteTree(RegRoot::LocalMachine, "Software\\Tavin"));
  EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, "Software\\Tavin\\Quillarch\\Survey"));
  EXPECT_TRUE(IsFile(RegRootFile(RegRoot::LocalMachine)));
  EXPECT_EQ(RegRootFromName("hkey_classes_root"), RegRoot::ClassesRoot);
  EXPECT_TRUE(RegKey::CanWrite(RegRoot::ClassesRoot));
}
