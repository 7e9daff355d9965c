/*
 * Finds data sets by position, reads their fields and puts what an explosion built in the shared
 * work array into the database. It also keeps a registry for explosions put off until writing:
 * leaveInNewBlock marks a data set inside a new block, and later either writeMarked hands its
 * parts to the writer or settleMarked has the registered types replace their marked data sets
 * first. The work array holds one result at a time, from index 0, so the functions that consume it
 * clear it before they return.
 */
#include "convert/explode_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/memory.h"
#include "base/settings.h"
#include "convert/builders.h"
#include "db/model.h"
#include "dxf/entity_writer.h"
#include "dxf/text.h"
#include "repair/access.h"

namespace tessaly {

Cts* explodeRecordAt(int slot, int listKind, int record) {
  DbListEntry* list = listEntry(slot, listKind);
  return list && record >= 0 && record < list->count ? &list->records[record] : nullptr;
}

Dat* explodeDatAt(int slot, int listKind, int record, int index) {
  Cts* rec = explodeRecordAt(slot, listKind, record);
  return rec && rec->dats && index >= 0 && index < rec->datCount ? &rec->dats[index] : nullptr;
}

Point3D fieldPoint(const Dat& dat, int code, Point3D def) {
  const char* f = componentField(dat, code);
  if (!f) return def;
  Point3D p = def;
  // The coordinates sit 10 bytes apart and are tested one by one, so missing ones keep def: with
  // def (0, 0, 1) and only x = 1 present, the result is (1, 0, 1).
  if (fieldPresent(f)) p.x = fieldReal(f);
  if (fieldPresent(f + 10)) p.y = fieldReal(f + 10);
  if (fieldPresent(f + 20)) p.z = fieldReal(f + 20);
  return p;
}

double fieldRealOr(const Dat& dat, int code, double def) { return lgcGetDVal(componentField(dat, code), def); }
int32_t fieldIntOr(const Dat& dat, int code, int32_t def) { return lgcGetIVal(componentField(dat, code), def); }

bool fieldPointPresent(const Dat& dat, int code) {
  const char* f = componentField(dat, code);
  return f && (fieldPresent(f) || fieldPresent(f + 10) || fieldPresent(f + 20));
}

void replaceByWork(int slot, int listKind, int record, int index, int n) {
  Cts* rec = explodeRecordAt(slot, listKind, record);
  if (!rec) return;
  // The line is read before the swap, which takes this data set out of the record.
  int line = rec->dats[index].line;
  if (n > 0) {
    growWorkDats(n - 1);
    Dat* work = db().workDats;
    work[0].line = line;
    swapDatsTaking(slot, rec, index, 1, work, n);
    lgcClearDATs(work, n);
  } else {
    dbDelete(slot, 3, rec, index, 1);
  }
}

std::string nextBlockName(int slot, const char* base, uint32_t counter) {
  std::string name = base + std::to_string(counter);
  makeUniqueName(slot, LK_BLOCK, name, base);
  return name;
}

namespace {
bool gExplosionsForWriter = false;
}

void allowExplosionsForWriter(bool allowed) { gExplosionsForWriter = allowed; }

bool explosionsMayWaitForWriter() {
  if (!gExplosionsForWriter) return false;
  const CnvSettings& s = currentSettings();
  return isOlderVersion(s.CNV_VER, DXF_R13J) == 1 && s.OEMSPEC == 0 && s.BLKCNV_GENERAL == 0 && s.BLKCNV_DISTORT == 0 &&
         s.BLKCNV_MIRROR == 0 && s.SHRINKLINE_CNV == 0 && s.SPACE_COMBINE == 0 && s.BY_TO_DIRECT == 0 &&
         s.DEL_UNUSED_TBL == 0 && s.COL_DECL_BYLY == -1 && s.LTYPE_DECL_BYLY == -1;
}

bool leaveInNewBlock(int slot, int listKind, int record, int index, const char* name, const Point3D* extrusion) {
  Dat& source = explodeRecordAt(slot, listKind, record)->dats[index];
  // Both copies share the source's group pointers, so only one of them may end up in the database:
  // moved on success, original on failure.
  const Dat original = source;
  const CommonAttr insertAttr = source.attr;
  Dat moved = original;
  moved.handleLow = moved.handleHigh = 0;
  moved.doneMark = kExplodedWhenWritten;
  // The INSERT takes an emptied place: the data set's groups go with it into
  // the block, made with its room for them.
  std::memset(static_cast<void*>(&source), 0, sizeof source);
  if (addBlockWithInsert(slot, nullptr, 0, name, original.handleLow, original.handleHigh, listKind, record, index,
                         {0, 0, 0}, {1, 1, 1}, {1, 0}, extrusion, &insertAttr, 1, &moved) < 0) {
    // The place is found again by position instead of through source, since adding a block and an
    // INSERT can move the arrays.
    explodeRecordAt(slot, listKind, record)->dats[index] = original;
    return false;
  }
  return true;
}

void settleMarkedOfType(int type, int (*build)(const Dat&)) {
  DbListEntry* blocks = listEntry(DB_CNV, LK_BLOCK);
  for (int r = 0; blocks && r < blocks->count; ++r) {
    Cts& rec = blocks->records[r];
    for (int d = 0; rec.dats && d < rec.datCount; ++d) {
      if (rec.dats[d].type != type || !explodesWhenWritten(rec.dats[d])) continue;
      const int n = build(rec.dats[d]);
      if (n == 0) {
        // d-- passes d and then steps back, so the loop's ++d comes to the same position, where
        // the next data set now stands.
        dbDelete(DB_CNV, 3, &rec, d--, 1);
        continue;
      }
      swapDatsTaking(DB_CNV, &rec, d, 1, db().workDats, n);
      lgcClearDATs(db().workDats, n);
      // Steps over the parts just put in: with d = 4 and n = 3 they stand at 4 to 6, and the loop
      // goes on at 7.
      d += n - 1;
    }
  }
}

namespace {
// A static inside the function is made at the first call, so a type can be registered while other
// files' globals are still being initialized.
std::vector<std::pair<int, WriterExplosion>>& writerExplosions() {
  static std::vector<std::pair<int, WriterExplosion>> registered;
  return registered;
}

// Nothing is written for a marked data set whose type is not registered.
void writeMarked(const Dat& marked, const std::function<void(Dat&)>& write) {
  for (const auto& [type, explosion] : writerExplosions())
    if (type == marked.type) return explosion.write(marked, write);
}

void settleMarked() {
  for (const auto& entry : writerExplosions()) entry.second.settle();
}
}  // namespace

void writeWorkDats(int n, const std::function<void(Dat&)>& write) {
  try {
    for (int i = 0; i < n; ++i) write(db().workDats[i]);
  } catch (...) {
    lgcClearDATs(db().workDats, n);
    throw;
  }
  lgcClearDATs(db().workDats, n);
}

void leaveForWriterByType(int type, WriterExplosion explosion) {
  auto& registered = writerExplosions();
  auto it = std::find_if(registered.begin(), registered.end(), [type](const auto& e) { return e.first == type; });
  if (it != registered.end())
    it->second = explosion;
  else
    registered.emplace_back(type, explosion);
  jobSteps().settleDeferredExplosions = settleMarked;
  entityWriterExplosions().explode = writeMarked;
}

int32_t entityColourOverride(const char* entityName) {
  const CnvSettings& s = currentSettings();
  if (s.COL_CNV == 0 || (s.COL_CNV_TRGT & 1) == 0) return -1;
  const SettingsList& list = s.CNV_ENTI_COL;
  // The first row with the name wins; column 0 holds the names and column 1 the value returned.
  for (int i = 0; i < list.count; ++i)
    if (acadStricmp(list.textAt(0, i), entityName) == 0) return list.intAt(1, i);
  return -1;
}

}  // namespace tessaly
