/*
 * Runs short scripts through the engine fixture and checks what the built-in functions return,
 * write into their string arguments or report as errors. Tables pair an input with its expected
 * value, text or error code, and the loops add the input to the failure message. The cases pin
 * down conventions that differ from the C library, such as angles in degrees, positions counted
 * from 1 and texts cut to the capacity of their target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qbase/cp932_assert.h"
#include "builtins.h"
#include "engine_fixture.h"

namespace orbcalc::testing {
namespace {

using Builtins = EngineTest;

// Several rows fix edge behaviour. The shift count wraps at 32, so 33 shifts by 1 and gives 2, and
// a negative count shifts right keeping the sign. intd truncates, while intf rounds halves away
// from zero, -2.5 to -3. atof skips leading blanks, takes d as an exponent mark and stops at the
// first foreign character, so 12.5d2xyz is 1250.
TEST_F(Builtins, NumericFunctions) {
  const std::pair<const char*, double> cases[] = {
      {"abs(-3)", 3},
      {"abs(-2.5)", 2.5},
      {"fabs(-3)", 3},
      {"asin(0.5)", 30},
      {"acos(0.5)", 60},
      {"atan(1)", 45},
      {"cos(60)", 0.5},
      {"sin(30)", 0.5},
      {"tan(45)", 1},
      {"exp(1)", M_E},
      {"log(_e)", 1},
      {"log10(1000)", 3},
      {"power(2, 10)", 1024},
      {"sqrt(16)", 4},
      {"sqrt(-4)", 0},
      {"gcd(12, 18)", 6},
      {"gcd(0, 5)", 5},
      {"gcd(-12, 18)", 6},
      {"gcd(0, 0)", 0},
      {"gcd(7, 7)", 7},
      {"intd(-2.7)", -2},
      {"intd(2.7)", 2},
      {"intf(-2.5)", -3},
      {"intf(2.4)", 2},
      {"intf(2.5)", 3},
      {"shift(1, 4)", 16},
      {"shift(-16, -2)", -4},
      {"shift(1, 33)", 2},
      {"shift(8, 0)", 8},
      {"convUnit(1, 3, 0)", 25.39959919},
      {"convUnit(1000, 0, 1)", 1},
      {"convUnit(1, 2, 1)", 1000},
      {"convUnit(1, 2, 0)", 1e6},
      {"convUnit(25.4, 0, 3)", 25.4 * 0.03937070000670353},
      {"atof(\"  12.5d2xyz\")", 1250},
      {"atof(\"-1e-1\")", -0.1},
      {"atof(\"abc\")", 0},
      {"atoi(\"-42abc\")", -42},
      {"atoi(\" +7\")", 7},
      {"_pi", 3.141592653589793},
      {"_e", 2.718281828459045},
      {"_gamma", 0.5772156649015329},
      {"_deg", 57.29577951308232},
      {"_phi", 1.618033988749895},
      {"90 - atan(0.5)", 90 - std::atan(0.5) * 57.29577951308232},
  };
  for (const auto& [expression, value] : cases) {
    EXPECT_NEAR(Number(std::string(expression) + ";"), value, 1e-9) << expression;
  }
  // The table compares values only; these lines also check the kind, as abs keeps an integer while
  // fabs turns it into a real.
  EXPECT_EQ(Number("abs(-3);"), 3);
  EXPECT_EQ(Result().kind, ValueKind::kInt);
  EXPECT_EQ(Number("fabs(-3);"), 3);
  EXPECT_EQ(Result().kind, ValueKind::kReal);
  EXPECT_GT(std::fabs(Number("tan(-90);")), 1e10);  // no error below
  // Kilometres are 1000 applied twice, not one factor of a million.
  EXPECT_EQ(Number("convUnit(2.5, 0, 2);"), 2.5e-06);
}

// Arguments of the wrong kind and arguments of the right kind but with an unusable value give
// different codes. strGet from 5 for 3 characters would need position 7 of a 6-character text, and
// position 0 is refused because counting starts at 1.
TEST_F(Builtins, ArgumentErrors) {
  const std::pair<const char*, int> cases[] = {
      {"tan(90);", kErrNotNumeric},
      {"tan(270);", kErrNotNumeric},
      {"convUnit(1, 4, 0);", kErrNotNumeric},
      {"convUnit(1, 0, -1);", kErrNotNumeric},
      {"sqrt(\"a\");", kErrArgumentKind},
      {"gcd(1.5, 2);", kErrArgumentKind},
      {"atoi(5);", kErrArgumentKind},
      {"local string s[4]; itoa(1.5, s);", kErrArgumentKind},
      {"local string d[4]; strGet(d, \"abcdef\", 5, 3, 0);", kErrNotNumeric},
      {"local string d[4]; strGet(d, \"abc\", 0, 1, 0);", kErrNotNumeric},
      {"local string d[4]; strDel(d, \"abc\", 1, 4, 0);", kErrNotNumeric},
      {"local string d[4]; strGet(d, \"abc\", 1, 2, 7);", kErrNotNumeric},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(Error(text), code) << text;
}

// With a flag, the value is scaled by ten one digit at a time and then truncated
// (76.1 to two digits is 7610, not 7609).
TEST_F(Builtins, RtosFormatting) {
  // Flag 0 rounds and keeps trailing zeros, so 7.0 to three digits is 7.000. Flag 1 truncates:
  // 0.125 to two digits scales to 12.5, then 12, giving 0.12. A negative value cut to zero loses
  // its sign.
  const struct {
    double r;
    int flag, digits;
    const char* text;
  } cases[] = {
      {1.50, 1, 3, "1.5"},       {2.0, 1, 2, "2"},       {3.14159, 0, 2, "3.14"}, {1234.5678, 0, 2, "1234.57"},
      {-0.5, 1, 0, "0"},         {-2.75, 1, 4, "-2.75"}, {1e6, 0, 0, "1000000"},  {0.125, 1, 2, "0.12"},
      {7.0, 0, 3, "7.000"},      {-3.9, 1, 0, "-3"},     {76.1, 1, 2, "76.1"},    {54.141, 1, 6, "54.141000"},
      {0.0, 1, 2000000000, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtosText(c.r, c.flag, c.digits), c.text) << c.r;
  EXPECT_EQ(Text("local string s[20]; rtos(s, 1.50, 1, 3); s;"), "1.5");
  // The text would be 1234.5, but the target holds three characters.
  EXPECT_EQ(Text("local string s[3]; rtos(s, 1234.5, 0, 1); s;"), "123");
  EXPECT_EQ(Text("local string xs[9], ys[9]; ptos((1.25, 2), xs, ys, 1, 3); xs;"), "1.25");
  EXPECT_EQ(Text("string gx[9], gy[9]; local vector v; v = (1, -2); ptos(v, gx, gy, 0, 1); gy;"), "-2.0");
}

TEST_F(Builtins, TextConversions) {
  EXPECT_EQ(Text("local string s[8]; itoa(255, s);"), "255");
  // The sign counts towards the capacity, so only one digit fits.
  EXPECT_EQ(Text("local string s[2]; itoa(-255, s);"), "-2");
  EXPECT_TRUE(Run("stop(\"1.5\", \"2d1\");"));
  EXPECT_EQ(Result().kind, ValueKind::kTempVector);
  EXPECT_EQ(Result().x, 1.5);
  EXPECT_EQ(Result().y, 20);
}

// An empty text passes isAlpha and isSjis, since no character fails the test. isDigit accepts the
// decimal point and full-width digits. isAlpha accepts kanji and half-width katakana but not the
// ideographic comma, and isSjis fails as soon as one single-byte character occurs.
TEST_F(Builtins, CharacterClasses) {
  const std::pair<const char*, int> cases[] = {
      {"isAlnum(\"abc123\")", 1}, {"isAlnum(\"ab-\")", 0},  {"isAlpha(\"abcXYZ\")", 1}, {"isAlpha(\"ab1\")", 0},
      {"isAlpha(\"\")", 1},       {"isAlpha(\"ｱｲ\")", 1},   {"isDigit(\"12.5\")", 1},   {"isDigit(\"1a\")", 0},
      {"isDigit(\"１２\")", 1},   {"isLower(\"abc\")", 1},  {"isLower(\"aBc\")", 0},    {"isLower(\"ａｂ\")", 1},
      {"isUpper(\"ABC\")", 1},    {"isUpper(\"ＡＢ\")", 1}, {"isUpper(\"AbC\")", 0},    {"isSjis(\"表示\")", 1},
      {"isSjis(\"表a\")", 0},     {"isSjis(\"\")", 1},      {"isAlpha(\"漢字\")", 1},   {"isAlpha(\"、\")", 0},
  };
  for (const auto& [expression, value] : cases) {
    EXPECT_EQ(Number(std::string(expression) + ";"), value) << expression;
  }
}

TEST_F(Builtins, StringFunctions) {
  EXPECT_EQ(Text("local string s[5]; s = \"abc\"; strCat(s, \"defg\"); s;"), "abcde");
  // Source and target are the same string, so the appended part must be the text as it was before
  // the call.
  EXPECT_EQ(Text("local string s[8]; s = \"ab\"; strCat(s, s);"), "abab");
  EXPECT_EQ(Number("strChar(\"a表b\", \"b\");"), 3);  // a double-byte character counts once
  EXPECT_EQ(Number("strChar(\"abc\", \"z\");"), -1);
  EXPECT_EQ(Number("strrChar(\"abcabc\", \"b\");"), 5);
  EXPECT_EQ(Number("strChar(\"abcabc\", \"ca\");"), 3);
  // Equal texts give 1 and different ones 0, the reverse of what strcmp suggests.
  EXPECT_EQ(Number("strCmp(\"abc\", \"abc\");"), 1);
  EXPECT_EQ(Number("strCmp(\"abc\", \"abd\");"), 0);
  EXPECT_EQ(Number("strCmpi(\"AbC\", \"aBc\");"), 1);
  EXPECT_EQ(Number("strCmpi(\"ＡＢ表\", \"ａｂ表\");"), 1);
  // Neither text may be a mere prefix of the other, whichever comes first.
  EXPECT_EQ(Number("strCmpi(\"ab\", \"abc\");"), 0);
  EXPECT_EQ(Number("strCmpi(\"abc\", \"ab\");"), 0);
  EXPECT_EQ(Number("strLen(\"表示ab\");"), 4);
  EXPECT_EQ(Text("local string d[9]; strDel(d, \"abcdef\", 2, 3, 0);"), "aef");
  EXPECT_EQ(Text("local string d[9]; strGet(d, \"abcdef\", 2, 3, 0);"), "bcd");
  // With flag 1 the start is counted from the end, f being 1 and b being 5, but the characters are
  // still taken forwards.
  EXPECT_EQ(Text("local string d[9]; strGet(d, \"abcdef\", 5, 3, 1);"), "bcd");  // from the end
  EXPECT_CP932_EQ(Text("local string d[9]; strGet(d, \"表示です\", 2, 2, 0);"), "示で");
  // A count of 0 is valid and must overwrite the old text with an empty one.
  EXPECT_EQ(Text("local string d[9]; d = \"x\"; strGet(d, \"abc\", 1, 0, 0);"), "");
  EXPECT_EQ(Text("local string d[2]; strGet(d, \"abcdef\", 1, 4, 0);"), "ab");  // cut to d
  // Deleting the first character leaves bcdef, which is then cut to two characters.
  EXPECT_EQ(Text("local string d[2]; strDel(d, \"abcdef\", 1, 1, 0);"), "bc");
  EXPECT_CP932_EQ(Text("local string d[9]; strLwr(\"AbＣ表\", d);"), "abｃ表");
  EXPECT_CP932_EQ(Text("local string d[9]; strUpr(\"abｃ表\", d);"), "ABＣ表");
  EXPECT_EQ(Text("local string d[3]; strUpr(\"abcdef\", d);"), "ABC");
}

}  // namespace
}  // namespace orbcalc::testing
