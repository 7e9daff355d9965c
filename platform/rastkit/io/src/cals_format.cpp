// CALS raster type 1 (MIL-R-28002): sixteen 128-byte text records, then one CCITT T.6 stream.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ccitt_rows.h"

namespace rastkit {

namespace {

constexpr std::size_t kRecord = 128;
constexpr std::size_t kHeader = 16 * kRecord;

// State of one open file, for reading or writing. The decoder reads straight from `data`, so
// `data` is declared first, to be destroyed last, and must not change while the decoder lives.
struct CalsState : RastDriverState {
  std::vector<std::uint8_t> data;
  std::unique_ptr<CcittDecoder> decoder;
  std::unique_ptr<CcittEncoder> encoder;
};

// Valid only after Open, which puts a CalsState into the same slot that `readType` selects here.
CalsState& State(RastFileContext& ctx) { return static_cast<CalsState&>(ctx.readType ? *ctx.reader : *ctx.writer); }

int Open(RastFileContext& ctx) {
  std::unique_ptr<CalsState> st(new (std::nothrow) CalsState);
  if (!st) return ctx.Error(RAST_NO_MEMORY);
  (ctx.readType ? ctx.reader : ctx.writer) = std::move(st);
  return 0;
}

// The value of a "name: value" record, blanks trimmed; false when no record has the name.
bool Field(const std::uint8_t* header, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  for (std::size_t r = 0; r < kHeader; r += kRecord) {
    const char* rec = reinterpret_cast<const char*>(header + r);
    // The colon must follow at once, so a record whose longer name merely begins with `name` does
    // not match. The first matching record wins.
    if (std::strncmp(rec, name, n) != 0 || rec[n] != ':') continue;
    std::string v(rec + n + 1, kRecord - n - 1);
    const auto first = v.find_first_not_of(" \t\r\n");
    // The explicit length 5 brings the NUL into the set, so records padded with NULs are trimmed
    // as well.
    const auto last = v.find_last_not_of(std::string(" \t\r\n\0", 5));
    value = first == std::string::npos ? "" : v.substr(first, last - first + 1);
    return true;
  }
  return false;
}

// Two comma-separated decimal numbers.
bool Pair(const std::string& text, long& a, long& b) {
  char* end;
  // Base 10 is needed because the numbers carry leading zeros: "001728,002200" gives 1728 and
  // 2200. Text after the second number is ignored.
  a = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ',') return false;
  const char* second = end + 1;
  b = std::strtol(second, &end, 10);
  return end != second;
}

// Takes the size and density from the records, then loads the rest of the file for the decoder.
// The type and size records are required; orientation and density may be absent.
int ReadHeader(RastFileContext& ctx) {
  CalsState& st = State(ctx);
  std::uint8_t header[kHeader];
  if (!ReadBytes(ctx, header, kHeader)) return ctx.Error(RAST_STREAM_IO);
  std::string type, size, orient, density;
  if (!Field(header, "rtype", type) || type != "1" || !Field(header, "rpelcnt", size)) {
    return ctx.Error(RAST_BAD_HEADER);
  }
  // Only the upright orientation is read; others would need the page turned.
  if (Field(header, "rorient", orient) && orient != "000,270") return ctx.Error(RAST_BAD_HEADER);
  long columns, rows;
  if (!Pair(size, columns, rows)) return ctx.Error(RAST_BAD_HEADER);
  // Checked while still long, before the narrowing to 32 bits below.
  if (const int bad = CheckPictureSize(columns, rows)) return ctx.Error(bad);
  ctx.columns = static_cast<std::int32_t>(columns);
  ctx.rows = static_cast<std::int32_t>(rows);
  if (Field(header, "rdensty", density)) {
    const long dpi = std::strtol(density.c_str(), nullptr, 10);
    // A density outside 1 to 99999 leaves the context's resolution as it was.
    if (dpi > 0 && dpi < 100000) ctx.xdpi = ctx.ydpi = static_cast<double>(dpi);
  }
  if (!ReadRest(ctx, st.data)) return ctx.Error(RAST_STREAM_IO);
  st.decoder.reset(new (std::nothrow) CcittDecoder(st.data, ctx.columns, {}));
  return st.decoder ? 0 : ctx.Error(RAST_NO_MEMORY);
}

// Writes the records ReadHeader looks for, then makes the encoder. A missing resolution is written
// as 200, and a fractional one is rounded: 203.2 gives "rdensty: 0203".
int WriteHeader(RastFileContext& ctx) {
  CalsState& st = State(ctx);
  const long dpi = std::lround(ctx.xdpi > 0 ? ctx.xdpi : 200);
  char buffer[kRecord + 1];
  std::string header;
  auto record = [&](const char* text) {
    std::string r(text);
    // Blanks fill each text to exactly 128 bytes, which keeps the next record on the boundary
    // where Field looks for it.
    r.resize(kRecord, ' ');
    header += r;
  };
  record("srcdocid: NONE");
  record("dstdocid: NONE");
  record("txtfilid: NONE");
  record("figid: NONE");
  record("srcgph: NONE");
  record("doccls: NONE");
  record("rtype: 1");
  record("rorient: 000,270");
  // Zero-padded to six digits: 1728 by 2200 gives "rpelcnt: 001728,002200".
  std::snprintf(buffer, sizeof buffer, "rpelcnt: %06d,%06d", ctx.columns, ctx.rows);
  record(buffer);
  std::snprintf(buffer, sizeof buffer, "rdensty: %04ld", dpi);
  record(buffer);
  record("notes: NONE");
  // The eleven records above take 1408 bytes; blanks fill the remaining five, so the coded data
  // starts at 2048.
  header.resize(kHeader, ' ');
  if (!WriteBytes(ctx, header.data(), header.size())) return ctx.Error(RAST_STREAM_IO);
  st.encoder.reset(new (std::nothrow) CcittEncoder(ctx.columns, {}));
  return st.encoder ? 0 : ctx.Error(RAST_NO_MEMORY);
}

// The row calls and Finish dereference the coder without a check, so ReadHeader or WriteHeader
// must have succeeded first.
int ReadRow(RastFileContext& ctx) { return ReadCcittRow(ctx, *State(ctx).decoder); }
int WriteRow(RastFileContext& ctx) { return WriteCcittRow(ctx, *State(ctx).encoder); }
int Finish(RastFileContext& ctx) { return FinishCcitt(ctx, *State(ctx).encoder); }

}  // namespace

// The entries are matched by position, so their order must follow the fields of RastDriver.
const RastDriver kCalsDriver = {Open,        ReadHeader, WriteHeader,        SlotRunBuffer,
                                ReadRow,     WriteRow,   SlotNotImplemented, SlotNotImplemented,
                                SlotNothing, Finish,     SlotCloseCheck};

}  // namespace rastkit
