#include "rastkit/tiffwriter.h"

#include <cmath>
#include <cstring>

#include "qbase/binio.h"
#include "qbase/files.h"
#include "rastkit/g3encoder.h"

namespace {

TiffWriterMessageFn messageHook = nullptr;

int Fail(int message) {
  if (messageHook) {
    messageHook(message, message == kTiffMessageUnsupportedRaster ? "サポートされていないラスターデータです"
                                                                  : "ファイルを保存することができません");
  }
  return 0;
}

constexpr std::uint32_t kEntries = 13;
constexpr std::uint32_t kMaxRawStrip = 32768;
constexpr std::uint32_t kStandaloneBase = 8;  // the header before the directory

// Offsets inside an image's block, from the directory's start.
constexpr std::uint32_t kLinkOffset = 2 + kEntries * 12;  // 158
constexpr std::uint32_t kXResOffset = kLinkOffset + 4;    // 162
constexpr std::uint32_t kYResOffset = kXResOffset + 8;    // 170
constexpr std::uint32_t kTableOffset = kYResOffset + 8;   // 178

std::uint32_t Base(bool embedded, std::uint32_t position) { return embedded ? position : kStandaloneBase; }

// The directory, the link, the resolutions and the strip table as bytes.
std::vector<std::uint8_t> DirectoryBlock(const TiffLayout& layout, const std::vector<std::uint32_t>& table,
                                         bool embedded, std::uint32_t position) {
  TiffEntry entries[kEntries];
  BuildTiffDirectory(layout, entries, embedded, position);
  qbase::ByteWriter w;
  w.U16(kEntries);
  for (const TiffEntry& e : entries) {
    w.U16(e.tag);
    w.U16(e.type);
    w.U32(e.count);
    if (layout.stripCount == 1 && (e.tag == 273 || e.tag == 279)) {
      // A single value sits in the entry itself.
      w.U32(table[e.tag == 273 ? 0 : 1]);
    } else {
      w.U32(e.value);
    }
  }
  w.U32(0);
  w.U32(layout.xResolution);
  w.U32(1);
  w.U32(layout.yResolution);
  w.U32(1);
  for (std::uint32_t v : table) w.U32(v);
  return w.data();
}

std::uint32_t RowsOfStrip(const TiffLayout& layout, std::uint32_t strip) {
  return strip + 1 == layout.stripCount ? layout.lastStripRows : layout.rowsPerStrip;
}

// The rows of an image: a bottom-up bitmap, or a filler that puts a strip's rows top-down
// into a buffer of the strip's size.
class StripRows {
 public:
  StripRows(const TiffLayout& layout, const std::uint8_t* bits) : layout_(layout), bits_(bits) {}
  StripRows(const TiffLayout& layout, const TiffRowFiller& fill) : layout_(layout), fill_(&fill) {}
  StripRows(const TiffLayout& layout, const TiffRunSource& runs) : layout_(layout), runs_(&runs) {}

  // The rows' run lists in place of their bits (null when the rows come as bits).
  const TiffRunSource* Runs() const { return runs_; }

  // The rows top .. top + rows - 1: the top row's address, the step to the next row (or
  // null when the filler failed or memory ran out).
  const std::uint8_t* Get(std::uint32_t top, std::uint32_t rows, std::ptrdiff_t* step) {
    const auto stride = static_cast<std::ptrdiff_t>(layout_.stride);
    if (bits_) {
      *step = -stride;  // rows are stored bottom-up: the top row ends the block
      return bits_ + static_cast<std::size_t>(layout_.height - top - 1) * layout_.stride;
    }
    *step = stride;
    try {
      buffer_.resize(static_cast<std::size_t>(rows) * layout_.stride);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return (*fill_)(top, rows, buffer_.data()) ? buffer_.data() : nullptr;
  }

 private:
  const TiffLayout& layout_;
  const std::uint8_t* bits_ = nullptr;
  const TiffRowFiller* fill_ = nullptr;
  const TiffRunSource* runs_ = nullptr;
  std::vector<std::uint8_t> buffer_;
};

// Writes the image at file offset `base` (the directory's first byte); the file position is
// there already. Answers 0, or the message of the failure (-1: the encoder or the filler
// failed, silent).
int WriteImage(std::FILE* f, const TiffLayout& layout, StripRows& source, bool embedded, std::uint32_t position) {
  const std::uint32_t base = Base(embedded, position);
  std::vector<std::uint32_t> table = BuildStripTable(layout, embedded, position);
  const std::vector<std::uint8_t> block = DirectoryBlock(layout, table, embedded, position);
  if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) return kTiffMessageCannotSave;
  if (layout.compression == 1) {
    std::uint32_t top = 0;
    for (std::uint32_t s = 0; s < layout.stripCount; ++s) {
      const std::uint32_t rows = RowsOfStrip(layout, s);
      std::ptrdiff_t step = 0;
      const std::uint8_t* first = source.Get(top, rows, &step);
      if (!first) return -1;
      for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* row = first + static_cast<std::ptrdiff_t>(r) * step;
        if (std::fwrite(row, 1, layout.rowBytes, f) != layout.rowBytes) return kTiffMessageCannotSave;
      }
      top += rows;
    }
    return 0;
  }
  const std::uint32_t n = layout.stripCount;
  std::uint32_t offset = base + kTableOffset + 8 * n;
  CG3Encoder encoder(static_cast<int>(layout.width / 8 * layout.rowsPerStrip / 100));
  std::uint32_t top = 0;
  for (std::uint32_t s = 0; s < n; ++s) {
    const std::uint32_t rows = RowsOfStrip(layout, s);
    // Clear bits are coded white: the strip decodes to the bitmap's own bits, exactly as
    // the uncompressed strips store them.
    unsigned bytes = 0;
    if (const TiffRunSource* runs = source.Runs()) {
      bytes = encoder.EncodeRunRows([&](unsigned r) { return (*runs)(top + r); }, layout.width, rows);
    } else {
      std::ptrdiff_t step = 0;
      const std::uint8_t* first = source.Get(top, rows, &step);
      if (!first) return -1;
      bytes = step < 0 ? encoder.EncodeRows(first - step, layout.width, rows, 0)
                       : encoder.EncodeRowsTopDown(first, layout.width, rows, 0);
    }
    if (bytes == 0) return -1;
    if (std::fwrite(encoder.GetBuffer(), 1, bytes, f) != bytes) return kTiffMessageCannotSave;
    table[s] = offset;
    table[n + s] = bytes;
    offset += bytes;
    top += rows;
  }
  // The final strip table (and the entries, which hold a single strip's values inline).
  const std::vector<std::uint8_t> final = DirectoryBlock(layout, table, embedded, position);
  if (fseeko(f, static_cast<off_t>(base), SEEK_SET) != 0 ||
      std::fwrite(final.data(), 1, final.size(), f) != final.size() || fseeko(f, 0, SEEK_END) != 0) {
    return kTiffMessageCannotSave;
  }
  return 0;
}

}  // namespace

void SetTiffWriterMessageHook(TiffWriterMessageFn hook) { messageHook = hook; }

bool BuildTiffLayout(const BITMAPINFO* info, double xdpi, double ydpi, int compression, TiffLayout& layout,
                     int invert) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 1 || h.biWidth <= 0 || h.biHeight <= 0) {
    return false;
  }
  if (compression != 1 && compression != 4) return false;  // the strips are raw or G4, nothing else
  layout = TiffLayout{};
  layout.width = static_cast<std::uint32_t>(h.biWidth);
  layout.height = static_cast<std::uint32_t>(h.biHeight);
  layout.compression = static_cast<std::uint16_t>(compression);
  const RGBQUAD& c = info->bmiColors[0];
  const bool entryZeroWhite = c.rgbRed > 128 && c.rgbGreen > 128 && c.rgbBlue > 128;
  layout.photometric = (entryZeroWhite ? 0 : 1) ^ (invert ? 1 : 0);
  layout.xResolution = xdpi > 0 ? static_cast<std::uint32_t>(xdpi) : 0;
  layout.yResolution = ydpi > 0 ? static_cast<std::uint32_t>(ydpi) : 0;
  layout.rowBytes = (layout.width + 7) / 8;
  layout.stride = (layout.width + 31) / 32 * 4;
  const std::uint64_t raw = std::uint64_t{layout.rowBytes} * layout.height;
  if (raw <= kMaxRawStrip) {
    // The first of the two strips takes the odd row: with rows / 2 a reader would expect a
    // third strip for an odd height (and a one-row page would have strips of no rows).
    layout.rowsPerStrip = (layout.height + 1) / 2;
  } else {
    layout.rowsPerStrip = std::max<std::uint32_t>(1, kMaxRawStrip / layout.rowBytes);
  }
  // A true ceiling: adding 0.999 and truncating would drop the last strip when the height
  // exceeds a multiple of more than a thousand rows per strip by a single row.
  layout.stripCount = (layout.height + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
  layout.lastStripRows = layout.height - layout.rowsPerStrip * (layout.stripCount - 1);
  layout.extraSize = layout.stripCount * 8 + 16;
  return true;
}

void BuildTiffDirectory(const TiffLayout& layout, TiffEntry entries[13], bool embedded, std::uint32_t position) {
  const std::uint32_t base = Base(embedded, position);
  const std::uint32_t n = layout.stripCount;
  const TiffEntry e[kEntries] = {
      {254, 4, 1, 0},
      {256, 4, 1, layout.width},
      {257, 4, 1, layout.height},
      {258, 3, 1, 1},
      {259, 3, 1, layout.compression},
      {262, 3, 1, layout.photometric},
      {273, 4, n, base + kTableOffset},
      {277, 3, 1, 1},
      {278, 4, 1, layout.rowsPerStrip},
      {279, 4, n, base + kTableOffset + 4 * n},
      {282, 5, 1, base + kXResOffset},
      {283, 5, 1, base + kYResOffset},
      {296, 3, 1, 2},
  };
  std::copy(e, e + kEntries, entries);
}

std::vector<std::uint32_t> BuildStripTable(const TiffLayout& layout, bool embedded, std::uint32_t position) {
  const std::uint32_t n = layout.stripCount;
  std::vector<std::uint32_t> table(2 * static_cast<std::size_t>(n));
  std::uint32_t offset = Base(embedded, position) + kTableOffset + 8 * n;
  for (std::uint32_t s = 0; s < n; ++s) {
    table[s] = offset;
    table[n + s] = layout.rowBytes * RowsOfStrip(layout, s);
    offset += table[n + s];
  }
  return table;
}

int WriteTiffFile(const char* path, const BITMAPINFO* info, const void* bits, double xdpi, double ydpi, int compression,
                  int invert) {
  TiffLayout layout;
  if (!info || !BuildTiffLayout(info, xdpi, ydpi, compression, layout, invert)) {
    return Fail(kTiffMessageUnsupportedRaster);
  }
  std::FILE* f = std::fopen(qbase::NativePath(path).c_str(), "wb+");
  if (!f) return Fail(kTiffMessageCannotSave);
  static const std::uint8_t kHeader[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  StripRows source(layout, static_cast<const std::uint8_t*>(bits));
  int result = std::fwrite(kHeader, 1, sizeof kHeader, f) == sizeof kHeader ? WriteImage(f, layout, source, false, 0)
                                                                            : kTiffMessageCannotSave;
  if (std::fclose(f) != 0 && result == 0) result = kTiffMessageCannotSave;
  if (result == 0) return 1;
  qbase::RemoveFile(path);  // no half-written file stays behind
  return result < 0 ? 0 : Fail(result);
}

namespace {

int WriteDirectoryAt(std::FILE* file, long* position, const TiffLayout& layout, StripRows& source) {
  if (!file || !position || *position < 0 || *position > 0xFFFFFFFFL || fseeko(file, *position, SEEK_SET) != 0) {
    return Fail(kTiffMessageCannotSave);
  }
  const auto at = static_cast<std::uint32_t>(*position);
  const int result = WriteImage(file, layout, source, true, at);
  if (result != 0) return result < 0 ? 0 : Fail(result);
  *position = static_cast<long>(at) + kLinkOffset;
  return 1;
}

}  // namespace

int WriteTiffToFile(std::FILE* file, long* position, const BITMAPINFO* info, const void* bits, double xdpi, double ydpi,
                    int compression, int invert) {
  TiffLayout layout;
  if (!info || !BuildTiffLayout(info, xdpi, ydpi, compression, layout, invert)) {
    return Fail(kTiffMessageUnsupportedRaster);
  }
  StripRows source(layout, static_cast<const std::uint8_t*>(bits));
  return WriteDirectoryAt(file, position, layout, source);
}

int WriteTiffRowsToFile(std::FILE* file, long* position, const BITMAPINFO* info, const TiffRowFiller& fill, double xdpi,
                        double ydpi, int compression, int invert) {
  TiffLayout layout;
  if (!info || !fill || !BuildTiffLayout(info, xdpi, ydpi, compression, layout, invert)) {
    return Fail(kTiffMessageUnsupportedRaster);
  }
  StripRows source(layout, fill);
  return WriteDirectoryAt(file, position, layout, source);
}

int WriteTiffRunsToFile(std::FILE* file, long* position, const BITMAPINFO* info, const TiffRunSource& runs,
                        double xdpi, double ydpi) {
  TiffLayout layout;
  if (!info || !runs || !BuildTiffLayout(info, xdpi, ydpi, 4, layout, 0)) {
    return Fail(kTiffMessageUnsupportedRaster);
  }
  StripRows source(layout, runs);
  return WriteDirectoryAt(file, position, layout, source);
}
