// The system's native raster format: "ZAZ " header, then version-0 run records or a CCITT
// T.4 (version 1) or T.6 (version 2) stream. All numbers big-endian.
#include <cmath>
#include <cstring>
#include <new>

#include "ccitt_rows.h"

namespace rastkit {

namespace {

// A written header is this long: the 90 bytes below plus zero fill. On reading, those last 38
// bytes land in headerBlock.
constexpr std::uint32_t kHeaderLength = 128;
constexpr std::uint32_t kFixedHeader = 90;
constexpr std::uint32_t kMaxHeaderLength = 64 * 1024;
// A run record keeps a column or a length in 15 bits, the 16th being a flag, so the last column
// can be 32766 at most and a full row's length, 32767, still fits.
constexpr std::int32_t kMaxRunColumns = 32767;
// In a record's second number this bit ends the row; in its first number it ends the image.
constexpr std::uint16_t kEndBit = 0x8000;

struct NativeState : RastDriverState {
  int version = 0;
  bool aligned = false;   // every coded row starts on a byte boundary
  bool reversed = false;  // bytes hold their first pixel in the least significant bit
  std::uint16_t codingOption = 0;
  // Reading.
  bool endOfImage = false;
  std::vector<std::uint8_t> data;
  std::unique_ptr<CcittDecoder> decoder;
  // Writing.
  std::unique_ptr<CcittEncoder> encoder;
  // The last record of a row waits here until the next row or FinishRuns, because only then is it
  // known whether it must also carry the end-of-image bit.
  std::uint16_t pending[2] = {0, 0};
  bool hasPending = false;
};

NativeState& Reading(RastFileContext& ctx) { return static_cast<NativeState&>(*ctx.reader); }
NativeState& Writing(RastFileContext& ctx) { return static_cast<NativeState&>(*ctx.writer); }

CcittLayout LayoutOf(const NativeState& st) {
  // Reads the flags at the time of the call, so both header functions settle aligned and reversed
  // before building a coder.
  return {st.version == 1 ? CcittCoding::kT4OneDimensional : CcittCoding::kT6, st.aligned, st.reversed};
}

std::uint32_t Be(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
void PutBe(std::uint8_t* p, std::uint32_t v, int n) {
  // Fills from the last byte backwards; bits of v above n bytes are dropped.
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

// Resolutions are stored in tenths: 204 dpi becomes 2040, and an unset 0 is written as 2000.
std::int32_t TenthsOf(double dpi) {
  if (dpi == 0) dpi = 200;
  return static_cast<std::int32_t>(std::lround(dpi * 10));  // halves away from zero
}

int Open(RastFileContext& ctx) {
  const int type = ctx.readType ? ctx.readType : ctx.writeType;
  std::unique_ptr<NativeState> st(new (std::nothrow) NativeState);
  if (!st) return ctx.Error(RAST_NO_MEMORY);
  // Relies on the three native format numbers following each other in version order, as
  // DetectRasterFormat does too.
  st->version = type - RAST_FORMAT_NATIVE_RUNS;
  if (ctx.readType) {
    ctx.reader = std::move(st);
  } else {
    // Must happen before WriteHeader, so that the header states the narrowed width. WriteRunRow
    // then cuts longer runs at that width and warns.
    if (st->version == 0 && ctx.columns > kMaxRunColumns) ctx.columns = kMaxRunColumns;
    ctx.writer = std::move(st);
  }
  return 0;
}

int ReadHeader(RastFileContext& ctx) {
  NativeState& st = Reading(ctx);
  std::uint8_t h[kFixedHeader];
  if (!ReadBytes(ctx, h, 5)) return ctx.Error(RAST_STREAM_IO);
  // The version must agree with the format the file was opened as, while a differing signature
  // merely warns. That lets through the other signatures DetectRasterFormat accepts, such as one
  // with a zero as its fourth byte.
  if (h[4] != st.version) return ctx.Error(RAST_BAD_HEADER);
  if (std::memcmp(h, "ZAZ ", 4) != 0) ctx.Warn(RAST_BAD_HEADER);
  if (!ReadBytes(ctx, h + 5, kFixedHeader - 5)) return ctx.Error(RAST_STREAM_IO);
  if ((st.version == 0 && h[5] != 1) || h[7] != 2) return ctx.Error(RAST_BAD_HEADER);
  if (st.version != 0 && h[6] != 2 && h[6] != 3) ctx.Warn(RAST_BAD_HEADER);
  const std::uint32_t length = Be(h + 10, 4);
  // A length past 64 KiB is refused as bad header data rather than read as an opaque block:
  // no writer needs one, and a damaged length would swallow the rows.
  if (length < kFixedHeader || length > kMaxHeaderLength) return ctx.Error(RAST_BAD_HEADER);
  // Offset 18 is the vertical resolution on reading as on writing, so a file with unequal
  // resolutions reads back with its axes as written.
  ctx.ydpi = static_cast<std::int32_t>(Be(h + 18, 4)) / 10.0;
  ctx.xdpi = static_cast<std::int32_t>(Be(h + 22, 4)) / 10.0;
  // Taken as signed, so a count with its top bit set turns negative and CheckPictureSize refuses
  // it.
  const std::int64_t rows = static_cast<std::int32_t>(Be(h + 26, 4));
  const std::int64_t columns = static_cast<std::int32_t>(Be(h + 30, 4));
  if (const int bad = CheckPictureSize(columns, rows)) return ctx.Error(bad);
  // A limit already held by the context wins when it is smaller.
  ctx.rows = ctx.rows > 0 && ctx.rows < rows ? ctx.rows : static_cast<std::int32_t>(rows);
  ctx.columns = ctx.columns > 0 && ctx.columns < columns ? ctx.columns : static_cast<std::int32_t>(columns);
  ctx.option = h[41];
  ctx.ye = static_cast<std::int32_t>(Be(h + 42, 4));
  ctx.xe = static_cast<std::int32_t>(Be(h + 46, 4));
  st.codingOption = static_cast<std::uint16_t>(Be(h + 50, 2));
  st.aligned = h[53] == 1;
  st.reversed = h[54] == 1;
  try {
    // Reading the rest of the header also moves the stream to the first row. A length of exactly
    // 90 leaves an empty block, for which ReadBytes succeeds without touching the stream.
    ctx.headerBlock.assign(length - kFixedHeader, 0);
  } catch (const std::bad_alloc&) {
    return ctx.Error(RAST_NO_MEMORY);
  }
  if (!ReadBytes(ctx, ctx.headerBlock.data(), ctx.headerBlock.size())) {
    return ctx.Error(RAST_STREAM_IO);
  }
  if (st.version != 0) {
    // The coded rows are loaded whole before the decoder is built over them; run records are
    // instead read from the stream row by row.
    if (!ReadRest(ctx, st.data)) return ctx.Error(RAST_STREAM_IO);
    st.decoder.reset(new (std::nothrow) CcittDecoder(st.data, ctx.columns, LayoutOf(st)));
    if (!st.decoder) return ctx.Error(RAST_NO_MEMORY);
  }
  return 0;
}

int WriteHeader(RastFileContext& ctx) {
  NativeState& st = Writing(ctx);
  // Version 1 is written with one fixed layout. It has to be set before the header bytes are
  // filled and before LayoutOf, so that the header describes what the encoder produces.
  if (st.version == 1) {
    st.codingOption = 1;
    st.aligned = true;
    st.reversed = true;
  }
  std::uint8_t h[kHeaderLength] = {};
  std::memcpy(h, "ZAZ ", 4);
  h[4] = static_cast<std::uint8_t>(st.version);
  h[5] = 1;
  h[6] = 3;
  h[7] = 2;
  PutBe(h + 10, kHeaderLength, 4);
  PutBe(h + 18, static_cast<std::uint32_t>(TenthsOf(ctx.ydpi)), 4);
  PutBe(h + 22, static_cast<std::uint32_t>(TenthsOf(ctx.xdpi)), 4);
  PutBe(h + 26, static_cast<std::uint32_t>(ctx.rows), 4);
  PutBe(h + 30, static_cast<std::uint32_t>(ctx.columns), 4);
  h[41] = ctx.option;
  PutBe(h + 42, static_cast<std::uint32_t>(ctx.ye), 4);
  PutBe(h + 46, static_cast<std::uint32_t>(ctx.xe), 4);
  PutBe(h + 50, st.codingOption, 2);
  h[53] = st.aligned;
  h[54] = st.reversed;
  if (!WriteBytes(ctx, h, sizeof h)) return ctx.Error(RAST_STREAM_IO);
  if (st.version != 0) {
    st.encoder.reset(new (std::nothrow) CcittEncoder(ctx.columns, LayoutOf(st)));
    if (!st.encoder) return ctx.Error(RAST_NO_MEMORY);
  }
  return 0;
}

// ---------------------------------------------------------------- version 0: run records

int ReadRunRow(RastFileContext& ctx) {
  NativeState& st = Reading(ctx);
  // The flag was set by an earlier row. The row whose record carries the flag is still delivered;
  // the call after it reports the end.
  if (st.endOfImage) return ctx.Error(RAST_EOP);
  ctx.runs.clear();
  // Chosen so that a first run at column 0 passes the spacing test below (0 < -2 + 2 is false).
  // Later runs need a white pixel between them: after a run ending at 4, one starting at 5 is bad
  // and one starting at 6 is fine.
  std::int32_t previousLast = -2;
  bool bad = false;
  for (;;) {
    std::uint8_t r[4];
    if (!ReadBytes(ctx, r, 4)) {
      // The list gets its end pair even on failure, so it stays well formed.
      ctx.runs.push_back(-1);
      ctx.runs.push_back(-1);
      if (bad) ctx.Warn(RAST_BAD_DATA);
      return ctx.Error(RAST_STREAM_IO);
    }
    const std::int32_t last = static_cast<std::int32_t>(Be(r, 2) & 0x7FFF);
    const std::int32_t length = static_cast<std::int32_t>(Be(r + 2, 2) & 0x7FFF);
    // A record of length 0 adds no run; it is there for its flags, as when a row ends in white.
    if (length > 0) {
      // Records give the last column and the length, lists the first column and the one past the
      // end: last 9 with length 4 becomes the pair 6, 10.
      const std::int32_t first = last - length + 1;
      if (last >= ctx.columns || first < 0) {
        bad = true;
        ctx.Warn(RAST_BAD_COLUMNS);
      }
      if (first < previousLast + 2) bad = true;
      ctx.runs.push_back(first);
      ctx.runs.push_back(last + 1);
      previousLast = last;
    }
    // Tested before the row-end bit leaves the loop, since the image's final record carries both.
    if (r[0] & 0x80) st.endOfImage = true;
    if (r[2] & 0x80) break;
  }
  ctx.runs.push_back(-1);
  ctx.runs.push_back(-1);
  if (bad) {
    // Repair works on the finished list, so it comes after the end pair.
    RepairRunList(ctx.runs, ctx.columns);
    ctx.Warn(RAST_BAD_DATA);
  }
  return 0;
}

bool PutRecord(RastFileContext& ctx, std::uint16_t first, std::uint16_t second) {
  std::uint8_t r[4];
  PutBe(r, first, 2);
  PutBe(r + 2, second, 2);
  return WriteBytes(ctx, r, 4);
}

bool FlushPending(RastFileContext& ctx, NativeState& st) {
  if (!st.hasPending) return true;
  st.hasPending = false;
  return PutRecord(ctx, st.pending[0], st.pending[1]);
}

// Replaces whatever is held, so callers flush first.
void Pend(NativeState& st, std::int32_t last, std::int32_t length) {
  st.pending[0] = static_cast<std::uint16_t>(last);
  st.pending[1] = static_cast<std::uint16_t>(length | kEndBit);
  st.hasPending = true;
}

// Turns one run list into records. A run is kind 1 if it stops short of the last column, kind 2 if
// it reaches it, and kind 3 stands for the end of the list; state is the kind handled before. With
// 100 columns, the run 10, 20 gives record (19, 10) and then a held blank record (99, 0), while
// the run 90, 100 gives the held record (99, 10) alone.
int WriteRunRow(RastFileContext& ctx) {
  NativeState& st = Writing(ctx);
  // Surplus rows are dropped with a warning, not an error; the caller still counts them.
  if (ctx.rowsWritten >= ctx.rows) {
    ctx.Warn(RAST_BAD_ROWS);
    return 0;
  }
  const std::int32_t columns = ctx.columns;
  int state = 0;
  std::int32_t previousLast = -2;
  for (std::size_t i = 0;; i += 2) {
    const std::int32_t first = ctx.runs[i];
    std::int32_t last = ctx.runs[i + 1] - 1;
    int kind;
    if (first < 0) {
      kind = 3;
    } else if (last >= columns) {
      if (first > last || first < previousLast + 2) {
        ctx.Warn(RAST_BAD_DATA);
        continue;
      }
      ctx.Warn(RAST_BAD_COLUMNS);
      if (first < columns) {
        // With 100 columns, a run 95, 120 is cut to end at column 99 and has length 5. A run
        // starting past the edge ends the row instead.
        last = columns - 1;
        kind = 2;
      } else {
        kind = 3;
      }
    } else {
      kind = last == columns - 1 ? 2 : 1;
    }
    // The row's closing record is already held, so nothing but the end of the list may follow.
    if (state == 2) {
      if (kind != 3) return ctx.Error(RAST_INTERNAL);
      return 0;
    }
    // Another row has begun, so the held record of the previous row was not the image's last and
    // goes out without the end bit.
    if (state == 0 && !FlushPending(ctx, st)) return ctx.Error(RAST_STREAM_IO);
    if (kind == 1) {
      if (!PutRecord(ctx, static_cast<std::uint16_t>(last), static_cast<std::uint16_t>(last - first + 1))) {
        return ctx.Error(RAST_STREAM_IO);
      }
    } else if (kind == 2) {
      Pend(st, last, last - first + 1);
    } else {
      Pend(st, columns - 1, 0);
      return 0;
    }
    state = kind;
    previousLast = last;
  }
}

int FinishRuns(RastFileContext& ctx) {
  NativeState& st = Writing(ctx);
  if (ctx.rowsWritten > ctx.rows) ctx.Warn(RAST_BAD_ROWS);
  // Missing rows are filled in as blank ones: with 10 rows promised and 7 written, three are
  // added. Each turn writes the held record and holds a new one, so the last row is still held
  // after the loop. rowsWritten is left alone here, so SlotCloseCheck still warns.
  for (std::int64_t row = ctx.rowsWritten; row < ctx.rows; ++row) {
    if (!FlushPending(ctx, st)) return ctx.Error(RAST_STREAM_IO);
    Pend(st, ctx.columns - 1, 0);
  }
  if (!st.hasPending) {
    ++ctx.rowsWritten;  // the end record stands for a row of its own
    Pend(st, ctx.columns - 1, 0);
  }
  // Columns stay below 0x8000, so the bit can't collide with the column number.
  st.pending[0] |= kEndBit;
  if (!FlushPending(ctx, st)) return ctx.Error(RAST_STREAM_IO);
  return 0;
}

// ---------------------------------------------------------------- versions 1 and 2: CCITT

int ReadRow(RastFileContext& ctx) {
  NativeState& st = Reading(ctx);
  // The decoder exists for versions 1 and 2 alone, so version 0 must branch off before it is
  // dereferenced.
  return st.version == 0 ? ReadRunRow(ctx) : ReadCcittRow(ctx, *st.decoder);
}
int WriteRow(RastFileContext& ctx) {
  NativeState& st = Writing(ctx);
  return st.version == 0 ? WriteRunRow(ctx) : WriteCcittRow(ctx, *st.encoder);
}
int Finish(RastFileContext& ctx) {
  NativeState& st = Writing(ctx);
  return st.version == 0 ? FinishRuns(ctx) : FinishCcitt(ctx, *st.encoder);
}

}  // namespace

// Entries are matched by position, so their order must follow the fields of RastDriver.
const RastDriver kNativeDriver = {Open,        ReadHeader, WriteHeader,        SlotRunBuffer,
                                  ReadRow,     WriteRow,   SlotNotImplemented, SlotNotImplemented,
                                  SlotNothing, Finish,     SlotCloseCheck};

}  // namespace rastkit
