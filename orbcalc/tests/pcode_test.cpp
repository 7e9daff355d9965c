/*
 * Compiles texts without running them and compares the instruction names, or the error number,
 * with what is expected. Ops does the work: it parses into a script of its own and decodes the
 * result. It reads names from the running engine, so globals declared by an earlier Run are
 * visible to the texts compiled after it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler.h"
#include "engine_fixture.h"

namespace orbcalc::testing {
namespace {

class PCode : public EngineTest {
 protected:
  // The instruction names of text's code, or "error N".
  static std::string Ops(std::string_view text) {
    MacroScript script;
    try {
      macroParse(text, script, GlobalLists{Engine::Instance().Globals(), Engine::Instance().Constants()});
    } catch (const MacroError& e) {
      // A compile error becomes a string, so the tables can list good and bad texts in the same
      // form.
      return "error " + std::to_string(e.code);
    }
    std::string out;
    for (Op op : DecodeOps(script)) {
      if (!out.empty()) out += ' ';
      out += OpName(op);
    }
    return out;
  }
};

TEST_F(PCode, ConstructsCompileInSourceOrder) {
  // Conditions follow their if, while or for and close with an end of their own, so one text can
  // contain several. A function body is preceded by a jump that skips it and finishes with a
  // return even after an explicit one. Unary plus emits nothing, and a member such as v.x folds
  // into a single pushSymbol.
  const std::pair<const char*, const char*> cases[] = {
      {"1 + 2 * 3;", "pushLiteral pushLiteral pushLiteral multiply add pop end"},
      {"-1; !1; +1;", "pushLiteral negate pop pushLiteral not pop pushLiteral pop end"},
      {"local real r; r = r + 1;", "pushSymbol pushSymbol load pushLiteral add assign pop end"},
      {"local vector v; v.x;", "pushSymbol pushSymbol load pop end"},
      {"local vector v; v;", "pushSymbol pushSymbol load pop end"},
      {"local real a[2]; a[1] = a[0];", "pushLiteral pushSymbol pushLiteral pushSymbol index assignElement pop end"},
      {"local vector a[2]; a[1].x = 2;", "pushLiteral pushSymbol pushSymbol pushLiteral assign pop end"},
      {"local int a[2]; a;", "pushSymbol wholeArray pop end"},
      {"local int i; i += 1;", "pushSymbol pushLiteral addTo pop end"},
      {"(1, 2); 3, 4;", "pushLiteral pushLiteral makeVector pop pushLiteral pushLiteral makeVector pop end"},
      {"if (1) 2;", "if pushLiteral end pushLiteral pop end"},
      {"if (1) 2; else 3;", "if pushLiteral end pushLiteral pop jump pushLiteral pop end"},
      {"while (1) break;", "while pushLiteral end break jump end"},
      {"for (; 1; ) continue;", "for pushLiteral end jump continue jump end"},
      {"for (1; 2; 3) 4;", "pushLiteral pop for pushLiteral end pushLiteral pop jump pushLiteral pop jump end"},
      {"f(int a) return a; f(1);", "jump pushSymbol load returnValue return pushLiteral callFunction pop end"},
      {"g() return; sqrt(4);", "jump return return pushLiteral callBuiltin pop end"},
      {"print(1, 2);", "pushLiteral appendOutput pushLiteral appendOutput output end"},
      {"goto l; l: end;", "goto end end"},
      {"local entity e; local vector a[2]; e = a;", "pushSymbol pushSymbol pushSymbol assignWholeVectorArray pop end"},
  };
  for (const auto& [text, ops] : cases) EXPECT_EQ(Ops(text), ops) << text;
}

TEST_F(PCode, EveryInstructionIsEmittedBySomeScript) {
  const char* scripts[] = {
      "goto l; l: end; while (1) { break; continue; }",
      "local real r, a[2]; local string s[4]; local vector v, w[2]; local entity e;"
      "r = 1; a[0] = 2; a; s[1]; v = w; e = w;"
      "r = 1 + 2 - 3 * 4 / 5 % 6 | 7 & 8 ^ 9 : 1; -r; !r;"
      "r > 1; r < 1; r == 1; r != 1; r >= 1; r <= 1; r && 1; r || 1;"
      "r += 1; r -= 1; r *= 1; r /= 1; r %= 1; (1, 2);"
      "if (1) 1; for (;;) 1;",
      "f(int a) { return; return a; } f(1); sqrt(1); print(1);",
  };
  std::set<std::string> seen;
  for (const char* text : scripts) {
    std::string ops = Ops(text);
    // Stops here, because an error string would otherwise be split below and hide the instructions
    // that are missing.
    ASSERT_EQ(ops.find("error"), std::string::npos) << text << ": " << ops;
    for (std::size_t at = 0; at < ops.size();) {
      std::size_t end = ops.find(' ', at);
      if (end == std::string::npos) end = ops.size();
      seen.insert(ops.substr(at, end - at));
      // For the last name, end equals the size, so this steps past it and ends the loop.
      at = end + 1;
    }
  }
  // The control instructions are listed by hand. The others are taken as one unbroken run of
  // values from kPushLiteral to kOutput, so an instruction added between those two must also be
  // produced by one of the scripts above.
  std::vector<Op> all = {Op::kEnd, Op::kGotoLabel, Op::kJump, Op::kBreak, Op::kContinue};
  for (auto v = static_cast<std::uint32_t>(Op::kPushLiteral); v <= static_cast<std::uint32_t>(Op::kOutput); ++v) {
    all.push_back(static_cast<Op>(v));
  }
  for (Op op : all) EXPECT_TRUE(seen.count(std::string(OpName(op)))) << OpName(op);
}

TEST_F(PCode, CompileErrorsCarryTheirNumbers) {
  // Declares the globals that the extern cases refer to. The status is ignored: a script of
  // declarations leaves no value and so counts as failed, but the globals remain.
  Run("int shared; real other;");
  const std::pair<std::string, int> cases[] = {
      {"extern int unknownName;", kErrExternUnknown},
      {"local int q; extern int q;", kErrExternUnknown},
      {"extern real shared;", kErrExternKind},
      {"extern int shared[];", kErrExternKind},
      {"local vector v; v.z;", kErrMemberPath},
      {"local entity e; e.line;", kErrMemberPath},
      {"local entity e; e.nosuch.x;", kErrMemberPath},
      {"local subEntity s; s.atex.lPoint;", kErrMemberPath},
      {"local subEntity s; s.shet.scale = 1;", kErrMemberPath},
      {"local propData p; p.attr.name;", kErrMemberPath},
      {"local propData p; p.attr.attr;", kErrMemberPath},
      {"nothing + 1;", kErrUnknownName},
      {"1 + nothing;", kErrUnknownName},
      {"goto l; l + 1;", kErrLabelAsValue},
      {"l: l: ;", kErrLabelTwice},
      {std::string(1025, '7') + ";", kErrNumberTooLong},
      {"1.2.3;", kErrNumberPoints},
      {"\"" + std::string(1025, 's') + "\";", kErrStringTooLong},
      {"\"a\nb\";", kErrStringLineBreak},
      {std::string(1025, 'n') + ";", kErrNameTooLong},
      {"local real big[65536];", kErrMemory},
  };
  for (const auto& [text, code] : cases) {
    // The message shows 40 characters at most, since some texts are over a thousand long.
    EXPECT_EQ(Ops(text), "error " + std::to_string(code)) << text.substr(0, 40);
  }
  // Extern declarations that match an existing global compile without emitting code; the only
  // instructions come from reading the member.
  EXPECT_EQ(Ops("extern int shared; extern real other; local subEntity s; s.shet.angle;"),
            "pushSymbol pushSymbol load pop end");
}

TEST_F(PCode, CodeAreaHasAFixedSize) {
  std::string text;
  for (int i = 0; i < 2666; ++i) text += "1;";  // 3 words each: 7998, then the end word
  // With its end word the script takes 7999 words and fits. Comparing the first 11 characters, the
  // length of "pushLiteral", is enough to rule out an error string.
  EXPECT_EQ(Ops(text).substr(0, 11), "pushLiteral");
  // One more statement brings the code to 8001 words before the end word, which is too much.
  EXPECT_EQ(Ops(text + "1;"), "error 2010");
}

TEST_F(PCode, AFailedCompilationLeavesNoScript) {
  EXPECT_EQ(Error("1 +;"), kErrSyntax);
  // The script made for the failed text must have been released again, so the count is back at
  // zero.
  EXPECT_EQ(Engine::Instance().ScriptCount(), 0u);
}

}  // namespace
}  // namespace orbcalc::testing
