/*
 * Runs short scripts through the engine and compares the value they leave in the result slot, or
 * the error they end with, with a known answer. Number and Text run a script and read the slot in
 * one step. Result still describes that latest run afterwards, so a check of its kind must come
 * before the next script. The engine is initialised before a test and terminated after it, so
 * globals pass between the runs of one test but not from test to test.
 */
#include <gtest/gtest.h>

#include <string>

#include "qbase/cp932_assert.h"
#include "engine_fixture.h"

namespace orbcalc::testing {
namespace {

using Execution = EngineTest;

TEST_F(Execution, ValuesAndConversions) {
  EXPECT_EQ(Number("7 / 2;"), 3.5);
  EXPECT_EQ(Number("6 / 2;"), 3.0);
  EXPECT_EQ(Result().kind, ValueKind::kReal);  // dividing always gives a real
  EXPECT_EQ(Number("1 + 2;"), 3);
  EXPECT_EQ(Result().kind, ValueKind::kInt);
  EXPECT_EQ(Number("2147483647 + 1;"), 2147483648.0);                       // a 10-character literal is real
  // The assignment turns the real literal into the integer 2147483647. Adding the integer 1 then
  // stays in integer arithmetic and wraps, where the line above adds to a real and does not.
  EXPECT_EQ(Number("local int a; a = 2147483647; a + 1;"), -2147483648.0);  // integers wrap
  // The remainder takes the sign of the left operand: -7 is -2 * 3 - 1.
  EXPECT_EQ(Number("-7 % 3;"), -1);
  // The `:` operator gives a slope angle in degrees, with the run on the left and the rise on the
  // right. A run of zero is no division error: it gives 90 or -90 by the sign of the rise.
  EXPECT_EQ(Number("1 : 0;"), 0);
  EXPECT_EQ(Number("0 : 1;"), 90);
  EXPECT_EQ(Number("0 : -1;"), -90);
  // Storing a real in an integer cuts towards zero, so 2.7 becomes 2 and -2.7 becomes -2, not -3.
  EXPECT_EQ(Number("local int a; a = 2.7; a;"), 2);
  EXPECT_EQ(Number("local int a; a = -2.7; a;"), -2);
  EXPECT_EQ(Number("local int a; a = 1e20; a;"), -2147483648.0);  // out of range
  // Negation keeps the kind of its operand: a real gives the real 0.0, which the next line checks.
  EXPECT_EQ(Number("!2.5;"), 0.0);
  EXPECT_EQ(Result().kind, ValueKind::kReal);
  EXPECT_EQ(Number("!0;"), 1);
  EXPECT_EQ(Number("\"\" && 1;"), 0);
  EXPECT_EQ(Number("\"a\" || 0;"), 1);
  // A string element reads as its byte value, 65 for A. The declared size counts text bytes only,
  // so s[2] holds both letters.
  EXPECT_EQ(Number("local string s[2]; s = \"AB\"; s[0] + 0;"), 65);
}

TEST_F(Execution, StringsAreCutToTheirCapacity) {
  EXPECT_EQ(Text("local string s[5]; s = \"abcdefgh\"; s;"), "abcde");
  // In CP932 both characters take two bytes. Three bytes would hold the first and half of the
  // second, so the cut falls back to two.
  EXPECT_CP932_EQ(Text("local string s[3]; s = \"表示\"; s;"), "表");  // never half a character
  // Writing an element stores one byte in place: 67 is C, and the A before it stays.
  EXPECT_EQ(Text("local string s[3]; s = \"AB\"; s[1] = 67; s;"), "AC");
  // Source and target are the same buffer here, so the copy must not destroy the text before
  // reading it.
  EXPECT_EQ(Text("local string s[8]; s = \"abc\"; s = s; s;"), "abc");
}

TEST_F(Execution, TheResultIsTheValueLastRemoved) {
  // The statement `1;` removes 1 first, then the if removes its condition 0. The 5 is not reached,
  // so 0 is the last value removed.
  EXPECT_EQ(Number("1; if (0) 5;"), 0);  // the condition's value
  EXPECT_EQ(Number("local int a; a = 0; if (\"\") a = 1; a;"), 0);
  EXPECT_EQ(Number("local int a; a = 0; if (\"x\") a = 1; a;"), 1);
  EXPECT_FALSE(Run("local vector v; v;"));  // a vector reference is no result
  // With no value removed there is no result, and the run reports failure although nothing went
  // wrong in the script.
  EXPECT_FALSE(Run(";"));
  EXPECT_FALSE(Run(""));
}

TEST_F(Execution, Loops) {
  // Locals start at zero: neither i nor s is set before use here, and the sum is 1 + 2 + 3 + 4 + 5
  // = 15.
  EXPECT_EQ(Number("local int i, s; while (i < 5) { i += 1; s += i; } s;"), 15);
  EXPECT_EQ(Number("local int i, s; for (i = 0; i < 4; i += 1) s += i; s;"), 6);
  EXPECT_EQ(Number("local int i; for (;;) { i += 1; if (i == 7) break; } i;"), 7);
  // Odd values skip the addition, which leaves 2 + 4 + 6 = 12. The increment stands before the
  // continue, since otherwise i would stay odd and the loop would not end.
  EXPECT_EQ(Number("local int i, s; while (i < 6) { i += 1; if (i % 2) continue; s += i; } s;"), 12);
  EXPECT_EQ(Number("local int i, j, n; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) n += 1; n;"), 12);
  // The jump passes over the assignment, so i still has its starting zero.
  EXPECT_EQ(Number("local int i; goto skip; i = 5; skip: i;"), 0);
}

TEST_F(Execution, EndlessScriptsEndWithAnError) {
  for (const char* text : {"while (1) { }", "again: goto again;"}) {
    // Neither text can leave its loop by itself, so the engine has to cut the run off. The limit
    // must still leave room for the 200000 rounds below.
    EXPECT_EQ(Error(text), kErrMemory) << text;
  }
  // Long but finite work still runs to its end, and the engine runs the next script.
  EXPECT_EQ(Number("local int i, s; while (i < 200000) { i += 1; s += 1; } s;"), 200000);
}

TEST_F(Execution, EndStopsTheRunAndGlobalsSurvive) {
  // The script stops at `end`, so g keeps 1 and the second assignment is not made. The next run
  // reads it from the globals.
  EXPECT_TRUE(Run("int g; g = 1; end; g = 2;"));
  EXPECT_EQ(Number("g;"), 1);
  EXPECT_TRUE(Run("local int q; q = 1;"));
  EXPECT_EQ(Error("q;"), kErrUnknownName);  // locals die with their script
}

TEST_F(Execution, UserFunctions) {
  EXPECT_EQ(Number("sq(real x) return x * x; sq(3);"), 9);
  EXPECT_EQ(Number("f() { } f();"), 1);         // no return: the integer 1
  EXPECT_EQ(Number("g() return 7; g() ;"), 7);  // a known name with "(" is a call
  // The factor n is read after the inner call has returned, so each call needs its own n. A
  // parameter shared between calls would spoil the product.
  EXPECT_EQ(Number("fact(int n) { if (n <= 1) return 1; return fact(n - 1) * n; } fact(10);"), 3628800);
  EXPECT_EQ(Number("fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } fib(15);"), 610);
  EXPECT_EQ(Number("add(int a, int b) return a + b; add(2 + 3, 4);"), 9);
  EXPECT_EQ(Number("local int k; k = 3; half(real x) return x / 2; half(k);"), 1.5);
  // Variables are passed by reference.
  EXPECT_EQ(Number("local int a; inc(int x) { x += 1; } a = 5; inc(a); a;"), 6);
  // The function writes through t into the caller's s, so the text is there after the call.
  EXPECT_EQ(Text("local string s[10]; set(string t) { t = \"hey\"; } set(s); s;"), "hey");
  // A vector parameter accepts both a variable and a value built on the spot: 3 + 4 from v plus 1
  // + 1 from the literal gives 9.
  EXPECT_EQ(Number("local vector v; len(vector p) return p.x + p.y; v = (3, 4); len(v) + len((1, 1));"), 9);
  EXPECT_EQ(Number("loop(int n) { local_i: while (n > 0) n -= 1; return n; } loop(3);"), 0);
}

TEST_F(Execution, RecordsAndMemberPaths) {
  EXPECT_EQ(Number("local vector v; v = (3, 4); v.x + v.y;"), 7);
  EXPECT_EQ(Number("local vector v, w; v = (1, 2); w = v; w.y;"), 2);
  EXPECT_EQ(Number("local entity e; e.line.ePoint = (5, 6); e.line.ePoint.y;"), 6);
  // Assigning one entity to another copies its fields, so f.entity reads the 3 that was stored in
  // e.
  EXPECT_EQ(Number("local entity e, f; e.entity = 3; f = e; f.entity;"), 3);
  EXPECT_EQ(Number("local entity e; local strAttr a; a.heig = 2.5; e.atex.attr = a; e.atex.attr.heig;"), 2.5);
  EXPECT_EQ(Number("local attr t; t.layNo = 4; t.layNo;"), 4);
  EXPECT_EQ(Number("local strAttr a; a.str = \"abc\"; a.str[1];"), 98);
  EXPECT_EQ(Text("local strAttr a; a.str = \"abc\"; a.str[0] = 65; a.str;"), "Abc");
  // An entity's text is chosen by its kind: texts and dimensions keep it in their attribute.
  EXPECT_EQ(Text("local entity e; e.entity = 12; e.atex.attr.str = \"hello\"; e.symb.fName;"), "hello");
  EXPECT_EQ(Text("local entity e; e.entity = 1; e.symb.fName = \"pic.bmp\"; e.symb.fName;"), "pic.bmp");
  EXPECT_EQ(Number("local entity e; e.entity = 1; e.symb.fName = \"pic\"; e.symb.fName[2];"), 'c');
  // Writing va[1].x changes that one coordinate. The y of 2 stays, so the sum is 9 + 2 = 11.
  EXPECT_EQ(Number("local vector va[3]; va[1] = (1, 2); va[1].x = 9; va[1].x + va[1].y;"), 11);
  EXPECT_EQ(Number("local real ra[4]; ra[2] = 1.5; ra[2];"), 1.5);
  EXPECT_EQ(Number("local int ia[2]; ia[1] = 7.9; ia[1];"), 7);
  EXPECT_EQ(Number("local subEntity s; s.line.sPoint = (1, 2); s.line.sPoint.y;"), 2);
  // The closing `1;` leaves a plain number as the result, so Run tells only whether the assignment
  // of the vector array was accepted.
  EXPECT_TRUE(Run("local entity e; local vector va[2]; e = va; 1;"));
}

TEST_F(Execution, RecordTextsAreOwnedByTheirRecords) {
  // A property record's texts take 16 and 64 bytes.
  EXPECT_EQ(Text("local propData p; p.name = \"12345678901234567890\"; p.name;"), "1234567890123456");
  EXPECT_EQ(Text("local propData p; p.attr = \"" + std::string(100, 'a') + "\"; p.attr;"), std::string(64, 'a'));
  // The copy must take the text itself and not a reference to it: changing p.name afterwards
  // leaves q.name at "one".
  EXPECT_EQ(Text("local propData p, q; p.name = \"one\"; q = p; p.name = \"two\"; q.name;"), "one");
  EXPECT_EQ(Text("local dlgCtrl d, e; d.str = \"hello\"; e = d; d.str = \"x\"; e.str;"), "hello");
  // A global dialog control keeps its text after the script that set it is gone.
  EXPECT_TRUE(Run("dlgCtrl gd; local string s[8]; s = \"kept\"; gd.str = s;"));
  EXPECT_EQ(Text("gd.str;"), "kept");
}

TEST_F(Execution, CompoundAssignments) {
  // A real target follows floating-point rules and becomes infinite. The plain `1.0 / 0` and an
  // integer target with /= 0 are errors instead, as the table below shows.
  EXPECT_EQ(Number("local real r; r = 1; r /= 0; r > 1e308;"), 1);  // infinite, no error
  EXPECT_EQ(Number("local int i; i = 7; i /= 2; i;"), 3);
  EXPECT_EQ(Number("local int i; i = -7; i /= 2; i;"), -3);
  EXPECT_EQ(Number("local int i; i = 7; i %= 4; i;"), 3);
  // An integer target cuts the right operand before multiplying: 2.9 becomes 2 and 7 * 2 is 14.
  // Cutting the product 20.3 would give 20.
  EXPECT_EQ(Number("local int i; i = 7; i *= 2.9; i;"), 14);
  EXPECT_EQ(Number("local real r; r = 1; r += 0.5;"), 1.5);  // the target is the result
}

// Each run-time error with its number.
TEST_F(Execution, RunTimeErrors) {
  // Some cases turn on less obvious rules. The smallest integer % -1 counts as a division by zero,
  // since its quotient does not fit. Jumping to a label inside a function enters the body without
  // a call, so x has no value. The limit of fName follows the entity's kind: index 256 already
  // fails for kind 12, whose text lies in the attribute, while the last case uses 260 with the
  // kind left unset.
  const std::pair<const char*, int> cases[] = {
      {"7 % 0;", kErrDivideByZero},
      {"1 / 0;", kErrDivideByZero},
      {"1.0 / 0;", kErrDivideByZero},
      {"local int i; i = 1; i /= 0;", kErrDivideByZero},
      {"local int i; i = 1; i %= 0;", kErrDivideByZero},
      {"local int i; i = -2147483647 - 1; i % -1;", kErrDivideByZero},
      {"return 1;", kErrStackEmpty},
      {"return;", kErrStackEmpty},
      {"-\"a\";", kErrNotNumeric},
      {"!\"a\";", kErrNotNumeric},
      {"(\"a\", 1);", kErrNotNumeric},
      {"\"a\" : 1;", kErrNotNumeric},
      {"goto in; f(int x) { in: x; }", kErrNoValue},
      {"\"a\" + 1;", kErrLeftOperand},
      {"local real r; r %= 2;", kErrLeftOperand},
      {"local vector v; v.x += 1;", kErrLeftOperand},
      {"local vector v; local vector va[2]; v = va;", kErrLeftOperand},
      {"local subEntity sa[2]; local subEntity s; sa[0] = s;", kErrLeftOperand},
      {"local int i; i = \"a\";", kErrValueKind},
      {"local string s[3]; s = 1;", kErrValueKind},
      {"local vector v; v = 1;", kErrValueKind},
      {"local entity e; local strAttr a; e = a;", kErrValueKind},
      {"f(string s) return 1; f(1);", kErrValueKind},
      {"1 + \"a\";", kErrRightOperand},
      {"local int i; i %= 2.5;", kErrRightOperand},
      {"goto nowhere;", kErrLabelNotPlaced},
      {"break;", kErrBreakOutside},
      {"continue;", kErrContinueOutside},
      {"sqrt();", kErrTooFewArguments},
      {"f(int a) return a; f();", kErrTooFewArguments},
      {"sqrt(1, 2);", kErrTooManyArguments},
      {"f() return 1; f(1);", kErrTooManyArguments},
      {"sqrt(\"a\");", kErrArgumentKind},
      {"local real ra[2]; ra[0.5];", kErrIndexNotInteger},
      {"local real ra[2]; ra[\"a\"] = 1;", kErrIndexNotInteger},
      {"local real ra[2]; ra[2];", kErrIndexRange},
      {"local real ra[2]; ra[-1] = 1;", kErrIndexRange},
      {"local vector va[3]; va[3].x;", kErrIndexRange},
      {"local string s[2]; s[3];", kErrIndexRange},
      {"local strAttr a; a.str[256];", kErrIndexRange},
      {"local entity e; e.entity = 12; e.symb.fName[256];", kErrIndexRange},
      {"local entity e; e.symb.fName[260];", kErrIndexRange},
  };
  // One engine runs the whole table. Several texts define f with different parameters, so a
  // function left over from an earlier text must not affect a later one.
  for (const auto& [text, code] : cases) EXPECT_EQ(Error(text), code) << text;
}

// A zero-length array has no element for its whole-array value to designate.
TEST_F(Execution, ZeroLengthArraysAreNeverTakenWhole) {
  // The array is reached whole by different routes: as a plain value, as an argument of a built-in
  // or a user function, and as the source of a record assignment. A length check on one route
  // alone would not cover the others.
  const char* whole[] = {
      "local int a[0]; a;",
      "int ga[0]; ga;",
      "local real a[0]; a;",
      "local string xs[9], ys[9]; local vector a[0]; ptos(a, xs, ys, 0, 1);",
      "local subEntity s; local subEntity a[0]; s = a;",
      "local propData p; local propData a[0]; p = a;",
      "f(vector p) return p.x; local vector a[0]; f(a);",
  };
  for (const char* text : whole) EXPECT_EQ(Error(text), kErrIndexRange) << text;
  // Declaring an empty array is allowed; the error comes only when it is used.
  EXPECT_EQ(Number("local int a[0]; local vector va[0]; 5;"), 5);
  EXPECT_EQ(Error("local int a[0]; a[0] = 1;"), kErrIndexRange);
}

TEST_F(Execution, LimitsFailCleanly) {
  std::string loops = "local int i; ";
  for (int n = 0; n < 10; ++n) loops += "while (i < 1) ";
  EXPECT_EQ(Number(loops + "i = 1; i;"), 1);
  // The first 13 characters are the declaration `local int i; `, dropped here so that it is not
  // repeated. What remains is ten loops, and the one in front makes eleven, one more than the
  // engine allows.
  EXPECT_EQ(Error("local int i; while (i < 1) " + loops.substr(13) + "i = 1;"), kErrMemory);

  EXPECT_EQ(Error("f(int n) return f(n + 1); f(0);"), kErrMemory);  // 255 calls
  // The calls run from n = 0 to n = 200, so 201 of them are open at once and still fit.
  EXPECT_EQ(Number("f(int n) { if (n >= 200) return n; return f(n + 1); } f(0);"), 200);
  // The recursive call stands inside an if condition, so conditions nest along with the calls.
  // This path has to end with an error as well.
  EXPECT_EQ(Error("f(int n) { if (f(n + 1)) return 1; } f(0);"), kErrMemory);

  std::string deep;  // more pending operands than the value stack holds
  // Each `1+(` leaves its 1 waiting until the bracket closes, so 300 operands are pending at the
  // innermost one. The brackets themselves are few enough for the parser, so the error is not a
  // syntax error.
  for (int n = 0; n < 300; ++n) deep += "1+(";
  deep += "1" + std::string(300, ')') + ";";
  EXPECT_EQ(Error(deep), kErrMemory);
}

}  // namespace
}  // namespace orbcalc::testing
