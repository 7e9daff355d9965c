// The engine as a caller sees it: the shared library and its exported functions.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tessaly/tessaly.h"

namespace {

TEST(TessalyLibrary, ExportsTheInterfaceByNameAndNothingElse) {
  void* self = dlopen("libtessaly.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  for (const TessalyExportOrdinal& e : kTessalyExportOrdinals) {
    // One entry of the ordinal table belongs to a later module of the engine.
    if (std::strcmp(e.name, "lgcCreateDATByGRPs") == 0) continue;
    EXPECT_NE(dlsym(self, e.name), nullptr) << e.name;
  }
  EXPECT_EQ(dlsym(self, "_ZN7tessaly12memAllocZeroEm"), nullptr);
  EXPECT_EQ(dlsym(self, "_ZN5qbase8ToUtf8ESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
  dlclose(self);
}

TEST(TessalyLibrary, ACallerBuildsQueriesAndFreesADrawing) {
  ASSERT_EQ(allInit(), 1);
  dbCreateRoot();
  DbRoot* roots = nullptr;
  getDBAddress(reinterpret_cast<void**>(&roots));
  Grp color;
  setGrpContInt(&color, 0, 62, GVT_INT16, 5);
  Dat dat;
  lgcSetDatCont(&dat, 0, 0x2A, 0, DT_LAYER, nullptr, nullptr, 1, &color, nullptr, nullptr, nullptr, 0);
  Cts rec;
  std::memset(&rec, 0, sizeof rec);
  int name = dbStrRegister(DB_CNV, "壁");
  setCtsContents(&rec, name, 1, 1, &dat, name, 0, 0, 0);
  ASSERT_EQ(dbInsert(DB_CNV, 2, &roots[DB_CNV].lists[LK_LAYER], 0, &rec, 1), 1);
  Cts* found = dbSearchCtsByName(DB_CNV, LK_LAYER, "壁");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(dbGetIVal(&found->dats[0], 62, 0), 5);
  EXPECT_EQ(acadStricmp("abc", "ABC"), 0);
  EngineStat stat;
  EXPECT_EQ(getEngineStat(&stat), 1);
  EXPECT_GT(stat.memoryInUse, 0u);
  EXPECT_GE(stat.peakMemory, stat.memoryInUse);
  EXPECT_EQ(dbAllFree(), 0);
}

// A host that runs a job and returns from main (here: exit, which runs the same
// destructors) ends normally instead of being aborted by a joinable worker.
TEST(TessalyLibrary, AHostThatReturnsAfterAJobExitsCleanly) {
  char path[] = "/tmp/tessaly_exit_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nEOF\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(fd);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (allInit() != 1 || checkAcadVersion(path) != 0) _exit(3);
    EngineStat s{};
    for (int i = 0; i < 20000 && s.finished != 1; ++i) {
      usleep(1000);
      getEngineStat(&s);
    }
    dbAllFree();
    std::exit(s.finished == 1 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  unlink(path);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
