/*
 * Sorts data sets into entity categories and hands out a layer or colour per category; separately,
 * it maps colours to colours by a from/to list. Classification goes by data set type, then by
 * block name, external flag or dimension use where the type is not enough. The assignment logs
 * unknown names, indexes the settings entries by category and makes passes over the drawing:
 * dimensions and hatch inserts first, then external references and block inserts, then the rest.
 * The passes share doneMark, cleared at the start of a run, so their order decides which rule a
 * data set gets.
 */
#include "convert/categories.h"

#include <strings.h>

#include <array>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/status.h"
#include "base/textformat.h"
#include "convert/tables.h"
#include "dxf/name_index.h"
#include "repair/access.h"

namespace tessaly {
namespace {

bool categoryHolds(int category, int type) {
  for (const int32_t* t = EntityCategories[category].types; *t != -1; ++t)
    if (*t == type) return true;
  return false;
}

const char* blockNameOf(const Dat& dat) { return strText(presentStrId(componentField(dat, 2))); }

// An INSERT of a block whose BLOCK data set is flagged external (70 bit 4) and names a path (1).
template <class FindBlock>
bool isExternalReference(const Dat& insert, FindBlock findBlock) {
  const Cts* block = findBlock(blockNameOf(insert));
  if (!block) return false;
  // A missing BLOCK data set counts as not external, just as a missing block does.
  int i = dbSearchDatIDByType(block, DT_BLOCK, 0);
  if (i < 0) return false;
  const char* flags = componentField(block->dats[i], 70);
  const char* path = componentField(block->dats[i], 1);
  return flags && fieldPresent(flags) && (fieldInt(flags) & 4) && *strText(presentStrId(path));
}

// Tries the categories in index order and takes the first that holds the type and passes its extra
// test, so an INSERT that fails the "*X" test and the path test ends as an ordinary block. The
// lookup is passed in so that both callers share these rules.
template <class FindBlock>
int classify(const Cts& record, int index, int textCheck, FindBlock findBlock) {
  if (!record.dats || index < 0 || index >= record.datCount) return CAT_OTHERS;
  const Dat& dat = record.dats[index];
  if (dat.type == DT_SEQEND) {
    // The first data set before it that is a polyline part or an attribute decides
    // (an earlier SEQEND would be decided by the same data set).
    for (int j = index - 1; j >= 0; --j) {
      // For INSERT, ATTRIB, SEQEND the step back meets ATTRIB; for POLYLINE, VERTEX, SEQEND it
      // meets VERTEX. Other types are stepped over.
      int type = record.dats[j].type;
      if (type == DT_POLYLINE || type == DT_VERTEX) return CAT_POLYLINE;
      if (type == DT_ATTRIB) return CAT_ATTRIBUTE;
    }
    return CAT_OTHERS;
  }
  for (int c = 0; c < ENTITY_CATEGORY_COUNT; ++c) {
    if (!categoryHolds(c, dat.type)) continue;
    if (c == CAT_HATCH && std::strncmp(blockNameOf(dat), "*X", 2) != 0) continue;
    if (c == CAT_ATTACH && !isExternalReference(dat, findBlock)) continue;
    if ((c == CAT_TEXT || c == CAT_MTEXT) && textCheck == 1 && (record.blockRefMarks & 1)) return CAT_DIMTEXT;
    return c;
  }
  return CAT_OTHERS;
}

// The colour a from/to list maps a colour to: a negative colour is looked up
// by its magnitude and keeps its sign.
bool mapColourValue(int32_t& colour, const SettingsList& list) {
  int sign = colour < 0 ? -1 : 1;
  // With the pair 5 to 7, colour -5 is looked up as 5 and becomes -7. The first matching pair ends
  // the search, so with 1 to 2 and 2 to 3 colour 1 becomes 2, not 3.
  for (int i = 0; i < list.count; ++i)
    if (list.intAt(0, i) == sign * colour) {
      colour = list.intAt(1, i) * sign;
      return true;
    }
  return false;
}

bool mapColourField(void* field, const SettingsList& list) {
  int32_t colour = fieldInt(field);
  if (!mapColourValue(colour, list)) return false;
  setFieldInt(field, colour);
  return true;
}

void mapPresentColour(const Dat& dat, int code, const SettingsList& list) {
  if (char* f = componentField(dat, code); f && fieldPresent(f)) mapColourField(f, list);
}

enum { ASSIGN_LAYER = 0, ASSIGN_COLOUR = 1 };

// One run of the category assignment: the entries of the settings list, the
// values they give, and the walk into the blocks that references use.
class CategoryAssignment {
 public:
  // Keeps a reference to the settings list, which must outlive the object. Target layers are
  // resolved up front and indexed by list entry.
  CategoryAssignment(int what, const SettingsList& list) : what_(what), list_(list), classifier_(DB_CNV) {
    if (what_ == ASSIGN_LAYER) targets_ = resolveTargetRecords(DB_CNV, LK_LAYER, list, 1);
    firstEntry_.fill(-1);
    lastEntry_.fill(-1);
    // A key listed at entries 2 and 5 gets first 2 and last 5. The final pass uses the first; the
    // reference passes and the walk into blocks use the last. Both stay -1 for a category that is
    // not named.
    for (int i = 0; i < list.count; ++i) {
      const char* name = list.textAt(0, i);
      for (int c = 0; c < ENTITY_CATEGORY_COUNT; ++c)
        if (strcasecmp(name, EntityCategories[c].key) == 0) {
          if (firstEntry_[c] < 0) firstEntry_[c] = i;
          lastEntry_[c] = i;
        }
    }
    if (DbListEntry* blocks = listEntry(DB_CNV, LK_BLOCK)) onPath_.assign(blocks->count, 0);
  }

  void run() {
    forEachEntity([](Cts&, int, Dat& dat) { dat.doneMark = 0; });
    forEachEntity([&](Cts& rec, int i, Dat& dat) {
      int category = classifier_.categoryOf(rec, i, 1);
      if (dat.type != DT_DIMENSION && category != CAT_HATCH) return;
      dat.doneMark = 1;
      bool assigned;
      if (dat.type == DT_DIMENSION) {
        set(dat, last(CAT_DIMENSION));
        // Either entry is enough. With the dimension text entry alone, the texts in the block
        // change and its lines stay as they are.
        assigned = last(CAT_DIMENSION) >= 0 || last(CAT_DIMTEXT) >= 0;
      } else {
        set(dat, last(CAT_HATCH));
        assigned = last(CAT_HATCH) >= 0;
      }
      // Runs even when nothing is assigned: the walk then just marks the contents, which keeps the
      // final pass from giving a dimension's lines the entry for ordinary lines.
      applyInBlock(dat, category, !assigned);
    });
    // External references go first, so an INSERT nested in one is already marked when the ordinary
    // blocks have their turn.
    for (int category : {CAT_ATTACH, CAT_BLOCK}) {
      if (last(category) < 0) continue;
      forEachEntity([&](Cts& rec, int i, Dat& dat) {
        if (dat.doneMark != 0 || classifier_.categoryOf(rec, i, 1) != category) return;
        set(dat, last(category));
        dat.doneMark = 1;
        applyInBlock(dat, category, false);
      });
    }
    forEachEntity([&](Cts& rec, int i, Dat& dat) {
      if (dat.doneMark != 0) return;
      int entry = firstEntry_[classifier_.categoryOf(rec, i, 1)];
      if (entry < 0) return;
      set(dat, entry);
      dat.doneMark = 1;
    });
  }

 private:
  int last(int category) const { return lastEntry_[category]; }

  template <class F>
  static void forEachEntity(F f) {
    // Entities come before blocks, so a reference in the drawing itself walks its block before the
    // same pass reaches an INSERT lying in that block.
    for (int kind : {LK_ENTITIES, LK_BLOCK}) {
      DbListEntry* list = listEntry(DB_CNV, kind);
      for (int r = 0; list && r < list->count; ++r) {
        Cts& rec = list->records[r];
        for (int d = 0; rec.dats && d < rec.datCount; ++d) f(rec, d, rec.dats[d]);
      }
    }
  }

  // The entry's layer or colour, unless the data set has it already.
  void set(Dat& dat, int entry) const {
    if (entry < 0) return;
    int32_t value = what_ == ASSIGN_LAYER ? targets_[entry] : list_.intAt(1, entry);
    void* field = what_ == ASSIGN_LAYER ? static_cast<void*>(&dat.attr.layer) : static_cast<void*>(&dat.attr.color);
    if (fieldPresent(field) && fieldInt(field) == value) return;
    lgcChgDXFVAL_INT(field, value, 0);
  }

  // A data set inside the block of a reference of the category.
  void setInBlock(Dat& dat, bool inDimension, int contentsEntry) const {
    // Texts in a dimension's block look to the dimension text entry and nothing else: without one
    // they stay unchanged even when a dimension entry exists.
    switch (dat.type) {
      case DT_BLOCK:
      case DT_ENDBLK: return;
      case DT_TEXT:
      case DT_ATTDEF:
      case DT_ATTRIB:
      case DT_MTEXT: set(dat, inDimension ? last(CAT_DIMTEXT) : contentsEntry); return;
      // Inside a dimension, points on DEFPOINTS, a layer CAD programs do not plot, keep their
      // layer and colour.
      case DT_POINT:
        if (!inDimension)
          set(dat, contentsEntry);
        else if (!(fieldPresent(&dat.attr.layer) && strcasecmp(strText(dat.attr.layer.value), "DEFPOINTS") == 0))
          set(dat, last(CAT_DIMENSION));
        return;
      default: set(dat, inDimension ? last(CAT_DIMENSION) : contentsEntry); return;
    }
  }

  // Walks the block a reference names and the blocks nested in it (the
  // category stays the outermost reference's), never re-entering a block that
  // is on the walk's path. Nested DIMENSIONs and hatch INSERTs are left to
  // the first pass.
  void applyInBlock(const Dat& reference, int category, bool valuesOff) {
    DbListEntry* blocks = listEntry(DB_CNV, LK_BLOCK);
    if (!blocks) return;
    int contentsEntry = category == CAT_HATCH    ? last(CAT_HATCH)
                        : category == CAT_ATTACH ? last(CAT_ATTACH)
                                                 : last(CAT_BLOCK);
    bool inDimension = category == CAT_DIMENSION;
    struct Frame {
      int record, next;
    };
    std::vector<Frame> path;
    auto enter = [&](const Dat& dat) {
      int r = classifier_.blockIndex(blockNameOf(dat));
      // An unknown name is ignored. The mark comes off when the block is left, so two references
      // side by side both walk it, while a block that contains itself stops here.
      if (r < 0 || onPath_[r]) return;
      onPath_[r] = 1;
      path.push_back({r, 0});
    };
    enter(reference);
    while (!path.empty()) {
      int r = path.back().record;
      Cts& rec = blocks->records[r];
      // Advanced before a nested block is entered, so the walk resumes after the INSERT. No
      // reference to the frame is held, since push_back may move the frames.
      int i = path.back().next++;
      if (!rec.dats || i >= rec.datCount) {
        onPath_[r] = 0;
        path.pop_back();
        continue;
      }
      Dat& dat = rec.dats[i];
      if (dat.type == DT_DIMENSION) continue;
      if (dat.type == DT_INSERT && classifier_.categoryOf(rec, i, 1) == CAT_HATCH) continue;
      if (!valuesOff) setInBlock(dat, inDimension, contentsEntry);
      // The walk does not ask whether the data set was marked before, so a block reached from
      // several references keeps the values written last.
      dat.doneMark = 1;
      if (dat.type == DT_INSERT) enter(dat);
    }
  }

  int what_;
  const SettingsList& list_;
  EntityClassifier classifier_;
  std::vector<int32_t> targets_;
  std::array<int, ENTITY_CATEGORY_COUNT> firstEntry_;
  std::array<int, ENTITY_CATEGORY_COUNT> lastEntry_;
  std::vector<char> onPath_;
};

void assignByCategory(int what, const SettingsList& list, const char* unknownFormat) {
  for (int i = 0; i < list.count; ++i)
    if (!findEntityCategory(list.textAt(0, i))) appendLog(LogText(unknownFormat, list.textAt(0, i)).c_str());
  CategoryAssignment(what, list).run();
}

}  // namespace

struct EntityClassifier::Index {
  explicit Index(int slot) : names(slot, LK_BLOCK, false) {}
  NameIndex names;
};

EntityClassifier::EntityClassifier(int slot) : index_(std::make_unique<Index>(slot)) {}
// Defined here because unique_ptr needs the complete Index type to delete it.
EntityClassifier::~EntityClassifier() = default;

int EntityClassifier::blockIndex(const char* name) const { return index_->names.find(name); }

Cts* EntityClassifier::block(const char* name) const { return index_->names.record(name); }

int EntityClassifier::categoryOf(const Cts& record, int index, int textCheck) const {
  return classify(record, index, textCheck, [this](const char* name) { return block(name); });
}

int entityCategoryOf(int slot, const Cts& record, int index, int textCheck) {
  return classify(record, index, textCheck,
                  [slot](const char* name) { return dbSearchCtsByName(slot, LK_BLOCK, name); });
}

int findEntityCategory(const char* name) {
  for (const EntityCategory& c : EntityCategories)
    if (strcasecmp(name, c.key) == 0) return 1;
  return 0;
}

// A stored colour must go through the list once: a second visit would take 1 to 2 and then on to
// 3.
void reassignColours() {
  status().setMessage("色割付け変更");
  const SettingsList& list = currentSettings().CNV_COL_COL;
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(DB_CNV, kind, [&](Cts&, Dat& dat) {
      // An entity colour that is not flagged present is left alone, even when the list names the
      // value it holds.
      if (fieldPresent(&dat.attr.color)) mapColourField(&dat.attr.color, list);
      if (dat.type == DT_LEADER) mapPresentColour(dat, 77, list);
    });
  for (const char* name : {"$DIMCLRD", "$DIMCLRE", "$DIMCLRT"})
    if (Grp* g = dbGetHeaderVarValue(DB_CNV, name, 70)) mapColourValue(g->value.i, list);
  forEachDat(DB_CNV, LK_DIMSTYLE, [&](Cts&, Dat& dat) {
    for (int code : {176, 177, 178}) mapPresentColour(dat, code, list);
  });
  forEachDat(DB_CNV, LK_LAYER, [&](Cts&, Dat& dat) { mapPresentColour(dat, 62, list); });
  forEachDat(DB_CNV, LK_MLINESTYLE, [&](Cts&, Dat& dat) {
    if (!dat.component) return;
    int n = componentCount(dat.component, MLINESTYLE_ELEMENT_COUNT);
    char* elements = componentPointer<char>(dat.component, MLINESTYLE_ELEMENTS);
    // The colour lies 10 bytes into the element. It is mapped without a look at the present flag,
    // as is the fill colour below.
    for (int i = 0; elements && i < n; ++i) mapColourField(elements + i * MLINESTYLE_ELEMENT_SIZE + 10, list);
    if (char* fill = componentField(dat, 62)) mapColourField(fill, list);
  });
}

void assignLayerByCategory() {
  status().setMessage("DXF要素ごとの画層割付け変更");
  assignByCategory(
      ASSIGN_LAYER, currentSettings().CNV_ENTI_LAY,
      "＊ 設定ファイルの「DXF要素ごとの画層割付」指示に、未知の要素種類「%s」が書かれていますが無視します。");
}

void assignColourByCategory() {
  status().setMessage("DXF要素ごとの色割付け変更");
  assignByCategory(
      ASSIGN_COLOUR, currentSettings().CNV_ENTI_COL,
      "＊ 設定ファイルの「DXF要素ごとの色割付」指示に、未知の要素種類「%s」が書かれていますが無視します。");
}

}  // namespace tessaly
