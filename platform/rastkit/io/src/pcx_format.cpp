// PCX, one plane of one bit per pixel, run-length encoded (ZSoft PCX version 5). A set bit is
// palette entry 1; files normally have entry 0 black, and a file whose header palette makes
// entry 0 white and entry 1 black is read the other way round. Written files have entry 0
// black and entry 1 white.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "driver.h"
#include "qbase/binio.h"

namespace rastkit {

namespace {

constexpr std::size_t kHeader = 128;
constexpr std::int32_t kMaxSide = 65536;  // the header's coordinates are 16-bit

struct PcxState : RastDriverState {
  std::size_t lineBytes = 0;
  bool setIsBlack = false;
  std::vector<std::uint8_t> line;
  std::vector<std::uint8_t> coded;
  // Reading: a buffered view of the stream and a repeat carried into the next line.
  std::vector<std::uint8_t> buffer;
  std::size_t bufferPos = 0;
  std::uint8_t repeatValue = 0;
  std::size_t repeatLeft = 0;
};

PcxState& State(RastFileContext& ctx) { return static_cast<PcxState&>(ctx.readType ? *ctx.reader : *ctx.writer); }

int Open(RastFileContext& ctx) {
  std::unique_ptr<PcxState> st(new (std::nothrow) PcxState);
  if (!st) return ctx.Error(RAST_NO_MEMORY);
  (ctx.readType ? ctx.reader : ctx.writer) = std::move(st);
  return 0;
}

bool Bright(const std::uint8_t* rgb) { return rgb[0] > 128 && rgb[1] > 128 && rgb[2] > 128; }

int ReadHeader(RastFileContext& ctx) {
  PcxState& st = State(ctx);
  std::uint8_t h[kHeader];
  if (!ReadBytes(ctx, h, kHeader)) return ctx.Error(RAST_STREAM_IO);
  qbase::ByteReader r(h, kHeader);
  const std::uint8_t manufacturer = r.U8(), version = r.U8(), encoding = r.U8(), bits = r.U8();
  const std::int32_t xmin = r.U16(), ymin = r.U16(), xmax = r.U16(), ymax = r.U16();
  const std::uint16_t hdpi = r.U16(), vdpi = r.U16();
  r.Seek(65);
  const std::uint8_t planes = r.U8();
  const std::uint16_t lineBytes = r.U16();
  if (manufacturer != 0x0A || version > 5 || encoding != 1) return ctx.Error(RAST_BAD_HEADER);
  if (bits != 1 || planes != 1) return ctx.Error(RAST_BAD_DATA);  // colour or grey PCX
  if (xmax < xmin) return ctx.Error(RAST_BAD_COLUMNS);
  if (ymax < ymin) return ctx.Error(RAST_BAD_ROWS);
  ctx.columns = xmax - xmin + 1;
  ctx.rows = ymax - ymin + 1;
  if (lineBytes < PackedRowBytes(ctx.columns)) return ctx.Error(RAST_BAD_HEADER);
  ctx.xdpi = hdpi;
  ctx.ydpi = vdpi;
  st.lineBytes = lineBytes;
  st.setIsBlack = Bright(h + 16) && !Bright(h + 19);
  st.line.assign(lineBytes, 0);
  return 0;
}

// The next byte of the stream, buffered; false at its end.
bool NextByte(RastFileContext& ctx, PcxState& st, std::uint8_t& byte) {
  if (st.bufferPos == st.buffer.size()) {
    st.buffer.resize(65536);
    st.buffer.resize(std::fread(st.buffer.data(), 1, st.buffer.size(), ctx.stream));
    st.bufferPos = 0;
    if (st.buffer.empty()) return false;
  }
  byte = st.buffer[st.bufferPos++];
  return true;
}

int ReadRow(RastFileContext& ctx) {
  PcxState& st = State(ctx);
  for (std::size_t i = 0; i < st.lineBytes;) {
    if (st.repeatLeft == 0) {
      std::uint8_t byte;
      if (!NextByte(ctx, st, byte)) return ctx.Error(RAST_STREAM_IO);
      if (byte >= 0xC0) {
        st.repeatLeft = byte & 0x3F;
        if (!NextByte(ctx, st, st.repeatValue)) return ctx.Error(RAST_STREAM_IO);
        continue;
      }
      st.repeatValue = byte;
      st.repeatLeft = 1;
    }
    // Some writers let a repeat run on into the next line; it is carried over.
    const std::size_t take = std::min(st.repeatLeft, st.lineBytes - i);
    std::memset(st.line.data() + i, st.repeatValue, take);
    st.repeatLeft -= take;
    i += take;
  }
  if (!st.setIsBlack) {
    for (std::size_t i = 0; i < st.line.size(); ++i) st.line[i] = static_cast<std::uint8_t>(~st.line[i]);
  }
  const std::size_t used = PackedRowBytes(ctx.columns);
  if (ctx.columns % 8) st.line[used - 1] &= static_cast<std::uint8_t>(0xFF << (8 - ctx.columns % 8));
  PackedRowToRuns(st.line.data(), ctx.columns, ctx.runs);
  return 0;
}

int WriteHeader(RastFileContext& ctx) {
  PcxState& st = State(ctx);
  if (ctx.columns > kMaxSide) return ctx.Error(RAST_BAD_COLUMNS);
  if (ctx.rows > kMaxSide) return ctx.Error(RAST_BAD_ROWS);
  st.lineBytes = (PackedRowBytes(ctx.columns) + 1) / 2 * 2;  // even, as PCX asks
  st.line.assign(st.lineBytes, 0);
  auto dpi = [](double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))); };
  qbase::ByteWriter w;
  w.U8(0x0A);
  w.U8(5);
  w.U8(1);
  w.U8(1);
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<std::uint16_t>(ctx.columns - 1));
  w.U16(static_cast<std::uint16_t>(ctx.rows - 1));
  w.U16(dpi(ctx.xdpi));
  w.U16(dpi(ctx.ydpi));
  w.Zeros(3);                  // palette entry 0: black
  w.Bytes("\xFF\xFF\xFF", 3);  // entry 1: white
  w.Zeros(42);
  w.U8(0);
  w.U8(1);
  w.U16(static_cast<std::uint16_t>(st.lineBytes));
  w.U16(1);
  w.Zeros(kHeader - w.size());
  return WriteBytes(ctx, w.data().data(), w.size()) ? 0 : ctx.Error(RAST_STREAM_IO);
}

// Run-length codes one line (runs stay inside the line).
void EncodeLine(PcxState& st) {
  st.coded.clear();
  const std::uint8_t* p = st.line.data();
  for (std::size_t i = 0; i < st.lineBytes;) {
    std::size_t n = 1;
    while (i + n < st.lineBytes && n < 63 && p[i + n] == p[i]) ++n;
    if (n > 1 || p[i] >= 0xC0) st.coded.push_back(static_cast<std::uint8_t>(0xC0 | n));
    st.coded.push_back(p[i]);
    i += n;
  }
}

int WriteRow(RastFileContext& ctx) {
  PcxState& st = State(ctx);
  if (ctx.rowsWritten >= ctx.rows) {
    ctx.Warn(RAST_BAD_ROWS);
    return 0;
  }
  if (RepairRunList(ctx.runs, ctx.columns)) ctx.Warn(RAST_BAD_COLUMNS);
  RunsToPackedRow(ctx.runs.data(), st.line.data(), ctx.columns);
  for (auto& b : st.line) b = static_cast<std::uint8_t>(~b);  // set bits are white
  EncodeLine(st);
  return WriteBytes(ctx, st.coded.data(), st.coded.size()) ? 0 : ctx.Error(RAST_STREAM_IO);
}

int Finish(RastFileContext& ctx) {
  PcxState& st = State(ctx);
  if (ctx.rowsWritten > ctx.rows) ctx.Warn(RAST_BAD_ROWS);
  std::fill(st.line.begin(), st.line.end(), 0xFF);
  EncodeLine(st);
  for (std::int64_t row = ctx.rowsWritten; row < ctx.rows; ++row) {
    if (!WriteBytes(ctx, st.coded.data(), st.coded.size())) return ctx.Error(RAST_STREAM_IO);
  }
  return 0;
}

}  // namespace

const RastDriver kPcxDriver = {Open,        ReadHeader, WriteHeader,        SlotRunBuffer,
                               ReadRow,     WriteRow,   SlotNotImplemented, SlotNotImplemented,
                               SlotNothing, Finish,     SlotCloseCheck};

}  // namespace rastkit
