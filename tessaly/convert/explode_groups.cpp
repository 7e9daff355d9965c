/*
 * Moves the members of selectable GROUPs into blocks in two passes over ENTITIES. The first copies
 * each group's members, builds a block with its INSERT from the copies and only marks the
 * originals; the second deletes what was marked. Deleting last keeps the marked positions valid
 * and lets a later group still find a member it shares.
 */
#include "convert/explode_groups.h"

#include <string>
#include <vector>

#include "base/engine_state.h"
#include "convert/builders.h"
#include "convert/dimension_marks.h"
#include "convert/explode_support.h"
#include "db/model.h"
#include "dxf/text.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// The block name of a GROUP: its dictionary entry name with a leading "*" made
// "$", unique among the blocks; "GROUP_<n>" when it has no entry.
std::string groupBlockName(int slot, const Dat& group) {
  std::string name = dictionaryEntryName(slot, group.handleLow, group.handleHigh);
  if (!name.empty() && name[0] == '*') name[0] = '$';
  if (name.empty()) {
    // Takes the first free number: with GROUP_1 and GROUP_2 present the result is GROUP_3.
    for (int k = 1;; ++k) {
      name = "GROUP_" + std::to_string(k);
      if (!dbSearchCtsByName(slot, LK_BLOCK, name.c_str())) return name;
    }
  }
  makeUniqueName(slot, LK_BLOCK, name, "GROUP_");
  return name;
}

}  // namespace

void convertGroupsToBlocks(int slot) {
  DbListEntry* groups = listEntry(slot, LK_GROUP);
  if (!groups || !listEntry(slot, LK_ENTITIES)) return;
  // Member marks by ENTITIES record and data set; INSERTs appended later stay unmarked.
  std::vector<std::vector<char>> members;
  for (int r = 0; r < listEntry(slot, LK_ENTITIES)->count; ++r)
    members.emplace_back(listEntry(slot, LK_ENTITIES)->records[r].datCount, 0);
  std::vector<Dat> copies;
  for (int g = 0; g < listEntry(slot, LK_GROUP)->count; ++g) {
    Cts& rec = listEntry(slot, LK_GROUP)->records[g];
    for (int d = 0; d < rec.datCount; ++d) {
      const Dat group = rec.dats[d];
      // A GROUP without a 71 group counts as selectable.
      if (group.type != DT_GROUP || dbGetIVal(&group, 71, 1) == 0) continue;
      copies.clear();
      for (int i = 0; i < group.grpCount; ++i) {
        const Grp& member = group.grps[i];
        if (member.code != 340 || member.valueType == GVT_REAL) continue;
        uint64_t handle = handleStr2Val(strText(member.value.i));
        int r = -1, at = -1;
        if (handle == 0 ||
            !dbSearchEntityByHandle(&r, &at, slot, static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32)))
          continue;
        Cts& entities = listEntry(slot, LK_ENTITIES)->records[r];
        int end = at + 1;
        const Dat& head = entities.dats[at];
        // These heads own the data sets after them, which must move along up to and including
        // SEQEND: a POLYLINE at 4 with its SEQEND at 7 gives end = 8. Without a SEQEND the run
        // reaches the end of the record.
        bool follows = (head.type == DT_INSERT && fieldIntOr(head, 66, 0) != 0) || head.type == DT_POLYLINE;
        if (follows) {
          while (end < entities.datCount && entities.dats[end - 1].type != DT_SEQEND) ++end;
        }
        for (int k = at; k < end; ++k) {
          if (r < static_cast<int>(members.size()) && k < static_cast<int>(members[r].size())) members[r][k] = 1;
          Dat copy{};
          lgcCopyDATs(&copy, &entities.dats[k], 1);
          // The original keeps its handle in ENTITIES until the second pass, so the copy must not
          // carry it too.
          copy.handleLow = copy.handleHigh = 0;
          copies.push_back(copy);
        }
      }
      if (copies.empty()) continue;
      std::string name = groupBlockName(slot, group);
      int last = listEntry(slot, LK_ENTITIES)->count - 1;
      addBlockWithInsert(slot, copies.data(), static_cast<int>(copies.size()), name.c_str(), 0, 0, LK_ENTITIES, last,
                         -1, {0, 0, 0}, {1, 1, 1}, {1, 0}, nullptr, &db().defaultCommonAttr, 0);
      // The copies still belong to this function after the call; copies.clear() alone would not
      // release their groups.
      lgcClearDATs(copies.data(), static_cast<int>(copies.size()));
    }
  }
  for (int r = static_cast<int>(members.size()) - 1; r >= 0; --r) {
    Cts& entities = listEntry(slot, LK_ENTITIES)->records[r];
    // Backwards, since a deletion shifts what follows: with 2 and 5 marked, deleting 2 first would
    // move 5 to 4.
    for (int k = static_cast<int>(members[r].size()) - 1; k >= 0; --k)
      if (members[r][k]) dbDelete(slot, 3, &entities, k, 1);
  }
}

void installGroupsToBlocks() { explodeSteps().convertGroupsToBlocks = convertGroupsToBlocks; }

namespace {
// Initialized for its side effect, which registers the step during static initialization.
const bool gGroupsInstalled = (installGroupsToBlocks(), true);
}

}  // namespace tessaly
