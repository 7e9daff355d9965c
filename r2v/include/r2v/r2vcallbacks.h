// The callback types of the raster-to-vector job drivers, shared by the drivers and by the
// raster edit engine's parameter records that carry them.
#pragma once

#include <cstdint>

extern "C" {

// Progress of a conversion: 0..100.
typedef void (*R2vProgressCallback)(std::int32_t code);
// Called often during a job, also inside one long step, so that a caller running on the
// job's thread can keep its window alive; the job's progress is unchanged.
typedef void (*R2vHeartbeatCallback)(void);
// One recognised entity: its kind and the kind's value array (valid during the call only);
// the answer is ignored.
typedef int (*R2vResultCallback)(std::int32_t kind, void* values);
// Handed to alignment promotion; never called: a non-null pointer switches line-style
// recognition on.
typedef void (*R2vAlignmentCallback)(void);
}
