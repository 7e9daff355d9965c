#include "qbase/cp932.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

namespace {

std::string Utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string CodeBytes(unsigned code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// A reference table written by tools/gen_cp932_tables.py: "<hex> <hex>" per line.
std::map<unsigned, unsigned> LoadReference(const char* name) {
  std::map<unsigned, unsigned> table;
  std::ifstream in(std::string(QUILLARCH_TESTDATA_DIR) + "/cp932/" + name);
  std::string a, b;
  while (in >> a >> b) table[std::stoul(a, nullptr, 16)] = std::stoul(b, nullptr, 16);
  return table;
}

}  // namespace

TEST(Cp932Conversion, DecodesEveryCodeAsTheReferenceCodec) {
  std::map<unsigned, unsigned> ref = LoadReference("decode.txt");
  ASSERT_GT(ref.size(), 9000u) << "testdata/cp932/decode.txt is missing: run tools/gen_cp932_tables.py";
  for (unsigned code = 1; code < 0x10000; ++code) {
    bool dbcs = code >= 0x100;
    if (dbcs ? !IsLeadByte(code >> 8) || !IsTrailByte(code & 0xFF) : IsLeadByte(code)) continue;
    auto it = ref.find(code);
    std::string want = it == ref.end() ? "\xEF\xBF\xBD" : Utf8Of(it->second);
    ASSERT_EQ(ToUtf8(CodeBytes(code)), want) << std::hex << code;
  }
}

TEST(Cp932Conversion, EncodesEveryCharacterAsTheReferenceCodec) {
  // The reference includes the look-alikes input methods type (U+301C WAVE DASH to
  // 0x8160, U+2212 MINUS SIGN to 0x817C, ...) and the five single bytes 0x80, 0xA0 and
  // 0xFD-0xFF, which map to U+0080 and U+F8F0-U+F8F3. Where the code page has two codes
  // for one character, the reference takes the NEC-selected one (0xED, 0xEE) and the
  // system the IBM one (0xFA-0xFC), as the Microsoft table does: both decode to it.
  std::map<unsigned, unsigned> ref = LoadReference("encode.txt");
  ASSERT_GT(ref.size(), 9000u) << "testdata/cp932/encode.txt is missing: run tools/gen_cp932_tables.py";
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    auto it = ref.find(cp);
    std::string want = it == ref.end() ? "?" : CodeBytes(it->second);
    std::string got = FromUtf8(Utf8Of(cp));
    if (got != want && want.size() == 2 && (want[0] == '\xED' || want[0] == '\xEE')) {
      ASSERT_EQ(ToUtf8(got), Utf8Of(cp)) << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(ToUtf8(want), Utf8Of(cp)) << std::hex << static_cast<unsigned>(cp);
      continue;
    }
    ASSERT_EQ(got, want) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(FromUtf8("\xE5\x9B\xB3\xE9\x9D\xA2\xE3\x80\x9C"
                     "1.tif"),
            "図面～1.tif");
}

TEST(Cp932Conversion, MalformedUtf8NeverSpellsACharacter) {
  // Each broken sequence gives one '?' per maximal valid beginning; an overlong '/',
  // '.' or NUL stays broken.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"x\xC0\xAF..\xC0\xAFv", "x??..??v"},    // overlong '/'
      {"\xC0\xAE\xC1\xBF", "????"},            // overlong '.' and DEL
      {std::string("\xC0\x80", 2), "??"},      // overlong NUL
      {"\xE0\x80\xAF", "???"},                 // three-byte overlong
      {"\xF0\x80\x80\xAF", "????"},            // four-byte overlong
      {"\xED\xA0\x80\xED\xBF\xBF", "??????"},  // surrogates
      {"\xF4\x90\x80\x80", "????"},            // above U+10FFFF
      {"\xF5\x80\xFF", "???"},                 // bytes that never start a sequence
      {"\xE3\x81", "?"},                       // cut short at the end
      {"\xE3\x81/", "?/"},                     // cut short: the next byte stays itself
      {"\xF0\x9F\x98", "?"},
      {"\x80"
       "a",
       "?a"},                        // a stray continuation byte
      {"\xE3\x81\x82", "\x82\xA0"},  // U+3042 well formed
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.in), c.want) << ToUtf8(c.in);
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
