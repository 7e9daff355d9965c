/*
 * Checks how ParseBatchCommandLine turns the arguments into a kind of launch and the names of the
 * parameter and list files.
 */
#include "plenmarch/commandline.h"

#include <gtest/gtest.h>

using namespace plenmarch;

TEST(CommandLine, ChoosesTheDialogOrTheAutomaticRun) {
  struct Case {
    std::vector<std::string> args;
    LaunchKind kind;
    const char* paramFile;
    const char* listFile;
  };
  // A lone /O or /o opens the dialog with saving; followed by another argument, or longer as in
  // /Ox, it counts as a parameter file. Arguments after the second are ignored.
  const Case cases[] = {
      {{}, LaunchKind::kMainDialog, "", ""},
      {{"/O"}, LaunchKind::kMainDialogWithSave, "", ""},
      {{"/o"}, LaunchKind::kMainDialogWithSave, "", ""},
      {{"/O", "x"}, LaunchKind::kAutomaticRun, "/O", "x"},
      {{"/Ox"}, LaunchKind::kAutomaticRun, "/Ox", ""},
      {{"a.ini", "b.lst"}, LaunchKind::kAutomaticRun, "a.ini", "b.lst"},
      {{"a.ini"}, LaunchKind::kAutomaticRun, "a.ini", ""},
      {{"my params.ini", "\"q\" 図面.lst", "extra"}, LaunchKind::kAutomaticRun, "my params.ini", "\"q\" 図面.lst"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseBatchCommandLine(c.args);
    EXPECT_EQ(line.kind, c.kind) << c.args.size();
    EXPECT_EQ(line.paramFile, c.paramFile);
    EXPECT_EQ(line.listFile, c.listFile);
  }
}
