/*
 * Moves the settings of a VIEWPORT between its component fields and the "MVIEW" list in its
 * extended data, and keeps its frozen layers tied to existing LAYER records. The list has no names
 * for its values: a real or integer is known only by its position among groups of the same code.
 * writeViewportXData and readViewportXData must therefore keep the same order, and a change to one
 * needs the matching change in the other. Both go through the frozen layer helpers, as does
 * repairViewportRefs, which rebinds the layer references of a whole slot.
 */
#include "repair/viewport.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "repair/access.h"

namespace tessaly {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Reals of the "MVIEW" data in the order of their 1040 groups.
constexpr int kRealCodes[] = {51, 45, 12, 22, 42, 43, 44, 50, 13, 23, 14, 24, 15, 25};

// Flag fields of group 90 carried by 1070 groups: first bit and width, in order
// after the version and the circle zoom.
struct FlagBits {
  int shift, width;
};
// Together these fields fill bits 0 to 13 of group 90 without overlap.
constexpr FlagBits kViewMode{0, 5}, kFastZoom{7, 1}, kUcsIcon{5, 2}, kSnap{8, 1}, kGrid{9, 1}, kSnapStyle{10, 1},
    kIsoPair{12, 2}, kHiddenPlot{11, 1};
// Covers exactly the bits of the fields above. A field added beyond bit 13 needs a wider mask, or
// its old value would be merged with the one read.
constexpr int kFlagBitsRead = 0x3FFF;

// Both members are string ids, not text or numeric handles; 0 is used where there is none.
struct FrozenLayer {
  int name;
  int handle;
};

double real(const Dat& dat, int code) { return lgcGetDVal(componentField(dat, code), 0.0); }
// A field the component lacks is skipped. Otherwise its flags are kept and it is marked present.
void setReal(Dat& dat, int code, double v) {
  if (char* f = componentField(dat, code)) lgcSetDXFVAL_FLT(f, v, fieldFlags(f) | DXFVAL_PRESENT);
}
void setInt(Dat& dat, int code, int v) {
  if (char* f = componentField(dat, code)) lgcSetDXFVAL_INT(f, v, fieldFlags(f) | DXFVAL_PRESENT);
}

// Returns a copy of the ids, so the result stays valid after setFrozenLayers has freed the arrays.
std::vector<FrozenLayer> frozenLayers(const Dat& dat) {
  std::vector<FrozenLayer> out;
  if (!dat.component) return out;
  int n = componentCount(dat.component, VIEWPORT_FROZEN_COUNT);
  // The array at VIEWPORT_FROZEN_FLAGS is used for the names and the one at VIEWPORT_FROZEN_LAYERS
  // for the handles, here and in setFrozenLayers.
  const char* names = componentPointer<const char>(dat.component, VIEWPORT_FROZEN_FLAGS);
  const char* handles = componentPointer<const char>(dat.component, VIEWPORT_FROZEN_LAYERS);
  for (int i = 0; i < n; ++i)
    out.push_back(
        {names ? fieldInt(names + i * sizeof(DxfIntVal)) : 0, handles ? fieldInt(handles + i * sizeof(DxfIntVal)) : 0});
  return out;
}

// Needs a non-null component, which the callers check. Both arrays are replaced and the count with
// them, since the readers use one count for both; an empty list leaves null pointers and count 0.
void setFrozenLayers(Dat& dat, const std::vector<FrozenLayer>& layers) {
  void* c = dat.component;
  memFree(componentPointer(c, VIEWPORT_FROZEN_FLAGS));
  memFree(componentPointer(c, VIEWPORT_FROZEN_LAYERS));
  int n = static_cast<int>(layers.size());
  char* names = n ? static_cast<char*>(memAllocZero(n * sizeof(DxfIntVal))) : nullptr;
  char* handles = n ? static_cast<char*>(memAllocZero(n * sizeof(DxfIntVal))) : nullptr;
  for (int i = 0; i < n; ++i) {
    lgcSetDXFVAL_STR(names + i * sizeof(DxfIntVal), layers[i].name, DXFVAL_PRESENT);
    lgcSetDXFVAL_STR(handles + i * sizeof(DxfIntVal), layers[i].handle, DXFVAL_PRESENT);
  }
  std::memcpy(static_cast<char*>(c) + VIEWPORT_FROZEN_COUNT, &n, sizeof n);
  setComponentPointer(c, VIEWPORT_FROZEN_FLAGS, names);
  setComponentPointer(c, VIEWPORT_FROZEN_LAYERS, handles);
}

// The LAYER record of a frozen layer: by name, else by handle.
Cts* findLayer(int slot, const FrozenLayer& layer) {
  const char* name = strText(layer.name);
  // A name that is found settles it, even if the handle would lead to another layer.
  if (*name)
    if (Cts* rec = dbSearchCtsByName(slot, LK_LAYER, name)) return rec;
  const char* handle = strText(layer.handle);
  if (!*handle) return nullptr;
  uint64_t h = handleStr2Val(handle);
  if (h == 0) return nullptr;
  // The lookup takes the handle in two halves: 0x10000002A goes in as low 0x2A and high 1.
  return dbSearchCtsByHandle(slot, LK_LAYER, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32));
}

// Takes name and handle from the record itself, so a reference found by only one of them gets both
// in step.
FrozenLayer layerRef(int slot, const Cts& layer) {
  const Dat* d = layer.datCount > 0 ? &layer.dats[0] : nullptr;
  return {layer.nameId, d ? handleVal2StrID(slot, d->handleLow, d->handleHigh) : 0};
}

Grp strGroup(int code, int id) {
  Grp g{};
  setGrpContStr(&g, 0, code, GVT_STR, id);
  return g;
}
Grp intGroup(int code, int v) {
  Grp g{};
  setGrpContInt(&g, 0, code, GVT_INT16, v);
  return g;
}
Grp realGroup(int code, double v) {
  Grp g{};
  setGrpContFlt(&g, 0, code, GVT_REAL, v);
  return g;
}

// For flags 0x8060, kUcsIcon gives (0x8060 >> 5) & 3 = 3 and kFastZoom gives 0.
int bits(int flags, FlagBits b) { return (flags >> b.shift) & ((1 << b.width) - 1); }

// The type is checked first because value.i is a string id only in a string group.
bool isText(const Grp& g, const char* text) {
  return (g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM) && strcasecmp(strText(g.value.i), text) == 0;
}

}  // namespace

void writeViewportXData(int slot, Dat& vp) {
  if (vp.type != DT_VIEWPORT || !vp.component) return;
  // The old list goes first and the new one is inserted where it stood, or at the front when the
  // result is negative.
  int start = dbDeleteXData(slot, &vp, XDATA_MVIEW);
  if (start < 0) start = 0;
  int flags = lgcGetIVal(componentField(vp, 90), 0);
  std::vector<Grp> g = {strGroup(1001, SID_ACAD), strGroup(1000, SID_MVIEW), strGroup(1002, SID_OPEN_BRACE),
                        intGroup(1070, 16)};
  // Point 17, 27, 37 comes before 16, 26, 36. The reader tells the two apart by this order alone.
  for (int base : {17, 16})
    for (int axis = 0; axis < 3; ++axis) g.push_back(realGroup(1010 + axis * 10, real(vp, base + axis * 10)));
  // The angle is held in degrees in the field and in radians in the list; the reader converts it
  // back.
  g.push_back(realGroup(1040, real(vp, 51) * kDegToRad));
  for (int code : {45, 12, 22, 42, 43, 44}) g.push_back(realGroup(1040, real(vp, code)));
  g.push_back(intGroup(1070, bits(flags, kViewMode)));
  g.push_back(intGroup(1070, lgcGetIVal(componentField(vp, 72), 0)));
  for (FlagBits b : {kFastZoom, kUcsIcon, kSnap, kGrid, kSnapStyle, kIsoPair})
    g.push_back(intGroup(1070, bits(flags, b)));
  for (int code : {50, 13, 23, 14, 24, 15, 25}) g.push_back(realGroup(1040, real(vp, code)));
  g.push_back(intGroup(1070, bits(flags, kHiddenPlot)));
  g.push_back(strGroup(1002, SID_OPEN_BRACE));
  // Layers that no longer resolve are left out, and the record's current name is written rather
  // than the stored one.
  for (const FrozenLayer& layer : frozenLayers(vp))
    if (Cts* rec = findLayer(slot, layer)) g.push_back(strGroup(1003, rec->nameId));
  g.push_back(strGroup(1002, SID_CLOSE_BRACE));
  g.push_back(strGroup(1002, SID_CLOSE_BRACE));
  lgcInsertGRPs(&vp.xdata.grps, &vp.xdata.count, start, g.data(), static_cast<int>(g.size()));
}

void readViewportXData(int slot, Dat& vp) {
  if (vp.type != DT_VIEWPORT || !vp.component) return;
  const GrpPack& x = vp.xdata;
  int i = 0;
  while (i < x.count && !(x.grps[i].code == 1000 && isText(x.grps[i], "MVIEW"))) ++i;
  if (i >= x.count) return;
  int points[3] = {0, 0, 0};
  std::size_t reals = 0;
  int ints = 0;
  // Bits outside the mask survive, the others are rebuilt from the list: 0x8060 starts as 0x8000,
  // and an icon value of 3 adds 0x60 again.
  int flags = lgcGetIVal(componentField(vp, 90), 0) & ~kFlagBitsRead;
  std::vector<FrozenLayer> frozen;
  int depth = 0;
  for (++i; i < x.count; ++i) {
    Grp g = x.grps[i];
    if (g.code == 1002) {
      // The outer brace makes depth 1 and the layer list 2. Back at 0 the list is over, and groups
      // after it are not read.
      depth += isText(g, "{") ? 1 : isText(g, "}") ? -1 : 0;
      if (depth == 0) break;
    } else if (g.code == 1010 || g.code == 1020 || g.code == 1030) {
      int axis = (g.code - 1010) / 10;
      // The first occurrence on an axis goes to 17, 27 or 37, the second to 16, 26 or 36; further
      // ones are ignored.
      if (points[axis] < 2) setReal(vp, (points[axis]++ == 0 ? 17 : 16) + axis * 10, g.value.d);
    } else if (g.code == 1040 && reals < std::size(kRealCodes)) {
      int code = kRealCodes[reals++];
      setReal(vp, code, code == 51 ? g.value.d * kRadToDeg : g.value.d);
    } else if (g.code == 1070) {
      // Indexed by the position of the 1070 group. The null entries are the version at 0, which is
      // skipped, and the circle zoom at 2, which goes to field 72.
      static constexpr const FlagBits* kInts[] = {nullptr, &kViewMode, nullptr,     &kFastZoom, &kUcsIcon,
                                                  &kSnap,  &kGrid,     &kSnapStyle, &kIsoPair,  &kHiddenPlot};
      if (ints == 2) setInt(vp, 72, g.value.i);
      if (ints < static_cast<int>(std::size(kInts)) && kInts[ints]) {
        const FlagBits& b = *kInts[ints];
        // Cut to the field's width so that an oversized value cannot spill into the neighbouring
        // bits.
        flags |= (g.value.i & ((1 << b.width) - 1)) << b.shift;
      }
      ++ints;
    } else if (g.code == 1003) {
      const char* name = strText(g.value.i);
      if (Cts* rec = *name ? dbSearchCtsByName(slot, LK_LAYER, name) : nullptr) frozen.push_back(layerRef(slot, *rec));
    }
  }
  setInt(vp, 90, flags);
  // Replaces the old frozen layers even when the list named none that exist.
  setFrozenLayers(vp, frozen);
}

// Resolves the entries again by name, then handle, and drops those without a record. An empty list
// is left untouched.
void repairViewportFrozenLayers(int slot, Dat& vp) {
  if (vp.type != DT_VIEWPORT || !vp.component) return;
  std::vector<FrozenLayer> kept;
  std::vector<FrozenLayer> all = frozenLayers(vp);
  for (const FrozenLayer& layer : all)
    if (Cts* rec = findLayer(slot, layer)) kept.push_back(layerRef(slot, *rec));
  if (!all.empty()) setFrozenLayers(vp, kept);
}

// Passes on the data sets of all types, as repairViewportFrozenLayers returns at once for anything
// but a viewport.
void repairViewportRefs(int slot) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) repairViewportFrozenLayers(slot, list->records[r].dats[d]);
  }
}

}  // namespace tessaly
