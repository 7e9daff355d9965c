#include "convert/selection.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/status.h"
#include "convert/blockuse.h"
#include "convert/categories.h"
#include "convert/dimension_marks.h"
#include "convert/steps.h"
#include "db/model.h"
#include "repair/access.h"

namespace tessaly {
namespace {

constexpr int32_t kNoLinetype = -1;
constexpr int32_t kNoColour = 9999;

constexpr int kNonFigureCategory = 24;  // index of NONFIGURE in EntityCategories

bool isText(int type) { return type == DT_TEXT || type == DT_ATTDEF || type == DT_ATTRIB || type == DT_MTEXT; }
bool isReference(int type) { return type == DT_INSERT || type == DT_DIMENSION; }
bool isBlockHeader(int type) { return type == DT_BLOCK || type == DT_ENDBLK; }

// What a reference hands down to the contents of its block.
struct Inherited {
  int32_t linetype;       // string ID, or kNoLinetype
  int32_t colour;         // or kNoColour
  int32_t layerLinetype;  // what BYLAYER stands for on layer "0"
  int32_t layerColour;
};

// The values a data set is drawn with.
struct Effective {
  const char* layer;  // "" when the data set has none
  Inherited values;   // its linetype and colour, and those of its layer
};

bool textInList(const SettingsList& list, const char* text) {
  for (int i = 0; i < list.count; ++i)
    if (acadStricmp(list.textAt(0, i), text) == 0) return true;
  return false;
}

// The state of one selection step: block and layer lookups and the settings.
class Selector {
 public:
  Selector() : settings_(currentSettings()), classifier_(DB_CNV), blockList_(listEntry(DB_CNV, LK_BLOCK)) {
    if (blockList_) onPath_.assign(blockList_->count, 0);
    for (const char* key : {"DIMENSION", "DIMTEXT", "HATCH", "ATTACH", "BLOCK"})
      given_[key] = textInList(settings_.SEL_ENTI, key);
  }

  Inherited topLevel() {
    return {SID_CONTINUOUS, 7, layerLinetypeOf(DB_CNV, SID_LAYER0, SID_CONTINUOUS),
            layerColourOf(DB_CNV, SID_LAYER0, 7)};
  }

  // Layer "0" and BYBLOCK take the inherited values inside blocks; at the top
  // level BYLAYER always means the data set's own layer.
  Effective effective(const Dat& dat, const Inherited& inherited, bool top) {
    Effective e{"", inherited};
    bool hasLayer = fieldPresent(&dat.attr.layer);
    if (hasLayer) e.layer = strText(fieldInt(&dat.attr.layer));
    bool layerZero = std::strcmp(e.layer, "0") == 0;
    if (hasLayer && !layerZero) {
      const std::pair<int32_t, int32_t>& layer = layerValues(fieldInt(&dat.attr.layer));
      e.values.layerLinetype = layer.first;
      e.values.layerColour = layer.second;
    }
    bool byLayerMeansLayer = !layerZero || top;
    const char* linetype = fieldPresent(&dat.attr.linetype) ? strText(fieldInt(&dat.attr.linetype)) : nullptr;
    if (linetype && acadStricmp(linetype, "BYLAYER") != 0)
      e.values.linetype = acadStricmp(linetype, "BYBLOCK") == 0 ? inherited.linetype : fieldInt(&dat.attr.linetype);
    else
      e.values.linetype = byLayerMeansLayer ? e.values.layerLinetype : inherited.linetype;
    int32_t colour = fieldPresent(&dat.attr.color) ? fieldInt(&dat.attr.color) : 256;
    if (colour == 256)
      e.values.colour = byLayerMeansLayer ? e.values.layerColour : inherited.colour;
    else if (colour == 0)
      e.values.colour = inherited.colour;
    else
      e.values.colour = colour;
    return e;
  }

  // The BLOCK record index a reference names, -1 when it names none that exists.
  int blockOf(const Dat& dat) {
    int id = presentStrId(componentField(dat, 2));
    return id == 0 ? -1 : classifier_.blockIndex(strText(id));
  }

  // Visits the data sets of ENTITIES (top level) and of the blocks the visit
  // asks to enter: visit(record, index, inherited, top, &childValues) returns a
  // block index to enter with childValues, or -1. A block already on the path
  // is not entered again.
  template <class Visit>
  void walkAttributes(Visit visit) {
    Inherited top = topLevel();
    DbListEntry* entities = listEntry(DB_CNV, LK_ENTITIES);
    for (int r = 0; entities && r < entities->count; ++r)
      for (int d = 0; d < entities->records[r].datCount; ++d) {
        Inherited child{};
        int block = visit(entities->records[r], d, top, true, child);
        if (block >= 0) walkBlock(block, child, visit);
      }
  }

  // Calls mark(record, index) for the data sets of a reference's block and of
  // the blocks nested in it, except nested DIMENSIONs and hatch INSERTs (those
  // are handled on their own). Each block is entered once per call.
  template <class Mark>
  void walkCategory(const Dat& reference, Mark mark) {
    int start = blockOf(reference);
    if (start < 0) return;
    std::vector<char> seen(blockList_->count, 0);
    std::vector<int> pending{start};
    seen[start] = 1;
    while (!pending.empty()) {
      Cts& rec = blockList_->records[pending.back()];
      pending.pop_back();
      for (int d = 0; d < rec.datCount; ++d) {
        const Dat& dat = rec.dats[d];
        if (dat.type == DT_DIMENSION) continue;
        if (dat.type == DT_INSERT && categoryOf(rec, d) == CAT_HATCH) continue;
        mark(rec, d);
        if (dat.type != DT_INSERT) continue;
        int next = blockOf(dat);
        if (next >= 0 && !seen[next]) {
          seen[next] = 1;
          pending.push_back(next);
        }
      }
    }
  }

  // The passes by category shared by both steps. listedMark(dat, listed) marks
  // a data set the pass decides; inBlock(reference, category, listed) walks the
  // reference's block; rest(record, index, category) decides what is left.
  template <class Decide, class InBlock, class Rest>
  void categoryPasses(Decide decide, InBlock inBlock, Rest rest) {
    setDoneMarks(DB_CNV, LK_ENTITIES, 0);
    setDoneMarks(DB_CNV, LK_BLOCK, 0);
    auto over = [&](auto each) {
      for (int kind : {LK_ENTITIES, LK_BLOCK}) {
        DbListEntry* list = listEntry(DB_CNV, kind);
        for (int r = 0; list && r < list->count; ++r)
          for (int d = 0; d < list->records[r].datCount; ++d) each(list->records[r], d);
      }
    };
    over([&](Cts& rec, int d) {
      Dat& dat = rec.dats[d];
      int category = dat.type == DT_DIMENSION ? CAT_DIMENSION : categoryOf(rec, d);
      if (dat.type == DT_DIMENSION || (dat.type == DT_INSERT && category == CAT_HATCH)) {
        bool listed = category == CAT_DIMENSION ? dimensionListed() : given("HATCH");
        dat.doneMark = 1;
        decide(dat, listed);
        inBlock(dat, category, listed);
      }
    });
    for (int wanted : {CAT_ATTACH, CAT_BLOCK})
      over([&](Cts& rec, int d) {
        Dat& dat = rec.dats[d];
        if (dat.doneMark || dat.type != DT_INSERT || categoryOf(rec, d) != wanted) return;
        bool listed = given(wanted == CAT_ATTACH ? "ATTACH" : "BLOCK");
        dat.doneMark = 1;
        decide(dat, listed);
        inBlock(dat, wanted, listed);
      });
    over([&](Cts& rec, int d) {
      Dat& dat = rec.dats[d];
      if (dat.doneMark) return;
      rest(dat, categoryOf(rec, d));
      dat.doneMark = 1;
    });
  }

  int categoryOf(const Cts& record, int index) const { return classifier_.categoryOf(record, index, 1); }
  bool given(const char* key) const { return given_.at(key); }
  // A DIMENSION is listed by DIMENSION, in property conversion also by DIMTEXT.
  bool dimensionListed() const { return given("DIMENSION") || (dimtextCounts_ && given("DIMTEXT")); }
  void setDimtextCounts(bool counts) { dimtextCounts_ = counts; }

  CnvSettings& settings_;

 private:
  const std::pair<int32_t, int32_t>& layerValues(int32_t nameId) {
    auto it = layers_.find(nameId);
    if (it == layers_.end())
      it = layers_
               .emplace(nameId, std::make_pair(layerLinetypeOf(DB_CNV, nameId, kNoLinetype),
                                               layerColourOf(DB_CNV, nameId, kNoColour)))
               .first;
    return it->second;
  }

  template <class Visit>
  void walkBlock(int block, const Inherited& values, Visit& visit) {
    struct Frame {
      int record;
      int next;
      Inherited values;
    };
    std::vector<Frame> stack{{block, 0, values}};
    onPath_[block] = 1;
    while (!stack.empty()) {
      Frame& f = stack.back();
      Cts& rec = blockList_->records[f.record];
      if (f.next >= rec.datCount) {
        onPath_[f.record] = 0;
        stack.pop_back();
        continue;
      }
      Inherited child{};
      int next = visit(rec, f.next++, f.values, false, child);
      if (next >= 0 && !onPath_[next]) {
        onPath_[next] = 1;
        stack.push_back({next, 0, child});
      }
    }
  }

  EntityClassifier classifier_;
  DbListEntry* blockList_;
  std::vector<char> onPath_;
  std::unordered_map<int32_t, std::pair<int32_t, int32_t>> layers_;
  std::unordered_map<std::string, bool> given_;
  bool dimtextCounts_ = true;
};

bool noCategory(int category) { return category == CAT_OTHERS || category == kNonFigureCategory; }

void applyPropertyChanges(int slot, int listKind) {
  CnvSettings& s = currentSettings();
  int32_t layer = s.ATR_CHG_LAY[0] ? strRegister(s.ATR_CHG_LAY) : 0;
  bool setLinetype = s.ATR_CHG_LTYPE[0] != '\0';
  bool linetypeAbsent = setLinetype && acadStricmp(s.ATR_CHG_LTYPE, "BYLAYER") == 0 && s.LTYPE_DECL_BYLY == 0;
  int32_t linetype = setLinetype && !linetypeAbsent ? strRegister(s.ATR_CHG_LTYPE) : 0;
  int32_t colour = s.ATR_CHG_COL;
  bool colourAbsent = (colour == 256 || colour == -256) && s.COL_DECL_BYLY == 0;
  forEachDat(slot, listKind, [&](Cts&, Dat& dat) {
    if (dat.deleteMark != 0) return;
    if (layer && fieldPresent(&dat.attr.layer)) lgcSetDXFVAL_STR(&dat.attr.layer, layer, fieldFlags(&dat.attr.layer));
    if (setLinetype) {
      if (linetypeAbsent)
        setFieldFlags(&dat.attr.linetype, 0);
      else
        lgcChgDXFVAL_STR(&dat.attr.linetype, linetype, 0);
    }
    if (colour != kNoColour) {
      if (colourAbsent)
        setFieldFlags(&dat.attr.color, 0);
      else
        lgcChgDXFVAL_INT(&dat.attr.color, colour, 0);
    }
  });
}

}  // namespace

bool isSelectedLayer(const char* name) { return name && textInList(currentSettings().SEL_LAY, name); }

bool isSelectedLinetype(int32_t nameId) {
  return nameId != kNoLinetype && textInList(currentSettings().SEL_LTYPE, strText(nameId));
}

bool isSelectedColour(int32_t colour) {
  if (colour == kNoColour) return false;
  const SettingsList& list = currentSettings().SEL_COL;
  for (int i = 0; i < list.count; ++i)
    if (std::llabs(list.intAt(0, i)) == std::llabs(colour)) return true;
  return false;
}

void setDeleteMarks(int slot, int listKind, int value) {
  forEachDat(slot, listKind, [&](Cts&, Dat& dat) { dat.deleteMark = static_cast<int16_t>(value); });
}

void setBlockHeaderDeleteMarks(int slot, int value) {
  forEachDat(slot, LK_BLOCK, [&](Cts&, Dat& dat) {
    if (isBlockHeader(dat.type)) dat.deleteMark = static_cast<int16_t>(value);
  });
}

void setDoneMarks(int slot, int listKind, int value) {
  forEachDat(slot, listKind, [&](Cts&, Dat& dat) { dat.doneMark = static_cast<int16_t>(value); });
}

void convertProperties() {
  status().setMessage("特性変換");
  Selector selector;
  CnvSettings& s = selector.settings_;
  setDeleteMarks(DB_CNV, LK_BLOCK, 1);
  setDeleteMarks(DB_CNV, LK_ENTITIES, 1);
  if (s.ATR_SEL_CNV) {
    selector.walkAttributes([&](Cts& rec, int d, const Inherited& inherited, bool top, Inherited& child) -> int {
      Dat& dat = rec.dats[d];
      if (noCategory(selector.categoryOf(rec, d))) return -1;
      Effective e = selector.effective(dat, inherited, top);
      bool chosen = isSelectedLinetype(e.values.linetype) && isSelectedColour(e.values.colour) &&
                    (!top || isSelectedLayer(e.layer));
      if (!chosen) return -1;
      dat.deleteMark = 0;
      if (!isReference(dat.type)) return -1;
      child = e.values;
      return selector.blockOf(dat);
    });
  }
  // Selection by category only takes data sets out of the choice. The BLOCK
  // and ENDBLK data sets of walked blocks keep their mark, so that they change
  // only with the choice by attributes (which never takes them).
  if (s.ENTI_SEL_CNV) {
    auto unselect = [](Dat& dat, bool listed) {
      if (!listed) dat.deleteMark = 1;
    };
    selector.categoryPasses(
        unselect,
        [&](const Dat& reference, int category, bool listed) {
          bool dimension = category == CAT_DIMENSION;
          selector.walkCategory(reference, [&](Cts& rec, int d) {
            Dat& dat = rec.dats[d];
            dat.doneMark = 1;
            if (isBlockHeader(dat.type)) return;
            bool in = !dimension ? listed : isText(dat.type) ? selector.given("DIMTEXT") : selector.given("DIMENSION");
            unselect(dat, in);
          });
        },
        [&](Dat& dat, int category) {
          unselect(dat, noCategory(category) || textInList(s.SEL_ENTI, EntityCategories[category].key));
        });
  }
  applyPropertyChanges(DB_CNV, LK_BLOCK);
  applyPropertyChanges(DB_CNV, LK_ENTITIES);
  // A CMD_PART block never removes data sets.
  setDeleteMarks(DB_CNV, LK_BLOCK, 0);
  setDeleteMarks(DB_CNV, LK_ENTITIES, 0);
}

void selectFigures() {
  status().setMessage("図形選択");
  Selector selector;
  CnvSettings& s = selector.settings_;
  // Under the keep policy what matches stays (mark 0), the rest goes; under the
  // remove policy what matches goes.
  bool keep = s.FILTER_POLICY == 0;
  int16_t matchMark = keep ? 0 : 1;
  int16_t defaultMark = keep ? 1 : 0;
  if (s.ATR_SEL_CNV) {
    setDeleteMarks(DB_CNV, LK_BLOCK, defaultMark);
    setDeleteMarks(DB_CNV, LK_ENTITIES, defaultMark);
    selector.walkAttributes([&](Cts& rec, int d, const Inherited& inherited, bool top, Inherited& child) -> int {
      Dat& dat = rec.dats[d];
      Effective e = selector.effective(dat, inherited, top);
      if (noCategory(selector.categoryOf(rec, d))) {
        dat.deleteMark = 0;
      } else {
        bool layer = top ? isSelectedLayer(e.layer) : keep;
        bool linetype = e.values.linetype == kNoLinetype ? keep : isSelectedLinetype(e.values.linetype);
        bool colour = e.values.colour == kNoColour ? keep : isSelectedColour(e.values.colour);
        if (keep ? (layer && linetype && colour) : (layer || linetype || colour)) dat.deleteMark = matchMark;
      }
      if (!isReference(dat.type)) return -1;
      int block = selector.blockOf(dat);
      if (block < 0) {
        dat.deleteMark = 1;  // a reference to nothing goes
        return -1;
      }
      child = e.values;
      if (!keep) {
        child.linetype = kNoLinetype;
        child.colour = kNoColour;
      }
      return block;
    });
  } else {
    setDeleteMarks(DB_CNV, LK_BLOCK, 0);
    setDeleteMarks(DB_CNV, LK_ENTITIES, 0);
  }
  if (s.ENTI_SEL_CNV) {
    auto filterMark = [&](Dat& dat, bool listed) {
      if (keep ? !listed : listed) dat.deleteMark = 1;
    };
    selector.setDimtextCounts(false);
    selector.categoryPasses(
        filterMark,
        [&](const Dat& reference, int, bool listed) {
          selector.walkCategory(reference, [&](Cts& rec, int d) {
            Dat& dat = rec.dats[d];
            dat.doneMark = 1;
            if (isBlockHeader(dat.type))
              dat.deleteMark = 0;
            else
              filterMark(dat, listed);
          });
        },
        // Entities of no category are never filtered out, under either policy: no
        // category key can name them, and the filter by attributes keeps them too.
        [&](Dat& dat, int category) {
          if (!noCategory(category)) filterMark(dat, textInList(s.SEL_ENTI, EntityCategories[category].key));
        });
  }
  setBlockHeaderDeleteMarks(DB_CNV, 0);
  // Blocks that no kept entity uses any more are left whole.
  sweepUnusedBlocks(DB_CNV, 1, 0);
  if (DbListEntry* blocks = listEntry(DB_CNV, LK_BLOCK))
    for (int r = 0; r < blocks->count; ++r)
      if (!blocks->records[r].inUse)
        for (int d = 0; d < blocks->records[r].datCount; ++d) blocks->records[r].dats[d].deleteMark = 0;
  // The attributes of a removed INSERT go with it.
  for (int kind : {LK_ENTITIES, LK_BLOCK}) {
    DbListEntry* list = listEntry(DB_CNV, kind);
    for (int r = 0; list && r < list->count; ++r) {
      Cts& rec = list->records[r];
      for (int d = 0; d < rec.datCount; ++d) {
        const Dat& insert = rec.dats[d];
        if (insert.type != DT_INSERT || insert.deleteMark == 0 || lgcGetIVal(componentField(insert, 66), 0) == 0)
          continue;
        // The scan ends at the first data set that is no ATTRIB: an INSERT whose SEQEND is
        // missing must not take the entities after it along.
        int k = d + 1;
        for (; k < rec.datCount && rec.dats[k].type == DT_ATTRIB; ++k) rec.dats[k].deleteMark = 1;
        if (k < rec.datCount && rec.dats[k].type == DT_SEQEND) rec.dats[k].deleteMark = 1;
      }
    }
  }
}

void installSelectionSteps() {
  ConvertSteps& steps = convertSteps();
  steps.convertProperties = convertProperties;
  steps.selectFigures = selectFigures;
}

namespace {
const bool gSelectionStepsInstalled = (installSelectionSteps(), true);
}

}  // namespace tessaly
