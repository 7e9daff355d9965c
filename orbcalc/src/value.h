// Value cells of the run-time stack and how they read as numbers and texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "records.h"
#include "symbols.h"

namespace orbcalc {

enum class ValueKind : std::uint16_t {
  kEmpty = 0,
  kReal = 295,
  kInt = 296,
  kString = 297,   // ptr: text; count: capacity
  kIntRef = 298,   // ptr: int32
  kRealRef = 299,  // ptr: double
  kDlgCtrlArray = 1001,
  kVectorRef = 1002,
  kMemHndlRef = 1003,
  kFrame = 1004,       // address: return address
  kTempVector = 1005,  // x, y held in the cell
  kSubEntityRef = 1006,
  kEntityRef = 1007,
  kAttrRef = 1009,
  kStrAttrRef = 1010,
  kPropDataRef = 1011,
  kEntHndlRef = 1012,
  kMemHndlValue = 1013,   // handle
  kFileHndlValue = 1014,  // handle
  kFindHndlRef = 1015,
  kDlgCtrlRef = 1016,
  kChar = 1017,  // integer: the character code
  // A name pushed before it is loaded or assigned.
  kName = 0xF000,    // symbol
  kMember = 0xF001,  // member
};

struct MacroValue {
  ValueKind kind = ValueKind::kEmpty;
  std::uint32_t count = 0;  // string capacity or whole-array element count
  union {
    double real;
    std::int32_t integer;
    std::int64_t handle;
    std::byte* ptr;
    MacroSymbol* symbol;
    const MemberDesc* member;
    std::uint32_t address;
  };
  double y = 0;  // kTempVector: real is x

  MacroValue() : real(0) {}

  static MacroValue Real(double r) {
    MacroValue v;
    v.kind = ValueKind::kReal;
    v.real = r;
    return v;
  }
  static MacroValue Int(std::int32_t i) {
    MacroValue v;
    v.kind = ValueKind::kInt;
    v.integer = i;
    return v;
  }
  static MacroValue Ref(ValueKind kind, std::byte* p, std::uint32_t count = 0) {
    MacroValue v;
    v.kind = kind;
    v.ptr = p;
    v.count = count;
    return v;
  }
  static MacroValue Vector(double x, double y) {
    MacroValue v;
    v.kind = ValueKind::kTempVector;
    v.real = x;
    v.y = y;
    return v;
  }
};

inline double LoadDouble(const std::byte* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
inline void StoreDouble(std::byte* p, double d) { std::memcpy(p, &d, sizeof d); }
inline std::int32_t LoadInt(const std::byte* p) {
  std::int32_t i;
  std::memcpy(&i, p, sizeof i);
  return i;
}
inline void StoreInt(std::byte* p, std::int32_t i) { std::memcpy(p, &i, sizeof i); }

// A number read from a cell: reals, integers, their references,
// file handles and characters.
struct Number {
  bool isInt = false;
  std::int32_t integer = 0;
  double real = 0;
  double AsReal() const { return isInt ? integer : real; }
};
std::optional<Number> macroFetchNumber(const MacroValue& v);
// An integer or integer reference only.
std::optional<std::int32_t> macroFetchInt(const MacroValue& v);
// The text of a string cell, up to its terminator or its capacity.
std::string_view TextOf(const MacroValue& v);
// The x and y of a vector reference or temporary vector.
std::optional<std::pair<double, double>> FetchVector(const MacroValue& v);

}  // namespace orbcalc
