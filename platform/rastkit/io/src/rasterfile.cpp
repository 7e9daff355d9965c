/*
 * Reads and writes one-bit raster pages as rows of runs, leaving the file formats to a table of
 * drivers. A format number, given by the caller or found from the leading bytes, selects a driver.
 * The row decoder or encoder then calls that driver's slots in a fixed order: open, header, row
 * buffer, rows, and a closing check. All of them share one RastFileContext, which holds the size,
 * the current run list, the row counters and the first error status; once the status is set, no
 * more rows pass. The page functions at the end wrap this for whole bitmaps.
 */
#include "rastkit/rasterfile.h"

#include <cstring>
#include <new>

#include "driver.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace rastkit {

const char* RastFileStatusText(int status) {
  switch (status) {
    case RAST_FILE_OK: return "";
    case RAST_EOP: return "EOP in input data";
    case RAST_UNKNOWN_FORMAT: return "unknown raster format type";
    case RAST_NO_MEMORY: return "out of memory";
    case RAST_STREAM_IO: return "Stream I/O error";
    case RAST_BAD_HEADER: return "bad header data";
    case RAST_BAD_DATA: return "undecipherable or illegal raster data";
    case RAST_BAD_COLUMNS: return "too many or too few columns";
    case RAST_BAD_ROWS: return "too many or too few rows";
    case RAST_NOT_IMPLEMENTED: return "read or write function not implemented";
    case RAST_INTERNAL: return "internal or debugging error";
    default: return "unknown error";
  }
}

int RasterFormatForExtension(std::string_view fileName) {
  const std::string ext = qbase::ExtensionOf(std::string(fileName));
  struct Exact {
    const char* ext;
    int format;
  };
  // These match in the listed spellings alone: ".Cg4" matches neither table and falls through to
  // TIFF.
  static constexpr Exact kExact[] = {{".cg4", 6}, {".CG4", 6}, {".g4", 5}, {".G4", 5}, {".g3", 4}, {".G3", 4}};
  for (const Exact& e : kExact) {
    if (ext == e.ext) return e.format;
  }
  static constexpr Exact kAnyCase[] = {{".b4", 33},  {".rnl", 3}, {".dsi", 13}, {".c4", 32}, {".img", 25},
                                       {".pcx", 20}, {".rlc", 7}, {".mmr", 34}, {".cit", 31}};
  for (const Exact& e : kAnyCase) {
    if (qbase::EqualNoCase(ext, e.ext)) return e.format;
  }
  // An unknown extension means TIFF. Some numbers returned here have no driver, so opening can
  // still fail with RAST_UNKNOWN_FORMAT.
  return RAST_FORMAT_TIFF;
}

// ------------------------------------------------------------------------ driver table

const RastDriver* FindDriver(int type) {
  // The native formats share a driver, which derives its version from the type. Both Open
  // functions check for null; later calls look up the same type again and need no check.
  switch (type) {
    case RAST_FORMAT_NATIVE_RUNS:
    case RAST_FORMAT_NATIVE_G3:
    case RAST_FORMAT_NATIVE_G4: return &kNativeDriver;
    case RAST_FORMAT_CALS: return &kCalsDriver;
    case RAST_FORMAT_TIFF: return &kTiffDriver;
    case RAST_FORMAT_PCX: return &kPcxDriver;
    default: return nullptr;
  }
}

int SlotNotImplemented(RastFileContext& ctx) { return ctx.Error(RAST_NOT_IMPLEMENTED); }
int SlotNothing(RastFileContext&) { return 0; }

int SlotRunBuffer(RastFileContext& ctx) {
  try {
    // Room for the worst row, alternating pixels that start and end black: 7 columns make 4 runs,
    // so 8 numbers plus the end pair, 10 in all, within 7 + 4. It needs the final column count, so
    // it runs after the header slot.
    ctx.runs.reserve(static_cast<std::size_t>(ctx.columns) + 4);
  } catch (const std::bad_alloc&) {
    return ctx.Error(RAST_NO_MEMORY);
  }
  return 0;
}

int SlotCloseCheck(RastFileContext& ctx) {
  const std::int64_t done = ctx.writeType ? ctx.rowsWritten : ctx.rowsRead;
  // A wrong row count is a warning and leaves the status as it is.
  if (done != ctx.rows) ctx.Warn(RAST_BAD_ROWS);
  return 0;
}

int CheckPictureSize(std::int64_t columns, std::int64_t rows) {
  if (columns <= 0 || columns > kRastMaxSide) return RAST_BAD_COLUMNS;
  if (rows <= 0 || rows > kRastMaxSide) return RAST_BAD_ROWS;
  // The sides are bounded first, and the product is taken in 64 bits. Too large an area is
  // reported as too many rows.
  if (static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows) > kRastMaxPixels) {
    return RAST_BAD_ROWS;
  }
  return 0;
}

// Serves the bytes kept by format detection before the stream. After detection held 16 bytes, a
// native header's first read of 5 leaves 11; its next read of 85 takes those 11 and 74 from the
// stream.
bool ReadBytes(RastFileContext& ctx, void* out, std::size_t n) {
  auto* dst = static_cast<std::uint8_t*>(out);
  const std::size_t fromDetected = std::min(n, ctx.detected.size());
  if (fromDetected > 0) std::memcpy(dst, ctx.detected.data(), fromDetected);
  ctx.detected.erase(ctx.detected.begin(), ctx.detected.begin() + static_cast<long>(fromDetected));
  n -= fromDetected;
  return n == 0 || std::fread(dst + fromDetected, 1, n, ctx.stream) == n;
}

bool ReadRest(RastFileContext& ctx, std::vector<std::uint8_t>& out) {
  out = std::move(ctx.detected);
  // A moved-from vector has no promised content, and leftovers would be served again by ReadBytes.
  ctx.detected.clear();
  std::uint8_t buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, ctx.stream);
    out.insert(out.end(), buffer, buffer + got);
    // A short read means the end of the stream or an error; ferror tells which.
    if (got < sizeof buffer) return !std::ferror(ctx.stream);
  }
}

bool Rewind(RastFileContext& ctx) {
  // The held bytes come from the start of the stream and would otherwise be delivered twice.
  ctx.detected.clear();
  return std::fseek(ctx.stream, 0, SEEK_SET) == 0;
}

bool WriteBytes(RastFileContext& ctx, const void* data, std::size_t n) {
  return n == 0 || std::fwrite(data, 1, n, ctx.stream) == n;
}

int DetectRasterFormat(RastFileContext& ctx) {
  std::uint8_t head[16] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, ctx.stream);
  // Detection consumes these bytes, and keeping them spares a seek, so streams that can't seek
  // work too.
  ctx.detected.assign(head, head + got);
  if (got >= 5 && (std::memcmp(head, "ZAZ", 3) == 0 || std::memcmp(head, "QVM", 3) == 0) &&
      (head[3] == ' ' || head[3] == 0)) {
    if (head[4] > 2) return RAST_UNKNOWN_FORMAT;
    return RAST_FORMAT_NATIVE_RUNS + head[4];
  }
  // Four bytes are compared, so the zero that ends "II*" counts as part of the mark. The '+' forms
  // are BigTIFF.
  if (got >= 4 && ((std::memcmp(head, "II*", 4) == 0) || std::memcmp(head, "MM\0*", 4) == 0 ||
                   std::memcmp(head, "II+", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0)) {
    return RAST_FORMAT_TIFF;
  }
  if (got >= 9 && std::memcmp(head, "srcdocid:", 9) == 0) return RAST_FORMAT_CALS;
  // A leading 0x0A alone says little, so the next three bytes must be plausible too. Depths 2, 4
  // and 8 are recognised as PCX here, though the driver then refuses them with RAST_BAD_DATA.
  if (got >= 4 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1 &&
      (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8)) {
    return RAST_FORMAT_PCX;
  }
  return RAST_UNKNOWN_FORMAT;
}

// ------------------------------------------------------------------------ row decoder

std::unique_ptr<RastRowDecoder> RastRowDecoder::Open(RastFileContext& ctx, int type) {
  if (type < 0 || type > RAST_FORMAT_LAST) {
    ctx.Error(RAST_UNKNOWN_FORMAT);
    return nullptr;
  }
  if (type == RAST_FORMAT_DETECT) {
    type = DetectRasterFormat(ctx);
    // Detection returns either a format or a status, and statuses are negative.
    if (type < 0) {
      ctx.Error(type);
      return nullptr;
    }
  }
  const RastDriver* driver = FindDriver(type);
  if (!driver) {
    ctx.Error(RAST_UNKNOWN_FORMAT);
    return nullptr;
  }
  // Set before the open slot runs, because drivers decide from these whether to fill ctx.reader or
  // ctx.writer.
  ctx.readType = type;
  ctx.writeType = 0;
  // The order matters: open creates the state, readHeader fills it and sets the size, and
  // rowBuffer reserves by that size. The first failure skips the rest.
  if (driver->open(ctx) < 0 || driver->readHeader(ctx) < 0 || driver->rowBuffer(ctx) < 0) {
    // A failed open must leave a status behind, but one already recorded by the driver is kept.
    if (ctx.status == 0) ctx.Error(RAST_BAD_HEADER);
    ctx.reader.reset();
    return nullptr;
  }
  return std::unique_ptr<RastRowDecoder>(new RastRowDecoder(ctx, type));
}

// Touches the context, which must therefore outlive the decoder.
RastRowDecoder::~RastRowDecoder() { ctx_.reader.reset(); }

// Returns null after Close, after an error and past the last row, so callers check the status to
// tell them apart. A list in ctx.runs is overwritten by the next row.
const std::int32_t* RastRowDecoder::NextRow() {
  if (closed_ || ctx_.status != 0 || ctx_.rowsRead >= ctx_.rows) return nullptr;
  // Cleared so that a pointer from the row before can't be returned; a driver that leaves it null
  // has put its row in ctx.runs.
  ctx_.heldRuns = nullptr;
  const int r = FindDriver(type_)->readRow(ctx_);
  if (r != 0) {
    if (r < 0) ctx_.Error(r);
    return nullptr;
  }
  ++ctx_.rowsRead;
  return ctx_.heldRuns ? ctx_.heldRuns : ctx_.runs.data();
}

void RastRowDecoder::Close() {
  if (closed_) return;
  closed_ = true;
  FindDriver(type_)->closeCheck(ctx_);
}

// ------------------------------------------------------------------------ row encoder

std::unique_ptr<RastRowEncoder> RastRowEncoder::Open(RastFileContext& ctx, int type) {
  const RastDriver* driver = type > 0 && type <= RAST_FORMAT_LAST ? FindDriver(type) : nullptr;
  if (!driver) {
    ctx.Error(RAST_UNKNOWN_FORMAT);
    return nullptr;
  }
  // The caller fills in the size before opening. A bad one is refused before the driver has
  // written anything.
  if (const int bad = CheckPictureSize(ctx.columns, ctx.rows)) {
    ctx.Error(bad);
    return nullptr;
  }
  ctx.writeType = type;
  ctx.readType = 0;
  if (driver->open(ctx) < 0 || driver->writeHeader(ctx) < 0 || driver->rowBuffer(ctx) < 0) {
    if (ctx.status == 0) ctx.Error(RAST_STREAM_IO);
    ctx.writer.reset();
    return nullptr;
  }
  return std::unique_ptr<RastRowEncoder>(new RastRowEncoder(ctx, type));
}

int RastRowEncoder::WriteRow(const std::int32_t* runs) {
  if (ctx_.status != 0) return ctx_.status;
  ctx_.runs.clear();
  // Works on a copy, because drivers may repair ctx.runs in place and the caller's list must stay
  // as it was.
  for (; runs[0] >= 0; runs += 2) {
    ctx_.runs.push_back(runs[0]);
    ctx_.runs.push_back(runs[1]);
  }
  ctx_.runs.push_back(-1);
  // Two end values, since drivers read the list in pairs and look at the second before testing the
  // first.
  ctx_.runs.push_back(-1);
  const int r = FindDriver(type_)->writeRow(ctx_);
  // Counted after the driver call, so a driver sees the index of the current row: with 10 rows,
  // the eleventh call sees 10 and is surplus. Failed and surplus rows count too.
  ++ctx_.rowsWritten;
  return r < 0 ? ctx_.Error(r) : 0;
}

int RastRowEncoder::WritePackedRow(const std::uint8_t* row) {
  if (ctx_.status != 0) return ctx_.status;
  const RastDriver* driver = FindDriver(type_);
  // The TIFF driver takes the packed bits directly; for the others the row becomes a run list
  // first.
  if (driver != &kTiffDriver) {
    RunList runs;
    PackedRowToRuns(row, ctx_.columns, runs);
    return WriteRow(runs.data());
  }
  ctx_.packedRow = row;
  const int r = driver->writeRow(ctx_);
  // The row is borrowed for this call; a pointer left behind would outlive the caller's buffer.
  ctx_.packedRow = nullptr;
  ++ctx_.rowsWritten;
  return r < 0 ? ctx_.Error(r) : 0;
}

// Call it once, after the last row: it releases the state that the drivers work on.
int RastRowEncoder::Finish() {
  const RastDriver* driver = FindDriver(type_);
  // Skipped after an error, while the closing check and the release happen either way.
  if (ctx_.status == 0) driver->finish(ctx_);
  driver->closeCheck(ctx_);
  ctx_.writer.reset();
  // Buffered output may fail only when flushed, so a full disk can first show up here.
  if (ctx_.status == 0 && (std::fflush(ctx_.stream) != 0 || std::ferror(ctx_.stream))) {
    ctx_.Error(RAST_STREAM_IO);
  }
  return ctx_.status;
}

// ------------------------------------------------------------------------ whole pages

RastReadResult ReadRasterPage(std::FILE* stream, int format, int page, BitRows& out, std::string* description) {
  RastFileContext ctx;
  ctx.stream = stream;
  ctx.page = page;
  RastReadResult result;
  auto decoder = RastRowDecoder::Open(ctx, format);
  if (!decoder) {
    result.status = ctx.status;
    return result;
  }
  result.format = decoder->type();
  // Decoded into a local bitmap, so out stays unchanged if the read fails.
  BitRows read;
  if (!MakeBitRows(decoder->width(), decoder->height(), read)) {
    result.status = RAST_NO_MEMORY;
    return result;
  }
  read.xdpi = ctx.xdpi;
  read.ydpi = ctx.ydpi;
  for (std::int32_t y = 0; y < read.height; ++y) {
    const std::int32_t* runs = decoder->NextRow();
    if (!runs) break;
    RunsToPackedRow(runs, read.Row(y), read.width);
  }
  decoder->Close();
  // Taken after Close, which may add a warning about missing rows.
  result.status = ctx.status;
  result.warning = ctx.warning;
  if (result.status == 0) {
    out = std::move(read);
    if (description) *description = ctx.description;
  }
  return result;
}

int WriteRasterPageWindow(std::FILE* stream, const BitRows& page, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, int format, std::string_view description) {
  // Written as a subtraction so that x + width can't overflow. With a page 1000 wide, x 900 and
  // width 200 fail as 900 > 800.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > page.width - width || y > page.height - height) {
    return width <= 0 || x < 0 || x > page.width - width ? RAST_BAD_COLUMNS : RAST_BAD_ROWS;
  }
  RastFileContext ctx;
  ctx.stream = stream;
  ctx.columns = width;
  ctx.rows = height;
  ctx.xdpi = page.xdpi;
  ctx.ydpi = page.ydpi;
  ctx.description = std::string(description);
  auto encoder = RastRowEncoder::Open(ctx, format);
  if (!encoder) return ctx.status;
  RunList runs, shifted;
  for (std::int32_t row = y; row < y + height; ++row) {
    PackedRowToRuns(page.Row(row), page.width, runs);
    shifted.clear();
    for (std::size_t i = 0; runs[i] >= 0; i += 2) {
      // Clips the run to the window and counts from its left edge. For x 100 and width 50, the run
      // 90, 120 becomes 0, 20, while 160, 170 becomes 60, 50 and is dropped as empty.
      const std::int32_t first = std::max(runs[i], x) - x;
      const std::int32_t end = std::min(runs[i + 1], x + width) - x;
      if (first < end) {
        shifted.push_back(first);
        shifted.push_back(end);
      }
    }
    shifted.push_back(-1);
    shifted.push_back(-1);
    if (encoder->WriteRow(shifted.data()) < 0) break;
  }
  // Reached after a failed row as well, so the writer is released and the first error returned.
  return encoder->Finish();
}

int WriteRasterPage(std::FILE* stream, const BitRows& page, int format, std::string_view description) {
  return WriteRasterPageWindow(stream, page, 0, 0, page.width, page.height, format, description);
}

}  // namespace rastkit
