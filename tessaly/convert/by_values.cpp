/*
 * Replaces BYLAYER and BYBLOCK linetypes and colours in the conversion database by direct values,
 * so that no entity has to inherit them. A block or style whose look depends on the reference is
 * copied once per distinct set of inherited values, and the references are renamed to the copies.
 * Style variants are built first, because block copies reuse them; then blocks are marked and
 * copied; last, whatever still inherits becomes CONTINUOUS or ±7. The originals must keep their
 * BYBLOCK and BYLAYER marks until that last step, since each copy is made from them. The selector
 * limits the work to linetypes, colours or both.
 */
#include "convert/by_values.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/memory.h"
#include "convert/insert_explode.h"
#include "db/components.h"
#include "db/model.h"
#include "dimension/dimstyle_override.h"
#include "dxf/text.h"
#include "explode/steps.h"
#include "qbase/cp932.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// Names are compared by text and not by string ID, so differently spelt forms of BYLAYER or
// BYBLOCK count as the same value.
bool isNamed(int32_t id, const char* name) { return acadStricmp(strText(id), name) == 0; }
bool sameName(int32_t a, int32_t b) { return a == b || acadStricmp(strText(a), strText(b)) == 0; }
// Both signs count, so a negative colour keeps its BYLAYER meaning; signedSeven later carries the
// sign over, -256 giving -7.
bool isByLayer(int32_t colour) { return colour == 256 || colour == -256; }
// ±7 with the sign of the value replaced.
int32_t signedSeven(int32_t colour) { return colour < 0 ? -7 : 7; }

// A null field and an absent one both give the default, so callers can pass the result of
// componentField unchecked.
int32_t presentInt(const void* f, int32_t def) { return f && fieldPresent(f) ? fieldInt(f) : def; }
void setInt(void* f, int32_t v) { lgcChgDXFVAL_INT(f, v, 0); }

// The layer of a data set, its linetype and colour (CONTINUOUS and 7 for a
// missing record and for a BYLAYER or BYBLOCK value there).
struct LayerValues {
  int32_t linetype = SID_CONTINUOUS;
  int32_t colour = 7;
  // True for a data set without a layer too, since an absent layer counts as "0". Layer "0" is the
  // one whose BYLAYER values depend on the reference when inside a block.
  bool zero = true;
};

LayerValues layerValuesOf(const Dat& dat) {
  LayerValues out;
  const int32_t layer = presentInt(&dat.attr.layer, -1);
  const char* name = layer == -1 ? "0" : strText(layer);
  out.zero = std::strcmp(name, "0") == 0;
  // The record is looked up by name; without a usable one the defaults CONTINUOUS and 7 stand,
  // while zero is already set from the name.
  Cts* rec = dbSearchCtsByName(DB_CNV, LK_LAYER, name);
  if (!rec || !rec->dats || rec->datCount < 1) return out;
  const Dat& record = rec->dats[0];
  const int32_t linetype = presentInt(componentField(record, 6), SID_CONTINUOUS);
  if (!isNamed(linetype, "BYLAYER") && !isNamed(linetype, "BYBLOCK")) out.linetype = linetype;
  const int32_t colour = presentInt(componentField(record, 62), 7);
  // The sign of the layer colour is kept here: a layer with -3 gives -3. effectiveValues and
  // completeValues drop it where it becomes an entity's colour.
  if (colour != 0 && !isByLayer(colour)) out.colour = colour;
  return out;
}

bool startsWithNoCase(const char* text, const char* prefix) {
  // A text shorter than the prefix never matches; a longer one is cut to the prefix length first,
  // so "*Paper_Space0" counts as a layout block.
  const std::size_t n = std::strlen(prefix);
  return std::strlen(text) >= n && acadStricmp(std::string(text, n).c_str(), prefix) == 0;
}
bool isLayoutBlock(int32_t nameId) {
  const char* name = strText(nameId);
  return startsWithNoCase(name, "*MODEL_SPACE") || startsWithNoCase(name, "*PAPER_SPACE");
}

// Rewrites one colour field; own marks the data set's own colour, whose
// absence counts as a value.
void resolveColour(void* f, bool own, ResolveMode mode, const LayerValues& layer, const InheritedValues& given) {
  if (!f) return;
  const bool present = fieldPresent(f);
  // An absent extra colour (DIMENSION override, LEADER 77) stays absent; only the data set's own
  // colour is read as BYLAYER when missing.
  if (!present && !own) return;
  const int32_t colour = present ? fieldInt(f) : 256;
  switch (mode) {
    // Nothing encloses a top-level entity, so BYBLOCK has no reference to take a colour from and
    // becomes 7.
    case RESOLVE_TOP_LEVEL:
      if (!present || isByLayer(colour))
        setInt(f, layer.colour);
      else if (colour == 0)
        setInt(f, 7);
      break;
    // Settles what is the same for every reference and leaves the rest marked. On layer "0" an
    // absent colour is written out as 256, because RESOLVE_VARIANT skips absent fields and would
    // miss it in the copies. On another layer the layer colour goes in at once. BYBLOCK (0) stays
    // for the variants.
    case RESOLVE_MARKING:
      if (!present)
        setInt(f, layer.zero ? 256 : layer.colour);
      else if (isByLayer(colour) && !layer.zero)
        setInt(f, layer.colour);
      break;
    // Run on a block copy, whose original was marked before: what still says BYLAYER takes the
    // layer colour of the reference, BYBLOCK the reference's own colour.
    case RESOLVE_VARIANT:
      if (!present) break;
      if (isByLayer(colour))
        setInt(f, given.layerColour);
      else if (colour == 0)
        setInt(f, given.colour);
      break;
  }
}

void resolveLinetype(void* f, ResolveMode mode, const LayerValues& layer, const InheritedValues& given) {
  const bool present = fieldPresent(f);
  // The cases mirror resolveColour, with BYBLOCK giving CONTINUOUS at top level. There is no null
  // test, so f must point to a field.
  const int32_t linetype = present ? fieldInt(f) : SID_BYLAYER;
  const bool byLayer = isNamed(linetype, "BYLAYER"), byBlock = isNamed(linetype, "BYBLOCK");
  switch (mode) {
    case RESOLVE_TOP_LEVEL:
      if (!present || byLayer)
        setInt(f, layer.linetype);
      else if (byBlock)
        setInt(f, SID_CONTINUOUS);
      break;
    case RESOLVE_MARKING:
      if (!present)
        setInt(f, layer.zero ? SID_BYLAYER : layer.linetype);
      else if (byLayer && !layer.zero)
        setInt(f, layer.linetype);
      break;
    case RESOLVE_VARIANT:
      if (!present) break;
      if (byLayer)
        setInt(f, given.layerLinetype);
      else if (byBlock)
        setInt(f, given.linetype);
      break;
  }
}

// Applies f to each colour of a data set beyond its own: a DIMENSION's override
// colours DIMCLRD, DIMCLRE and DIMCLRT and a LEADER's colour 77. The override is
// written back only when f changed it.
template <class F>
void forEachExtraColour(Dat& dat, F f) {
  if (dat.type == DT_LEADER) {
    f(componentField(dat, 77));
  } else if (dat.type == DT_DIMENSION) {
    void* compo = readDimStyleOverride(DB_CNV, dat);
    if (!compo) return;
    // The override is compared before and after each call, so a callback that only reads, as in
    // the BlockVariants constructor, never causes a write.
    bool changed = false;
    for (int code : {176, 177, 178}) {
      char* field = componentField(compo, DT_DIMSTYLE, code);
      if (!field) continue;
      char before[6];
      std::memcpy(before, field, sizeof before);
      f(field);
      changed = changed || std::memcmp(before, field, sizeof before) != 0;
    }
    if (changed) writeDimStyleOverride(DB_CNV, dat, compo);
    // The component read from the override is released here on both paths, changed or not, so f
    // must not keep the field pointer it was given.
    lgcClearCompoPart(DT_DIMSTYLE, &compo);
  }
}

// BLOCK and ENDBLK frame the contents and draw nothing, so their values must neither mark a block
// as inheriting nor be resolved with it.
bool carriesValues(const Dat& dat) { return dat.type != DT_BLOCK && dat.type != DT_ENDBLK; }

// ---- Variants of blocks and styles ------------------------------------------

struct Variant {
  // A finished copy: its name as a string ID, and the inherited values it was resolved for, which
  // matches compares with those of later references.
  int32_t name;
  InheritedValues values;
};

// What one original block or style inherits, and the copies made of it so far. The flags say which
// inherited values matter; counter is the last number used for a copy's name.
struct VariantInfo {
  bool byBlock = false;
  bool byLayer = false;
  bool visited = false;  // a block without inherited values whose references were treated
  int counter = 0;
  std::vector<Variant> variants;
};

// Compares just the values the record really inherits, which keeps the number of copies down. For
// a block with BYBLOCK but no BYLAYER values, two references of colour 1 on layers of colours 3
// and 5 share one variant.
bool matches(const VariantInfo& info, const InheritedValues& a, const InheritedValues& b, int selector) {
  if (selector & BY_LINETYPES) {
    if (info.byBlock && !sameName(a.linetype, b.linetype)) return false;
    if (info.byLayer && !sameName(a.layerLinetype, b.layerLinetype)) return false;
  }
  if (selector & BY_COLOURS) {
    if (info.byBlock && a.colour != b.colour) return false;
    if (info.byLayer && a.layerColour != b.layerColour) return false;
  }
  return true;
}

// The next variant name of a record: "<name>_<n>" while it fits the limit,
// else the name cut to it; unique in the list.
int32_t variantName(int kind, int32_t recordName, int& counter) {
  const std::size_t limit = kind == LK_MLINESTYLE ? 31 : static_cast<std::size_t>(db().nameLengthLimit);
  const std::string name = strText(recordName);
  ++counter;
  std::string candidate;
  // The left side is the full length less one, as floor(log10) is the digit count less one. With
  // limit 31 and a name of 28 characters, number 10 gives 28 + 1 + 1 = 30 and fits at exactly 31;
  // number 100 gives 31 and the plain name is used instead. The counter is raised first, so log10
  // never sees 0.
  if (name.size() + 1 + std::floor(std::log10(static_cast<double>(counter))) < limit)
    candidate = name + "_" + std::to_string(counter);
  else
    candidate = std::string(qbase::CutAtCharBoundary(name, limit));
  makeUniqueName(DB_CNV, kind, candidate, name.c_str());
  return strRegister(candidate.c_str());
}

// The first matching variant's name, or 0 when a new one is needed.
int32_t matchingVariant(const VariantInfo& info, const InheritedValues& v, int selector) {
  for (const Variant& variant : info.variants)
    if (matches(info, variant.values, v, selector)) return variant.name;
  return 0;
}

// A colour of a style copy: BYBLOCK takes the colour, BYLAYER the layer colour.
void resolveStyleColour(void* f, const InheritedValues& v) {
  // An absent colour stays absent and a direct one is kept, so a style's defaults must be written
  // out beforehand if the copy is to resolve them.
  if (!f || !fieldPresent(f)) return;
  const int32_t colour = fieldInt(f);
  if (colour == 0)
    setInt(f, v.colour);
  else if (isByLayer(colour))
    setInt(f, v.layerColour);
}

bool styleByBlock(int32_t colour) { return colour == 0; }

// DIMSTYLE variants for DIMENSIONs (field 3), MLINESTYLE variants for MLINEs
// (fields 2 and 340).
class StyleVariants {
 public:
  // info_ runs parallel to the style records present now. Copies are appended behind them, so an
  // index at or past info_.size() identifies a variant; records must not be inserted in front or
  // removed while this object lives.
  explicit StyleVariants(int kind) : kind_(kind) {
    DbListEntry* list = listEntry(DB_CNV, kind);
    info_.resize(list ? list->count : 0);
    for (std::size_t i = 0; i < info_.size(); ++i) {
      Cts& rec = list->records[i];
      if (rec.dats && rec.datCount > 0) flag(rec.dats[0], info_[i]);
    }
  }
  bool any() const {
    for (const VariantInfo& i : info_)
      if (i.byBlock || i.byLayer) return true;
    return false;
  }
  int entityType() const { return kind_ == LK_DIMSTYLE ? DT_DIMENSION : DT_MLINE; }

  void assign(Dat& entity, const InheritedValues& v) {
    const int nameCode = kind_ == LK_DIMSTYLE ? 3 : 2;
    char* nameField = componentField(entity, nameCode);
    if (!nameField) return;
    const char* name = fieldPresent(nameField) ? strText(fieldInt(nameField)) : "STANDARD";
    int index = dbSearchCtsIDByName(DB_CNV, kind_, name);
    // The entity already names a variant, as happens when a block copy takes over an entity
    // treated earlier. Going back to the original allows a new choice for the new values; the
    // variant itself no longer inherits anything.
    if (index >= static_cast<int>(info_.size())) index = originOf(fieldInt(nameField));
    if (index < 0) return;
    VariantInfo& info = info_[index];
    if (!info.byBlock && !info.byLayer) return;
    // A style copy resolves every value it inherits whatever the selector (an
    // MLINESTYLE's linetypes with colours only): copies are told apart by all
    // of them, else the first reference's linetypes would serve every reference.
    int32_t variant = matchingVariant(info, v, kind_ == LK_DIMSTYLE ? BY_COLOURS : BY_COLOURS | BY_LINETYPES);
    uint64_t handle = 0;
    if (variant == 0) {
      variant = makeCopy(index, v, handle);
      info.variants.push_back({variant, v});
    }
    setInt(nameField, variant);
    if (kind_ == LK_MLINESTYLE) {
      // handle is still 0 when an existing variant was reused, so it is read from that record.
      // Field 340 must point to the same style as the name in field 2.
      if (handle == 0)
        if (Cts* rec = dbSearchCtsByNameID(DB_CNV, kind_, variant); rec && rec->dats && rec->datCount > 0)
          handle = (uint64_t{rec->dats[0].handleHigh} << 32) | rec->dats[0].handleLow;
      if (char* handleField = componentField(entity, 340); handleField && handle != 0)
        setInt(handleField,
               handleVal2StrID(DB_CNV, static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32)));
    }
  }

 private:
  // The record a variant was copied from (a block copy's entity names the
  // variant its original was given); -1 when none.
  int originOf(int32_t variantName) const {
    for (std::size_t i = 0; i < info_.size(); ++i)
      for (const Variant& variant : info_[i].variants)
        if (sameName(variant.name, variantName)) return static_cast<int>(i);
    return -1;
  }

  void flag(Dat& style, VariantInfo& info) {
    if (style.type == DT_DIMSTYLE) {
      for (int code : {176, 177, 178}) {
        char* f = componentField(style, code);
        if (!f) continue;
        // Written out as BYLAYER because resolveStyleColour passes over absent fields; the copies
        // could not resolve it otherwise.
        if (!fieldPresent(f)) setInt(f, 256);
        const int32_t colour = fieldInt(f);
        info.byBlock = info.byBlock || styleByBlock(colour);
        info.byLayer = info.byLayer || isByLayer(colour);
      }
      return;
    }
    if (style.type != DT_MLINESTYLE || !style.component) return;
    const int32_t fill = presentInt(componentField(style, 62), 256);
    info.byBlock = styleByBlock(fill);
    info.byLayer = isByLayer(fill);
    forEachElement(style, [&](char* e) {
      // Offset 16 of an element holds its linetype and offset 10 its colour; missing values count
      // as BYLAYER. One inheriting element is enough to mark the whole style.
      const int32_t linetype = lgcGetStrID(e + 16, SID_BYLAYER);
      const int32_t colour = lgcGetIVal(e + 10, 256);
      info.byBlock = info.byBlock || isNamed(linetype, "BYBLOCK") || styleByBlock(colour);
      info.byLayer = info.byLayer || isNamed(linetype, "BYLAYER") || isByLayer(colour);
    });
  }

  // Hands f the address of each element record, stepping by the fixed element size. A null element
  // array gives no calls, whatever the count says.
  template <class F>
  static void forEachElement(const Dat& style, F f) {
    const int count = componentCount(style.component, MLINESTYLE_ELEMENT_COUNT);
    char* elements = componentPointer<char>(style.component, MLINESTYLE_ELEMENTS);
    for (int i = 0; elements && i < count; ++i) f(elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE);
  }

  // Appends a copy of the style with its inherited values replaced by those in v, and returns its
  // name. The non-zero handle passed back tells assign that the copy is new.
  int32_t makeCopy(int index, const InheritedValues& v, uint64_t& handle) {
    Cts& rec = listEntry(DB_CNV, kind_)->records[index];
    const int32_t name = variantName(kind_, rec.nameId, info_[index].counter);
    Dat copy{};
    lgcCopyDATs(&copy, &rec.dats[0], 1);
    handle = makeNewHandle(DB_CNV);
    copy.handleLow = static_cast<uint32_t>(handle);
    copy.handleHigh = static_cast<uint32_t>(handle >> 32);
    if (char* f = componentField(copy, 2)) lgcSetDXFVAL_STR(f, name, DXFVAL_PRESENT);
    if (copy.type == DT_DIMSTYLE) {
      for (int code : {176, 177, 178}) resolveStyleColour(componentField(copy, code), v);
    } else if (copy.component) {
      resolveStyleColour(componentField(copy, 62), v);
      forEachElement(copy, [&](char* e) {
        const int32_t linetype = lgcGetStrID(e + 16, SID_BYLAYER);
        if (isNamed(linetype, "BYBLOCK"))
          setInt(e + 16, v.linetype);
        else if (isNamed(linetype, "BYLAYER"))
          setInt(e + 16, v.layerLinetype);
        resolveStyleColour(e + 10, v);
      });
    }
    Cts added{};
    setCtsContents(&added, name, 1, 1, &copy, name, 0, 0, 0);
    // rec is not used from here on: the insertion can move the records it refers to.
    DbListEntry* list = listEntry(DB_CNV, kind_);
    dbInsert(DB_CNV, 2, list, list->count, &added, 1);
    lgcClearDATs(&copy, 1);
    return name;
  }

  int kind_;
  std::vector<VariantInfo> info_;
};

// Asked for again at each access, since appending a copy may move the list; a record reference
// must not be kept across an insertion.
DbListEntry* blockList() { return listEntry(DB_CNV, LK_BLOCK); }

// Walks the contents of the block a reference names, with the values inside
// completed from the reference's, and hands each DIMENSION and MLINE met at any
// depth to the style variants. A block on the path is not entered again.
void assignStylesInside(StyleVariants& styles, const Dat& reference, const InheritedValues& v,
                        std::vector<int>& path) {
  const int block = referencedBlockIndex(reference);
  if (block < 0) return;
  // Stops a block that contains itself, directly or through others, from recursing without end.
  // The path is popped on leaving, so the same block can still be entered again from a sibling
  // reference.
  for (int b : path)
    if (b == block) return;
  path.push_back(block);
  for (int k = 0; k < blockList()->records[block].datCount; ++k) {
    Dat& dat = blockList()->records[block].dats[k];
    if (dat.type != styles.entityType() && dat.type != DT_INSERT && dat.type != DT_DIMENSION) continue;
    // v has no open values at the top level, and each level is completed before the next is
    // entered, so inner has none left either.
    const InheritedValues inner = completeValues(effectiveValues(dat, true), v);
    if (dat.type == styles.entityType()) styles.assign(blockList()->records[block].dats[k], inner);
    // A DIMENSION also refers to a block, so it can be given a style and then be entered like an
    // INSERT.
    if (dat.type == DT_INSERT || dat.type == DT_DIMENSION) {
      const Dat nested = blockList()->records[block].dats[k];  // the lists may move below
      assignStylesInside(styles, nested, inner, path);
    }
  }
  path.pop_back();
}

// The style variants of one table, kept for the block copies of the next
// sub-step; null when no DIMENSION (MLINE) is held or no style inherits.
std::unique_ptr<StyleVariants> styleVariants(int kind, int selector) {
  // A DIMSTYLE holds colours only: with colours kept, its BYBLOCK and BYLAYER
  // colours stay for the reader to inherit, as the entities' colours do.
  if (kind == LK_DIMSTYLE && !(selector & BY_COLOURS)) return nullptr;
  const int type = kind == LK_DIMSTYLE ? DT_DIMENSION : DT_MLINE;
  bool held = false;
  for (int list : {LK_BLOCK, LK_ENTITIES}) forEachDat(DB_CNV, list, [&](Cts&, Dat& dat) { held = held || dat.type == type; });
  // Without an entity of the type no style copy could be used, so the table is left alone and not
  // even flagged.
  if (!held) return nullptr;
  auto kept = std::make_unique<StyleVariants>(kind);
  StyleVariants& styles = *kept;
  if (!styles.any()) return nullptr;
  std::vector<int> path;
  for (int r = 0; listEntry(DB_CNV, LK_ENTITIES) && r < listEntry(DB_CNV, LK_ENTITIES)->count; ++r) {
    // Entities are reached by index and fetched again after assign, because records may be added
    // to the database on the way.
    for (int d = 0; d < listEntry(DB_CNV, LK_ENTITIES)->records[r].datCount; ++d) {
      Dat& dat = listEntry(DB_CNV, LK_ENTITIES)->records[r].dats[d];
      if (dat.type != styles.entityType() && dat.type != DT_INSERT && dat.type != DT_DIMENSION) continue;
      const InheritedValues v = effectiveValues(dat, false);
      if (dat.type == styles.entityType()) styles.assign(dat, v);
      if (dat.type == DT_INSERT || dat.type == DT_DIMENSION) {
        const Dat reference = listEntry(DB_CNV, LK_ENTITIES)->records[r].dats[d];
        assignStylesInside(styles, reference, v, path);
      }
    }
  }
  return kept;
}

class BlockVariants {
 public:
  // Must run after the marking pass, which has written absent values on layer "0" out and settled
  // other layers. As in StyleVariants, info_ covers just the blocks present now, and later copies
  // lie behind it.
  BlockVariants(int selector, std::vector<StyleVariants*> styles) : selector_(selector), styles_(std::move(styles)) {
    DbListEntry* list = blockList();
    info_.resize(list ? list->count : 0);
    for (std::size_t b = 0; b < info_.size(); ++b) {
      Cts& rec = list->records[b];
      if (isLayoutBlock(rec.nameId)) continue;  // drawn as it stands, like ENTITIES
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        Dat& dat = rec.dats[d];
        if (!carriesValues(dat)) continue;
        const int32_t linetype = presentInt(&dat.attr.linetype, SID_BYLAYER);
        const int32_t colour = presentInt(&dat.attr.color, 256);
        bool byBlock = isNamed(linetype, "BYBLOCK") || colour == 0;
        forEachExtraColour(dat, [&](void* f) { byBlock = byBlock || (f && fieldPresent(f) && fieldInt(f) == 0); });
        info_[b].byBlock = info_[b].byBlock || byBlock;
        // On any other layer BYLAYER means that layer's value for every reference alike, so it
        // calls for no variant.
        if (layerValuesOf(dat).zero)
          info_[b].byLayer = info_[b].byLayer || isNamed(linetype, "BYLAYER") || isByLayer(colour);
      }
    }
  }

  // Points the reference at index of the record at the variant of its block for v.
  void assign(int listKind, int record, int index, const InheritedValues& v) {
    // With a line in colour BYBLOCK in block A, references of colours 1, 3 and 1 lead to two
    // copies: the first and third reference share one. The original keeps naming original blocks
    // inside, so every new copy starts from those.
    const Dat& reference = listEntry(DB_CNV, listKind)->records[record].dats[index];
    const int block = referencedBlockIndex(reference);
    if (block < 0 || block >= static_cast<int>(info_.size())) return;  // a copy is resolved already
    for (int b : path_)
      if (b == block) return;
    VariantInfo& info = info_[block];
    if (!info.byBlock && !info.byLayer) {
      // The same for every reference: its own references are treated once.
      if (info.visited) return;
      info.visited = true;
      assignInside(block, nullptr, block);
      return;
    }
    int32_t variant = matchingVariant(info, v, selector_);
    // Stays -1 when a variant is reused: the references inside it were treated when it was made.
    int copy = -1;
    if (variant == 0) {
      copy = makeCopy(block, v, variant);
      info_[block].variants.push_back({variant, v});
    }
    // The reference is fetched again, because makeCopy may have moved the block list and left the
    // earlier one stale.
    setInt(componentField(listEntry(DB_CNV, listKind)->records[record].dats[index], 2), variant);
    if (copy >= 0) assignInside(copy, &v, block);
  }

 private:
  // The references inside a block (a copy made for v, or an original when v is null).
  void assignInside(int record, const InheritedValues* v, int original) {
    // The path holds the original's index even while a copy is walked. References inside name
    // originals, so a copy's index would never match and a block containing itself would be copied
    // endlessly.
    path_.push_back(original);
    for (int k = 0; k < blockList()->records[record].datCount; ++k) {
      const Dat& dat = blockList()->records[record].dats[k];
      if (dat.type != DT_INSERT && dat.type != DT_DIMENSION) continue;
      InheritedValues inner = effectiveValues(dat, true);
      if (v) inner = completeValues(inner, *v);
      assign(LK_BLOCK, record, k, inner);
    }
    path_.pop_back();
  }

  // Appends a copy of the block resolved for v; its index.
  int makeCopy(int block, const InheritedValues& v, int32_t& name) {
    Cts& rec = blockList()->records[block];
    name = variantName(LK_BLOCK, rec.nameId, info_[block].counter);
    const int n = rec.datCount;
    // At least one element is allocated, so an empty block still has an array to pass on and free.
    Dat* dats = memAllocArray<Dat>(n > 0 ? n : 1);
    if (n > 0) lgcCopyDATs(dats, rec.dats, n);
    for (int k = 0; k < n; ++k) {
      Dat& dat = dats[k];
      // Handles are cleared so that the copy does not repeat those of the original's data sets.
      dat.handleLow = dat.handleHigh = 0;
      if (dat.type == DT_BLOCK) {
        // The name in field 2 is set in any case, the one in field 3 just where the original had
        // it.
        for (int code : {2, 3})
          if (char* f = componentField(dat, code); f && (code == 2 || fieldPresent(f)))
            lgcSetDXFVAL_STR(f, name, DXFVAL_PRESENT);
      } else if (carriesValues(dat)) {
        resolveOwnValues(dat, RESOLVE_VARIANT, v, selector_);
        // A DIMENSION (MLINE) of the block had one style for all references,
        // the last one's; the copy's takes the style variant of its own values.
        for (StyleVariants* styles : styles_)
          if (dat.type == styles->entityType()) styles->assign(dat, completeValues(effectiveValues(dat, true), v));
      }
    }
    Cts copy{};
    setCtsContents(&copy, name, 1, n, dats, name, 0, 0, 0);
    DbListEntry* list = blockList();
    dbInsert(DB_CNV, 2, list, list->count, &copy, 1);
    lgcClearDATs(dats, n);
    memFree(dats);
    // The copy was appended, so it is the last record.
    return blockList()->count - 1;
  }

  int selector_;
  std::vector<StyleVariants*> styles_;
  std::vector<VariantInfo> info_;
  std::vector<int> path_;
};

void blockVariants(int selector, std::vector<StyleVariants*> styles) {
  const InheritedValues none{};
  // Counted before any copy exists, so both loops below visit originals alone.
  const int blocks = blockList() ? blockList()->count : 0;
  for (int b = 0; b < blocks; ++b) {
    Cts& rec = blockList()->records[b];
    // Layout blocks are drawn directly and not through a reference, so their contents are resolved
    // fully, like ENTITIES; other blocks are merely marked.
    const ResolveMode mode = isLayoutBlock(rec.nameId) ? RESOLVE_TOP_LEVEL : RESOLVE_MARKING;
    for (int d = 0; rec.dats && d < rec.datCount; ++d)
      if (carriesValues(rec.dats[d])) resolveOwnValues(rec.dats[d], mode, none, selector);
  }
  forEachDat(DB_CNV, LK_ENTITIES, [&](Cts&, Dat& dat) { resolveOwnValues(dat, RESOLVE_TOP_LEVEL, none, selector); });

  BlockVariants variants(selector, std::move(styles));
  auto topLevel = [&](int listKind, int r) {
    for (int d = 0; d < listEntry(DB_CNV, listKind)->records[r].datCount; ++d) {
      const Dat& dat = listEntry(DB_CNV, listKind)->records[r].dats[d];
      // With insideBlock false no value is left open, which gives the walk into the blocks a
      // complete starting set.
      if (dat.type == DT_INSERT || dat.type == DT_DIMENSION)
        variants.assign(listKind, r, d, effectiveValues(dat, false));
    }
  };
  for (int r = 0; listEntry(DB_CNV, LK_ENTITIES) && r < listEntry(DB_CNV, LK_ENTITIES)->count; ++r)
    topLevel(LK_ENTITIES, r);
  for (int b = 0; b < blocks; ++b)
    if (isLayoutBlock(blockList()->records[b].nameId)) topLevel(LK_BLOCK, b);
}

// ---- What is left becomes CONTINUOUS and ±7 ---------------------------------

void directLinetype(void* f) {
  // Absent linetypes stay absent, and any named linetype other than BYLAYER and BYBLOCK is kept.
  if (f && fieldPresent(f) && (isNamed(fieldInt(f), "BYLAYER") || isNamed(fieldInt(f), "BYBLOCK")))
    setFieldInt(f, SID_CONTINUOUS);
}
void directColour(void* f) {
  // 0 and 256 become 7, -256 becomes -7.
  if (f && fieldPresent(f) && (fieldInt(f) == 0 || isByLayer(fieldInt(f)))) setFieldInt(f, signedSeven(fieldInt(f)));
}

void directHeader(int selector) {
  forEachDat(DB_CNV, LK_HEADER, [&](Cts&, Dat& dat) {
    ownDatGroups(dat);
    for (int i = 0; dat.grps && i < dat.grpCount; ++i) {
      Grp& g = dat.grps[i];
      // The value type is tested first because value.i is a string ID only in a string group;
      // likewise a real in group 62 is not read as an integer.
      if (g.code == 6 && (selector & BY_LINETYPES) && (g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM) &&
          (isNamed(g.value.i, "BYLAYER") || isNamed(g.value.i, "BYBLOCK")))
        g.value.i = SID_CONTINUOUS;
      else if (g.code == 62 && (selector & BY_COLOURS) && g.valueType != GVT_REAL &&
               (g.value.i == 0 || isByLayer(g.value.i)))
        g.value.i = signedSeven(g.value.i);
    }
  });
}

void directStyles(int selector) {
  // Covers originals and copies alike, and must come after the block copies, which still make
  // style variants from the marks in the originals.
  forEachDat(DB_CNV, LK_MLINESTYLE, [&](Cts&, Dat& dat) {
    if (dat.type != DT_MLINESTYLE || !dat.component) return;
    if (selector & BY_COLOURS) directColour(componentField(dat, 62));
    const int count = componentCount(dat.component, MLINESTYLE_ELEMENT_COUNT);
    char* elements = componentPointer<char>(dat.component, MLINESTYLE_ELEMENTS);
    for (int i = 0; elements && i < count; ++i) {
      char* e = elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE;
      if (selector & BY_LINETYPES) directLinetype(e + 16);
      if (selector & BY_COLOURS) directColour(e + 10);
    }
  });
}

void directEntities(int selector) {
  // Originals of inheriting blocks still carry their marks at this point, since the references got
  // copies; they are made direct here, together with BLOCK and ENDBLK.
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(DB_CNV, kind, [&](Cts&, Dat& dat) {
      if (selector & BY_LINETYPES) directLinetype(&dat.attr.linetype);
      if (selector & BY_COLOURS) {
        directColour(&dat.attr.color);
        forEachExtraColour(dat, directColour);
      }
    });
}

void directDimensionColours() {
  for (const char* name : {"$DIMCLRD", "$DIMCLRE", "$DIMCLRT"}) {
    if (Grp* g = dbGetHeaderVarValue(DB_CNV, name, 70)) {
      if (g->valueType != GVT_REAL && (g->value.i == 0 || isByLayer(g->value.i))) g->value.i = signedSeven(g->value.i);
    } else {
      // A missing variable is added as an explicit 7, so that no reader falls back to an
      // inheriting default.
      Grp seven{};
      seven.code = 70;
      seven.valueType = GVT_INT16;
      seven.value.i = 7;
      dbAddHeaderVariable(DB_CNV, name, &seven, 1);
    }
  }
  forEachDat(DB_CNV, LK_DIMSTYLE, [](Cts&, Dat& dat) {
    for (int code : {176, 177, 178}) {
      char* f = componentField(dat, code);
      if (!f) continue;
      directColour(f);
      setFieldFlags(f, static_cast<int16_t>(fieldFlags(f) | DXFVAL_PRESENT));
    }
  });
}

}  // namespace

// A BYLAYER value on layer "0" inside a block is left open for the reference's
// layer value, not the reference's own: such an entity shows the colour and
// linetype of the layer the INSERT lies on, whatever the INSERT's own are.
InheritedValues effectiveValues(const Dat& dat, bool insideBlock) {
  const LayerValues layer = layerValuesOf(dat);
  // The kOpen values are placeholders that completeValues fills in from the reference. Outside a
  // block, or on a layer other than "0", the layer is known and nothing needs to stay open.
  const bool open = insideBlock && layer.zero;
  InheritedValues v;
  v.layerLinetype = open ? kOpenLayerLinetype : layer.linetype;
  v.layerColour = open ? kOpenLayerColour : layer.colour;
  const int32_t linetype = presentInt(&dat.attr.linetype, SID_BYLAYER);
  if (isNamed(linetype, "BYLAYER"))
    v.linetype = v.layerLinetype;
  else if (isNamed(linetype, "BYBLOCK"))
    v.linetype = insideBlock ? kOpenLinetype : SID_CONTINUOUS;
  else
    v.linetype = linetype;
  const int32_t colour = presentInt(&dat.attr.color, 256);
  // The entity's own colour loses the layer's sign: with layer colour -3, v.colour is 3 while
  // v.layerColour remains -3.
  if (isByLayer(colour))
    v.colour = open ? kOpenLayerColour : std::abs(layer.colour);
  else if (colour == 0)
    v.colour = insideBlock ? kOpenColour : 7;
  else
    v.colour = colour;
  return v;
}

InheritedValues completeValues(InheritedValues inner, const InheritedValues& reference) {
  // Only open placeholders are replaced. For a reference of colour 1 on a layer of colour 5, a
  // BYBLOCK entity gets 1, a BYLAYER one on layer "0" gets 5, and one with colour 2 keeps 2. If
  // the reference itself has open values they pass through, so nesting has to be completed from
  // the outermost reference inwards.
  if (inner.linetype == kOpenLinetype)
    inner.linetype = reference.linetype;
  else if (inner.linetype == kOpenLayerLinetype)
    inner.linetype = reference.layerLinetype;
  if (inner.colour == kOpenColour)
    inner.colour = reference.colour;
  else if (inner.colour == kOpenLayerColour)
    inner.colour = std::abs(reference.layerColour);
  if (inner.layerLinetype == kOpenLayerLinetype) inner.layerLinetype = reference.layerLinetype;
  if (inner.layerColour == kOpenLayerColour) inner.layerColour = reference.layerColour;
  return inner;
}

void resolveOwnValues(Dat& dat, ResolveMode mode, const InheritedValues& given, int selector) {
  // Mode RESOLVE_VARIANT takes its values from given; the other two modes use the layer found here
  // and ignore given.
  const LayerValues layer = layerValuesOf(dat);
  if (selector & BY_LINETYPES) resolveLinetype(&dat.attr.linetype, mode, layer, given);
  if (selector & BY_COLOURS) {
    resolveColour(&dat.attr.color, true, mode, layer, given);
    forEachExtraColour(dat, [&](void* f) { resolveColour(f, false, mode, layer, given); });
  }
}

void convertByToDirect(int selector) {
  if (!(selector & (BY_COLOURS | BY_LINETYPES))) return;
  std::vector<StyleVariants*> inheriting;
  // These own the style variants and must outlive blockVariants, which gets plain pointers to
  // them. A null result means that the table needs no variants.
  const std::unique_ptr<StyleVariants> dimStyles = styleVariants(LK_DIMSTYLE, selector);
  const std::unique_ptr<StyleVariants> mlineStyles = styleVariants(LK_MLINESTYLE, selector);
  for (StyleVariants* styles : {dimStyles.get(), mlineStyles.get()})
    if (styles) inheriting.push_back(styles);
  checkStopRequest();
  blockVariants(selector, std::move(inheriting));
  checkStopRequest();
  directHeader(selector);
  // Layers are made direct in both linetype and colour, whatever the selector.
  forEachDat(DB_CNV, LK_LAYER, [](Cts&, Dat& dat) {
    directLinetype(componentField(dat, 6));
    directColour(componentField(dat, 62));
  });
  directStyles(selector);
  directEntities(selector);
  if (selector & BY_COLOURS) directDimensionColours();
}

void installByToDirect() { explodeSteps().convertByToDirect = convertByToDirect; }

namespace {
// The variable exists for its initialiser: it registers the conversion step during static
// initialisation, before the explode code can ask for it in main.
const bool gByToDirectInstalled = (installByToDirect(), true);
}

}  // namespace tessaly
