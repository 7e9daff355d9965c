/*
 * Finds the BLOCK records that references reach and deletes the rest. Each round resets the flags,
 * then feeds names from the header, dimension styles, blocks and entities, or from the entities
 * alone, to a BlockMarker, which follows nested references through a name index. sweepUnusedBlocks
 * repeats rounds while records are being deleted; markBlockUsed runs a single walk from one given
 * name instead.
 */
#include "convert/blockuse.h"

#include <vector>

#include "dxf/name_index.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// The name ID a data set references as a block, 0 for none.
int referencedBlockName(const Dat& dat, bool entitiesOnly) {
  if (dat.type != DT_INSERT && dat.type != DT_DIMENSION) return 0;
  if (entitiesOnly && dat.deleteMark) return 0;
  return presentStrId(componentField(dat, 2));
}

// One marking round over the BLOCK list: a block is walked at most once, which
// also ends the walk on blocks that insert each other.
class BlockMarker {
 public:
  BlockMarker(int slot, bool entitiesOnly)
      : entitiesOnly_(entitiesOnly), index_(slot, LK_BLOCK, false), list_(listEntry(slot, LK_BLOCK)) {
    if (list_) walked_.assign(list_->count, 0);
  }

  void markByName(const char* name, int value) {
    if (!list_ || !name) return;
    int start = index_.find(name);
    if (start < 0) return;
    // A start already walked needs no second visit for value 1, however many references name it;
    // another value is written again.
    if (value == 1 && walked_[start]) return;  // already walked with its blocks this round
    std::vector<int> pending{start};
    walked_[start] = 1;
    while (!pending.empty()) {
      Cts& rec = list_->records[pending.back()];
      pending.pop_back();
      rec.inUse = value;
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        int id = referencedBlockName(rec.dats[d], entitiesOnly_);
        if (id == 0) continue;
        int next = index_.find(strText(id));
        // A name without a BLOCK record is passed over, and setting walked_ before the push keeps
        // a block from being queued twice.
        if (next < 0 || walked_[next]) continue;
        walked_[next] = 1;
        pending.push_back(next);
      }
    }
  }
  void markById(int id) {
    if (id != 0) markByName(strText(id), 1);
  }

 private:
  bool entitiesOnly_;
  NameIndex index_;
  DbListEntry* list_;
  std::vector<char> walked_;
};

void markRound(int slot, bool entitiesOnly) {
  DbListEntry* list = listEntry(slot, LK_BLOCK);
  if (!list) return;
  for (int r = 0; r < list->count; ++r) {
    const char* name = strText(list->records[r].nameId);
    list->records[r].inUse = acadStricmp(name, "*MODEL_SPACE") == 0 || acadStricmp(name, "*PAPER_SPACE") == 0 ? 1 : 0;
  }
  // Built anew each round, because the name index and walked_ go by record positions, which a
  // deletion shifts.
  BlockMarker marker(slot, entitiesOnly);
  if (!entitiesOnly) {
    for (const char* variable : {"$DIMBLK", "$DIMBLK1", "$DIMBLK2"})
      if (Grp* g = dbGetHeaderVarValue(slot, variable, 1);
          g && (g->valueType == GVT_STR || g->valueType == GVT_STR_VERBATIM))
        marker.markById(g->value.i);
    forEachDat(slot, LK_DIMSTYLE, [&](Cts&, Dat& dat) {
      for (int code : {5, 6, 7}) marker.markById(presentStrId(componentField(dat, code)));
    });
    // References inside unused blocks count too: if unused A inserts B, this round deletes A but
    // keeps B, and B goes in the next round.
    forEachDat(slot, LK_BLOCK, [&](Cts&, Dat& dat) { marker.markById(referencedBlockName(dat, false)); });
  }
  forEachDat(slot, LK_ENTITIES, [&](Cts&, Dat& dat) { marker.markById(referencedBlockName(dat, entitiesOnly)); });
}

}  // namespace

int sweepUnusedBlocks(int slot, int entitiesOnly, int deleteUnused) {
  for (;;) {
    markRound(slot, entitiesOnly == 1);
    DbListEntry* list = listEntry(slot, LK_BLOCK);
    if (deleteUnused != 1 || !list) return 0;
    if (deleteRecordsWhere(slot, *list, [](const Cts& rec) { return rec.inUse == 0; }) == 0) return 0;
  }
}

void markBlockUsed(int slot, const char* name, int value, int entitiesOnly) {
  BlockMarker(slot, entitiesOnly == 1).markByName(name, value);
}

}  // namespace tessaly
