// Row slots shared by the drivers whose picture is one CCITT stream (native versions 1 and
// 2, CALS): decoding into the context's run list and encoding from it, streamed to the file.
#pragma once

#include "driver.h"
#include "rastkit/ccitt.h"

namespace rastkit {

// 0 with ctx.runs set, 1 when the stream ended before the picture did, or RAST_BAD_DATA.
int ReadCcittRow(RastFileContext& ctx, CcittDecoder& decoder);
// Codes ctx.runs (repaired first, with a warning, when they leave the width).
int WriteCcittRow(RastFileContext& ctx, CcittEncoder& encoder);
// Pads the rows still missing with white ones, ends the stream and writes what is left.
int FinishCcitt(RastFileContext& ctx, CcittEncoder& encoder);

}  // namespace rastkit
