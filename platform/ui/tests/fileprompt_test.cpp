/*
 * Checks that ToolkitFilter turns name and pattern pairs split by '|' into entries joined by ";;",
 * keeping a pattern already written in the name.
 */
#include "qui/fileprompt.h"

#include <gtest/gtest.h>

namespace qui {
namespace {

TEST(FilePrompt, SystemFiltersBecomeToolkitFilters) {
  const struct {
    const char* system;
    const char* toolkit;
  } cases[] = {
      {"CNV ﾌｧｲﾙ(*.cnv)|*.cnv||", "CNV ﾌｧｲﾙ(*.cnv) (*.cnv)"},
      {"TIFF|*.tif;*.tiff|All|*.*||", "TIFF (*.tif *.tiff);;All (*.*)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolkitFilter(c.system), c.toolkit) << c.system;
}

}  // namespace
}  // namespace qui
