/*
 * Moves dimension style settings between a data set's extended data, DIMSTYLE components and plain
 * values. One table of codes drives both reading and writing, and one pair walker serves the
 * component reader and the value collector. The repairs read the override into a detached
 * component, change that, and touch the extended data only when they write it back. Block
 * references are resolved through BLOCK_RECORD handles to BLOCK names, or the other way round.
 * Components handed out by the readers belong to the caller, who must clear them.
 */
#include "dimension/dimstyle_override.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dxf/text.h"
#include "repair/access.h"

namespace tessaly {
namespace {

enum class Kind { Int, Str, Real, Handle };

struct OverrideCode {
  int code;
  Kind kind;
};

// The codes an override carries, in the order they are written.
const std::vector<OverrideCode>& overrideCodes() {
  static const std::vector<OverrideCode> codes = [] {
    std::vector<OverrideCode> v;
    auto add = [&](Kind kind, std::initializer_list<int> list) {
      for (int c : list) v.push_back({c, kind});
    };
    add(Kind::Int, {70});
    add(Kind::Str, {3, 4, 5, 6, 7});
    // Code 140 is written ahead of 340, so in a rewritten override getDimStyleValues meets DIMTXT
    // before the text style.
    add(Kind::Real, {40, 41, 42, 43, 44, 45, 46, 47, 48, 140, 141, 142, 143, 144, 145, 146, 147});
    add(Kind::Int,
        {71, 72, 73, 74, 75, 76, 77, 78, 170, 171, 172, 173, 174, 175, 176, 177, 178, 270, 271, 272, 273, 274});
    add(Kind::Handle, {340});
    add(Kind::Int, {275, 280, 281, 282, 283, 284, 285, 286, 287, 288, 179});
    add(Kind::Real, {148});
    add(Kind::Int, {79, 289, 278, 276, 277, 371, 372, 279});
    add(Kind::Handle, {341, 342, 343, 344});
    return v;
  }();
  return codes;
}

// Null for a code outside the table. readDimStyleOverride skips such a pair, so a later rewrite
// drops it.
const OverrideCode* findCode(int code) {
  for (const OverrideCode& c : overrideCodes())
    if (c.code == code) return &c;
  return nullptr;
}

char* field(void* compo, int code) { return componentField(compo, DT_DIMSTYLE, code); }

const char* textOf(const Grp& g) {
  return g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM ? strText(g.value.i) : "";
}

// The index of the first 1000 "DSTYLE" group, -1 when none.
int findDstyle(const Dat& dat) {
  for (int i = 0; i < dat.xdata.count; ++i)
    if (dat.xdata.grps[i].code == 1000 && strcasecmp(textOf(dat.xdata.grps[i]), "DSTYLE") == 0) return i;
  return -1;
}

// Calls f(code, value group) for each pair of the override starting at the
// "DSTYLE" group at, up to its closing brace (the end of the data for an
// unclosed one); 999 comments before a value are passed over.
template <class F>
void forEachOverridePair(GrpPack& x, int at, F f) {
  // The opening brace raises depth to 1 and its partner brings it back to 0, which ends the walk.
  // Inner braces keep it at 1 or more, so the pairs within them are visited too.
  int depth = 0;
  for (int i = at + 1; i < x.count; ++i) {
    const Grp g = x.grps[i];
    if (g.code == 1002) {
      if (strcasecmp(textOf(g), "{") == 0) ++depth;
      if (strcasecmp(textOf(g), "}") == 0) --depth;
      if (depth == 0) break;
      continue;
    }
    if (g.code != 1070) continue;
    int v = i + 1;
    while (v < x.count && x.grps[v].code == 999) ++v;
    if (v >= x.count) break;
    // Go on after the value: it may be a 1070 group itself and would otherwise be taken for the
    // next code.
    i = v;
    // The value is passed by reference into the pack, not as a copy, so a callback can keep its
    // address.
    f(g.value.i, x.grps[v]);
  }
}

bool hasDimStyleName(int type) { return type == DT_DIMENSION || type == DT_LEADER || type == DT_TOLERANCE; }

Grp group(int code, int valueType, int32_t v) {
  Grp g{};
  setGrpContInt(&g, 0, code, valueType, v);
  return g;
}

uint64_t handleOfText(int id) { return handleStr2Val(strText(id)); }

}  // namespace

void* getDimStyleCompo(int slot, const Dat& dat) {
  if (!hasDimStyleName(dat.type)) return nullptr;
  const char* f = componentField(dat, 3);
  const char* name = f && fieldPresent(f) ? strText(fieldInt(f)) : "";
  void* style = lgcGetTableCompoByName(slot, LK_DIMSTYLE, name);
  if (!style) style = lgcGetTableCompoByName(slot, LK_DIMSTYLE, "STANDARD");
  void* copy = nullptr;
  // The caller gets a duplicate to change and clear as it likes, while the record in the table
  // stays as it is.
  if (style && lgcDuplicateCompoPart(DT_DIMSTYLE, &copy, style) == 1 && copy) return copy;
  return lgcNewComponent(DT_DIMSTYLE, 1);
}

void* readDimStyleOverride(int, const Dat& dat) {
  int at = findDstyle(dat);
  if (at < 0) return nullptr;
  void* compo = lgcNewComponent(DT_DIMSTYLE, 0);
  // The walker takes a mutable pack because getDimStyleValues keeps pointers into it. This
  // callback only reads, so dat stays unchanged despite the cast. A code given twice keeps its
  // last value.
  forEachOverridePair(const_cast<GrpPack&>(dat.xdata), at, [&](int code, const Grp& value) {
    const OverrideCode* c = findCode(code);
    char* f = c ? field(compo, c->code) : nullptr;
    if (!f) return;
    // Str and Handle values are string IDs held in value.i, so they share the integer path.
    if (c->kind == Kind::Real)
      lgcSetDXFVAL_FLT(f, value.value.d, DXFVAL_PRESENT);
    else
      lgcSetDXFVAL_INT(f, value.value.i, DXFVAL_PRESENT);
  });
  return compo;
}

void writeDimStyleOverride(int slot, Dat& dat, const void* compo) {
  // The old groups go first, even when nothing follows: that is how a component without present
  // fields removes the override.
  dbDeleteXData(slot, &dat, XDATA_DSTYLE);
  std::vector<Grp> g = {group(1001, GVT_STR, SID_ACAD), group(1000, GVT_STR, SID_DSTYLE),
                        group(1002, GVT_STR, SID_OPEN_BRACE)};
  for (const OverrideCode& c : overrideCodes()) {
    const char* f = field(const_cast<void*>(compo), c.code);
    if (!f || !fieldPresent(f)) continue;
    // Each value follows a group with its code: a DIMSCALE of 2.0 becomes 1070 with 40, then 1040
    // with 2.0.
    g.push_back(group(1070, GVT_INT16, c.code));
    switch (c.kind) {
      case Kind::Int: g.push_back(group(1070, GVT_INT16, fieldInt(f))); break;
      case Kind::Str: g.push_back(group(1000, GVT_STR, fieldInt(f))); break;
      case Kind::Handle: g.push_back(group(1005, GVT_STR, fieldInt(f))); break;
      case Kind::Real: {
        Grp r{};
        setGrpContFlt(&r, 0, 1040, GVT_REAL, fieldReal(f));
        g.push_back(r);
        break;
      }
    }
  }
  // Three groups are just the heading and the opening brace, so no field was present.
  if (g.size() == 3) return;
  g.push_back(group(1002, GVT_STR, SID_CLOSE_BRACE));
  lgcInsertGRPs(&dat.xdata.grps, &dat.xdata.count, dat.xdata.count, g.data(), static_cast<int>(g.size()));
}

// Goes from the handle to the BLOCK_RECORD, then by that record's name to the BLOCK, and returns
// the BLOCK's own name ID. A zero handle, a missing record and a missing block all give 0, which
// the callers take as unresolved.
int blockNameIdFromHandle(int slot, int handleTextId) {
  uint64_t h = handleOfText(handleTextId);
  if (h == 0) return 0;
  // The lookup takes the handle in 32-bit halves: 0x100000002 is passed as 2 and 1.
  Cts* record = dbSearchCtsByHandle(slot, LK_BLOCK_RECORD, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32));
  if (!record) return 0;
  Cts* block = dbSearchCtsByName(slot, LK_BLOCK, strText(record->nameId));
  return block ? block->nameId : 0;
}

// The exact name is tried first, and findBlockForName is asked only when no BLOCK_RECORD has it.
// On 0 neither *handle nor *nameId is changed.
int blockRecordHandleForName(int slot, uint64_t* handle, int* nameId, int version) {
  auto handleOf = [&](const Cts* rec) {
    const Dat* d = rec->datCount > 0 ? &rec->dats[0] : nullptr;
    *handle = d ? (static_cast<uint64_t>(d->handleHigh) << 32 | d->handleLow) : 0;
  };
  if (Cts* rec = dbSearchCtsByName(slot, LK_BLOCK_RECORD, strText(*nameId))) {
    handleOf(rec);
    return 1;
  }
  Cts* block = findBlockForName(slot, version, *nameId);
  if (!block) return 0;
  *nameId = block->nameId;
  // A block without a BLOCK_RECORD still counts as found and leaves *handle as the caller set it,
  // so callers must initialise it.
  if (Cts* rec = dbSearchCtsByName(slot, LK_BLOCK_RECORD, strText(block->nameId))) handleOf(rec);
  return 2;
}

// With both fields present, a handle that resolves decides and the name follows it; one that does
// not is replaced by the handle found from the name. A name alone gains its handle, a handle alone
// its name. When nothing resolves, both fields stay as they are.
void resolveDimBlockRef(int slot, void* nameField, void* handleField, int version) {
  bool old = isOlderVersion(version, DXF_ACAD2000) == 1;
  bool hasName = fieldPresent(nameField);
  bool hasHandle = fieldPresent(handleField);
  if (!hasName) {
    if (hasHandle)
      if (int id = blockNameIdFromHandle(slot, fieldInt(handleField)))
        lgcSetDXFVAL_STR(nameField, id, fieldFlags(nameField) | DXFVAL_PRESENT);
    return;
  }
  if (hasHandle)
    if (int id = blockNameIdFromHandle(slot, fieldInt(handleField))) {
      setFieldInt(nameField, id);
      return;
    }
  uint64_t handle = 0;
  int nameId = fieldInt(nameField);
  int found = blockRecordHandleForName(slot, &handle, &nameId, version);
  if (found == 0) return;
  // The name found instead is stored only for versions before 2000; for later ones the given name
  // stays and just the handle is set.
  if (found == 2 && old) setFieldInt(nameField, nameId);
  lgcSetDXFVAL_STR(handleField,
                   handleVal2StrID(slot, static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32)),
                   fieldFlags(handleField) | DXFVAL_PRESENT);
}

// Works on entities that already carry an override; the others return at once, so none gains one
// here.
void repairDimStyleOverride(int slot, Dat& dat, int version) {
  void* compo = readDimStyleOverride(slot, dat);
  if (!compo) return;
  // Each arrow block is held twice, as a name and as a handle: 5 with 342, 6 with 343, 7 with 344.
  for (auto [name, handle] : {std::pair{5, 342}, {6, 343}, {7, 344}})
    resolveDimBlockRef(slot, field(compo, name), field(compo, handle), version);
  // This must come after the loop, as it replaces the name the loop left in 5 by the block of 341.
  // The override's own 341 decides; the style's is read only when the override has none.
  if (dat.type == DT_LEADER && isOlderVersion(version, DXF_ACAD2000) == 1) {
    char* leaderBlock = field(compo, 341);
    if (fieldPresent(leaderBlock)) {
      if (int id = blockNameIdFromHandle(slot, fieldInt(leaderBlock)))
        lgcSetDXFVAL_STR(field(compo, 5), id, DXFVAL_PRESENT);
    } else if (void* style = getDimStyleCompo(slot, dat)) {
      char* styleBlock = field(style, 341);
      if (fieldPresent(styleBlock))
        if (int id = blockNameIdFromHandle(slot, fieldInt(styleBlock))) {
          lgcSetDXFVAL_STR(field(compo, 5), id, DXFVAL_PRESENT);
          // The handle is set along with the name, so that 5 and 342 refer to the same block.
          lgcSetDXFVAL_STR(field(compo, 342), fieldInt(styleBlock), DXFVAL_PRESENT);
        }
      lgcClearCompoPart(DT_DIMSTYLE, &style);
    }
  }
  writeDimStyleOverride(slot, dat, compo);
  lgcClearCompoPart(DT_DIMSTYLE, &compo);
}

namespace {

// The STYLE record's name ID and last height for a text style handle; false when none holds it.
bool textStyleOf(int slot, uint64_t handle, int32_t* nameId, double* lastHeight) {
  const uint32_t low = static_cast<uint32_t>(handle), high = static_cast<uint32_t>(handle >> 32);
  const Cts* style = handle ? dbSearchCtsByHandle(slot, LK_STYLE, low, high) : nullptr;
  // On failure the outputs stay untouched, so the caller keeps the name ID it already has.
  if (!style) return false;
  *nameId = style->nameId;
  *lastHeight = style->datCount > 0 && style->dats ? lgcGetDVal(componentField(style->dats[0], 42), 0.0) : 0.0;
  return true;
}

void setTextStyle(DimStyleValues& out, uint64_t handle) {
  out.textStyleLow = static_cast<uint32_t>(handle);
  out.textStyleHigh = static_cast<uint32_t>(handle >> 32);
}

}  // namespace

void getDimStyleValues(DimStyleValues& out, int slot, const char* styleName, Dat* dat, int useStyle, int useOverride) {
  // The values are matched to the members by position, so a member added or moved in
  // DimStyleValues needs the same change here. The tolerance members after the three pointers are
  // not listed and start at 0.
  out = DimStyleValues{0, 0, 0, 1.0, 0.2, 0, 0.18, 0.0, 0, 256, 256, 256, 2, 2, 0, 0, 0, 0, nullptr, nullptr, nullptr};
  void* style = useStyle == 1 && styleName ? lgcGetTableCompoByName(slot, LK_DIMSTYLE, styleName) : nullptr;
  if (style) {
    if (int id = presentStrId(field(style, 340))) {
      uint64_t handle = handleOfText(id);
      double lastHeight = 0;
      if (textStyleOf(slot, handle, &out.textStyleNameId, &lastHeight)) {
        setTextStyle(out, handle);
        // Set before the style's 140 is read below, so a non-zero 140 replaces it. With a last
        // height of 2.5, a 140 of 0 gives 2.5 and a 140 of 3 gives 3.
        if (lastHeight != 0) out.dimtxt = lastHeight;
      }
    }
    auto integer = [&](int code, int32_t& v) {
      if (const char* f = field(style, code); f && fieldPresent(f)) v = fieldInt(f);
    };
    // A zero leaves the value already there: a 40 of 0 keeps a DIMSCALE of 1.0.
    auto nonZero = [&](int code, double& v) {
      if (const char* f = field(style, code); f && fieldPresent(f) && fieldReal(f) != 0) v = fieldReal(f);
    };
    integer(5, out.dimblk);
    integer(6, out.dimblk1);
    integer(7, out.dimblk2);
    integer(77, out.dimtad);
    integer(173, out.dimsah);
    integer(176, out.dimclrd);
    integer(177, out.dimclre);
    integer(178, out.dimclrt);
    integer(270, out.dimunit);
    integer(273, out.dimaltu);
    integer(71, out.dimtol);
    auto real = [&](int code, double& v) {
      if (const char* f = field(style, code); f && fieldPresent(f)) v = fieldReal(f);
    };
    real(47, out.dimtp);
    real(48, out.dimtm);
    nonZero(146, out.dimtfac);
    nonZero(40, out.dimscale);
    nonZero(41, out.dimasz);
    nonZero(140, out.dimtxt);
    nonZero(145, out.dimtvp);
  }
  int at = useOverride == 1 && dat ? findDstyle(*dat) : -1;
  if (at < 0) return;
  out.overridden = 1;
  // Tracks only the override's own 140. A text style named by the override can thus replace the
  // height taken from the dimension style, but not one the override has already given.
  bool textHeightMet = false;
  forEachOverridePair(dat->xdata, at, [&](int code, Grp& value) {
    switch (code) {
      case 5: out.dimblk = value.value.i; break;
      case 6: out.dimblk1 = value.value.i; break;
      case 7: out.dimblk2 = value.value.i; break;
      // Unlike the style's sizes, those of the override are taken even when they are 0.
      case 40: out.dimscale = value.value.d; break;
      case 41: out.dimasz = value.value.d; break;
      case 77: out.dimtad = value.value.i; break;
      case 140:
        out.dimtxt = value.value.d;
        textHeightMet = true;
        break;
      case 145: out.dimtvp = value.value.d; break;
      case 173: out.dimsah = value.value.i; break;
      case 176:
        out.dimclrd = value.value.i;
        // The pointer leads into dat's own group array, so it must not be used after that array is
        // rewritten, as writeDimStyleOverride does.
        out.clrd = &value;
        break;
      case 177:
        out.dimclre = value.value.i;
        out.clre = &value;
        break;
      case 178:
        out.dimclrt = value.value.i;
        out.clrt = &value;
        break;
      case 270: out.dimunit = value.value.i; break;
      case 273: out.dimaltu = value.value.i; break;
      case 71: out.dimtol = value.value.i; break;
      case 47: out.dimtp = value.value.d; break;
      case 48: out.dimtm = value.value.d; break;
      case 146: out.dimtfac = value.value.d; break;
      case 340: {
        uint64_t handle = handleOfText(value.value.i);
        double lastHeight = 0;
        if (textStyleOf(slot, handle, &out.textStyleNameId, &lastHeight)) {
          setTextStyle(out, handle);
          if (lastHeight != 0 && !textHeightMet) out.dimtxt = lastHeight;
        } else {
          // A handle that no STYLE record holds clears the handle taken from the dimension style
          // instead of letting it stand.
          setTextStyle(out, 0);
        }
        break;
      }
      default: break;
    }
  });
}

// Visits the LEADERs of the blocks and of the entities section. One whose annotation handle still
// finds a data set is passed over, so it keeps a negative gap. For the rest the sign is changed in
// the override; the shared dimension style is never altered, since other entities may use it.
void repairLeaderDimGap(int slot) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) {
        Dat& dat = list->records[r].dats[d];
        if (dat.type != DT_LEADER) continue;
        if (char* annotation = componentField(dat, 340); annotation && fieldPresent(annotation)) {
          uint64_t h = handleOfText(fieldInt(annotation));
          if (h && dbSearchDatByHandle(slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32))) continue;
          // Clearing the flags makes the handle count as absent.
          setFieldFlags(annotation, 0);
        }
        void* override = readDimStyleOverride(slot, dat);
        char* gap = override ? field(override, 147) : nullptr;
        double styleGap = 0.0;
        // The style is asked only when the override gives no gap of its own, so a positive gap
        // there hides a negative one in the style.
        if (!gap || !fieldPresent(gap)) {
          void* style = getDimStyleCompo(slot, dat);
          styleGap = lgcGetDVal(field(style, 147), 0.0);
          lgcClearCompoPart(DT_DIMSTYLE, &style);
        }
        if (gap && fieldPresent(gap)) {
          // A gap of -0.09 becomes 0.09. The override is rewritten only when the sign changes.
          if (fieldReal(gap) < 0) {
            setFieldReal(gap, -fieldReal(gap));
            writeDimStyleOverride(slot, dat, override);
          }
        } else if (styleGap < 0) {
          // Without an override, an empty component is made, so the new "DSTYLE" data holds code
          // 147 alone.
          if (!override) override = lgcNewComponent(DT_DIMSTYLE, 0);
          lgcSetDXFVAL_FLT(field(override, 147), -styleGap, DXFVAL_PRESENT);
          writeDimStyleOverride(slot, dat, override);
        }
        if (override) lgcClearCompoPart(DT_DIMSTYLE, &override);
      }
  }
}

}  // namespace tessaly
