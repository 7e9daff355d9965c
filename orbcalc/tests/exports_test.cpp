// The deliverable used through its exports only, as the main program and other
// callers use it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "orbcalc/orbcalc.h"

namespace {

// Returns the out value together with the status. The start value -12345 is a marker: if it comes
// back, the export did not write to its output.
double RealOf(const char* text, int* ok) {
  double v = -12345;
  *ok = nvsMacroGetScriptValueReal(text, &v);
  return v;
}

TEST(Exports, CommandLineNumbersWithoutInitialisation) {
  sysTermMacro();  // as if never initialised: no keyword, built-in or constant
  // Literals keep their bases here too: 0x10 is 16 and 010 is octal 8, together 24. With several
  // statements the last value counts, so `1; 2; 3;` gives 3.
  const std::pair<const char*, double> good[] = {
      {"12.5*4;", 50},   {"7/2;", 3.5},   {"1+2;", 3},           {"12.5*2+3;", 28},       {"0x10 + 010;", 24},
      {"-(2.5);", -2.5}, {"1; 2; 3;", 3}, {"1 # comment\n;", 1}, {"(1+2)*3; // note", 9},
  };
  for (const auto& [text, value] : good) {
    int ok = 0;
    EXPECT_EQ(RealOf(text, &ok), value) << text;
    EXPECT_EQ(ok, 1) << text;
  }
  // The reasons differ: sin, _pi and atan are unknown without initialisation, `1+2` lacks its
  // semicolon, a declaration or comment leaves no value, a text or vector is no real number, and
  // `1/0;` fails while running.
  const char* bad[] = {"sin(30);",         "_pi;",      "90-atan(0.5);", "int a;", "1+2", "", ";",
                       "# only a comment", "\"text\";", "(3, 4);",       "1/0;",   "abc;"};
  for (const char* text : bad) {
    // Starts at 1 so that the 0 checked below must come from the call.
    int ok = 1;
    EXPECT_EQ(RealOf(text, &ok), -12345) << text;  // *out unchanged
    EXPECT_EQ(ok, 0) << text;
  }
}

TEST(Exports, ResultSlotRules) {
  EXPECT_EQ(sysInitMacro(), 1);
  int ok = 0;
  // The built-in atan answers in degrees: atan(0.5) is about 26.565, and 90 less that is about
  // 63.435. The same text fails in the test above, where no built-in is installed.
  EXPECT_NEAR(RealOf("90-atan(0.5);", &ok), 63.43494882292201, 1e-12);
  EXPECT_EQ(ok, 1);

  EXPECT_EQ(sysMacroRunScriptString("\"abc\";", 0), 1);
  long i = 99;
  double r = 99;
  tagNvsVector v{99, 99};
  // The script itself runs well, as the line above shows, but each getter accepts only its own
  // kind of result. On refusal it returns 0 and leaves the output alone.
  EXPECT_EQ(nvsMacroGetScriptValueInt("\"abc\";", &i), 0);
  EXPECT_EQ(nvsMacroGetScriptValueReal("\"abc\";", &r), 0);
  EXPECT_EQ(nvsMacroGetScriptValueVect("\"abc\";", &v), 0);
  EXPECT_EQ(i, 99);

  EXPECT_EQ(nvsMacroGetScriptValueVect("(3, 4);", &v), 1);
  EXPECT_EQ(v.x, 3);
  EXPECT_EQ(v.y, 4);
  EXPECT_EQ(nvsMacroGetScriptValueReal("(3, 4);", &r), 0);
  EXPECT_EQ(nvsMacroGetScriptValueVect("1;", &v), 0);

  // The integer getter accepts a real result and cuts it towards zero.
  EXPECT_EQ(nvsMacroGetScriptValueInt("-2.7;", &i), 1);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(nvsMacroGetScriptValueInt("7;", &i), 1);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(sysMacroRunScriptString("1+2;", 0x1234), 1);
  EXPECT_EQ(sysMacroRunScriptString(nullptr, 0), 0);
  // A missing output pointer is reported as a failure, even though the text is valid.
  EXPECT_EQ(nvsMacroGetScriptValueReal("1;", nullptr), 0);
  sysTermMacro();
}

TEST(Exports, GlobalsLiveUntilTheNextInitialisation) {
  sysInitMacro();
  EXPECT_EQ(sysMacroRunScriptString("int g; g = 5;", 0), 1);
  long i = 0;
  EXPECT_EQ(nvsMacroGetScriptValueInt("g * 2;", &i), 1);
  EXPECT_EQ(i, 10);
  // Initialising again without terminating first must still drop the old globals, so g is unknown
  // afterwards.
  sysInitMacro();
  EXPECT_EQ(nvsMacroGetScriptValueInt("g;", &i), 0);
  sysTermMacro();
}

TEST(Exports, NoScriptOutlivesARun) {
  sysInitMacro();
  double r = 0;
  EXPECT_EQ(nvsMacroGetScriptValueReal("1;", &r), 1);
  // Handles 1 and 0 are refused after a good run and, below, after a failed compilation: neither
  // leaves a script behind to destroy.
  EXPECT_EQ(nvsMacroDestroyScriptHandle(1), 0);
  EXPECT_EQ(nvsMacroDestroyScriptHandle(0), 0);
  EXPECT_EQ(nvsMacroGetScriptValueReal("1 +;", &r), 0);
  EXPECT_EQ(nvsMacroDestroyScriptHandle(1), 0);
  sysTermMacro();
}

// Random texts made of the language's own pieces never crash the engine, and the
// engine keeps working after each of them.
TEST(Exports, BadScriptsNeverCrash) {
  sysInitMacro();
  const char* pieces[] = {
      "(",
      ")",
      "[",
      "]",
      "{",
      "}",
      ";",
      ",",
      "=",
      ":",
      "+",
      "-",
      "*",
      "/",
      "%",
      "^",
      "|",
      "&",
      "!",
      "<",
      ">",
      "==",
      "+=",
      "/=",
      "%=",
      "&&",
      "||",
      ".",
      ".x",
      ".line.sPoint",
      "1",
      "0",
      "2.5",
      "0x7FFFFFFF",
      "\"s\"",
      "\"表\"",
      "a",
      "b",
      "f",
      "l",
      "if",
      "else",
      "while",
      "for",
      "break",
      "continue",
      "return",
      "goto",
      "end",
      "local",
      "int",
      "real",
      "string",
      "vector",
      "entity",
      "strAttr",
      "propData",
      "dlgCtrl",
      "subEntity",
      "sqrt",
      "strCat",
      "strGet",
      "rtos",
      "itoa",
      "print",
      " ",
      "\n",
      "#",
      "[9]",
      "[0]",
      "string s[2];",
      "int a[2];",
      "vector v[2];",
      "entity e;",
      "f(int a)",
      "f(a)",
      "-2147483647-1",
      "%-1",
  };
  // The fixed seed gives the same texts on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int n = 0; n < 4000; ++n) {
    std::string text;
    // Pieces are joined without spaces, so neighbours can merge into new tokens: "1" followed by
    // "0" becomes 10.
    for (int k = length(random); k > 0; --k) text += pieces[pick(random)];
    double r = 0;
    // Whether the text succeeds does not matter, so the status is ignored. The vector getter then
    // runs the same text again, on whatever globals the first run left.
    nvsMacroGetScriptValueReal(text.c_str(), &r);
    tagNvsVector v;
    nvsMacroGetScriptValueVect(text.c_str(), &v);
  }
  double r = 0;
  EXPECT_EQ(nvsMacroGetScriptValueReal("2*21;", &r), 1);
  EXPECT_EQ(r, 42);
  // About a million open brackets must be turned down with an error instead of exhausting the
  // stack.
  std::string huge(1 << 20, '(');
  EXPECT_EQ(nvsMacroGetScriptValueReal(huge.c_str(), &r), 0);
  sysTermMacro();
}

}  // namespace
