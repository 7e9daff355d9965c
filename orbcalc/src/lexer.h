// The lexer of the macro language: turns source text into tokens, looking names
// up as it goes (a name's token is the kind of the symbol it finds) and reading
// the member path that may follow a record name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "records.h"
#include "symbols.h"

namespace orbcalc {

struct Token {
  int code = kEndOfInput;         // a single character, or a Kind
  MacroSymbol* symbol = nullptr;  // names and literals
  MemberDesc member;              // kMemberPath
  std::string text;               // kNewName
};

// Where the lexer finds names and keeps the literals it creates.
class NameSource {
 public:
  virtual ~NameSource() = default;
  // The symbol a name finds, compared without regard to case: the parameters of the
  // function being defined, then the script's list, the global list and the
  // constants; null for an unknown name.
  virtual MacroSymbol* macroLookup(std::string_view name) = 0;
  virtual MacroSymbol* AddLiteral(std::unique_ptr<MacroSymbol> literal) = 0;
};

inline constexpr std::size_t kMaxTokenLength = 1024;

class Lexer {
 public:
  Lexer(std::string_view source, NameSource& names) : src_(source), names_(names) {}

  // The next token; kEndOfInput at the end of the text. Throws MacroError.
  Token macroNextToken();

 private:
  int Peek(std::size_t ahead = 0) const;
  bool Accept(char c);
  void SkipBlanksAndComments();
  Token macroScanNumber();
  Token String();
  Token Name();
  Token MemberPath();
  Token Literal(std::unique_ptr<MacroSymbol> literal);

  std::string_view src_;
  std::size_t pos_ = 0;
  NameSource& names_;
  int pendingRecord_ = 0;  // kind of the record name whose member path may follow
};

}  // namespace orbcalc
