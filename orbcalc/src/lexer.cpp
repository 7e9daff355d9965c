/*
 * Turns macro source into tokens one call at a time, choosing a scanner from the first character
 * after blanks and comments. The scanners share a read position that only moves forward and
 * pendingRecord_, which a record name sets and which decides whether a later '.' opens a member
 * path or a number such as .5. Names are looked up as they are read, so a name's token depends on
 * what the NameSource knows at that moment. Malformed or overlong tokens raise an error.
 */
#include "lexer.h"

#include <cstring>
#include <vector>

#include "errors.h"
#include "numtext.h"

namespace orbcalc {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(int c) { return IsNameStart(c) || IsDigit(c); }

}  // namespace

// Gives the byte as 0 to 255, or -1 past the end. Without the unsigned cast a byte such as 0xFF
// could pass for the end of the text.
int Lexer::Peek(std::size_t ahead) const {
  std::size_t i = pos_ + ahead;
  return i < src_.size() ? static_cast<unsigned char>(src_[i]) : -1;
}

bool Lexer::Accept(char c) {
  if (Peek() != static_cast<unsigned char>(c)) return false;
  ++pos_;
  return true;
}

void Lexer::SkipBlanksAndComments() {
  for (;;) {
    int c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos_;
    } else if (c == '#' || (c == '/' && Peek(1) == '/')) {
      while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    } else {
      return;
    }
  }
}

Token Lexer::macroNextToken() {
  SkipBlanksAndComments();
  int c = Peek();
  if (c < 0) return Token{};
  if (IsDigit(c) || (c == '.' && pendingRecord_ == 0)) return macroScanNumber();
  if (c == '.') return MemberPath();
  if (c == '"') return String();
  if (IsNameStart(c)) return Name();
  ++pos_;
  Token t;
  t.code = c;
  switch (c) {
    case '!':
      if (Accept('=')) t.code = kOpNotEqual;
      break;
    case '%':
      if (Accept('=')) t.code = kOpRemainderBy;
      break;
    case '*':
      if (Accept('=')) t.code = kOpMultiplyBy;
      break;
    case '+':
      if (Accept('=')) t.code = kOpAddTo;
      break;
    case '-':
      if (Accept('=')) t.code = kOpSubtractFrom;
      break;
    case '/':
      if (Accept('=')) t.code = kOpDivideBy;
      break;
    case '&':
      if (Accept('&')) t.code = kOpAndAnd;
      break;
    case '|':
      if (Accept('|')) t.code = kOpOrOr;
      break;
    // Each test consumes its character only when it matches, and a later match
    // replaces an earlier one: "<>" and "><" are not-equal, "=<" and "=>" are <= and >=.
    case '<':
      t.code = kOpLess;
      if (Accept('>')) t.code = kOpNotEqual;
      if (Accept('=')) t.code = kOpLessEqual;
      break;
    case '>':
      t.code = kOpGreater;
      if (Accept('<')) t.code = kOpNotEqual;
      if (Accept('=')) t.code = kOpGreaterEqual;
      break;
    case '=':
      // What follows an assignment or comparison is a new operand, so in v = .5 the point must
      // start a number even when v is a record name.
      pendingRecord_ = 0;
      if (Accept('<')) t.code = kOpLessEqual;
      if (Accept('>')) t.code = kOpGreaterEqual;
      if (Accept('=')) t.code = kOpEqualEqual;
      break;
    case ';': pendingRecord_ = 0; break;
    default: break;
  }
  return t;
}

Token Lexer::Literal(std::unique_ptr<MacroSymbol> literal) {
  Token t;
  // The kind is read first because the move below leaves literal null.
  t.code = literal->kind;
  t.symbol = names_.AddLiteral(std::move(literal));
  return t;
}

Token Lexer::macroScanNumber() {
  const std::size_t start = pos_;
  auto checkLength = [&] {
    if (pos_ - start > kMaxTokenLength) macroRaiseError(kErrNumberTooLong);
  };
  auto literal = std::make_unique<MacroSymbol>();
  literal->kind = kIntLiteral;
  if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
    pos_ += 2;
    while (IsHexDigit(Peek())) {
      ++pos_;
      checkLength();
    }
    // Skips the two prefix characters: 0x1F passes "1F" and gives 31, and a bare 0x passes nothing
    // and gives 0.
    literal->integer = ReadUnsignedBase(src_.substr(start + 2, pos_ - start - 2), 16);
    return Literal(std::move(literal));
  }
  // Needs an octal digit right after the 0, so 017 gives 15 while 0, 0.5 and 08 go on to the
  // decimal path. In 0178 the scan stops at the 8, which is left for the next token.
  if (Peek() == '0' && Peek(1) >= '0' && Peek(1) <= '7') {
    while (Peek() >= '0' && Peek() <= '7') {
      ++pos_;
      checkLength();
    }
    literal->integer = ReadUnsignedBase(src_.substr(start, pos_ - start), 8);
    return Literal(std::move(literal));
  }
  int points = 0;
  bool exponent = false;
  // Takes every point it meets, so 1.2.3 stays one token and is refused below instead of splitting
  // into two numbers.
  while (IsDigit(Peek()) || Peek() == '.') {
    if (Peek() == '.') ++points;
    ++pos_;
    checkLength();
  }
  int e = Peek();
  if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
    exponent = true;
    ++pos_;
    if (Peek() == '+' || Peek() == '-') ++pos_;
    while (IsDigit(Peek())) {
      ++pos_;
      checkLength();
    }
    // Covers an exponent letter or sign with no digits after it, when the loop above never ran its
    // own check.
    checkLength();
  }
  if (points >= 2) macroRaiseError(kErrNumberPoints);
  std::string_view text = src_.substr(start, pos_ - start);
  // Nine digits reach at most 999999999, which fits 32 bits. From ten digits on the literal is a
  // real, even for 1234567890.
  if (points == 0 && !exponent && text.size() < 10) {
    // A leading 0 reads as octal, so "08" and "09" stop at once and give 0.
    literal->integer = ReadUnsignedBase(text, text[0] == '0' ? 8 : 10);
    return Literal(std::move(literal));
  }
  literal->kind = kRealLiteral;
  // An integer too long for 32 bits becomes a real of its first 16 digits; the rest
  // are dropped, not rounded.
  if (points == 0 && !exponent) text = text.substr(0, 16);
  literal->real = ReadReal(text);
  return Literal(std::move(literal));
}

Token Lexer::String() {
  const std::size_t start = ++pos_;
  while (pos_ < src_.size() && src_[pos_] != '"') {
    if (src_[pos_] == '\r' || src_[pos_] == '\n') macroRaiseError(kErrStringLineBreak);
    // Tested before the character is taken, so a string of exactly kMaxTokenLength characters is
    // still accepted.
    if (pos_ - start >= kMaxTokenLength) macroRaiseError(kErrStringTooLong);
    ++pos_;
  }
  std::string_view text = src_.substr(start, pos_ - start);
  if (pos_ < src_.size()) ++pos_;  // the closing quote; the end of the text also ends it
  auto literal = std::make_unique<MacroSymbol>();
  literal->kind = kStringLiteral;
  literal->count = static_cast<std::uint32_t>(text.size() + 1);
  literal->Allocate(text.size() + 1);
  std::memcpy(literal->data, text.data(), text.size());
  return Literal(std::move(literal));
}

Token Lexer::Name() {
  const std::size_t start = pos_;
  while (IsNameChar(Peek())) {
    ++pos_;
    if (pos_ - start > kMaxTokenLength) macroRaiseError(kErrNameTooLong);
  }
  std::string_view name = src_.substr(start, pos_ - start);
  Token t;
  t.symbol = names_.macroLookup(name);
  if (t.symbol == nullptr) {
    t.code = kNewName;
    t.text = std::string(name);
    return t;
  }
  t.code = t.symbol->kind;
  // Relies on the record kinds being contiguous from kVarVector to kVarSubEntity. Other names
  // leave pendingRecord_ alone, so in v[i].x with a plain integer i the path still belongs to v.
  if (t.code >= kVarVector && t.code <= kVarSubEntity) pendingRecord_ = t.code;
  return t;
}

Token Lexer::MemberPath() {
  std::vector<std::string_view> components;
  // Each round takes one point and the name directly after it. A blank after the point leaves the
  // component empty, which is an error.
  while (Accept('.')) {
    const std::size_t start = pos_;
    while (IsNameChar(Peek())) {
      ++pos_;
      if (pos_ - start > kMaxTokenLength) macroRaiseError(kErrNameTooLong);
    }
    if (pos_ == start) macroRaiseError(kErrMemberPath);
    components.push_back(src_.substr(start, pos_ - start));
  }
  auto type = RecordTypeOfKind(pendingRecord_);
  // Cleared once its type has been read, so another point after this path starts a number.
  pendingRecord_ = 0;
  std::optional<MemberDesc> member;
  if (type) member = ResolveMemberPath(*type, components);
  if (!member) {
    std::string path;
    for (std::string_view c : components) path.append(".").append(c);
    macroRaiseError(kErrMemberPath, path);
  }
  Token t;
  t.code = kMemberPath;
  t.member = *member;
  return t;
}

}  // namespace orbcalc
