/*
 * Feeds short texts to the lexer and compares the tokens, written out as strings, with the
 * expected list. Lex drives the scan against a small set of known names, and Describe turns a
 * token into text. A lexer error becomes the last entry of the list, so tokens read before it are
 * checked too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors.h"
#include "lexer.h"

namespace orbcalc {
namespace {

// Names for the lexer: a few variables and a keyword, found without regard to case.
class FakeNames : public NameSource {
 public:
  FakeNames() {
    Add("r", kVarReal);
    Add("v", kVarVector);
    Add("e", kVarEntity);
    Add("while", kKwWhile);
  }
  MacroSymbol* macroLookup(std::string_view name) override { return table_.Find(name); }
  // Literals go into the same table, which takes ownership. Tokens only point at them, so they
  // must be described while this object is alive.
  MacroSymbol* AddLiteral(std::unique_ptr<MacroSymbol> literal) override { return table_.Keep(std::move(literal)); }

 private:
  void Add(const char* name, int kind) {
    auto s = std::make_unique<MacroSymbol>();
    s->name = name;
    s->kind = kind;
    table_.Add(std::move(s));
  }
  SymbolTable table_;
};

// A token as text: its code, and its value for literals and paths.
std::string Describe(const Token& t) {
  switch (t.code) {
    case kIntLiteral: return "int " + std::to_string(t.symbol->integer);
    case kRealLiteral: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "real %.17g", t.symbol->real);
      return buf;
    }
    case kStringLiteral: return "str " + std::string(reinterpret_cast<const char*>(t.symbol->data));
    case kMemberPath:
      return "path " + std::to_string(static_cast<int>(t.member.kind)) + "@" + std::to_string(t.member.offset);
    case kNewName: return "new " + t.text;
    // Codes below 256 are the character itself; the others are printed as numbers, so "304" in the
    // tests stands for kKwWhile.
    default: return t.code < 256 ? std::string(1, static_cast<char>(t.code)) : std::to_string(t.code);
  }
}

std::vector<std::string> Lex(std::string_view text) {
  FakeNames names;
  // The lexer refers to names, which is declared first and therefore outlives it.
  Lexer lexer(text, names);
  std::vector<std::string> out;
  try {
    for (Token t = lexer.macroNextToken(); t.code != kEndOfInput; t = lexer.macroNextToken())
      out.push_back(Describe(t));
  } catch (const MacroError& e) {
    out.push_back("error " + std::to_string(e.code));
  }
  return out;
}

using V = std::vector<std::string>;

TEST(Lexer, NumbersFollowTheirOddRules) {
  // Nine decimal digits still make an integer, ten make a real. Beyond 16 digits the rest is
  // dropped without scaling, so the 20-digit case ends at 1234567890123456. Hexadecimal and octal
  // values too large for an integer stop at 2147483647. A letter d marks an exponent just as e
  // does.
  const std::pair<const char*, V> cases[] = {
      {"0x1F", {"int 31"}},
      {"017", {"int 15"}},
      {"0178", {"int 15", "int 8"}},  // octal digits stop at 8
      {"08", {"int 0"}},
      {"09", {"int 0"}},
      {"0", {"int 0"}},
      {"1e3", {"real 1000"}},
      {"1E3", {"real 1000"}},
      {"1d3", {"real 1000"}},
      {"1D3", {"real 1000"}},
      {"2.5e-1", {"real 0.25"}},
      {".5", {"real 0.5"}},
      {"123456789", {"int 123456789"}},
      {"1234567890", {"real 1234567890"}},
      {"2147483647", {"real 2147483647"}},
      {"12345678901234567890", {"real 1234567890123456"}},
      {"0xFFFFFFFFF", {"int 2147483647"}},
      {"037777777777", {"int 2147483647"}},
      {"1.2.3", {"error 1021"}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(Lex(text), tokens) << text;
  EXPECT_EQ(Lex(std::string(1025, '1')), V{"error 1020"});
  // Length 1024 is the last one accepted, and again only the first 16 digits count.
  EXPECT_EQ(Lex(std::string(1024, '1')), V{"real 1111111111111111"});
}

TEST(Lexer, StringsKeepTheirBytesAndCheckTheirLimits) {
  // 表 and ソ end in the byte 0x5C, which is no escape here.
  EXPECT_EQ(Lex("\"表ソ\""), V{"str 表ソ"});
  // The backslash does not escape the quote after it, so the string closes there and holds one
  // backslash.
  EXPECT_EQ(Lex("\"\\\""), V{"str \\"});
  EXPECT_EQ(Lex("\"open"), V{"str open"});  // the end of the text ends it
  EXPECT_EQ(Lex("\"a\nb\""), V{"error 1023"});
  EXPECT_EQ(Lex("\"a\rb\""), V{"error 1023"});
  EXPECT_EQ(Lex("\"" + std::string(1025, 'x') + "\""), V{"error 1022"});
  EXPECT_EQ(Lex("\"" + std::string(1024, 'x') + "\"").size(), 1u);
}

TEST(Lexer, OperatorsTakeTheLongestMatchInTheirOrder) {
  // Two-character operators are tried before single ones, and several spellings share a code: <>,
  // >< and != all give 328. The three characters <>= come out as one token with the code of <=. A
  // space between two signs keeps them apart.
  const std::pair<const char*, V> cases[] = {
      {"<>", {"328"}},     {"><", {"328"}},     {"!=", {"328"}},
      {"=<", {"326"}},     {"=>", {"324"}},     {"<=", {"326"}},
      {">=", {"324"}},     {"==", {"327"}},     {"<>=", {"326"}},
      {"<", {"325"}},      {">", {"323"}},      {"&&", {"321"}},
      {"||", {"322"}},     {"+=", {"329"}},     {"-=", {"330"}},
      {"*=", {"331"}},     {"/=", {"332"}},     {"%=", {"333"}},
      {"& |", {"&", "|"}}, {"= =", {"=", "="}}, {"a/b", {"new a", "/", "new b"}},
      {"@", {"@"}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(Lex(text), tokens) << text;
}

TEST(Lexer, CommentsAndNames) {
  EXPECT_EQ(Lex("# note\n5"), V{"int 5"});
  EXPECT_EQ(Lex("// note\n5 // more"), V{"int 5"});
  EXPECT_EQ(Lex("5 # at the very end"), V{"int 5"});
  EXPECT_EQ(Lex("WHILE While while"), (V{"304", "304", "304"}));
  // Known names match in any case, so R gives the code of r. An unknown name is passed on with its
  // spelling.
  EXPECT_EQ(Lex("R unknown_1"), (V{"275", "new unknown_1"}));
  EXPECT_EQ(Lex(std::string(1025, 'n')), V{"error 1024"});
}

TEST(Lexer, MemberPathsFollowRecordNames) {
  // A path shows its value kind and byte offset within the record. Coordinates are 8 bytes each,
  // so y lies at 8. In an entity, line.sPoint starts at 8, which puts its y at 16 and ePoint at
  // 24.
  EXPECT_EQ(Lex("v.x v.Y"), (V{"278", "path 2@0", "278", "path 2@8"}));
  EXPECT_EQ(Lex("e.line.sPoint.y"), (V{"288", "path 2@16"}));
  EXPECT_EQ(Lex("e.LINE.ePoint"), (V{"288", "path 3@24"}));
  EXPECT_EQ(Lex("e.entity"), (V{"288", "path 1@0"}));
  EXPECT_EQ(Lex("v.z"), (V{"278", "error 1003"}));
  // A path must end at a value: stopping at the group `line` fails, and so does going on past a
  // coordinate, as in the next line.
  EXPECT_EQ(Lex("e.line"), (V{"288", "error 1003"}));
  EXPECT_EQ(Lex("e.line.sPoint.x.y"), (V{"288", "error 1003"}));
  // A path is pending only until ';' or '=': then '.' starts a number again.
  EXPECT_EQ(Lex("v; .5"), (V{"278", ";", "real 0.5"}));
  EXPECT_EQ(Lex("v = .5"), (V{"278", "=", "real 0.5"}));
  // A real has no members, so the point after r starts a number at once.
  EXPECT_EQ(Lex("r .5"), (V{"275", "real 0.5"}));
}

}  // namespace
}  // namespace orbcalc
