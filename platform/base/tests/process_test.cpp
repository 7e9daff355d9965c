#include "qbase/process.h"

#include <gtest/gtest.h>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/test_home.h"

using namespace qbase;

TEST(Processes, ArgumentsArriveIntactAndExitCodeComesBack) {
  qbase::testing::ScopedHome home;
  std::string out = home.Folder("data") + "出力.txt";
  std::vector<std::string> argv = {
      ExecutableFolder() + "qbase_echo_args", out, "7", "with blank", "\"quoted\"", "表ソ\\", "$HOME;`x`|&", ""};
  auto p = Process::Start(argv, StartOptions{.hidden = true, .workingFolder = ""});
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Wait());
  EXPECT_EQ(p->ExitCode(), 7);
  // The child sees UTF-8; the file holds what it saw.
  EXPECT_EQ(FromUtf8(ReadWholeFile(out).value_or("")), "with blank\n\"quoted\"\n表ソ\\\n$HOME;`x`|&\n\n");
}

// File names as the disk holds them (Shift-JIS bytes, a backslash, a character whose CP932
// code reads back as another) reach the child byte for byte.
TEST(Processes, NamesFromTheDiskArriveAsTheirOwnBytes) {
  qbase::testing::ScopedHome home;
  const std::string out = home.Folder("data") + "names.txt";
  const std::vector<std::string> names = {"\x90\x7D.dxf", "a\\b.dxf", "out\xE3\x80\x9C.dxf"};
  std::vector<std::string> argv = {ExecutableFolder() + "qbase_echo_args", out, "0"};
  for (const std::string& name : names) argv.push_back(FromNativeName(name));
  auto p = Process::Start(argv, StartOptions{.hidden = true, .workingFolder = ""});
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Wait());
  EXPECT_EQ(ReadWholeFile(out).value_or(""), names[0] + "\n" + names[1] + "\n" + names[2] + "\n");
}

TEST(Processes, WaitWithLimitAndFailures) {
  auto sleeper = Process::Start({"sleep", "5"});
  ASSERT_TRUE(sleeper);
  EXPECT_FALSE(sleeper->Wait(20));
  EXPECT_TRUE(sleeper->Running());
  sleeper->Kill();
  EXPECT_TRUE(sleeper->Wait(2000));
  EXPECT_EQ(sleeper->ExitCode(), 128 + 9);
  EXPECT_FALSE(Process::Start({"/nonexistent/program"}));
  EXPECT_FALSE(Process::Start({}));
}
