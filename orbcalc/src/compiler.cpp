/*
 * Compiles macro source into a flat array of code words in a single pass, without building a
 * syntax tree. The Parser pulls tokens from the lexer, to which it hands itself as the source of
 * names, and emits words into the MacroScript as soon as a construct is recognised. Operands come
 * before their operator, as on a stack machine, and forward jump targets are reserved as zero
 * words and patched once known. Names must enter their symbol list before the next token is read,
 * because a token's code depends on what its name already means.
 */
#include "compiler.h"

#include <memory>
#include <string>

#include "errors.h"
#include "lexer.h"
#include "records.h"

namespace orbcalc {
namespace {

// Storage one compilation may declare in all; more is "memory exhausted".
constexpr std::size_t kMaxDeclaredBytes = std::size_t{64} << 20;
// Array lengths and string capacities are 16-bit counts.
constexpr std::uint32_t kMaxCount = 0xFFFF;

// Both tests rely on the order of the code enumerations. A new type keyword has to lie between
// these two ends and also needs a case in ScalarKindOf.
bool IsTypeKeyword(int code) { return code >= kKwReal && code <= kKwDlgCtrl; }
bool IsVariableKind(int code) {
  return (code >= kVarReal && code <= kVarFindHndl) || code == kParamInt || code == kParamReal;
}

int ScalarKindOf(int type) {
  switch (type) {
    case kKwReal: return kVarReal;
    case kKwInt: return kVarInt;
    case kKwString: return kVarString;
    case kKwVector: return kVarVector;
    case kKwEntity: return kVarEntity;
    case kKwStrAttr: return kVarStrAttr;
    case kKwAttr: return kVarAttr;
    case kKwPropData: return kVarPropData;
    case kKwSubEntity: return kVarSubEntity;
    case kKwEntHndl: return kVarEntHndl;
    case kKwMemHndl: return kVarMemHndl;
    case kKwFileHndl: return kVarFileHndl;
    case kKwFindHndl: return kVarFindHndl;
    case kKwDlgCtrl: return kVarDlgCtrl;
    default: return 0;
  }
}

// The kind of `type name[n]`; 0 for types without an array form.
int ArrayKindOf(int type) {
  switch (type) {
    case kKwReal: return kVarRealArray;
    case kKwInt: return kVarIntArray;
    // A string has the same kind with or without brackets; its length is what the brackets supply.
    case kKwString: return kVarString;
    case kKwVector: return kVarVectorArray;
    case kKwPropData: return kVarPropDataArray;
    case kKwSubEntity: return kVarSubEntityArray;
    case kKwDlgCtrl: return kVarDlgCtrlArray;
    default: return 0;
  }
}

// Integers and reals get parameter kinds of their own, the other types share the kinds of
// variables, and 0 makes Parameter reject the type.
int ParameterKindOf(int type) {
  switch (type) {
    case kKwReal: return kParamReal;
    case kKwInt: return kParamInt;
    case kKwDlgCtrl: return 0;
    default: return ScalarKindOf(type);
  }
}

// Returns the binding level of a binary operator, or 0 if the code is not one; a lower level binds
// tighter. The remainder sits with plus and minus, so 7 + 5 % 3 is (7 + 5) % 3 = 0. The logical
// operators share level 8 and group from the left, so a || b && c means (a || b) && c.
int BinaryLevel(int code, Op* op) {
  switch (code) {
    case '^': *op = Op::kPower; return 2;
    case '*': *op = Op::kMultiply; return 3;
    case '/': *op = Op::kDivide; return 3;
    case '+': *op = Op::kAdd; return 4;
    case '-': *op = Op::kSubtract; return 4;
    case '%': *op = Op::kRemainder; return 4;
    case ':': *op = Op::kSlopeAngle; return 5;
    case kOpGreater: *op = Op::kGreater; return 7;
    case kOpGreaterEqual: *op = Op::kGreaterEqual; return 7;
    case kOpLess: *op = Op::kLess; return 7;
    case kOpLessEqual: *op = Op::kLessEqual; return 7;
    case kOpEqualEqual: *op = Op::kEqual; return 7;
    case kOpNotEqual: *op = Op::kNotEqual; return 7;
    case kOpAndAnd: *op = Op::kLogicalAnd; return 8;
    case kOpOrOr: *op = Op::kLogicalOr; return 8;
    default: return 0;
  }
}

bool CompoundOp(int code, Op* op) {
  switch (code) {
    case kOpAddTo: *op = Op::kAddTo; return true;
    case kOpSubtractFrom: *op = Op::kSubtractFrom; return true;
    case kOpMultiplyBy: *op = Op::kMultiplyBy; return true;
    case kOpDivideBy: *op = Op::kDivideBy; return true;
    case kOpRemainderBy: *op = Op::kRemainderBy; return true;
    default: return false;
  }
}

// The ways a variable name appears in an expression.
enum class Form {
  kScalar,         // name
  kRecord,         // record name, whole
  kMember,         // record name and member path
  kElementMember,  // record array [i] and member path
  kIndexed,        // array or string [i]
  kMemberIndexed,  // text member path [i]
  kWholeArray,     // array name alone
};

class Parser final : public NameSource {
 public:
  Parser(std::string_view source, MacroScript& script, GlobalLists lists)
      : script_(script), lists_(lists), lexer_(source, *this) {}

  // The closing end word stops a script that runs off its last statement.
  void ParseScript() {
    while (Code() != kEndOfInput) Item();
    Emit(Op::kEnd);
  }

  // The search goes from the innermost scope outward: parameters of the function being defined,
  // names of this script, globals, then constants. Parameters are compared through NameKey, on
  // both sides, so that spelling variants it unifies match.
  MacroSymbol* macroLookup(std::string_view name) override {
    if (function_ != nullptr) {
      std::string key = NameKey(name);
      for (MacroSymbol* p : function_->params) {
        if (NameKey(p->name) == key) return p;
      }
    }
    if (MacroSymbol* s = script_.symbols.Find(name)) return s;
    if (MacroSymbol* s = lists_.globals.Find(name)) return s;
    return lists_.constants.Find(name);
  }

  MacroSymbol* AddLiteral(std::unique_ptr<MacroSymbol> literal) override {
    return script_.symbols.Keep(std::move(literal));
  }

 private:
  // Counts nesting so that a deeply nested text fails instead of exhausting the stack.
  class Nest {
   public:
    // Statements and operands share one depth counter, and parentheses pass through Unary again,
    // so every kind of nesting draws on the same limit.
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) macroRaiseError(kErrSyntax, "parser stack overflow");
    }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };

  // Tokens are read only when looked at, so a symbol created by the construct just
  // completed is known to the token after it.
  const Token& Tok() {
    if (!have_) {
      current_ = lexer_.macroNextToken();
      have_ = true;
    }
    return current_;
  }
  int Code() { return Tok().code; }
  Token Take() {
    Tok();
    // Only the flag is cleared; the next token is not read yet. The token is moved out, so a
    // reference obtained earlier from Tok must not be used after this.
    have_ = false;
    return std::move(current_);
  }
  void Expect(int code) {
    if (Code() != code) SyntaxError();
    have_ = false;
  }
  [[noreturn]] static void SyntaxError() { macroRaiseError(kErrSyntax, "parse error"); }

  void Emit(Op op) { script_.macroEmit(op); }
  void EmitWord(std::uint32_t word) { script_.macroEmit(word); }
  std::uint32_t Here() const { return script_.Here(); }
  // Reserves a word and returns its index for Patch. An index stays valid while the code array
  // grows, which a pointer into it would not.
  std::uint32_t Placeholder() {
    std::uint32_t at = Here();
    EmitWord(0);
    return at;
  }
  void Patch(std::uint32_t at, std::uint32_t value) { script_.code[at] = value; }
  void PushSymbol(MacroSymbol* s) {
    Emit(Op::kPushSymbol);
    EmitWord(script_.SymbolOperand(s));
  }
  void PushMember(const MemberDesc& d) {
    Emit(Op::kPushSymbol);
    EmitWord(script_.MemberOperand(d));
  }

  // ---- items and declarations ----

  void Item() {
    // Function definitions and declarations are recognised at this level, not by Statement. A new
    // name followed by "(" opens a definition, so a function has to be defined above the
    // statements that call it.
    int code = Code();
    if (code == kKwLocal || code == kKwGlobal || code == kKwExtern || IsTypeKeyword(code)) {
      Declaration();
    } else if (code == kNewName) {
      Token name = Take();
      if (Code() == '(') {
        FunctionDefinition(name.text);
      } else {
        LabelOrUnknown(name);
      }
    } else {
      Statement();
    }
  }

  void Declaration() {
    // Without a storage word the variables are global. One storage word and one type cover all
    // names up to the semicolon.
    int storage = kKwGlobal;
    if (Code() == kKwLocal || Code() == kKwGlobal || Code() == kKwExtern) storage = Take().code;
    if (!IsTypeKeyword(Code())) SyntaxError();
    int type = Take().code;
    for (;;) {
      if (storage == kKwExtern) {
        ExternDeclarator(type);
      } else {
        Declarator(type, storage == kKwLocal);
      }
      if (Code() != ',') break;
      Take();
    }
    Expect(';');
  }

  void Declarator(int type, bool local) {
    // A name that is already visible does not arrive as kNewName, so declaring it again is a
    // syntax error; "int a, a;" fails at the second name.
    if (Code() != kNewName) SyntaxError();
    std::string name = Take().text;
    int kind = ScalarKindOf(type);
    std::uint32_t count = 0;
    if (Code() == '[') {
      kind = ArrayKindOf(type);
      if (kind == 0) SyntaxError();
      Take();
      if (Code() != kIntLiteral) SyntaxError();
      std::int32_t n = Take().symbol->integer;
      Expect(']');
      // A string gets one element more than written, so its limit is one lower and the count still
      // fits in 16 bits: a length of 10 gives 11, and 65534 gives 65535.
      std::uint32_t limit = kind == kVarString ? kMaxCount - 1 : kMaxCount;
      if (n < 0 || static_cast<std::uint32_t>(n) > limit) macroRaiseError(kErrMemory, name);
      count = static_cast<std::uint32_t>(n) + (kind == kVarString ? 1 : 0);
    } else if (type == kKwString) {
      SyntaxError();
    }
    std::size_t size = VariableSize(kind, count);
    // The total runs over all declarations of this compilation and is checked before the storage
    // is allocated.
    declaredBytes_ += size;
    if (declaredBytes_ > kMaxDeclaredBytes) macroRaiseError(kErrMemory, name);
    auto symbol = std::make_unique<MacroSymbol>();
    symbol->kind = kind;
    symbol->name = std::move(name);
    symbol->count = count;
    symbol->Allocate(size);
    symbol->scope = local ? Scope::kScript : Scope::kGlobal;
    (local ? script_.symbols : lists_.globals).Add(std::move(symbol));
  }

  // Creates no symbol and emits no code; it only checks that a global of the stated type already
  // exists.
  void ExternDeclarator(int type) {
    Token t = Take();
    if (t.code == kNewName) macroRaiseError(kErrExternUnknown, t.text);
    MacroSymbol* s = t.symbol;
    // Literals have symbols without a name, so they are turned away here along with tokens that
    // have no symbol.
    if (s == nullptr || s->name.empty()) SyntaxError();
    bool brackets = false;
    if (Code() == '[') {
      Take();
      Expect(']');
      brackets = true;
    }
    if (s->scope == Scope::kScript || s->scope == Scope::kParameter) {
      macroRaiseError(kErrExternUnknown, s->name);
    }
    // For strings both lookups give kVarString, so the empty brackets are optional; for the other
    // array types they decide which kind is expected.
    int expected = brackets ? ArrayKindOf(type) : ScalarKindOf(type);
    if (expected == 0 || s->kind != expected) macroRaiseError(kErrExternKind, s->name);
  }

  void FunctionDefinition(const std::string& name) {
    Take();  // '('
    // Function code lies in the middle of the script's own code, so the main flow needs a jump
    // around it. The function's address is the word just after that jump.
    Emit(Op::kJump);
    std::uint32_t skip = Placeholder();
    auto symbol = std::make_unique<MacroSymbol>();
    symbol->kind = kUserFunction;
    symbol->name = name;
    symbol->address = Here();
    // The symbol is added before the body is parsed, so the function can call itself.
    MacroSymbol* function = script_.symbols.Add(std::move(symbol));
    function_ = function;
    if (Code() != ')') {
      for (;;) {
        Parameter(function);
        if (Code() != ',') break;
        Take();
      }
    }
    Expect(')');
    Statement();
    // Ends a body that runs to its closing brace without a return statement.
    Emit(Op::kReturn);
    Patch(skip, Here());
    function->count = static_cast<std::uint32_t>(function->params.size());
    function_ = nullptr;
  }

  void Parameter(MacroSymbol* function) {
    int kind = ParameterKindOf(Code());
    if (kind == 0) SyntaxError();
    Take();
    if (Code() != kNewName) SyntaxError();
    auto p = std::make_unique<MacroSymbol>();
    p->kind = kind;
    p->name = Take().text;
    p->scope = Scope::kParameter;
    // The parameter is stored before the next token is read, so a second one with the same name is
    // no longer new and fails. Lookup finds it through function_->params.
    function->params.push_back(script_.symbols.Keep(std::move(p)));
  }

  // ---- statements ----

  void Statement() {
    Nest nest(*this);
    switch (Code()) {
      case ';': Take(); return;
      case '{':
        Take();
        while (Code() != '}') {
          if (Code() == kEndOfInput) SyntaxError();
          Statement();
        }
        Take();
        return;
      case kKwPrint:
      case kKwLprint:
      case kKwPrintLine:
      case kKwPrintPrompt:
      case kKwPrintStatLine: Output(); return;
      case kKwGoto: Goto(); return;
      case kKwEnd:
        Take();
        Expect(';');
        Emit(Op::kEnd);
        return;
      case kKwIf: If(); return;
      case kKwWhile: While(); return;
      case kKwFor: For(); return;
      case kKwBreak:
        Take();
        Expect(';');
        Emit(Op::kBreak);
        return;
      case kKwContinue:
        Take();
        Expect(';');
        Emit(Op::kContinue);
        return;
      case kKwReturn:
        Take();
        if (Code() == ';') {
          Take();
          Emit(Op::kReturn);
        } else {
          Expression();
          Expect(';');
          Emit(Op::kReturnValue);
        }
        return;
      case kNewName: LabelOrUnknown(Take()); return;
      // The label is already known, for instance from an earlier goto, and may be placed here
      // once. Without a colon it would be a label used as a value.
      case kLabel: {
        Token label = Take();
        if (Code() != ':') macroRaiseError(kErrLabelAsValue, label.symbol->name);
        Take();
        PlaceLabel(label.symbol);
        return;
      }
      default: ExpressionStatement(); return;
    }
  }

  // A new name starts a statement only as a label being placed.
  void LabelOrUnknown(const Token& name) {
    if (Code() != ':') macroRaiseError(kErrUnknownName, name.text);
    Take();
    PlaceLabel(NewLabel(name.text));
  }

  MacroSymbol* NewLabel(const std::string& name) {
    auto label = std::make_unique<MacroSymbol>();
    label->kind = kLabel;
    label->name = name;
    return script_.symbols.Add(std::move(label));
  }

  void PlaceLabel(MacroSymbol* label) {
    if (label->placed) macroRaiseError(kErrLabelTwice, label->name);
    // Marks the current end of the code as the label's target; the flag makes a second placement
    // an error.
    label->placed = true;
    label->address = Here();
  }

  void Goto() {
    Take();
    MacroSymbol* label = nullptr;
    if (Code() == kNewName) {
      // A goto may come before its label: the symbol is created now and gets its address when the
      // label is placed.
      label = NewLabel(Take().text);
    } else if (Code() == kLabel) {
      label = Take().symbol;
    } else {
      SyntaxError();
    }
    Expect(';');
    Emit(Op::kGotoLabel);
    // The operand names the symbol rather than an address, so a forward goto needs no patching.
    EmitWord(script_.SymbolOperand(label));
  }

  void Output() {
    Take();
    Expect('(');
    for (;;) {
      Expression();
      // Every expression is appended on its own and one output word closes the list. The keyword
      // was dropped by Take, so the print statements all compile to the same words.
      Emit(Op::kAppendOutput);
      if (Code() != ',') break;
      Take();
    }
    Expect(')');
    Expect(';');
    Emit(Op::kOutput);
  }

  // The condition of if, while and for: "(" expression ")" run up to its end word.
  void Condition() {
    Expect('(');
    Expression();
    Expect(')');
    Emit(Op::kEnd);
  }

  // Layout: if word, then slot, else slot, condition, end word, then branch. For "if (1) ;"
  // starting at word 0 the condition fills words 3 and 4, the end word is 5, and both slots
  // receive 6.
  void If() {
    Take();
    Emit(Op::kIf);
    std::uint32_t thenSlot = Placeholder();
    std::uint32_t elseSlot = Placeholder();
    Condition();
    Patch(thenSlot, Here());
    Statement();
    // The inner statement looks for its else first, so an else belongs to the nearest if.
    if (Code() == kKwElse) {
      Take();
      Emit(Op::kJump);
      std::uint32_t endSlot = Placeholder();
      // Taken after the jump was emitted, so a false condition lands on the else branch and not on
      // the jump that ends the then branch.
      Patch(elseSlot, Here());
      Statement();
      Patch(endSlot, Here());
    } else {
      Patch(elseSlot, Here());
    }
  }

  void While() {
    Take();
    // The closing jump returns to the while word itself, so the condition is evaluated before each
    // round. For "while (1) ;" at word 0 the body slot receives 6, the jump fills 6 and 7, and the
    // exit slot receives 8.
    std::uint32_t loop = Here();
    Emit(Op::kWhile);
    std::uint32_t bodySlot = Placeholder();
    std::uint32_t exitSlot = Placeholder();
    Condition();
    Patch(bodySlot, Here());
    Statement();
    Emit(Op::kJump);
    EmitWord(loop);
    Patch(exitSlot, Here());
  }

  void For() {
    Take();
    Expect('(');
    if (Code() != ';') {
      Expression();
      // The first and the step expression are run for their effect, so their values are dropped.
      Emit(Op::kPop);
    }
    Expect(';');
    std::uint32_t loop = Here();
    Emit(Op::kFor);
    std::uint32_t bodySlot = Placeholder();
    std::uint32_t exitSlot = Placeholder();
    if (Code() != ';') Expression();
    Expect(';');
    Emit(Op::kEnd);
    // The step comes before the body in the code, as in the source, because there is one pass. The
    // body therefore jumps back to the step, and the step jumps to the for word to test the
    // condition again.
    std::uint32_t step = Here();
    if (Code() != ')') {
      Expression();
      Emit(Op::kPop);
    }
    Expect(')');
    Emit(Op::kJump);
    EmitWord(loop);
    Patch(bodySlot, Here());
    Statement();
    Emit(Op::kJump);
    EmitWord(step);
    Patch(exitSlot, Here());
  }

  void ExpressionStatement() {
    Expression();
    if (Code() == ',') {
      Take();
      Expression();
      Emit(Op::kMakeVector);
    }
    Expect(';');
    Emit(Op::kPop);
  }

  // ---- expressions ----

  void Expression() { Binary(8); }

  // Operators of levels up to maxLevel, grouping from the left.
  void Binary(int maxLevel) {
    Unary();
    for (;;) {
      Op op{};
      int level = BinaryLevel(Code(), &op);
      if (level == 0 || level > maxLevel) return;
      Take();
      // The right operand takes only tighter operators, which makes equal levels group from the
      // left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64. Both operands are emitted before the operator, for
      // the logical ones too, so both sides are evaluated.
      Binary(level - 1);
      Emit(op);
    }
  }

  // Prefix operators apply to the operand after them together with any bit operator
  // that follows it; `|` and `&` take the single operand before them and everything
  // after them up to the end of the enclosing expression.
  void Unary() {
    Nest nest(*this);
    int code = Code();
    if (code == '-' || code == '+' || code == '!') {
      Take();
      // The sign is applied before the caller looks for a binary operator, so -2 ^ 2 is (-2) ^ 2 =
      // 4.
      Unary();
      if (code == '-') Emit(Op::kNegate);
      if (code == '!') Emit(Op::kNot);
      return;
    }
    Primary();
    while (Code() == '|' || Code() == '&') {
      Op op = Take().code == '|' ? Op::kBitOr : Op::kBitAnd;
      // Restarting at the loosest level takes in everything that follows: 1 | 4 + 1 is 1 | 5 = 5,
      // and a | b & c is a | (b & c).
      Binary(8);
      Emit(op);
    }
  }

  void Primary() {
    // This refers to the parser's current token, so its fields are good only until the next Take.
    const Token& t = Tok();
    switch (t.code) {
      case kRealLiteral:
      case kIntLiteral:
      case kStringLiteral: {
        MacroSymbol* literal = Take().symbol;
        Emit(Op::kPushLiteral);
        EmitWord(script_.SymbolOperand(literal));
        return;
      }
      case '(':
        Take();
        Expression();
        // Two expressions in parentheses make a vector. A third is a syntax error, because ")"
        // must follow the second.
        if (Code() == ',') {
          Take();
          Expression();
          Emit(Op::kMakeVector);
        }
        Expect(')');
        return;
      case kBuiltin:
      case kUserFunction: Call(); return;
      case kNewName: macroRaiseError(kErrUnknownName, t.text);
      case kLabel: macroRaiseError(kErrLabelAsValue, t.symbol->name);
      default:
        if (!IsVariableKind(t.code)) SyntaxError();
        Designator();
        return;
    }
  }

  // Arguments are emitted in source order, which leaves the last one on top of the stack. Commas
  // separate arguments here, so a vector written as a pair needs parentheses of its own.
  void Call() {
    Token callee = Take();
    Expect('(');
    std::uint32_t count = 0;
    if (Code() != ')') {
      for (;;) {
        Expression();
        ++count;
        if (Code() != ',') break;
        Take();
      }
    }
    Expect(')');
    Emit(callee.code == kBuiltin ? Op::kCallBuiltin : Op::kCallFunction);
    EmitWord(count);
    EmitWord(script_.SymbolOperand(callee.symbol));
  }

  void IndexCode() {
    Take();  // '['
    Expression();
    Expect(']');
  }

  // A variable name with what may follow it: a member path, an index, and then an
  // assignment, a compound assignment or nothing (a value).
  void Designator() {
    MacroSymbol* symbol = Take().symbol;
    const int kind = symbol->kind;
    Form form = Form::kScalar;
    MemberDesc member;  // the whole record unless a path follows
    if (IsArrayKind(kind)) {
      form = Form::kWholeArray;
      if (Code() == '[') {
        // The index code is emitted before PushName runs, so on the stack the index lies below the
        // member and the symbol.
        IndexCode();
        form = Form::kIndexed;
        if (IsRecordArrayKind(kind) && Code() == kMemberPath) {
          member = Take().member;
          form = Form::kElementMember;
        }
      }
    } else if (IsRecordKind(kind)) {
      form = Form::kRecord;
      if (Code() == kMemberPath) {
        member = Take().member;
        form = Form::kMember;
        if (Code() == '[' && (kind == kVarStrAttr || kind == kVarEntity)) {
          IndexCode();
          form = Form::kMemberIndexed;
        }
      }
    } else if (kind == kVarString && Code() == '[') {
      IndexCode();
      form = Form::kIndexed;
    }

    // Compound assignment is accepted for these forms only; after an indexed name its operator
    // stays unread and the caller rejects it.
    const bool plainTarget = form == Form::kScalar || form == Form::kRecord || form == Form::kMember;
    Op compound{};
    if (Code() == '=' && form != Form::kWholeArray) {
      Take();
      PushName(form, symbol, member);
      std::uint32_t rhs = Here();
      // A full expression follows, which may itself be an assignment, so a = b = 3 assigns from
      // the right.
      Expression();
      if (plainTarget && IsWholeVectorArray(rhs)) {
        // The right side is exactly three words and the last is the whole-array word. It is
        // replaced by the array assignment, so no separate assign word follows.
        Patch(rhs + 2, static_cast<std::uint32_t>(Op::kAssignWholeVectorArray));
        return;
      }
      Emit(form == Form::kIndexed || form == Form::kMemberIndexed ? Op::kAssignElement : Op::kAssign);
      return;
    }
    if (plainTarget && CompoundOp(Code(), &compound)) {
      Take();
      PushName(form, symbol, member);
      // Level 5 stops before comparisons, so x += 2 > 1 compares the result of x += 2 with 1.
      Binary(5);
      Emit(compound);
      return;
    }
    PushName(form, symbol, member);
    switch (form) {
      case Form::kIndexed:
      case Form::kMemberIndexed: Emit(Op::kIndex); return;
      case Form::kWholeArray: Emit(Op::kWholeArray); return;
      default: Emit(Op::kLoad); return;
    }
  }

  void PushName(Form form, MacroSymbol* symbol, const MemberDesc& member) {
    if (form != Form::kScalar && form != Form::kIndexed && form != Form::kWholeArray) {
      // The member goes below the symbol. A whole record pushes its member too, in the default
      // state, so the record forms have the same stack shape.
      PushMember(member);
    }
    PushSymbol(symbol);
  }

  // True when the code from rhs on is exactly a vector array name used whole.
  bool IsWholeVectorArray(std::uint32_t rhs) const {
    const auto& code = script_.code;
    // The size test rules out longer expressions that merely begin with these words. The member
    // flag must be clear before the operand can index operandSymbols.
    if (code.size() != rhs + 3u || code[rhs] != static_cast<std::uint32_t>(Op::kPushSymbol) ||
        code[rhs + 2] != static_cast<std::uint32_t>(Op::kWholeArray) || (code[rhs + 1] & kMemberOperand) != 0) {
      return false;
    }
    return script_.operandSymbols[code[rhs + 1]]->kind == kVarVectorArray;
  }

  MacroScript& script_;
  GlobalLists lists_;
  // Declared after script_ and lists_, so both are initialised when the lexer is given *this.
  Lexer lexer_;
  Token current_;
  bool have_ = false;
  int depth_ = 0;
  MacroSymbol* function_ = nullptr;  // the function being defined
  std::size_t declaredBytes_ = 0;
};

}  // namespace

// An error leaves through macroRaiseError in the middle of the pass. The parser does not withdraw
// what it has already emitted or the globals it has already added.
void macroParse(std::string_view source, MacroScript& script, GlobalLists lists) {
  Parser parser(source, script, lists);
  parser.ParseScript();
}

}  // namespace orbcalc
