// Down-conversion of a slot to an older DXF version: what the target does not
// know is removed (entity types, object lists, group-102 structures, over-long
// texts), and entities that carry geometry are converted by their explosions.
#pragma once

#include <cstdint>

#include "tessaly/tessaly.h"

namespace tessaly {

// Converts the slot for the target version. Every caller in the engine passes
// finish 1; any other value also repairs the table names and the special
// characters for the target afterwards.
void downgradeDatabase(int slot, int target, int finish);

// The length a text may have after the down-conversion, in bytes.
inline constexpr int kLongTextLimit = 256;

// Cuts the texts of the slot longer than kLongTextLimit: component text fields
// and text groups, as the older versions read them. A cut text gets a string
// ID of its own, so the other slot (which shares the pool) keeps the whole text.
void truncateLongTexts(int slot);
// The length text keeps: kLongTextLimit, or one less for a converted text
// (value type 5) whose cut would split a Shift-JIS pair.
int truncatedLength(const char* text, int valueType);

// Counters of the block names the explosions generate ("*X%u" of hatches,
// "MLINE_%u", "MTEXT_%u", "LEADER_%u", "SOLIDFILL%u", "TOLERANCE_%u"); the
// explosions take their next numbers from here; every job start and the
// down-conversion restart them.
struct BlockNameCounters {
  uint32_t hatch = 100000;
  uint32_t mline = 0;
  uint32_t mtext = 0;
  uint32_t leader = 0;
  uint32_t solidFill = 0;
  uint32_t tolerance = 0;
};
BlockNameCounters& blockNameCounters();

// Installs the down-conversion into the second repair pass's steps and the
// dimension-block marks into the conversion's steps.
void installDowngradeSteps();

}  // namespace tessaly
