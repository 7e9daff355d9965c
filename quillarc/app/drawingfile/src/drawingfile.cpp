#include "app/drawingfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "figures/rasterlayer.h"
#include "qbase/binio.h"
#include "qbase/cpus.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qimaging/tiffpages.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"

namespace quillarc {
namespace {

constexpr std::uint16_t kTiffMagic = 42;
constexpr int kG4Compression = 4;
constexpr std::uint16_t kTagImageWidth = 256;
constexpr std::uint16_t kTagImageLength = 257;
constexpr std::uint16_t kTagStripOffsets = 273;
constexpr std::uint16_t kTagStripByteCounts = 279;

FigureFileVersion VersionOfStamp(std::int32_t stamp) {
  return stamp == kStampRvx ? FigureFileVersion::kRvx : FigureFileVersion::kRvz;
}

void WriteLayeredHeader(qbase::ByteWriter& w, const DrawingHeader& h) {
  qbase::ByteWriter full;
  full.U8('I');
  full.U8('I');
  full.U16(kTiffMagic);
  full.U32(8);
  full.I32(h.stamp);
  full.U32(h.flags);
  full.F64(h.dpiX);
  full.F64(h.dpiY);
  full.F64(h.width);
  full.F64(h.height);
  full.I32(h.scaleNum);
  full.I32(h.scaleDen);
  full.I32(h.layerCount);
  for (int i = 0; i < kMaxDrawingLayers; ++i) full.I32(i < h.layerCount ? h.colours[static_cast<std::size_t>(i)] : 0);
  if (StampHasGrid(h.stamp)) {
    full.I32(h.gridOriginX);
    full.I32(h.gridOriginY);
    full.F64(h.gridPlaceX);
    full.F64(h.gridPlaceY);
    full.F64(h.gridAngle);
    full.I32(h.gridFlipY);
    full.I32(h.gridStepX);
    full.I32(h.gridStepY);
    full.I32(h.gridPlaced);
  }
  w.Bytes(full.data().data(), LayeredHeaderSize(h.stamp));
}

bool Finite(double v) { return std::isfinite(v); }
bool ValidResolution(double v) { return Finite(v) && v > 0.0; }
bool ValidSide(double v) { return Finite(v) && v >= 1.0 && v <= kMaxPageSide; }

// Reads the header fields after the stamp; false when one is out of its range.
bool ReadLayeredFields(qbase::ByteReader& r, DrawingHeader* h) {
  h->flags = r.U32();
  h->dpiX = r.F64();
  h->dpiY = r.F64();
  h->width = r.F64();
  h->height = r.F64();
  h->scaleNum = r.I32();
  h->scaleDen = r.I32();
  h->layerCount = r.I32();
  for (auto& c : h->colours) c = r.I32();
  if (StampHasGrid(h->stamp)) {
    h->gridOriginX = r.I32();
    h->gridOriginY = r.I32();
    h->gridPlaceX = r.F64();
    h->gridPlaceY = r.F64();
    h->gridAngle = r.F64();
    h->gridFlipY = r.I32();
    h->gridStepX = r.I32();
    h->gridStepY = r.I32();
    h->gridPlaced = r.I32();
    if (h->gridStepX <= 0) h->gridStepX = 100;
    if (h->gridStepY <= 0) h->gridStepY = 100;
    if (!Finite(h->gridPlaceX) || !Finite(h->gridPlaceY) || !Finite(h->gridAngle)) return false;
  }
  if (!r.ok() || h->layerCount < 1 || h->layerCount > kMaxDrawingLayers) return false;
  for (int i = 0; i < h->layerCount; ++i) {
    const std::int32_t c = h->colours[static_cast<std::size_t>(i)];
    if (c < 0 || c > kMaxLayerColour) return false;
  }
  return ValidResolution(h->dpiX) && ValidResolution(h->dpiY) && ValidSide(h->width) && ValidSide(h->height) &&
         h->scaleNum > 0 && h->scaleDen > 0;
}

// A regular file read by ranges (a FIFO or a device in its place fails to open rather than
// waiting for a writer).
class FileRanges {
 public:
  explicit FileRanges(const std::string& path) {
    fd_ = ::open(qbase::NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~FileRanges() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileRanges(const FileRanges&) = delete;
  FileRanges& operator=(const FileRanges&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }
  // Bytes at .. at + n - 1 of the file; false when they are not all inside it or a read fails.
  bool Read(std::uint64_t at, std::size_t n, std::uint8_t* out) const {
    return at <= size_ && size_ - at >= n && qbase::ReadFileAt(fd_, at, out, n);
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The values of a directory entry of SHORT or LONG type, inline or at their offset;
// false when they do not lie inside the file.
bool EntryValues(const FileRanges& file, const std::uint8_t* entry, std::vector<std::uint32_t>* out) {
  const std::uint16_t type = qbase::LoadU16(entry + 2);
  const std::uint32_t count = qbase::LoadU32(entry + 4);
  const std::size_t unit = type == 3 ? 2 : type == 4 ? 4 : 0;
  if (unit == 0 || count == 0 || count > file.size()) return false;
  std::vector<std::uint8_t> stored;
  const std::uint8_t* values = entry + 8;
  if (count * unit > 4) {
    stored.resize(count * unit);
    if (!file.Read(qbase::LoadU32(entry + 8), stored.size(), stored.data())) return false;
    values = stored.data();
  }
  out->clear();
  for (std::uint32_t k = 0; k < count; ++k)
    out->push_back(unit == 2 ? qbase::LoadU16(values + 2 * k) : qbase::LoadU32(values + 4 * k));
  return true;
}

// Follows the image directories from offset: exactly count of them, each inside the
// file after the one before, with a page size the kit holds and its strips inside the file.
bool CheckDirectoryChain(const FileRanges& file, std::uint32_t offset, int count) {
  const std::uint64_t size = file.size();
  std::vector<std::uint8_t> directory;
  for (int i = 0; i < count; ++i) {
    std::uint8_t countBytes[2];
    if (offset == 0 || !file.Read(offset, 2, countBytes)) return false;
    const std::uint32_t entries = qbase::LoadU16(countBytes);
    directory.resize(std::size_t{entries} * 12 + 4);
    if (!file.Read(std::uint64_t{offset} + 2, directory.size(), directory.data())) return false;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> stripOffsets, stripBytes;
    for (std::uint32_t e = 0; e < entries; ++e) {
      const std::uint8_t* entry = directory.data() + e * 12;
      const std::uint16_t tag = qbase::LoadU16(entry), type = qbase::LoadU16(entry + 2);
      const std::uint32_t value = type == 3 ? qbase::LoadU16(entry + 8) : qbase::LoadU32(entry + 8);
      if (tag == kTagImageWidth) width = value;
      if (tag == kTagImageLength) height = value;
      if ((tag == kTagStripOffsets && !EntryValues(file, entry, &stripOffsets)) ||
          (tag == kTagStripByteCounts && !EntryValues(file, entry, &stripBytes)))
        return false;
    }
    if (!ValidSide(width) || !ValidSide(height)) return false;
    // Every strip lies inside the file: a cut file is refused, not read short.
    if (stripOffsets.empty() || stripOffsets.size() != stripBytes.size()) return false;
    for (std::size_t k = 0; k < stripOffsets.size(); ++k)
      if (std::uint64_t{stripOffsets[k]} + stripBytes[k] > size) return false;
    const std::uint32_t next = qbase::LoadU32(directory.data() + std::size_t{entries} * 12);
    if (i + 1 == count) return next == 0;
    if (next <= offset) return false;
    offset = next;
  }
  return false;
}

// Blank pages of the header's size for every layer.
bool MakeBlankLayers(const DrawingHeader& h, int count, std::vector<std::unique_ptr<CRasterLayer>>* layers) {
  layers->clear();
  for (int i = 0; i < count; ++i) {
    auto layer = std::make_unique<CRasterLayer>();
    if (!layer->Create(h.width, h.height, h.dpiX, h.dpiY)) {
      layers->clear();
      return false;
    }
    layers->push_back(std::move(layer));
  }
  return true;
}

// A temporary file beside target ("" when none can be made).
std::string TempBeside(const std::string& target) {
  const std::string folder = GetFolderOfPath(target);
  // What a save killed in this folder left behind goes first.
  qbase::RemoveStaleTempFiles(folder, "QUL", ".tmp", qbase::kStaleTempAge);
  return qbase::CreateTempFile(folder, "QUL", ".tmp");
}

}  // namespace

std::string GetFolderOfPath(const std::string& path) {
  const std::string folder = qbase::FolderOf(path);
  return folder.empty() ? std::string(".") : folder;
}

int IsMultiPageTiff(const std::string& path) { return qimaging::TiffPageCount(path) > 1 ? 1 : 0; }

std::size_t LayeredHeaderSize(std::int32_t stamp) {
  if (stamp == kStampRvx || stamp == kStampRvzSurvey) return kLayeredHeaderSize;
  if (stamp == kStampRvz) return kShortHeaderSize;
  return 0;
}

DrawingFileContents::DrawingFileContents() = default;
DrawingFileContents::~DrawingFileContents() = default;

void PageBitmap::Reset(int width, int height, double dpiX, double dpiY) {
  SetFormat(width, height, dpiX, dpiY);
  bits.assign(info.bmiHeader.biSizeImage, 0);
}

void PageBitmap::SetFormat(int width, int height, double dpiX, double dpiY) {
  info = {};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biSizeImage = static_cast<std::uint32_t>((width + 31) / 32 * 4 * height);
  h.biXPelsPerMeter = static_cast<std::int32_t>(dpiX * 1000.0 / 25.4);
  h.biYPelsPerMeter = static_cast<std::int32_t>(dpiY * 1000.0 / 25.4);
  info.bmiColors[0] = {255, 255, 255, 0};
  info.bmiColors[1] = {0, 0, 0, 0};
}

std::size_t PageBitmap::Stride() const { return static_cast<std::size_t>((info.bmiHeader.biWidth + 31) / 32 * 4); }

std::uint8_t* PageBitmap::Row(int y) {
  return bits.data() + static_cast<std::size_t>(info.bmiHeader.biHeight - 1 - y) * Stride();
}

bool CopyLayerPage(const CRasterLayer& layer, PageBitmap* page) {
  if (!layer.m_image) return false;
  const int width = static_cast<int>(rastGetImageWidth(layer.m_image));
  const int height = static_cast<int>(rastGetImageHeight(layer.m_image));
  if (width <= 0 || height <= 0) return false;
  double dpiX = 0, dpiY = 0;
  layer.GetResolution(&dpiX, &dpiY);
  // Every row is written whole: a bitmap of the same size is reused as it is.
  page->SetFormat(width, height, dpiX, dpiY);
  page->bits.resize(page->info.bmiHeader.biSizeImage);
  // The kit's row words are the bitmap's bytes: column c is bit 7 - c mod 8 of byte c / 8.
  std::vector<std::uint32_t> words(static_cast<std::size_t>((width + 31) / 32));
  for (int y = 0; y < height; ++y) {
    if (!rastGetRowWords(layer.m_image, y, words.data())) return false;
    std::memcpy(page->Row(y), words.data(), page->Stride());
  }
  return true;
}

bool UseLayerPage(const CRasterLayer& layer, PageSource* page) {
  if (!layer.m_image || rastGetImageWidth(layer.m_image) == 0 || rastGetImageHeight(layer.m_image) == 0) return false;
  page->layer = &layer;
  return true;
}

namespace {

// Starts writing what the file holds so far to the disk in the background, so that the
// commit's flush to the disk waits for little more than the last page. A failed flush
// leaves the stream's error set, which the writer checks at the end.
void StartWriteback(std::FILE* file) {
  if (std::fflush(file) == 0) ::sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Writes one page as an image directory at *position (WriteTiffToFile's contract).
bool WritePage(std::FILE* file, long* position, const PageSource& page, const DrawingHeader& header) {
  if (!page.layer) {
    return WriteTiffToFile(file, position, &page.bitmap.info, page.bitmap.bits.data(), header.dpiX, header.dpiY,
                           kG4Compression, 0) == 1;
  }
  rastImage image = page.layer->m_image;
  const int width = static_cast<int>(rastGetImageWidth(image));
  const int height = static_cast<int>(rastGetImageHeight(image));
  PageBitmap format;
  format.SetFormat(width, height, header.dpiX, header.dpiY);
  // The rows as run lists read band by band from the kit's tiles (its black runs are the
  // bitmap's set bits), 32 rows a band.
  const std::size_t stride = static_cast<std::size_t>(width) + 2;
  std::unique_ptr<std::int32_t[]> lists(new (std::nothrow) std::int32_t[32 * stride]);
  if (!lists) return false;
  std::int32_t* band[32];
  for (std::size_t k = 0; k < 32; ++k) band[k] = lists.get() + k * stride;
  std::int64_t loaded = -1;
  const TiffRunSource runs = [&](std::uint32_t row) -> const std::int32_t* {
    const std::int64_t tileRow = row / 32;
    if (tileRow != loaded) {
      if (!rastGetBandRuns(image, static_cast<std::int32_t>(tileRow), band)) return nullptr;
      loaded = tileRow;
    }
    return band[row % 32];
  };
  return WriteTiffRunsToFile(file, position, &format.info, runs, header.dpiX, header.dpiY) == 1;
}

}  // namespace

namespace {

// The memory of the last drawing file's header and figure block, kept for the next file
// written or read: the block of a large drawing runs to tens of megabytes, and taking that
// much fresh memory from the system costs more than writing or reading it.
constexpr std::size_t kKeptBlockBytes = std::size_t{128} << 20;
std::vector<std::uint8_t>& KeptBlockMemory() {
  static thread_local std::vector<std::uint8_t> kept;
  return kept;
}
void KeepBlockMemory(std::vector<std::uint8_t>&& memory) {
  if (memory.capacity() <= kKeptBlockBytes && memory.capacity() >= KeptBlockMemory().capacity())
    KeptBlockMemory() = std::move(memory);
}

struct BlockWriter : qbase::ByteWriter {
  BlockWriter() : qbase::ByteWriter(std::move(KeptBlockMemory())) {}
  ~BlockWriter() { KeepBlockMemory(take()); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
};

int g_writeError = 0;

// Keeps the first error of a failing write (errno as the failed call left it) and answers
// the message id of the failure.
int Failed() {
  if (!g_writeError) g_writeError = errno;
  return kMsgCannotSaveFile;
}

}  // namespace

int LastDrawingWriteError() { return g_writeError; }

int WriteLayeredDrawing(const std::string& path, const DrawingHeader& header, const std::vector<std::string>& names,
                        const CFigGroup& figures, const PageRenderer& render) {
  BlockWriter w;
  WriteLayeredHeader(w, header);
  for (int i = 0; i < header.layerCount; ++i) {
    std::string name = static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : "";
    if (name.size() > kMaxLayerName) name.resize(kMaxLayerName);
    w.U16(static_cast<std::uint16_t>(name.size()));
    w.Bytes(name);
  }
  if (header.flags & kHasFigures) figures.WriteBlock(w, VersionOfStamp(header.stamp));
  w.PatchU32(4, static_cast<std::uint32_t>(w.size()));

  g_writeError = 0;
  qbase::SafeFileWriter out(path);
  if (!out.ok()) return Failed();
  std::FILE* file = std::fopen(out.TempPath().c_str(), "wb");
  if (!file) return Failed();
  bool ok = std::fwrite(w.data().data(), 1, w.size(), file) == w.size();
  if (!ok) Failed();
  StartWriteback(file);
  PageSource page;  // one source (and bitmap) for every layer
  for (int i = 0; ok && i < header.layerCount; ++i) {
    page.layer = nullptr;
    if (!render(i, &page)) {
      ok = false;
      break;
    }
    long position = std::ftell(file);
    ok = position >= 0 && WritePage(file, &position, page, header);
    if (!ok) {
      Failed();
      break;
    }
    const long end = std::ftell(file);
    std::uint8_t next[4];
    qbase::StoreU32(next, i + 1 < header.layerCount ? static_cast<std::uint32_t>(end) : 0);
    ok = end >= 0 && std::fseek(file, position, SEEK_SET) == 0 && std::fwrite(next, 1, 4, file) == 4 &&
         std::fseek(file, end, SEEK_SET) == 0;
    StartWriteback(file);
  }
  if (ok && (std::fflush(file) != 0 || std::ferror(file))) ok = Failed() == 0;
  if (std::fclose(file) != 0 && ok) ok = Failed() == 0;
  if (!ok || !out.Commit()) return Failed();
  return 0;
}

std::string CompanionPath(const std::string& drawingPath) {
  const std::size_t dot = drawingPath.find_last_of('.');
  const std::size_t slash = qbase::FindLastSeparator(drawingPath);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return drawingPath + ".rvr";
  return drawingPath.substr(0, dot) + ".rvr";
}

int WriteRvdDrawing(const std::string& path, const DrawingHeader& header, const CFigGroup& figures,
                    const std::function<bool(const std::string& temporaryPath)>& writeCompanion) {
  const bool raster = header.flags & kHasRaster;
  // A name without extension gets its companion with ".rvr" appended, the one the reader
  // looks for, rather than being refused.
  const std::string companion = CompanionPath(path);
  qbase::ByteWriter w;
  w.I32(kStampRvd);
  w.U32(header.flags);
  w.FixedString(raster ? qbase::FileNameOf(companion) : std::string(), 255);
  w.U8(0);
  w.F64(header.dpiX);
  w.F64(header.dpiY);
  w.F64(header.width);
  w.F64(header.height);
  w.I32(header.scaleNum);
  w.I32(header.scaleDen);
  if (header.flags & kHasFigures) figures.WriteBlock(w, FigureFileVersion::kRvd);

  g_writeError = 0;
  qbase::SafeFileWriter out(path);
  if (!out.ok() || !out.Write(w.data().data(), w.size())) return Failed();
  if (!raster) return out.Commit() ? 0 : Failed();

  const std::string newCompanion = TempBeside(path);
  if (newCompanion.empty()) return kMsgCannotSaveFile;
  if (!writeCompanion(newCompanion)) {
    qbase::RemoveFile(newCompanion);
    return kMsgCannotSaveFile;
  }
  // The old companion waits under a temporary name until the drawing is in place.
  std::string oldCompanion;
  if (qbase::PathExists(companion)) {
    oldCompanion = TempBeside(path);
    if (oldCompanion.empty() || !qbase::RenameFile(companion, oldCompanion, true)) {
      if (!oldCompanion.empty()) qbase::RemoveFile(oldCompanion);
      qbase::RemoveFile(newCompanion);
      return kMsgCannotSaveFile;
    }
  }
  auto restore = [&] {
    if (!oldCompanion.empty()) {
      qbase::RenameFile(oldCompanion, companion, true);
    } else {
      qbase::RemoveFile(companion);
    }
    qbase::RemoveFile(newCompanion);
  };
  if (!qbase::ReplaceWithTemporary(newCompanion, companion, oldCompanion) || !out.Commit()) {
    restore();
    return kMsgCannotSaveFile;
  }
  if (!oldCompanion.empty()) qbase::RemoveFile(oldCompanion);
  return 0;
}

std::string ImageTooLargeReason(int kitError) {
  if (kitError == RAST_ERR_TOO_LARGE || kitError == RAST_ERR_MEMORY || kitError == rastkit::RAST_NO_MEMORY)
    return "画像が大きすぎてﾒﾓﾘに読み込めません。";
  return {};
}

bool LoadTiffPagesAsLayers(const std::string& path, int count, const std::int32_t* colours,
                           std::vector<std::unique_ptr<CRasterLayer>>* layers, int* failedPage,
                           bool asScan) {
  std::vector<std::unique_ptr<CRasterLayer>> loaded;
  double refWidth = 0, refHeight = 0, firstX = 0, firstY = 0;
  for (int page = 1; page <= count; ++page) {
    auto layer = std::make_unique<CRasterLayer>();
    bool ok = layer->Load(path, page - 1) != 0;
    if (ok && asScan) layer->TakeGivenAxisForBoth(path, page - 1);
    double x = 0, y = 0;
    if (ok) layer->GetResolution(&x, &y);
    if (page == 1) firstX = x, firstY = y;
    // A page scanned at another resolution is measured as page 1 is, so that it keeps its
    // size on the paper and lies over page 1's ink where the paper had it.
    if (ok && asScan && x > 0 && y > 0 && firstX > 0 && firstY > 0 && (x != firstX || y != firstY)) {
      ok = layer->ScalePage(firstX / x, firstY / y) != 0;
      if (ok) layer->SetResolution(firstX, firstY);
    }
    if (!ok) {
      if (failedPage) *failedPage = page;
      return false;
    }
    double w = 0, h = 0;
    layer->GetImageSize(&w, &h);
    refWidth = std::max(refWidth, w);
    refHeight = std::max(refHeight, h);
    layer->m_colour = colours ? colours[page - 1] : (page - 1) % 7 * 2;
    loaded.push_back(std::move(layer));
  }
  for (auto& layer : loaded) {
    double w = 0, h = 0;
    layer->GetImageSize(&w, &h);
    if ((w != refWidth || h != refHeight) &&
        !layer->Resize(refWidth, refHeight, CDPoint((refWidth - w) / 2, (refHeight - h) / 2))) {
      if (failedPage) *failedPage = 0;
      return false;
    }
  }
  *layers = std::move(loaded);
  return true;
}

namespace {

// Reads the header, the names and the figures from the file's first `length` bytes; 0 or
// the message, with *end the offset past the figures. `meanwhile`, when given, runs once the
// header and names are read, on this thread, while a worker reads the figures (a large
// block takes about as long as the pages' decoding, and the pages load through the raster
// engine, which stays on the calling thread).
int ReadLayeredHead(const FileRanges& file, std::uint64_t length, bool acceptRvx, DrawingFileContents* out,
                    std::size_t* end, const std::function<void()>& meanwhile = {}) {
  struct Bytes : std::vector<std::uint8_t> {
    Bytes() : std::vector<std::uint8_t>(std::move(KeptBlockMemory())) {}
    ~Bytes() { KeepBlockMemory(std::move(*this)); }
  } bytes;
  try {
    bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::exception&) {
    return kMsgCannotReadDrawing;
  }
  if (!file.Read(0, length, bytes.data())) return kMsgCannotReadDrawing;
  qbase::ByteReader r(bytes.data(), bytes.size());
  DrawingHeader& h = out->header;
  r.Seek(8);
  h.stamp = r.I32();
  const std::size_t headerSize = LayeredHeaderSize(h.stamp);
  if (!r.ok() || headerSize == 0 || (h.stamp == kStampRvx && !acceptRvx) || length < headerSize ||
      std::memcmp(bytes.data(), "II\x2a\0", 4) != 0)
    return kMsgBadDrawingHeader;
  if (!ReadLayeredFields(r, &h)) return kMsgBadDrawingHeader;
  r.Seek(headerSize);
  out->names.clear();
  for (int i = 0; i < h.layerCount; ++i) {
    const std::uint16_t nameLength = r.U16();
    if (nameLength > kMaxLayerName) return kMsgBadDrawingHeader;
    auto name = r.Take(nameLength);
    if (!r.ok()) return kMsgBadDrawingHeader;
    out->names.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  }
  const FigureFileVersion version = VersionOfStamp(h.stamp);
  // 0, or the block's message: a wrong end mark after all the figures names the header
  // (50019) alone, where showing it and then 50021 would report one fault twice.
  static_assert(kBlockBadData == kMsgBadVectorData && kBlockBadEndMark == kMsgBadDrawingHeader);
  auto readFigures = [&r, out, version]() -> int {
    return (out->header.flags & kHasFigures) ? out->figures.ReadBlock(r, version) : kBlockOk;
  };
  int figuresResult = kBlockBadData;
  if (meanwhile && (h.flags & kHasFigures) && qbase::UsableCores() > 1) {
    std::future<int> figures;
    try {
      figures = std::async(std::launch::async, readFigures);
    } catch (const std::system_error&) {  // no thread to be had: one after the other
      figuresResult = readFigures();
    }
    {
      // The figures' thread holds a core: the pages' decoding starts one worker fewer.
      rastkit::StripCoresTaken taken(figures.valid() ? 1 : 0);
      meanwhile();
    }
    if (figures.valid()) figuresResult = figures.get();
  } else {
    if (meanwhile) meanwhile();
    figuresResult = readFigures();
  }
  if (figuresResult != kBlockOk) return figuresResult;
  *end = r.pos();
  return 0;
}

}  // namespace

int ReadLayeredDrawing(const std::string& path, bool acceptRvx, DrawingFileContents* out) {
  FileRanges file(path);
  if (!file.ok()) return kMsgCannotReadDrawing;
  // Everything but the pages lies before the raster offset: only those bytes are read
  // here (the pages are read as they are loaded). A head that does not read within them is
  // read again from the whole file, so that the message names what is wrong with it.
  std::uint8_t start[8] = {};
  const bool started = file.Read(0, 8, start);
  const std::uint32_t rasterOffset = qbase::LoadU32(start + 4);
  std::uint64_t headLength = file.size();
  if (started && rasterOffset < file.size()) headLength = std::max<std::uint64_t>(rasterOffset, kLayeredHeaderSize);
  headLength = std::min(headLength, file.size());
  // The pages load while the figures are read; whether they may be used is decided after.
  const DrawingHeader& h = out->header;
  bool pagesTried = false, pagesLoaded = false;
  auto loadPages = [&] {
    if (!(h.flags & kHasRaster) || rasterOffset >= file.size()) return;
    pagesTried = true;
    pagesLoaded = CheckDirectoryChain(file, rasterOffset, h.layerCount) &&
                  LoadTiffPagesAsLayers(path, h.layerCount, h.colours.data(), &out->layers, nullptr);
  };
  std::size_t figuresEnd = 0;
  int result = ReadLayeredHead(file, headLength, acceptRvx, out, &figuresEnd, loadPages);
  if (result != 0 && result != kMsgCannotReadDrawing && headLength < file.size())
    result = ReadLayeredHead(file, file.size(), acceptRvx, out, &figuresEnd);
  if (result != 0) {
    out->layers.clear();
    return result;
  }
  if (rasterOffset < figuresEnd || rasterOffset >= file.size()) {
    out->layers.clear();
    return kMsgBadRasterData;
  }
  if (h.flags & kHasRaster) {
    if (!pagesTried) loadPages();
    if (!pagesLoaded) {
      out->layers.clear();
      return kMsgBadRasterData;
    }
  } else {
    if (!MakeBlankLayers(h, h.layerCount, &out->layers)) return kMsgBadRasterData;
    for (int i = 0; i < h.layerCount; ++i) out->layers[static_cast<std::size_t>(i)]->m_colour = h.colours[i];
  }
  for (int i = 0; i < h.layerCount; ++i) {
    const std::string& name = out->names[static_cast<std::size_t>(i)];
    CRasterLayer& layer = *out->layers[static_cast<std::size_t>(i)];
    layer.SetName(name.empty() ? "LAYER" + std::to_string(i + 1) : name);
  }
  return 0;
}

int ReadRvdDrawing(const std::string& path, DrawingFileContents* out) {
  const std::optional<std::string> file = qbase::ReadWholeFile(path);
  if (!file) return kMsgCannotReadDrawing;
  qbase::ByteReader r(file->data(), file->size());
  DrawingHeader& h = out->header;
  h.stamp = r.I32();
  std::size_t headerSize = 0;
  if (h.stamp == kStampRvd) headerSize = kRvdHeaderSize;
  if (h.stamp == kStampRvdOld) headerSize = kRvdOldHeaderSize;
  if (!r.ok() || headerSize == 0 || file->size() < headerSize) return kMsgBadDrawingHeader;
  h.flags = r.U32();
  auto name = r.Take(256);
  if (std::memchr(name.data(), 0, name.size()) == nullptr) return kMsgBadDrawingHeader;
  h.companion = reinterpret_cast<const char*>(name.data());
  h.dpiX = r.F64();
  h.dpiY = r.F64();
  h.width = r.F64();
  h.height = r.F64();
  if (h.stamp == kStampRvd) {
    h.scaleNum = r.I32();
    h.scaleDen = r.I32();
  } else {
    h.scaleNum = h.scaleDen = 1;
  }
  h.layerCount = 1;
  h.colours = {};
  if (!ValidResolution(h.dpiX) || !ValidResolution(h.dpiY) || h.scaleNum <= 0 || h.scaleDen <= 0)
    return kMsgBadDrawingHeader;
  if (!(h.flags & kHasRaster) && (!ValidSide(h.width) || !ValidSide(h.height))) return kMsgBadDrawingHeader;
  if (h.flags & kHasFigures) {
    if (const int status = out->figures.ReadBlock(r, FigureFileVersion::kRvd); status != kBlockOk) return status;
  }
  out->layers.clear();
  auto layer = std::make_unique<CRasterLayer>();
  if (h.flags & kHasRaster) {
    if (!layer->Load(CompanionPath(path))) return kMsgBadRasterData;
  } else if (!layer->Create(h.width, h.height, h.dpiX, h.dpiY)) {
    return kMsgBadRasterData;
  }
  layer->SetName("LAYER1");
  out->layers.push_back(std::move(layer));
  out->names = {"LAYER1"};
  return 0;
}

}  // namespace quillarc
