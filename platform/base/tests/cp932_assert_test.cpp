// The code page 932 assertions: a difference shows both texts as UTF-8 and the bytes
// where they part.
#include "qbase/cp932_assert.h"

#include <gtest/gtest-spi.h>

namespace {

TEST(Cp932Assertions, ShowBothTextsAsUtf8WhereTheyDiffer) {
  EXPECT_CP932_EQ(std::string("表ソ"), "表ソ");
  EXPECT_CP932_CONTAINS("＊ 画層を修復しました。\r\n", "画層");
  // ソ and ゾ share their lead byte; the line break is shown escaped. (The expected
  // messages are UTF-8, so they are written in escapes.)
  EXPECT_NONFATAL_FAILURE(EXPECT_CP932_EQ("表ソ\r\n", "表ゾ\r\n"), "Which is: \"\xE8\xA1\xA8\xE3\x82\xBD\\r\\n\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_CP932_EQ("表ソ\r\n", "表ゾ\r\n"), "Which is: \"\xE8\xA1\xA8\xE3\x82\xBE\\r\\n\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_CP932_EQ("表ソ\r\n", "表ゾ\r\n"), "first differ at byte 3: 5C 0D 0A against 5D 0D 0A");
  const char* none = nullptr;
  EXPECT_NONFATAL_FAILURE(EXPECT_CP932_EQ(none, ""), "Which is: (null)");
  EXPECT_NONFATAL_FAILURE(EXPECT_CP932_CONTAINS("画層", "図面"), "part: \"\xE5\x9B\xB3\xE9\x9D\xA2\"");
}

}  // namespace
