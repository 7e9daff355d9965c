#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine_fixture.h"

namespace orbcalc::testing {
namespace {

using Grammar = EngineTest;

double Slope(double left, double right) { return std::atan(right / left) * 57.29577951308232; }

// Every level of the operator table, and how `|` and `&` bind.
TEST_F(Grammar, PrecedenceAndGrouping) {
  const std::pair<const char*, double> cases[] = {
      // level 1 prefix over level 2 power; power groups from the left
      {"-2 ^ 2", 4},
      {"2 ^ 3 ^ 2", 64},
      {"2 ^ -1", 0.5},
      {"- -3", 3},
      {"+4", 4},
      {"!0 + 1", 2},
      // levels 2 to 4
      {"2 * 3 ^ 2", 18},
      {"2 + 3 * 4", 14},
      {"12 / 4 * 3", 9},
      {"7 - 2 - 1", 4},
      {"1 - 2 + 3", 2},
      {"2 + 7 % 4", 1},  // + and % share a level: (2 + 7) % 4
      {"10 % 4 % 3", 2},
      {"3 - -3", 6},
      {"2 * -3", -6},
      {"((2 + 3) * 4 - 5) / 3", 5},
      {"-(-(-1))", -1},
      {"2 ^ 10", 1024},
      // level 5: slope angle below + and -
      {"1 + 1 : 1", Slope(2, 1)},
      {"1 : 1 + 1", Slope(1, 2)},
      {"1 : 1", 45},
      // level 7 below level 5; comparisons group from the left
      {"1 : 1 > 44", 1},
      {"3 > 2 > 0", 1},
      {"1 + 1 == 2", 1},
      {"2 < 1 + 2", 1},
      // level 8: && and || are one level, from the left
      {"1 || 0 && 0", 0},
      {"0 && 0 || 1", 1},
      {"1 > 2 && 3", 0},
      // bit operators: the single operand before them, everything after them
      {"1 + 2 | 4 * 2", 11},
      {"-1 & 3", -1},
      {"6 & 3 + 1", 4},
      {"2 * 3 | 1", 6},
      {"4 | 1 > 0", 5},
      {"2 ^ 1 | 2", 8},
      {"5 & 4 == 4", 1},
      {"(2 + 3) | 8", 13},
      {"!0 | 2", 0},
  };
  for (const auto& [expression, value] : cases) {
    EXPECT_NEAR(Number(std::string(expression) + ";"), value, 1e-12) << expression;
  }
}

TEST_F(Grammar, AssignmentsGroupFromTheRight) {
  EXPECT_EQ(Number("local int a, b; a = b = 2; a + b;"), 4);
  EXPECT_EQ(Number("local int a; a = 1 + 2 > 2; a;"), 1);  // = takes the whole expression
  EXPECT_EQ(Number("local int a; a = 1; a += 2 * 3; a;"), 7);
  EXPECT_EQ(Number("local int a, b; a = 1; b = 2; a += b += 3; a * 10 + b;"), 65);
  // A compound assignment's right operand stops below the comparisons.
  EXPECT_EQ(Number("int a; a = 1; a += 1 > 1;"), 1);
  EXPECT_EQ(Number("a;"), 2);
  EXPECT_EQ(Number("int c; c = 4; 1 + c -= 1;"), 4);
}

TEST_F(Grammar, ComparisonSpellings) {
  EXPECT_EQ(Number("local int a, b; a = 1; b = 2; (a <> b) + (a >< b) + (a != b);"), 3);
  EXPECT_EQ(Number("(2 => 2) + (1 =< 2) + (2 >= 3);"), 2);
}

TEST_F(Grammar, StatementsAndKeywordsInAnyCase) {
  EXPECT_EQ(Number("LOCAL INT a; WHILE (a < 3) a += 1; a;"), 3);
  // else belongs to the nearest if
  EXPECT_EQ(Number("local int a; if (1) if (0) a = 1; else a = 2; a;"), 2);
  EXPECT_EQ(Number("local int a; { a = 1; ; { a += 1; } } a;"), 2);
  EXPECT_EQ(Number("print(1, 2); printLine(3); lprint(4); printPrompt(5); printStatLine(6);"), 6);
  EXPECT_EQ(Number("1, 2; 5;"), 5);
}

TEST_F(Grammar, SyntaxErrorsFailTheCompilation) {
  const char* bad[] = {
      "1 + 2",        "(1;",
      "1 +;",         "int;",
      "string s;",    "int a[1.5];",
      "if 1 2;",      "int a; a[1] += 1;",
      "{ 1; ",        "f(int a) int b;",
      "real r; r.x;", "1 2;",
  };
  for (const char* text : bad) EXPECT_NE(Error(text), 0) << text;
}

TEST_F(Grammar, DeepNestingFailsCleanly) {
  std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')') + ";";
  EXPECT_EQ(Error(deep), kErrSyntax);
  EXPECT_EQ(Engine::Instance().LastError().detail, "parser stack overflow");
  EXPECT_EQ(Error(std::string(20000, '-') + "1;"), kErrSyntax);
  EXPECT_EQ(Error(std::string(20000, '{') + std::string(20000, '}')), kErrSyntax);
  // Nesting below the limit works.
  EXPECT_EQ(Number(std::string(200, '(') + "1" + std::string(200, ')') + ";"), 1);
}

}  // namespace
}  // namespace orbcalc::testing
