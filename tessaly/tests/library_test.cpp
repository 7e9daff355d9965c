// The engine as a caller sees it: the shared library and its exported functions.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

// A version check reads the header alone: it reports no repair of a sound file, and what
// it read is refused for conversion and output, with the reason, instead of written out
// without the file's entities.
TEST(TessalyLibrary, AVersionCheckNeitherRepairsNorHandsOnWhatItRead) {
  char path[] = "/tmp/tessaly_check_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  while (text.size() < 4096)  // beyond the 2,048 bytes a version check reads
    text += "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n10.0\n 21\n5.0\n 31\n0.0\n";
  text += "  0\nENDSEC\n  0\nEOF\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  auto wait = [] {
    EngineStat s{};
    for (int i = 0; i < 20000 && s.finished != 1; ++i) {
      usleep(1000);
      getEngineStat(&s);
    }
    return s;
  };
  ASSERT_EQ(allInit(), 1);
  ASSERT_EQ(checkAcadVersion(path), 0);
  EngineStat s = wait();
  EXPECT_EQ(s.progress, 100);
  EXPECT_STREQ(s.message, "解析エンジン正常終了");
  EXPECT_EQ(convertDXF(nullptr, nullptr, nullptr), 1);
  getEngineStat(&s);
  EXPECT_STREQ(s.message, "？ DB構築未完");
  const std::string out = std::string(path) + ".out.dxf";
  EXPECT_EQ(fileoutDXF(out.c_str(), 0, 0), 1);
  getEngineStat(&s);
  EXPECT_STREQ(s.message, "？ データベースが構築されていません。");
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  // A full read of the same file converts and writes it.
  ASSERT_EQ(analyzeDXF(nullptr, path, nullptr), 0);
  EXPECT_EQ(wait().progress, 100);
  ASSERT_EQ(fileoutDXF(out.c_str(), 0, 0), 0);
  s = wait();
  EXPECT_EQ(s.progress, 100);
  EXPECT_STREQ(s.message, "DXF出力エンジン正常終了");
  EXPECT_EQ(access(out.c_str(), F_OK), 0);
  dbAllFree();
  unlink(out.c_str());
  unlink(path);
}

}  // namespace
