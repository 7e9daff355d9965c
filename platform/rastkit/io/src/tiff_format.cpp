// Bilevel TIFF through libtiff. Reading takes any compression libtiff knows, strips or
// tiles, either photometric interpretation and fill order, and the page the context asks
// for. G4 and uncompressed strips are read strip by strip with the kit's own decoder, so that
// files whose last strip holds more rows than RowsPerStrip (older writers made them) keep
// every row. Writing makes CCITT G4 strips, white is zero, with the picture's resolutions.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>

#include "driver.h"
#include "qbase/cpus.h"
#include "rastkit/ccitt.h"
#include "rastkit/ccitt_bits.h"
#include "rastkit/tiffstream.h"
#include "strips_ahead.h"

namespace rastkit {

namespace {

// Largest tile or band buffer: a tile row across the widest page at 2048 rows.
constexpr std::uint64_t kMaxBuffer = std::uint64_t{1} << 28;

struct TiffState : RastDriverState {
  TIFF* tif = nullptr;
  ~TiffState() override {
    ahead.reset();
    if (tif) TIFFClose(tif);
  }
  std::uint64_t fileSize = 0;
  bool blackIsZero = false;
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> row;
  // Writing: the page's one strip, coded by the kit and handed to libtiff whole.
  std::unique_ptr<CcittEncoder> encoder;
  // Tiles: one band of tile rows at a time.
  bool tiled = false;
  std::uint32_t tileWidth = 0, tileLength = 0;
  std::vector<std::uint8_t> band, tile;
  std::uint32_t bandFirst = 0;
  bool bandLoaded = false;
  // Strips read with the kit's decoder.
  bool ownStrips = false;
  std::uint16_t compression = COMPRESSION_NONE;
  bool reversed = false;
  std::uint32_t strip = 0;
  std::vector<std::uint64_t> stripOffsets, stripCounts;
  std::vector<std::uint8_t> window;  // file bytes from windowStart on, holding strips to come
  std::uint64_t windowStart = 0;
  std::vector<std::uint8_t> stripData;       // an uncompressed strip with its bits reversed
  std::span<const std::uint8_t> stripBytes;  // the current strip's bytes
  bool stripLoaded = false;
  bool stripEnded = false;   // the current strip has no more rows
  std::size_t stripRow = 0;  // rows taken from the current strip
  std::uint32_t rowsPerStrip = 0;
  std::uint32_t lastStrip = 0;  // the last strip holding data: it may hold more rows
  std::unique_ptr<CcittDecoder> decoder;
  // G4 strips decoded ahead on worker threads (large pages of many strips).
  std::unique_ptr<StripsAhead> ahead;
  bool aheadTried = false;
  bool fromAhead = false;  // the current strip's rows come from ahead
  // G4 strips decoded on the reading thread go two at a time: while the reader takes the
  // rows of one, the next one's rows are decoded beside them (CcittDecoder::DecodeRunsTogether)
  // into `nextRuns`, and the reader takes them from there.
  std::unique_ptr<CcittDecoder> nextDecoder;
  RunList nextRow;
  std::uint32_t nextStrip = 0;  // the strip decoded beside the current one; 0: none
  bool nextGood = false;        // its rows so far decoded without fault
  std::vector<std::int32_t> nextRuns;
  std::vector<std::size_t> nextStarts;  // where each of its rows starts in nextRuns
  bool fromNext = false;                // the current strip's rows come from nextRuns
};

TiffState& State(RastFileContext& ctx) { return static_cast<TiffState&>(ctx.readType ? *ctx.reader : *ctx.writer); }

int Open(RastFileContext& ctx) {
  std::unique_ptr<TiffState> st(new (std::nothrow) TiffState);
  if (!st) return ctx.Error(RAST_NO_MEMORY);
  if (ctx.readType) {
    if (!Rewind(ctx)) return ctx.Error(RAST_STREAM_IO);
    struct stat info;
    if (fstat(fileno(ctx.stream), &info) == 0) st->fileSize = static_cast<std::uint64_t>(info.st_size);
    st->tif = OpenTiffStream(ctx.stream, "r");
    if (!st->tif) return ctx.Error(RAST_BAD_HEADER);
    ctx.reader = std::move(st);
  } else {
    st->tif = OpenTiffStream(ctx.stream, "w");
    if (!st->tif) return ctx.Error(RAST_STREAM_IO);
    ctx.writer = std::move(st);
  }
  return 0;
}

// A resolution in pixels per centimetre is mostly a whole dpi written to two decimals (300
// dpi as 118.11): that dpi is read back rather than 299.9994, so that pages scanned alike
// compare equal. A value that is no such rounding (40 px/cm, 101.6 dpi) is taken as it is.
double Dpi(float value, std::uint16_t unit) {
  if (unit == RESUNIT_CENTIMETER) {
    const double whole = std::round(value * 2.54);
    return std::abs(whole / 2.54 - value) <= 0.005 ? whole : value * 2.54;
  }
  if (unit == RESUNIT_INCH) return value;
  return 0;
}

// The strip table exactly as the directory at `offset` stores it (classic TIFF). libtiff
// replaces a table shorter than the rows ask for with estimates; the kit reads such files
// with the table they hold.
bool ReadStoredStripTable(std::FILE* f, std::uint64_t fileSize, std::uint64_t offset, bool bigEndian, TiffState& st) {
  auto read = [&](std::uint64_t at, std::size_t n, std::uint8_t* out) {
    return at <= fileSize && n <= fileSize - at && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 &&
           std::fread(out, 1, n, f) == n;
  };
  auto number = [&](const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t{p[bigEndian ? n - 1 - i : i]} << (8 * i);
    return v;
  };
  std::uint8_t two[2];
  if (!read(offset, 2, two)) return false;
  const std::uint32_t entries = number(two, 2);
  std::vector<std::uint8_t> dir(entries * 12u);
  if (!read(offset + 2, dir.size(), dir.data())) return false;
  auto array = [&](const std::uint8_t* e, std::vector<std::uint64_t>& out) {
    const std::uint32_t type = number(e + 2, 2), count = number(e + 4, 4);
    const int size = type == 3 ? 2 : type == 4 ? 4 : 0;
    if (size == 0 || count == 0 || count > (1u << 24)) return false;
    std::vector<std::uint8_t> raw(std::size_t{count} * static_cast<std::size_t>(size));
    if (raw.size() <= 4) {
      std::copy(e + 8, e + 8 + raw.size(), raw.begin());
    } else if (!read(number(e + 8, 4), raw.size(), raw.data())) {
      return false;
    }
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) out[i] = number(raw.data() + i * static_cast<std::size_t>(size), size);
    return true;
  };
  bool offsets = false, counts = false;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = dir.data() + i * 12u;
    const std::uint32_t tag = number(e, 2);
    if (tag == TIFFTAG_STRIPOFFSETS) offsets = array(e, st.stripOffsets);
    if (tag == TIFFTAG_STRIPBYTECOUNTS) counts = array(e, st.stripCounts);
  }
  return offsets && counts && st.stripOffsets.size() == st.stripCounts.size();
}

int ReadHeader(RastFileContext& ctx) {
  TiffState& st = State(ctx);
  TIFF* tif = st.tif;
  if (ctx.page < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(ctx.page))) {
    return ctx.Error(RAST_BAD_HEADER);
  }
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
  std::uint16_t fillOrder = FILLORDER_MSB2LSB, unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    return ctx.Error(RAST_BAD_HEADER);
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &st.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Grey, colour and palette pictures are not bilevel rasters.
  if (bits != 1 || samples != 1 || (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)) {
    return ctx.Error(RAST_BAD_DATA);
  }
  if (const int bad = CheckPictureSize(width, height)) {
    // A sound header whose picture is beyond what the kit addresses keeps its size, so that
    // the reader can say the page is too large rather than broken.
    if (width <= INT32_MAX && height <= INT32_MAX) {
      ctx.columns = static_cast<std::int32_t>(width);
      ctx.rows = static_cast<std::int32_t>(height);
    }
    return ctx.Error(bad);
  }
  if (!TIFFIsCODECConfigured(st.compression)) return ctx.Error(RAST_BAD_DATA);
  ctx.columns = static_cast<std::int32_t>(width);
  ctx.rows = static_cast<std::int32_t>(height);
  float xres = 0, yres = 0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)) ctx.xdpi = Dpi(xres, unit);
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) ctx.ydpi = Dpi(yres, unit);
  const char* description = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description) {
    ctx.description = description;
  }
  st.blackIsZero = photometric == PHOTOMETRIC_MINISBLACK;
  st.reversed = fillOrder == FILLORDER_LSB2MSB;
  st.rowBytes = PackedRowBytes(ctx.columns);
  st.tiled = TIFFIsTiled(tif);
  try {
    st.row.assign(st.rowBytes + 8, 0);
    if (st.tiled) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &st.tileWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &st.tileLength);
      const tmsize_t tileSize = TIFFTileSize(tif);
      const std::uint64_t bandBytes = st.rowBytes * std::uint64_t{std::min(st.tileLength, height)};
      if (st.tileWidth == 0 || st.tileWidth % 8 || st.tileLength == 0 || tileSize <= 0 ||
          static_cast<std::uint64_t>(tileSize) > kMaxBuffer || bandBytes > kMaxBuffer) {
        return ctx.Error(RAST_BAD_HEADER);
      }
      st.band.assign(st.rowBytes * std::min(st.tileLength, height), 0);
      st.tile.assign(static_cast<std::size_t>(tileSize), 0);
    }
  } catch (const std::bad_alloc&) {
    return ctx.Error(RAST_NO_MEMORY);
  } catch (const std::length_error&) {
    return ctx.Error(RAST_NO_MEMORY);
  }
  st.ownStrips = !st.tiled && (st.compression == COMPRESSION_CCITTFAX4 || st.compression == COMPRESSION_NONE);
  if (st.ownStrips && (TIFFIsBigTIFF(tif) || !ReadStoredStripTable(ctx.stream, st.fileSize, TIFFCurrentDirOffset(tif),
                                                                   TIFFIsByteSwapped(tif) != 0, st))) {
    st.stripOffsets.clear();
    st.stripCounts.clear();
    for (std::uint32_t i = 0; i < TIFFNumberOfStrips(tif); ++i) {
      st.stripOffsets.push_back(TIFFGetStrileOffset(tif, i));
      st.stripCounts.push_back(TIFFGetStrileByteCount(tif, i));
    }
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &st.rowsPerStrip);
  for (std::uint32_t i = 0; i < st.stripCounts.size(); ++i) {
    if (st.stripCounts[i] > 0) st.lastStrip = i;
  }
  return 0;
}

// Tiles: the band of tile rows holding `y`, assembled from its tiles.
bool LoadBand(RastFileContext& ctx, TiffState& st, std::uint32_t y) {
  const std::uint32_t first = y / st.tileLength * st.tileLength;
  if (st.bandLoaded && st.bandFirst == first) return true;
  const std::uint32_t rows = std::min<std::uint32_t>(st.tileLength, ctx.rows - first);
  const std::size_t tileRowBytes = st.tileWidth / 8;
  for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(ctx.columns); x += st.tileWidth) {
    if (TIFFReadTile(st.tif, st.tile.data(), x, first, 0, 0) < 0) return false;
    const std::size_t offset = x / 8;
    const std::size_t take = std::min(tileRowBytes, st.rowBytes - offset);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::memcpy(st.band.data() + r * st.rowBytes + offset, st.tile.data() + r * tileRowBytes, take);
    }
  }
  st.bandFirst = first;
  st.bandLoaded = true;
  return true;
}

// Strips are read from the file a window at a time: a page of many small strips (the
// drawing files store a strip per 32 KB of pixels) costs one read, not one per strip.
constexpr std::uint64_t kReadWindow = std::uint64_t{4} << 20;

// Reads strip s raw (and starts the decoder on it); false when it cannot be read.
bool LoadStrip(RastFileContext& ctx, TiffState& st, std::uint32_t s) {
  st.strip = s;
  st.stripRow = 0;
  st.stripEnded = false;
  st.stripBytes = {};
  // A byte count past the end of the file is cut to what the file holds.
  const std::uint64_t offset = st.stripOffsets[s];
  const std::uint64_t size = offset >= st.fileSize ? 0 : std::min(st.stripCounts[s], st.fileSize - offset);
  if (size == 0) {
    st.stripEnded = true;
    return true;
  }
  if (offset < st.windowStart || offset + size > st.windowStart + st.window.size()) {
    const std::uint64_t take = std::min(st.fileSize - offset, std::max(size, kReadWindow));
    try {
      st.window.resize(static_cast<std::size_t>(take));
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    st.windowStart = offset;
    if (fseeko(ctx.stream, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(st.window.data(), 1, st.window.size(), ctx.stream) != st.window.size()) {
      st.window.clear();
      return false;
    }
  }
  st.stripBytes = {st.window.data() + (offset - st.windowStart), static_cast<std::size_t>(size)};
  if (st.reversed && st.compression == COMPRESSION_NONE) {
    st.stripData.assign(st.stripBytes.begin(), st.stripBytes.end());
    for (auto& b : st.stripData) b = ccitt::kBitReversed[b];
    st.stripBytes = st.stripData;
  }
  if (st.compression == COMPRESSION_CCITTFAX4) {
    if (st.decoder) {
      st.decoder->Restart(st.stripBytes);
    } else {
      st.decoder.reset(new (std::nothrow)
                           CcittDecoder(st.stripBytes, ctx.columns, {CcittCoding::kT6, false, st.reversed}));
      if (!st.decoder) return false;
    }
  }
  return true;
}

// Pages this large, of this many strips, are decoded ahead on other cores.
constexpr std::uint64_t kAheadPixels = std::uint64_t{1} << 22;
constexpr std::uint32_t kAheadStrips = 8;
std::atomic<unsigned> aheadWorkers{4};
// Cores the reading thread's caller has taken for threads of its own (StripCoresTaken).
thread_local unsigned coresTaken = 0;

// Starts decoding the strips of a large G4 page ahead of the reader, when there are cores
// for it: every strip up to the last with data, with the rows the reader will take of it.
void StartAhead(RastFileContext& ctx, TiffState& st) {
  const unsigned cores = qbase::UsableCores();
  const unsigned free = cores > coresTaken ? cores - coresTaken : 0;
  const unsigned workers = std::min(aheadWorkers.load(), free > 0 ? free - 1 : 0);
  if (st.compression != COMPRESSION_CCITTFAX4 || workers == 0 || st.lastStrip + 1 < kAheadStrips ||
      std::uint64_t{static_cast<std::uint32_t>(ctx.rows)} * static_cast<std::uint32_t>(ctx.columns) < kAheadPixels)
    return;
  const std::uint64_t perStrip = st.rowsPerStrip ? st.rowsPerStrip : ctx.rows;
  const auto rows = static_cast<std::uint64_t>(ctx.rows);
  std::vector<StripsAhead::Strip> strips;
  try {
    strips.resize(st.lastStrip + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::uint32_t s = 0; s <= st.lastStrip; ++s) {
    const std::uint64_t offset = st.stripOffsets[s];
    const std::uint64_t top = std::min(rows, s * perStrip);
    strips[s].offset = offset;
    strips[s].size = offset >= st.fileSize ? 0 : std::min(st.stripCounts[s], st.fileSize - offset);
    strips[s].rows = static_cast<std::uint32_t>(s == st.lastStrip ? rows - top : std::min(perStrip, rows - top));
  }
  st.ahead = StripsAhead::Start(fileno(ctx.stream), std::move(strips), ctx.columns, st.reversed, workers);
}

// Starts decoding strip s + 1 beside strip s, just loaded, when both are G4 strips the reader
// takes whole (not the last strip, which may hold more rows) and the next one's bytes are in
// the read window already.
void StartNextStrip(RastFileContext& ctx, TiffState& st, std::uint32_t s) {
  const std::uint32_t next = s + 1;
  if (st.compression != COMPRESSION_CCITTFAX4 || st.stripEnded || next >= st.lastStrip) return;
  const std::uint64_t offset = st.stripOffsets[next];
  const std::uint64_t size = st.stripCounts[next];
  if (size == 0 || offset < st.windowStart || offset + size > st.windowStart + st.window.size()) return;
  const std::span<const std::uint8_t> bytes{st.window.data() + (offset - st.windowStart),
                                            static_cast<std::size_t>(size)};
  if (st.nextDecoder) {
    st.nextDecoder->Restart(bytes);
  } else {
    st.nextDecoder.reset(new (std::nothrow) CcittDecoder(bytes, ctx.columns, {CcittCoding::kT6, false, st.reversed}));
    if (!st.nextDecoder) return;
  }
  st.nextStrip = next;
  st.nextGood = true;
  st.nextRuns.clear();
  st.nextStarts.clear();
}

// Keeps the row just decoded of the next strip; false when memory ran out.
bool KeepNextRow(TiffState& st) {
  try {
    st.nextStarts.push_back(st.nextRuns.size());
    st.nextRuns.insert(st.nextRuns.end(), st.nextRow.begin(), st.nextRow.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Own strip reading of row ctx.rowsRead: 0 with ctx.runs (or ctx.heldRuns) set, 1 when the last strip ran out,
// or an error. Strip s holds the rows from s x RowsPerStrip (the last strip with data also
// those after it); rows a short strip lacks stay white with a warning. A strip without bytes
// before the last one with data is refused.
int ReadOwnStripRow(RastFileContext& ctx, TiffState& st) {
  const std::uint64_t y = static_cast<std::uint64_t>(ctx.rowsRead);
  if (st.stripOffsets.empty()) return 1;
  const std::uint64_t perStrip = st.rowsPerStrip ? st.rowsPerStrip : ctx.rows;
  const auto s = static_cast<std::uint32_t>(std::min<std::uint64_t>(y / perStrip, st.lastStrip));
  if (!st.aheadTried) {
    st.aheadTried = true;
    StartAhead(ctx, st);
  }
  if (!st.stripLoaded || st.strip != s) {
    if (st.stripCounts[s] == 0 && s < st.lastStrip) return ctx.Error(RAST_BAD_DATA);
    st.fromAhead = st.ahead && st.ahead->Holds(s);
    st.fromNext = st.nextStrip != 0 && st.nextStrip == s && st.nextGood && st.nextStarts.size() == perStrip;
    st.nextStrip = 0;
    if (st.fromAhead || st.fromNext) {
      st.strip = s;
      st.stripRow = 0;
      st.stripEnded = false;
    } else if (!LoadStrip(ctx, st, s)) {
      return ctx.Error(RAST_BAD_DATA);
    } else if (!st.ahead) {
      StartNextStrip(ctx, st, s);
    }
    st.stripLoaded = true;
  }
  if (st.fromAhead) {
    // A held strip holds every row the reader takes of it.
    ctx.heldRuns = st.ahead->Row(s, static_cast<std::uint32_t>(st.stripRow));
    if (!ctx.heldRuns) return ctx.Error(RAST_BAD_DATA);
    ++st.stripRow;
    return 0;
  }
  if (st.fromNext) {
    ctx.heldRuns = st.nextRuns.data() + st.nextStarts[st.stripRow];
    ++st.stripRow;
    return 0;
  }
  if (!st.stripEnded) {
    if (st.compression == COMPRESSION_CCITTFAX4) {
      CcittRowResult r;
      if (st.nextStrip != 0 && st.nextGood && st.nextStarts.size() < perStrip) {
        CcittRowResult next;
        CcittDecoder::DecodeRunsTogether(*st.decoder, ctx.runs, r, *st.nextDecoder, st.nextRow, next);
        st.nextGood = next == CcittRowResult::kRow && KeepNextRow(st);
      } else {
        r = st.decoder->DecodeRuns(ctx.runs);
      }
      if (r == CcittRowResult::kRow) {
        ++st.stripRow;
        return 0;
      }
      if (r == CcittRowResult::kError) return ctx.Error(RAST_BAD_DATA);
    } else if ((st.stripRow + 1) * st.rowBytes <= st.stripBytes.size()) {
      PackedRowToRuns(st.stripBytes.data() + st.stripRow * st.rowBytes, ctx.columns, ctx.runs);
      ++st.stripRow;
      return 0;
    }
    st.stripEnded = true;
  }
  if (s == st.lastStrip) return 1;  // the data ends here: the close check reports the rows missing
  ctx.Warn(RAST_BAD_ROWS);
  ctx.runs.assign({-1, -1});
  return 0;
}

void InvertRuns(RunList& runs, std::int32_t width) {
  RunList inverted;
  std::int32_t x = 0;
  for (std::size_t i = 0; runs[i] >= 0; i += 2) {
    if (runs[i] > x) {
      inverted.push_back(x);
      inverted.push_back(runs[i]);
    }
    x = runs[i + 1];
  }
  if (x < width) {
    inverted.push_back(x);
    inverted.push_back(width);
  }
  inverted.push_back(-1);
  inverted.push_back(-1);
  runs.swap(inverted);
}

int ReadRow(RastFileContext& ctx) {
  TiffState& st = State(ctx);
  const auto y = static_cast<std::uint32_t>(ctx.rowsRead);
  if (st.ownStrips) {
    const int r = ReadOwnStripRow(ctx, st);
    if (r != 0) return r;
  } else {
    const std::uint8_t* row;
    if (st.tiled) {
      if (!LoadBand(ctx, st, y)) return ctx.Error(RAST_BAD_DATA);
      row = st.band.data() + (y - st.bandFirst) * st.rowBytes;
    } else {
      if (TIFFReadScanline(st.tif, st.row.data(), y, 0) < 0) return ctx.Error(RAST_BAD_DATA);
      row = st.row.data();
    }
    PackedRowToRuns(row, ctx.columns, ctx.runs);
  }
  if (st.blackIsZero) {
    if (ctx.heldRuns) {
      std::size_t n = 0;
      while (ctx.heldRuns[n] >= 0) n += 2;
      ctx.runs.assign(ctx.heldRuns, ctx.heldRuns + n + 2);
      ctx.heldRuns = nullptr;
    }
    InvertRuns(ctx.runs, ctx.columns);
  }
  return 0;
}

int WriteHeader(RastFileContext& ctx) {
  TiffState& st = State(ctx);
  TIFF* tif = st.tif;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(ctx.columns));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(ctx.rows));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip for the whole page: many small strips cost their own offsets and a fresh G4
  // reference line each (twice the bytes of one strip on a large drawing).
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(std::max<std::int32_t>(ctx.rows, 1)));
  if (ctx.xdpi > 0 && ctx.ydpi > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(ctx.xdpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(ctx.ydpi));
  }
  if (!ctx.description.empty()) {
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, ctx.description.c_str());
  }
  st.rowBytes = PackedRowBytes(ctx.columns);
  try {
    st.row.assign(st.rowBytes, 0);
    st.encoder = std::make_unique<CcittEncoder>(ctx.columns, CcittLayout{});
  } catch (const std::bad_alloc&) {
    return ctx.Error(RAST_NO_MEMORY);
  }
  return 0;
}

int WriteRow(RastFileContext& ctx) {
  TiffState& st = State(ctx);
  if (ctx.rowsWritten >= ctx.rows) {
    ctx.Warn(RAST_BAD_ROWS);
    return 0;
  }
  try {
    if (ctx.packedRow) {
      st.encoder->EncodePackedRow(ctx.packedRow);
    } else {
      if (RepairRunList(ctx.runs, ctx.columns)) ctx.Warn(RAST_BAD_COLUMNS);
      st.encoder->EncodeRuns(ctx.runs.data());
    }
  } catch (const std::bad_alloc&) {
    return ctx.Error(RAST_NO_MEMORY);
  }
  return 0;
}

int Finish(RastFileContext& ctx) {
  TiffState& st = State(ctx);
  if (ctx.rowsWritten > ctx.rows) ctx.Warn(RAST_BAD_ROWS);
  // Rows never written are white; the strip ends with EOFB.
  std::vector<std::uint8_t> strip;
  try {
    std::fill(st.row.begin(), st.row.end(), 0);
    for (std::int64_t y = ctx.rowsWritten; y < ctx.rows; ++y) st.encoder->EncodePackedRow(st.row.data());
    st.encoder->Finish();
    strip = st.encoder->TakeBytes();
  } catch (const std::bad_alloc&) {
    return ctx.Error(RAST_NO_MEMORY);
  }
  if (ctx.rows > 0 && TIFFWriteRawStrip(st.tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) {
    return ctx.Error(RAST_STREAM_IO);
  }
  const bool written = TIFFWriteDirectory(st.tif) == 1;
  TIFFClose(st.tif);
  st.tif = nullptr;
  return written ? 0 : ctx.Error(RAST_STREAM_IO);
}

}  // namespace

void SetStripDecodeWorkers(unsigned workers) { aheadWorkers.store(workers); }

StripCoresTaken::StripCoresTaken(unsigned cores) : cores_(cores) { coresTaken += cores; }
StripCoresTaken::~StripCoresTaken() { coresTaken -= cores_; }

const RastDriver kTiffDriver = {Open,        ReadHeader, WriteHeader,        SlotRunBuffer,
                                ReadRow,     WriteRow,   SlotNotImplemented, SlotNotImplemented,
                                SlotNothing, Finish,     SlotCloseCheck};

}  // namespace rastkit
