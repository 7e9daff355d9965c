/*
 * Reads stack cells as numbers, vectors or texts, fetching through a reference at the time of the
 * call; a cell of another kind gives nullopt or an empty text.
 */
#include "value.h"

#include <cstring>

namespace orbcalc {

std::optional<Number> macroFetchNumber(const MacroValue& v) {
  Number n;
  switch (v.kind) {
    case ValueKind::kReal: n.real = v.real; return n;
    case ValueKind::kRealRef: n.real = LoadDouble(v.ptr); return n;
    case ValueKind::kInt:
    case ValueKind::kChar:
      n.isInt = true;
      n.integer = v.integer;
      return n;
    case ValueKind::kFileHndlValue:
      n.isInt = true;
      n.integer = static_cast<std::int32_t>(v.handle);
      return n;
    case ValueKind::kIntRef:
      n.isInt = true;
      n.integer = LoadInt(v.ptr);
      return n;
    default: return std::nullopt;
  }
}

// Stricter than macroFetchNumber: characters and file handles are refused.
std::optional<std::int32_t> macroFetchInt(const MacroValue& v) {
  if (v.kind == ValueKind::kInt) return v.integer;
  if (v.kind == ValueKind::kIntRef) return LoadInt(v.ptr);
  return std::nullopt;
}

std::string_view TextOf(const MacroValue& v) {
  if (v.kind != ValueKind::kString || v.ptr == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(v.ptr);
  // A text that fills its capacity has no terminator, so the scan stops at count.
  return std::string_view(text, strnlen(text, v.count));
}

std::optional<std::pair<double, double>> FetchVector(const MacroValue& v) {
  if (v.kind == ValueKind::kTempVector) return std::pair{v.real, v.y};
  // x comes first, y 8 bytes on.
  if (v.kind == ValueKind::kVectorRef) return std::pair{LoadDouble(v.ptr), LoadDouble(v.ptr + 8)};
  return std::nullopt;
}

}  // namespace orbcalc
