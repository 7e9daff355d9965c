#include "convert/downgrade.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "base/memory.h"
#include "base/settings.h"
#include "convert/dimension_marks.h"
#include "convert/paper_space.h"
#include "convert/single_figures.h"
#include "convert/steps.h"
#include "db/components.h"
#include "db/model.h"
#include "db/name_scope.h"
#include "dxf/entity_writer.h"
#include "dxf/reader.h"
#include "dxf/text.h"
#include "explode/steps.h"
#include "repair/access.h"
#include "repair/names.h"
#include "repair/steps.h"
#include "repair/text_codes.h"

namespace tessaly {
namespace {

bool older(int target, int version) { return isOlderVersion(target, version) == 1; }

bool isText(const Grp& g) { return g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM; }
const char* groupText(const Grp& g) { return isText(g) ? strText(g.value.i) : ""; }

// What the data sets of one list (BLOCK or ENTITIES) hold, taken in one walk,
// so that the steps below pass over a list in which nothing concerns them: the
// ENTITIES record may hold millions of data sets, and each walk over them
// costs about as much as the step's own work on a few.
struct ListCensus {
  std::bitset<DAT_TYPE_COUNT> types;
  bool groups = false;  // main groups of a type that keeps them
  bool xdata = false;
  bool unmapped = false;

  bool holds(std::initializer_list<int> of) const {
    for (int type : of)
      if (types.test(static_cast<std::size_t>(type))) return true;
    return false;
  }
  // After a step that may have made data sets of any kind.
  void widen() {
    types.set();
    groups = xdata = unmapped = true;
  }
};

struct EntityCensus {
  ListCensus lists[2];  // BLOCK, ENTITIES
  ListCensus& of(int kind) { return lists[kind == LK_BLOCK ? 0 : 1]; }
  bool holds(std::initializer_list<int> types) const { return lists[0].holds(types) || lists[1].holds(types); }
  void widen() {
    for (ListCensus& l : lists) l.widen();
  }
};

// truncateLongTexts, passing over the lists of the census that hold no text.
void truncateLongTexts(int slot, const EntityCensus* census);

EntityCensus takeCensus(int slot) {
  EntityCensus census;
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    ListCensus& c = census.of(kind);
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      // What the writer explodes has been converted: no step looks at it again.
      if (explodesWhenWritten(dat)) return;
      if (dat.type >= 0 && dat.type < DAT_TYPE_COUNT) c.types.set(static_cast<std::size_t>(dat.type));
      c.groups = c.groups || (dat.grps && keepsGroups(dat.type));
      c.xdata = c.xdata || dat.xdata.grps;
      c.unmapped = c.unmapped || dat.unmapped.grps;
    });
  }
  return census;
}

// Walks the data sets of BLOCK, then ENTITIES. The record is looked up afresh
// at every step, since conversions append blocks (moving the BLOCK list) and
// replace data sets; visit converts the data set at d and returns the index to
// examine next.
template <class Visit>
void walkEntities(int slot, Visit visit) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    for (int r = 0;; ++r) {
      DbListEntry* list = listEntry(slot, kind);
      if (!list || r >= list->count) break;
      for (int d = 0;;) {
        Cts& rec = listEntry(slot, kind)->records[r];
        if (!rec.dats || d >= rec.datCount) break;
        d = visit(kind, r, d, rec.dats[d]);
      }
    }
  }
}

// Walks the data sets of BLOCK, then ENTITIES, as walkEntities does, for the
// conversions that replace one data set by several. Each record that holds a
// data set wanted selects is rebuilt once: such a data set is moved alone into
// the record, converted there by visit (which also sees what it became, as
// walkEntities would), and the result is appended to the rebuilt record. The
// conversions look at nothing in the record but their own data set, and
// replacing data sets in place would move the rest of the record each time:
// the ENTITIES record may hold millions of data sets.
//
// The record is rebuilt at the front of its own array while the result has
// not overtaken what is still to be read (an explosion into one INSERT whose
// contents go to a new block never does): no second array, and no fresh pages
// for it. From the data set whose result would overtake, the rebuilt record
// moves to a second array, and the source's pages go back as its data sets
// move out.
template <class Wanted, class Visit>
void convertEntitiesOnce(int slot, Wanted wanted, Visit visit) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    for (int r = 0;; ++r) {
      DbListEntry* list = listEntry(slot, kind);
      if (!list || r >= list->count) break;
      auto record = [&]() -> Cts& { return listEntry(slot, kind)->records[r]; };
      bool any = false;
      for (int d = 0; record().dats && d < record().datCount && !any; ++d) any = wanted(record().dats[d]);
      if (!any) continue;
      Dat* source = record().dats;
      const int count = record().datCount;
      record().dats = nullptr;
      record().datCount = 0;
      // While in place, source[0, kept) is the rebuilt record and the slots from
      // kept up to unread are free; after the fallback, built is.
      bool inPlace = true;
      int kept = 0;
      DatList built;
      int next = 0;
      int unread = 0;  // the first data set of the source not yet moved out
      constexpr int kReleaseDats = static_cast<int>((4u << 20) / sizeof(Dat));
      int released = 0;
      // Moves the rebuilt front to the second array, giving the source's pages
      // back as it goes, so that the two do not stand side by side whole.
      // Resumed where it stopped when a fatal exit cut it short.
      int moved = 0;
      auto fallBack = [&] {
        for (; moved < kept; ++moved) {
          built.take(source[moved]);
          if (moved + 1 - released >= kReleaseDats) {
            memReleasePages(source + released, source + moved + 1);
            released = moved + 1;
          }
        }
        inPlace = false;
        memReleasePages(source + released, source + unread);
        released = unread;
      };
      // Appends a data set to the rebuilt record. In place it goes to a free
      // slot (kept < unread), and the slot it leaves is never read again.
      auto keep = [&](Dat& dat) {
        if (!inPlace) {
          built.take(dat);
          return;
        }
        if (&dat != &source[kept]) std::memcpy(static_cast<void*>(&source[kept]), &dat, sizeof(Dat));
        ++kept;
      };
      // Moves what the record holds to the rebuilt one and empties the record.
      auto drain = [&] {
        Cts& rec = record();
        if (inPlace && kept + rec.datCount > unread) fallBack();
        for (int k = 0; rec.dats && k < rec.datCount; ++k) keep(rec.dats[k]);
        memFree(rec.dats);
        rec.dats = nullptr;
        rec.datCount = 0;
      };
      auto settle = [&] {
        Cts& rec = record();
        if (inPlace) {
          if (kept == 0) {
            memFree(source);
            source = nullptr;
          } else if (kept < count) {
            source = memReallocArray(source, static_cast<std::size_t>(kept));
          }
          rec.dats = source;
          rec.datCount = kept;
          return;
        }
        memFree(source);
        if (built.count > 0 && built.count < built.capacity) built.dats = memReallocArray(built.dats, built.count);
        rec.dats = built.dats;
        rec.datCount = built.count;
        built.dats = nullptr;
        built.count = built.capacity = 0;
      };
      try {
        for (; next < count; ++next) {
          if (!inPlace && next - released >= kReleaseDats) {
            memReleasePages(source + released, source + next);
            released = next;
          }
          if (!wanted(source[next])) {
            keep(source[next]);
            unread = next + 1;
            continue;
          }
          Cts& rec = record();
          rec.dats = memAllocArray<Dat>(1);
          std::memcpy(static_cast<void*>(rec.dats), &source[next], sizeof(Dat));
          std::memset(static_cast<void*>(&source[next]), 0, sizeof(Dat));
          rec.datCount = 1;
          unread = next + 1;
          for (int d = 0;;) {
            Cts& now = record();
            if (!now.dats || d >= now.datCount) break;
            d = visit(kind, r, d, now.dats[d]);
          }
          drain();
        }
      } catch (...) {
        // A fatal exit leaves the record whole, so that it can be freed.
        drain();
        for (int k = unread; k < count; ++k) keep(source[k]);
        settle();
        throw;
      }
      settle();
    }
  }
}

// Deletes the data sets of BLOCK and ENTITIES that drop selects, each record
// compacted once.
template <class Drop>
void deleteEntitiesWhere(int slot, Drop drop) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      if (list->records[r].dats) deleteDatsWhere(slot, list->records[r], drop);
  }
}

template <class Pred>
bool anyEntity(int slot, Pred pred) {
  bool found = false;
  for (int kind : {LK_BLOCK, LK_ENTITIES}) forEachDat(slot, kind, [&](Cts&, Dat& dat) { found = found || pred(dat); });
  return found;
}

// Deletes the groups of the codes from a group array.
void deleteGroupCodes(Grp*& grps, int32_t& count, std::initializer_list<int> codes) {
  if (!grps) return;
  ownGroups(grps, count);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    int code = grps[i].code;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) grps[kept++] = grps[i];
  }
  count = kept;
}
void deleteMainGroups(int slot, int kind, std::initializer_list<int> codes) {
  forEachDat(slot, kind, [&](Cts&, Dat& dat) { deleteGroupCodes(dat.grps, dat.grpCount, codes); });
}

// A group-102 structure of an application other than the reactors, with its
// groups up to and including the next group 102, leaves the unmapped groups.
void deleteForeignStructures(Dat& dat) {
  GrpPack& pack = dat.unmapped;
  if (!pack.grps) return;
  int kept = 0;
  for (int i = 0; i < pack.count;) {
    const Grp& g = pack.grps[i];
    const char* text = groupText(g);
    if (g.code == 102 && acadStricmp(text, "{ACAD_REACTORS") != 0 && std::strcmp(text, "}") != 0) {
      int j = i + 1;
      while (j < pack.count && pack.grps[j].code != 102) ++j;
      i = j + 1;
      ownGrpPack(pack);  // the groups after it move up
      continue;
    }
    pack.grps[kept++] = pack.grps[i++];
  }
  pack.count = kept;
  if (kept == 0) freeGrpPack(pack);
}

void downgradeBelow2000(int slot, EntityCensus& census) {
  if (census.holds({DT_RTEXT, DT_WIPEOUT}))
    deleteEntitiesWhere(slot, [](const Dat& dat) { return dat.type == DT_RTEXT || dat.type == DT_WIPEOUT; });
  deleteMainGroups(slot, LK_PROXY_OBJECT, {70, 95});
  // A dictionary keeps its owner, the 330 before its subclass marker.
  forEachDat(slot, LK_DICTIONARY, [](Cts&, Dat& dat) {
    if (!dat.grps) return;
    ownDatGroups(dat);
    int kept = 0;
    bool marker = false;
    for (int i = 0; i < dat.grpCount; ++i) {
      int code = dat.grps[i].code;
      marker = marker || code == 100;
      if (code == 281 || (code == 330 && marker)) continue;
      dat.grps[kept++] = dat.grps[i];
    }
    dat.grpCount = kept;
  });
  forEachDat(slot, LK_DICTIONARY,
             [&](Cts&, Dat& dat) { dbChangeStruc102Code(slot, &dat, STRUC102_REACTORS, 360, 330); });
  if (DbListEntry* dictionaries = listEntry(slot, LK_DICTIONARY);
      dictionaries && dictionaries->count > 0 && dictionaries->records[0].dats && dictionaries->records[0].datCount > 0)
    dbDeleteStruc102Structure(slot, &dictionaries->records[0].dats[0], STRUC102_REACTORS, 0);
  forEachDat(slot, LK_BLOCK_RECORD, [&](Cts&, Dat& dat) {
    dbDeleteStruc102Structure(slot, &dat, STRUC102_BLKREFS, 0);
    dbDeleteXData(slot, &dat, XDATA_DESIGNCENTER);
  });
  truncateLongTexts(slot, &census);
}

// Every LWPOLYLINE of the record becomes POLYLINE, VERTEX... and SEQEND in its
// place. The array grows once, and the data sets are moved up and the
// LWPOLYLINEs converted in one walk from the last down, so that each place is
// written once: the ENTITIES record may hold millions of data sets.
void lwpolylinesToPolylines(int slot, int kind, int r) {
  Cts* rec = &listEntry(slot, kind)->records[r];
  const int old = rec->datCount;
  int extra = 0;
  for (int d = 0; d < old; ++d)
    if (int n = lwpolylineDatCount(rec->dats[d]); n > 0) extra += n - 1;
  if (extra == 0) return;
  // The new places are all written below, so they need no zeroing.
  rec->dats = memReallocArray(rec->dats, static_cast<std::size_t>(old) + extra);
  rec->datCount = old + extra;
  db().counts[slot].dats += extra;
  Dat* dats = rec->dats;
  // Places [0, d] hold the data sets not yet moved and [dst, end) those done;
  // the places between are stale.
  int dst = old + extra;
  for (int d = old - 1; d >= 0 && dst > d + 1; --d) {
    const int n = lwpolylineDatCount(dats[d]);
    if (n == 0) {
      std::memcpy(static_cast<void*>(&dats[--dst]), &dats[d], sizeof(Dat));
      continue;
    }
    const Dat lwpolyline = dats[d];
    dst -= n;
    try {
      writePolylineOf(lwpolyline, &dats[dst]);
    } catch (...) {
      // A fatal exit leaves a record every place of which can be freed
      // (writePolylineOf empties its places before it allocates anything).
      std::memset(static_cast<void*>(&dats[d]), 0, sizeof(Dat) * (dst - d));
      Dat owned = lwpolyline;
      lgcClearDATs(&owned, 1);
      throw;
    }
    Dat owned = lwpolyline;
    lgcClearDATs(&owned, 1);
  }
}

bool hatchDeleted() {
  int oem = currentSettings().OEMSPEC;
  return oem == 2 || oem == -2 || oem == 3 || oem == -3;
}

void downgradeBelowR14(int slot, EntityCensus& census) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    if (!census.of(kind).holds({DT_LWPOLYLINE})) continue;
    for (int r = 0; listEntry(slot, kind) && r < listEntry(slot, kind)->count; ++r) {
      lwpolylinesToPolylines(slot, kind, r);
      checkStopRequest();
    }
    census.of(kind).types.set(DT_POLYLINE).set(DT_VERTEX).set(DT_SEQEND);
  }
  blockNameCounters().hatch = 100000;
  bool deleteHatch = hatchDeleted();
  if (census.holds({DT_HATCH, DT_IMAGE, DT_PROXY_ENTITY}))
    deleteEntitiesWhere(slot, [&](const Dat& dat) {
      return (dat.type == DT_HATCH && deleteHatch) || dat.type == DT_IMAGE || dat.type == DT_PROXY_ENTITY;
    });
  if (census.holds({DT_HATCH}) && !deleteHatch) {
    ScopedNameIndex blockNames(slot, LK_BLOCK);  // a block per HATCH, each named anew
    walkEntities(slot, [&](int kind, int r, int d, const Dat& dat) {
      if (dat.type == DT_HATCH) requireStep(explodeSteps().explodeHatch, "explodeHatch")(slot, kind, r, d, 1);
      return d + 1;
    });
    census.widen();
  }
  deleteMainGroups(slot, LK_DICTIONARY, {280});
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind) {
    if ((kind == LK_BLOCK || kind == LK_ENTITIES) && !census.of(kind).unmapped) continue;
    forEachDat(slot, kind, [](Cts&, Dat& dat) { deleteForeignStructures(dat); });
  }
}

// A header point variable's value, when it is present.
bool headerPoint(int slot, const char* name, Point3D& out) {
  Grp* x = dbGetHeaderVarValue(slot, name, 10);
  if (!x) return false;
  auto value = [](const Grp* g) { return g && g->valueType == GVT_REAL ? g->value.d : 0.0; };
  out = {value(x), value(dbGetHeaderVarValue(slot, name, 20)), value(dbGetHeaderVarValue(slot, name, 30))};
  return true;
}

// The census holds every type the lists may hold: a walk for types it lacks
// (the second downgrade of a conversion finds nothing left to explode) is
// left out.
void downgradeBelowR13J(int slot, EntityCensus& census) {
  if (DbListEntry* groups = listEntry(slot, LK_GROUP); groups && groups->count > 0) {
    requireStep(explodeSteps().convertGroupsToBlocks, "convertGroupsToBlocks")(slot);
    census.widen();
  }
  checkStopRequest();

  // The extents are needed only to clip infinite lines.
  Point3D minimum{0, 0, 0}, maximum{0, 0, 0};
  bool hasMin = headerPoint(slot, "$EXTMIN", minimum);
  bool hasMax = headerPoint(slot, "$EXTMAX", maximum);
  auto infinite = [](const Dat& dat) { return (dat.type == DT_RAY || dat.type == DT_XLINE) && dat.deleteMark == 0; };
  if (!(hasMin && hasMax) && census.holds({DT_RAY, DT_XLINE}) && anyEntity(slot, infinite)) {
    Point3D computedMin = minimum, computedMax = maximum;
    requireStep(explodeSteps().computeDrawingExtents, "computeDrawingExtents")(slot, computedMin, computedMax);
    if (!hasMin) minimum = computedMin;
    if (!hasMax) maximum = computedMax;
  }

  resetSolidTraceCounters();
  BlockNameCounters& counters = blockNameCounters();
  counters.mline = counters.mtext = counters.leader = counters.solidFill = counters.tolerance = 0;

  int symbolBlocks = 0;
  if (census.holds({DT_TOLERANCE}) && anyEntity(slot, [](const Dat& dat) { return dat.type == DT_TOLERANCE; }))
    symbolBlocks = requireStep(explodeSteps().makeGdtSymbolBlocks, "makeGdtSymbolBlocks")(slot);
  markDimensionBlocks(slot);
  checkStopRequest();

  if (census.holds({DT_ZOMBIE_ENTITY}))
    deleteEntitiesWhere(slot, [](const Dat& dat) { return dat.type == DT_ZOMBIE_ENTITY && dat.deleteMark == 0; });
  ExplodeSteps& steps = explodeSteps();
  const bool converting =
      census.holds({DT_MLINE, DT_RAY, DT_XLINE, DT_ELLIPSE, DT_SPLINE, DT_MTEXT, DT_LEADER, DT_TOLERANCE});
  std::optional<ScopedNameIndex> blockNames;  // blocks named anew for many entities
  if (converting) blockNames.emplace(slot, LK_BLOCK);
  auto converted = [](const Dat& dat) {
    switch (dat.type) {
      case DT_MLINE:
      case DT_RAY:
      case DT_XLINE:
      case DT_ELLIPSE:
      case DT_SPLINE:
      case DT_MTEXT:
      case DT_LEADER:
      case DT_TOLERANCE: return dat.deleteMark == 0;
      default: return false;
    }
  };
  if (converting)
    convertEntitiesOnce(slot, converted, [&](int kind, int r, int d, const Dat& dat) {
      if (dat.deleteMark != 0) return d + 1;
      switch (dat.type) {
        case DT_MLINE: requireStep(steps.explodeMline, "explodeMline")(slot, kind, r, d, 1); break;
        case DT_RAY:
        case DT_XLINE:
          if (clipInfiniteLine(slot, kind, r, d, minimum, maximum) == 0) return d;
          break;
        case DT_ELLIPSE: requireStep(steps.convertEllipseEntity, "convertEllipseEntity")(slot, kind, r, d, 1); break;
        case DT_SPLINE:
          if (requireStep(steps.explodeSpline, "explodeSpline")(slot, kind, r, d) == 0) return d;
          break;
        case DT_MTEXT: requireStep(steps.explodeMtext, "explodeMtext")(slot, kind, r, d, 1); break;
        case DT_LEADER: requireStep(steps.convertLeader, "convertLeader")(slot, kind, r, d, 1); break;
        case DT_TOLERANCE: requireStep(steps.explodeTolerance, "explodeTolerance")(slot, kind, r, d, 1); break;
        default: break;
      }
      return d + 1;
    });
  blockNames.reset();  // the sweep below removes blocks
  if (symbolBlocks == 1) requireStep(steps.removeUnusedGdtSymbolBlocks, "removeUnusedGdtSymbolBlocks")(slot);
  truncateLongTexts(slot, nullptr);
  if (Grp* handling = dbGetHeaderVarValue(slot, "$HANDLING", 70); handling && handling->valueType != GVT_REAL)
    handling->value.i = 0;
  readInfo().subclassMarkers = false;
}

// Polyface and polygon meshes become LINEs; ordinary polylines stay, since the
// oldest versions draw them.
void downgradeBelowGX5(int slot) {
  walkEntities(slot, [&](int kind, int r, int d, const Dat& dat) {
    if (dat.type == DT_POLYLINE && (lgcGetIVal(componentField(dat, 70), 0) & 0xFF) >= 64)
      requireStep(explodeSteps().explodePolyline, "explodePolyline")(slot, kind, r, d, 1, 0);
    return d + 1;
  });
}

void removeLists(int slot, std::initializer_list<int> kinds) {
  DbRoot& root = rootOf(slot);
  if (!root.lists) return;
  for (int kind : kinds) dbDelete(slot, 1, &root, kind, 1);
}

// The text under a string ID cut for the older versions: the same ID when it
// is short enough, else the ID of the cut copy.
bool gCutNoted = false;  // the first cut of a call of truncateLongTexts is logged

int32_t cutText(int32_t id, int valueType) {
  const char* text = strText(id);
  std::size_t length = std::strlen(text);
  if (length <= static_cast<std::size_t>(kLongTextLimit)) return id;
  std::string cut(text, truncatedLength(text, valueType));
  if (!gCutNoted) {
    gCutNoted = true;
    appendLog(LogText("＊ %dバイトを越える文字列は、%dバイトまでで切り詰めました。（%zuバイトの文字列など）",
                      kLongTextLimit, kLongTextLimit, length)
                  .c_str());
    noteLoss(LogText("%zuバイトの文字列を%zuバイトに切り詰め", length, cut.size()).c_str());
  }
  return strRegister(cut.c_str());
}

void cutField(const Dat& dat, int code) {
  char* f = componentField(dat, code);
  if (f && fieldPresent(f)) setFieldInt(f, cutText(fieldInt(f), GVT_STR));
}

// A shared group array is copied before its first cut.
void cutGroups(int kind, Grp*& grps, int count) {
  for (int i = 0; grps && i < count; ++i) {
    const Grp& g = grps[i];
    if (!isText(g) || !isTextGroupCode(kind, g.code)) continue;
    const int32_t cut = cutText(g.value.i, g.valueType);
    if (cut == g.value.i) continue;
    ownGroups(grps, count);
    grps[i].value.i = cut;
  }
}

void cutTexts(int kind, Dat& dat) {
  // Most data sets of a large drawing hold no group arrays and no text fields:
  // they are passed over without a look at their type's rules.
  if (!dat.grps && !dat.xdata.grps && !dat.unmapped.grps) {
    switch (dat.type) {
      case DT_LINE:
      case DT_ARC:
      case DT_CIRCLE:
      case DT_POINT:
      case DT_VERTEX:
      case DT_POLYLINE:
      case DT_SEQEND:
      case DT_SOLID:
      case DT_INSERT: return;
      default: break;
    }
  }
  auto fields = [&](std::initializer_list<int> codes) {
    for (int code : codes) cutField(dat, code);
  };
  switch (dat.type) {
    case DT_TEXT:
    case DT_DIMENSION:
    case DT_TOLERANCE:
    case DT_ARCALIGNEDTEXT:
    case DT_RTEXT: fields({1}); break;
    case DT_BLOCK: fields({3, 1, 4}); break;
    case DT_ATTDEF: fields({1, 3, 2}); break;
    case DT_ATTRIB: fields({1, 2}); break;
    case DT_DIMSTYLE: fields({3, 4, 5, 6, 7}); break;
    case DT_LTYPE:
      fields({3});
      if (dat.component) {
        Grp* groups = componentPointer<Grp>(dat.component, LTYPE_GROUPS);
        cutGroups(kind, groups, componentCount(dat.component, LTYPE_GROUP_COUNT));
      }
      break;
    case DT_STYLE: fields({3, 4}); break;
    case DT_MLINESTYLE: fields({3}); break;
    default: break;
  }
  if (keepsGroups(dat.type)) cutGroups(kind, dat.grps, dat.grpCount);
  cutGroups(kind, dat.xdata.grps, dat.xdata.count);
  cutGroups(kind, dat.unmapped.grps, dat.unmapped.count);
}

void truncateLongTexts(int slot, const EntityCensus* census) {
  // No text of the pool is long enough to be cut.
  if (db().pool.longest <= static_cast<std::size_t>(kLongTextLimit)) return;
  gCutNoted = false;
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind) {
    if (census && (kind == LK_BLOCK || kind == LK_ENTITIES)) {
      const ListCensus& c = census->lists[kind == LK_BLOCK ? 0 : 1];
      if (!c.groups && !c.xdata && !c.unmapped &&
          !c.holds({DT_TEXT, DT_DIMENSION, DT_TOLERANCE, DT_ARCALIGNEDTEXT, DT_RTEXT, DT_BLOCK, DT_ATTDEF, DT_ATTRIB,
                    DT_DIMSTYLE, DT_LTYPE, DT_STYLE, DT_MLINESTYLE}))
        continue;
    }
    forEachDat(slot, kind, [&](Cts&, Dat& dat) { cutTexts(kind, dat); });
  }
}

}  // namespace

BlockNameCounters& blockNameCounters() {
  static BlockNameCounters counters;
  return counters;
}

int truncatedLength(const char* text, int valueType) {
  int length = static_cast<int>(std::strlen(text));
  if (length <= kLongTextLimit) return length;
  if (valueType == GVT_STR && isSjisPair(text + kLongTextLimit - 1)) return kLongTextLimit - 1;
  return kLongTextLimit;
}

void truncateLongTexts(int slot) { truncateLongTexts(slot, nullptr); }

void downgradeDatabase(int slot, int target, int finish) {
  bool below2000 = older(target, DXF_ACAD2000);
  bool belowR14 = older(target, DXF_R14);
  bool belowR13J = older(target, DXF_R13J);
  bool belowGX5 = older(target, DXF_GX5);
  EntityCensus census = takeCensus(slot);
  if (below2000) downgradeBelow2000(slot, census);
  checkStopRequest();
  if (belowR14) downgradeBelowR14(slot, census);
  checkStopRequest();
  if (belowR13J) downgradeBelowR13J(slot, census);
  checkStopRequest();
  if (belowGX5) downgradeBelowGX5(slot);
  if (belowR13J)
    removeLists(slot, {LK_CLASSES, LK_BLOCK_RECORD, LK_DICTIONARY, LK_GROUP, LK_MLINESTYLE, LK_ZOMBIE_OBJECT});
  if (belowR14)
    removeLists(slot, {LK_PROXY_OBJECT, LK_DICTIONARYVAR, LK_IDBUFFER, LK_IMAGEDEF, LK_IMAGEDEF_REACTOR, LK_LAYER_INDEX,
                       LK_OBJECT_PTR, LK_RASTERVARIABLES, LK_SORTENTSTABLE, LK_SPATIAL_FILTER, LK_SPATIAL_INDEX,
                       LK_XRECORD, LK_WIPEOUTVARIABLES, LK_UNKNOWN_OBJECT});
  if (below2000) removeLists(slot, {LK_DICTIONARYWDFLT, LK_PLACEHOLDER, LK_LAYOUT, LK_THUMBNAILIMAGE});
  if (finish != 1) {
    repairAllTableNames(slot, belowR13J ? 0 : 1, target, 0);
    replaceSpecialChars(DB_CNV, finish, target);
  }
}

void installDowngradeSteps() {
  repairSteps().downgradeDatabase = [](int slot, int version, int) { downgradeDatabase(slot, version, 1); };
  convertSteps().markDimensionBlocks = markDimensionBlocks;
}

namespace {
const bool gDowngradeInstalled = (installDowngradeSteps(), true);
}

}  // namespace tessaly
