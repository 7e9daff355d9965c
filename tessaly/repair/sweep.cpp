/*
 * Flags the records that entities, header variables and other records refer to, then deletes the
 * unflagged ones if deletion is on. Each symbol list gets its own block: constructing a Marks
 * clears that list's flags, the marking calls set them, and sweep comes last. The order of the
 * blocks matters, because linetypes are marked from the layers and multiline styles still in use,
 * and text styles from the linetypes still in use.
 */
#include "repair/sweep.h"

#include "dxf/name_index.h"
#include "dxf/text.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// The records of one list with their in-use flags set by name.
class Marks {
 public:
  // Clears every flag of the list, so a flag set directly on a record survives only if it is set
  // after this constructor has run.
  Marks(int slot, int kind) : slot_(slot), kind_(kind), index_(slot, kind, false) {
    if (DbListEntry* list = listEntry(slot, kind))
      for (int r = 0; r < list->count; ++r) list->records[r].inUse = 0;
  }
  void mark(const char* name) {
    if (Cts* rec = index_.record(name)) rec->inUse = 1;
  }
  // An id of 0 or less stands for STANDARD in the text style list and for nothing in the others.
  // BYBLOCK has a meaning only inside a block, so from any other place, the default -1 included,
  // it keeps CONTINUOUS instead.
  void markId(int nameId, int referringList = -1) {
    if (nameId <= 0) {
      if (kind_ == LK_STYLE) mark("STANDARD");
      return;
    }
    const char* name = strText(nameId);
    if (kind_ == LK_LTYPE && referringList != LK_BLOCK && acadStricmp(name, "BYBLOCK") == 0) name = "CONTINUOUS";
    mark(name);
  }
  // Takes the null of a missing component field. An absent field marks nothing here, not even
  // STANDARD for text styles.
  void markPresent(const void* field, int referringList = -1) {
    if (field && fieldPresent(field)) markId(fieldInt(field), referringList);
  }
  void markHeader(const char* variable, int code) {
    if (Grp* g = dbGetHeaderVarValue(slot_, variable, code); g && g->valueType == GVT_STR) markId(g->value.i);
  }
  // Deletes the unmarked records; true when one went.
  bool sweep(bool enabled) {
    DbListEntry* list = listEntry(slot_, kind_);
    if (!enabled || !list) return false;
    if (kind_ == LK_STYLE)
      for (int r = 0; r < list->count; ++r)
        if (acadStricmp(strText(list->records[r].nameId), "STANDARD") == 0) list->records[r].inUse = 1;
    // Call this last on a Marks: index_ was built before the deletion.
    return deleteRecordsWhere(slot_, *list, [](const Cts& rec) { return rec.inUse == 0; }) > 0;
  }

 private:
  int slot_;
  int kind_;
  NameIndex index_;
};

bool isTextType(int type) {
  return type == DT_TEXT || type == DT_ATTDEF || type == DT_ATTRIB || type == DT_MTEXT || type == DT_ARCALIGNEDTEXT ||
         type == DT_RTEXT;
}

// Hands f the list kind too, so that a linetype reference can be told to come from a block or from
// the drawing's own entities.
template <class F>
void forEachEntity(int slot, F f) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) forEachDat(slot, kind, [&](Cts&, Dat& dat) { f(kind, dat); });
}

}  // namespace

// With deleteUnused other than 1 the flags are still set, but nothing is deleted and the result is
// 0.
int sweepUnusedRecords(int slot, int version, int deleteUnused) {
  const bool older = isOlderVersion(version, DXF_R13J) == 1;
  const bool enabled = deleteUnused == 1;
  bool deleted = false;
  {
    Marks layers(slot, LK_LAYER);
    if (!older) layers.mark("0");
    forEachEntity(slot, [&](int, Dat& dat) {
      // An entity without a layer counts as lying on layer 0.
      layers.markId(fieldPresent(&dat.attr.layer) ? fieldInt(&dat.attr.layer) : SID_LAYER0);
      if (dat.type != DT_VIEWPORT || !dat.component) return;
      int n = componentCount(dat.component, VIEWPORT_FROZEN_COUNT);
      const char* names = componentPointer<const char>(dat.component, VIEWPORT_FROZEN_FLAGS);
      for (int i = 0; names && i < n; ++i) {
        int id = fieldInt(names + i * sizeof(DxfIntVal));
        // A frozen entry with no id or an empty name keeps layer 0.
        layers.markId(id > 0 && *strText(id) ? id : SID_LAYER0);
      }
    });
    layers.markHeader("$CLAYER", 8);
    // The sweep stands left of ||; the other way round, an earlier deletion would short-circuit it
    // and leave this list unswept.
    deleted = layers.sweep(enabled) || deleted;
  }
  {
    Marks styles(slot, LK_MLINESTYLE);
    if (!older) styles.mark("STANDARD");
    forEachEntity(slot, [&](int, Dat& dat) {
      if (dat.type == DT_MLINE) styles.markPresent(componentField(dat, 2));
    });
    styles.markHeader("$CMLSTYLE", 2);
    deleted = styles.sweep(enabled) || deleted;
  }
  {
    Marks ltypes(slot, LK_LTYPE);
    if (!older) {
      ltypes.mark("BYLAYER");
      ltypes.mark("BYBLOCK");
    }
    forEachEntity(slot, [&](int kind, Dat& dat) { ltypes.markPresent(&dat.attr.linetype, kind); });
    ltypes.markHeader("$CELTYPE", 6);
    forEachDat(slot, LK_LAYER, [&](Cts& rec, Dat& dat) {
      // With deletion off the unused layers are still in the list, and this test stops them from
      // keeping their linetypes.
      if (rec.inUse) ltypes.markPresent(componentField(dat, 6), LK_LAYER);
    });
    forEachDat(slot, LK_MLINESTYLE, [&](Cts& rec, Dat& dat) {
      if (!rec.inUse || !dat.component) return;
      int n = componentCount(dat.component, MLINESTYLE_ELEMENT_COUNT);
      const char* e = componentPointer<const char>(dat.component, MLINESTYLE_ELEMENTS);
      for (int i = 0; e && i < n; ++i) ltypes.markPresent(e + i * MLINESTYLE_ELEMENT_SIZE + 16, LK_MLINESTYLE);
    });
    deleted = ltypes.sweep(enabled) || deleted;
  }
  {
    Marks styles(slot, LK_STYLE);
    forEachDat(slot, LK_STYLE, [](Cts& rec, Dat& dat) {
      // Bit 0 of field 70 marks a shape file entry, which text entities don't name, so it is kept
      // unconditionally: 5 has the bit, 4 doesn't.
      if (const char* f = componentField(dat, 70); f && fieldPresent(f) && (fieldInt(f) & 1)) rec.inUse = 1;
    });
    // Dimension styles and complex linetypes name their text style by handle
    // (340). Those styles stay too: once deleted, the handle repair points
    // their users at STANDARD and the dimension or linetype text changes.
    // A style kept only by an unused dimension style goes in the next call.
    auto markHandle = [&](int id) {
      uint64_t h = id > 0 ? handleStr2Val(strText(id)) : 0;
      // The search takes the 64-bit handle as low and high halves: 0x10000002A goes in as 0x2A and
      // 1. A zero handle is not looked up.
      if (Cts* rec = h ? dbSearchCtsByHandle(slot, LK_STYLE, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32))
                       : nullptr)
        rec->inUse = 1;
    };
    // Every dimension style counts, used or not, since this list's flags are only worked out in
    // the last block.
    forEachDat(slot, LK_DIMSTYLE, [&](Cts&, Dat& dat) {
      if (const char* f = componentField(dat, 340); f && fieldPresent(f)) markHandle(fieldInt(f));
    });
    forEachDat(slot, LK_LTYPE, [&](Cts& rec, Dat& dat) {
      if (!rec.inUse || !dat.component) return;
      int n = componentCount(dat.component, LTYPE_GROUP_COUNT);
      const Grp* g = componentPointer<const Grp>(dat.component, LTYPE_GROUPS);
      for (int i = 0; g && i < n; ++i)
        if (g[i].code == 340) markHandle(g[i].value.i);
    });
    forEachEntity(slot, [&](int, Dat& dat) {
      if (!isTextType(dat.type)) return;
      const char* f = componentField(dat, 7);
      // A text without field 7 passes 0, which marks STANDARD.
      styles.markId(f && fieldPresent(f) ? fieldInt(f) : 0);
    });
    styles.markHeader("$TEXTSTYLE", 7);
    styles.markHeader("$DIMTXSTY", 7);
    deleted = styles.sweep(enabled) || deleted;
  }
  {
    Marks dimStyles(slot, LK_DIMSTYLE);
    forEachEntity(slot, [&](int, Dat& dat) {
      if (dat.type == DT_DIMENSION || dat.type == DT_LEADER || dat.type == DT_TOLERANCE)
        dimStyles.markPresent(componentField(dat, 3));
    });
    dimStyles.markHeader("$DIMSTYLE", 2);
    deleted = dimStyles.sweep(enabled) || deleted;
  }
  return deleted ? 1 : 0;
}

}  // namespace tessaly
