/*
 * Passes picture rows between the context's run list and a CCITT coder, one row per call. Coded
 * bytes gather in the encoder and go to the file in blocks, the remainder at the finish.
 */
#include "ccitt_rows.h"

namespace rastkit {

namespace {

// Writes the coded bytes once at least `threshold` of them are waiting.
bool Drain(RastFileContext& ctx, CcittEncoder& encoder, std::size_t threshold) {
  if (encoder.pendingBytes() < threshold) return true;
  const std::vector<std::uint8_t> bytes = encoder.TakeBytes();
  return WriteBytes(ctx, bytes.data(), bytes.size());
}

}  // namespace

int ReadCcittRow(RastFileContext& ctx, CcittDecoder& decoder) {
  switch (decoder.DecodeRuns(ctx.runs)) {
    case CcittRowResult::kRow: return 0;
    case CcittRowResult::kEnd: return 1;  // a short picture: the close check warns
    default: return ctx.Error(RAST_BAD_DATA);
  }
}

int WriteCcittRow(RastFileContext& ctx, CcittEncoder& encoder) {
  // A surplus row is dropped but answers 0, so writing goes on; rowsWritten is only read here.
  if (ctx.rowsWritten >= ctx.rows) {
    ctx.Warn(RAST_BAD_ROWS);
    return 0;
  }
  if (RepairRunList(ctx.runs, ctx.columns)) ctx.Warn(RAST_BAD_COLUMNS);
  encoder.EncodeRuns(ctx.runs.data());
  // 65535 waiting bytes stay in the encoder; at 65536 all are written.
  return Drain(ctx, encoder, 1 << 16) ? 0 : ctx.Error(RAST_STREAM_IO);
}

int FinishCcitt(RastFileContext& ctx, CcittEncoder& encoder) {
  if (ctx.rowsWritten > ctx.rows) ctx.Warn(RAST_BAD_ROWS);
  const std::int32_t empty[2] = {-1, -1};
  // With 100 rows declared and 97 written, rows 97 to 99 are coded.
  for (std::int64_t row = ctx.rowsWritten; row < ctx.rows; ++row) encoder.EncodeRuns(empty);
  encoder.Finish();
  // Threshold 0 lets even a single leftover byte out.
  return Drain(ctx, encoder, 0) ? 0 : ctx.Error(RAST_STREAM_IO);
}

}  // namespace rastkit
