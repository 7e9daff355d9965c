// Sorting of a doubly linked list of records (prev, next) by a signed 32-bit key that is
// computed once per record.
#pragma once

#include <cstdint>

#include "database/records.h"

using VrRecordKey = std::int32_t (*)(V_Record* record, void* context);
using VrKeyCompare = int (*)(std::int32_t a, std::int32_t b);

// -1, 0 or 1 as a is below, equal to or above b.
int Compare_keys_ascending(std::int32_t a, std::int32_t b);
// The list relinked in the comparison's order (records with equal keys in any order);
// the new head, or null for an empty list. Up to 128 records are sorted in a fixed work
// area; longer lists take an array from the engine's heap, whose lack is fatal to the job
// (where the fatal handler returns, the list is left as it was).
V_Record* Sort_record_list(V_Record* head, VrRecordKey key, void* context, VrKeyCompare compare);
