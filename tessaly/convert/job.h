// The conversion of slot 1 by one settings block: the steps of the table,
// property and selection, text, dimension, version and single-figure
// conversions in one fixed order, with the progress shown between them.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// The target version relative to the version order (all 0 for an index that is not a version).
struct TargetVersionFlags {
  int beforeGX5;
  int beforeR12J;
  int beforeR13J;
  int beforeR14;
};
TargetVersionFlags targetVersionFlags(int version);

// Runs the steps on DB_CNV for currentSettings(): 0 when all ran, 1 when the
// settings' target names were refused (the table additions made before the check
// stay). A stop request or a step nobody installed leaves through the fatal exit.
int convertDatabase();

// 1 when every target name and colour of the reassignment lists is usable; one
// log line per fault.
int validateSettingTargets();

// Removes the data sets carrying a delete mark from DB_CNV's BLOCK and ENTITIES lists.
void sweepRemovedDats();

// Clears the dimension text of every DIMENSION of one list of DB_CNV and takes
// the "text moved" bit (128) out of its type; an absent type becomes 0.
void resetDimensionTexts(int listKind);

// The conversion job's steps (convertDatabase, the pass-2 insert conversion and
// unused-block sweep), as the shared library installs them when it loads.
void installConversionJob();

}  // namespace tessaly
