#include "shell/filereasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "qbase/files.h"
#include "qbase/test_home.h"

namespace quillarc {
namespace {

// Every error a user meets on a file has words of its own; an unknown one keeps its number.
TEST(FileReasons, EachCommonErrorHasItsOwnWords) {
  std::set<std::string> seen;
  for (int code : {ENOENT, ENOTDIR, EACCES, EROFS, ENOSPC, EISDIR, ENAMETOOLONG, EMFILE, EBUSY, EIO, EFBIG}) {
    const std::string reason = FileErrorReason(code);
    EXPECT_FALSE(reason.empty()) << code;
    EXPECT_EQ(reason.find("エラー番号"), std::string::npos) << code;
    EXPECT_TRUE(seen.insert(reason).second) << code;
  }
  EXPECT_EQ(FileErrorReason(EPERM), FileErrorReason(EACCES));
  EXPECT_EQ(FileErrorReason(EDQUOT), FileErrorReason(ENOSPC));
  EXPECT_EQ(FileErrorReason(EXDEV), "エラー番号 " + std::to_string(EXDEV));
  EXPECT_EQ(FileErrorReason(0), "");
}

TEST(FileReasons, AFailedWriteOrReadIsExplainedByWhereTheFileGoes) {
  qbase::testing::ScopedHome home;
  const std::string root = home.root().string() + "/";
  ASSERT_TRUE(qbase::WriteFileSafely(root + "plain.txt", "x"));
  struct Case {
    std::string reason, expected;
  } cases[] = {
      // The outermost missing folder is named, and so is a file standing where a folder belongs.
      {WriteFailureReason(root + "gone/plan.rvx"), "フォルダ " + root + "gone がありません。"},
      {WriteFailureReason(root + "gone/deeper/plan.rvx"), "フォルダ " + root + "gone がありません。"},
      {WriteFailureReason(root + "plain.txt/plan.rvx"), root + "plain.txt はフォルダではありません。"},
      {WriteFailureReason(root + "plain.txt/sub/plan.rvx"), root + "plain.txt はフォルダではありません。"},
      // Nothing in the way: the error the write left says why (a full disk here).
      {WriteFailureReason(root + "plan.rvx", ENOSPC), FileErrorReason(ENOSPC)},
      {WriteFailureReason(root + "plan.rvx"), ""},
      {ReadFailureReason(root + "missing.dxf"), FileErrorReason(ENOENT)},
      {ReadFailureReason(root), FileErrorReason(EISDIR)},
      {ReadFailureReason(root + "plain.txt"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reason, c.expected);
  EXPECT_EQ(FileMessageText(root + "plan.rvx", "保存できません", FileErrorReason(ENOSPC)),
            "plan.rvx\n保存できません\n" + FileErrorReason(ENOSPC));
  EXPECT_EQ(FileMessageText(root + "plan.rvx", "保存できません", ""), "plan.rvx\n保存できません");
  // A failed write names the whole path: the name alone does not say where it was to go.
  EXPECT_EQ(WriteFailureMessageText(root + "gone/plan.rvx", "保存できません"),
            root + "gone/plan.rvx\n保存できません\nフォルダ " + root + "gone がありません。");
  EXPECT_EQ(WriteFailureMessageText(root + "plan.rvx", "保存できません", ENOSPC),
            root + "plan.rvx\n保存できません\n" + FileErrorReason(ENOSPC));
  EXPECT_EQ(MissingFolderOf(root + "plan.rvx"), "");
}

}  // namespace
}  // namespace quillarc
