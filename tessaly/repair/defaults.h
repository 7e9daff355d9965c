// Table records with default content, added when a repair or conversion finds a
// reference to a layer, linetype, text style, multiline style, application or
// block that the tables lack. A linetype takes its dash pattern from its name
// through the table of standard linetype names.
//
// Names are string IDs of the pool; a negative name (or name as read) stands
// for the default name: layer "0", linetype "CONTINUOUS", text style "DEFAULT",
// multiline style "STANDARD", application "ACAD". No function replaces a record
// that exists (found without regard to case); it reports that it added nothing.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// The name ID, 0 when not added. Makes the layer's linetype exist first (repairAddLtype).
int addLayerRecord(int slot, int name, int nameAsRead, int linetype, int colour, int inUse);
// The pattern's description ("実線", "中心線", ...), null when not added.
const char* addLtypeRecord(int slot, int name, int nameAsRead, int inUse);
// 1 when added.
int addStyleRecord(int slot, int name, int nameAsRead, int inUse);
// The name ID, 0 when not added; mline (or null) gives the element count, colour and linetype.
int addMlineStyleRecord(int slot, int name, int nameAsRead, int inUse, const Dat* mline);
// The name ID, 0 when not added.
int addAppidRecord(int slot, int name, int nameAsRead, int inUse);
// 1 when added at the front of the BLOCK list; 0 also for a negative name (no default).
int addBlockRecord(int slot, int name, int nameAsRead, int inUse, int blockFlags);

// The same, logging what they added.
int repairAddLayer(int slot, int name, int nameAsRead, int linetype, int colour, int inUse);
const char* repairAddLtype(int slot, int name, int nameAsRead, int inUse);
int repairAddStyle(int slot, int name, int nameAsRead, int inUse);
int repairAddMlineStyle(int slot, int name, int nameAsRead, int inUse, const Dat* mline);

// The pattern of a linetype name: description, dash lengths (49) and total (40).
struct LinetypePattern {
  const char* description;
  int dashCount;
  const double* dashes;
  double total;
};
LinetypePattern linetypePatternFor(const char* name);

}  // namespace tessaly
