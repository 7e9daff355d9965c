/*
 * Interprets a script's p-code on a stack of values. macroExecute reads one instruction at a time
 * and hands it to a handler, which pops its operands and usually pushes one result. Variables
 * arrive as name, member and index cells; ResolveName turns these into a Place, which PlaceValue
 * reads and Store writes. Conditions run in a nested macroExecute up to their own end word, while
 * user-function calls stay in the same loop and keep what they must restore in calls_. Failures
 * are thrown as MacroError and leave the stack as it was at that point.
 */
#include "executor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "errors.h"
#include "numtext.h"
#include "qbase/cp932.h"

namespace orbcalc {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Keeps the low 32 bits, so integer results wrap around. Callers compute in 64 bits first:
// 2147483647 + 1 gives 2147483648 there and comes back as -2147483648, without signed overflow.
std::int32_t Wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Each record type has its own reference kind, which lets Store and Bind check a record's type by
// comparing kinds.
ValueKind RecordRefKind(RecordType type) {
  switch (type) {
    case RecordType::kVector: return ValueKind::kVectorRef;
    case RecordType::kStrAttr: return ValueKind::kStrAttrRef;
    case RecordType::kAttr: return ValueKind::kAttrRef;
    case RecordType::kPropData: return ValueKind::kPropDataRef;
    case RecordType::kDlgCtrl: return ValueKind::kDlgCtrlRef;
    case RecordType::kEntity: return ValueKind::kEntityRef;
    case RecordType::kSubEntity: return ValueKind::kSubEntityRef;
    case RecordType::kEntHndl: return ValueKind::kEntHndlRef;
    case RecordType::kFindHndl: return ValueKind::kFindHndlRef;
  }
  return ValueKind::kEmpty;
}

// The text an entity record shows: texts and dimensions (kinds 10 to 24 but 21)
// keep it in their strAttr, the other kinds in their file name.
std::pair<std::byte*, std::uint32_t> EntityText(std::byte* record) {
  // The kind is read afresh on each call, because a script may change it and so switch the entity
  // to its other text. For this reason ResolveName leaves an entity's text unresolved until it is
  // read or written.
  std::int32_t kind = LoadInt(record);
  if (kind >= 10 && kind <= 24 && kind != 21) {
    return {record + kEntityAttrTextOffset, static_cast<std::uint32_t>(kStrAttrTextSize)};
  }
  return {record + kEntityFileNameOffset, static_cast<std::uint32_t>(kEntityFileNameSize)};
}

void CopyText(std::byte* buffer, std::uint32_t capacity, std::string_view text) {
  if (capacity == 0) return;
  std::string copy(text);  // the source may overlap the buffer
  qbase::CopyCut(reinterpret_cast<char*>(buffer), capacity, copy);
}

// Truth of an operand of && and ||: numbers and strings only.
std::optional<bool> LogicalTruth(const MacroValue& v) {
  // A NaN counts as true because it differs from 0, and the string "0" is true because it is not
  // empty. An empty optional lets Comparison report the operand as an error, while IsTrue takes it
  // as true.
  if (auto n = macroFetchNumber(v)) return n->AsReal() != 0;
  if (v.kind == ValueKind::kString) return !TextOf(v).empty();
  return std::nullopt;
}

// Truth of a condition: any other value (a vector, a record) is true.
bool IsTrue(const MacroValue& v) { return LogicalTruth(v).value_or(true); }

// A value that stays valid after the call that produced it returns: references
// into the call's parameter temporaries are read through.
MacroValue Detach(const MacroValue& v) {
  // Only integers, reals, vectors and memory handles need this, since Bind may have put them in
  // the call's temporaries and left a reference there. Strings and the other records always refer
  // to storage outside the temporaries, and a file handle is already held by value.
  switch (v.kind) {
    case ValueKind::kIntRef: return MacroValue::Int(LoadInt(v.ptr));
    case ValueKind::kRealRef: return MacroValue::Real(LoadDouble(v.ptr));
    case ValueKind::kVectorRef: return MacroValue::Vector(LoadDouble(v.ptr), LoadDouble(v.ptr + 8));
    case ValueKind::kMemHndlRef: {
      MacroValue out;
      out.kind = ValueKind::kMemHndlValue;
      std::memcpy(&out.handle, v.ptr, sizeof out.handle);
      return out;
    }
    default: return v;
  }
}

}  // namespace

// Where a name designates storage, resolved from the cells of a pushed name.
struct Executor::Place {
  // kNone stands for a cell that designates no usable storage; the caller chooses the error, since
  // reading and assigning report different codes.
  enum Kind { kNone, kReal, kInt, kString, kVector, kRecord, kMemHndl, kFileHndl, kEntityText };
  Kind kind = kNone;
  // For kEntityText this is the start of the entity record, not of its text.
  std::byte* ptr = nullptr;
  // Set for kString only.
  std::uint32_t capacity = 0;
  RecordType record = RecordType::kVector;
  // Stays set when a name resolves to kNone, so that the error can show it; null when the cell was
  // no name.
  const MacroSymbol* symbol = nullptr;
};

// A user-function call in progress: what to restore when it returns, and the
// storage of the arguments that were computed values rather than variables.
struct Executor::CallRecord {
  // Loops open at the moment of the call; going back to this number drops those the function left
  // by returning from inside them.
  int loopCount = 0;
  MacroSymbol* function = nullptr;
  // Storage pointer and count of each parameter, in the order of function->params.
  std::vector<std::pair<std::byte*, std::uint32_t>> savedBindings;
  std::unique_ptr<std::byte[]> temporaries;  // 16 bytes per parameter
};

Executor::Executor(const MacroScript& script) : script_(script) {}
// Defined here because destroying calls_ needs the complete CallRecord.
Executor::~Executor() = default;

MacroValue Executor::LastRemoved() const {
  // Pop lowers top_ without clearing the cell, so the value removed last still lies just above the
  // top until the next push overwrites it. This is how a finished script yields its result.
  return top_ + 1 < kStackCells ? cells_[static_cast<std::size_t>(top_ + 1)] : MacroValue();
}

MacroValue Executor::Pop() {
  // top_ 0 means empty: Push raises top_ before writing, so the first value goes into cell 1 and
  // cell 0 is never filled.
  if (top_ == 0) macroRaiseError(kErrStackEmpty);
  return cells_[static_cast<std::size_t>(top_--)];
}

void Executor::Push(const MacroValue& v) {
  if (top_ + 1 >= kStackCells) macroRaiseError(kErrMemory, "value stack full");
  cells_[static_cast<std::size_t>(++top_)] = v;
}

// All reads of the code pass this check, so a wrong address ends the run with an error instead of
// reading outside the code.
std::uint32_t Executor::Operand(std::uint32_t pos) const {
  if (pos >= script_.code.size()) macroRaiseError(kErrMemory, "code ends inside an instruction");
  return script_.code[pos];
}

MacroSymbol* Executor::SymbolAt(std::uint32_t pos) const {
  std::uint32_t index = Operand(pos);
  if (index >= script_.operandSymbols.size()) macroRaiseError(kErrMemory, "bad operand");
  return script_.operandSymbols[index];
}

// count is the number of elements, or a text's capacity, so 5 admits the indexes 0 to 4. The array
// is passed only to name it in the error.
std::int32_t Executor::PopIndex(const MacroSymbol& array, std::uint32_t count) {
  auto index = macroFetchInt(Pop());
  if (!index) macroRaiseError(kErrIndexNotInteger, array.name);
  if (*index < 0 || static_cast<std::uint32_t>(*index) >= count) macroRaiseError(kErrIndexRange, array.name);
  return *index;
}

// Takes the name from the top of the stack, then for a record variable the member cell below it,
// and for a record array the index below that; the code must therefore push index, member, name in
// this order. With index 2, a record size of 16 and a member offset of 8, the place lies 2 * 16 +
// 8 = 40 bytes into the array's data.
Executor::Place Executor::ResolveName() {
  MacroValue name = Pop();
  Place p;
  if (name.kind != ValueKind::kName) return p;
  MacroSymbol* s = name.symbol;
  p.symbol = s;
  const int kind = s->kind;
  // A variable without storage, or a parameter that no call has bound, resolves to kNone. The
  // range test relies on the variable kinds from kVarReal to kVarFindHndl being numbered without
  // foreign kinds between them.
  if (kind >= kVarReal && kind <= kVarFindHndl && s->data == nullptr) return p;
  if ((kind == kParamInt || kind == kParamReal) && s->data == nullptr) return p;
  p.ptr = s->data;
  switch (kind) {
    case kVarReal:
    case kParamReal: p.kind = Place::kReal; return p;
    case kVarInt:
    case kParamInt: p.kind = Place::kInt; return p;
    case kVarString:
      p.kind = Place::kString;
      p.capacity = s->count;
      return p;
    case kVarEntHndl:
      p.kind = Place::kRecord;
      p.record = RecordType::kEntHndl;
      return p;
    case kVarFindHndl:
      p.kind = Place::kRecord;
      p.record = RecordType::kFindHndl;
      return p;
    case kVarMemHndl: p.kind = Place::kMemHndl; return p;
    case kVarFileHndl: p.kind = Place::kFileHndl; return p;
    default: break;
  }
  auto type = RecordTypeOfKind(kind);
  // Arrays of plain numbers leave here with kNone, before any further cell is popped; their
  // elements are reached through Index and AssignElement.
  if (!type || (IsArrayKind(kind) && !IsRecordArrayKind(kind))) return p;
  MacroValue memberCell = Pop();
  if (memberCell.kind != ValueKind::kMember) macroRaiseError(kErrLeftOperand, s->name);
  const MemberDesc& m = *memberCell.member;
  if (IsRecordArrayKind(kind)) {
    std::int32_t i = PopIndex(*s, s->count);
    p.ptr += static_cast<std::size_t>(i) * RecordSize(*type);
  }
  switch (m.kind) {
    case MemberKind::kWhole:
      // A whole vector becomes kVector rather than kRecord, so that Store also accepts a computed
      // vector, which has no record in memory to copy from.
      p.kind = *type == RecordType::kVector ? Place::kVector : Place::kRecord;
      p.record = *type;
      return p;
    case MemberKind::kInt: p.kind = Place::kInt; break;
    case MemberKind::kReal: p.kind = Place::kReal; break;
    case MemberKind::kVector: p.kind = Place::kVector; break;
    case MemberKind::kStrAttr:
      p.kind = Place::kRecord;
      p.record = RecordType::kStrAttr;
      break;
    case MemberKind::kText:
      p.kind = Place::kString;
      p.capacity = m.capacity;
      break;
    case MemberKind::kEntityText: p.kind = Place::kEntityText; return p;  // chosen when used
  }
  p.ptr += m.offset;
  return p;
}

// Apart from file handles, the result is a reference and not a copy. A value loaded before an
// assignment to the same variable but used after it therefore reads as the newly assigned one.
MacroValue Executor::PlaceValue(const Place& p) const {
  switch (p.kind) {
    case Place::kReal: return MacroValue::Ref(ValueKind::kRealRef, p.ptr);
    case Place::kInt: return MacroValue::Ref(ValueKind::kIntRef, p.ptr);
    case Place::kString: return MacroValue::Ref(ValueKind::kString, p.ptr, p.capacity);
    case Place::kVector: return MacroValue::Ref(ValueKind::kVectorRef, p.ptr);
    case Place::kRecord: return MacroValue::Ref(RecordRefKind(p.record), p.ptr);
    case Place::kMemHndl: return MacroValue::Ref(ValueKind::kMemHndlRef, p.ptr);
    case Place::kFileHndl: {
      MacroValue v;
      v.kind = ValueKind::kFileHndlValue;
      std::memcpy(&v.handle, p.ptr, sizeof v.handle);
      return v;
    }
    case Place::kEntityText: {
      auto [text, capacity] = EntityText(p.ptr);
      return MacroValue::Ref(ValueKind::kString, text, capacity);
    }
    case Place::kNone: break;
  }
  return MacroValue();
}

// Checks the value's kind before it writes, so a refused value leaves the variable unchanged.
// Numbers convert to the target's type; strings, records and handles must match it.
void Executor::Store(const Place& p, const MacroValue& v) {
  auto wrong = [&]() { macroRaiseError(kErrValueKind, p.symbol->name); };
  switch (p.kind) {
    case Place::kReal: {
      auto n = macroFetchNumber(v);
      if (!n) wrong();
      StoreDouble(p.ptr, n->AsReal());
      return;
    }
    case Place::kInt: {
      auto n = macroFetchNumber(v);
      if (!n) wrong();
      StoreInt(p.ptr, n->isInt ? n->integer : TruncToInt(n->real));
      return;
    }
    case Place::kString:
      if (v.kind != ValueKind::kString) wrong();
      CopyText(p.ptr, p.capacity, TextOf(v));
      return;
    case Place::kEntityText: {
      if (v.kind != ValueKind::kString) wrong();
      auto [text, capacity] = EntityText(p.ptr);
      CopyText(text, capacity, TextOf(v));
      return;
    }
    case Place::kVector: {
      // Both coordinates are fetched before either is written, so a vector can be assigned to
      // itself.
      auto xy = FetchVector(v);
      if (!xy) wrong();
      StoreDouble(p.ptr, xy->first);
      StoreDouble(p.ptr + 8, xy->second);
      return;
    }
    case Place::kRecord:
      if (v.kind != RecordRefKind(p.record)) wrong();
      // memmove, because source and target can be the same record.
      std::memmove(p.ptr, v.ptr, RecordSize(p.record));
      return;
    case Place::kMemHndl:
      // A handle comes as a reference when loaded from a variable and as a plain value when a
      // function returned it, since Detach reads it through.
      if (v.kind == ValueKind::kMemHndlRef) {
        std::memmove(p.ptr, v.ptr, sizeof(std::int64_t));
      } else if (v.kind == ValueKind::kMemHndlValue) {
        std::memcpy(p.ptr, &v.handle, sizeof v.handle);
      } else {
        wrong();
      }
      return;
    case Place::kFileHndl:
      if (v.kind != ValueKind::kFileHndlValue) wrong();
      std::memcpy(p.ptr, &v.handle, sizeof v.handle);
      return;
    case Place::kNone: break;
  }
  macroRaiseError(kErrLeftOperand, p.symbol ? p.symbol->name : std::string());
}

void Executor::Load() {
  // Copied before ResolveName pops it, so that the error can name the variable. On an empty stack
  // this reads the unused cell 0, and the Pop inside ResolveName then raises the error.
  MacroValue top = cells_[static_cast<std::size_t>(top_)];
  Place p = ResolveName();
  if (p.kind == Place::kNone) {
    macroRaiseError(kErrNoValue, top.kind == ValueKind::kName ? top.symbol->name : std::string());
  }
  Push(PlaceValue(p));
}

// Expects the array's name on top and the index below it; for a strAttr or entity variable, the
// member cell stands between the two and must select the text.
void Executor::Index() {
  MacroValue arrayCell = Pop();
  if (arrayCell.kind != ValueKind::kName) macroRaiseError(kErrLeftOperand);
  MacroSymbol& s = *arrayCell.symbol;
  if (s.data == nullptr) macroRaiseError(kErrLeftOperand, s.name);
  if (s.kind == kVarStrAttr || s.kind == kVarEntity) {
    MacroValue memberCell = Pop();
    if (memberCell.kind != ValueKind::kMember) macroRaiseError(kErrLeftOperand, s.name);
    std::byte* text = nullptr;
    std::uint32_t capacity = 0;
    if (s.kind == kVarStrAttr && memberCell.member->kind == MemberKind::kText) {
      text = s.data + memberCell.member->offset;
      capacity = memberCell.member->capacity;
    } else if (s.kind == kVarEntity && memberCell.member->kind == MemberKind::kEntityText) {
      std::tie(text, capacity) = EntityText(s.data);
    } else {
      macroRaiseError(kErrLeftOperand, s.name);
    }
    // The bound is the text's capacity, not its current length, so bytes behind the end of the
    // text can be read too.
    std::int32_t i = PopIndex(s, capacity);
    // Characters of a record's text are signed integers, while those of a string variable below
    // are unsigned kChar values: the byte 0x82 gives -126 here and 130 there.
    Push(MacroValue::Int(static_cast<signed char>(text[i])));
    return;
  }
  std::uint32_t count = s.count;
  std::int32_t i = PopIndex(s, count);
  std::byte* element = s.data + static_cast<std::size_t>(i) * ElementSize(s.kind);
  switch (s.kind) {
    case kVarString: {
      MacroValue c;
      c.kind = ValueKind::kChar;
      c.integer = static_cast<unsigned char>(*element);
      Push(c);
      return;
    }
    // Numbers and records are pushed as references into the array, so no element is copied.
    case kVarRealArray: Push(MacroValue::Ref(ValueKind::kRealRef, element)); return;
    case kVarIntArray: Push(MacroValue::Ref(ValueKind::kIntRef, element)); return;
    default: {
      auto type = RecordTypeOfKind(s.kind);
      if (!type || !IsRecordArrayKind(s.kind)) macroRaiseError(kErrLeftOperand, s.name);
      Push(MacroValue::Ref(RecordRefKind(*type), element));
      return;
    }
  }
}

// Turns an array's name into one value: a reference to its first element that also carries the
// element count. Dialog control arrays get a kind of their own instead of their record's reference
// kind.
void Executor::WholeArray() {
  MacroValue arrayCell = Pop();
  if (arrayCell.kind != ValueKind::kName || !IsArrayKind(arrayCell.symbol->kind)) {
    macroRaiseError(kErrNoValue);
  }
  const MacroSymbol& s = *arrayCell.symbol;
  // The value designates the first element; a zero-length array has none.
  if (s.count == 0) macroRaiseError(kErrIndexRange, s.name);
  ValueKind kind = ValueKind::kEmpty;
  switch (s.kind) {
    case kVarRealArray: kind = ValueKind::kRealRef; break;
    case kVarIntArray: kind = ValueKind::kIntRef; break;
    case kVarDlgCtrlArray: kind = ValueKind::kDlgCtrlArray; break;
    default: kind = RecordRefKind(*RecordTypeOfKind(s.kind)); break;
  }
  Push(MacroValue::Ref(kind, s.data, s.count));
}

void Executor::Assign() {
  MacroValue v = Pop();
  MacroValue top = cells_[static_cast<std::size_t>(top_)];
  Place p = ResolveName();
  if (p.kind == Place::kNone) {
    macroRaiseError(kErrLeftOperand, top.kind == ValueKind::kName ? top.symbol->name : std::string());
  }
  Store(p, v);
  // The value of an assignment is the right-hand value as it was, not what was stored. When a real
  // goes into an integer variable, an enclosing assignment still receives the real.
  Push(v);
}

// Pops the value, the array's name, a member cell for a strAttr, and the index. What it pushes is
// the whole string or array, not the element just written.
void Executor::AssignElement() {
  MacroValue v = Pop();
  MacroValue arrayCell = Pop();
  if (arrayCell.kind != ValueKind::kName) macroRaiseError(kErrLeftOperand);
  MacroSymbol& s = *arrayCell.symbol;
  if (s.data == nullptr) macroRaiseError(kErrLeftOperand, s.name);
  // Stores the low 8 bits of a number as one character: 321 is stored as 65. Text is refused as a
  // value even when it is one character long.
  auto character = [&](std::byte* at) {
    auto n = macroFetchNumber(v);
    if (!n) macroRaiseError(kErrValueKind, s.name);
    *at = static_cast<std::byte>(n->isInt ? n->integer : TruncToInt(n->real));
  };
  if (s.kind == kVarStrAttr || s.kind == kVarEntity) {
    MacroValue memberCell = Pop();
    // An entity takes this branch only to be refused: its text can be read by index but not
    // written by index.
    if (memberCell.kind != ValueKind::kMember || s.kind != kVarStrAttr ||
        memberCell.member->kind != MemberKind::kText) {
      macroRaiseError(kErrLeftOperand, s.name);
    }
    std::byte* text = s.data + memberCell.member->offset;
    std::int32_t i = PopIndex(s, memberCell.member->capacity);
    character(text + i);
    Push(MacroValue::Ref(ValueKind::kString, text, memberCell.member->capacity));
    return;
  }
  std::int32_t i = PopIndex(s, s.count);
  std::byte* element = s.data + static_cast<std::size_t>(i) * ElementSize(s.kind);
  switch (s.kind) {
    case kVarString:
      character(element);
      Push(MacroValue::Ref(ValueKind::kString, s.data, s.count));
      return;
    case kVarRealArray: {
      auto n = macroFetchNumber(v);
      if (!n) macroRaiseError(kErrValueKind, s.name);
      StoreDouble(element, n->AsReal());
      break;
    }
    case kVarIntArray: {
      auto n = macroFetchNumber(v);
      if (!n) macroRaiseError(kErrValueKind, s.name);
      StoreInt(element, n->isInt ? n->integer : TruncToInt(n->real));
      break;
    }
    case kVarVectorArray: {
      auto xy = FetchVector(v);
      if (!xy) macroRaiseError(kErrValueKind, s.name);
      StoreDouble(element, xy->first);
      StoreDouble(element + 8, xy->second);
      break;
    }
    case kVarPropDataArray:
      // Property data is the only record besides vectors that can be assigned to an array element;
      // the other record arrays end in the default case.
      if (v.kind != ValueKind::kPropDataRef) macroRaiseError(kErrValueKind, s.name);
      std::memmove(element, v.ptr, kPropDataSize);
      break;
    default: macroRaiseError(kErrLeftOperand, s.name);
  }
  // The name goes back on the stack because WholeArray pops it. Its zero-length error cannot occur
  // here, since PopIndex has already accepted an index.
  Push(arrayCell);
  WholeArray();
}

void Executor::AssignWholeVectorArray() {
  Pop();  // the vector array: nothing is stored
  MacroValue top = cells_[static_cast<std::size_t>(top_)];
  Place p = ResolveName();
  // Only a whole entity record is accepted as the target, and a reference to it becomes the value
  // of the expression.
  if (p.kind != Place::kRecord || p.record != RecordType::kEntity) {
    macroRaiseError(kErrLeftOperand, top.kind == ValueKind::kName ? top.symbol->name : std::string());
  }
  Push(PlaceValue(p));
}

// The right operand was pushed last and comes off first; it is also checked first, so two bad
// operands are reported as a bad right one.
void Executor::Arithmetic(Op op) {
  MacroValue right = Pop();
  MacroValue left = Pop();
  // These three work on integers only; a remainder takes the sign of the left operand, so -7 and 3
  // give -1.
  if (op == Op::kRemainder || op == Op::kBitOr || op == Op::kBitAnd) {
    auto r = macroFetchInt(right);
    if (!r) macroRaiseError(kErrRightOperand);
    auto l = macroFetchInt(left);
    if (!l) macroRaiseError(kErrLeftOperand);
    if (op == Op::kBitOr) {
      Push(MacroValue::Int(*l | *r));
      return;
    }
    if (op == Op::kBitAnd) {
      Push(MacroValue::Int(*l & *r));
      return;
    }
    // The remainder of the lowest integer by -1 is the processor's overflow trap.
    if (*r == 0 || (*l == kIntMin && *r == -1)) macroRaiseError(kErrDivideByZero);
    Push(MacroValue::Int(*l % *r));
    return;
  }
  auto r = macroFetchNumber(right);
  if (!r) macroRaiseError(op == Op::kSlopeAngle ? kErrNotNumeric : kErrRightOperand);
  auto l = macroFetchNumber(left);
  if (!l) macroRaiseError(op == Op::kSlopeAngle ? kErrNotNumeric : kErrLeftOperand);
  // Sums, differences and products stay integers only if both operands are integers; one real
  // operand makes the result real.
  const bool integers = l->isInt && r->isInt;
  const double a = l->AsReal();
  const double b = r->AsReal();
  switch (op) {
    case Op::kAdd:
      Push(integers ? MacroValue::Int(Wrap(std::int64_t{l->integer} + r->integer)) : MacroValue::Real(a + b));
      return;
    case Op::kSubtract:
      Push(integers ? MacroValue::Int(Wrap(std::int64_t{l->integer} - r->integer)) : MacroValue::Real(a - b));
      return;
    case Op::kMultiply:
      Push(integers ? MacroValue::Int(Wrap(std::int64_t{l->integer} * r->integer)) : MacroValue::Real(a * b));
      return;
    case Op::kDivide:
      // The quotient is real even for two integers, so 7 / 2 gives 3.5; Compound divides an
      // integer variable differently. A real -0.0 also counts as zero here.
      if (b == 0) macroRaiseError(kErrDivideByZero);
      Push(MacroValue::Real(a / b));
      return;
    case Op::kPower: Push(MacroValue::Real(std::pow(a, b))); return;
    // Angle in degrees of a line that runs a across and b up, between -90 and 90. Opposite
    // directions give the same angle: 1 and 1 give 45, and so do -1 and -1. The case a == 0 is
    // handled apart because b / a would divide by zero; with both 0 the result is a NaN.
    case Op::kSlopeAngle: {
      double angle;
      if (a == 0) {
        angle = b > 0 ? 90.0 : (b < 0 ? -90.0 : std::numeric_limits<double>::quiet_NaN());
      } else {
        angle = std::atan(b / a) * kDegreesPerRadian;
      }
      Push(MacroValue::Real(angle));
      return;
    }
    default: macroRaiseError(kErrLeftOperand);
  }
}

void Executor::Comparison(Op op) {
  MacroValue right = Pop();
  MacroValue left = Pop();
  // Both operands have been computed before this instruction runs, so an assignment or call in the
  // right one takes effect even when the left one already decides the result.
  if (op == Op::kLogicalAnd || op == Op::kLogicalOr) {
    auto l = LogicalTruth(left);
    if (!l) macroRaiseError(kErrLeftOperand);
    auto r = LogicalTruth(right);
    if (!r) macroRaiseError(kErrRightOperand);
    Push(MacroValue::Int(op == Op::kLogicalAnd ? (*l && *r) : (*l || *r)));
    return;
  }
  auto l = macroFetchNumber(left);
  if (!l) macroRaiseError(kErrLeftOperand);
  auto r = macroFetchNumber(right);
  if (!r) macroRaiseError(kErrRightOperand);
  // Every 32-bit integer is exact as a double, so comparing mixed operands loses nothing. With a
  // NaN only kNotEqual gives 1.
  const double a = l->AsReal();
  const double b = r->AsReal();
  bool result = false;
  switch (op) {
    case Op::kGreater: result = a > b; break;
    case Op::kLess: result = a < b; break;
    case Op::kEqual: result = a == b; break;
    case Op::kNotEqual: result = a != b; break;
    case Op::kGreaterEqual: result = a >= b; break;
    case Op::kLessEqual: result = a <= b; break;
    default: break;
  }
  Push(MacroValue::Int(result ? 1 : 0));
}

// Changes a variable in place and pushes a reference to it. The target must be a plain real or
// integer variable or parameter; elements of arrays and members of records are refused.
void Executor::Compound(Op op) {
  MacroValue value = Pop();
  MacroValue target = Pop();
  if (target.kind != ValueKind::kName) macroRaiseError(kErrLeftOperand);
  MacroSymbol& s = *target.symbol;
  const bool isReal = s.kind == kVarReal || s.kind == kParamReal;
  const bool isInt = s.kind == kVarInt || s.kind == kParamInt;
  if ((!isReal && !isInt) || s.data == nullptr) macroRaiseError(kErrLeftOperand, s.name);
  if (op == Op::kRemainderBy) {
    if (isReal) macroRaiseError(kErrLeftOperand, s.name);
    auto v = macroFetchInt(value);
    if (!v) macroRaiseError(kErrRightOperand, s.name);
    std::int32_t t = LoadInt(s.data);
    if (*v == 0 || (t == kIntMin && *v == -1)) macroRaiseError(kErrDivideByZero, s.name);
    StoreInt(s.data, t % *v);
    Push(MacroValue::Ref(ValueKind::kIntRef, s.data));
    return;
  }
  auto n = macroFetchNumber(value);
  if (!n) macroRaiseError(kErrRightOperand, s.name);
  if (isReal) {
    double t = LoadDouble(s.data);
    const double v = n->AsReal();
    switch (op) {
      case Op::kAddTo: t += v; break;
      case Op::kSubtractFrom: t -= v; break;
      case Op::kMultiplyBy: t *= v; break;
      default: t /= v; break;  // by 0: an infinite or undefined real, not an error
    }
    StoreDouble(s.data, t);
    Push(MacroValue::Ref(ValueKind::kRealRef, s.data));
    return;
  }
  const std::int64_t t = LoadInt(s.data);
  // A real operand is made an integer before the operation, not the result after it: 4 multiplied
  // by 2.5 uses 2 and gives 8, not 10.
  const std::int32_t v = n->isInt ? n->integer : TruncToInt(n->real);
  std::int32_t result = 0;
  switch (op) {
    case Op::kAddTo: result = Wrap(t + v); break;
    case Op::kSubtractFrom: result = Wrap(t - v); break;
    case Op::kMultiplyBy: result = Wrap(t * v); break;
    default:
      if (v == 0 || (t == kIntMin && v == -1)) macroRaiseError(kErrDivideByZero, s.name);
      // Integer division drops the fraction toward zero, so a variable holding 7 divided by 2
      // becomes 3.
      result = static_cast<std::int32_t>(t / v);
      break;
  }
  StoreInt(s.data, result);
  Push(MacroValue::Ref(ValueKind::kIntRef, s.data));
}

// Both operations keep the operand's type: the logical not of 0.0 is the real 1.0. Negating the
// lowest integer wraps back to itself.
void Executor::Negate(bool logicalNot) {
  auto n = macroFetchNumber(Pop());
  if (!n) macroRaiseError(kErrNotNumeric);
  if (logicalNot) {
    Push(n->isInt ? MacroValue::Int(n->integer == 0 ? 1 : 0) : MacroValue::Real(n->real == 0 ? 1.0 : 0.0));
  } else {
    Push(n->isInt ? MacroValue::Int(Wrap(-std::int64_t{n->integer})) : MacroValue::Real(-n->real));
  }
}

void Executor::MakeVector() {
  // y comes off first because x was pushed before it.
  auto y = macroFetchNumber(Pop());
  if (!y) macroRaiseError(kErrNotNumeric);
  auto x = macroFetchNumber(Pop());
  if (!x) macroRaiseError(kErrNotNumeric);
  Push(MacroValue::Vector(x->AsReal(), y->AsReal()));
}

bool Executor::Condition(std::uint32_t start) {
  // Without this test an empty condition would leave no value, and the Pop below would take one
  // that belongs to the surrounding code.
  if (Operand(start) == static_cast<std::uint32_t>(Op::kEnd)) return true;  // empty: true
  macroExecute(start);
  return IsTrue(Pop());
}

// A loop's instruction runs again before each pass, so the loop is recorded only when it is not
// already the innermost one. It is identified by the position of that instruction, where kBreak
// and kContinue also find its addresses.
void Executor::EnterLoop(std::uint32_t pos) {
  if (loopCount_ > 0 && loops_[static_cast<std::size_t>(loopCount_ - 1)] == pos) return;
  if (loopCount_ >= kMaxLoops) macroRaiseError(kErrMemory, "more than 10 nested loops");
  loops_[static_cast<std::size_t>(loopCount_++)] = pos;
}

// Only the number of arguments is checked here; they stay on the stack, and the routine receives
// the executor to reach them.
void Executor::CallBuiltin(std::uint32_t pos) {
  std::uint32_t count = Operand(pos + 1);
  const MacroSymbol& builtin = *SymbolAt(pos + 2);
  if (count < builtin.count) macroRaiseError(kErrTooFewArguments, builtin.name);
  if (count > builtin.count) macroRaiseError(kErrTooManyArguments, builtin.name);
  builtin.routine(*this, builtin);
}

// Binds the arguments to the function's parameters, pushes a frame cell with the return address
// and gives back the address of the body, where macroExecute goes on. Return undoes these steps in
// reverse.
std::uint32_t Executor::CallFunction(std::uint32_t pos) {
  std::uint32_t count = Operand(pos + 1);
  MacroSymbol& function = *SymbolAt(pos + 2);
  if (count < function.count) macroRaiseError(kErrTooFewArguments, function.name);
  if (count > function.count) macroRaiseError(kErrTooManyArguments, function.name);
  if (calls_.size() >= kMaxCalls) macroRaiseError(kErrMemory, "more than 255 nested calls");
  CallRecord call;
  call.loopCount = loopCount_;
  call.function = &function;
  // 16 bytes are enough for the largest computed argument, a vector of two doubles.
  call.temporaries = std::make_unique<std::byte[]>(16 * (count + 1));
  // A nested call of the same function rebinds its parameters; the bindings saved here
  // come back on return, so that each call keeps its own (a recursive function reads its
  // own arguments again after the inner call has returned).
  for (MacroSymbol* p : function.params) call.savedBindings.emplace_back(p->data, p->count);
  // The last argument is on top of the stack, so parameters are bound from last to first, each
  // with its own 16 bytes of temporaries.
  for (std::uint32_t i = count; i-- > 0;) {
    Bind(*function.params[i], Pop(), call.temporaries.get() + 16 * i);
  }
  // Moving the record does not move the heap block of temporaries, so the parameter pointers that
  // Bind has just set remain valid.
  calls_.push_back(std::move(call));
  MacroValue frame;
  frame.kind = ValueKind::kFrame;
  // A call takes three words: the instruction, the argument count and the symbol. A call at 40
  // returns to 43.
  frame.address = pos + 3;
  Push(frame);
  return function.address;
}

// Binds a parameter to its argument: variables by reference, computed values
// through the call's own temporary.
void Executor::Bind(MacroSymbol& param, const MacroValue& arg, std::byte* temporary) {
  auto wrong = [&]() { macroRaiseError(kErrValueKind, param.name); };
  switch (param.kind) {
    case kParamInt:
      // Only a variable of exactly the parameter's type is shared with the caller. A real variable
      // given to an integer parameter is converted into the temporary, so assignments in the
      // function do not reach it.
      if (arg.kind == ValueKind::kIntRef) {
        param.data = arg.ptr;
      } else if (auto n = macroFetchNumber(arg)) {
        StoreInt(temporary, n->isInt ? n->integer : TruncToInt(n->real));
        param.data = temporary;
      } else {
        wrong();
      }
      return;
    case kParamReal:
      if (arg.kind == ValueKind::kRealRef) {
        param.data = arg.ptr;
      } else if (auto n = macroFetchNumber(arg)) {
        StoreDouble(temporary, n->AsReal());
        param.data = temporary;
      } else {
        wrong();
      }
      return;
    case kVarString:
      if (arg.kind != ValueKind::kString) wrong();
      param.data = arg.ptr;
      // The capacity comes along with the pointer, so a text stored through the parameter is cut
      // to the size of the caller's string.
      param.count = arg.count;
      return;
    case kVarVector:
      if (arg.kind == ValueKind::kVectorRef) {
        param.data = arg.ptr;
      } else if (arg.kind == ValueKind::kTempVector) {
        StoreDouble(temporary, arg.real);
        StoreDouble(temporary + 8, arg.y);
        param.data = temporary;
      } else {
        wrong();
      }
      return;
    case kVarMemHndl:
      if (arg.kind == ValueKind::kMemHndlRef) {
        param.data = arg.ptr;
      } else if (arg.kind == ValueKind::kMemHndlValue) {
        std::memcpy(temporary, &arg.handle, sizeof arg.handle);
        param.data = temporary;
      } else {
        wrong();
      }
      return;
    case kVarFileHndl:
      if (arg.kind != ValueKind::kFileHndlValue) wrong();
      std::memcpy(temporary, &arg.handle, sizeof arg.handle);
      param.data = temporary;
      return;
    case kVarEntHndl:
      if (arg.kind != ValueKind::kEntHndlRef) wrong();
      param.data = arg.ptr;
      return;
    case kVarFindHndl:
      if (arg.kind != ValueKind::kFindHndlRef) wrong();
      param.data = arg.ptr;
      return;
    default: {
      auto type = RecordTypeOfKind(param.kind);
      // Other records are bound by reference only and must be of the parameter's own type; no
      // conversion exists for them.
      if (!type || arg.kind != RecordRefKind(*type)) wrong();
      param.data = arg.ptr;
      return;
    }
  }
}

std::uint32_t Executor::Return(const MacroValue* result) {
  // The frame cell must be on top, so the body has to remove all its own values before returning;
  // any other cell here is an error.
  MacroValue frame = Pop();
  if (frame.kind != ValueKind::kFrame || calls_.empty()) {
    macroRaiseError(kErrStackEmpty, "return outside a function");
  }
  CallRecord& call = calls_.back();
  // Must come before pop_back, which frees the temporaries the result may refer to. A return
  // without a value yields the integer 1.
  MacroValue out = result != nullptr ? Detach(*result) : MacroValue::Int(1);
  loopCount_ = call.loopCount;
  for (std::size_t i = 0; i < call.function->params.size(); ++i) {
    call.function->params[i]->data = call.savedBindings[i].first;
    call.function->params[i]->count = call.savedBindings[i].second;
  }
  // Ends the life of call, so the loop count and the bindings have to be restored before this.
  calls_.pop_back();
  Push(out);
  return frame.address;
}

// Runs from start until the end word of this stretch of code, which closes either the script or
// one condition. Each condition adds a level of recursion on the machine stack, so the depth is
// limited; user functions add none.
void Executor::macroExecute(std::uint32_t start) {
  if (runDepth_ >= kMaxNestedRuns) macroRaiseError(kErrMemory, "conditions nested too deeply");
  ++runDepth_;
  // Lowers the depth on every way out, including a thrown error.
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{runDepth_};

  std::uint32_t pos = start;
  for (;;) {
    // The count is shared with nested runs, so conditions use up the same limit, and a script that
    // loops forever ends with an error.
    if (++steps_ > kMaxSteps) macroRaiseError(kErrMemory, "step limit reached");
    const Op op = static_cast<Op>(Operand(pos));
    switch (op) {
      case Op::kEnd: return;
      case Op::kGotoLabel: {
        const MacroSymbol& label = *SymbolAt(pos + 1);
        // Tested only when the jump is reached, so a script with a missing label runs normally as
        // long as it never gets to that goto.
        if (!label.placed) macroRaiseError(kErrLabelNotPlaced, label.name);
        pos = label.address;
        continue;
      }
      case Op::kJump: pos = Operand(pos + 1); continue;
      case Op::kBreak:
        if (loopCount_ == 0) macroRaiseError(kErrBreakOutside);
        // Word 2 of a loop instruction holds its exit address. The loop is dropped from the list
        // as well, because its instruction will not run again to do that.
        pos = Operand(loops_[static_cast<std::size_t>(--loopCount_)] + 2);
        continue;
      case Op::kContinue:
        if (loopCount_ == 0) macroRaiseError(kErrContinueOutside);
        // Goes back to the loop instruction itself, which tests the condition again; the loop
        // stays recorded.
        pos = loops_[static_cast<std::size_t>(loopCount_ - 1)];
        continue;
      case Op::kPushLiteral: {
        const MacroSymbol& literal = *SymbolAt(pos + 1);
        if (literal.kind == kRealLiteral) {
          Push(MacroValue::Real(literal.real));
        } else if (literal.kind == kIntLiteral) {
          Push(MacroValue::Int(literal.integer));
        } else {
          Push(MacroValue::Ref(ValueKind::kString, literal.data, literal.count));
        }
        break;
      }
      case Op::kPushSymbol: {
        std::uint32_t operand = Operand(pos + 1);
        MacroValue v;
        // One bit of the operand tells the two tables apart: when it is set, the remaining bits
        // index the script's member descriptors, otherwise the operand indexes its symbols.
        if ((operand & kMemberOperand) != 0) {
          std::uint32_t index = operand & ~kMemberOperand;
          if (index >= script_.operandMembers.size()) macroRaiseError(kErrMemory, "bad operand");
          v.kind = ValueKind::kMember;
          v.member = &script_.operandMembers[index];
        } else {
          v.kind = ValueKind::kName;
          v.symbol = SymbolAt(pos + 1);
        }
        Push(v);
        break;
      }
      case Op::kLoad: Load(); break;
      case Op::kIndex: Index(); break;
      case Op::kWholeArray: WholeArray(); break;
      case Op::kAssign: Assign(); break;
      case Op::kAssignElement: AssignElement(); break;
      case Op::kAssignWholeVectorArray: AssignWholeVectorArray(); break;
      case Op::kMakeVector: MakeVector(); break;
      case Op::kAdd:
      case Op::kSubtract:
      case Op::kMultiply:
      case Op::kDivide:
      case Op::kRemainder:
      case Op::kBitOr:
      case Op::kBitAnd:
      case Op::kPower:
      case Op::kSlopeAngle: Arithmetic(op); break;
      case Op::kNegate: Negate(false); break;
      case Op::kNot: Negate(true); break;
      case Op::kGreater:
      case Op::kLess:
      case Op::kEqual:
      case Op::kNotEqual:
      case Op::kGreaterEqual:
      case Op::kLessEqual:
      case Op::kLogicalAnd:
      case Op::kLogicalOr: Comparison(op); break;
      case Op::kAddTo:
      case Op::kSubtractFrom:
      case Op::kMultiplyBy:
      case Op::kDivideBy:
      case Op::kRemainderBy: Compound(op); break;
      // The dropped value remains readable through LastRemoved, so an expression statement at the
      // end of a script supplies the run's result.
      case Op::kPop: Pop(); break;
      case Op::kAppendOutput: Pop(); break;
      case Op::kOutput: break;
      // Conditional instructions share one layout: address if true, address if false, then the
      // condition's code up to its end word. For one at 100, these are at 101, 102 and from 103
      // on.
      case Op::kIf: pos = Condition(pos + 3) ? Operand(pos + 1) : Operand(pos + 2); continue;
      case Op::kWhile:
      case Op::kFor:
        EnterLoop(pos);
        // The loop is entered before its condition is tested, so the false branch has to take it
        // off the list again, even when the body never ran.
        if (Condition(pos + 3)) {
          pos = Operand(pos + 1);
        } else {
          if (loopCount_ > 0) --loopCount_;
          pos = Operand(pos + 2);
        }
        continue;
      case Op::kCallBuiltin: CallBuiltin(pos); break;
      case Op::kCallFunction: pos = CallFunction(pos); continue;
      case Op::kReturn: pos = Return(nullptr); continue;
      case Op::kReturnValue: {
        // The result lies above the frame cell and must come off before Return looks for the
        // frame.
        MacroValue v = Pop();
        pos = Return(&v);
        continue;
      }
      default: macroRaiseError(kErrMemory, "unknown instruction");
    }
    // Reached only by instructions that left pos alone; those that set it use continue. A
    // kPushLiteral at 10 has one operand, so the next instruction is at 12.
    pos += 1 + static_cast<std::uint32_t>(OperandCount(op));
  }
}

}  // namespace orbcalc
