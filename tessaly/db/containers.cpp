// Filling, copying and emptying records, data sets and group arrays.
#include <cstring>

#include "base/guard.h"
#include "base/memory.h"
#include "db/components.h"
#include "db/model.h"

using namespace tessaly;

namespace {

// freeGrpPack without a call for the pack that owns nothing, as most do.
inline void dropGrpPack(GrpPack& pack) {
  if (pack.grps) freeGroups(pack.grps);
  pack.grps = nullptr;
  pack.count = 0;
}

// Pack numbers 2, 3 and 4 name the three packs of a data set. Every other number gives null, which
// lgcAdjustGRPPACKSize takes as nothing to do. The pointer leads into dat itself, so a change made
// through it changes the data set.
GrpPack* packOf(Dat* dat, int kind) {
  switch (kind) {
    case 2: return &dat->struc102;
    case 3: return &dat->xdata;
    case 4: return &dat->unmapped;
    default: return nullptr;
  }
}

}  // namespace

namespace tessaly {

// Moves n data sets: the fields are copied, the source gives up its pointers, and the copy is then
// trimmed in place. What dst held before is overwritten without being freed, so it must own
// nothing. No element may be moved onto itself, because emptying from would then empty to as well.
void takeDats(Dat* dst, Dat* src, int n) {
  for (int i = 0; i < n; ++i) {
    Dat& from = src[i];
    Dat& to = dst[i];
    to = from;
    // Once the source has let go of its pointers, clearing src later no longer reaches what dst
    // now holds.
    from.component = nullptr;
    from.grps = nullptr;
    from.grpCount = 0;
    from.struc102 = from.xdata = from.unmapped = GrpPack{0, nullptr};
    // What lgcCopyDATs keeps: the component of a type with a layout (never of
    // SEQEND or ENDBLK), the main groups only where no component came along,
    // and no empty group arrays or array parts.
    bool groupsKept = true;
    if (to.component) {
      const bool endMarker = to.type == DT_SEQEND || to.type == DT_ENDBLK;
      const ComponentLayout* layout = endMarker ? nullptr : componentLayout(to.type);
      // An end marker loses both its component and its main groups. A type with a layout keeps the
      // component and loses the groups, and a type without one loses the component below and keeps
      // the groups.
      groupsKept = !endMarker && !layout;
      if (layout) {
        for (const ComponentArray& a : layout->arrays) {
          // One count governs all the parallel arrays of the entry, so a count of 0 frees each of
          // them.
          if (componentCount(to.component, a.countOffset) > 0) continue;
          for (int p = 0; p < a.pointers; ++p) {
            memFree(componentPointer<void>(to.component, a.pointerOffsets[p]));
            setComponentPointer(to.component, a.pointerOffsets[p], nullptr);
          }
        }
      } else {
        lgcClearCompoPart(to.type, &to.component);
      }
    }
    if (!groupsKept || to.grpCount <= 0 || !to.grps) {
      if (to.grps) freeGroups(to.grps);
      to.grps = nullptr;
      to.grpCount = 0;
    }
    // A count of 3 with a null array and an array with a count of 0 both end as an empty pack, so
    // count and pointer agree afterwards.
    if (to.struc102.count <= 0 || !to.struc102.grps) dropGrpPack(to.struc102);
    if (to.xdata.count <= 0 || !to.xdata.grps) dropGrpPack(to.xdata);
    if (to.unmapped.count <= 0 || !to.unmapped.grps) dropGrpPack(to.unmapped);
  }
}

}  // namespace tessaly

extern "C" {

void setGrpContInt(Grp* grp, int line, int code, int valueType, int32_t value) {
  if (!grp) return;
  grp->line = line;
  grp->code = code;
  grp->valueType = valueType;
  // Only the first four bytes of the value are written and the others keep what they held, so an
  // integer group must not be read back through value.d.
  std::memcpy(reinterpret_cast<char*>(grp) + offsetof(Grp, value), &value, sizeof value);
  grp->decimals = static_cast<int16_t>(db().defaultDecimals);
}

void setGrpContStr(Grp* grp, int line, int code, int valueType, int32_t value) {
  setGrpContInt(grp, line, code, valueType, value);
}

void setGrpContFlt(Grp* grp, int line, int code, int valueType, double value) {
  if (!grp) return;
  grp->line = line;
  grp->code = code;
  grp->valueType = valueType;
  grp->value.d = value;
  grp->decimals = static_cast<int16_t>(db().defaultDecimals);
}

Cts* setCtsContents(Cts* cts, int nameId, int inUse, int datCount, Dat* dats, int orgNameId, int line, int workMark,
                    int blockRefMarks) {
  if (!cts) return nullptr;
  cts->nameId = nameId;
  cts->inUse = inUse;
  // The pointer is stored as it is: the data sets are not copied, and an array held here before is
  // not freed.
  cts->datCount = datCount;
  cts->dats = dats;
  cts->orgNameId = orgNameId;
  cts->line = line;
  cts->workMark = workMark;
  cts->blockRefMarks = blockRefMarks;
  return cts;
}

Dat* lgcSetDatCont(Dat* dat, int line, uint32_t handleLow, uint32_t handleHigh, int16_t type, const CommonAttr* attr,
                   void* component, int grpCount, Grp* grps, const GrpPack* struc102, const GrpPack* xdata,
                   const GrpPack* unmapped, int16_t deleteMark) {
  if (!dat) return nullptr;
  dat->line = line;
  dat->handleLow = handleLow;
  dat->handleHigh = handleHigh;
  dat->type = type;
  dat->attr = attr ? *attr : db().defaultCommonAttr;
  dat->component = component;
  dat->grpCount = grpCount;
  dat->grps = grps;
  const GrpPack empty{0, nullptr};
  // A pack is taken over as count and pointer, so the data set and the caller then refer to the
  // same group array.
  dat->struc102 = struc102 ? *struc102 : empty;
  dat->xdata = xdata ? *xdata : empty;
  dat->unmapped = unmapped ? *unmapped : empty;
  dat->deleteMark = deleteMark;
  return dat;
}

int lgcClearDATs(Dat* dats, int n) {
  if (!dats) return 0;
  const CommonAttr& defaults = db().defaultCommonAttr;
  for (int i = 0; i < n; ++i) {
    Dat& d = dats[i];
    d.attr = defaults;
    if (d.component || d.grps) {
      // The type must still be in place here, since it tells what the component is (takeDats looks
      // up the layout by it). That is why it is zeroed only further down.
      lgcClearCompoFull(&d);
    } else {
      d.grpCount = 0;
    }
    dropGrpPack(d.struc102);
    dropGrpPack(d.xdata);
    dropGrpPack(d.unmapped);
    d.line = 0;
    d.handleLow = d.handleHigh = 0;
    d.type = 0;
    d.deleteMark = 0;
  }
  return 0;
}

void lgcCopyDATs(Dat* dst, const Dat* src, int n) {
  guardedVoid([&] {
    if (!dst || !src || dst == src) return;
    for (int i = 0; i < n; ++i) {
      // The assignment brings over the plain fields. The pointers it brings along are dropped
      // before the first copying call, so a call that fails does not leave dst holding arrays of
      // src. What dst owned before is not freed.
      dst[i] = src[i];
      dst[i].component = nullptr;
      dst[i].grps = nullptr;
      dst[i].grpCount = 0;
      dst[i].struc102 = dst[i].xdata = dst[i].unmapped = GrpPack{0, nullptr};
      lgcDuplicateCompoFull(&dst[i], &src[i]);
      dst[i].struc102 = copyGrpPack(src[i].struc102);
      dst[i].xdata = copyGrpPack(src[i].xdata);
      dst[i].unmapped = copyGrpPack(src[i].unmapped);
    }
  });
}

// Builds a new array from the head, the n new groups and the tail. With 5 groups, pos 2 and n 3,
// it copies 2, then 3, then the last 3 to index 5, and the count becomes 8. A pos outside the
// array is moved to its nearer end. The old array is freed only after copying, so src may point
// into it.
Grp* lgcInsertGRPs(Grp** grps, int* count, int pos, const Grp* src, int n) {
  return guarded<Grp*>(nullptr, [&]() -> Grp* {
    if (!grps || !count || !src || n <= 0) return grps ? *grps : nullptr;
    int old = *grps ? *count : 0;
    pos = pos < 0 ? 0 : pos > old ? old : pos;
    Grp* fresh = memAllocArray<Grp>(old + n);
    if (pos > 0) std::memcpy(fresh, *grps, sizeof(Grp) * pos);
    std::memcpy(fresh + pos, src, sizeof(Grp) * n);
    if (old > pos) std::memcpy(fresh + pos + n, *grps + pos, sizeof(Grp) * (old - pos));
    freeGroups(*grps);  // a shared array stays with its other holder
    *grps = fresh;
    *count = old + n;
    return fresh;
  });
}

Grp* lgcDeleteGRPs(Grp** grps, int* count, int pos, int n) {
  return guarded<Grp*>(nullptr, [&]() -> Grp* {
    if (!grps || !count || n <= 0) return grps ? *grps : nullptr;
    int old = *grps ? *count : 0;
    if (pos < 0) pos = 0;
    if (pos > old) pos = old - 1;
    if (pos < 0) pos = 0;
    // A run past the end is cut to what is there: with 5 groups, pos 3 and n 9, n becomes 2 and 3
    // groups remain.
    if (n > old - pos) n = old - pos;
    int remaining = old - n;
    Grp* fresh = memAllocArray<Grp>(remaining);
    if (pos > 0) std::memcpy(fresh, *grps, sizeof(Grp) * pos);
    if (remaining > pos) std::memcpy(fresh + pos, *grps + pos + n, sizeof(Grp) * (remaining - pos));
    freeGroups(*grps);  // a shared array stays with its other holder
    *grps = fresh;
    *count = remaining;
    return fresh;
  });
}

Grp* lgcSearchGrpByCode(Grp* grps, int count, int start, int code) {
  if (!grps || count <= 0) return nullptr;
  // A caller can walk all matches by passing the index after the last hit as start. The result
  // points into the array and goes stale when the array is replaced.
  for (int i = start < 0 ? 0 : start; i < count; ++i)
    if (grps[i].code == code) return &grps[i];
  return nullptr;
}

void lgcAdjustGRPPACKSize(Dat* dat, int packKind, int extra) {
  guardedVoid([&] {
    if (!dat) return;
    GrpPack* pack = packOf(dat, packKind);
    if (!pack || pack->count + extra < 0) return;
    // The pack gets an array of its own before resizing, so that another holder of a shared array
    // keeps its address. Only the array changes size here; pack->count stays as it was.
    ownGrpPack(*pack);
    pack->grps = memReallocArray(pack->grps, pack->count + extra);
  });
}

}  // extern "C"
