// Text codes replaced for the drawing as read and for the target.
#include "repair/text_codes.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using TextCodes = RepairTest;
using Strings = std::vector<std::string>;

// A lead byte followed by "%%d" is taken for a pair whose trail byte was turned into the degree
// code. The three bytes "%%d" shrink back to one trail byte, 0xB0 or 0xF8, and the lead byte
// decides which: 0x93 gives 0xB0, 0x91 gives 0xF8. After 0x81 the text stays as it is.
TEST_F(TextCodes, BrokenDegreeCodesTakeTheLikelierTrailByte) {
  struct Case {
    std::string in, out;
    const char* other;
  } cases[] = {
      {"\x93%%d", "\x93\xB0", "\x93\xF8"},
      {"\x91%%d", "\x91\xF8", "\x91\xB0"},
      {"\x81%%d", "\x81%%d", nullptr},
      {"\x93%%p", "\x93\xF1", nullptr},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    repairBrokenDegreeCodes(text, 0);
    EXPECT_EQ(text, c.out);
    Strings log = takeLog();
    // A null `other` means that no second reading exists, so nothing may be logged, even for
    // "%%p", where the text does change to 0x93 0xF1.
    if (!c.other) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("「" + c.out + "」に直しましたが、「" + c.other + "」"), std::string::npos);
  }
}

// The result depends on SPECIALCHAR_CNV, the target version and the direct flag together. "%%176"
// becomes "%%d" when the direct flag is 0 or the target is R12J, but stays whole for GX3. "%%65"
// gives character 65, "A", while codes with no usable character turn into question marks.
TEST_F(TextCodes, PercentCodesFollowTheSettings) {
  // The first expected text is split in two literals because a hex escape takes in every hex digit
  // that follows: "\x8B30" would be read as one escape.
  struct Case {
    int special, version, direct;
    std::string in, out;
  } cases[] = {
      {1, DXF_R14, 1, "%%d30",
       "\x81\x8B"
       "30"},
      {1, DXF_R14, 1, "%%65", "A"},
      {1, DXF_R14, 1, "%%7", "??"},
      {1, DXF_R14, 1, "%%%", "%"},
      {1, DXF_R14, 1, "%%O", "%%O"},
      {1, DXF_R14, 1, "a%%", "a?"},
      {1, DXF_R14, 1, "%%x1", "??1"},
      {1, DXF_R14, 0, "%%176", "%%d"},
      {0, DXF_R12J, 1, "%%176", "%%d"},
      {0, DXF_GX3, 1, "%%176", "%%176"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    currentSettings().SPECIALCHAR_CNV = c.special;
    currentSettings().CNV_VER = c.version;
    std::string text = c.in;
    expandPercentCodes(text, c.direct);
    EXPECT_EQ(text, c.out);
  }
}

TEST_F(TextCodes, ForeignTargetsGetAsciiAndPercentCodes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x82\x60\x82\x50\x81\x7D", "A1%%p"},  // full-width A, full-width 1, plus-minus
      {"\x83\x41", "??"},                     // a full-width kana
      {"\xB1", "?"},                          // a half-width katakana byte
      {"a\x01"
       "b",
       "a?b"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_TRUE(convertTextCodes(text, 1, 2, 2, 1));
    EXPECT_EQ(text, c.out);
  }
}

TEST_F(TextCodes, TheWalkRewritesSharedTextsOnceAndReportsControlBytes) {
  load(drawing("AC1009", "", "", dxfText({"0|TEXT|8|0|10|0|20|0|40|1|1|A%%dB", "0|TEXT|8|0|10|0|20|0|40|1|1|ok"})));
  // Both texts share one string, which holds a control byte.
  Dat& first = entity(DB_ORG, 0);
  Dat& second = entity(DB_ORG, 1);
  int shared = dbStrRegister(DB_ORG, "x\x02y");
  // Both fields now hold the same string id, so the walk meets one pooled string twice.
  setFieldInt(componentField(first, 1), shared);
  setFieldInt(componentField(second, 1), shared);
  replaceSpecialChars(DB_ORG, 0, 7);
  EXPECT_EQ(text(first, 1), "x?y");
  EXPECT_EQ(text(second, 1), "x?y");
  EXPECT_TRUE(logHasPrefix(takeLog(), "＊ "));

  dbRestore(DB_CNV, DB_ORG);
  currentSettings().SPECIALCHAR_CNV = 1;
  // "%%O" stands twice in this text, yet the overline message is expected once.
  setFieldInt(componentField(entity(DB_CNV, 0), 1), dbStrRegister(DB_CNV, "%%O%%U%%O"));
  replaceSpecialChars(DB_CNV, 1, DXF_R14);
  Strings log = takeLogWithoutLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("（上線）") != std::string::npos; }),
            1);

  // A shared text whose result would change again if read a second time: "%%%%%%"
  // stands for a literal "%%", which a second reading would take for a broken code.
  const int literal = dbStrRegister(DB_CNV, "%%%%%%");
  setFieldInt(componentField(entity(DB_CNV, 0), 1), literal);
  setFieldInt(componentField(entity(DB_CNV, 1), 1), literal);
  // "%%%%%%" is two "%%%" codes, each giving "%", so one reading ends at "%%".
  replaceSpecialChars(DB_CNV, 1, DXF_R14);
  EXPECT_EQ(text(entity(DB_CNV, 0), 1), "%%");
  EXPECT_EQ(text(entity(DB_CNV, 1), 1), "%%");
  for (const std::string& line : takeLogWithoutLines()) EXPECT_EQ(line.find("不正な"), std::string::npos) << line;
}

// The first case holds characters close to what the steps look for, among them a tab, which is
// kept although other control bytes are replaced. The remaining cases each need a change, so a
// walk that skips too many texts fails here.
TEST_F(TextCodes, TheTargetWalkPassesOverOnlyTextsNoStepChanges) {
  load(drawing("AC1009", "", "", dxfText({"0|TEXT|8|0|10|0|20|0|40|1|1|ok"})));
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().SPECIALCHAR_CNV = 1;
  currentSettings().UNICODE_CNV = 1;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ^~ text\t", "plain ^~ text\t"},
      {"x\\U+0041", "xA"},
      {"5%%d", "5\x81\x8B"},
      {"%%%", "%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Dat& dat = entity(DB_CNV, 0);
    const int id = dbStrRegister(DB_CNV, c.in.c_str());
    setFieldInt(componentField(dat, 1), id);
    replaceSpecialChars(DB_CNV, 1, DXF_R14);
    EXPECT_EQ(text(entity(DB_CNV, 0), 1), c.out);
    // An untouched text must keep its string id as well as its content; for a changed text the id
    // is left open.
    if (c.in == c.out) {
      EXPECT_EQ(fieldInt(componentField(entity(DB_CNV, 0), 1)), id);
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
