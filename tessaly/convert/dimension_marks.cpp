/*
 * Works out which blocks belong to dimensions in three passes: by name, by the DIMENSIONs that
 * refer to them, and by the INSERTs inside blocks already marked. The marks live in dimBlockMark
 * of the block records, while the walker keeps its own flags for the blocks it has entered. The
 * first pass resets the marks, so it has to run before the two that only set them. The lookups at
 * the end read the DICTIONARY and LAYER lists and change nothing.
 */
#include "convert/dimension_marks.h"

#include <vector>

#include "dxf/name_index.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// Marks blocks by the INSERTs in them; each block is entered at most once per
// walker, which ends walks through blocks that insert each other. Marks only
// ever become 1, so a block already entered has nothing left to give.
class NestedMarker {
 public:
  explicit NestedMarker(int slot) : index_(slot, LK_BLOCK, false), list_(listEntry(slot, LK_BLOCK)) {
    // One flag for each block record, sized once: the block list must not grow or be reordered
    // while a marker is in use.
    if (list_) entered_.assign(list_->count, 0);
  }

  void markBlock(int start) {
    // The -1 that insertedBlock gives for anything but an INSERT of a known block ends here,
    // before it can index entered_.
    if (start < 0 || entered_[start]) return;
    std::vector<int> pending{start};
    entered_[start] = 1;
    while (!pending.empty()) {
      Cts& rec = list_->records[pending.back()];
      pending.pop_back();
      rec.dimBlockMark = 1;
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        int next = insertedBlock(rec.dats[d]);
        if (next < 0 || entered_[next]) continue;
        // Flagged when pushed, not when popped, so a block inserted twice by the same parent is
        // queued once.
        entered_[next] = 1;
        pending.push_back(next);
      }
    }
  }
  void followInsertsOf(int r) {
    // For an entered block, markBlock has already followed the INSERTs.
    if (!list_ || entered_[r]) return;
    const Cts& rec = list_->records[r];
    for (int d = 0; rec.dats && d < rec.datCount; ++d) markBlock(insertedBlock(rec.dats[d]));
  }
  // The record a data set names with a present 2, -1 for none.
  int namedBlock(const Dat& dat) const {
    int id = presentStrId(componentField(dat, 2));
    return list_ && id != 0 ? index_.find(strText(id)) : -1;
  }
  int insertedBlock(const Dat& dat) const { return dat.type == DT_INSERT ? namedBlock(dat) : -1; }

 private:
  NameIndex index_;
  DbListEntry* list_;
  std::vector<char> entered_;
};

const Dat* layerDat(int slot, int32_t layerNameId) {
  Cts* rec = dbSearchCtsByName(slot, LK_LAYER, strText(layerNameId));
  return rec && rec->dats && rec->datCount > 0 ? &rec->dats[0] : nullptr;
}

}  // namespace

void markDimensionBlocks(int slot) {
  DbListEntry* list = listEntry(slot, LK_BLOCK);
  if (!list) return;
  for (int r = 0; r < list->count; ++r) {
    const char* name = strText(list->records[r].nameId);
    list->records[r].dimBlockMark = (name[0] == '*' && (name[1] == 'D' || name[1] == 'd')) ? 1 : 0;
  }
  NestedMarker marker(slot);
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      if (dat.type != DT_DIMENSION) return;
      int r = marker.namedBlock(dat);
      if (r >= 0) list->records[r].dimBlockMark = 1;
    });
  // One pass is enough because markBlock goes to full depth: if *D1 inserts ARROW and ARROW
  // inserts DOT, both are marked at *D1 and skipped if their own turn comes later.
  for (int r = 0; r < list->count; ++r)
    if (list->records[r].dimBlockMark == 1) marker.followInsertsOf(r);
}

void markNestedBlocks(int slot, const Dat& insert) {
  NestedMarker marker(slot);
  marker.markBlock(marker.insertedBlock(insert));
}

std::string dictionaryEntryName(int slot, uint32_t handleLow, uint32_t handleHigh) {
  char handle[32];
  // The 350 values are held as text, so the handle is turned into text to be compared.
  handleVal2Str(handle, sizeof handle, handleLow, handleHigh);
  DbListEntry* list = listEntry(slot, LK_DICTIONARY);
  const char* last = "";
  for (int r = 0; list && r < list->count; ++r) {
    const Cts& rec = list->records[r];
    for (int d = 0; rec.dats && d < rec.datCount; ++d) {
      const Dat& dat = rec.dats[d];
      for (int g = 0; dat.grps && g < dat.grpCount; ++g) {
        const Grp& grp = dat.grps[g];
        if (grp.valueType != GVT_STR && grp.valueType != GVT_STR_VERBATIM) continue;
        if (grp.code == 3)
          last = strText(grp.value.i);
        else if (grp.code == 350 && acadStricmp(strText(grp.value.i), handle) == 0)
          return last;
      }
    }
  }
  return "";
}

int32_t layerColourOf(int slot, int32_t layerNameId, int32_t def) {
  const Dat* layer = layerDat(slot, layerNameId);
  const char* f = layer ? componentField(*layer, 62) : nullptr;
  // DXF stores the colour of a layer that is off as a negative number; it is returned with that
  // sign.
  return f && fieldPresent(f) ? fieldInt(f) : def;
}

int32_t layerLinetypeOf(int slot, int32_t layerNameId, int32_t def) {
  const Dat* layer = layerDat(slot, layerNameId);
  const char* f = layer ? componentField(*layer, 6) : nullptr;
  return f && fieldPresent(f) ? fieldInt(f) : def;
}

}  // namespace tessaly
