#include "qbase/cp932.h"

#include <gtest/gtest.h>

#include <string>

using namespace qbase;

TEST(Cp932Literals, JapaneseLiteralIsCompiledToCp932Bytes) {
  // 表 is 0x95 0x5C and ソ is 0x83 0x5C in code page 932: the trail byte is a backslash.
  EXPECT_EQ(std::string("表ソ"), std::string("\x95\x5C\x83\x5C"));
  EXPECT_EQ(std::string("ﾊ"), std::string("\xCA"));
}

TEST(Cp932Conversion, EveryDoubleByteCodeRoundTrips) {
  int defined = 0, exact = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      std::string s{static_cast<char>(lead), static_cast<char>(trail)};
      std::string u = ToUtf8(s);
      if (u == "\xEF\xBF\xBD") continue;  // no character at this code
      ++defined;
      std::string back = FromUtf8(u);
      // Vendor duplicates collapse to the preferred code, which maps to the same character.
      ASSERT_EQ(ToUtf8(back), u) << std::hex << lead << " " << trail;
      if (back == s) {
        ++exact;
      }
      if (lead >= 0xF0 && lead <= 0xF9) {
        ASSERT_EQ(back, s) << "user-defined area must round-trip exactly";
      }
    }
  }
  EXPECT_GT(defined, 9000);
  EXPECT_GT(exact, defined - 500);
}

TEST(Cp932Conversion, UserDefinedAreaUsesPrivateUseArea) {
  EXPECT_EQ(ToUtf8("\xF0\x40"), "\xEE\x80\x80");  // U+E000
  EXPECT_EQ(ToUtf8("\xF9\xFC"), "\xEE\x9D\x97");  // U+E757
  EXPECT_EQ(FromUtf8("\xEE\x80\x80"), "\xF0\x40");
}

TEST(Cp932Conversion, TextAndBadBytes) {
  EXPECT_EQ(ToUtf8("A表\\"), "A\xE8\xA1\xA8\\");
  EXPECT_EQ(FromUtf8("A\xE8\xA1\xA8"), "A表");
  EXPECT_EQ(ToUtf8("\x81"), "\xEF\xBF\xBD");     // lead byte at the end
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80"), "?");  // no CP932 form
  EXPECT_EQ(FromUtf8("\xC3"), "?");              // truncated sequence
}

TEST(Cp932Walk, TrailByteBackslashIsNeverACharacter) {
  std::string s = "a\\ソ表";  // 61 5C 83 5C 95 5C
  EXPECT_EQ(CharNext(s, 0), 1u);
  EXPECT_EQ(CharNext(s, 2), 4u);
  EXPECT_EQ(CharPrev(s, s.size()), 4u);
  EXPECT_EQ(CharPrev(s, 4), 2u);
  EXPECT_EQ(CharPrev(s, 2), 1u);
  EXPECT_EQ(FindLastCharDbcs(s, '\\'), 1u);
  EXPECT_EQ(FindCharDbcs("ソ\\", '\\'), 2u);
}

TEST(Cp932Walk, FindLastCharNeverExaminesFirstCharacter) {
  struct Case {
    std::string s;
    char c;
    std::size_t want;
  } cases[] = {
      {"C:\\dir\\file.tif", '.', 11},  {".tif", '.', std::string::npos}, {"a.b.c", '.', 3},
      {"ソ", '\\', std::string::npos}, {"", '.', std::string::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(FindLastCharDbcs(c.s, c.c), c.want) << c.s;
}

TEST(Cp932Cut, NeverSplitsACharacter) {
  struct Case {
    std::string s;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"}, {"abc", 2, "ab"}, {"表ソ", 3, "表"}, {"表ソ", 4, "表ソ"}, {"a表", 2, "a"}, {"a表", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtCharBoundary(c.s, c.max), c.want);
  char buf[4];
  EXPECT_EQ(CopyCut(buf, sizeof buf, "a表ソ"), 3u);
  EXPECT_STREQ(buf, "a表");
  EXPECT_EQ(CopyCut(buf, sizeof buf, "ab表"), 2u);
  EXPECT_STREQ(buf, "ab");
}

TEST(Cp932Compare, FoldsAsciiOnlyOutsideDoubleByteCharacters) {
  EXPECT_EQ(CompareNoCase("Layer表", "LAYER表"), 0);
  // ア is 0x83 0x41 and 0x83 0x61 is another character: the trail byte is not folded.
  EXPECT_NE(CompareNoCase("\x83\x41", "\x83\x61"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
  EXPECT_EQ(ToUpperAscii("a\x83\x61z"), "A\x83\x61Z");
}

TEST(Cp932FullWidth, HalfWidthBecomesFullWidth) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"ﾊﾟﾝ", "パン"},         {"ｳﾞｨ", "ヴィ"}, {"ｻﾟ", "サ゜"}, {"ｶﾞﾄﾞﾎﾞ", "ガドボ"},
      {"A1 z~", "Ａ１　ｚ～"}, {"表ｱ", "表ア"}, {"ﾞ", "゛"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToFullWidth(c.in), c.want) << ToUtf8(c.in);
}
