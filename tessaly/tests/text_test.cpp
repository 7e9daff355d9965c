/*
 * Tests text helpers on literal bytes: name comparison, Shift-JIS and EUC handling, percent codes,
 * Unicode escapes, dates and group code classes. Many cases turn on Shift-JIS pairs whose trail
 * byte equals an ASCII letter or a backslash and must not be treated as one. Those tests call the
 * functions directly, without a fixture. NamingTest creates a database root first, because its
 * functions look up records and pooled strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qbase/cp932_assert.h"
#include "dxf/text.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

// The result says just equal (0) or different (1) and gives no order. A null pointer differs even
// from an empty name.
TEST(AcadStricmp, AsciiWithoutCaseShiftJisExactly) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // Some literals are broken after "\x5C" because the "a" or "A" that follows is a hex digit and
  // would be drawn into the escape.
  for (Case c : {Case{"layer1", "LAYER1", 0},
                 {"壁", "壁", 0},
                 {"layer", "layer1", 1},
                 {"\x83\x61", "\x83\x41", 1},  // trail bytes differ only in ASCII case
                 {"\x95\x5C"
                  "a",
                  "\x95\x5C"
                  "A",
                  0},  // trail byte 0x5C is not a separator
                 {"\x95\x5C", "\x95\x5D", 1},
                 {"", "", 0},
                 {nullptr, "", 1}})
    EXPECT_EQ(acadStricmp(c.a, c.b), c.result) << (c.a ? c.a : "null") << " / " << c.b;
}

// The comparison in one walk against its definition (same length, then the
// places one by one) over every pair of short names with lead bytes at the
// end, in the middle and alone.
TEST(AcadStricmp, OneWalkAgreesWithTheLengthFirstDefinition) {
  // The plain reference version: names of different length differ at once, which also keeps every
  // later index of b inside its text.
  auto byDefinition = [](const char* a, const char* b) {
    const std::size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return 1;
    for (std::size_t i = 0; i < la;) {
      // A pair is taken as a unit when b has the same lead byte, and its trail bytes must match
      // exactly. With a different lead byte, or a lead byte alone at the end, the single-byte
      // comparison below decides.
      if (isSjisPair(a + i) && a[i] == b[i]) {
        if (a[i + 1] != b[i + 1]) return 1;
        i += 2;
        continue;
      }
      // Folds a to z by hand, so that the locale has no influence and high bytes stay untouched.
      auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      if (upper(a[i]) != upper(b[i])) return 1;
      ++i;
    }
    return 0;
  };
  // Includes lead bytes cut off from their trail byte, and words of equal length that part after
  // the first letter, such as BYLAYER and BORDERS.
  const char* names[] = {"",
                         "a",
                         "A",
                         "ab",
                         "AB",
                         "\x83",
                         "\x83\x41",
                         "\x83\x61",
                         "\x83\x41"
                         "a",
                         "a\x83",
                         "A\x83\x41",
                         "\x95\x5C",
                         "\x95\x5C"
                         "a",
                         "\x95\x5C"
                         "B",
                         "\x81",
                         "\x81\x40",
                         "BYLAYER",
                         "BORDERS",
                         "bylayer",
                         "\x83\x41\x83"};
  // Runs over ordered pairs, so each two names are compared both ways round, and each name with
  // itself.
  for (const char* a : names)
    for (const char* b : names)
      EXPECT_EQ(acadStricmp(a, b), byDefinition(a, b))
          << ::testing::PrintToString(a) << " / " << ::testing::PrintToString(b);
}

TEST(ShiftJis, ByteClassesAndFind) {
  EXPECT_EQ(isSjisPair("\x81\x40"), 1);
  // The byte after 0x81 is the terminator, so a lead byte at the end of a text is no pair.
  EXPECT_EQ(isSjisPair("\x81"), 0);
  EXPECT_EQ(isSjisPair("\xA0\x40"), 0);
  EXPECT_EQ(isHalfKatakanaByte(0xA1), 1);
  // 0xA5 is the half-width middle dot: within the katakana byte range, but not a letter.
  EXPECT_EQ(isKatakanaLetterByte(0xA5), 0);
  EXPECT_EQ(isHighByte(nullptr), 0);
  const char* text = "\x95\x5C\\x";
  // The bytes are 95 5C 5C 78. The first 5C belongs to the pair, so the match is at offset 2.
  EXPECT_EQ(sjisFind(text, "\\"), text + 2);  // not the trail byte of the pair
  EXPECT_EQ(sjisFind(text, "y"), nullptr);
}

// A length of 0 means that no code starts here. Case matters for "%%v" but "%%C" is accepted, and
// a numeric code needs three digits: "%%176" has length 5 and "%%17x" none.
TEST(SpecialCodes, PercentCodesAndEscapes) {
  struct Case {
    const char* text;
    int length;
  };
  for (Case c : {Case{"%%v", 3}, {"%%V", 0}, {"%%176", 5}, {"%%17x", 0}, {"%%%", 3}, {"%%C", 3}, {"%%", 0}})
    EXPECT_EQ(percentCodeLength(c.text), c.length) << c.text;
  unsigned cp = 0;
  EXPECT_EQ(parseUnicodeEscape(&cp, "\\u+00B0"), 1);
  EXPECT_EQ(cp, 0xB0u);
  EXPECT_EQ(parseUnicodeEscape(&cp, "\\U+00G0"), 0);
  // The second argument is the greatest length allowed: four digits pass with 4 and fail with 3.
  // An empty text passes.
  EXPECT_EQ(isHexString("", 16), 1);
  EXPECT_EQ(isHexString("1A2b", 4), 1);
  EXPECT_EQ(isHexString("1A2b", 3), 0);
  EXPECT_EQ(isHexString("1G", 4), 0);
}

TEST(CountTextChars, CountsWhatTheTextShows) {
  struct Case {
    const char* text;
    int version;
    int count;
  };
  // A code, an escape or a kanji pair counts as one character: "%%dabc" is 1 + 3 = 4. The version
  // decides what is a code, so "%%v1" counts 2 for R12J and 3 for R14.
  for (Case c : {Case{"%%dabc", DXF_R14, 4},
                 {"漢\\U+00B0", DXF_R14, 2},
                 {"\\U+00B0x", DXF_R14, 2},
                 {"%%v1", DXF_R12J, 2},
                 {"%%v1", DXF_R14, 3},
                 {"%%123x", DXF_R14, 2},
                 {"%%", DXF_R12J, 1},
                 {"", 0, 0}})
    EXPECT_EQ(countTextChars(c.text, c.version), c.count) << c.text;
}

TEST(UnicodeEscapes, ConvertedByMode) {
  std::string text = "a\\U+00B0漢";
  // The result is a set of bits, here 11. The kanji after the escape must come through unchanged.
  EXPECT_EQ(convertUnicodeEscapes(text, 0, 1), 1 | 2 | 8);
  EXPECT_CP932_EQ(text, "a%%d漢");
  text = "\\U+00B1";
  convertUnicodeEscapes(text, 0, 2);
  EXPECT_EQ(text, "\x81\x7D");
  text = "\\U+0E01";  // Thai: code page 932 has no form for it
  // 4 reports an escape with no form in the mode asked for; mode 1 then leaves "__" in its place.
  EXPECT_EQ(convertUnicodeEscapes(text, 0, 1), 4);
  EXPECT_EQ(text, "__");
  text = "\\U+00B0";
  // With the second argument 1 the escape is reported, but the text is left alone.
  EXPECT_EQ(convertUnicodeEscapes(text, 1, 1), 8);
  EXPECT_EQ(text, "\\U+00B0");
  EXPECT_EQ(convertUnicodeEscapes(text, 0, 5), 4);  // no form in mode 5: the escape stays
  EXPECT_EQ(text, "\\U+00B0");
  // Remembered from the earlier calls, not worked out from a text passed here.
  EXPECT_TRUE(unicodeEscapesSeen());
  std::string out;
  EXPECT_EQ(unicodeToLocal(out, 0x3042, 1), 0);
  EXPECT_CP932_EQ(out, "あ");
  EXPECT_EQ(sjisToWide("あ"), 0x3042u);
}

TEST(Euc, RecognitionAndConversion) {
  std::string sjis = "図面ｱ";
  std::string euc = sjis;
  // The half-width katakana byte B1 needs the prefix 8E in EUC, so the text grows from 5 to 6
  // bytes.
  EXPECT_TRUE(sjisToEucInPlace(euc));
  EXPECT_EQ(euc, "\xBF\xDE\xCC\xCC\x8E\xB1");
  // 1 stands for Shift-JIS, 2 for EUC, and 0 for plain ASCII, which fits both.
  EXPECT_EQ(detectKanjiCodeOfText(sjis.c_str()), 1);
  EXPECT_EQ(detectKanjiCodeOfText("\xB4\xC1\xBB\xFA"), 2);  // "漢字" in EUC: 0xFA is no lead byte here
  EXPECT_EQ(detectKanjiCodeOfText("plain"), 0);
  EXPECT_TRUE(eucToSjisInPlace(euc));
  EXPECT_EQ(euc, sjis);
  // 8F starts a three-byte EUC character, which becomes one question mark per byte; the "x" after
  // it must not be swallowed.
  std::string plus = "\x8F\xB0\xA1x";
  EXPECT_TRUE(eucToSjisInPlace(plus));
  EXPECT_EQ(plus, "???x");
  // The codes lie at the edges of the ranges, with 9FFC and E040 on either side of the gap between
  // the two blocks of lead bytes, and must survive the way there and back. F040 lies beyond them
  // and is returned unchanged.
  for (unsigned code : {0x8140u, 0x889Fu, 0x9FFCu, 0xE040u, 0xEAA4u, 0x00B1u})
    EXPECT_EQ(eucCodeToSjis(sjisCodeToEuc(code)), code) << std::hex << code;
  EXPECT_EQ(sjisCodeToEuc(0xF040), 0xF040u);
}

TEST(JulianDate, KnownDays) {
  // Days are whole at midnight and .5 at noon, half a day more than the astronomical count. 1980
  // is a leap year, hence 366 days to the next value.
  EXPECT_DOUBLE_EQ(julianDate(1980, 1, 1, 0, 0, 0), 2444240.0);
  EXPECT_DOUBLE_EQ(julianDate(1981, 1, 1, 0, 0, 0), 2444606.0);
  EXPECT_DOUBLE_EQ(julianDate(2000, 3, 1, 12, 0, 0), 2451605.5);
  // Just a lower bound, as the value follows the system clock.
  EXPECT_GT(currentJulianDate(), 2460000.0);
}

TEST(GroupCodeClasses, TextHexNameAndPrecision) {
  // DIMSTYLE uses group 5 for a block name and 105 for its handle, so the two results are the
  // reverse of those for LAYER.
  EXPECT_EQ(isTextGroupCode(LK_DIMSTYLE, 5), 1);
  EXPECT_EQ(isTextGroupCode(LK_DIMSTYLE, 105), 0);
  EXPECT_EQ(isTextGroupCode(LK_LAYER, 5), 0);
  EXPECT_EQ(isTextGroupCode(LK_LAYER, 105), 1);
  EXPECT_EQ(isTextGroupCode(LK_LAYER, 330), 0);
  EXPECT_EQ(isTextGroupCode(LK_ENTITIES, 1), 1);
  EXPECT_EQ(isTextGroupCode(LK_ENTITIES, 0), 0);
  EXPECT_EQ(isTextGroupCode(LK_ENTITIES, 10), 0);
  EXPECT_EQ(isTextGroupCode(LK_ENTITIES, 2000), 1);
  EXPECT_EQ(hexGroupMaxLen(1004), 254);
  EXPECT_EQ(hexGroupMaxLen(1005), 16);
  EXPECT_EQ(realPrecisionFor(DT_SPLINE, 44), 10);
  EXPECT_EQ(realPrecisionFor(DT_SPLINE, 42), 7);
  EXPECT_EQ(realPrecisionFor(DT_ELLIPSE, 41), 16);
  EXPECT_EQ(realPrecisionFor(DT_LINE, 10), 0);
  EXPECT_EQ(isNameGroupCode(LK_HEADER, 9, 0), 1);
  // Group 2 names the record in a BLOCK itself, but not in a LINE that lies inside the block's
  // list.
  EXPECT_EQ(isNameGroupCode(LK_BLOCK, 2, DT_BLOCK), 1);
  EXPECT_EQ(isNameGroupCode(LK_BLOCK, 2, DT_LINE), 0);
  EXPECT_EQ(isNameGroupCode(LK_MLINESTYLE, 2, DT_MLINESTYLE), 1);
  EXPECT_EQ(isNameGroupCode(LK_ENTITIES, 2, DT_INSERT), 0);
  DxfIntVal flags{2, 0xFF};
  // Bits 32 and 128 are taken out: 255 - 160 = 95.
  EXPECT_EQ(maskedFlags(&flags), 0xFF & ~(32 | 128));
  EXPECT_EQ(isOlderVersion(DXF_R12J, DXF_R14), 1);
  // The comparison is strict, and an unknown version does not count as older.
  EXPECT_EQ(isOlderVersion(DXF_R14, DXF_R14), 0);
  EXPECT_EQ(isOlderVersion(DXF_UNKNOWN, DXF_R14), 0);
}

class NamingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    createRoot();
  }
};

TEST_F(NamingTest, UniqueNamesTakeACounter) {
  addRecord(DB_ORG, LK_LAYER, "Taken", DT_LAYER, 0);
  std::string candidate = "Free";
  // A free name is returned unchanged and uses up no counter value, so the first replacement below
  // is still Base0.
  EXPECT_EQ(makeUniqueName(DB_ORG, LK_LAYER, candidate, "Base"), 0);
  EXPECT_EQ(candidate, "Free");
  // Differs from the record "Taken" in case alone and still counts as taken.
  candidate = "TAKEN";
  EXPECT_EQ(makeUniqueName(DB_ORG, LK_LAYER, candidate, "Base"), 1);
  EXPECT_EQ(candidate, "Base0");
  addRecord(DB_ORG, LK_LAYER, "Base1", DT_LAYER, 0);
  candidate = "Taken";
  makeUniqueName(DB_ORG, LK_LAYER, candidate, "Base");
  EXPECT_EQ(candidate, "Base2");  // the counter is shared and skips taken names

  db().nameLengthLimit = 31;
  db().uniqueNameCounter = 5;
  std::string base(31, 'b');
  candidate = "Taken";
  makeUniqueName(DB_ORG, LK_LAYER, candidate, base.c_str());
  // The base already fills the limit of 31 characters, so a digit after it would not fit and the
  // counter stands alone.
  EXPECT_EQ(candidate, "5");
}

TEST_F(NamingTest, BlocksAreFoundByNameOrUnderscoreName) {
  addRecord(DB_ORG, LK_BLOCK, "_Arrow", DT_BLOCK, 0);
  addRecord(DB_ORG, LK_BLOCK, "Door", DT_BLOCK, 0);
  int arrow = dbStrRegister(DB_ORG, "Arrow");
  // For R12J the name "Arrow" also finds the block "_Arrow"; for GX5 it does not. "door" finds
  // "Door", so case is ignored, and an empty name finds nothing.
  EXPECT_NE(findBlockForName(DB_ORG, DXF_R12J, arrow), nullptr);
  EXPECT_EQ(findBlockForName(DB_ORG, DXF_GX5, arrow), nullptr);
  EXPECT_NE(findBlockForName(DB_ORG, DXF_GX5, dbStrRegister(DB_ORG, "door")), nullptr);
  EXPECT_EQ(findBlockForName(DB_ORG, DXF_R14, dbStrRegister(DB_ORG, "")), nullptr);
}

TEST_F(NamingTest, EucStringsInThePoolAndTheSlotsTextKind) {
  Cts* rec = addRecord(DB_ORG, LK_ENTITIES, nullptr, DT_TEXT, 0, {textGroup(1, "\xB4\xC1\xBB\xFA")});
  EXPECT_EQ(detectKanjiCode(DB_ORG), 2);
  // The group holds a string id. The conversion rewrites the pooled string under that id, so the
  // entity sees the new text without a change of its own.
  int id = rec->dats[0].grps[0].value.i;
  EXPECT_EQ(convertStringEucToSjis(DB_ORG, id), 1);
  EXPECT_CP932_EQ(dbStrRefer(DB_ORG, id), "漢字");
  EXPECT_EQ(detectKanjiCode(DB_ORG), 1);
}

}  // namespace
}  // namespace tessaly::testing
