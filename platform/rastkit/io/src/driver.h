// The kit's driver table: for each format number a driver of eleven slots, each a function
// over the file context answering 0 or a status (the read-row slot answers 1 at the end of
// the picture).
#pragma once

#include "rastkit/rasterfile.h"

namespace rastkit {

using DriverSlot = int (*)(RastFileContext& ctx);

struct RastDriver {
  DriverSlot open;         // 0: per-file records (reading or writing, by ctx.readType/writeType)
  DriverSlot readHeader;   // 1
  DriverSlot writeHeader;  // 2
  DriverSlot rowBuffer;    // 3
  DriverSlot readRow;      // 4: fills ctx.runs; 1 after the last row
  DriverSlot writeRow;     // 5: writes ctx.runs
  DriverSlot slot6;        // 6, 7: never called
  DriverSlot slot7;
  DriverSlot slot8;       // 8: never called
  DriverSlot finish;      // 9: after the last row written
  DriverSlot closeCheck;  // 10
};

// The driver of a format number, or null (unknown format type).
const RastDriver* FindDriver(int type);

// Detection: reads the file's first bytes into ctx.detected and answers the format
// number, or RAST_UNKNOWN_FORMAT.
int DetectRasterFormat(RastFileContext& ctx);

// Shared slots.
int SlotNotImplemented(RastFileContext& ctx);
int SlotNothing(RastFileContext& ctx);
int SlotRunBuffer(RastFileContext& ctx);
int SlotCloseCheck(RastFileContext& ctx);

// Checks a picture size against what the kit addresses: RAST_BAD_COLUMNS, RAST_BAD_ROWS or 0.
int CheckPictureSize(std::int64_t columns, std::int64_t rows);

// Reads exactly n bytes: the detection's bytes first, then the stream. False on a short read.
bool ReadBytes(RastFileContext& ctx, void* out, std::size_t n);
// The rest of the stream (after the detection's bytes) into memory; false on a read error.
bool ReadRest(RastFileContext& ctx, std::vector<std::uint8_t>& out);
// Rewinds the stream to its start and forgets the detection's bytes.
bool Rewind(RastFileContext& ctx);
bool WriteBytes(RastFileContext& ctx, const void* data, std::size_t n);

extern const RastDriver kNativeDriver;
extern const RastDriver kTiffDriver;
extern const RastDriver kCalsDriver;
extern const RastDriver kPcxDriver;

}  // namespace rastkit
