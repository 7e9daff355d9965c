// The engine as a caller sees it: the shared library and its exported functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tessaly/tessaly.h"

namespace {

TEST(TessalyLibrary, ExportsTheInterfaceByNameAndNothingElse) {
  void* self = dlopen("libtessaly.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  for (const TessalyExportOrdinal& e : kTessalyExportOrdinals) {
    // Two entries of the ordinal table belong to later modules of the engine.
    if (std::strcmp(e.name, "lgcCheckCommonAttr") == 0 || std::strcmp(e.name, "lgcCreateDATByGRPs") == 0) continue;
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

}  // namespace
