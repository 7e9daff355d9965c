// Reading the exchange engine's database through the root copy of the converted drawing:
// shared by the import readers and the export writers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "exchange/dxfengine.h"
#include "tessaly/tessaly.h"

namespace quillarc::dxfdb {

DbRoot& Root();
void SetHeld(bool held);
// The list of a kind, null without a database.
DbListEntry* List(int kind);
// The ENTITIES record, null when the list has none.
Cts* EntitiesRecord();
// The BLOCK record of the name (letters without regard to case), null when none.
Cts* Block(const std::string& name);
// The text of a pooled string, "" for none.
std::string Text(int id);

namespace detail {

// The engine finds a field by searching the type's layout; the readers ask for a dozen
// fields of each of hundreds of thousands of entities, so each type's offsets and kinds
// of the group codes below kMappedCodes are looked up once, when the type is first read,
// and the lookups below stay inline in the readers.
constexpr int kMappedCodes = 1080;
struct TypeFields {
  std::atomic<bool> ready{false};
  int16_t offsets[kMappedCodes];
  int8_t kinds[kMappedCodes];
};
// Constant-initialised, so reading a table needs no guard of a function-local static.
extern TypeFields typeFields[DAT_TYPE_COUNT];
// Fills a type's table on its first read.
const TypeFields& FillFields(int type);
// The engine's own search, for types and codes the tables do not map.
const char* SearchedField(const Dat* dat, int code, int* kind);

}  // namespace detail

// The values of a data set's component by group code; def when the type maps no such code.
[[gnu::always_inline]] inline const char* Field(const Dat* dat, int code, int* kind) {
  if (!dat || !dat->component) return nullptr;
  if (dat->type < 0 || dat->type >= DAT_TYPE_COUNT || code < 0 || code >= detail::kMappedCodes)
    return detail::SearchedField(dat, code, kind);
  const detail::TypeFields* t = &detail::typeFields[dat->type];
  if (!t->ready.load(std::memory_order_acquire)) [[unlikely]]
    t = &detail::FillFields(dat->type);
  const int offset = t->offsets[code];
  if (offset < 0) return nullptr;
  if (kind) *kind = t->kinds[code];
  return static_cast<const char*>(dat->component) + offset;
}

// The value of a field found by Field (f null when there is none) as an int or a double.
[[gnu::always_inline]] inline int IntOf(const char* f, int kind, int def) {
  if (!f) return def;
  if (kind == FIELD_REAL) {
    DxfRealVal v;
    std::memcpy(&v, f, sizeof v);
    return static_cast<int>(v.value);
  }
  DxfIntVal v;
  std::memcpy(&v, f, sizeof v);
  return v.value;
}

[[gnu::always_inline]] inline double RealOf(const char* f, int kind, double def) {
  if (!f) return def;
  if (kind != FIELD_REAL) {
    DxfIntVal v;
    std::memcpy(&v, f, sizeof v);
    return v.value;
  }
  DxfRealVal v;
  std::memcpy(&v, f, sizeof v);
  return v.value;
}

[[gnu::always_inline]] inline int Int(const Dat* dat, int code, int def) {
  int kind = 0;
  const char* f = Field(dat, code, &kind);
  return IntOf(f, kind, def);
}

[[gnu::always_inline]] inline double Real(const Dat* dat, int code, double def) {
  int kind = 0;
  const char* f = Field(dat, code, &kind);
  return RealOf(f, kind, def);
}

[[gnu::always_inline]] inline bool Present(const Dat* dat, int code) {
  int kind = 0;
  const char* f = Field(dat, code, &kind);
  if (!f) return false;
  int16_t flags;
  std::memcpy(&flags, f, sizeof flags);
  return (flags & DXFVAL_PRESENT) != 0;
}

// The text of a string field; "" when absent and onlyPresent is set.
std::string String(const Dat* dat, int code, bool onlyPresent);
// The same into *out, keeping its buffer (no string is made on the way).
void AssignString(const Dat* dat, int code, bool onlyPresent, std::string* out);
// The text of a pooled string into *out, "" for none.
void AssignText(int id, std::string* out);

// The point of the codes code, code + 10, code + 20.
[[gnu::always_inline]] inline DxfPoint3 Point(const Dat* dat, int code) {
  return {Real(dat, code, 0.0), Real(dat, code + 10, 0.0), Real(dat, code + 20, 0.0)};
}

// The fields of one data set, its type's table looked up once: for the readers that ask
// a data set of a mapped type for many fields. Answers as the functions above do.
class Fields {
 public:
  [[gnu::always_inline]] explicit Fields(const Dat* dat) : dat_(dat) {
    if (!dat || !dat->component || dat->type < 0 || dat->type >= DAT_TYPE_COUNT) return;
    component_ = static_cast<const char*>(dat->component);
    table_ = &detail::typeFields[dat->type];
    if (!table_->ready.load(std::memory_order_acquire)) [[unlikely]]
      table_ = &detail::FillFields(dat->type);
  }
  [[gnu::always_inline]] const char* Field(int code, int* kind) const {
    if (!table_ || code < 0 || code >= detail::kMappedCodes) return dxfdb::Field(dat_, code, kind);
    const int offset = table_->offsets[code];
    if (offset < 0) return nullptr;
    *kind = table_->kinds[code];
    return component_ + offset;
  }
  [[gnu::always_inline]] int Int(int code, int def) const {
    int kind = 0;
    const char* f = Field(code, &kind);
    return IntOf(f, kind, def);
  }
  [[gnu::always_inline]] double Real(int code, double def) const {
    int kind = 0;
    const char* f = Field(code, &kind);
    return RealOf(f, kind, def);
  }
  [[gnu::always_inline]] DxfPoint3 Point(int code) const {
    return {Real(code, 0.0), Real(code + 10, 0.0), Real(code + 20, 0.0)};
  }

 private:
  const Dat* dat_;
  const char* component_ = nullptr;
  const detail::TypeFields* table_ = nullptr;
};

}  // namespace quillarc::dxfdb
