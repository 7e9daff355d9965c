#include "dxf/build_components.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/engine_state.h"
#include "base/guard.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/status.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/text.h"
#include "qbase/cp932.h"

namespace tessaly {
namespace {

// Once-per-analysis flags of this builder's messages (cleared by allInit).
enum { ONCE_EXTRA_HANDLE = 6, ONCE_BAD_HANDLE = 7 };

bool once(int flag) {
  bool& seen = db().onceFlags[flag];
  if (seen) return false;
  seen = true;
  return true;
}

enum Destination { DEST_DROP = -1, DEST_MAIN = 0, DEST_HANDLE = 1, DEST_STRUC102 = 2, DEST_XDATA = 3 };
enum StepResult { STORED = 0, DUPLICATE = 1, NOT_MINE = 2 };

bool isTableRecordType(int type) {
  switch (type) {
    case DT_APPID:
    case DT_BLOCK_RECORD:
    case DT_DIMSTYLE:
    case DT_LAYER:
    case DT_LTYPE:
    case DT_STYLE:
    case DT_UCS:
    case DT_VIEW:
    case DT_VPORT:
    case DT_MLINESTYLE: return true;
    default: return false;
  }
}

bool isTextValue(const Grp& g) { return g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM; }

// The value of a handle written as 1 to 16 hexadecimal digits; false for any
// other text.
bool parseHandle(const char* text, uint64_t& value) {
  uint64_t v = 0;
  int n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    const char c = *p;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    if (n == 16) return false;
    v = v << 4 | static_cast<uint64_t>(digit);
  }
  if (n == 0) return false;
  value = v;
  return true;
}

// The offset of a type's field for a code, or -1; its kind in kind.
int fieldOffset(const ComponentFieldTable& fields, int type, int code, char& kind) {
  if (type < 0 || type >= DAT_TYPE_COUNT || code < 0 || code >= ComponentFieldTable::kCodes) return -1;
  kind = fields.kinds[type][code];
  return fields.offsets[type][code];
}

// Stores a group in a field of the given kind, converting the value when the
// group's value type differs from the field's. With wouldLog, a group that
// would log the duplicate-group message is not stored and sets *wouldLog.
int storeField(void* field, const Grp& g, char kind, bool* wouldLog) {
  if (fieldPresent(field)) {
    if (!wouldLog) return lgcSetUniqueDXFVAL(field, &g, GVT_INT) ? STORED : DUPLICATE;  // logs the duplicate
    if (!db().onceFlags[ONCE_DUPLICATE_GROUP]) *wouldLog = true;
    return DUPLICATE;
  }
  // A group whose code the value-type table gives as text may still fill a
  // number field (DIMSTYLE 179 and 276 to 279): its text is the number.
  Grp value = g;
  if (kind == FIELD_REAL && g.valueType != GVT_REAL) {
    value.value.d = isTextValue(g) ? std::strtod(strText(g.value.i), nullptr) : static_cast<double>(g.value.i);
  } else if (kind == FIELD_INT && isTextValue(g)) {
    value.value.i = static_cast<int32_t>(std::strtol(strText(g.value.i), nullptr, 10));
  } else if (kind != FIELD_REAL && g.valueType == GVT_REAL) {
    value.value.i = static_cast<int32_t>(g.value.d);
  }
  // What lgcSetUniqueDXFVAL does with a field not yet present.
  if (kind == FIELD_REAL)
    setFieldReal(field, value.value.d);
  else
    setFieldInt(field, value.value.i);
  setFieldFlags(field, static_cast<int16_t>(fieldFlags(field) | DXFVAL_PRESENT));
  return STORED;
}

// Appends one zeroed element to an array part of a component; returns it. An array past
// a few kilobytes grows by half again when full, so a long one (a polyline's million
// vertices) costs amortised constant time per element, not a copy or remap each; a short
// one grows by the element and wastes nothing.
char* appendElement(void* component, int countOffset, int pointerOffset, int elementSize) {
  constexpr std::size_t kGeometricFrom = 4096;
  int32_t count = componentCount(component, countOffset);
  char* array = componentPointer<char>(component, pointerOffset);
  const std::size_t used = static_cast<std::size_t>(count) * elementSize, needed = used + elementSize;
  if (!array || memCapacity(array) < needed)
    array = static_cast<char*>(memRealloc(array, used < kGeometricFrom ? needed : std::max(needed, used + used / 2)));
  std::memset(array + used, 0, elementSize);
  setComponentPointer(component, pointerOffset, array);
  int32_t grown = count + 1;
  std::memcpy(static_cast<char*>(component) + countOffset, &grown, sizeof grown);
  return array + static_cast<std::size_t>(count) * elementSize;
}

// The last element of an array part, or null when it is empty.
char* lastElement(void* component, int countOffset, int pointerOffset, int elementSize) {
  int32_t count = componentCount(component, countOffset);
  char* array = componentPointer<char>(component, pointerOffset);
  return count > 0 && array ? array + static_cast<std::size_t>(count - 1) * elementSize : nullptr;
}

void appendGroup(void* component, int countOffset, int pointerOffset, const Grp& g) {
  std::memcpy(appendElement(component, countOffset, pointerOffset, sizeof(Grp)), &g, sizeof(Grp));
}

// Where the blocks of a built data set come from: the component arena for the
// data sets of a slot, which live as long as the database, the heap for a data
// set the caller holds.
enum class Storage { Heap, Arena };

// The groups of a data set's packs and of its group list, collected while it
// is built and stored at once when it is done; kept from one data set to the
// next so that building a slot allocates them once.
struct CollectedGroups {
  std::vector<Grp> struc102, xdata, unmapped, own;
  void clear() {
    struc102.clear();
    xdata.clear();
    unmapped.clear();
    own.clear();
  }
};

// An array of the collected groups (null when there are none).
Grp* storeGroups(std::vector<Grp>& groups, Storage storage) {
  Grp* stored = nullptr;
  if (!groups.empty()) {
    stored = storage == Storage::Arena ? arenaAllocArray<Grp>(kComponentArena, groups.size())
                                       : memAllocArray<Grp>(groups.size());
    std::memcpy(stored, groups.data(), sizeof(Grp) * groups.size());
  }
  groups.clear();
  return stored;
}

void storePack(GrpPack& pack, std::vector<Grp>& groups, Storage storage) {
  pack.count = static_cast<int>(groups.size());
  pack.grps = storeGroups(groups, storage);
}

// A component of the type with its defaults, or null for a type without one.
void* newComponent(int type, Storage storage) {
  if (storage == Storage::Heap) return lgcNewComponent(type, 0);
  const ComponentLayout* layout = componentLayout(type);
  if (!layout) return nullptr;
  void* component = arenaAlloc(kComponentArena, static_cast<std::size_t>(layout->size), alignof(void*));
  setComponentDefaults(component, *layout, 0);
  return component;
}

// The common-attribute step of entities.
[[gnu::always_inline]] inline int storeCommonAttr(Dat* dat, const Grp& g, bool* wouldLog) {
  CommonAttr& a = dat->attr;
  void* field = nullptr;
  char kind = FIELD_INT;
  switch (g.code) {
    case 8:
      field = &a.layer;
      kind = FIELD_STR;
      break;
    case 6:
      field = &a.linetype;
      kind = FIELD_STR;
      break;
    case 62: field = &a.color; break;
    case 67: field = &a.space; break;
    case 48:
      field = &a.ltscale;
      kind = FIELD_REAL;
      break;
    case 60: field = &a.visibility; break;
    case 90:
      // These types give 90 a meaning of their own (flags, counts, class versions).
      if (dat->type == DT_VIEWPORT || dat->type == DT_OLEFRAME || dat->type == DT_OLE2FRAME ||
          dat->type == DT_LWPOLYLINE || dat->type == DT_IMAGE || dat->type == DT_WIPEOUT ||
          dat->type == DT_PROXY_ENTITY)
        return NOT_MINE;
      field = &a.colorValue;
      break;
    case 370: field = &a.lineweight; break;
    case 380: field = &a.plotStyleKind; break;
    case 390:
      field = &a.plotStyle;
      kind = FIELD_STR;
      break;
    case 330:
      if (fieldPresent(&a.owner)) return NOT_MINE;
      field = &a.owner;
      kind = FIELD_STR;
      break;
    default: return NOT_MINE;
  }
  return storeField(field, g, kind, wouldLog);
}

bool isNumberType(int type) { return type >= GVT_INT && type <= GVT_REAL; }

// The codes below 1000 that chooseDestination gives no place of their own.
const std::bitset<1000> kPlainNumberCodes = [] {
  std::bitset<1000> codes;
  codes.set();
  for (int code : {0, 5, 100, 102, 105, 999}) codes.reset(static_cast<std::size_t>(code));
  return codes;
}();

// Whether mapArrayGroup has a case for the type.
bool hasArrayGroups(int type) {
  switch (type) {
    case DT_MTEXT:
    case DT_LWPOLYLINE:
    case DT_LEADER:
    case DT_MLINESTYLE:
    case DT_MLINE:
    case DT_LTYPE:
    case DT_BLOCK_RECORD:
    case DT_ARCALIGNEDTEXT:
    case DT_RTEXT:
    case DT_VIEWPORT: return true;
    default: return isTableRecordType(type);
  }
}

class DataSetBuilder {
 public:
  // With wouldLog the builder logs nothing: a message it would log sets
  // *wouldLog instead, and the data set is to be built again later.
  DataSetBuilder(int slot, Dat* dat, int listKind, CollectedGroups& collected, bool* wouldLog)
      : slot_(slot),
        dat_(dat),
        kind_(listKind),
        type_(dat->type),
        nameCode_(nameCodeOf(listKind, dat->type)),
        arrayGroups_(hasArrayGroups(dat->type)),
        collected_(collected),
        wouldLog_(wouldLog) {}

  void take(Grp& g) {
    // An MTEXT's embedded object (group 101 on, newer files) repeats its column and size
    // settings under the text's own codes: its 10/11/40 would overwrite the insertion
    // point and direction. No version this engine writes holds it, so its groups are
    // dropped; extended data after it is still taken.
    if (type_ == DT_MTEXT && !inStructure_ && g.code >= 0 && g.code < 1000) {
      if (g.code == 101) mtextEmbedded_ = true;
      if (mtextEmbedded_) return;
    }
    // A number outside a group-102 structure and the extended data belongs to
    // the data set itself: what the steps below give it, in short.
    if (!inStructure_ && g.code >= 0 && g.code < 1000 && kPlainNumberCodes.test(static_cast<std::size_t>(g.code)) &&
        g.code != nameCode_ && (isNumberType(g.valueType))) {
      takeOwn(g);
      return;
    }
    prepareText(g);
    if (!chooseDestination(g)) return;
    if (dest_ != DEST_HANDLE && g.valueType == GVT_STR && hexGroupMaxLen(g.code) > 0) raiseText(g);
    switch (dest_) {
      case DEST_HANDLE: takeHandle(g); break;
      case DEST_STRUC102: collected_.struc102.push_back(g); break;
      case DEST_XDATA: collected_.xdata.push_back(g); break;
      case DEST_MAIN: takeOwn(g); break;
      default: break;
    }
    if (!inStructure_) dest_ = DEST_MAIN;
  }

  // Stores the collected packs and group list in the data set.
  void finish(Storage storage) {
    if (mtextJoined_ && !(wouldLog_ && *wouldLog_)) dbStrChange(slot_, mtextId_, mtext_.c_str());
    storePack(dat_->struc102, collected_.struc102, storage);
    storePack(dat_->xdata, collected_.xdata, storage);
    storePack(dat_->unmapped, collected_.unmapped, storage);
    if (!collected_.own.empty()) {
      dat_->grpCount = static_cast<int>(collected_.own.size());
      dat_->grps = storeGroups(collected_.own, storage);
    }
  }

 private:
  const char* text(const Grp& g) const { return g.valueType == GVT_STR ? strText(g.value.i) : ""; }

  // The code of the group that names a record of the kind (the name is the
  // record's, not the data set's), -1 for none: asked once per data set
  // rather than for each group.
  static int nameCodeOf(int listKind, int type) {
    for (int code : {1, 2, 9})
      if (isNameGroupCode(listKind, code, type)) return code;
    return -1;
  }

  // A quiet build is given ASCII texts only, which no conversion changes. An MTEXT
  // string over 250 bytes is kept whole, not cut as trailing garbage: nothing shows that
  // its tail is garbage, so a cut would lose text, and the writer cuts its chunks within
  // 250 bytes at character boundaries anyway. As nothing is cut, nothing is logged.
  void prepareText(Grp& g) {
    if (g.valueType != GVT_STR || wouldLog_) return;
    if (db().kanjiCode == 2 && isTextGroupCode(kind_, g.code)) convertStringEucToSjis(slot_, g.value.i);
  }

  void raiseText(const Grp& g) {
    char* t = strRefer(g.value.i);
    if (!t) return;
    for (char* p = t; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }

  // Sets the destination of a group; false when the group is dropped outright.
  bool chooseDestination(const Grp& g) {
    int code = g.code;
    if (code == 102) {
      const char* t = text(g);
      if (t[0] == '{') {
        dest_ = DEST_STRUC102;
        inStructure_ = true;
      } else if (acadStricmp(t, "}") == 0) {
        inStructure_ = false;
      }
      return true;
    }
    if (code >= 1000) {
      dest_ = DEST_XDATA;
      inStructure_ = false;
      return true;
    }
    bool handleCode =
        (code == 5 && kind_ != LK_HEADER && kind_ != LK_DIMSTYLE) || (code == 105 && kind_ == LK_DIMSTYLE);
    if (handleCode && !(kind_ == LK_SORTENTSTABLE && handleSeen_)) {
      dest_ = DEST_HANDLE;
      inStructure_ = false;
      return true;
    }
    // An entity of a kind the engine does not know keeps its name: what deletes it
    // says which kind went.
    if (code == 0 && kind_ != LK_UNKNOWN_OBJECT && !(type_ == DT_NONE && (kind_ == LK_ENTITIES || kind_ == LK_BLOCK))) {
      dest_ = DEST_DROP;
      return true;
    }
    if (code == nameCode_) {
      dest_ = DEST_DROP;
      inStructure_ = false;
      return true;
    }
    if (code == 100) {
      dest_ = DEST_MAIN;
      inStructure_ = false;
      subclassSeen_ = true;
      return true;
    }
    if (code == 999) {
      if (kind_ == LK_LEADING_COMMENTS) {
        dest_ = DEST_MAIN;
        return true;
      }
      return false;
    }
    dest_ = inStructure_ ? DEST_STRUC102 : DEST_MAIN;
    return true;
  }

  // True when the message of a once-per-analysis flag is to be logged now; a
  // quiet build notes instead that it would be.
  bool logOnce(int flag) {
    if (!wouldLog_) return once(flag);
    if (!db().onceFlags[flag]) *wouldLog_ = true;
    return false;
  }

  void takeHandle(const Grp& g) {
    if (handleSeen_) {
      if (logOnce(ONCE_EXTRA_HANDLE))
        appendLog(LogText("＊ 余計に現れたハンドルGr.は削除しました。（%d行目のGr.%dなど）", g.line, g.code).c_str());
      return;
    }
    handleSeen_ = true;
    uint64_t handle = 0;
    if (!parseHandle(text(g), handle)) {
      if (logOnce(ONCE_BAD_HANDLE)) {
        appendLog(
            LogText("＊ ハンドル値として不正なGr.値は、新たなハンドル値を割り当てて修復しました。（%d行目のGr.%dなど）",
                    g.line, g.code)
                .c_str());
        noteLoss(LogText("%d行目の不正なハンドル「%.40s」を振り直し", g.line, text(g)).c_str());
      }
      return;
    }
    dat_->handleLow = static_cast<uint32_t>(handle);
    dat_->handleHigh = static_cast<uint32_t>(handle >> 32);
    DbRoot& root = rootOf(slot_);
    if (cmpHandle(dat_->handleLow, dat_->handleHigh, root.highestHandleLow, root.highestHandleHigh) > 0) {
      root.highestHandleLow = dat_->handleLow;
      root.highestHandleHigh = dat_->handleHigh;
    }
  }

  [[gnu::always_inline]] void takeOwn(Grp& g) {
    if ((kind_ == LK_BLOCK || kind_ == LK_ENTITIES) && !(g.code == 330 && subclassSeen_)) {
      int r = storeCommonAttr(dat_, g, wouldLog_);
      if (r != NOT_MINE) return;
    }
    void* component = dat_->component;
    if (!component) {
      if (type_ == DT_SEQEND || type_ == DT_ENDBLK) {
        if (g.code != 100) collected_.unmapped.push_back(g);
        return;
      }
      collected_.own.push_back(g);
      return;
    }
    if (arrayGroups_ && mapArrayGroup(g)) return;
    char kind = 0;
    int offset = fieldOffset(fields_, type_, g.code, kind);
    if (offset < 0) {
      if (g.code != 100) collected_.unmapped.push_back(g);
      return;
    }
    void* field = static_cast<char*>(component) + offset;
    if (storeField(field, g, kind, wouldLog_) != STORED) return;
    if (type_ == DT_MTEXT) keepOneMtextDirection(g.code);
  }

  // MTEXT keeps either a rotation or a direction: the later of the two kinds.
  void keepOneMtextDirection(int code) {
    auto clear = [&](int c) {
      int offset = componentFieldOffset(DT_MTEXT, c);
      if (offset >= 0) setFieldFlags(static_cast<char*>(dat_->component) + offset, 0);
    };
    if (code == 50) {
      clear(11);
      clear(21);
      clear(31);
    } else if (code == 11 || code == 21 || code == 31) {
      clear(50);
    }
  }

  // The array parts and special groups of the types; true when handled.
  bool mapArrayGroup(Grp& g) {
    void* c = dat_->component;
    int code = g.code;
    if (isTableRecordType(type_) && code == 330) return true;
    switch (type_) {
      case DT_MTEXT:
        if (code == 3) g.code = 1;
        if (g.code == 1) {
          joinMtextText(g);
          return true;
        }
        return false;
      case DT_LWPOLYLINE: {
        static constexpr int kOffsets[] = {0, 10, 30, 40, 50};
        int part = code == 10 ? 0 : code == 20 ? 1 : code == 40 ? 2 : code == 41 ? 3 : code == 42 ? 4 : -1;
        if (part < 0) return false;
        char* vertex;
        if (part == 0) {
          vertex = appendElement(c, LWPOLYLINE_VERTEX_COUNT, LWPOLYLINE_VERTICES, LWPOLYLINE_VERTEX_SIZE);
          setFieldFlags(vertex, DXFVAL_REQUIRED);
          setFieldFlags(vertex + 10, DXFVAL_REQUIRED);
        } else {
          vertex = lastElement(c, LWPOLYLINE_VERTEX_COUNT, LWPOLYLINE_VERTICES, LWPOLYLINE_VERTEX_SIZE);
          if (!vertex) return true;
        }
        storeField(vertex + kOffsets[part], g, FIELD_REAL, wouldLog_);
        return true;
      }
      case DT_LEADER: {
        int part = code == 10 ? 0 : code == 20 ? 1 : code == 30 ? 2 : -1;
        if (part < 0) return false;
        char* vertex;
        if (part == 0) {
          vertex = appendElement(c, LEADER_VERTEX_COUNT, LEADER_VERTICES, sizeof(DxfValVec));
          setFieldFlags(vertex, DXFVAL_REQUIRED);
          setFieldFlags(vertex + 10, DXFVAL_REQUIRED);
        } else {
          vertex = lastElement(c, LEADER_VERTEX_COUNT, LEADER_VERTICES, sizeof(DxfValVec));
          if (!vertex) return true;
        }
        storeField(vertex + part * 10, g, FIELD_REAL, wouldLog_);
        return true;
      }
      case DT_MLINESTYLE: {
        char* last = lastElement(c, MLINESTYLE_ELEMENT_COUNT, MLINESTYLE_ELEMENTS, MLINESTYLE_ELEMENT_SIZE);
        if (code == 49) {
          char* e = appendElement(c, MLINESTYLE_ELEMENT_COUNT, MLINESTYLE_ELEMENTS, MLINESTYLE_ELEMENT_SIZE);
          lgcSetDXFVAL_FLT(e, 0.0, DXFVAL_REQUIRED);
          lgcSetDXFVAL_INT(e + 10, 0, DXFVAL_REQUIRED);
          lgcSetDXFVAL_STR(e + 16, SID_BYLAYER, DXFVAL_REQUIRED);
          storeField(e, g, FIELD_REAL, wouldLog_);
          return true;
        }
        if (code == 62 && last) {
          storeField(last + 10, g, FIELD_INT, wouldLog_);
          return true;
        }
        if (code == 6) {
          if (last) storeField(last + 16, g, FIELD_STR, wouldLog_);
          return true;
        }
        return false;
      }
      case DT_MLINE:
        switch (code) {
          case 11:
          case 12:
          case 13:
          case 21:
          case 22:
          case 23:
          case 31:
          case 32:
          case 33:
          case 41:
          case 42:
          case 74:
          case 75: appendGroup(c, MLINE_GROUP_COUNT, MLINE_GROUPS, g); return true;
          default: return false;
        }
      case DT_LTYPE:
        switch (code) {
          case 9:
          case 44:
          case 45:
          case 46:
          case 49:
          case 50:
          case 74:
          case 75:
          case 340: appendGroup(c, LTYPE_GROUP_COUNT, LTYPE_GROUPS, g); return true;
          default: return false;
        }
      case DT_BLOCK_RECORD:
        if (code != 310) return false;
        appendGroup(c, BLOCK_RECORD_GROUP_COUNT, BLOCK_RECORD_GROUPS, g);
        return true;
      case DT_ARCALIGNEDTEXT:
      case DT_RTEXT:
        if (code != 310) return false;
        lgcSetDXFVAL_STR(appendElement(c, TEXT_CHUNK_COUNT, TEXT_CHUNKS, sizeof(DxfIntVal)), g.value.i, DXFVAL_PRESENT);
        return true;
      case DT_VIEWPORT: {
        // Frozen layers: 341 up to R14, 331 from AutoCAD2000 on.
        if (code != 341 && code != 331) return false;
        int32_t count = componentCount(c, VIEWPORT_FROZEN_COUNT);
        char* layer = appendElement(c, VIEWPORT_FROZEN_COUNT, VIEWPORT_FROZEN_LAYERS, sizeof(DxfIntVal));
        std::memcpy(static_cast<char*>(c) + VIEWPORT_FROZEN_COUNT, &count, sizeof count);
        char* flag = appendElement(c, VIEWPORT_FROZEN_COUNT, VIEWPORT_FROZEN_FLAGS, sizeof(DxfIntVal));
        lgcSetDXFVAL_STR(layer, g.value.i, DXFVAL_PRESENT);
        lgcSetDXFVAL_INT(flag, 0, DXFVAL_PRESENT);
        return true;
      }
      default: return false;
    }
  }

  void joinMtextText(const Grp& g) {
    int offset = componentFieldOffset(DT_MTEXT, 1);
    void* field = static_cast<char*>(dat_->component) + offset;
    if (!fieldPresent(field)) {
      storeField(field, g, FIELD_STR, wouldLog_);
      return;
    }
    // The chunks are joined here and stored once when the data set is finished.
    if (!mtextJoined_) {
      mtextId_ = fieldInt(field);
      mtext_ = strText(mtextId_);
      mtextJoined_ = true;
    }
    mtext_ += text(g);
  }

  int slot_;
  Dat* dat_;
  int kind_;
  int type_;
  int nameCode_;
  bool arrayGroups_;
  int dest_ = DEST_MAIN;
  bool mtextEmbedded_ = false;
  bool inStructure_ = false;
  bool handleSeen_ = false;
  bool subclassSeen_ = false;
  bool mtextJoined_ = false;
  int mtextId_ = 0;
  std::string mtext_;
  CollectedGroups& collected_;
  bool* wouldLog_;
  const ComponentFieldTable& fields_ = componentFields();
};

// Builds a data set from its groups into blocks from `storage`.
// The builder may change the groups it is given (codes and texts it normalises).
void buildDataSet(int slot, Dat* dat, int listKind, int type, int line, int deleteMark, Grp* grps, int n,
                  Storage storage, CollectedGroups& collected, bool* wouldLog = nullptr) {
  void* component = newComponent(type, storage);
  lgcSetDatCont(dat, line, 0, 0, static_cast<int16_t>(type), nullptr, component, 0, nullptr, nullptr, nullptr, nullptr,
                static_cast<int16_t>(deleteMark));
  collected.clear();  // what a failed build left
  DataSetBuilder builder(slot, dat, listKind, collected, wouldLog);
  for (int i = 0; grps && i < n; ++i) builder.take(grps[i]);
  builder.finish(storage);
}

}  // namespace

ComponentFieldTable::ComponentFieldTable() {
  for (int t = 0; t < DAT_TYPE_COUNT; ++t)
    for (int c = 0; c < kCodes; ++c) {
      int kind = 0;
      offsets[t][c] = static_cast<int16_t>(lgcComponentField(t, c, &kind));
      kinds[t][c] = static_cast<char>(kind);
    }
}

struct EntityBuilder::State {
  CollectedGroups collected;  // kept from one entity to the next
  bool wouldLog = false;
  alignas(DataSetBuilder) unsigned char builder[sizeof(DataSetBuilder)];
  DataSetBuilder& dataSetBuilder() { return *std::launder(reinterpret_cast<DataSetBuilder*>(builder)); }
};

EntityBuilder::EntityBuilder() : state_(new State) {}

EntityBuilder::~EntityBuilder() {
  drop();
  delete state_;
}

bool EntityBuilder::start(int slot, Dat* dat, int type, int line) {
  drop();
  if (!componentLayout(type)) return false;
  void* component = newComponent(type, Storage::Arena);
  lgcSetDatCont(dat, line, 0, 0, static_cast<int16_t>(type), nullptr, component, 0, nullptr, nullptr, nullptr, nullptr,
                0);
  state_->collected.clear();
  state_->wouldLog = false;
  new (state_->builder) DataSetBuilder(slot, dat, LK_ENTITIES, state_->collected, &state_->wouldLog);
  dat_ = dat;
  return true;
}

void EntityBuilder::take(Grp& g) { state_->dataSetBuilder().take(g); }

bool EntityBuilder::finish() {
  if (!dat_) return false;
  if (state_->wouldLog) {
    drop();
    return false;
  }
  state_->dataSetBuilder().finish(Storage::Arena);
  state_->dataSetBuilder().~DataSetBuilder();
  dat_ = nullptr;
  return true;
}

void EntityBuilder::drop() {
  if (!dat_) return;
  state_->dataSetBuilder().~DataSetBuilder();
  Dat* dat = dat_;
  dat_ = nullptr;
  // Only the component holds blocks before finish stores the packs.
  lgcClearCompoPart(dat->type, &dat->component);
  std::memset(dat, 0, sizeof *dat);
}

void createComponentsOfSlot(int slot) {
  DbRoot& root = rootOf(slot);
  CollectedGroups collected;
  constexpr long kStopCheckStride = 4096;  // data sets between two looks at the stop request
  long built = 0;
  for (int k = 0; root.lists && k < root.listCount && k <= LK_THUMBNAILIMAGE; ++k) {
    DbListEntry& list = root.lists[k];
    for (int r = 0; list.records && r < list.count; ++r) {
      Cts& rec = list.records[r];
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        if (++built % kStopCheckStride == 0 && status().stopRequested()) throw FatalExit{kFatalStop};
        Dat& dat = rec.dats[d];
        if (!dat.grps) continue;
        Grp* grps = dat.grps;
        int n = dat.grpCount;
        lgcClearCompoPart(dat.type, &dat.component);
        freeGrpPack(dat.struc102);
        freeGrpPack(dat.xdata);
        freeGrpPack(dat.unmapped);
        guardedVoid([&] {
          buildDataSet(slot, &dat, k, dat.type, dat.line, dat.deleteMark, grps, n, Storage::Arena, collected);
        });
        freeGroups(grps);
      }
    }
  }
  // The read's group arrays are gone: their arena's last chunk need not wait
  // for the next read.
  trimArena(kGroupArena);
}

}  // namespace tessaly

using namespace tessaly;

extern "C" int lgcCreateDATByGRPs(int slot, Dat* dat, int listKind, int type, int line, int deleteMark, Grp* grps,
                                  int n) {
  return guarded(0, [&] {
    if (!dat || !validSlot(slot)) return 0;
    CollectedGroups collected;
    buildDataSet(slot, dat, listKind, type, line, deleteMark, grps, n, Storage::Heap, collected);
    return 0;
  });
}
