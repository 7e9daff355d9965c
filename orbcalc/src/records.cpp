/*
 * Turns dotted member paths into a kind, a byte offset and a text capacity, and gives the byte
 * sizes of records and variables. Compact text specs are laid out into field tables on first use
 * and kept for the rest of the run. ResolveMemberPath picks the table or the fixed names for a
 * record type, and small helpers consume the path from left to right, adding field offsets to the
 * base they are handed. A path that stops too early, runs on too long or names an unknown field
 * gives nullopt. The tables must agree with the size constants in the header, because no code here
 * compares the two.
 */
#include "records.h"

#include <string>
#include <unordered_map>

#include "symbols.h"

namespace orbcalc {
namespace {

enum class FieldType : std::uint8_t { kInt, kReal, kVector, kStrAttr, kFileName };

struct Field {
  std::string name;
  FieldType type;
  std::uint16_t offset = 0;
};

std::size_t FieldSize(FieldType t) {
  switch (t) {
    case FieldType::kInt: return 4;
    case FieldType::kReal: return 8;
    case FieldType::kVector: return kVectorSize;
    case FieldType::kStrAttr: return kStrAttrSize;
    case FieldType::kFileName: return kEntityFileNameSize;
  }
  return 0;
}

// A file name is plain bytes and may start anywhere, which puts fName at 12, right behind fNameLen
// at 8, as kEntityFileNameOffset expects. Reals, and the vectors and strAttr records that contain
// them, start on multiples of 8.
std::size_t FieldAlign(FieldType t) {
  switch (t) {
    case FieldType::kInt: return 4;
    case FieldType::kFileName: return 1;
    default: return 8;
  }
}

// Builds a field list from a compact spec: "name:t" items separated by blanks, where
// t is i (int), r (real), v (vector), a (strAttr) or f (file name text), and
// "name1-N:t" expands to name1 ... nameN. Offsets start at `start`.
std::vector<Field> Layout(std::string_view spec, std::size_t start) {
  std::vector<Field> fields;
  std::size_t offset = start;
  // Rounds the offset up to the field's alignment before placing it. In diml, kind ends at 564, so
  // dsift goes to (564 + 7) / 8 * 8 = 568. The order of items in a spec therefore fixes the
  // offsets, and inserting one can shift those behind it.
  auto add = [&](std::string name, FieldType type) {
    std::size_t align = FieldAlign(type);
    offset = (offset + align - 1) / align * align;
    fields.push_back({std::move(name), type, static_cast<std::uint16_t>(offset)});
    offset += FieldSize(type);
  };
  while (!spec.empty()) {
    std::size_t end = spec.find(' ');
    std::string_view item = spec.substr(0, end);
    // The last item has no blank after it, so an empty rest must end the loop; npos + 1 would wrap
    // to 0 and start the same spec again.
    spec = end == std::string_view::npos ? std::string_view{} : spec.substr(end + 1);
    std::size_t colon = item.find(':');
    std::string_view name = item.substr(0, colon);
    FieldType type = FieldType::kInt;
    switch (item[colon + 1]) {
      case 'r': type = FieldType::kReal; break;
      case 'v': type = FieldType::kVector; break;
      case 'a': type = FieldType::kStrAttr; break;
      case 'f': type = FieldType::kFileName; break;
      default: break;
    }
    std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
      add(std::string(name), type);
      continue;
    }
    // Only the one character before the dash is read as the first number, so a range must start
    // with a single digit, while the last number may be longer. In point1-12 the dash is at index
    // 6, the stem is the first 5 characters, first is 1 and last is 12.
    std::string_view stem = name.substr(0, dash - 1);  // "point1-12" -> "point"
    int first = name[dash - 1] - '0';
    int last = std::stoi(std::string(name.substr(dash + 1)));
    for (int i = first; i <= last; ++i) add(std::string(stem) + std::to_string(i), type);
  }
  return fields;
}

using KindTable = std::unordered_map<std::string, std::vector<Field>>;

// Built once, on the first call, and not changed afterwards, so pointers to its fields stay valid.
const KindTable& EntityKinds() {
  static const KindTable table = [] {
    // Members of each entity kind, after the `entity` integer and from offset 8.
    const std::string dimTail = " dplce:i zomit:i commaFlag:i lflag:i dir:i tmtyp:i tmlen:r overLen1:r textFlag:i";
    const std::pair<const char*, std::string> specs[] = {
        {"line", "sPoint:v ePoint:v"},
        {"pont", "lPoint:v form:i"},
        {"circ", "cPoint:v r:r"},
        {"arc", "cPoint:v sPoint:v ePoint:v r:r flag:i"},
        {"oval", "cPoint:v lr:r sr:r angle:r"},
        {"earc", "cPoint:v sPoint:v ePoint:v lr:r sr:r angle:r flag:i"},
        {"hole", "cPoint:v r:r angle:r"},
        {"nchl", ""},
        {"spln", "mode:i np:i"},
        {"atex", "attr:a lPoint:v"},
        {"sytx", "attr:a lPoint:v"},
        {"diml",
         "attr:a point1-12:v hPoint1:v kind:i dsift:r dspan:r dplce:i zomit:i commaFlag:i "
         "lflag:i lay:i ofset:r tmlen1:r tmlen2:r ltmlen:r sw1:i sw2:i dir:i tmtyp1:i "
         "tmtyp2:i ltmtyp:i sslt:r bflag:i dbrek:r joinflag:i overLen1:r overLen2:r "
         "textFlag:i"},
        {"dima",
         "attr:a point1-10:v hPoint1:v kind:i dsift:r dspan:r dplce:i zomit:i commaFlag:i "
         "lflag:i lay:i ofset:r tmlen1:r tmlen2:r ltmlen:r sw1:i sw2:i dir:i tmtyp1:i "
         "tmtyp2:i ltmtyp:i overLen1:r overLen2:r textFlag:i"},
        {"dimk",
         "attr:a point1-10:v hPoint1:v kind:i dsift:r dspan:r dplce:i zomit:i commaFlag:i "
         "lflag:i atype:i ofset:r tmlen1:r tmlen2:r ltmlen:r sw1:i sw2:i dir:i tmtyp1:i "
         "tmtyp2:i ltmtyp:i overLen1:r overLen2:r textFlag:i"},
        {"dimo",
         "attr:a point1-9:v kind:i dsift:r dspan:r dplce:i zomit:i lflag:i commaFlag:i "
         "lay:i ofset:r shiftl:r shifth:r ordpl:i bflag:i dbrek:r joinflag:i textFlag:i"},
        {"dims",
         "attr:a point1-9:v kind:i dsift:r dspan:r dplce:i zomit:i commaFlag:i lflag:i "
         "lay:i ofset:r tmlen:r sw1:i dir:i tmtyp:i bflag:i dbrek:r overLen1:r joinflag:i "
         "textFlag:i"},
        {"dimr", "attr:a point1-3:v hPoint1:v kind:i" + dimTail},
        {"dimd", "attr:a point1-3:v hPoint1:v kind:i" + dimTail},
        {"dimb", "attr:a point1-5:v kind:i" + dimTail},
        {"dimc",
         "attr:a point1-4:v hPoint1:v kind:i dplce:i zomit:i commaFlag:i lflag:i dir:i "
         "tmtyp:i tmlen:r textFlag:i"},
        {"llin", "np:i tmtyp:i tmlen:r"},
        {"ltex", "attr:a sPoint:v ePoint:v point:v tmtyp:i tmlen:r"},
        {"baln", "attr:a sPoint:v ePoint:v diam:r tmtyp:i tmlen:r"},
        {"makr", "attr:a cPoint:v diam:r"},
        {"fill", "point:v pattern:i value1-5:r subentitycnt:i"},
        {"symb", "fNameLen:i fName:f point:v angle:r scale:r subentitycnt:i"},
        {"rSym", "fNameLen:i fName:f bPoint:v point1-4:v angle:r scale:r"},
        {"rPic", "fNameLen:i fName:f bPoint:v point1-4:v angle:r scale:r"},
        {"shet", "type:i point1-4:v angle:r scale:r"},
        {"winObj", ""},
        {"paint", "subentitycnt:i"},
    };
    KindTable t;
    // Keys are stored folded, rSym as RSYM, so a lookup must fold its name too. An empty spec, as
    // for nchl, still makes an entry, but one without fields. The longest layout, diml, ends at
    // 716 and so fits the 720 bytes of kEntitySize.
    for (const auto& [name, spec] : specs) t.emplace(NameKey(name), Layout(spec, 8));
    return t;
  }();
  return table;
}

// The last field, slen, lies at 84 and ends at 88, exactly where kStrAttrTextOffset puts the
// inline text. The text has no entry here; StrAttrMember handles str itself.
const std::vector<Field>& StrAttrFields() {
  static const std::vector<Field> fields =
      Layout("font:i dir:v heig:r widt:r vint:r hint:r slan:r vofs:r hofs:r refe:i slen:i", 0);
  return fields;
}

// The result points into the caller's vector, so that vector must outlive it; the callers here
// pass static tables.
const Field* FindField(const std::vector<Field>& fields, std::string_view name) {
  std::string key = NameKey(name);
  for (const Field& f : fields) {
    if (NameKey(f.name) == key) return &f;
  }
  return nullptr;
}

bool Is(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

// Offset and capacity are narrowed to 16 bits, which is enough for records of at most 720 bytes.
MemberDesc Scalar(MemberKind kind, std::size_t offset, std::size_t capacity = 0) {
  return {kind, static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(capacity)};
}

// x or y after a vector member.
std::optional<MemberDesc> VectorTail(std::size_t base, const std::vector<std::string_view>& path, std::size_t i) {
  // A path that ends at the vector names both coordinates; otherwise exactly one more component
  // may follow. For line.ePoint.y the base is 24, so the result is the real at 32.
  if (i == path.size()) return Scalar(MemberKind::kVector, base);
  if (i + 1 != path.size()) return std::nullopt;
  if (Is(path[i], "x")) return Scalar(MemberKind::kReal, base);
  if (Is(path[i], "y")) return Scalar(MemberKind::kReal, base + 8);
  return std::nullopt;
}

// A strAttr member from path[i] on; `text` is the kind its `str` text takes.
std::optional<MemberDesc> StrAttrMember(std::size_t base, const std::vector<std::string_view>& path, std::size_t i,
                                        MemberKind text) {
  // A path that ends at the strAttr itself is refused here; EntityMember answers that case before
  // it calls.
  if (i >= path.size()) return std::nullopt;
  if (Is(path[i], "str")) {
    if (i + 1 != path.size()) return std::nullopt;
    return Scalar(text, base + kStrAttrTextOffset, kStrAttrTextSize);
  }
  const Field* f = FindField(StrAttrFields(), path[i]);
  if (f == nullptr) return std::nullopt;
  // With attr at 8 and dir at 8 within it, diml.attr.dir.y resolves to 8 + 8 + 8 = 24.
  if (f->type == FieldType::kVector) return VectorTail(base + f->offset, path, i + 1);
  if (i + 1 != path.size()) return std::nullopt;
  return Scalar(f->type == FieldType::kInt ? MemberKind::kInt : MemberKind::kReal, base + f->offset);
}

// Reads path[0] at once, so the path must not be empty; ResolveMemberPath sees to that. The entity
// integer is shared by all kinds and is named without one, while a kind name needs a member after
// it.
std::optional<MemberDesc> EntityMember(const std::vector<std::string_view>& path) {
  if (Is(path[0], "entity")) {
    if (path.size() != 1) return std::nullopt;
    return Scalar(MemberKind::kInt, 0);
  }
  auto kind = EntityKinds().find(NameKey(path[0]));
  if (kind == EntityKinds().end() || path.size() < 2) return std::nullopt;
  const Field* f = FindField(kind->second, path[1]);
  if (f == nullptr) return std::nullopt;
  switch (f->type) {
    case FieldType::kVector: return VectorTail(f->offset, path, 2);
    case FieldType::kStrAttr:
      if (path.size() == 2) return Scalar(MemberKind::kStrAttr, f->offset);
      // The text inside an entity becomes kEntityText, where the same str in a strAttr variable is
      // kText.
      return StrAttrMember(f->offset, path, 2, MemberKind::kEntityText);
    case FieldType::kFileName:
      if (path.size() != 2) return std::nullopt;
      return Scalar(MemberKind::kEntityText, f->offset, kEntityFileNameSize);
    case FieldType::kInt:
    case FieldType::kReal:
      if (path.size() != 2) return std::nullopt;
      return Scalar(f->type == FieldType::kInt ? MemberKind::kInt : MemberKind::kReal, f->offset);
  }
  return std::nullopt;
}

// Gives the offset just past the member, for the size check on sub-entities.
std::size_t MemberEnd(const MemberDesc& d) {
  switch (d.kind) {
    case MemberKind::kInt: return d.offset + 4u;
    case MemberKind::kReal: return d.offset + 8u;
    case MemberKind::kVector: return d.offset + kVectorSize;
    case MemberKind::kStrAttr: return d.offset + kStrAttrSize;
    case MemberKind::kText:
    case MemberKind::kEntityText: return std::size_t{d.offset} + d.capacity;
    case MemberKind::kWhole: return 0;
  }
  return 0;
}

}  // namespace

std::size_t RecordSize(RecordType type) {
  switch (type) {
    case RecordType::kVector: return kVectorSize;
    case RecordType::kStrAttr: return kStrAttrSize;
    case RecordType::kAttr: return kAttrSize;
    case RecordType::kPropData: return kPropDataSize;
    case RecordType::kDlgCtrl: return kDlgCtrlSize;
    case RecordType::kEntity: return kEntitySize;
    case RecordType::kSubEntity: return kSubEntitySize;
    case RecordType::kEntHndl: return kEntHndlSize;
    case RecordType::kFindHndl: return kFindHndlSize;
  }
  return 0;
}

// The two handle record types are not returned for any kind, so VariableSize sizes those handles
// itself. Real and int arrays give nullopt as well, although the range in IsRecordKind takes them
// in.
std::optional<RecordType> RecordTypeOfKind(int kind) {
  switch (kind) {
    case kVarVector:
    case kVarVectorArray: return RecordType::kVector;
    case kVarStrAttr: return RecordType::kStrAttr;
    case kVarAttr: return RecordType::kAttr;
    case kVarPropData:
    case kVarPropDataArray: return RecordType::kPropData;
    case kVarDlgCtrl:
    case kVarDlgCtrlArray: return RecordType::kDlgCtrl;
    case kVarEntity: return RecordType::kEntity;
    case kVarSubEntity:
    case kVarSubEntityArray: return RecordType::kSubEntity;
    default: return std::nullopt;
  }
}

// Gives 0 for a kind that has no element size.
std::size_t ElementSize(int arrayKind) {
  switch (arrayKind) {
    case kVarString: return 1;
    case kVarRealArray: return 8;
    case kVarIntArray: return 4;
    default: {
      auto type = RecordTypeOfKind(arrayKind);
      return type ? RecordSize(*type) : 0;
    }
  }
}

// Only strings and arrays use count: three dialog controls take 3 * 284 = 852 bytes. A string
// takes count bytes, with none added for a terminator.
std::size_t VariableSize(int kind, std::uint32_t count) {
  if (kind == kVarString || IsArrayKind(kind)) return ElementSize(kind) * count;
  switch (kind) {
    case kVarReal: return 8;
    case kVarInt: return 4;
    case kVarEntHndl: return kEntHndlSize;
    case kVarMemHndl:
    case kVarFileHndl: return 8;
    case kVarFindHndl: return kFindHndlSize;
    default: {
      auto type = RecordTypeOfKind(kind);
      return type ? RecordSize(*type) : 0;
    }
  }
}

std::optional<MemberDesc> ResolveMemberPath(RecordType type, const std::vector<std::string_view>& path) {
  // The helpers below read path[0] without a check of their own.
  if (path.empty()) return std::nullopt;
  switch (type) {
    case RecordType::kVector: {
      auto d = VectorTail(0, path, 0);
      if (d && d->kind == MemberKind::kVector) return std::nullopt;
      return d;
    }
    case RecordType::kStrAttr: return StrAttrMember(0, path, 0, MemberKind::kText);
    case RecordType::kAttr: {
      static const std::vector<Field> fields = Layout("colNo1:i colNo2:i layNo:i txtNo:i penNo:i grNo:i mod:i", 0);
      const Field* f = FindField(fields, path[0]);
      if (f == nullptr || path.size() != 1) return std::nullopt;
      return Scalar(MemberKind::kInt, f->offset);
    }
    case RecordType::kPropData:
      if (path.size() != 1) return std::nullopt;
      // The two texts are packed without padding: name fills bytes 0 to 16 and attr bytes 17 to
      // 81, 82 bytes in all.
      if (Is(path[0], "name")) return Scalar(MemberKind::kText, 0, kPropNameSize);
      if (Is(path[0], "attr")) return Scalar(MemberKind::kText, kPropNameSize, kPropAttrSize);
      return std::nullopt;
    case RecordType::kDlgCtrl: {
      if (path.size() != 1) return std::nullopt;
      if (Is(path[0], "str")) return Scalar(MemberKind::kText, 0, kDlgTextSize);
      // The integers follow the text, so id is at 256 and cy at 280, ending at 284, the size of
      // the record.
      static const std::vector<Field> fields = Layout("id:i type:i style:i x:i y:i cx:i cy:i", kDlgTextSize);
      const Field* f = FindField(fields, path[0]);
      if (f == nullptr) return std::nullopt;
      return Scalar(MemberKind::kInt, f->offset);
    }
    case RecordType::kEntity: return EntityMember(path);
    case RecordType::kSubEntity: {
      // A sub-entity holds only the first bytes of an entity: a member beyond them
      // would read and write past the record.
      auto d = EntityMember(path);
      // Entity texts are refused whatever their offset. An end of exactly 88 still fits:
      // atex.attr.hofs is the real at 8 + 72 = 80 and passes, while atex.attr.refe at 88 would end
      // at 92 and is refused.
      if (d && (d->kind == MemberKind::kEntityText || MemberEnd(*d) > kSubEntitySize)) {
        return std::nullopt;
      }
      return d;
    }
    // Handles have no members that a path could name.
    case RecordType::kEntHndl:
    case RecordType::kFindHndl: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace orbcalc
