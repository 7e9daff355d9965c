/*
 * Builds table records with default content and inserts them into a slot's lists when a name is
 * missing. Each add function first replaces a negative ID by its default (blocks have none and
 * refuse it), stops if the name already exists, then fills a NewRecord and inserts it. The repair
 * wrappers call these functions and log only what was really added. Adding a layer goes through
 * the linetype wrapper first, so the layer's linetype is in its table before the layer refers to
 * it.
 */
#include "repair/defaults.h"

#include <cstring>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// A row's total is the sum of its dash lengths without their signs and is stored, not computed, so
// both must be changed together. CENTER has 1.25, -0.25, 0.25, -0.25, which gives 2.0.
struct PatternRow {
  const char* substring;
  const char* description;
  // The numbers behind the list live as long as the static table, so linetypePatternFor can hand
  // out a pointer to them.
  std::initializer_list<double> dashes;
  double total;
};

// Tested in this order, each as a case-sensitive substring of the name.
const PatternRow kPatterns[] = {
    {"CONTINUOUS", "実線", {}, 0.0},
    {"BORDERX2", "ボーダーＸ２", {1.0, -0.5, 1.0, -0.5, 0.0, -0.5}, 3.5},
    {"BORDER2", "ボーダー２", {0.25, -0.125, 0.25, -0.125, 0.0, -0.125}, 0.875},
    {"BORDER", "ボーダー", {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}, 1.75},
    {"CENTERX2", "中心線Ｘ２", {2.5, -0.5, 0.5, -0.5}, 4.0},
    {"CENTER2", "中心線２", {0.75, -0.125, 0.125, -0.125}, 1.125},
    {"CENTER", "中心線", {1.25, -0.25, 0.25, -0.25}, 2.0},
    {"DASHDOTX2", "一点鎖線Ｘ２", {1.0, -0.5, 0.0, -0.5}, 2.0},
    {"DASHDOT2", "一点鎖線２", {0.25, -0.125, 0.0, -0.125}, 0.5},
    {"DASHDOT", "一点鎖線", {0.5, -0.25, 0.0, -0.25}, 1.0},
    {"DASHEDX2", "破線Ｘ２", {1.0, -0.5}, 1.5},
    {"DASHED2", "破線２", {0.25, -0.125}, 0.375},
    {"DASHED", "破線", {0.5, -0.25}, 0.75},
    {"DIVIDEX2", "二点鎖線Ｘ２", {1.0, -0.5, 0.0, -0.5, 0.0, -0.5}, 2.5},
    {"DIVIDE2", "二点鎖線２", {0.25, -0.125, 0.0, -0.125, 0.0, -0.125}, 0.625},
    {"DIVIDE", "二点鎖線", {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}, 1.25},
    {"DOTX2", "点線Ｘ２", {0.0, -0.5}, 0.5},
    {"DOT2", "点線２", {0.0, -0.125}, 0.125},
    {"DOT", "点線", {0.0, -0.25}, 0.25},
    {"HIDDENX2", "隠れ線Ｘ２", {0.5, -0.25}, 0.75},
    {"HIDDEN2", "隠れ線２", {0.125, -0.0625}, 0.1875},
    {"HIDDEN", "隠れ線", {0.25, -0.125}, 0.375},
    {"PHANTOMX2", "想像線Ｘ２", {2.5, -0.5, 0.5, -0.5, 0.5, -0.5}, 5.0},
    {"PHANTOM2", "想像線２", {0.625, -0.125, 0.125, -0.125, 0.125, -0.125}, 1.25},
    {"PHANTOM", "想像線", {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}, 2.5},
};

// Only negative IDs are replaced; 0 passes through unchanged.
int resolve(int id, int fallback) { return id < 0 ? fallback : id; }

// A record of one (or two) data sets built here and copied into the list by dbInsert.
struct NewRecord {
  Dat dats[2];
  // Insert and the destructor both go by this count, so it must be raised once a second data set
  // is initialised.
  int datCount = 1;

  explicit NewRecord(int slot, int type, bool handle = true) {
    // Zeroing comes before init, which leaves the handle fields untouched when no handle is
    // wanted.
    std::memset(dats, 0, sizeof dats);
    init(slot, dats[0], type, handle);
  }
  ~NewRecord() {
    // The list has its own copy by now, so the local components are cleared here, also when insert
    // found no list and returned early.
    for (int i = 0; i < datCount; ++i) lgcClearCompoPart(dats[i].type, &dats[i].component);
  }
  static void init(int slot, Dat& dat, int type, bool handle) {
    dat.type = static_cast<int16_t>(type);
    // Data sets without a handle, BLOCK and ENDBLK here, also start from a different set of common
    // attributes.
    dat.attr = handle ? db().defaultCommonAttr : db().blockCommonAttr;
    dat.component = lgcNewComponent(type, 1);
    if (handle) {
      uint64_t h = makeNewHandle(slot);
      // The 64-bit handle is stored as two halves: 0x100000002 becomes low 2 and high 1.
      dat.handleLow = static_cast<uint32_t>(h);
      dat.handleHigh = static_cast<uint32_t>(h >> 32);
    }
  }
  void* component(int i = 0) { return dats[i].component; }
  void setInt(int code, int value, int i = 0) {
    lgcSetDXFVAL_INT(componentField(dats[i], code), value, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  }
  void setStr(int code, int value, int i = 0) {
    lgcSetDXFVAL_STR(componentField(dats[i], code), value, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  }
  void setReal(int code, double value, int i = 0) {
    lgcSetDXFVAL_FLT(componentField(dats[i], code), value, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  }
  void markPresent(int code, int i = 0) {
    // Flags the field as present but keeps the value that the new component came with.
    if (char* f = componentField(dats[i], code)) setFieldFlags(f, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  }
  // Inserts the record at pos (-1 appends).
  void insert(int slot, int kind, int name, int nameAsRead, int inUse, int pos = -1) {
    DbListEntry* list = listOf(slot, kind);
    if (!list) return;
    Cts rec;
    std::memset(&rec, 0, sizeof rec);
    setCtsContents(&rec, name, inUse, datCount, dats, nameAsRead, 0, 0, 0);
    dbInsert(slot, 2, list, pos < 0 ? list->count : pos, &rec, 1);
  }
};

// Sets a component's group array (LTYPE dashes) to a copy of groups.
void setGroupArray(void* component, int countOffset, int pointerOffset, const Grp* groups, int n) {
  // The caller's groups sit on its stack, so the component gets an allocated copy; with n of 0 it
  // gets a null pointer and a count of 0.
  Grp* copy = n > 0 ? memAllocArray<Grp>(n) : nullptr;
  if (n > 0) std::memcpy(copy, groups, sizeof(Grp) * n);
  std::memcpy(static_cast<char*>(component) + countOffset, &n, sizeof n);
  setComponentPointer(component, pointerOffset, copy);
}

bool exists(int slot, int kind, int name) { return dbSearchCtsByName(slot, kind, strText(name)) != nullptr; }

// The offsets of an MLINE's elements: the first parameter of each element at
// the first vertex, in units of the MLINE's scale.
void mlineOffsets(const Dat& mline, double* offsets, int count) {
  // Elements for which the MLINE gives no parameter keep the offset 0.
  for (int i = 0; i < count; ++i) offsets[i] = 0.0;
  const void* c = mline.component;
  if (!c) return;
  double scale = lgcGetDVal(componentField(mline, 40), 1.0);
  // A scale of 0 would make the division below meaningless, so it counts as 1.
  if (scale == 0.0) scale = 1.0;
  int n = componentCount(c, MLINE_GROUP_COUNT);
  const char* items = componentPointer<const char>(c, MLINE_GROUPS);
  int element = 0;
  bool taken = false;
  // Group 74 opens an element's parameters, the first 41 after it is the offset, and 75 moves on
  // to the next element. With scale 2 and the groups 74, 41=1, 41=0, 75, 74, 41=-1, 75 the offsets
  // are 0.5 and -0.5. Reading stops after count elements, so later vertices are not used.
  for (int i = 0; items && i < n && element < count; ++i) {
    Grp g;
    std::memcpy(&g, items + static_cast<std::size_t>(i) * sizeof(Grp), sizeof g);
    if (g.code == 74) {
      taken = false;
    } else if (g.code == 41 && !taken) {
      offsets[element] = g.value.d / scale;
      taken = true;
    } else if (g.code == 75) {
      ++element;
    }
  }
}

}  // namespace

LinetypePattern linetypePatternFor(const char* name) {
  // The first hit wins, so a longer name must stand before any name it contains: CENTER2 before
  // CENTER, DASHDOT before DOT. "MY_CENTER2" gets the CENTER2 row with total 1.125, while "center"
  // in lower case matches nothing and ends as a solid line.
  for (const PatternRow& row : kPatterns)
    if (std::strstr(name, row.substring))
      return {row.description, static_cast<int>(row.dashes.size()), row.dashes.begin(), row.total};
  if (acadStricmp(name, "BYBLOCK") == 0) return {"既定線種 BYBLOCK", 0, nullptr, 0.0};
  if (acadStricmp(name, "BYLAYER") == 0) return {"既定線種 BYLAYER", 0, nullptr, 0.0};
  return {"実線", 0, nullptr, 0.0};
}

const char* addLtypeRecord(int slot, int name, int nameAsRead, int inUse) {
  // The default is put in before the existence test, so a negative name adds nothing if CONTINUOUS
  // is already there.
  name = resolve(name, SID_CONTINUOUS);
  if (exists(slot, LK_LTYPE, name)) return nullptr;
  nameAsRead = resolve(nameAsRead, SID_CONTINUOUS);
  NewRecord rec(slot, DT_LTYPE);
  LinetypePattern pattern = linetypePatternFor(strText(name));
  rec.setInt(70, 64);
  // The pattern's description is not written to this group; it only goes back to the caller, for
  // the log.
  rec.markPresent(3);
  rec.setInt(72, 65);
  rec.setInt(73, pattern.dashCount);
  rec.setReal(40, pattern.total);
  // Six is the longest dash list in the pattern table; a longer row there needs a larger array
  // here.
  Grp dashes[6];
  for (int i = 0; i < pattern.dashCount; ++i) setGrpContFlt(&dashes[i], 0, 49, GVT_REAL, pattern.dashes[i]);
  setGroupArray(rec.component(), LTYPE_GROUP_COUNT, LTYPE_GROUPS, dashes, pattern.dashCount);
  rec.insert(slot, LK_LTYPE, name, nameAsRead, inUse);
  return pattern.description;
}

int addLayerRecord(int slot, int name, int nameAsRead, int linetype, int colour, int inUse) {
  name = resolve(name, SID_LAYER0);
  if (exists(slot, LK_LAYER, name)) return 0;
  nameAsRead = resolve(nameAsRead, SID_LAYER0);
  linetype = resolve(linetype, SID_CONTINUOUS);
  // This call logs, so even the otherwise silent addLayerRecord reports a linetype it had to add.
  // A layer that already exists returned above, and its linetype is not looked at.
  repairAddLtype(slot, linetype, linetype, 1);
  NewRecord rec(slot, DT_LAYER);
  rec.setInt(70, 64);
  // Negative colours down to -256 are kept as given; anything outside the range, such as 300,
  // becomes 7.
  rec.setInt(62, colour >= -256 && colour <= 256 ? colour : 7);
  rec.setStr(6, linetype);
  rec.insert(slot, LK_LAYER, name, nameAsRead, inUse);
  return name;
}

int addStyleRecord(int slot, int name, int nameAsRead, int inUse) {
  name = resolve(name, SID_DEFAULT);
  if (exists(slot, LK_STYLE, name)) return 0;
  nameAsRead = resolve(nameAsRead, SID_DEFAULT);
  NewRecord rec(slot, DT_STYLE);
  rec.setInt(70, 64);
  for (int code : {40, 42, 41, 50, 71}) rec.markPresent(code);
  rec.setStr(3, SID_TXT);
  rec.setStr(4, currentSettings().OEMSPEC == -3 ? SID_EXTFONT : SID_BIGFONT);
  rec.insert(slot, LK_STYLE, name, nameAsRead, inUse);
  return 1;
}

int addMlineStyleRecord(int slot, int name, int nameAsRead, int inUse, const Dat* mline) {
  name = resolve(name, SID_STANDARD);
  if (exists(slot, LK_MLINESTYLE, name)) return 0;
  nameAsRead = resolve(nameAsRead, SID_STANDARD);
  NewRecord rec(slot, DT_MLINESTYLE);
  rec.setInt(70, 64);
  for (int code : {3, 62, 51, 52}) rec.markPresent(code);
  int count = 2;
  // Without an MLINE to follow, the style has two elements at 0.5 and -0.5, with colour 256 and
  // linetype BYLAYER.
  double offsets[256] = {0.5, -0.5};
  int colour = 256;
  int linetype = SID_BYLAYER;
  if (mline) {
    // An MLINE without group 73 yields a style with no elements; the limits below keep the count
    // within the offsets array.
    count = lgcGetIVal(componentField(*mline, 73), 0);
    if (count < 0) count = 0;
    if (count > 255) count = 255;  // elements beyond the format's limit of 16 cannot come from a real drawing
    mlineOffsets(*mline, offsets, count);
    // The MLINE's own colour and linetype apply to all its elements alike, since they are read
    // once from its common attributes.
    if (fieldPresent(&mline->attr.color)) colour = fieldInt(&mline->attr.color);
    if (fieldPresent(&mline->attr.linetype)) linetype = fieldInt(&mline->attr.linetype);
  }
  rec.setInt(71, count);
  char* elements =
      count > 0 ? static_cast<char*>(memAllocZero(static_cast<std::size_t>(count) * MLINESTYLE_ELEMENT_SIZE)) : nullptr;
  for (int i = 0; i < count; ++i) {
    // Elements are raw memory with the offset at byte 0, the colour at 10 and the linetype at 16;
    // these positions must match the element layout that MLINESTYLE_ELEMENT_SIZE describes.
    char* e = elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE;
    lgcSetDXFVAL_FLT(e, offsets[i], DXFVAL_REQUIRED | DXFVAL_PRESENT);
    lgcSetDXFVAL_INT(e + 10, colour, DXFVAL_REQUIRED | DXFVAL_PRESENT);
    lgcSetDXFVAL_STR(e + 16, linetype, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  }
  // The count is held twice, in group 71 and beside the element pointer, and both must agree with
  // the allocated array.
  std::memcpy(static_cast<char*>(rec.component()) + MLINESTYLE_ELEMENT_COUNT, &count, sizeof count);
  setComponentPointer(rec.component(), MLINESTYLE_ELEMENTS, elements);
  rec.insert(slot, LK_MLINESTYLE, name, nameAsRead, inUse);
  return name;
}

int addAppidRecord(int slot, int name, int nameAsRead, int inUse) {
  name = resolve(name, SID_ACAD);
  if (exists(slot, LK_APPID, name)) return 0;
  NewRecord rec(slot, DT_APPID);
  rec.insert(slot, LK_APPID, name, resolve(nameAsRead, SID_ACAD), inUse);
  return name;
}

int addBlockRecord(int slot, int name, int nameAsRead, int inUse, int blockFlags) {
  if (name < 0 || nameAsRead < 0 || exists(slot, LK_BLOCK, name)) return 0;
  NewRecord rec(slot, DT_BLOCK, false);
  // ENDBLK goes into the second data set, so the record is a complete BLOCK and ENDBLK pair before
  // anything is put between them.
  NewRecord::init(slot, rec.dats[1], DT_ENDBLK, false);
  rec.datCount = 2;
  rec.setInt(70, blockFlags);  // the block name is the record's name
  // Inserting at the front moves every existing block up by one, so a caller holding a block index
  // must correct it, as buildDimensionBlock does.
  rec.insert(slot, LK_BLOCK, name, nameAsRead, inUse, 0);
  return 1;
}

int repairAddLayer(int slot, int name, int nameAsRead, int linetype, int colour, int inUse) {
  int id = addLayerRecord(slot, name, nameAsRead, linetype, colour, inUse);
  if (id == 0) return 0;
  if (id == SID_DEFAULT || id == SID_LAYER0)
    appendLog(LogText("＊ 修復に用いるため、画層テーブルにデフォルト画層「%s」を登録しました。", strText(id)).c_str());
  else
    appendLog(LogText("＊ 画層「%s」がテーブルにありませんので追加しました。", strText(id)).c_str());
  return id;
}

const char* repairAddLtype(int slot, int name, int nameAsRead, int inUse) {
  const char* description = addLtypeRecord(slot, name, nameAsRead, inUse);
  if (!description) return nullptr;
  // The add function returns the description and not the ID, so the default is resolved again to
  // choose the message.
  int id = resolve(name, SID_CONTINUOUS);
  if (id == SID_CONTINUOUS)
    appendLog(LogText("＊ 修復に用いるため、線種テーブルにデフォルト線種「%s」を%sとして登録しました。", strText(id),
                      description)
                  .c_str());
  else
    appendLog(
        LogText("＊ 線種「%s」がテーブルにありませんので、%sとして登録しました。", strText(id), description).c_str());
  return description;
}

int repairAddStyle(int slot, int name, int nameAsRead, int inUse) {
  if (!addStyleRecord(slot, name, nameAsRead, inUse)) return 0;
  // Here too only success comes back, so the name is resolved again; a negative one is logged as
  // the default style.
  int id = resolve(name, SID_DEFAULT);
  const char* format = id == SID_DEFAULT ? "＊ 修復に用いるため、字体テーブルにデフォルト字体「%s」を登録しました。"
                       : id == SID_STANDARD ? "＊ デフォルト字体「%s」がテーブルにありませんので追加しました。"
                                            : "＊ 字体「%s」がテーブルにありませんので追加しました。";
  appendLog(LogText(format, strText(id)).c_str());
  return 1;
}

int repairAddMlineStyle(int slot, int name, int nameAsRead, int inUse, const Dat* mline) {
  int id = addMlineStyleRecord(slot, name, nameAsRead, inUse, mline);
  if (id == 0) return 0;
  if (id == SID_STANDARD)
    appendLog(LogText("＊ 修復に用いるため、デフォルトのMLINESTYLE「%s」を登録しました。", strText(id)).c_str());
  else
    appendLog(LogText("＊ MLINESTYLE「%s」がありませんので、デフォルト内容で登録しました。", strText(id)).c_str());
  return id;
}

}  // namespace tessaly
