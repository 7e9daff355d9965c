// Record variables of the macro language: their sizes and the member paths that
// name their fields ("e.line.sPoint.x").
//
// Records live in engine-owned memory only; nothing here is written to disk. Texts
// of property and dialog-control records are held inline, so copying a record
// copies its texts and no record points into another's storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orbcalc {

enum class RecordType : std::uint8_t {
  kVector,
  kStrAttr,
  kAttr,
  kPropData,
  kDlgCtrl,
  kEntity,
  kSubEntity,
  kEntHndl,
  kFindHndl
};

inline constexpr std::size_t kVectorSize = 16;
inline constexpr std::size_t kStrAttrSize = 344;
inline constexpr std::size_t kAttrSize = 28;
inline constexpr std::size_t kPropNameSize = 17;
inline constexpr std::size_t kPropAttrSize = 65;
inline constexpr std::size_t kPropDataSize = kPropNameSize + kPropAttrSize;
inline constexpr std::size_t kDlgTextSize = 256;
inline constexpr std::size_t kDlgCtrlSize = kDlgTextSize + 7 * 4;
inline constexpr std::size_t kEntitySize = 720;
inline constexpr std::size_t kSubEntitySize = 88;
inline constexpr std::size_t kEntHndlSize = 20;
inline constexpr std::size_t kFindHndlSize = 368;

// Inline text of a strAttr record and where an entity keeps its two texts.
inline constexpr std::size_t kStrAttrTextOffset = 88;
inline constexpr std::size_t kStrAttrTextSize = 256;
inline constexpr std::size_t kEntityAttrTextOffset = 8 + kStrAttrTextOffset;
inline constexpr std::size_t kEntityFileNameOffset = 12;
inline constexpr std::size_t kEntityFileNameSize = 260;

std::size_t RecordSize(RecordType type);

// What a member path designates.
enum class MemberKind : std::uint8_t {
  kWhole,       // the whole record
  kInt,         // int32
  kReal,        // double
  kVector,      // two doubles
  kStrAttr,     // an embedded strAttr record
  kText,        // inline text of `capacity` bytes
  kEntityText,  // the entity's text, chosen by its `entity` integer when used
};

struct MemberDesc {
  MemberKind kind = MemberKind::kWhole;
  std::uint16_t offset = 0;
  std::uint16_t capacity = 0;  // texts only
};

// The record type a record variable or record-array element has; nullopt for the
// other kinds.
std::optional<RecordType> RecordTypeOfKind(int kind);

// Bytes of one element of an array kind (a string's element is one byte).
std::size_t ElementSize(int arrayKind);
// Bytes of storage a variable of this kind takes; count is the array length or the
// string capacity.
std::size_t VariableSize(int kind, std::uint32_t count);

// Resolves the components of a member path ("line", "sPoint", "x") against a
// record type; nullopt when the path is not valid for it (compile error 1003).
std::optional<MemberDesc> ResolveMemberPath(RecordType type, const std::vector<std::string_view>& path);

}  // namespace orbcalc
