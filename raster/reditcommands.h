// The raster edit commands, one row per RasterEdit code: its name, how the entry treats it,
// the module that runs it and the trace of its record.
#pragma once

#include <cstdint>
#include <string>

enum ReditCommandFlag : unsigned {
  kReditTakesRecord = 1u << 0,  // needs a parameter record: a null one fails the call
  kReditInert = 1u << 1,        // named, but without effect
  kReditShape = 1u << 2,        // a shape: while pick mode is open, it picks
  kReditDraws = 1u << 3,        // a shape that draws into the raster while pick mode is closed
  kReditActsOnPick = 1u << 4,   // closes pick mode, acts only when picks were made, swaps in first
  kReditBareTrace = 1u << 5,    // traced as its call line alone
};

// Runs the command of the code with its record; returns the call's status.
using ReditHandler = std::int32_t (*)(std::int32_t code, void* record);
// The trace lines of the code's record.
using ReditTrace = std::string (*)(std::int32_t code, const void* record);

struct ReditCommand {
  std::int32_t code;
  const char* name;  // the code's name, REDIT_...
  unsigned flags;    // ReditCommandFlag bits
  ReditHandler handler;
  ReditTrace trace;  // null: no lines of its own
};

// The row of a code; null for codes outside 2 to 105 and the reserved ones.
const ReditCommand* reditCommand(std::int32_t code);
