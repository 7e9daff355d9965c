// The rule steps the repair passes call. The passes' module installs the rules
// it has (installRepairPasses), other modules install theirs; a pass that
// reaches one nobody installed logs an engine inner error and ends its job
// through the fatal exit. Tests put their own steps in.
#pragma once

#include <functional>

#include "tessaly/tessaly.h"

namespace tessaly {

struct RepairSteps {
  std::function<void(int slot, int mode, int version)> replaceSpecialChars;
  std::function<void(int slot, int quiet)> checkTableRecords;
  std::function<void(int slot, int quiet)> repairHeaderVariables;
  std::function<void(int slot, int quiet)> repairClasses;
  std::function<void(int slot, int quiet)> repairBlockDefinitions;
  std::function<void(int slot, int quiet)> repairEntities;
  std::function<void(int slot, int version, int quiet)> downgradeDatabase;
  std::function<void()> convertInsertsBySettings;
  // Replaces data set dat (a DIMENSION) of records[record] in slot 1 by an INSERT of its block.
  std::function<void(Cts* records, int record, int dat)> dimensionToInsert;
  std::function<void(int slot, int mode, int quiet)> sweepUnusedBlocks;
  // 1 when a record was deleted.
  std::function<int(int slot, int version, int quiet)> sweepUnusedRecords;
  std::function<void(int slot, int version, int quiet)> repairHandlesAndDictionaries;
};

RepairSteps& repairSteps();

// What the entity structure rules borrow from the conversion, which installs it.
struct EntityStructureSteps {
  // Replaces data set index (an ATTRIB) of the record by a TEXT in its place.
  std::function<int(int slot, int listKind, int record, int index, int removeHidden, int layer)> convertAttribToText;
};

EntityStructureSteps& entityStructureSteps();

}  // namespace tessaly
