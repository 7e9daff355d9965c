#include "convert/tables.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/status.h"
#include "base/textformat.h"
#include "convert/texts.h"
#include "dxf/name_index.h"
#include "repair/access.h"
#include "repair/defaults.h"
#include "db/components.h"

namespace tessaly {
namespace {

// The first entry of a settings list whose element 0 names a text (acadStricmp).
class EntryIndex {
 public:
  explicit EntryIndex(const SettingsList& list) {
    for (int i = 0; i < list.count; ++i) first_.emplace(foldName(list.textAt(0, i)), i);
  }
  int find(const char* text) const {
    auto it = first_.find(foldName(text));
    return it == first_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<std::string, int> first_;
};

// Applies one renaming or reassignment list to references (string IDs).
//
// Renaming gives a reference's text a new name. The texts of slot 1 are shared
// with slot 0 (and some with the engine's fixed names), so the text behind an
// ID is never changed in place: the first reference of an ID to be renamed
// takes a fresh ID of the new name, and every later reference of the old ID
// moves to that fresh ID before its own rule runs. References sharing an ID
// thus keep sharing one, and a later entry that renames the new name again
// changes all of them, as a change in place would.
class TableRule {
 public:
  TableRule(int kind, const SettingsList& list, bool reassign)
      : kind_(kind), list_(list), reassign_(reassign), entries_(list) {
    if (reassign_) targets_ = resolveTargetRecords(DB_CNV, kind, list, 1);
  }

  // 1 when the reference matched an entry. id becomes the ID the reference
  // holds from now on (also without a match, when its shared ID was renamed).
  int apply(int32_t& id) {
    if (!reassign_)
      if (auto it = renamed_.find(id); it != renamed_.end()) id = it->second;
    const char* text = strRefer(id);
    if (!text) return 0;
    int i = entries_.find(text);
    if (i < 0) return 0;
    const char* to = list_.textAt(1, i);
    if (Cts* target = dbSearchCtsByName(DB_CNV, kind_, to)) target->inUse = 1;
    if (reassign_) {
      id = targets_[i];
      if (Cts* from = dbSearchCtsByName(DB_CNV, kind_, list_.textAt(0, i))) from->inUse = 0;
      return 1;
    }
    if (kind_ == LK_LAYER) changeLayerRecord(i);
    if (own_.count(id)) {
      dbStrChange(DB_CNV, id, to);
    } else {
      int fresh = strRegister(to);
      renamed_[id] = fresh;
      own_.insert(fresh);
      id = fresh;
    }
    return 1;
  }

  // Applies the rule to a string-ID field of a component or the common attributes.
  int applyToField(void* field) {
    int32_t id = fieldInt(field);
    int matched = apply(id);
    if (id != fieldInt(field)) setFieldInt(field, id);
    return matched;
  }

 private:
  // MOD_LAY's linetype (empty: keep) and colour (9999: keep) for the layer
  // that is being renamed, found by its old name.
  void changeLayerRecord(int i) {
    Cts* layer = dbSearchCtsByName(DB_CNV, LK_LAYER, list_.textAt(0, i));
    if (!layer || layer->datCount < 1 || !layer->dats) return;
    const Dat& dat = layer->dats[0];
    const char* linetype = list_.textAt(2, i);
    if (*linetype) {
      int id;
      if (Cts* ltype = dbSearchCtsByName(DB_CNV, LK_LTYPE, linetype)) {
        id = ltype->nameId;
      } else {
        id = strRegister(linetype);
        repairAddLtype(DB_CNV, id, id, 1);
      }
      if (char* f = componentField(dat, 6)) setFieldInt(f, id);
    }
    if (int colour = list_.intAt(3, i); colour != 9999)
      if (char* f = componentField(dat, 62)) setFieldInt(f, colour);
  }

  int kind_;
  const SettingsList& list_;
  bool reassign_;
  EntryIndex entries_;
  std::vector<int32_t> targets_;
  std::unordered_map<int32_t, int32_t> renamed_;
  std::unordered_set<int32_t> own_;
};

// Table records' own names (renaming only).
void applyToRecordNames(TableRule& rule, int kind) {
  if (DbListEntry* list = listEntry(DB_CNV, kind))
    for (int r = 0; r < list->count; ++r) rule.apply(list->records[r].nameId);
}

// The first group of a code of every header variable.
void applyToHeader(TableRule& rule, int code) {
  DbListEntry* list = listEntry(DB_CNV, LK_HEADER);
  for (int r = 0; list && r < list->count; ++r) {
    Cts& rec = list->records[r];
    if (rec.datCount < 1 || !rec.dats) continue;
    ownDatGroups(rec.dats[0]);
    Grp* g = dbSearchGrpByCode(&rec.dats[0], code);
    if (!g || (g->valueType != GVT_STR && g->valueType != GVT_STR_VERBATIM)) continue;
    int32_t id = g->value.i;
    rule.apply(id);
    g->value.i = id;
  }
}

// A field of the BLOCK and ENTITIES data sets that field() picks (null: none);
// a field the rule changed is marked present.
template <class F>
void applyToEntities(TableRule& rule, F field) {
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(DB_CNV, kind, [&](Cts&, Dat& dat) {
      if (char* f = field(dat); f && rule.applyToField(f)) setFieldFlags(f, fieldFlags(f) | DXFVAL_PRESENT);
    });
}

const SettingsList& renameOrReassignList(int kind, bool reassign) {
  CnvSettings& s = currentSettings();
  switch (kind) {
    case LK_LAYER: return reassign ? s.CNV_LAY : s.MOD_LAY;
    case LK_LTYPE: return reassign ? s.CNV_LTYPE : s.MOD_LTYPE;
    default: return reassign ? s.CNV_STYLE : s.MOD_STYLE;
  }
}

void addRecords(int kind, const SettingsList& list, const char* existsFormat) {
  for (int i = 0; i < list.count; ++i) {
    const char* name = list.textAt(0, i);
    if (dbSearchCtsByName(DB_CNV, kind, name)) {
      appendLog(LogText(existsFormat, name).c_str());
      continue;
    }
    int id = dbStrRegister(DB_CNV, name);
    if (kind == LK_LTYPE) {
      repairAddLtype(DB_CNV, id, id, 0);
    } else if (kind == LK_STYLE) {
      repairAddStyle(DB_CNV, id, id, 0);
    } else {
      Cts* linetype = dbSearchCtsByName(DB_CNV, LK_LTYPE, list.textAt(1, i));
      repairAddLayer(DB_CNV, id, id, linetype ? linetype->nameId : -1, list.intAt(2, i), 0);
    }
  }
}

// The font field (3 or 4) of every STYLE record by a from/to list.
void reassignFontField(int code, const SettingsList& list) {
  int defaultFont = 0;
  for (int i = 0; i < list.count && !defaultFont; ++i)
    if (!*list.textAt(0, i)) defaultFont = strRegister(list.textAt(1, i));
  EntryIndex entries(list);
  forEachDat(DB_CNV, LK_STYLE, [&](Cts&, Dat& dat) {
    char* f = componentField(dat, code);
    if (!f) return;
    if (fieldPresent(f)) {
      if (int i = entries.find(strText(fieldInt(f))); i >= 0) setFieldInt(f, strRegister(list.textAt(1, i)));
    } else if (defaultFont) {
      lgcChgDXFVAL_STR(f, defaultFont, 0);
    }
  });
}

void setStyleFontField(int code, const SettingsList& list) {
  for (int i = 0; i < list.count; ++i) {
    Cts* style = dbSearchCtsByName(DB_CNV, LK_STYLE, list.textAt(0, i));
    if (!style || style->datCount < 1 || !style->dats) continue;
    if (char* f = componentField(style->dats[0], code)) lgcChgDXFVAL_STR(f, strRegister(list.textAt(1, i)), 0);
  }
}

}  // namespace

void addLinetypesFromSettings() {
  addRecords(LK_LTYPE, currentSettings().ADD_LTYPE,
             "： 線種「%s」はすでに存在していますので、テーブル追加はしません。");
}
void addLayersFromSettings() {
  addRecords(LK_LAYER, currentSettings().ADD_LAY, "： 画層「%s」はすでに存在していますので、テーブル追加はしません。");
}
void addStylesFromSettings() {
  addRecords(LK_STYLE, currentSettings().ADD_STYLE,
             "： 字体「%s」はすでに存在していますので、テーブル追加はしません。");
}

std::vector<int32_t> resolveTargetRecords(int slot, int listKind, const SettingsList& names, int element) {
  std::vector<int32_t> ids(names.count);
  for (int i = 0; i < names.count; ++i) {
    const char* name = names.textAt(element, i);
    if (Cts* rec = dbSearchCtsByName(slot, listKind, name)) {
      ids[i] = rec->nameId;
      continue;
    }
    int id = dbStrRegister(slot, name);
    if (listKind == LK_LTYPE)
      repairAddLtype(slot, id, id, 1);
    else if (listKind == LK_LAYER)
      repairAddLayer(slot, id, id, -1, 7, 1);
    else
      repairAddStyle(slot, id, id, 1);
    ids[i] = id;
  }
  return ids;
}

void renameOrReassignLayers(int reassign) {
  status().setMessage(reassign ? "画層割付け変更" : "画層名変更");
  TableRule rule(LK_LAYER, renameOrReassignList(LK_LAYER, reassign), reassign);
  if (!reassign) applyToRecordNames(rule, LK_LAYER);
  applyToHeader(rule, 8);
  applyToEntities(rule, [](Dat& dat) { return reinterpret_cast<char*>(&dat.attr.layer); });
}

void renameOrReassignLinetypes(int reassign) {
  status().setMessage(reassign ? "線種割付け変更" : "線種名変更");
  TableRule rule(LK_LTYPE, renameOrReassignList(LK_LTYPE, reassign), reassign);
  if (!reassign) applyToRecordNames(rule, LK_LTYPE);
  applyToHeader(rule, 6);
  forEachDat(DB_CNV, LK_LAYER, [&](Cts&, Dat& dat) {
    if (char* f = componentField(dat, 6)) rule.applyToField(f);
  });
  applyToEntities(rule, [](Dat& dat) { return reinterpret_cast<char*>(&dat.attr.linetype); });
  forEachDat(DB_CNV, LK_MLINESTYLE, [&](Cts&, Dat& dat) {
    if (!dat.component) return;
    int n = componentCount(dat.component, MLINESTYLE_ELEMENT_COUNT);
    char* elements = componentPointer<char>(dat.component, MLINESTYLE_ELEMENTS);
    for (int i = 0; elements && i < n; ++i) rule.applyToField(elements + i * MLINESTYLE_ELEMENT_SIZE + 16);
  });
}

void renameOrReassignStyles(int reassign) {
  status().setMessage(reassign ? "字体割付け変更" : "字体名変更");
  TableRule rule(LK_STYLE, renameOrReassignList(LK_STYLE, reassign), reassign);
  if (!reassign) applyToRecordNames(rule, LK_STYLE);
  applyToHeader(rule, 7);
  applyToEntities(rule, [](Dat& dat) { return isStyledText(dat.type) ? componentField(dat, 7) : nullptr; });
}

void reassignFontsAll() {
  status().setMessage("フォント割付け変更（一括）");
  reassignFontField(3, currentSettings().CNV_FONT1);
  reassignFontField(4, currentSettings().CNV_FONT2);
}

void setFontsByStyle() {
  status().setMessage("フォント割付け変更（字体ごと）");
  setStyleFontField(3, currentSettings().CHG_FONT1);
  setStyleFontField(4, currentSettings().CHG_FONT2);
}

}  // namespace tessaly
