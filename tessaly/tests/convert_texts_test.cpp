// Text steps: fitted texts made plain, magnification, width adjustment and
// derived text styles.
#include <cmath>

#include "convert/explode_mtext.h"
#include "convert/texts.h"
#include "dimension/text_width.h"
#include "tests/convert_tables_support.h"

namespace tessaly::testing {
namespace {

// Writes no width factor of its own, so unless rest has group 41 the factor is absent and counts
// as 1.
std::string textItem(const char* value, const char* rest) {
  return dxfText({"0|TEXT|8|0|10|0|20|0|1"}) + value + "\n" + dxfText({rest});
}
// Group 40, the fixed height, stands last so that the argument can simply be appended.
std::string style(const char* name, const char* height) {
  return dxfText({"0|STYLE|2"}) + name + "\n" + dxfText({"70|0|41|1|50|0|71|0|42|2.5|3|txt|40"}) + height + "\n";
}

TEST(StyleNumbers, AreWrittenWithoutTrailingZerosAndWithPForThePoint) {
  // Three decimals are kept: 0.125 survives whole, while 3.0004 rounds to 3.000 and loses its
  // zeros and the point.
  for (auto [value, expected] :
       {std::pair{2.5, "2P5"}, {10.0, "10"}, {0.125, "0P125"}, {3.0004, "3"}, {-1.25, "-1P25"}})
    EXPECT_EQ(formatStyleNumber(value), expected) << value;
  // 1e300 has 301 digits before the point, and nothing is left of its decimals.
  EXPECT_EQ(formatStyleNumber(1e300).size(), 301u) << "no fixed buffer cuts a large value";
}

TEST(MtextCodes, WidthAndHeightCodesScaleAndAWidthCodeLeads) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{\\W0.8;abc}", "\\W0.5;{\\W0.4;abc}"},
      {"\\W0.8;abc", "\\W0.4;abc"},
      {"ab\\W2;c{d}", "ab\\W1;c{d}"},
      {"", "\\W0.5;"},
      {"\\H2x;a\\H2;b\\Hc", "\\W0.5;\\H2x;a\\H6;b\\H0;"},  // a relative height stays
      {"\\W", "\\W0;"},
      {"a\\{b\\\\W1;\\}", "\\W0.5;a\\{b\\\\W1;\\}"},
      {"\x83\x5CW1;", "\\W0.5;\x83\x5CW1;"},  // the trail byte of a Shift-JIS pair is no backslash
  };
  // Widths are multiplied by 0.5 and absolute heights by 3: W0.8 becomes W0.4 and H2 becomes H6.
  // In these cases a width code outside braces makes the leading \W0.5; unnecessary, while one
  // inside braces does not, as it ends with its group. A code without a readable number, such as
  // \W or \Hc, gives 0.
  for (const Case& c : cases) EXPECT_EQ(scaledMtextCodes(c.in, 0.5, 3.0), c.out) << c.in;
  std::string value;
  // The result is the number of characters used up, the semicolon included: three for 0.8 and one
  // more.
  EXPECT_EQ(copyCodeValue(value, "0.8;rest"), 4);
  EXPECT_EQ(value, "0.8");
  value.clear();
  // Without a semicolon the whole rest, eight characters, is used up and no value is copied; the
  // string is cleared first so that the old 0.8 cannot hide this.
  EXPECT_EQ(copyCodeValue(value, "0.8 rest"), 8);
  EXPECT_EQ(value, "");
}

class TextSteps : public ConversionTest {
 protected:
  Dat& at(int i) { return entity(DB_CNV, i); }
  double real(int i, int code) { return fieldReal(componentField(at(i), code)); }
  bool present(int i, int code) { return fieldPresent(componentField(at(i), code)); }
  std::string styleOf(int i) { return str(componentField(at(i), 7)); }
};

TEST_F(TextSteps, FittedAndAlignedTextsBecomePlainAlongTheirBaseline) {
  prepare(drawing("AC1009", "", "",
                  textItem("ABCD", "40|2|41|1|72|5|11|0|21|40") + textItem("ABCD", "40|2|41|2|72|5|11|0|21|40") +
                      textItem("ABCD", "40|2|72|5|11|-40|21|0") + textItem("ABCD", "40|0.1|72|3|11|40|21|0|73|2") +
                      textItem("ABCD", "40|2|72|1|11|40|21|0")));
  settings("DISABLE_TXTFIT\n1\n");
  unfitTexts();
  struct Expect {
    // The four characters at height 2 and factor 1 take 4 * 2 = 8 units, so filling a baseline of
    // 40 needs the factor 40 / 8 = 5. The second text has a factor of 2 already and keeps it. The
    // aligned text (72 is 3) changes its height instead, to 40 / 4 = 10.
    double height, width, rotation;
  } expected[] = {{2, 5, 90}, {2, 2, 90}, {2, 5, 180}, {10, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(real(i, 40), expected[i].height);
    EXPECT_DOUBLE_EQ(real(i, 41), expected[i].width);
    EXPECT_DOUBLE_EQ(real(i, 50), expected[i].rotation);
    EXPECT_TRUE(present(i, 50));
    EXPECT_EQ(fieldInt(componentField(at(i), 72)), 0);
    // A plain text is placed by its first point alone, so the second point and the vertical
    // alignment must not be written any more.
    EXPECT_FALSE(present(i, 11) || present(i, 21) || present(i, 73));
  }
  EXPECT_TRUE(present(2, 41)) << "a width factor that was absent and replaced is written";
  EXPECT_EQ(fieldInt(componentField(at(4), 72)), 1) << "a centred text stays";
  EXPECT_TRUE(present(4, 11));
}

TEST_F(TextSteps, MagnificationScalesTheSelectedTexts) {
  std::string dimBlock =
      dxfText({"0|BLOCK|8|0|2|*D1|70|1|10|0|20|0"}) + textItem("in", "40|1") + dxfText({"0|ENDBLK|8|0"});
  prepare(drawing(
      "AC1009", "", dimBlock,
      textItem("a", "40|2") + textItem("b", "40|2|41|0.8") + dxfText({"0|DIMENSION|8|0|2|*D1|10|0|20|0|70|0"})));
  // A width magnification of 0 is replaced by 1 in the settings themselves. The width factor is
  // multiplied by W / H, so that height and width scale independently: 1 * 1 / 2 = 0.5 and 0.8 / 2
  // = 0.4.
  settings("TEXT_MAGNI_TRG\n1\nTEXT_MAGNI_H\n2\nTEXT_MAGNI_W\n0\n");
  magnifyTexts();
  EXPECT_EQ(currentSettings().TEXT_MAGNI_W, 1.0);
  EXPECT_DOUBLE_EQ(real(0, 40), 4);
  EXPECT_DOUBLE_EQ(real(0, 41), 0.5);
  EXPECT_TRUE(present(0, 41));
  EXPECT_DOUBLE_EQ(real(1, 41), 0.4);
  // Data set 0 is the BLOCK itself, so the text inside is number 1.
  Dat& inBlock = record(LK_BLOCK, "*D1").dats[1];
  EXPECT_DOUBLE_EQ(fieldReal(componentField(inBlock, 40)), 1) << "a text of a dimension block is not selected";
  // Target 2 turns the choice round: the text in the dimension block grows from 1 to 3, and the
  // top-level one stays at the 4 of the first run.
  settings("TEXT_MAGNI_TRG\n2\nTEXT_MAGNI_H\n3\nTEXT_MAGNI_W\n3\n");
  magnifyTexts();
  EXPECT_DOUBLE_EQ(fieldReal(componentField(inBlock, 40)), 3);
  EXPECT_DOUBLE_EQ(real(0, 40), 4);
}

// The exploded pieces of a magnified MTEXT: a relative height follows the
// magnified text height, an absolute one is magnified itself.
TEST_F(TextSteps, MagnifiedMtextPiecesKeepTheirHeightsInProportion) {
  prepare(drawing("AC1009", "", "", dxfText({"0|MTEXT|8|0|10|0|20|0|30|0|40|2"}) + "  1\na{\\H0.5x;b}\\H3;c\n"));
  settings("TEXT_MAGNI_TRG\n1\nTEXT_MAGNI_H\n2\nTEXT_MAGNI_W\n2\n");
  // Must come before the explosion, which derives the height of each piece from the MTEXT: 2 * 2 =
  // 4 for a, half of that for b, and 3 * 2 = 6 for c.
  magnifyTexts();
  explodeMtext(DB_CNV, LK_ENTITIES, 0, 0, 0);
  std::vector<std::pair<std::string, double>> pieces;
  for (int i = 0; i < entityCount(DB_CNV); ++i)
    if (at(i).type == DT_TEXT) pieces.emplace_back(str(componentField(at(i), 1)), real(i, 40));
  EXPECT_EQ(pieces, (std::vector<std::pair<std::string, double>>{{"a", 4}, {"b", 2}, {"c", 6}}));
}

TEST_F(TextSteps, WidthsFollowTheFixedLengthScales) {
  prepare(drawing("AC1009", "", "", textItem("abc", "40|2") + textItem("abc", "40|2|41|2") + textItem("", "40|2")));
  resetRthTable();
  for (int mode : {0, 7}) {
    SCOPED_TRACE(mode);
    // Starts each mode from the widths as read; without it the second mode would scale 1.5 again,
    // to 2.25.
    dbRestore(DB_CNV, DB_ORG);
    settings("ADJUST_TEXTLEN\n1\nADJ_FIX_HALF_S\n1.5\nADJ_EACH_FONT\n" + std::to_string(mode) + "\n");
    adjustTextWidths();
    EXPECT_DOUBLE_EQ(real(0, 41), 1.5);
    EXPECT_DOUBLE_EQ(real(1, 41), 3);
    EXPECT_DOUBLE_EQ(real(2, 41), 1) << "an empty text has no length to adjust";
  }
}

TEST_F(TextSteps, DerivedStylesAreSharedByEqualTextsAndNamedUniquely) {
  // The second style already has the name that the text of height 3.5 will ask for, which forces
  // the clash.
  std::string tables =
      dxfText({"0|TABLE|2|STYLE|70|2"}) + style("STANDARD", "0") + style("3P5W3P5S1", "9") + dxfText({"0|ENDTAB"});
  prepare(drawing("AC1009", tables, "",
                  textItem("a", "40|2.5|7|STANDARD") + textItem("b", "40|2.5|7|STANDARD") +
                      textItem("c", "40|3.5|7|STANDARD") + textItem("d", "40|2.5|41|0.8") +
                      textItem("e", "40|123456789012.25|7|STANDARD")));
  // Takes the style away from text d, so ensureTextStyles must supply STANDARD before
  // createDerivedStyles looks for a base style.
  setFieldFlags(componentField(at(3), 7), 0);
  settings("STYLE_CREATE\n1\n", DXF_R13J);
  // The name built for text e has 33 characters, over this limit of 31, so it gets a DERIVED_STYLE
  // name instead.
  db().nameLengthLimit = 31;
  ensureTextStyles();
  createDerivedStyles();
  // The name joins the height and the height times the width factor: 2.5 and 2.5 * 1 here, but 2.5
  // * 0.8 = 2 for text d, hence 2P5W2S1.
  EXPECT_EQ(styleOf(0), "2P5W2P5S1");
  EXPECT_EQ(styleOf(1), "2P5W2P5S1");
  EXPECT_EQ(fieldInt(componentField(at(0), 7)), fieldInt(componentField(at(1), 7))) << "one style for both";
  EXPECT_EQ(styleOf(3), "2P5W2S1") << "a text without a style takes STANDARD first";
  std::string third = styleOf(2);
  EXPECT_EQ(third.rfind("3P5W3P5S1", 0), 0u);
  EXPECT_NE(third, "3P5W3P5S1") << "the name of an existing style is made unique";
  EXPECT_EQ(styleOf(4).rfind("DERIVED_STYLE", 0), 0u);
  Cts& derived = record(LK_STYLE, "2P5W2P5S1");
  EXPECT_EQ(derived.inUse, 1);
  // The record is copied from the base style, but a handle must be unique in a drawing, so the
  // copy may not keep the one of its source.
  EXPECT_EQ(derived.dats[0].handleLow, 0u);
  EXPECT_DOUBLE_EQ(fieldReal(componentField(derived.dats[0], 40)), 0) << "the base style's record, renamed";
  std::vector<std::string> log = takeLog();
  EXPECT_TRUE(logHas(
      log, "＊ 字体名生成において、新しい字体名 3P5W3P5S1 が既存のものと重複するため、" + third + " に変更しました。"));
  EXPECT_TRUE(logHas(log, "＊ 字体名生成において、新しい字体名 123456789012P25W123456789012P25S1 が文字数過多のため、" +
                              styleOf(4) + " に変更しました。"));
}

}  // namespace
}  // namespace tessaly::testing
